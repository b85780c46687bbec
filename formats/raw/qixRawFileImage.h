#pragma once
// qixRawFileImage ("Raw Image"): uncompressed pixels stored in a byte range
// of a file - uncompressed TIFF strips and tiles, the maker's raw formats
// and raw tiles of other vendors' files. The pixel access, layout and
// failures are those of qixUncompressedFileImage (image/); this class gives
// them its name: refusals read "qixRawFileImage::Init" and so on.
//
// Threads: after construction the image is only read; every region request
// opens its own accessor, so tile-loader threads may sample one image in
// parallel.
#include "image/qixUncompressedFileImage.h"

#include <memory>

class qixRawFileImage : public qixUncompressedFileImage {
 public:
  // Not initialised; a derived class calls Init.
  qixRawFileImage();
  // Construct, then Init. Throws as Init; the file is destroyed then.
  qixRawFileImage(std::unique_ptr<qixFile> file, const qixSize& size, const qixPixelFormat& format);
  ~qixRawFileImage() override;

  const qixString& GetClassName() const override;
  qixString GetFormatName() const override;
};
