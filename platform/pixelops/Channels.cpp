// Copies, channel shuffles, depth conversion and look-up tables.
#include "platform/pixelops/Detail.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace platform::pixelops {

using detail::AsMat;
using detail::CheckSameFormat;
using detail::CheckSameSize;
using detail::CheckView;
using detail::ExpectInPlace;
using detail::Run;
using detail::SourceFor;

// Views of equal format that share memory but start at different addresses or have different
// strides are read through SourceFor's private copy, so the order in which rows are written does
// not matter.
Status Copy(const ConstImageView& src, const ImageView& dst)
{
  if (Status s = CheckSameFormat(src, dst); s != Status::Ok)
    return s;
  return Run([&] {
    // The formats are already known to match, so the same address and stride mean the very same
    // samples. Returning here avoids cloning the image only to write it back unchanged.
    if (src.data == dst.data && src.stride == dst.stride)
      return Status::Ok;
    cv::Mat out = AsMat(dst);
    SourceFor(src, dst).copyTo(out);
    ExpectInPlace(out, dst.data);
    return Status::Ok;
  });
}

namespace {

// Moves channels with OpenCV's channel mixer; `pairs` holds (from, to) indices
// counted across the sources, then across the destination.
Status Mix(std::vector<cv::Mat> sources, const ImageView& dst, const std::vector<int>& pairs)
{
  cv::Mat out = AsMat(dst);
  // Each move takes two entries of `pairs`, hence the division by 2. Destination channels that no
  // pair names keep their contents, which CopyChannel and AddAlpha rely on.
  cv::mixChannels(sources.data(), sources.size(), &out, 1, pairs.data(), pairs.size() / 2);
  ExpectInPlace(out, dst.data);
  return Status::Ok;
}

}  // namespace

// Channel counts may differ because a single channel travels, but depths must match: the mixer
// moves samples without converting them. The other channels of dst stay as they were.
Status CopyChannel(const ConstImageView& src, int srcChannel, const ImageView& dst, int dstChannel)
{
  if (Status s = CheckSameSize(src, dst); s != Status::Ok)
    return s;
  if (src.depth != dst.depth)
    return Status::FormatMismatch;
  if (srcChannel < 0 || srcChannel >= src.channels || dstChannel < 0 || dstChannel >= dst.channels)
    return Status::BadChannel;
  return Run([&] { return Mix({SourceFor(src, dst)}, dst, {srcChannel, dstChannel}); });
}

Status MergePlanes(std::span<const ConstImageView> planes, const ImageView& dst)
{
  // Checking dst first limits its channel count to 1, 3 or 4 before the number of planes is
  // compared with it.
  if (Status s = CheckView(dst); s != Status::Ok)
    return s;
  if (planes.size() != static_cast<std::size_t>(dst.channels))
    return Status::BadArgument;
  for (const ConstImageView& plane : planes) {
    if (Status s = CheckSameSize(plane, dst); s != Status::Ok)
      return s;
    if (plane.channels != 1 || plane.depth != dst.depth)
      return Status::FormatMismatch;
  }
  return Run([&] {
    std::vector<cv::Mat> sources;
    std::vector<int> pairs;
    // Each source has one channel, so its index across the sources is simply its position.
    // Overlapping planes are all cloned in this loop, before Mix writes the first sample.
    for (int i = 0; i < dst.channels; ++i) {
      sources.push_back(SourceFor(planes[i], dst));
      pairs.insert(pairs.end(), {i, i});
    }
    return Mix(std::move(sources), dst, pairs);
  });
}

Status SplitPlanes(const ConstImageView& src, std::span<const ImageView> planes)
{
  if (Status s = CheckView(src); s != Status::Ok)
    return s;
  if (planes.size() != static_cast<std::size_t>(src.channels))
    return Status::BadArgument;
  for (const ImageView& plane : planes) {
    if (Status s = CheckSameSize(src, plane); s != Status::Ok)
      return s;
    if (plane.channels != 1 || plane.depth != src.depth)
      return Status::FormatMismatch;
  }
  return Run([&] {
    // One plane may overlap the source or another plane; each is written
    // from a source copied when it overlaps that plane.
    cv::Mat source = AsMat(src);
    // One clone serves all the planes, since no later write can reach it, so the search stops at
    // the first overlap.
    for (const ImageView& plane : planes)
      if (detail::Overlaps(src, plane)) {
        source = source.clone();
        break;
      }
    for (int i = 0; i < src.channels; ++i)
      Mix({source}, planes[i], {i, 0});
    return Status::Ok;
  });
}

