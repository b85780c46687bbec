#pragma once
// qixTiffImage ("Tagged Image File Format", extensions "tif" and "tiff"):
// the reader and writer of plain TIFF files.
//
// Reading: the image of the file's first directory (its SubIFDs as pyramid
// levels) is built by qixTiffReader::CreateImage and becomes the inner
// image; every pixel operation is forwarded to it. Without SubIFDs, the
// reduced images that follow it in the main chain (NewSubfileType 1, of the
// same pixels and shape, each smaller than the one before) become its
// pyramid levels; the walk ends at the first other directory, and a damaged
// one ends it with a log entry. Further pages of a multi-page file are not
// read. The TIFF image takes the inner image's
// pixel size and physical bounds (from the resolution tags).
//
// Writing: an image constructed without reading receives another image
// through CopyFromImage, which writes it as one uncompressed 8-bit RGB strip
// (formats/tiff/qixTiffWriter.h). The written image is then open with the
// source's size, physical bounds and wavelength, but holds no inner image:
// pixel operations on it are refused (qixImageException 8
// "qixTiffImage::<operation>") until it is read again.
//
// Failures: the reader's and CreateImage's errors leave the constructor (the
// file is destroyed with the half-built image); operations on a closed image
// refuse with 1029 "qixTiffImage::<operation>", on an image without inner
// image with 8; the writer's errors pass on.
//
// Ownership and threads: the image owns its file and its inner image, whose
// strips and tiles read regions of that file. Filled by the thread that opens
// it, then only read (as far as the inner image allows).
#include "files/qixFile.h"
#include "image/qixFileImage.h"
#include "image/qixWritableImage.h"

#include <memory>

class qixTiffImage final : public qixFileImage, public qixWritableImage {
 public:
  // Takes the file. With read, reads the first directory and builds the
  // inner image (an unsupported compression throws 1028); without, nothing
  // is read (the file is written by CopyFromImage).
  qixTiffImage(std::unique_ptr<qixFile> file, bool read);
  ~qixTiffImage() override;

  // The image built from the first directory, or null.
  qixImage* GetInnerImage() const { return m_inner.get(); }

  // Checked with the operation's name and forwarded to the inner image.
  std::int32_t GetNoChannels() const override;
  const qixString& GetClassName() const override;
  qixString GetFormatName() const override;
  qixPixelFormatRanges GetCompatiblePixelFormats() const override;
  qixPixelFormat GetPixelFormat() const override;
  std::int32_t GetBitsPerChannel() const override;
  void ConvertTo(qixWritableImage& destination, const qixImageOptions& options) override;
  void ScaleFromROIToROI(qixWritableImage& destination, const qixRect& sourceRect, const qixRect& destinationRect,
                         const qixImageOptions& options) override;
  // The image's own value when it holds the key (set by a caller, or the
  // file's name), else the inner image's.
  qixVariant GetMetadata(const qixMetadataKey& key, const qixImageOptions& options = qixEmptyOptions) override;
  void Resize(qixWritableImage& destination, const qixImageOptions& options) override;
  // Releases the inner image, then the file.
  void Close() override;

  // Writes the source (all of it; the rectangle is not used) into the file
  // as plain TIFF, replacing what the file held.
  using qixWritableImage::CopyFromImage;
  void CopyFromImage(qixImage& source, const qixRect& rect, const qixImageOptions& options) override;

 private:
  // CheckOperation(operation, inner image present); returns the inner image.
  qixImage& Inner(const char* operation) const;

  std::unique_ptr<qixImage> m_inner;
};

// The format registry's create function: a qixTiffImage that reads the file.
std::unique_ptr<qixFileImage> CreateTiffImage(std::unique_ptr<qixFile> file, const qixImageOptions& options);
// The image writers' create function: a qixTiffImage over the file to write.
std::unique_ptr<qixWritableImage> CreateTiffWriter(std::unique_ptr<qixFile> file);
