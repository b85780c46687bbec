/*
 * Draws a thumbnail in one pass over a white working image: pick the picture, scale it, correct
 * it, turn it, then mirror it. RenderThumbnail runs the whole chain, and its steps can also be
 * called singly. The angle is settled before scaling, because the scaled size is chosen so that
 * the turned box fits the requested one. Scaling and turning each fill a new image, while gamma,
 * blanking and mirroring change the working image in place.
 */
#include "image/qixThumbnailRenderer.h"

#include "image/qixLut.h"
#include "image/qixMetadataKeys.h"

#include <algorithm>
#include <cmath>

namespace {

// Rows are padded to 4 bytes: a row 5 pixels wide holds 15 bytes and takes 16.
const qixPixelFormat kBitmapFormat{8, 3, qixPixelFormat::PackingBytes, 4, qixPixelFormat::ModelBGR};

constexpr std::uint32_t kWhite = 0x00FFFFFF;

// A new working image, white: pixels that a reader's scaling leaves
// unwritten (edges of partly covered tiles) show white, never leftover
// memory.
std::unique_ptr<qixRawBufferImage> WhiteImage(const qixSize& size)
{
  auto working = std::make_unique<qixRawBufferImage>(size, kBitmapFormat);
  working->Cls(qixColor(kWhite));
  return working;
}

std::unique_ptr<qixRawBufferImage> ScaledInto(qixImage& picture, const qixSize& size)
{
  return ThumbnailScaledInto(picture, size, qixEmptyOptions);
}

// The part of an overview that a macro thumbnail shows. Readers that keep
// the label inside the overview mark it with LabelLeft/Top/Right/Bottom; a
// label strip along an edge is cut off, and any other label rectangle is
// returned in `blank` to be painted over, so that a label (often a
// patient's name) is shown only when it is asked for.
qixRect MacroPart(qixImage& overview, qixRect& blank)
{
  // Clamping to the picture lets the edge tests below compare exactly. In a 1000 x 400 overview, a
  // label of 0, 0, 300, 450 is clamped to a height of 400, counts as a full-height strip on the
  // left and leaves 300, 0, 1000, 400.
  const qixSize size = overview.GetRawPixelDimensions();
  const qixRect whole{0, 0, size.width, size.height};
  blank = {};
  const qixRect label{
      std::max(0, static_cast<int>(overview.GetMetadata(qixImageKeys::LabelLeft))),
      std::max(0, static_cast<int>(overview.GetMetadata(qixImageKeys::LabelTop))),
      std::min(size.width, static_cast<int>(overview.GetMetadata(qixImageKeys::LabelRight))),
      std::min(size.height, static_cast<int>(overview.GetMetadata(qixImageKeys::LabelBottom)))};
  // An empty or reversed rectangle counts as no label, and blank stays empty.
  if (label.right <= label.left || label.bottom <= label.top)
    return whole;
  const bool fullHeight = label.top == 0 && label.bottom == size.height;
  const bool fullWidth = label.left == 0 && label.right == size.width;
  if (fullHeight && label.left == 0 && label.right < size.width)
    return {label.right, 0, size.width, size.height};
  if (fullHeight && label.right == size.width && label.left > 0)
    return {0, 0, label.left, size.height};
  if (fullWidth && label.top == 0 && label.bottom < size.height)
    return {0, label.bottom, size.width, size.height};
  if (fullWidth && label.bottom == size.height && label.top > 0)
    return {0, 0, size.width, label.top};
  // A label covering the whole picture also ends here, since the strict comparisons above refuse a
  // cut that would leave nothing.
  blank = label;
  return whole;
}

std::unique_ptr<qixRawBufferImage> MacroInto(qixImage& overview, const qixSize& box, int angle)
{
  qixRect blank;
  const qixRect part = MacroPart(overview, blank);
  const qixSize partSize{part.right - part.left, part.bottom - part.top};
  const qixSize size = FitRotatedSize(partSize, box, angle);
  auto working = WhiteImage(size);
  overview.ScaleFromROIToROI(*working, part, {0, 0, size.width, size.height}, qixEmptyOptions);
  // A non-empty blank means that part is the whole overview, so its coordinates need scaling but
  // no offset.
  if (blank.right > blank.left) {
    const double sx = static_cast<double>(size.width) / partSize.width;
    const double sy = static_cast<double>(size.height) / partSize.height;
    // Rounded outwards so that no partly covered label pixel survives: at a scale of 0.25, columns
    // 101 to 203 become 25 to 51.
    const qixRect scaled{static_cast<int>(std::floor(blank.left * sx)), static_cast<int>(std::floor(blank.top * sy)),
                         std::min(size.width, static_cast<int>(std::ceil(blank.right * sx))),
                         std::min(size.height, static_cast<int>(std::ceil(blank.bottom * sy)))};
    working->Cls(qixColor(kWhite), scaled);
  }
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

}  // namespace

std::unique_ptr<qixRawBufferImage> ThumbnailMacroInto(qixImage& overview, const qixSize& box)
{
  // Angle 0 fits the picture unturned; a caller that turns it afterwards gets a box fitted for the
  // upright picture.
  return MacroInto(overview, box, 0);
}

std::unique_ptr<qixRawBufferImage> ThumbnailScaledInto(qixImage& picture, const qixSize& size,
                                                       const qixImageOptions& options)
{
  auto working = WhiteImage(size);
  picture.Resize(*working, options);
  return working;
}

// Corners that no source pixel reaches are white, whatever the working
// image's own background would be.
std::unique_ptr<qixRawBufferImage> ThumbnailTurned(qixRawBufferImage& working, int angle)
{
  // Null tells the caller to keep using the image it already has.
  if (angle % 360 == 0)
    return nullptr;
  const qixSize turnedSize = RotatedBoundingSize(working.GetRawPixelDimensions(), angle);
  auto turned = WhiteImage(turnedSize);
  // Set before Rotate, and it stays on the source image after the call.
  working.SetMetadata(qixImageKeys::BackgroundColor, qixVariant(static_cast<std::int64_t>(kWhite)));
  working.Rotate(*turned, angle, qixEmptyOptions);
  return turned;
}

void ThumbnailMirrored(qixRawBufferImage& working)
{
  // Checked before the buffer is touched, as Flip works directly on the raw rows.
  working.CheckOperation("Mirror", true);
  const qixSize size = working.GetRawPixelDimensions();
  working.GetIppInterface().Flip(working.GetBuffer().GetData(), working.GetRowStep(), {size.width, size.height}, 1);
}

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
  // Adding half a quarter away from zero and letting the cast truncate gives the rounding: 45
  // gives 0.5 + 0.5 = 1 and so -90, while 44 gives about 0.99, cut to 0.
  const float quarters = viewingAngle / 90.0f;
  const double rounded = quarters > 0 ? static_cast<double>(quarters) + 0.5 : static_cast<double>(quarters) - 0.5;
  // The negated comparison also catches NaN, and the limit keeps both the cast and the product by
  // 90 within int.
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
    // Asked before the lookup, but used only if the slide has the picture; otherwise the slide's
    // own angle below replaces it.
    const int turn = rotation();
    qixImage* associated =
        slide.GetMetaImage(picture == qixThumbnailPicture::Macro ? qixImageKeys::SlideImage : qixImageKeys::LabelImage);
    if (associated != nullptr) {
      angle = turn;
      working = picture == qixThumbnailPicture::Macro
                    ? MacroInto(*associated, box, angle)
                    : ScaledInto(*associated, FitRotatedSize(associated->GetRawPixelDimensions(), box, angle));
    }
  }
  // Reached for the slide type and for a missing macro or label alike.
  if (!working) {
    angle = SlideTurnAngle(slide.GetMetadata(qixImageKeys::DefaultViewingAngle).GetFloat());
    const float gamma = slide.GetMetadata(qixImageKeys::DefaultGamma);
    working = ScaledInto(slide, FitRotatedSize(slide.GetRawPixelDimensions(), box, angle));
    // Corrected before turning, so the white corners added later do not pass through the gamma
    // table.
    CorrectGamma(*working, gamma);
  }
  if (auto turned = ThumbnailTurned(*working, angle))
    working = std::move(turned);
  // Mirrored last so that left and right are those of the finished picture; before a quarter turn,
  // the same flip would end up exchanging top and bottom.
  if (slide.GetMetadata(qixImageKeys::DefaultMirror).GetBool())
    ThumbnailMirrored(*working);
  return working;
}
