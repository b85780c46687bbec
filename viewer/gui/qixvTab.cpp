/*
 * Keeps the panes of one tab: their documents and elements, the layout, the active pane,
 * synchronised navigation and drag and drop. The tens digit of a layout code is its number of
 * shown panes; the slots behind them hold empty documents and no element. SetPaneDocument tells
 * the view that a document is going before it destroys it, and can ask SetLayout for a new layout
 * after a close. UpdateActiveDocument compares the active document with what the view's windows
 * show and tells them of a difference. A tab given to qixvTabDeletionThread is cleaned up on the
 * caller's thread and destroyed on the background one.
 */
#include "viewer/gui/qixvTab.h"

#include "foundation/qixSettingsManager.h"
#include "foundation/qixStringHelpers.h"
#include "image/qixImage.h"
#include "rocket/Core/Context.h"
#include "rocket/Core/ElementDocument.h"
#include "rocket/Core/Event.h"
#include "viewer/documents/qixvConferenceDocument.h"
#include "viewer/documents/qixvDocumentServices.h"
#include "viewer/documents/qixvLoaderDocument.h"
#include "viewer/documents/qixvLocalSynchroniser.h"
#include "viewer/documents/qixvNavigator.h"
#include "viewer/documents/qixvNullDocument.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace {

constexpr std::int32_t kSettingShowSyncPoints = 73;

void SetClass(Rocket::Core::Element* element, const char* name, bool on)
{
  if (element != nullptr) element->SetClass(name, on);
}

}  // namespace

// True when the document shows the image of another document. False for null, for a document
// without an image and for one that is its own image document. A document for which this is true
// can't make its pane active and takes no part in synchronisation.
bool qixvTab::IsMapDocument(qixvDocument* document)
{
  if (document == nullptr) return false;
  qixvDocument* shown = document->GetImageDocument();
  return shown != nullptr && shown != document;
}

// -------------------------------------------------------------- lifecycle

qixvTab::qixvTab(Rocket::Core::Context* context, qixvDocumentServices& services, qixvRenderingResources& resources,
                 qixvLogos& logos, qixvTabView& view)
    : qixvDocumentContainer(context, services, resources, logos), m_view(view)
{
  // 11 / 10 = 1 shown pane: it gets an element, and the slots behind it get empty documents.
  SetLayout(11);
}

qixvTab::qixvTab(const qixvTab& other, Rocket::Core::Context* context, qixvTabView& view)
    : qixvDocumentContainer(context, other.GetServices(), other.GetRenderingResources(), other.GetLogos()),
      m_view(view)
{
  const std::int32_t layout = other.GetLayout();
  // Only shown panes are cloned. SetLayout comes after the loop, so it finds the copies in place,
  // builds their elements and fills the hidden slots.
  for (std::int32_t i = 0; i < layout / 10; ++i) {
    qixvDocument* source = const_cast<qixvTab&>(other).GetDocument(i);
    if (source == nullptr) continue;
    if (std::unique_ptr<qixvDocument> copy = source->Clone(*this)) GetPane(i).document = std::move(copy);
  }
  SetLayout(layout);
}

qixvTab::~qixvTab()
{
  // A tab from the deletion queue has been cleaned up already, so its destructor makes no view or
  // GUI calls from the background thread.
  if (!m_cleanedUp) CleanUp();
}

void qixvTab::CleanUp()
{
  if (m_cleanedUp) return;
  m_cleanedUp = true;
  // The synchroniser was built on navigators that belong to the documents, so it goes before any
  // of them is destroyed.
  m_synchroniser.reset();
  m_view.UpdateSyncButton();
  if (!m_view.IsBeingDestroyed()) m_view.DesynchroniseWindows();
  // All documents are asked to stop before the first is destroyed, so they can wind down at the
  // same time instead of one after another.
  for (PaneSlot& slot : m_panes)
    if (slot.document) slot.document->RequestStop();
  for (std::int32_t i = 0; i < kPaneCount; ++i) {
    PaneSlot& slot = GetPane(i);
    if (slot.document) {
      // The view is told while the pointer is still valid, so it can let go of the document.
      m_view.DocumentRemoved(slot.document.get());
      slot.document.reset();
    }
    UnloadPaneElement(i);
  }
  ReleaseGui();
}

