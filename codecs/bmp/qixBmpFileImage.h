#pragma once
// qixBmpFileImage: "Windows Bitmap" files (extensions "bmp" and "dib") of one
// kind only - uncompressed, 24 bits per pixel, one plane, blue-green-red
// samples, rows padded to four bytes, stored bottom-up (positive height) or
// top-down (negative height). Larger info headers (108 and 124 bytes) of the
// same layout are read; the pixels start at the file header's offset.
//
// Reading: the headers are read at construction; the pixels stay in the file
// and are sampled on demand by the raw file image (qixUncompressedFileImage) over the
// pixel array's byte range.
//
// Writing: an image constructed for writing is not open until CopyFromImage
// (the whole-image copy) writes a top-down 24-bit bitmap into the file: a
// 14-byte file header, a 40-byte info header (zero image size and
// resolution) and the pixel rows, and cuts the file there. Afterwards the
// image reads that file.
//
// Failures: qixImageException 1037 with the file's name for a file that is
// not a bitmap of that kind (another signature, an info header shorter than
// 40 bytes, planes other than 1, other bit depths, any compression, or a
// pixel array that runs past the end of the file); 8 "qixBmpFileImage::Init"
// for a width or height that is not positive; 8 for a picture too large for a
// bitmap file; the file layer's errors for short reads and failed writes.
//
// Threads: as qixUncompressedFileImage; writing is for one thread.
#include "image/qixUncompressedFileImage.h"

#include <memory>

class qixBmpFileImage final : public qixUncompressedFileImage {
 public:
  // Takes the file. forReading: reads the headers (throws as above; the file
  // is destroyed then). Otherwise the image waits for CopyFromImage.
  qixBmpFileImage(std::unique_ptr<qixFile> file, bool forReading);

  const qixString& GetClassName() const override;
  qixString GetFormatName() const override;
  // The fixed format {8, 3, byte-aligned, rows of 4, blue first}, also before
  // the image is written (no check).
  qixPixelFormat GetPixelFormat() const override { return kFormat; }
  std::int32_t GetBitsPerChannel() const override { return kFormat.bits; }

  // Writes the source as a bitmap file (see above); its physical bounds and
  // wavelength are taken over, its colour profile is not.
  void CopyFromImage(qixImage& source, const qixImageOptions& options) override;
  // A bitmap file is written whole: when the rectangle covers the source, or
  // the source is a full picture of this open image's size (a conversion
  // context that changed part of it), the source is written as by
  // CopyFromImage. Any other rectangle is refused with qixImageException
  // 1029 "qixBmpFileImage::ConvertFrom".
  void CopyFromImage(qixImage& source, const qixRect& rect, const qixImageOptions& options) override;
  // An open image: the writable image's context. One waiting to be written
  // takes pixels of the given size (OpenWriterConversion).
  std::unique_ptr<qixColorConversion> CreateColorConversion(const qixPixelFormatRanges& ranges, const qixRect& rect,
                                                            const qixColorProfilePtr& profile, const qixSize& size,
                                                            const qixImageOptions& options) override;

  static constexpr qixPixelFormat kFormat{8, 3, qixPixelFormat::PackingBytes, 4, qixPixelFormat::ModelBGR};

 private:
  void ReadHeaders(std::unique_ptr<qixFile> file);
};

// The registry's creator of the "Windows Bitmap" format: the image for
// reading over the opened file. Throws as the constructor.
std::unique_ptr<qixFileImage> CreateBmpFileImage(std::unique_ptr<qixFile> file, const qixImageOptions& options);
// The image writers' factory: a bitmap for writing over the new file
// (SaveBmp). Never throws beyond allocation.
std::unique_ptr<qixWritableImage> CreateBmpWriter(std::unique_ptr<qixFile> file);
