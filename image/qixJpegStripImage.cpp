/*
 * Decodes one JPEG strip of a file into a destination image, whole or as a region at 1, 1/2, 1/4
 * or 1/8 scale. Shared tables are checked once and kept as bare segments, which are spliced into
 * the strip's bytes when it is read. Whole-image conversion and region drawing both borrow a
 * working image from the destination's colour conversion, decode into it and then release it. Both
 * region entry points meet in Draw, which adds pseudo colour and any remaining resize. No decoded
 * pixels are kept, so each draw reads and decodes the strip again.
 */
#include "image/qixJpegStripImage.h"

#include "foundation/qixException.h"
#include "foundation/qixLimits.h"
#include "image/qixColorConversion.h"
#include "image/qixMetadataKeys.h"
#include "image/qixRawBufferImage.h"
#include "image/qixRegionRequest.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

namespace {

const qixString kJpegStripImageClassName = "qixJpegStripImage";

[[noreturn]] void ThrowTables(const char* problem)
{
  throw qixImageException(1037, qixString("invalid JPEG tables: ") + problem);
}

// Segments that may stand in a table stream: quantisation (DB) and Huffman (C4) tables, restart
// interval (DD), arithmetic conditioning (CC), comments (FE) and application data (E0 to EF).
// Frame and scan headers are refused, because those must come from the strip.
bool IsTableMarker(std::uint8_t marker)
{
  return marker == 0xDB || marker == 0xC4 || marker == 0xDD || marker == 0xCC || marker == 0xFE ||
         (marker >= 0xE0 && marker <= 0xEF);
}

qixPixelFormatRange Colour8(std::int32_t channels, std::int32_t model)
{
  // The two formats are the ends of the range and differ only in the fourth field, which is
  // thereby left open from 0 to INT_MAX.
  return {{8, channels, qixPixelFormat::PackingBytes, 0, model},
          {8, channels, qixPixelFormat::PackingBytes, INT_MAX, model}};
}

}  // namespace

// ---------------------------------------------------------------------------
// Tables

qixJpegTables::qixJpegTables(const std::vector<std::uint8_t>& stream)
{
  const std::size_t size = stream.size();
  if (size > static_cast<std::size_t>(qixLimits::kMaxTileBytes))
    ThrowTables("too large");
  if (size < 2 || stream[0] != 0xFF || stream[1] != 0xD8)
    ThrowTables("no SOI");
  std::size_t position = 2;
  // Stays at the full size if no EOI turns up, so a table stream without one is accepted.
  std::size_t end = size;
  while (position < size) {
    if (stream[position] != 0xFF)
      ThrowTables("bytes outside a segment");
    // JPEG allows a run of FF fill bytes before a marker code; this stops on the code itself.
    while (position < size && stream[position] == 0xFF)
      ++position;
    if (position >= size)
      ThrowTables("cut after a marker");
    const std::uint8_t marker = stream[position];
    if (marker == 0xD9) {
      // Cuts at the FF in front of D9, dropping the EOI and whatever follows it. Left in, the EOI
      // would end the spliced stream before the strip's own data.
      end = position - 1;
      break;
    }
    if (!IsTableMarker(marker))
      throw qixImageException(1037, FormatString("invalid JPEG tables: marker 0x%02X", marker));
    if (position + 2 >= size)
      ThrowTables("cut in a segment length");
    // Big-endian, and the length counts its own two bytes, hence the minimum of 2. With FF DB 00
    // 43 at offset 2, the marker is at 3, the 67 bytes fill offsets 4 to 70, and the next marker
    // is expected at 71.
    const std::size_t length = (static_cast<std::size_t>(stream[position + 1]) << 8) | stream[position + 2];
    if (length < 2 || position + 1 + length > size)
      ThrowTables("segment longer than the data");
    position += 1 + length;
  }
  // The SOI is left out because ReadStream writes one itself. A stream of just FF D8 FF D9 is
  // valid and leaves no segments.
  m_segments.assign(stream.begin() + 2, stream.begin() + static_cast<std::ptrdiff_t>(std::max<std::size_t>(end, 2)));
}

// ---------------------------------------------------------------------------
// qixJpegStripImage

qixJpegStripImage::qixJpegStripImage(std::unique_ptr<qixFile> file, const qixSize& size, std::int32_t channels,
                                     std::int32_t colourCode, qixJpegTablesPtr tables)
    : m_channels(channels), m_colourCode(colourCode), m_tables(std::move(tables))
{
  // The base's state is cleared before the file, size and flag are set, so that nothing set below
  // is wiped again.
  Reset();
  Close();
  SetFile(std::move(file));
  m_pixelWidth = size.width;
  m_pixelHeight = size.height;
  if (channels != 1 && channels != 3)
    throw qixImageException(1028, FormatString("%s: %d channels; only JPEG strips of 1 or 3 channels are supported",
                                               kJpegStripImageClassName.c_str(), channels));
  if (!qixLimits::ImageFits(size.width, size.height, channels))
    throw qixImageException(1037, FormatString("%s: invalid strip size %d x %d", kJpegStripImageClassName.c_str(), size.width,
                                               size.height));
  m_initialised = true;
}