void qixvTab::UnloadPaneElement(std::int32_t pane) { ResetPaneElement(pane, true); }

// ----------------------------------------------------------------- layout

void qixvTab::SetLayout(std::int32_t layout)
{
  // An unknown code leaves the tab as it was.
  if (!IsValidLayout(layout)) return;
  // The old rectangles don't fit the new layout. Until LayoutPanes runs again the list is empty
  // and IsOverlayActive returns false.
  m_paneRects.clear();
  m_layout = layout;
  const std::int32_t n = layout / 10;
  for (std::int32_t i = n; i < kPaneCount; ++i) {
    PaneSlot& slot = GetPane(i);
    if (slot.document) {
      // A document with a position may be part of the synchronisation, which has to end before its
      // navigator goes.
      if (slot.document->GetPosition() != nullptr) EndSynchronisation();
      // The first false asks for no relayout; with true, SetPaneDocument would call SetLayout
      // again from inside this loop.
      SetPaneDocument(i, false, false, nullptr, false);
    } else {
      slot.document = MakeEmptyDocument(*this, GetServices(), GetLogos());
      m_view.NotifyDocument(0, slot.document.get());
    }
    UnloadPaneElement(i);
  }
  // SetPaneDocument makes the pane it fills active, so after the loop above the index can point at
  // a hidden pane.
  if (m_activePane >= n) m_activePane = 0;
  for (std::int32_t i = 0; i < n; ++i)
    if (GetPane(i).element == nullptr) CreatePaneElement(i);
  if (Rocket::Core::ElementDocument* element = GetPane(m_activePane).element) element->Focus();
  SetActivePane(m_activePane);
  m_changed = true;
  if (m_context != nullptr) {
    // The drop zones are made once, at the first layout that has a context, and kept; a later
    // layout only places the centre one anew.
    if (m_dropZones[0] == nullptr)
      CreateDropZones(m_dropZones, this, *m_context, m_containerBindings);
    else
      PlaceCentreDropZone(m_dropZones, layout);
  }
}

void qixvTab::LayoutPanes(const qixvSize& size)
{
  std::int32_t shown = 0;
  for (std::int32_t i = 0; i < GetVisiblePaneCount(); ++i) {
    qixvDocument* document = GetDocument(i);
    if (document == nullptr) continue;
    // A loader document counts even when it has no image document yet, so a pane that is still
    // loading keeps the tab from being laid out as one without images.
    if (document->GetImageDocument() != nullptr || dynamic_cast<qixvLoaderDocument*>(document) != nullptr) ++shown;
  }
  m_noImages = shown == 0;
  m_paneRects = ComputePaneRects(m_layout, size, m_view.GetBars(), GetServices().GetSettingsManager(), !m_noImages,
                                 &m_drawingArea);
}

// ------------------------------------------------------------ pane slots

bool qixvTab::SetPaneDocument(std::int32_t pane, bool relayout, bool leaveEmpty,
                              std::unique_ptr<qixvDocument> document, bool resetElement)
{
  // Read before SetLayout below can change it: the close rule and the result both go by the layout
  // at the time of the call.
  const std::int32_t layout = m_layout;
  PaneSlot& slot = GetPane(pane);
  if (slot.document) {
    m_view.DocumentRemoved(slot.document.get());
    slot.document.reset();
  }
  if (resetElement) ResetPaneElement(pane, false);
  // A null document means an empty one; only leaveEmpty leaves the slot with no document at all,
  // and then pane 0 is made active.
  if (!leaveEmpty) slot.document = document ? std::move(document) : MakeEmptyDocument(*this, GetServices(), GetLogos());
  SetActivePane(slot.document ? pane : 0);
  if (relayout) {
    const qixvCloseRule rule = GetCloseRule(pane, layout);
    // The swaps come before SetLayout because that empties every slot past the new pane count. A
    // document that is to stay must be moved below that count first, or it would be destroyed.
    for (const auto& [a, b] : rule.swaps) SwapPanes(a, b);
    SetLayout(rule.layout);
  }
  m_changed = true;
  // True only when the single pane of a one-pane tab was closed with a relayout; filling that pane
  // without one gives false.
  return layout == 11 && relayout;
}

