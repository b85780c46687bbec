// Per-channel statistics. Mean and deviation come from OpenCV; minimum,
// maximum and histograms are counted here, because OpenCV's counterparts take
// one channel at a time or count in floating point, which loses counts above
// 2^24 per bin.
#include "platform/pixelops/Detail.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <cstdint>

namespace platform::pixelops {

using detail::AsMat;
using detail::CheckView;
using detail::Run;

namespace {

// Channels the image lacks stay 0: with three channels, entry 3 is 0.
void Store(const cv::Scalar& value, int channels, std::array<double, 4>* out)
{
  out->fill(0.0);
  for (int c = 0; c < channels; ++c)
    (*out)[c] = value[c];
}

// Calls f with the first sample of each row, top to bottom. The stride is in bytes, so the step is
// taken on a byte pointer before the cast to T; padding at a row's end is left for f to stay out
// of. T must match the view's depth.
template <class T, class F>
void ForEachRow(const ConstImageView& src, F&& f)
{
  for (int y = 0; y < src.height; ++y)
    f(reinterpret_cast<const T*>(static_cast<const std::uint8_t*>(src.data) + y * src.stride));
}

template <class T>
void MinMaxOf(const ConstImageView& src, std::array<int, 4>* min, std::array<int, 4>* max)
{
  std::array<int, 4> lo{}, hi{};
  const T* first = static_cast<const T*>(src.data);
  // Starting from the first pixel keeps the initial 0 out of the result, which would otherwise be
  // the minimum of every image. This needs at least one pixel, which callers ensure with
  // CheckView.
  for (int c = 0; c < src.channels; ++c)
    lo[c] = hi[c] = first[c];
  ForEachRow<T>(src, [&](const T* row) {
    for (int x = 0; x < src.width; ++x, row += src.channels)
      for (int c = 0; c < src.channels; ++c) {
        lo[c] = std::min<int>(lo[c], row[c]);
        hi[c] = std::max<int>(hi[c], row[c]);
      }
  });
  *min = lo;
  *max = hi;
}

template <class T>
void Count(const ConstImageView& src, std::span<std::uint32_t> counts)
{
  // The bins of channel c start at c * bins: at depth 8, sample 7 of channel 2 counts in entry 2 *
  // 256 + 7 = 519. Entries of counts past the last channel are left alone.
  const std::size_t bins = std::size_t{1} << src.depth;
  std::fill(counts.begin(), counts.begin() + static_cast<std::ptrdiff_t>(bins * src.channels), 0u);
  ForEachRow<T>(src, [&](const T* row) {
    for (int x = 0; x < src.width; ++x, row += src.channels)
      for (int c = 0; c < src.channels; ++c)
        ++counts[c * bins + row[c]];
  });
}

}  // namespace

Status Mean(const ConstImageView& src, std::array<double, 4>* mean)
{
  if (mean == nullptr)
    return Status::NullPointer;
  if (Status s = CheckView(src); s != Status::Ok)
    return s;
  return Run([&] {
    Store(cv::mean(AsMat(src)), src.channels, mean);
    return Status::Ok;
  });
}

Status MeanStdDev(const ConstImageView& src, std::array<double, 4>* mean, std::array<double, 4>* stddev)
{
  if (mean == nullptr || stddev == nullptr)
    return Status::NullPointer;
  if (Status s = CheckView(src); s != Status::Ok)
    return s;
  return Run([&] {
    // Both results wait here until OpenCV is done, so an exception from it leaves the caller's
    // arrays unchanged.
    cv::Scalar m, d;
    cv::meanStdDev(AsMat(src), m, d);
    Store(m, src.channels, mean);
    Store(d, src.channels, stddev);
    return Status::Ok;
  });
}

Status MinMax(const ConstImageView& src, std::array<int, 4>* min, std::array<int, 4>* max)
{
  if (min == nullptr || max == nullptr)
    return Status::NullPointer;
  if (Status s = CheckView(src); s != Status::Ok)
    return s;
  if (src.depth == 8)
    MinMaxOf<std::uint8_t>(src, min, max);
  else
    MinMaxOf<std::uint16_t>(src, min, max);
  return Status::Ok;
}

Status Histogram(const ConstImageView& src, std::span<std::uint32_t> counts)
{
  if (Status s = CheckView(src); s != Status::Ok)
    return s;
  // Comes after CheckView because the shift relies on a valid depth. Count itself does not check
  // the span.
  if (counts.size() < (std::size_t{1} << src.depth) * static_cast<std::size_t>(src.channels))
    return Status::BadArgument;
  if (src.depth == 8)
    Count<std::uint8_t>(src, counts);
  else
    Count<std::uint16_t>(src, counts);
  return Status::Ok;
}

}  // namespace platform::pixelops
