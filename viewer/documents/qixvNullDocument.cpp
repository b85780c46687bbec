/*
 * Render drives the pane: each call advances the shared badge fade, makes the menu and vertex
 * buffer if they are still needed, brings the failure box in line with the failure text, and then
 * draws logo and badge. Input handlers mostly leave state behind for later: a cleared failure text
 * or a close request takes effect in the next Render, and a map document made from the menu waits
 * in m_replacement until it is collected. The first Render must record the pane's top before
 * PlaceLogo compares it with the next one.
 */
#include "viewer/documents/qixvNullDocument.h"

#include "foundation/qixException.h"
#include "foundation/qixLogger.h"
#include "foundation/qixTextCodecs.h"
#include "rocket/Core/Element.h"
#include "rocket/Core/Factory.h"
#include "viewer/documents/qixvDocumentContainer.h"
#include "viewer/documents/qixvLogos.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

// Once this has reached 1, a newly opened empty pane shows its badge in full from the first frame.
float qixvNullDocument::s_badgeFade = 0.0f;

namespace {

// The function-local static is constructed on first use, so registering a maker does not depend on
// the initialisation order of other statics.
qixvMapDocumentMaker& MapMaker()
{
  static qixvMapDocumentMaker maker;
  return maker;
}

std::uint32_t White(float opacity)
{
  // Clamping keeps the product within the eight alpha bits. An opacity of 0.5 gives 127.5, cut to
  // 127, and so the colour 0x7FFFFFFF.
  const auto alpha = static_cast<std::uint32_t>(std::clamp(opacity, 0.0f, 1.0f) * 255.0f);
  return (alpha << 24) | 0x00FFFFFFu;
}

}  // namespace

// The container has no menu for empty panes of its own; the GUI's tab
// overrides this.
std::unique_ptr<qixvMenuHandle> qixvDocumentContainer::MakeEmptyPaneMenu(qixvMenuListener&) { return nullptr; }

void qixvNullDocument::SetMapDocumentMaker(qixvMapDocumentMaker maker) { MapMaker() = std::move(maker); }

qixvNullDocument::qixvNullDocument(qixvDocumentContainer* owner, qixvDocumentServices* services, qixvLogos& logos)
    : qixvDocument(owner, services), m_logos(logos)
{
}

// The quads and the menu go first, then the base part.
qixvNullDocument::~qixvNullDocument()
{
  RemoveFailureBox();
  m_quads.reset();
  m_menu.reset();
}

std::unique_ptr<qixvDocument> qixvNullDocument::Clone(qixvDocumentContainer& container)
{
  // The vertex buffer, the menu and the failure box are not carried over; the copy's own Render
  // makes them. The failure text is copied, so the box appears there too.
  auto copy = std::make_unique<qixvNullDocument>(&container, &container.GetServices(), container.GetLogos());
  copy->m_logoFactor = m_logoFactor;
  copy->m_alpha = m_alpha;
  copy->m_previousTop = m_previousTop;
  copy->m_glide.active = m_glide.active;
  copy->m_glide.step = m_glide.step;
  copy->m_closeRequested = m_closeRequested;
  copy->m_failure = m_failure;
  if (m_replacement) copy->m_replacement = m_replacement->Clone(container);
  return copy;
}

void qixvNullDocument::CreateMenu(Rocket::Core::Element* element)
{
  if (m_menuTried || element == nullptr || element->GetContext() == nullptr || GetOwner() == nullptr) return;
  // Set after the guards, so frames without a context try again, but before the attempt, so a
  // failure is logged once and not on every frame.
  m_menuTried = true;
  try {
    m_menu = GetOwner()->MakeEmptyPaneMenu(*this);
    if (m_menu) m_menu->CreateAsRoot(element->GetContext());
  } catch (const qixException& e) {
    // A pane without its menu still works; the log says why.
    LogMessage("Empty pane menu not available: " + e.GetMessage());
    // CreateAsRoot can throw with m_menu already assigned; dropping it keeps OnMouseEvent from
    // showing a half-made menu.
    m_menu.reset();
  }
}

