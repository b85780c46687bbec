/*
 * Chooses each frame between reusing, moving and redrawing a kept picture of line shapes, and
 * moves it between two render targets. PlanFrame compares the camera and content with what the
 * front target shows and leaves its result in members; BeginRedraw or BeginShift act on them, the
 * caller draws its shapes, and End records the camera that the pixels now stand for. Compose then
 * blends the front target onto the frame. PlanFrame has to come first, since it fixes the layer
 * size and drops targets of another device, and a drawing once begun has to be closed with End or
 * Abort.
 */
#include "viewer/render/qixvAnnotationLayer.h"

#include "foundation/qixException.h"
#include "foundation/qixLogger.h"
#include "viewer/render/qixvSceneRenderer.h"
#include "viewer/render/qixvSceneView.h"

#include <algorithm>
#include <cmath>

namespace {

bool g_keepingLayer = true;

// A move of the view within this of whole screen pixels moves the layer
// exactly (far above the rounding of the matrices, far below what changes
// a sample).
constexpr double kSlack = 1.0 / 64.0;

// The world point's place in pixels of the camera's viewport (its size),
// unrounded; flat views only.
void ScreenOf(const qixvMatrix& worldToClip, const qixvSize& size, double x, double y, double& sx, double& sy)
{
  // Clip x runs from -1 to 1 across the viewport, so 0 in an 800 pixel width gives 400; y is
  // turned round because clip y points up and rows count down. A zero clip w gives no finite
  // number, which PlanFrame checks for.
  const qixvFloat4 clip = worldToClip.Transform({static_cast<float>(x), static_cast<float>(y), 0.0f, 1.0f});
  sx = (clip[0] / clip[3] + 1.0) * 0.5 * size.width;
  sy = (1.0 - clip[1] / clip[3]) * 0.5 * size.height;
}

qixvMatrix WorldToClip(const qixvAnnotationLayer::Camera& camera)
{
  qixvSceneView view(camera.position, camera.viewSize,
                     {camera.viewOffsetX, camera.viewOffsetY, camera.viewOffsetX + camera.size.width,
                      camera.viewOffsetY + camera.size.height});
  const qixvMatrix projection = view.GetProjectionMatrix();
  return view.GetViewMatrix(false) * projection;
}

// Everything of the cameras but where they look.
bool SameButPlace(const qixvAnnotationLayer::Camera& a, const qixvAnnotationLayer::Camera& b)
{
  const qixPosition& p = a.position;
  const qixPosition& q = b.position;
  return p.z == q.z && p.scale == q.scale && p.angle == q.angle && p.elevation == q.elevation &&
         p.mirror == q.mirror && a.viewSize == b.viewSize && a.viewOffsetX == b.viewOffsetX &&
         a.viewOffsetY == b.viewOffsetY && a.size == b.size;
}

}  // namespace

void qixvAnnotationLayer::SetKeeping(bool on) { g_keepingLayer = on; }

bool qixvAnnotationLayer::IsKeeping() { return g_keepingLayer; }

