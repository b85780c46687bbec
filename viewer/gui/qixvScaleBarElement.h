#pragma once
// The scale bar over an image pane: an element of the pane's UI document
// whose look comes from gui/scalebar.rcss. The scene renderer gives it a
// width in pixels and a label ("250 µm") every frame (SetLength) and, for
// the off-screen tiles of an export, an offset (SetPosition). The user can
// drag the bar anywhere inside the pane; released, it glides home in eight
// frames. A right click opens its menu (the three looks and "hide").
//
// qixvScaleBarElement owns the element, the drag and glide and the menu;
// qixvBlockScaleBar (a solid block with the label on it) and
// qixvTickedScaleBar (viewer/gui/qixvTickedScaleBar.h: a ruler with six
// ticks, white or black) only build the element and fill in text and width.
// CreateScaleBar picks the look by its style word.
//
// The element's id is the bar's address ("%p"); the bar finds it under its
// parent each time and holds no element pointer, so a pane document that
// drops its elements leaves the bar able to build a new one.
//
// The pane's toolbar and tab strip cover its left and top edges (the
// document's insets): home, drags and glides keep to the rest of the pane.
//
// Units: the home offset is in dp (pixels at UI scale 1); dp(v) is the
// render interface's whole pixels for v dp (rounded up). Pointer positions
// are pixels of the UI context.
//
// Main thread only.
#include "foundation/qixGeometry.h"
#include "foundation/qixString.h"
#include "rocket/Core/EventListener.h"
#include "viewer/documents/qixvImageDocumentParts.h"
#include "viewer/documents/qixvMenuListener.h"
#include "viewer/gui/qixvEventBinding.h"
#include "viewer/gui/qixvMenu.h"

#include <cstdint>
#include <memory>

namespace Rocket::Core {
class Element;
class Event;
}  // namespace Rocket::Core
class qixSettingsManager;
class qixvScaleBarElement;

// Told when the user starts and ends dragging a bar (the view, which ends
// a drag the pointer left unfinished at its next mouse press). The end may
// come from the bar's destructor: the listener calls none of the bar's
// virtual operations there.
class qixvScaleBarDragListener {
 public:
  virtual ~qixvScaleBarDragListener() = default;
  virtual void OnScaleBarDragStart(qixvScaleBarElement& bar) = 0;
  virtual void OnScaleBarDragEnd(qixvScaleBarElement& bar) = 0;
};

// The view's record of the bar being dragged. EndStaleDrag, on a mouse
// press, finishes a drag whose release never arrived (the release fell
// outside the window): the bar glides home from where it was left.
class qixvScaleBarDragRecord final : public qixvScaleBarDragListener {
 public:
  void OnScaleBarDragStart(qixvScaleBarElement& bar) override { m_dragged = &bar; }
  void OnScaleBarDragEnd(qixvScaleBarElement& bar) override
  {
    if (m_dragged == &bar) m_dragged = nullptr;
  }
  void EndStaleDrag();
  qixvScaleBarElement* GetDragged() const { return m_dragged; }

 private:
  qixvScaleBarElement* m_dragged = nullptr;
};

// The bar's right-click menu: "styleblock", "stylewhiteticked",
// "styleblackticked" (the one of the shown look ticked), a divider and
// "hidescalebar" (key B). Made once.
class qixvScaleBarMenu final : public qixvMenu {
 public:
  explicit qixvScaleBarMenu(qixvMenuListener* listener) : qixvMenu(listener) {}
  void BuildItems() override;
  // The look shown ("block", "white", "black"), written before showing.
  void SetStyleName(const qixString& style) { m_style = style; }
  const qixString& GetStyleName() const { return m_style; }

 private:
  qixString m_style;
  bool m_built = false;
};

class qixvScaleBarElement : public qixvScaleBar, public qixvMenuListener, public Rocket::Core::EventListener {
 public:
  static constexpr std::int32_t kGlideSteps = 8;

  // Ends a drag in progress at the listener, removes the bindings and the
  // element.
  ~qixvScaleBarElement() override;
  qixvScaleBarElement(const qixvScaleBarElement&) = delete;
  qixvScaleBarElement& operator=(const qixvScaleBarElement&) = delete;

  // ---- Per frame -------------------------------------------------------------
  // Builds the element when missing (with its events and menu), sets the
  // width (pixels) and label when changed, and places the bar: at home 10
  // dp from the parent's left and 42 dp above its bottom, or on its way
  // home after a drag, or nowhere new while it is dragged.
  void Update(std::int32_t width, const qixString& text);
  // Moves the bar by the point (an export tile's offset); builds a missing
  // element with only its "click" binding.
  void Offset(const qixPoint& point);

  // qixvSceneScaleBar / qixvScaleBar
  void SetLength(std::int32_t width, const qixString& text) override { Update(width, text); }
  void SetPosition(std::int32_t x, std::int32_t y) override { Offset({x, y}); }
  void SetDocument(qixvImageDocument* document) override { m_document = document; }

