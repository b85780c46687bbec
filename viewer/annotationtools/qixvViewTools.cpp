#include "viewer/annotationtools/qixvViewTools.h"

#include "foundation/qixException.h"
#include "foundation/qixSettingsManager.h"
#include "viewer/annotationtools/qixvToolAnnotation.h"
#include "viewer/annotationtools/qixvToolAnnotationEdit.h"
#include "viewer/annotationtools/qixvToolAnnotationFavourite.h"
#include "viewer/annotationtools/qixvToolCounter.h"
#include "viewer/annotationtools/qixvToolPan.h"
#include "viewer/annotationtools/qixvToolPointer.h"
#include "viewer/documents/qixvDocumentInput.h"
#include "viewer/documents/qixvImageDocumentAccess.h"

#include <utility>

namespace {

constexpr int kInvertJoystickSetting = 17;  // "navigation" / "invertjoystick"
constexpr int kShowAnnotationsSetting = 72;  // "annotations" / "show"

// The pointer tool with its focus hooks on the image document under the
// pointer (else the active one).
std::unique_ptr<qixvTool> MakePointerTool(qixvToolManager& manager, std::function<bool(int, bool)> readFlag,
                                          qixSettingsManager* settings)
{
  auto pointer = std::make_unique<qixvToolPointer>(manager, std::move(readFlag));
  pointer->keySettings = settings;
  qixvToolManager* owner = &manager;
  const auto image = [owner] { return ToImageDocument(owner->GetImageDocument(true)); };
  pointer->stepFocus = [image](std::int32_t step) {
    if (qixvImageDocument* document = image()) InputOf(*document).StepFocus(step);
  };
  pointer->focusAtPoint = [image](const qixPoint& point) {
    if (qixvImageDocument* document = image()) InputOf(*document).FocusAtPoint(point);
  };
  return pointer;
}

}  // namespace

std::unique_ptr<qixvTool> qixvMakeViewTool(qixvToolManager& manager, std::int32_t id, qixSettingsManager* settings)
{
  const auto showAnnotations = [settings] {
    if (settings == nullptr)
      return;
    try {
      settings->SetSetting(kShowAnnotationsSetting, qixVariant(true));
    } catch (const qixException&) {
      // an unregistered setting: nothing to show
    }
  };
  const auto readFlag = [settings](int setting, bool fallback) {
    if (settings == nullptr)
      return fallback;
    try {
      const qixVariant value = settings->GetSetting(setting);
      return value.IsNull() ? fallback : value.GetBool();
    } catch (const qixException&) {
      return fallback;
    }
  };
  switch (id) {
    case qixvToolPointerId:
      return MakePointerTool(manager, readFlag, settings);
    case qixvToolAnnotationId:
      return std::make_unique<qixvToolAnnotation>(manager, showAnnotations);
    case qixvToolAnnotationEditId:
      return std::make_unique<qixvToolAnnotationEdit>(manager, showAnnotations);
    case qixvToolFavouriteId:
      return std::make_unique<qixvToolAnnotationFavourite>(manager, showAnnotations);
    case qixvToolPanId:
      return std::make_unique<qixvToolPan>(manager, [readFlag] { return readFlag(kInvertJoystickSetting, false); });
    case qixvToolCounterId:
      return std::make_unique<qixvToolCounter>(manager, showAnnotations);
    default:
      return nullptr;
  }
}

qixvToolManager::ToolFactory qixvViewToolFactory(qixSettingsManager* settings)
{
  return [settings](qixvToolManager& manager, std::int32_t id) { return qixvMakeViewTool(manager, id, settings); };
}
