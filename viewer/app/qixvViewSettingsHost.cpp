// The settings window's screens page, rebuilt when the application asks.
#include "viewer/app/qixvView.h"

void qixvView::RefreshScreensPage()
{
  if (auto* settings = dynamic_cast<qixvSettings*>(m_windows.Find("settings"))) settings->RefreshScreensPage();
}
