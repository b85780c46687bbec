#include "formats/mrxs/qixMrxsJpegTile.h"

#include "codecs/qixJpegBufferImage.h"
#include "formats/mrxs/qixJpegTileCache.h"

std::shared_ptr<qixImage> qixMrxsJpegTile::CreateImage() const
{
  qixJpegFileImage& prototype = *GetPrototype();
  std::unique_ptr<qixFileRegion> region = MakeTileRegion(prototype, GetRange());
  const int colorCode = prototype.GetColorCode();
  auto describe = [&prototype](qixImage& image) {
    image.SetWavelength(prototype.GetWavelength(qixEmptyOptions));
    image.ShareColorProfile(prototype);
  };
  if (qixJpegTileCache* cache = prototype.GetTileCache())
    return cache->GetTile(*region, reinterpret_cast<std::uintptr_t>(this), colorCode, describe);
  qixJpegParameters parameters;
  parameters.colorCode = colorCode;
  auto image = std::make_shared<qixJpegFileImage>(std::move(region), true, parameters);
  describe(*image);
  return image;
}

void qixMrxsJpegTile::ScaleFromROIToROI(qixWritableImage& destination, const qixRect& sourceRect,
                                        const qixRect& destinationRect, const qixImageOptions& options)
{
  CreateImage()->ScaleFromROIToROI(destination, sourceRect, destinationRect, options);
}

void qixMrxsJpegTile::ConvertTo(qixWritableImage& destination, const qixImageOptions& options)
{
  CreateImage()->ConvertTo(destination, options);
}
