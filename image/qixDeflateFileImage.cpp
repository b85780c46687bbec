#include "image/qixDeflateFileImage.h"

#include "files/qixFileRegion.h"
#include "foundation/qixException.h"
#include "foundation/qixLimits.h"

#include <algorithm>

namespace {

const qixString kClassName = "qixDeflateFileImage";

}  // namespace

qixDeflateFileImage::qixDeflateFileImage(std::unique_ptr<qixFile> file, const qixSize& size, std::int32_t bits,
                                         std::int32_t channels, bool littleEndian, bool predictor)
    : qixCompressedStripImage(std::move(file), size, bits, channels, littleEndian, predictor)
{
  if (bits != 8 && bits != 16)
    throw qixImageException(1028, FormatString("Invalid bits per channel (%d): Only 8-bit and 16-bit Deflate files "
                                               "are supported",
                                               bits));
  if (channels != 1 && channels != 3)
    throw qixImageException(1028, FormatString("Invalid number of channels (%d): Only Deflate files with 1 or 3 "
                                               "channels are supported",
                                               channels));
  if (size.width <= 0 || size.height <= 0 || !qixLimits::ImageFits(size.width, size.height, channels * (bits / 8)) ||
      GetDecodedBytes() > static_cast<std::uint64_t>(qixLimits::kMaxTileBytes))
    throw qixImageException(8, FormatString("%s::Init: %d x %d pixels exceed the tile size limit",
                                            kClassName.c_str(), size.width, size.height));
  m_initialised = true;
}

qixDeflateFileImage::~qixDeflateFileImage() = default;

const qixString& qixDeflateFileImage::GetClassName() const
{
  return kClassName;
}

qixBuffer qixDeflateFileImage::Decode()
{
  const qixBuffer input = ReadInput("Deflate input buffer");
  const std::uint64_t needed = GetDecodedBytes();
  // Writers may store a little more than the strip's rows; a stream that
  // inflates far beyond them is refused before it fills memory.
  const auto limit = static_cast<std::int64_t>(
      std::min<std::uint64_t>(static_cast<std::uint64_t>(kMaxInflatedBytes), needed * 2 + (1u << 20)));
  qixBuffer output = InflateBuffer(input, limit);
  if (output.GetSize() < needed)
    throw qixImageException(1037, "decompressed deflate data smaller than compressed data");
  FinishSamples(output);
  return output;
}

std::shared_ptr<qixImage> qixDeflateTile::CreateImage() const
{
  const qixDeflateFileImage& prototype = *GetPrototype();
  auto region = std::make_unique<qixFileRegion>(GetRangeBaseFile(prototype.GetFile()), GetRange());
  return std::make_shared<qixDeflateFileImage>(std::move(region), prototype.GetRawPixelDimensions(),
                                               prototype.GetStoredBits(), prototype.GetNoChannels(),
                                               prototype.IsLittleEndian(), prototype.HasPredictor());
}
