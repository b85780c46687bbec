#include "viewer/render/qixvSceneRenderer.h"

#include "viewer/render/qixvSceneRendererAssets.h"
#include "viewer/render/qixvTileRenderState.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <unordered_set>

namespace {

// Does the segment a-b cross the segment c-d at a point strictly inside
// c-d (a-b ends included)?
bool CrossesInside(const qixPointF& a, const qixPointF& b, const qixPointF& c, const qixPointF& d)
{
  const double rx = b.x - a.x;
  const double ry = b.y - a.y;
  const double sx = d.x - c.x;
  const double sy = d.y - c.y;
  const double denominator = rx * sy - ry * sx;
  if (denominator == 0.0)
    return false;
  const double qx = c.x - a.x;
  const double qy = c.y - a.y;
  const double t = (qx * sy - qy * sx) / denominator;  // along a-b
  const double u = (qx * ry - qy * rx) / denominator;  // along c-d
  return t >= 0.0 && t <= 1.0 && u > 0.0 && u < 1.0;
}

// Even-odd crossing rule.
bool InsideQuad(const qixPointF (&quad)[4], double x, double y)
{
  bool inside = false;
  for (int i = 0, j = 3; i < 4; j = i++) {
    const double yi = quad[i].y;
    const double yj = quad[j].y;
    if ((yi > y) != (yj > y)) {
      const double xCross = quad[i].x + (y - yi) * (quad[j].x - quad[i].x) / (yj - yi);
      if (x < xCross)
        inside = !inside;
    }
  }
  return inside;
}

bool SquareMeetsQuad(double left, double top, double right, double bottom, const qixPointF (&quad)[4])
{
  for (const qixPointF& p : quad) {
    if (p.x >= left && p.x <= right && p.y >= top && p.y <= bottom)
      return true;
  }
  if (InsideQuad(quad, left, top))
    return true;
  const qixPointF corners[4] = {{static_cast<float>(left), static_cast<float>(top)},
                                {static_cast<float>(right), static_cast<float>(top)},
                                {static_cast<float>(right), static_cast<float>(bottom)},
                                {static_cast<float>(left), static_cast<float>(bottom)}};
  for (int i = 0; i < 4; ++i) {
    const qixPointF& a = quad[i];
    const qixPointF& b = quad[(i + 1) % 4];
    for (int k = 0; k < 4; ++k) {
      if (CrossesInside(a, b, corners[k], corners[(k + 1) % 4]))
        return true;
    }
  }
  return false;
}

}  // namespace

qixvSceneRenderer::qixvSceneRenderer(qixvTileLoader* loader, qixvSceneRendererAssets* assets_,
                                     const qixvPhysicalTransform& physical, bool storeScreenPositions_)
    : tileLoader(loader), assets(assets_), physicalTransform(physical), storeScreenPositions(storeScreenPositions_)
{
}

void qixvSceneRenderer::Select(qixvTileNode* node, const qixPointF (&quad)[4], const qixvFloat4& eye,
                               const qixvFloat4& target, float focal)
{
  const std::int32_t half = tileLoader->GetLevel(node->level).span / 2;
  if (!SquareMeetsQuad(node->centreX - half, node->centreY - half, node->centreX + half, node->centreY + half, quad))
    return;
  if (node->HasChildren()) {
    double dx = target[0] - eye[0];
    double dy = target[1] - eye[1];
    double dz = target[2] - eye[2];
    const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
    dx /= length;
    dy /= length;
    dz /= length;
    double largest = 0.0;
    for (int corner = 0; corner < 4; ++corner) {
      const double px = node->centreX + ((corner & 1) ? 256.0 : -256.0);
      const double py = node->centreY + ((corner & 2) ? 256.0 : -256.0);
      const double depth = ((px - eye[0]) * dx + (py - eye[1]) * dy + (0.0 - eye[2]) * dz) / focal;
      largest = std::max(largest, depth);
    }
    if (largest * 1.1 < tileLoader->GetLevel(node->level).downsample) {
      qixvTileNode* const* children = tileLoader->GetChildren(node);
      for (int i = 0; i < 4; ++i) {
        if (children[i])
          Select(children[i], quad, eye, target, focal);
      }
      return;
    }
  }
  selection.push_back(node);
}

qixvSceneRenderer::~qixvSceneRenderer() = default;

