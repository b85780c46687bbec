/*
 * Switches between the tools of a view, routes pointer events to the current one and keeps the
 * single annotation state in progress. An event is first recorded, then a state that follows the
 * pointer is moved to the document under it, and only then does the tool hear of it. A placement
 * starts in BeginPlacement and ends in CommitPlacement or EndAnnotationEdit. Ownership lies in
 * m_ownedState, while the inherited currentState is a plain reference that goes when its document
 * is forgotten; a mismatch marks an orphan, which AdoptCurrentState deletes. Code that uses the
 * state therefore calls that first.
 */
#include "viewer/annotationtools/qixvToolManager.h"

#include "viewer/documents/qixvMap.h"

#include "foundation/qixException.h"
#include "viewer/annotations/qixvAnnotationHost.h"
#include "viewer/documents/qixvDocumentAnnotations.h"
#include "viewer/annotationtools/qixvToolAnnotation.h"
#include "viewer/annotationtools/qixvToolAnnotationEdit.h"
#include "viewer/annotationtools/qixvToolPointer.h"
#include "viewer/documents/qixvDocumentWidgets.h"
#include "viewer/documents/qixvImageDocumentAccess.h"
#include "viewer/documents/qixvMap.h"
#include "viewer/documents/qixvNavigator.h"
#include "viewer/render/qixvSceneView.h"

#include <algorithm>
#include <cmath>
#include <string>

// ---------------------------------------------------------------------------
// Tools

qixvToolManager::qixvToolManager(const ToolFactory& factory)
{
  // Every id gets a tool before SetTool runs, since SetTool dereferences the current one. While
  // the factory runs, GetTool still returns null for the ids not yet made.
  for (std::int32_t id = 0; id < kToolCount; ++id) {
    std::unique_ptr<qixvTool> tool = factory ? factory(*this, id) : nullptr;
    if (!tool)
      tool = std::make_unique<qixvIdleTool>(*this, id);
    m_tools[id] = std::move(tool);
  }
  // Tool 0 is already the current id, so this first call reaches its Reactivate, not its Activate.
  SetTool(0, nullptr, true);
}

qixvToolManager::~qixvToolManager()
{
  // The tools go first, while the state and the records they may use in their destructors still
  // exist.
  m_tools.clear();
  m_listeners.clear();
  // A mismatch means the state's document is gone, so the tag is dropped as in AdoptCurrentState.
  if (m_ownedState && currentState != m_ownedState.get())
    m_ownedState->DropTag();
  m_ownedState.reset();
  currentState = nullptr;
}

qixvTool* qixvToolManager::GetTool(std::int32_t id) const
{
  const auto found = m_tools.find(id);
  return found != m_tools.end() ? found->second.get() : nullptr;
}

qixvTool* qixvToolManager::GetCurrentTool() const
{
  return GetTool(m_currentToolId);
}

void qixvToolManager::SetTool(std::int32_t id, qixvToolConstructParams* params, bool sticky)
{
  // Looked up before any member changes, so that an unknown id leaves the manager as it was.
  qixvTool* target = GetTool(id);
  if (target == nullptr)
    throw qixException(8, "qixvToolManager::SetTool - no tool of id " + std::to_string(id), false);
  // Recorded for a reactivation too: choosing tool 3 while 3 is current makes 3 the previous tool,
  // and RestorePreviousTool then only reactivates it.
  m_previousToolId = m_currentToolId;
  m_previousSticky = GetCurrentTool()->sticky;
  if (id == m_currentToolId) {
    target->Reactivate(params);
  } else {
    // The tool being left may switch tools itself while it is deactivated
    // (a cancelled state goes back to the pointer tool); this switch then
    // completes on top of that one.
    GetCurrentTool()->Deactivate(0);
    // Set before Activate, so that the new tool already finds itself current and may switch again
    // from there.
    m_currentToolId = id;
    target->Activate(0, params);
  }
  // Asked for anew instead of using target, because Activate may have switched to another tool.
  GetCurrentTool()->sticky = sticky;
  NotifyListeners(GetCurrentTool(), GetTool(m_previousToolId));
  if (params != nullptr && params->deleteAfterUse)
    delete params;
}

void qixvToolManager::RestorePreviousTool()
{
  qixvTool* previous = GetTool(m_previousToolId);
  qixvTool* leaving = GetCurrentTool();
  if (m_previousToolId == m_currentToolId) {
    leaving->Reactivate(nullptr);
  } else {
    // Unlike in SetTool, the current id changes only after both calls, so during them
    // GetCurrentToolId still names the tool being left.
    leaving->Deactivate(0);
    previous->Activate(0, nullptr);
  }
  m_currentToolId = m_previousToolId;
  // A second restore in a row therefore leads to tool 0 instead of swapping back.
  m_previousToolId = 0;
  previous->sticky = m_previousSticky;
  NotifyListeners(previous, leaving);
}

