/*
 * Turns a raw strip file into a tiled image: Open reads the header, checks the sizes it states,
 * and makes one raw image per vertical strip over a region of the file. The strips hold a plain
 * pointer to the file, which fixes the order everywhere: the file is handed to the base class
 * after the strips are in place, and the strips are dropped before the file goes. The pixels
 * themselves are read later, through the strips.
 */
#include "formats/ngr/qixNgrImage.h"

#include "files/qixFileRegion.h"
#include "formats/raw/qixRawFileImage.h"
#include "foundation/qixException.h"
#include "foundation/qixLimits.h"

#include <cinttypes>

namespace {

const qixString kNgrImageClassName = "qixNgrImage";
constexpr int kHeaderSize = 64;

// Builds the value byte by byte, so neither the host's byte order nor the alignment of p matters.
// The bytes are widened first because shifting a promoted signed int by 24 could reach its sign
// bit.
std::uint32_t LittleEndian32(const std::uint8_t* p)
{
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::uint16_t Le16(const std::uint8_t* p)
{
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

}  // namespace

qixNgrImage::qixNgrImage(std::unique_ptr<qixFile> file)
{
  Open(std::move(file));
}

// The strips read through the file owned by the base class, so they are deleted while it still
// exists.
qixNgrImage::~qixNgrImage()
{
  ClearTiles();
}

void qixNgrImage::Open(std::unique_ptr<qixFile> file)
{
  std::uint8_t header[kHeaderSize];
  {
    qixFileAccessor accessor = file->OpenRead(0, 0);
    accessor.Read(header, kHeaderSize, "NGR header");
  }
  const std::uint32_t width = LittleEndian32(header + 4);
  const std::uint32_t height = LittleEndian32(header + 8);
  const std::uint32_t stripWidth = LittleEndian32(header + 12);
  const std::uint32_t firstStrip = LittleEndian32(header + 24);
  const std::uint16_t colourType = Le16(header + 36);
  const std::uint16_t bitsPerPixel = Le16(header + 38);

  qixPixelFormat format;
  if (colourType == 4) {
    // The header counts the bits of all three channels together: 24 gives 8 per channel, 48 gives
    // 16. A remainder is dropped, and fewer than 3 bits give 0, which the range check refuses.
    format = {bitsPerPixel / 3, 3, qixPixelFormat::PackingBytes, 1, qixPixelFormat::ModelRGB};
  } else {
    format = {bitsPerPixel, 1, qixPixelFormat::PackingBytes, 1, qixPixelFormat::ModelGrey};
  }
  if (format.bits < 1 || format.bits > 16)
    throw qixImageException(1037, FormatString("unsupported NGR pixel format: colour type %u, %u bits per pixel",
                                               static_cast<unsigned>(colourType),
                                               static_cast<unsigned>(bitsPerPixel)));
  // Makes the later casts to 32-bit signed sizes valid. The strip width needs no check of its own:
  // one above the image width gives no strips at all.
  if (width > qixLimits::kMaxImageDimension || height > qixLimits::kMaxImageDimension)
    throw qixImageException(1037, FormatString("NGR image size %" PRIu32 " x %" PRIu32 " is too large", width, height));
  // Bits are rounded up to whole bytes per channel: three channels of 12 bits take 2 x 3 = 6 bytes
  // per pixel.
  const std::int64_t bytesPerPixel = ((format.bits + 7) / 8) * format.channels;
  const std::int64_t stripBytes = bytesPerPixel * height * static_cast<std::int64_t>(stripWidth);
  // A width of 1000 with strips of 300 gives 3 strips, so the last 100 columns are not shown.
  const std::uint32_t strips = stripWidth == 0 ? 0 : width / stripWidth;
  // A short header must not make the reader set up millions of strips the
  // file does not hold: beyond a few, the strips must lie in the file (the
  // few that do not fail when they are read).
  constexpr std::uint32_t kStripsUnchecked = 4096;
  const std::int64_t fileSize = file->GetSize();
  // The order of the tests matters: the division is reached only with a positive strip size and an
  // offset inside the file.
  if (strips > kStripsUnchecked && (stripBytes <= 0 || firstStrip > fileSize ||
                                    static_cast<std::int64_t>(strips) > (fileSize - firstStrip) / stripBytes))
    throw qixImageException(1037, FormatString("NGR strips (%" PRIu32 " of %" PRId64 " bytes from offset %" PRIu32
                                               ") run past the end of the file (%" PRId64 " bytes): %s",
                                               strips, stripBytes, firstStrip, fileSize, file->GetFilename().c_str()));

  TileRows rows(1);
  for (std::uint32_t i = 0; i < strips; ++i) {
    // The strip number is widened before the multiplication, as offsets may pass 4 GB.
    auto region = std::make_unique<qixFileRegion>(file.get(), firstStrip + static_cast<std::int64_t>(i) * stripBytes,
                                                  stripBytes);
    rows[0].push_back(std::make_unique<qixRawFileImage>(
        std::move(region), qixSize{static_cast<std::int32_t>(stripWidth), static_cast<std::int32_t>(height)},
        format));
  }
  // SetTiles closes the image first (which would drop a held file), so the
  // file is taken afterwards; strips of a failed grid go before the file.
  try {
    SetTiles(std::move(rows), qixSize{0, 0});
  } catch (...) {
    ClearTiles();
    throw;
  }
  // Moving the pointer does not move the file object, so the address the strips hold stays valid.
  SetFile(std::move(file));
}

const qixString& qixNgrImage::GetClassName() const
{
  return kNgrImageClassName;
}

qixString qixNgrImage::GetFormatName() const
{
  return "Ostrel Generic Raw";
}

void qixNgrImage::Close()
{
  ClearTiles();
  qixFileImage::Close();
}

std::unique_ptr<qixFileImage> CreateNgrImage(std::unique_ptr<qixFile> file, const qixImageOptions&)
{
  return std::make_unique<qixNgrImage>(std::move(file));
}
