#pragma once
// qixLZWFileImage: one LZW-compressed strip or tile of a TIFF-family file
// (TIFF compression 5), over a file region that holds exactly its
// compressed bytes, decoded whenever it is drawn (image/qixStripDecoding.h).
// Nothing decoded is kept between calls. Not a registered format.
//
// Samples: 8 to 16 bits, one channel (grey) or three (red first). 8- and
// 16-bit data decode straight into the destination's working image;
// 16-bit samples follow the file's byte order. Samples of 9 to 15 bits are
// packed most significant bit first (each row starting on a byte) and are
// widened to 16 bits as (v x 65535 + m / 2) / m with m = 2^bits - 1, after
// the predictor is undone at their own depth. Data shorter than the image
// leave the rest of it black; data longer are cut at the image's end.
//
// Failures (qixImageException): 1028 from the constructor for other depths
// ("Invalid bits per channel (%d): Only LZW files with 8-16 bits per channel
// are supported") or channel counts ("Invalid number of channels (%d): Only
// LZW files with 1 or 3 channels are supported"), and 1037 for a size beyond
// qixLimits; 1037 "LZW code table out of bounds" for a code the table does
// not hold; 1030 "LZW Unpack output buffer too small"; the file's errors.
//
// Threads: a conversion uses its own accessor, buffers and code table.
#include "files/qixFile.h"
#include "image/qixFileImage.h"
#include "image/qixStripDecoding.h"
#include "image/qixTileCache.h"

#include <memory>

// The prototype of a TIFF-family directory's tiles may be given the reader's
// cache of decoded tiles (qixTileCacheUser): its own regions and those of
// its light tiles are then drawn from the tiles' raw copies held there.
class qixLZWFileImage final : public qixFileImage, public qixTileCacheUser {
 public:
  // Takes the file (destroyed when the constructor throws). littleEndian is
  // the file's byte order.
  qixLZWFileImage(std::unique_ptr<qixFile> file, const qixSize& size, bool predictor, std::int32_t bits,
                  std::int32_t channels, bool littleEndian);
  ~qixLZWFileImage() override;

  bool IsLittleEndian() const { return m_littleEndian; }
  bool HasPredictor() const { return m_predictor; }
  // How the decoded samples are shown (signed or inverted samples; see
  // image/qixStripDecoding.h); none unless set.
  void SetSampleMapping(const qixSampleMapping& mapping) { m_sampleMapping = mapping; }
  const qixSampleMapping& GetSampleMapping() const { return m_sampleMapping; }

  std::int32_t GetNoChannels() const override { return m_channels; }
  const qixString& GetClassName() const override;
  qixString GetFormatName() const override { return "LZW Image"; }
  // The one format it writes: 8 bits for 8-bit data, else 16; no row
  // alignment.
  qixPixelFormatRanges GetCompatiblePixelFormats() const override;
  // Checked: as above, red first or grey.
  qixPixelFormat GetPixelFormat() const override;
  std::int32_t GetBitsPerChannel() const override { return m_bits; }
  // Checked with "ConvertTo". The destination also takes the physical
  // bounds and wavelength.
  void ConvertTo(qixWritableImage& destination, const qixImageOptions& options) override;
  // As the image base's (a whole decode, then scaled), through the tile
  // cache when one is set.
  void ScaleFromROIToROI(qixWritableImage& destination, const qixRect& sourceRect, const qixRect& destinationRect,
                         const qixImageOptions& options) override;
  // "LZW" for qixImage.CompressionType; otherwise the base's answer.
  qixVariant GetMetadata(const qixMetadataKey& key, const qixImageOptions& options = qixEmptyOptions) override;

 private:
  qixSampleMapping m_sampleMapping;
  bool m_predictor;
  std::int32_t m_bits;
  std::int32_t m_channels;
  bool m_littleEndian;
};
