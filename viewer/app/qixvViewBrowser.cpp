// Tab and Shift+Tab over a slide without sub-regions step through the
// browser's listing.
#include "viewer/annotationtools/qixvToolManager.h"
#include "viewer/annotationtools/qixvToolPointer.h"
#include "viewer/app/qixvView.h"
#include "viewer/documents/qixvImageDocument.h"

void qixvView::WireBrowserNeighbours()
{
  auto* pointer = m_tools ? dynamic_cast<qixvToolPointer*>(m_tools->GetTool(qixvToolPointerId)) : nullptr;
  // Nothing is wired until the tool manager exists and holds a qixvToolPointer under this id, so
  // call this after the tools are built.
  if (pointer == nullptr) return;
  // The document and browser are looked up at each call, so tab switches are followed.
  pointer->openNeighbourFile = [this](bool previous) {
    auto* image = dynamic_cast<qixvImageDocument*>(GetActiveDocument());
    qixvBrowser* browser = GetBrowser();
    if (image != nullptr && browser != nullptr) browser->OpenAdjacentSlide(image->Exports().GetImageFilename(), !previous);
  };
}