void qixvToolManager::AddListener(qixvToolChangeListener* listener)
{
  m_listeners.push_back(listener);
}

void qixvToolManager::RemoveListener(qixvToolChangeListener* listener)
{
  // Removes every entry of the listener, so one call undoes several registrations.
  m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), listener), m_listeners.end());
}

void qixvToolManager::NotifyListeners(qixvTool* current, qixvTool* previous)
{
  // A copy: a listener may remove itself while it is told.
  const std::vector<qixvToolChangeListener*> listeners = m_listeners;
  // Because of the copy, a listener removed by an earlier one in this round is still told, and one
  // added during it is not.
  for (qixvToolChangeListener* listener : listeners)
    listener->OnToolChanged(current, previous);
}

// ---------------------------------------------------------------------------
// Documents and the pointer

qixvDocument* qixvToolManager::GetImageDocument(bool preferPointer) const
{
  if (preferPointer && m_records.underPointer != nullptr)
    return m_records.underPointer;
  return m_activeDocument != nullptr ? m_activeDocument->GetImageDocument() : nullptr;
}

void qixvToolManager::SetActiveDocument(qixvDocument* document)
{
  // Resolved before the switch, but told after it: in both handlers GetActiveDocument already
  // returns the new document. If both resolve to the same image document, it is deactivated and
  // then activated again.
  qixvDocument* before = m_activeDocument != nullptr ? m_activeDocument->GetImageDocument() : nullptr;
  m_activeDocument = document;
  qixvDocument* after = document != nullptr ? document->GetImageDocument() : nullptr;
  if (before != nullptr)
    GetCurrentTool()->OnDocumentDeactivated(before);
  if (after != nullptr)
    GetCurrentTool()->OnDocumentActivated(after);
}

void qixvToolManager::OnActiveDocumentRemoved()
{
  // Both pointers are cleared before the tool switch, so that a pan tool being deactivated no
  // longer finds the removed document.
  m_activeDocument = nullptr;
  m_records.underPointer = nullptr;
  subRegions.Replace(*this, {}, false);
  if (m_currentToolId == qixvToolPanId)
    SetTool(0, nullptr, true);
  OnActiveDocumentChanged();
}

void qixvToolManager::Forget(const qixvDocument* document)
{
  if (document == nullptr)
    return;
  // A shape half drawn in a closed tab would leave its tool current: the
  // next click elsewhere would begin a drawing, and a right click on a
  // shape would open no menu.
  const bool editGoes = currentState != nullptr && EditBoundTo(document);
  // The base clears the references that EditBoundTo reads, so editGoes had to be worked out before
  // this call.
  qixvDocumentReferences::Forget(document);
  m_records.Forget(document);
  if (document == m_activeDocument)
    OnActiveDocumentRemoved();
  if (editGoes) {
    // The orphaned state is deleted before the switch, so the tool being left has nothing to
    // cancel or put back.
    AdoptCurrentState();
    const auto drew = [](std::int32_t id) { return id == qixvToolAnnotationId || id == qixvToolAnnotationEditId; };
    if (drew(m_currentToolId)) {
      SetTool(qixvToolPointerId, nullptr, true);
    } else if (m_currentToolId == qixvToolPanId && drew(m_previousToolId)) {
      // A pan in between ends in the pointer tool.
      m_previousToolId = qixvToolPointerId;
      // The saved flag belonged to the drawing tool; the pointer tool is made sticky here, as in
      // the other switches to it.
      m_previousSticky = true;
    }
  }
}

void qixvToolManager::EndEditIn(const qixvDocument* document)
{
  // EditBoundTo tests only the owned state, so an orphan has to be gone before it is asked.
  AdoptCurrentState();
  if (EditBoundTo(document))
    EndAnnotationEdit();
}

bool qixvToolManager::EditBoundTo(const qixvDocument* document) const
{
  if (document == nullptr || document != stateDocument || !m_ownedState || m_movesWithPointer)
    return false;
  // A shape being drawn, or a stored one lifted out for an edit; a pin
  // waiting for its click is neither.
  const qixAnnotation* annotation = m_ownedState->GetAnnotation();
  return (annotation != nullptr && annotation->IsDrawing()) || !m_ownedState->GetIdentifier().empty();
}

