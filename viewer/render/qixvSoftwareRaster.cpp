// The software device's pipeline: vertex transform, clipping to the depth
// range, rasterisation of triangles (pixel centres, top-left rule) and lines,
// and per-pixel shading of the draw modes with blending.
#include "viewer/render/qixvSoftwareRenderDevice.h"
#include "viewer/render/qixvSoftwareResources.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <type_traits>
#include <utility>

namespace {

// Attributes carried from vertex to pixel: colour (4), u, v, world x, y.
constexpr int kAttributes = 8;

struct Vertex4 {
  qixvFloat4 clip{};
  float attr[kAttributes] = {};
};

Vertex4 Lerp(const Vertex4& a, const Vertex4& b, float t)
{
  Vertex4 r;
  for (int i = 0; i < 4; ++i)
    r.clip[i] = a.clip[i] + (b.clip[i] - a.clip[i]) * t;
  for (int i = 0; i < kAttributes; ++i)
    r.attr[i] = a.attr[i] + (b.attr[i] - a.attr[i]) * t;
  return r;
}

// Signed distances to the clip planes kept by the device: w > 0 and Direct3D's
// depth range 0 <= z <= w.
constexpr float kMinW = 1e-6f;
float PlaneDistance(const Vertex4& v, int plane)
{
  switch (plane) {
    case 0:
      return v.clip[3] - kMinW;
    case 1:
      return v.clip[2];
    default:
      return v.clip[3] - v.clip[2];
  }
}

std::vector<Vertex4> ClipPolygon(std::vector<Vertex4> polygon)
{
  for (int plane = 0; plane < 3 && !polygon.empty(); ++plane) {
    std::vector<Vertex4> out;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
      const Vertex4& a = polygon[i];
      const Vertex4& b = polygon[(i + 1) % polygon.size()];
      const float da = PlaneDistance(a, plane);
      const float db = PlaneDistance(b, plane);
      if (da >= 0.0f) out.push_back(a);
      if ((da >= 0.0f) != (db >= 0.0f)) out.push_back(Lerp(a, b, da / (da - db)));
    }
    polygon = std::move(out);
  }
  return polygon;
}

// A vertex in pixels of the target with its attributes divided by w.
struct ScreenVertex {
  double x = 0.0;
  double y = 0.0;
  double invW = 0.0;
  double attr[kAttributes] = {};
};

ScreenVertex ToScreen(const Vertex4& v, const qixvRect& viewport)
{
  ScreenVertex s;
  s.invW = 1.0 / v.clip[3];
  const double ndcX = v.clip[0] * s.invW;
  const double ndcY = v.clip[1] * s.invW;
  s.x = viewport.left + (ndcX + 1.0) * 0.5 * viewport.Width();
  s.y = viewport.top + (1.0 - ndcY) * 0.5 * viewport.Height();
  for (int i = 0; i < kAttributes; ++i)
    s.attr[i] = v.attr[i] * s.invW;
  return s;
}

double Edge(const ScreenVertex& a, const ScreenVertex& b, double px, double py)
{
  return (b.x - a.x) * (py - a.y) - (b.y - a.y) * (px - a.x);
}

// Pixel centres on an edge belong to the triangle when the edge is a top
// edge (horizontal, interior below) or a left edge.
bool OwnsEdge(const ScreenVertex& a, const ScreenVertex& b)
{
  const double dx = b.x - a.x;
  const double dy = b.y - a.y;
  return dy < 0.0 || (dy == 0.0 && dx > 0.0);
}

// The hot loop below is built at the sanitizer build's low optimisation too,
// where small helpers stay calls: they are forced inline.
#define QIXV_INLINE [[gnu::always_inline]] inline
#define QIXV_INLINE_LAMBDA __attribute__((always_inline))

// std::clamp(value, 0, 1) as written out, NaN passed through alike.
QIXV_INLINE float ClampUnit(float value)
{
  return value < 0.0f ? 0.0f : (1.0f < value ? 1.0f : value);
}

QIXV_INLINE std::uint8_t ToByte(float value)
{
  return static_cast<std::uint8_t>(ClampUnit(value) * 255.0f + 0.5f);
}

// Every byte divided by 255, the same floats as dividing each time.
struct UnitBytes {
  float value[256];
  UnitBytes()
  {
    for (int i = 0; i < 256; ++i)
      value[i] = static_cast<float>(i) / 255.0f;
  }
};
const UnitBytes kUnit;

// A pixel's or texel's four bytes in one access, and its channels from them.
struct Bytes4 {
  std::uint8_t byte[4];
};
QIXV_INLINE Bytes4 Load4(const std::uint8_t* at)
{
  Bytes4 bytes;
  std::memcpy(&bytes, at, 4);
  return bytes;
}
QIXV_INLINE void Store4(std::uint8_t* at, const Bytes4& bytes)
{
  std::memcpy(at, &bytes, 4);
}
QIXV_INLINE float Channel(const Bytes4& texel, int channel)
{
  return kUnit.value[texel.byte[channel]];
}

// f(0) ... f(count - 1), written out (the loops over channels are not
// unrolled at the sanitizer build's optimisation, which keeps small arrays
// in memory then).
template <int count, class F>
QIXV_INLINE void ForEach(F&& f)
{
  [&]<int... k>(std::integer_sequence<int, k...>) QIXV_INLINE_LAMBDA {
    (f(k), ...);
  }(std::make_integer_sequence<int, count>());
}

// Whether the pixel centre x + 0.5 of a row lies inside an edge: its value
// (the same product as Edge() gives, the row term taken once a row) above
// zero, or zero on an edge the triangle owns. Along a row the value is
// monotonic in x even as rounded (each step of it is), so the pixels inside
// all three edges form one run.
struct RowEdge {
  double row;  // dx * (py - origin y)
  double dy;
  double originX;
  bool owns;

