// The synthetic slide: the escape-time picture of the Mandelbrot set. The
// escape loop runs on eight samples at once (GCC/Clang vector extensions,
// which the compiler maps onto the machine's vector registers), skips the
// two largest components of the set, whose points never escape, and stops a
// sample early when its orbit returns exactly to an earlier value: the
// iteration is deterministic, so such an orbit cycles for ever and never
// escapes. Both shortcuts give exactly the count of the plain loop.
#include "image/qixMandelbrotImage.h"

#include "foundation/qixColor.h"
#include "foundation/qixException.h"
#include "image/qixColorConversion.h"
#include "image/qixMetadataKeys.h"
#include "image/qixRawBufferImage.h"
#include "image/qixRegionRequest.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

const qixString kMandelbrotImageClassName = "qixMandelbrotImage";
constexpr int kMax = qixMandelbrotImage::kMaxIterations;
constexpr std::int32_t kPhysicalWidth = 3000000;
constexpr std::int32_t kLayerCount = 6;

// Points are computed in groups of kGroup: two 4-lane vectors where the
// processor has AVX2, else four 2-lane vectors (SSE2, always present on
// x86-64). Several independent vectors hide the latency of each step.
constexpr int kGroup = 8;
using Doubles2 = double __attribute__((vector_size(16)));
using Masks2 = std::int64_t __attribute__((vector_size(16)));
using Doubles4 = double __attribute__((vector_size(32)));
using Masks4 = std::int64_t __attribute__((vector_size(32)));

// Red, green and blue for every escape count 0 .. kMax - 1, and black at
// index kMax (no escape).
using Palette = std::array<std::array<std::uint8_t, 3>, kMax + 1>;

Palette MakeSpectralPalette(bool fromViolet)
{
  Palette palette{};
  for (int n = 0; n < kMax; ++n) {
    const int step = fromViolet ? n : kMax - n;
    const float wavelength = static_cast<float>(step * 250) / static_cast<float>(kMax) + 380.0f;
    qixColor colour(1.0f, 1.0f, 1.0f);
    colour.MultiplyByWavelength(wavelength);
    std::uint8_t r = 0, g = 0, b = 0;
    colour.GetRGB8(r, g, b);
    palette[static_cast<std::size_t>(n)] = {r, g, b};
  }
  return palette;
}

// Layer 0 runs from red (630 nm) to violet, layer 1 the other way.
const Palette& SpectralPalette(bool fromViolet)
{
  static const std::array<Palette, 2> palettes = {MakeSpectralPalette(false), MakeSpectralPalette(true)};
  return palettes[fromViolet ? 1 : 0];
}

// Layers 2 to 5: n + 1 in grey or in one channel (0 red, 1 green, 2 blue;
// -1 all three).
Palette MakeRampPalette(int channel)
{
  Palette palette{};
  for (int n = 0; n < kMax; ++n) {
    const auto v = static_cast<std::uint8_t>(n + 1);
    auto& rgb = palette[static_cast<std::size_t>(n)];
    for (int c = 0; c < 3; ++c)
      rgb[static_cast<std::size_t>(c)] = channel < 0 || channel == c ? v : 0;
  }
  return palette;
}

// Escape counts of kGroup points. The main cardioid and the period-2 disc
// belong to the set: their points get kMax at once. Every eighth step the
// orbits are compared with a value saved at step 8, 16, 32, ... (Brent's
// method): an exact repeat means a cycle, so the point never escapes.
// Checking only every eighth step keeps registers free; a cycle of period
// p is still caught once lcm(8, p) is shorter than the saving interval.
template <class Doubles, class Masks>
[[gnu::always_inline]] inline void EscapeKernel(const double* re, const double* im, int* counts)
{
  constexpr int lanes = sizeof(Doubles) / sizeof(double);
  constexpr int vectors = kGroup / lanes;
  const Doubles zero{};
  const Doubles four = zero + 4.0;
  const Doubles quarter = zero + 0.25;
  Doubles cr[vectors], ci[vectors], zr[vectors], zi[vectors], savedR[vectors], savedI[vectors];
  Masks active[vectors], count[vectors], cycled[vectors];
  for (int v = 0; v < vectors; ++v) {
    for (int k = 0; k < lanes; ++k) {
      cr[v][k] = re[v * lanes + k];
      ci[v][k] = im[v * lanes + k];
    }
    const Doubles xq = cr[v] - quarter;
    const Doubles y2 = ci[v] * ci[v];
    const Doubles q = xq * xq + y2;
    const Doubles xb = cr[v] + 1.0;
    const Masks inside = (q * (q + xq) < quarter * y2) | (xb * xb + y2 < zero + 0.0625);
    active[v] = ~inside;
    cycled[v] = inside;
    count[v] = active[v] & 0;
    zr[v] = savedR[v] = cr[v];
    zi[v] = savedI[v] = ci[v];
  }
  int checkpoint = 8;
  for (int n = 0; n < kMax;) {
    const int steps = kMax - n < 8 ? kMax - n : 8;
    for (int t = 0; t < steps; ++t) {
      for (int v = 0; v < vectors; ++v) {
        const Doubles zr2 = zr[v] * zr[v];
        const Doubles zi2 = zi[v] * zi[v];
        active[v] &= ~(zr2 + zi2 > four);
        count[v] -= active[v];  // lanes still running count one more step
        zi[v] = (zr[v] + zr[v]) * zi[v] + ci[v];
        zr[v] = (zr2 - zi2) + cr[v];
      }
    }
    n += steps;
    Masks running = active[0] & 0;
    for (int v = 0; v < vectors; ++v) {
      const Masks repeated = (zr[v] == savedR[v]) & (zi[v] == savedI[v]) & active[v];
      cycled[v] |= repeated;
      active[v] &= ~repeated;
      running |= active[v];
    }
    bool done = true;
    for (int k = 0; k < lanes; ++k)
      done = done && running[k] == 0;
    if (done)
      break;
    if (n == checkpoint) {
      for (int v = 0; v < vectors; ++v) {
        savedR[v] = zr[v];
        savedI[v] = zi[v];
      }
      checkpoint *= 2;
    }
  }
  for (int v = 0; v < vectors; ++v) {
    for (int k = 0; k < lanes; ++k)
      counts[v * lanes + k] = (cycled[v][k] | active[v][k]) != 0 ? kMax : static_cast<int>(count[v][k]);
  }
}