bool qixvSceneRenderer::Render(qixvRenderDevice& device, Rocket::Core::Element* tagElement, std::int32_t mode)
{
  nowRequests.clear();
  laterRequests.clear();
  selection.clear();
  drawList.clear();
  trackingPairs.clear();
  complete = false;
  annotationLayerExact = true;
  if (viewSize.width == 0 && viewSize.height == 0)
    viewSize = {viewport.Width(), viewport.Height()};
  if (!tileLoader || !tileLoader->GetRoot() || viewSize.width < 1 || viewSize.height < 1)
    return mode != kDrawComplete;

  const std::int32_t rw = viewport.Width();
  const std::int32_t rh = viewport.Height();
  qixvSceneView camera(position, viewSize,
                       {viewOffsetX, viewOffsetY, viewOffsetX + rw, viewOffsetY + rh});
  const qixvMatrix projection = camera.GetProjectionMatrix();
  qixvFloat4 eye{};
  qixvFloat4 target{};
  const qixvMatrix view = camera.GetViewMatrix(false, &eye, &target);
  device.SetMatrix(2, view);
  device.SetMatrix(0, projection);

  // The visible quadrilateral: the viewport with a margin, with a tilt
  // only up to just below the horizon.
  std::int32_t k = 100;
  if (position.elevation != 0.0f) {
    const double angle = (position.elevation + 90.0) * 3.141592653589793 / 180.0;
    k = static_cast<std::int32_t>(std::tan(angle) * (rh / 0.82842714) - (rh / 2)) - 1;
    k = std::min(k, 100);
  }
  const qixPointF quad[4] = {camera.ScreenToImage({viewOffsetX + rw + 100, viewOffsetY + rh + 100}),
                             camera.ScreenToImage({viewOffsetX - 100, viewOffsetY + rh + 100}),
                             camera.ScreenToImage({viewOffsetX - 100, viewOffsetY - k}),
                             camera.ScreenToImage({viewOffsetX + rw + 100, viewOffsetY - k})};
  Select(tileLoader->GetRoot(), quad, eye, target, camera.GetFocalLength());

  complete = tileLoader->CollectDrawList(selection, drawList, laterRequests, nowRequests, &trackingPairs);
  if (!complete && mode == kDrawComplete)
    return false;
  std::stable_sort(drawList.begin(), drawList.end(),
                   [](const qixvTileNode* a, const qixvTileNode* b) { return a->level < b->level; });
  if (mode == kRequestsOnly)
    return true;

  device.SetViewport(viewport);
  if (clearBackground)
    device.Clear(tileLoader->GetBackgroundColour());
  DrawTiles(device, view * projection);

  const qixPointF corners[4] = {camera.ScreenToImage({0, 0}), camera.ScreenToImage({rw, 0}),
                                camera.ScreenToImage({rw, rh}), camera.ScreenToImage({0, rh})};
  visibleMin = visibleMax = corners[0];
  for (const qixPointF& p : corners) {
    visibleMin = {std::min(visibleMin.x, p.x), std::min(visibleMin.y, p.y)};
    visibleMax = {std::max(visibleMax.x, p.x), std::max(visibleMax.y, p.y)};
  }

  device.SetLutTexture(nullptr);
  if (assets) {
    device.SetMatrix(2, view);
    device.SetMatrix(0, projection);
    DrawGrid(device);
    DrawAnnotations(device, tagElement, camera, view, projection);
    SetScreenMatrices(device);
    DrawEditHandles(device, camera);
    if (tagElement)
      DrawSyncPoints(device, camera);
  }
  device.SetMatrix(2, view);
  device.SetMatrix(0, projection);
  device.SetMatrix(1, qixvMatrix::Identity());
  if (showTrackMap && trackMap)
    trackMap(device, mode == kDrawComplete);
  if (tagElement && assets)
    DrawToolOutline(device);
  if (tagElement)
    UpdateScaleBar();
  return true;
}

namespace {

// The rectangle moved by whole world pixels (exact in floats within the
// slides' sizes).
qixvRectF Moved(const qixvRectF& r, std::int32_t x, std::int32_t y)
{
  const float fx = static_cast<float>(x), fy = static_cast<float>(y);
  return {r.left + fx, r.top + fy, r.right + fx, r.bottom + fy};
}

}  // namespace

