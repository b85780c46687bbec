// The decoder images of the TIFF-family tiles: each a new image over the
// tile's own byte range of the real file, described like its prototype.
#include "image/qixDeflateTile.h"
#include "image/qixJpeg2000Tile.h"
#include "image/qixJpegTile.h"
#include "image/qixJpegXrTile.h"
#include "image/qixLZWTile.h"
#include "image/qixTiledJpegImage.h"

namespace {

std::unique_ptr<qixFileRegion> TileRegion(qixFileImage& prototype, const qixFileRange& range)
{
  return std::make_unique<qixFileRegion>(GetRangeBaseFile(prototype.GetFile()), range);
}

}  // namespace

std::shared_ptr<qixImage> qixDeflateTile::CreateImage() const
{
  qixDeflateFileImage& prototype = *GetPrototype();
  return std::make_shared<qixDeflateFileImage>(TileRegion(prototype, GetRange()), prototype.GetRawPixelDimensions(),
                                               prototype.GetBitsPerChannel(), prototype.GetNoChannels(),
                                               prototype.IsLittleEndian(), prototype.HasPredictor());
}

std::shared_ptr<qixImage> qixLZWTile::CreateImage() const
{
  qixLZWFileImage& prototype = *GetPrototype();
  return std::make_shared<qixLZWFileImage>(TileRegion(prototype, GetRange()), prototype.GetRawPixelDimensions(),
                                           prototype.HasPredictor(), prototype.GetBitsPerChannel(),
                                           prototype.GetNoChannels(), prototype.IsLittleEndian());
}

std::shared_ptr<qixImage> qixJpegXrTile::CreateImage() const
{
  qixJpegXrFileImage& prototype = *GetPrototype();
  return std::make_shared<qixJpegXrFileImage>(TileRegion(prototype, GetRange()), prototype.GetRawPixelDimensions());
}

std::shared_ptr<qixImage> qixJpeg2000Tile::CreateImage() const
{
  qixJpeg2000FileImage& prototype = *GetPrototype();
  return std::make_shared<qixJpeg2000FileImage>(TileRegion(prototype, GetRange()), prototype.GetCompressionCode(),
                                                prototype.GetRawPixelDimensions(), prototype.GetBitsPerChannel());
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
