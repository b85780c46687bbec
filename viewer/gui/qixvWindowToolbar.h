#pragma once
// qixvWindowToolbar: the base of every strip of buttons (the main toolbar
// of a window and the toolbars of the browser, the count tracker, the
// annotation list and the TMA window). It keeps a table of buttons by id
// (ids compared without case), creates their elements in a document or
// adopts the elements that the document's markup already holds, listens to
// their mouse events and offers the states all toolbars share: enabled,
// shown, selected and the choice among a button's icon variants. What a
// button does is the derived toolbar's ProcessEvent.
//
// Markup contract with the toolbars' style sheets: the strip "toolbar", the
// classes "toolbarButton", "toolbarButtonIcon" (followed by the variant's
// icon class, with "Disabled" appended while disabled),
// "toolbarwidgettext", "selected" and the pseudo-class "disabled". A
// button's "tooltip" attribute is shown by the GUI as its tooltip.
//
// Ownership: the toolbar owns its table and bindings; the elements belong
// to their document, which must outlive the toolbar (the destructor
// removes the bindings and no element). Main thread only.
#include "foundation/qixMap.h"
#include "rocket/Core/EventListener.h"
#include "viewer/gui/qixvEventBinding.h"

#include <cstdint>
#include <vector>

class qixvUiView;

struct qixvToolbarButtonVariant {
  qixString tooltip;    // a translation key such as "[BrowseOpenFile]"
  qixString iconClass;  // a class of the style sheets such as "systemOpen"
};

struct qixvToolbarButton {
  Rocket::Core::Element* element = nullptr;  // borrowed from the document
  std::int32_t width = 0;                    // nominal width; 28 for ordinary buttons
  bool enabled = true;
  std::int32_t iconIndex = 0;
  bool visible = true;
  bool selected = false;
  std::vector<qixvToolbarButtonVariant> variants;
};

class qixvWindowToolbar : public Rocket::Core::EventListener {
 public:
  // The view is borrowed (may be null in tests).
  explicit qixvWindowToolbar(qixvUiView* view);
  ~qixvWindowToolbar() override;
  qixvWindowToolbar(const qixvWindowToolbar&) = delete;
  qixvWindowToolbar& operator=(const qixvWindowToolbar&) = delete;

  void ProcessEvent(Rocket::Core::Event& event) override = 0;
  void OnAttach(Rocket::Core::Element*) override {}
  void OnDetach(Rocket::Core::Element*) override {}
  // A "div" with the id "toolbar" appended to the parent. Throws
  // qixViewException 8 for a null parent.
  virtual void Create(Rocket::Core::Element* parent);
  // Derived toolbars refresh their buttons' states (each frame, or when
  // their document changes).
  virtual void UpdateButtons() = 0;
  // An extra class of every button this toolbar creates; none here.
  virtual qixString GetButtonClass() const { return {}; }

  // A button: an element with the id in the parent's subtree is adopted as
  // it is, else a "div" with the first variant's tooltip and an icon child
  // is appended; the toolbar hears "click", "dblclick", "mouseover" and
  // "mouseout". A known id is only shown again (result false). Throws
  // qixViewException 8 for a null parent or no variant.
  bool AddButton(Rocket::Core::Element* parent, const qixString& id, std::int32_t width,
                 const std::vector<qixvToolbarButtonVariant>& variants);
  // A button that shows a short text in its "toolbarwidgettext" child (an
  // icon child only for a non-empty icon class, no tooltip), 28 wide,
  // hearing "click" and "dblclick". True only when the element was made.
  bool AddWidgetButton(Rocket::Core::Element* parent, const qixString& id,
                       const std::vector<qixvToolbarButtonVariant>& variants);
  // The state setters do nothing when the state does not change.
  void SetButtonEnabled(qixvToolbarButton& button, bool enabled);
  // True when the state changed.
  bool SetButtonVisible(qixvToolbarButton& button, bool visible);
  void SetButtonIcon(qixvToolbarButton& button, std::int32_t index);
  // Unknown ids are ignored.
  void SetButtonSelected(const qixString& id, bool selected);
  void SetButtonSelected(qixvToolbarButton& button, bool selected);

  // The button of the id, or null.
  qixvToolbarButton* FindButton(const qixString& id);
  // The shown, enabled button a "click" event is for (its current
  // element's id), or null for any other event or button.
  qixvToolbarButton* ClickedButton(Rocket::Core::Event& event, qixString& id);
  qixObjectMap<qixvToolbarButton>& GetButtons() { return m_buttons; }
  Rocket::Core::Element* GetToolbarElement() const { return m_toolbarElement; }
  qixvUiView* GetView() const { return m_view; }
  std::int32_t GetTotalWidth() const { return m_totalWidth; }
  void AddTotalWidth(std::int32_t width) { m_totalWidth += width; }
  const qixvEventBindingList& GetBindings() const { return m_bindings; }

 protected:
  qixvEventBindingList& GetBindingList() { return m_bindings; }

 private:
  // A new record for the id with a copy of the variants, and the element
  // with that id in the parent's subtree (the parent included), or null.
  qixvToolbarButton& Register(Rocket::Core::Element* parent, const qixString& id,
                              const std::vector<qixvToolbarButtonVariant>& variants);
  Rocket::Core::Element* MakeButtonElement(Rocket::Core::Element* parent, const qixString& id,
                                           const qixString& iconClass);

  qixvUiView* m_view;
  Rocket::Core::Element* m_toolbarElement = nullptr;
  std::int32_t m_totalWidth = 4;
  qixObjectMap<qixvToolbarButton> m_buttons;
  qixvEventBindingList m_bindings;
};
