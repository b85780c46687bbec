#pragma once
// The export-image window as the image documents open it (Ctrl+E, the
// annotate menu's export): the window of the view's window set, with the
// document's owner's save dialog, over the document's pane.
#include "viewer/documents/qixvImageDocumentParts.h"

#include <memory>

class qixvWindowSet;

// Fills openExportWindow. While the window is open the set's other
// windows are hidden; those that were shown come back when it closes.
void AttachExportWindow(qixvImageDocumentParts& parts, std::shared_ptr<qixvWindowSet*> windows);
