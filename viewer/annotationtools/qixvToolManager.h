#pragma once
// qixvToolManager: the tools of one view by id (exactly one current, the
// pointer tool at first), the listeners told of each switch, where the
// pointer was last seen per document, and the one annotation state that is
// being drawn, placed or edited, with an XML snapshot of it taken when that
// began.
//
// The current state is owned by the manager from BeginPlacement until it is
// committed (ownership passes to a document) or cancelled (deleted, or its
// snapshot restored into the document it came from). A state replaced by a
// second BeginPlacement is deleted; so is one whose document was destroyed
// (the document's Forget drops the reference, the manager then deletes the
// state it still owns).
//
// Documents reach the manager through the base qixvDocumentReferences
// (a destroyed document is forgotten: its pointer records, and the active
// and pointer documents when it was one of them). Image documents find it
// as their qixvImageToolHost: they record the pointer in the manager's
// records (the one set the manager reads too) and hand their events to the
// current tool; they take annotations through qixvAnnotationHost.
//
// Main thread only; no locks.
#include "annotations/qixAnnotationState.h"
#include "foundation/qixGeometry.h"
#include "foundation/qixXmlDocument.h"
#include "viewer/annotations/qixvState.h"
#include "viewer/annotationtools/qixvSubRegions.h"
#include "viewer/annotationtools/qixvTool.h"
#include "viewer/documents/qixvDocument.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace Rocket::Core {
class Context;
}
class qixvAnnotationHost;
class qixvNavigator;

// Told after every tool switch, in registration order.
class qixvToolChangeListener {
 public:
  virtual ~qixvToolChangeListener() = default;
  virtual void OnToolChanged(qixvTool* current, qixvTool* previous) = 0;
};

class qixvToolManager final : public qixvDocumentReferences, public qixvImageToolHost {
 public:
  // Makes the tool of an id; null leaves the id to a qixvIdleTool.
  using ToolFactory = std::function<std::unique_ptr<qixvTool>(qixvToolManager& manager, std::int32_t id)>;

  // Creates the tools of ids 0 to 6 in that order, then SetTool(0, none,
  // true).
  explicit qixvToolManager(const ToolFactory& factory = {});
  // Deletes the tools, then the current state.
  ~qixvToolManager() override;
  qixvToolManager(const qixvToolManager&) = delete;
  qixvToolManager& operator=(const qixvToolManager&) = delete;

  // --- Tools --------------------------------------------------------------

  // Switches to the tool: the same id only reactivates it; otherwise the
  // current tool is deactivated and the new one activated. Then the new
  // tool's sticky flag, the listeners (current, previous), and params
  // deleted when deleteAfterUse is set. An id outside 0..6 throws
  // qixException 8 and changes nothing. A tool may call this from its own
  // handlers.
  void SetTool(std::int32_t id, qixvToolConstructParams* params, bool sticky);
  // Back to the tool before the last switch, with the sticky flag it had
  // then; the previous id becomes 0.
  void RestorePreviousTool();
  // Borrowed; must be removed before it dies.
  void AddListener(qixvToolChangeListener* listener);
  void RemoveListener(qixvToolChangeListener* listener);
  qixvTool* GetCurrentTool() const;
  // The same for image documents (qixvImageToolHost).
  qixvTool* GetCurrentTool() override { return GetTool(m_currentToolId); }
  // Null outside 0..6.
  qixvTool* GetTool(std::int32_t id) const;
  std::int32_t GetCurrentToolId() const override { return m_currentToolId; }
  std::int32_t GetPreviousToolId() const { return m_previousToolId; }

  // --- Documents and the pointer ------------------------------------------

