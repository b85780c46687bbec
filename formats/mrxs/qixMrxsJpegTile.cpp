/*
 * Draws one tile either from its JPEG stream or from decoded pixels held by the shared tile cache.
 * CreateImage supplies the stream, Decoded builds pixels from it, and ScaleFromROIToROI chooses
 * between the two.
 */
#include "formats/mrxs/qixMrxsJpegTile.h"

#include "codecs/qixJpegBufferImage.h"
#include "formats/mrxs/qixJpegTileCache.h"
#include "image/qixRawBufferImage.h"

std::shared_ptr<qixImage> qixMrxsJpegTile::CreateImage() const
{
  qixJpegFileImage& prototype = *GetPrototype();
  std::unique_ptr<qixFileRegion> region = MakeTileRegion(prototype, GetRange());
  const int colorCode = prototype.GetColorCode();
  auto describe = [&prototype](qixImage& image) {
    image.SetWavelength(prototype.GetWavelength(qixEmptyOptions));
    image.ShareColorProfile(prototype);
  };
  // The tile's own address is the cache key, so a tile must not move while the cache may hold
  // entries for it. Without a cache, each call builds a new image.
  if (qixJpegTileCache* cache = prototype.GetTileCache())
    return cache->GetTile(*region, reinterpret_cast<std::uintptr_t>(this), colorCode, describe);
  qixJpegParameters parameters;
  parameters.colorCode = colorCode;
  auto image = std::make_shared<qixJpegFileImage>(std::move(region), true, parameters);
  describe(*image);
  return image;
}

std::shared_ptr<qixRawBufferImage> qixMrxsJpegTile::Decoded() const
{
  // Needs a prototype with a tile cache; ScaleFromROIToROI tests for one before calling.
  return GetPrototype()->GetTileCache()->GetDecoded(reinterpret_cast<std::uintptr_t>(this), [this] {
    const std::shared_ptr<qixImage> stream = CreateImage();
    const std::int32_t channels = stream->GetNoChannels();
    const qixPixelFormat format{8, channels, qixPixelFormat::PackingBytes, 4,
                                channels == 1 ? qixPixelFormat::ModelGrey : qixPixelFormat::ModelBGR};
    auto pixels = std::make_shared<qixRawBufferImage>(stream->GetRawPixelDimensions(), format);
    stream->ConvertTo(*pixels, qixEmptyOptions);
    pixels->ShareColorProfile(*stream);
    return pixels;
  });
}

void qixMrxsJpegTile::ScaleFromROIToROI(qixWritableImage& destination, const qixRect& sourceRect,
                                        const qixRect& destinationRect, const qixImageOptions& options)
{
  const qixJpegTileCache* cache = GetPrototype()->GetTileCache();
  const bool oneToOne = sourceRect.right - sourceRect.left == destinationRect.right - destinationRect.left &&
                        sourceRect.bottom - sourceRect.top == destinationRect.bottom - destinationRect.top;
  // Decoded pixels serve only unscaled draws of cut tiles: a 256-wide source drawn 256 wide
  // qualifies if the heights match too, while 512 to 256 goes to the stream. A decoded capacity of
  // 0 also selects the stream.
  if (m_cut && oneToOne && cache != nullptr && cache->GetDecodedCapacity() > 0)
    Decoded()->ScaleFromROIToROI(destination, sourceRect, destinationRect, options);
  else
    CreateImage()->ScaleFromROIToROI(destination, sourceRect, destinationRect, options);
}

void qixMrxsJpegTile::ConvertTo(qixWritableImage& destination, const qixImageOptions& options)
{
  CreateImage()->ConvertTo(destination, options);
}
