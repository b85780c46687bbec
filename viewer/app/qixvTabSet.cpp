/*
 * Owns the tabs of a window together with their strip, overview and menus. Clicks, drops and menu
 * choices come in through StripOwner, the tab host or OnMenuItem, and either change the tab list
 * here or go on to the opening service, the capture controller or the window. m_tabs owns the tabs
 * in order, while m_currentTab, m_closeRequest and m_tabMenuTab are plain pointers to them that
 * have to be cleared or moved on when a tab goes. A closed tab is cleaned up here and then given
 * to the deletion thread. Shutdown is split into BeginClosing, ReleaseTabs and ReleaseStrip.
 */
#include "viewer/app/qixvTabSet.h"

#include "foundation/qixLanguageManager.h"
#include "foundation/qixSettingsManager.h"
#include "rocket/Core/Context.h"
#include "rocket/Core/Element.h"
#include "rocket/Core/ElementDocument.h"
#include "rocket/Core/RenderInterface.h"
#include "viewer/annotationtools/qixvToolManager.h"
#include "viewer/app/qixvAppServices.h"
#include "viewer/app/qixvCaptureController.h"
#include "viewer/app/qixvToolSet.h"
#include "viewer/app/qixvViewSurface.h"
#include "viewer/app/qixvViewWindowMenu.h"
#include "viewer/app/qixvViewWindowSet.h"
#include "viewer/gui/qixvOpening.h"
#include "viewer/browser/qixvBrowser.h"
#include "viewer/documents/qixvConferenceDocument.h"
#include "viewer/documents/qixvImageDocument.h"
#include "viewer/documents/qixvMapDocument.h"
#include "viewer/export/qixvExport.h"
#include "viewer/export/qixvExportReport.h"
#include "viewer/gui/qixvOpenMenus.h"
#include "viewer/gui/qixvReviewSettings.h"
#include "viewer/gui/qixvTabMenu.h"
#include "viewer/gui/qixvTabOverview.h"
#include "viewer/gui/qixvTabStrip.h"
#include "viewer/gui/qixvTips.h"
#include "viewer/gui/qixvToolbar.h"
#include "viewer/gui/qixvViewMenus.h"
#include "viewer/gui/qixvWindow.h"
#include "viewer/tools/qixvViewGraphs.h"
#include "viewer/windows/qixvAnnotationDetails.h"
#include "viewer/windows/qixvSlideImage.h"

#include <algorithm>
#include <cmath>

namespace {

// How long a new tab keeps an automatically hidden tab strip on screen.
constexpr std::int32_t kTabStripAppearFrames = 180;

// The settings the strip and the message line follow (besides 37 below).
constexpr int kAutoHideTabsSetting = 11;
constexpr int kConcurrentThreadsSetting = 38;
constexpr int kToolbarShowSetting = 61;
constexpr int kAutoHideToolbarSetting = 62;
constexpr int kUiScaleSetting = 77;
constexpr int kLanguageSetting = 88;
// The tab strip's height (its style sheet's) while there is no strip to ask.
constexpr float kTabStripHeightDp = 40.0f;
constexpr int kSettingExclusiveFullScreen = 37;

// No settings manager, a null value and a value that cannot be read as a bool all count as false,
// so callers need no error handling.
bool ReadFlag(qixSettingsManager* settings, int id)
{
  if (settings == nullptr) return false;
  try {
    const qixVariant value = settings->GetSetting(id);
    return !value.IsNull() && value.GetBool();
  } catch (const std::exception&) {
    return false;
  }
}

// What the tab strip and the overview ask of the tabs and their window.
class StripOwner final : public qixvTabStripOwner {
 public:
  StripOwner(qixvTabSet& tabs, qixvToolSet& tools, const qixvViewSurface& surface)
      : m_tabs(tabs), m_tools(tools), m_surface(surface)
  {
  }
  qixvTab* GetCurrentTab() override { return m_tabs.GetCurrentTab(); }
  std::vector<qixvTab*> GetTabs() override { return m_tabs.GetTabs(); }
  void SwitchToTab(qixvTab* tab) override { m_tabs.SetCurrentTab(tab); }
  // A null source makes a fresh tab instead of one built from an existing tab.
  void OpenNewTab() override { m_tabs.NewTab(nullptr); }
  void CloseTab(qixvTab* tab) override { m_tabs.CloseTab(tab); }
  void OnTabClicked(qixvTab* tab, int button, const qixPoint& point) override
  {
    m_tabs.OnTabClicked(tab, button, point);
  }
  void ShowTabOverview() override { m_tabs.ShowTabOverview(); }
  void ShowWindowMenu(const qixPoint& point) override { m_tabs.ShowWindowMenu(point); }
  std::int32_t GetToolbarRight() override
  {
    const qixvToolbar* toolbar = m_tools.GetToolbar();
    return toolbar != nullptr ? toolbar->GetCoveredWidth() : 0;
  }
  void OnStripDrop(Rocket::Core::Element* dragged, const qixPoint& point) override
  {
    // Position -1 stands for the strip, so the pane number 0 is not used to activate a pane.
    m_tabs.OnBrowserDrop(dragged, point, -1, 0);
  }
  void MinimiseWindow() override
  {
    if (qixvWindow* window = m_surface.window) window->Minimize();
  }
  void ToggleMaximised() override
  {
    if (qixvWindow* window = m_surface.window) window->ToggleMaximize();
  }
  void CloseWindow() override
  {
    // Closing the last tab passes false as well; only the window menu's exit item passes true.
    if (qixvWindow* window = m_surface.window) window->Close(false);
  }

