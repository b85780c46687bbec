#pragma once
// Helpers shared by the pixel-operation sources: argument checks and the
// wrapping of views as OpenCV matrices. Only the layer's .cpp files include
// this; OpenCV's headers stay in those files.
#include "platform/pixelops/PixelOps.h"


namespace cv {
class Mat;
}

namespace platform::pixelops::detail {

// Checks one view: pixels present, size, stride and alignment, channels in
// 1, 3, 4 and depth 8 or 16.
Status CheckView(const ConstImageView& view) noexcept;

// CheckView on both, then equal width and height.
Status CheckSameSize(const ConstImageView& a, const ConstImageView& b) noexcept;

// CheckSameSize, then equal channels and depth.
Status CheckSameFormat(const ConstImageView& a, const ConstImageView& b) noexcept;

// True when the rectangle is not empty and lies inside the view.
bool RectInside(const Rect& rect, const ConstImageView& view) noexcept;

// True when the bytes that the two views span share any address.
bool Overlaps(const ConstImageView& a, const ConstImageView& b) noexcept;

int BytesPerSample(int depth) noexcept;

// Matrix headers over the caller's pixels (no copy). AsMat of a
// ConstImageView is only ever read. `signed16` reads 16-bit samples as signed.
cv::Mat AsMat(const ConstImageView& view, bool signed16 = false);
cv::Mat AsMat(const ImageView& view, bool signed16 = false);

// The source as a matrix; a private copy when it overlaps the destination,
// so that writing the destination cannot change what is still to be read.
cv::Mat SourceFor(const ConstImageView& src, const ConstImageView& dst, bool signed16 = false);

// Super-sampling of 8-bit pixels without the imaging library: src (a whole
// view, the source rectangle) averaged onto a destination of `size`, of which
// the pixels of `part` are written to out (out's first pixel is part's
// top-left). Same channels, no overlap, size no larger than src and not
// each side halved or kept (the library's 2 x 2 box average is faster
// there); answers false, writing nothing, for anything else. Results are
// within one of the imaging library's area resize. Shrinks of at most 2 of
// 3- and 4-sample pixels take a fixed-point road where the processor has
// AVX2, within one of the single-precision road that `road` can ask for.
enum class AreaRoad { Fastest, SinglePrecision };
bool AreaShrink8(const ConstImageView& src, Size size, const ImageView& out, const Rect& part,
                 AreaRoad road = AreaRoad::Fastest);

// Fails with Status::Internal when OpenCV has put a result anywhere but in
// the caller's memory (it reallocates an output whose size or type differ).
void ExpectInPlace(const cv::Mat& out, const void* data);

// The status for the exception being handled (call inside a catch block):
// NoMemory for failed allocations, Internal for anything else.
Status StatusOfCurrentException() noexcept;

// Runs the body, turning exceptions of the imaging library and of allocation
// into a status: an operation never throws to its caller.
template <class F>
Status Run(F&& body) noexcept
{
  try {
    return body();
  } catch (...) {
    return StatusOfCurrentException();
  }
}

}  // namespace platform::pixelops::detail
