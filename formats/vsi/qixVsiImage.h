#pragma once
// qixVsiImage ("Olympus VSI", extension "vsi"): Olympus slides. The .vsi
// file is a small TIFF whose first directory may hold the macro picture;
// directly behind its 8-byte header lies the root property volume, whose
// field 2000 is the image collection (formats/vsi/qixVsiDocument.h). The
// pixels are in ETS frame files in the folder "_<base name>_" beside it
// (formats/vsi/qixVsiFrameFile.h).
//
// What the open builds: one channel per filter-set name (a mosaic of the
// z-stack images of that name, formats/vsi/qixVsiSparseImage.h), in name
// order; the focal planes of all channels as the slide's layers; with a
// kind-256 stack and a second TIFF directory, the first directory's image
// as SlideImage with its label rectangle (the left third, or the top third
// turned by 270 degrees for a portrait macro, which also turns the slide);
// Creator, CreationDateTime, Reference and NoSubImages.
//
// Failures: qixImageException 1037 "Image collection not present" and the
// errors of the VSI readers and the TIFF reader; a half-opened image is
// destroyed and the error passes on.
//
// Ownership and threads: the image owns its file, channels and meta
// images; filled by the thread that opens it, then only read.
#include "image/qixFileImage.h"
#include "image/qixMultiSpectralImage.h"
#include "image/qixTileCache.h"

#include <memory>

class qixVsiImage final : public qixFileImage, public qixMultiSpectralImage {
 public:
  explicit qixVsiImage(std::unique_ptr<qixFile> file);
  ~qixVsiImage() override;

  const qixString& GetClassName() const override;
  qixString GetFormatName() const override { return "Olympus VSI"; }
  // The frame files' bytes plus the .vsi file's.
  std::uint64_t GetDataSize() const override;
  void ConvertTo(qixWritableImage& destination, const qixImageOptions& options) override;
  // Deletes the channels, then closes the file image.
  void Close() override;
  void Resize(qixWritableImage& destination, const qixImageOptions& options) override;
  // The slide's own CreationDateTime (the channels carry none, so the
  // merged answer would drop it); every other key merged over the channels.
  qixVariant GetMetadata(const qixMetadataKey& key, const qixImageOptions& options = qixEmptyOptions) override;
  // Checked; the first channel's sub-regions.
  std::vector<qixRect> GetSubRegions() const override;
  // The cache of decoded tiles the levels of every channel share (the
  // JPEG 2000 tiles of the frame files); its entries go with the channels.
  const std::shared_ptr<qixTileCache>& GetTileCache() const { return m_tileCache; }

 private:
  void Open();
  void AttachMacro(std::unique_ptr<qixImage> macro);

  std::shared_ptr<qixTileCache> m_tileCache;
};

// The format registry's create function.
std::unique_ptr<qixFileImage> CreateVsiImage(std::unique_ptr<qixFile> file, const qixImageOptions& options);
