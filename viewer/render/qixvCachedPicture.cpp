/*
 * Keeps one finished picture in a render target and decides each frame whether to show it, fill it
 * or bypass it. PlanFrame remembers the last key; the target is filled only for a key seen in two
 * frames running, through BeginDrawing and EndDrawing, and Compose then draws it as a quad.
 * m_valid and m_awaitingTiles carry the outcome to the next plan, so EndDrawing and DrewDirect
 * have to be told correctly whether tiles were missing.
 */
#include "viewer/render/qixvCachedPicture.h"

#include "foundation/qixException.h"
#include "foundation/qixLogger.h"
#include "viewer/render/qixvSceneRenderer.h"

namespace {

bool g_keeping = true;

}  // namespace

void qixvCachedPicture::SetKeeping(bool on) { g_keeping = on; }

bool qixvCachedPicture::IsKeeping() { return g_keeping; }

qixvCachedPicture::Plan qixvCachedPicture::PlanFrame(qixvRenderDevice& device, const qixvSize& size, const Key& key)
{
  const bool sameDevice = m_device == &device && m_deviceNumber == device.GetDeviceNumber();
  // Worked out before the members below are overwritten. A NaN in the key is unequal to itself, so
  // such a key never counts as still.
  const bool still = m_haveKey && sameDevice && size == m_size && key == m_key;
  if (!sameDevice || !(size == m_size)) {
    // A target of another device or size is of no more use.
    m_target.reset();
    m_quad.reset();
    m_valid = false;
  }
  m_device = &device;
  m_deviceNumber = device.GetDeviceNumber();
  m_size = size;
  if (!still) {
    m_key = key;
    m_haveKey = true;
    m_valid = false;
    m_awaitingTiles = false;
    return kDrawDirect;
  }
  if (size.width < 1 || size.height < 1 || !g_keeping) return kDrawDirect;
  if (m_valid && m_target) return kCompose;
  // After a kept draw with tiles missing, still frames go direct until DrewDirect(true); the next
  // one then fills the target again.
  return m_awaitingTiles ? kDrawDirect : kDrawKept;
}

bool qixvCachedPicture::BeginDrawing(qixvRenderDevice& device)
{
  // Not valid while it is being drawn, and not after a failure either.
  m_valid = false;
  if (!m_target) {
    try {
      m_target = device.CreateRenderTarget(m_size);
    } catch (const qixException& e) {
      LogFormat("Widget picture not kept: %s", e.what());
      m_target.reset();
    }
  }
  if (!m_target || m_target->GetTexture() == nullptr) {
    m_target.reset();
    // Not asked again for this size on this device.
    m_haveKey = false;
    return false;
  }
  m_target->Begin();
  return true;
}

void qixvCachedPicture::EndDrawing(qixvRenderDevice&, bool complete)
{
  if (!m_target) return;
  m_target->End();
  m_valid = complete;
  m_awaitingTiles = !complete;
  ++m_draws;
}

void qixvCachedPicture::DrewDirect(bool complete)
{
  if (complete) m_awaitingTiles = false;
}

void qixvCachedPicture::Compose(qixvRenderDevice& device, const qixvRect& rect)
{
  // m_valid is not asked for, so a picture just drawn with tiles missing can still be shown in
  // that frame.
  if (!m_target) return;
  qixvTexture* texture = m_target->GetTexture();
  if (texture == nullptr) return;
  const qixvRectF textureRect = m_target->GetTextureRect();
  // The quad is reused while size and texture rectangle stay the same; PlanFrame drops it with the
  // device it belongs to.
  if (!m_quad || !(m_quadSize == m_size) || !(m_quadTexture == textureRect)) {
    // MakeQuadVertices would take a bottom-up texture rectangle for none.
    const float w = static_cast<float>(m_size.width), h = static_cast<float>(m_size.height);
    const qixvRectF& t = textureRect;
    const qixvVertex vertices[4] = {{0.0f, 0.0f, 1.0f, 0xFFFFFFFFu, t.left, t.top},
                                    {0.0f, h, 1.0f, 0xFFFFFFFFu, t.left, t.bottom},
                                    {w, 0.0f, 1.0f, 0xFFFFFFFFu, t.right, t.top},
                                    {w, h, 1.0f, 0xFFFFFFFFu, t.right, t.bottom}};
    m_quad = device.CreateVertexBuffer(vertices, 4);
    m_quadSize = m_size;
    m_quadTexture = textureRect;
  }
  if (!m_quad) return;
  device.SetViewport(rect);
  device.SetMatrix(0, qixvMatrix::PixelProjection(static_cast<float>(rect.Width()), static_cast<float>(rect.Height())));
  device.SetMatrix(1, qixvMatrix::Identity());
  device.SetMatrix(2, qixvMatrix::Identity());
  // The picture as it was drawn: no look-up table, no blending.
  device.SetLutTexture(nullptr);
  device.SetTexture(texture);
  device.SetDrawMode(qixvDrawOpaque, 0xFFFFFFFFu);
  device.SetVertexBuffer(m_quad.get());
  // Shown at its own size the picture falls texel for pixel: the nearest
  // texel gives the same pixels at a fraction of the filtering's cost.
  const qixvMatrix projection =
      qixvMatrix::PixelProjection(static_cast<float>(rect.Width()), static_cast<float>(rect.Height()));
  const bool nearest = qixvSceneRenderer::IsTexelForPixel(
      projection, {0.0f, 0.0f, static_cast<float>(m_size.width), static_cast<float>(m_size.height)}, textureRect,
      {texture->GetWidth(), texture->GetHeight()}, rect);
  if (nearest)
    device.SetNearestSampling(true);
  device.Draw(qixvTriangleStrip, 0, 4);
  if (nearest)
    device.SetNearestSampling(false);
}

void qixvCachedPicture::Forget()
{
  m_valid = false;
  // Without a key the next frame cannot be still, so it is drawn directly; the one after it fills
  // the target if the key holds.
  m_haveKey = false;
  m_awaitingTiles = false;
}
