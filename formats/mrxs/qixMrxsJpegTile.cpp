#include "formats/mrxs/qixMrxsJpegTile.h"

#include "codecs/qixJpegBufferImage.h"
#include "formats/mrxs/qixJpegTileCache.h"

std::shared_ptr<qixImage> qixMrxsJpegTile::CreateImage() const
{
  qixJpegFileImage& prototype = *GetPrototype();
  std::unique_ptr<qixFileRegion> region = MakeTileRegion(prototype, GetRange());
  const int colorCode = prototype.GetColorCode();
  if (qixJpegTileCache* cache = prototype.GetTileCache())
    return cache->GetTile(*region, reinterpret_cast<std::uintptr_t>(this), colorCode);
  qixJpegParameters parameters;
  parameters.colorCode = colorCode;
  return std::make_shared<qixJpegFileImage>(std::move(region), true, parameters);
}
