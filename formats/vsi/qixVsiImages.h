#pragma once
// The VSI image classes built from a stack's ETS chunk map: per channel a
// qixVsiZStackImage, holding per focal plane with data a qixVsiPyramidImage,
// holding per resolution level a qixVsiTiledImage whose tiles are the chunk
// tiles (formats/vsi/qixVsiTiles.h), wrapped in qixVsiMaskedImage objects
// when the stack has a transparency mask.
//
// Lengths are nanometres; planes lie at i x spacing - (n / 2) x spacing.
//
// Failures (qixImageException): 1037 "No z-layers" for a channel whose
// planes have no level, "No z-layers present" for operations of a z-stack
// without layers, "No tiles present" for a level without tiles, 1037 for a
// tile grid or physical bounds beyond the limits; 1028 "Unsupported unit";
// the tile and decoder errors.
//
// Ownership: a z-stack owns its pyramids, a pyramid its levels, a level its
// tiles and (shared) the templates and the ETS file its tiles read.
// Threads: built while the slide opens; drawn from several threads.
#include "formats/vsi/qixVsiDocument.h"
#include "image/qixFileImage.h"
#include "image/qixPyramidImage.h"
#include "image/qixTiledImage.h"
#include "image/qixZStackImage.h"

#include <cstdint>
#include <memory>
#include <vector>

class qixVsiTiledImage final : public qixTiledImage {
 public:
  qixVsiTiledImage(std::shared_ptr<qixFile> file, std::vector<std::shared_ptr<qixFileImage>> templates);
  ~qixVsiTiledImage() override;

  const qixString& GetClassName() const override;
  // BackgroundColor: the first non-empty tile's; otherwise the level's own
  // value, else the first tile's.
  qixVariant GetMetadata(const qixMetadataKey& key, const qixImageOptions& options = qixEmptyOptions) override;

 private:
  std::shared_ptr<qixFile> m_file;
  std::vector<std::shared_ptr<qixFileImage>> m_templates;
};

class qixVsiPyramidImage final : public qixPyramidImage {
 public:
  // Builds the levels of one plane and channel; levels without any tile
  // are left out, and with maskedOnly so are levels none of whose tiles has
  // a mask tile. Without any level the pyramid stays empty (HasLevels).
  qixVsiPyramidImage(const qixVsiFrameFile& frameFile, const qixVsiStackProperties& properties,
                     const qixRect& frame, std::int32_t bits, bool maskedOnly, float wavelength,
                     std::int32_t channel, std::int32_t z);
  ~qixVsiPyramidImage() override;

  bool HasLevels() const { return !GetLevels().empty(); }
  const qixString& GetClassName() const override;
  // BackgroundColor: the last (smallest) level's; otherwise the pyramid's
  // own value, else the first level's.
  qixVariant GetMetadata(const qixMetadataKey& key, const qixImageOptions& options = qixEmptyOptions) override;
};

class qixVsiZStackImage final : public qixZStackImageBase {
 public:
  qixVsiZStackImage(const qixVsiFrameFile& frameFile, const qixVsiDimensions& dimensions,
                    const qixVsiStackProperties& properties, const qixRect& frame, std::int32_t bits,
                    std::int32_t spacing, bool maskedOnly, std::int32_t channel);
  ~qixVsiZStackImage() override;

  const std::vector<std::unique_ptr<qixVsiPyramidImage>>& GetLayerImages() const { return m_layerImages; }
  // The layer whose PhysicalZ is nearest to z; the earlier on a tie.
  qixVsiPyramidImage& FindNearestLayer(std::int32_t z) const;
  // 1037 "No z-layers present" without layers.
  void CheckLayers() const;

  std::int32_t GetNoChannels() const override;
  std::uint64_t GetDataSize() const override;
  const qixString& GetClassName() const override;
  qixPixelFormatRanges GetCompatiblePixelFormats() const override;
  qixPixelFormat GetPixelFormat() const override;
  std::int32_t GetBitsPerChannel() const override;
  void ConvertTo(qixWritableImage& destination, const qixImageOptions& options) override;
  // Extended-focus codes go to the base; any other z to the nearest layer.
  void ScaleFromROIToROI(qixWritableImage& destination, const qixRect& sourceRect, const qixRect& destinationRect,
                         const qixImageOptions& options) override;
  // BackgroundColor: the layer nearest z = 0; otherwise the stack's own
  // value, else the first layer's.
  qixVariant GetMetadata(const qixMetadataKey& key, const qixImageOptions& options = qixEmptyOptions) override;
  void Close() override;
  void Resize(qixWritableImage& destination, const qixImageOptions& options) override;

 private:
  std::int32_t m_spacing;
  std::vector<std::unique_ptr<qixVsiPyramidImage>> m_layerImages;
};

// One level of one plane and channel, or null when no chunk has this
// channel, plane and level.
std::unique_ptr<qixVsiTiledImage> CreateVsiLevelImage(const qixVsiFrameFile& frameFile, const qixRect& frame,
                                                      float wavelength, std::int32_t channel, std::int32_t z,
                                                      std::int32_t level, std::int32_t bits,
                                                      std::shared_ptr<qixFileImage>& templateSlot);