  // The pointer document when there is one and preferPointer is set, else
  // the active document's image document, or null.
  qixvDocument* GetImageDocument(bool preferPointer) const;
  // The application's change of the active document: the current tool
  // hears of the image document that stops and the one that starts being
  // active.
  void SetActiveDocument(qixvDocument* document);
  qixvDocument* GetActiveDocument() const { return m_activeDocument; }
  // The active document was removed: active and pointer documents are
  // forgotten, the sub-regions emptied, a current pan tool gives way to the
  // pointer tool, and a state that follows the pointer is dropped from its
  // document.
  void OnActiveDocumentRemoved();
  // The view clears it while the pointer is over a GUI element.
  void SetPointerDocument(qixvDocument* document) { m_records.underPointer = document; }
  qixvDocument* GetPointerDocument() const { return m_records.underPointer; }
  // The bookkeeping of a document's mouse event, then the event itself:
  // pointer points recorded, pointer document set, a following state
  // moved, and the current tool's OnMouseEvent (its answer returned).
  bool HandleMouseEvent(qixvDocument* document, std::int32_t kind, const qixPoint& panePoint,
                        const qixPointF& imagePoint, std::int32_t button, std::int32_t modifiers);
  // The same for a wheel event (OnHover).
  bool HandleWheel(qixvDocument* document, const qixPointF& panePoint, const qixPointF& imagePoint,
                   std::int32_t wheelDelta, std::int32_t modifiers);
  // The records of the pointer (as HandleMouseEvent and image documents
  // make them).
  void RecordPointer(qixvDocument* document, const qixPoint& panePoint, const qixPointF& imagePoint);
  qixPoint GetPointerPanePoint() const { return m_records.lastPanePoint; }
  // The pointer's image point in the pointer document (else the active
  // image document); with dragAnchor the pointer tool's drag anchor when it
  // holds one. None without a document or a recorded point. With overMap,
  // the overview map's image point under the pointer when the pointer is
  // on the map's picture.
  std::optional<qixPointF> GetPointerImagePoint(bool overMap, bool dragAnchor) const;
  // The document's last image point minus the one before (0, 0 when
  // unknown).
  qixPointF GetPointerDelta(const qixvDocument* document) const;
  // The image point under a pane point for the navigator's current
  // position and view size (what the magnifier shows).
  static qixPointF PanePointToImage(const qixvNavigator& navigator, const qixPoint& panePoint);

  // --- The current state ----------------------------------------------------

  // The state being drawn, placed or edited (owned by the manager), or
  // null.
  qixvState* GetCurrentState();
  qixvDocument* GetStateDocument() const { return stateDocument; }
  qixvDocument* GetOriginDocument() const { return originDocument; }
  bool MovesWithPointer() const { return m_movesWithPointer; }
  // Makes the state current (taking it over) for the document, deleting a
  // different state that was current, and snapshots it as XML (with
  // identifier and owner attributes, view angle 0). A null state clears the
  // placement.
  void BeginPlacement(std::unique_ptr<qixvState> state, bool movesWithPointer, qixvDocument* document);
  // A state that follows the pointer is carried into the image document now
  // under the pointer, rebuilt from its XML form with that image's
  // transform (nanometre coordinates keep their place on the slide, pixel
  // coordinates their values). Identifier, index number and the
  // locally-made-identifier flag go with it.
  void OnActiveDocumentChanged();
  // Cancels the current state: one never stored (empty identifier) is
  // deleted; an edited one is replaced by its snapshot, which goes back
  // into the document it came from. Then the pointer tool, unless current.
  void EndAnnotationEdit();
  // Ends drawing, stores the view in the state and hands it to the image
  // document under the pointer (AddAnnotation (state, detailsFlag, offer
  // details unless skipDetails or a count mark)). The placement is cleared
  // before the document takes the state, so that a tool may begin the next
  // placement from inside AddAnnotation. Nothing happens without a current
  // state or an image document.
  void CommitPlacement(bool detailsFlag, bool skipDetails);
  // The view centre (rounded half away from zero) and scale of the active
  // document's navigator, else the pointer document's, into the state;
  // focal plane 0. Nothing without a navigator.
  void StoreViewInState(qixvState& state) const;
  // The snapshot's element (null when none).
  const qixXmlNode* GetSnapshotElement() const { return m_snapshotElement; }

