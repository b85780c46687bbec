#pragma once
// qixQixiImage ("Ostrel Digital Pathology Image", extension "qixi"): the
// maker's single-file slide format. One little-endian TIFF or BigTIFF file
// whose directories are the levels and focal planes of the scan, the macro
// image and the blob map, each marked by its lens (private tag 65421):
//   lens >= 0  a level (pyramid level or focal plane; PhysicalZ, tag 65424,
//              0 when absent, names its plane);
//   lens -1    the macro image, stored as meta image "SlideImage" with the
//              label rectangle its left third; the label image is cut from
//              it unless LabelObscured;
//   lens -2    the blob map ("BlobMap");
//   no lens or another negative lens: not part of the image.
// The main image is the level of the largest lens, of those the one nearest
// plane 0 (the first on a tie). PyramidRatio = main lens / the largest
// smaller positive lens.
//
// Pixel requests choose a level (ChooseImage): wanted lens = main lens x
// min(1, scale); of the levels with a lens not below it the smallest lens,
// and of equal lenses the plane nearest the requested z. Extended-focus
// selections of "zindex" go to the z-stack base.
//
// Open options: "defaultcolorprofilemicro", "defaultcolorprofilemacro"
// (built-in profiles for directories without embedded or model profile;
// an unknown name throws qixImageException 8 "color profile: <name>"),
// "usegammaprofiles", "defaultcolorprofilelabel" (the label's profile).
//
// Failures: the TIFF reader's errors end the open; no level throws 1037 with
// the file's name. Operations before the open completes refuse with 1029.
//
// Ownership and threads: the image owns its file, levels and meta images;
// the levels read regions of the file. Opened by one thread, then read-only
// apart from the levels' lazy caches and the focus points.
#include "formats/qixi/qixVeltraneTiffImage.h"
#include "image/qixImageLevels.h"
#include "image/qixZStackImage.h"

#include <memory>
#include <vector>

class qixQixiImage final : public virtual qixVeltraneTiffImage,
                           public virtual qixZStackImageBase,
                           public qixImageLevels {
 public:
  // Takes the file and opens it; throws as above.
  qixQixiImage(std::unique_ptr<qixFile> file, const qixImageOptions& options);
  ~qixQixiImage() override;

  // The level for the scale (1 = full resolution) and physical z, or null.
  qixImage* ChooseImage(double scale, std::int32_t z) const;
  const std::vector<std::unique_ptr<qixImage>>& GetLevels() const { return m_levels; }
  std::vector<const qixImage*> GetLevelImages() const override;
  qixImage* GetMainImage() const { return m_main; }

  const qixString& GetClassName() const override;
  qixString GetFormatName() const override;
  std::int32_t GetNoChannels() const override;
  qixPixelFormat GetPixelFormat() const override;
  qixPixelFormatRanges GetCompatiblePixelFormats() const override;
  // The largest of all levels, at least 8.
  std::int32_t GetBitsPerChannel() const override;
  std::uint64_t GetDataSize() const override { return qixFileImage::GetDataSize(); }
  void ConvertTo(qixWritableImage& destination, const qixImageOptions& options) override;
  void Resize(qixWritableImage& destination, const qixImageOptions& options) override;
  // sourceRect in main-image pixels.
  void ScaleFromROIToROI(qixWritableImage& destination, const qixRect& sourceRect, const qixRect& destinationRect,
                         const qixImageOptions& options) override;
  // FocusPoint from the file; BackgroundColor of the lowest level nearest
  // plane 0; UncompressedDataSize summed over the levels; PyramidRatio and
  // DataSize the image's own; anything else the image's own value, else the
  // main image's.
  qixVariant GetMetadata(const qixMetadataKey& key, const qixImageOptions& options = qixEmptyOptions) override;
  // Destroys the levels, then closes the z-stack and file parts.
  void Close() override;

 private:
  void Open(const qixImageOptions& options);
  qixImage& Main(const char* operation) const;

  std::vector<std::unique_ptr<qixImage>> m_levels;
  qixImage* m_main = nullptr;
};

std::unique_ptr<qixFileImage> CreateQixiImage(std::unique_ptr<qixFile> file, const qixImageOptions& options);
