// How a tab takes in slides: opening into a pane, lists laid out by their
// number, files dropped from the desktop, browser entries dropped on the
// drop-zone overlays, and joining a conference.
#include "viewer/gui/qixvTab.h"

#include "files/qixRemoteException.h"
#include "foundation/qixLimits.h"
#include "rocket/Core/Context.h"
#include "rocket/Core/Element.h"
#include "viewer/documents/qixvConferenceDocument.h"
#include "viewer/documents/qixvDocumentServices.h"
#include "viewer/server/qixServeLegacyRequest.h"
#include "viewer/server/qixServeRequest.h"
#include "viewer/server/qixServeStandardConnection.h"
#include "viewer/documents/qixvConferenceClient.h"
#include "viewer/gui/qixvOpening.h"

bool qixvTabView::IsConferenceDocument(qixvDocument* document)
{
  return qixvConferenceDocument::From(document) != nullptr;
}

// Adds nothing to OpenImageInPane; text, status and pane are passed on unchanged.
bool qixvTab::OpenInPane(const qixString& text, std::int32_t* status, std::int32_t pane)
{
  return OpenImageInPane(text, status, pane);
}

// Returns false just for a pane out of range. A slide that was refused or gave no document still
// returns true, so a caller has to read outcome. Outcome 2 marks a refusal and 1 an object handed
// to a conference; for an ordinary pane it is left to OpenImage. A negative pane means the active
// one.
bool qixvTab::OpenImageInPane(const qixString& path, std::int32_t* outcome, std::int32_t pane)
{
  if (pane < 0) pane = m_activePane;
  if (pane >= GetVisiblePaneCount()) {
    ShowMessage("error", "[InvalidDocumentPositionSelected]");
    if (outcome != nullptr) *outcome = 2;
    return false;
  }
  if (qixvConferenceDocument* conference = qixvConferenceDocument::From(GetDocument(pane))) {
    // A conference shows what its participants can all open: one object of
    // its slide server, named by id.
    const qixString objectId = qixServeLegacyRequest(path).GetParameter("objectid");
    // A conference takes a single object: a path without an objectid is refused, and so is a
    // joined list such as 12|13. The conference stays in the pane either way.
    if (objectId.empty() || objectId.find('|') != qixString::npos) {
      ShowMessage("warning", "[CannotOpenThisImageInThisConference]");
      if (outcome != nullptr) *outcome = 2;
    } else {
      conference->SetImageObjectId(objectId);
      if (outcome != nullptr) *outcome = 1;
    }
    return true;
  }
  std::unique_ptr<qixvDocument> loader = OpenImage(path, outcome);
  if (!loader) return true;
  // The old document is read before SetPaneDocument puts another in its place, as the pointer held
  // here does not keep it alive.
  if (qixvDocument* old = GetDocument(pane); old != nullptr && old->GetPosition() != nullptr) {
    EndSynchronisation();
    if (pane == m_activePane) m_view.OfferNeighbourTip(old, path);
  }
  // The address is taken before the move, which leaves loader empty.
  qixvDocument* placed = loader.get();
  SetPaneDocument(pane, false, false, std::move(loader), true);
  m_view.NotifyDocument(0, placed);
  SetActivePane(pane);
  m_changed = true;
  return true;
}

// Maps a number of files to a layout code: 3 gives 31, 5 and 6 share 61, 7 and 8 share 81, 9 gives
// 91. From 10 up the code stays 121, and an empty list gets 11 like a single file.
std::int32_t qixvTab::LayoutForCount(std::size_t count)
{
  if (count <= 1) return 11;
  if (count <= 4) return static_cast<std::int32_t>(count) * 10 + 1;
  if (count <= 6) return 61;
  if (count <= 8) return 81;
  if (count == 9) return 91;
  return 121;
}

void qixvTab::OpenFilesByCount(const std::vector<qixString>& paths, std::int32_t* outcome)
{
  OpenFilesInLayout(paths, LayoutForCount(paths.size()), outcome);
}

// File i goes to pane i. A refused file does not stop the following ones, and each call may
// overwrite outcome, so it cannot speak for the whole list.
void qixvTab::OpenFilesInLayout(const std::vector<qixString>& paths, std::int32_t layout, std::int32_t* outcome)
{
  SetLayout(layout);
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const auto pane = static_cast<std::int32_t>(i);
    if (pane >= GetVisiblePaneCount()) {
      ShowMessage("warning", "[CannotOpenAllSelectedFiles]");
      return;
    }
    OpenImageInPane(paths[i], outcome, pane);
  }
}

void qixvTab::OnFilesDropped(const std::vector<qixString>& paths, std::int32_t x, std::int32_t y)
{
  // Rectangles and visible panes may differ in number; the smaller count bounds the index into
  // m_paneRects.
  const std::size_t shown = std::min<std::size_t>(m_paneRects.size(), static_cast<std::size_t>(GetVisiblePaneCount()));
  for (std::size_t i = 0; i < shown; ++i) {
    const qixvPaneRect& r = m_paneRects[i];
    const auto pane = static_cast<std::int32_t>(i);
    // Right and bottom edges are excluded, so a drop on a shared edge hits one pane: with panes
    // from 0 to 400 and 400 to 800, x = 400 belongs to the second.
    if (GetDocument(pane) == nullptr || x < r.left || x >= r.right || y < r.top || y >= r.bottom) continue;
    if (paths.size() >= 2)
      m_view.OfferMultiOpen(paths, -2, pane, x, y);
    else if (paths.size() == 1 && !OpenThroughView(qixvOpenWay::Drop, paths.front(), pane + 1))
      OpenImageInPane(paths.front(), nullptr, pane);
    return;
  }
  // One file below the panes goes to a new tab.
  if (paths.size() == 1 && OpenThroughView(qixvOpenWay::Drop, paths.front(), -1)) return;
  if (!paths.empty()) m_view.PlaceInNewTab(paths);
}

