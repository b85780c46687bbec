// What the view's GUI windows ask of their view (qixvWindowSetHost), and the
// window set's signing in to slide servers.
#include "foundation/qixUrlScheme.h"
#include "image/qixImageFormatRegistry.h"
#include "viewer/annotationtools/qixvToolManager.h"
#include "viewer/app/qixvApp.h"
#include "viewer/app/qixvOpeningService.h"
#include "viewer/app/qixvTabSet.h"
#include "viewer/app/qixvToolSet.h"
#include "viewer/app/qixvViewSurface.h"
#include "viewer/app/qixvViewWindowSet.h"
#include "viewer/app/qixvWindowSetHost.h"
#include "viewer/tools/qixvViewGraphs.h"
#include "viewer/gui/qixvGoToUrl.h"
#include "viewer/gui/qixvWindow.h"
#include "viewer/server/qixServeConnectionManager.h"
#include "viewer/windows/qixvProfileMenu.h"
#include "viewer/windows/qixvSignIn.h"

// The two lookups differ in the accessor they use: GetSettingsBrowser goes through GetMadeBrowser,
// not through this one, so they should not be swapped without checking what the settings window
// then gets.
qixvBrowser* qixvWindowSet::GetBrowser() const { return Get<qixvBrowser>(); }

qixvBrowser* qixvWindowSet::GetMadeBrowser() const { return GetMade<qixvBrowser>(); }

// ---------------------------------------------------------------------------
// qixvUiView: the GUI's calls go on to the view

void qixvWindowSetHost::SetCursorByName(const qixString& name) { m_in.view.SetCursorByName(name); }

void qixvWindowSetHost::SetWindowButtonState(bool shown, const qixString& name)
{
  m_in.view.SetWindowButtonState(shown, name);
}

// FocusActivePane ends in the same call, so a change to the view's TakeBackFocus affects both
// interfaces.
void qixvWindowSetHost::TakeBackFocus() { m_in.view.TakeBackFocus(); }

// ---------------------------------------------------------------------------
// qixvWindowHost

qixvToolManager* qixvWindowSetHost::GetTools() const { return m_in.tools.GetTools(); }

qixvTab* qixvWindowSetHost::GetCurrentTab() const { return m_in.tabs.GetCurrentTab(); }

qixvDocument* qixvWindowSetHost::GetActiveDocument() { return qixvActiveDocument(m_in.tabs); }

void qixvWindowSetHost::FocusActivePane() { m_in.view.TakeBackFocus(); }

qixvGuiDocument* qixvWindowSetHost::FindWindow(const qixString& name) const { return m_in.windows.Find(name); }

void qixvWindowSetHost::ShowMessage(const qixString& kind, const qixString& text)
{
  // ShowSettingsMessage is routed through here too, so the settings window's messages land in the
  // same place as those of the other windows.
  m_in.messages.ShowMessage(kind, text);
}

void qixvWindowSetHost::ShowError(const qixString& kind, const qixException& error)
{
  // Besides the windows' own errors, this receives the sign-in window's warnings, which ShowSignIn
  // forwards with the kind "warning".
  m_in.messages.ShowError(kind, error);
}

// ---------------------------------------------------------------------------
// qixvSettingsHost

qixvWindowLayoutManager* qixvWindowSetHost::GetSettingsLayoutManager() { return &m_in.app.GetLayoutManager(); }

void qixvWindowSetHost::SaveSettingsLayout() { m_in.app.SaveWindowLayout("Layout"); }

qixvBrowser* qixvWindowSetHost::GetSettingsBrowser() { return m_in.windows.GetMadeBrowser(); }

void qixvWindowSetHost::RefreshFullScreen()
{
  // The window system takes the new task-bar choice when a full-screen
  // window is shown again.
  qixvWindow* window = m_in.surface.window;
  // The toggle brings back a window that was maximised; on any other window it would change the
  // state instead of restoring it, so those are left alone. Minimising has to come first.
  if (window == nullptr || !window->IsMaximized()) return;
  window->Minimize();
  window->ToggleMaximize();
}

