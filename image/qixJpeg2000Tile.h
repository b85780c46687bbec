#pragma once
// qixJpeg2000Tile: a later strip or tile of a TIFF-family directory, kept as
// its byte range beside the prototype image of the same size (see
// image/qixImageTile.h). Drawing it makes a new JPEG 2000 image over the tile's
// bytes with the prototype's codestream kind, size and depth, in the file under
// the prototype's region, and lets it go again. Throws the decoder's errors.
#include "codecs/jpeg2000/qixJpeg2000Image.h"
#include "image/qixImageTile.h"

class qixJpeg2000Tile final : public qixImageTile<qixJpeg2000FileImage> {
 public:
  qixJpeg2000Tile(qixJpeg2000FileImage* prototype, const qixFileRange& range)
      : qixImageTile<qixJpeg2000FileImage>(prototype, range)
  {
  }
  std::shared_ptr<qixImage> CreateImage() const override;
};
