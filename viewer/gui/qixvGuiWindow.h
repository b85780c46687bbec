#pragma once
// The base of every movable window of the viewer: a GUI document with the
// common frame (title, icon, close button, size handles, collapsible panels
// whose state is remembered) and a settings section of its own,
// "windows\<name>", in which it keeps whether it was open ("visible"), its
// panels' states ("<panel id>.expanded") and its geometry ("left", "top",
// "width", "height", in dp).
//
// Document conventions (the window reads these names, it does not create
// them, but for the panel arrows; gui/windowframe.rml is the template):
//   "content"      the content area               (required)
//   "head", "title_bar"  the frame above the content (required)
//   "title"        receives the document's title   (optional)
//   "icon"         the window icon (SetIcon; a double click closes)
//   "closeWindow"  the close button                (optional)
//   handle elements of class "windowHandle" with ids "size" followed by the
//   edge letters ("sizeb", "sizebr", "sizel", "sizer", "sizet", ...); the
//   drags of every handle element of the document are followed;
//   "cpanel" elements with descendants "cpaneltitle" (clickable) and
//   "cpanelcontents" (collapses); attributes "expanded" (open at first) and
//   "nosavestate" (not stored); the title carries the pseudo-class
//   "expanded" while open and ignores clicks with "nothing"; an element of
//   class "cpanelarrow" is made as the title's first child when it has none;
//   every "input" reports "change" to the window.
// A document without "content", "head" or "title_bar" is refused at load
// with qixViewException 6 (the path and the missing id), as a missing file.
//
// A derived window supplies GetName, builds its content in BuildContent,
// binds its own elements with AddEventListener and handles their events in
// its ProcessEvent, calling this class's ProcessEvent for the rest.
//
// Geometry (qixvGuiWindowGeometry.cpp) works in pixels of the view and in
// density-independent units (dp, pixels at UI scale 1), converted through
// the render interface of the document's context: pixels to dp divided by
// the UI scale, dp to pixels multiplied and rounded up. A window is
// resizable while "sizebr", or failing that "sizeb", is shown in it.
//
// Bindings are removed before the document is given up: destroying a
// window detaches all its listeners from its elements first. A window that
// rebuilds part of its document removes the bindings there first
// (RemoveBindingsWithin); should an element it listens to be destroyed
// with bindings left, the detach notice its destructor sends (OnDetach, the
// element holding no reference but a form control's own) makes the window
// forget them (OnElementReleased), so that no record ever points at a freed
// element; a panel is forgotten with its title.
// Main thread only.
#include "viewer/gui/qixvEventBinding.h"
#include "viewer/gui/qixvGuiDocument.h"

#include "foundation/qixVariant.h"

#include <cstdint>
#include <vector>

class qixvUiView;
namespace Rocket::Core {
class Element;
}

class qixvGuiWindow : public qixvGuiDocument {
 public:
  // The view is borrowed (may be null in tests); only addressable windows
  // are found by the window set's show-by-name.
  qixvGuiWindow(qixvUiView* view, qixSettingsManager& settings, qixLanguageManager& languages, bool addressable);
  ~qixvGuiWindow() override;

  // The frame's events: a click on "closeWindow" hides and stores; a left
  // click (button 0) on a panel title toggles that panel unless the title
  // carries "nothing"; a double click on "icon" hides and stores; every
  // event whose target is a handle element goes to OnHandleDrag. Nothing is
  // stopped.
  void ProcessEvent(Rocket::Core::Event& event) override;
  // A registration of the window ended. When it ended because the element
  // is being destroyed, OnElementReleased; a removal (RemoveEventListener,
  // through a binding or not) changes nothing here.
  void OnDetach(Rocket::Core::Element* element) override;
  // Loads the document (qixvGuiDocument::Load), checks the frame's
  // elements, fills "title", takes "content", then BuildContent,
  // MeasureFrame, RestoreGeometry, BindFrameEvents, and shows the window
  // when "visible" was stored true (hides it otherwise), without storing.
  // Whatever these steps throw leaves the window without document, its
  // document unloaded.
  void Load(Rocket::Core::Context* context) override;
  // The document's show (qixvGuiDocument::Show); with store, writes the
  // resulting state to "visible". A toggle of a window that is open but
  // lies under another window (one restored open at start, then covered
  // by the browser) brings it to the front instead of hiding it unseen.
  void Show(int mode, bool store, bool modal) override;
  // Whether a visible window document ("window" body) drawn after this one
  // overlaps it.
  bool IsCoveredByAnotherWindow() const;
  // Applies the stored position and size (this and the size only when
  // resizable), read as whole dp, clamped so that the window lies inside
  // the context with 16 pixels to spare at the right and bottom and not
  // above or left of 0; missing values keep the document's own. Then
  // FitContent.
  void RestoreGeometry() override;

  // The frame height in pixels: the border boxes of "head" and
  // "title_bar" and the content's "padding-top" and "padding-bottom"
  // numbers taken as dp.
  virtual void MeasureFrame();
  // Lays the document out, then gives the content the document's content
  // height less the frame height (or, in automatic height, the document
  // the height "auto").
  virtual void FitContent();
  // The derived window's content; nothing here.
  virtual void BuildContent();
  // "windows\" followed by the name.
  virtual qixString GetSettingsSection() const;

