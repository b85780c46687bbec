#pragma once
// The sample arithmetic of the JPEG 2000 decode, one row of one component
// at a time in 32-bit integers, in loops the compiler turns into vector
// code: component values made unsigned within their precision, YCbCr turned
// into RGB (full-range JPEG equations in 16-bit fixed point: each result is
// within one level of the exactly rounded value), and values moved to the
// working image's depth.
#include <algorithm>
#include <cstdint>

namespace qixJpeg2000Samples {

// out[i] = value made unsigned (signed components are shifted by half their
// range) and clamped to [0, 2^precision - 1]; from[i] or, with index,
// from[index[i]].
inline void UnsignedRow(const std::int32_t* from, const std::int32_t* index, std::int32_t count,
                        std::uint32_t precision, bool isSigned, std::int32_t* out)
{
  const std::int32_t shift = isSigned ? std::int32_t{1} << (precision - 1) : 0;
  const std::int32_t top = static_cast<std::int32_t>((std::uint32_t{1} << precision) - 1);
  if (index == nullptr) {
    for (std::int32_t i = 0; i < count; ++i)
      out[i] = std::clamp(from[i] + shift, 0, top);
  } else {
    for (std::int32_t i = 0; i < count; ++i)
      out[i] = std::clamp(from[index[i]] + shift, 0, top);
  }
}

// Fixed-point weights of the full-range YCbCr equations, times 2^16:
//   R = Y + 1.402 Cr, G = Y - 0.34414 Cb - 0.71414 Cr, B = Y + 1.772 Cb.
constexpr std::int32_t kCrToR = 91881;
constexpr std::int32_t kCbToG = 22554;
constexpr std::int32_t kCrToG = 46802;
constexpr std::int32_t kCbToB = 116130;
constexpr std::int32_t kHalf = 1 << 15;

// Y, Cb, Cr (unsigned, of the given precisions; Cb and Cr centred on half
// their range) become R, G, B in place, clamped to [0, top]. Accumulator:
// 32-bit for chroma of up to 15 bits, 64-bit above.
template <class Wide>
inline void YccToRgbRowWith(std::int32_t* y, std::int32_t* cb, std::int32_t* cr, std::int32_t count,
                            std::uint32_t cbPrecision, std::uint32_t crPrecision, std::int32_t top)
{
  const Wide cbMid = Wide{1} << (cbPrecision - 1);
  const Wide crMid = Wide{1} << (crPrecision - 1);
  for (std::int32_t i = 0; i < count; ++i) {
    const Wide l = y[i];
    const Wide b = cb[i] - cbMid;
    const Wide r = cr[i] - crMid;
    const Wide red = l + ((kCrToR * r + kHalf) >> 16);
    const Wide green = l + ((-kCbToG * b - kCrToG * r + kHalf) >> 16);
    const Wide blue = l + ((kCbToB * b + kHalf) >> 16);
    y[i] = static_cast<std::int32_t>(std::clamp<Wide>(red, 0, top));
    cb[i] = static_cast<std::int32_t>(std::clamp<Wide>(green, 0, top));
    cr[i] = static_cast<std::int32_t>(std::clamp<Wide>(blue, 0, top));
  }
}

inline void YccToRgbRow(std::int32_t* y, std::int32_t* cb, std::int32_t* cr, std::int32_t count,
                        std::uint32_t cbPrecision, std::uint32_t crPrecision, std::int32_t top)
{
  if (cbPrecision <= 15 && crPrecision <= 15)
    YccToRgbRowWith<std::int32_t>(y, cb, cr, count, cbPrecision, crPrecision, top);
  else
    YccToRgbRowWith<std::int64_t>(y, cb, cr, count, cbPrecision, crPrecision, top);
}

// Values of precision `from` at depth `to`, in place: shifted up, or shifted
// down rounding to nearest and kept below 2^to.
inline void ScaleDepthRow(std::int32_t* values, std::int32_t count, std::uint32_t from, std::uint32_t to)
{
  if (to == from)
    return;
  if (to > from) {
    const std::uint32_t up = to - from;
    for (std::int32_t i = 0; i < count; ++i)
      values[i] = static_cast<std::int32_t>(static_cast<std::uint32_t>(values[i]) << up);
    return;
  }
  const std::uint32_t down = from - to;
  const std::uint32_t half = std::uint32_t{1} << (down - 1);
  const std::uint32_t top = (std::uint32_t{1} << to) - 1;
  for (std::int32_t i = 0; i < count; ++i)
    values[i] = static_cast<std::int32_t>(std::min((static_cast<std::uint32_t>(values[i]) + half) >> down, top));
}

// The rows interleaved into one row of pixels of `channels` 8-bit samples
// (rows[k] goes to sample k of each pixel) at `pixelBytes` a pixel.
inline void Interleave8(const std::int32_t* const* rows, int channels, std::int32_t count, int pixelBytes,
                        std::uint8_t* out)
{
  if (channels == 1 && pixelBytes == 1) {
    const std::int32_t* a = rows[0];
    for (std::int32_t i = 0; i < count; ++i)
      out[i] = static_cast<std::uint8_t>(a[i]);
    return;
  }
  if (channels == 3 && pixelBytes == 3) {
    const std::int32_t* a = rows[0];
    const std::int32_t* b = rows[1];
    const std::int32_t* c = rows[2];
    for (std::int32_t i = 0; i < count; ++i) {
      out[3 * i] = static_cast<std::uint8_t>(a[i]);
      out[3 * i + 1] = static_cast<std::uint8_t>(b[i]);
      out[3 * i + 2] = static_cast<std::uint8_t>(c[i]);
    }
    return;
  }
  for (int k = 0; k < channels; ++k) {
    const std::int32_t* a = rows[k];
    for (std::int32_t i = 0; i < count; ++i)
      out[static_cast<std::int64_t>(i) * pixelBytes + k] = static_cast<std::uint8_t>(a[i]);
  }
}

// The same for 16-bit samples, stored low byte first.
inline void Interleave16(const std::int32_t* const* rows, int channels, std::int32_t count, int pixelBytes,
                         std::uint8_t* out)
{
  for (int k = 0; k < channels; ++k) {
    const std::int32_t* a = rows[k];
    for (std::int32_t i = 0; i < count; ++i) {
      std::uint8_t* p = out + static_cast<std::int64_t>(i) * pixelBytes + 2 * k;
      p[0] = static_cast<std::uint8_t>(a[i]);
      p[1] = static_cast<std::uint8_t>(a[i] >> 8);
    }
  }
}

}  // namespace qixJpeg2000Samples
