/*
 * Draws the logo centred in a rectangle or in the viewport, shrunk to fit and faded on request.
 * Render uses the zoom, opacity and rectangle set beforehand, and returns without drawing when
 * there is no logo, no positive scale or an empty cover. The quad's vertex buffer is made by the
 * first draw that gets that far and kept for later ones.
 */
#include "viewer/documents/qixvPlaceholderDocument.h"

#include "viewer/documents/qixvDocumentContainer.h"
#include "viewer/documents/qixvLogos.h"

#include <algorithm>
#include <cmath>

qixvPlaceholderDocument::qixvPlaceholderDocument(qixvDocumentContainer* owner, qixvDocumentServices* services,
                                                 qixvLogos& logos)
    : qixvDocument(owner, services), m_logos(logos)
{
}

qixvPlaceholderDocument::~qixvPlaceholderDocument() = default;

std::unique_ptr<qixvDocument> qixvPlaceholderDocument::Clone(qixvDocumentContainer& container)
{
  // The copy is made with the target container's services and logos, not this object's; zoom,
  // opacity and rectangle are not carried over.
  return MakeEmptyDocument(container, container.GetServices(), container.GetLogos());
}

std::int32_t qixvPlaceholderDocument::Render(qixvRenderDevice& device, Rocket::Core::Element*)
{
  qixvTexture* logo = m_logos.GetLogo();
  if (logo == nullptr) return 0;
  const qixvRect viewport = device.GetViewport();
  const qixvRect area = m_rect.left == m_rect.right ? viewport : m_rect;
  const float w = static_cast<float>(viewport.Width());
  const float h = static_cast<float>(viewport.Height());
  const float fit = std::min(0.8f * static_cast<float>(area.Width()) / 512.0f,
                             0.8f * static_cast<float>(area.Height()) / 256.0f);
  // A 320 x 400 area gives min(0.5, 1.25) = 0.5, and a zoom of 2 makes that 1.0. The cap at 1
  // comes before the zoom, so the zoom can still enlarge the logo past it.
  m_lastScale = std::min(1.0f, fit) * m_zoom;
  // Written as a negation so that NaN also leaves here; the translation below divides by this
  // scale.
  if (!(m_lastScale > 0.0f)) return 0;
  // The area's centre in viewport pixels.
  const float texel = device.GetTexelOffset();
  const float cx = std::round(static_cast<float>(area.left - viewport.left) + area.Width() * 0.5f) + texel;
  const float cy = std::round(static_cast<float>(area.top - viewport.top) + area.Height() * 0.5f) + texel;
  const qixvPictureCover& cover = m_logos.GetLogoCover();
  if (cover.IsEmpty()) return 0;
  if (!m_quad) {
    const auto vertices = qixvRenderDevice::MakeQuadVertices(kLogoQuad, kLogoTexture);
    m_quad = device.CreateVertexBuffer(vertices.data(), 4);
  }
  device.SetMatrix(0, qixvMatrix::PixelProjection(w, h));
  // The quad is scaled about its centre (view matrix) after a move by the
  // centre in scaled units (object matrix).
  device.SetMatrix(1, qixvMatrix::Translation(cx / m_lastScale, cy / m_lastScale));
  device.SetMatrix(2, qixvMatrix::Scaling(m_lastScale, m_lastScale));
  if (m_opacity < 1.0f) {
    // Opacity 0.5 gives 127, so the factor is 0x7FFFFFFF: white with only the alpha reduced.
    const auto alpha = static_cast<std::uint32_t>(std::clamp(m_opacity, 0.0f, 1.0f) * 255.0f);
    device.SetDrawMode(qixvDrawFactor, (alpha << 24) | 0x00FFFFFFu);
  } else {
    device.SetDrawMode(qixvDrawTexture, 0);
  }
  device.SetTexture(logo);
  device.SetVertexBuffer(m_quad.get());
  // Only where the logo has pixels; the look is the whole quad's.
  cover.Draw(device, cx + kLogoQuad.left * m_lastScale, cy + kLogoQuad.top * m_lastScale, m_lastScale, 0);
  // Undoes the scaling so that it does not carry over into later draws.
  device.SetMatrix(2, qixvMatrix::Identity());
  return 0;
}
