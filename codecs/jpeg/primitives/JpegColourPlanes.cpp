// Colour conversion of 8-bit sample planes (the decoder's hot path): the
// portable code here, an AVX2 version in JpegColourPlanesAvx2.cpp chosen
// at run time (JpegKernels.h).
#include <algorithm>

#include "codecs/jpeg/primitives/JpegColour.h"
#include "codecs/jpeg/primitives/JpegKernels.h"

namespace qixjpeg::prim {

namespace {

// Saturates instead of wrapping: y = 255 with cr = 255 gives 255 + 178 = 433 for red, which a bare
// cast would store as 177.
inline std::uint8_t ClampToByte(int v) { return static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// Takes samples that are already level-shifted (0..255); the centring of chroma is folded into the
// constants.
inline void StorePixel(std::uint8_t* d, int y, int cb, int cr, RgbOrder order)
{
  // The shift must round towards minus infinity: at cr = 128 the sum is -60, which gives -1 and so
  // R = 127 for y = 128. A division would give 0 and no longer match the AVX2 kernels.
  const int r = ClampToByte(y + ((91881 * cr - 11760828) >> 16));
  const int g = ClampToByte(y + ((8877496 - 46802 * cr - 22554 * cb) >> 16));
  const int b = ClampToByte(y + ((116130 * cb - 14864613) >> 16));
  d[0] = static_cast<std::uint8_t>(order == RgbOrder::Rgb ? r : b);
  d[1] = static_cast<std::uint8_t>(g);
  d[2] = static_cast<std::uint8_t>(order == RgbOrder::Rgb ? b : r);
}

// 8H x 8V pixels; chroma column x / H, row y / V.
template <int H, int V>
void McuPlanesPortable(const std::uint8_t* y, const std::uint8_t* cb, const std::uint8_t* cr, std::uint8_t* dst,
                       std::ptrdiff_t dstStep, RgbOrder order)
{
  // Worked case for H = V = 2: pixel x = 5, row = 3 reads luma 3 * 16 + 5 = 53 and chroma 1 * 8 +
  // 2 = 10, a sample shared by columns 4-5 of rows 2-3.
  for (int row = 0; row < 8 * V; ++row) {
    const std::uint8_t* yr = y + row * 8 * H;
    const std::uint8_t* cbr = cb + (row / V) * 8;
    const std::uint8_t* crr = cr + (row / V) * 8;
    std::uint8_t* d = dst + row * dstStep;
    for (int x = 0; x < 8 * H; ++x)
      StorePixel(d + 3 * x, yr[x], cbr[x / H], crr[x / H], order);
  }
}

}  // namespace

// Also finishes tails of fewer than 4 pixels for the AVX2 row kernel, so its arithmetic has to
// stay bit-identical to the vector code or row ends would differ. A count of 0 writes nothing.
void YccRow8ToRgbPortable(const std::uint8_t* y, const std::uint8_t* cb, const std::uint8_t* cr, std::uint8_t* dst,
                          int count, RgbOrder order)
{
  for (int x = 0; x < count; ++x)
    StorePixel(dst + 3 * x, y[x], cb[x], cr[x], order);
}

void McuPlanes444ToRgbPortable(const std::uint8_t* y, const std::uint8_t* cb, const std::uint8_t* cr,
                               std::uint8_t* dst, std::ptrdiff_t dstStep, RgbOrder order)
{
  McuPlanesPortable<1, 1>(y, cb, cr, dst, dstStep, order);
}

void McuPlanes422ToRgbPortable(const std::uint8_t* y, const std::uint8_t* cb, const std::uint8_t* cr,
                               std::uint8_t* dst, std::ptrdiff_t dstStep, RgbOrder order)
{
  McuPlanesPortable<2, 1>(y, cb, cr, dst, dstStep, order);
}

void McuPlanes420ToRgbPortable(const std::uint8_t* y, const std::uint8_t* cb, const std::uint8_t* cr,
                               std::uint8_t* dst, std::ptrdiff_t dstStep, RgbOrder order)
{
  McuPlanesPortable<2, 2>(y, cb, cr, dst, dstStep, order);
}

// Both paths write exactly 3 * count bytes, since the AVX2 kernel sends a longer tail through
// padded stack buffers.
void YccRow8ToRgb(const std::uint8_t* y, const std::uint8_t* cb, const std::uint8_t* cr, std::uint8_t* dst, int count,
                  RgbOrder order)
{
  if (ActiveKernelLevel() == KernelLevel::Avx2)
    YccRow8ToRgbAvx2(y, cb, cr, dst, count, order);
  else
    YccRow8ToRgbPortable(y, cb, cr, dst, count, order);
}

// The vector kernel is not given count and always stores 48 bytes: with count = 4, bytes 12..47 of
// dst are overwritten too, so pixels already stored there are lost.
void YccPixels16ToRgb(const std::uint8_t* y, const std::uint8_t* cb, const std::uint8_t* cr, std::uint8_t* dst,
                      int count, RgbOrder order)
{
  // One or two pixels (the MCUs of 4:4:4 streams at an eighth of the
  // size) cost less one by one than the vector kernel's 16 (the same
  // results).
  if (count > 2 && ActiveKernelLevel() == KernelLevel::Avx2)
    YccPixels16ToRgbAvx2(y, cb, cr, dst, order);
  else
    YccRow8ToRgbPortable(y, cb, cr, dst, count, order);
}

void McuPlanes444ToRgb(const std::uint8_t* y, const std::uint8_t* cb, const std::uint8_t* cr, std::uint8_t* dst,
                       std::ptrdiff_t dstStep, RgbOrder order)
{
  if (ActiveKernelLevel() == KernelLevel::Avx2)
    McuPlanes444ToRgbAvx2(y, cb, cr, dst, dstStep, order);
  else
    McuPlanes444ToRgbPortable(y, cb, cr, dst, dstStep, order);
}

void McuPlanes422ToRgb(const std::uint8_t* y, const std::uint8_t* cb, const std::uint8_t* cr, std::uint8_t* dst,
                       std::ptrdiff_t dstStep, RgbOrder order)
{
  if (ActiveKernelLevel() == KernelLevel::Avx2)
    McuPlanes422ToRgbAvx2(y, cb, cr, dst, dstStep, order);
  else
    McuPlanes422ToRgbPortable(y, cb, cr, dst, dstStep, order);
}

// The AVX2 kernel computes each chroma row's terms once and reuses them for two luma rows, while
// the portable one recomputes them per pixel.
void McuPlanes420ToRgb(const std::uint8_t* y, const std::uint8_t* cb, const std::uint8_t* cr, std::uint8_t* dst,
                       std::ptrdiff_t dstStep, RgbOrder order)
{
  if (ActiveKernelLevel() == KernelLevel::Avx2)
    McuPlanes420ToRgbAvx2(y, cb, cr, dst, dstStep, order);
  else
    McuPlanes420ToRgbPortable(y, cb, cr, dst, dstStep, order);
}

}  // namespace qixjpeg::prim