qixvAnnotationLayer::Plan qixvAnnotationLayer::PlanFrame(qixvRenderDevice& device, const Camera& camera,
                                                         std::vector<Entry>& content)
{
  m_exposed.clear();
  m_drawing = false;
  m_next = camera;
  m_layerPosition = camera.position;
  m_exact = true;
  // Address and number both have to match: a new device may get the address of a destroyed one,
  // and then only a different number tells them apart.
  const bool sameDevice = m_device == &device && m_deviceNumber == device.GetDeviceNumber();
  if (!sameDevice) m_unsupported = false;
  if (!sameDevice || !(camera.size == m_size)) {
    // Targets of another device or size are of no more use.
    Clear();
    m_device = &device;
    m_deviceNumber = device.GetDeviceNumber();
    m_size = camera.size;
  }
  const bool atRest = m_haveLastFrame && camera.position == m_lastFramePosition;
  m_lastFramePosition = camera.position;
  m_haveLastFrame = true;
  if (!g_keepingLayer || m_unsupported || camera.position.elevation != 0.0f || camera.size.width < 1 ||
      camera.size.height < 1) {
    m_valid = false;
    return kDirect;
  }
  if (!m_valid || !SameButPlace(camera, m_shown) || !(content == m_content)) {
    // The new content is recorded before anything is drawn, while m_valid falls only in
    // BeginRedraw. The caller must therefore follow this plan with BeginRedraw or Forget, or the
    // next frame would find the content equal and compose the old picture.
    m_content = std::move(content);
    content.clear();
    return kRedraw;
  }
  const qixPosition& shown = m_shown.position;
  if (camera.position.x == shown.x && camera.position.y == shown.y) return kCompose;

  // Where a world point of the layer lies now, against where the layer has
  // it: the same offset for every point of a flat view.
  const qixvMatrix before = WorldToClip(m_shown);
  const qixvMatrix now = WorldToClip(camera);
  double bx = 0, by = 0, nx = 0, ny = 0, ax = 0, ay = 0, cx = 0, cy = 0;
  ScreenOf(before, camera.size, shown.x, shown.y, bx, by);
  ScreenOf(now, camera.size, shown.x, shown.y, nx, ny);
  const double tx = nx - bx, ty = ny - by;
  if (!std::isfinite(tx) || !std::isfinite(ty)) return kRedraw;
  const double rx = std::round(tx), ry = std::round(ty);
  const bool whole = std::fabs(tx - rx) <= kSlack && std::fabs(ty - ry) <= kSlack;
  // A camera that snaps to whole pixels (a power-of-two scale) may show a
  // move as none.
  if (whole && rx == 0.0 && ry == 0.0) return kCompose;
  // A fractional move is redrawn once the view rests, which brings the layer back to the exact
  // position. A move of a whole width or height leaves no kept pixel in view, so shifting would
  // gain nothing.
  if ((!whole && atRest) || std::fabs(rx) >= camera.size.width || std::fabs(ry) >= camera.size.height)
    return kRedraw;
  if (!whole) {
    // The position whose picture is the layer moved by the whole pixels:
    // the shown one less the world step of that move (the screen's axes in
    // world units, from the camera's matrix).
    ScreenOf(now, camera.size, shown.x + 1.0, shown.y, ax, ay);
    ScreenOf(now, camera.size, shown.x, shown.y + 1.0, cx, cy);
    const double a = ax - nx, b = cx - nx, c = ay - ny, d = cy - ny;
    const double determinant = a * d - b * c;
    if (!(std::fabs(determinant) > 0.0)) return kRedraw;
    // Solves the two-by-two system for the world step of (rx, ry) pixels. With 2 pixels per unit
    // and a view moved right by 5.2 units, tx is -10.4, rx is -10 and wx is -5: the layer stands
    // for shown.x + 5, 0.4 pixels from the view.
    const double wx = (d * rx - b * ry) / determinant, wy = (-c * rx + a * ry) / determinant;
    m_layerPosition = shown;
    m_layerPosition.x = static_cast<float>(shown.x - wx);
    m_layerPosition.y = static_cast<float>(shown.y - wy);
    m_layerPosition.keep = camera.position.keep;
    m_exact = false;
    // Less than half a pixel: nothing is drawn and the layer keeps the position it has. End does
    // not run, so m_shown stays and small moves add up until they round to a pixel.
    if (rx == 0.0 && ry == 0.0) {
      m_layerPosition = shown;
      return kCompose;
    }
  }
  m_shiftX = static_cast<std::int32_t>(rx);
  m_shiftY = static_cast<std::int32_t>(ry);
  // The kept pixels land shifted; the rest entered the view.
  m_exposed = qixvSceneRenderer::SubtractRect(
      {{0, 0, camera.size.width, camera.size.height}},
      {m_shiftX, m_shiftY, m_shiftX + camera.size.width, m_shiftY + camera.size.height});
  return kShift;
}

bool qixvAnnotationLayer::MakeTargets(qixvRenderDevice& device)
{
  try {
    // Both targets are made at once, so a shift always finds a second one to move into. Existing
    // ones have the right size because PlanFrame drops them when it changes.
    for (std::unique_ptr<qixvRenderTarget>& target : m_targets)
      if (!target) target = device.CreateRenderTarget(m_size);
    if (!m_transparent) {
      qixvTextureData data(1, 1, 1);
      std::fill_n(data.pixels.GetData(), 4, std::uint8_t{0});
      m_transparent = device.CreateTexture(data, 0, "Transparent");
    }
  } catch (const qixException& e) {
    LogFormat("Annotation layer not kept: %s", e.what());
    Clear();
  }
  if (!m_targets[0] || !m_targets[1] || m_targets[0]->GetTexture() == nullptr ||
      m_targets[1]->GetTexture() == nullptr || !m_transparent) {
    // Not asked again on this device.
    Clear();
    m_unsupported = true;
    return false;
  }
  return true;
}

// Overwrites the rectangles with transparent by drawing an unblended quad of the clear texel, cut
// by the scissor. The device's own Clear would not do: the OpenGL one writes alpha 1, and the
// layer would cover the tiles.
void qixvAnnotationLayer::ClearRects(qixvRenderDevice& device, const std::vector<qixvRect>& rects)
{
  if (rects.empty()) return;
  const qixvVertex quad[4] = {{0.0f, 0.0f, 1.0f, 0xFFFFFFFFu, 0.0f, 0.0f},
                              {0.0f, static_cast<float>(m_size.height), 1.0f, 0xFFFFFFFFu, 0.0f, 1.0f},
                              {static_cast<float>(m_size.width), 0.0f, 1.0f, 0xFFFFFFFFu, 1.0f, 0.0f},
                              {static_cast<float>(m_size.width), static_cast<float>(m_size.height), 1.0f,
                               0xFFFFFFFFu, 1.0f, 1.0f}};
  std::unique_ptr<qixvVertexBuffer> buffer = device.CreateVertexBuffer(quad, 4);
  device.SetMatrix(0, qixvMatrix::PixelProjection(static_cast<float>(m_size.width), static_cast<float>(m_size.height)));
  device.SetMatrix(1, qixvMatrix::Identity());
  device.SetMatrix(2, qixvMatrix::Identity());
  device.SetLutTexture(nullptr);
  device.SetTexture(m_transparent.get());
  device.SetDrawMode(qixvDrawOpaque, 0xFFFFFFFFu);
  device.SetVertexBuffer(buffer.get());
  device.SetNearestSampling(true);
  device.EnableScissor(true);
  for (const qixvRect& rect : rects) {
    device.SetScissorRect(rect);
    device.Draw(qixvTriangleStrip, 0, 4);
  }
  device.EnableScissor(false);
  device.SetNearestSampling(false);
}