void qixvToolManager::RecordPointer(qixvDocument* document, const qixPoint& panePoint,
                                    const qixPointF& imagePoint)
{
  m_records.Record(document, panePoint, imagePoint);
}

bool qixvToolManager::HandleMouseEvent(qixvDocument* document, std::int32_t kind, const qixPoint& panePoint,
                                       const qixPointF& imagePoint, std::int32_t button, std::int32_t modifiers)
{
  // The record comes first because OnActiveDocumentChanged takes its target from the pointer
  // document set here.
  RecordPointer(document, panePoint, imagePoint);
  OnActiveDocumentChanged();
  return GetCurrentTool()->OnMouseEvent(kind, panePoint, imagePoint, button, modifiers);
}

bool qixvToolManager::HandleWheel(qixvDocument* document, const qixPointF& panePoint, const qixPointF& imagePoint,
                                  std::int32_t wheelDelta, std::int32_t modifiers)
{
  // The records hold whole pane pixels, so 10.6 is stored as 11; the tool below still gets the
  // unrounded point.
  RecordPointer(document,
                {static_cast<std::int32_t>(std::lround(panePoint.x)),
                 static_cast<std::int32_t>(std::lround(panePoint.y))},
                imagePoint);
  OnActiveDocumentChanged();
  return GetCurrentTool()->OnHover(panePoint, imagePoint, wheelDelta, modifiers);
}

std::optional<qixPointF> qixvToolManager::GetPointerImagePoint(bool overMap, bool dragAnchor) const
{
  const qixvDocument* document = GetImageDocument(true);
  if (document == nullptr)
    return std::nullopt;
  // The map is tried first, then the drag anchor, then the last recorded point; a pointer off the
  // map's picture falls through to the next.
  if (overMap) {
    auto* image = ToImageDocument(document);
    qixPointF point;
    if (image != nullptr && WidgetsOf(*image).GetMap() != nullptr &&
        WidgetsOf(*image).GetMap()->GetImagePointAt(m_records.lastPanePoint, point))
      return point;
  }
  if (dragAnchor) {
    if (const std::optional<qixPointF> anchor = GetTool(qixvToolPointerId)->GetDragAnchor())
      return anchor;
  }
  const auto found = m_records.last.find(document);
  if (found == m_records.last.end())
    return std::nullopt;
  return found->second;
}

qixPointF qixvToolManager::GetPointerDelta(const qixvDocument* document) const
{
  // Points (120, 80) and then (123, 78) give (3, -2). After a document's first event there is no
  // earlier point, so the result is zero.
  const auto now = m_records.last.find(document);
  const auto before = m_records.previous.find(document);
  if (now == m_records.last.end() || before == m_records.previous.end())
    return {0.0f, 0.0f};
  return {now->second.x - before->second.x, now->second.y - before->second.y};
}

qixPointF qixvToolManager::PanePointToImage(const qixvNavigator& navigator, const qixPoint& panePoint)
{
  // Only the view's size is used, not its offset, so panePoint must count from the view's top left
  // corner.
  const qixvRect& rect = navigator.GetViewRect();
  const qixvSceneView view(navigator.GetPosition(), {rect.Width(), rect.Height()});
  return view.ScreenToImage(panePoint);
}

// ---------------------------------------------------------------------------
// The current state

void qixvToolManager::AdoptCurrentState()
{
  if (!m_ownedState || currentState == m_ownedState.get())
    return;
  // The document of the state was destroyed (Forget): nobody else holds it.
  m_ownedState->DropTag();
  m_ownedState.reset();
  // The element points into the snapshot document, so the two are always cleared together.
  if (currentState == nullptr) {
    m_movesWithPointer = false;
    m_snapshot.reset();
    m_snapshotElement = nullptr;
  }
}

qixvState* qixvToolManager::GetCurrentState()
{
  // Not a plain getter: it may delete an orphaned state, after which pointers to that state are
  // dead.
  AdoptCurrentState();
  return m_ownedState.get();
}

void qixvToolManager::ClearPlacement()
{
  // The owned state itself is not released here. Callers delete or move it out first, which makes
  // this reference null.
  currentState = m_ownedState.get();
  stateDocument = nullptr;
  originDocument = nullptr;
  m_movesWithPointer = false;
  m_snapshot.reset();
  m_snapshotElement = nullptr;
}

std::unique_ptr<qixvState> qixvToolManager::TakeCurrentState()
{
  std::unique_ptr<qixvState> state = std::move(m_ownedState);
  currentState = nullptr;
  return state;
}