// Exchanges document and element but not the bindings. These are removed from both elements first
// and registered again by slot, so events of a moved element are handled under its new pane
// number.
void qixvTab::SwapPanes(std::int32_t a, std::int32_t b)
{
  PaneSlot& first = GetPane(a);
  PaneSlot& second = GetPane(b);
  RemoveElementBindings(first.bindings);
  RemoveElementBindings(second.bindings);
  std::swap(first.document, second.document);
  std::swap(first.element, second.element);
  RegisterPaneEvents(a);
  RegisterPaneEvents(b);
}

bool qixvTab::ClosePanes(const std::vector<qixvPaneCloseRequest>& requests)
{
  // The documents asked to close, found again before each close: an
  // earlier close of the list may have moved them to another pane.
  std::vector<std::pair<qixvDocument*, bool>> closing;
  for (const qixvPaneCloseRequest& r : requests)
    if (r.pane >= 0 && r.pane < kPaneCount) closing.emplace_back(GetDocument(r.pane), r.flag);
  bool result = false;
  for (const auto& [document, flag] : closing) {
    std::int32_t pane = -1;
    for (std::int32_t i = 0; i < kPaneCount && pane < 0; ++i)
      if (document != nullptr && GetDocument(i) == document) pane = i;
    // Nothing to close for an empty slot or for a document that is in no pane any more.
    if (pane < 0) continue;
    EndSynchronisation();
    const bool removed = SetPaneDocument(pane, true, false, nullptr, true);
    // The result becomes true only if a flagged request closed the single pane of the tab.
    if (flag && removed) result = true;
    if (!flag) m_view.SetWindowsDocument(nullptr);
  }
  return result;
}

void qixvTab::ReplaceDocument(std::int32_t pane, std::unique_ptr<qixvDocument> document, bool resetElement)
{
  // Taken now because the moves below leave the unique_ptr empty.
  qixvDocument* placed = document.get();
  // A conference keeps its pane; what it shows changes inside it.
  if (qixvConferenceDocument* conference = qixvConferenceDocument::From(GetDocument(pane)))
    conference->SetWrappedDocument(std::move(document));
  else
    SetPaneDocument(pane, false, false, std::move(document), resetElement);
  m_view.NotifyDocument(0, placed);
}

void qixvTab::InnerDocumentGoing(qixvDocument* document)
{
  if (document == nullptr) return;
  // The tools and the windows that show the slide let it go as on a tab
  // switch; the pane's own document stays theirs.
  if (document->GetImageDocument() != nullptr)
    for (std::int32_t i = 0; i < kPaneCount; ++i)
      if (const qixvConferenceDocument* holder = qixvConferenceDocument::From(GetDocument(i));
          holder != nullptr && holder->GetWrappedDocument() == document)
        m_view.InnerSlideGoing(GetDocument(i));
  // Forgotten so that UpdateActiveDocument sees a change even when the next slide is built at the
  // same address.
  if (m_windowsImage == document->GetImageDocument()) {
    m_windowsImage = nullptr;
    m_windowsState = nullptr;
  }
  m_view.DocumentRemoved(document);
}

void qixvTab::InnerDocumentShown(qixvDocument* holder)
{
  // Only the windows of this tab's active pane follow it; a new slide may
  // take the old one's address, so the slide told is noted here.
  if (holder == nullptr || holder != GetActiveDocument() || m_view.GetWindowsDocument() != holder) return;
  m_windowsImage = holder->GetImageDocument();
  m_windowsState = m_windowsImage != nullptr ? m_windowsImage->GetRenderState() : nullptr;
  m_view.SetWindowsDocument(holder);
}

