// What the settings window asks of the view: the application's window
// layouts, the full-screen refresh and the message line.
#include "viewer/app/qixvView.h"

#include "viewer/browser/qixvBrowser.h"

qixvWindowLayoutManager* qixvView::GetSettingsLayoutManager() { return &m_app.GetLayoutManager(); }

void qixvView::SaveSettingsLayout() { m_app.SaveWindowLayout("Layout"); }

void qixvView::RefreshFullScreen()
{
  // The window system takes the new task-bar choice when a full-screen
  // window is shown again.
  if (m_window == nullptr || !m_window->IsMaximized()) return;
  m_window->Minimize();
  m_window->ToggleMaximize();
}

void qixvView::ShowSettingsMessage(const qixString& kind, const qixString& text) { ShowMessage(kind, text); }

qixvBrowser* qixvView::GetSettingsBrowser() { return dynamic_cast<qixvBrowser*>(m_windows.FindMade("browse")); }

void qixvView::RefreshScreensPage()
{
  if (auto* settings = dynamic_cast<qixvSettings*>(m_windows.Find("settings"))) settings->RefreshScreensPage();
}
