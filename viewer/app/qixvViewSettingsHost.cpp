// The settings window's screens page, rebuilt when the application asks.
#include "viewer/app/qixvView.h"

void qixvView::RefreshScreensPage()
{
  if (auto* settings = m_windows.Get<qixvSettings>()) settings->RefreshScreensPage();
}
