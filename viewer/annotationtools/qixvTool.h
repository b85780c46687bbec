#pragma once
// qixvTool: the common base of the view's mouse and keyboard tools (pointer,
// annotation drawing and editing, favourite annotations, pan, TMA cores,
// counter). The tool manager hands it every mouse event, wheel event and
// key of the panes of its view; the base turns the eight mouse event kinds
// into eight handlers and the two key kinds into two, and carries the
// helpers with which drawing tools finish or cancel the state that the
// manager holds.
//
// Mouse event kinds: 1 move, 2 down, 3 up, 4 click, 5 double click, 6 drag
// start, 7 drag, 8 drag end. Pane points are whole pixels from the pane's
// top left; image points are centred image pixels of the document's
// navigator; buttons 0 left, 1 right, 2 middle, -1 none; modifier bits 1
// Ctrl, 2 Shift, 4 Alt, 8 Meta, 16 Caps Lock, 32 Num Lock, 64 Scroll Lock.
// Keys are the GUI library's key identifiers; key kinds 1 down, 2 up.
//
// Cursor kinds: 0 main, 1 text, 2 pan, 3 crosshair, 4 resizeh, 5 resizev,
// 6 resizetlbr, 7 resizebltr.
//
// Tools keep no pointer of their own to the manager's current state: they
// ask the manager each time (the state may be replaced or dropped).
//
// Image documents reach the current tool as their qixvImageTool (the
// manager is their qixvImageToolHost): the document has already recorded
// the pointer with the manager, so those three entries only hand the event
// on (OnMouseEvent, OnHover, OnKey).
//
// Main thread only.
#include "foundation/qixGeometry.h"
#include "foundation/qixString.h"
#include "viewer/annotationtools/qixvPointerEvent.h"
#include "viewer/documents/qixvImageDocumentParts.h"

#include <cstdint>
#include <optional>

class qixvDocument;
class qixvState;
class qixvToolManager;

// Parameters of a tool switch (SetTool). With deleteAfterUse the manager
// deletes them after the switch; otherwise the caller keeps them.
class qixvToolConstructParams {
 public:
  virtual ~qixvToolConstructParams() = default;
  bool deleteAfterUse = true;
};

// The annotation kind of the drawing tool: "pointer", "freehand",
// "freehandline", "circle", "rectangle", "ruler" or "pin".
class qixvToolAnnotationConstructParams final : public qixvToolConstructParams {
 public:
  explicit qixvToolAnnotationConstructParams(const qixString& kind_) : kind(kind_) {}
  qixString kind;
};

// Tool ids, fixed; every view has all seven.
enum qixvToolId : std::int32_t {
  qixvToolPointerId = 0,
  qixvToolAnnotationId = 1,
  qixvToolAnnotationEditId = 2,
  qixvToolFavouriteId = 3,
  qixvToolPanId = 4,
  qixvToolTmaId = 5,
  qixvToolCounterId = 6,
};
inline constexpr std::int32_t kToolCount = 7;

class qixvTool : public qixvImageTool {
 public:
  explicit qixvTool(qixvToolManager& manager);
  ~qixvTool() override;
  qixvTool(const qixvTool&) = delete;
  qixvTool& operator=(const qixvTool&) = delete;

  // --- Virtual operations, in slot order ------------------------------

