#pragma once
// qixJpegTile: a later JPEG strip or tile of a TIFF-family directory, kept
// as its byte range beside the prototype strip image of the same size (see
// image/qixImageTile.h). Drawing it makes a new qixJpegStripImage over the
// tile's bytes in the file under the prototype's region, with the
// prototype's size, channels, colour code and shared tables, and lets it go
// again. Throws the decoder's errors.
#include "image/qixImageTile.h"
#include "image/qixJpegStripImage.h"

class qixJpegTile final : public qixImageTile<qixJpegStripImage> {
 public:
  qixJpegTile(qixJpegStripImage* prototype, const qixFileRange& range)
      : qixImageTile<qixJpegStripImage>(prototype, range)
  {
  }
  std::shared_ptr<qixImage> CreateImage() const override;
};
