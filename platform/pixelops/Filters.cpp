// Neighbourhood filters: sharpening, box blur and Sobel edges.
//
// Rounding is OpenCV's (to nearest, ties to even, then saturation); the
// sharpening kernel and the edge handling are the ones the library expects.
#include "platform/pixelops/Detail.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace platform::pixelops {

using detail::AsMat;
using detail::CheckSameFormat;
using detail::CheckView;
using detail::ExpectInPlace;
using detail::RectInside;
using detail::Run;
using detail::SourceFor;

namespace {

cv::Rect ToCv(const Rect& r)
{
  return {r.x, r.y, r.width, r.height};
}

// Checks a filter's source rectangle and its destination of the rectangle's
// size.
Status CheckRoiTarget(const ConstImageView& src, const Rect& roi, const ConstImageView& dst)
{
  if (Status s = CheckView(src); s != Status::Ok)
    return s;
  if (Status s = CheckView(dst); s != Status::Ok)
    return s;
  if (!RectInside(roi, src))
    return Status::BadRoi;
  if (dst.width != roi.width || dst.height != roi.height)
    return Status::SizeMismatch;
  return Status::Ok;
}

}  // namespace

Status Sharpen(const ConstImageView& src, const Rect& roi, const ImageView& dst, Sample16 sample16)
{
  if (Status s = CheckRoiTarget(src, roi, dst); s != Status::Ok)
    return s;
  if (src.channels != dst.channels || src.depth != dst.depth)
    return Status::FormatMismatch;
  if (sample16 != Sample16::Unsigned && sample16 != Sample16::Signed)
    return Status::BadArgument;
  return Run([&] {
    const bool signed16 = sample16 == Sample16::Signed;
    // The rectangle keeps its parent matrix, so the filter reads the true
    // neighbours around it and repeats edge pixels only beyond the view.
    const cv::Mat part = SourceFor(src, dst, signed16)(ToCv(roi));
    cv::Mat kernel(3, 3, CV_32F, cv::Scalar(-0.125));
    kernel.at<float>(1, 1) = 2.0f;
    cv::Mat out = AsMat(dst, signed16);
    cv::filter2D(part, out, -1, kernel, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
    ExpectInPlace(out, dst.data);
    return Status::Ok;
  });
}

Status BoxFilter(const ConstImageView& src, const ImageView& dst, Size mask)
{
  if (Status s = CheckSameFormat(src, dst); s != Status::Ok)
    return s;
  if (mask.width < 1 || mask.height < 1 || mask.width > 255 || mask.height > 255)
    return Status::BadMask;
  return Run([&] {
    cv::Mat out = AsMat(dst);
    // Isolated: the view's own edge pixels repeat, even when the view is a
    // window into a larger image.
    cv::blur(SourceFor(src, dst), out, cv::Size(mask.width, mask.height),
             cv::Point((mask.width - 1) / 2, (mask.height - 1) / 2), cv::BORDER_REPLICATE | cv::BORDER_ISOLATED);
    ExpectInPlace(out, dst.data);
    return Status::Ok;
  });
}

Status Sobel(const ConstImageView& src, const Rect& roi, const ImageView& dst, SobelMask mask)
{
  if (Status s = CheckRoiTarget(src, roi, dst); s != Status::Ok)
    return s;
  if (src.channels != 1 || src.depth != 8 || dst.channels != 1 || dst.depth != 16)
    return Status::BadFormat;
  if (mask != SobelMask::Mask3x3 && mask != SobelMask::Mask5x5)
    return Status::BadMask;
  return Run([&] {
    const int size = mask == SobelMask::Mask5x5 ? 5 : 3;
    const cv::Mat part = SourceFor(src, dst)(ToCv(roi));
    cv::Mat gx, gy, magnitude;
    cv::Sobel(part, gx, CV_32F, 1, 0, size, 1, 0, cv::BORDER_REPLICATE);
    cv::Sobel(part, gy, CV_32F, 0, 1, size, 1, 0, cv::BORDER_REPLICATE);
    cv::magnitude(gx, gy, magnitude);
    cv::Mat out = AsMat(dst, true);
    magnitude.convertTo(out, CV_16S);
    ExpectInPlace(out, dst.data);
    return Status::Ok;
  });
}

}  // namespace platform::pixelops
