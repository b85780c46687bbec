#include "viewer/app/qixvSettingsManager.h"

#include "viewer/render/qixvRenderSettings.h"

namespace {

qixSettingsDefinition Row(const char* section, const char* key, const qixVariant& defaultValue)
{
  return {section, key, qixSingleSettingsValue::Create(defaultValue), false};
}

qixSettingsDefinitionMap BuildTable()
{
  qixSettingsDefinitionMap table;
  namespace rs = qixvRenderSettings;
  table[rs::kConcurrentThreads] = Row(rs::kSection, rs::kConcurrentThreadsKey, qixVariant(rs::kConcurrentThreadsDefault));
  table[rs::kTextureCacheSize] = Row(rs::kSection, rs::kTextureCacheSizeKey, qixVariant(rs::kTextureCacheSizeDefault));
  return table;
}

}  // namespace

const qixSettingsDefinitionMap& ViewerSettingsTable()
{
  static const qixSettingsDefinitionMap table = BuildTable();
  return table;
}

void RegisterViewerSettings(qixSettingsManager& manager)
{
  manager.RegisterSettings(ViewerSettingsTable(), {});
}

qixvSettingsManager::qixvSettingsManager(int rootFlag)
    : qixThumbnailSettingsManager("QIX.view 2", "browser", "thumbnail", rootFlag)
{
  RegisterViewerSettings(*this);
}
