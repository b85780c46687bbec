#pragma once
// The image documents' widget column, magnifier and regulation banner, as
// the view makes them for its documents (through their parts).
#include "viewer/documents/qixvImageDocumentParts.h"

#include <memory>

class qixvWindowSet;

// Fills makeWidgetSet, makeMagnifier and makeRegulationBanner. The
// magnifier's copy goes to the view of the window set (through the cell,
// empty once the view goes).
void AttachWidgetParts(qixvImageDocumentParts& parts, std::shared_ptr<qixvWindowSet*> windows);
