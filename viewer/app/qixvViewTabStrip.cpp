// The view's window state told to its tab strip.
#include "viewer/app/qixvView.h"
#include "viewer/gui/qixvTabStrip.h"

void qixvView::SetMaximized(bool maximized)
{
  if (m_tabs.GetTabStrip()) m_tabs.GetTabStrip()->SetMaximised(maximized);
}