void qixvTab::ReleaseLoadWaits()
{
  for (std::int32_t i = 0; i < kPaneCount; ++i)
    if (auto* loader = dynamic_cast<qixvLoaderDocument*>(GetDocument(i))) loader->ReleaseStatus();
}

void qixvTab::ShowPaneError(std::int32_t pane, const qixvDocumentError& error)
{
  ShowMessage(error.warning ? "warning" : "error", error.text);
  // The message line rises after its frames; the pane keeps saying why it
  // is empty until the user acts in it.
  const auto withFailure = [&](std::unique_ptr<qixvDocument> empty) {
    // The cast lets an empty document of another kind pass unchanged, without the failure text.
    if (auto* null = dynamic_cast<qixvNullDocument*>(empty.get())) null->SetFailure(error.text);
    return empty;
  };
  if (qixvConferenceDocument* conference = qixvConferenceDocument::From(GetDocument(pane)))
    conference->SetWrappedDocument(withFailure(MakeEmptyDocument(*this, GetServices(), GetLogos())));
  else
    SetPaneDocument(pane, false, false, withFailure(MakeEmptyDocument(*this, GetServices(), GetLogos())), false);
}

// ------------------------------------------------------------ active pane

void qixvTab::SetActivePane(std::int32_t pane)
{
  // A pane out of range or one with a map document leaves the active pane as it is. The view is
  // told in either case, because the document in the active pane may have been replaced.
  if (pane >= 0 && pane < kPaneCount && !IsMapDocument(GetDocument(pane))) m_activePane = pane;
  m_view.SetApplicationDocument(GetActiveDocument());
}

void qixvTab::UpdateActiveDocument(qixvRenderDevice&)
{
  qixvDocument* active = GetActiveDocument();
  // A conference keeps its pane while the slide it shows changes inside
  // it: the windows follow the slide, not only the pane's document.
  // A slide is told again once its first frame set up its render state,
  // which the image controls work on.
  qixvDocument* image = active != nullptr ? active->GetImageDocument() : nullptr;
  qixvTileRenderState* state = image != nullptr ? image->GetRenderState() : nullptr;
  if (active != m_view.GetWindowsDocument() || image != m_windowsImage || state != m_windowsState) {
    m_windowsImage = image;
    m_windowsState = state;
    m_view.SetWindowsDocument(active);
  }
}

qixvDocument* qixvTab::GetCurrentDocument(bool applicationWide)
{
  return applicationWide ? m_view.GetApplicationDocument() : GetActiveDocument();
}

// Frames the panes with two classes, which a pane may carry both at once. With panes 0 and 1 and
// pane 0 active, passing the document of pane 1 gives pane 1 only the highlighted class and pane 0
// both. Passing null gives pane 0 only the highlighted class and pane 1 both.
void qixvTab::HighlightPanes(qixvDocument* document, bool updateWindows)
{
  // With a single pane this is false, and every branch below then takes both classes off.
  const bool several = m_layout != 11;
  for (std::int32_t i = 0; i < kPaneCount; ++i) {
    Rocket::Core::ElementDocument* element = GetPane(i).element;
    if (element == nullptr) continue;
    qixvDocument* own = GetDocument(i);
    if (document != nullptr && document == own && !IsMapDocument(own)) {
      if (updateWindows) m_view.SetWindowsDocument(GetActiveDocument());
      SetClass(element, "imageAreaHighlighted", several);
      SetClass(element, "imageAreaUnhighlighted", false);
    } else if (document != nullptr) {
      SetClass(element, "imageAreaHighlighted", i == m_activePane && several);
      SetClass(element, "imageAreaUnhighlighted", several);
    } else {
      SetClass(element, "imageAreaHighlighted", several);
      SetClass(element, "imageAreaUnhighlighted", i != m_activePane && several);
    }
  }
}

void qixvTab::SetCapturing(bool capturing)
{
  if (Rocket::Core::ElementDocument* element = GetPane(m_activePane).element) {
    SetClass(element, "imageAreaHighlighted", !capturing);
    SetClass(element, "imageAreaUnhighlighted", capturing && m_layout != 11);  // one pane: no frame
  }
  for (PaneSlot& slot : m_panes)
    if (slot.document) slot.document->SetCapturing(capturing);
}

