// Resizing, rotation and mirroring.
//
// Where the results differ from the primitives the library was first written
// against, the difference is in the last bit of rounding and in the kernels:
// cubic is OpenCV's Keys cubic (a = -0.75), Lanczos its 8 x 8 window, the
// 8-bit linear path uses OpenCV's fixed-point weights, and 8-bit area
// averages use its area weights (AreaShrink.cpp, single precision). The rules
// callers rely on hold exactly: the square-pixel mapping, edges that repeat
// inside the source rectangle and never read outside it, super-sampling only
// for shrinking, rotation that leaves uncovered pixels alone, and mirror axes.
#include "platform/pixelops/Detail.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace platform::pixelops {

using detail::AsMat;
using detail::CheckSameFormat;
using detail::CheckView;
using detail::ExpectInPlace;
using detail::RectInside;
using detail::Run;
using detail::SourceFor;

bool ParseInterpolation(int code, Interpolation* out) noexcept
{
  // Bit 31 asks for smoothed rotation edges; Rotate writes covered pixels only.
  switch (code & 0x7FFFFFFF) {
    case 1: *out = Interpolation::Nearest; return true;
    case 2: *out = Interpolation::Linear; return true;
    case 4:
    case 5:
    case 6:
    case 7: *out = Interpolation::Cubic; return true;
    case 8: *out = Interpolation::Super; return true;
    case 16: *out = Interpolation::Lanczos; return true;
    default: return false;
  }
}

namespace {

// The pixel-centre form of nearest neighbour: OpenCV's plain INTER_NEAREST
// in resize takes floor(x / factor) and so drifts by half a pixel from the
// square-pixel mapping; the exact variant samples at (x + 0.5) / factor.
bool ResizeFlag(Interpolation interpolation, int* flag)
{
  switch (interpolation) {
    case Interpolation::Nearest: *flag = cv::INTER_NEAREST_EXACT; return true;
    case Interpolation::Linear: *flag = cv::INTER_LINEAR; return true;
    case Interpolation::Cubic: *flag = cv::INTER_CUBIC; return true;
    case Interpolation::Super: *flag = cv::INTER_AREA; return true;
    case Interpolation::Lanczos: *flag = cv::INTER_LANCZOS4; return true;
  }
  return false;
}

bool WarpFlag(Interpolation interpolation, int* flag)
{
  if (interpolation == Interpolation::Super)
    return false;
  if (interpolation == Interpolation::Nearest) {
    *flag = cv::INTER_NEAREST;
    return true;
  }
  return ResizeFlag(interpolation, flag);
}

// Largest temporary that a clipped resize may allocate.
constexpr std::int64_t kMaxTemporaryBytes = 1LL << 30;

bool NearInteger(double v, long long* out)
{
  const double r = std::round(v);
  if (std::fabs(v - r) > 1e-6 || std::fabs(r) > kMaxDimension * 4.0)
    return false;
  *out = static_cast<long long>(r);
  return true;
}

// Warps src (a matrix over the source rectangle) into dst through the
// forward affine map `forward` (source pixel centres to destination pixel
// centres, both relative to their matrices). Only destination pixels whose
// centre falls on the source rectangle's area are written; the taps of the
// interpolation repeat the rectangle's edge pixels. OpenCV's transparent
// border would leave the outermost half pixel of the picture unwritten for
// every interpolation but nearest, so the warp goes to a temporary and the
// covered pixels are copied over.
void WarpCovered(const cv::Mat& src, const cv::Mat& forward, int flag, const ImageView& dst)
{
  cv::Mat warped;
  cv::warpAffine(src, warped, forward, cv::Size(dst.width, dst.height), flag, cv::BORDER_REPLICATE);
  cv::Mat inverse;
  cv::invertAffineTransform(forward, inverse);
  const double* m = inverse.ptr<double>(0);
  const double* n = inverse.ptr<double>(1);
  const double right = src.cols - 0.5;
  const double bottom = src.rows - 0.5;
  const std::size_t pixelBytes = warped.elemSize();
  for (int y = 0; y < dst.height; ++y) {
    auto* out = static_cast<std::uint8_t*>(dst.data) + y * dst.stride;
    const std::uint8_t* in = warped.ptr<std::uint8_t>(y);
    for (int x = 0; x < dst.width; ++x) {
      const double sx = m[0] * x + m[1] * y + m[2];
      const double sy = n[0] * x + n[1] * y + n[2];
      if (sx >= -0.5 && sx < right && sy >= -0.5 && sy < bottom)
        std::memcpy(out + x * pixelBytes, in + x * pixelBytes, pixelBytes);
    }
  }
}

Status ResizeAligned(const ConstImageView& src, const cv::Mat& source, const cv::Rect& mapped, const ImageView& dst,
                     const Rect& dstRoi, int flag)
{
  const cv::Rect roi(dstRoi.x, dstRoi.y, dstRoi.width, dstRoi.height);
  const cv::Rect target = mapped & roi;
  if (target.empty())
    return Status::Ok;
  cv::Mat out = AsMat(dst);
  // 8-bit area averages have a faster road of their own, which also writes
  // a clipped part without resizing the whole.
  if (flag == cv::INTER_AREA && src.depth == 8 &&
      detail::AreaShrink8(src, {mapped.width, mapped.height},
                          SubView(dst, {target.x, target.y, target.width, target.height}),
                          {target.x - mapped.x, target.y - mapped.y, target.width, target.height}))
    return Status::Ok;
  if (target == mapped) {
    cv::Mat part = out(mapped);
    cv::resize(source, part, mapped.size(), 0, 0, flag);
    ExpectInPlace(part, out.ptr(mapped.y, mapped.x));
    return Status::Ok;
  }
  // Part of the resized rectangle falls outside dstRoi: resize it whole, so
  // that the clipped pixels equal those of the unclipped call, then copy.
  // NotSupported tells the caller to warp instead when that is too large.
  if (static_cast<std::int64_t>(mapped.width) * mapped.height * static_cast<std::int64_t>(out.elemSize()) >
      kMaxTemporaryBytes)
    return Status::NotSupported;
  cv::Mat whole;
  cv::resize(source, whole, mapped.size(), 0, 0, flag);
  cv::Mat part = out(target);
  whole(target - mapped.tl()).copyTo(part);
  ExpectInPlace(part, out.ptr(target.y, target.x));
  return Status::Ok;
}

}  // namespace

