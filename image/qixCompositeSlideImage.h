#pragma once
// qixCompositeSlideImage: a slide's overview (macro) picture and its label
// picture joined into one: the macro on top and, below it, the label scaled
// to the macro's width (height truncate(label height x macro width / label
// width), in single precision). The label's place is recorded as the
// metadata LabelLeft/Top/Right/Bottom (0, macro height, macro width, macro
// height + label height) with LabelAngle 90. Readers store it as the
// slide's "SlideImage" meta image.
//
// Ownership: the macro image is owned; the label image is borrowed (the
// reader keeps it as its own "LabelImage") and must outlive this image.
// Threads: drawing only reads both pictures.
#include "image/qixImage.h"

#include <memory>

class qixCompositeSlideImage final : public virtual qixImage {
 public:
  // Open on return. A label without width or height is refused with
  // qixImageException 8 "qixCompositeSlideImage"; a joined height beyond
  // qixLimits with 1037. Both refusals leave the macro the caller's.
  qixCompositeSlideImage(qixImage* label, std::unique_ptr<qixImage>&& macro);
  ~qixCompositeSlideImage() override;

  // The macro's answers.
  std::int32_t GetNoChannels() const override;
  qixPixelFormatRanges GetCompatiblePixelFormats() const override;
  qixPixelFormat GetPixelFormat() const override;
  std::int32_t GetBitsPerChannel() const override;
  // The label's and the macro's together.
  std::uint64_t GetDataSize() const override;
  const qixString& GetClassName() const override;
  // Draws both pictures into the destination, which takes this image's size
  // and the label metadata. The options are not read.
  void ConvertTo(qixWritableImage& destination, const qixImageOptions& options) override;
  // Deletes the macro image.
  void Close() override;

  std::int32_t GetLabelHeight() const { return m_labelHeight; }

 private:
  qixImage& Macro(const char* operation) const;
  void StoreLabelPlace(qixImage& image) const;

  qixImage* m_label;
  std::unique_ptr<qixImage> m_macro;
  std::int32_t m_labelHeight = 0;
};
