#pragma once
// qixvToolAnnotation: draws one new annotation of a kind ("pointer",
// "freehand", "freehandline", "circle", "rectangle", "ruler", "pin") on the
// image under the pointer, by dragging or click by click with a rubber band.
// Freehand shapes end with a double click, Return or the drawing menu's
// "finishdrawing". A finished shape goes to the image document; a sticky
// tool then begins the next one (a pin follows the pointer at once), else
// the view returns to the pointer tool. With nothing being drawn the events
// go on to the pointer tool.
//
// The state being drawn is the manager's current state. Main thread only.
#include "foundation/qixColor.h"
#include "viewer/annotationtools/qixvTool.h"
#include "viewer/documents/qixvMenuListener.h"

#include <functional>
#include <memory>

class qixAnnotation;
struct qixAnnotationTransform;
class qixvAnnotation;
class qixvState;

class qixvDrawingMenu;

class qixvToolAnnotation final : public qixvTool, public qixvMenuListener {
 public:
  // showAnnotations turns the setting "annotations" / "show" on (may be
  // empty).
  qixvToolAnnotation(qixvToolManager& manager, std::function<void()> showAnnotations);
  ~qixvToolAnnotation() override;

  void Activate(std::int32_t reserved, qixvToolConstructParams* params) override;
  void Deactivate(std::int32_t reserved) override;
  void Reactivate(qixvToolConstructParams* params) override { Activate(0, params); }
  std::int32_t GetToolId() const override { return qixvToolAnnotationId; }

  void OnWheel(const qixPoint& panePoint, const qixPointF& imagePoint, std::int32_t wheelDelta,
               std::int32_t modifiers, bool anchored) override;
  void OnMouseMove(const qixvPointerEvent& event) override;
  void OnMouseDown(const qixvPointerEvent& event) override;
  void OnMouseUp(const qixvPointerEvent& event) override;
  void OnClick(const qixvPointerEvent& event) override;
  void OnDoubleClick(const qixvPointerEvent& event) override;
  void OnDragStart(const qixvPointerEvent& event) override;
  void OnDrag(const qixvPointerEvent& event) override;
  void OnDragEnd(const qixvPointerEvent& event) override;
  void OnKeyDown(std::int32_t key, std::int32_t modifiers) override;
  void OnKeyUp(std::int32_t key, std::int32_t modifiers) override;

  // The drawing menu's items: "finishdrawing", "canceldrawing",
  // "undodrawing" (ignored without a current state).
  void OnMenuItem(const qixString& id);
  void OnMenuItem(qixvMenu* menu, const qixString& id, std::int32_t button, Rocket::Core::Element* target,
                  Rocket::Core::Element* current) override;
  // The drawing menu closed: a freehand being drawn goes on click by click.
  void OnMenuClosed() override;
  // The drawing menu, once the tool was activated with a GUI context.
  qixvDrawingMenu* GetDrawingMenu() const { return m_menuAttached ? m_menu.get() : nullptr; }

  // A new viewer annotation of the kind with the transform, or null for an
  // unknown kind.
  std::unique_ptr<qixvAnnotation> CreateAnnotation(const qixAnnotationTransform& transform) const;
  // Kind "pin": begins a pin that follows the pointer. Other kinds: drops a
  // current state that was never stored.
  void PrepareIconPlacement();
  // The image document stored a newly drawn state: a sticky pin tool begins
  // the next pin (in place of any begun before).
  void RepeatIconPlacement(const qixvState* finished);
  // Commits the current state; then the next pin (sticky) or the pointer
  // tool.
  void FinishAnnotation();

  const qixString& GetKind() const { return m_kind; }
  bool IsDragging() const { return m_dragging; }
  // Whether the drawing menu shows the freehand items, and whether they
  // are built (cleared when the freehand flag changes).
  bool IsFreehandMenu() const { return m_freehandMenu; }
  bool IsMenuBuilt() const { return m_menuBuilt; }
  void SetMenuBuilt() { m_menuBuilt = true; }

  // The colour new line shapes are drawn in (the details window's choice).
  qixColor drawingColour = qixColor(0.0f, 1.0f, 0.0f);
  // Shows the drawing menu at a pane point instead of the tool's own menu
  // (may be empty). Called only while a shape is being drawn.
  std::function<void(const qixPoint& panePoint)> showMenu;
  // The details window's colour for new line shapes (empty: drawingColour)
  // and its wish to drop an open edit before a new shape starts (may be
  // empty).
  std::function<qixColor()> selectedColour;
  std::function<void()> cancelDetailsEdit;
  // The view's drawing tips: shows tip 1 to 3; whether the tip's flag is
  // set (may be empty: no tips).
  std::function<void(int tip)> showTip;
  std::function<bool(int tip)> isTipEnabled;

 private:
  qixvTool* PointerTool() const;
  qixvDocument* TargetDocument() const;
  class qixvNavigator* PointerNavigator() const;
  std::unique_ptr<qixvState> NewState(std::unique_ptr<qixvAnnotation> annotation, qixvDocument* target) const;
  qixAnnotation* CurrentAnnotation();
  bool IsFreehandKind() const;
  void BeginPin(bool movesWithPointer);
  void UndoLastVertex();
  void ShowAnnotations() const;
  qixColor LineColour() const { return selectedColour ? selectedColour() : drawingColour; }

  qixString m_kind;
  bool m_dragging = false;
  bool m_menuBuilt = false;
  bool m_freehandMenu = false;
  std::function<void()> m_showAnnotations;
  std::unique_ptr<qixvDrawingMenu> m_menu;
  bool m_menuAttached = false;
};
