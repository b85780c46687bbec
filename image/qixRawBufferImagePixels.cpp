// Raw buffer images: per-sample operations (invert, replace a colour, shade
// correction, maximum, overlay), look-up tables and colour profiles, and the
// statistics (variance, histograms, background colour).
#include "foundation/qixException.h"
#include "image/qixBackgroundColor.h"
#include "image/qixBitManip.h"
#include "image/qixColorProfile.h"
#include "image/qixLut.h"
#include "image/qixRawBufferImage.h"
#include "image/qixRawPixels.h"

#include <algorithm>
#include <cstring>

namespace {

// Calls visit(pointer to the first sample of the pixel) for every pixel of
// the w x h top-left area of the image.
template <class Visit>
void ForEachPixel(qixRawBufferImage& image, std::int32_t w, std::int32_t h, Visit&& visit)
{
  const int pixelBytes = image.GetStoredPixelFormat().GetBytesPerPixelExact();
  for (std::int32_t y = 0; y < h; ++y) {
    std::uint8_t* p = qixRawPixels::Row(image, y);
    for (std::int32_t x = 0; x < w; ++x, p += pixelBytes)
      visit(p);
  }
}

// Sample offsets of the three table indices (green, red, blue) inside a
// pixel of the format; one channel reads sample 0 for all three.
void LutOffsets(const qixPixelFormat& f, int offsets[3])
{
  if (f.channels != 3) {
    offsets[0] = offsets[1] = offsets[2] = 0;
    return;
  }
  offsets[0] = 1;
  offsets[1] = f.colourModel == 2 ? 2 : 0;
  offsets[2] = f.colourModel == 2 ? 0 : 2;
}

bool IsSubBytePacked(const qixPixelFormat& f)
{
  return f.packing == qixPixelFormat::PackingBits && f.bits % 8 != 0;
}

}  // namespace

void qixRawBufferImage::Invert()
{
  CheckOperation("Invert", true);
  const int bpc = m_format.GetBytesPerChannel();
  const unsigned top = bpc == 1 ? 0xFFu : 0xFFFFu;
  const int channels = m_format.channels;
  ForEachPixel(*this, m_pixelWidth, m_pixelHeight, [&](std::uint8_t* p) {
    for (int c = 0; c < channels; ++c)
      qixRawPixels::WriteSample(p + c * bpc, bpc, top - qixRawPixels::ReadSample(p + c * bpc, bpc));
  });
}

void qixRawBufferImage::ReplaceColor(const qixColor& from, const qixColor& to)
{
  CheckOperation("ReplaceColor", m_format.channels == 3);
  const int bpc = m_format.GetBytesPerChannel();
  unsigned f[3], t[3];
  if (bpc == 1) {
    std::uint8_t r = 0, g = 0, b = 0;
    from.GetRGB8(r, g, b);
    f[0] = r, f[1] = g, f[2] = b;
    to.GetRGB8(r, g, b);
    t[0] = r, t[1] = g, t[2] = b;
  } else {
    std::uint16_t r = 0, g = 0, b = 0;
    from.GetRGB16(r, g, b, m_format.bits);
    f[0] = r, f[1] = g, f[2] = b;
    to.GetRGB16(r, g, b, m_format.bits);
    t[0] = r, t[1] = g, t[2] = b;
  }
  const qixRawPixels::RgbOffsets o = qixRawPixels::OffsetsFor(m_format.colourModel);
  const int at[3] = {o.red * bpc, o.green * bpc, o.blue * bpc};
  ForEachPixel(*this, m_pixelWidth, m_pixelHeight, [&](std::uint8_t* p) {
    if (qixRawPixels::ReadSample(p + at[0], bpc) == f[0] && qixRawPixels::ReadSample(p + at[1], bpc) == f[1] && qixRawPixels::ReadSample(p + at[2], bpc) == f[2]) {
      for (int c = 0; c < 3; ++c)
        qixRawPixels::WriteSample(p + at[c], bpc, t[c]);
    }
  });
}

