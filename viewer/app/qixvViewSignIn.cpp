// The view's side of signing in to slide servers: the render pass's prompt
// and the pointer menu's "menusignin".
#include "viewer/annotationtools/qixvToolManager.h"
#include "viewer/annotationtools/qixvToolPointer.h"
#include "viewer/app/qixvView.h"
#include "viewer/documents/qixvImageDocument.h"
#include "viewer/server/qixServeImage.h"
#include "viewer/windows/qixvSignIn.h"

void qixvView::ShowSignIn(const std::shared_ptr<qixServeConnection>& connection)
{
  auto* window = dynamic_cast<qixvSignIn*>(m_windows.Find("signin"));
  if (window == nullptr || !connection)
    return;
  window->onWarning = [this](const qixException& error) { ShowError("warning", error); };
  window->Show(connection);
}

void qixvView::PromptForSignIn()
{
  if (!m_services.connections)
    return;
  // Held until the end of the frame's prompt.
  const std::shared_ptr<qixServeConnection> waiting = m_services.connections->FindConnectionToPrompt();
  if (!waiting)
    return;
  auto* window = dynamic_cast<qixvSignIn*>(m_windows.Find("signin"));
  if (window != nullptr && !window->IsVisible())
    ShowSignIn(waiting);
}

void qixvView::WireSignIn()
{
  if (!m_tools)
    return;
  if (auto* pointer = dynamic_cast<qixvToolPointer*>(m_tools->GetTool(qixvToolPointerId))) {
    pointer->menuWindows.signIn = [this](qixvImageDocument& document) {
      if (auto* image = dynamic_cast<qixServeImage*>(document.GetImage(false)))
        ShowSignIn(image->GetConnection());
    };
  }
}
