#pragma once
// qixUncompressedFileImage: the pixel access of images whose pixels are
// stored uncompressed in a byte range of a file - the raw file image
// (formats/raw/qixRawFileImage.h: TIFF strips and tiles, the maker's raw
// formats, raw tiles of other vendors' files) and the Windows bitmap
// (codecs/bmp). A derived class names itself (class and format name).
// The pixels are never held in memory: each region request reads the rows
// it samples from the file and copies them into the destination.
//
// Layout in the file: rows of GetRowStep(width) bytes (bytes per pixel x
// width, rounded up to a whole byte and then to the format's row alignment
// when that is not 0), top row first, or last row first when the image was
// initialised with a negative height (bottom-up, as in bitmaps). Samples of
// more than 8 bits are 16-bit words, little-endian unless the file says
// otherwise (SetLittleEndian: uncompressed strips of big-endian TIFF files).
//
// Failures: qixImageException 8 "<class>::Init" for a width or height that is
// not positive, 8 for a size beyond qixLimits or a pixel format with an
// invalid colour model ("invalid pixel format"); the read errors of the file
// (code 4 for a pixel range that runs past the end of the file). Operations
// refuse through CheckOperation as every image does.
//
// Threads: after Init the image is only read; every region request opens its
// own accessor, so tile-loader threads may sample one image in parallel.
#include "files/qixFile.h"
#include "image/qixFileImage.h"
#include "image/qixRawImage.h"
#include "image/qixStripDecoding.h"

#include <cstdint>
#include <memory>

class qixUncompressedFileImage : public virtual qixFileImage, public virtual qixRawImage {
 public:
  // Not initialised; the derived class calls Init.
  qixUncompressedFileImage();
  ~qixUncompressedFileImage() override;

  // Closes the image, validates size and format (see the failures above),
  // takes the file, stores the size and format and marks the image open. A
  // negative height marks the rows as stored bottom-up and is made
  // positive. The data size becomes height x row step.
  void Init(std::unique_ptr<qixFile> file, const qixSize& size, const qixPixelFormat& format);

  bool IsBottomUp() const { return m_bottomUp; }
  // The byte order of 16-bit samples in the file; little-endian unless set.
  void SetLittleEndian(bool littleEndian) { m_littleEndian = littleEndian; }
  bool IsLittleEndian() const { return m_littleEndian; }
  // How the stored samples are shown (signed or inverted samples, see
  // image/qixStripDecoding.h); none unless set, cleared by Close.
  void SetSampleMapping(const qixSampleMapping& mapping) { m_sampleMapping = mapping; }
  const qixSampleMapping& GetSampleMapping() const { return m_sampleMapping; }
  // Bytes of one stored row (extra samples of the mapping included).
  std::int64_t GetFileRowStep() const { return GetStoredFormat().GetRowStep(m_pixelWidth); }
  // The pixels as stored: the image's format with the mapping's extra
  // samples (left out when drawn) counted as further channels.
  qixPixelFormat GetStoredFormat() const
  {
    qixPixelFormat stored = m_format;
    stored.channels += m_sampleMapping.extraSamples;
    return stored;
  }

  // qixImage
  std::int32_t GetNoChannels() const override { return m_format.channels; }
  // Any row alignment of the image's bits and packing: three channels blue
  // first, then red first; one-channel images offer grey before both.
  qixPixelFormatRanges GetCompatiblePixelFormats() const override;
  // The whole image, through a conversion context on the destination.
  void ConvertTo(qixWritableImage& destination, const qixImageOptions& options) override;
  // Nearest-neighbour sampling of the source rectangle into the destination
  // rectangle: only the rows that the destination samples are read. A
  // one-channel image drawn into a three-channel destination repeats its
  // channel, and is coloured when the options ask for pseudo-colour.
  void ScaleFromROIToROI(qixWritableImage& destination, const qixRect& sourceRect, const qixRect& destinationRect,
                         const qixImageOptions& options) override;
  void Resize(qixWritableImage& destination, const qixImageOptions& options) override;
  // Clears the bottom-up mark, drops the files and closes the image.
  void Close() override;

  // qixWritableImage: a raw file image is read-only here; writing into it is
  // refused with qixImageException 1029 "<class>::ConvertFrom".
  using qixWritableImage::CopyFromImage;
  void CopyFromImage(qixImage& source, const qixRect& rect, const qixImageOptions& options) override;

 protected:
  // The file that the image's file (a region) reads from, when the image
  // owns it (bitmaps keep the file they were given here). Destroyed after
  // the region (see the destructor).
  std::unique_ptr<qixFile> m_ownFile;

 private:
  bool m_bottomUp = false;
  bool m_littleEndian = true;
  qixSampleMapping m_sampleMapping;
};
