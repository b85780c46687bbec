/*
 * Puts three factories into the parts, which build a widget column, a magnifier and a regulation
 * banner for the image document they are given. Each looks up the document's services when it
 * runs, and the services may be missing.
 */
#include "viewer/app/qixvViewWidgets.h"

#include "viewer/documents/qixvDocumentServices.h"
#include "viewer/documents/qixvImageDocument.h"
#include "viewer/gui/qixvMagnifier.h"
#include "viewer/gui/qixvRegulation.h"
#include "viewer/gui/qixvTab.h"
#include "viewer/gui/qixvWidgetSet.h"

void AttachWidgetParts(qixvImageDocumentParts& parts, std::shared_ptr<qixvTabView*> screen)
{
  parts.makeWidgetSet = [](qixvImageDocument& document) -> std::unique_ptr<qixvDocumentWidgetColumn> {
    qixvDocumentServices* services = document.GetServices();
    return std::make_unique<qixvWidgetSet>(document, services != nullptr ? services->GetSettingsManager() : nullptr,
                                           services != nullptr ? services->GetLanguageManager() : nullptr);
  };
  parts.makeMagnifier = [screen](qixvImageDocument& document) -> std::unique_ptr<qixvDocumentMagnifier> {
    qixvDocumentServices* services = document.GetServices();
    // The cell is shared and tested at the time of the copy, not when the magnifier is made. A
    // magnifier that outlives the view then copies nothing instead of calling a view that is gone.
    auto copy = [screen](const qixvRect& rect) {
      if (*screen != nullptr) (*screen)->ExportScreen("|clipboard|", rect);
    };
    return std::make_unique<qixvMagnifier>(document, services != nullptr ? services->GetSettingsManager() : nullptr,
                                           copy);
  };
  parts.makeRegulationBanner = [](qixvImageDocument& document) -> std::unique_ptr<qixvDocumentRegulationBanner> {
    qixvDocumentServices* services = document.GetServices();
    qixSettingsManager* settings = services != nullptr ? services->GetSettingsManager() : nullptr;
    // The banner takes the settings by reference, so without them there is none; the other two
    // factories pass null on.
    if (settings == nullptr) return nullptr;
    return std::make_unique<qixvRegulationMessage>(*settings);
  };
}
