// The pointer menu's "menusignin": the sign-in window for the slide's server.
#include "viewer/annotationtools/qixvToolManager.h"
#include "viewer/annotationtools/qixvToolPointer.h"
#include "viewer/app/qixvView.h"
#include "viewer/documents/qixvImageDocument.h"
#include "viewer/server/qixServeImage.h"
#include "viewer/windows/qixvSignIn.h"

void qixvView::WireSignIn()
{
  if (!m_tools)
    return;
  if (auto* pointer = dynamic_cast<qixvToolPointer*>(m_tools->GetTool(qixvToolPointerId))) {
    // The callback holds the view itself, so it must not be called once the view is gone. Only a
    // document whose image is a qixServeImage opens the window; a local slide has no connection to
    // sign in to.
    pointer->menuWindows.signIn = [this](qixvImageDocument& document) {
      if (auto* image = dynamic_cast<qixServeImage*>(document.GetImage(false)))
        m_windows.ShowSignIn(image->GetConnection());
    };
  }
}
