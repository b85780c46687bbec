// The viewer's table of settings: each row's section, key and default, and
// the manager reading a stored value over its default.
#include "viewer/app/qixvSettingsManager.h"

#include "platform/registry/Registry.h"
#include "tests/common/TestData.h"
#include "viewer/render/qixvRenderSettings.h"

#include <gtest/gtest.h>

namespace {

struct Row {
  int id;
  const char* section;
  const char* key;
  std::int64_t defaultValue;
};

TEST(ViewerSettings, RowsHaveTheirSectionKeyAndDefault)
{
  const Row rows[] = {
      {qixvRenderSettings::kConcurrentThreads, "advanced", "concurrentthreads", 4},
      {qixvRenderSettings::kTextureCacheSize, "advanced", "texturecachesize", 512},
  };
  EXPECT_EQ(rows[0].id, 38);
  EXPECT_EQ(rows[1].id, 39);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.key);
    const qixSettingsDefinition& definition = ViewerSettingsTable().at(row.id);
    EXPECT_EQ(definition.section, row.section);
    EXPECT_EQ(definition.key, row.key);
    EXPECT_EQ(definition.defaultValue->GetSingle(qixVariant()).GetInt64(), row.defaultValue);
  }
}

class ViewerSettingsStore : public testing::Test {
 protected:
  void SetUp() override { platform::registry::SetStoreFolder(qixtest::TempDir("ViewerSettingsStore")); }
  void TearDown() override { platform::registry::SetStoreFolder({}); }
};

TEST_F(ViewerSettingsStore, AStoredValueWinsOverTheDefaultAndSurvivesANewManager)
{
  {
    qixvSettingsManager settings;
    EXPECT_EQ(settings.GetSetting(qixvRenderSettings::kConcurrentThreads).GetInt(), 4);
    EXPECT_EQ(settings.FindSettingId("ADVANCED", "TextureCacheSize", false), qixvRenderSettings::kTextureCacheSize);
    EXPECT_TRUE(settings.SetSetting(qixvRenderSettings::kConcurrentThreads, qixVariant(7)));
  }
  qixvSettingsManager settings;
  EXPECT_EQ(settings.GetSetting(qixvRenderSettings::kConcurrentThreads).GetInt(), 7);
  EXPECT_EQ(settings.GetSetting(qixvRenderSettings::kTextureCacheSize).GetInt(), 512);
  EXPECT_EQ(settings.GetSettingByName("advanced", "concurrentthreads", qixVariant()).GetString(), "7");
  EXPECT_EQ(settings.GetDefinition(qixThumbnailSettingsManager::ThumbnailType).key, "thumbnailtype");
}

}  // namespace
