#pragma once
// qixvToolAnnotationEdit: reshapes one annotation already on the image.
// Circles and rectangles are resized by their handles (with a resize cursor
// over each); freehand outlines and lines are edited vertex by vertex
// (hover, select by click, Ctrl, Shift or a screen-aligned box, drag the
// selection, insert by double click, Delete); arrows and rulers through
// their two end points. Everything else goes on to the pointer tool. The
// image document draws the hovered vertex, the shown selection and the box.
//
// The edited state belongs to its document; the tool watches it and lets
// go when it is destroyed. Main thread only.
#include "viewer/annotations/qixvState.h"
#include "viewer/annotationtools/qixvTool.h"

#include <functional>
#include <vector>

class qixAnnotation;
class qixvNavigator;

class qixvToolAnnotationEditConstructParams final : public qixvToolConstructParams {
 public:
  qixvToolAnnotationEditConstructParams(qixvDocument* document_, qixvState* state_)
      : document(document_), state(state_)
  {
  }
  qixvDocument* document;
  qixvState* state;
};

// The cursor kind of a cursor name ("resizeh" 4, "resizev" 5, "resizetlbr"
// 6, "resizebltr" 7, "crosshair" 3, "pan" 2, "text" 1; anything else 0).
std::int32_t qixvCursorKindByName(const qixString& name);

class qixvToolAnnotationEdit final : public qixvTool, private qixvStateWatcher {
 public:
  qixvToolAnnotationEdit(qixvToolManager& manager, std::function<void()> showAnnotations);
  ~qixvToolAnnotationEdit() override;

  void Activate(std::int32_t reserved, qixvToolConstructParams* params) override;
  void Deactivate(std::int32_t reserved) override;
  void Reactivate(qixvToolConstructParams* params) override { Activate(0, params); }
  std::int32_t GetToolId() const override { return qixvToolAnnotationEditId; }
  std::int32_t GetCursor() const override { return qixvCursorKindByName(m_cursorName); }
  bool OverridesCursor() const override { return true; }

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

  // What the image document draws while the tool is current.
  qixvState* GetEditState() const { return m_editState; }
  qixvDocument* GetEditDocument() const { return m_editDocument; }
  std::int32_t GetHoveredVertex() const { return m_hoveredVertex; }
  const std::vector<std::int32_t>& GetSelectedVertices() const { return m_selectedVertices; }
  const std::vector<std::int32_t>& GetShownSelection() const { return m_shownSelection; }
  // The selection box's corners (anchor, third, current, fourth), or none.
  std::vector<qixPointF> GetSelectionBox() const;
  const qixString& GetCursorName() const { return m_cursorName; }

  // Told of every cursor name change (the view shows the cursor; may be
  // empty).
  std::function<void(const qixString& name)> onCursor;

 private:
  // The edited state was destroyed: the edit ends.
  void OnStateDestroyed(qixvState* state) override;
  qixvTool* PointerTool() const;
  qixvNavigator* Navigator() const;
  qixAnnotation* Annotation() const;
  void SetCursorName(const qixString& name);
  void UpdateShownSelection();
  void ApplyBox(std::vector<std::int32_t>& selection) const;
  void Reset();
  qixPointF ThirdCorner(float angle, bool fourth) const;

  qixvDocument* m_editDocument = nullptr;
  qixvState* m_editState = nullptr;
  qixPointF m_anchor;
  qixPointF m_boxCorner;
  std::vector<std::int32_t> m_selectedVertices;
  std::vector<std::int32_t> m_shownSelection;
  std::int32_t m_hoveredVertex = -1;
  std::vector<std::int32_t> m_draggedHandles;
  std::vector<std::int32_t> m_boxVertices;
  bool m_resizeMode = false;
  bool m_vertexShape = false;
  bool m_moved = false;
  bool m_boxAdds = true;
  qixString m_cursorName;
  std::function<void()> m_showAnnotations;
};