// ---------------------------------------------------------------------------
// qixvImageControlsHost

qixvGraphLoader* qixvWindowSetHost::GetGraphLoader() { return &m_in.graphs.GetLoader(); }

// ---------------------------------------------------------------------------
// qixvBrowserHost

bool qixvWindowSetHost::ScheduleUrlAt(const qixString& url, std::int32_t target)
{
  // The page's address travels as a one-element path list, and the caller's target is handed on
  // unchanged. The result is the opening service's own answer.
  return m_in.opening.Open({qixvOpenWay::BrowserPage, {url}, target});
}

qixServeConnectionManager* qixvWindowSetHost::GetServeConnections() { return m_in.opening.GetServeConnections(); }

void qixvWindowSetHost::ShowGoToUrl(const qixString& location)
{
  if (auto* window = m_in.windows.Get<qixvGoToUrl>()) window->Show(location);
}

qixString qixvWindowSetHost::ChooseSlideFile(const qixString& titleKey)
{
  qixvWindow* window = m_in.surface.window;
  if (window == nullptr) return {};
  // The dialog is modal and hides the application's windows while it stands. The slide formats
  // supply both its combined filter and one filter per format. Without a window the result is an
  // empty path.
  return window->OpenFileDialog(titleKey, ListImageFormats(ImageFormatSlide, 0));
}

bool qixvWindowSetHost::OpenInActivePane(const qixString& path)
{
  // The target -2 stands for the active pane; the browser passes the same value for its "open"
  // menu item and -1 for a new tab.
  return m_in.opening.Open({qixvOpenWay::Browser, {path}, -2});
}

qixString qixvWindowSetHost::GetBrowserPendingFolder() const { return m_in.opening.GetBrowserPendingFolder(); }

void qixvWindowSetHost::ShowAccountMenu(std::unique_ptr<qixvMenu>& menu, qixvMenuListener* listener,
                                    Rocket::Core::Context* context, std::int32_t x, std::int32_t y,
                                    const qixString& location)
{
  qixServeConnectionManager* connections = GetServeConnections();
  if (connections == nullptr || context == nullptr) return;
  // The caller owns the menu and keeps it between calls, so it is built once. Listener and context
  // matter only at that moment; later calls reuse the menu with those it was made with.
  if (!menu) {
    auto made = std::make_unique<qixvProfileMenu>(listener);
    // The menu goes to the caller only after its document was created. If creation throws, the
    // caller's pointer stays empty and the next call tries again.
    made->CreateAsRoot(context);
    menu = std::move(made);
  }
  // The caller's pointer has the general menu type, so a menu of another kind is possible; nothing
  // is opened then.
  if (auto* accounts = dynamic_cast<qixvProfileMenu*>(menu.get())) accounts->Open(x, y, *connections, qixUrl(location));
}

// ---------------------------------------------------------------------------
// Signing in

void qixvWindowSet::ShowSignIn(const std::shared_ptr<qixServeConnection>& connection)
{
  auto* window = Get<qixvSignIn>();
  if (window == nullptr || !connection) return;
  // Set before Show, so that a warning raised during it is already reported. The callback keeps
  // the host known at this moment; a host set later takes effect with the next ShowSignIn.
  window->onWarning = [host = m_host](const qixException& error) {
    if (host != nullptr) host->ShowError("warning", error);
  };
  window->Show(connection);
}

void qixvWindowSet::PromptForSignIn()
{
  qixServeConnectionManager* connections = m_host != nullptr ? m_host->GetServeConnections() : nullptr;
  if (connections == nullptr) return;
  // Held until the end of the frame's prompt.
  const std::shared_ptr<qixServeConnection> waiting = connections->FindConnectionToPrompt();
  if (!waiting) return;
  auto* window = Get<qixvSignIn>();
  // A visible sign-in window is left alone: showing it again would hand it another connection
  // while the user is still busy with the first.
  if (window != nullptr && !window->IsVisible()) ShowSignIn(waiting);
}
