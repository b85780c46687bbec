// Super-sampling of 8-bit images: every destination pixel is the mean of
// the source area it covers, partly covered source pixels counting in
// proportion. The cover of each destination column and row is worked out
// once per call; the rows are then reduced first (a weighted sum of the two
// or three source rows under a destination row, over the whole width,
// which vectorises), and the columns of that one summed row second, so the
// slower per-pixel step runs on destination rows only.
//
// The weights are OpenCV's own area weights (its cell rule at the last,
// partial cell included); sums are in single precision and rounded to
// nearest, so results differ from its area resize by at most one.
//
// Shrinks of at most 2 on both axes (no more than three source cells under
// a destination cell) of 3- and 4-sample pixels take a fixed-point road on
// processors with AVX2: the row sums are kept as 16-bit values with seven
// fraction bits (each sample shifted up by 7 and multiplied by a 16-bit
// weight, high half kept), the columns summed in pairs of taps by 16-bit
// multiply-adds with 15-bit weights. Its values lie within 0.05 of the exact
// means, so it rounds like the single-precision road but where a mean falls
// that close to a half.
#include "platform/pixelops/Detail.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace platform::pixelops::detail {

namespace {

// The source cells under each destination cell of one axis: destination
// cell d reads `taps` source cells from first[d] on, with weights
// weights[d * taps ...] (zero where the cell covers fewer).
struct AxisCover {
  int taps = 0;
  std::vector<int> first;
  std::vector<float> weights;
};

// Covers for a destination of `dsize` cells over a source of `ssize`.
AxisCover CoverAxis(int ssize, int dsize)
{
  const double scale = 1.0 / (static_cast<double>(dsize) / ssize);
  struct Tap {
    int source;
    float weight;
  };
  // All taps in one list; cell d's are [begin[d], begin[d + 1]).
  std::vector<Tap> all;
  all.reserve(static_cast<std::size_t>(ssize) + 2 * static_cast<std::size_t>(dsize));
  std::vector<std::size_t> begin(static_cast<std::size_t>(dsize) + 1, 0);
  std::size_t taps = 1;
  for (int d = 0; d < dsize; ++d) {
    begin[static_cast<std::size_t>(d)] = all.size();
    const double f1 = d * scale;
    const double f2 = f1 + scale;
    const double cell = std::min(scale, ssize - f1);
    int s2 = static_cast<int>(std::floor(f2));
    int s1 = static_cast<int>(std::ceil(f1));
    s2 = std::min(s2, ssize - 1);
    s1 = std::min(s1, s2);
    if (s1 - f1 > 1e-3)
      all.push_back({s1 - 1, static_cast<float>((s1 - f1) / cell)});
    for (int s = s1; s < s2; ++s)
      all.push_back({s, static_cast<float>(1.0 / cell)});
    if (f2 - s2 > 1e-3)
      all.push_back({s2, static_cast<float>(std::min(std::min(f2 - s2, 1.0), cell) / cell)});
    taps = std::max(taps, all.size() - begin[static_cast<std::size_t>(d)]);
  }
  begin[static_cast<std::size_t>(dsize)] = all.size();
  AxisCover cover;
  cover.taps = static_cast<int>(taps);
  cover.first.resize(static_cast<std::size_t>(dsize));
  cover.weights.assign(static_cast<std::size_t>(dsize) * taps, 0.0f);
  for (int d = 0; d < dsize; ++d) {
    const std::size_t from = begin[static_cast<std::size_t>(d)];
    const std::size_t to = begin[static_cast<std::size_t>(d) + 1];
    // Keep every read inside the source: a cell near the end starts early
    // enough for all taps to exist, its own weights placed at their offset.
    const int start = from == to ? 0 : std::min(all[from].source, ssize - static_cast<int>(taps));
    const int first = std::max(start, 0);
    cover.first[static_cast<std::size_t>(d)] = first;
    for (std::size_t t = from; t < to; ++t)
      cover.weights[static_cast<std::size_t>(d) * taps + static_cast<std::size_t>(all[t].source - first)] =
          all[t].weight;
  }
  return cover;
}

// sum[i] = Σ weights[k] * rows[k][i] for i < count. Written plainly for
// the compiler to vectorise; instantiated for the baseline and for AVX2.
[[gnu::always_inline]] inline void SumRowsBody(const std::uint8_t* const* rows, const float* weights, int rowCount,
                                               float* __restrict sum, std::ptrdiff_t count)
{
  int k = 0;
  if (rowCount == 3) {
    // The common case between 1/2 and 1 in one pass.
    const std::uint8_t* __restrict a = rows[0];
    const std::uint8_t* __restrict b = rows[1];
    const std::uint8_t* __restrict c = rows[2];
    const float wa = weights[0];
    const float wb = weights[1];
    const float wc = weights[2];
    for (std::ptrdiff_t i = 0; i < count; ++i)
      sum[i] = wa * static_cast<float>(a[i]) + wb * static_cast<float>(b[i]) + wc * static_cast<float>(c[i]);
    return;
  }
  if (rowCount >= 2) {
    const std::uint8_t* __restrict a = rows[0];
    const std::uint8_t* __restrict b = rows[1];
    const float wa = weights[0];
    const float wb = weights[1];
    for (std::ptrdiff_t i = 0; i < count; ++i)
      sum[i] = wa * static_cast<float>(a[i]) + wb * static_cast<float>(b[i]);
    k = 2;
  } else {
    const std::uint8_t* __restrict a = rows[0];
    const float wa = weights[0];
    for (std::ptrdiff_t i = 0; i < count; ++i)
      sum[i] = wa * static_cast<float>(a[i]);
    k = 1;
  }
  for (; k + 1 < rowCount; k += 2) {
    const std::uint8_t* __restrict a = rows[k];
    const std::uint8_t* __restrict b = rows[k + 1];
    const float wa = weights[k];
    const float wb = weights[k + 1];
    for (std::ptrdiff_t i = 0; i < count; ++i)
      sum[i] += wa * static_cast<float>(a[i]) + wb * static_cast<float>(b[i]);
  }
  if (k < rowCount) {
    const std::uint8_t* __restrict a = rows[k];
    const float wa = weights[k];
    for (std::ptrdiff_t i = 0; i < count; ++i)
      sum[i] += wa * static_cast<float>(a[i]);
  }
}

using v4f = float __attribute__((vector_size(16)));

inline v4f LoadV4(const float* p)
{
  v4f v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline void StoreV4(float* p, v4f v)
{
  std::memcpy(p, &v, sizeof v);
}

// out[d] (pixels of `channels` samples, as floats) = Σ weights * sum over
// the cover of destination columns [from, to). `sum` holds at least one
// float past the last pixel read and `out` one past the last written, so
// three-sample pixels move as four lanes.
template <int Channels, int Taps>
[[gnu::always_inline]] inline void SumColumnsTaps(const float* sum, const AxisCover& cover, int from, int to,
                                                  float* out)
{
  const int taps = Taps > 0 ? Taps : cover.taps;
  const int* first = cover.first.data();
  const float* weights = cover.weights.data();
  const auto pixel = [&](int d) {
    const float* in = sum + static_cast<std::ptrdiff_t>(first[d]) * Channels;
    const float* w = weights + static_cast<std::ptrdiff_t>(d) * taps;
    v4f v = w[0] * LoadV4(in);
    for (int k = 1; k < taps; ++k)
      v += w[k] * LoadV4(in + k * Channels);
    return v;
  };
  int d = from;
  if constexpr (Channels == 3) {
    // Four pixels at a time, packed into three whole vectors: stores that
    // overlap would stall the loads of the conversion that follows.
    for (; d + 4 <= to; d += 4) {
      const v4f a = pixel(d), b = pixel(d + 1), c = pixel(d + 2), e = pixel(d + 3);
      float* o = out + static_cast<std::ptrdiff_t>(d - from) * 3;
      StoreV4(o, __builtin_shufflevector(a, b, 0, 1, 2, 4));
      StoreV4(o + 4, __builtin_shufflevector(b, c, 1, 2, 4, 5));
      StoreV4(o + 8, __builtin_shufflevector(c, e, 2, 4, 5, 6));
    }
  }
  for (; d < to; ++d) {
    const float* in = sum + static_cast<std::ptrdiff_t>(first[d]) * Channels;
    const float* w = weights + static_cast<std::ptrdiff_t>(d) * taps;
    float* o = out + static_cast<std::ptrdiff_t>(d - from) * Channels;
    if constexpr (Channels == 1) {
      float v = 0.0f;
      for (int k = 0; k < taps; ++k)
        v += w[k] * in[k];
      *o = v;
    } else {
      v4f v = w[0] * LoadV4(in);
      for (int k = 1; k < taps; ++k)
        v += w[k] * LoadV4(in + k * Channels);
      std::memcpy(o, &v, sizeof v);
    }
  }
}

template <int Channels>
[[gnu::always_inline]] inline void SumColumnsBody(const float* sum, const AxisCover& cover, int from, int to,
                                                  float* mid, std::uint8_t* out)
{
  switch (cover.taps) {
    case 2: SumColumnsTaps<Channels, 2>(sum, cover, from, to, mid); break;
    case 3: SumColumnsTaps<Channels, 3>(sum, cover, from, to, mid); break;
    case 4: SumColumnsTaps<Channels, 4>(sum, cover, from, to, mid); break;
    default: SumColumnsTaps<Channels, 0>(sum, cover, from, to, mid); break;
  }
  const std::ptrdiff_t count = static_cast<std::ptrdiff_t>(to - from) * Channels;
  for (std::ptrdiff_t i = 0; i < count; ++i) {
    const float v = std::min(std::max(mid[i] + 0.5f, 0.0f), 255.0f);
    out[i] = static_cast<std::uint8_t>(static_cast<int>(v));
  }
}

struct Kernels {
  void (*sumRows)(const std::uint8_t* const*, const float*, int, float*, std::ptrdiff_t);
  void (*sumColumns1)(const float*, const AxisCover&, int, int, float*, std::uint8_t*);
  void (*sumColumns3)(const float*, const AxisCover&, int, int, float*, std::uint8_t*);
  void (*sumColumns4)(const float*, const AxisCover&, int, int, float*, std::uint8_t*);
};

void SumRowsBase(const std::uint8_t* const* rows, const float* weights, int rowCount, float* sum,
                 std::ptrdiff_t count)
{
  SumRowsBody(rows, weights, rowCount, sum, count);
}

[[gnu::target("avx2")]] void SumRowsAvx2(const std::uint8_t* const* rows, const float* weights, int rowCount,
                                         float* sum, std::ptrdiff_t count)
{
  SumRowsBody(rows, weights, rowCount, sum, count);
}

template <int Channels>
void SumColumnsBase(const float* sum, const AxisCover& cover, int from, int to, float* mid, std::uint8_t* out)
{
  SumColumnsBody<Channels>(sum, cover, from, to, mid, out);
}

template <int Channels>
[[gnu::target("avx2")]] void SumColumnsAvx2(const float* sum, const AxisCover& cover, int from, int to, float* mid,
                                            std::uint8_t* out)
{
  SumColumnsBody<Channels>(sum, cover, from, to, mid, out);
}

// ---- The fixed-point road ----

// Per destination column: the first source pixel and the weights of its
// three taps in 15 fraction bits, as pairs for the multiply-add.
struct FixedColumns {
  std::vector<int> first;         // source pixel, relative to the row sum's first
  std::vector<std::int32_t> w01;  // (w1 << 16) | w0
  std::vector<std::int32_t> w2;   // w2 (high half zero)
};

std::int32_t Q15(float w) { return std::min(static_cast<std::int32_t>(std::lround(w * 32768.0f)), 32767); }
std::uint16_t Q16(float w) { return static_cast<std::uint16_t>(std::min(std::lround(w * 65536.0f), 65535L)); }

// out[i] = Σ ((rows[k][i] << 7) * w[k]) >> 16 for the Taps rows.
template <int Taps>
[[gnu::target("avx2")]] void SumRowsFixed(const std::uint8_t* const* rows, const std::uint16_t* w,
                                          std::uint16_t* out, std::ptrdiff_t count)
{
  __m256i wv[Taps];
  for (int k = 0; k < Taps; ++k)
    wv[k] = _mm256_set1_epi16(static_cast<short>(w[k]));
  std::ptrdiff_t i = 0;
  for (; i + 16 <= count; i += 16) {
    __m256i s = _mm256_setzero_si256();
    for (int k = 0; k < Taps; ++k) {
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k] + i));
      const __m256i a = _mm256_slli_epi16(_mm256_cvtepu8_epi16(b), 7);
      s = _mm256_add_epi16(s, _mm256_mulhi_epu16(a, wv[k]));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), s);
  }
  for (; i < count; ++i) {
    unsigned s = 0;
    for (int k = 0; k < Taps; ++k)
      s += (static_cast<unsigned>(rows[k][i]) << 7) * w[k] >> 16;
    out[i] = static_cast<std::uint16_t>(s);
  }
}