  QIXV_INLINE double Value(std::int32_t x) const { return row - dy * ((x + 0.5) - originX); }
  QIXV_INLINE bool Inside(std::int32_t x) const
  {
    const double e = Value(x);
    return e > 0.0 || (e == 0.0 && owns);
  }
};

// The first x in [lo, hi) at which inside(x) == wanted, hi when none, for a
// test that changes at most once along the row; the search starts at the
// guess (where the edge crosses the row) and walks to the exact change.
template <class Test>
std::int32_t FirstWhere(std::int32_t lo, std::int32_t hi, double guess, bool wanted, Test&& inside)
{
  std::int32_t x = lo;
  if (guess > lo) x = guess < hi ? static_cast<std::int32_t>(guess) : hi;
  if (x < hi && inside(x) == wanted) {
    while (x > lo && inside(x - 1) == wanted) --x;
    return x;
  }
  while (x < hi && inside(x) != wanted) ++x;
  return x;
}

// Narrows [lo, hi) of a row to the pixels inside one edge.
QIXV_INLINE void ClipRunToEdge(const RowEdge& edge, std::int32_t& lo, std::int32_t& hi)
{
  if (lo >= hi) return;
  auto inside = [&edge](std::int32_t x) QIXV_INLINE_LAMBDA { return edge.Inside(x); };
  if (edge.dy == 0.0) {
    if (!inside(lo)) hi = lo;
    return;
  }
  const double guess = std::floor(edge.originX + edge.row / edge.dy - 0.5);
  const double safeGuess = std::isfinite(guess) ? guess : static_cast<double>(lo);
  if (edge.dy > 0.0)
    hi = FirstWhere(lo, hi, safeGuess, false, inside);  // inside to the left of the crossing
  else
    lo = FirstWhere(lo, hi, safeGuess, true, inside);
}

// The colour every pixel of a triangle gets when its corners share one
// colour and w is 1 at each (a screen-space fill): each channel's
// interpolation (la c + lb c + lc c) / (la + lb + lc) has non-negative
// weights, at least one of them above zero (some edge is not owned, its
// value inside above zero), and no product under the normal range within
// these coordinates, so it is c within a few units of the double's last
// place and rounds to the float c itself.
std::optional<qixvFloat4> SolidColour(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c)
{
  constexpr double kLimit = 16777216.0;
  for (const ScreenVertex* v : {&a, &b, &c})
    if (v->invW != 1.0 || !(std::abs(v->x) < kLimit) || !(std::abs(v->y) < kLimit)) return std::nullopt;
  qixvFloat4 colour;
  for (int i = 0; i < 4; ++i) {
    if (a.attr[i] != b.attr[i] || a.attr[i] != c.attr[i]) return std::nullopt;
    colour[i] = static_cast<float>(a.attr[i]);
  }
  return colour;
}

// How near a texel's centre a sample must fall to read that texel alone:
// about the rounding of the float coordinates of a texture some thousands
// of texels wide; a neighbour's weight this small moves a channel by at
// most a quarter of one step.
constexpr float kTexelCentre = 1.0e-3f;