 private:
  qixvTabSet& m_tabs;
  qixvToolSet& m_tools;
  const qixvViewSurface& m_surface;
};

}  // namespace

// The ids registered here match the cases of OnSettingVariantChanged one to one; a new case needs
// its id in this list too.
qixvTabSet::qixvTabSet(const Links& links)
    : qixSettingsChangeListener(links.services.settings,
                                std::vector<int>{kAutoHideTabsSetting, kToolbarShowSetting, kConcurrentThreadsSetting,
                                                 kAutoHideToolbarSetting, kSettingExclusiveFullScreen, kUiScaleSetting,
                                                 kLanguageSetting}),
      m_in(links),
      m_app(links.app),
      m_services(links.services),
      m_deletion(std::make_unique<qixvTabDeletionThread>())
{
}

// Defaulted here, where the strip, overview and menu types held by unique_ptr are complete.
qixvTabSet::~qixvTabSet() = default;

void qixvTabSet::OnSettingVariantChanged(int id, const qixVariant&)
{
  switch (id) {
    case kAutoHideTabsSetting:
    case kToolbarShowSetting:
    case kAutoHideToolbarSetting:
      // The toolbar settings are grouped with the strip's own because the strip asks its owner how
      // far the toolbar reaches. The other settings only show a message here.
      if (m_tabStrip) m_tabStrip->SetStripPosition(false);
      break;
    case kSettingExclusiveFullScreen: m_in.messages.ShowMessage("info", "[RequiresRestart]"); break;
    case kConcurrentThreadsSetting: m_in.messages.ShowMessage("info", "[RequiresNewImages]"); break;
    case kUiScaleSetting: m_in.messages.ShowMessage("info", "[UIScaleSet] - [RequiresRestart]"); break;
    case kLanguageSetting: m_in.messages.ShowMessage("info", "[LanguageSet] - [RequiresRestart]"); break;
    default: break;
  }
}

void qixvTabSet::OnAppEvent(const qixvAppEvent& event)
{
  if (event.kind != qixvAppEvent::kDocumentActivated || m_currentTab == nullptr || event.document == nullptr) return;
  // Brings the active pane in line with a document that was activated elsewhere. The test against
  // the active pane makes a repeated event for the same pane do nothing.
  for (std::int32_t i = 0; i < m_currentTab->GetVisiblePaneCount(); ++i)
    if (m_currentTab->GetDocument(i) == event.document && m_currentTab->GetActivePane() != i) {
      m_currentTab->SetActivePane(i);
      m_currentTab->HighlightPanes(event.document, true);
    }
}

Rocket::Core::Context* qixvTabSet::Context() const { return m_in.surface.context; }

