// The image base's region operations: each decodes the image once into a
// raw buffer image and lets that buffer do the work. Readers of large slides
// override the heavy ones with level-aware versions.
#include "foundation/qixException.h"
#include "foundation/qixRounding.h"
#include "image/qixImage.h"
#include "image/qixRawBufferImage.h"
#include "image/qixRegionRequest.h"

#include <cmath>

namespace {

}  // namespace

// An initialised destination fixes the working format before decoding, from its bits and channel
// count. Otherwise the buffer goes to ConvertTo without size or format. Callers then run their
// operation on the returned buffer.
std::unique_ptr<qixRawBufferImage> qixImage::MakeRawCopyFor(qixWritableImage& destination,
                                                            const qixImageOptions& options)
{
  auto copy = std::make_unique<qixRawBufferImage>();
  if (destination.IsInitialised())
    copy->Init(GetRawPixelDimensions(),
               WorkingFormatFor(destination.GetBitsPerChannel(), destination.GetNoChannels()));
  ConvertTo(*copy, options);
  return copy;
}

void qixImage::ScaleFromROIToROI(qixWritableImage& destination, const qixRect& sourceRect,
                                 const qixRect& destinationRect, const qixImageOptions& options)
{
  CheckOperation("ScaleFromROIToROI", true);
  // The whole image is decoded even for a small source rectangle, which is why large readers
  // override this. The temporary pointer keeps the buffer alive until the draw on this line has
  // finished.
  MakeRawCopyFor(destination, options)->ScaleFromROIToROI(destination, sourceRect, destinationRect, options);
}

void qixImage::Resize(qixWritableImage& destination, const qixImageOptions& options)
{
  CheckOperation("Resize", true);
  // This goes through the virtual ScaleFromROIToROI, so a reader that overrides only that method
  // also changes Resize.
  ScaleFromROIToROI(destination, GetBounds(), destination.GetBounds(), options);
}

void qixImage::Rotate(qixWritableImage& destination, double angleDegrees, const qixImageOptions& options)
{
  CheckOperation("Rotate", true);
  MakeRawCopyFor(destination, options)->Rotate(destination, angleDegrees, options);
}

void qixImage::CopyROIToROI(qixWritableImage& destination, const qixRect& s, const qixPoint& p,
                            const qixImageOptions& options)
{
  CheckOperation("CopyROIToROI", true);
  // The target gets the source rectangle's width and height, so the copy runs at 1:1. A 30 x 20
  // source placed at (5, 7) gives the target {5, 7, 35, 27}.
  ScaleFromROIToROI(destination, s, {p.x, p.y, p.x + (s.right - s.left), p.y + (s.bottom - s.top)}, options);
}

void qixImage::CopyToROI(qixWritableImage& destination, const qixPoint& position, const qixImageOptions& options)
{
  CheckOperation("CopyToROI", destination.IsInitialised());
  CopyROIToROI(destination, GetBounds(), position, options);
}

void qixImage::CopyFromROI(qixWritableImage& destination, const qixPoint& q, const qixImageOptions& options)
{
  CheckOperation("CopyFromROI", destination.IsInitialised());
  const qixSize size = destination.GetRawPixelDimensions();
  // The destination's size decides how much is read: with q (100, 50) and a 200 x 80 destination
  // the source rectangle is {100, 50, 300, 130}. It may reach past this image's edges.
  CopyROIToROI(destination, {q.x, q.y, q.x + size.width, q.y + size.height}, {0, 0}, options);
}

void qixImage::CopyImageToImagePhysicalROI(qixWritableImage& destination, const qixImageOptions& options)
{
  CheckOperation("CopyImageToImagePhysicalROI", destination.IsInitialised());
  const qixSize size = destination.GetRawPixelDimensions();
  destination.CheckOperation("PixelToPhysical", true);
  // Both corners of this image's physical bounds are expressed in destination pixels, and the
  // whole image is then scaled between them. The resulting rectangle may lie partly outside the
  // destination.
  const qixPoint topLeft = PhysicalToPixel({m_physicalBounds.left, m_physicalBounds.top},
                                           destination.GetPhysicalBounds(), size);
  destination.CheckOperation("PixelToPhysical", true);
  const qixPoint bottomRight = PhysicalToPixel({m_physicalBounds.right, m_physicalBounds.bottom},
                                               destination.GetPhysicalBounds(), size);
  ScaleFromROIToROI(destination, {0, 0, m_pixelWidth, m_pixelHeight},
                    {topLeft.x, topLeft.y, bottomRight.x, bottomRight.y}, options);
}

double qixImage::Variance(const qixImageOptions& options)
{
  CheckOperation("Variance", true);
  qixRawBufferImage copy;
  ConvertTo(copy, options);
  return copy.Variance();
}

