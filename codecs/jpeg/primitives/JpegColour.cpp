/*
 * Converts between the level-shifted 16-bit sample blocks of JPEG MCUs and rows of interleaved
 * 8-bit pixels, in both directions. Decoding gathers one pixel row from the luma and chroma blocks
 * into local lanes, repeats chroma to full width, converts or merely level-shifts it, and
 * interleaves the result. Encoding splits pixels into lanes, writes luma at once and sums chroma
 * over the pixels that share a sample. Templates on the luma block counts H and V carry the MCU
 * work, and the exported functions pick an instance. Other functions handle rows of any length and
 * fill partial MCUs. Callers supply every buffer, and pointers and steps are not checked.
 */
#include "codecs/jpeg/primitives/JpegColour.h"
#include "codecs/jpeg/primitives/JpegKernels.h"

#include <algorithm>
#include <cstring>

// Hot loops work on fixed-size lanes (one MCU row, or chunks of 16 pixels)
// held in small local arrays, so that the compiler's auto-vectoriser can
// take them at -O2; interleaving to and from 3- or 4-byte pixels is kept in
// separate small loops.

namespace qixjpeg::prim {

namespace {

// Width of one lane pass in the functions that take a free pixel count. A shorter tail needs its
// own path there, because the lane templates always process all N entries.
constexpr int kChunk = 16;

inline int Clamp255(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// Y, Cb, Cr samples (Offset 128: centred int16; Offset 0: bytes) to R, G, B.
template <int N, int Offset, typename T>
void YccLanes(const T* __restrict y, const T* __restrict cb, const T* __restrict cr,
              std::uint8_t* __restrict r, std::uint8_t* __restrict g, std::uint8_t* __restrict b)
{
  for (int i = 0; i < N; ++i) {
    // Samples are clamped before the conversion as well as after it, since centred input can lie
    // outside -128..127. For byte input with Offset 0 this clamp changes nothing.
    const int Y = Clamp255(y[i] + Offset);
    const int Cb = Clamp255(cb[i] + Offset);
    const int Cr = Clamp255(cr[i] + Offset);
    // The factors are 16.16 fixed point (91881 / 65536 is about 1.402), and the subtracted
    // constant folds in the chroma offset of 128. The shift rounds down, also for negative terms.
    // With Y 100 and Cr 228 the term is 9188040 >> 16 = 140, so r becomes 240.
    r[i] = static_cast<std::uint8_t>(Clamp255(Y + ((91881 * Cr - 11760828) >> 16)));
    g[i] = static_cast<std::uint8_t>(Clamp255(Y + ((8877496 - 46802 * Cr - 22554 * Cb) >> 16)));
    b[i] = static_cast<std::uint8_t>(Clamp255(Y + ((116130 * Cb - 14864613) >> 16)));
  }
}

// Undoes the level shift with saturation: -140 gives 0, 0 gives 128 and 200 gives 255.
template <int N>
void ShiftLanes(const std::int16_t* __restrict src, std::uint8_t* __restrict dst)
{
  for (int i = 0; i < N; ++i)
    dst[i] = static_cast<std::uint8_t>(Clamp255(src[i] + 128));
}

template <int N>
void InvertLanes(std::uint8_t* __restrict v)
{
  for (int i = 0; i < N; ++i)
    v[i] = static_cast<std::uint8_t>(255 - v[i]);
}

template <int N>
void Interleave3(const std::uint8_t* __restrict c0, const std::uint8_t* __restrict c1,
                 const std::uint8_t* __restrict c2, std::uint8_t* __restrict dst)
{
  for (int i = 0; i < N; ++i) {
    dst[3 * i] = c0[i];
    dst[3 * i + 1] = c1[i];
    dst[3 * i + 2] = c2[i];
  }
}

template <int N>
void Interleave4(const std::uint8_t* __restrict c0, const std::uint8_t* __restrict c1,
                 const std::uint8_t* __restrict c2, const std::uint8_t* __restrict c3,
                 std::uint8_t* __restrict dst)
{
  for (int i = 0; i < N; ++i) {
    dst[4 * i] = c0[i];
    dst[4 * i + 1] = c1[i];
    dst[4 * i + 2] = c2[i];
    dst[4 * i + 3] = c3[i];
  }
}

// Row `row` of an MCU whose luma has H x V blocks: luma (and K) samples and
// the replicated chroma samples, 8 * H of each.
template <int H, int V>
void GatherRow(const std::int16_t* __restrict blocks, int row, std::int16_t* __restrict y,
               std::int16_t* __restrict cb, std::int16_t* __restrict cr)
{
  // Luma blocks lie in raster order inside the MCU. For H = V = 2, row 9 and x = 10, by and ry are
  // both 1, so the sample is in block 3 at index 3 * 64 + 8 + 2 = 202.
  const int by = row / 8;
  const int ry = row % 8;
  for (int x = 0; x < 8 * H; ++x)
    y[x] = blocks[(by * H + x / 8) * 64 + ry * 8 + x % 8];
  // The single Cb block follows the H * V luma blocks, and Cr follows Cb. This order must match
  // the one in which the blocks were stored.
  const std::int16_t* cbBlock = blocks + H * V * 64;
  const std::int16_t* crBlock = cbBlock + 64;
  // Integer division repeats each chroma sample over H x V pixels without interpolation. In the 2
  // x 2 case row 9 and x = 10 read chroma row 4, column 5, as do row 8 and x = 11.
  const int cy = row / V;
  for (int x = 0; x < 8 * H; ++x) {
    cb[x] = cbBlock[cy * 8 + x / H];
    cr[x] = crBlock[cy * 8 + x / H];
  }
}

template <int H, int V>
void GatherLumaRow(const std::int16_t* __restrict lumaBlocks, int row, std::int16_t* __restrict y)
{
  const int by = row / 8;
  const int ry = row % 8;
  for (int x = 0; x < 8 * H; ++x)
    y[x] = lumaBlocks[(by * H + x / 8) * 64 + ry * 8 + x % 8];
}

// Writes the full 8H x 8V pixels every time, so dst needs room for a whole MCU even where the
// image ends inside it.
template <int H, int V>
void McuToRgb(const std::int16_t* blocks, std::uint8_t* dst, std::ptrdiff_t dstStep, RgbOrder order)
{
  constexpr int W = 8 * H;
  for (int row = 0; row < 8 * V; ++row) {
    std::int16_t y[W], cb[W], cr[W];
    std::uint8_t r[W], g[W], b[W];
    GatherRow<H, V>(blocks, row, y, cb, cr);
    YccLanes<W, 128>(y, cb, cr, r, g, b);
    std::uint8_t* d = dst + row * dstStep;
    if (order == RgbOrder::Rgb)
      Interleave3<W>(r, g, b, d);
    else
      Interleave3<W>(b, g, r, d);
  }
}

template <int H, int V>
void McuToCmyk(const std::int16_t* blocks, std::uint8_t* dst, std::ptrdiff_t dstStep)
{
  constexpr int W = 8 * H;
  // K has the same sampling as luma and its blocks come after Cb and Cr. With H = V = 2 they start
  // at block 6, which makes ten blocks in all.
  const std::int16_t* kBlocks = blocks + (H * V + 2) * 64;
  for (int row = 0; row < 8 * V; ++row) {
    std::int16_t y[W], cb[W], cr[W], k[W];
    std::uint8_t r[W], g[W], b[W], kk[W];
    GatherRow<H, V>(blocks, row, y, cb, cr);
    GatherLumaRow<H, V>(kBlocks, row, k);
    YccLanes<W, 128>(y, cb, cr, r, g, b);
    // The three converted channels are complemented, while K below is only level-shifted. A caller
    // that wants the opposite polarity has to invert all four channels.
    InvertLanes<W>(r);
    InvertLanes<W>(g);
    InvertLanes<W>(b);
    ShiftLanes<W>(k, kk);
    Interleave4<W>(r, g, b, kk, dst + row * dstStep);
  }
}

// Upsamples and level-shifts only; the three components keep their stream order and no colour
// conversion takes place.
template <int H, int V>
void McuInterleave(const std::int16_t* blocks, std::uint8_t* dst, std::ptrdiff_t dstStep)
{
  constexpr int W = 8 * H;
  for (int row = 0; row < 8 * V; ++row) {
    std::int16_t y[W], cb[W], cr[W];
    std::uint8_t c0[W], c1[W], c2[W];
    GatherRow<H, V>(blocks, row, y, cb, cr);
    ShiftLanes<W>(y, c0);
    ShiftLanes<W>(cb, c1);
    ShiftLanes<W>(cr, c2);
    Interleave3<W>(c0, c1, c2, dst + row * dstStep);
  }
}

// ---- encoder lanes ----

template <int N>
void Deinterleave3(const std::uint8_t* __restrict src, int first, int last, std::uint8_t* __restrict r,
                   std::uint8_t* __restrict g, std::uint8_t* __restrict b)
{
  // Green is in the middle for both byte orders, so only the outer two offsets, 0 and 2 or
  // swapped, are parameters.
  for (int i = 0; i < N; ++i) {
    r[i] = src[3 * i + first];
    g[i] = src[3 * i + 1];
    b[i] = src[3 * i + last];
  }
}

// Level-shifted luma and the unrounded 16.16 chroma terms.
template <int N>
void RgbLanes(const std::uint8_t* __restrict r, const std::uint8_t* __restrict g,
              const std::uint8_t* __restrict b, std::int16_t* __restrict y,
              std::int32_t* __restrict cbRaw, std::int32_t* __restrict crRaw)
{
  for (int i = 0; i < N; ++i) {
    const int R = r[i];
    const int G = g[i];
    const int B = b[i];
    // The luma weights add up to 65536, so white gives 255 - 128 = 127 and black gives -128. The
    // chroma weights below add up to 0, so any grey pixel has chroma 0.
    y[i] = static_cast<std::int16_t>(((19595 * R + 38470 * G + 7471 * B + 32768) >> 16) - 128);
    cbRaw[i] = -11059 * R - 21709 * G + 32768 * B;
    crRaw[i] = 32768 * R - 27439 * G - 5329 * B;
  }
}

// One MCU of (8H x 8V) pixels; chroma averaged over H x V pixels.
template <int H, int V>
void RgbMcuToYcc(const std::uint8_t* src, std::ptrdiff_t srcStep, RgbOrder order, std::int16_t* blocks)
{
  constexpr int W = 8 * H;
  constexpr int Rows = 8 * V;
  // One shift removes the 16 fraction bits and also divides by the number of summed pixels: 16 for
  // 1 x 1, 17 for 2 x 1 and 18 for 2 x 2.
  constexpr int Shift = 16 + (H == 2 ? 1 : 0) + (V == 2 ? 1 : 0);
  // One less than half, so that the extreme stays in range. For pure blue at 1 x 1, 32768 * 255 +
  // 32767 = 8388607, which shifts to 127; a full half would give 128.
  constexpr std::int32_t Round = (1 << (Shift - 1)) - 1;
  const int first = order == RgbOrder::Rgb ? 0 : 2;
  const int last = 2 - first;
  // Sums must start at zero because up to four pixels add to each entry. Four terms of at most
  // 32768 * 255 fit easily in 32 bits.
  std::int32_t cbSum[8][8] = {};
  std::int32_t crSum[8][8] = {};
  for (int row = 0; row < Rows; ++row) {
    std::uint8_t r[W], g[W], b[W];
    std::int16_t y[W];
    std::int32_t cbRaw[W], crRaw[W];
    Deinterleave3<W>(src + row * srcStep, first, last, r, g, b);
    RgbLanes<W>(r, g, b, y, cbRaw, crRaw);
    const int by = row / 8;
    for (int x = 0; x < W; ++x)
      blocks[(by * H + x / 8) * 64 + (row % 8) * 8 + x % 8] = y[x];
    for (int x = 0; x < W; ++x) {
      cbSum[row / V][x / H] += cbRaw[x];
      crSum[row / V][x / H] += crRaw[x];
    }
  }
  std::int16_t* cb = blocks + H * V * 64;
  std::int16_t* cr = cb + 64;
  for (int i = 0; i < 64; ++i) {
    cb[i] = static_cast<std::int16_t>((cbSum[i / 8][i % 8] + Round) >> Shift);
    cr[i] = static_cast<std::int16_t>((crSum[i / 8][i % 8] + Round) >> Shift);
  }
}

}  // namespace

void McuYcc444ToRgb(const std::int16_t* blocks, std::uint8_t* dst, std::ptrdiff_t dstStep, RgbOrder order)
{
  McuToRgb<1, 1>(blocks, dst, dstStep, order);
}

void McuYcc422ToRgb(const std::int16_t* blocks, std::uint8_t* dst, std::ptrdiff_t dstStep, RgbOrder order)
{
  McuToRgb<2, 1>(blocks, dst, dstStep, order);
}

// Reads six blocks and writes 16 rows of 48 bytes.
void McuYcc420ToRgb(const std::int16_t* blocks, std::uint8_t* dst, std::ptrdiff_t dstStep, RgbOrder order)
{
  McuToRgb<2, 2>(blocks, dst, dstStep, order);
}

void McuYcck444ToCmyk(const std::int16_t* blocks, std::uint8_t* dst, std::ptrdiff_t dstStep)
{
  McuToCmyk<1, 1>(blocks, dst, dstStep);
}

void McuYcck422ToCmyk(const std::int16_t* blocks, std::uint8_t* dst, std::ptrdiff_t dstStep)
{
  McuToCmyk<2, 1>(blocks, dst, dstStep);
}

void McuYcck420ToCmyk(const std::int16_t* blocks, std::uint8_t* dst, std::ptrdiff_t dstStep)
{
  McuToCmyk<2, 2>(blocks, dst, dstStep);
}

void McuInterleave444(const std::int16_t* blocks, std::uint8_t* dst, std::ptrdiff_t dstStep)
{
  McuInterleave<1, 1>(blocks, dst, dstStep);
}

void McuInterleave422(const std::int16_t* blocks, std::uint8_t* dst, std::ptrdiff_t dstStep)
{
  McuInterleave<2, 1>(blocks, dst, dstStep);
}

void McuInterleave420(const std::int16_t* blocks, std::uint8_t* dst, std::ptrdiff_t dstStep)
{
  McuInterleave<2, 2>(blocks, dst, dstStep);
}

void McuPlanesToInterleaved(const std::int16_t* blocks, int planeCount, std::uint8_t* dst,
                            std::ptrdiff_t dstStep)
{
  // The local array holds four planes, so any other count returns with dst untouched.
  if (planeCount < 1 || planeCount > 4)
    return;
  for (int row = 0; row < 8; ++row) {
    std::uint8_t planes[4][8];
    for (int p = 0; p < planeCount; ++p)
      ShiftLanes<8>(blocks + p * 64 + row * 8, planes[p]);
    // Pixels are packed at planeCount bytes each, with no colour conversion or upsampling.
    std::uint8_t* d = dst + row * dstStep;
    for (int x = 0; x < 8; ++x)
      for (int p = 0; p < planeCount; ++p)
        d[x * planeCount + p] = planes[p][x];
  }
}

void LevelShiftRow(const std::int16_t* src, std::uint8_t* dst, int count)
{
  int i = 0;
  // A count of 35 takes two chunks and then three single samples; a count of zero or less writes
  // nothing.
  for (; i + kChunk <= count; i += kChunk)
    ShiftLanes<kChunk>(src + i, dst + i);
  for (; i < count; ++i)
    dst[i] = static_cast<std::uint8_t>(Clamp255(src[i] + 128));
}

// The steps have different units: srcStep counts 16-bit samples, dstStep counts bytes. Sizes or
// factors out of range leave dst untouched.
void ReplicateUpsample(const std::int16_t* src, std::ptrdiff_t srcStep, int srcWidth, int srcHeight,
                       int factorX, int factorY, std::uint8_t* dst, std::ptrdiff_t dstStep)
{
  if (srcWidth <= 0 || srcHeight <= 0 || factorX < 1 || factorX > 4 || factorY < 1 || factorY > 4)
    return;
  const int dstWidth = srcWidth * factorX;
  for (int sy = 0; sy < srcHeight; ++sy) {
    std::uint8_t* first = dst + sy * factorY * dstStep;
    const std::int16_t* s = src + sy * srcStep;
    for (int x = 0; x < srcWidth; ++x) {
      const std::uint8_t v = static_cast<std::uint8_t>(Clamp255(s[x] + 128));
      for (int j = 0; j < factorX; ++j)
        first[x * factorX + j] = v;
    }
    // Only the first output row of each group is computed. The other factorY - 1 rows are copies
    // of it, so it must be complete before this loop.
    for (int j = 1; j < factorY; ++j)
      std::memcpy(first + j * dstStep, first, static_cast<std::size_t>(dstWidth));
  }
}

// Three channels become RGB or BGR. Four channels are taken as YCCK: the first three bytes become
// complemented RGB, the fourth is left as it is, and order is ignored.
void YccToRgbInPlace(std::uint8_t* pixels, int count, int channels, RgbOrder order)
{
  if (channels != 3 && channels != 4)
    return;
  const bool invert = channels == 4;
  for (int i = 0; i < count; i += kChunk) {
    const int n = std::min(kChunk, count - i);
    std::uint8_t* p = pixels + static_cast<std::ptrdiff_t>(i) * channels;
    // Zero-filled because YccLanes reads all 16 entries even when the last chunk has fewer pixels.
    // Working on copies also keeps its input and output apart, although the conversion is in
    // place.
    std::uint8_t y[kChunk] = {}, cb[kChunk] = {}, cr[kChunk] = {};
    std::uint8_t r[kChunk], g[kChunk], b[kChunk];
    for (int k = 0; k < n; ++k) {
      y[k] = p[k * channels];
      cb[k] = p[k * channels + 1];
      cr[k] = p[k * channels + 2];
    }
    YccLanes<kChunk, 0>(y, cb, cr, r, g, b);
    if (invert) {
      InvertLanes<kChunk>(r);
      InvertLanes<kChunk>(g);
      InvertLanes<kChunk>(b);
    }
    const std::uint8_t* c0 = (order == RgbOrder::Bgr && !invert) ? b : r;
    const std::uint8_t* c2 = (order == RgbOrder::Bgr && !invert) ? r : b;
    for (int k = 0; k < n; ++k) {
      p[k * channels] = c0[k];
      p[k * channels + 1] = g[k];
      p[k * channels + 2] = c2[k];
    }
  }
}

void YccRowToRgb(const std::int16_t* y, const std::int16_t* cb, const std::int16_t* cr,
                 std::uint8_t* dst, int count, RgbOrder order)
{
  for (int i = 0; i < count; i += kChunk) {
    const int n = std::min(kChunk, count - i);
    std::uint8_t r[kChunk], g[kChunk], b[kChunk];
    if (n == kChunk) {
      YccLanes<kChunk, 128>(y + i, cb + i, cr + i, r, g, b);
    } else {
      // A short tail is copied into padded lanes, as converting it directly would read past the
      // end of the source rows. With a count of 20 the second pass has n = 4.
      std::int16_t ty[kChunk] = {}, tcb[kChunk] = {}, tcr[kChunk] = {};
      std::copy(y + i, y + i + n, ty);
      std::copy(cb + i, cb + i + n, tcb);
      std::copy(cr + i, cr + i + n, tcr);
      YccLanes<kChunk, 128>(ty, tcb, tcr, r, g, b);
    }
    std::uint8_t* d = dst + static_cast<std::ptrdiff_t>(i) * 3;
    if (n == kChunk) {
      if (order == RgbOrder::Rgb)
        Interleave3<kChunk>(r, g, b, d);
      else
        Interleave3<kChunk>(b, g, r, d);
    } else {
      // The tail is stored pixel by pixel, since Interleave3 would write a full 48 bytes and run
      // past the end of the row.
      const std::uint8_t* c0 = order == RgbOrder::Rgb ? r : b;
      const std::uint8_t* c2 = order == RgbOrder::Rgb ? b : r;
      for (int k = 0; k < n; ++k) {
        d[3 * k] = c0[k];
        d[3 * k + 1] = g[k];
        d[3 * k + 2] = c2[k];
      }
    }
  }
}

// Builds a full, tightly packed MCU from a partial one at the right or bottom image edge, as the
// MCU encode functions read whole MCUs. Empty or oversized valid areas leave dst unwritten.
void GatherEdgeReplicated(const std::uint8_t* src, std::ptrdiff_t srcStep, int validWidth,
                          int validHeight, int bytesPerPixel, std::uint8_t* dst, int mcuWidth,
                          int mcuHeight)
{
  if (validWidth <= 0 || validHeight <= 0 || bytesPerPixel <= 0 || validWidth > mcuWidth ||
      validHeight > mcuHeight)
    return;
  const std::size_t rowBytes = static_cast<std::size_t>(mcuWidth) * bytesPerPixel;
  const std::size_t validBytes = static_cast<std::size_t>(validWidth) * bytesPerPixel;
  for (int y = 0; y < validHeight; ++y) {
    std::uint8_t* d = dst + y * rowBytes;
    std::memcpy(d, src + y * srcStep, validBytes);
    // With 5 valid pixels of 3 bytes in a 16-pixel MCU, the last pixel starts at byte 12 and is
    // repeated over bytes 15 to 47.
    const std::uint8_t* lastPixel = d + validBytes - bytesPerPixel;
    for (std::size_t o = validBytes; o < rowBytes; o += bytesPerPixel)
      std::memcpy(d + o, lastPixel, static_cast<std::size_t>(bytesPerPixel));
  }
  // Runs after the widening above, so the copied last row already has its right edge filled and
  // the corner is covered too.
  for (int y = validHeight; y < mcuHeight; ++y)
    std::memcpy(dst + y * rowBytes, dst + (validHeight - 1) * rowBytes, rowBytes);
}

void McuRgbToYcc444Portable(const std::uint8_t* src, std::ptrdiff_t srcStep, RgbOrder order, std::int16_t* blocks)
{
  RgbMcuToYcc<1, 1>(src, srcStep, order, blocks);
}

void McuRgbToYcc422Portable(const std::uint8_t* src, std::ptrdiff_t srcStep, RgbOrder order, std::int16_t* blocks)
{
  RgbMcuToYcc<2, 1>(src, srcStep, order, blocks);
}

void McuRgbToYcc420Portable(const std::uint8_t* src, std::ptrdiff_t srcStep, RgbOrder order, std::int16_t* blocks)
{
  RgbMcuToYcc<2, 2>(src, srcStep, order, blocks);
}

// The level is queried on each call. Builds without __x86_64__ contain just the portable call.
void McuRgbToYcc444(const std::uint8_t* src, std::ptrdiff_t srcStep, RgbOrder order, std::int16_t* blocks)
{
#if defined(__x86_64__)
  if (ActiveKernelLevel() >= KernelLevel::Avx2)
    return McuRgbToYcc444Avx2(src, srcStep, order, blocks);
#endif
  McuRgbToYcc444Portable(src, srcStep, order, blocks);
}

void McuRgbToYcc422(const std::uint8_t* src, std::ptrdiff_t srcStep, RgbOrder order, std::int16_t* blocks)
{
#if defined(__x86_64__)
  if (ActiveKernelLevel() >= KernelLevel::Avx2)
    return McuRgbToYcc422Avx2(src, srcStep, order, blocks);
#endif
  McuRgbToYcc422Portable(src, srcStep, order, blocks);
}

void McuRgbToYcc420(const std::uint8_t* src, std::ptrdiff_t srcStep, RgbOrder order, std::int16_t* blocks)
{
#if defined(__x86_64__)
  if (ActiveKernelLevel() >= KernelLevel::Avx2)
    return McuRgbToYcc420Avx2(src, srcStep, order, blocks);
#endif
  McuRgbToYcc420Portable(src, srcStep, order, blocks);
}

void McuRgbToGrey(const std::uint8_t* src, std::ptrdiff_t srcStep, RgbOrder order, std::int16_t block[64])
{
  const int first = order == RgbOrder::Rgb ? 0 : 2;
  const int last = 2 - first;
  for (int row = 0; row < 8; ++row) {
    std::uint8_t r[8], g[8], b[8];
    Deinterleave3<8>(src + row * srcStep, first, last, r, g, b);
    for (int x = 0; x < 8; ++x)
      block[row * 8 + x] = static_cast<std::int16_t>((77 * r[x] + 150 * g[x] + 29 * b[x] - 32640) >> 8);
  }
}

void McuGreyToBlock(const std::uint8_t* src, std::ptrdiff_t srcStep, std::int16_t block[64])
{
  for (int row = 0; row < 8; ++row)
    for (int x = 0; x < 8; ++x)
      block[row * 8 + x] = static_cast<std::int16_t>(src[row * srcStep + x] - 128);
}

}  // namespace qixjpeg::prim
