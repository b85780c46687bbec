#pragma once
// qixJpegXrFileImage: JPEG XR pictures, read through jxrlib - whole "JPEG XR
// Image" files (extensions "jxr", "hdp", "wdp") and JPEG XR tiles stored in
// a byte range of a slide file (a qixFileRegion), whose stream begins at the
// region's offset. Read-only.
//
// jxrlib runs in a decoder process of its own (qixJxrDecoderProcess.h): a
// stream that crashes or exhausts it fails this image's operation with
// 1045, and the program goes on.
//
// Pixel formats: 8- and 16-bit grey, and 8- and 16-bit colour in red-first or
// blue-first order. Colour streams that carry an alpha channel or a padding
// sample (32 or 64 bits a pixel) are read as their three colour channels.
// Any other stream format (fixed point, float, 5-6-5, 10-bit, CMYK, YUV,
// black-and-white, n-channel) is refused when the image opens.
//
// Nothing decoded is kept: every conversion opens the stream, decodes (a
// region of interest only, for ScaleFromROIToROI) and releases the decoder.
// A tile prototype of a TIFF-family file may be given the reader's cache of
// decoded tiles (qixTileCacheUser): regions of it and of its light tiles
// (image/qixJpegXrTile.h) are then cut from the whole tile decoded once and
// held there, the pixels the decode of the region gives.
//
// Failures: jxrlib statuses become qixImageException 1045 "<class>::<step>
// generated a '<status text>' error from file '<file>'", followed by the file
// layer's text in brackets when a read failed; operations on a closed image
// are refused through CheckOperation; an unsupported stream format gives 1045
// with "Unsupported format" from the opening step.
//
// Threads: every call builds its own decoder and accessor, so tile-loader
// threads may decode one image in parallel.
#include "codecs/jpegxr/qixJxrDecoderProcess.h"
#include "files/qixFile.h"
#include "image/qixFileImage.h"
#include "image/qixTileCache.h"

#include <array>
#include <cstdint>
#include <memory>

class qixRawBufferImage;

class qixJpegXrFileImage final : public qixFileImage, public qixTileCacheUser {
 public:
  // Takes the file (a whole JPEG XR file, or a region holding one stream)
  // and opens it: InitExisting. knownSize {0, 0} takes the stream's size.
  // Throws as InitExisting; the file is destroyed then.
  qixJpegXrFileImage(std::unique_ptr<qixFile> file, const qixSize& knownSize);

  // Closes, takes the file, reads the stream's size and pixel format and
  // opens the image. The data size is the stream's size.
  void InitExisting(std::unique_ptr<qixFile> file, const qixSize& knownSize);

  // The region's start in its file; 0 for a whole file.
  std::uint64_t GetStreamOffset() const { return m_streamOffset; }

  const qixString& GetClassName() const override;
  qixString GetFormatName() const override;
  std::int32_t GetNoChannels() const override { return m_format.channels; }
  qixPixelFormat GetPixelFormat() const override;
  std::int32_t GetBitsPerChannel() const override;
  // Blue-first and red-first colour and grey, each of 8 to 16 bits, rows
  // aligned to 4 bytes.
  qixPixelFormatRanges GetCompatiblePixelFormats() const override;
  void ConvertTo(qixWritableImage& destination, const qixImageOptions& options) override;
  // Decodes only the clipped source rectangle, at full resolution, then
  // scales it into the destination rectangle.
  void ScaleFromROIToROI(qixWritableImage& destination, const qixRect& sourceRect, const qixRect& destinationRect,
                         const qixImageOptions& options) override;
  void Resize(qixWritableImage& destination, const qixImageOptions& options) override;

  // The whole stream decoded at full resolution, in the image's pixel
  // format (checked with "ScaleFromROIToROI").
  std::shared_ptr<qixRawBufferImage> DecodeWhole();
  // The source rectangle (inside the image) of a whole decode.
  static std::unique_ptr<qixRawBufferImage> CropDecoded(const qixRawBufferImage& whole, const qixRect& source);
  // What ScaleFromROIToROI does with the decoded source rectangle: the
  // pseudo-colour and colour profile of description (the image, or the
  // prototype of a tile), then scaled into the target rectangle.
  static void DrawDecoded(std::unique_ptr<qixRawBufferImage> decoded, const qixImage& description,
                          qixWritableImage& destination, const qixRect& target, const qixImageOptions& options);
  // From a copy of at most 128 x 128 pixels.
  qixColor CalculateBackground(const qixImageOptions& options) override;
  // "JPEG XR" for qixImage.CompressionType; otherwise the base answer.
  qixVariant GetMetadata(const qixMetadataKey& key, const qixImageOptions& options = qixEmptyOptions) override;

 private:
  // Decodes the rectangle of the stream into a new raw image in this image's
  // pixel format; labels name the steps in errors ("ConvertTo", ...).
  std::unique_ptr<qixRawBufferImage> Decode(const qixRect& rect, const char* operation);
  [[noreturn]] void ThrowJxrStatus(long status, const qixString& label, const qixString& ioError) const;
  // Reads the whole stream and runs one request of the decoder process.
  // Throws 1045 (label and file named) when the stream cannot be read or
  // the process gives no reply.
  qixJxrDecoderProcess::Result RunDecoder(std::uint32_t operation, const qixRect& rect, const char* label,
                                          std::int64_t& streamSize) const;

  std::uint64_t m_streamOffset = 0;
  qixPixelFormat m_format;
  // jxrlib's pixel-format GUID of the stream.
  std::array<std::uint8_t, 16> m_guid{};
  // Bytes of one decoded pixel as jxrlib delivers it (may include alpha or
  // padding after the colour samples).
  std::int32_t m_unitBytes = 0;
};

// The registry's creator of the "JPEG XR Image" format: the image over the
// opened file, stream offset 0, size from the stream. Throws as the
// constructor.
std::unique_ptr<qixFileImage> CreateJpegXrFileImage(std::unique_ptr<qixFile> file, const qixImageOptions& options);