// -------------------------------------------------------- synchronisation

void qixvTab::EndSynchronisation()
{
  // Ends the tab's own synchronisation and the one between windows; the second is left out while
  // the view itself is being destroyed.
  m_synchroniser.reset();
  m_view.UpdateSyncButton();
  if (!m_view.IsBeingDestroyed()) m_view.DesynchroniseWindows();
}

std::vector<qixvNavigator*> qixvTab::GetSynchronisablePositions()
{
  std::vector<qixvNavigator*> positions;
  for (std::int32_t i = 0; i < GetVisiblePaneCount(); ++i) {
    qixvDocument* document = GetDocument(i);
    if (document == nullptr || IsMapDocument(document)) continue;
    if (qixvNavigator* navigator = document->GetPosition()) positions.push_back(navigator);
  }
  return positions;
}

void qixvTab::StartSynchronising()
{
  const std::vector<qixvNavigator*> positions = GetSynchronisablePositions();
  // Whatever was synchronised ends first, so with fewer than two positions the call leaves the tab
  // unsynchronised.
  EndSynchronisation();
  if (positions.size() > 1) {
    qixvDocument* active = GetActiveDocument();
    qixvNavigator* reference = active != nullptr ? active->GetPosition() : nullptr;
    // The active document leads; if it has no position, the first shown pane that has one does.
    if (reference == nullptr) reference = positions.front();
    m_synchroniser = std::make_unique<qixvLocalSynchroniser>(positions, *reference);
    if (qixSettingsManager* settings = GetServices().GetSettingsManager())
      settings->SetSetting(kSettingShowSyncPoints, qixVariant(true));
  }
  m_view.UpdateSyncButton();
}

void qixvTab::StopSynchronising()
{
  // Unlike EndSynchronisation, this leaves the synchronisation between windows alone.
  m_synchroniser.reset();
  m_view.UpdateSyncButton();
}

bool qixvTab::CanSynchronise() { return GetSynchronisablePositions().size() > 1; }

// ---------------------------------------------------------------- queries

std::vector<qixvDocument*> qixvTab::GetDocuments()
{
  std::vector<qixvDocument*> documents;
  // Null entries are kept so that an index in the list is the pane number; callers must check for
  // them.
  for (std::int32_t i = 0; i < GetVisiblePaneCount(); ++i) documents.push_back(GetDocument(i));
  return documents;
}

bool qixvTab::CanCopyOrExport()
{
  // A single image that denies copying blocks the whole tab, since ExportScreen works on a screen
  // rectangle and not on a pane. Panes without an image have no say.
  for (PaneSlot& slot : m_panes) {
    if (!slot.document) continue;
    qixvDocument* shown = slot.document->GetImageDocument();
    if (shown == nullptr) continue;
    if (DeniesCopyAndExport(shown->GetImage(false))) return false;
  }
  return true;
}

void qixvTab::SetTabStripShown(bool shown)
{
  for (qixvDocument* document : GetDocuments())
    if (document != nullptr) document->SetTabStripShown(shown);
}

bool qixvTab::IsOverlayActive()
{
  // Both limits are needed: the rectangles are empty between SetLayout and the next LayoutPanes,
  // and the documents of hidden panes don't count.
  for (std::size_t i = 0; i < m_paneRects.size() && i < static_cast<std::size_t>(GetVisiblePaneCount()); ++i)
    if (qixvDocument* document = GetDocument(static_cast<std::int32_t>(i)))
      if (document->IsOverlayActive()) return true;
  return false;
}

// ------------------------------------------------------------ forwarding

void qixvTab::ShowError(const qixString& kind, const qixException& e) { m_view.ShowError(kind, e); }

void qixvTab::ShowMessage(const qixString& kind, const qixString& text) { m_view.ShowMessage(kind, text); }

qixvDocumentReferences* qixvTab::GetToolManager() { return m_view.GetToolManager(); }

qixServeConnectionManager* qixvTab::GetServeConnectionManager() { return GetServices().GetServeConnectionManager(); }

