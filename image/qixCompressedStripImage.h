#pragma once
// qixCompressedStripImage: the part shared by the images that decode one
// losslessly compressed strip or tile of a TIFF-family file (deflate and
// LZW, image/qixDeflateFileImage.h, image/qixLZWFileImage.h). The image is a
// file image over a qixFileRegion that holds exactly the compressed bytes;
// every conversion reads and decodes them again (nothing is cached) and
// writes the pixels into the destination through a colour conversion.
//
// Decoded data: rows of width x channels samples, packed without padding;
// 8-bit samples are bytes, 16-bit samples 16-bit words in the file's byte
// order (swapped here when the file is big-endian). With the predictor flag
// the horizontal differencing of TIFF predictor 2 is undone per row and
// channel, modulo 2^bits.
//
// Failures: qixImageException 1028 from the constructors of the derived
// classes for depths or channel counts they do not decode; 1037 when the
// decoded data are shorter than the image needs (the message names the
// format); the errors of the file, the buffers and the decoder.
//
// Threads: a conversion works on its own buffers and accessor; one image
// may be drawn from several threads at once.
#include "files/qixFile.h"
#include "foundation/qixBuffer.h"
#include "image/qixFileImage.h"

#include <cstdint>
#include <memory>

class qixCompressedStripImage : public qixFileImage {
 public:
  std::int32_t GetNoChannels() const override { return m_channels; }
  // Checked: grey (one channel) or red-first colour, bytes or 16-bit words
  // (8 bits, or 16 for any deeper data), row alignment 0.
  qixPixelFormat GetPixelFormat() const override;
  std::int32_t GetBitsPerChannel() const override;
  // Grey, red-first and blue-first ranges of the image's sample depth, any
  // row alignment; the image's own model first.
  qixPixelFormatRanges GetCompatiblePixelFormats() const override;
  // Decodes the whole strip into the destination (which also takes the
  // physical bounds and wavelength); one-channel data drawn into a colour
  // destination are coloured when the options ask for pseudo-colour.
  void ConvertTo(qixWritableImage& destination, const qixImageOptions& options) override;
  // The compression's name for qixImage.CompressionType; otherwise the base.
  qixVariant GetMetadata(const qixMetadataKey& key, const qixImageOptions& options = qixEmptyOptions) override;

  bool IsLittleEndian() const { return m_littleEndian; }
  bool HasPredictor() const { return m_predictor; }
  // The depth of the file's samples (the pixel format's depth is 8 or 16).
  std::int32_t GetStoredBits() const { return m_bits; }

 protected:
  // Takes the file and stores the parameters; the derived constructor
  // checks them and marks the image open.
  qixCompressedStripImage(std::unique_ptr<qixFile> file, const qixSize& size, std::int32_t bits,
                          std::int32_t channels, bool littleEndian, bool predictor);

  // The whole strip decoded into rows of width x channels samples of 8 or
  // 16 bits in the machine's order, differencing undone (deeper LZW data
  // widened to 16 bits); at least the image's rows. Throws 1037 when
  // shorter.
  virtual qixBuffer Decode() = 0;
  // "DEFLATE" or "LZW".
  virtual const char* GetCompressionName() const = 0;

  // The compressed bytes of the strip, read whole under the label.
  qixBuffer ReadInput(const qixString& label);
  // Bytes of one decoded row, and of the image's rows.
  std::uint64_t GetDecodedRowBytes() const;
  std::uint64_t GetDecodedBytes() const;
  // For 8- and 16-bit data: swaps 16-bit samples of a big-endian file into
  // the machine's order and undoes the differencing, over the image's rows.
  void FinishSamples(qixBuffer& decoded) const;

  std::int32_t m_bits;
  std::int32_t m_channels;
  bool m_littleEndian;
  bool m_predictor;
};

// Undoes TIFF horizontal differencing in place: rows of width x channels
// samples, each sample after the first of its channel adding the one before.
// Bytes (sampleBytes 1) or 16-bit machine-order words (2).
void UndoHorizontalDifferencing(std::uint8_t* data, std::uint64_t rows, std::int32_t width, std::int32_t channels,
                                int sampleBytes);