void qixvNullDocument::RemoveFailureBox()
{
  if (m_failureBox == nullptr) return;
  if (Rocket::Core::Element* parent = m_failureBox->GetParentNode()) parent->RemoveChild(m_failureBox);
  // The document's own reference is given up last, so the box stays alive while it is taken out of
  // its parent.
  m_failureBox->RemoveReference();
  m_failureBox = nullptr;
  // Forgetting the shown text makes PlaceFailure fill the next box even when the message is the
  // same.
  m_failureShown.clear();
}

void qixvNullDocument::PlaceFailure(Rocket::Core::Element* element)
{
  // A pane element made again (or emptied) takes a new box.
  if (m_failureBox != nullptr && (m_failure.empty() || element == nullptr || m_failureBox->GetParentNode() != element))
    RemoveFailureBox();
  if (m_failure.empty() || element == nullptr) return;
  if (m_failureBox == nullptr) {
    m_failureBox = Rocket::Core::Factory::InstanceElement(element, "*", "div", Rocket::Core::XMLAttributes());
    if (m_failureBox == nullptr) return;
    m_failureBox->SetId("panefailure");
    element->AppendChild(m_failureBox);
  }
  // The markup is set when the text changes, not on every frame.
  if (m_failureShown != m_failure) {
    // A message of two lines ("Cannot open ...", "\r\n", why) keeps them.
    qixString markup = EscapeXmlText(m_failure);
    // Done after the escaping, which would otherwise turn the inserted tags into plain text.
    ReplaceAll(markup, "\r\n", "<br/>");
    m_failureBox->SetInnerRML(markup);
    m_failureShown = m_failure;
  }
}

void qixvNullDocument::PlaceLogo(float& x, float& y)
{
  const std::int32_t top = m_paneRect.top;
  const std::int32_t moved = m_previousTop - top;
  // If the top goes from 0 to 30, moved is -30 and the logo starts 15 pixels above its place. A
  // move during a running glide starts no second one.
  if (!m_glide.active && std::abs(moved) >= 1 && std::abs(moved) <= 100) {
    m_glide.active = true;
    m_glide.step = 0;
    m_glide.targetX = x;
    m_glide.targetY = y;
    m_glide.startX = x;
    m_glide.startY = y + static_cast<float>(moved / 2);
  }
  if (m_glide.active) {
    const float b = static_cast<float>(m_glide.step) / static_cast<float>(kGlideFrames);
    x = m_glide.startX + (m_glide.targetX - m_glide.startX) * b;
    y = m_glide.startY + (m_glide.targetY - m_glide.startY) * b;
    // Steps 0 to 10 are drawn, giving fractions 0 to 1 with both ends included; the count of 11
    // ends the glide.
    if (++m_glide.step > kGlideFrames) {
      m_glide.active = false;
      m_glide.step = -1;
    }
  }
  // Updated on every call, so that one move is not seen again on the next frame and does not start
  // another glide.
  m_previousTop = top;
}