void qixvTabSet::CreateStrip(Rocket::Core::Context* context)
{
  // The owner comes first: the strip is built with a reference to it, so the owner must also
  // outlive the strip.
  m_stripOwner = std::make_unique<StripOwner>(*this, m_in.tools, m_in.surface);
  m_tabStrip = std::make_unique<qixvTabStrip>(*m_stripOwner, m_services.settings);
  m_tabStrip->Create(context, ReadFlag(m_services.settings, kSettingExclusiveFullScreen));
  m_tabOverview = std::make_unique<qixvTabOverview>();
  // Each image pane's miniature is its slide's tile overview.
  m_tabOverview->SetMiniatureDrawer([](qixvDocument& document, qixvRenderDevice& device) {
    // Documents of another type draw nothing here.
    if (auto* image = dynamic_cast<qixvImageDocument*>(&document)) image->Frame().DrawOverviewThumbnail(device);
  });
}

void qixvTabSet::BeginClosing()
{
  // The deletion thread first: what it still holds goes now.
  if (m_deletion) m_deletion->Flush();
  // From here on DesyncAll does nothing, and the host stops passing document changes to the
  // application.
  m_closing = true;
  m_tabMenu.reset();
  m_multiOpenMenu.reset();
  m_syncMenu.reset();
  m_tabMenuTab = nullptr;
}

void qixvTabSet::ReleaseTabs()
{
  // The tabs' documents hold textures of the device and elements of the
  // context: they go on this thread, before either.
  m_currentTab = nullptr;
  m_closeRequest = nullptr;
  // The list is emptied before any clean-up runs, so code called from CleanUp that looks for a tab
  // finds none.
  std::vector<TabEntry> tabs = std::move(m_tabs);
  m_tabs.clear();
  // Every tab is cleaned up before the first one is destroyed. The deletion thread is not used on
  // this path.
  for (TabEntry& entry : tabs) entry.tab->CleanUp();
  tabs.clear();
}

void qixvTabSet::ReleaseStrip()
{
  // m_stripOwner is left in place, so the strip's reference to it holds until the strip is gone.
  m_windowMenu.reset();
  m_tabOverview.reset();
  m_tabStrip.reset();
}

// ---------------------------------------------------------------------------
// Tabs

std::vector<qixvTabSet::TabEntry>::iterator qixvTabSet::FindTab(const qixvTab* tab)
{
  // Compares addresses and never reads through `tab`, so callers may pass null or a pointer to a
  // tab that no longer exists. The result must be tested against m_tabs.end(), and it goes stale
  // once the list changes.
  return std::find_if(m_tabs.begin(), m_tabs.end(), [tab](const TabEntry& e) { return e.tab.get() == tab; });
}

std::vector<qixvTab*> qixvTabSet::GetTabs() const
{
  std::vector<qixvTab*> tabs;
  for (const TabEntry& e : m_tabs) tabs.push_back(e.tab.get());
  return tabs;
}

std::int32_t qixvTabSet::GetTabNumber(const qixvTab* tab) const
{
  // The number is the one given by NewTab, not the position in the list; -1 means that the tab is
  // not here.
  for (const TabEntry& e : m_tabs)
    if (e.tab.get() == tab) return e.number;
  return -1;
}

std::int32_t qixvTabSet::NewTab(qixvTab* source)
{
  // One above the last tab's number. With tabs 0, 1, 2, closing 1 makes the next tab 3, while
  // closing 2 lets the number 2 be given again. Since tabs are only ever appended, numbers rise
  // along the list and stay unique among open tabs.
  const std::int32_t number = m_tabs.empty() ? 0 : m_tabs.back().number + 1;
  std::unique_ptr<qixvTab> tab;
  if (source == nullptr)
    tab = std::make_unique<qixvTab>(Context(), m_services, m_in.resources, m_in.logos, m_in.host);
  else
    tab = std::make_unique<qixvTab>(*source, Context(), m_in.host);
  // Taken before the move, which leaves `tab` null.
  qixvTab* made = tab.get();
  m_tabs.push_back({std::move(tab), number});
  // The strip has to know the tab before SetCurrentTab asks it to mark that tab as active.
  if (m_tabStrip) m_tabStrip->AddTab(made);
  SetCurrentTab(made);
  return number;
}