// One destination pixel as four 32-bit sums (the fourth lane of a 3-sample
// pixel is not used) in 22 fraction bits, before rounding.
template <int Channels, int Taps>
[[gnu::target("avx2")]] [[gnu::always_inline]] inline __m128i FixedPixel(const std::uint16_t* sum,
                                                                         const FixedColumns& c, int d)
{
  // Taps 0 and 1 interleaved sample by sample, tap 2 widened beside zeros.
  const __m128i pairs = Channels == 3 ? _mm_setr_epi8(0, 1, 6, 7, 2, 3, 8, 9, 4, 5, 10, 11, -1, -1, -1, -1)
                                      : _mm_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15);
  const std::uint16_t* in = sum + static_cast<std::ptrdiff_t>(c.first[static_cast<std::size_t>(d)]) * Channels;
  const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
  const __m128i a = _mm_madd_epi16(_mm_shuffle_epi8(x, pairs), _mm_set1_epi32(c.w01[static_cast<std::size_t>(d)]));
  if constexpr (Taps == 2)
    return a;
  const __m128i third = _mm_cvtepu16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + 2 * Channels)));
  const __m128i b = _mm_madd_epi16(third, _mm_set1_epi32(c.w2[static_cast<std::size_t>(d)]));
  return _mm_add_epi32(a, b);
}

