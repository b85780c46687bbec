#pragma once
// qixMrxsJpegTile: a later JPEG tile of an MRXS level, kept as its byte
// range in the data file of the level's first tile (the prototype, a
// qixJpegFileImage over a file region). Drawing it takes the tile's stream
// from the prototype's tile cache (formats/mrxs/qixJpegTileCache.h), keyed
// by this tile's address, so tiles must not move once drawn; without a
// cache a new JPEG file image is made over the range each time. Tiles
// decode with the prototype's colour code, wavelength and colour profile,
// given to a cached image once when it is read: a cached image is shared by
// every thread that draws the tile, so drawing never changes it.
#include "codecs/qixJpegFileImage.h"
#include "image/qixImageTile.h"

class qixMrxsJpegTile final : public qixImageTile<qixJpegFileImage> {
 public:
  qixMrxsJpegTile(qixJpegFileImage* prototype, const qixFileRange& range)
      : qixImageTile<qixJpegFileImage>(prototype, range)
  {
  }
  std::shared_ptr<qixImage> CreateImage() const override;
  void ScaleFromROIToROI(qixWritableImage& destination, const qixRect& sourceRect, const qixRect& destinationRect,
                         const qixImageOptions& options) override;
  void ConvertTo(qixWritableImage& destination, const qixImageOptions& options) override;
};