// Calls shade(x, y, attributes) for every pixel of the area whose centre
// the triangle covers, left to right, rows top to bottom, with
// perspective-correct attributes kFirst to kLast of the shader (those it
// reads; the others are left as they are). A row's covered pixels are found at its
// ends; only they are visited.
template <class Shade>
void RasteriseTriangle(ScreenVertex a, ScreenVertex b, ScreenVertex c, const qixvRect& area, Shade&& shade)
{
  constexpr int first = std::decay_t<Shade>::kFirst, last = std::decay_t<Shade>::kLast;
  double doubleArea = Edge(a, b, c.x, c.y);
  if (doubleArea == 0.0 || !std::isfinite(doubleArea)) return;
  if (doubleArea < 0.0) {
    std::swap(b, c);
    doubleArea = -doubleArea;
  }
  const bool ownsAB = OwnsEdge(a, b), ownsBC = OwnsEdge(b, c), ownsCA = OwnsEdge(c, a);
  const auto left = std::max<double>(area.left, std::floor(std::min({a.x, b.x, c.x})));
  const auto right = std::min<double>(area.right, std::ceil(std::max({a.x, b.x, c.x})));
  const auto top = std::max<double>(area.top, std::floor(std::min({a.y, b.y, c.y})));
  const auto bottom = std::min<double>(area.bottom, std::ceil(std::max({a.y, b.y, c.y})));
  const double dxBC = c.x - b.x, dyBC = c.y - b.y;
  const double dxCA = a.x - c.x, dyCA = a.y - c.y;
  const double dxAB = b.x - a.x, dyAB = b.y - a.y;
  float attributes[kAttributes] = {};
  // The corners' values the pixels read, out of the vertices.
  const double aW = a.invW, bW = b.invW, cW = c.invW;
  std::array<double, last - first + 1> aAttr{}, bAttr{}, cAttr{};
  for (int i = first; i < last; ++i) {
    aAttr[i - first] = a.attr[i];
    bAttr[i - first] = b.attr[i];
    cAttr[i - first] = c.attr[i];
  }
  std::optional<qixvFloat4> solid;
  if constexpr (std::decay_t<Shade>::kSolid) solid = SolidColour(a, b, c);
  // Screen-space triangles (w 1 at each corner, as every UI draw is): the
  // attributes change by a fixed step a pixel along a row. The colour of
  // corners that share one is that colour at every pixel (see SolidColour)
  // and is set once.
  const bool affine = aW == 1.0 && bW == 1.0 && cW == 1.0;
  std::array<double, last - first + 1> step{};
  int stepFrom = 0;
  if (affine) {
    const double dla = -dyBC / doubleArea, dlb = -dyCA / doubleArea, dlc = -dyAB / doubleArea;
    for (int k = 0; k < last - first; ++k)
      step[k] = dla * aAttr[k] + dlb * bAttr[k] + dlc * cAttr[k];
    if constexpr (first == 0 && last >= 4) {
      if (const std::optional<qixvFloat4> shared = SolidColour(a, b, c)) {
        for (int k = 0; k < 4; ++k)
          attributes[k] = (*shared)[k];
        stepFrom = 4;
      }
    }
  }
  // A textured triangle of one colour whose texture advances one texel a
  // pixel along x: along a row the samples drift from the texel centres by
  // less than half the allowance (the float corners are a few units of
  // their last place off the texels); each row's first pixel is tested.
  bool oneToOne = false;
  float texelsWide = 0.0f, texelsHigh = 0.0f;
  if constexpr (requires { std::decay_t<Shade>::kTexelRuns; }) {
    if constexpr (std::decay_t<Shade>::kTexelRuns) {
      if (affine && stepFrom == 4) {
        texelsWide = static_cast<float>(shade.sample.texels.width);
        texelsHigh = static_cast<float>(shade.sample.texels.height);
        const double across = right - left + 1.0;
        const double drift = 0.5 * kTexelCentre;
        oneToOne = std::abs(step[4] * texelsWide - 1.0) * across < drift &&
                   std::abs(step[5] * texelsHigh) * across < drift;
      }
    }
  }
  const auto x0 = static_cast<std::int32_t>(left), x1 = static_cast<std::int32_t>(right);
  for (auto y = static_cast<std::int32_t>(top); y < static_cast<std::int32_t>(bottom); ++y) {
    const double py = y + 0.5;
    const RowEdge bc{dxBC * (py - b.y), dyBC, b.x, ownsBC};
    const RowEdge ca{dxCA * (py - c.y), dyCA, c.x, ownsCA};
    const RowEdge ab{dxAB * (py - a.y), dyAB, a.x, ownsAB};
    std::int32_t from = x0, to = x1;
    ClipRunToEdge(bc, from, to);
    ClipRunToEdge(ca, from, to);
    ClipRunToEdge(ab, from, to);
    if (from >= to) continue;
    if constexpr (std::decay_t<Shade>::kConstant) {
      shade.Run(from, to, y);
      continue;
    }
    if constexpr (std::decay_t<Shade>::kSolid) {
      if (solid) {
        shade.Run(from, to, y, *solid);
        continue;
      }
    }
    if (affine) {
      // w is 1 at every corner: the attributes are affine in x. The row's
      // first pixel takes them as the general case does, the others step
      // from it (no division a pixel; the steps' rounding stays far below
      // a float's last place over a row).
      const double eBC = bc.Value(from), eCA = ca.Value(from), eAB = ab.Value(from);
      const double la = eBC / doubleArea, lb = eCA / doubleArea, lc = eAB / doubleArea;
      const double invW = la + lb + lc;
      std::array<double, last - first + 1> base{};
      ForEach<last - first>([&](int k) QIXV_INLINE_LAMBDA {
        base[k] = (la * aAttr[k] + lb * bAttr[k] + lc * cAttr[k]) / invW;
      });
      if constexpr (requires { std::decay_t<Shade>::kTexelRuns; }) {
        if constexpr (std::decay_t<Shade>::kTexelRuns) {
          // A texture drawn one texel to a pixel (text, icons): when the
          // row's first pixel falls on a texel's centre (within what the
          // float coordinates resolve), every pixel of the row does.
          if (oneToOne) {
            const float fx = static_cast<float>(base[4]) * texelsWide - 0.5f;
            const float fy = static_cast<float>(base[5]) * texelsHigh - 0.5f;
            const float rx = std::nearbyint(fx), ry = std::nearbyint(fy);
            if (std::abs(fx - rx) < 0.5f * kTexelCentre && std::abs(fy - ry) < 0.5f * kTexelCentre &&
                std::abs(rx) < 1.0e6f && std::abs(ry) < 1.0e6f) {
              shade.TexelRun(from, to, y, {attributes[0], attributes[1], attributes[2], attributes[3]},
                             static_cast<std::int32_t>(rx), static_cast<std::int32_t>(ry));
              continue;
            }
          }
        }
      }
      for (auto x = from; x < to; ++x) {
        const double i = static_cast<double>(x - from);
        for (int k = stepFrom; k < last - first; ++k)
          attributes[first + k] = static_cast<float>(base[k] + step[k] * i);
        shade(x, y, attributes);
      }
      continue;
    }
    for (auto x = from; x < to; ++x) {
      const double eBC = bc.Value(x), eCA = ca.Value(x), eAB = ab.Value(x);
      const double la = eBC / doubleArea, lb = eCA / doubleArea, lc = eAB / doubleArea;
      const double invW = la * aW + lb * bW + lc * cW;
      ForEach<last - first>([&](int k) QIXV_INLINE_LAMBDA {
        attributes[first + k] = static_cast<float>((la * aAttr[k] + lb * bAttr[k] + lc * cAttr[k]) / invW);
      });
      shade(x, y, attributes);
    }
  }
}

