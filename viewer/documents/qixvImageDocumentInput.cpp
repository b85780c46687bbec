// The image document's input (handed to its input handling), its answers to
// the view queries; the document's own pan and zoom tool.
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

// A pan of the view by (dx, dy) view pixels, turned into image pixels.
void PanBy(qixvNavigator& navigator, float dx, float dy)
{
  // The step is turned by the view's angle so that it follows the screen axes on a rotated slide,
  // then multiplied by the scale. At angle 0 and scale 2, a step of 10 view pixels moves the
  // centre 20 image pixels.
  const qixPosition& p = navigator.GetPosition();
  const qixPointF turned = RotatePoint({dx, dy}, {0.0f, 0.0f}, p.angle);
  navigator.SetCentre({p.x + turned.x * p.scale, p.y + turned.y * p.scale}, false);
}

}  // namespace

// Drops the entries keyed by this document and clears underPointer only if it names it, so another
// document under the pointer stays recorded.
void qixvPointerRecords::Forget(const qixvDocument* document)
{
  last.erase(document);
  previous.erase(document);
  if (underPointer == document) underPointer = nullptr;
}

void qixvPointerRecords::Record(qixvDocument* document, const qixPoint& pane, const qixPointF& image)
{
  // The old point must move to previous before last is overwritten. After points A and B, last
  // holds B and previous holds A; a document's first point leaves previous without an entry.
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
    // The button is not checked here, so the release of any button ends the drag.
    m_dragging = false;
  } else if ((kind == qixvMouseMove || kind == qixvMouseDrag) && m_dragging) {
    const float dx = static_cast<float>(pane.x - m_dragFrom.x), dy = static_cast<float>(pane.y - m_dragFrom.y);
    // The start point advances with each event, so every pan covers just the distance since the
    // one before and the steps add up to the whole drag.
    m_dragFrom = pane;
    // Negated so the image follows the pointer: dragging 10 pixels right moves the view centre 10
    // view pixels left.
    PanBy(document.GetNavigator(), -dx, -dy);
  }
}

void qixvImageDocumentPanTool::OnMouseWheel(qixvImageDocument& document, const qixPointF& pane, const qixPointF&,
                                            std::int32_t delta, std::int32_t)
{
  // 120 a notch (at least one), positive away from the user: zooming in.
  if (delta == 0) return;
  // Integer division drops part notches: 240 gives 2 and 180 gives 1, while 60 and -60 would give
  // 0 and are raised to 1 and -1.
  const std::int32_t notches = delta / 120 != 0 ? delta / 120 : (delta > 0 ? 1 : -1);
  qixvNavigator& navigator = document.GetNavigator();
  // During a running zoom the base is its destination, so quick notches add up instead of
  // restarting from a scale half way there.
  const float base = navigator.IsDestinationValid() ? navigator.GetDestination().scale : navigator.GetPosition().scale;
  // The sign is flipped because a smaller scale is a closer view: two notches away from the user
  // divide the base by kWheelStep squared.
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
  // Keys have no pointer position of their own, so key zooms keep the middle of the view in place.
  const qixPoint centre{view.Width() / 2, view.Height() / 2};
  switch (key) {
    // Arrow keys move the centre by a tenth of the view: 80 view pixels in a view 800 wide, which
    // PanBy then turns and scales.
    case KI_LEFT: PanBy(navigator, -0.1f * w, 0.0f); break;
    case KI_RIGHT: PanBy(navigator, 0.1f * w, 0.0f); break;
    case KI_UP: PanBy(navigator, 0.0f, -0.1f * h); break;
    case KI_DOWN: PanBy(navigator, 0.0f, 0.1f * h); break;
    case KI_OEM_PLUS:
    // Halving the scale shows half as many image pixels per view pixel, so this zooms in. The base
    // is the current scale, not the destination the wheel uses.
    case KI_ADD: navigator.ZoomAbout(navigator.GetPosition().scale * 0.5f, kZoomFrames, centre); break;
    case KI_OEM_MINUS:
    case KI_SUBTRACT: navigator.ZoomAbout(navigator.GetPosition().scale * 2.0f, kZoomFrames, centre); break;
    default: break;
  }
}

// ---------------------------------------------------------------------------
// Input: the document's input handling

void qixvImageDocument::OnMouseEvent(std::int32_t kind, std::int32_t x, std::int32_t y, std::int32_t button,
                                     std::int32_t modifiers)
{
  m_input.OnMouseEvent(kind, {x, y}, button, modifiers);
}

void qixvImageDocument::OnMouseWheel(std::int32_t x, std::int32_t y, std::int32_t delta, std::int32_t modifiers)
{
  m_input.OnMouseWheel({x, y}, delta, modifiers);
}

void qixvImageDocument::OnKey(std::int32_t kind, std::int32_t key, std::int32_t modifiers)
{
  m_input.OnKey(kind, key, modifiers);
}

// ---------------------------------------------------------------------------
// Queries

qixvNavigator* qixvImageDocument::GetPosition()
{
  // Plane 0 stands for an image that is no z-stack and for a layer index out of range. Otherwise
  // the index picks an entry of the layer list: with layers 0, 5, 10, index 2 gives plane 10.
  std::int32_t plane = 0;
  if (auto* zstack = dynamic_cast<qixZStackImageBase*>(m_image.get())) {
    const std::int32_t index = m_renderSettings.GetZIndex();
    if (index >= 0 && index < zstack->GetLayerCount()) plane = zstack->GetLayers()[static_cast<std::size_t>(index)];
  }
  // The plane is not a move: set it without telling anyone.
  qixPosition p = m_navigator.GetPosition();
  if (p.z != plane && !m_navigator.IsLocked()) {
    qixvSynchroniser* synchroniser = m_navigator.GetSynchroniser();
    // Detached before the jump so that linked views don't follow it, and put back below whether or
    // not a jump was made.
    m_navigator.SetSynchroniser(nullptr);
    const bool moving = m_navigator.IsMoving();
    // A jump would cut a running movement short, so the plane is left as it is and a later call
    // made at rest sets it.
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
  // Null while the frame has no tile loader, so callers must test the result.
  return m_frame.GetCurrentTileLoader() != nullptr ? &m_renderSettings : nullptr;
}

qixImage* qixvImageDocument::GetImage(bool atPointer)
{
  // The whole image also answers while the first frame is pending; without an image the result is
  // null.
  if (!atPointer || m_frame.IsFirstFramePending() || !m_image) return m_image.get();
  const qixSize size = m_image->GetRawPixelDimensions();
  const qixvPointerRecords& records = m_input.GetPointerRecords();
  const auto it = records.last.find(this);
  // A document with no recorded pointer uses (0, 0), which is the image centre.
  const qixPointF pointer = it != records.last.end() ? it->second : qixPointF{};
  // Pointer points count from the image centre, while the lookup takes them from the corner, so
  // half the size is added. In an image of 1000 by 800, pointer (-100, 50) becomes (400, 450).
  const qixPoint point{qixRounding::RoundToInt32(qixRounding::RoundToInt32(size.width * 0.5) + static_cast<double>(pointer.x)),
                       qixRounding::RoundToInt32(qixRounding::RoundToInt32(size.height * 0.5) + static_cast<double>(pointer.y))};
  qixImage* found = m_image->GetSubImageAt(point);
  // Where no sub-image lies at the point, the whole image is the answer.
  return found != nullptr ? found : m_image.get();
}

void qixvImageDocument::RequestStop()
{
  m_frame.RequestStop();
}

