// The input handling of an image document: routing to the tools, right
// drags from mouse moves, and the focus-plane commands.
#include "viewer/documents/qixvDocumentInput.h"
#include "viewer/documents/qixvImageDocument.h"

#include "foundation/qixGeometry.h"
#include "foundation/qixRounding.h"
#include "foundation/qixUnits.h"
#include "image/qixZStackImage.h"
#include "rocket/Core/Element.h"
#include "rocket/Core/Event.h"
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

}  // namespace

qixvDocumentInput::qixvDocumentInput(qixvImageDocument& document)
    : m_document(document), m_panTool(std::make_unique<qixvImageDocumentPanTool>())
{
}

qixvDocumentInput::~qixvDocumentInput() = default;

// ---------------------------------------------------------------------------
// Routing

qixvImageToolHost* qixvDocumentInput::GetToolHost() const
{
  qixvDocumentContainer* owner = m_document.GetOwner();
  return owner != nullptr ? dynamic_cast<qixvImageToolHost*>(owner->GetToolManager()) : nullptr;
}

qixvPointerRecords& qixvDocumentInput::GetPointerRecords() const
{
  qixvImageToolHost* host = GetToolHost();
  return host != nullptr ? host->GetPointerRecords() : SharedPointerRecords();
}

qixvImageTool& qixvDocumentInput::GetCurrentTool()
{
  qixvImageToolHost* host = GetToolHost();
  qixvImageTool* tool = host != nullptr ? host->GetCurrentTool() : nullptr;
  return tool != nullptr ? *tool : *m_panTool;
}

qixPointF qixvDocumentInput::ToImagePoint(const qixPoint& pane) const
{
  const qixvRect& view = m_document.GetNavigator().GetViewRect();
  const qixvSceneView camera(m_document.GetNavigator().GetPosition(), {view.Width(), view.Height()});
  return camera.ScreenToImage(pane);
}

void qixvDocumentInput::RecordPointer(const qixPoint& pane, const qixPointF& image)
{
  GetPointerRecords().Record(&m_document, pane, image);
  if (qixvImageToolHost* host = GetToolHost()) host->CheckStateDocument();
}

void qixvDocumentInput::OnMouseEvent(std::int32_t kind, const qixPoint& pane, std::int32_t button,
                                     std::int32_t modifiers)
{
  const qixPointF image = ToImagePoint(pane);
  RecordPointer(pane, image);
  bool passOn = true;
  FollowRightDrag(kind, pane, image, button, modifiers, passOn);
  if (!passOn) return;
  // The GUI engine drags with the left button only and names no button in
  // its drag events.
  const bool drag = kind == qixvMouseDragStart || kind == qixvMouseDrag || kind == qixvMouseDragEnd;
  GetCurrentTool().OnMouseEvent(m_document, kind, pane, image, drag && button < 0 ? 0 : button, modifiers);
  if (kind == qixvMouseUp && button == 1 && m_rightDrag.running) {
    m_rightDrag.running = false;
    m_rightDrag.swallowClick = true;
    GetCurrentTool().OnMouseEvent(m_document, qixvMouseDragEnd, pane, image, 1, modifiers);
  }
  if (kind == qixvMouseUp && button == 1) m_rightDrag.held = false;
}

void qixvDocumentInput::FollowRightDrag(std::int32_t kind, const qixPoint& pane, const qixPointF& image,
                                        std::int32_t button, std::int32_t modifiers, bool& passOn)
{
  RightDrag& drag = m_rightDrag;
  if (kind == qixvMouseDown) {
    // A press ends a right drag whose release happened outside the pane.
    if (drag.running) GetCurrentTool().OnMouseEvent(m_document, qixvMouseDragEnd, pane, image, 1, modifiers);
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
      GetCurrentTool().OnMouseEvent(m_document, qixvMouseDragStart, drag.from, drag.fromImage, 1, modifiers);
    }
    GetCurrentTool().OnMouseEvent(m_document, qixvMouseDrag, pane, image, 1, modifiers);
  } else if (kind == qixvMouseClick && button == 1 && drag.swallowClick) {
    drag.swallowClick = false;
    passOn = false;
  }
}