Status Resize(const ConstImageView& src, const Rect& srcRoi, const ImageView& dst, const Rect& dstRoi,
              const ResizeMap& map, Interpolation interpolation)
{
  if (Status s = CheckView(src); s != Status::Ok)
    return s;
  if (Status s = CheckView(dst); s != Status::Ok)
    return s;
  if (src.channels != dst.channels || src.depth != dst.depth)
    return Status::FormatMismatch;
  if (!RectInside(srcRoi, src) || !RectInside(dstRoi, dst))
    return Status::BadRoi;
  int flag = 0;
  if (!ResizeFlag(interpolation, &flag))
    return Status::BadInterpolation;
  if (!(std::isfinite(map.xFactor) && map.xFactor > 0 && std::isfinite(map.yFactor) && map.yFactor > 0))
    return Status::BadFactor;
  if (!std::isfinite(map.xShift) || !std::isfinite(map.yShift))
    return Status::BadArgument;
  if (interpolation == Interpolation::Super && (map.xFactor > 1.0 || map.yFactor > 1.0))
    return Status::BadFactor;

  return Run([&] {
    const cv::Mat whole = SourceFor(src, dst);
    const cv::Mat source = whole(cv::Rect(srcRoi.x, srcRoi.y, srcRoi.width, srcRoi.height));
    const ConstImageView sourceView = SubView(src, srcRoi);
    // The destination rectangle that the source rectangle's area lands on.
    long long left = 0, top = 0, right = 0, bottom = 0;
    const bool aligned = NearInteger(map.xFactor * srcRoi.x + map.xShift, &left) &&
                         NearInteger(map.yFactor * srcRoi.y + map.yShift, &top) &&
                         NearInteger(map.xFactor * (srcRoi.x + srcRoi.width) + map.xShift, &right) &&
                         NearInteger(map.yFactor * (srcRoi.y + srcRoi.height) + map.yShift, &bottom);
    if (aligned) {
      if (right <= left || bottom <= top)
        return Status::Ok;  // the whole rectangle shrinks below one pixel
      const cv::Rect mapped(static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                            static_cast<int>(bottom - top));
      const Status s = ResizeAligned(sourceView, source, mapped, dst, dstRoi, flag);
      if (s != Status::NotSupported)
        return s;
      if (interpolation == Interpolation::Super)
        return Status::NoMemory;
    } else if (interpolation == Interpolation::Super) {
      return Status::NotSupported;
    }
    // Pixel centres: the source centre x + 0.5 of the area [x, x + 1) lands on
    // xFactor * (x + 0.5) + xShift; both sides relative to their rectangles.
    const double tx = map.xFactor * (srcRoi.x + 0.5) + map.xShift - 0.5 - dstRoi.x;
    const double ty = map.yFactor * (srcRoi.y + 0.5) + map.yShift - 0.5 - dstRoi.y;
    const cv::Mat forward = (cv::Mat_<double>(2, 3) << map.xFactor, 0, tx, 0, map.yFactor, ty);
    WarpFlag(interpolation, &flag);
    WarpCovered(source, forward, flag, SubView(dst, dstRoi));
    return Status::Ok;
  });
}

