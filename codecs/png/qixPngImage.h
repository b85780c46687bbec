#pragma once
// PNG images over libpng's simplified API: qixPngImage holds the decode and
// encode that every PNG image shares, qixPngFileImage reads and writes a PNG
// file ("Portable Network Graphics", extension "png") or a PNG tile held in a
// byte range of another file.
//
// Pixels are always 8 bits per channel, three channels, red-green-blue or
// blue-green-red: libpng converts grey, palette and 16-bit PNGs on reading,
// and composites transparent pixels onto white. Every PNG written is 8-bit
// RGB.
//
// The bytes of a PNG always travel through the image's qixFile (its
// accessors), never by the file's name, so a tile inside a larger file reads
// only its own range, and a file that an image writes only ever receives a
// complete PNG stream.
//
// Failures: qixImageException 1046 with what failed ("reading header data",
// "reading image data", "encoding PNG", "converting PNG files") and libpng's
// message in brackets; qixException 3 with the file's name when a file given
// for reading is not a PNG; the file layer's errors for reads and writes.
//
// Threads: every decode and encode uses its own libpng state; an open image
// may be decoded by several threads at once (each opens its own accessor).
#include "files/qixFile.h"
#include "foundation/qixBuffer.h"
#include "image/qixFileImage.h"
#include "image/qixWritableImage.h"

#include <memory>

class qixPngImage : public virtual qixWritableImage {
 public:
  const qixString& GetClassName() const override;
  std::int32_t GetNoChannels() const override { return 3; }
  std::int32_t GetBitsPerChannel() const override { return 8; }
  // {8, 3, byte-aligned, no row alignment, RGB}; no check.
  qixPixelFormat GetPixelFormat() const override { return {8, 3, qixPixelFormat::PackingBytes, 0, qixPixelFormat::ModelRGB}; }
  // RGB, then BGR: 8 bits, 3 channels, byte-aligned, any row alignment.
  qixPixelFormatRanges GetCompatiblePixelFormats() const override;

  // Decodes into the destination (a conversion context when it is open, a
  // temporary RGB image otherwise); the destination takes this image's
  // physical bounds, wavelength and colour profile. Throws 1029 when closed.
  void ConvertTo(qixWritableImage& destination, const qixImageOptions& options) override;
  // Encodes the source whole (the rectangle is not used) and opens this
  // image over the result.
  using qixWritableImage::CopyFromImage;
  void CopyFromImage(qixImage& source, const qixRect& rect, const qixImageOptions& options) override;
  // An open image: the writable image's context. One waiting to be written
  // takes pixels of the given size (OpenWriterConversion).
  std::unique_ptr<qixColorConversion> CreateColorConversion(const qixPixelFormatRanges& ranges, const qixRect& rect,
                                                            const qixColorProfilePtr& profile, const qixSize& size,
                                                            const qixImageOptions& options) override;

 protected:
  // Writes the raw image (8-bit RGB or BGR, any row step) as the PNG of this
  // image.
  virtual void EncodePng(qixRawBufferImage& raw) = 0;
  // The whole PNG stream of this image.
  virtual qixBuffer ReadPngData() = 0;
};

class qixPngFileImage final : public qixFileImage, public qixPngImage {
 public:
  // Takes the file. forReading: reads the header (qixException 3 with the
  // file's name when libpng cannot begin to read it; the file is destroyed
  // then) and opens the image. Otherwise the image is closed, 0 x 0, until
  // CopyFromImage writes the file.
  qixPngFileImage(std::unique_ptr<qixFile> file, bool forReading);
  ~qixPngFileImage() override;

  const qixString& GetClassName() const override;
  qixString GetFormatName() const override;

  // A PNG file image destination receives a copy of this file; any other is
  // decoded into.
  void ConvertTo(qixWritableImage& destination, const qixImageOptions& options) override;
  // From a PNG file image the file's bytes are copied (after checking that
  // they are a PNG stream); any other source is encoded.
  using qixPngImage::CopyFromImage;
  void CopyFromImage(qixImage& source, const qixRect& rect, const qixImageOptions& options) override;
  // ConvertTo with no options.
  void DecodePng(qixWritableImage& destination);
  void Close() override;

 protected:
  void EncodePng(qixRawBufferImage& raw) override;
  qixBuffer ReadPngData() override;

 private:
  void WriteFileBytes(const qixBuffer& bytes, const qixString& label);
};

// The registry's creator of the "Portable Network Graphics" format: the image
// for reading over the opened file. Throws as the constructor.
std::unique_ptr<qixFileImage> CreatePngFileImage(std::unique_ptr<qixFile> file, const qixImageOptions& options);
// The image writers' factory: a PNG file image for writing over the new file
// (SavePng). Never throws beyond allocation.
std::unique_ptr<qixWritableImage> CreatePngWriter(std::unique_ptr<qixFile> file);