// Looks for a document that reports itself empty; a pane without a document does not count. The
// result kPaneCount means that none was found.
std::int32_t qixvTab::FindFreePane(std::int32_t from)
{
  for (std::int32_t i = std::max(from, 0); i < kPaneCount; ++i)
    if (GetDocument(i) != nullptr && GetDocument(i)->IsEmpty()) return i;
  return kPaneCount;
}

void qixvTab::DropOnDropZone(Rocket::Core::Element* zone, Rocket::Core::Element* dragged)
{
  DropOnZone(FindZone(zone), dragged);
}

void qixvTab::DropOnZone(std::int32_t zone, Rocket::Core::Element* dragged)
{
  // The rule is chosen by the layout before the drop. A next layout of 0 marks a zone that takes
  // no drop there.
  auto rule = m_dropRules.find(m_layout);
  if (rule == m_dropRules.end() || zone < 0 || zone > 8 || dragged == nullptr) return;
  const std::int32_t next = rule->second.layout[static_cast<std::size_t>(zone)];
  const std::int32_t p = rule->second.pane[static_cast<std::size_t>(zone)];
  if (next == 0) return;
  qixString item;
  qixvOpenWay way = qixvOpenWay::Browser;
  // Several ticked entries travel as the dragged entry with the counter
  // clone "multipledrag" following the pointer.
  const Rocket::Core::Element* clone = m_context != nullptr ? m_context->GetDragClone() : nullptr;
  if (dragged->GetId() == "multipledrag" || (clone != nullptr && clone->GetId() == "multipledrag")) {
    for (const qixString& path : m_view.GetTickedPaths()) item += (item.empty() ? "" : "|") + path;
    way = qixvOpenWay::BrowserCase;
  } else if (dragged->GetId().size() > 5) {
    // The path is what follows the first five characters of the element's id. An id of five or
    // fewer leaves item empty, and the drop is ignored.
    item = dragged->GetId().substr(5);
  }
  if (item.empty()) return;
  // Pane p is freed by moving the documents from p on one pane further; with
  // every slot from p on holding a slide that would need a thirteenth pane,
  // and the last slide would be lost: the drop is refused instead.
  const std::int32_t firstEmpty = FindFreePane(p);
  if (firstEmpty >= kPaneCount) {
    ShowMessage("warning", "[NoFreePaneForDrop]");
    return;
  }
  // GetDropSwaps needs the old and the new layout. The swaps come before the opening, so that the
  // slide arrives in a pane p already cleared for it.
  const std::int32_t old = m_layout;
  SetLayout(next);
  for (const auto& [a, b] : GetDropSwaps(p, firstEmpty, old, next)) SwapPanes(a, b);
  if (!OpenThroughView(way, item, p + 1)) OpenImageInPane(item, nullptr, p);
}

bool qixvTab::OpenThroughView(qixvOpenWay way, const qixString& text, std::int32_t position)
{
  // False tells the caller to open the slide itself, as there is no qixvOpening. True says that
  // the request was handed over, not that a slide was opened. The position counts panes from 1,
  // with -1 passed for a drop outside them.
  qixvOpening* opening = m_view.GetOpening();
  if (opening == nullptr) return false;
  opening->Open({way, {text}, position});
  return true;
}

// The server is asked first: an error reply, or one without a "yes" element, throws before the
// tab's layout or documents are touched.
void qixvTab::OpenConference(qixServeStandardConnection& connection, const qixString& conferenceId,
                             const qixString& objectId)
{
  static const qixString kCommand = "validateconferenceuser";
  qixServeRequest request(kCommand);
  request.SetParameter("conferenceid", conferenceId);
  // A reply that does not parse is an error of its own, not a refusal.
  const qixXmlDocument reply =
      ParseServeReply(kCommand, connection.SendToString(request, qixLimits::kMaxXmlBytes), false);
  if (const qixXmlNode* error = FindServeError(reply)) throw qixRemoteException(error);
  if (FindXmlElement(&reply, "yes") == nullptr) throw qixViewException(2055, qixString());

  SetLayout(11);
  if (GetDocument(0) != nullptr && GetDocument(0)->GetPosition() != nullptr) EndSynchronisation();
  try {
    // A conference shown before goes ahead of its client.
    if (qixvConferenceDocument::From(GetDocument(0)) != nullptr) SetPaneDocument(0, false, false, nullptr, false);
    // Stays null when the connection is not a qixServeSlaveConnection; the document is then built
    // without a client.
    qixvConferenceClient* client = nullptr;
    if (auto* conferenceConnection = dynamic_cast<qixServeSlaveConnection*>(&connection))
      client = StartConference(*conferenceConnection, conferenceId, objectId);
    auto conference = std::make_unique<qixvConferenceDocument>(this, &GetServices(), &connection, conferenceId,
                                                               objectId, client);
    conference->SetWrappedDocument(MakeEmptyDocument(*this, GetServices(), GetLogos()));
    qixvDocument* placed = conference.get();
    SetPaneDocument(0, false, false, std::move(conference), false);
    m_view.NotifyDocument(0, placed);
  } catch (const qixException&) {
    // A failure after the layout change clears pane 0 and makes it active before the caller gets
    // the exception. Layout 11 remains.
    SetPaneDocument(0, false, false, nullptr, false);
    m_view.NotifyDocument(0, GetDocument(0));
    SetActivePane(0);
    throw;
  }
  SetActivePane(0);
  m_changed = true;
}
