#pragma once
// qixVsiMaskedImage: an ETS tile seen through its transparency mask tile.
// Covered runs show the tile's pixels exactly; everything else shows a
// background colour estimated once from the covered pixels themselves. A
// tile without a mask tile (or whose mask covers nothing) is drawn in the
// tile's own background colour.
//
// The estimate is cached in the masked image (an atomic flag and packed
// colour), never in the tile's metadata: light tiles share their template's
// metadata, so a value stored there would leak to every tile of the plane.
//
// Failures: qixImageException 1037 "Image data not present" for an image
// without a tile; the tile's decoding errors.
// Threads: drawn from several threads at once; the cache is written whole.
#include "formats/vsi/qixVsiMask.h"
#include "image/qixImage.h"

#include <atomic>
#include <cstdint>
#include <memory>

class qixVsiMaskedImage final : public qixLightweightImage {
 public:
  // Owns the tile; the mask tile (may be null) is one of the mask's, which
  // the image keeps alive.
  qixVsiMaskedImage(std::unique_ptr<qixLightweightImage> tile, std::shared_ptr<const qixVsiTransparencyMask> mask,
                    const qixVsiTransparencyMaskTile* maskTile);
  ~qixVsiMaskedImage() override;

  qixLightweightImage* GetTile() const { return m_tile.get(); }
  const qixVsiTransparencyMaskTile* GetMaskTile() const { return m_maskTile; }
  // 1037 "Image data not present" without a tile.
  void CheckData() const;

  qixSize GetRawPixelDimensions() const override;
  std::int32_t GetNoChannels() const override;
  std::uint64_t GetDataSize() const override;
  const qixString& GetClassName() const override;
  qixPixelFormatRanges GetCompatiblePixelFormats() const override;
  qixPixelFormat GetPixelFormat() const override;
  std::int32_t GetBitsPerChannel() const override;
  void ConvertTo(qixWritableImage& destination, const qixImageOptions& options) override;
  void ScaleFromROIToROI(qixWritableImage& destination, const qixRect& sourceRect, const qixRect& destinationRect,
                         const qixImageOptions& options) override;
  // BackgroundColor: the cached estimate (packed, no alpha);
  // CompressionType: the tile's; any other key null.
  qixVariant GetMetadata(const qixMetadataKey& key, const qixImageOptions& options = qixEmptyOptions) override;
  void SetMetadata(const qixMetadataKey& key, const qixVariant& value) override;
  float GetWavelength(const qixImageOptions& options = qixEmptyOptions) const override;
  void SetWavelength(float nanometres) override;

  // Three histograms (2^bits u32 counters each) of the covered pixels of a
  // copy that fits 128 x 128.
  void ComputeHistograms(qixBuffer& buffer, const qixImageOptions& options);

 private:
  qixColor GetFillColour(const qixImageOptions& options);
  // S of the tile into T of the destination; whole: a conversion of the
  // whole tile (S = T = bounds). fill: the colour outside the runs.
  void Render(qixWritableImage& destination, const qixRect& source, const qixRect& target,
              const qixImageOptions& options, bool whole, const qixColor& fill);

  std::unique_ptr<qixLightweightImage> m_tile;
  std::shared_ptr<const qixVsiTransparencyMask> m_mask;
  const qixVsiTransparencyMaskTile* m_maskTile;
  std::atomic<bool> m_backgroundKnown{false};
  std::atomic<std::uint32_t> m_background{0};
};

// Writes one pixel of the colour in the format at position and advances it:
// per channel (up to three) one byte (red, green, blue; blue and red swapped
// for the blue-first model) or a 16-bit word scaled to the format's bits. A
// one-channel format gets the red component, one byte or one word.
void MakeVsiFillPixel(std::uint8_t*& position, const qixPixelFormat& format, const qixColor& colour);
