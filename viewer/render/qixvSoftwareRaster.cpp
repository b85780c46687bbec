// The software device's pipeline: vertex transform, clipping to the depth
// range, rasterisation of triangles (pixel centres, top-left rule) and lines,
// and per-pixel shading of the draw modes with blending.
#include "viewer/render/qixvSoftwareRenderDevice.h"
#include "viewer/render/qixvSoftwareResources.h"

#include <algorithm>
#include <cmath>
#include <optional>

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

QIXV_INLINE float Channel(const std::uint8_t* texel, int channel)
{
  return kUnit.value[texel[channel]];
}

// Calls shade(x, y, attributes) for every pixel of the area whose centre
// the triangle covers, with perspective-correct attributes first to last
// (those the draw reads; the others are left as they are). Each edge's
// value is the same product as Edge() gives, its row term taken once a row.
template <class Shade>
void RasteriseTriangle(ScreenVertex a, ScreenVertex b, ScreenVertex c, const qixvRect& area, int first, int last,
                       Shade&& shade)
{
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
  const auto x0 = static_cast<std::int32_t>(left), x1 = static_cast<std::int32_t>(right);
  for (auto y = static_cast<std::int32_t>(top); y < static_cast<std::int32_t>(bottom); ++y) {
    const double py = y + 0.5;
    const double rowBC = dxBC * (py - b.y), rowCA = dxCA * (py - c.y), rowAB = dxAB * (py - a.y);
    for (auto x = x0; x < x1; ++x) {
      const double px = x + 0.5;
      const double eBC = rowBC - dyBC * (px - b.x);
      if (!(eBC > 0.0 || (eBC == 0.0 && ownsBC))) continue;
      const double eCA = rowCA - dyCA * (px - c.x);
      if (!(eCA > 0.0 || (eCA == 0.0 && ownsCA))) continue;
      const double eAB = rowAB - dyAB * (px - a.x);
      if (!(eAB > 0.0 || (eAB == 0.0 && ownsAB))) continue;
      const double la = eBC / doubleArea, lb = eCA / doubleArea, lc = eAB / doubleArea;
      const double invW = la * a.invW + lb * b.invW + lc * c.invW;
      for (int i = first; i < last; ++i)
        attributes[i] = static_cast<float>((la * a.attr[i] + lb * b.attr[i] + lc * c.attr[i]) / invW);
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
  auto shade = [this](std::int32_t x, std::int32_t y, const float* attributes) { ShadePixel(x, y, attributes); };
  // The attributes the draw's shading reads: none for the clear pass, the
  // world position for the grid, the colour (and the texture coordinates
  // with a texture) for diffuse draws, the texture coordinates otherwise.
  int first = 4, last = 6;
  if (m_clearing)
    first = last = 0;
  else if (m_mode == qixvDrawGrid)
    first = 6, last = 8;
  else if (m_mode == qixvDrawDiffuse)
    first = 0, last = m_currentTexture != nullptr ? 6 : 4;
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
                        ToScreen(corners[2], m_viewport), area, first, last, shade);
      return;
    }
    const std::vector<Vertex4> polygon = ClipPolygon({corners[0], corners[1], corners[2]});
    for (std::size_t k = 1; k + 1 < polygon.size(); ++k)
      RasteriseTriangle(ToScreen(polygon[0], m_viewport), ToScreen(polygon[k], m_viewport),
                        ToScreen(polygon[k + 1], m_viewport), area, first, last, shade);
  };

  const std::size_t n = order.size();
  if (type == qixvTriangleList) {
    for (std::size_t i = 0; i + 2 < n; i += 3)
      triangle(i, i + 1, i + 2);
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
}

