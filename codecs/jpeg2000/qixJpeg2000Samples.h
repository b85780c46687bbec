#pragma once
// The sample arithmetic of the JPEG 2000 decode, one row of one component
// at a time in 32-bit integers, in loops the compiler turns into vector
// code: component values made unsigned within their precision, YCbCr turned
// into RGB (full-range JPEG equations in fixed point: each result is
// within one level of the exactly rounded value), and values moved to the
// working image's depth.
#include <algorithm>
#include <cstdint>
#include <cstring>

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

// Fixed-point weights of the full-range YCbCr equations, times 2^Fraction:
//   R = Y + 1.402 Cr, G = Y - 0.34414 Cb - 0.71414 Cr, B = Y + 1.772 Cb.
template <int Fraction>
struct YccWeights {
  static constexpr double kScale = static_cast<double>(std::int64_t{1} << Fraction);
  static constexpr std::int64_t Round(double w) { return static_cast<std::int64_t>(w * kScale + 0.5); }
  static constexpr std::int64_t kCrToR = Round(1.402);
  static constexpr std::int64_t kCbToG = Round(0.34414);
  static constexpr std::int64_t kCrToG = Round(0.71414);
  static constexpr std::int64_t kCbToB = Round(1.772);
  static constexpr std::int64_t kHalf = std::int64_t{1} << (Fraction - 1);
};

// Y, Cb, Cr (unsigned, of the given precisions; Cb and Cr centred on half
// their range) become R, G, B in place, clamped to [0, top], in Wide
// integers with Fraction fractional bits.
template <class Wide, int Fraction>
inline void YccToRgbRowWith(std::int32_t* y, std::int32_t* cb, std::int32_t* cr, std::int32_t count,
                            std::uint32_t cbPrecision, std::uint32_t crPrecision, std::int32_t top)
{
  using W = YccWeights<Fraction>;
  constexpr auto kCrToR = static_cast<Wide>(W::kCrToR);
  constexpr auto kCbToG = static_cast<Wide>(W::kCbToG);
  constexpr auto kCrToG = static_cast<Wide>(W::kCrToG);
  constexpr auto kCbToB = static_cast<Wide>(W::kCbToB);
  constexpr auto kHalf = static_cast<Wide>(W::kHalf);
  const Wide cbMid = Wide{1} << (cbPrecision - 1);
  const Wide crMid = Wide{1} << (crPrecision - 1);
  for (std::int32_t i = 0; i < count; ++i) {
    const Wide l = y[i];
    const Wide b = cb[i] - cbMid;
    const Wide r = cr[i] - crMid;
    const Wide red = l + ((kCrToR * r + kHalf) >> Fraction);
    const Wide green = l + ((kHalf - kCbToG * b - kCrToG * r) >> Fraction);
    const Wide blue = l + ((kCbToB * b + kHalf) >> Fraction);
    y[i] = static_cast<std::int32_t>(std::clamp<Wide>(red, 0, top));
    cb[i] = static_cast<std::int32_t>(std::clamp<Wide>(green, 0, top));
    cr[i] = static_cast<std::int32_t>(std::clamp<Wide>(blue, 0, top));
  }
}

// 8-bit chroma in 32-bit integers with 16 fractional bits; deeper chroma in
// 64-bit integers with 32, so that the weights' own rounding stays far below
// one level.
inline void YccToRgbRow(std::int32_t* y, std::int32_t* cb, std::int32_t* cr, std::int32_t count,
                        std::uint32_t cbPrecision, std::uint32_t crPrecision, std::int32_t top)
{
  if (cbPrecision <= 8 && crPrecision <= 8)
    YccToRgbRowWith<std::int32_t, 16>(y, cb, cr, count, cbPrecision, crPrecision, top);
  else
    YccToRgbRowWith<std::int64_t, 32>(y, cb, cr, count, cbPrecision, crPrecision, top);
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
// (rows[k] goes to sample k of each pixel) at `pixelBytes` a pixel; scratch
// holds count words.
inline void Interleave8(const std::int32_t* const* rows, int channels, std::int32_t count, int pixelBytes,
                        std::uint8_t* out, std::uint32_t* scratch)
{
  if (channels == 1 && pixelBytes == 1) {
    const std::int32_t* a = rows[0];
    for (std::int32_t i = 0; i < count; ++i)
      out[i] = static_cast<std::uint8_t>(a[i]);
    return;
  }
  if (channels == 3 && pixelBytes == 3 && count > 0) {
    // Each pixel packed into a word (vector code), then one 4-byte store a
    // pixel, the next pixel overwriting the fourth byte: the byte shuffle
    // that would interleave in vector code needs more than the baseline
    // instruction set.
    const std::int32_t* a = rows[0];
    const std::int32_t* b = rows[1];
    const std::int32_t* c = rows[2];
    std::uint32_t* packed = scratch;
    for (std::int32_t i = 0; i < count; ++i)
      packed[i] = (static_cast<std::uint32_t>(a[i]) & 0xFFu) | (static_cast<std::uint32_t>(b[i]) & 0xFFu) << 8 |
                  (static_cast<std::uint32_t>(c[i]) & 0xFFu) << 16;
    for (std::int32_t i = 0; i + 1 < count; ++i)
      std::memcpy(out + 3 * static_cast<std::int64_t>(i), packed + i, 4);
    std::memcpy(out + 3 * static_cast<std::int64_t>(count - 1), packed + count - 1, 3);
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
