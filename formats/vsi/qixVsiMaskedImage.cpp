/*
 * Draws a tile so that its pixels show only inside the mask's covered runs, with a background
 * colour elsewhere. Both drawing methods fetch the fill colour through GetMetadata and hand it to
 * Render, which converts the tile into a temporary image and copies it run by run. The first
 * request for the colour makes ComputeHistograms render a small copy and count its covered pixels;
 * the estimate is then cached in two atomics. Size, format and wavelength queries are passed on to
 * the tile.
 */
#include "formats/vsi/qixVsiMaskedImage.h"

#include "foundation/qixException.h"
#include "foundation/qixRounding.h"
#include "image/qixBackgroundColor.h"
#include "image/qixColorConversion.h"
#include "image/qixMetadataKeys.h"
#include "image/qixRawBufferImage.h"
#include "image/qixRegionRequest.h"
#include "image/qixWritableImage.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

const qixString kVsiMaskedImageClassName = "qixVsiMaskedImage";

// Writes the pixel count times from column x of a row.
void FillRun(std::uint8_t* row, std::int32_t from, std::int32_t to, const std::vector<std::uint8_t>& pixel)
{
  const std::size_t bpp = pixel.size();
  // Writes nothing when from is not below to, which Render relies on for runs that touch the edge
  // or each other.
  for (std::int32_t x = from; x < to; ++x)
    std::memcpy(row + static_cast<std::size_t>(x) * bpp, pixel.data(), bpp);
}

}  // namespace

void MakeVsiFillPixel(std::uint8_t*& position, const qixPixelFormat& format, const qixColor& colour)
{
  const int bytesPerChannel = format.GetBytesPerChannel();
  const bool swap = format.colourModel == qixPixelFormat::ModelBGR;
  // A fourth channel is not written and position does not move past it; Render's pixel buffer
  // starts zeroed, so that channel stays 0 there.
  const int channels = format.channels < 3 ? format.channels : 3;
  for (int c = 0; c < channels; ++c) {
    // Blue-first formats visit the components as 2, 1, 0, so blue is written first.
    const int component = swap ? 2 - c : c;
    if (bytesPerChannel == 1) {
      *position++ = static_cast<std::uint8_t>(component == 0   ? colour.GetRed8()
                                              : component == 1 ? colour.GetGreen8()
                                                               : colour.GetBlue8());
    } else {
      // A bit depth outside 1 to 16 is treated as 16. The word goes out low byte first: 0x0ABC
      // becomes BC, 0A.
      const int bits = format.bits >= 1 && format.bits <= 16 ? format.bits : 16;
      const auto word = static_cast<std::uint16_t>(component == 0   ? colour.GetRed16(bits)
                                                   : component == 1 ? colour.GetGreen16(bits)
                                                                    : colour.GetBlue16(bits));
      *position++ = static_cast<std::uint8_t>(word);
      *position++ = static_cast<std::uint8_t>(word >> 8);
    }
  }
}

// maskTile is a bare pointer into mask, so holding the shared mask is what keeps it valid.
qixVsiMaskedImage::qixVsiMaskedImage(std::unique_ptr<qixLightweightImage> tile,
                                     std::shared_ptr<const qixVsiTransparencyMask> mask,
                                     const qixVsiTransparencyMaskTile* maskTile)
    : m_tile(std::move(tile)), m_mask(std::move(mask)), m_maskTile(maskTile)
{
}

qixVsiMaskedImage::~qixVsiMaskedImage() = default;

void qixVsiMaskedImage::CheckData() const
{
  if (!m_tile)
    throw qixImageException(1037, "Image data not present");
}

qixSize qixVsiMaskedImage::GetRawPixelDimensions() const
{
  CheckData();
  return m_tile->GetRawPixelDimensions();
}

std::int32_t qixVsiMaskedImage::GetNoChannels() const
{
  CheckData();
  return m_tile->GetNoChannels();
}