  // --- Documents that go --------------------------------------------------

  // Besides the state references: the document's pointer records; the
  // active document going is OnActiveDocumentRemoved. A shape drawn or
  // edited in the document (not one that follows the pointer) goes with
  // it, and the drawing or edit tool that held it gives way to the pointer
  // tool, as after a cancel (a pan in between returns to the pointer).
  void Forget(const qixvDocument* document) override;
  // The document leaves the user's sight (its tab is left): a shape drawn
  // in it, or a stored one edited there, that does not follow the pointer
  // is cancelled (EndAnnotationEdit, back to the pointer tool). Other
  // states and other documents change nothing.
  void EndEditIn(const qixvDocument* document);

  // --- qixvImageToolHost ----------------------------------------------------

  qixvPointerRecords& GetPointerRecords() override { return m_records; }
  // The pointer moved over a document: a state that follows the pointer
  // goes with it (OnActiveDocumentChanged).
  void CheckStateDocument() override { OnActiveDocumentChanged(); }
  // SetTool (id, none, sticky).
  void SetTool(std::int32_t id) override { SetTool(id, nullptr, true); }
  // The image document stored a newly drawn state: while it commits, the
  // drawing tool (when current) repeats a sticky pin (RepeatIconPlacement).
  void OnAnnotationComplete() override;
  // The current state while the pointer tool is current (a carried state).
  qixvState* GetPointerToolState() override;
  qixvState* GetEditedState() override { return GetCurrentState(); }
  // BeginPlacement.
  void BeginAnnotationEdit(std::unique_ptr<qixvState> state, bool movesWithPointer, qixvDocument& document) override;
  // The current tool's mouse move: no button (-1), no modifier.
  void SendMouseMove(qixvImageDocument& document, const qixPoint& pane, const qixPointF& image) override;
  // GetImageDocument (true).
  qixvDocument* GetCurrentImageDocument() override { return GetImageDocument(true); }
  // The last pane point and the pointer's image point (false when none).
  bool GetPointerPoints(qixPoint& pane, qixPointF& image) override;
  // While the edit tool is current and edits in the document: its state,
  // shown selection, hovered vertex and selection box.
  SceneEdit GetSceneEdit(const qixvDocument& document) override;
  // The pointer tool's zoom rectangle in the document the tools work on
  // (the pointer's first), fading after the right drag ends.
  std::vector<qixPointF> GetSceneToolOutline(const qixvDocument& document, float& opacity) override;

  // The view's GUI context (borrowed), set by the view once it exists.
  Rocket::Core::Context* uiContext = nullptr;
  // The active image's sub-regions and the selected one.
  qixvSubRegions subRegions;

 private:
  // Deletes the state the manager still owns but no longer refers to
  // (its document was destroyed), and drops its tag without touching GUI
  // elements that may be gone.
  void AdoptCurrentState();
  void ClearPlacement();
  // The owned state is drawn or edited in the document and does not follow
  // the pointer.
  bool EditBoundTo(const qixvDocument* document) const;
  std::unique_ptr<qixvState> TakeCurrentState();
  qixvAnnotationHost* FindHost(qixvDocument* document) const;
  void NotifyListeners(qixvTool* current, qixvTool* previous);

  std::int32_t m_currentToolId = 0;
  std::int32_t m_previousToolId = 0;
  bool m_previousSticky = true;
  std::map<std::int32_t, std::unique_ptr<qixvTool>> m_tools;
  std::vector<qixvToolChangeListener*> m_listeners;
  qixvDocument* m_activeDocument = nullptr;
  std::unique_ptr<qixXmlDocument> m_snapshot;
  const qixXmlNode* m_snapshotElement = nullptr;
  bool m_movesWithPointer = false;
  // Where the pointer was seen, per document; the document under it.
  qixvPointerRecords m_records;
  std::unique_ptr<qixvState> m_ownedState;
  // The state a commit is handing to its document (only during the
  // commit).
  const qixvState* m_committing = nullptr;
};
