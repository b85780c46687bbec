/*
 * Stacks a macro picture over a label stretched to the same width and presents the pair as one
 * image. The constructor works out the joined size once, and the format queries are passed on to
 * the macro through Macro(), which checks that it is still there. Pixels are joined only in
 * ConvertTo, which scales both pictures into a working image, so both must still exist when
 * drawing starts.
 */
#include "image/qixCompositeSlideImage.h"

#include "foundation/qixException.h"
#include "foundation/qixLimits.h"
#include "image/qixColorConversion.h"
#include "image/qixMetadataKeys.h"
#include "image/qixRawBufferImage.h"

namespace {

const qixString kCompositeSlideImageClassName = "qixCompositeSlideImage";

}  // namespace

qixCompositeSlideImage::qixCompositeSlideImage(qixImage* label, std::unique_ptr<qixImage>&& macro) : m_label(label)
{
  if (label == nullptr || !macro)
    throw qixImageException(8, kCompositeSlideImageClassName);
  const qixSize labelSize = label->GetRawPixelDimensions();
  const qixSize macroSize = macro->GetRawPixelDimensions();
  // The label's width is the divisor of the scale below, so an empty label has to be refused
  // first.
  if (labelSize.width < 1 || labelSize.height < 1)
    throw qixImageException(8, kCompositeSlideImageClassName);
  // A 400 x 300 label under a 1000 x 500 macro gives scale 2.5 and label height 750, so the joined
  // picture is 1000 x 1250.
  const float scale = static_cast<float>(macroSize.width) / static_cast<float>(labelSize.width);
  const float height = static_cast<float>(labelSize.height) * scale;
  // The float is compared before it is converted, so the cast never meets a value out of range;
  // the sum is then taken in 64 bits, where it cannot wrap.
  if (!(height < static_cast<float>(qixLimits::kMaxImageDimension)) ||
      macroSize.height + static_cast<std::int64_t>(height) > qixLimits::kMaxImageDimension)
    throw qixImageException(1037, kCompositeSlideImageClassName + ": the joined picture is too tall");
  m_labelHeight = static_cast<std::int32_t>(height);
  m_macro = std::move(macro);
  m_pixelWidth = macroSize.width;
  m_pixelHeight = macroSize.height + m_labelHeight;
  // Reads the width and both heights, so it has to follow their assignment.
  StoreLabelPlace(*this);
  m_initialised = true;
}

qixCompositeSlideImage::~qixCompositeSlideImage()
{
  m_macro.reset();
}

void qixCompositeSlideImage::Close()
{
  // The borrowed label pointer stays set, so GetDataSize afterwards counts the label alone.
  m_macro.reset();
  qixImage::Close();
}

qixImage& qixCompositeSlideImage::Macro(const char* operation) const
{
  // The dereference below relies on this check not returning once Close has deleted the macro.
  CheckOperation(operation, m_macro != nullptr);
  return *m_macro;
}

void qixCompositeSlideImage::StoreLabelPlace(qixImage& image) const
{
  const std::int32_t macroHeight = m_pixelHeight - m_labelHeight;
  image.SetMetadata(qixImageKeys::LabelLeft, qixVariant(std::int32_t{0}));
  image.SetMetadata(qixImageKeys::LabelTop, qixVariant(macroHeight));
  image.SetMetadata(qixImageKeys::LabelRight, qixVariant(m_pixelWidth));
  image.SetMetadata(qixImageKeys::LabelBottom, qixVariant(m_pixelHeight));
  image.SetMetadata(qixImageKeys::LabelAngle, qixVariant(std::int32_t{90}));
}

std::int32_t qixCompositeSlideImage::GetNoChannels() const
{
  return Macro("GetNoChannels").GetNoChannels();
}

qixPixelFormatRanges qixCompositeSlideImage::GetCompatiblePixelFormats() const
{
  return Macro("GetCompatiblePixelFormats").GetCompatiblePixelFormats();
}

qixPixelFormat qixCompositeSlideImage::GetPixelFormat() const
{
  return Macro("GetPixelFormat").GetPixelFormat();
}

std::int32_t qixCompositeSlideImage::GetBitsPerChannel() const
{
  return Macro("GetBitsPerChannel").GetBitsPerChannel();
}

std::uint64_t qixCompositeSlideImage::GetDataSize() const
{
  return (m_label ? m_label->GetDataSize() : 0) + (m_macro ? m_macro->GetDataSize() : 0);
}

const qixString& qixCompositeSlideImage::GetClassName() const
{
  return kCompositeSlideImageClassName;
}

void qixCompositeSlideImage::ConvertTo(qixWritableImage& destination, const qixImageOptions&)
{
  qixImage& macro = Macro("ConvertTo");
  const qixSize size = GetRawPixelDimensions();
  // The working image takes this image's size, so that a destination that
  // is not initialised yet (a file being written) receives the whole.
  auto context = destination.CreateColorConversion(macro.GetCompatiblePixelFormats(), GetBounds(),
                                                   GetColorProfile(qixEmptyOptions), size, qixEmptyOptions);
  qixRawBufferImage& working = context->GetImage();
  // A working image that already has pixels keeps its format; only an uninitialised one is given
  // the joined size and the default format.
  if (!working.IsInitialised())
    working.Init(size, qixPixelFormatDefault);
  const qixSize labelSize = m_label->GetRawPixelDimensions();
  const qixSize macroSize = macro.GetRawPixelDimensions();
  // The target height is the one fixed by the constructor, so the label fills exactly the rows
  // below the macro: rows 500 to 1249 in the 1000 x 1250 example.
  m_label->ScaleFromROIToROI(working, {0, 0, labelSize.width, labelSize.height},
                             {0, macroSize.height, macroSize.width, macroSize.height + m_labelHeight},
                             qixEmptyOptions);
  macro.ScaleFromROIToROI(working, {0, 0, macroSize.width, macroSize.height},
                          {0, 0, macroSize.width, macroSize.height}, qixEmptyOptions);
  StoreLabelPlace(working);
  context->Release();
}
