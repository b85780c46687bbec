#pragma once
// qixPyramidImage: one scene at several resolutions - level 0 at full
// resolution, each further level a reduced copy, in the order the reader
// gives (never sorted). To its users it is one image of level 0's size and
// physical bounds; a region rendered at a scale is drawn by the smallest
// level that still suffices (FindLevel), so that a huge slide can be shown
// zoomed out by reading only a small level.
//
// Ownership: the pyramid owns its levels and deletes them in Close and in
// its destructor. Levels are handed over as unique pointers: once a call
// that takes them has been made, none of them is the caller's any more,
// whether it succeeds or throws.
//
// Threads: levels are installed by the reader; afterwards rendering and
// metadata reads may run from several threads as far as the levels allow.
#include "image/qixImageLevels.h"
#include "image/qixZStackImage.h"

#include <memory>
#include <vector>

class qixPyramidImage : public virtual qixZStackImageBase, public qixImageLevels {
 public:
  using Levels = std::vector<std::unique_ptr<qixImage>>;

  // SetLevels(levels, true). Throws as SetLevels.
  explicit qixPyramidImage(Levels levels);
  ~qixPyramidImage() override;

  // Installs a new level list. With open set, the old levels are deleted
  // and the pyramid is marked initialised; without it, the old levels are
  // returned to the caller (who then owns them) and the initialised flag is
  // left as it is. Stores qixImage.PyramidRatio for two or more levels:
  // the mean of the rounded height and width ratios of levels 0 and 1.
  // Refused with qixImageException 8 "qixPyramidImage::SetLevels" for an
  // empty list, a null level or a level without pixels; a level 0 that is
  // not initialised fails in its GetPhysicalBounds (1029). All checks run
  // before anything changes: a refused call leaves the pyramid as it was
  // (and deletes the levels passed in).
  Levels SetLevels(Levels levels, bool open);
  // The level to render at the scale (output pixels per full-resolution
  // pixel; 1 or more counts as 1): FindLevel (image/qixImageLevels.h) of the
  // levels. Null only without levels.
  qixImage* FindLevel(float scale) const;
  const Levels& GetLevels() const { return m_levels; }
  std::vector<const qixImage*> GetLevelImages() const override;

  // Level 0's, or 3 without levels.
  std::int32_t GetNoChannels() const override;
  // The sum over all levels.
  std::uint64_t GetDataSize() const override;
  const qixString& GetClassName() const override;
  // Checked; level 0's. Without levels 1029.
  qixPixelFormatRanges GetCompatiblePixelFormats() const override;
  // Level 0's, or the default format without levels.
  qixPixelFormat GetPixelFormat() const override;
  // The largest of all levels, at least 8.
  std::int32_t GetBitsPerChannel() const override;
  // Renders the whole pyramid into a temporary raw image of its full size
  // (default format) and copies that into the destination; only for
  // pyramids small enough to hold whole (code 8 beyond the limits).
  void ConvertTo(qixWritableImage& destination, const qixImageOptions& options) override;
  // Clips both rectangles, picks FindLevel of the larger of the two scale
  // factors, maps the source rectangle into that level's pixels per axis by
  // the ratio of the level's size to level 0's (MapRectToLevel) and lets
  // the level draw. 1029 / 8 when
  // the pyramid / the destination is not initialised; 1029 without levels.
  void ScaleFromROIToROI(qixWritableImage& destination, const qixRect& sourceRect, const qixRect& destinationRect,
                         const qixImageOptions& options) override;
  // BackgroundColor: the smallest level's; UncompressedDataSize: the sum of
  // the levels'; otherwise the pyramid's own value, else level 0's.
  qixVariant GetMetadata(const qixMetadataKey& key, const qixImageOptions& options = qixEmptyOptions) override;
  // The pyramid's and every level's.
  void SetWavelength(float nanometres) override;
  // Deletes the levels; the size, bounds, metadata and initialised flag
  // stay (operations that need a level then refuse with 1029).
  void Close() override;
  // ScaleFromROIToROI from the pyramid's bounds to the destination's.
  void Resize(qixWritableImage& destination, const qixImageOptions& options) override;

 protected:
  // No levels, not initialised: for pyramids that install levels later.
  qixPyramidImage();

 private:
  // Level 0, or 1029 "<class>::<operation>" without levels.
  qixImage& RequireLevel(const char* operation) const;

  Levels m_levels;
};
