// The image document's input routing, its answers to the view queries and
// its focus-plane commands; the document's own pan and zoom tool.
#include "viewer/documents/qixvImageDocument.h"

#include "foundation/qixGeometry.h"
#include "foundation/qixRounding.h"
#include "foundation/qixUnits.h"
#include "image/qixZStackImage.h"
#include "rocket/Core/Input.h"
#include "viewer/documents/qixvDocumentContainer.h"
#include "viewer/documents/qixvImageDocumentPanTool.h"
#include "viewer/render/qixvSceneView.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// The records of documents whose view offers no tool host (main thread).
qixvPointerRecords& SharedPointerRecords()
{
  static qixvPointerRecords records;
  return records;
}

// A pan of the view by (dx, dy) view pixels, turned into image pixels.
void PanBy(qixvNavigator& navigator, float dx, float dy)
{
  const qixPosition& p = navigator.GetPosition();
  const qixPointF turned = RotatePoint({dx, dy}, {0.0f, 0.0f}, p.angle);
  navigator.SetCentre({p.x + turned.x * p.scale, p.y + turned.y * p.scale}, false);
}

}  // namespace

void qixvPointerRecords::Forget(const qixvDocument* document)
{
  last.erase(document);
  previous.erase(document);
  if (underPointer == document) underPointer = nullptr;
}

void qixvPointerRecords::Record(qixvDocument* document, const qixPoint& pane, const qixPointF& image)
{
  const auto found = last.find(document);
  if (found != last.end()) previous[document] = found->second;
  lastPanePoint = pane;
  last[document] = image;
  underPointer = document;
}

// ---------------------------------------------------------------------------
// The document's own tool

void qixvImageDocumentPanTool::OnMouseEvent(qixvImageDocument& document, std::int32_t kind, const qixPoint& pane,
                                            const qixPointF&, std::int32_t button, std::int32_t)
{
  if (kind == qixvMouseDown && button == 0) {
    m_dragging = true;
    m_dragFrom = pane;
  } else if (kind == qixvMouseUp || kind == qixvMouseDragEnd) {
    m_dragging = false;
  } else if ((kind == qixvMouseMove || kind == qixvMouseDrag) && m_dragging) {
    const float dx = static_cast<float>(pane.x - m_dragFrom.x), dy = static_cast<float>(pane.y - m_dragFrom.y);
    m_dragFrom = pane;
    PanBy(document.GetNavigator(), -dx, -dy);
  }
}

void qixvImageDocumentPanTool::OnMouseWheel(qixvImageDocument& document, const qixPointF& pane, const qixPointF&,
                                            std::int32_t delta, std::int32_t)
{
  // 120 a notch (at least one), positive away from the user: zooming in.
  if (delta == 0) return;
  const std::int32_t notches = delta / 120 != 0 ? delta / 120 : (delta > 0 ? 1 : -1);
  qixvNavigator& navigator = document.GetNavigator();
  const float base = navigator.IsDestinationValid() ? navigator.GetDestination().scale : navigator.GetPosition().scale;
  const float scale = base * std::pow(kWheelStep, static_cast<float>(-notches));
  navigator.ZoomAbout(scale, kZoomFrames, {qixRounding::RoundToInt32(pane.x), qixRounding::RoundToInt32(pane.y)});
}

void qixvImageDocumentPanTool::OnKey(qixvImageDocument& document, std::int32_t kind, std::int32_t key, std::int32_t)
{
  if (kind != 1) return;
  using namespace Rocket::Core::Input;
  qixvNavigator& navigator = document.GetNavigator();
  const qixvRect& view = navigator.GetViewRect();
  const float w = static_cast<float>(view.Width()), h = static_cast<float>(view.Height());
  const qixPoint centre{view.Width() / 2, view.Height() / 2};
  switch (key) {
    case KI_LEFT: PanBy(navigator, -0.1f * w, 0.0f); break;
    case KI_RIGHT: PanBy(navigator, 0.1f * w, 0.0f); break;
    case KI_UP: PanBy(navigator, 0.0f, -0.1f * h); break;
    case KI_DOWN: PanBy(navigator, 0.0f, 0.1f * h); break;
    case KI_OEM_PLUS:
    case KI_ADD: navigator.ZoomAbout(navigator.GetPosition().scale * 0.5f, kZoomFrames, centre); break;
    case KI_OEM_MINUS:
    case KI_SUBTRACT: navigator.ZoomAbout(navigator.GetPosition().scale * 2.0f, kZoomFrames, centre); break;
    default: break;
  }
}

