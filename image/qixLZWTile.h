#pragma once
// qixLZWTile: a later strip or tile of a TIFF-family directory, kept as its
// byte range beside the prototype image of the same size (see
// image/qixImageTile.h). Drawing it makes a new LZW image over the tile's bytes
// with the prototype's size, predictor, depth, channels and byte order, in the
// file under the prototype's region, and lets it go again. Throws the decoder's
// errors.
#include "image/qixLZWFileImage.h"
#include "image/qixImageTile.h"

class qixLZWTile final : public qixImageTile<qixLZWFileImage> {
 public:
  qixLZWTile(qixLZWFileImage* prototype, const qixFileRange& range)
      : qixImageTile<qixLZWFileImage>(prototype, range)
  {
  }
  std::shared_ptr<qixImage> CreateImage() const override;
};
