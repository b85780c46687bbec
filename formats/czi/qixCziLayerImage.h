#pragma once
// qixCziLayerImage: one focal plane of a CZI file, built from that plane's
// part of the sub-block directory (scene -> channel -> scale -> mosaic index
// -> entries). Per scene it builds the coverage mask (from the first
// channel's full-resolution tiles), per channel a pyramid whose levels are
// mosaics (qixCziLevelImage) of sub-block images, and the scene image that
// combines the channels. The layer itself is a mosaic of its scenes, placed
// at their physical bounds.
//
// Placement: a tile of start (x, y) and size (w, h) covers (x px, y py) to
// ((x + w) px, (y + h) py) nanometres, px and py being the pixel size. Every
// level of a channel has the channel's physical bounds; its pixel size is
// the full size / its scale, the full size being the coarsest level's size
// times its scale (rounded half away from zero).
//
// Failures (qixImageException, the open ends): the sub-block image's 1028
// for an unsupported pixel type; 1037 for a tile without a positive size or
// stored size, a stored size beyond qixLimits, or a placement beyond the
// 32-bit nanometre range; 1037 from the mask for a scene of too many rows.
// A tile whose channel has no record uses a default record (no name, no
// wavelength, transmitted light). A scene whose first channel has no
// full-resolution tile is drawn without a mask (all covered).
//
// Ownership: the layer owns the scenes (and through them everything below);
// it copies the channel records, which the tiles point into. Threads: built
// by the opening thread; afterwards only read, the background cache written
// whole under the image's lock.
#include "files/qixFile.h"
#include "formats/czi/qixCziDirectory.h"
#include "formats/czi/qixCziMetadata.h"
#include "image/qixSparseImage.h"

#include <memory>
#include <vector>

// One pyramid level of a CZI channel: a plain mosaic of sub-blocks whose
// background colour the reader may preset once the slide's is known.
class qixCziLevelImage final : public qixSparseImage {
 public:
  qixCziLevelImage(Placements placements, const qixSize& pixelDimensions);
  void PresetBackground(const qixColor& colour);
};

class qixCziLayerImage final : public qixSparseImage {
 public:
  struct Settings {
    std::int32_t z = 0;
    std::int32_t fileBits = -1;     // file-wide bits per channel, -1 when not given
    float defaultGamma = 1.0f;      // set as DefaultGamma on every scene
    std::int32_t pixelWidthNm = 0;  // nanometres per pixel, above 0
    std::int32_t pixelHeightNm = 0;
  };

  // file is borrowed and must outlive the layer; every level built is
  // appended to levels (borrowed pointers, owned by the layer).
  qixCziLayerImage(const CziSceneMap& scenes, qixFile* file, const Settings& settings,
                   const std::vector<CziChannelInfo>& channels, std::vector<qixCziLevelImage*>& levels);
  ~qixCziLayerImage() override;

  std::uint64_t GetDataSize() const override;
  const qixString& GetClassName() const override;
  qixPixelFormat GetPixelFormat() const override;
  std::int32_t GetBitsPerChannel() const override;
  // BackgroundColor: computed once (the mean of the scenes'); NoSubImages:
  // the first scene's when the layer's IlluminationMode is set and not 0,
  // else null; other keys the mosaic's, else the image base's.
  qixVariant GetMetadata(const qixMetadataKey& key, const qixImageOptions& options = qixEmptyOptions) override;
  // The mean of the scenes' background colours at 8 bits (remainders
  // dropped); black without scenes.
  qixColor CalculateBackground(const qixImageOptions& options) override;

 private:
  std::unique_ptr<qixImage> BuildChannel(const CziScaleMap& scales, qixFile* file, const Settings& settings,
                                         std::vector<qixCziLevelImage*>& levels, qixRect& pixelBounds);

  // The tiles point into these; never resized after construction.
  std::vector<CziChannelInfo> m_channels;
  CziChannelInfo m_defaultChannel;
};