// Steps along the major axis from the first end point, one pixel per pixel
// centre passed, the last end point excluded.
template <class Shade>
void RasteriseLine(const ScreenVertex& a, const ScreenVertex& b, const qixvRect& area, Shade&& shade)
{
  const double dx = b.x - a.x, dy = b.y - a.y;
  const bool xMajor = std::abs(dx) >= std::abs(dy);
  const double start = xMajor ? a.x : a.y;
  const double length = xMajor ? dx : dy;
  if (length == 0.0 || !std::isfinite(length)) return;
  const double step = length > 0.0 ? 1.0 : -1.0;
  // The first pixel centre at or after the start in the direction of travel.
  double centre = length > 0.0 ? std::ceil(start - 0.5) + 0.5 : std::floor(start - 0.5) + 0.5;
  float attributes[kAttributes];
  for (; (centre - start) * step < std::abs(length); centre += step) {
    const double t = (centre - start) / length;
    const double minor = xMajor ? a.y + dy * t : a.x + dx * t;
    const auto x = static_cast<std::int32_t>(std::floor(xMajor ? centre : minor));
    const auto y = static_cast<std::int32_t>(std::floor(xMajor ? minor : centre));
    if (x < area.left || x >= area.right || y < area.top || y >= area.bottom) continue;
    const double invW = a.invW + (b.invW - a.invW) * t;
    for (int i = 0; i < kAttributes; ++i)
      attributes[i] = static_cast<float>((a.attr[i] + (b.attr[i] - a.attr[i]) * t) / invW);
    shade(x, y, attributes);
  }
}


// A texture's texels as the samplers read them.
struct Texels {
  const std::uint8_t* base = nullptr;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::size_t row = 0;

  explicit Texels(const qixvSoftwareTexture& texture)
      : base(texture.Texel(0, 0)), width(texture.GetWidth()), height(texture.GetHeight()),
        row(static_cast<std::size_t>(texture.GetWidth()) * 4)
  {
  }
};

// std::floor of a float, the same value (the sign of zero kept) without a
// library call in the range where it matters.
QIXV_INLINE float FloorOf(float value)
{
  if (!(value > -1.0e9f && value < 1.0e9f)) return std::floor(value);
  const float whole = static_cast<float>(static_cast<std::int32_t>(value));
  if (whole == value) return value;
  return whole > value ? whole - 1.0f : whole;
}

QIXV_INLINE std::int32_t ClampIndex(std::int32_t i, std::int32_t size)
{
  return i < 0 ? 0 : (i > size - 1 ? size - 1 : i);
}

// Sampling with no texture ever bound reads opaque black, as OpenGL does.
struct BlackSampler {
  QIXV_INLINE qixvFloat4 operator()(float, float) const { return {0.0f, 0.0f, 0.0f, 1.0f}; }
};

struct NearestSampler {
  Texels texels;

  QIXV_INLINE qixvFloat4 operator()(float u, float v) const
  {
    const std::int32_t w = texels.width, h = texels.height;
    auto x = static_cast<std::int32_t>(FloorOf(u * static_cast<float>(w)));
    auto y = static_cast<std::int32_t>(FloorOf(v * static_cast<float>(h)));
    x = ClampIndex(x, w);
    y = ClampIndex(y, h);
    const Bytes4 t = Load4(texels.base + static_cast<std::size_t>(y) * texels.row + static_cast<std::size_t>(x) * 4);
    return {Channel(t, 0), Channel(t, 1), Channel(t, 2), Channel(t, 3)};
  }
};

struct BilinearSampler {
  Texels texels;

  QIXV_INLINE qixvFloat4 operator()(float u, float v) const
  {
    const std::int32_t w = texels.width, h = texels.height;
    const float fx = u * static_cast<float>(w) - 0.5f, fy = v * static_cast<float>(h) - 0.5f;
    const float x0f = FloorOf(fx), y0f = FloorOf(fy);
    const float ax = fx - x0f, ay = fy - y0f;
    const auto x0 = static_cast<std::int32_t>(x0f), y0 = static_cast<std::int32_t>(y0f);
    // The four texels' addresses once; the weights as the filter has them.
    const std::size_t left = static_cast<std::size_t>(ClampIndex(x0, w)) * 4;
    const std::size_t right = static_cast<std::size_t>(ClampIndex(x0 + 1, w)) * 4;
    const std::uint8_t* upper = texels.base + static_cast<std::size_t>(ClampIndex(y0, h)) * texels.row;
    const std::uint8_t* lower = texels.base + static_cast<std::size_t>(ClampIndex(y0 + 1, h)) * texels.row;
    const Bytes4 t00 = Load4(upper + left), t10 = Load4(upper + right), t01 = Load4(lower + left),
                 t11 = Load4(lower + right);
    const float bx = 1.0f - ax, by = 1.0f - ay;
    auto filter = [&](int c) QIXV_INLINE_LAMBDA {
      const float top = Channel(t00, c) * bx + Channel(t10, c) * ax;
      const float low = Channel(t01, c) * bx + Channel(t11, c) * ax;
      return top * by + low * ay;
    };
    return {filter(0), filter(1), filter(2), filter(3)};
  }
};

QIXV_INLINE void WriteOpaque(std::uint8_t* pixel, const qixvFloat4& colour)
{
  Bytes4 out;
  ForEach<4>([&](int c) QIXV_INLINE_LAMBDA { out.byte[c] = ToByte(colour[c]); });
  Store4(pixel, out);
}

// Into a render target the alpha gathers as the colours do (the target
// becomes a premultiplied layer); on the window it is the source's.
template <bool kLayer>
QIXV_INLINE void WriteBlendedTo(std::uint8_t* pixel, const qixvFloat4& colour)
{
  const float alpha = ClampUnit(colour[3]);
  const float keep = 1.0f - alpha;
  const Bytes4 was = Load4(pixel);
  Bytes4 out;
  ForEach<3>([&](int c) QIXV_INLINE_LAMBDA { out.byte[c] = ToByte(colour[c] * alpha + Channel(was, c) * keep); });
  if constexpr (kLayer)
    out.byte[3] = ToByte(alpha + Channel(was, 3) * keep);
  else
    out.byte[3] = ToByte(alpha);
  Store4(pixel, out);
}

