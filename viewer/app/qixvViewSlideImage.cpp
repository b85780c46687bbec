#include "viewer/app/qixvView.h"
#include "viewer/windows/qixvSlideImage.h"

void qixvView::UpdateSlideImage(qixImage* image, float angle, bool mirror)
{
  if (auto* panel = dynamic_cast<qixvSlideImage*>(m_windows.Find("slideimage")))
    panel->SetViewAngle(image, angle, mirror);
}