void qixRawBufferImage::ShadeCorrect(qixImage& background)
{
  CheckOperation("ShadeCorrect", background.GetRawPixelDimensions() == GetRawPixelDimensions());
  const int bpc = m_format.GetBytesPerChannel();
  const qixRawImageRef ref = background.CreateRawCopy({qixPixelFormatRange::Single(m_format)}, qixEmptyOptions);
  qixRawBufferImage& b = ref.Get();
  // The 8-bit constants (threshold 50, target 240, ceiling 255) scaled to the
  // samples' depth, so deeper images keep their range.
  const double top = static_cast<double>((std::uint32_t{1} << m_format.bits) - 1);
  const double threshold = 50.0 * top / 255.0;
  const double target = 240.0 * top / 255.0;
  const int pixelBytes = m_format.GetBytesPerPixelExact();
  const int samples = m_format.channels;
  for (std::int32_t y = 0; y < m_pixelHeight; ++y) {
    std::uint8_t* p = qixRawPixels::Row(*this, y);
    const std::uint8_t* q = qixRawPixels::Row(b, y);
    for (std::int32_t x = 0; x < m_pixelWidth; ++x, p += pixelBytes, q += pixelBytes) {
      for (int c = 0; c < samples; ++c) {
        const double bv = qixRawPixels::ReadSample(q + c * bpc, bpc);
        const double pv = qixRawPixels::ReadSample(p + c * bpc, bpc);
        const double corrected = bv > threshold ? std::min(top, pv * target / bv) : top;
        qixRawPixels::WriteSample(p + c * bpc, bpc, static_cast<unsigned>(corrected));
      }
    }
  }
}

void qixRawBufferImage::Max(qixImage& other, const qixImageOptions& options)
{
  CheckOperation("Max", true);
  const int bpc = m_format.GetBytesPerChannel();
  const qixRawImageRef ref = other.CreateRawCopy({qixPixelFormatRange::Single(m_format)}, options);
  qixRawBufferImage& o = ref.Get();
  const qixSize os = o.GetRawPixelDimensions();
  const std::int32_t w = std::min(m_pixelWidth, os.width), h = std::min(m_pixelHeight, os.height);
  const int pixelBytes = m_format.GetBytesPerPixelExact();
  for (std::int32_t y = 0; y < h; ++y) {
    std::uint8_t* p = qixRawPixels::Row(*this, y);
    const std::uint8_t* q = qixRawPixels::Row(o, y);
    for (std::int64_t i = 0; i < static_cast<std::int64_t>(w) * pixelBytes; i += bpc)
      qixRawPixels::WriteSample(p + i, bpc, std::max(qixRawPixels::ReadSample(p + i, bpc), qixRawPixels::ReadSample(q + i, bpc)));
  }
}

void qixRawBufferImage::Overlay(qixImage& other, const qixImageOptions& options)
{
  CheckOperation("Overlay", true);
  const int bpc = m_format.GetBytesPerChannel();
  const qixRawImageRef ref = other.CreateRawCopy({qixPixelFormatRange::Single(m_format)}, options);
  qixRawBufferImage& o = ref.Get();
  const qixSize os = o.GetRawPixelDimensions();
  const std::int32_t w = std::min(m_pixelWidth, os.width), h = std::min(m_pixelHeight, os.height);
  const int pixelBytes = m_format.GetBytesPerPixelExact();
  const std::int64_t top = bpc == 1 ? 255 : (std::int64_t{1} << m_format.bits) - 1;
  const std::int64_t half = top / 2;
  for (std::int32_t y = 0; y < h; ++y) {
    std::uint8_t* p = qixRawPixels::Row(*this, y);
    const std::uint8_t* q = qixRawPixels::Row(o, y);
    for (std::int64_t i = 0; i < static_cast<std::int64_t>(w) * pixelBytes; i += bpc) {
      const std::int64_t c = qixRawPixels::ReadSample(p + i, bpc);
      const std::int64_t b = qixRawPixels::ReadSample(q + i, bpc);
      std::int64_t r = 0;
      if (bpc == 1)
        r = b >= 128 ? std::min<std::int64_t>(255, (2 * b * c) / 255) : std::clamp<std::int64_t>(2 * (b + c - (b * c) / 255) - 255, 0, 255);
      else
        r = b > half ? std::min(top, (b * c) / half) : std::clamp<std::int64_t>(2 * (b + c - (b * c) / top) - top, 0, top);
      qixRawPixels::WriteSample(p + i, bpc, static_cast<unsigned>(r));
    }
  }
}

