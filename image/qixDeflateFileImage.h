#pragma once
// qixDeflateFileImage: one deflate-compressed strip or tile of a TIFF-family
// file (TIFF compressions 8 and 32946), inflated through zlib
// (InflateBuffer) whenever it is drawn. qixDeflateTile: a later strip or tile
// of the same size, kept as its byte range beside a prototype image.
//
// See image/qixCompressedStripImage.h for the decoded data, predictor,
// failures and threads.
#include "image/qixCompressedStripImage.h"
#include "image/qixImageTile.h"

class qixDeflateFileImage final : public qixCompressedStripImage {
 public:
  // Takes the file (the strip's bytes) and opens. Refused with
  // qixImageException 1028 "Invalid bits per channel (%d): Only 8-bit and
  // 16-bit Deflate files are supported" and "Invalid number of channels (%d):
  // Only Deflate files with 1 or 3 channels are supported" (the file is
  // destroyed then).
  qixDeflateFileImage(std::unique_ptr<qixFile> file, const qixSize& size, std::int32_t bits, std::int32_t channels,
                      bool littleEndian, bool predictor);
  ~qixDeflateFileImage() override;

  const qixString& GetClassName() const override;
  qixString GetFormatName() const override { return "DEFLATE Image"; }

 protected:
  // Inflated data shorter than the image: 1037 "decompressed deflate data
  // smaller than compressed data". Longer data are accepted.
  qixBuffer Decode() override;
  const char* GetCompressionName() const override { return "DEFLATE"; }
};

class qixDeflateTile final : public qixImageTile<qixDeflateFileImage> {
 public:
  using qixImageTile<qixDeflateFileImage>::qixImageTile;
  // A new deflate image over the tile's range of the prototype's file (the
  // file under the prototype's region), with the prototype's size, depth,
  // channels, byte order and predictor.
  std::shared_ptr<qixImage> CreateImage() const override;
};