// Pixels d (low half) and d + 1 (high half) as FixedPixel gives them.
template <int Channels, int Taps>
[[gnu::target("avx2")]] [[gnu::always_inline]] inline __m256i FixedPixelPair(const std::uint16_t* sum,
                                                                             const FixedColumns& c, int d)
{
  const __m256i pairs =
      Channels == 3 ? _mm256_setr_epi8(0, 1, 6, 7, 2, 3, 8, 9, 4, 5, 10, 11, -1, -1, -1, -1, 0, 1, 6, 7, 2, 3, 8, 9, 4,
                                       5, 10, 11, -1, -1, -1, -1)
                    : _mm256_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15, 0, 1, 8, 9, 2, 3, 10, 11,
                                       4, 5, 12, 13, 6, 7, 14, 15);
  const __m256i spread = _mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1);
  const std::size_t i = static_cast<std::size_t>(d);
  const std::uint16_t* a = sum + static_cast<std::ptrdiff_t>(c.first[i]) * Channels;
  const std::uint16_t* b = sum + static_cast<std::ptrdiff_t>(c.first[i + 1]) * Channels;
  const __m256i x = _mm256_inserti128_si256(
      _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a))),
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(b)), 1);
  const __m256i w01 = _mm256_permutevar8x32_epi32(
      _mm256_castsi128_si256(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(c.w01.data() + i))), spread);
  const __m256i two = _mm256_madd_epi16(_mm256_shuffle_epi8(x, pairs), w01);
  if constexpr (Taps == 2)
    return two;
  const __m256i third = _mm256_cvtepu16_epi32(
      _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a + 2 * Channels)),
                         _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b + 2 * Channels))));
  const __m256i w2 = _mm256_permutevar8x32_epi32(
      _mm256_castsi128_si256(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(c.w2.data() + i))), spread);
  return _mm256_add_epi32(two, _mm256_madd_epi16(third, w2));
}