  // Kinds 1 to 8 go to their handler (of the tool GetPassOnTool names for
  // the kind, else this one's) and answer true; other kinds false.
  virtual bool OnMouseEvent(std::int32_t kind, const qixPoint& panePoint, const qixPointF& imagePoint,
                            std::int32_t button, std::int32_t modifiers);
  // Wheel events: OnWheel at the pane point rounded half away from zero,
  // not anchored; true.
  virtual bool OnHover(const qixPointF& panePoint, const qixPointF& imagePoint, std::int32_t wheelDelta,
                       std::int32_t modifiers);
  virtual qixPoint GetPointerPanePoint() const;
  virtual std::optional<qixPointF> GetPointerImagePoint(bool overMap, bool dragAnchor) const;
  // Becomes current (params may be null; borrowed).
  virtual void Activate(std::int32_t reserved, qixvToolConstructParams* params) = 0;
  // Stops being current.
  virtual void Deactivate(std::int32_t reserved) = 0;
  // Chosen again while current.
  virtual void Reactivate(qixvToolConstructParams* params) = 0;
  virtual void OnDocumentDeactivated(qixvDocument* document);
  virtual void OnDocumentActivated(qixvDocument* document);
  virtual std::int32_t GetToolId() const = 0;
  virtual std::int32_t GetCursor() const;
  virtual bool OverridesCursor() const;
  virtual void OnWheel(const qixPoint& panePoint, const qixPointF& imagePoint, std::int32_t wheelDelta,
                       std::int32_t modifiers, bool anchored);
  // The pointer handlers, one per kind; each does nothing unless a tool
  // overrides it.
  virtual void OnMouseMove(const qixvPointerEvent& event);
  virtual void OnMouseDown(const qixvPointerEvent& event);
  virtual void OnMouseUp(const qixvPointerEvent& event);
  virtual void OnClick(const qixvPointerEvent& event);
  virtual void OnDoubleClick(const qixvPointerEvent& event);
  virtual void OnDragStart(const qixvPointerEvent& event);
  virtual void OnDrag(const qixvPointerEvent& event);
  virtual void OnDragEnd(const qixvPointerEvent& event);
  // The tool that handles the pointer events of this kind in this tool's
  // place (a tool that leaves moves and drags to the pointer tool); null,
  // as in the base: this tool's own handler.
  virtual qixvTool* GetPassOnTool(std::int32_t kind) const;
  virtual void OnKeyDown(std::int32_t key, std::int32_t modifiers);
  virtual void OnKeyUp(std::int32_t key, std::int32_t modifiers);
  // The drag anchor of the pointer tool, when it holds one; none in the
  // base.
  virtual std::optional<qixPointF> GetDragAnchor() const;

  // Kind 1 calls OnKeyDown, 2 OnKeyUp (true); other kinds false. False too
  // unless the active or the pointer document has a navigator.
  bool OnKey(std::int32_t kind, std::int32_t key, std::int32_t modifiers);

  // --- qixvImageTool: an image document's input, already recorded -----
  void OnMouseEvent(qixvImageDocument& document, std::int32_t kind, const qixPoint& pane, const qixPointF& image,
                    std::int32_t button, std::int32_t modifiers) final;
  void OnMouseWheel(qixvImageDocument& document, const qixPointF& pane, const qixPointF& image,
                    std::int32_t delta, std::int32_t modifiers) final;
  void OnKey(qixvImageDocument& document, std::int32_t kind, std::int32_t key, std::int32_t modifiers) final;
  // The overview map's leftovers: as OnKey and OnHover.
  void OnPaneKey(std::int32_t kind, std::int32_t key, std::int32_t modifiers) final;
  void OnPaneWheel(const qixPointF& pane, const qixPointF& image, std::int32_t delta, std::int32_t modifiers) final;

  // --- Helpers of the drawing tools (see qixvToolManager) -------------
  void EndAnnotationEdit();
  void CommitPlacement(bool detailsFlag, bool skipDetails);
  void StoreViewInState(qixvState& state);

  qixvToolManager& GetManager() const { return m_manager; }

  // --- Touch gestures (the same for every tool) ------------------------
  // Two-finger zoom: the point in window pixels, the finger distance, and
  // begin on the gesture's first message. Zooms about the starting point
  // towards start distance / distance x start scale (spreading the fingers
  // zooms in). Distance 0 is ignored; a first message without begin starts
  // the gesture at the current scale and distance.
  void OnGestureZoom(const qixPoint& point, std::uint32_t distance, bool begin);
  // Two-finger rotation by degrees about the point (window pixels); the
  // image stays fixed under the fingers.
  void OnGestureRotate(const qixPoint& point, float degrees);
  // The fingers left the screen: the next zoom message starts a gesture
  // even without begin.
  void OnGestureEnd() { m_gestureStarted = false; }

  // A drawing tool starts the next annotation of its kind after one is
  // finished instead of going back to the pointer tool. SetTool writes it.
  bool sticky = false;
  // The id of the toolbar button that shows this tool as selected.
  qixString name = "!?!?";

 private:
  qixvToolManager& m_manager;
  std::uint32_t m_gestureDistance = 0;
  std::uint32_t m_gestureStartDistance = 0;
  float m_gestureStartScale = 0.0f;
  qixPoint m_gestureStartPoint;
  bool m_gestureStarted = false;
};

// A tool that takes no action of its own: it stands for the ids whose tool
// the view does not provide.
class qixvIdleTool final : public qixvTool {
 public:
  qixvIdleTool(qixvToolManager& manager, std::int32_t id) : qixvTool(manager), m_id(id) {}
  void Activate(std::int32_t, qixvToolConstructParams*) override {}
  void Deactivate(std::int32_t) override {}
  void Reactivate(qixvToolConstructParams* params) override { Activate(0, params); }
  std::int32_t GetToolId() const override { return m_id; }

 private:
  std::int32_t m_id;
};