void qixvTabSet::SetCurrentTab(qixvTab* tab)
{
  // An edit in the details window belongs to the tab that is left, and so
  // does a shape being drawn or edited in one of its panes.
  if (tab != m_currentTab && m_currentTab != nullptr) {
    if (auto* details = m_in.windows.Get<qixvAnnotationDetails>())
      details->CancelEdit();
    // Goes through all panes rather than just the visible ones, so an edit in a pane that the
    // present layout does not show ends too.
    if (qixvToolManager* tools = m_in.tools.GetTools())
      for (std::int32_t i = 0; i < qixvDocumentContainer::kPaneCount; ++i)
        if (qixvDocument* document = m_currentTab->GetDocument(i)) {
          tools->EndEditIn(document);
          tools->EndEditIn(document->GetImageDocument());
        }
  }
  // This part also runs when the current tab is chosen again: its panes and drop zones are hidden
  // and pane 0 becomes active. Only the release of load waits is kept for a real change of tab.
  if (m_currentTab != nullptr) {
    if (m_currentTab != tab) m_currentTab->ReleaseLoadWaits();
    for (std::int32_t i = 0; i < qixvDocumentContainer::kPaneCount; ++i)
      if (Rocket::Core::ElementDocument* element = m_currentTab->GetPane(i).element) element->Hide();
    for (Rocket::Core::ElementDocument* zone : m_currentTab->GetDropZones())
      if (zone != nullptr) zone->Hide();
  }
  m_currentTab = tab;
  // Null is allowed and leaves no tab current; the strip is told so as well.
  if (tab != nullptr) tab->SetActivePane(0);
  if (m_tabStrip) m_tabStrip->SetActiveTab(tab);
}

// Takes a tab that is already out of m_tabs and lets go of the remaining pointers to it.
// m_currentTab is not touched here: CloseTab and CloseOtherTabs have moved it on before they call.
void qixvTabSet::ReleaseTab(std::unique_ptr<qixvTab> tab)
{
  if (m_closeRequest == tab.get()) m_closeRequest = nullptr;
  // A tab menu still open for the tab (its close button was clicked just
  // before) does nothing more, even for a new tab made at the same address.
  if (m_tabMenuTab == tab.get()) m_tabMenuTab = nullptr;
  if (m_tabOverview) m_tabOverview->ForgetTab(tab.get());
  // The documents hold device textures and context elements, so the clean-up has to happen on this
  // thread; only what is left goes to the deletion thread.
  tab->CleanUp();
  if (m_deletion) m_deletion->Delete(std::move(tab));
}

void qixvTabSet::CloseTab(qixvTab* tab)
{
  const auto it = FindTab(tab);
  if (it == m_tabs.end()) return;
  if (m_tabStrip) m_tabStrip->RemoveTab(tab);
  // There is no neighbour to switch to, so the current tab becomes null and the window is asked to
  // close after the tab has been released.
  if (m_tabs.size() == 1) {
    std::unique_ptr<qixvTab> last = std::move(it->tab);
    m_tabs.erase(it);
    m_currentTab = nullptr;
    ReleaseTab(std::move(last));
    if (qixvWindow* window = m_in.surface.window) window->Close(false);
    return;
  }
  if (tab == m_currentTab) {
    auto next = it + 1;
    // The right neighbour takes over, or the left one at the end of the list: with A, B, C,
    // closing B shows C and closing C shows B. The step to the left is valid because at least two
    // tabs exist here.
    SetCurrentTab(next != m_tabs.end() ? next->tab.get() : (it - 1)->tab.get());
  }
  // SetCurrentTab runs code of the tools, the windows and the tabs, so the position found before
  // it is not relied on and the tab is looked up again.
  const auto again = FindTab(tab);
  std::unique_ptr<qixvTab> closed = std::move(again->tab);
  m_tabs.erase(again);
  ReleaseTab(std::move(closed));
}

void qixvTabSet::CloseOtherTabs(qixvTab* tab)
{
  if (tab == nullptr || FindTab(tab) == m_tabs.end()) return;
  // Switching first ends edits in the tab that was current and makes sure that none of the tabs
  // released below is the current one.
  SetCurrentTab(tab);
  if (m_tabStrip) m_tabStrip->RemoveAllTabsExcept(tab);
  // The list is taken out and rebuilt with the kept entry, so the tabs that go cannot be found
  // through m_tabs while they are released. The kept tab retains its number: of 0, 1, 2 with 1
  // kept, the next new tab gets 2.
  std::vector<TabEntry> tabs = std::move(m_tabs);
  m_tabs.clear();
  for (TabEntry& e : tabs) {
    if (e.tab.get() == tab)
      m_tabs.push_back(std::move(e));
    else
      ReleaseTab(std::move(e.tab));
  }
}

