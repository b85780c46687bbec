// What the view's GUI windows ask of their view, answered by the window set
// through the view root: the tools, tabs and message line, the settings
// window's layouts and full screen, the image controls' graph loader, the
// browser's toolbar and its folders, and signing in to slide servers.
#include "foundation/qixUrlScheme.h"
#include "image/qixImageFormatRegistry.h"
#include "viewer/annotationtools/qixvToolManager.h"
#include "viewer/app/qixvView.h"
#include "viewer/app/qixvViewWindowSet.h"
#include "viewer/gui/qixvGoToUrl.h"
#include "viewer/gui/qixvWindow.h"
#include "viewer/server/qixServeConnectionManager.h"
#include "viewer/windows/qixvProfileMenu.h"
#include "viewer/windows/qixvSignIn.h"

qixvBrowser* qixvWindowSet::GetBrowser() const { return dynamic_cast<qixvBrowser*>(Find("browse")); }

qixvBrowser* qixvWindowSet::GetMadeBrowser() const { return dynamic_cast<qixvBrowser*>(FindMade("browse")); }

// ---------------------------------------------------------------------------
// qixvUiView: the GUI's calls go on to the set's view

void qixvWindowSet::SetCursorByName(const qixString& name)
{
  if (m_view != nullptr) m_view->SetCursorByName(name);
}

void qixvWindowSet::SetWindowButtonState(bool shown, const qixString& name)
{
  if (m_view != nullptr) m_view->SetWindowButtonState(shown, name);
}

void qixvWindowSet::TakeBackFocus()
{
  if (m_view != nullptr) m_view->TakeBackFocus();
}

// ---------------------------------------------------------------------------
// qixvWindowHost

qixvToolManager* qixvWindowSet::GetTools() const { return m_root != nullptr ? m_root->GetToolSet().GetTools() : nullptr; }

qixvTab* qixvWindowSet::GetCurrentTab() const { return m_root != nullptr ? m_root->GetTabSet().GetCurrentTab() : nullptr; }

qixvDocument* qixvWindowSet::GetActiveDocument() { return m_root != nullptr ? m_root->GetActiveDocument() : nullptr; }

void qixvWindowSet::FocusActivePane()
{
  if (m_root != nullptr) m_root->TakeBackFocus();
}

void qixvWindowSet::ShowMessage(const qixString& kind, const qixString& text)
{
  if (m_root != nullptr) m_root->ShowMessage(kind, text);
}

void qixvWindowSet::ShowError(const qixString& kind, const qixException& error)
{
  if (m_root != nullptr) m_root->ShowError(kind, error);
}

// ---------------------------------------------------------------------------
// qixvSettingsHost

qixvWindowLayoutManager* qixvWindowSet::GetSettingsLayoutManager()
{
  return m_root != nullptr ? &m_root->GetApp().GetLayoutManager() : nullptr;
}

void qixvWindowSet::SaveSettingsLayout()
{
  if (m_root != nullptr) m_root->GetApp().SaveWindowLayout("Layout");
}

void qixvWindowSet::RefreshFullScreen()
{
  // The window system takes the new task-bar choice when a full-screen
  // window is shown again.
  qixvWindow* window = m_root != nullptr ? m_root->GetWindow() : nullptr;
  if (window == nullptr || !window->IsMaximized()) return;
  window->Minimize();
  window->ToggleMaximize();
}

// ---------------------------------------------------------------------------
// qixvImageControlsHost

qixvGraphLoader* qixvWindowSet::GetGraphLoader() { return m_root != nullptr ? m_root->GetGraphLoader() : nullptr; }

// ---------------------------------------------------------------------------
// qixvBrowserHost

bool qixvWindowSet::ScheduleUrlAt(const qixString& url, std::int32_t target)
{
  return m_opening != nullptr && m_opening->Open({qixvOpenWay::BrowserPage, {url}, target});
}

qixServeConnectionManager* qixvWindowSet::GetServeConnections()
{
  return m_root != nullptr ? m_root->GetOpening().GetServeConnections() : nullptr;
}

void qixvWindowSet::ShowGoToUrl(const qixString& location)
{
  if (auto* window = dynamic_cast<qixvGoToUrl*>(Find("gotourl"))) window->Show(location);
}

qixString qixvWindowSet::ChooseSlideFile(const qixString& titleKey)
{
  qixvWindow* window = m_root != nullptr ? m_root->GetWindow() : nullptr;
  if (window == nullptr) return {};
  return window->OpenFileDialog(titleKey, ListImageFormats(ImageFormatSlide, 0));
}

bool qixvWindowSet::OpenInActivePane(const qixString& path)
{
  return m_opening != nullptr && m_opening->Open({qixvOpenWay::Browser, {path}, -2});
}

qixString qixvWindowSet::GetBrowserPendingFolder() const
{
  return m_root != nullptr ? m_root->GetOpening().GetBrowserPendingFolder() : qixString();
}

void qixvWindowSet::ShowAccountMenu(std::unique_ptr<qixvMenu>& menu, qixvMenuListener* listener,
                                    Rocket::Core::Context* context, std::int32_t x, std::int32_t y,
                                    const qixString& location)
{
  qixServeConnectionManager* connections = GetServeConnections();
  if (connections == nullptr || context == nullptr) return;
  if (!menu) {
    auto made = std::make_unique<qixvProfileMenu>(listener);
    made->CreateAsRoot(context);
    menu = std::move(made);
  }
  if (auto* accounts = dynamic_cast<qixvProfileMenu*>(menu.get())) accounts->Open(x, y, *connections, qixUrl(location));
}

// ---------------------------------------------------------------------------
// Signing in

void qixvWindowSet::ShowSignIn(const std::shared_ptr<qixServeConnection>& connection)
{
  auto* window = dynamic_cast<qixvSignIn*>(Find("signin"));
  if (window == nullptr || !connection) return;
  window->onWarning = [this](const qixException& error) { ShowError("warning", error); };
  window->Show(connection);
}

void qixvWindowSet::PromptForSignIn()
{
  qixServeConnectionManager* connections = GetServeConnections();
  if (connections == nullptr) return;
  // Held until the end of the frame's prompt.
  const std::shared_ptr<qixServeConnection> waiting = connections->FindConnectionToPrompt();
  if (!waiting) return;
  auto* window = dynamic_cast<qixvSignIn*>(Find("signin"));
  if (window != nullptr && !window->IsVisible()) ShowSignIn(waiting);
}
