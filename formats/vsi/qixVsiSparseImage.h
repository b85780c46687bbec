#pragma once
// VSI sparse images: every usable stack gives one z-stack image per channel
// of its frame file; the z-stack images of one filter-set name (names
// compared without case), whichever stack they come from, form one mosaic,
// a qixVsiSparseImage. The mosaics are the channels of the slide.
//
// Failures: qixImageException 1028 "No image data in stacks" when no stack
// gives an image; the errors of the image classes.
#include "formats/vsi/qixVsiDocument.h"
#include "image/qixSparseImage.h"

#include <memory>
#include <vector>

class qixVsiSparseImage final : public qixSparseImage {
 public:
  // The images in stack order, then channel order; placed by their own
  // physical bounds.
  explicit qixVsiSparseImage(Images images);

  // BackgroundColor: the first sub-image's; any other key the mosaic's.
  qixVariant GetMetadata(const qixMetadataKey& key, const qixImageOptions& options = qixEmptyOptions) override;
  // One rectangle per sub-image in the mosaic's pixel grid.
  std::vector<qixRect> GetSubRegions() const override;
};

// The z-stack images of one stack, one per channel of its frame file.
std::vector<std::unique_ptr<qixImage>> CreateVsiStackImages(const qixVsiStack& stack);
// The slide's mosaics in the order of their names (no case); the caller
// owns them.
std::vector<std::unique_ptr<qixVsiSparseImage>> CreateVsiSparseImages(const qixVsiDocument& document);