qixJpegStripImage::~qixJpegStripImage()
{
  qixFileImage::Close();
}

const qixString& qixJpegStripImage::GetClassName() const
{
  return kJpegStripImageClassName;
}

qixPixelFormat qixJpegStripImage::GetPixelFormat() const
{
  CheckOperation("GetPixelFormat", true);
  // Describes the pixels as delivered, whatever colour code the stream was given; a working image
  // may still ask for BGR.
  return {8, m_channels, qixPixelFormat::PackingBytes, 0,
          m_channels == 3 ? qixPixelFormat::ModelRGB : qixPixelFormat::ModelGrey};
}

qixPixelFormatRanges qixJpegStripImage::GetCompatiblePixelFormats() const
{
  // The library turns RGB streams into colour pixels only; grey
  // destinations of colour strips are served by the colour conversion.
  if (m_channels == 3)
    return {Colour8(3, qixPixelFormat::ModelRGB), Colour8(3, qixPixelFormat::ModelBGR)};
  // Grey strips also offer three channels, which is what lets Draw paint them in a pseudo colour.
  return {Colour8(1, qixPixelFormat::ModelGrey), Colour8(3, qixPixelFormat::ModelRGB),
          Colour8(3, qixPixelFormat::ModelBGR)};
}

qixVariant qixJpegStripImage::GetMetadata(const qixMetadataKey& key, const qixImageOptions& options)
{
  if (key == qixImageKeys::CompressionType)
    return qixVariant("JPEG");
  return qixFileImage::GetMetadata(key, options);
}

std::vector<std::uint8_t> qixJpegStripImage::ReadStream() const
{
  qixFileAccessor accessor = GetFile()->OpenRead();
  const std::int64_t bytes = accessor.GetSize();
  const std::size_t tableBytes = m_tables ? m_tables->GetSegments().size() : 0;
  // Tested before the read, so an oversized strip is never loaded. The limit applies to strip and
  // tables together, as both end up in one stream.
  if (bytes < 2 || bytes + static_cast<std::int64_t>(tableBytes) > qixLimits::kMaxTileBytes)
    throw qixImageException(1037, FormatString("%s: a strip of %lld bytes", kJpegStripImageClassName.c_str(),
                                               static_cast<long long>(bytes)));
  const qixBuffer strip = accessor.ReadBuffer("JPEG tile");
  const std::uint8_t* data = strip.GetData();
  std::vector<std::uint8_t> stream;
  if (!m_tables) {
    // Without tables the strip must be a complete stream already and is passed on byte for byte.
    stream.assign(data, data + strip.GetSize());
    return stream;
  }
  const std::vector<std::uint8_t>& segments = m_tables->GetSegments();
  if (m_tables->HoldsBareScans()) {
    // A bare scan has neither SOI nor EOI, so both are added around it: 600 bytes of tables and a
    // strip of 1000 make 1604.
    stream.reserve(strip.GetSize() + segments.size() + 4);
    stream.insert(stream.end(), {0xFF, 0xD8});
    stream.insert(stream.end(), segments.begin(), segments.end());
    stream.insert(stream.end(), data, data + strip.GetSize());
    stream.insert(stream.end(), {0xFF, 0xD9});
    return stream;
  }
  // The splice below skips the strip's first two bytes, which is right only if they are the SOI.
  if (strip.GetSize() < 2 || data[0] != 0xFF || data[1] != 0xD8)
    throw qixImageException(1037, kJpegStripImageClassName + ": the strip does not begin with SOI");
  stream.reserve(strip.GetSize() + segments.size());
  stream.push_back(0xFF);
  stream.push_back(0xD8);
  // Tables go ahead of the strip's own segments, so a table that the strip defines again replaces
  // the shared one. The total is tables plus strip, since one SOI is written and one skipped.
  stream.insert(stream.end(), segments.begin(), segments.end());
  stream.insert(stream.end(), data + 2, data + strip.GetSize());
  return stream;
}

