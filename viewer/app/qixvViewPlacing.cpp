// The view's drops: files go to its tab set, a dropped folder to the
// browser through its opening service.
#include "viewer/app/qixvView.h"

void qixvView::OnFilesDropped(const std::vector<qixString>& paths, const qixPoint& point)
{
  m_tabs.OnFilesDropped(paths, point);
}

void qixvView::SetDropFolder(const qixString& folder) { m_opening.SetBrowserPendingFolder(folder); }