QIXV_INLINE void WriteBlended(std::uint8_t* pixel, const qixvFloat4& colour, bool layer)
{
  if (layer)
    WriteBlendedTo<true>(pixel, colour);
  else
    WriteBlendedTo<false>(pixel, colour);
}

// Calls run(std::bool_constant<layer>{}): a loop over a run of pixels made
// once for each kind of target, not asking the kind at every pixel.
template <class Run>
QIXV_INLINE void ForTargetKind(bool layer, Run&& run)
{
  if (layer)
    run(std::true_type{});
  else
    run(std::false_type{});
}

// A premultiplied colour over the pixel.
QIXV_INLINE void WritePremultiplied(std::uint8_t* pixel, const qixvFloat4& colour)
{
  const float keep = 1.0f - ClampUnit(colour[3]);
  const Bytes4 was = Load4(pixel);
  Bytes4 out;
  ForEach<4>([&](int c) QIXV_INLINE_LAMBDA { out.byte[c] = ToByte(colour[c] + Channel(was, c) * keep); });
  Store4(pixel, out);
}

// The pixel shaders of the draw modes, each made for one draw with the
// device's state it reads. Called as shade(x, y, attributes) for a pixel;
// a shader whose pixels are all alike (kConstant) fills runs of a row.
// Each names the attributes it reads, kFirst to kLast: none for the clear
// pass, the world position for the grid, the colour (and the texture
// coordinates with a texture) for diffuse draws, the texture coordinates
// otherwise.
struct Target {
  std::uint8_t* pixels;
  std::size_t width;
  bool layer = false;  // a render target: blended alpha gathers

  QIXV_INLINE std::uint8_t* At(std::int32_t x, std::int32_t y) const
  {
    return pixels + (static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)) * 4;
  }
};

struct ClearShader {
  static constexpr bool kConstant = true, kSolid = false;
  static constexpr int kFirst = 0, kLast = 0;
  Target target;
  std::uint8_t bytes[4];

  ClearShader(const Target& to, const qixvFloat4& colour) : target(to)
  {
    WriteOpaque(bytes, colour);
  }
  QIXV_INLINE void operator()(std::int32_t x, std::int32_t y, const float*) const
  {
    std::copy_n(bytes, 4, target.At(x, y));
  }
  void Run(std::int32_t from, std::int32_t to, std::int32_t y) const
  {
    std::uint8_t* at = target.At(from, y);
    for (std::int32_t x = from; x < to; ++x, at += 4)
      std::copy_n(bytes, 4, at);
  }
};

// Mode 0: the texture, through the look-up texture's nearest texel when one
// is set; not blended.
template <class Sampler, bool kLut>
struct OpaqueShader {
  static constexpr bool kConstant = false, kSolid = false;
  static constexpr int kFirst = 4, kLast = 6;
  Target target;
  Sampler sample;
  std::optional<NearestSampler> lut;
  // What the look-up texture gives each channel's 256 indices, read once.
  float table[3][256] = {};

  OpaqueShader(const Target& to, const Sampler& sampler, std::optional<NearestSampler> lookUp)
      : target(to), sample(sampler), lut(lookUp)
  {
    if constexpr (kLut)
      for (int index = 0; index < 256; ++index) {
        const qixvFloat4 entry = (*lut)((static_cast<float>(index) + 0.5f) / 256.0f, 0.5f);
        for (int c = 0; c < 3; ++c)
          table[c][index] = entry[c];
      }
  }

  QIXV_INLINE void operator()(std::int32_t x, std::int32_t y, const float* attributes) const
  {
    qixvFloat4 colour = sample(attributes[4], attributes[5]);
    if constexpr (kLut) {
      qixvFloat4 mapped = colour;
      ForEach<3>([&](int c) QIXV_INLINE_LAMBDA {
        const float index = FloorOf(std::clamp(colour[c], 0.0f, 1.0f) * 255.0f + 0.5f);
        // A clamped channel's index is 0 to 255; only NaN reads the texture.
        mapped[c] = index >= 0.0f && index <= 255.0f ? table[c][static_cast<int>(index)]
                                                      : (*lut)((index + 0.5f) / 256.0f, 0.5f)[c];
      });
      colour = mapped;
    }
    WriteOpaque(target.At(x, y), colour);
  }
};

// Modes 1 and 2: the texture, times the factor colour in mode 2; blended.
// Mode 5: the texture as a premultiplied layer.
template <class Sampler, bool kFactor, bool kPremultiplied = false>
struct TextureShader {
  static constexpr bool kConstant = false, kSolid = false;
  static constexpr int kFirst = 4, kLast = 6;
  Target target;
  Sampler sample;
  qixvFloat4 factor;

  QIXV_INLINE void operator()(std::int32_t x, std::int32_t y, const float* attributes) const
  {
    qixvFloat4 colour = sample(attributes[4], attributes[5]);
    if constexpr (kFactor) ForEach<4>([&](int c) QIXV_INLINE_LAMBDA { colour[c] *= factor[c]; });
    if constexpr (kPremultiplied)
      WritePremultiplied(target.At(x, y), colour);
    else
      WriteBlended(target.At(x, y), colour, target.layer);
  }
};

// Mode 3: the vertex colour, times the texture when one is current.
template <class Sampler, bool kTextured>
struct DiffuseShader {
  static constexpr bool kConstant = false, kSolid = !kTextured;
  static constexpr int kFirst = 0, kLast = kTextured ? 6 : 4;
  Target target;
  Sampler sample;

