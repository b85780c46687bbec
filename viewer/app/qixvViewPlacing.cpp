// The view's placing of documents: which tab and which pane new documents
// go to, files dropped on the window, browser entries dropped on panes or
// the tab strip; and the view's menus shown as menus (tab, multi-open,
// window and sync menus) with their choices.
#include "viewer/app/qixvView.h"
#include "viewer/gui/qixvTabStrip.h"
#include "viewer/documents/qixvConferenceDocument.h"

#include "rocket/Core/Context.h"
#include "rocket/Core/Element.h"
#include "rocket/Core/RenderInterface.h"
#include "viewer/gui/qixvOpenMenus.h"
#include "viewer/gui/qixvTabMenu.h"
#include "viewer/gui/qixvViewMenus.h"

#include <algorithm>
#include <cmath>

namespace {

// How long a new tab keeps an automatically hidden tab strip on screen.
constexpr std::int32_t kTabStripAppearFrames = 180;
// The tab strip's height (its style sheet's) while the view has no strip of
// its own to ask.
constexpr float kTabStripHeightDp = 40.0f;

bool StartsWithNoCase(const qixString& text, const char* prefix) { return StartsWith(text, prefix, false); }

}  // namespace

// ---------------------------------------------------------------------------
// Positions

bool qixvView::PlaceDocument(const qixString& text, std::int32_t position, std::int32_t* status)
{
  if (text.empty()) return false;
  if (position == 0) {
    qixvDocument* active = m_currentTab != nullptr ? m_currentTab->GetActiveDocument() : nullptr;
    position = active != nullptr && active->IsEmpty() ? -2 : -1;
  }
  if (position == -2 && m_currentTab == nullptr) position = -1;
  if (position == -1) {
    NewTab(nullptr);
    m_currentTab->OpenImageInPane(text, status, -1);
    MakeTabStripAppear();
    return true;
  }
  if (position == -2) {
    m_currentTab->OpenImageInPane(text, status, -1);
    return true;
  }
  if (position >= 1 && m_currentTab != nullptr) return m_currentTab->OpenImageInPane(text, status, position - 1);
  ShowMessage("warning", "[InvalidDocumentPositionSelected]");
  if (status != nullptr) *status = 2;
  return false;
}

bool qixvView::PlaceDocuments(const std::vector<qixString>& paths, std::int32_t position, std::int32_t* status)
{
  return PlaceDocumentsWithLayout(paths, position, 0, status);
}

bool qixvView::PlaceDocumentsWithLayout(const std::vector<qixString>& paths, std::int32_t position,
                                        std::int32_t layout, std::int32_t* status)
{
  if (paths.empty()) return false;
  if (position == 0) {
    qixvDocument* active = m_currentTab != nullptr ? m_currentTab->GetActiveDocument() : nullptr;
    position = active != nullptr && active->IsEmpty() ? -2 : -1;
  }
  if (position == -2 && m_currentTab == nullptr) position = -1;
  if (position != -1 && position != -2) {
    ShowMessage("warning", "[InvalidDocumentPositionSelected]");
    return false;
  }
  if (position == -1) NewTab(nullptr);
  if (layout == 0) layout = qixvTab::LayoutForCount(paths.size());
  m_currentTab->OpenFilesInLayout(paths, layout, status);
  if (position == -1) MakeTabStripAppear();
  return true;
}

void qixvView::MakeTabStripAppear()
{
  if (m_tabStrip) m_tabStrip->KeepShown(kTabStripAppearFrames);
}

std::int32_t qixvView::GetTabStripKeepShown() const
{
  return m_tabStrip ? m_tabStrip->GetKeepShown() : 0;
}

std::int32_t qixvView::TabStripHeightPixels() const
{
  // The strip's own height, or the default one before there is a strip.
  const float dp = (m_tabStrip ? static_cast<float>(m_tabStrip->GetHeight()) : kTabStripHeightDp) + 1.0f;
  if (m_context != nullptr)
    if (Rocket::Core::RenderInterface* render = m_context->GetRenderInterface()) return render->DpToPixels(dp);
  return static_cast<std::int32_t>(std::ceil(dp));
}

// ---------------------------------------------------------------------------
// Drops

void qixvView::OnFilesDropped(const std::vector<qixString>& paths, const qixPoint& point)
{
  if (m_multiOpenMenu && m_multiOpenMenu->IsVisible()) m_multiOpenMenu->Close();
  if (point.y >= TabStripHeightPixels() && m_currentTab != nullptr) {
    m_currentTab->OnFilesDropped(paths, point.x, point.y);
  } else if (paths.size() >= 2) {
    OfferMultiOpen(paths, -1, 0, point.x, point.y);
  } else if (paths.size() == 1) {
    ScheduleOpen(paths.front(), -1, nullptr);
  }
}

void qixvView::OnBrowserDrop(Rocket::Core::Element* element, const qixPoint& point, std::int32_t position,
                             std::int32_t pane)
{
  if (element == nullptr) return;
  Rocket::Core::Element* dragged = m_context != nullptr ? m_context->GetDragElement() : nullptr;
  Rocket::Core::Element* clone = m_context != nullptr ? m_context->GetDragClone() : nullptr;
  if ((dragged != nullptr && dragged->GetId() == "multipledrag") || (clone != nullptr && clone->GetId() == "multipledrag") ||
      element->GetId() == "multipledrag") {
    OfferMultiOpen(GetTickedPaths(), position, pane, point.x, point.y);
    return;
  }
  const qixString id = element->GetId();
  if (!StartsWithNoCase(id, "file:")) return;
  if (position == -2 && m_currentTab != nullptr && pane >= 0 && pane < m_currentTab->GetVisiblePaneCount())
    m_currentTab->SetActivePane(pane);
  PlaceDocument(id.substr(5), position);
}