// ---------------------------------------------------------------------------
// Routing

qixvImageToolHost* qixvImageDocument::GetToolHost() const
{
  qixvDocumentContainer* owner = GetOwner();
  return owner != nullptr ? dynamic_cast<qixvImageToolHost*>(owner->GetToolManager()) : nullptr;
}

qixvPointerRecords& qixvImageDocument::GetPointerRecords() const
{
  qixvImageToolHost* host = GetToolHost();
  return host != nullptr ? host->GetPointerRecords() : SharedPointerRecords();
}

qixvImageTool& qixvImageDocument::GetCurrentTool()
{
  qixvImageToolHost* host = GetToolHost();
  qixvImageTool* tool = host != nullptr ? host->GetCurrentTool() : nullptr;
  return tool != nullptr ? *tool : *m_panTool;
}

qixPointF qixvImageDocument::ToImagePoint(const qixPoint& pane) const
{
  const qixvRect& view = m_navigator.GetViewRect();
  const qixvSceneView camera(m_navigator.GetPosition(), {view.Width(), view.Height()});
  return camera.ScreenToImage(pane);
}

void qixvImageDocument::RecordPointer(const qixPoint& pane, const qixPointF& image)
{
  GetPointerRecords().Record(this, pane, image);
  if (qixvImageToolHost* host = GetToolHost()) host->CheckStateDocument();
}

void qixvImageDocument::OnMouseEvent(std::int32_t kind, std::int32_t x, std::int32_t y, std::int32_t button,
                                     std::int32_t modifiers)
{
  const qixPoint pane{x, y};
  const qixPointF image = ToImagePoint(pane);
  RecordPointer(pane, image);
  bool passOn = true;
  FollowRightDrag(kind, pane, image, button, modifiers, passOn);
  if (!passOn) return;
  // The GUI engine drags with the left button only and names no button in
  // its drag events.
  const bool drag = kind == qixvMouseDragStart || kind == qixvMouseDrag || kind == qixvMouseDragEnd;
  GetCurrentTool().OnMouseEvent(*this, kind, pane, image, drag && button < 0 ? 0 : button, modifiers);
  if (kind == qixvMouseUp && button == 1 && m_rightDrag.running) {
    m_rightDrag.running = false;
    m_rightDrag.swallowClick = true;
    GetCurrentTool().OnMouseEvent(*this, qixvMouseDragEnd, pane, image, 1, modifiers);
  }
  if (kind == qixvMouseUp && button == 1) m_rightDrag.held = false;
}

void qixvImageDocument::FollowRightDrag(std::int32_t kind, const qixPoint& pane, const qixPointF& image,
                                        std::int32_t button, std::int32_t modifiers, bool& passOn)
{
  RightDrag& drag = m_rightDrag;
  if (kind == qixvMouseDown) {
    // A press ends a right drag whose release happened outside the pane.
    if (drag.running) GetCurrentTool().OnMouseEvent(*this, qixvMouseDragEnd, pane, image, 1, modifiers);
    drag = RightDrag{};
    if (button == 1) {
      drag.held = true;
      drag.from = pane;
      drag.fromImage = image;
    }
  } else if (kind == qixvMouseMove && drag.held) {
    // As the engine's own drags: the start at the press, then the drag,
    // both before the move itself.
    if (!drag.running && pane == drag.from) return;
    if (!drag.running) {
      drag.running = true;
      GetCurrentTool().OnMouseEvent(*this, qixvMouseDragStart, drag.from, drag.fromImage, 1, modifiers);
    }
    GetCurrentTool().OnMouseEvent(*this, qixvMouseDrag, pane, image, 1, modifiers);
  } else if (kind == qixvMouseClick && button == 1 && drag.swallowClick) {
    drag.swallowClick = false;
    passOn = false;
  }
}

void qixvImageDocument::OnMouseWheel(std::int32_t x, std::int32_t y, std::int32_t delta, std::int32_t modifiers)
{
  const qixPoint pane{x, y};
  const qixPointF image = ToImagePoint(pane);
  RecordPointer(pane, image);
  GetCurrentTool().OnMouseWheel(*this, {static_cast<float>(x), static_cast<float>(y)}, image, delta, modifiers);
}

void qixvImageDocument::OnKey(std::int32_t kind, std::int32_t key, std::int32_t modifiers)
{
  GetCurrentTool().OnKey(*this, kind, key, modifiers);
}

// ---------------------------------------------------------------------------
// Queries

