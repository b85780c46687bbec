#pragma once
// qixMultiSpectralImage: several channel images of one slide (fluorescence
// channels, a brightfield image, or both) shown as one colour image. Each
// channel is an image of its own (often a pyramid). A region is drawn by
// rendering every active channel, mapping it through a look-up table made
// from the caller's options, and combining: brightfield channels with each
// other and fluorescence channels with each other by the per-pixel maximum,
// fluorescence over brightfield by an overlay blend. Channels colour
// themselves from their wavelength or a pseudo-colour option.
//
// A channel is brightfield when its qixImage.IlluminationMode is 0, 12 or
// 16 (IsBrightfieldIllumination); any other mode is fluorescence.
//
// Options per channel i (each looked up as "<name><i>", then
// "<name>(<filter set>)", then "<name>(<filter set>-<bits>)" with
// "[Brightfield]" for an empty filter-set name):
//   "subimage"            weight, float, default 1; 0 switches it off
//   "subimagegamma"       gamma of its table, default 1
//   "subimagelutmin/max"  input window, integers, default 0 .. 2^bits - 1
//   "subimagepseudocolor" passed on as the channel's "pseudocolor"
//   "subimagewavelength"  passed on as the channel's "wavelength"
// A window with equal ends is a threshold: values from the low end on give
// the full output.
//
// "SubImage" (an option of GetColorProfile, an attribute of metadata and
// meta-image keys) addresses one channel by index.
//
// Ownership: the composite owns its channels and deletes them in
// ClearSubImages (its Close) and in its destructor. Threads: after set-up
// the channels are only read, so regions may be drawn from several threads
// as far as the channels allow; each call uses its own working images.
#include "image/qixZStackImage.h"

#include <memory>
#include <vector>

class qixMultiSpectralImage : public virtual qixZStackImageBase {
 public:
  using SubImages = std::vector<std::unique_ptr<qixImage>>;

  // Empty, not open.
  qixMultiSpectralImage() = default;
  ~qixMultiSpectralImage() override;

  // Installs the channels in order and opens the composite: null entries
  // are skipped; the layers of channels that are z-stacks join the
  // composite's layers; the size is the first channel's raw size and the
  // physical bounds its GetPhysicalBounds; qixImage.NoSubImages is stored.
  // A list without any image is refused with qixImageException 8 "sub
  // images is empty". The images are the composite's from the call on,
  // whether it succeeds or throws.
  void SetSubImages(SubImages images);
  // Deletes every channel and empties the list.
  void ClearSubImages();
  std::size_t GetSubImageCount() const { return m_subImages.size(); }
  qixImage& GetSubImage(std::size_t index) const { return *m_subImages.at(index); }

  std::int32_t GetNoChannels() const override { return 3; }
  // The sum of the channels' data sizes.
  std::uint64_t GetDataSize() const override;
  const qixString& GetClassName() const override;
  // The first channel's (unchanged).
  qixPixelFormatRanges GetCompatiblePixelFormats() const override;
  // Checked: the first channel's format with GetBitsPerChannel bits, three
  // channels, blue first.
  qixPixelFormat GetPixelFormat() const override;
  // Checked: the largest of the channels', at least 8.
  std::int32_t GetBitsPerChannel() const override;
  // With a "SubImage" attribute, that channel's meta image for the key
  // without it (null outside the channels); else the composite's own, then
  // the first channel's.
  qixImage* GetMetaImage(const qixMetadataKey& key, const qixImageOptions& options = qixEmptyOptions) override;
  // The first channel's conversion (unchanged).
  void ConvertTo(qixWritableImage& destination, const qixImageOptions& options) override;
  // Renders and combines the active channels (see the top). 1029 when the
  // composite is not open, 8 when the destination is not; the channels'
  // errors pass on and the working images are released.
  void ScaleFromROIToROI(qixWritableImage& destination, const qixRect& sourceRect, const qixRect& destinationRect,
                         const qixImageOptions& options) override;
  // Merged metadata: per-channel keys by "SubImage"; ScanInfo when all agree;
  // the earliest CreationDateTime; the blended BackgroundColor of the active
  // channels; filter-set names, exposures and gains joined ("A, B & C");
  // summed UncompressedDataSize; times (LutRed/Green/Blue, FocusTime,
  // WriteTime: the common value, else the sum; ScanTime: always the sum);
  // else the composite's own value, then the first channel's.
  qixVariant GetMetadata(const qixMetadataKey& key, const qixImageOptions& options = qixEmptyOptions) override;
  // ClearSubImages.
  void Close() override;
  // Every active channel resized into the destination and combined as in
  // ScaleFromROIToROI, without offsets or per-channel colour options.
  void Resize(qixWritableImage& destination, const qixImageOptions& options) override;
  std::vector<qixImage*> GetSubImages() override;
  // With "SubImage", that channel's profile (qixImageException 8 "subimage
  // index out of range" outside the channels); else the composite's own,
  // then the first channel's.
  qixColorProfilePtr GetColorProfile(const qixImageOptions& options = qixEmptyOptions) const override;
  // The entries of each channel whose "subimage" option is given and not 0,
  // named by the channel's filter-set name and numbered by its index.
  std::vector<qixChannelIntensities> GetChannelIntensities(const qixPoint& position,
                                                          const qixImageOptions& options) override;

  // The channel's value of an option (see the top) in text, float or
  // integer form; false with the default when no form is set.
  bool FindChannelOption(std::size_t channel, const char* name, const qixString& fallback,
                         const qixImageOptions& options, qixString& value) const;
  bool FindChannelOption(std::size_t channel, const char* name, float fallback, const qixImageOptions& options,
                         float& value) const;
  bool FindChannelOption(std::size_t channel, const char* name, std::int32_t fallback,
                         const qixImageOptions& options, std::int32_t& value) const;
  // Sets or removes "pseudocolor" and "wavelength" of the channel options
  // from the channel's "subimagepseudocolor" and "subimagewavelength".
  void SetChannelRenderOptions(std::size_t channel, const qixImageOptions& options,
                               qixImageOptions& channelOptions) const;

 private:
  struct ChannelPlan;
  std::vector<ChannelPlan> PlanChannels(const qixImageOptions& options, bool* anyBrightfield,
                                        bool* anyFluorescence) const;
  bool IsPassthrough(const std::vector<ChannelPlan>& plans) const;
  qixVariant BlendBackgroundColours(const qixImageOptions& options);
  qixVariant SumOrCommonTime(const qixMetadataKey& key, const qixImageOptions& options);
  qixVariant JoinChannelTexts(const qixMetadataKey& key);

  SubImages m_subImages;
};
