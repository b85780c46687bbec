/*
 * Draws a scene by letting the base class render the whole requested rectangle into a temporary
 * image, then copying only the covered column spans of each row into the destination's conversion
 * image. The background estimate applies the same row and column mapping to a fixed-size
 * rendering, but counts the covered pixels into histograms instead of copying them. GetMetadata
 * reaches that estimate through the background cache. The mask counts from its own corner, so each
 * lookup first goes through m_maskOffset.
 */
#include "formats/czi/qixCziSceneImage.h"

#include "foundation/qixException.h"
#include "formats/czi/qixCziBackground.h"
#include "image/qixBackgroundColor.h"
#include "image/qixColorConversion.h"
#include "image/qixMetadataKeys.h"
#include "image/qixRawBufferImage.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

const qixString kCziSceneImageClassName = "qixCziSceneImage";
constexpr std::int32_t kHistogramSide = 256;

}  // namespace

// The mask must already be compacted: the member copy is never changed here, and an uncompacted
// mask reports no intervals, so nothing would be drawn.
qixCziSceneImage::qixCziSceneImage(SubImages channels, const qixRowIntervalMask& mask, const qixPoint& maskOffset)
    : m_mask(mask), m_maskOffset(maskOffset)
{
  SetSubImages(std::move(channels));
}

qixCziSceneImage::~qixCziSceneImage() = default;

const qixString& qixCziSceneImage::GetClassName() const
{
  return kCziSceneImageClassName;
}

// Works in 64 bits because callers also pass rows above or below the scene. With an offset of 10,
// scene row 12 is mask row 2 and scene row 9 gives -1. An invalid mask has zero rows, so it gives
// -1 for every row.
std::int32_t qixCziSceneImage::MaskRow(std::int64_t sceneRow) const
{
  const std::int64_t row = sceneRow - m_maskOffset.y;
  return row >= 0 && row < m_mask.GetRowCount() ? static_cast<std::int32_t>(row) : -1;
}

qixRowIntervals qixCziSceneImage::SceneIntervals(std::int32_t maskRow) const
{
  // GetRowIntervals returns a fresh vector, so shifting it into scene columns leaves the mask
  // itself unchanged.
  qixRowIntervals intervals = m_mask.GetRowIntervals(maskRow);
  for (qixRowInterval& interval : intervals) {
    interval.x0 += m_maskOffset.x;
    interval.x1 += m_maskOffset.x;
  }
  return intervals;
}

void qixCziSceneImage::CoveredColumns(std::int64_t x0, std::int64_t x1, double left, double step,
                                      std::int32_t width, std::int32_t& c0, std::int32_t& c1)
{
  // Column j samples left + (j + 0.5) x step; it is covered when that lies
  // in [x0, x1).
  const double first = std::ceil((static_cast<double>(x0) - left) / step - 0.5);
  // Both ends use the same rounding, so spans that share an edge neither overlap nor leave a gap.
  // With left 0 and step 2, the interval [3, 7) gives first 1 and end 3: columns 1 and 2 sample
  // 3.0 and 5.0, while column 3 samples 7.0 and is left out.
  const double end = std::ceil((static_cast<double>(x1) - left) / step - 0.5);
  // Clamping happens while the values are still doubles, because casting a double beyond the
  // 32-bit range is undefined.
  c0 = static_cast<std::int32_t>(std::clamp(first, 0.0, static_cast<double>(width)));
  c1 = static_cast<std::int32_t>(std::clamp(end, 0.0, static_cast<double>(width)));
}

void qixCziSceneImage::ScaleFromROIToROI(qixWritableImage& destination, const qixRect& s, const qixRect& d,
                                         const qixImageOptions& options)
{
  CheckOperation("ScaleFromROIToROI", destination.IsInitialised());
  // Without a valid mask there is no coverage to test, so the base class draws every pixel.
  if (!m_mask.IsValid()) {
    qixMultiSpectralImage::ScaleFromROIToROI(destination, s, d, options);
    return;
  }
  const std::int32_t width = d.right - d.left;
  const std::int32_t height = d.bottom - d.top;
  if (width < 1 || height < 1 || s.right <= s.left || s.bottom <= s.top)
    return;

  const qixSize targetSize = destination.GetRawPixelDimensions();
  auto conversion = destination.CreateColorConversion(destination.GetCompatiblePixelFormats(), d,
                                                      destination.GetColorProfile(qixEmptyOptions), targetSize,
                                                      options);
  qixRawBufferImage& working = conversion->GetImage();
  // Shares the working image's pixel format so that spans can be copied as raw bytes. It starts at
  // (0, 0), so its column c0 and row i match column d.left + c0 and row d.top + i of the working
  // image.
  qixRawBufferImage rendered(width, height, working.GetPixelFormat());
  qixMultiSpectralImage::ScaleFromROIToROI(rendered, s, {0, 0, width, height}, options);

  // The steps come from the full request, not from the part inside the working image, so clipping
  // never changes which scene pixel an output pixel shows.
  const double rowStep = static_cast<double>(s.bottom - s.top) / height;
  const double colStep = static_cast<double>(s.right - s.left) / width;
  const int bytesPerPixel = working.GetPixelFormat().GetBytesPerPixelExact();
  const qixRect workingBounds = working.GetBounds();
  for (std::int32_t i = 0; i < height; ++i) {
    const std::int32_t y = d.top + i;
    if (y < workingBounds.top || y >= workingBounds.bottom)
      continue;
    const auto sceneRow = static_cast<std::int64_t>(std::floor(s.top + (i + 0.5) * rowStep));
    const std::int32_t maskRow = MaskRow(sceneRow);
    if (maskRow < 0)
      continue;
    for (const qixRowInterval& span : SceneIntervals(maskRow)) {
      std::int32_t c0 = 0;
      std::int32_t c1 = 0;
      CoveredColumns(span.x0, span.x1, s.left, colStep, width, c0, c1);
      // Limits the span to columns the working image holds. With d.left at -5 and the bounds
      // starting at 0, the first five columns are dropped.
      c0 = std::max(c0, workingBounds.left - d.left);
      c1 = std::min(c1, workingBounds.right - d.left);
      // Also catches spans that clipping has turned around; a negative c1 - c0 would become a huge
      // size in the copy below.
      if (c0 >= c1)
        continue;
      std::memcpy(working.GetPixelAddress({d.left + c0, y}, true), rendered.GetPixelAddress({c0, i}, true),
                  static_cast<std::size_t>(c1 - c0) * static_cast<std::size_t>(bytesPerPixel));
    }
  }
  conversion->Release();
}

