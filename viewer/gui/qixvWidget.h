#pragma once
// qixvWidget: the base of the on-view widgets, the small button groups that
// float at the right edge of an image pane (lens, history, focus, joystick,
// view and grid), and qixvWidgetMenu, the right-click menu every widget has.
//
// A widget is a "div" of class "widget" hung into the pane's image area by
// Attach; the widget set (qixvWidgetSet) places it with Place and shows or
// hides it with SetVisible, one slide step per frame. Concrete widgets build
// their children with AddElement, bind events with Listen, and pass every
// event on to qixvWidget::ProcessEvent, which opens the menu on a right
// click, gives the keyboard focus back to the view on a mouse-up and keeps
// the hovered flag the document's overlay question reads.
//
// Units: sizes and positions are dp (the GUI's pixels times the UI scale,
// rounded up).
//
// Ownership: the root element is a child of the parent element and the
// widget holds one reference on it; the destructor removes every binding
// the widget made, takes the root out of its parent (when it still has one)
// and drops the reference. Main thread only.
#include "foundation/qixGeometry.h"
#include "foundation/qixSettingsManager.h"
#include "rocket/Core/EventListener.h"
#include "viewer/documents/qixvMenuListener.h"
#include "viewer/gui/qixvEventBinding.h"
#include "viewer/gui/qixvMenu.h"

#include <cstdint>
#include <vector>

namespace Rocket::Core {
class Element;
class Event;
}  // namespace Rocket::Core

// The menu of one widget: the widget's own entries, then "hidewidget" and
// "hideallwidgets" (key "T"). Entries are made once, at the first showing.
class qixvWidgetMenu final : public qixvMenu {
 public:
  explicit qixvWidgetMenu(qixvMenuListener* listener) : qixvMenu(listener) {}

  void SetWidget(const qixString& name, std::vector<qixvMenuItem> ownItems, bool withHideItems);
  void BuildItems() override;
  bool IsBuilt() const { return m_built; }

 private:
  bool m_built = false;
  qixString m_name;
  std::vector<qixvMenuItem> m_ownItems;
  bool m_withHideItems = false;
};

class qixvWidget : public Rocket::Core::EventListener, public qixvMenuListener {
 public:
  // Setting ids the base reads.
  static constexpr int kShowWidgets = 53;
  // Slide steps: 0 fully in, 8 fully out.
  static constexpr std::int32_t kOut = 8;

  // The settings are borrowed (null: every setting reads as its fallback
  // and nothing is written).
  explicit qixvWidget(qixSettingsManager* settings);
  ~qixvWidget() override;
  qixvWidget(const qixvWidget&) = delete;
  qixvWidget& operator=(const qixvWidget&) = delete;

  // ---- Rocket::Core::EventListener ----------------------------------------
  // Right click ("click" with button 1) opens the menu; otherwise a
  // "mouseup" gives the focus to the root's parent (while focus on mouse-up
  // is set); "mouseover" and "mouseout" on the root set and clear hovered.
  void ProcessEvent(Rocket::Core::Event& event) override;
  void OnAttach(Rocket::Core::Element*) override {}
  void OnDetach(Rocket::Core::Element*) override {}

  // ---- What each widget answers -------------------------------------------
  virtual qixSize GetSize() const = 0;  // dp
  virtual void Update() = 0;
  virtual qixString GetName() const = 0;
  virtual bool IsAvailable() = 0;
  // The setting that shows the widget; negative for none.
  virtual int GetSettingId() const = 0;
  virtual void SetVisible(bool visible);
  virtual void Build() = 0;
  virtual std::vector<qixvMenuItem> GetMenuItems() { return {}; }
  virtual void PrepareMenu(qixvWidgetMenu& /*menu*/) {}
  // A chosen entry of the widget's own.
  virtual void Hide(const qixString& /*itemId*/) {}

  // ---- qixvMenuListener -----------------------------------------------------
  // "hidewidget" clears the widget's setting, "hideallwidgets" setting 53,
  // anything else goes to Hide.
  void OnMenuItem(qixvMenu* menu, const qixString& id, std::int32_t button, Rocket::Core::Element* target,
                  Rocket::Core::Element* current) override;

  // ---- Frame ------------------------------------------------------------------
  // Builds the root into the parent (display by visible) and the menu in
  // the parent's context, then Build. Throws qixViewException 8 for a null
  // parent.
  void Attach(Rocket::Core::Element* parent, bool visible);
  // Right and top in dp; the effective right is right - 10 x slide step,
  // the height shrinks by an eighth per step. Writes only on a change.
  void Place(std::int32_t right, std::int32_t top);
  void ShowMenu();

  // ---- State ------------------------------------------------------------------
  Rocket::Core::Element* GetRoot() const { return m_root; }
  qixvWidgetMenu& GetMenu() { return m_menu; }
  bool IsVisible() const { return m_visible; }
  // The mouse is over the root or one of its children. The flag kept from
  // the root's own "mouseover" and "mouseout" misses a pointer that enters
  // straight onto a child, so the context's hover chain decides when the
  // root is in a context.
  bool IsHovered() const;
  bool IsActive() const { return m_active; }
  void SetActive(bool active) { m_active = active; }
  std::int32_t GetSlideStep() const { return m_slideStep; }
  void SetSlideStep(std::int32_t step) { m_slideStep = step; }
  qixPoint GetPlaced() const { return {m_placedRight, m_placedTop}; }
  // The height at the current slide step (dp): whole((1 - step / 8) x h).
  std::int32_t GetSlidHeight() const;

  // The setting as a bool, or the fallback when it cannot be read.
  bool ReadBool(int id, bool fallback) const;
  void WriteBool(int id, bool value);
  qixSettingsManager* GetSettings() const { return m_settings; }

 protected:
  // A child of the tag at (left, top) dp with "display" "block", appended
  // to the parent (the root when null); borrowed from its parent.
  Rocket::Core::Element* AddElement(const qixString& tag, const qixPoint& position,
                                    Rocket::Core::Element* parent = nullptr);
  // Binds the event of the element (the root when null) to the widget.
  void Listen(const qixString& event, Rocket::Core::Element* element = nullptr, bool capture = false);
  // dp to pixels of the root's context.
  std::int32_t DpToPixels(float dp) const;
  // The root's parent is given the keyboard focus.
  void FocusParent();
  void SetFocusOnMouseUp(bool on) { m_focusOnMouseUp = on; }
  bool GetFocusOnMouseUp() const { return m_focusOnMouseUp; }

 private:
  Rocket::Core::Element* m_root = nullptr;
  qixSettingsManager* m_settings;
  qixvWidgetMenu m_menu;
  bool m_focusOnMouseUp = true;
  bool m_active = false;
  qixvEventBindingList m_bindings;
  bool m_visible = false;
  std::int32_t m_placedRight = 0;
  std::int32_t m_placedTop = 0;
  std::int32_t m_slideStep = kOut;
  bool m_hovered = false;
};

// A number in dp as a property value ("12dp").
qixString DpText(double dp);
// Event parameters with their fallbacks.
std::int32_t EventButton(Rocket::Core::Event& event);
