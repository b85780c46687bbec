/*
 * Turns the bytes of a bitmap file into a raw file image and back. Reading checks the two headers,
 * works out where the pixel rows lie and passes that byte range to Init; no pixel is loaded.
 * Writing converts the source to the one supported format, writes headers and rows in sequence,
 * then reopens the image over the result. In both cases the region handed to the base class only
 * points at the file, so m_ownFile has to keep that file alive as long as the region is used.
 */
#include "codecs/bmp/qixBmpFileImage.h"

#include "codecs/qixWriterConversion.h"
#include "files/qixFileRegion.h"
#include "foundation/qixException.h"
#include "foundation/qixLimits.h"
#include "image/qixRawBufferImage.h"

#include <array>
#include <cstdint>
#include <cstdlib>

namespace {

const qixString kBmpFileImageClassName = "qixBmpFileImage";

constexpr std::uint16_t kSignature = 0x4D42;  // "BM"
constexpr std::uint32_t kFileHeaderBytes = 14;
constexpr std::uint32_t kInfoHeaderBytes = 40;
constexpr std::uint32_t kPixelOffset = kFileHeaderBytes + kInfoHeaderBytes;

// Assembles the value low byte first, whatever the host's byte order or the pointer's alignment:
// 36 00 00 00 gives 54. The casts come before the shifts because a top byte of 128 or more would
// not fit a signed int shifted by 24.
std::uint32_t Get32(const std::uint8_t* p)
{
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint16_t Get16(const std::uint8_t* p)
{
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

void Put32(std::uint8_t* p, std::uint32_t v)
{
  for (int i = 0; i < 4; ++i)
    p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void Put16(std::uint8_t* p, std::uint16_t v)
{
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

// Bytes of one pixel row: three bytes a pixel, padded to four.
std::int64_t RowLength(std::int64_t width)
{
  // Rounds up to a multiple of four: 5 pixels are 15 bytes and take 16, 4 pixels are 12 and stay
  // 12.
  return (width * 3 + 3) / 4 * 4;
}

}  // namespace

qixBmpFileImage::qixBmpFileImage(std::unique_ptr<qixFile> file, bool forReading)
{
  m_format = kFormat;
  if (forReading) {
    ReadHeaders(std::move(file));
    return;
  }
  m_ownFile = std::move(file);
  // The region has length 0 because there are no pixels yet; CopyFromImage replaces it with one of
  // the real length.
  SetFile(std::make_unique<qixFileRegion>(m_ownFile.get(), kPixelOffset, 0));
}

const qixString& qixBmpFileImage::GetClassName() const
{
  return kBmpFileImageClassName;
}

qixString qixBmpFileImage::GetFormatName() const
{
  return "Windows Bitmap";
}

void qixBmpFileImage::ReadHeaders(std::unique_ptr<qixFile> file)
{
  const qixString name = qixString(file->GetFilename());
  std::array<std::uint8_t, kFileHeaderBytes> fileHeader{};
  std::array<std::uint8_t, kInfoHeaderBytes> info{};
  std::int64_t fileSize = 0;
  {
    qixFileAccessor accessor = file->OpenRead();
    accessor.Read(fileHeader.data(), kFileHeaderBytes, "BitmapFileHeader");
    // Tested before the info header is read, so that a short file of another kind is reported as
    // not a bitmap and not as a short read.
    if (Get16(&fileHeader[0]) != kSignature)
      throw qixImageException(1037, name);
    accessor.Read(info.data(), kInfoHeaderBytes, "DibHeader");
    fileSize = accessor.GetSize();
  }
  // Older core headers (12 bytes) lay their fields out differently.
  const std::uint32_t infoSize = Get32(&info[0]);
  if (infoSize < kInfoHeaderBytes || Get16(&info[12]) != 1 || Get16(&info[14]) != 24 || Get32(&info[16]) != 0)
    throw qixImageException(1037, name);
  const auto width = static_cast<std::int32_t>(Get32(&info[4]));
  const auto height = static_cast<std::int32_t>(Get32(&info[8]));
  const std::int64_t pixelOffset = Get32(&fileHeader[10]);
  std::int64_t pixelBytes = 0;
  // Sizes out of range skip the length check with pixelBytes at 0 and are left for Init to refuse.
  // Taking the absolute value in 64 bits also copes with INT32_MIN.
  if (width > 0 && width <= qixLimits::kMaxImageDimension && height != 0 &&
      std::llabs(height) <= qixLimits::kMaxImageDimension) {
    pixelBytes = RowLength(width) * std::llabs(height);
    // A 5 x 2 picture at offset 54 needs 2 rows of 16 bytes and ends at 86: a file of 85 bytes is
    // refused, a longer one is accepted.
    if (pixelOffset + pixelBytes > fileSize)
      throw qixImageException(1037, FormatString("%s: the pixel rows end at byte %lld of %lld", name.c_str(),
                                                 static_cast<long long>(pixelOffset + pixelBytes),
                                                 static_cast<long long>(fileSize)));
  }
  auto region = std::make_unique<qixFileRegion>(file.get(), pixelOffset, pixelBytes);
  // A positive stored height means bottom-up rows: the raw file image takes
  // that as a negative height. Init throws for a size it refuses.
  const std::int32_t signedHeight = height == INT32_MIN ? 0 : -height;
  // A stored height of 2 arrives here as -2, and -2 as 2. INT32_MIN has no positive counterpart in
  // 32 bits, so it becomes 0, which Init refuses.
  Init(std::move(region), {width, signedHeight}, kFormat);
  // Moving the pointer does not move the file, so the region's pointer stays valid.
  m_ownFile = std::move(file);
}

void qixBmpFileImage::CopyFromImage(qixImage& source, const qixImageOptions&)
{
  // The conversion and the checks come before OpenWrite, so a source that fails them leaves the
  // file as it was.
  qixRawImageRef copy = source.CreateRawCopy({qixPixelFormatRange::Single(kFormat)}, qixEmptyOptions);
  qixRawBufferImage& raw = copy.Get();
  const qixSize size = raw.GetRawPixelDimensions();
  const std::int64_t rowLength = raw.GetRowStep();
  const std::int64_t pixelBytes = rowLength * size.height;
  // The buffer is written in one piece, so its rows must be padded just as the file's are. The
  // total must fit the 32-bit size field: 40000 x 40000 pixels take 4.8 billion bytes and are
  // refused.
  if (rowLength != RowLength(size.width) || pixelBytes + kPixelOffset > UINT32_MAX)
    throw qixImageException(8, FormatString("%s::CopyImage: %d x %d pixels do not fit a bitmap file",
                                            kBmpFileImageClassName.c_str(), size.width, size.height));
  const qixRect physicalBounds = source.GetPhysicalBounds();
  const float wavelength = source.GetWavelength();

  std::array<std::uint8_t, kFileHeaderBytes> fileHeader{};
  Put16(&fileHeader[0], kSignature);
  Put32(&fileHeader[2], static_cast<std::uint32_t>(pixelBytes + kPixelOffset));
  Put32(&fileHeader[10], kPixelOffset);
  // Fields not set below stay zero, among them the compression, which ReadHeaders requires to be
  // 0.
  std::array<std::uint8_t, kInfoHeaderBytes> info{};
  Put32(&info[0], kInfoHeaderBytes);
  Put32(&info[4], static_cast<std::uint32_t>(size.width));
  Put32(&info[8], static_cast<std::uint32_t>(-size.height));  // top-down rows
  Put16(&info[12], 1);
  Put16(&info[14], 24);

  if (!m_ownFile)
    throw qixImageException(1029, kBmpFileImageClassName + "::CopyImage");
  {
    qixFileAccessor accessor = m_ownFile->OpenWrite();
    accessor.Write(fileHeader.data(), kFileHeaderBytes, "BitmapFileHeader");
    accessor.Write(info.data(), kInfoHeaderBytes, "DibHeader");
    accessor.WriteBuffer(raw.GetBuffer(), "bitmap data");
    // A longer file written here before keeps no stale bytes after ours.
    accessor.SetEof();
  }
  // The file that the image was given stays with the image across Close.
  std::unique_ptr<qixFile> file = std::move(m_ownFile);
  Close();
  // The height stays positive here, unlike in ReadHeaders, because the rows were just written
  // top-down.
  Init(std::make_unique<qixFileRegion>(file.get(), kPixelOffset, pixelBytes), size, kFormat);
  m_ownFile = std::move(file);
  SetPhysicalBounds(physicalBounds);
  SetWavelength(wavelength);
}

void qixBmpFileImage::CopyFromImage(qixImage& source, const qixRect& rect, const qixImageOptions& options)
{
  const qixSize size = source.GetRawPixelDimensions();
  // For a 100 x 80 source, {0, 0, 100, 80} covers it; {0, 0, 50, 80} passes only if this image is
  // already open at 100 x 80. Either way the whole source is written.
  const bool coversSource = rect.left <= 0 && rect.top <= 0 && rect.right >= size.width && rect.bottom >= size.height;
  const bool fullPicture = IsInitialised() && size == GetRawPixelDimensions();
  if (!coversSource && !fullPicture)
    throw qixImageException(1029, kBmpFileImageClassName + "::ConvertFrom");
  CopyFromImage(source, options);
}

std::unique_ptr<qixColorConversion> qixBmpFileImage::CreateColorConversion(const qixPixelFormatRanges& ranges,
                                                                           const qixRect& rect,
                                                                           const qixColorProfilePtr& profile,
                                                                           const qixSize& size,
                                                                           const qixImageOptions& options)
{
  if (IsInitialised())
    return qixUncompressedFileImage::CreateColorConversion(ranges, rect, profile, size, options);
  return OpenWriterConversion(*this, ranges, rect, profile, size, options);
}

std::unique_ptr<qixFileImage> CreateBmpFileImage(std::unique_ptr<qixFile> file, const qixImageOptions&)
{
  return std::make_unique<qixBmpFileImage>(std::move(file), true);
}

std::unique_ptr<qixWritableImage> CreateBmpWriter(std::unique_ptr<qixFile> file)
{
  // Nothing is written to the file here; that waits for CopyFromImage.
  return std::make_unique<qixBmpFileImage>(std::move(file), false);
}
