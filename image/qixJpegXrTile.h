#pragma once
// qixJpegXrTile: a later strip or tile of a TIFF-family directory, kept as its
// byte range beside the prototype image of the same size (see
// image/qixImageTile.h). Drawing it makes a new JPEG XR image over the tile's
// bytes with the prototype's size, in the file under the prototype's region,
// and lets it go again. Throws the decoder's errors.
//
// The prototype is a JPEG XR file image of the codecs layer, above this one:
// the codec defines CreateImage and ScaleFromROIToROI
// (codecs/jpegxr/qixJpegXrFileImage.cpp), which, when the prototype holds a
// cache of decoded tiles, cuts the region from the whole tile decoded once.
#include "image/qixFileImage.h"
#include "image/qixImageTile.h"

class qixJpegXrTile final : public qixImageTile<qixFileImage> {
 public:
  // prototype: a qixJpegXrFileImage.
  qixJpegXrTile(qixFileImage* prototype, const qixFileRange& range) : qixImageTile<qixFileImage>(prototype, range) {}
  std::shared_ptr<qixImage> CreateImage() const override;
  void ScaleFromROIToROI(qixWritableImage& destination, const qixRect& sourceRect, const qixRect& destinationRect,
                         const qixImageOptions& options) override;
};