std::int32_t qixvNullDocument::Render(qixvRenderDevice& device, Rocket::Core::Element* element)
{
  const qixvRect viewport = device.GetViewport();
  const float w = static_cast<float>(viewport.Width());
  const float h = static_cast<float>(viewport.Height());
  // A 320 x 200 viewport gives 0.5 and 0.625, so the width decides and the scale is 0.5 times the
  // logo factor.
  const float fit = std::min(0.8f * w / 512.0f, 0.8f * h / 256.0f);
  const float scale = std::min(1.0f, fit) * m_logoFactor;
  if (m_followViewport) m_paneRect = viewport;
  const float fadeBefore = s_badgeFade;
  // Each Render call adds a step, so two empty panes drawn in one frame raise the fade by 0.03.
  s_badgeFade = std::min(1.0f, s_badgeFade + 0.015f);
  if (m_firstFrame) {
    // Without this the initial -1 would count as a move: a pane at top 30 would glide on its first
    // frame.
    m_previousTop = m_paneRect.top;
    m_firstFrame = false;
  }
  CreateMenu(element);
  PlaceFailure(element);
  if (!m_quads) {
    const auto logo = qixvRenderDevice::MakeQuadVertices(kLogoQuad, kLogoTexture);
    const auto badge = qixvRenderDevice::MakeQuadVertices(kBadgeQuad, kBadgeTexture);
    std::array<qixvVertex, 8> vertices{};
    std::copy(logo.begin(), logo.end(), vertices.begin());
    std::copy(badge.begin(), badge.end(), vertices.begin() + 4);
    // One buffer holds both quads: vertices 0 to 3 are the logo, 4 to 7 the badge.
    m_quads = device.CreateVertexBuffer(vertices.data(), 8);
  }
  const float texel = device.GetTexelOffset();
  // The logo makes room for the badge beside it: 105 logo units, scaled
  // with the logo so that a small pane keeps the pair centred.
  float x = std::round(w * 0.5f) + texel - 105.0f * fadeBefore * scale;
  float y = std::round(h * 0.5f) + texel;
  PlaceLogo(x, y);
  m_lastScale = scale;
  m_lastX = x;
  m_lastY = y;

  qixvTexture* logo = m_logos.GetLogo();
  // An empty viewport gives a scale of 0, which must not reach the divisions by scale below.
  if (logo != nullptr && scale > 0.0f && m_quads) {
    device.SetMatrix(0, qixvMatrix::PixelProjection(w, h));
    // Scaled about the centre (view matrix) after a move by the centre in
    // scaled units (object matrix).
    device.SetMatrix(1, qixvMatrix::Translation(x / scale, y / scale));
    // This scaling undoes the division in the translation: a centre at 400 with scale 0.5 is moved
    // by 800 and lands on 400.
    device.SetMatrix(2, qixvMatrix::Scaling(scale, scale));
    if (m_alpha != 1.0f || s_badgeFade < 1.0f)
      device.SetDrawMode(qixvDrawFactor, White(m_alpha));
    else
      device.SetDrawMode(qixvDrawTexture, 0);
    device.SetTexture(logo);
    device.SetVertexBuffer(m_quads.get());
    // The logo only where it has pixels (the same picture as one draw).
    m_logos.GetLogoCover().Draw(device, x + kLogoQuad.left * scale, y + kLogoQuad.top * scale, scale, 0);
    // At full fade the mode set for the logo already gives the badge its opacity, m_alpha alone.
    if (s_badgeFade < 1.0f) device.SetDrawMode(qixvDrawFactor, White(s_badgeFade * m_alpha));
    device.Draw(qixvTriangleStrip, 4, 4);
    // Resets the scaling so that it does not carry over into later drawing with this device.
    device.SetMatrix(2, qixvMatrix::Identity());
  }
  if (m_closeRequested) {
    m_closeRequested = false;
    return 1;
  }
  return 0;
}

void qixvNullDocument::OnMouseEvent(std::int32_t kind, std::int32_t x, std::int32_t y, std::int32_t button,
                                    std::int32_t)
{
  // The user has seen the failure once they act in the pane.
  if (kind == qixvMouseDown) m_failure.clear();
  // Without a menu, because none was offered or its creation failed, the click does nothing.
  if (kind != qixvMouseClick || button != 1 || !m_menu) return;
  m_menu->Show(x + m_paneRect.left, y + m_paneRect.top, qixvMenuHandle::kModal);
}

void qixvNullDocument::OnKey(std::int32_t kind, std::int32_t key, std::int32_t)
{
  if (kind == 1) m_failure.clear();
  if (kind == 1 && key == 81) m_closeRequested = true;
}

// resetElement is left as the caller set it.
std::unique_ptr<qixvDocument> qixvNullDocument::GetReplacementDocument(bool&) { return std::move(m_replacement); }

void qixvNullDocument::OnMenuItem(qixvMenu*, const qixString& id, std::int32_t, Rocket::Core::Element*,
                                  Rocket::Core::Element*)
{
  // An unset maker must be caught here: calling an empty std::function throws
  // std::bad_function_call. Owner and services are dereferenced below.
  if (id != "useasmap" || !MapMaker() || GetOwner() == nullptr || GetServices() == nullptr) return;
  try {
    // A second choice before the first map is collected replaces it. If the maker throws,
    // m_replacement keeps what it held.
    m_replacement = MapMaker()(*GetOwner(), *GetServices(), m_logos);
  } catch (const qixException& e) {
    GetOwner()->ShowMessage("warning", e.GetMessage());
  }
}