std::uint64_t qixVsiMaskedImage::GetDataSize() const
{
  CheckData();
  return m_tile->GetDataSize();
}

const qixString& qixVsiMaskedImage::GetClassName() const
{
  return kVsiMaskedImageClassName;
}

qixPixelFormatRanges qixVsiMaskedImage::GetCompatiblePixelFormats() const
{
  CheckData();
  return m_tile->GetCompatiblePixelFormats();
}

qixPixelFormat qixVsiMaskedImage::GetPixelFormat() const
{
  CheckData();
  return m_tile->GetPixelFormat();
}

std::int32_t qixVsiMaskedImage::GetBitsPerChannel() const
{
  CheckData();
  return m_tile->GetBitsPerChannel();
}

void qixVsiMaskedImage::SetMetadata(const qixMetadataKey& key, const qixVariant& value)
{
  CheckData();
  // A BackgroundColor set here does not replace the estimate: GetMetadata asks the tile for that
  // key only when no covered pixel was counted.
  m_tile->SetMetadata(key, value);
}

float qixVsiMaskedImage::GetWavelength(const qixImageOptions& options) const
{
  CheckData();
  return m_tile->GetWavelength(options);
}

void qixVsiMaskedImage::SetWavelength(float nanometres)
{
  CheckData();
  m_tile->SetWavelength(nanometres);
}

qixColor qixVsiMaskedImage::GetFillColour(const qixImageOptions& options)
{
  // May trigger the estimate, which itself calls Render. That does not recurse, because Render
  // takes its fill colour as a parameter instead of asking for it.
  return qixColor(static_cast<std::uint32_t>(GetMetadata(qixImageKeys::BackgroundColor, options).GetDWord()));
}

void qixVsiMaskedImage::ConvertTo(qixWritableImage& destination, const qixImageOptions& options)
{
  CheckData();
  const qixSize size = m_tile->GetRawPixelDimensions();
  const qixRect bounds{0, 0, size.width, size.height};
  Render(destination, bounds, bounds, options, true, GetFillColour(options));
}

void qixVsiMaskedImage::ScaleFromROIToROI(qixWritableImage& destination, const qixRect& sourceRect,
                                          const qixRect& destinationRect, const qixImageOptions& options)
{
  CheckData();
  const qixSize size = m_tile->GetRawPixelDimensions();
  qixRect source;
  qixRect target;
  // Without any overlap nothing is drawn, and the background estimate is not started either.
  if (!ClipRegionRequest(sourceRect, {0, 0, size.width, size.height}, destinationRect, destination.GetBounds(),
                         source, target))
    return;
  Render(destination, source, target, options, false, GetFillColour(options));
}

