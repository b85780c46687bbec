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

// The tab strip's height (its style sheet's) while the view has no strip of
// its own to ask.
constexpr float kTabStripHeightDp = 40.0f;

bool StartsWithNoCase(const qixString& text, const char* prefix) { return StartsWith(text, prefix, false); }

}  // namespace

// ---------------------------------------------------------------------------
// Positions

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
    m_opening->Open({qixvOpenWay::Drop, {paths.front()}, -1});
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
  m_opening->Open({qixvOpenWay::Browser, {id.substr(5)}, position});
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
// Conferences

void qixvView::OpenConference(qixServeStandardConnection& connection, const qixString& conferenceId,
                              const qixString& objectId)
{
  qixvOpenRequest request{qixvOpenWay::ConferenceLink};
  request.connection = &connection;
  request.conferenceId = conferenceId;
  request.objectId = objectId;
  m_opening->Open(request);
}
