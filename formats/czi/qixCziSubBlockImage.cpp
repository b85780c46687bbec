/*
 * Turns one directory entry into a drawable tile without keeping pixels in memory. LoadImage is
 * the centre: it reads the segment start, checks sizes against the file and returns a new decoder,
 * to which the pixel operations forward before dropping it. Format, channel data and stored size
 * are fixed in the constructor, so most metadata is answered without file access. The state that
 * changes later is the deleted flag, which LoadImage sets, and the background cache.
 */
#include "formats/czi/qixCziSubBlockImage.h"

#include "codecs/jpegxr/qixJpegXrFileImage.h"
#include "codecs/qixJpegFileImage.h"
#include "files/qixFileRegion.h"
#include "foundation/qixException.h"
#include "formats/czi/qixCziBackground.h"
#include "formats/raw/qixRawFileImage.h"
#include "image/qixMetadataKeys.h"
#include "image/qixRawBufferImage.h"
#include "image/qixWritableImage.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

const qixString kCziSubBlockImageClassName = "qixCziSubBlockImage";
// LoadImage reads this many bytes in one go: the id at 0, the metadata size at 32 and the data
// size in the 8 bytes from 40.
constexpr std::int64_t kSegmentStart = 48;  // segment header and the sub-block's size fields
constexpr std::int64_t kMinimumHeader = 256;  // the size fields, entry copy and fill, at least

// Runs in the constructor's initialiser list, so an unsupported type throws before any image
// exists.
qixPixelFormat FormatOfPixelType(std::int32_t pixelType)
{
  switch (pixelType) {
    case 0:
      return {8, 1, qixPixelFormat::PackingBytes, 0, qixPixelFormat::ModelGrey};
    case 1:
      return {16, 1, qixPixelFormat::PackingBytes, 0, qixPixelFormat::ModelGrey};
    case 3:
      return {8, 3, qixPixelFormat::PackingBytes, 0, qixPixelFormat::ModelBGR};
    case 4:
      return {16, 3, qixPixelFormat::PackingBytes, 0, qixPixelFormat::ModelBGR};
    default:
      throw qixImageException(1028, FormatString("Pixel type %d not supported", pixelType));
  }
}

void CheckCompression(std::int32_t compression)
{
  if (compression == 2)
    throw qixImageException(1028, "LZW compression not supported");
  // Once this has passed, the default branch of the decoder switch in LoadImage can only mean code
  // 4.
  if (compression != 0 && compression != 1 && compression != 4)
    throw qixImageException(1028, "unknown compression scheme");
}

// The decoded samples of a 16-bit stream whose channel holds fewer
// significant bits, as an image of those bits: drawn at any depth and scale
// they are windowed by that bit count (0 to 2^bits - 1 spans the
// destination's range), as the uncompressed sub-blocks of the channel are.
std::unique_ptr<qixImage> WithSignificantBits(qixImage& decoder, const qixSize& stored, const qixPixelFormat& format)
{
  qixPixelFormat wide = format;
  // Decoding at the full 16 bits keeps the sample values as they are in the stream, with no
  // rescaling to the smaller depth.
  wide.bits = 16;
  wide.rowAlignment = 0;
  qixRawBufferImage decoded(stored, wide);
  decoder.ScaleFromROIToROI(decoded, {0, 0, stored.width, stored.height}, {0, 0, stored.width, stored.height},
                            qixEmptyOptions);
  qixPixelFormat significant = format;
  significant.rowAlignment = 0;
  auto image = std::make_unique<qixRawBufferImage>(stored, significant);
  // Both images have the same size, channels and row alignment, so the samples can move as one
  // block with only their declared depth changing. In a 12-bit channel 4095 stays 4095 but now
  // counts as full scale; read as 16 bits it would be about 6 percent.
  std::memcpy(image->GetPixelAddress({0, 0}, true), decoded.GetPixelAddress({0, 0}, true),
              static_cast<std::size_t>(std::min(decoded.GetDataSize(), image->GetDataSize())));
  return image;
}

}  // namespace

