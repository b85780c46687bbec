/*
 * Draws a slide, or its macro or label picture, as a small three-channel BGR image for a given
 * box. The source is scaled first, gamma is corrected on the slide's scaled copy only, and the
 * copy is then turned and last mirrored. The turn angle is settled before scaling because the
 * fitted size depends on it. When the wanted associated picture is absent, the slide itself is
 * drawn at its own angle.
 */
#include "shellex/qixThumbnailRenderer.h"

#include "image/qixLut.h"
#include "image/qixMetadataKeys.h"

#include <cmath>

namespace {

const qixPixelFormat kBitmapFormat{8, 3, qixPixelFormat::PackingBytes, 4, qixPixelFormat::ModelBGR};

std::unique_ptr<qixRawBufferImage> ScaledInto(qixImage& picture, const qixSize& size)
{
  auto working = std::make_unique<qixRawBufferImage>(size, kBitmapFormat);
  picture.Resize(*working, qixEmptyOptions);
  return working;
}

void CorrectGamma(qixRawBufferImage& working, float gamma)
{
  if (working.GetColorProfile() || gamma == 0.0f || gamma == 1.0f)
    return;
  qixLutSettings settings;
  settings.gamma = gamma;
  const qixLut lut(settings);
  working.ApplyLuts(lut);
}

// The turned copy; corners that no source pixel reaches are white, whatever
// the working image's own background would be.
std::unique_ptr<qixRawBufferImage> Turned(qixRawBufferImage& working, int angle)
{
  // Null tells the caller to keep its working image; 360 and -360 count as no turn, like 0.
  if (angle % 360 == 0)
    return nullptr;
  const qixSize turnedSize = RotatedBoundingSize(working.GetRawPixelDimensions(), angle);
  auto turned = std::make_unique<qixRawBufferImage>(turnedSize, kBitmapFormat);
  constexpr std::uint32_t kWhite = 0x00FFFFFF;
  turned->Cls(qixColor(kWhite));
  working.SetMetadata(qixImageKeys::BackgroundColor, qixVariant(static_cast<std::int64_t>(kWhite)));
  working.Rotate(*turned, angle, qixEmptyOptions);
  return turned;
}

void MirrorLeftToRight(qixRawBufferImage& working)
{
  working.CheckOperation("Mirror", true);
  const qixSize size = working.GetRawPixelDimensions();
  working.GetIppInterface().Flip(working.GetBuffer().GetData(), working.GetRowStep(), {size.width, size.height}, 1);
}

}  // namespace

qixThumbnailPicture ThumbnailPictureOfType(const qixString& type)
{
  if (CompareNoCase(type, "macro") == 0)
    return qixThumbnailPicture::Macro;
  if (CompareNoCase(type, "label") == 0)
    return qixThumbnailPicture::Label;
  return qixThumbnailPicture::Slide;
}

int SlideTurnAngle(float viewingAngle)
{
  const float quarters = viewingAngle / 90.0f;
  // Half a quarter is added away from zero and the cast below truncates: 45 gives 1.0 and so -90,
  // 44 gives about 0.99 and so 0, -100 gives about -1.61 and so 90.
  const double rounded = quarters > 0 ? static_cast<double>(quarters) + 0.5 : static_cast<double>(quarters) - 0.5;
  if (!(std::fabs(rounded) < 1e6))  // NaN or beyond any sensible angle: no turn
    return 0;
  return -90 * static_cast<int>(rounded);
}

std::unique_ptr<qixRawBufferImage> RenderThumbnail(qixImage& slide, const qixSize& box, const qixString& type,
                                                   const std::function<int()>& rotation)
{
  std::unique_ptr<qixRawBufferImage> working;
  int angle = 0;
  const qixThumbnailPicture picture = ThumbnailPictureOfType(type);
  if (picture != qixThumbnailPicture::Slide) {
    // Asked before the lookup, so the callback runs even if the slide lacks the picture; its
    // answer is then dropped.
    const int turn = rotation();
    qixImage* associated =
        slide.GetMetaImage(picture == qixThumbnailPicture::Macro ? qixImageKeys::SlideImage : qixImageKeys::LabelImage);
    if (associated != nullptr) {
      angle = turn;
      working = ScaledInto(*associated, FitRotatedSize(associated->GetRawPixelDimensions(), box, angle));
    }
  }
  if (!working) {
    angle = SlideTurnAngle(slide.GetMetadata(qixImageKeys::DefaultViewingAngle).GetFloat());
    const float gamma = slide.GetMetadata(qixImageKeys::DefaultGamma);
    working = ScaledInto(slide, FitRotatedSize(slide.GetRawPixelDimensions(), box, angle));
    CorrectGamma(*working, gamma);
  }
  if (auto turned = Turned(*working, angle))
    working = std::move(turned);
  // Read from the slide whichever picture was drawn, and applied after the turn: for quarter turns
  // the reverse order would give another picture.
  if (slide.GetMetadata(qixImageKeys::DefaultMirror).GetBool())
    MirrorLeftToRight(*working);
  return working;
}