// Destination pixels [0, width) of one row from the row sums, with two or
// three taps a pixel.
template <int Channels, int Taps>
[[gnu::target("avx2")]] void SumColumnsFixed(const std::uint16_t* sum, const FixedColumns& c, int width,
                                             std::int32_t bias, std::uint8_t* out)
{
  const __m128i round = _mm_set1_epi32(bias);
#define QIX_FIXED_PIXEL(d) _mm_srai_epi32(_mm_add_epi32(FixedPixel<Channels, Taps>(sum, c, d), round), 22)
  // The first three bytes of each 4-byte group.
  const __m128i rgb = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  int d = 0;
  // Eight pixels a step, in pairs; the packs leave them in the order
  // d, d + 2, d + 4, d + 6 | d + 1, d + 3, d + 5, d + 7.
  const __m256i round8 = _mm256_set1_epi32(bias);
  const __m256i inOrder = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  const __m256i rgb8 = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0, 1, 2, 4, 5, 6, 8,
                                        9, 10, 12, 13, 14, -1, -1, -1, -1);
  const __m256i together = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);
  for (; d + 8 <= width; d += 8) {
#define QIX_FIXED_PAIR(at) _mm256_srai_epi32(_mm256_add_epi32(FixedPixelPair<Channels, Taps>(sum, c, at), round8), 22)
    const __m256i p = _mm256_permutevar8x32_epi32(
        _mm256_packus_epi16(_mm256_packs_epi32(QIX_FIXED_PAIR(d), QIX_FIXED_PAIR(d + 2)),
                            _mm256_packs_epi32(QIX_FIXED_PAIR(d + 4), QIX_FIXED_PAIR(d + 6))),
        inOrder);
#undef QIX_FIXED_PAIR
    std::uint8_t* o = out + static_cast<std::ptrdiff_t>(d) * Channels;
    if constexpr (Channels == 3) {
      const __m256i q = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(p, rgb8), together);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm256_castsi256_si128(q));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(o + 16), _mm256_extracti128_si256(q, 1));
    } else {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), p);
    }
  }
  for (; d + 4 <= width; d += 4) {
    const __m128i p = _mm_packus_epi16(_mm_packs_epi32(QIX_FIXED_PIXEL(d), QIX_FIXED_PIXEL(d + 1)),
                                       _mm_packs_epi32(QIX_FIXED_PIXEL(d + 2), QIX_FIXED_PIXEL(d + 3)));
    std::uint8_t* o = out + static_cast<std::ptrdiff_t>(d) * Channels;
    if constexpr (Channels == 3) {
      const __m128i q = _mm_shuffle_epi8(p, rgb);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(o), q);
      const std::int32_t last = _mm_extract_epi32(q, 2);
      std::memcpy(o + 8, &last, 4);
    } else {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o), p);
    }
  }
  for (; d < width; ++d) {
    const __m128i one = QIX_FIXED_PIXEL(d);
    const __m128i p = _mm_packus_epi16(_mm_packs_epi32(one, one), _mm_setzero_si128());
    const std::int32_t v = _mm_cvtsi128_si32(p);
    std::memcpy(out + static_cast<std::ptrdiff_t>(d) * Channels, &v, Channels);
  }
