#pragma once
// qixvToolPan: the joystick pan that the pointer tool starts with the middle
// button. An overlay ("pan.rml") covers the view with "panBG" and marks the
// anchor with "panCenter"; while the tool is current the view pans towards
// the pointer as seen from the anchor, faster the farther it is. A click on
// the overlay or the end of a middle drag goes back to the previous tool.
//
// Without a GUI context (the manager's uiContext) the overlay is not shown
// and only the motion is driven (PanTowards). Main thread only.
#include "viewer/annotationtools/qixvTool.h"
#include "viewer/gui/qixvEventBinding.h"

#include "rocket/Core/EventListener.h"

#include <functional>

namespace Rocket::Core {
class ElementDocument;
class Event;
}

class qixvToolPanConstructParams final : public qixvToolConstructParams {
 public:
  explicit qixvToolPanConstructParams(const qixPoint& anchor_) : anchor(anchor_) {}
  qixPoint anchor;
};

class qixvToolPan final : public qixvTool, public Rocket::Core::EventListener {
 public:
  // invertJoystick answers the setting "navigation" / "invertjoystick" (off
  // when empty).
  qixvToolPan(qixvToolManager& manager, std::function<bool()> invertJoystick);
  ~qixvToolPan() override;

  void Activate(std::int32_t reserved, qixvToolConstructParams* params) override;
  void Deactivate(std::int32_t reserved) override;
  void Reactivate(qixvToolConstructParams* params) override { Activate(0, params); }
  std::int32_t GetToolId() const override { return qixvToolPanId; }
  std::int32_t GetCursor() const override { return 2; }
  bool OverridesCursor() const override { return true; }
  // Forwarded to the pointer tool.
  void OnWheel(const qixPoint& panePoint, const qixPointF& imagePoint, std::int32_t wheelDelta,
               std::int32_t modifiers, bool anchored) override;
  void OnDragEnd(const qixvPointerEvent& event) override;

  // The overlay's "click", "mousemove" and "mousescroll".
  void ProcessEvent(Rocket::Core::Event& event) override;

  // Sets the navigator's pan velocity for the pointer at the pane point:
  // (pointer - anchor) / 5 per axis, rounded half away from zero, negated
  // when inverted, turned by the view angle. Nothing without a navigator or
  // while it is locked.
  void PanTowards(const qixPoint& panePoint);
  // The velocity PanTowards sets for a pointer offset and view angle.
  static qixPointF Velocity(const qixPoint& offset, float angle, bool invert);

  const qixPoint& GetAnchor() const { return m_anchor; }
  Rocket::Core::ElementDocument* GetOverlay() const { return m_overlay; }

 private:
  class qixvNavigator* Navigator() const;
  void LoadOverlay();

  qixPoint m_anchor;
  Rocket::Core::ElementDocument* m_overlay = nullptr;
  qixvEventBindingList m_bindings;
  std::function<bool()> m_invertJoystick;
};