qixCziSubBlockImage::qixCziSubBlockImage(qixFile* file, const CziDirectoryEntry& entry,
                                         const CziChannelInfo* channel, std::int32_t fileBits,
                                         const qixRect& rectangle)
    : m_file(file), m_entry(entry), m_channel(channel), m_format(FormatOfPixelType(entry.GetPixelType()))
{
  // Remembers the pixel type's depth before it is narrowed, as the upper limit for both sources
  // below. A channel of 12 bits in 16-bit samples gives 12; a channel claiming 16 bits in 8-bit
  // samples stays at 8.
  const std::int32_t stored = m_format.bits;
  if (channel && channel->bits > 0)
    m_format.bits = std::min(channel->bits, stored);
  else if (fileBits > 0)
    m_format.bits = std::min(fileBits, stored);
  m_pixelWidth = entry.GetStoredSize('X');
  m_pixelHeight = entry.GetStoredSize('Y');
  SetPhysicalBounds(rectangle);
  if (channel)
    m_wavelength = channel->wavelength;
  m_initialised = true;
}

qixCziSubBlockImage::~qixCziSubBlockImage() = default;

const qixString& qixCziSubBlockImage::GetClassName() const
{
  return kCziSubBlockImageClassName;
}

// Builds a new decoder on each call, so callers share no decoding state. Null means deleted, and
// each caller has to handle it.
std::unique_ptr<qixImage> qixCziSubBlockImage::LoadImage() const
{
  if (m_deleted.load())
    return nullptr;
  const std::int64_t position = m_entry.GetFilePosition();
  qixFileAccessor accessor = m_file->OpenRead(0, 0);
  const std::int64_t fileSize = accessor.GetSize();
  // Subtracting from the file size avoids an overflow that position + 48 could cause with a
  // damaged entry. In a file shorter than 48 bytes the right side is negative, so every position
  // is refused.
  if (position < 0 || position > fileSize - kSegmentStart)
    throw qixImageException(1037, FormatString("CZI sub-block at %lld lies beyond the end of the file (%lld bytes)",
                                               static_cast<long long>(position),
                                               static_cast<long long>(fileSize)));
  accessor.Seek(position);
  std::array<std::uint8_t, kSegmentStart> start{};
  accessor.Read(start.data(), static_cast<std::uint32_t>(start.size()), "qixCziSubBlock");
  // One byte longer than the id and zero-filled, so the text is terminated even when all 16 bytes
  // are used.
  char id[17] = {};
  std::memcpy(id, start.data(), 16);
  // Tested before the compression and size checks, so a deleted segment yields null even if its
  // other fields are unusable.
  if (std::strcmp(id, "DELETED") == 0) {
    // The flag only ever goes from false to true, so threads that find the same deleted segment at
    // once all store the same value.
    m_deleted.store(true);
    return nullptr;
  }
  CheckCompression(m_entry.GetCompression());
  const std::int64_t metadataSize = CziReadInt32(start.data() + 32);
  const std::int64_t dataSize = CziReadInt64(start.data() + 40);
  // The entry copy may outgrow the 256-byte minimum in entries of many
  // dimensions; the pixel data then starts behind it.
  const std::int64_t header =
      std::max<std::int64_t>(kMinimumHeader, 16 + static_cast<std::int64_t>(CziDirectoryEntry::kFixedSize) +
                                                 static_cast<std::int64_t>(CziDirectoryEntry::kDimensionSize) *
                                                     std::max(0, m_entry.GetDimensionCount()));
  // The 32 bytes before the size fields are added here, while header already counts the 16 bytes
  // of the fields themselves. At position 1000, with a 256-byte header and 500 metadata bytes, the
  // pixels start at 1788.
  const std::int64_t dataPosition = position + 32 + header + metadataSize;
  // The order matters: dataPosition is compared first, so the last subtraction cannot go negative,
  // and a huge dataSize is never added to anything. A negative metadata size would move the data
  // start back into the header.
  if (metadataSize < 0 || dataSize <= 0 || dataPosition > fileSize || dataSize > fileSize - dataPosition)
    throw qixImageException(
        1037, FormatString("CZI sub-block at %lld: %lld data bytes behind %lld metadata bytes do not fit in the "
                           "file (%lld bytes)",
                           static_cast<long long>(position), static_cast<long long>(dataSize),
                           static_cast<long long>(metadataSize), static_cast<long long>(fileSize)));
  // The region below is built on m_file, not on this accessor, so the accessor is no longer
  // needed.
  accessor.Close();

  auto region = std::make_unique<qixFileRegion>(m_file, dataPosition, dataSize);
  const qixSize stored{m_pixelWidth, m_pixelHeight};
  std::unique_ptr<qixImage> decoder;
  switch (m_entry.GetCompression()) {
    case 0:
      // Takes m_format with its narrowed bit count, so raw samples need no second image to carry
      // the significant bits.
      decoder = std::make_unique<qixRawFileImage>(std::move(region), stored, m_format);
      break;
    case 1: {
      // The stream holds the stored size (smaller than the entry's size in
      // subsampled pyramid tiles), so that is the size announced.
      qixJpegParameters parameters;
      parameters.pixelSize = stored;
      decoder = std::make_unique<qixJpegFileImage>(std::move(region), true, parameters);
      break;
    }
    default:
      decoder = std::make_unique<qixJpegXrFileImage>(std::move(region), stored);
      // Only depths of 9 to 15 bits need the relabelled copy. This decodes the whole tile at once;
      // the old decoder is freed by the assignment, after its samples have been copied.
      if (m_format.bits > 8 && m_format.bits < 16)
        decoder = WithSignificantBits(*decoder, stored, m_format);
      break;
  }
  // The decoder does the drawing, not this image, so it needs its own copy of the channel's
  // values.
  if (m_channel) {
    decoder->SetMetadata(qixImageKeys::FilterSetName, qixVariant(m_channel->name));
    decoder->SetMetadata(qixImageKeys::IlluminationMode, qixVariant(m_channel->fluorescence));
    decoder->SetMetadata(qixImageKeys::WaveLength, qixVariant(m_channel->wavelength));
  }
  return decoder;
}