#undef QIX_FIXED_PIXEL
}

bool FixedRoadFits(const AxisCover& columns, const AxisCover& rows, int channels)
{
  return (channels == 3 || channels == 4) && columns.taps <= 3 && rows.taps <= 3 &&
         __builtin_cpu_supports("avx2");
}

// The fixed-point road over the same covers as the single-precision one.
void AreaShrinkFixed(const ConstImageView& src, const AxisCover& columns, const AxisCover& rows,
                     const ImageView& out, const Rect& part)
{
  const int channels = src.channels;
  const int firstColumn = columns.first[static_cast<std::size_t>(part.x)];
  const int endColumn = columns.first[static_cast<std::size_t>(part.x + part.width - 1)] + columns.taps;
  const std::ptrdiff_t count = static_cast<std::ptrdiff_t>(endColumn - firstColumn) * channels;
  FixedColumns fixed;
  fixed.first.resize(static_cast<std::size_t>(part.width));
  fixed.w01.resize(static_cast<std::size_t>(part.width));
  fixed.w2.resize(static_cast<std::size_t>(part.width));
  for (int d = 0; d < part.width; ++d) {
    const std::size_t from = static_cast<std::size_t>(part.x + d) * static_cast<std::size_t>(columns.taps);
    float w[3] = {};
    for (int k = 0; k < columns.taps; ++k)
      w[k] = columns.weights[from + static_cast<std::size_t>(k)];
    const std::size_t i = static_cast<std::size_t>(d);
    fixed.first[i] = columns.first[static_cast<std::size_t>(part.x + d)] - firstColumn;
    fixed.w01[i] = static_cast<std::int32_t>((static_cast<std::uint32_t>(Q15(w[1])) << 16) |
                                             static_cast<std::uint32_t>(Q15(w[0])));
    fixed.w2[i] = Q15(w[2]);
  }
  // The column sums read up to three pixels from the first and load whole
  // vectors past them: zeros there.
  std::vector<std::uint16_t> sum(static_cast<std::size_t>(count) + 16, 0);
  const auto* base = static_cast<const std::uint8_t*>(src.data) + static_cast<std::ptrdiff_t>(firstColumn) * channels;
  const std::uint8_t* lines[3] = {};
  std::uint16_t weights[3] = {};
  for (int y = part.y; y < part.y + part.height; ++y) {
    int used = 0;
    for (int k = 0; k < rows.taps; ++k) {
      const float w = rows.weights[static_cast<std::size_t>(y) * rows.taps + static_cast<std::size_t>(k)];
      if (w == 0.0f)
        continue;
      lines[used] = base + (rows.first[static_cast<std::size_t>(y)] + k) * src.stride;
      weights[used] = Q16(w);
      ++used;
    }
    switch (used) {
      case 0: std::fill(sum.begin(), sum.end(), std::uint16_t{0}); break;
      case 1: SumRowsFixed<1>(lines, weights, sum.data(), count); break;
      case 2: SumRowsFixed<2>(lines, weights, sum.data(), count); break;
      default: SumRowsFixed<3>(lines, weights, sum.data(), count); break;
    }
    // Half a step for the rounding, and half of the last unit that each
    // row tap's truncation drops on average.
    const std::int32_t bias = (1 << 21) + used * (1 << 14);
    auto* line = static_cast<std::uint8_t*>(out.data) + (y - part.y) * out.stride;
    if (channels == 3 && columns.taps <= 2)
      SumColumnsFixed<3, 2>(sum.data(), fixed, part.width, bias, line);
    else if (channels == 3)
      SumColumnsFixed<3, 3>(sum.data(), fixed, part.width, bias, line);
    else if (columns.taps <= 2)
      SumColumnsFixed<4, 2>(sum.data(), fixed, part.width, bias, line);
    else
      SumColumnsFixed<4, 3>(sum.data(), fixed, part.width, bias, line);
  }
}

