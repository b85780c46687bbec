#pragma once
// JPEG 2000 images, decoded by OpenJPEG from a copy of the code stream in
// memory (qixUicBuffer).
//
//   qixJpeg2000Image      the pixel format read from the stream's header and
//                         the decode of a whole stream into a writable image
//   qixJpeg2000FileImage  a stand-alone ".j2k"/".jp2" file, or a code stream
//                         stored in a byte range of a slide file (TIFF
//                         compression codes 33003, 33005 and 34712, frames
//                         of other vendors' files)
//
// Streams: bare code streams and JP2 files (the JP2 boxes are read by the
// decoder, so channel definitions and the colour space are honoured; a JP2
// palette is applied, its columns being the components; embedded ICC
// profiles are not read). One or three
// colour components are accepted (an alpha component is dropped); three
// components may be sub-sampled (4:2:2, 4:2:0, ...), the chroma samples then
// being repeated.
//
// Samples: the image's bits per channel are the caller's preset bits, or the
// components' precision; samples hold the component values at that depth
// (a 12-bit stream gives 12-bit samples in 16-bit words; an 8-bit target
// receives them scaled by the raw image's depth conversion). Signed
// components are shifted to unsigned. A preset depth other than the
// precision scales the values to it.
//
// Colour: compression code 33003 marks YCbCr components, 33005 and 34712
// red-green-blue ones; code 0 (stand-alone files) takes YCbCr when the JP2
// header says sYCC or the chroma components are sub-sampled, and RGB
// otherwise. YCbCr is converted to RGB (full-range JPEG equations).
//
// Failures: qixImageException 1037 "Failed to read JPEG 2000 header" or
// "Failed to read JPEG 2000 data", followed by OpenJPEG's last messages in
// brackets; 1037 for unsupported component counts, precisions above 16 bits,
// sizes beyond qixLimits, or pictures whose decode would take more than the
// decode limit of 1 GiB (the picture, its components as 32-bit samples and
// one code-stream tile's working samples), refused with the header; the
// file layer's errors when the stream is read.
// Operations on a closed image are refused through CheckOperation.
//
// Threads: reads of JPEG 2000 files into memory are serialised by one
// process-wide lock; decoding runs outside it with a decoder per call, so
// tiles of one slide decode in parallel.
#include "files/qixFile.h"
#include "image/qixFileImage.h"
#include "image/qixTileCache.h"

#include <cstdint>
#include <memory>

class qixUicBuffer;

class qixJpeg2000Image : public virtual qixImage {
 public:
  // Checked with the operation's name.
  std::int32_t GetNoChannels() const override;
  qixPixelFormat GetPixelFormat() const override;
  std::int32_t GetBitsPerChannel() const override;
  // Blue-first, red-first and grey, each from one to three channels of the
  // stored bits, byte-aligned, any row alignment.
  qixPixelFormatRanges GetCompatiblePixelFormats() const override;
  // "JPEG 2000" for qixImage.CompressionType; otherwise the base answer.
  qixVariant GetMetadata(const qixMetadataKey& key, const qixImageOptions& options = qixEmptyOptions) override;

  // The TIFF compression code under which the stream was found (0: none).
  std::int32_t GetCompressionCode() const { return m_compression; }
  // True when the components are YCbCr (reported as colour model 4).
  bool IsYCbCr() const { return m_format.colourModel == qixPixelFormat::ModelRGB2; }

  // Decodes the whole stream into the target through a colour conversion
  // over (0, 0, width, height); throws as described above.
  void Decode(qixUicBuffer& input, qixWritableImage& target, const qixImageOptions& options);

 protected:
  // Reads the stream's header: the pixel format, and the size when none is
  // stored. Throws "Failed to read JPEG 2000 header" and the refusals above.
  void ReadHeader(qixUicBuffer& input, std::int32_t presetBits);

  std::int32_t m_compression = 0;
  qixPixelFormat m_format;
  bool m_palette = false;  // a JP2 palette gives the colour components
};

// A file image that is the prototype of a TIFF-family directory's tiles may
// be given the reader's cache of decoded tiles (qixTileCacheUser): its own
// regions and those of its light tiles (image/qixJpeg2000Tile.h) are then
// drawn from the tiles' raw copies held there, the same pixels as without.
class qixJpeg2000FileImage final : public qixJpeg2000Image, public qixFileImage, public qixTileCacheUser {
 public:
  // Takes the file (or region), stores the code and the size ({0, 0}: the
  // stream's own size) and opens. presetBits 0: the stream's precision.
  // Throws as Open; the file is destroyed then.
  qixJpeg2000FileImage(std::unique_ptr<qixFile> file, std::int32_t compression, const qixSize& size,
                       std::int32_t presetBits);

  // A later tile of a TIFF-family directory over its own bytes, described as
  // its prototype is (compression, size, pixel format): nothing is read
  // until it is drawn, when the decode reads and checks the stream's header
  // as it always does.
  qixJpeg2000FileImage(std::unique_ptr<qixFile> file, const qixJpeg2000FileImage& prototype);

  // Closes, takes the file, reads the stream into memory and its header.
  void Open(std::unique_ptr<qixFile> file, std::int32_t compression, std::int32_t presetBits);

  const qixString& GetClassName() const override;
  qixString GetFormatName() const override;
  // Decodes the whole stream (read again from the file) into the target,
  // which takes this image's physical bounds and wavelength.
  void ConvertTo(qixWritableImage& destination, const qixImageOptions& options) override;
  // As the image base's (a whole decode, then scaled), through the tile
  // cache when one is set.
  void ScaleFromROIToROI(qixWritableImage& destination, const qixRect& sourceRect, const qixRect& destinationRect,
                         const qixImageOptions& options) override;

 private:
  // The whole file in a buffer of that name, read under the process lock.
  qixBuffer ReadStream(const qixString& name);
};

// The registry's creator of the "JPEG 2000 Image" format: a stand-alone file
// whose colour, size and depth come from the stream. Throws as the
// constructor.
std::unique_ptr<qixFileImage> CreateJpeg2000FileImage(std::unique_ptr<qixFile> file, const qixImageOptions& options);