qixLanguageManager* qixvTab::GetLanguageManager() { return GetServices().GetLanguageManager(); }

bool qixvTab::ExportScreen(const qixString& file, const qixvRect& rect)
{
  if (!CanCopyOrExport()) {
    ShowMessage("info", "[CopyExportDisabled]");
    return false;
  }
  return m_view.ExportScreen(file, rect);
}

bool qixvTab::ShowFileDialog(qixString& result, std::int32_t kind, const qixString& titleKey,
                             const qixString& initialName, const qixString& defaultExtension)
{
  return m_view.ShowFileDialog(result, kind, titleKey, initialName, defaultExtension);
}

qixvInsets qixvTab::GetInsets() { return m_view.GetInsets(); }

void qixvTab::ScheduleUrl(const qixString& url) { m_view.ScheduleUrl(url); }

// --------------------------------------------------------- drag and drop

void qixvTab::AfterPane(qixvRenderDevice&, std::int32_t pane)
{
  // A pane number only brings the drop zones up to date. A negative one stands for no pane and
  // hands the active document's image, angle and mirroring to the view.
  if (pane >= 0) {
    bool dragging = false;
    if (m_context != nullptr)
      if (Rocket::Core::Element* dragged = m_context->GetDragElement())
        dragging = StartsWithNoCase(dragged->GetId(), "file:") &&
                   qixvConferenceDocument::From(GetActiveDocument()) == nullptr;
    UpdateDropZones(dragging);
    return;
  }
  qixvDocument* active = GetActiveDocument();
  if (active == nullptr) return;
  qixvNavigator* navigator = active->GetPosition();
  qixImage* image = active->GetImage(true);
  if (navigator != nullptr && image != nullptr)
    m_view.UpdateSlideImage(image, navigator->GetPosition().angle, navigator->GetPosition().mirror != 0);
}

void qixvTab::UpdateDropZones(bool dragging)
{
  if (!dragging) {
    // This runs after panes again and again, so the flag spares hiding zones that are hidden
    // already.
    if (!m_dropZonesShown) return;
    for (Rocket::Core::ElementDocument* zone : m_dropZones)
      if (zone != nullptr) zone->Hide();
    m_dropZonesShown = false;
    return;
  }
  if (m_context != nullptr && m_dropZones[0] == nullptr)
    CreateDropZones(m_dropZones, this, *m_context, m_containerBindings);
  auto rule = m_dropRules.find(m_layout);
  for (std::size_t z = 0; z < m_dropZones.size(); ++z) {
    Rocket::Core::ElementDocument* zone = m_dropZones[z];
    if (zone == nullptr) continue;
    // A zone is offered when the rule of the current layout has a nonzero entry for it. Only the
    // first nine zones have entries, and a layout without a rule offers none.
    const bool offered = rule != m_dropRules.end() && z < 9 && rule->second.layout[z] != 0;
    // Shown only when not yet visible; otherwise each call would take the focus again.
    if (offered && !zone->IsVisible())
      zone->Show(Rocket::Core::ElementDocument::FOCUS);
    else if (!offered && zone->IsVisible())
      zone->Hide();
  }
  m_dropZonesShown = true;
}

std::int32_t qixvTab::FindZone(const Rocket::Core::Element* element) const
{
  // The null test matters: a null element would otherwise match a zone that was never created.
  for (std::size_t z = 0; z < m_dropZones.size(); ++z)
    if (element != nullptr && m_dropZones[z] == element) return static_cast<std::int32_t>(z);
  return -1;
}