// Works on an 8-bit, byte-packed copy whose longer side is at most 1024 pixels, then lets the raw
// buffer compute the colour. This bounds the work for huge images: 4000 x 1000 is measured at 1024
// x 256.
qixColor qixImage::CalculateBackground(const qixImageOptions& options)
{
  CheckOperation("CalculateBackground", true);
  qixPixelFormat format = GetPixelFormat();
  format.bits = 8;
  if (format.colourModel == qixPixelFormat::ModelRGB2)
    format.colourModel = qixPixelFormat::ModelBGR;
  format.packing = qixPixelFormat::PackingBytes;
  qixSize size = GetRawPixelDimensions();
  const bool reduce = std::max(size.width, size.height) > 1024;
  if (reduce) {
    if (static_cast<double>(size.width) / size.height < 1.0)
      size = {qixRounding::RoundToInt(size.width * 1024.0 / size.height), 1024};
    else
      size = {1024, qixRounding::RoundToInt(size.height * 1024.0 / size.width)};
    // A very thin image can round to nothing: 10000 x 3 gives 3 * 1024 / 10000 = 0.3, hence height
    // 0. One pixel is kept so that the buffer has a valid size.
    size.width = std::max(size.width, 1);
    size.height = std::max(size.height, 1);
  }
  qixRawBufferImage raw(size, format);
  if (m_wavelength != 0.0f && format.channels == 1)
    raw.SetWavelength(m_wavelength);
  if (reduce)
    Resize(raw, qixEmptyOptions);
  else
    ConvertTo(raw, options);
  return raw.CalculateBackground();
}

qixRawImageRef qixImage::CreateRawCopy(const qixPixelFormatRanges& ranges, const qixImageOptions& options)
{
  // The test must come before front(), which is undefined on an empty list. Only the first range
  // counts; its preferred format becomes the format of the copy.
  CheckOperation("CreateRawCopy", !ranges.empty());
  auto copy = std::make_unique<qixRawBufferImage>(GetRawPixelDimensions(), ranges.front().GetPreferred());
  copy->CopyFromImage(*this, options);
  return qixRawImageRef(&qixRawBufferImage::EmptyImage(), std::move(copy));
}

// Reads one pixel by drawing it at 1:1 into a 1 x 1 buffer. A position outside the image is no
// error and yields zeros, one for a single channel and three otherwise.
std::vector<qixChannelIntensities> qixImage::GetChannelIntensities(const qixPoint& position, const qixImageOptions&)
{
  CheckOperation("GetChannelIntensities", true);
  const std::int32_t channels = GetNoChannels();
  qixRect source{position.x, position.y, position.x + 1, position.y + 1};
  qixRect target{0, 0, 1, 1};
  // Clipping empties the rectangles for an outside position: x = -1 starts as source -1..0, and
  // moving its left edge to 0 leaves width 0.
  ClipRoiToRoi(source, GetBounds(), target, {0, 0, 1, 1});
  if (source.right - source.left < 1 || source.bottom - source.top < 1 || target.right - target.left < 1 ||
      target.bottom - target.top < 1)
    return {{qixString(), 0, std::vector<std::uint16_t>(channels == 1 ? 1 : 3, 0)}};
  const std::int32_t bits = GetBitsPerChannel();
  qixRawBufferImage pixel(1, 1, {bits, channels, 2, 0, channels == 1 ? 3 : 2});
  ScaleFromROIToROI(pixel, source, target, qixEmptyOptions);
  const std::uint8_t* p = pixel.GetPixelAddress({0, 0}, true);
  const auto sample = [&](int i) -> std::uint16_t {
    if (bits <= 8)
      return p[i];
    // Deeper samples take two bytes, low byte first: 0x34, 0x12 reads as 0x1234.
    return static_cast<std::uint16_t>(p[2 * i] | (p[2 * i + 1] << 8));
  };
  if (channels == 1)
    return {{qixString(), 0, {sample(0)}}};
  // Colour samples are returned in the reverse of their order in the buffer.
  return {{qixString(), 0, {sample(2), sample(1), sample(0)}}};
}

void qixImage::CopyToClipboard(const qixImageOptions& options)
{
  CheckOperation("CopyToClipboard", true);
  qixRawBufferImage copy;
  ConvertTo(copy, options);
  copy.CopyToClipboard(options);
}

// ---------------------------------------------------------------------------
// Helpers

bool ClipRegionRequest(const qixRect& sourceRect, const qixRect& sourceBounds, const qixRect& destinationRect,
                       const qixRect& destinationBounds, qixRect& source, qixRect& target)
{
  const auto empty = [](const qixRect& r) { return r.right - r.left < 1 || r.bottom - r.top < 1; };
  // Tested before clipping because ClipRoiToRoi divides by the source's sides and by the resulting
  // scale, so neither rectangle may be empty. The outputs are meaningful only when the result is
  // true.
  if (empty(sourceRect) || empty(destinationRect))
    return false;
  source = sourceRect;
  target = destinationRect;
  ClipRoiToRoi(source, sourceBounds, target, destinationBounds);
  return !empty(source) && !empty(target);
}