  // Whether the sampler reads texels (the black one reads none).
  static constexpr bool kTexelRuns = kTextured && requires(const Sampler& s) { s.texels; };

  QIXV_INLINE void operator()(std::int32_t x, std::int32_t y, const float* attributes) const
  {
    qixvFloat4 colour{attributes[0], attributes[1], attributes[2], attributes[3]};
    if constexpr (kTextured) {
      const qixvFloat4 texel = sample(attributes[4], attributes[5]);
      ForEach<4>([&](int c) QIXV_INLINE_LAMBDA { colour[c] *= texel[c]; });
    }
    WriteBlended(target.At(x, y), colour, target.layer);
  }
  // A run of one colour over texels one to a pixel: the pixel at from
  // samples the centre of texel (tx, ty), the next pixel the next texel to
  // the right. Filtering at a texel's centre gives that texel, so both
  // samplers read it alone (edges clamped as they clamp).
  void TexelRun(std::int32_t from, std::int32_t to, std::int32_t y, const qixvFloat4& colour, std::int32_t tx,
                std::int32_t ty) const
    requires kTexelRuns
  {
    const Texels& texels = sample.texels;
    const std::uint8_t* row = texels.base + static_cast<std::size_t>(ClampIndex(ty, texels.height)) * texels.row;
    ForTargetKind(target.layer, [&](auto layer) {
      std::uint8_t* at = target.At(from, y);
      for (std::int32_t x = from; x < to; ++x, at += 4) {
        const Bytes4 t = Load4(row + static_cast<std::size_t>(ClampIndex(tx + (x - from), texels.width)) * 4);
        qixvFloat4 shaded;
        ForEach<4>([&](int c) QIXV_INLINE_LAMBDA { shaded[c] = colour[c] * Channel(t, c); });
        WriteBlendedTo<decltype(layer)::value>(at, shaded);
      }
    });
  }
  // A run of one colour: an opaque one is the same bytes at every pixel
  // (the blend keeps nothing of what was there).
  void Run(std::int32_t from, std::int32_t to, std::int32_t y, const qixvFloat4& colour) const
  {
    std::uint8_t* at = target.At(from, y);
    if (ClampUnit(colour[3]) == 1.0f) {
      std::uint8_t bytes[4];
      WriteOpaque(bytes, colour);
      for (std::int32_t x = from; x < to; ++x, at += 4)
        std::copy_n(bytes, 4, at);
      return;
    }
    ForTargetKind(target.layer, [&](auto layer) {
      for (std::int32_t x = from; x < to; ++x, at += 4)
        WriteBlendedTo<decltype(layer)::value>(at, colour);
    });
  }
};

// Mode 4: lines through origin + k x cell in world units, one screen pixel
// wide (the pixel on the far side of the line's exact position), within the
// extent centred on the world origin.
struct GridShader {
  static constexpr bool kConstant = false, kSolid = false;
  static constexpr int kFirst = 6, kLast = 8;
  Target target;
  qixvFloat4 grid[3];

  QIXV_INLINE void operator()(std::int32_t x, std::int32_t y, const float* attributes) const
  {
    const float wx = attributes[6], wy = attributes[7];
    if (std::abs(wx) > grid[0][0] * 0.5f || std::abs(wy) > grid[0][1] * 0.5f) return;
    const float halfPixel = grid[0][2] / grid[0][3] * 0.5f;
    auto onLine = [halfPixel](float position, float origin, float cell) QIXV_INLINE_LAMBDA {
      const float f = (position - origin) / cell;
      const float offset = (f - std::floor(f + 0.5f)) * cell;
      return offset > -halfPixel && offset <= halfPixel;
    };
    if (!onLine(wx, grid[1][0], grid[1][2]) && !onLine(wy, grid[1][1], grid[1][3])) return;
    WriteBlended(target.At(x, y), grid[2], target.layer);
  }
};

// Calls use(sampler) with the sampler of a texture (null: black).
template <class Use>
void WithSampler(const qixvSoftwareTexture* texture, bool nearest, Use&& use)
{
  if (texture == nullptr)
    use(BlackSampler{});
  else if (nearest)
    use(NearestSampler{Texels(*texture)});
  else
    use(BilinearSampler{Texels(*texture)});
}

