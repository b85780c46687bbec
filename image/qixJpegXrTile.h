#pragma once
// qixJpegXrTile: a later strip or tile of a TIFF-family directory, kept as its
// byte range beside the prototype image of the same size (see
// image/qixImageTile.h). Drawing it makes a new JPEG XR image over the tile's
// bytes with the prototype's size, in the file under the prototype's region,
// and lets it go again. Throws the decoder's errors.
#include "codecs/jpegxr/qixJpegXrFileImage.h"
#include "image/qixImageTile.h"

class qixJpegXrTile final : public qixImageTile<qixJpegXrFileImage> {
 public:
  qixJpegXrTile(qixJpegXrFileImage* prototype, const qixFileRange& range)
      : qixImageTile<qixJpegXrFileImage>(prototype, range)
  {
  }
  std::shared_ptr<qixImage> CreateImage() const override;
};