void qixvTabSet::RequestCloseTab(qixvTab* tab)
{
  // Only notes the tab and destroys nothing, so the request can come from code that is still using
  // the tab. The first request wins; others are dropped until ProcessCloseRequest has taken it.
  if (m_closeRequest == nullptr && tab != nullptr) m_closeRequest = tab;
}

bool qixvTabSet::ProcessCloseRequest()
{
  qixvTab* tab = m_closeRequest;
  // Cleared before CloseTab runs, so a request made during the closing is kept for the next call.
  m_closeRequest = nullptr;
  // The tab may have been closed in some other way since the request; then nothing is done and the
  // result is false.
  if (tab == nullptr || FindTab(tab) == m_tabs.end()) return false;
  CloseTab(tab);
  return true;
}

void qixvTabSet::StepTab(bool back)
{
  if (m_tabs.empty()) return;
  auto it = FindTab(m_currentTab);
  // Without a current tab in the list the first one is the starting point, so a forward step leads
  // to the second.
  if (it == m_tabs.end()) it = m_tabs.begin();
  // Steps wrap round: with three tabs, back from the first gives the third and forward from the
  // third gives the first. A single tab leads to itself.
  if (back)
    it = it == m_tabs.begin() ? m_tabs.end() - 1 : it - 1;
  else
    it = it + 1 == m_tabs.end() ? m_tabs.begin() : it + 1;
  SetCurrentTab(it->tab.get());
}

std::vector<qixvDocument*> qixvTabSet::GetAllDocuments()
{
  std::vector<qixvDocument*> documents;
  // Covers the visible panes of every tab, not just the current one, and leaves out empty
  // documents.
  for (const TabEntry& e : m_tabs)
    for (std::int32_t i = 0; i < e.tab->GetVisiblePaneCount(); ++i)
      if (qixvDocument* d = e.tab->GetDocument(i); d != nullptr && !d->IsEmpty()) documents.push_back(d);
  return documents;
}

void qixvTabSet::DesyncAll()
{
  if (m_closing) return;
  if (qixvWindow* window = m_in.surface.window) window->DesyncAll();
}

// ---------------------------------------------------------------------------
// The strip and the overview

void qixvTabSet::ShowTabOverview()
{
  // The overview gets a snapshot of the tab pointers; ReleaseTab calls ForgetTab for those that go
  // afterwards.
  if (m_tabOverview && m_stripOwner) m_tabOverview->Show(Context(), GetTabs(), m_currentTab, *m_stripOwner);
}

qixvTabSet::AutoHideInputs qixvTabSet::GetAutoHideInputs() const
{
  // The mouse over a modal document, an active overlay and the panes that
  // show an image decide whether the strip slides in.
  AutoHideInputs inputs;
  if (Rocket::Core::Context* context = Context())
    if (Rocket::Core::Element* hover = context->GetHoverElement())
      if (Rocket::Core::ElementDocument* owner = hover->GetOwnerDocument()) inputs.modal = owner->IsModal();
  if (m_currentTab == nullptr) return inputs;
  inputs.overlay = m_currentTab->IsOverlayActive();
  // Counts visible panes with an image document, whether the document is one itself or wraps one.
  for (std::int32_t i = 0; i < m_currentTab->GetVisiblePaneCount(); ++i)
    if (qixvDocument* d = m_currentTab->GetDocument(i); d != nullptr && d->GetImageDocument() != nullptr)
      ++inputs.images;
  return inputs;
}

void qixvTabSet::UpdateStrip(const qixPoint& mouse)
{
  if (!m_tabStrip) return;
  const AutoHideInputs inputs = GetAutoHideInputs();
  m_tabStrip->UpdateAutoHide(mouse, inputs.modal, inputs.overlay, inputs.images);
}