void qixJpegStripImage::Decode(qixRawBufferImage& image, const qixRect& at, int factor, const qixRect& roi) const
{
  // The correction needs three channels on both sides: a grey strip or a grey receiving image has
  // no colour triple to take back to YCbCr.
  const bool reference = m_tables && m_tables->HasYccReference() && m_channels == 3 &&
                         image.GetStoredPixelFormat().channels == 3;
  if (!reference) {
    DecodeJpegStrip({ReadStream(), m_colourCode, m_channels, {m_pixelWidth, m_pixelHeight}}, image, at, factor, roi);
    return;
  }
  // Decoded as full-range YCbCr, taken back to the coded samples, then to
  // RGB with the codes of black and white, as libtiff converts YCbCr.
  DecodeJpegStrip({ReadStream(), m_colourCode, m_channels, {m_pixelWidth, m_pixelHeight}}, image, at, factor, roi);
  const std::array<double, 6>& r = m_tables->GetYccReference();
  // Stretches the coded range to the full one: black 16 and white 235 give 255 / 219 = 1.164. The
  // lower bound of 1e-6 keeps equal or reversed codes from dividing by zero or turning the scale
  // negative.
  const double ys = 255.0 / std::max(1e-6, r[1] - r[0]);
  const double bs = 127.0 / std::max(1e-6, r[3] - r[2]);
  const double cs = 127.0 / std::max(1e-6, r[5] - r[4]);
  const bool bgr = image.GetStoredPixelFormat().colourModel == qixPixelFormat::ModelBGR;
  // Rounds to the nearest integer before limiting to 0 .. 255; the limits are long because lround
  // returns long.
  const auto clamp = [](double v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L)); };
  for (std::int32_t y = at.top; y < at.bottom; ++y) {
    std::uint8_t* p = image.GetPixelAddress({at.left, y}, true);
    for (std::int32_t x = at.left; x < at.right; ++x, p += 3) {
      // Despite their names, cr0, cg0 and cb0 are the decoded red, green and blue, picked by the
      // working image's channel order.
      const double cr0 = bgr ? p[2] : p[0];
      const double cg0 = p[1];
      const double cb0 = bgr ? p[0] : p[2];
      // Recovers the coded luma and moves it to the reference range. With codes 16 and 235, a
      // decoded grey of 16 becomes 0 and one of 235 becomes 255; both chroma terms are 0 for a
      // grey when their reference blacks are 128.
      const double luma = (0.299 * cr0 + 0.587 * cg0 + 0.114 * cb0 - r[0]) * ys;
      const double cb = (-0.168736 * cr0 - 0.331264 * cg0 + 0.5 * cb0 + 128.0 - r[2]) * bs;
      const double cr = (0.5 * cr0 - 0.418688 * cg0 - 0.081312 * cb0 + 128.0 - r[4]) * cs;
      // All three results are computed before any is stored, since p still holds the input.
      const std::uint8_t red = clamp(luma + 1.402 * cr);
      const std::uint8_t green = clamp(luma - 0.344136 * cb - 0.714136 * cr);
      const std::uint8_t blue = clamp(luma + 1.772 * cb);
      p[0] = bgr ? blue : red;
      p[1] = green;
      p[2] = bgr ? red : blue;
    }
  }
}

void qixJpegStripImage::ConvertTo(qixWritableImage& destination, const qixImageOptions& options)
{
  CheckOperation("ConvertTo", true);
  const qixSize size = GetRawPixelDimensions();
  const qixRect bounds{0, 0, size.width, size.height};
  auto context =
      destination.CreateColorConversion(GetCompatiblePixelFormats(), bounds, GetColorProfile(qixEmptyOptions), size,
                                        options);
  qixRawBufferImage& working = context->GetImage();
  // Decode writes at the strip's own coordinates and full size, so a working image of another size
  // or depth cannot be used.
  if (working.GetRawPixelDimensions() != size || working.GetStoredPixelFormat().bits != 8)
    throw qixImageException(8, kJpegStripImageClassName + "::ConvertTo");
  Decode(working, bounds, 1, bounds);
  // The working image belongs to the context and is complete by now; it is not touched after this.
  context->Release();
  // Only a whole conversion passes on physical bounds and wavelength; the region draws leave the
  // destination's as they are.
  destination.SetPhysicalBounds(GetPhysicalBounds());
  destination.SetWavelength(GetWavelength(qixEmptyOptions));
}