void qixvAnnotationLayer::DrawTexture(qixvRenderDevice& device, qixvRenderTarget& source, float x, float y,
                                      qixvDrawMode mode)
{
  qixvTexture* texture = source.GetTexture();
  if (texture == nullptr) return;
  const qixvRectF t = source.GetTextureRect();
  const float w = static_cast<float>(m_size.width), h = static_cast<float>(m_size.height);
  const qixvVertex quad[4] = {{x, y, 1.0f, 0xFFFFFFFFu, t.left, t.top},
                              {x, y + h, 1.0f, 0xFFFFFFFFu, t.left, t.bottom},
                              {x + w, y, 1.0f, 0xFFFFFFFFu, t.right, t.top},
                              {x + w, y + h, 1.0f, 0xFFFFFFFFu, t.right, t.bottom}};
  std::unique_ptr<qixvVertexBuffer> buffer = device.CreateVertexBuffer(quad, 4);
  device.SetMatrix(0, qixvMatrix::PixelProjection(w, h));
  device.SetMatrix(1, qixvMatrix::Identity());
  device.SetMatrix(2, qixvMatrix::Identity());
  device.SetLutTexture(nullptr);
  device.SetTexture(texture);
  device.SetDrawMode(mode, 0xFFFFFFFFu);
  device.SetVertexBuffer(buffer.get());
  // Whole pixels over texels of the same size: the nearest texel is the
  // picture itself.
  device.SetNearestSampling(true);
  device.Draw(qixvTriangleStrip, 0, 4);
  device.SetNearestSampling(false);
}

bool qixvAnnotationLayer::BeginRedraw(qixvRenderDevice& device)
{
  m_valid = false;
  if (!MakeTargets(device)) return false;
  m_targets[m_front]->Begin();
  ClearRects(device, {{0, 0, m_size.width, m_size.height}});
  m_drawing = true;
  m_layerPosition = m_next.position;
  m_exact = true;
  ++m_redraws;
  return true;
}

bool qixvAnnotationLayer::BeginShift(qixvRenderDevice& device)
{
  m_valid = false;
  if (!MakeTargets(device)) return false;
  // A target cannot be sampled while it is drawn into, so the picture moves to the other one.
  const int back = 1 - m_front;
  m_targets[back]->Begin();
  // The back target may still hold an older picture. The opaque copy replaces the pixels it
  // covers, alpha included, and the clearing takes care of the strips it does not reach.
  ClearRects(device, m_exposed);
  DrawTexture(device, *m_targets[m_front], static_cast<float>(m_shiftX), static_cast<float>(m_shiftY),
              qixvDrawOpaque);
  m_front = back;
  m_drawing = true;
  ++m_shifts;
  return true;
}

void qixvAnnotationLayer::End(qixvRenderDevice&)
{
  if (!m_drawing) return;
  m_targets[m_front]->End();
  m_drawing = false;
  m_shown = m_next;
  // The position the pixels really show, not the view's, so that the next shift is measured from
  // it and rounding does not build up from frame to frame.
  m_shown.position = m_layerPosition;
  m_valid = true;
}

void qixvAnnotationLayer::Abort()
{
  if (m_drawing && m_targets[m_front]) m_targets[m_front]->End();
  m_drawing = false;
  m_valid = false;
}

void qixvAnnotationLayer::Compose(qixvRenderDevice& device, const qixvRect& rect)
{
  if (!m_valid || !m_targets[m_front]) return;
  device.SetViewport(rect);
  DrawTexture(device, *m_targets[m_front], 0.0f, 0.0f, qixvDrawPremultiplied);
}

void qixvAnnotationLayer::Forget()
{
  m_valid = false;
}

void qixvAnnotationLayer::Clear()
{
  // m_device, m_size and m_unsupported are kept: a later plan on the same device starts with a
  // redraw and makes the targets again, unless the device was refused.
  m_targets[0].reset();
  m_targets[1].reset();
  m_transparent.reset();
  m_valid = false;
  m_drawing = false;
  m_content.clear();
}