void qixvView::DropOnPane(Rocket::Core::Element* dragged, std::int32_t x, std::int32_t y, std::int32_t pane)
{
  OnBrowserDrop(dragged, {x, y}, -2, pane);
}

void qixvView::OfferMultiOpen(const std::vector<qixString>& paths, std::int32_t position, std::int32_t pane,
                              std::int32_t x, std::int32_t y)
{
  qixvMultiOpenMenu& menu = GetMultiOpenMenu();
  menu.SetDrop(position, pane, paths);
  if (m_context != nullptr) menu.Show(x, y, qixvMenuHandle::kModal);
}

void qixvView::SetMultiOpen(std::vector<qixString> paths, std::int32_t position, std::int32_t pane)
{
  GetMultiOpenMenu().SetDrop(position, pane, std::move(paths));
}

// ---------------------------------------------------------------------------
// The tab and multi-open menus

qixvTabMenu& qixvView::GetTabMenu()
{
  if (!m_tabMenu) {
    m_tabMenu = std::make_unique<qixvTabMenu>(this);
    if (m_context != nullptr) m_tabMenu->CreateAsRoot(m_context);
  }
  return *m_tabMenu;
}

qixvMultiOpenMenu& qixvView::GetMultiOpenMenu()
{
  if (!m_multiOpenMenu) {
    m_multiOpenMenu = std::make_unique<qixvMultiOpenMenu>(this);
    if (m_context != nullptr) m_multiOpenMenu->CreateAsRoot(m_context);
  }
  return *m_multiOpenMenu;
}

void qixvView::ShowWindowMenu(const qixPoint& point)
{
  qixvWindowMenu& menu = OpenWindowMenu();
  if (m_context != nullptr) menu.Show(point.x, point.y, qixvMenuHandle::kModal);
}

qixvSyncMenu& qixvView::ShowSyncMenu(const qixPoint& point)
{
  if (!m_syncMenu) {
    m_syncMenu = std::make_unique<qixvSyncMenu>(this);
    if (m_context != nullptr) m_syncMenu->CreateAsRoot(m_context);
  }
  if (m_context != nullptr) m_syncMenu->ShowAt(point.x, point.y);
  return *m_syncMenu;
}

void qixvView::OnTabClicked(qixvTab* tab, int button, const qixPoint& point)
{
  if (FindTab(tab) == m_tabs.end()) return;
  if (button == 0) {
    SetCurrentTab(tab);
  } else if (button == 1) {
    qixvTabMenu& menu = GetTabMenu();
    m_tabMenuTab = tab;
    menu.SetStateFromTab(*tab, tab == m_currentTab, IsConferenceDocument(tab->GetActiveDocument()),
                         m_tabs.size() > 1);
    if (m_context != nullptr) menu.Show(point.x, point.y, qixvMenuHandle::kModal);
  }
}

void qixvView::OnMenuItem(qixvMenu* menu, const qixString& id, std::int32_t, Rocket::Core::Element*,
                          Rocket::Core::Element*)
{
  if (menu != nullptr && menu == m_tabMenu.get()) {
    qixvTab* tab = FindTab(m_tabMenuTab) != m_tabs.end() ? m_tabMenuTab : nullptr;
    OnMenuItem(qixvViewMenu::Tab, id, tab);
  } else if (menu != nullptr && menu == m_multiOpenMenu.get()) {
    OnMenuItem(qixvViewMenu::MultiOpen, id);
  } else if (menu != nullptr && menu == m_windowMenu.get()) {
    OnMenuItem(qixvViewMenu::Window, id);
  } else if (menu != nullptr && menu == m_syncMenu.get()) {
    if (id == "sync" && m_currentTab != nullptr)
      m_currentTab->StartSynchronising();
    else if (id == "syncall" && m_window != nullptr)
      m_window->SyncAll();
  }
}

// ---------------------------------------------------------------------------
// What the URL opener asks of the view

qixString qixvView::DescribeError(const qixException& error)
{
  return error.GetDescription(m_services.language ? m_services.language->GetLanguageName() : qixString("english"));
}

void qixvView::RunScript(const qixString& path)
{
  // The script's folder is the base of its relative paths.
  m_services.commandRunner.LoadScript(path);
}

qixServeConnectionManager* qixvView::GetServeConnections() { return m_services.GetServeConnectionManager(); }

bool qixvView::PlaceLinkSlides(const std::vector<qixString>& urls, std::int32_t position, std::int32_t* status,
                               std::int32_t layout)
{
  return layout != 0 ? PlaceDocumentsWithLayout(urls, position, layout, status) : PlaceDocuments(urls, position, status);
}

void qixvView::OpenConference(qixServeStandardConnection& connection, const qixString& conferenceId,
                              const qixString& objectId)
{
  for (qixvTab* tab : GetTabs()) {
    qixvConferenceDocument* conference = qixvConferenceDocument::From(tab->GetActiveDocument());
    if (conference == nullptr || conference->GetConferenceId() != conferenceId) continue;
    SetCurrentTab(tab);
    if (!objectId.empty()) conference->SetImageObjectId(objectId);
    return;
  }
  qixvTab* tab = m_currentTab;
  if (tab == nullptr || tab->GetLayout() != 11 || tab->GetActiveDocument() == nullptr ||
      !tab->GetActiveDocument()->IsEmpty())
    NewTab();
  if (m_currentTab != nullptr) m_currentTab->OpenConference(connection, conferenceId, objectId);
}