void qixVsiMaskedImage::Render(qixWritableImage& destination, const qixRect& source, const qixRect& target,
                               const qixImageOptions& options, bool whole, const qixColor& fill)
{
  // Without a mask tile nothing is covered, so the area is filled and the tile's pixels are not
  // converted.
  if (!m_maskTile) {
    if (whole)
      destination.Cls(fill);
    else
      destination.Cls(fill, target);
    return;
  }
  const std::int32_t width = target.right - target.left;
  const std::int32_t height = target.bottom - target.top;
  const qixSize workingSize = whole ? m_tile->GetRawPixelDimensions() : destination.GetRawPixelDimensions();
  auto conversion =
      destination.CreateColorConversion(m_tile->GetCompatiblePixelFormats(), target, nullptr, workingSize, options);
  qixRawBufferImage& working = conversion->GetImage();
  const qixPixelFormat format = working.GetPixelFormat();
  // Holds just the target area, with its own origin at (0, 0).
  qixRawBufferImage temporary(width, height, format);
  if (whole)
    m_tile->ConvertTo(temporary, options);
  else
    m_tile->ScaleFromROIToROI(temporary, source, {0, 0, width, height}, options);
  std::vector<std::uint8_t> pixel(static_cast<std::size_t>(format.GetBytesPerPixelExact()));
  std::uint8_t* cursor = pixel.data();
  MakeVsiFillPixel(cursor, format, fill);
  const std::size_t bpp = pixel.size();

  const double sourceWidth = source.right - source.left;
  // Source rows per target row: 512 rows drawn into 128 give a step of 4, so target row 3 uses the
  // mask at source row 12.
  const float rowStep = static_cast<float>(source.bottom - source.top) / static_cast<float>(height);
  float sourceRow = static_cast<float>(source.top);
  for (std::int32_t i = 0; i < height; ++i, sourceRow += rowStep) {
    // out starts at column 0 of the working image, so it is indexed with absolute target columns,
    // while in needs target.left subtracted.
    std::uint8_t* out = working.GetPixelAddress({0, target.top + i}, false);
    const std::uint8_t* in = temporary.GetPixelAddress({0, i}, false);
    std::int32_t x = target.left;
    // Rounding may yield a row just past the tile's last one; GetRuns then answers with the last
    // section.
    for (const qixVsiMaskRun& run : m_maskTile->GetRuns(qixRounding::RoundToInt32(sourceRow))) {
      // Clips the run to the source columns; b is exclusive.
      const std::int64_t a = std::max<std::int64_t>(run.start, source.left);
      const std::int64_t b = std::min<std::int64_t>(std::int64_t{run.start} + run.length, source.right);
      if (a >= b)
        continue;
      // Maps source columns to target columns, rounding down. With 512 source columns drawn into
      // 128 from column 0, a run at 100 of length 50 gives p = 25 and q = 37, so columns 25 to 36
      // show the tile.
      auto p = target.left + static_cast<std::int32_t>(static_cast<double>(a - source.left) / sourceWidth * width);
      auto q = target.left + static_cast<std::int32_t>(static_cast<double>(b - source.left) / sourceWidth * width);
      // x is the first column not yet written. Clamping p to at least x and q to at least p keeps
      // the row free of overlaps, the copy length from going negative and the writes within the
      // target.
      p = std::clamp(p, x, target.right);
      q = std::clamp(q, p, target.right);
      FillRun(out, x, p, pixel);
      std::memcpy(out + static_cast<std::size_t>(p) * bpp, in + static_cast<std::size_t>(p - target.left) * bpp,
                  static_cast<std::size_t>(q - p) * bpp);
      x = q;
    }
    // Fills what follows the last run, or the whole row when there was none.
    FillRun(out, x, target.right, pixel);
  }
  conversion->Release();
}

