// Histogram and line-profile data: the annotation's region of the slide is
// rendered into a raster of a size chosen for the graph, then counted or
// sampled along the line.
#include "image/qixGraphData.h"

#include "foundation/qixException.h"
#include "foundation/qixLimits.h"
#include "foundation/qixRounding.h"
#include "image/qixLut.h"
#include "image/qixMetadataKeys.h"
#include "image/qixRawBufferImage.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

// The longer side, in pixels, of the raster a large region is reduced to for counting.
constexpr double kGraphHistogramSide = 1024.0;

// The shape as the raster's histogram area.
class ShapeArea final : public qixHistogramArea {
 public:
  explicit ShapeArea(const qixGraphShape& shape) : m_shape(shape), m_bounds(shape.GetBoundingRect()) {}
  qixRect GetBounds() const override { return m_bounds; }
  bool Contains(float x, float y, float tolerance) const override { return m_shape.Contains(x, y, tolerance); }

 private:
  // Held by reference, so the shape must outlive this area; the bounds are copied once at
  // construction.
  const qixGraphShape& m_shape;
  qixRect m_bounds;
};


// Renders the region into a new raster in the default colour format,
// cleared to the image's background first.
std::unique_ptr<qixRawBufferImage> Render(qixImage& image, const qixRect& region, const qixSize& size,
                                          const qixImageOptions& backgroundOptions,
                                          const qixImageOptions& renderOptions, const qixLutSettings* luts)
{
  auto raster = std::make_unique<qixRawBufferImage>(size, qixPixelFormatDefault);
  // Must come before the drawing: pixels the drawing leaves untouched then hold the background
  // colour. The region is not clipped to the image, so it may reach past the edges.
  raster->Cls(qixColor(image.GetMetadata(qixImageKeys::BackgroundColor, backgroundOptions).GetDWord()));
  image.ScaleFromROIToROI(*raster, region, raster->GetBounds(), renderOptions);
  // The settings act on the finished raster, not on the source samples, so their limits are first
  // brought to the 8-bit range. Null skips this step.
  if (luts != nullptr)
    raster->ApplyLutSettings(qixGraphData::LutsFor8Bits(*luts));
  return raster;
}

qixImageOptions WithPlane(const qixImageOptions& options, int planeIndex)
{
  // Works on a copy, so the caller's options keep their own zindex.
  qixImageOptions copy = options;
  copy["zindex"] = planeIndex;
  return copy;
}

}  // namespace

qixLutSettings qixGraphData::LutsFor8Bits(const qixLutSettings& luts)
{
  qixLutSettings copy = luts;
  // Depths outside 1 to 31 pass through unchanged, which keeps the shift valid and the divisor at
  // least 1.
  if (copy.inputBits != 8 && copy.inputBits >= 1 && copy.inputBits <= 31) {
    const std::int64_t inputMax = (std::int64_t{1} << copy.inputBits) - 1;
    // The product is formed in 64 bits and the quotient is truncated: for 12 bits the maximum is
    // 4095, so a low of 1000 becomes 62 and a high of 4095 becomes 255.
    copy.low = static_cast<std::int32_t>(static_cast<std::int64_t>(copy.low) * 255 / inputMax);
    copy.high = static_cast<std::int32_t>(static_cast<std::int64_t>(copy.high) * 255 / inputMax);
    copy.inputBits = 8;
  }
  return copy;
}