  // Rocket::Core::EventListener: the bar's own "click", "dragstart",
  // "drag" and "dragend".
  void ProcessEvent(Rocket::Core::Event& event) override;
  // qixvMenuListener: with a settings manager, "style..." writes setting 1
  // ("block", "whiteticked", "blackticked") and "hidescalebar" clears
  // setting 0; the owner replaces or drops the bar on its next frame.
  void OnMenuItem(qixvMenu* menu, const qixString& id, std::int32_t button, Rocket::Core::Element* target,
                  Rocket::Core::Element* current) override;

  // Finishes a drag whose release was lost: the listener hears the end
  // when one was in progress, and the bar glides home from where it was.
  void AbandonDrag();

  // The look's name: "block", "white" or "black".
  qixString GetStyleName() const override = 0;
  // Home offset in dp from the parent's bottom left: (10, 42).
  virtual qixPoint GetHomeOffset() const { return {10, 42}; }

  // ---- State, for the owner and the tests ------------------------------------
  // The bar's element, or null before the first Update.
  Rocket::Core::Element* GetElement() const;
  const qixString& GetElementId() const { return m_id; }
  bool IsDragging() const { return m_dragging; }
  std::int32_t GetGlideCountdown() const { return m_glideCountdown; }
  qixvScaleBarMenu& GetMenu() { return m_menu; }
  std::int32_t GetWidth() const { return m_width; }
  const qixString& GetText() const { return m_text; }

 protected:
  // parent: the pane's element (one reference held); settings and
  // listener (borrowed) may be null (an export's bar).
  qixvScaleBarElement(Rocket::Core::Element* parent, qixSettingsManager* settings,
                      qixvScaleBarDragListener* listener);

  // Builds the bar's element with the id under the parent.
  virtual void CreateElement(Rocket::Core::Element* parent, const qixString& id) = 0;
  virtual void SetText(Rocket::Core::Element* element, const qixString& text) = 0;
  // width: pixels.
  virtual void SetWidth(Rocket::Core::Element* element, std::int32_t width) = 0;
  // Every frame, after the text and width: parts placed from the last
  // layout. Nothing by default.
  virtual void OnFrame(Rocket::Core::Element* /*element*/) {}

  // Whole pixels for a length in dp at the parent's context.
  std::int32_t Dp(float value) const;

 private:
  // The element, built with its bindings and menu when missing; isNew is
  // set when it was built now.
  Rocket::Core::Element* EnsureElement(bool withDrag, bool& isNew);
  // The document's left and top insets (the toolbar and the tab strip
  // over the pane), in pixels; none without a document.
  qixPoint Insets() const;
  // The parent's rectangle in context pixels, less the insets: the part of
  // the pane the bar lives in.
  qixRect ParentRect() const;
  void Place(Rocket::Core::Element* element);

  Rocket::Core::Element* m_parent;
  qixvScaleBarDragListener* m_listener;
  qixSettingsManager* m_settings;
  qixvImageDocument* m_document = nullptr;
  qixString m_id;
  std::int32_t m_width = 0;
  qixString m_text;
  qixvEventBindingList m_bindings;
  qixvScaleBarMenu m_menu;
  bool m_menuMade = false;
  qixPoint m_position;
  qixPoint m_grab;
  qixPoint m_drop;
  bool m_dragging = false;
  std::int32_t m_glideCountdown = 0;
};

// The solid block with its label on it: a "div" of class "scalebar"
// holding the span "scalebartext".
class qixvBlockScaleBar final : public qixvScaleBarElement {
 public:
  qixvBlockScaleBar(Rocket::Core::Element* parent, qixSettingsManager* settings,
                    qixvScaleBarDragListener* listener)
      : qixvScaleBarElement(parent, settings, listener)
  {
  }
  ~qixvBlockScaleBar() override = default;
  qixvBlockScaleBar(const qixvBlockScaleBar&) = delete;
  qixvBlockScaleBar& operator=(const qixvBlockScaleBar&) = delete;
  qixString GetStyleName() const override { return "block"; }

 protected:
  void CreateElement(Rocket::Core::Element* parent, const qixString& id) override;
  void SetText(Rocket::Core::Element* element, const qixString& text) override;
  void SetWidth(Rocket::Core::Element* element, std::int32_t width) override;
};

// The bar of a style word: a white ticked bar when its first five
// characters are "white" (any case), a black one for "black", else a block
// bar. known is set false unless the word was one of those or exactly
// "block" (the owner then writes the bar's own style name back).
std::unique_ptr<qixvScaleBarElement> CreateScaleBar(const qixString& style, Rocket::Core::Element* parent,
                                                    qixSettingsManager* settings,
                                                    qixvScaleBarDragListener* listener, bool& known);
