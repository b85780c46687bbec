/*
 * Turns the decoded bytes of one strip into pixels of a destination image. A derived class
 * supplies Decode(), for which ReadInput fetches the compressed bytes and FinishSamples puts the
 * samples into their final form. ConvertTo then copies the rows straight into the working image
 * when its layout matches, or goes through a temporary image when it does not. The row and strip
 * sizes used throughout come from GetDecodedRowBytes, so Decode() must deliver rows of exactly
 * that length.
 */
#include "image/qixCompressedStripImage.h"

#include "foundation/qixException.h"
#include "image/qixColorConversion.h"
#include "image/qixMetadataKeys.h"
#include "image/qixRawBufferImage.h"

#include <climits>
#include <cstring>

// Keeps a running sum per channel, starting afresh in each row, whose first pixel is stored as it
// is. With three channels, the bytes 10 20 30 followed by 5 250 0 become 10 20 30 15 14 30, since
// 20 + 250 wraps to 14. The samples must be visited in rising order, because each one adds a
// neighbour that is already restored. The data must hold all the rows; no length is checked here.
void UndoHorizontalDifferencing(std::uint8_t* data, std::uint64_t rows, std::int32_t width, std::int32_t channels,
                                int sampleBytes)
{
  const std::uint64_t samples = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(channels);
  for (std::uint64_t r = 0; r < rows; ++r) {
    if (sampleBytes == 1) {
      std::uint8_t* row = data + r * samples;
      for (std::uint64_t i = static_cast<std::uint64_t>(channels); i < samples; ++i)
        row[i] = static_cast<std::uint8_t>(row[i] + row[i - static_cast<std::uint64_t>(channels)]);
    } else {
      std::uint8_t* row = data + r * samples * 2;
      for (std::uint64_t i = static_cast<std::uint64_t>(channels); i < samples; ++i) {
        std::uint16_t previous;
        std::uint16_t value;
        // The words are copied out and back because a byte pointer need not be aligned for 16-bit
        // access.
        std::memcpy(&previous, row + 2 * (i - static_cast<std::uint64_t>(channels)), 2);
        std::memcpy(&value, row + 2 * i, 2);
        value = static_cast<std::uint16_t>(value + previous);
        std::memcpy(row + 2 * i, &value, 2);
      }
    }
  }
}

qixCompressedStripImage::qixCompressedStripImage(std::unique_ptr<qixFile> file, const qixSize& size,
                                                 std::int32_t bits, std::int32_t channels, bool littleEndian,
                                                 bool predictor)
    : m_bits(bits), m_channels(channels), m_littleEndian(littleEndian), m_predictor(predictor)
{
  // Called from a constructor, this does not reach an override of Close in a derived class.
  Close();
  SetFile(std::move(file));
  m_pixelWidth = size.width;
  m_pixelHeight = size.height;
}

qixPixelFormat qixCompressedStripImage::GetPixelFormat() const
{
  CheckOperation("GetPixelFormat", true);
  // Depths above 8 are reported as 16, so 12-bit data appear as 16-bit samples; GetDecodedRowBytes
  // counts two bytes for them in the same way.
  return {m_bits > 8 ? 16 : 8, m_channels, qixPixelFormat::PackingBytes, 0,
          m_channels == 3 ? qixPixelFormat::ModelRGB : qixPixelFormat::ModelGrey};
}

std::int32_t qixCompressedStripImage::GetBitsPerChannel() const
{
  CheckOperation("GetBitsPerChannel", true);
  return m_bits > 8 ? 16 : 8;
}

qixPixelFormatRanges qixCompressedStripImage::GetCompatiblePixelFormats() const
{
  const int bits = m_bits > 8 ? 16 : 8;
  // The two ends of a range differ only in row alignment, so the depth is never left to the
  // destination.
  const auto range = [bits](std::int32_t channels, std::int32_t model) {
    return qixPixelFormatRange{{bits, channels, qixPixelFormat::PackingBytes, 0, model},
                               {bits, channels, qixPixelFormat::PackingBytes, INT_MAX, model}};
  };
  if (m_channels == 1)
    return {range(1, qixPixelFormat::ModelGrey), range(3, qixPixelFormat::ModelRGB),
            range(3, qixPixelFormat::ModelBGR)};
  return {range(3, qixPixelFormat::ModelRGB), range(3, qixPixelFormat::ModelBGR), range(1, qixPixelFormat::ModelGrey)};
}

