/*
 * Validates image views, exposes them to OpenCV without copying and turns failures into statuses.
 * An operation first runs the checks, which build on each other from one view to matching formats,
 * and then wraps its views as matrices. Overlap is tested on byte spans, and an overlapping source
 * is cloned before the destination is written. Exceptions raised after that are mapped to a Status
 * while they are still being handled. The span and matrix helpers do no checks themselves, so
 * views must have passed CheckView first.
 */
#include "platform/pixelops/Detail.h"

#include <opencv2/core.hpp>

#include <climits>
#include <cstdint>
#include <new>
#include <stdexcept>

namespace platform::pixelops {

const char* StatusText(Status status) noexcept
{
  switch (status) {
    case Status::Ok: return "Ok";
    case Status::NullPointer: return "Null pointer";
    case Status::BadSize: return "Image size out of range";
    case Status::BadStride: return "Row stride out of range";
    case Status::BadAlignment: return "Samples not aligned to their size";
    case Status::BadFormat: return "Unsupported channel count or bit depth";
    case Status::FormatMismatch: return "Images differ in channel count or bit depth";
    case Status::SizeMismatch: return "Images differ in size";
    case Status::BadRoi: return "Rectangle empty or outside the image";
    case Status::BadInterpolation: return "Unsupported interpolation";
    case Status::BadFactor: return "Invalid scale factor";
    case Status::BadArgument: return "Argument out of range";
    case Status::BadMask: return "Unsupported mask size";
    case Status::BadChannel: return "Channel index out of range";
    case Status::BadLut: return "Look-up table too small";
    case Status::NotSupported: return "Operation not supported";
    case Status::NoMemory: return "Not enough memory";
    case Status::Internal: return "Internal error";
  }
  // Reached only by a value outside the listed ones. With no default label in the switch,
  // compilers can warn when a new status lacks its text.
  return "Unknown status";
}

void SetWorkerThreads(int count) noexcept
{
  // OpenCV reads 0 as "run sequentially" and a negative count as "default".
  try {
    // Callers therefore pass 1 for sequential work and 0 or less for the default: 0 becomes -1, 1
    // becomes 0 and 4 stays 4.
    cv::setNumThreads(count <= 0 ? -1 : (count == 1 ? 0 : count));
  } catch (...) {
    // Keeping the current setting is harmless.
  }
}

namespace {

// Bytes from a view's first sample to just past its last one.
std::ptrdiff_t SpanBytes(const ConstImageView& v)
{
  // The last row counts without its padding: 3 rows of 2 three-channel 8-bit pixels at stride 10
  // span 2 * 10 + 6 = 26 bytes.
  return (v.height - 1) * v.stride +
         static_cast<std::ptrdiff_t>(v.width) * v.channels * detail::BytesPerSample(v.depth);
}

}  // namespace

ConstImageView SubView(const ConstImageView& image, const Rect& rect) noexcept
{
  if (detail::CheckView(image) != Status::Ok || !detail::RectInside(rect, image))
    return {};
  const std::ptrdiff_t pixelBytes =
      static_cast<std::ptrdiff_t>(image.channels) * detail::BytesPerSample(image.depth);
  ConstImageView out = image;
  // The result shares the image's pixels and keeps its stride. With stride 64 and 6-byte pixels, a
  // rectangle at x 2, y 1 starts 64 + 12 = 76 bytes in.
  out.data = static_cast<const std::uint8_t*>(image.data) + rect.y * image.stride + rect.x * pixelBytes;
  out.width = rect.width;
  out.height = rect.height;
  return out;
}

ImageView SubView(const ImageView& image, const Rect& rect) noexcept
{
  const ConstImageView c = SubView(static_cast<ConstImageView>(image), rect);
  // Casting const away is sound because the pointer was derived from a writable view.
  return {const_cast<void*>(c.data), c.width, c.height, c.stride, c.channels, c.depth};
}

namespace detail {

int BytesPerSample(int depth) noexcept
{
  return depth == 16 ? 2 : 1;
}

Status CheckView(const ConstImageView& view) noexcept
{
  if (view.data == nullptr)
    return Status::NullPointer;
  if (view.channels != 1 && view.channels != 3 && view.channels != 4)
    return Status::BadFormat;
  if (view.depth != 8 && view.depth != 16)
    return Status::BadFormat;
  if (view.width < 1 || view.height < 1 || view.width > kMaxDimension || view.height > kMaxDimension)
    return Status::BadSize;
  // Depth and size are checked by now, so BytesPerSample gets a value it knows. A stride must
  // cover the row, which also rules out zero and negative strides.
  const std::int64_t rowBytes =
      static_cast<std::int64_t>(view.width) * view.channels * BytesPerSample(view.depth);
  // Row strides travel as 32-bit integers through the library's interfaces.
  if (view.stride < rowBytes || view.stride > INT_MAX)
    return Status::BadStride;
  if (view.depth == 16) {
    // An aligned first row and an even stride together keep the 16-bit samples of later rows
    // aligned too.
    if (view.stride % 2 != 0)
      return Status::BadStride;
    if (reinterpret_cast<std::uintptr_t>(view.data) % 2 != 0)
      return Status::BadAlignment;
  }
  return Status::Ok;
}

Status CheckSameSize(const ConstImageView& a, const ConstImageView& b) noexcept
{
  if (Status s = CheckView(a); s != Status::Ok)
    return s;
  if (Status s = CheckView(b); s != Status::Ok)
    return s;
  if (a.width != b.width || a.height != b.height)
    return Status::SizeMismatch;
  return Status::Ok;
}

Status CheckSameFormat(const ConstImageView& a, const ConstImageView& b) noexcept
{
  if (Status s = CheckSameSize(a, b); s != Status::Ok)
    return s;
  if (a.channels != b.channels || a.depth != b.depth)
    return Status::FormatMismatch;
  return Status::Ok;
}

bool RectInside(const Rect& rect, const ConstImageView& view) noexcept
{
  // Subtracting the sizes avoids the overflow that x + width could cause for a huge x. In a view
  // 100 wide, a rectangle 30 wide may start at 70 at most.
  return rect.width > 0 && rect.height > 0 && rect.x >= 0 && rect.y >= 0 &&
         rect.x <= view.width - rect.width && rect.y <= view.height - rect.height;
}

bool Overlaps(const ConstImageView& a, const ConstImageView& b) noexcept
{
  const auto a0 = reinterpret_cast<std::uintptr_t>(a.data);
  const auto b0 = reinterpret_cast<std::uintptr_t>(b.data);
  const auto a1 = a0 + static_cast<std::uintptr_t>(SpanBytes(a));
  const auto b1 = b0 + static_cast<std::uintptr_t>(SpanBytes(b));
  // The ranges are half-open, so spans that merely touch do not overlap. Side-by-side windows of
  // one image usually do, even with no pixel in common, because their rows interleave; the cost is
  // an extra copy.
  return a0 < b1 && b0 < a1;
}

cv::Mat AsMat(const ConstImageView& view, bool signed16)
{
  const int depth = view.depth == 8 ? CV_8U : (signed16 ? CV_16S : CV_16U);
  return cv::Mat(view.height, view.width, CV_MAKETYPE(depth, view.channels), const_cast<void*>(view.data),
                 static_cast<std::size_t>(view.stride));
}

cv::Mat AsMat(const ImageView& view, bool signed16)
{
  return AsMat(static_cast<ConstImageView>(view), signed16);
}

cv::Mat SourceFor(const ConstImageView& src, const ConstImageView& dst, bool signed16)
{
  cv::Mat m = AsMat(src, signed16);
  // The clone is a snapshot of this moment, so callers must take it before their first write to
  // dst.
  return Overlaps(src, dst) ? m.clone() : m;
}

void ExpectInPlace(const cv::Mat& out, const void* data)
{
  if (out.data != data)
    throw std::logic_error("result left the caller's memory");
}

Status StatusOfCurrentException() noexcept
{
  try {
    // Rethrowing lets the handlers below sort the exception by type. With no exception being
    // handled, this would end the program.
    throw;
  } catch (const std::bad_alloc&) {
    return Status::NoMemory;
  } catch (const cv::Exception& e) {
    // OpenCV can report a failed allocation through its own exception type, so its error code is
    // checked as well.
    return e.code == cv::Error::StsNoMem ? Status::NoMemory : Status::Internal;
  } catch (...) {
    return Status::Internal;
  }
}

}  // namespace detail
}  // namespace platform::pixelops
