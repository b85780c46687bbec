/*
 * Byte arithmetic for uncompressed pixel layouts and tests of a layout against a {min, max} range.
 * The size functions branch on packing: bit packing multiplies channels by bits, byte packing
 * first widens a sample to whole bytes, and an unknown packing yields 0. The two exact variants
 * throw where bit packing leaves a fraction of a byte. Nothing here keeps state.
 */
#include "image/qixPixelFormat.h"

#include "foundation/qixException.h"

#include <algorithm>
#include <cmath>

float qixPixelFormat::GetBytesPerPixel() const
{
  if (packing == PackingBits)
    return static_cast<float>(channels) * static_cast<float>(bits) / 8.0f;
  // Each sample is widened before multiplying: 12 bits take (12 + 7) / 8 = 2 bytes, so three
  // channels take 6.
  if (packing == PackingBytes)
    return static_cast<float>(((bits + 7) / 8) * channels);
  return 0.0f;
}

int qixPixelFormat::GetBytesPerPixelExact() const
{
  if (packing == PackingBits) {
    if ((channels * bits) % 8 != 0)
      throw qixImageException(1034, qixString());
    return channels * bits / 8;
  }
  if (packing == PackingBytes)
    return ((bits + 7) / 8) * channels;
  return 0;
}

int qixPixelFormat::GetBytesPerChannel() const
{
  if (packing == PackingBits) {
    if (bits % 8 != 0)
      throw qixImageException(1035, qixString());
    return bits / 8;
  }
  if (packing == PackingBytes)
    return (bits + 7) / 8;
  return 0;
}

std::int64_t qixPixelFormat::GetRowStep(std::int64_t width) const
{
  std::int64_t step = 0;
  if (packing == PackingBits)
    step = (static_cast<std::int64_t>(channels) * bits * width + 7) / 8;
  else if (packing == PackingBytes)
    step = static_cast<std::int64_t>((bits + 7) / 8) * channels * width;
  // Integer division rounds up to the next multiple: 10 pixels of 3 bytes give 30, and alignment 4
  // makes (30 + 3) / 4 * 4 = 32.
  if (rowAlignment > 0)
    step = (step + rowAlignment - 1) / rowAlignment * rowAlignment;
  return step;
}

int qixPixelFormat::GetPadBytes(int width) const
{
  if (rowAlignment == 0)
    return 0;
  const auto t = static_cast<std::int64_t>(GetBytesPerPixel() * static_cast<float>(width));
  const auto c = static_cast<int>(t % rowAlignment);
  return c == 0 ? 0 : rowAlignment - c;
}

void ValidatePixelFormat(const qixPixelFormat& format)
{
  bool ok = false;
  switch (format.colourModel) {
    case qixPixelFormat::ModelRGB:
    case qixPixelFormat::ModelBGR:
    case qixPixelFormat::ModelRGB2: ok = format.channels == 3; break;
    case qixPixelFormat::ModelGrey: ok = format.channels == 1; break;
    default: break;
  }
  // Only model and channel count are judged; bits, packing and alignment pass unexamined. An empty
  // format has model 0 and is refused.
  if (!ok)
    throw qixImageException(8, "invalid pixel format");
}

bool qixPixelFormatRange::Contains(const qixPixelFormat& f) const
{
  if (f.bits < min.bits || f.bits > max.bits)
    return false;
  if (f.channels < min.channels || f.channels > max.channels)
    return false;
  if (f.bits % 8 != 0 && (f.packing != min.packing || f.packing != max.packing))
    return false;
  if (f.rowAlignment < min.rowAlignment || f.rowAlignment > max.rowAlignment)
    return false;
  return f.colourModel == min.colourModel && f.colourModel == max.colourModel;
}

qixPixelFormat qixPixelFormatRange::GetPreferred() const
{
  qixPixelFormat f = max;
  // Aims at 4-byte rows within the range: alignments 0 to INT_MAX give 4, 0 to 0 give 0, and 8 to
  // 16 give 8.
  f.rowAlignment = std::min(max.rowAlignment, std::max(4, min.rowAlignment));
  return f;
}

bool PixelFormatInRange(const qixPixelFormat& f, const qixPixelFormatRange& range)
{
  const auto within = [&f](const qixPixelFormat& bound, bool lowest) {
    const bool bitsOk = lowest ? f.bits >= bound.bits : f.bits <= bound.bits;
    const bool channelsOk = lowest ? f.channels >= bound.channels : f.channels <= bound.channels;
    if (!bitsOk || !channelsOk)
      return false;
    // Stricter than Contains: an 8-bit format against a 12-bit bound of another packing fails
    // here, because the bound's bits count too.
    if (f.packing != bound.packing && !(f.bits % 8 == 0 && bound.bits % 8 == 0))
      return false;
    const bool alignmentOk = lowest ? f.rowAlignment >= bound.rowAlignment : f.rowAlignment <= bound.rowAlignment;
    return alignmentOk && f.colourModel == bound.colourModel;
  };
  return within(range.min, true) && within(range.max, false);
}
