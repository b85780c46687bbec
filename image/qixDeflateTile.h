#pragma once
// qixDeflateTile: a later strip or tile of a TIFF-family directory, kept as its
// byte range beside the prototype image of the same size (see
// image/qixImageTile.h). Drawing it makes a new deflate image over the tile's
// bytes with the prototype's size, depth, channels, byte order and predictor,
// in the file under the prototype's region, and lets it go again. Throws the
// decoder's errors.
#include "image/qixDeflateFileImage.h"
#include "image/qixImageTile.h"

class qixDeflateTile final : public qixImageTile<qixDeflateFileImage> {
 public:
  qixDeflateTile(qixDeflateFileImage* prototype, const qixFileRange& range)
      : qixImageTile<qixDeflateFileImage>(prototype, range)
  {
  }
  std::shared_ptr<qixImage> CreateImage() const override;
};