void qixvSceneRenderer::DrawTiles(qixvRenderDevice& device, const qixvMatrix& worldToClip)
{
  if (!assets || !assets->GetTileQuads())
    return;
  device.SetVertexBuffer(assets->GetTileQuads());
  // An identity table changes no pixel: the tiles then go through the plain
  // texture program, whose cost per pixel is far below the look-up's.
  device.SetLutTexture(tileLoader->GetRenderState()->GetTileLutTexture(device));
  device.SetDrawMode(qixvDrawOpaque, 0xFFFFFFFF);
  std::vector<qixvTileNode*> nodes;
  std::unordered_set<const qixvTileNode*> drawn;
  for (qixvTileNode* node : drawList) {
    if (!drawn.insert(node).second || !node->textureEntry || node->rectIndex >= assets->GetTileQuadCount())
      continue;
    tileLoader->CacheFor(*node).Touch(node->textureEntry, tileLoader);
    nodes.push_back(node);
  }

  // Each tile is drawn only where nothing opaque covers it later: a finer
  // tile drawn after it (coarser tiles stand in for missing ones), or a
  // covered rectangle of the caller. The tiles' screen boxes are exact for
  // a flat view turned by a quarter; otherwise finer tiles are not counted
  // and the boxes only tell which tiles lie under which open part.
  const bool flat = position.elevation == 0.0f;
  const float turn = std::fmod(std::fabs(position.angle), 90.0f);
  const bool exact = flat && (turn == 0.0f);
  std::vector<qixvRect> boxes;
  const std::vector<qixvRectF>& rects = tileLoader->GetTileRects();
  if (flat) {
    const qixvSceneView camera(position, viewSize,
                               {viewOffsetX, viewOffsetY, viewOffsetX + viewport.Width(),
                                viewOffsetY + viewport.Height()});
    // Screen pixels of the whole view to the device's.
    const std::int32_t dx = viewport.left - viewOffsetX, dy = viewport.top - viewOffsetY;
    for (const qixvTileNode* node : nodes) {
      const qixvRectF r = static_cast<std::size_t>(node->rectIndex) < rects.size()
                              ? rects[static_cast<std::size_t>(node->rectIndex)]
                              : qixvRectF{};
      const float cx = static_cast<float>(node->centreX), cy = static_cast<float>(node->centreY);
      qixvRect box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
      for (const qixPointF corner : {qixPointF{cx + r.left, cy + r.top}, qixPointF{cx + r.right, cy + r.top},
                                     qixPointF{cx + r.left, cy + r.bottom}, qixPointF{cx + r.right, cy + r.bottom}}) {
        const qixPoint p = camera.ImageToScreen(corner);
        box = {std::min(box.left, p.x + dx), std::min(box.top, p.y + dy), std::max(box.right, p.x + dx),
               std::max(box.bottom, p.y + dy)};
      }
      boxes.push_back(box);
    }
  }
  const auto overlaps = [](const qixvRect& a, const qixvRect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
  };
  // Tiles shown texel for pixel take their nearest texel, which is the
  // filtered colour there and costs a software rasteriser a fraction of it.
  const std::vector<qixvRectF>& textureRects = tileLoader->GetTextureRects();
  bool nearest = false;
  bool scissor = false;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    qixvTileNode* node = nodes[i];
    std::vector<qixvRect> open;
    bool clipped = false;
    if (!boxes.empty()) {
      // The tile's box with a pixel of slack, within the viewport.
      const qixvRect& b = boxes[i];
      const qixvRect area{std::max(b.left - 1, viewport.left), std::max(b.top - 1, viewport.top),
                          std::min(b.right + 1, viewport.right), std::min(b.bottom + 1, viewport.bottom)};
      if (area.Width() <= 0 || area.Height() <= 0)
        continue;
      open.push_back(area);
      for (const qixvRect& covered : coveredRects)
        if (overlaps(covered, area)) {
          open = SubtractRect(open, covered);
          clipped = true;
        }
      if (exact)
        for (std::size_t j = i + 1; j < nodes.size(); ++j) {
          if (nodes[j]->level <= node->level)
            continue;
          // A pixel in from the finer tile's edges: its own pixels there
          // are drawn for certain.
          const qixvRect& f = boxes[j];
          const qixvRect hole{f.left + 1, f.top + 1, f.right - 1, f.bottom - 1};
          if (hole.Width() > 0 && hole.Height() > 0 && overlaps(hole, area)) {
            open = SubtractRect(open, hole);
            clipped = true;
          }
        }
    } else {
      // A tilted view: the covered rectangles only.
      open.push_back(viewport);
      for (const qixvRect& covered : coveredRects) {
        open = SubtractRect(open, covered);
        clipped = true;
      }
    }
    if (open.empty())
      continue;
    qixvTexture* texture = node->textureEntry->texture.get();
    const auto index = static_cast<std::size_t>(node->rectIndex);
    // Only a level whose texels are as large as the view's pixels can.
    const bool texelForPixel =
        exact && texture != nullptr && index < rects.size() && index < textureRects.size() &&
        static_cast<float>(tileLoader->GetLevel(node->level).downsample) == position.scale &&
        IsTexelForPixel(worldToClip, Moved(rects[index], node->centreX, node->centreY), textureRects[index],
                        {texture->GetWidth(), texture->GetHeight()}, viewport);
    if (texelForPixel != nearest) {
      device.SetNearestSampling(texelForPixel);
      nearest = texelForPixel;
    }
    device.SetTexture(texture);
    device.SetMatrix(1, qixvMatrix::Translation(static_cast<float>(node->centreX),
                                                static_cast<float>(node->centreY)));
    if (!clipped) {
      if (scissor) {
        device.EnableScissor(false);
        scissor = false;
      }
      device.Draw(qixvTriangleStrip, 4 * node->rectIndex, 4);
      continue;
    }
    if (!scissor) {
      device.EnableScissor(true);
      scissor = true;
    }
    for (const qixvRect& part : open) {
      device.SetScissorRect(part);
      device.Draw(qixvTriangleStrip, 4 * node->rectIndex, 4);
    }
  }
  if (scissor)
    device.EnableScissor(false);
  if (nearest)
    device.SetNearestSampling(false);
}