Status SwapRedBlue(const ConstImageView& src, const ImageView& dst)
{
  if (Status s = CheckSameFormat(src, dst); s != Status::Ok)
    return s;
  if (src.channels < 3)
    return Status::BadFormat;
  return Run([&] {
    // Channels 0 and 2 trade places, so (10, 20, 30) becomes (30, 20, 10). A fourth channel needs
    // its own pair, 3 to 3, or dst would keep its old values there.
    if (src.channels == 3)
      return Mix({SourceFor(src, dst)}, dst, {0, 2, 1, 1, 2, 0});
    return Mix({SourceFor(src, dst)}, dst, {0, 2, 1, 1, 2, 0, 3, 3});
  });
}

Status AddAlpha(const ConstImageView& src, const ImageView& dst, int alpha, ChannelOrder order)
{
  if (Status s = CheckSameSize(src, dst); s != Status::Ok)
    return s;
  if (src.depth != dst.depth)
    return Status::FormatMismatch;
  if ((src.channels != 1 && src.channels != 3) || dst.channels != 4)
    return Status::BadFormat;
  // The value is on the scale of the samples, up to 255 or 65535. Without this check setTo would
  // saturate an excessive value instead of reporting it.
  if (alpha < 0 || alpha > (src.depth == 8 ? 0xFF : 0xFFFF))
    return Status::BadArgument;
  return Run([&] {
    // The source must be taken before setTo, which would otherwise wipe out the pixels of an
    // overlapping src.
    cv::Mat source = SourceFor(src, dst);
    cv::Mat out = AsMat(dst);
    // All four channels receive alpha, then Mix overwrites 0 to 2 and leaves channel 3. A gray 7
    // with alpha 255 ends as (7, 7, 7, 255), whatever the order argument says.
    out.setTo(cv::Scalar::all(alpha));
    ExpectInPlace(out, dst.data);
    if (src.channels == 1)
      return Mix({source}, dst, {0, 0, 0, 1, 0, 2});
    if (order == ChannelOrder::SwapRedBlue)
      return Mix({source}, dst, {0, 2, 1, 1, 2, 0});
    return Mix({source}, dst, {0, 0, 1, 1, 2, 2});
  });
}

Status DropAlpha(const ConstImageView& src, const ImageView& dst, ChannelOrder order)
{
  if (Status s = CheckSameSize(src, dst); s != Status::Ok)
    return s;
  if (src.depth != dst.depth)
    return Status::FormatMismatch;
  if (src.channels != 4 || dst.channels != 3)
    return Status::BadFormat;
  // No pair names source channel 3, so (10, 20, 30, 255) becomes (10, 20, 30), or (30, 20, 10)
  // with SwapRedBlue.
  return Run([&] {
    if (order == ChannelOrder::SwapRedBlue)
      return Mix({SourceFor(src, dst)}, dst, {0, 2, 1, 1, 2, 0});
    return Mix({SourceFor(src, dst)}, dst, {0, 0, 1, 1, 2, 2});
  });
}

