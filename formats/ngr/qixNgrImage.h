#pragma once
// qixNgrImage ("Ostrel Generic Raw", extension "ngr"): uncompressed scans
// stored as a 64-byte little-endian header followed by vertical strips of
// equal width, each a complete top-to-bottom raster of its own columns.
//
// Header (little-endian; other bytes are not read):
//   4  u32 image width      8  u32 image height     12 u32 strip width
//   24 u32 offset of the first strip
//   36 u16 colour type: 4 three channels (red first), else one channel
//   38 u16 bits per pixel, all channels together
// Strip i covers bytes [first + i x S, first + (i + 1) x S) with S = bytes
// per pixel x height x strip width. The strips become one row of tiles
// (qixRawFileImage each); width / strip width strips are shown, columns
// beyond the last whole strip are not.
//
// Failures: a file shorter than 64 bytes fails the header read (code 4 of
// the file layer); a strip width of 0 or above the width gives no strips and
// qixImageException 1037 "No tiles present"; dimensions beyond
// qixLimits::kMaxImageDimension and bits per channel outside 1 .. 16 give
// 1037. Strip ranges past the end of the file fail when their pixels are
// read.
//
// Ownership and threads: the image owns its file; the strips read regions
// of it. Filled by the opening thread, then read-only.
#include "files/qixFile.h"
#include "image/qixFileImage.h"
#include "image/qixTiledImage.h"

#include <memory>

class qixNgrImage final : public virtual qixFileImage, public virtual qixTiledImage {
 public:
  // Takes the file and reads it; throws as above (the file is destroyed).
  explicit qixNgrImage(std::unique_ptr<qixFile> file);
  ~qixNgrImage() override;

  const qixString& GetClassName() const override;
  qixString GetFormatName() const override;
  std::uint64_t GetDataSize() const override { return qixFileImage::GetDataSize(); }
  // Deletes the strips, then closes the file image.
  void Close() override;

 private:
  void Open(std::unique_ptr<qixFile> file);
};

// The format registry's create function (open options are not used).
std::unique_ptr<qixFileImage> CreateNgrImage(std::unique_ptr<qixFile> file, const qixImageOptions& options);