// Draws two triangles of a list when they make an axis-aligned rectangle
// in screen space (w 1, inside the depth range) of one colour whose texture
// is drawn one texel to a pixel with the pixel centres on texel centres:
// the pixels the two triangles cover (the top-left rule gives the
// rectangle's left and top edges, not its right and bottom ones), each the
// texel at its centre, as the triangles would sample it. Anything else is
// left to the triangles (false).
template <class Shade>
bool TexelRectangle(const Vertex4 (&corners)[6], const qixvRect& viewport, const qixvRect& area, Shade& shade)
{
  ScreenVertex screen[6];
  for (int k = 0; k < 6; ++k) {
    for (int plane = 0; plane < 3; ++plane)
      if (PlaneDistance(corners[k], plane) < 0.0f) return false;
    screen[k] = ToScreen(corners[k], viewport);
    if (screen[k].invW != 1.0) return false;
    for (int c = 0; c < 4; ++c)
      if (screen[k].attr[c] != screen[0].attr[c]) return false;
  }
  // Plain variables, not structured bindings: the lambda below captures
  // them, which C++20 allows but clang 14 does not.
  const auto xRange = std::minmax({screen[0].x, screen[1].x, screen[2].x, screen[3].x, screen[4].x, screen[5].x});
  const auto yRange = std::minmax({screen[0].y, screen[1].y, screen[2].y, screen[3].y, screen[4].y, screen[5].y});
  const auto minX = xRange.first, maxX = xRange.second;
  const auto minY = yRange.first, maxY = yRange.second;
  constexpr double kLimit = 16777216.0;
  if (!(maxX > minX) || !(maxY > minY) || !(std::abs(minX) < kLimit) || !(std::abs(maxX) < kLimit) ||
      !(std::abs(minY) < kLimit) || !(std::abs(maxY) < kLimit))
    return false;
  // Each corner of each triangle is a corner of the box, three different
  // ones a triangle, and the two share the two ends of a diagonal.
  auto corner = [&](int k) {
    const bool right = screen[k].x == maxX, bottom = screen[k].y == maxY;
    if (!right && screen[k].x != minX) return -1;
    if (!bottom && screen[k].y != minY) return -1;
    return (right ? 1 : 0) | (bottom ? 2 : 0);
  };
  int first = 0, second = 0;
  for (int k = 0; k < 6; ++k) {
    const int at = corner(k);
    if (at < 0) return false;
    int& mask = k < 3 ? first : second;
    if ((mask & (1 << at)) != 0) return false;
    mask |= 1 << at;
  }
  const int shared = first & second;
  if ((first | second) != 0xF || !(shared == 0x9 || shared == 0x6)) return false;
  // The texture coordinates at the corners; the two triangles give every
  // corner they share the same ones.
  double u[4] = {}, v[4] = {};
  bool seen[4] = {};
  for (int k = 0; k < 6; ++k) {
    const int at = corner(k);
    if (seen[at] && (u[at] != screen[k].attr[4] || v[at] != screen[k].attr[5])) return false;
    seen[at] = true;
    u[at] = screen[k].attr[4];
    v[at] = screen[k].attr[5];
  }
  const double wide = shade.sample.texels.width, high = shade.sample.texels.height;
  const double width = maxX - minX, height = maxY - minY;
  // One texel a pixel across and down, none sideways, within the
  // allowance over the whole rectangle.
  const double drift = 0.5 * kTexelCentre;
  if (!(std::abs((u[1] - u[0]) * wide - width) < drift && std::abs((u[3] - u[2]) * wide - width) < drift &&
        std::abs((v[2] - v[0]) * high - height) < drift && std::abs((v[3] - v[1]) * high - height) < drift &&
        std::abs((u[2] - u[0]) * wide) < drift && std::abs((v[1] - v[0]) * high) < drift))
    return false;
  // The pixel centre x + 0.5 samples u * wide - 0.5 = u[0] * wide - minX + x:
  // a texel centre for every x when that offset is whole.
  const double offsetX = u[0] * wide - minX, offsetY = v[0] * high - minY;
  const double wholeX = std::nearbyint(offsetX), wholeY = std::nearbyint(offsetY);
  if (!(std::abs(offsetX - wholeX) < drift) || !(std::abs(offsetY - wholeY) < drift) ||
      !(std::abs(wholeX) < 1.0e6) || !(std::abs(wholeY) < 1.0e6))
    return false;
  const auto x0 = static_cast<std::int32_t>(std::max<double>(area.left, std::ceil(minX - 0.5)));
  const auto x1 = static_cast<std::int32_t>(std::min<double>(area.right, std::ceil(maxX - 0.5)));
  const auto y0 = static_cast<std::int32_t>(std::max<double>(area.top, std::ceil(minY - 0.5)));
  const auto y1 = static_cast<std::int32_t>(std::min<double>(area.bottom, std::ceil(maxY - 0.5)));
  const qixvFloat4 colour{static_cast<float>(screen[0].attr[0]), static_cast<float>(screen[0].attr[1]),
                          static_cast<float>(screen[0].attr[2]), static_cast<float>(screen[0].attr[3])};
  const auto tx = static_cast<std::int32_t>(wholeX), ty = static_cast<std::int32_t>(wholeY);
  if (x0 < x1)
    for (std::int32_t y = y0; y < y1; ++y)
      shade.TexelRun(x0, x1, y, colour, x0 + tx, y + ty);
  return true;
}

}  // namespace

qixvRect qixvSoftwareRenderDevice::GetDrawArea() const
{
  qixvRect area{std::max(m_viewport.left, 0), std::max(m_viewport.top, 0),
                std::min(m_viewport.right, m_surface->width), std::min(m_viewport.bottom, m_surface->height)};
  if (m_scissorOn) {
    area.left = std::max(area.left, m_scissor.left);
    area.top = std::max(area.top, m_scissor.top);
    area.right = std::min(area.right, m_scissor.right);
    area.bottom = std::min(area.bottom, m_scissor.bottom);
  }
  return area;
}