namespace {

template <class T>
const T* Row(const ConstImageView& v, int y)
{
  // The stride counts bytes and may include padding, so the offset is applied to a byte pointer
  // before the cast to samples.
  return reinterpret_cast<const T*>(static_cast<const std::uint8_t*>(v.data) + y * v.stride);
}

template <class T>
T* Row(const ImageView& v, int y)
{
  return reinterpret_cast<T*>(static_cast<std::uint8_t*>(v.data) + y * v.stride);
}

// A shift in plain integer arithmetic: OpenCV's conversions round to
// nearest, while dropping low bits must truncate as the library's bit-depth
// tables do.
template <class S, class D>
void ShiftRows(const ConstImageView& src, const ImageView& dst, int shift)
{
  const std::uint32_t top = dst.depth == 8 ? 0xFFu : 0xFFFFu;
  const int samples = src.width * src.channels;
  for (int y = 0; y < src.height; ++y) {
    const S* in = Row<S>(src, y);
    D* out = Row<D>(dst, y);
    for (int i = 0; i < samples; ++i) {
      const std::uint32_t v = in[i];
      // 32 unsigned bits hold even 65535 << 16. A shift of -8 turns 0x12FF into 0x12, where
      // rounding would give 0x13.
      const std::uint32_t shifted = shift >= 0 ? v << shift : v >> -shift;
      // Clamping keeps large values from wrapping: 200 shifted left by 1 is 400, which is stored
      // as 255 in 8 bits and not as 144.
      out[i] = static_cast<D>(std::min(shifted, top));
    }
  }
}

template <class S, class D>
void LutRows(const ConstImageView& src, const ImageView& dst, const Lut& lut)
{
  // A step of 0 sends the one gray sample through the table of each destination channel; otherwise
  // channel c reads sample c.
  const int step = src.channels == 1 ? 0 : 1;
  for (int y = 0; y < src.height; ++y) {
    const S* in = Row<S>(src, y);
    D* out = Row<D>(dst, y);
    for (int x = 0; x < src.width; ++x, in += src.channels, out += dst.channels)
      for (int c = 0; c < dst.channels; ++c)
        out[c] = static_cast<const D*>(lut.tables[c])[in[c * step]];
  }
}

// Runs body<S, D>(source, dst) with the sample types of both depths; a source
// that overlaps the destination (other than exactly, sample for sample) is
// copied first.
template <template <class, class> class Body, class... Args>
Status PerSampleTypes(const ConstImageView& src, const ImageView& dst, Args&&... args)
{
  return Run([&] {
    ConstImageView source = src;
    // Declared outside the branch so that the cloned pixels live until the body has finished
    // reading them.
    cv::Mat copy;
    // Identical samples can be processed in place, as each is read before its own slot is written.
    // A depth change cannot: from 8 to 16 bits, the first output would overwrite the second input
    // byte.
    const bool sameSamples = src.data == dst.data && src.stride == dst.stride && src.channels == dst.channels &&
                             src.depth == dst.depth;
    if (!sameSamples && detail::Overlaps(src, dst)) {
      copy = AsMat(src).clone();
      source.data = copy.data;
      // The clone has its own row step, which can be smaller than the stride of a padded view.
      source.stride = static_cast<std::ptrdiff_t>(copy.step[0]);
    }
    const bool wide = src.depth == 16;
    if (dst.depth == 8)
      wide ? Body<std::uint16_t, std::uint8_t>::Do(source, dst, args...)
           : Body<std::uint8_t, std::uint8_t>::Do(source, dst, args...);
    else
      wide ? Body<std::uint16_t, std::uint16_t>::Do(source, dst, args...)
           : Body<std::uint8_t, std::uint16_t>::Do(source, dst, args...);
    return Status::Ok;
  });
}

template <class S, class D>
struct Shift {
  static void Do(const ConstImageView& s, const ImageView& d, int shift) { ShiftRows<S, D>(s, d, shift); }
};

template <class S, class D>
struct Table {
  static void Do(const ConstImageView& s, const ImageView& d, const Lut& lut) { LutRows<S, D>(s, d, lut); }
};

}  // namespace

Status ConvertDepth(const ConstImageView& src, const ImageView& dst, int shift)
{
  if (Status s = CheckSameSize(src, dst); s != Status::Ok)
    return s;
  if (src.channels != dst.channels)
    return Status::FormatMismatch;
  // Beyond 16 places, ShiftRows could push bits of a 16-bit sample out of its 32-bit word before
  // the clamp sees them.
  if (shift < -16 || shift > 16)
    return Status::BadArgument;
  return PerSampleTypes<Shift>(src, dst, shift);
}

// The tables must hold samples of dst's depth, because LutRows casts them to that type.
Status ApplyLut(const ConstImageView& src, const ImageView& dst, const Lut& lut)
{
  if (Status s = CheckSameSize(src, dst); s != Status::Ok)
    return s;
  if (src.channels != dst.channels && src.channels != 1)
    return Status::FormatMismatch;
  for (int c = 0; c < dst.channels; ++c)
    if (lut.tables[c] == nullptr)
      return Status::NullPointer;
  // LutRows indexes with raw samples and no bounds check, so a table needs an entry for each
  // possible value: 256 for 8 bits, 65536 for 16.
  if (lut.entries < (1 << src.depth))
    return Status::BadLut;
  return PerSampleTypes<Table>(src, dst, lut);
}

}  // namespace platform::pixelops