qixvAnnotationHost* qixvToolManager::FindHost(qixvDocument* document) const
{
  return GetAnnotationHost(document);
}

void qixvToolManager::BeginPlacement(std::unique_ptr<qixvState> state, bool movesWithPointer,
                                     qixvDocument* document)
{
  // An orphan needs its tag dropped before the assignment below deletes it.
  AdoptCurrentState();
  // A state replaced here was the manager's alone: it goes now.
  m_ownedState = std::move(state);
  currentState = m_ownedState.get();
  stateDocument = document;
  originDocument = document;
  m_movesWithPointer = movesWithPointer;
  m_snapshot.reset();
  m_snapshotElement = nullptr;
  if (m_ownedState) {
    // Written before any edit, because EndAnnotationEdit rebuilds the annotation from it on a
    // cancel.
    m_snapshot = std::make_unique<qixXmlDocument>();
    m_snapshotElement = m_ownedState->WriteXml(m_snapshot.get(), m_snapshot.get(), true, 0.0f);
  }
}

void qixvToolManager::OnActiveDocumentChanged()
{
  AdoptCurrentState();
  if (!m_movesWithPointer || !m_ownedState)
    return;
  qixvDocument* target = GetImageDocument(true);
  // This runs on every pointer event, and while the pointer stays in one document it ends here.
  if (target == stateDocument)
    return;
  qixvAnnotationHost* host = FindHost(target);
  // Over a document that takes no annotations the state is kept without a tag, and is rebuilt once
  // the pointer reaches one that does.
  if (host == nullptr) {
    m_ownedState->ReleaseTag();
    stateDocument = target;
    return;
  }
  // Carried through the written form, so that the coordinates follow the
  // new image's transform.
  qixXmlDocument written;
  // The element lives in the local document, which must outlast the constructor call below.
  const qixXmlNode* element = m_ownedState->WriteXml(&written, &written, true, 0.0f);
  std::unique_ptr<qixvState> moved;
  try {
    // Built beside the old state, so that a failure leaves that one and stateDocument untouched
    // and the next event tries again.
    moved = std::make_unique<qixvState>(element, host->GetAnnotationTransform());
  } catch (const qixException&) {
    // Coordinates that the other image cannot hold: the state stays where
    // it is.
    return;
  }
  moved->SetLocalIdentifier(m_ownedState->HasLocalIdentifier());
  moved->SetSerialNumber(m_ownedState->GetSerialNumber());
  m_ownedState->ReleaseTag();
  m_ownedState = std::move(moved);
  // Without this the next AdoptCurrentState would take the new state for an orphan and delete it.
  currentState = m_ownedState.get();
  // The origin document stays as it was, so a cancel still returns the annotation to where its
  // edit began.
  stateDocument = target;
}

void qixvToolManager::EndAnnotationEdit()
{
  AdoptCurrentState();
  // An empty identifier marks a state that was never stored, so there is nothing to put back.
  if (m_ownedState && m_ownedState->GetIdentifier().empty()) {
    m_ownedState.reset();
    ClearPlacement();
  } else if (m_ownedState) {
    qixvAnnotationHost* origin = FindHost(originDocument);
    std::unique_ptr<qixvState> restored;
    // The copy is built before ClearPlacement, which frees the snapshot and forgets the origin.
    if (origin != nullptr && m_snapshotElement != nullptr) {
      restored = std::make_unique<qixvState>(m_snapshotElement, origin->GetAnnotationTransform());
      restored->SetIdentifier(m_ownedState->GetIdentifier());
      // A locally made identifier stays marked, so that the annotation is
      // still stored as new at its next save.
      restored->SetLocalIdentifier(m_ownedState->HasLocalIdentifier());
      restored->SetSerialNumber(m_ownedState->GetSerialNumber());
    }
    // The placement ends before AddAnnotation runs, so anything called from there finds no current
    // state.
    m_ownedState.reset();
    ClearPlacement();
    if (restored)
      origin->AddAnnotation(std::move(restored), false, false);
  }
  // The switch comes last: a tool that cancels again while being deactivated finds no state left.
  if (m_currentToolId != qixvToolPointerId)
    SetTool(0, nullptr, true);
}