std::uint64_t qixCziSubBlockImage::GetDataSize() const
{
  // Builds a full decoder just to ask for its size, so each call reads the file again; the result
  // is not cached.
  const std::unique_ptr<qixImage> decoder = LoadImage();
  if (!decoder)
    throw qixImageException(1024, "GetDataSize on deleted CZI sub-block image");
  return decoder->GetDataSize();
}

qixPixelFormatRanges qixCziSubBlockImage::GetCompatiblePixelFormats() const
{
  const std::unique_ptr<qixImage> decoder = LoadImage();
  if (!decoder)
    throw qixImageException(1024, "GetCompatiblePixelFormats on deleted CZI sub-block image");
  return decoder->GetCompatiblePixelFormats();
}

void qixCziSubBlockImage::ConvertTo(qixWritableImage& destination, const qixImageOptions& options)
{
  // For a deleted tile the destination is left untouched.
  if (const std::unique_ptr<qixImage> decoder = LoadImage())
    decoder->ConvertTo(destination, options);
}

void qixCziSubBlockImage::ScaleFromROIToROI(qixWritableImage& destination, const qixRect& sourceRect,
                                            const qixRect& destinationRect, const qixImageOptions& options)
{
  const std::unique_ptr<qixImage> decoder = LoadImage();
  if (!decoder)
    return;
  // The caller's options are const, so the wavelength goes into a copy. A wavelength given by the
  // caller wins; a tile without a channel adds 0.
  qixImageOptions copy = options;
  if (copy.find("wavelength") == copy.end())
    copy["wavelength"] = GetMetadata(qixImageKeys::WaveLength);
  decoder->ScaleFromROIToROI(destination, sourceRect, destinationRect, copy);
}

void qixCziSubBlockImage::Resize(qixWritableImage& destination, const qixImageOptions& options)
{
  if (const std::unique_ptr<qixImage> decoder = LoadImage())
    decoder->Resize(destination, options);
}

qixColor qixCziSubBlockImage::CalculateBackground(const qixImageOptions& options)
{
  const std::unique_ptr<qixImage> decoder = LoadImage();
  if (!decoder)
    return qixColor(0, 8);
  return decoder->CalculateBackground(options);
}

// Without a channel the name is empty and the mode and wavelength are 0, so callers get a value of
// the expected type either way. Only the background colour may need the pixels.
qixVariant qixCziSubBlockImage::GetMetadata(const qixMetadataKey& key, const qixImageOptions& options)
{
  using namespace qixImageKeys;
  // The narrowed depth, not the pixel type's: 12 for a 12-bit channel stored in 16-bit samples.
  if (key == BitsPerChannel)
    return qixVariant(m_format.bits);
  if (key == FilterSetName)
    return m_channel ? qixVariant(m_channel->name) : qixVariant(qixString());
  if (key == IlluminationMode)
    return qixVariant(m_channel ? m_channel->fluorescence : 0);
  if (key == WaveLength)
    return qixVariant(m_channel ? m_channel->wavelength : 0.0f);
  if (key == BackgroundColor) {
    return CachedCziBackground(m_lock, m_backgroundKnown, m_backgroundColor,
                               [&] { return CalculateBackground(options); });
  }
  return qixImage::GetMetadata(key, options);
}