[[gnu::target("avx2")]] void EscapeCountsAvx2(const double* re, const double* im, int* counts)
{
  EscapeKernel<Doubles4, Masks4>(re, im, counts);
}

void EscapeCountsSse2(const double* re, const double* im, int* counts)
{
  EscapeKernel<Doubles2, Masks2>(re, im, counts);
}

using EscapeCountsFunction = void (*)(const double*, const double*, int*);

EscapeCountsFunction ChooseEscapeCounts()
{
  static const EscapeCountsFunction chosen = __builtin_cpu_supports("avx2") ? EscapeCountsAvx2 : EscapeCountsSse2;
  return chosen;
}

}  // namespace

qixMandelbrotImage::qixMandelbrotImage(std::int32_t width, std::int32_t height)
{
  const qixString self = kMandelbrotImageClassName + "::" + kMandelbrotImageClassName;
  if (width <= 0 || height <= 0)
    throw qixImageException(8, self);
  const std::int64_t physicalHeight = static_cast<std::int64_t>(height) * kPhysicalWidth / width;
  if (physicalHeight > std::numeric_limits<std::int32_t>::max() / 2)
    throw qixImageException(8, self);
  m_pixelWidth = width;
  m_pixelHeight = height;
  m_initialised = true;
  using namespace qixImageKeys;
  SetMetadata(Lens, qixVariant(160.0f));
  SetMetadata(BackgroundColor, qixVariant(0));
  SetMetadata(Title, qixVariant("Mandelbrot Set"));
  SetMetadata(Creator, qixVariant("QIX.view 2"));
  SetMetadata(HardwareModel, qixVariant("Mandelbrot Set"));
  SetMetadata(HardwareSerial, qixVariant(FormatString("Z = z%s + c", "\xC2\xB2")));
  SetMetadata(CompressionType, qixVariant("Fractal"));
  const auto top = static_cast<std::int32_t>(-std::round(static_cast<double>(physicalHeight) * 0.5));
  SetPhysicalBounds({-kPhysicalWidth / 2, top, kPhysicalWidth / 2, top + static_cast<std::int32_t>(physicalHeight)});
  for (std::int32_t layer = 0; layer < kLayerCount; ++layer)
    AddLayer(layer * 1000);
}

qixMandelbrotImage::~qixMandelbrotImage() = default;

bool qixMandelbrotImage::IsMandelbrotName(const qixString& name)
{
  return CompareNoCase(name.c_str(), "mandelbrot") == 0;
}

const qixString& qixMandelbrotImage::GetClassName() const
{
  return kMandelbrotImageClassName;
}

qixPixelFormatRanges qixMandelbrotImage::GetCompatiblePixelFormats() const
{
  const std::int32_t channels = GetNoChannels();
  return {{{8, channels, qixPixelFormat::PackingBytes, 0, qixPixelFormat::ModelBGR},
           {8, channels, qixPixelFormat::PackingBytes, 2147483647, qixPixelFormat::ModelBGR}}};
}

qixPixelFormat qixMandelbrotImage::GetPixelFormat() const
{
  return {GetBitsPerChannel(), GetNoChannels(), qixPixelFormat::PackingBytes, 0, qixPixelFormat::ModelBGR};
}