// True while the strip moves, and also when the present mouse position and inputs would change it.
// The inputs are the same as in UpdateStrip, so both judge alike. Without a current tab only a
// movement already under way counts.
bool qixvTabSet::IsStripMoving(const qixPoint& mouse) const
{
  if (!m_tabStrip) return false;
  if (m_tabStrip->IsMoving()) return true;
  if (m_currentTab == nullptr) return false;
  const AutoHideInputs inputs = GetAutoHideInputs();
  return m_tabStrip->ChangesFor(mouse, inputs.modal, inputs.overlay, inputs.images);
}

void qixvTabSet::MakeStripAppear()
{
  // 180 frames are three seconds at 60 frames a second.
  if (m_tabStrip) m_tabStrip->KeepShown(kTabStripAppearFrames);
}

std::int32_t qixvTabSet::GetTabStripKeepShown() const { return m_tabStrip ? m_tabStrip->GetKeepShown() : 0; }

std::int32_t qixvTabSet::TabStripHeightPixels() const
{
  // The strip's own height, or the default one before there is a strip.
  const float dp = (m_tabStrip ? static_cast<float>(m_tabStrip->GetHeight()) : kTabStripHeightDp) + 1.0f;
  if (Rocket::Core::Context* context = Context())
    if (Rocket::Core::RenderInterface* render = context->GetRenderInterface()) return render->DpToPixels(dp);
  return static_cast<std::int32_t>(std::ceil(dp));
}

// ---------------------------------------------------------------------------
// Drops

void qixvTabSet::OnFilesDropped(const std::vector<qixString>& paths, const qixPoint& point)
{
  // A menu still open from an earlier drop goes first, as its stored paths belong to that drop.
  if (m_multiOpenMenu && m_multiOpenMenu->IsVisible()) m_multiOpenMenu->Close();
  // Below the strip the current tab decides what happens. On the strip, or anywhere when there is
  // no tab, several files bring up the menu, a single file opens directly and an empty list does
  // nothing.
  if (point.y >= TabStripHeightPixels() && m_currentTab != nullptr) {
    m_currentTab->OnFilesDropped(paths, point.x, point.y);
  } else if (paths.size() >= 2) {
    OfferMultiOpen(paths, -1, 0, point.x, point.y);
  } else if (paths.size() == 1) {
    m_in.opening.Open({qixvOpenWay::Drop, {paths.front()}, -1});
  }
}

void qixvTabSet::OnBrowserDrop(Rocket::Core::Element* element, const qixPoint& point, std::int32_t position,
                               std::int32_t pane)
{
  if (element == nullptr) return;
  Rocket::Core::Context* context = Context();
  Rocket::Core::Element* dragged = context != nullptr ? context->GetDragElement() : nullptr;
  Rocket::Core::Element* clone = context != nullptr ? context->GetDragClone() : nullptr;
  // A drag of several entries can be recognised by the dragged element, its clone or the element
  // passed in. None of them carries the paths, so these come from the browser's ticked entries.
  if ((dragged != nullptr && dragged->GetId() == "multipledrag") || (clone != nullptr && clone->GetId() == "multipledrag") ||
      element->GetId() == "multipledrag") {
    OfferMultiOpen(m_in.host.GetTickedPaths(), position, pane, point.x, point.y);
    return;
  }
  const qixString id = element->GetId();
  // Only elements whose id names a file can be opened; \"file:a.png\" yields \"a.png\", the prefix
  // being five characters long.
  if (!StartsWith(id, "file:", false)) return;
  // The request below carries a position but no pane, so for a drop on a pane (-2) that pane has
  // to be active before the request is sent.
  if (position == -2 && m_currentTab != nullptr && pane >= 0 && pane < m_currentTab->GetVisiblePaneCount())
    m_currentTab->SetActivePane(pane);
  m_in.opening.Open({qixvOpenWay::Browser, {id.substr(5)}, position});
}

void qixvTabSet::OfferMultiOpen(const std::vector<qixString>& paths, std::int32_t position, std::int32_t pane,
                                std::int32_t x, std::int32_t y)
{
  qixvMultiOpenMenu& menu = GetMultiOpenMenu();
  // The drop is stored before the menu shows, because OnMenuItem later works out the plan from it.
  // Without a context it is stored all the same.
  menu.SetDrop(position, pane, paths);
  if (Context() != nullptr) menu.Show(x, y, qixvMenuHandle::kModal);
}