void qixVsiMaskedImage::ComputeHistograms(qixBuffer& buffer, const qixImageOptions& options)
{
  CheckData();
  const qixSize size = m_tile->GetRawPixelDimensions();
  const qixPixelFormat tileFormat = m_tile->GetPixelFormat();
  const qixSize small = FitSize(size, {128, 128});
  const std::int32_t bits = tileFormat.bits >= 1 && tileFormat.bits <= 16 ? tileFormat.bits : 8;
  const std::uint64_t bins = std::uint64_t{1} << bits;
  // Three histograms of 32-bit counters lie one after another, 12 bytes per bin. With 8 bits that
  // is 256 bins and 3072 bytes, and value v of channel c is counted at c * 256 + v.
  buffer.Allocate(bins * 12, "RGB histograms");
  buffer.ZeroFill();
  // The counters stay zero here, which GetMetadata takes as no covered pixels.
  if (small.width <= 0 || small.height <= 0 || !m_maskTile)
    return;
  qixRawBufferImage temporary(small, tileFormat);
  // Only covered pixels are counted, so the fill colour does not matter.
  Render(temporary, {0, 0, size.width, size.height}, {0, 0, small.width, small.height}, options, false, qixColor());
  auto* counts = reinterpret_cast<std::uint32_t*>(buffer.GetData());
  // Limits a sample to the bin range, so stray high bits cannot index past a histogram: 12 bits
  // give 0x0FFF.
  const std::uint32_t mask = static_cast<std::uint32_t>(bins - 1);
  const int bpp = tileFormat.GetBytesPerPixelExact();
  const float rowStep = static_cast<float>(size.height) / static_cast<float>(small.height);
  float maskRow = 0.0f;
  for (std::int32_t i = 0; i < small.height; ++i, maskRow += rowStep) {
    const std::uint8_t* row = temporary.GetPixelAddress({0, i}, false);
    for (const qixVsiMaskRun& run : m_maskTile->GetRuns(qixRounding::RoundToInt32(maskRow))) {
      if (run.length <= 0)
        continue;
      // Same scaling as in Render, so filled pixels stay out of the count. With 512 columns
      // reduced to 128, a run at 100 of length 50 counts columns 25 to 36. A run at 1 of length 2
      // maps to 0 and 0 and counts nothing.
      const auto from = static_cast<std::int64_t>(std::int64_t{small.width} * run.start / size.width);
      const auto to = std::min<std::int64_t>(
          small.width, std::int64_t{small.width} * (std::int64_t{run.start} + run.length) / size.width);
      for (std::int64_t x = std::max<std::int64_t>(from, 0); x < to; ++x) {
        const std::uint8_t* p = row + x * bpp;
        // One-channel pixels, here and in the two-byte case, are counted into all three
        // histograms, so the estimate gets the same layout as for colour.
        if (bpp == 1) {
          // One-channel 8-bit pixels are one byte each.
          for (int c = 0; c < 3; ++c)
            ++counts[c * bins + (p[0] & mask)];
        } else if (bpp == 2) {
          const std::uint32_t v = (p[0] | (p[1] << 8)) & mask;
          for (int c = 0; c < 3; ++c)
            ++counts[c * bins + v];
        } else if (bpp == 6) {
          for (int c = 0; c < 3; ++c)
            ++counts[c * bins + ((p[2 * c] | (p[2 * c + 1] << 8)) & mask)];
        } else {
          for (int c = 0; c < 3; ++c)
            ++counts[c * bins + (p[c] & mask)];
        }
      }
    }
  }
}

qixVariant qixVsiMaskedImage::GetMetadata(const qixMetadataKey& key, const qixImageOptions& options)
{
  if (key == qixImageKeys::CompressionType) {
    CheckData();
    return m_tile->GetMetadata(key, options);
  }
  if (!(key == qixImageKeys::BackgroundColor))
    return qixVariant();
  CheckData();
  // The flag is stored after the colour with release order, so a thread that sees it set also sees
  // the colour. Threads arriving before that may each compute the estimate. The options of a
  // computing call shape the cached value; later calls get it whatever their options.
  if (!m_backgroundKnown.load(std::memory_order_acquire)) {
    qixBuffer histograms;
    ComputeHistograms(histograms, options);
    std::uint64_t total = 0;
    const auto* counts = reinterpret_cast<const std::uint32_t*>(histograms.GetData());
    // Summing the first histogram is enough, as each counted pixel adds one to each of the three.
    for (std::uint32_t i = 0; i < histograms.GetSize() / 12; ++i)
      total += counts[i];
    // Without covered pixels the tile's own background stands in.
    std::uint32_t packed = 0;
    if (total == 0)
      packed = m_tile->GetMetadata(qixImageKeys::BackgroundColor, options).GetDWord();
    else
      packed = EstimateBackgroundColor(histograms, m_tile->GetPixelFormat(), m_tile->GetWavelength(qixEmptyOptions))
                   .GetPacked(false);
    m_background.store(packed, std::memory_order_relaxed);
    m_backgroundKnown.store(true, std::memory_order_release);
  }
  return qixVariant(m_background.load(std::memory_order_relaxed));
}
