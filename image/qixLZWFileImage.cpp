/*
 * Decodes one LZW strip into the single pixel format the class offers. ConvertTo reads the
 * compressed region, unpacks it and then puts the samples right in a fixed order: byte order,
 * predictor, sample mapping, with extra samples left out once the predictor has used them. Depths
 * of 8 and 16 bits work on whole buffers; 9 to 15 bits go row by row through a scratch row of
 * 32-bit values and come out as 16-bit words. The decoding leans on the depth and channel limits
 * that the constructor checks.
 */
#include "image/qixLZWFileImage.h"

#include "foundation/qixException.h"
#include "foundation/qixLimits.h"
#include "image/qixColorConversion.h"
#include "image/qixMetadataKeys.h"
#include "image/qixRawBufferImage.h"
#include "image/qixStripDecoding.h"

#include <bit>
#include <cstring>
#include <vector>

namespace {

const qixString kLZWFileImageClassName = "qixLZWFileImage";

// A count other than 3 gives grey, which is enough because the constructor admits only 1 and 3.
std::int32_t LzwModelFor(std::int32_t channels)
{
  return channels == 3 ? qixPixelFormat::ModelRGB : qixPixelFormat::ModelGrey;
}

}  // namespace

qixLZWFileImage::qixLZWFileImage(std::unique_ptr<qixFile> file, const qixSize& size, bool predictor,
                                 std::int32_t bits, std::int32_t channels, bool littleEndian)
    : m_predictor(predictor), m_bits(bits), m_channels(channels), m_littleEndian(littleEndian)
{
  Reset();
  Close();
  SetFile(std::move(file));
  m_pixelWidth = size.width;
  m_pixelHeight = size.height;
  if (bits < 8 || bits > 16)
    throw qixImageException(
        1028, FormatString("Invalid bits per channel (%d): Only LZW files with 8-16 bits per channel are supported",
                           bits));
  if (channels != 1 && channels != 3)
    throw qixImageException(
        1028, FormatString("Invalid number of channels (%d): Only LZW files with 1 or 3 channels are supported",
                           channels));
  // Depths above 8 count as two bytes a sample, the size they have in the working image after
  // widening.
  if (!qixLimits::ImageFits(size.width, size.height, static_cast<std::int64_t>(channels) * (bits == 8 ? 1 : 2)))
    throw qixImageException(1037, FormatString("%s: invalid strip size %d x %d", kLZWFileImageClassName.c_str(), size.width,
                                               size.height));
  m_initialised = true;
}

qixLZWFileImage::~qixLZWFileImage()
{
  qixFileImage::Close();
}

const qixString& qixLZWFileImage::GetClassName() const
{
  return kLZWFileImageClassName;
}

qixPixelFormat qixLZWFileImage::GetPixelFormat() const
{
  CheckOperation("GetPixelFormat", true);
  return {m_bits == 8 ? 8 : 16, m_channels, qixPixelFormat::PackingBytes, 0, LzwModelFor(m_channels)};
}

// Repeats the format of GetPixelFormat without its CheckOperation, so the two must change
// together. ConvertTo passes this range on and then relies on getting m_channels samples of one or
// two bytes.
qixPixelFormatRanges qixLZWFileImage::GetCompatiblePixelFormats() const
{
  const qixPixelFormat format{m_bits == 8 ? 8 : 16, m_channels, qixPixelFormat::PackingBytes, 0, LzwModelFor(m_channels)};
  return {qixPixelFormatRange::Single(format)};
}

qixVariant qixLZWFileImage::GetMetadata(const qixMetadataKey& key, const qixImageOptions& options)
{
  if (key == qixImageKeys::CompressionType)
    return qixVariant("LZW");
  return qixFileImage::GetMetadata(key, options);
}