void qixvSoftwareRenderDevice::DrawVertices(qixvPrimitiveType type, const std::vector<std::uint32_t>& order)
{
  const std::vector<qixvVertex>& source = m_vertexBuffer->vertices;
  // Object, then view, then projection, one after the other as the vertex
  // program does: tiles placed side by side by their own object matrices
  // then share their edges' positions to the last bit (a product of the
  // three matrices would round differently for each tile and could leave a
  // row of pixel centres on a shared edge to neither tile). The clear pass
  // draws the unit quad with the unit projection.
  const qixvMatrix object = m_clearing ? qixvMatrix() : m_matrices[1];
  const qixvMatrix view = m_clearing ? qixvMatrix() : m_matrices[2];
  const qixvMatrix projection = m_clearing ? qixvMatrix::UnitProjection() : m_matrices[0];
  const qixvRect area = GetDrawArea();
  if (area.Width() <= 0 || area.Height() <= 0) return;
  auto process = [&](std::uint32_t index, Vertex4& out) {
    if (index >= source.size()) return false;
    const qixvVertex& v = source[index];
    const qixvFloat4 world = object.Transform({v.x, v.y, v.z, 1.0f});
    out.clip = projection.Transform(view.Transform(world));
    const qixvFloat4 colour = UnpackColour(v.colour);
    const float attr[kAttributes] = {colour[0], colour[1], colour[2], colour[3], v.u, v.v, world[0], world[1]};
    std::copy(std::begin(attr), std::end(attr), out.attr);
    return true;
  };
  // Everything from the vertices to the pixels, made for the draw's shader.
  auto draw = [&](auto&& shade) {
    auto triangle = [&](std::size_t i0, std::size_t i1, std::size_t i2) {
      Vertex4 corners[3];
      if (!process(order[i0], corners[0]) || !process(order[i1], corners[1]) || !process(order[i2], corners[2]))
        return;
      // A triangle inside every plane comes out of clipping as it went in.
      bool inside = true;
      for (int plane = 0; plane < 3 && inside; ++plane)
        for (const Vertex4& corner : corners)
          inside = inside && PlaneDistance(corner, plane) >= 0.0f;
      if (inside) {
        RasteriseTriangle(ToScreen(corners[0], m_viewport), ToScreen(corners[1], m_viewport),
                          ToScreen(corners[2], m_viewport), area, shade);
        return;
      }
      const std::vector<Vertex4> polygon = ClipPolygon({corners[0], corners[1], corners[2]});
      for (std::size_t k = 1; k + 1 < polygon.size(); ++k)
        RasteriseTriangle(ToScreen(polygon[0], m_viewport), ToScreen(polygon[k], m_viewport),
                          ToScreen(polygon[k + 1], m_viewport), area, shade);
    };

    const std::size_t n = order.size();
    if (type == qixvTriangleList) {
      for (std::size_t i = 0; i + 2 < n; i += 3) {
        if constexpr (requires { std::decay_t<decltype(shade)>::kTexelRuns; }) {
          if constexpr (std::decay_t<decltype(shade)>::kTexelRuns) {
            // Two triangles that make a texel-aligned rectangle (a glyph,
            // an icon) are filled a row at a time.
            if (i + 5 < n) {
              Vertex4 corners[6];
              bool read = true;
              for (std::size_t k = 0; k < 6 && read; ++k)
                read = process(order[i + k], corners[k]);
              if (read && TexelRectangle(corners, m_viewport, area, shade)) {
                i += 3;
                continue;
              }
            }
          }
        }
        triangle(i, i + 1, i + 2);
      }
    } else if (type == qixvTriangleStrip) {
      for (std::size_t i = 0; i + 2 < n; ++i)
        triangle(i, i + 1, i + 2);
    } else {
      for (std::size_t i = 0; i + 1 < n; i += 2) {
        Vertex4 line[2];
        if (!process(order[i], line[0]) || !process(order[i + 1], line[1])) continue;
        bool visible = true;
        for (int plane = 0; plane < 3 && visible; ++plane) {
          const float d0 = PlaneDistance(line[0], plane);
          const float d1 = PlaneDistance(line[1], plane);
          if (d0 < 0.0f && d1 < 0.0f)
            visible = false;
          else if (d0 < 0.0f)
            line[0] = Lerp(line[0], line[1], d0 / (d0 - d1));
          else if (d1 < 0.0f)
            line[1] = Lerp(line[0], line[1], d0 / (d0 - d1));
        }
        if (visible) RasteriseLine(ToScreen(line[0], m_viewport), ToScreen(line[1], m_viewport), area, shade);
      }
    }
  };
  const Target target{m_surface->rgba.data(), static_cast<std::size_t>(m_surface->width), m_currentTarget != nullptr};
  if (m_clearing) {
    draw(ClearShader(target, m_clearColour));
    return;
  }
  switch (m_mode) {
    case qixvDrawTexture:
      WithSampler(m_boundTexture, m_nearest, [&](auto sampler) {
        draw(TextureShader<decltype(sampler), false>{target, sampler, m_factor});
      });
      break;
    case qixvDrawFactor:
      WithSampler(m_boundTexture, m_nearest, [&](auto sampler) {
        draw(TextureShader<decltype(sampler), true>{target, sampler, m_factor});
      });
      break;
    case qixvDrawPremultiplied:
      WithSampler(m_boundTexture, m_nearest, [&](auto sampler) {
        draw(TextureShader<decltype(sampler), false, true>{target, sampler, m_factor});
      });
      break;
    case qixvDrawDiffuse:
      if (m_currentTexture == nullptr)
        draw(DiffuseShader<BlackSampler, false>{target, {}});
      else
        WithSampler(m_boundTexture, m_nearest, [&](auto sampler) {
          draw(DiffuseShader<decltype(sampler), true>{target, sampler});
        });
      break;
    case qixvDrawGrid:
      draw(GridShader{target, {m_grid[0], m_grid[1], m_grid[2]}});
      break;
    default:
      WithSampler(m_boundTexture, m_nearest, [&](auto sampler) {
        if (m_lutTexture != nullptr)
          draw(OpaqueShader<decltype(sampler), true>(target, sampler, NearestSampler{Texels(*m_lutTexture)}));
        else
          draw(OpaqueShader<decltype(sampler), false>(target, sampler, std::nullopt));
      });
      break;
  }
}

void qixvSoftwareRenderDevice::Write(std::int32_t x, std::int32_t y, const qixvFloat4& colour, bool blend)
{
  std::uint8_t* pixel = m_surface->At(x, y);
  if (blend)
    WriteBlended(pixel, colour, m_currentTarget != nullptr);
  else
    WriteOpaque(pixel, colour);
}
