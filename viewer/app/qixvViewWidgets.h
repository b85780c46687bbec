#pragma once
// The image documents' widget column, magnifier and regulation banner, as
// the view makes them for its documents (through their parts).
#include "viewer/documents/qixvImageDocumentParts.h"

#include <memory>

class qixvTabView;

// Fills makeWidgetSet, makeMagnifier and makeRegulationBanner. The
// magnifier's copy is a screen export of the view's tabs (through the cell,
// empty once the view goes).
void AttachWidgetParts(qixvImageDocumentParts& parts, std::shared_ptr<qixvTabView*> screen);