qixvFloat4 qixvSoftwareRenderDevice::Sample(const qixvSoftwareTexture* texture, float u, float v, bool nearest) const
{
  // Sampling with no texture ever bound reads opaque black, as OpenGL does.
  if (texture == nullptr) return {0.0f, 0.0f, 0.0f, 1.0f};
  const std::int32_t w = texture->GetWidth(), h = texture->GetHeight();
  if (nearest) {
    auto x = static_cast<std::int32_t>(std::floor(u * static_cast<float>(w)));
    auto y = static_cast<std::int32_t>(std::floor(v * static_cast<float>(h)));
    x = x < 0 ? 0 : (x > w - 1 ? w - 1 : x);
    y = y < 0 ? 0 : (y > h - 1 ? h - 1 : y);
    const std::uint8_t* t = texture->Texel(x, y);
    return {Channel(t, 0), Channel(t, 1), Channel(t, 2), Channel(t, 3)};
  }
  const float fx = u * static_cast<float>(w) - 0.5f, fy = v * static_cast<float>(h) - 0.5f;
  const float x0f = std::floor(fx), y0f = std::floor(fy);
  const float ax = fx - x0f, ay = fy - y0f;
  const auto x0 = static_cast<std::int32_t>(x0f), y0 = static_cast<std::int32_t>(y0f);
  auto clampTo = [](std::int32_t i, std::int32_t size) { return i < 0 ? 0 : (i > size - 1 ? size - 1 : i); };
  // The four texels' addresses once; the weights as the filter has them.
  const std::uint8_t* base = texture->Texel(0, 0);
  const std::size_t row = static_cast<std::size_t>(w) * 4;
  const std::size_t left = static_cast<std::size_t>(clampTo(x0, w)) * 4, right = static_cast<std::size_t>(clampTo(x0 + 1, w)) * 4;
  const std::uint8_t* upper = base + static_cast<std::size_t>(clampTo(y0, h)) * row;
  const std::uint8_t* lower = base + static_cast<std::size_t>(clampTo(y0 + 1, h)) * row;
  const std::uint8_t *t00 = upper + left, *t10 = upper + right, *t01 = lower + left, *t11 = lower + right;
  const float bx = 1.0f - ax, by = 1.0f - ay;
  qixvFloat4 result;
  float* out = result.data();
  for (int c = 0; c < 4; ++c) {
    const float top = Channel(t00, c) * bx + Channel(t10, c) * ax;
    const float low = Channel(t01, c) * bx + Channel(t11, c) * ax;
    out[c] = top * by + low * ay;
  }
  return result;
}

// Built with everything it calls inline (the pixel's whole path).
[[gnu::flatten]] void qixvSoftwareRenderDevice::ShadePixel(std::int32_t x, std::int32_t y, const float* attributes)
{
  if (m_clearing) {
    Write(x, y, m_clearColour, false);
    return;
  }
  const qixvFloat4 vertexColour{attributes[0], attributes[1], attributes[2], attributes[3]};
  const float u = attributes[4], v = attributes[5];
  qixvFloat4 colour;
  switch (m_mode) {
    case qixvDrawTexture:
      colour = Sample(m_boundTexture, u, v, m_nearest);
      break;
    case qixvDrawFactor:
      colour = Sample(m_boundTexture, u, v, m_nearest);
      for (int c = 0; c < 4; ++c)
        colour[c] *= m_factor[c];
      break;
    case qixvDrawDiffuse:
      colour = vertexColour;
      if (m_currentTexture != nullptr) {
        const qixvFloat4 texel = Sample(m_boundTexture, u, v, m_nearest);
        for (int c = 0; c < 4; ++c)
          colour[c] *= texel[c];
      }
      break;
    case qixvDrawGrid: {
      // Lines through origin + k x cell in world units, one screen pixel
      // wide (the pixel on the far side of the line's exact position), within
      // the extent centred on the world origin.
      const float wx = attributes[6], wy = attributes[7];
      if (std::abs(wx) > m_grid[0][0] * 0.5f || std::abs(wy) > m_grid[0][1] * 0.5f) return;
      const float halfPixel = m_grid[0][2] / m_grid[0][3] * 0.5f;
      auto onLine = [halfPixel](float position, float origin, float cell) {
        const float f = (position - origin) / cell;
        const float offset = (f - std::floor(f + 0.5f)) * cell;
        return offset > -halfPixel && offset <= halfPixel;
      };
      if (!onLine(wx, m_grid[1][0], m_grid[1][2]) && !onLine(wy, m_grid[1][1], m_grid[1][3])) return;
      colour = m_grid[2];
      break;
    }
    default: {
      colour = Sample(m_boundTexture, u, v, m_nearest);
      if (m_lutTexture != nullptr) {
        qixvFloat4 mapped = colour;
        for (int c = 0; c < 3; ++c) {
          const float index = std::floor(std::clamp(colour[c], 0.0f, 1.0f) * 255.0f + 0.5f);
          mapped[c] = Sample(m_lutTexture, (index + 0.5f) / 256.0f, 0.5f, true)[c];
        }
        colour = mapped;
      }
      Write(x, y, colour, false);
      return;
    }
  }
  Write(x, y, colour, true);
}

void qixvSoftwareRenderDevice::Write(std::int32_t x, std::int32_t y, const qixvFloat4& colour, bool blend)
{
  std::uint8_t* pixel = m_surface->rgba.data() + (static_cast<std::size_t>(y) * m_surface->width + x) * 4;
  const float* in = colour.data();
  if (!blend) {
    for (int c = 0; c < 4; ++c)
      pixel[c] = ToByte(in[c]);
    return;
  }
  const float alpha = ClampUnit(in[3]);
  const float keep = 1.0f - alpha;
  for (int c = 0; c < 3; ++c)
    pixel[c] = ToByte(in[c] * alpha + Channel(pixel, c) * keep);
  pixel[3] = ToByte(alpha);
}