qixRect qixGraphData::RegionInImage(const qixImage& image, const qixGraphShape& shape)
{
  const qixRect r = shape.GetBoundingRect();
  const qixSize size = image.GetRawPixelDimensions();
  // Shape coordinates count from the image centre, so half the size moves them to pixel positions:
  // in an image 1000 wide, a left edge of -500 becomes 0.
  const std::int64_t dx = qixRounding::RoundToInt(size.width / 2.0);
  const std::int64_t dy = qixRounding::RoundToInt(size.height / 2.0);
  qixRect region{qixRounding::ClampToInt32(r.left + dx), qixRounding::ClampToInt32(r.top + dy), qixRounding::ClampToInt32(r.right + dx),
                 qixRounding::ClampToInt32(r.bottom + dy)};
  // A shape with no extent in one direction (a ruler along a pixel row)
  // still covers one row or column of pixels.
  if (region.right <= region.left)
    region.right = region.left + 1;
  if (region.bottom <= region.top)
    region.bottom = region.top + 1;
  return region;
}

// ---------------------------------------------------------------------------
// Histogram

qixSize qixHistogramData::RasterSize(std::int32_t width, std::int32_t height)
{
  qixSize fitted;
  if (static_cast<double>(width) / height < 1.0)
    fitted = {qixRounding::RoundToInt(width * kGraphHistogramSide / height), static_cast<std::int32_t>(kGraphHistogramSide)};
  else
    fitted = {static_cast<std::int32_t>(kGraphHistogramSide), qixRounding::RoundToInt(height * kGraphHistogramSide / width)};
  // A very thin region keeps one row or column.
  fitted.width = std::max(fitted.width, 1);
  fitted.height = std::max(fitted.height, 1);
  // Small regions are not enlarged: 100 x 50 would fit to 1024 x 512 and so keeps its own size,
  // while 4000 x 1000 is reduced to 1024 x 256.
  if (width < fitted.width && height < fitted.height)
    return {width, height};
  return fitted;
}

void qixHistogramData::Calculate(qixBuffer& result, qixImage& image, const qixGraphShape* shape,
                                 const qixLutSettings& luts, const qixImageOptions& options, int planeIndex,
                                 const std::pair<int, int>&)
{
  // Without a shape the whole image is counted, and the look-up settings are left out of the
  // rendering below.
  const qixRect region = shape != nullptr ? RegionInImage(image, *shape) : image.GetBounds();
  const qixSize size = RasterSize(region.right - region.left, region.bottom - region.top);
  const qixImageOptions planeOptions = WithPlane(options, planeIndex);
  const auto raster = Render(image, region, size, planeOptions, planeOptions, shape != nullptr ? &luts : nullptr);
  qixBuffer counts;
  if (shape != nullptr) {
    // The raster covers the shape's bounding rectangle, so the area is passed along to tell which
    // of its pixels belong to the shape itself.
    const ShapeArea area(*shape);
    raster->CalculateHistograms(counts, &area, true);
  } else {
    raster->CalculateHistograms(counts, nullptr, true);
  }
  counts.SetName("RGB histograms");
  // The result is first touched here, so an exception while rendering or counting leaves its old
  // contents in place.
  result.TakeFrom(counts);
}

// ---------------------------------------------------------------------------
// Line profile

qixSize qixLineProfileData::RasterSize(std::int32_t width, std::int32_t height, int graphWidth)
{
  // About four raster pixels per graph pixel along the region's diagonal,
  // but never less than one pixel across the region's narrow side.
  float v = 4.0f * static_cast<float>(graphWidth) /
            std::sqrt(static_cast<float>(width) * static_cast<float>(width) +
                      static_cast<float>(height) * static_cast<float>(height));
  // A region of 3000 x 4000 has a diagonal of 5000, so a graph 500 wide gives 0.4 and a raster of
  // 1200 x 1600. For 10000 x 1 the factor of about 0.2 would lose the single row, so the region is
  // rendered at its full size instead.
  if (static_cast<float>(std::min(width, height)) * v < 1.0f)
    v = 1.0f;
  const double factor = v;
  return {qixRounding::RoundToInt(width * factor), qixRounding::RoundToInt(height * factor)};
}