  // The value stored under the key in the window's section, or the default.
  qixVariant GetSetting(const qixString& key, const qixVariant& defaultValue) const;
  void SetSetting(const qixString& key, const qixVariant& value);
  // Writes the value only when the stored one differs (or cannot be read):
  // each write is a transaction of its own on the disk, a read is not.
  void SetSettingIfChanged(const qixString& key, const qixVariant& value);

  // Binds the window as listener of the element's event, recorded in the
  // window bindings. Throws qixViewException 8 for a null element.
  void AddEventListener(Rocket::Core::Element* element, const qixString& event, bool capture);
  // The same in the bubbling phase, recorded in the frame bindings.
  void AddFrameEventListener(Rocket::Core::Element* element, const qixString& event);
  // (Re)binds the frame: the close button and icon (only when the close
  // button is shown), the document's "click" and drag events, the panels
  // (stored or initial state applied, arrows added, titles bound) and
  // every input's "change". Each call replaces what the previous one made.
  void BindFrameEvents();
  // Sets the title's pseudo-class "expanded", shows or hides the contents
  // and, for a panel with an id and without "nosavestate", stores the state.
  void SetPanelExpanded(Rocket::Core::Element* panel, bool expanded);
  // The class names of "icon" (the style sheet draws the icon of the
  // class); nothing when the document has no "icon".
  void SetIcon(const qixString& classNames);

  // A drag event of a handle: notes the handle; a bottom or top handle's
  // drag fits the content whenever y changed (resizable windows); the end
  // of a drag fits the content and stores the position (and, resizable,
  // the size) in dp.
  void OnHandleDrag(Rocket::Core::Event& event);
  // Centres the window in the context (pixels; nothing is stored).
  void ApplyPosition();
  // Automatic height for good: the document's height follows its content
  // and the top and bottom size handles are removed.
  void AutoSizeHeight();
  // Whether "sizebr", or failing that "sizeb", is shown in the window.
  bool IsResizable() const;
  // Before a window removes part of its document (to rebuild it): removes
  // every binding of the window (window, frame and drag bindings) whose
  // element is the element or lies below it, and forgets the panels there.
  // Call BindFrameEvents again once the new content is in place. The frame
  // ("content", "head", "title_bar") itself stays.
  void RemoveBindingsWithin(Rocket::Core::Element* element);

  qixvUiView* GetView() const { return m_view; }
  bool IsAddressable() const { return m_addressable; }
  bool IsAutoHeight() const { return m_autoHeight; }
  Rocket::Core::Element* GetContent() const { return m_content; }
  float GetFrameHeight() const { return m_frameHeight; }
  const qixString& GetDragHandle() const { return m_dragHandle; }
  const std::vector<Rocket::Core::Element*>& GetPanels() const { return m_panels; }

  // Conversions through the context's render interface (the installed one
  // without a context; the UI scale alone without either).
  float PixelsToDp(float pixels) const;
  std::int32_t DpToPixels(float dp) const;

 protected:
  qixvEventBindingList& GetWindowBindings() { return m_windowBindings; }
  // The element is being destroyed: forgets every binding record and panel
  // that points at it, without calling into it. A window with element
  // pointers of its own forgets them too and calls this one.
  virtual void OnElementReleased(Rocket::Core::Element* element);
  // A stored value as a whole number, cut toward zero; the default when
  // nothing or something unreadable is stored.
  std::int32_t GetIntSetting(const qixString& key, std::int32_t defaultValue) const;

 private:
  qixvUiView* m_view;
  Rocket::Core::Element* m_content = nullptr;
  bool m_autoHeight = false;
  std::int32_t m_dragX = 0;
  std::int32_t m_dragY = 0;
  qixString m_dragHandle;
  qixvEventBindingList m_windowBindings;
  qixvEventBindingList m_frameBindings;
  qixvEventBindingList m_dragBindings;
  std::vector<Rocket::Core::Element*> m_panels;
  // The title of each panel (null for none), at the panel's index.
  std::vector<Rocket::Core::Element*> m_panelTitles;
  float m_frameHeight = 0;
  bool m_addressable;
};

// Helpers of the window code, shared with the derived windows.
namespace qixvGui {
// The first element below `root` (root excluded), breadth-first, with the
// id; null when none.
Rocket::Core::Element* FindDescendantById(Rocket::Core::Element* root, const qixString& id);
// Every element below `root` with the tag, breadth-first (level by level,
// each level in document order).
std::vector<Rocket::Core::Element*> DescendantsByTag(Rocket::Core::Element* root, const qixString& tag);
// Whether the element shows when its window shows: neither it nor an
// ancestor below its document has "display: none", and the nearest of them
// that declares "visibility" declares "visible" (the document's own hidden
// state does not count).
bool IsShownInWindow(Rocket::Core::Element* element);
// A length as a property value, "<number><unit>" ("12.5px", "300dp").
qixString Length(float value, const char* unit);
// A float cut toward zero to a 32-bit integer (NaN gives 0, the range is
// kept).
std::int32_t Truncate(float value);
// The border width of an element's widest line: an inline element has one
// box per line, of which only the first carries the left padding and
// border and only the last the right ones.
float WidestLine(const Rocket::Core::Element& element);
// The number of an element's property as its style gives it (whatever its
// unit); 0 when the property has no value.
float PropertyNumber(Rocket::Core::Element* element, const qixString& name);
}  // namespace qixvGui