void qixvDocumentInput::OnMouseWheel(const qixPoint& pane, std::int32_t delta, std::int32_t modifiers)
{
  const qixPointF image = ToImagePoint(pane);
  RecordPointer(pane, image);
  GetCurrentTool().OnMouseWheel(m_document, {static_cast<float>(pane.x), static_cast<float>(pane.y)}, image, delta, modifiers);
}

void qixvDocumentInput::OnKey(std::int32_t kind, std::int32_t key, std::int32_t modifiers)
{
  GetCurrentTool().OnKey(m_document, kind, key, modifiers);
}

// ---------------------------------------------------------------------------
// Focus planes

void qixvDocumentInput::AnnounceNavigation()
{
  qixvNavigator& navigator = m_document.GetNavigator();
  if (qixvSynchroniser* synchroniser = navigator.GetSynchroniser()) synchroniser->OnNavigate(navigator);
  if (qixvNavigatorListener* listener = navigator.GetListener()) listener->OnNavigate();
}

void qixvDocumentInput::StepFocus(std::int32_t delta)
{
  auto* zstack = dynamic_cast<qixZStackImageBase*>(m_document.GetImage(false));
  if (zstack == nullptr || m_document.GetNavigator().IsLocked()) return;
  AnnounceNavigation();
  // The flattened-view codes lie near INT_MIN: add in 64 bits.
  std::int64_t index = static_cast<std::int64_t>(m_document.GetRenderSettings().GetZIndex()) + delta;
  if (index < 0) index = 0;
  if (index > zstack->GetLayerCount() - 1) index = zstack->GetLayerCount() - 1;
  SetFocusPlane(static_cast<std::int32_t>(std::max<std::int64_t>(index, 0)));
}

void qixvDocumentInput::SetFocusPlane(std::int32_t index)
{
  auto* zstack = dynamic_cast<qixZStackImageBase*>(m_document.GetImage(false));
  if (zstack == nullptr || m_document.GetNavigator().IsLocked() || index == m_document.GetRenderSettings().GetZIndex()) return;
  AnnounceNavigation();
  m_document.GetRenderSettings().SetZIndex(index);  // under the settings' lock; tells the listener
  if (index < qixvImageDocument::kFlattenedLimit) {
    m_document.ShowMessage("info", "[FocusFlattenMessage]");
    return;
  }
  const std::vector<std::int32_t>& layers = zstack->GetLayers();
  const std::int32_t z = index >= 0 && index < static_cast<std::int32_t>(layers.size())
                             ? layers[static_cast<std::size_t>(index)]
                             : 0;
  m_document.ShowMessage("info", "[FocusSetTo|" + FormatLength(z, "", true) + "]");
}

void qixvDocumentInput::FocusAtPoint(const qixPoint& point)
{
  auto* zstack = dynamic_cast<qixZStackImageBase*>(m_document.GetImage(false));
  if (zstack == nullptr || m_document.GetNavigator().IsLocked()) return;
  const qixSize size = m_document.GetImage(false)->GetRawPixelDimensions();
  const qixPoint pixel{qixRounding::RoundToInt32(size.width * 0.5) + point.x, qixRounding::RoundToInt32(size.height * 0.5) + point.y};
  SetFocusPlane(zstack->FindBestFocusLayer(pixel));
}

qixPoint qixvDocumentInput::GetMousePosition(Rocket::Core::Event& event) const
{
  const int x = event.GetParameter<int>("mouse_x", 0);
  const int y = event.GetParameter<int>("mouse_y", 0);
  Rocket::Core::Vector2f origin{0.0f, 0.0f};
  if (Rocket::Core::Element* element = m_document.Frame().GetElement())
    origin = element->GetAbsoluteOffset(Rocket::Core::Box::BORDER);
  return {static_cast<std::int32_t>(static_cast<float>(x) - origin.x),
          static_cast<std::int32_t>(static_cast<float>(y) - origin.y)};
}