const Kernels& ChosenKernels()
{
  static const Kernels kernels = __builtin_cpu_supports("avx2")
                                     ? Kernels{SumRowsAvx2, SumColumnsAvx2<1>, SumColumnsAvx2<3>, SumColumnsAvx2<4>}
                                     : Kernels{SumRowsBase, SumColumnsBase<1>, SumColumnsBase<3>, SumColumnsBase<4>};
  return kernels;
}

}  // namespace

bool AreaShrink8(const ConstImageView& src, Size size, const ImageView& out, const Rect& part, AreaRoad road)
{
  if (src.depth != 8 || out.depth != 8 || src.channels != out.channels || size.width > src.width ||
      size.height > src.height || size.width < 1 || size.height < 1 || part.x < 0 || part.y < 0 ||
      part.width < 1 || part.height < 1 || part.x + part.width > size.width || part.y + part.height > size.height ||
      out.width < part.width || out.height < part.height || Overlaps(src, out))
    return false;
  // Halving (or keeping) each side: the library's vectorised 2 x 2 box
  // average is faster there.
  const auto halvesOrKeeps = [](int from, int to) { return from == to || from == 2 * to; };
  if (halvesOrKeeps(src.width, size.width) && halvesOrKeeps(src.height, size.height))
    return false;
  const int channels = src.channels;
  const AxisCover columns = CoverAxis(src.width, size.width);
  const AxisCover rows = CoverAxis(src.height, size.height);
  if (road != AreaRoad::SinglePrecision && FixedRoadFits(columns, rows, channels)) {
    AreaShrinkFixed(src, columns, rows, out, part);
    return true;
  }
  // The source columns that the destination columns of `part` read.
  const int firstColumn = columns.first[static_cast<std::size_t>(part.x)];
  const int endColumn = columns.first[static_cast<std::size_t>(part.x + part.width - 1)] + columns.taps;
  const std::ptrdiff_t count = static_cast<std::ptrdiff_t>(endColumn - firstColumn) * channels;
  std::vector<float> sum(static_cast<std::size_t>(count) + 4, 0.0f);
  std::vector<float> mid(static_cast<std::size_t>(part.width) * channels + 4, 0.0f);
  AxisCover shifted = columns;
  for (int& f : shifted.first)
    f -= firstColumn;

  const Kernels& kernels = ChosenKernels();
  auto sumColumns = channels == 1 ? kernels.sumColumns1 : channels == 3 ? kernels.sumColumns3 : kernels.sumColumns4;
  std::vector<const std::uint8_t*> lines(static_cast<std::size_t>(rows.taps));
  std::vector<float> weights(static_cast<std::size_t>(rows.taps));
  const auto* base = static_cast<const std::uint8_t*>(src.data) + static_cast<std::ptrdiff_t>(firstColumn) * channels;
  for (int y = part.y; y < part.y + part.height; ++y) {
    // Only the taps that weigh: a zero weight would still cost a pass.
    int used = 0;
    for (int k = 0; k < rows.taps; ++k) {
      const float w = rows.weights[static_cast<std::size_t>(y) * rows.taps + static_cast<std::size_t>(k)];
      if (w == 0.0f)
        continue;
      lines[static_cast<std::size_t>(used)] = base + (rows.first[static_cast<std::size_t>(y)] + k) * src.stride;
      weights[static_cast<std::size_t>(used)] = w;
      ++used;
    }
    if (used == 0) {
      std::fill(sum.begin(), sum.end(), 0.0f);
    } else {
      kernels.sumRows(lines.data(), weights.data(), used, sum.data(), count);
    }
    auto* line = static_cast<std::uint8_t*>(out.data) + (y - part.y) * out.stride;
    sumColumns(sum.data(), shifted, part.x, part.x + part.width, mid.data(), line);
  }
  return true;
}

}  // namespace platform::pixelops::detail