void qixvTab::OnDragEvent(Rocket::Core::Event& event, std::int32_t pane)
{
  const Rocket::Core::String& type = event.GetType();
  if (pane >= 0) {
    if (type == "dragover") {
      // False keeps the windows on the active document while the drag only passes over a pane;
      // "dragout" below puts the frame back on the active one.
      HighlightPanes(GetDocument(pane), false);
    } else if (type == "dragout") {
      HighlightPanes(GetActiveDocument(), false);
    } else if (type == "dragdrop") {
      auto* dragged = event.GetParameter<void*>("drag_element", nullptr);
      m_view.DropOnPane(static_cast<Rocket::Core::Element*>(dragged), event.GetParameter<int>("mouse_x", 0),
                        event.GetParameter<int>("mouse_y", 0), pane);
    }
    return;
  }
  // The current element is the one whose listener is being called. The event's target could be a
  // child of the zone, which FindZone would not know.
  const std::int32_t zone = FindZone(event.GetCurrentElement());
  if (zone < 0) return;
  Rocket::Core::Element* element = m_dropZones[static_cast<std::size_t>(zone)];
  if (type == "dragover") {
    element->SetClass("dropzonehover", true);
  } else if (type == "dragout") {
    element->SetClass("dropzonehover", false);
  } else if (type == "dragdrop") {
    // Taken off before the drop is carried out: the zone is used again, and would otherwise still
    // look hovered at the next drag.
    element->SetClass("dropzonehover", false);
    auto* dragged = static_cast<Rocket::Core::Element*>(event.GetParameter<void*>("drag_element", nullptr));
    DropOnZone(zone, dragged);
  }
}

// ------------------------------------------------------- deletion thread

qixvTabDeletionThread::qixvTabDeletionThread()
    : m_thread(this, &qixvTabDeletionThread::ThreadMethod, "Tab Deletion Thread")
{
  // Started in the body, when every member is built, because ThreadMethod uses the lock and the
  // queue at once.
  m_thread.Start();
}

qixvTabDeletionThread::~qixvTabDeletionThread()
{
  m_thread.RequestStop();
  {
    // Taken so that the flag is seen by a thread between its look at the
    // queue and its wait.
    std::lock_guard<std::mutex> guard(m_lock);
  }
  m_wake.notify_all();
  m_thread.Stop();
  m_queue.clear();
}

void qixvTabDeletionThread::Delete(std::unique_ptr<qixvTab> tab)
{
  if (!tab) return;
  // View calls, documents and pane elements are dealt with here on the caller's thread, before the
  // other thread can see the tab. A null tab is ignored.
  tab->CleanUp();
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_queue.push_back(std::move(tab));
  }
  m_wake.notify_one();
}

void qixvTabDeletionThread::Flush()
{
  std::unique_lock<std::mutex> guard(m_lock);
  // An empty queue is not enough: the tab being destroyed has already left it, and only m_busy
  // tells of that one.
  m_done.wait(guard, [this] { return m_queue.empty() && !m_busy; });
}

void qixvTabDeletionThread::ThreadMethod(const std::atomic<bool>& stop)
{
  // Below normal priority: deleting tabs must not slow the frames.
  const auto tid = static_cast<id_t>(syscall(SYS_gettid));
  // getpriority can return -1 as a real priority, so only errno tells a failure. A higher number
  // is a lower priority: 0 becomes 1. On Linux the thread id limits the change to this thread.
  errno = 0;
  if (const int current = getpriority(PRIO_PROCESS, tid); errno == 0) (void)setpriority(PRIO_PROCESS, tid, current + 1);
  std::unique_lock<std::mutex> guard(m_lock);
  for (;;) {
    m_wake.wait(guard, [&] { return !m_queue.empty() || stop.load(std::memory_order_acquire); });
    // The stop flag counts only once the queue is empty, so tabs still waiting are deleted before
    // the thread returns.
    if (m_queue.empty()) {
      if (stop.load(std::memory_order_acquire)) return;
      continue;
    }
    std::unique_ptr<qixvTab> tab = std::move(m_queue.front());
    m_queue.pop_front();
    // Set under the same lock as the pop, so Flush can't find the queue empty and the thread idle
    // while a tab is still to be destroyed.
    m_busy = true;
    // The destructor may take long; without the lock, Delete can queue further tabs meanwhile.
    guard.unlock();
    tab.reset();
    guard.lock();
    m_busy = false;
    // Sent after each tab; Flush checks its condition again and goes on waiting if more are
    // queued.
    m_done.notify_all();
  }
}
