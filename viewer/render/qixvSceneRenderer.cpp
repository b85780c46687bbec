#include "viewer/render/qixvSceneRenderer.h"

#include "viewer/render/qixvSceneRendererAssets.h"
#include "viewer/render/qixvTileRenderState.h"

#include <algorithm>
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
  DrawTiles(device);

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

void qixvSceneRenderer::DrawTiles(qixvRenderDevice& device)
{
  if (!assets || !assets->GetTileQuads())
    return;
  device.SetVertexBuffer(assets->GetTileQuads());
  // An identity table changes no pixel: the tiles then go through the plain
  // texture program, whose cost per pixel is far below the look-up's.
  device.SetLutTexture(tileLoader->GetRenderState()->GetTileLutTexture(device));
  device.SetDrawMode(qixvDrawOpaque, 0xFFFFFFFF);
  std::unordered_set<const qixvTileNode*> drawn;
  for (qixvTileNode* node : drawList) {
    if (!drawn.insert(node).second || !node->textureEntry || node->rectIndex >= assets->GetTileQuadCount())
      continue;
    tileLoader->CacheFor(*node).Touch(node->textureEntry, tileLoader);
    device.SetTexture(node->textureEntry->texture.get());
    device.SetMatrix(1, qixvMatrix::Translation(static_cast<float>(node->centreX),
                                                static_cast<float>(node->centreY)));
    device.Draw(qixvTriangleStrip, 4 * node->rectIndex, 4);
  }
}
