/*
 * Turns one chunk of an ETS file into a drawable tile. CreateVsiChunkTile fills an empty template
 * slot with a full decoder over the chunk's bytes; later chunks become light tiles that hold a
 * plain pointer to that decoder and a byte range. When drawn, a raw tile builds a fresh image from
 * the template's size, pixel format and base file. Light tiles do not own the template, so its
 * shared pointer must be held elsewhere for as long as they live.
 */
#include "formats/vsi/qixVsiTiles.h"

#include "codecs/jpeg2000/qixJpeg2000Image.h"
#include "foundation/qixException.h"
#include "image/qixJpeg2000Tile.h"

namespace {

// The slot is typed only as qixFileImage, so the decoder class is checked at run time: a slot
// filled under another compression gives 1037. The slot must not be empty, because the error text
// calls into it.
template <class T>
T* TemplateAs(const std::shared_ptr<qixFileImage>& slot)
{
  auto* image = dynamic_cast<T*>(slot.get());
  if (!image)
    throw qixImageException(1037, FormatString("VSI chunk template is a %s", slot->GetClassName().c_str()));
  return image;
}

std::shared_ptr<qixFileImage> MakeFullImage(std::uint32_t compression, std::unique_ptr<qixFileRegion> region,
                                            std::int32_t bits, std::int32_t channels, const qixSize& tileSize)
{
  switch (compression) {
    // Raw bytes carry no header, so size and format come from the caller: 1 channel is grey, 3 are
    // RGB.
    case 0: {
      const qixPixelFormat format{bits, channels, qixPixelFormat::PackingBytes, 0,
                                  channels == 1 ? qixPixelFormat::ModelGrey : qixPixelFormat::ModelRGB};
      return std::make_shared<qixRawFileImage>(std::move(region), tileSize, format);
    }
    case 2:
      return std::make_shared<qixJpegFileImage>(std::move(region), true, qixJpegParameters{});
    case 3:
      return std::make_shared<qixJpeg2000FileImage>(std::move(region), 33005, tileSize, bits);
    case 8:
      return std::make_shared<qixPngFileImage>(std::move(region), true);
    case 9:
      return std::make_shared<qixBmpFileImage>(std::move(region), true);
    default:
      throw qixImageException(1028, FormatString("Unexpected compression format in chunk (%d)",
                                                 static_cast<int>(compression)));
  }
}

}  // namespace

qixFile* GetVsiChunkBaseFile(const qixFileImage& image)
{
  qixFile* file = image.GetFile();
  // Chunk ranges count from the start of the ETS file. Without unwrapping, a region that starts at
  // 5000 would shift each offset by 5000.
  while (auto* region = dynamic_cast<qixFileRegion*>(file))
    file = region->GetUnderlyingFile();
  return file;
}

std::shared_ptr<qixImage> qixRawTile::CreateImage() const
{
  qixRawFileImage& prototype = *GetPrototype();
  return std::make_shared<qixRawFileImage>(std::make_unique<qixFileRegion>(GetVsiChunkBaseFile(prototype), GetRange()),
                                           prototype.GetRawPixelDimensions(), prototype.GetPixelFormat());
}

std::unique_ptr<qixLightweightImage> CreateVsiChunkTile(const qixVsiChunk& chunk, const qixVsiEtsHeader& ets,
                                                        const std::shared_ptr<qixFile>& file, std::int32_t bits,
                                                        const qixSize& tileSize,
                                                        std::shared_ptr<qixFileImage>& templateSlot,
                                                        const std::shared_ptr<qixTileCache>& cache)
{
  const auto offset = static_cast<std::int64_t>(chunk.offset);
  const auto size = static_cast<std::int64_t>(chunk.size);
  // A range that cannot be packed takes the full path even when a template exists. Its decoder
  // then replaces the one in the slot: later light tiles point at the new template, earlier ones
  // still at the old.
  const bool light = templateSlot && qixFileRange::IsValid(offset, size);
  if (!light) {
    // The channel count of the raw format: the ETS header's, 1 or 3.
    const std::int32_t channels = ets.channels == 1 ? 1 : 3;
    // An unknown compression throws before the assignment, which leaves the slot as it was.
    templateSlot =
        MakeFullImage(ets.compression, std::make_unique<qixFileRegion>(file.get(), offset, size), bits, channels,
                      tileSize);
    if (auto* user = dynamic_cast<qixTileCacheUser*>(templateSlot.get()); user != nullptr && cache)
      user->SetTileCache(cache);
    return std::make_unique<qixVsiTemplateTile>(templateSlot);
  }
  const qixFileRange range(offset, size);
  switch (ets.compression) {
    case 0:
      return std::make_unique<qixRawTile>(TemplateAs<qixRawFileImage>(templateSlot), range);
    case 2:
      return std::make_unique<qixSimpleImageTile<qixJpegFileImage>>(TemplateAs<qixJpegFileImage>(templateSlot),
                                                                    range);
    case 3:
      return std::make_unique<qixJpeg2000Tile>(TemplateAs<qixJpeg2000FileImage>(templateSlot), range);
    case 8:
      return std::make_unique<qixSimpleImageTile<qixPngFileImage>>(TemplateAs<qixPngFileImage>(templateSlot), range);
    case 9:
      return std::make_unique<qixSimpleImageTile<qixBmpFileImage>>(TemplateAs<qixBmpFileImage>(templateSlot), range);
    default:
      throw qixImageException(1028, FormatString("Unexpected compression format in chunk (%d)",
                                                 static_cast<int>(ets.compression)));
  }
}
