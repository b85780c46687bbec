#pragma once
// qixJpeg2000Tile: a later strip or tile of a TIFF-family directory, kept as
// its byte range beside the prototype image of the same size (see
// image/qixImageTile.h). Drawing it makes a new JPEG 2000 image over the tile's
// bytes with the prototype's codestream kind, size and pixel format (the
// stream is read once, when it decodes), in the file under the prototype's
// region, and lets it go again. Throws the decoder's errors.
//
// The prototype is a JPEG 2000 file image of the codecs layer, above this
// one: the codec defines CreateImage (codecs/jpeg2000/qixJpeg2000Image.cpp).
#include "image/qixFileImage.h"
#include "image/qixImageTile.h"

class qixJpeg2000Tile final : public qixImageTile<qixFileImage> {
 public:
  // prototype: a qixJpeg2000FileImage.
  qixJpeg2000Tile(qixFileImage* prototype, const qixFileRange& range) : qixImageTile<qixFileImage>(prototype, range)
  {
  }
  std::shared_ptr<qixImage> CreateImage() const override;
};
