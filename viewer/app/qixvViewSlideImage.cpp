#include "viewer/app/qixvView.h"
#include "viewer/windows/qixvSlideImage.h"

void qixvView::UpdateSlideImage(qixImage* image, float angle, bool mirror)
{
  // Asked every frame; a panel not yet made is hidden, and a hidden panel
  // takes the angle when it is next shown.
  if (auto* panel = dynamic_cast<qixvSlideImage*>(m_windows.FindMade("slideimage")))
    panel->SetViewAngle(image, angle, mirror);
}