Status Resize(const ConstImageView& src, const ImageView& dst, Interpolation interpolation)
{
  if (Status s = CheckView(src); s != Status::Ok)
    return s;
  if (Status s = CheckView(dst); s != Status::Ok)
    return s;
  const ResizeMap map{static_cast<double>(dst.width) / src.width, static_cast<double>(dst.height) / src.height,
                      0.0, 0.0};
  return Resize(src, {0, 0, src.width, src.height}, dst, {0, 0, dst.width, dst.height}, map, interpolation);
}

namespace {

// Cosine and sine of an angle in degrees, exact for multiples of 90 degrees
// so that quarter turns move whole pixels.
void CosSin(double degrees, double* c, double* s)
{
  const double turned = std::fmod(degrees, 360.0);
  const double quarter = turned / 90.0;
  if (quarter == std::floor(quarter)) {
    static constexpr double kCos[] = {1, 0, -1, 0};
    static constexpr double kSin[] = {0, 1, 0, -1};
    const int q = (static_cast<int>(quarter) % 4 + 4) % 4;
    *c = kCos[q];
    *s = kSin[q];
    return;
  }
  const double radians = turned * (3.14159265358979323846 / 180.0);
  *c = std::cos(radians);
  *s = std::sin(radians);
}

}  // namespace

Status Rotate(const ConstImageView& src, const Rect& srcRoi, const ImageView& dst, const Rect& dstRoi,
              double angleDegrees, double xShift, double yShift, Interpolation interpolation)
{
  if (Status s = CheckView(src); s != Status::Ok)
    return s;
  if (Status s = CheckView(dst); s != Status::Ok)
    return s;
  if (src.channels != dst.channels || src.depth != dst.depth)
    return Status::FormatMismatch;
  if (!RectInside(srcRoi, src) || !RectInside(dstRoi, dst))
    return Status::BadRoi;
  int flag = 0;
  if (!WarpFlag(interpolation, &flag))
    return Status::BadInterpolation;
  if (!std::isfinite(angleDegrees) || !std::isfinite(xShift) || !std::isfinite(yShift))
    return Status::BadArgument;

  return Run([&] {
    const cv::Mat whole = SourceFor(src, dst);
    const cv::Mat source = whole(cv::Rect(srcRoi.x, srcRoi.y, srcRoi.width, srcRoi.height));
    double c = 1, s = 0;
    CosSin(angleDegrees, &c, &s);
    // x' = c x + s y + xShift, y' = -s x + c y + yShift over whole-view
    // coordinates, rewritten for coordinates relative to the two rectangles.
    const double tx = c * srcRoi.x + s * srcRoi.y + xShift - dstRoi.x;
    const double ty = -s * srcRoi.x + c * srcRoi.y + yShift - dstRoi.y;
    const cv::Mat forward = (cv::Mat_<double>(2, 3) << c, s, tx, -s, c, ty);
    WarpCovered(source, forward, flag, SubView(dst, dstRoi));
    return Status::Ok;
  });
}

Status Mirror(const ImageView& image, Axis axis)
{
  if (Status s = CheckView(image); s != Status::Ok)
    return s;
  int code = 0;
  switch (axis) {
    case Axis::Horizontal: code = 0; break;
    case Axis::Vertical: code = 1; break;
    case Axis::Both: code = -1; break;
    default: return Status::BadArgument;
  }
  return Run([&] {
    // OpenCV's flip swaps mirrored pairs of rows and of pixels, so it works
    // in place.
    cv::Mat m = AsMat(image);
    cv::flip(m, m, code);
    ExpectInPlace(m, image.data);
    return Status::Ok;
  });
}

}  // namespace platform::pixelops
