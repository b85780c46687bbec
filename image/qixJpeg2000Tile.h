#pragma once
// qixJpeg2000Tile: a JPEG 2000 strip or tile of a TIFF-family file kept as
// its byte range beside the prototype image of its size (see
// image/qixImageTile.h).
#include "codecs/jpeg2000/qixJpeg2000Image.h"
#include "image/qixImageTile.h"

class qixJpeg2000Tile final : public qixImageTile<qixJpeg2000FileImage> {
 public:
  using qixImageTile<qixJpeg2000FileImage>::qixImageTile;
  // A new JPEG 2000 image over the tile's range of the prototype's file (the
  // file under the prototype's region), with the prototype's compression
  // code, size and depth. Throws the decoder's errors.
  std::shared_ptr<qixImage> CreateImage() const override;
};
