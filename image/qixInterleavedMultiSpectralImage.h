#pragma once
// qixInterleavedMultiSpectralImage: a fluorescence scan whose filter sets
// are stored as the colour channels of one image (channel 0, 1 and 2 in red,
// green, blue order, each the raw intensity of one filter set). It renders
// the source image and recolours every pixel of the drawn region: each
// filter set's intensity goes through a 256-entry table made from the
// options and is spread over the output components in the set's display
// colour, the contributions added with saturation at 255.
//
// Options per filter set k (plain names, no fallbacks): "subimage<k>"
// weight (float, 1), "subimagegamma<k>" (float, 1), "subimagelutmin<k>" and
// "subimagelutmax<k>" (integers, 0 and 255). Table entry j, in single
// precision: x = min((j - lo) / (hi - lo) x 255, 255); y = (max(x, 0) /
// 255)^(1 / gamma); entry = truncate(max(min(y x weight x 255, 255), 0)).
// Equal lo and hi make a threshold (from lo on, 255).
//
// Failures: SetSourceImage refuses more filter sets than the source has
// channels with qixException 8; rendering refuses samples wider than a byte
// with qixImageException 1028 "Unsupported bit-depth (%d)" and more than
// three filter sets with 1028 "Unsupported number of filter sets (%d)".
// Operations on an image without a source refuse through CheckOperation.
//
// Ownership and threads: the image owns its source from SetSourceImage on.
// Drawing reads the filter sets only, so regions may be drawn from several
// threads as far as the source allows.
#include "image/qixImage.h"

#include <memory>
#include <vector>

// One filter set of an interleaved scan, as the reader describes it. Only
// the name and the colour are read here.
struct qixFilterSet {
  qixString name;
  float red = 0.0f;  // display colour, 0 .. 1
  float green = 0.0f;
  float blue = 0.0f;
  std::int32_t exposureTime = 0;
  std::int32_t digitalGain = 0;
};

class qixInterleavedMultiSpectralImage final : public qixImage {
 public:
  // No source, no filter sets, not open.
  qixInterleavedMultiSpectralImage() = default;
  ~qixInterleavedMultiSpectralImage() override;

  // Deletes an earlier source, then takes this one (moved out of the
  // argument) with a copy of the filter sets; size and physical bounds are
  // the source's, qixImage.NoSubImages the number of filter sets. More
  // filter sets than source channels: qixException 8 "The number of
  // wavelengths provided (%d) is greater than the number of image channels
  // (%d)", and the source stays the caller's.
  void SetSourceImage(std::unique_ptr<qixImage>&& source, const std::vector<qixFilterSet>& filterSets);
  const std::vector<qixFilterSet>& GetFilterSets() const { return m_filterSets; }

  // Checked, then the source's.
  std::int32_t GetNoChannels() const override;
  qixPixelFormat GetPixelFormat() const override;
  std::int32_t GetBitsPerChannel() const override;
  // The source's (0 and none without a source).
  std::uint64_t GetDataSize() const override;
  qixPixelFormatRanges GetCompatiblePixelFormats() const override;
  const qixString& GetClassName() const override;
  // Converts nothing.
  void ConvertTo(qixWritableImage& destination, const qixImageOptions& options) override;
  // The source draws the region into a colour working image of the
  // destination, whose region is then recoloured (MixChannels).
  void ScaleFromROIToROI(qixWritableImage& destination, const qixRect& sourceRect, const qixRect& destinationRect,
                         const qixImageOptions& options) override;
  // "SubImage": that filter set's name (null outside them); FilterSetName:
  // the names joined ("A, B & C"); Exposure: the sets' exposure times
  // joined likewise; NoSubImages: the stored value; any other key: the
  // source's, without options.
  qixVariant GetMetadata(const qixMetadataKey& key, const qixImageOptions& options = qixEmptyOptions) override;
  // Deletes the source (the filter sets stay).
  void Close() override;

  // Recolours the rectangle (clipped to the image) of an 8-bit colour image
  // in place; see the top.
  void MixChannels(qixRawBufferImage& image, const qixRect& rect, const qixImageOptions& options) const;

 private:
  std::unique_ptr<qixImage> m_source;
  std::vector<qixFilterSet> m_filterSets;
};