void qixJpegStripImage::ScaleFromROIToROI(qixWritableImage& destination, const qixRect& sourceRect,
                                          const qixRect& destinationRect, const qixImageOptions& options)
{
  CheckOperation("ScaleFromROIToROI", destination.IsInitialised());
  qixRect source;
  qixRect target;
  // A request that misses either image draws nothing and is no error. Past this line both
  // rectangles are the clipped ones.
  if (!ClipRegionRequest(sourceRect, GetBounds(), destinationRect, destination.GetBounds(), source, target))
    return;
  // The coarsest scale whose pixels are still no larger than the
  // destination's.
  const int sw = source.right - source.left;
  const int sh = source.bottom - source.top;
  const int dw = target.right - target.left;
  const int dh = target.bottom - target.top;
  // A 1:1 read (1 x 1 included) always decodes at full scale.
  const double ratio = std::min(static_cast<double>(sh) / dh, static_cast<double>(sw) / dw);
  // The smaller ratio decides, so neither direction loses detail: 1000 x 800 onto 300 x 300 gives
  // 3.33 and 2.67, hence factor 2, and the 500 x 400 result is then resized. Enlargements have a
  // ratio below 1 and use factor 1.
  const int factor = ratio >= 8.0 ? 8 : ratio >= 4.0 ? 4 : ratio >= 2.0 ? 2 : 1;
  Draw(destination, source, target, factor, options);
}

void qixJpegStripImage::DrawReduced(qixWritableImage& destination, const qixRect& source, const qixPoint& at,
                                    int factor, const qixImageOptions& options)
{
  CheckOperation("ScaleFromROIToROI", destination.IsInitialised());
  if (factor != 1 && factor != 2 && factor != 4 && factor != 8)
    throw qixImageException(8, kJpegStripImageClassName + "::DrawReduced");
  // The corner left after clipping is what lands on at, so a source that starts at -16 leaves no
  // gap in the destination.
  const qixRect clipped{std::max(source.left, 0), std::max(source.top, 0), std::min(source.right, m_pixelWidth),
                        std::min(source.bottom, m_pixelHeight)};
  if (clipped.right <= clipped.left || clipped.bottom <= clipped.top)
    return;
  // Rounded up so that a partial last block still gets a pixel: 100 pixels at factor 8 give 13.
  // Draw rounds the same way, so its sizes agree and no resize follows; change both together.
  const qixRect target{at.x, at.y, at.x + (clipped.right - clipped.left + factor - 1) / factor,
                       at.y + (clipped.bottom - clipped.top + factor - 1) / factor};
  const qixRect bounds = destination.GetBounds();
  // Refused rather than clipped, unlike ScaleFromROIToROI, because the caller has fixed both the
  // position and the scale.
  if (target.left < bounds.left || target.top < bounds.top || target.right > bounds.right ||
      target.bottom > bounds.bottom)
    throw qixImageException(8, kJpegStripImageClassName + "::DrawReduced");
  Draw(destination, clipped, target, factor, options);
}

void qixJpegStripImage::Draw(qixWritableImage& destination, const qixRect& source, const qixRect& target, int factor,
                             const qixImageOptions& options)
{
  auto context = destination.CreateColorConversion(GetCompatiblePixelFormats(), target,
                                                   GetColorProfile(qixEmptyOptions), qixSize{}, options);
  qixRawBufferImage& working = context->GetImage();
  if (working.GetStoredPixelFormat().bits != 8)
    throw qixImageException(8, kJpegStripImageClassName + "::ScaleFromROIToROI");
  const int sw = source.right - source.left;
  const int sh = source.bottom - source.top;
  const int dw = target.right - target.left;
  const int dh = target.bottom - target.top;
  const int width = (sw + factor - 1) / factor;
  const int height = (sh + factor - 1) / factor;
  // The region in reduced pixels, its corner rounded down: left 100 and width 100 at factor 8 give
  // 12 to 25. Rounding this way never passes the edge of the reduced strip when its size is
  // rounded up.
  const qixRect roi{source.left / factor, source.top / factor, source.left / factor + width,
                    source.top / factor + height};

  std::unique_ptr<qixRawBufferImage> temporary;
  qixRawBufferImage* receiving = &working;
  qixRect at = target;
  // The decoder only reaches the four fixed scales, so any other size goes through a temporary
  // image with its own origin. It shares the working format, leaving only the resize to do.
  if (width != dw || height != dh) {
    temporary = std::make_unique<qixRawBufferImage>(width, height, working.GetStoredPixelFormat());
    receiving = temporary.get();
    at = {0, 0, width, height};
  }
  Decode(*receiving, at, factor, roi);
  qixColor colour;
  // Painted on the decoded pixels before any resize, and only when a grey strip was received in
  // three channels.
  if (receiving->GetNoChannels() == 3 && m_channels == 1 && GetPseudoColor(*this, options, colour))
    qixRawBufferImage::PaintPseudoColor(*receiving, colour, m_wavelength, at);
  // Must come before the release, as it is what fills the working image on this path.
  if (temporary)
    temporary->ScaleFromROIToROI(working, temporary->GetBounds(), target, options);
  context->Release();
}