int qixMandelbrotImage::EscapeCount(double re, double im)
{
  double zr = re;
  double zi = im;
  for (int n = 0; n < kMax; ++n) {
    const double zr2 = zr * zr;
    const double zi2 = zi * zi;
    if (zr2 + zi2 > 4.0)
      return n;
    zi = (zr + zr) * zi + im;
    zr = (zr2 - zi2) + re;
  }
  return kMax;
}

void qixMandelbrotImage::ConvertTo(qixWritableImage& destination, const qixImageOptions& options)
{
  CheckOperation("ConvertTo", true);
  const qixRect whole{0, 0, m_pixelWidth, m_pixelHeight};
  auto conversion = destination.CreateColorConversion(GetCompatiblePixelFormats(), whole,
                                                      GetColorProfile(qixEmptyOptions),
                                                      {m_pixelWidth, m_pixelHeight}, options);
  const qixVariant zindex = options.Get("zindex");
  const auto layer = zindex.IsSet() ? zindex.GetInt() : GetDefaultLayerIndex();
  Render(conversion->GetImage(), whole, whole, layer);
  conversion->Release();
}

void qixMandelbrotImage::Resize(qixWritableImage& destination, const qixImageOptions& options)
{
  ScaleFromROIToROI(destination, GetBounds(), destination.GetBounds(), options);
}

void qixMandelbrotImage::ScaleFromROIToROI(qixWritableImage& destination, const qixRect& sourceRect,
                                           const qixRect& destinationRect, const qixImageOptions& options)
{
  const qixVariant zindex = options.Get("zindex");
  const auto layer = zindex.IsSet() ? zindex.GetInt() : GetDefaultLayerIndex();
  qixRect source;
  qixRect target;
  if (!ClipRegionRequest(sourceRect, GetBounds(), destinationRect, destination.GetBounds(), source, target))
    return;
  auto conversion = destination.CreateColorConversion(GetCompatiblePixelFormats(), target,
                                                      GetColorProfile(qixEmptyOptions), {}, options);
  Render(conversion->GetImage(), source, target, layer);
  conversion->Release();
}

void qixMandelbrotImage::Render(qixRawBufferImage& out, const qixRect& s, const qixRect& d, std::int32_t layer) const
{
  if (layer >= kLayerCount)
    return;  // no colouring: the pixels stay as they are
  const qixPixelFormat& format = out.GetStoredPixelFormat();
  if (format.bits != 8 || format.channels != 3 || format.packing != qixPixelFormat::PackingBytes)
    throw qixImageException(8, kMandelbrotImageClassName + "::ScaleFromROIToROI");
  // Offsets of red, green and blue inside a pixel of the working image.
  const bool blueFirst = format.colourModel == qixPixelFormat::ModelBGR;
  const int red = blueFirst ? 2 : 0;
  const int blue = blueFirst ? 0 : 2;

  Palette ramp{};
  const Palette* palette = &ramp;
  if (layer == 0)
    palette = &SpectralPalette(false);
  else if (layer == 1 || layer < 0)
    palette = &SpectralPalette(true);
  else
    ramp = MakeRampPalette(layer == 2 ? -1 : 5 - layer);  // 3 blue, 4 green, 5 red

  const double width = m_pixelWidth;
  const double height = m_pixelHeight;
  const double dx = 3.0 / (m_pixelWidth > 1 ? width - 1.0 : 1.0);
  const double im0 = 1.5 * height / width;
  const double dy = 3.0 * height / width / (m_pixelHeight > 1 ? height - 1.0 : 1.0);
  const std::int32_t dw = d.right - d.left;
  const std::int32_t dh = d.bottom - d.top;
  const double xStep = static_cast<double>(s.right - s.left) / dw;
  const double yStep = static_cast<double>(s.bottom - s.top) / dh;

  const EscapeCountsFunction escapeCounts = ChooseEscapeCounts();
  std::array<double, kGroup> re{};
  std::array<double, kGroup> im{};
  std::array<int, kGroup> counts{};
  for (std::int32_t j = 0; j < dh; ++j) {
    const double y = s.top + j * yStep;
    im.fill(im0 - y * dy);
    std::uint8_t* pixel = out.GetPixelAddress({d.left, d.top + j}, true);
    for (std::int32_t i = 0; i < dw; i += kGroup) {
      const int points = dw - i < kGroup ? dw - i : kGroup;
      // Points past the row's end are placed where they escape at once.
      for (int k = 0; k < kGroup; ++k)
        re[static_cast<std::size_t>(k)] = k < points ? (s.left + (i + k) * xStep) * dx - 2.0 : 8.0;
      escapeCounts(re.data(), im.data(), counts.data());
      for (int k = 0; k < points; ++k, pixel += 3) {
        const auto& rgb = (*palette)[static_cast<std::size_t>(counts[static_cast<std::size_t>(k)])];
        pixel[red] = rgb[0];
        pixel[1] = rgb[1];
        pixel[blue] = rgb[2];
      }
    }
  }
}
