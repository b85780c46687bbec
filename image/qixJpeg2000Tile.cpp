/*
 * Wraps a tile's byte range in a file region and gives it, with the prototype's compression code,
 * size and bit depth, to a new image on each call.
 */
#include "image/qixJpeg2000Tile.h"

#include "files/qixFileRegion.h"

std::shared_ptr<qixImage> qixJpeg2000Tile::CreateImage() const
{
  qixJpeg2000FileImage& prototype = *GetPrototype();
  auto region = std::make_unique<qixFileRegion>(GetRangeBaseFile(prototype.GetFile()), GetRange());
  return std::make_shared<qixJpeg2000FileImage>(std::move(region), prototype.GetCompressionCode(),
                                                prototype.GetRawPixelDimensions(), prototype.GetBitsPerChannel());
}