std::uint64_t qixCompressedStripImage::GetDecodedRowBytes() const
{
  // Widened before multiplying, so the product is not formed in 32 bits. A row of 100 pixels with
  // 3 channels of 12 bits takes 600 bytes.
  return static_cast<std::uint64_t>(m_pixelWidth) * static_cast<std::uint64_t>(m_channels) * (m_bits > 8 ? 2 : 1);
}

std::uint64_t qixCompressedStripImage::GetDecodedBytes() const
{
  return GetDecodedRowBytes() * static_cast<std::uint64_t>(m_pixelHeight);
}

qixBuffer qixCompressedStripImage::ReadInput(const qixString& label)
{
  qixFileAccessor accessor = GetFile()->OpenRead(0, 0);
  return accessor.ReadBuffer(label);
}

void qixCompressedStripImage::FinishSamples(qixBuffer& decoded) const
{
  const int sampleBytes = m_bits > 8 ? 2 : 1;
  // The swap must come before the sums, whose carries pass from the low byte to the high one:
  // 0x00FF + 0x0001 has to give 0x0100, which adding the unswapped words would not. The loop
  // covers the image's rows only and needs a buffer at least that long.
  if (sampleBytes == 2 && !m_littleEndian) {
    std::uint8_t* p = decoded.GetData();
    for (std::uint64_t i = 0; i + 1 < GetDecodedBytes(); i += 2)
      std::swap(p[i], p[i + 1]);
  }
  if (m_predictor)
    UndoHorizontalDifferencing(decoded.GetData(), static_cast<std::uint64_t>(m_pixelHeight), m_pixelWidth, m_channels,
                               sampleBytes);
}

void qixCompressedStripImage::ConvertTo(qixWritableImage& destination, const qixImageOptions& options)
{
  CheckOperation("ConvertTo", true);
  const qixRect bounds = GetBounds();
  auto context = destination.CreateColorConversion(GetCompatiblePixelFormats(), bounds, GetColorProfile(options),
                                                   GetRawPixelDimensions(), options);
  qixRawBufferImage& work = context->GetImage();
  const qixBuffer decoded = Decode();
  const qixPixelFormat own = GetPixelFormat();
  const qixPixelFormat& out = work.GetStoredPixelFormat();
  const std::uint64_t rowBytes = GetDecodedRowBytes();

  const auto copyRows = [&](qixRawBufferImage& target) {
    // The decoded rows are packed, but the target's may be padded, so each row's address is asked
    // for separately.
    for (std::int32_t y = 0; y < m_pixelHeight; ++y)
      std::memcpy(target.GetPixelAddress({0, y}, true), decoded.GetData() + rowBytes * static_cast<std::uint64_t>(y),
                  rowBytes);
  };
  // Row alignment is left out of the comparison because rows are copied one by one. The size must
  // match too, since copyRows writes the full width and height from the origin.
  if (out.bits == own.bits && out.channels == own.channels && out.colourModel == own.colourModel &&
      work.GetRawPixelDimensions() == GetRawPixelDimensions()) {
    copyRows(work);
  } else {
    // Holds the samples in the image's own format, so that CopyFromImage can deal with the
    // difference in channels, colour order or size.
    qixRawBufferImage temporary(GetRawPixelDimensions(), own);
    copyRows(temporary);
    work.CopyFromImage(temporary, bounds, qixEmptyOptions);
  }

  qixColor colour;
  // Painted after the grey samples are in place and before the context is released, while the
  // working image is still in use.
  if (m_channels == 1 && out.channels == 3 && GetPseudoColor(*this, options, colour))
    qixRawBufferImage::PaintPseudoColor(work, colour, GetWavelength(options), bounds);
  context->Release();
  destination.SetPhysicalBounds(m_physicalBounds);
  // Asked for without the caller's options: those can influence the painting above, but not the
  // wavelength recorded in the destination.
  destination.SetWavelength(GetWavelength(qixEmptyOptions));
}

qixVariant qixCompressedStripImage::GetMetadata(const qixMetadataKey& key, const qixImageOptions& options)
{
  if (key == qixImageKeys::CompressionType)
    return qixVariant(GetCompressionName());
  return qixFileImage::GetMetadata(key, options);
}
