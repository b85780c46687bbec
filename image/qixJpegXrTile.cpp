/*
 * Makes a tile's image anew on each call, its region cut from the base file, not the prototype's
 * region.
 */
#include "image/qixJpegXrTile.h"

#include "files/qixFileRegion.h"

std::shared_ptr<qixImage> qixJpegXrTile::CreateImage() const
{
  qixJpegXrFileImage& prototype = *GetPrototype();
  auto region = std::make_unique<qixFileRegion>(GetRangeBaseFile(prototype.GetFile()), GetRange());
  return std::make_shared<qixJpegXrFileImage>(std::move(region), prototype.GetRawPixelDimensions());
}