void qixRawBufferImage::ApplyLuts(const qixLut& lut)
{
  ApplyLuts(*this, lut);
}

void qixRawBufferImage::ApplyLuts(qixRawBufferImage& destination, const qixLut& lut)
{
  const qixPixelFormat& sf = GetPixelFormat();
  const qixPixelFormat& df = destination.GetPixelFormat();
  destination.CheckOperation("ApplyLuts", destination.GetRawPixelDimensions().width >= m_pixelWidth &&
                                              destination.GetRawPixelDimensions().height >= m_pixelHeight);
  const std::uint8_t* tables[3] = {lut.GetGreen().GetData(), sf.channels == 3 ? lut.GetRed().GetData() : lut.GetGreen().GetData(),
                                   sf.channels == 3 ? lut.GetBlue().GetData() : lut.GetGreen().GetData()};
  int so[3], dof[3];
  LutOffsets(sf, so);
  LutOffsets(df, dof);
  const bool packed = IsSubBytePacked(sf) || IsSubBytePacked(df);
  if (packed && (sf.bits < 1 || sf.bits > 32 || df.bits < 1 || df.bits > 32))
    throw qixImageException(1030, FormatString("bits per sample invalid for applying LUT from packed data (1 -> 32, "
                                               "found: %d, %d)", sf.bits, df.bits));
  const int sb = packed ? 0 : sf.GetBytesPerChannel();
  const int db = packed ? (df.bits <= 8 ? 1 : 2) : df.GetBytesPerChannel();
  if (!packed && ((sb != 1 && sb != 2) || (db != 1 && db != 2)))
    throw qixImageException(1030, FormatString("cannot apply LUT to image: source [%d bits per channel], dest [%d bits "
                                               "per channel]", sf.bits, df.bits));
  // Every sample value indexes the tables, so they must hold an entry for
  // each value the source's samples can take.
  const std::uint64_t indices = packed ? (std::uint64_t{1} << std::min(sf.bits, 32)) : (sb == 1 ? 256u : 65536u);
  if (static_cast<std::uint64_t>(lut.GetTableSize()) < indices * db || lut.GetRed().GetSize() < lut.GetTableSize() ||
      lut.GetBlue().GetSize() < lut.GetTableSize())
    throw qixImageException(1030, FormatString("insufficient LUT size (%d bytes, for data type of size %d)",
                                               static_cast<int>(lut.GetTableSize()), sf.bits));
  const int channels = df.channels;
  if (packed) {
    const int sLength = GetRowStep(), dLength = destination.GetRowStep();
    for (std::int32_t y = 0; y < m_pixelHeight; ++y) {
      const std::uint8_t* in = qixRawPixels::Row(*this, y);
      std::uint8_t* out = qixRawPixels::Row(destination, y);
      for (std::int32_t x = 0; x < m_pixelWidth; ++x) {
        const int sBit = x * sf.channels * sf.bits, dBit = x * df.channels * df.bits;
        for (int c = 0; c < channels; ++c) {
          const std::uint32_t v = qixBitManip::GetBits(in, sLength, sBit + sf.bits * so[c], sf.bits);
          const unsigned entry = db == 1 ? tables[c][v] : qixRawPixels::Read16(tables[c] + 2 * static_cast<std::size_t>(v));
          qixBitManip::SetBits(out, dLength, dBit + df.bits * dof[c], df.bits, entry);
        }
      }
    }
    return;
  }
  const int sp = sf.GetBytesPerPixelExact(), dp = df.GetBytesPerPixelExact();
  for (std::int32_t y = 0; y < m_pixelHeight; ++y) {
    const std::uint8_t* in = qixRawPixels::Row(*this, y);
    std::uint8_t* out = qixRawPixels::Row(destination, y);
    for (std::int32_t x = 0; x < m_pixelWidth; ++x, in += sp, out += dp) {
      for (int c = 0; c < channels; ++c) {
        const unsigned v = qixRawPixels::ReadSample(in + so[c] * sb, sb);
        const unsigned entry = db == 1 ? tables[c][v] : qixRawPixels::Read16(tables[c] + 2 * static_cast<std::size_t>(v));
        qixRawPixels::WriteSample(out + dof[c] * db, db, entry);
      }
    }
  }
}

