// The decoder images of the TIFF-family tiles that have no source file of
// their own: each a new image over the tile's own byte range of the real
// file, described like its prototype.
#include "image/qixJpegTile.h"
#include "image/qixLZWTile.h"
#include "image/qixTiledJpegImage.h"

namespace {

std::unique_ptr<qixFileRegion> TileRegion(qixFileImage& prototype, const qixFileRange& range)
{
  return std::make_unique<qixFileRegion>(GetRangeBaseFile(prototype.GetFile()), range);
}

}  // namespace

std::shared_ptr<qixImage> qixLZWTile::CreateImage() const
{
  qixLZWFileImage& prototype = *GetPrototype();
  return std::make_shared<qixLZWFileImage>(TileRegion(prototype, GetRange()), prototype.GetRawPixelDimensions(),
                                           prototype.HasPredictor(), prototype.GetStoredBits(),
                                           prototype.GetNoChannels(), prototype.IsLittleEndian());
}

std::shared_ptr<qixImage> qixJpegTile::CreateImage() const
{
  qixJpegStripImage& prototype = *GetPrototype();
  return std::make_shared<qixJpegStripImage>(TileRegion(prototype, GetRange()), prototype.GetRawPixelDimensions(),
                                             prototype.GetNoChannels(), prototype.GetColourCode(),
                                             prototype.GetTables());
}

qixTiledJpegImage::~qixTiledJpegImage()
{
  ClearTiles();
}
