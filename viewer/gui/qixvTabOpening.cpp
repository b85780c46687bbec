// How a tab takes in slides: opening into a pane, lists laid out by their
// number, files dropped from the desktop, and browser entries dropped on
// the drop-zone overlays.
#include "viewer/gui/qixvTab.h"

#include "rocket/Core/Element.h"
#include "viewer/documents/qixvDocumentServices.h"

bool qixvTab::OpenInPane(const qixString& text, std::int32_t* status, std::int32_t pane)
{
  return OpenImageInPane(text, status, pane);
}

bool qixvTab::OpenImageInPane(const qixString& path, std::int32_t* outcome, std::int32_t pane)
{
  if (pane < 0) pane = m_activePane;
  if (pane >= GetVisiblePaneCount()) {
    ShowMessage("error", "[InvalidDocumentPositionSelected]");
    if (outcome != nullptr) *outcome = 2;
    return false;
  }
  std::unique_ptr<qixvDocument> loader = OpenImage(path, outcome);
  if (!loader) return true;
  if (qixvDocument* old = GetDocument(pane); old != nullptr && old->GetPosition() != nullptr) EndSynchronisation();
  qixvDocument* placed = loader.get();
  SetPaneDocument(pane, false, false, std::move(loader), true);
  m_view.NotifyDocument(0, placed);
  SetActivePane(pane);
  m_changed = true;
  return true;
}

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
  const std::size_t shown = std::min<std::size_t>(m_paneRects.size(), static_cast<std::size_t>(GetVisiblePaneCount()));
  for (std::size_t i = 0; i < shown; ++i) {
    const qixvPaneRect& r = m_paneRects[i];
    const auto pane = static_cast<std::int32_t>(i);
    if (GetDocument(pane) == nullptr || x < r.left || x >= r.right || y < r.top || y >= r.bottom) continue;
    if (paths.size() >= 2)
      m_view.OfferMultiOpen(paths, -2, pane, x, y);
    else if (paths.size() == 1)
      OpenImageInPane(paths.front(), nullptr, pane);
    return;
  }
  if (!paths.empty()) m_view.PlaceInNewTab(paths);
}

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
  auto rule = m_dropRules.find(m_layout);
  if (rule == m_dropRules.end() || zone < 0 || zone > 8 || dragged == nullptr) return;
  const std::int32_t next = rule->second.layout[static_cast<std::size_t>(zone)];
  const std::int32_t p = rule->second.pane[static_cast<std::size_t>(zone)];
  if (next == 0) return;
  qixString item;
  if (dragged->GetId() == "multipledrag") {
    for (const qixString& path : m_view.GetTickedPaths()) item += (item.empty() ? "" : "|") + path;
  } else if (dragged->GetId().size() > 5) {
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
  const std::int32_t old = m_layout;
  SetLayout(next);
  for (const auto& [a, b] : GetDropSwaps(p, firstEmpty, old, next)) SwapPanes(a, b);
  OpenImageInPane(item, nullptr, p);
}