void qixRawBufferImage::ApplyLutSettings(const qixLutSettings& settings)
{
  qixLut lut(settings);
  lut.SetBitDepths(settings.inputBits, GetBitsPerChannel());
  ApplyLuts(*this, lut);
}

void qixRawBufferImage::ApplyColorProfile(const qixColorProfile& profile, const qixRect& rect)
{
  CheckOperation("ApplyColorProfile", true);
  profile.ApplyToRegion(*this, rect);
}

void qixRawBufferImage::ApplyColorProfile(const qixColorProfile& profile)
{
  ApplyColorProfile(profile, qixRect{0, 0, m_pixelWidth, m_pixelHeight});
}

double qixRawBufferImage::Variance(const qixImageOptions&)
{
  CheckOperation("Variance", true);
  const int offset = m_format.channels == 3 ? 1 : 0;
  double sum = 0.0;
  ForEachPixel(*this, m_pixelWidth, m_pixelHeight, [&](std::uint8_t* p) { sum += p[offset]; });
  const double count = static_cast<double>(m_pixelWidth) * m_pixelHeight;
  const double mean = sum / count;
  double squares = 0.0;
  ForEachPixel(*this, m_pixelWidth, m_pixelHeight, [&](std::uint8_t* p) {
    const double d = p[offset] - mean;
    squares += d * d;
  });
  return squares / count;
}

void qixRawBufferImage::CalculateHistograms(qixBuffer& output, const qixHistogramArea* area, bool singleOnly)
{
  CheckOperation("CalculateHistograms", true);
  const int bpc = m_format.GetBytesPerChannel();
  const std::uint32_t bins = std::uint32_t{1} << m_format.bits;
  const int arrays = singleOnly && m_format.channels == 1 ? 1 : 3;
  output.Allocate(std::uint64_t{4} * bins * arrays, "RGB histograms");
  std::memset(output.GetData(), 0, output.GetSize());
  auto* counts = reinterpret_cast<std::uint32_t*>(output.GetData());
  // The area's bounds spread over the image: a fractional step keeps every
  // row and column of the area in reach, whatever the two sizes.
  double sx = 0.0, sy = 0.0;
  qixRect bounds;
  if (area != nullptr) {
    bounds = area->GetBounds();
    sx = static_cast<double>(bounds.right - bounds.left) / m_pixelWidth;
    sy = static_cast<double>(bounds.bottom - bounds.top) / m_pixelHeight;
  }
  const int pixelBytes = m_format.GetBytesPerPixelExact();
  const int channels = m_format.channels;
  for (std::int32_t y = 0; y < m_pixelHeight; ++y) {
    const std::uint8_t* p = qixRawPixels::Row(*this, y);
    for (std::int32_t x = 0; x < m_pixelWidth; ++x, p += pixelBytes) {
      if (area != nullptr && !area->Contains(static_cast<float>(bounds.left + x * sx),
                                             static_cast<float>(bounds.top + y * sy), 1.0f))
        continue;
      for (int c = 0; c < channels; ++c)
        ++counts[c * bins + (qixRawPixels::ReadSample(p + c * bpc, bpc) & (bins - 1))];
    }
  }
  if (arrays == 3 && channels == 1) {
    std::memcpy(counts + bins, counts, 4 * static_cast<std::size_t>(bins));
    std::memcpy(counts + 2 * bins, counts, 4 * static_cast<std::size_t>(bins));
  }
}

qixColor qixRawBufferImage::CalculateBackground(const qixImageOptions&)
{
  CheckOperation("CalculateBackground", true);
  qixBuffer histograms;
  CalculateHistograms(histograms, nullptr, false);
  return EstimateBackgroundColor(histograms, m_format, m_wavelength);
}
