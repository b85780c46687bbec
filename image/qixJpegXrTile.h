#pragma once
// qixJpegXrTile: a JPEG XR strip or tile of a TIFF-family file kept as its
// byte range beside the prototype image of its size (see
// image/qixImageTile.h).
#include "codecs/jpegxr/qixJpegXrFileImage.h"
#include "image/qixImageTile.h"

class qixJpegXrTile final : public qixImageTile<qixJpegXrFileImage> {
 public:
  using qixImageTile<qixJpegXrFileImage>::qixImageTile;
  // A new JPEG XR image over the tile's range of the prototype's file (the
  // file under the prototype's region), with the prototype's size. Throws
  // the decoder's errors.
  std::shared_ptr<qixImage> CreateImage() const override;
};
