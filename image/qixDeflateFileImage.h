#pragma once
// qixDeflateFileImage: one deflate-compressed strip or tile of a TIFF-family
// file (TIFF compressions 8 and 32946), over a file region that holds
// exactly its compressed bytes. Every conversion reads the bytes, inflates
// them (InflateBuffer, zlib), brings 16-bit samples of big-endian files
// into the machine's order, undoes the horizontal-differencing predictor
// when asked, and writes the rows into the destination. Nothing decoded is
// kept by the image itself: the reader's tile cache, when set, keeps
// decoded tiles (see ScaleFromROIToROI). Not a registered format.
//
// Samples: 8 or 16 bits, one channel (grey) or three (red first), rows of
// width x channels samples without padding.
//
// Single-channel images drawn into colour destinations are coloured when
// the options (or the stored wavelength) ask for a pseudo-colour.
//
// Failures (qixImageException): 1028 from the constructor for other depths
// ("Invalid bits per channel (%d): Only 8-bit and 16-bit Deflate files are
// supported") or channel counts ("Invalid number of channels (%d): Only
// Deflate files with 1 or 3 channels are supported"), and 1037 for a size
// beyond qixLimits; 1037 "decompressed deflate data smaller than compressed
// data" when the inflated data are shorter than the image (longer data are
// accepted); the errors of the file and of zlib (code 1).
//
// Threads: a conversion opens its own accessor and a block of its thread
// for the compressed bytes (kept for the thread's next tile), so one image
// may be drawn from several threads at once.
#include "files/qixFile.h"
#include "image/qixFileImage.h"
#include "image/qixStripDecoding.h"
#include "image/qixTileCache.h"

#include <memory>

// The prototype of a TIFF-family directory's tiles may be given the reader's
// cache of decoded tiles (qixTileCacheUser): its own regions and those of
// its light tiles are then drawn from the tiles' raw copies held there.
class qixDeflateFileImage final : public qixFileImage, public qixTileCacheUser {
 public:
  // Takes the file (destroyed when the constructor throws).
  qixDeflateFileImage(std::unique_ptr<qixFile> file, const qixSize& size, std::int32_t bits, std::int32_t channels,
                      bool littleEndian, bool predictor);
  ~qixDeflateFileImage() override;

  bool IsLittleEndian() const { return m_littleEndian; }
  bool HasPredictor() const { return m_predictor; }
  // How the decoded samples are shown (signed or inverted samples; see
  // image/qixStripDecoding.h); none unless set.
  void SetSampleMapping(const qixSampleMapping& mapping) { m_sampleMapping = mapping; }
  const qixSampleMapping& GetSampleMapping() const { return m_sampleMapping; }

  std::int32_t GetNoChannels() const override { return m_channels; }
  const qixString& GetClassName() const override;
  qixString GetFormatName() const override { return "DEFLATE Image"; }
  // The image's own format (any row alignment) first, then grey, red-first
  // and blue-first colour of 8 to 16 bits.
  qixPixelFormatRanges GetCompatiblePixelFormats() const override;
  // Checked: bits, channels, bytes, no row alignment, red first or grey.
  qixPixelFormat GetPixelFormat() const override;
  std::int32_t GetBitsPerChannel() const override { return m_bits; }
  // Checked with "ConvertTo". The destination also takes the physical
  // bounds and wavelength.
  void ConvertTo(qixWritableImage& destination, const qixImageOptions& options) override;
  // As the image base (a copy in the destination's working format, then
  // its scaling): the copy taken from the tile cache when one is set, else
  // made by the base.
  void ScaleFromROIToROI(qixWritableImage& destination, const qixRect& sourceRect, const qixRect& destinationRect,
                         const qixImageOptions& options) override;
  // "DEFLATE" for qixImage.CompressionType; otherwise the base's answer.
  qixVariant GetMetadata(const qixMetadataKey& key, const qixImageOptions& options = qixEmptyOptions) override;

 private:
  qixSampleMapping m_sampleMapping;
  std::int32_t m_bits;
  std::int32_t m_channels;
  bool m_littleEndian;
  bool m_predictor;
};
