/*
 * Steers the navigator by a velocity taken from the pointer's offset to an anchor, with an overlay
 * document as the source of events. Activate stores the anchor and loads the overlay or shows it
 * again; its elements then report to ProcessEvent, which pans, zooms through the pointer tool or
 * hands back to the previous tool. Deactivate hides the overlay and stops the motion, but the
 * document and its bindings stay for the next activation until the destructor releases them.
 */
#include "viewer/annotationtools/qixvToolPan.h"

#include "annotations/qixAnnotationTransform.h"
#include "foundation/qixLanguageManager.h"
#include "viewer/annotationtools/qixvToolManager.h"
#include "viewer/documents/qixvNavigator.h"

#include "rocket/Core/Context.h"
#include "rocket/Core/ElementDocument.h"
#include "rocket/Core/Event.h"

#include <cmath>
#include <string>
#include <utility>

namespace {

// ProcessEvent takes any type other than "click" and "mousescroll" for a move, so a further event
// added here would pan unless it gets its own branch there.
const char* const kOverlayEvents[] = {"click", "mousemove", "mousescroll"};

}  // namespace

qixvToolPan::qixvToolPan(qixvToolManager& manager, std::function<bool()> invertJoystick)
    : qixvTool(manager), m_invertJoystick(std::move(invertJoystick))
{
  name = "pan";
}

qixvToolPan::~qixvToolPan()
{
  // The bindings hang on the overlay's elements, so they are removed while the document still
  // exists.
  RemoveAllEventBindings(m_bindings);
  if (m_overlay != nullptr) {
    if (Rocket::Core::Context* context = m_overlay->GetContext())
      context->UnloadDocument(m_overlay);
    // LoadDocument gives its caller a reference besides the context's own. It is returned last,
    // because the document may be gone afterwards.
    m_overlay->RemoveReference();
    m_overlay = nullptr;
  }
}

qixvNavigator* qixvToolPan::Navigator() const
{
  qixvDocument* document = GetManager().GetPointerDocument();
  if (document == nullptr || document->GetPosition() == nullptr)
    document = GetManager().GetActiveDocument();
  return document != nullptr ? document->GetPosition() : nullptr;
}

void qixvToolPan::LoadOverlay()
{
  Rocket::Core::Context* context = GetManager().uiContext;
  if (context == nullptr)
    return;
  if (m_overlay == nullptr) {
    m_overlay = context->LoadDocument(std::string(qixString(GetResourceFolder("gui").Join("pan.rml"))));
    if (m_overlay == nullptr)
      return;  // the engine has logged why; panning works without the marker
    for (const char* id : {"panCenter", "panBG"}) {
      Rocket::Core::Element* element = m_overlay->CreateElement("div");
      element->SetId(id);
      element->SetClassNames("");
      m_overlay->AppendChild(element);
      // AppendChild took its own reference, so the one from CreateElement is dropped and the
      // document remains the owner.
      element->RemoveReference();
    }
    for (const char* event : kOverlayEvents)
      for (const char* id : {"panBG", "panCenter"})
        AddEventBinding(m_bindings, m_overlay->GetElementById(id), event, this, false);
  }
  m_overlay->Show(Rocket::Core::ElementDocument::FOCUS);
  if (Rocket::Core::Element* centre = m_overlay->GetElementById("panCenter")) {
    const qixvNavigator* navigator = Navigator();
    const qixvRect view = navigator != nullptr ? navigator->GetViewRect() : qixvRect{};
    // Pane to context coordinates, the reverse of the subtraction in ProcessEvent: with view.left
    // 200 and an anchor x of 150 the marker stands at 350.
    centre->SetProperty("left", std::to_string(view.left + m_anchor.x) + "px");
    centre->SetProperty("top", std::to_string(view.top + m_anchor.y) + "px");
  }
}

void qixvToolPan::Activate(std::int32_t, qixvToolConstructParams* params)
{
  if (auto* pan = dynamic_cast<qixvToolPanConstructParams*>(params))
    m_anchor = pan->anchor;
  LoadOverlay();
}

void qixvToolPan::Deactivate(std::int32_t)
{
  if (m_overlay != nullptr)
    m_overlay->Hide();
  if (qixvNavigator* navigator = Navigator())
    navigator->Stop(true);
}

void qixvToolPan::OnWheel(const qixPoint& panePoint, const qixPointF& imagePoint, std::int32_t wheelDelta,
                          std::int32_t modifiers, bool anchored)
{
  if (qixvTool* pointer = GetManager().GetTool(qixvToolPointerId))
    pointer->OnWheel(panePoint, imagePoint, wheelDelta, modifiers, anchored);
}

void qixvToolPan::OnDragEnd(const qixvPointerEvent&)
{
  GetManager().RestorePreviousTool();
}

void qixvToolPan::ProcessEvent(Rocket::Core::Event& event)
{
  const float x = event.GetParameter<float>("mouse_x", 0.0f);
  const float y = event.GetParameter<float>("mouse_y", 0.0f);
  qixPoint panePoint{static_cast<std::int32_t>(std::lround(x)), static_cast<std::int32_t>(std::lround(y))};
  if (const qixvNavigator* navigator = Navigator()) {
    panePoint.x -= navigator->GetViewRect().left;
    panePoint.y -= navigator->GetViewRect().top;
  }
  const std::string& type = event.GetType();
  if (type == "click") {
    GetManager().RestorePreviousTool();
  } else if (type == "mousescroll") {
    const std::int32_t delta = event.GetParameter<std::int32_t>("wheel_delta", 0);
    // The anchored flag keeps the pointer tool from stopping the navigator before a continuous
    // zoom. Modifiers are passed as 0, so the wheel zooms here even while Ctrl is held.
    OnWheel({0, 0}, GetPointerImagePoint(false, false).value_or(qixPointF{0, 0}), delta, 0, true);
  } else {
    PanTowards(panePoint);
  }
}

qixPointF qixvToolPan::Velocity(const qixPoint& offset, float angle, bool invert)
{
  // Offsets of up to 2 pixels round to 0 and form a rest zone around the anchor: 2 / 5 gives 0, 3
  // / 5 gives 1 and -13 / 5 gives -3.
  float vx = static_cast<float>(std::lround(offset.x / 5.0));
  float vy = static_cast<float>(std::lround(offset.y / 5.0));
  if (invert) {
    vx = -vx;
    vy = -vy;
  }
  const qixPointF turned = RotatePoint({vx, vy}, {0.0f, 0.0f}, angle);
  // Whole numbers stay whole at the right angles (cos 90 is not exactly 0).
  return {std::abs(turned.x) < 1e-4f ? 0.0f : turned.x, std::abs(turned.y) < 1e-4f ? 0.0f : turned.y};
}

void qixvToolPan::PanTowards(const qixPoint& panePoint)
{
  qixvNavigator* navigator = Navigator();
  if (navigator == nullptr || navigator->IsLocked())
    return;
  const bool invert = m_invertJoystick ? m_invertJoystick() : false;
  const qixPointF velocity =
      Velocity({panePoint.x - m_anchor.x, panePoint.y - m_anchor.y}, navigator->GetPosition().angle, invert);
  // SetPanVelocity tells the synchroniser and the listener and drops any
  // pending destination.
  navigator->SetPanVelocity(velocity, {0.0f, 0.0f});
}