void qixvTabSet::SetMultiOpen(std::vector<qixString> paths, std::int32_t position, std::int32_t pane)
{
  // Stores the drop without showing the menu; a MultiOpen item passed to OnMenuItem then acts on
  // it.
  GetMultiOpenMenu().SetDrop(position, pane, std::move(paths));
}

// ---------------------------------------------------------------------------
// Menus

qixvTabMenu& qixvTabSet::GetTabMenu()
{
  // Made on first use. The menu object can exist without a context, which is why callers test
  // Context() before they show it.
  if (!m_tabMenu) {
    m_tabMenu = std::make_unique<qixvTabMenu>(this);
    if (Context() != nullptr) m_tabMenu->CreateAsRoot(Context());
  }
  return *m_tabMenu;
}

qixvMultiOpenMenu& qixvTabSet::GetMultiOpenMenu()
{
  if (!m_multiOpenMenu) {
    m_multiOpenMenu = std::make_unique<qixvMultiOpenMenu>(this);
    if (Context() != nullptr) m_multiOpenMenu->CreateAsRoot(Context());
  }
  return *m_multiOpenMenu;
}

qixvWindowMenu& qixvTabSet::OpenWindowMenu()
{
  if (!m_windowMenu) {
    m_windowMenu = std::make_unique<qixvWindowMenu>(this);
    if (Context() != nullptr) m_windowMenu->CreateAsRoot(Context());
  }
  // The states are read afresh each time the menu opens, and BuildItems comes after them so that
  // the items match.
  if (qixvWindow* window = m_in.surface.window) {
    m_windowMenu->canSyncAll = window->CanSyncAll();
    m_windowMenu->synced = window->IsSyncedAll();
  }
  m_windowMenu->newWindowsAllowed = !m_app.HasFocusWindow();
  m_windowMenu->BuildItems();
  return *m_windowMenu;
}

void qixvTabSet::ShowWindowMenu(const qixPoint& point)
{
  qixvWindowMenu& menu = OpenWindowMenu();
  if (Context() != nullptr) menu.Show(point.x, point.y, qixvMenuHandle::kModal);
}

qixvSyncMenu& qixvTabSet::ShowSyncMenu(const qixPoint& point)
{
  if (!m_syncMenu) {
    m_syncMenu = std::make_unique<qixvSyncMenu>(this);
    if (Context() != nullptr) m_syncMenu->CreateAsRoot(Context());
  }
  if (Context() != nullptr) m_syncMenu->ShowAt(point.x, point.y);
  return *m_syncMenu;
}

void qixvTabSet::OnTabClicked(qixvTab* tab, int button, const qixPoint& point)
{
  // A click can name a tab that has gone; comparing addresses settles that before the tab is used.
  if (FindTab(tab) == m_tabs.end()) return;
  if (button == 0) {
    SetCurrentTab(tab);
  } else if (button == 1) {
    qixvTabMenu& menu = GetTabMenu();
    // Remembered because the clicked tab need not be the current one, and the choice arrives later
    // through OnMenuItem. ReleaseTab clears it if the tab goes in the meantime.
    m_tabMenuTab = tab;
    menu.SetStateFromTab(*tab, tab == m_currentTab, m_in.host.IsConferenceDocument(tab->GetActiveDocument()),
                         m_tabs.size() > 1);
    if (Context() != nullptr) menu.Show(point.x, point.y, qixvMenuHandle::kModal);
  }
}

void qixvTabSet::OnMenuItem(qixvMenu* menu, const qixString& id, std::int32_t, Rocket::Core::Element*,
                            Rocket::Core::Element*)
{
  // The null tests matter: a menu that was never made is a null pointer too, so a null `menu`
  // would otherwise match it.
  if (menu != nullptr && menu == m_tabMenu.get()) {
    // The tab the menu was opened for has gone: nothing.
    if (m_tabMenuTab == nullptr || FindTab(m_tabMenuTab) == m_tabs.end()) return;
    OnMenuItem(qixvViewMenu::Tab, id, m_tabMenuTab);
  } else if (menu != nullptr && menu == m_multiOpenMenu.get()) {
    OnMenuItem(qixvViewMenu::MultiOpen, id);
  } else if (menu != nullptr && menu == m_windowMenu.get()) {
    OnMenuItem(qixvViewMenu::Window, id);
  } else if (menu != nullptr && menu == m_syncMenu.get()) {
    // The sync menu has no qixvViewMenu kind in this function and is handled on the spot.
    if (id == "sync" && m_currentTab != nullptr)
      m_currentTab->StartSynchronising();
    else if (id == "syncall")
      if (qixvWindow* window = m_in.surface.window) window->SyncAll();
  }
}