qixvNavigator* qixvImageDocument::GetPosition()
{
  std::int32_t plane = 0;
  if (auto* zstack = dynamic_cast<qixZStackImageBase*>(m_image.get())) {
    const std::int32_t index = m_renderSettings.GetZIndex();
    if (index >= 0 && index < zstack->GetLayerCount()) plane = zstack->GetLayers()[static_cast<std::size_t>(index)];
  }
  // The plane is not a move: set it without telling anyone.
  qixPosition p = m_navigator.GetPosition();
  if (p.z != plane && !m_navigator.IsLocked()) {
    qixvSynchroniser* synchroniser = m_navigator.GetSynchroniser();
    m_navigator.SetSynchroniser(nullptr);
    const bool moving = m_navigator.IsMoving();
    if (!moving) {
      p.z = plane;
      m_navigator.JumpTo(p, false);
    }
    m_navigator.SetSynchroniser(synchroniser);
  }
  return &m_navigator;
}

qixvTileRenderState* qixvImageDocument::GetRenderState()
{
  return m_currentTileLoader != nullptr ? &m_renderSettings : nullptr;
}

qixImage* qixvImageDocument::GetImage(bool atPointer)
{
  if (!atPointer || m_firstFrame || !m_image) return m_image.get();
  const qixSize size = m_image->GetRawPixelDimensions();
  const qixvPointerRecords& records = GetPointerRecords();
  const auto it = records.last.find(this);
  const qixPointF pointer = it != records.last.end() ? it->second : qixPointF{};
  const qixPoint point{qixRounding::RoundToInt32(qixRounding::RoundToInt32(size.width * 0.5) + static_cast<double>(pointer.x)),
                       qixRounding::RoundToInt32(qixRounding::RoundToInt32(size.height * 0.5) + static_cast<double>(pointer.y))};
  qixImage* found = m_image->GetSubImageAt(point);
  return found != nullptr ? found : m_image.get();
}

void qixvImageDocument::RequestStop()
{
  // Only flags are set; the loaders' Stop (which waits) runs at clean-up.
  for (auto& [number, loader] : m_tileLoaders) loader->RequestStop();
  if (m_spareTileLoader) m_spareTileLoader->RequestStop();
}

// ---------------------------------------------------------------------------
// Focus planes

void qixvImageDocument::AnnounceNavigation()
{
  if (qixvSynchroniser* synchroniser = m_navigator.GetSynchroniser()) synchroniser->OnNavigate(m_navigator);
  if (qixvNavigatorListener* listener = m_navigator.GetListener()) listener->OnNavigate();
}

void qixvImageDocument::StepFocus(std::int32_t delta)
{
  auto* zstack = dynamic_cast<qixZStackImageBase*>(m_image.get());
  if (zstack == nullptr || m_navigator.IsLocked()) return;
  AnnounceNavigation();
  // The flattened-view codes lie near INT_MIN: add in 64 bits.
  std::int64_t index = static_cast<std::int64_t>(m_renderSettings.GetZIndex()) + delta;
  if (index < 0) index = 0;
  if (index > zstack->GetLayerCount() - 1) index = zstack->GetLayerCount() - 1;
  SetFocusPlane(static_cast<std::int32_t>(std::max<std::int64_t>(index, 0)));
}

void qixvImageDocument::SetFocusPlane(std::int32_t index)
{
  auto* zstack = dynamic_cast<qixZStackImageBase*>(m_image.get());
  if (zstack == nullptr || m_navigator.IsLocked() || index == m_renderSettings.GetZIndex()) return;
  AnnounceNavigation();
  m_renderSettings.SetZIndex(index);  // under the settings' lock; tells the listener
  if (index < kFlattenedLimit) {
    ShowMessage("info", "[FocusFlattenMessage]");
    return;
  }
  const std::vector<std::int32_t>& layers = zstack->GetLayers();
  const std::int32_t z = index >= 0 && index < static_cast<std::int32_t>(layers.size())
                             ? layers[static_cast<std::size_t>(index)]
                             : 0;
  ShowMessage("info", "[FocusSetTo|" + FormatLength(z, "", true) + "]");
}

void qixvImageDocument::FocusAtPoint(const qixPoint& point)
{
  auto* zstack = dynamic_cast<qixZStackImageBase*>(m_image.get());
  if (zstack == nullptr || m_navigator.IsLocked()) return;
  const qixSize size = m_image->GetRawPixelDimensions();
  const qixPoint pixel{qixRounding::RoundToInt32(size.width * 0.5) + point.x, qixRounding::RoundToInt32(size.height * 0.5) + point.y};
  SetFocusPlane(zstack->FindBestFocusLayer(pixel));
}