bool qixvSceneRenderer::IsTexelForPixel(const qixvMatrix& worldToClip, const qixvRectF& rect,
                                        const qixvRectF& texture, const qixvSize& textureSize,
                                        const qixvRect& viewport)
{
  // Far below what moves a sample across a texel edge, far above the
  // rounding of the matrices.
  constexpr float kSlack = 1.0f / 256.0f;
  // Whole within the slack (rounded through an integer: no library call).
  const auto whole = [](float v) {
    if (!(std::fabs(v) < 1.0e9f))
      return false;
    const auto nearest = static_cast<std::int64_t>(v < 0.0f ? v - 0.5f : v + 0.5f);
    return std::fabs(v - static_cast<float>(nearest)) <= kSlack;
  };
  // Either way up: a target's texture may be stored bottom row first.
  const float texelsAcross = std::fabs(texture.right - texture.left) * static_cast<float>(textureSize.width);
  const float texelsDown = std::fabs(texture.bottom - texture.top) * static_cast<float>(textureSize.height);
  if (textureSize.width < 1 || textureSize.height < 1 || !whole(texture.left * textureSize.width) ||
      !whole(texture.right * textureSize.width) || !whole(texture.top * textureSize.height) ||
      !whole(texture.bottom * textureSize.height))
    return false;
  // The corners in the viewport's pixels, top left first, clockwise.
  const qixPointF world[4] = {{rect.left, rect.top}, {rect.right, rect.top}, {rect.right, rect.bottom},
                              {rect.left, rect.bottom}};
  qixPointF screen[4];
  for (int i = 0; i < 4; ++i) {
    const qixvFloat4 clip = worldToClip.Transform({world[i].x, world[i].y, 0.0f, 1.0f});
    if (!(clip[3] > 0.0f))
      return false;
    screen[i] = {static_cast<float>(viewport.left) + (clip[0] / clip[3] + 1.0f) * 0.5f * viewport.Width(),
                 static_cast<float>(viewport.top) + (1.0f - clip[1] / clip[3]) * 0.5f * viewport.Height()};
    if (!whole(screen[i].x) || !whole(screen[i].y))
      return false;
  }
  // The top side and the right side: along the axes, one across the other,
  // each as long in pixels as it is in texels.
  const auto length = [&](const qixPointF& a, const qixPointF& b, float texels, bool& horizontal) {
    const float dx = std::fabs(b.x - a.x), dy = std::fabs(b.y - a.y);
    horizontal = dy <= kSlack;
    return (horizontal || dx <= kSlack) && std::fabs((horizontal ? dx : dy) - texels) <= kSlack;
  };
  bool topHorizontal = false, rightHorizontal = false;
  return length(screen[0], screen[1], texelsAcross, topHorizontal) &&
         length(screen[1], screen[2], texelsDown, rightHorizontal) && topHorizontal != rightHorizontal;
}

std::vector<qixvRect> qixvSceneRenderer::SubtractRect(const std::vector<qixvRect>& from, const qixvRect& hole)
{
  std::vector<qixvRect> out;
  for (const qixvRect& r : from) {
    const qixvRect cut{std::max(r.left, hole.left), std::max(r.top, hole.top), std::min(r.right, hole.right),
                       std::min(r.bottom, hole.bottom)};
    if (cut.Width() <= 0 || cut.Height() <= 0) {
      out.push_back(r);
      continue;
    }
    // The bands above and below the hole, then the pieces left and right
    // of it between them.
    if (cut.top > r.top)
      out.push_back({r.left, r.top, r.right, cut.top});
    if (cut.bottom < r.bottom)
      out.push_back({r.left, cut.bottom, r.right, r.bottom});
    if (cut.left > r.left)
      out.push_back({r.left, cut.top, cut.left, cut.bottom});
    if (cut.right < r.right)
      out.push_back({cut.right, cut.top, r.right, cut.bottom});
  }
  return out;
}