qixBuffer qixCziSceneImage::ComputeRgbHistograms(const qixImageOptions& options)
{
  const std::int32_t bits = std::clamp(GetBitsPerChannel(), 1, 16);
  const std::size_t bins = std::size_t{1} << bits;
  const std::uint32_t valueMask = static_cast<std::uint32_t>(bins - 1);
  // Three channels of 4-byte counters make 12 bytes per bin: 3072 bytes at 8 bits, 786432 at 16.
  qixBuffer histograms(bins * 12, "RGB histograms");
  std::memset(histograms.GetData(), 0, bins * 12);
  auto* counts = reinterpret_cast<std::uint32_t*>(histograms.GetData());

  qixPixelFormat format = GetPixelFormat();
  format.channels = 3;
  format.colourModel = qixPixelFormat::ModelRGB;
  qixRawBufferImage thumbnail(kHistogramSide, kHistogramSide, format);
  thumbnail.Cls(qixColor(0, 8));
  const qixSize size = GetRawPixelDimensions();
  // Calls the base version directly, so the thumbnail holds uncovered pixels too; the loops below
  // leave them out of the counts.
  qixMultiSpectralImage::ScaleFromROIToROI(thumbnail, {0, 0, size.width, size.height},
                                           {0, 0, kHistogramSide, kHistogramSide}, options);
  const double rowStep = static_cast<double>(size.height) / kHistogramSide;
  const double colStep = static_cast<double>(size.width) / kHistogramSide;
  const bool oneByte = format.GetBytesPerChannel() == 1;
  // At least one scene row, or a scene lower than the thumbnail would compare a row with itself:
  // 100 rows give a step of 0.39, which rounds to 0.
  const std::int64_t neighbour = std::max<std::int64_t>(1, std::llround(rowStep));
  for (std::int32_t i = 0; i < kHistogramSide; ++i) {
    const auto sceneRow = static_cast<std::int64_t>(std::floor((i + 0.5) * rowStep));
    const std::int32_t own = MaskRow(sceneRow);
    const std::int32_t above = MaskRow(sceneRow - neighbour);
    const std::int32_t below = MaskRow(sceneRow + neighbour);
    if (own < 0 || above < 0 || below < 0)
      continue;
    // Keeps the columns covered in all three rows. Intervals that merely touch, such as (0, 100)
    // and (100, 200), intersect as (100, 100), which CoveredColumns turns into no columns.
    const qixRowIntervals spans = IntersectIntervals(
        IntersectIntervals(SceneIntervals(above), SceneIntervals(below)), SceneIntervals(own));
    for (const qixRowInterval& span : spans) {
      std::int32_t c0 = 0;
      std::int32_t c1 = 0;
      CoveredColumns(span.x0, span.x1, 0.0, colStep, kHistogramSide, c0, c1);
      for (std::int32_t c = c0; c < c1; ++c) {
        const std::uint8_t* pixel = thumbnail.GetPixelAddress({c, i}, true);
        for (int k = 0; k < 3; ++k) {
          // Two-byte samples are assembled low byte first.
          const std::uint32_t value =
              oneByte ? pixel[k] : static_cast<std::uint32_t>(pixel[2 * k] | (pixel[2 * k + 1] << 8));
          // The counters lie channel after channel, bins apart. The mask keeps the index inside
          // its own channel's block: at 12 bits a value of 4660 is counted in bin 564.
          ++counts[static_cast<std::size_t>(k) * bins + (value & valueMask)];
        }
      }
    }
  }
  return histograms;
}

qixColor qixCziSceneImage::CalculateBackground(const qixImageOptions& options)
{
  CheckOperation("CalculateBackground", true);
  const qixBuffer histograms = ComputeRgbHistograms(options);
  qixPixelFormat format = GetPixelFormat();
  // The histograms were counted in RGB order, so the format handed to the estimate has to name
  // that model too.
  format.colourModel = qixPixelFormat::ModelRGB;
  return EstimateBackgroundColor(histograms, format, GetWavelength(options));
}

qixVariant qixCziSceneImage::GetMetadata(const qixMetadataKey& key, const qixImageOptions& options)
{
  if (key != qixImageKeys::BackgroundColor)
    return qixMultiSpectralImage::GetMetadata(key, options);
  return CachedCziBackground(m_lock, m_backgroundKnown, m_backgroundColor,
                             [&] { return CalculateBackground(options); });
}