qixvRect qixvTabSet::DocumentArea() const
{
  if (m_currentTab == nullptr) return {};
  return m_currentTab->GetDrawingArea().ToRect();
}

void qixvTabSet::OnMenuItem(qixvViewMenu menu, const qixString& item, qixvTab* tab)
{
  if (menu == qixvViewMenu::Tab) {
    // Only the closing items use the target; the layout and sync items act on the current tab.
    qixvTab* target = tab != nullptr ? tab : m_currentTab;
    if (m_currentTab == nullptr) return;
    // \"layout2\" passes 2 to SetLayout. The length test leaves out a bare \"layout\", which has
    // no number to read.
    if (item.size() > 6 && StartsWith(item, "layout", false)) {
      try {
        m_currentTab->SetLayout(std::stoi(item.substr(6)));
      } catch (const std::exception&) {
        // Not a number: no layout changes.
      }
    } else if (item == "sync") {
      m_currentTab->StartSynchronising();
    } else if (item == "desync") {
      m_currentTab->StopSynchronising();
    } else if (item == "closeothertabs") {
      CloseOtherTabs(target);
    } else if (item == "closetab" || item == "closecurrenttab" || item == "closefinaltab") {
      // The clicked tab shrinks away as under its close button; a strip
      // without that tab's element (none built yet) closes it at once.
      if (m_tabStrip != nullptr && m_tabStrip->GetTabElement(target) != nullptr)
        m_tabStrip->QueueTabClose(target);
      else
        RequestCloseTab(target);
    }
    return;
  }
  if (menu == qixvViewMenu::MultiOpen) {
    // Choose turns the item and the stored drop into a plan; a pane count of 0 tells it that there
    // is no tab.
    const qixvMultiOpenMenu::Plan plan =
        GetMultiOpenMenu().Choose(item, m_currentTab != nullptr ? m_currentTab->GetVisiblePaneCount() : 0);
    // As with a drop on a pane, the pane is made active before the request goes out. A negative
    // number means that no pane is to be changed.
    if (m_currentTab != nullptr && plan.activatePane >= 0) m_currentTab->SetActivePane(plan.activatePane);
    // The case view opens a single path, while the other choices send the split paths with the
    // request's last flag set.
    if (item == "caseview")
      m_in.opening.Open({qixvOpenWay::DropSeveral, {plan.caseView}, plan.target});
    else
      m_in.opening.Open({qixvOpenWay::DropSeveral, plan.splitPaths, plan.target, true});
    return;
  }
  // The window menu.
  static constexpr const char* kToggled[] = {"browse", "settings", "imagecontrols", "info", "slideimage",
                                             "annotationlist", "counttracker", "tma", "help", "about"};
  // Each entry serves both as the menu item's id and as the window's name, so another such window
  // needs only its name in the table.
  for (const char* name : kToggled)
    if (item == name) {
      m_in.windows.ShowByName(name, 2);
      return;
    }
  qixvWindow* window = m_in.surface.window;
  if (item == "export") {
    // An empty file name leads to the save dialog; the copy item passes the clipboard marker
    // instead. Both export the current tab's drawing area.
    if (m_currentTab != nullptr) m_currentTab->ExportScreen("", DocumentArea());
  } else if (item == "copy") {
    if (m_currentTab != nullptr) m_currentTab->ExportScreen(qixvCaptureController::kClipboard, DocumentArea());
  } else if (item == "screenshot") {
    m_in.capture.RequestScreenshot();
  } else if (item == "syncall") {
    if (window != nullptr) window->SyncAll();
  } else if (item == "desyncall") {
    DesyncAll();
  } else if (item == "exit") {
    if (window != nullptr) window->Close(true);
  } else if (item == "newwindow") {
    m_app.OpenNewWindow();
  }
}