void qixLZWFileImage::ConvertTo(qixWritableImage& destination, const qixImageOptions& options)
{
  CheckOperation("ConvertTo", true);
  const qixSize size = GetRawPixelDimensions();
  auto context = destination.CreateColorConversion(GetCompatiblePixelFormats(), {0, 0, size.width, size.height},
                                                   GetColorProfile(qixEmptyOptions), size, options);
  qixRawBufferImage& working = context->GetImage();
  const qixPixelFormat& format = working.GetStoredPixelFormat();
  const int sampleBytes = m_bits == 8 ? 1 : 2;
  // The writes below take their extents from size, m_channels and sampleBytes, so a working image
  // that differs in one of them must be refused here. The row step is not part of the test, since
  // differing steps go through a separate buffer.
  if (working.GetRawPixelDimensions() != size || format.channels != m_channels ||
      format.GetBytesPerChannel() != sampleBytes)
    throw qixImageException(1030, "LZW Unpack output buffer too small");

  // Rows as stored: the shown channels and any extra samples (alpha), which
  // are left out of the working image.
  const int stored = m_channels + m_sampleMapping.extraSamples;
  const std::int64_t samplesPerRow = static_cast<std::int64_t>(size.width) * stored;
  const std::int64_t workingStep = working.GetRowStep();
  const qixBuffer input = GetFile()->OpenRead().ReadBuffer("LZW input buffer");

  if (m_bits == 8 || m_bits == 16) {
    // Straight into the working image when its rows are the stored ones;
    // otherwise the rows go through a buffer of their own.
    const std::int64_t rowBytes = samplesPerRow * sampleBytes;
    const std::int64_t keptBytes = static_cast<std::int64_t>(size.width) * m_channels * sampleBytes;
    const std::int64_t needed = rowBytes * size.height;
    qixBuffer padded;
    std::uint8_t* output = working.GetBuffer().GetData();
    // The decoder writes rows without gaps, so it can only fill the working image directly when
    // the steps agree. For 100 pixels of 8-bit RGB with one extra sample, rowBytes is 400 and
    // keptBytes 300, and a 300-byte step sends the rows through padded.
    if (workingStep != rowBytes) {
      padded.Allocate(static_cast<std::uint64_t>(needed), "Decompressed LZW");
      output = padded.GetData();
    }
    const std::uint64_t written = DecodeTiffLzw(input.GetData(), input.GetSize(), output,
                                                static_cast<std::uint64_t>(needed));
    // Short data leave a tail that the decoder did not write. It is cleared because the steps that
    // follow run over all the needed bytes.
    std::memset(output + written, 0, static_cast<std::size_t>(needed - static_cast<std::int64_t>(written)));
    // Words must be in machine order before the predictor is undone, because its sums carry from
    // the low byte into the high one: 0x00FF + 1 is 0x0100.
    if (m_bits == 16 && !m_littleEndian)
      SwapWords(output, static_cast<std::uint64_t>(needed) / 2);
    // The distance between related samples is stored, not m_channels: the differences were taken
    // between whole pixels, extra samples included. Dropping the extras before this step would add
    // up the wrong neighbours.
    if (m_predictor)
      UndoHorizontalDifferencing(output, size.height, rowBytes, size.width, stored, sampleBytes, m_bits);
    MapSamples(output, static_cast<std::uint64_t>(needed) / static_cast<std::uint64_t>(sampleBytes), sampleBytes,
               std::endian::native == std::endian::little, m_sampleMapping);
    if (padded.IsAllocated()) {
      for (std::int32_t y = 0; y < size.height; ++y) {
        // Without extra samples keptBytes equals rowBytes and only the row steps differ, so a
        // plain copy per row is enough.
        if (stored == m_channels)
          std::memcpy(working.GetPixelAddress({0, y}, true), output + rowBytes * y,
                      static_cast<std::size_t>(keptBytes));
        else
          DropExtraSamples(output + rowBytes * y, working.GetPixelAddress({0, y}, true), size.width, m_channels,
                           m_sampleMapping.extraSamples, sampleBytes);
      }
    }
  } else {
    // Samples of 9 to 15 bits: packed rows, each starting on a byte.
    const std::int64_t packedRow = (samplesPerRow * m_bits + 7) / 8;
    // A packed row is rounded up to whole bytes: 5 samples of 12 bits are 60 bits, and (60 + 7) /
    // 8 gives 8 bytes, the last 4 bits being filler.
    const std::int64_t packedBytes = packedRow * size.height;
    qixBuffer decoded(static_cast<std::uint64_t>(packedBytes), "Decompressed LZW");
    const std::uint64_t written = DecodeTiffLzw(input.GetData(), input.GetSize(), decoded.GetData(),
                                                static_cast<std::uint64_t>(packedBytes));
    std::memset(decoded.GetData() + written, 0,
                static_cast<std::size_t>(packedBytes - static_cast<std::int64_t>(written)));
    const std::uint32_t top = (1u << m_bits) - 1;
    // One scratch row serves all rows, as UnpackSamples refills it before each use.
    std::vector<std::uint32_t> values(static_cast<std::size_t>(samplesPerRow));
    const std::int64_t keptPerRow = static_cast<std::int64_t>(size.width) * m_channels;
    for (std::int32_t y = 0; y < size.height; ++y) {
      UnpackSamples(decoded.GetData() + packedRow * y, samplesPerRow, m_bits, values.data());
      if (m_predictor) {
        // The first pixel is stored as it is; each later sample adds the same sample of the pixel
        // before, already restored, so the loop must run left to right. The mask wraps the sum at
        // the stored depth: at 12 bits 4000 + 200 = 4200 becomes 104.
        for (std::int64_t i = stored; i < samplesPerRow; ++i)
          values[i] = (values[i] + values[i - stored]) & top;
      }
      std::uint8_t* row = working.GetPixelAddress({0, y}, true);
      std::int64_t k = 0;
      for (std::int64_t i = 0; i < samplesPerRow; ++i) {
        // With three shown channels and one extra, stored is 4 and i = 3, 7, 11 are skipped. k
        // counts kept samples only, so the output stays without gaps.
        if (i % stored >= m_channels)
          continue;
        // Rounded scaling that maps top to exactly 65535; at 12 bits 2048 becomes 32776. Even at
        // 15 bits the product, 32767 x 65535, still fits 32 unsigned bits.
        const auto wide = static_cast<std::uint16_t>((values[i] * 65535u + top / 2) / top);
        std::memcpy(row + 2 * k++, &wide, 2);
      }
      // Only inversion is offered at these depths (signed samples are 8 or
      // 16 bits): on the widened words it is the same as on the stored ones.
      MapSamples(row, static_cast<std::uint64_t>(keptPerRow), 2, std::endian::native == std::endian::little,
                 m_sampleMapping);
    }
  }
  context->Release();
  destination.SetPhysicalBounds(GetPhysicalBounds());
  destination.SetWavelength(GetWavelength(qixEmptyOptions));
}

void qixLZWFileImage::ScaleFromROIToROI(qixWritableImage& destination, const qixRect& sourceRect,
                                      const qixRect& destinationRect, const qixImageOptions& options)
{
  CheckOperation("ScaleFromROIToROI", true);
  if (DrawPrototypeFromCache(*this, *this, destination, sourceRect, destinationRect, options))
    return;
  qixImage::ScaleFromROIToROI(destination, sourceRect, destinationRect, options);
}
