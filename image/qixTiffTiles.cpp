// The decoder images of the TIFF-family tiles: each a new image over the
// tile's own byte range of the real file, described like its prototype.
// (The JPEG XR and JPEG 2000 tiles' images are made by their codecs.)
#include "image/qixDeflateTile.h"
#include "image/qixJpegTile.h"
#include "image/qixLZWTile.h"
#include "image/qixTiledJpegImage.h"

// The region is laid over the base file behind the prototype's file, not over that file itself, so
// the tile's range is applied to the real file.
std::unique_ptr<qixFileRegion> MakeTileRegion(qixFileImage& prototype, const qixFileRange& range)
{
  return std::make_unique<qixFileRegion>(GetRangeBaseFile(prototype.GetFile()), range);
}

// Each call builds a new decoder; the prototype must be set, as it is dereferenced unchecked.
std::shared_ptr<qixImage> qixDeflateTile::CreateImage() const
{
  qixDeflateFileImage& prototype = *GetPrototype();
  auto image = std::make_shared<qixDeflateFileImage>(MakeTileRegion(prototype, GetRange()),
                                                     prototype.GetRawPixelDimensions(), prototype.GetBitsPerChannel(),
                                                     prototype.GetNoChannels(), prototype.IsLittleEndian(),
                                                     prototype.HasPredictor());
  // The constructor does not take the mapping, so it is copied before the image is handed out.
  // Without it a signed 8-bit sample of -128, stored as 128, would show as 128 instead of 0.
  image->SetSampleMapping(prototype.GetSampleMapping());
  return image;
}

std::shared_ptr<qixImage> qixLZWTile::CreateImage() const
{
  qixLZWFileImage& prototype = *GetPrototype();
  // The predictor flag comes before the bits and channels here, unlike in the deflate constructor.
  auto image = std::make_shared<qixLZWFileImage>(MakeTileRegion(prototype, GetRange()),
                                                 prototype.GetRawPixelDimensions(), prototype.HasPredictor(),
                                                 prototype.GetBitsPerChannel(), prototype.GetNoChannels(),
                                                 prototype.IsLittleEndian());
  image->SetSampleMapping(prototype.GetSampleMapping());
  return image;
}

std::shared_ptr<qixImage> qixJpegTile::CreateImage() const
{
  qixJpegStripImage& prototype = *GetPrototype();
  // The tables come from the prototype along with the size, channels and colour code; no sample
  // mapping is set.
  return std::make_shared<qixJpegStripImage>(MakeTileRegion(prototype, GetRange()), prototype.GetRawPixelDimensions(),
                                             prototype.GetNoChannels(), prototype.GetColourCode(),
                                             prototype.GetTables());
}

qixTiledJpegImage::~qixTiledJpegImage()
{
  // Runs in the destructor's body, while the object's members still exist.
  ClearTiles();
}