void qixLineProfileData::Calculate(qixBuffer& result, qixImage& image, const qixGraphShape* shape,
                                   const qixLutSettings& luts, const qixImageOptions& options, int planeIndex,
                                   const std::pair<int, int>& graphSize)
{
  const std::vector<qixPointF> points = shape != nullptr ? shape->GetProfilePoints() : std::vector<qixPointF>();
  // This also covers a null shape, so the code below may use the shape without a further check.
  if (points.empty()) {
    result.Free();
    return;
  }
  const qixRect bounds = shape->GetBoundingRect();
  const qixRect region = RegionInImage(image, *shape);
  const std::int32_t width = region.right - region.left;
  const std::int32_t height = region.bottom - region.top;
  // Only the graph's width sets the raster size. RegionInImage has widened empty sides to one
  // pixel, so the diagonal is not zero.
  const qixSize size = RasterSize(width, height, graphSize.first);
  const auto raster = Render(image, region, size, qixEmptyOptions, WithPlane(options, planeIndex), &luts);

  // Taken from the rounded raster size and separately for each axis, so that points match the
  // raster that was really drawn.
  const float fx = static_cast<float>(size.width) / static_cast<float>(width);
  const float fy = static_cast<float>(size.height) / static_cast<float>(height);
  // Points map into the raster and stop at its edges (a point that is not
  // a number maps to the first column or row).
  const auto toPixel = [](float value, std::int32_t extent) {
    if (!(value > 0.0f))
      return 0;
    // In an extent of 100, the value 98.7 gives pixel 98, and anything from 99 up gives 99. An
    // extent of 1 always gives 0.
    if (!(value < static_cast<float>(extent - 1)))
      return extent - 1;
    return static_cast<std::int32_t>(value);
  };
  // Points and bounds are both in the shape's own coordinates, so their difference is already the
  // offset within the region and the image centre plays no part.
  const auto toRaster = [&](const qixPointF& p) {
    return qixPoint{toPixel(fx * (p.x - static_cast<float>(bounds.left)), size.width),
                    toPixel(fy * (p.y - static_cast<float>(bounds.top)), size.height)};
  };

  std::vector<std::uint8_t> samples;
  const auto sample = [&](const qixPoint& p) {
    // Checked before the insertion, so the profile cannot grow past what a buffer may hold.
    if (samples.size() + 3 > qixBuffer::kMaxSize)
      throw qixImageException(8, "qixLineProfileData::Calculate: profile too long");
    const std::uint8_t* pixel = raster->GetPixelAddress(p, true);
    // Three bytes per sample, in the reverse of the raster's order: pixel bytes 10, 20, 30 are
    // stored as 30, 20, 10.
    samples.insert(samples.end(), {pixel[2], pixel[1], pixel[0]});
  };
  // A single point makes no segment and yields just the sample after the loop; two neighbouring
  // points on the same pixel add nothing here.
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    const qixPoint from = toRaster(points[i]);
    const qixPoint to = toRaster(points[i + 1]);
    // Bresenham's walk; the end pixel is the next segment's first sample.
    const int dx = std::abs(to.x - from.x);
    const int dy = std::abs(to.y - from.y);
    const int sx = from.x < to.x ? 1 : -1;
    const int sy = from.y < to.y ? 1 : -1;
    int error = (dx > dy ? dx : -dy) / 2;
    qixPoint p = from;
    while (!(p == to)) {
      sample(p);
      // Both tests use the error from before the step, so one step can move along both axes. From
      // (0, 0) to (3, 1) the error starts at 1 and the walk samples (0, 0), (1, 0) and (2, 1),
      // then stops at (3, 1).
      const int e = error;
      if (e > -dx) {
        error -= dy;
        p.x += sx;
      }
      if (e < dy) {
        error += dx;
        p.y += sy;
      }
    }
  }
  // The walks leave out their end pixels, so the last point of the whole line is added here.
  sample(toRaster(points.back()));
  // Passing the current name back in keeps the buffer's name while its contents are replaced.
  result.Assign(samples.data(), samples.size(), result.GetName());
}
