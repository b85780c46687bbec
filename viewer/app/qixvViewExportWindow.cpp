/*
 * Installs the callback through which an image document opens the export window. Each call looks
 * the window up through the shared cell, gives it a save dialog and a visibility listener, and
 * then hands it the document, region and pane. The callbacks hold the cell and not the window set,
 * so once the cell is emptied they do nothing.
 */
#include "viewer/app/qixvViewExportWindow.h"

#include "viewer/app/qixvViewWindowSet.h"
#include "viewer/documents/qixvDocumentContainer.h"
#include "viewer/documents/qixvImageDocument.h"
#include "viewer/export/qixvExport.h"

#include <vector>

void AttachExportWindow(qixvImageDocumentParts& parts, std::shared_ptr<qixvWindowSet*> windows)
{
  parts.openExportWindow = [windows](qixvImageDocument& document, const qixRect& region, float magnification,
                                     float zoom) {
    qixvWindowSet* set = *windows;
    auto* window = set != nullptr ? set->Get<qixvExport>() : nullptr;
    if (window == nullptr) return;
    qixvDocumentContainer* owner = document.GetOwner();
    window->SetSaveDialog([owner](qixString& file, const qixString& title, const qixString& proposed) {
      return owner != nullptr && owner->ShowFileDialog(file, qixvFileImages, title, proposed, "");
    });
    // Shared by the listener's calls: showing fills the list and closing drains it.
    auto hidden = std::make_shared<std::vector<qixvGuiDocument*>>();
    window->SetShownListener([windows, window, hidden](bool shown) {
      qixvWindowSet* current = *windows;
      if (current == nullptr) return;
      if (shown) {
        for (const auto& other : current->GetWindows())
          if (other.get() != window && other->IsVisible()) {
            hidden->push_back(other.get());
            other->Show(qixvGuiDocument::kHide, false, false);
          }
        return;
      }
      for (qixvGuiDocument* other : *hidden)
        for (const auto& still : current->GetWindows())
          if (still.get() == other) other->Show(qixvGuiDocument::kShow, false, false);
      hidden->clear();
    });
    const qixvRect& pane = document.GetNavigator().GetViewRect();
    window->SetRegion(&document, {pane.left, pane.top, pane.right, pane.bottom}, region, magnification, zoom);
  };
}
