#pragma once
// qixMrxsImage ("Mirax Image", extension "mrxs"): a 3DHISTECH MRXS slide -
// the ".mrxs" file beside a folder with "Slidedat.ini", the index file and
// the data files (see qixMrxsSlidedat.h and qixMrxsIndex.h).
//
// Opening reads the slide description and the index, opens every data file
// (their sizes are added up on the thread "Async File Size Reader", joined
// before the open returns: GetDataSize is their sum), builds one image per
// zoom level and stacks them into a qixPyramidImage - wrapped in a
// qixInterleavedMultiSpectralImage with the filter channels when the first
// level is a fluorescence level. The thumbnail and barcode, either of which
// may be missing, become "SlideImage" (a qixCompositeSlideImage of both, or
// the thumbnail alone) and "LabelImage" (the barcode).
//
// Drawing fills the destination region with the slide's background colour
// and draws the slide over it; a request smaller than the last level's
// scale is drawn at that scale into a temporary image and resized.
//
// Failures: the MRXS readers' errors end the open (the object is then
// destroyed and the exception passes on); operations before the open
// refuse with 1029, with 8 when the destination is not initialised.
// Ownership: the image owns its file, the slide description (and with it
// the data files), the tile cache (100 streams and 32 MiB of decoded
// tiles), every level's tiles and
// the images they depend on, and the slide image.
// Threads: after opening, regions may be drawn from several threads; only
// the tile cache is shared, under its own lock.
#include "formats/mrxs/qixJpegTileCache.h"
#include "formats/mrxs/qixMrxsIndex.h"
#include "formats/mrxs/qixMrxsSlidedat.h"
#include "image/qixFileImage.h"

#include <memory>
#include <vector>

class qixMrxsImage final : public virtual qixFileImage {
 public:
  // Takes the file and opens the slide. Throws the readers' errors.
  qixMrxsImage(std::unique_ptr<qixFile> file, const qixImageOptions& options);
  ~qixMrxsImage() override;

  // The image that answers pixel operations (pyramid or interleaved image).
  qixImage* GetSlideImage() const { return m_slide.get(); }
  qixImage* GetBaseLevel() const { return m_base; }
  qixImage* GetLastLevel() const { return m_last; }
  qixJpegTileCache& GetTileCache() const { return *m_cache; }
  std::size_t GetLevelCount() const { return m_levelOwned.size(); }

  const qixString& GetClassName() const override;
  qixString GetFormatName() const override { return "Mirax Image"; }
  std::int32_t GetNoChannels() const override;
  std::uint64_t GetDataSize() const override { return qixFileImage::GetDataSize(); }
  qixPixelFormatRanges GetCompatiblePixelFormats() const override;
  qixPixelFormat GetPixelFormat() const override;
  std::int32_t GetBitsPerChannel() const override;
  void ConvertTo(qixWritableImage& destination, const qixImageOptions& options) override;
  void ScaleFromROIToROI(qixWritableImage& destination, const qixRect& sourceRect, const qixRect& destinationRect,
                         const qixImageOptions& options) override;
  void Resize(qixWritableImage& destination, const qixImageOptions& options) override;
  qixVariant GetMetadata(const qixMetadataKey& key, const qixImageOptions& options = qixEmptyOptions) override;
  std::vector<qixChannelIntensities> GetChannelIntensities(const qixPoint& position,
                                                          const qixImageOptions& options) override;
  void Close() override;

 private:
  void Open();
  void AttachMetaImages(qixMrxsIndex& index);
  qixColor Background();
  void Release();

  qixMrxsSlidedat m_slidedat;
  std::unique_ptr<qixJpegTileCache> m_cache;
  std::vector<std::vector<qixMrxsJpegTile>> m_levelTiles;
  std::vector<std::unique_ptr<qixImage>> m_levelOwned;
  std::unique_ptr<qixImage> m_slide;
  qixImage* m_base = nullptr;
  qixImage* m_last = nullptr;
};

std::unique_ptr<qixFileImage> CreateMrxsImage(std::unique_ptr<qixFile> file, const qixImageOptions& options);