// Edges are mapped one by one, so rectangles that share an edge still share it on the level. A
// narrow one can vanish: from 1000 to 250 pixels, 10..11 becomes 2.5 and 2.75, both rounded to 3.
// Nothing is clamped, and fullSize must not have a zero side.
qixRect MapRectToLevel(const qixRect& rect, const qixSize& fullSize, const qixSize& levelSize)
{
  const auto map = [](std::int32_t v, std::int32_t levelSide, std::int32_t fullSide) {
    return static_cast<std::int32_t>(std::llround(static_cast<double>(v) * levelSide / fullSide));
  };
  return {map(rect.left, levelSize.width, fullSize.width), map(rect.top, levelSize.height, fullSize.height),
          map(rect.right, levelSize.width, fullSize.width), map(rect.bottom, levelSize.height, fullSize.height)};
}

// Both scales are taken from the unclipped rectangles and kept, so trimming one side moves the
// other in proportion. With s 0..100, d 0..50 and sb starting at 20, hx is 0.5, s.left becomes 20
// and d.left 10. Rectangles without overlap come out empty or inverted, so callers must test the
// result.
void ClipRoiToRoi(qixRect& s, const qixRect& sb, qixRect& d, const qixRect& db)
{
  const double hx = static_cast<double>(d.right - d.left) / (s.right - s.left);
  const double hy = static_cast<double>(d.bottom - d.top) / (s.bottom - s.top);
  if (s.left < sb.left) {
    d.left = qixRounding::RoundToInt((sb.left - s.left) * hx + d.left);
    s.left = sb.left;
  }
  if (s.top < sb.top) {
    d.top = qixRounding::RoundToInt((sb.top - s.top) * hy + d.top);
    s.top = sb.top;
  }
  // This uses d.left as already moved by the source clip. Continuing the example with db starting
  // at 15, s.left becomes (15 - 10) / 0.5 + 20 = 30.
  if (d.left < db.left) {
    s.left = qixRounding::RoundToInt((db.left - d.left) / hx + s.left);
    d.left = db.left;
  }
  if (d.top < db.top) {
    s.top = qixRounding::RoundToInt((db.top - d.top) / hy + s.top);
    d.top = db.top;
  }
  if (sb.right < s.right) {
    // The difference is negative here, so the edge moves inwards: cutting s.right from 100 to 80
    // at scale 0.5 takes d.right from 50 to 40.
    d.right = qixRounding::RoundToInt((sb.right - s.right) * hx + d.right);
    s.right = sb.right;
  }
  if (sb.bottom < s.bottom) {
    d.bottom = qixRounding::RoundToInt((sb.bottom - s.bottom) * hy + d.bottom);
    s.bottom = sb.bottom;
  }
  if (db.right < d.right) {
    s.right = qixRounding::RoundToInt((db.right - d.right) / hx + s.right);
    d.right = db.right;
  }
  if (db.bottom < d.bottom) {
    s.bottom = qixRounding::RoundToInt((db.bottom - d.bottom) / hy + s.bottom);
    d.bottom = db.bottom;
  }
}

// The option takes precedence over the image's own wavelength, which is consulted only when the
// option is absent. On false, colour is left untouched.
bool GetPseudoColor(const qixImage& image, const qixImageOptions& options, qixColor& colour)
{
  const auto it = options.find("pseudocolor");
  if (it == options.end()) {
    const float wavelength = image.GetWavelength(options);
    if (wavelength == 0.0f)
      return false;
    colour = qixColor::FromWavelength(wavelength);
    return true;
  }
  const qixString text = it->second.GetString();
  if (!text.empty() && text[0] == '#') {
    colour = qixColor(text);
    return true;
  }
  // Exactly "0" switches pseudocolour off, even for an image that has a wavelength. Other text
  // without a leading # is read as a wavelength.
  if (text == "0")
    return false;
  colour = qixColor::FromWavelength(qixVariant(text).GetFloat());
  return true;
}

// The centre of the bounds, rounded to a whole unit, lands on the middle of the pixel area. With
// bounds 0..1000 and 200 pixels, 250 maps to (250 - 500) * 200 / 1000 + 100 = 50. Points outside
// the bounds give pixels outside the picture. The bounds need a non-zero width and height, as both
// are divisors.
qixPoint PhysicalToPixel(const qixPoint& p, const qixRect& b, const qixSize& size)
{
  // The edges are added as doubles because their sum may not fit in 32 bits.
  const double cx = std::round((static_cast<double>(b.left) + b.right) / 2.0);
  const double cy = std::round((static_cast<double>(b.top) + b.bottom) / 2.0);
  const double x = std::round((p.x - cx) * size.width / (b.right - b.left) + size.width / 2.0);
  const double y = std::round((p.y - cy) * size.height / (b.bottom - b.top) + size.height / 2.0);
  return {static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)};
}