void qixvToolManager::CommitPlacement(bool detailsFlag, bool skipDetails)
{
  AdoptCurrentState();
  if (!m_ownedState)
    return;
  // Checked before anything changes, so without an image document the state simply stays current.
  qixvAnnotationHost* host = FindHost(GetImageDocument(true));
  if (host == nullptr)
    return;
  qixAnnotation* annotation = m_ownedState->GetAnnotation();
  if (annotation != nullptr)
    annotation->EndDrawing();
  StoreViewInState(*m_ownedState);
  // A count mark never offers details, whatever skipDetails says; a state without an annotation
  // passes the cast test.
  const bool newlyDrawn = !skipDetails && dynamic_cast<qixCountAnnotation*>(annotation) == nullptr;
  // The placement is over before the document has the state: a sticky tool
  // that begins its next placement from inside AddAnnotation keeps it.
  std::unique_ptr<qixvState> state = TakeCurrentState();
  ClearPlacement();
  // Saved and put back rather than set to null, since a commit may start from inside
  // AddAnnotation. The catch does the same, so no stale pointer outlives a failed commit.
  const qixvState* before = m_committing;
  m_committing = state.get();
  try {
    host->AddAnnotation(std::move(state), detailsFlag, newlyDrawn);
  } catch (...) {
    m_committing = before;
    throw;
  }
  m_committing = before;
}

void qixvToolManager::StoreViewInState(qixvState& state) const
{
  qixvNavigator* navigator = m_activeDocument != nullptr ? m_activeDocument->GetPosition() : nullptr;
  if (navigator == nullptr && m_records.underPointer != nullptr)
    navigator = m_records.underPointer->GetPosition();
  if (navigator == nullptr)
    return;
  const qixPosition& position = navigator->GetPosition();
  // A centre of (1000.5, -2.5) is stored as (1001, -3).
  state.SetCentre({std::round(position.x), std::round(position.y)});
  state.SetFocalPlane(0);
  state.SetScale(position.scale);
}

// ---------------------------------------------------------------------------
// What image documents ask of the tools

void qixvToolManager::OnAnnotationComplete()
{
  // Only the drawing tool repeats a pin, and only while a commit is running.
  if (m_committing == nullptr || m_currentToolId != qixvToolAnnotationId)
    return;
  // The id may be held by a qixvIdleTool when the factory made none, hence the checked cast.
  if (auto* drawing = dynamic_cast<qixvToolAnnotation*>(GetCurrentTool()))
    drawing->RepeatIconPlacement(m_committing);
}

qixvImageToolHost::SceneEdit qixvToolManager::GetSceneEdit(const qixvDocument& document)
{
  SceneEdit edit;
  const auto* tool = dynamic_cast<const qixvToolAnnotationEdit*>(GetTool(m_currentToolId));
  // Any other document gets an empty edit, so handles and the selection box appear only where the
  // edit takes place.
  if (m_currentToolId != qixvToolAnnotationEditId || tool == nullptr || tool->GetEditDocument() != &document)
    return edit;
  edit.state = tool->GetEditState();
  edit.handles = tool->GetShownSelection();
  edit.highlighted = tool->GetHoveredVertex();
  edit.frame = tool->GetSelectionBox();
  return edit;
}

std::vector<qixPointF> qixvToolManager::GetSceneToolOutline(const qixvDocument& document, float& opacity)
{
  opacity = 0.0f;
  std::vector<qixPointF> outline;
  auto* pointer = dynamic_cast<qixvToolPointer*>(GetTool(m_currentToolId));
  if (m_currentToolId != qixvToolPointerId || pointer == nullptr || GetImageDocument(true) != &document) return outline;
  opacity = pointer->GetZoomRectangle(outline);
  // A fully faded rectangle may still have corners, so they are dropped to match the zero opacity.
  if (opacity <= 0.0f) outline.clear();
  return outline;
}

qixvState* qixvToolManager::GetPointerToolState()
{
  return m_currentToolId == qixvToolPointerId ? GetCurrentState() : nullptr;
}

void qixvToolManager::BeginAnnotationEdit(std::unique_ptr<qixvState> state, bool movesWithPointer,
                                          qixvDocument& document)
{
  BeginPlacement(std::move(state), movesWithPointer, &document);
}

void qixvToolManager::SendMouseMove(qixvImageDocument&, const qixPoint& pane, const qixPointF& image)
{
  // Goes straight to the tool: unlike HandleMouseEvent it records no point and moves no state.
  GetCurrentTool()->OnMouseEvent(qixvMouseMove, pane, image, -1, 0);
}

bool qixvToolManager::GetPointerPoints(qixPoint& pane, qixPointF& image)
{
  // Both outputs are left untouched when there is no point.
  const std::optional<qixPointF> point = GetPointerImagePoint(false, false);
  if (!point)
    return false;
  pane = m_records.lastPanePoint;
  image = *point;
  return true;
}
