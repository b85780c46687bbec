#pragma once
// qixSparseImage: a mosaic of images placed side by side, or overlapping, in
// one physical coordinate space (nanometres). Each sub-image keeps its own
// pixel size; the mosaic's physical bounds are the union of the placements
// and its pixel size is the finest among them. Drawing a region fills it
// with the mosaic's background colour and lets every sub-image that
// overlaps the region draw the same physical window from its own
// resolution, so the pieces line up.
//
// A reader either hands the constructor opened images, each placed by its
// own physical bounds, or lays them out itself and installs the placements
// with SetPlacements (once per object). Derived mosaics (the case view, the
// layer and sparse images of other vendors' readers) reuse the drawing,
// option mapping and metadata rules and may override GetMetadata,
// CalculateBackground and GetSubRegions.
//
// Fluorescence channels: the channels of the sub-images are merged by
// filter-set name; options numbered by channel ("subimagegamma1") are
// renamed by channel name ("subimagegamma(FITC)") for the sub-images, and
// "zindex" becomes the "physicalz" of the merged layer list.
//
// Ownership: the mosaic owns every sub-image and deletes them in Close and
// in its destructor. Images are handed over as unique pointers: once a call
// that takes them has been made, none is the caller's any more, whether it
// succeeds or throws (a refused set-up deletes them).
//
// Threads: no lock of its own. After set-up the lists are only read, so
// drawing and metadata reads may run on several threads as far as the
// sub-images allow; the background-colour cache is written under the
// image's lock.
#include "image/qixZStackImageBase.h"

#include <cstddef>
#include <memory>
#include <vector>

class qixSparseImage : public virtual qixZStackImageBase {
 public:
  struct Placement {
    std::unique_ptr<qixImage> image;
    qixRect rectangle;          // nanometres, right and bottom exclusive
    double nmPerPixelX = 0.0;   // filled by SetPlacements
    double nmPerPixelY = 0.0;
  };
  using Images = std::vector<std::unique_ptr<qixImage>>;
  using Placements = std::vector<Placement>;

  // A search cell of the grid over the physical bounds and the indices of
  // the placements that overlap it, in placement order.
  struct GridCell {
    qixRect rectangle;
    std::vector<std::size_t> placements;
  };

  struct Channel {
    qixString displayName;     // the filter-set name, or name-bits when two differ in depth
    qixString filterSetName;   // "[Brightfield]" when an empty name had to be told apart
    qixImage* image = nullptr; // the placement's image holding the channel (not owned here)
    std::int32_t subImage = 0; // the channel's index inside that image
  };

  // Each image placed at its own physical bounds; SetSubImages.
  qixSparseImage(Images images, const qixSize& pixelDimensions);
  ~qixSparseImage() override;

  // Places each image at its GetPhysicalBounds (which checks that it is
  // initialised), then SetPlacements. Throws as SetPlacements.
  void SetSubImages(Images images, const qixSize& pixelDimensions);
  // The set-up: fills the placements' pixel sizes, the finest pixel size,
  // the lens, the bounds, the merged layer and channel lists and the search
  // grid, and marks the mosaic initialised. A pixelDimensions of {0, 0}
  // computes the size from the bounds and the finest pixel size; any other
  // value is used unchanged. Refused before anything changes:
  // qixImageException 8 "qixSparseImage::SetPlacements" for an empty list,
  // a null image or an image without pixels; 8 "all images in a case view
  // must contain physical size data" for a rectangle without area; 1037 for
  // a computed size beyond 32 bits or an image claiming more than
  // kMaxChannelsPerImage channels. Exceptions of the sub-images' metadata
  // pass on.
  void SetPlacements(Placements placements, const qixSize& pixelDimensions);

  // The most channels (qixImage.NoSubImages) one sub-image may report.
  static constexpr std::int32_t kMaxChannelsPerImage = 4096;

  const Placements& GetPlacements() const { return m_placements; }
  const std::vector<GridCell>& GetGrid() const { return m_grid; }
  const std::vector<Channel>& GetChannels() const { return m_channels; }
  double GetFinestNmPerPixelX() const { return m_finestX; }
  double GetFinestNmPerPixelY() const { return m_finestY; }

  // The first sub-image's channel count, format and compatible formats
  // (the last checked).
  std::int32_t GetNoChannels() const override;
  std::uint64_t GetDataSize() const override;
  const qixString& GetClassName() const override;
  qixPixelFormatRanges GetCompatiblePixelFormats() const override;
  qixPixelFormat GetPixelFormat() const override;
  // The largest of the sub-images', at least 8.
  std::int32_t GetBitsPerChannel() const override;
  // The whole mosaic into the destination's bounds, with mapped options.
  void ConvertTo(qixWritableImage& destination, const qixImageOptions& options) override;
  void Resize(qixWritableImage& destination, const qixImageOptions& options) override;
  // Fills the destination rectangle with the background colour and lets
  // every overlapping sub-image draw the physical window of the source
  // rectangle; a sub-image drawn later covers earlier ones (placements are
  // drawn at their first encounter in the column-major walk of the grid).
  void ScaleFromROIToROI(qixWritableImage& destination, const qixRect& sourceRect, const qixRect& destinationRect,
                         const qixImageOptions& options) override;
  qixVariant GetMetadata(const qixMetadataKey& key, const qixImageOptions& options = qixEmptyOptions) override;
  // The per-channel median of the sub-images' background colours.
  qixColor CalculateBackground(const qixImageOptions& options) override;
  // Deletes the sub-images and empties the placements, grid and channels;
  // then the z-stack close (the mosaic is not initialised any more).
  void Close() override;

  // The options for the sub-images: "zindex" becomes "physicalz" (unless
  // that is given) and is removed; channel-numbered options are renamed by
  // the channel's display name. Throws qixException 9 for a number that is
  // not a 32-bit integer.
  qixImageOptions MapSubImageOptions(const qixImageOptions& options) const;
  // The key's value for the channel named by its "SubImage" attribute, from
  // the image holding the channel; null for an index outside the channels.
  qixVariant GetSubImageMetadata(const qixMetadataKey& key);
  // The sub-images' set values as texts, joined ("A, B & C"); null for none.
  qixVariant JoinSubImageMetadata(const qixMetadataKey& key, const qixImageOptions& options);
  // The first sub-image's value when all agree, else the default.
  qixVariant GetCommonSubImageMetadata(const qixMetadataKey& key, const qixVariant& fallback,
                                       const qixImageOptions& options);

 protected:
  // Not initialised, no placements: for mosaics that call SetPlacements.
  qixSparseImage();

 private:
  void AddChannel(qixImage& image, std::int32_t subImage);
  void BuildGrid();
  // Cells that hold the window, as column and row index ranges.
  bool GridRange(const qixRect& window, std::size_t& firstColumn, std::size_t& lastColumn, std::size_t& firstRow,
                 std::size_t& lastRow) const;

  Placements m_placements;
  std::vector<GridCell> m_grid;  // column-major: index = column x rows + row
  std::int64_t m_cellWidth = 0;
  std::int64_t m_cellHeight = 0;
  std::size_t m_gridColumns = 0;
  std::size_t m_gridRows = 0;
  double m_finestX = 2147483647.0;
  double m_finestY = 2147483647.0;
  float m_lens = 0.0f;
  std::vector<Channel> m_channels;
};
