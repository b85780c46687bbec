// The viewer's table of settings: each row's section, key and default, and
// the manager reading a stored value over its default.
#include "viewer/app/qixvSettingsManager.h"

#include "viewer/app/qixvSettingsBatch.h"

#include "platform/registry/Registry.h"
#include "tests/common/TestData.h"
#include "viewer/settings/qixvRenderSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>
#include <thread>

namespace {

struct DefaultRow {
  int id;
  const char* section;
  const char* key;
  std::int64_t defaultValue;
};

TEST(ViewerSettings, RowsHaveTheirSectionKeyAndDefault)
{
  const DefaultRow rows[] = {
      {qixvRenderSettings::kConcurrentThreads, "advanced", "concurrentthreads", 4},
      {qixvRenderSettings::kTextureCacheSize, "advanced", "texturecachesize", 512},
  };
  EXPECT_EQ(rows[0].id, 38);
  EXPECT_EQ(rows[1].id, 39);
  for (const DefaultRow& row : rows) {
    SCOPED_TRACE(row.key);
    const qixSettingsDefinition& definition = ViewerSettingsTable().at(row.id);
    EXPECT_EQ(definition.section, row.section);
    EXPECT_EQ(definition.key, row.key);
    EXPECT_EQ(definition.defaultValue->GetSingle(qixVariant()).GetInt64(), row.defaultValue);
  }
}

TEST(ViewerSettings, EverySubsystemsRowsAreRegistered)
{
  struct TextRow {
    int id;
    const char* section;
    const char* key;
    const char* defaultText;  // the default as GetString gives it
  };
  const TextRow rows[] = {
      {0, "scalebar", "show", "0"},
      {1, "scalebar", "style", "block"},
      {8, "label", "show", "2"},
      {9, "label", "size", "128"},
      {11, "general", "autohidetabs", "1"},
      {12, "general", "covertaskbar", "1"},
      {14, "general", "windowlayoutstored", "0"},
      {23, "navigation", "minscale", "0.500000"},
      {27, "startup", "180angle", "0"},
      {28, "startup", "viewerorientation", "source"},
      {32, "tips", "all", "1"},
      {41, "advanced", "allowinvalidcert", "0"},
      {42, "advanced", "certificatefilter", ""},
      {43, "advanced", "enableintelworkaround", "0"},
      {49, "browser", "filetypes", "qixi,vmu,vms,dcm,qixis,svs,scn,czi,mrxs"},
      {57, "widgets", "showview", "1"},
      {60, "titetag", "show", "2"},
      {73, "syncpoints", "show", "1"},
      {77, "general", "uiscale", "1.000000"},
      {78, "recent", "0", ""},
      {87, "recent", "9", ""},
      {91, "widgets", "showseparatecaseviewtitle", "0"},
      {97, "md", "timer", "0"},
      {98, "md", "logpath", "profile"},
      {99, "advanced", "showdiagnosticavailability", "0"},
  };
  for (const TextRow& row : rows) {
    SCOPED_TRACE(row.id);
    const qixSettingsDefinition& definition = ViewerSettingsTable().at(row.id);
    EXPECT_EQ(definition.section, row.section);
    EXPECT_EQ(definition.key, row.key);
    EXPECT_EQ(definition.defaultValue->GetSingle(qixVariant()).GetString(), row.defaultText);
  }
  EXPECT_EQ(ViewerSettingsTable().at(88).key, "currentlanguage");
  EXPECT_FALSE(ViewerSettingsTable().at(88).defaultValue->GetSingle(qixVariant()).GetString().empty());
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

// What the start-up writes in one batch reaches the store at the batch's end,
// all of it: another thread reads the old values until then and the new ones
// after, and a manager made afterwards finds them.
TEST_F(ViewerSettingsStore, SettingsWrittenInABatchAreStoredTogetherWhenItEnds)
{
  qixvSettingsManager settings;
  const auto readBoth = [] {
    std::pair<std::int64_t, std::int64_t> seen;
    std::thread reader([&] {
      qixvSettingsManager other;
      seen = {other.GetSetting(qixvRenderSettings::kConcurrentThreads).GetInt(),
              other.GetSetting(qixvRenderSettings::kTextureCacheSize).GetInt()};
    });
    reader.join();
    return seen;
  };
  {
    const qixvSettingsBatch batch;
    EXPECT_TRUE(settings.SetSetting(qixvRenderSettings::kConcurrentThreads, qixVariant(7)));
    EXPECT_TRUE(settings.SetSetting(qixvRenderSettings::kTextureCacheSize, qixVariant(900)));
    EXPECT_EQ(settings.GetSetting(qixvRenderSettings::kConcurrentThreads).GetInt(), 7);
    EXPECT_EQ(readBoth(), std::make_pair(std::int64_t{4}, std::int64_t{512}));
  }
  EXPECT_EQ(readBoth(), std::make_pair(std::int64_t{7}, std::int64_t{900}));
  qixvSettingsManager later;
  EXPECT_EQ(later.GetSetting(qixvRenderSettings::kTextureCacheSize).GetInt(), 900);
}

// A window's setting read by name is kept after its first read; whatever
// changes it through any manager of the program (a write by name or by id,
// a removed section, a batch that stores) is what the next read of every
// manager gives.
TEST_F(ViewerSettingsStore, AKeptSettingReadsAnewAfterAnyManagerChangesIt)
{
  struct Change {
    const char* what;
    std::function<void(qixvSettingsManager&)> change;
    const char* read;  // "" for the default
  };
  const std::vector<Change> changes = {
      {"a write by name", [](qixvSettingsManager& m) { m.SetSettingByName("windows\\info", "top", qixVariant(5)); },
       "5"},
      {"a write in other case", [](qixvSettingsManager& m) { m.SetSettingByName("Windows\\INFO", "Top", qixVariant(6)); },
       "6"},
      {"a write in a batch",
       [](qixvSettingsManager& m) {
         const qixvSettingsBatch batch;
         m.SetSettingByName("windows\\info", "top", qixVariant(7));
       },
       "7"},
      {"the section removed", [](qixvSettingsManager& m) { m.DeleteSection("windows"); }, ""},
  };
  qixvSettingsManager reader;
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(reader.SetSettingByName("windows\\info", "top", qixVariant(3)));
    EXPECT_EQ(reader.GetSettingByName("windows\\info", "top", qixVariant("none")).GetString(), "3");
    EXPECT_EQ(reader.GetSettingByName("windows\\info", "top", qixVariant("none")).GetString(), "3");
    qixvSettingsManager other;
    c.change(other);
    const std::string expected = *c.read != '\0' ? c.read : "none";
    EXPECT_EQ(reader.GetSettingByName("windows\\info", "top", qixVariant("none")).GetString(), expected);
    EXPECT_EQ(qixvSettingsManager().GetSettingByName("WINDOWS\\info", "TOP", qixVariant("none")).GetString(), expected);
  }
  // Another store (another folder) holds its own values.
  ASSERT_TRUE(reader.SetSettingByName("windows\\info", "top", qixVariant(3)));
  EXPECT_EQ(reader.GetSettingByName("windows\\info", "top", qixVariant("none")).GetString(), "3");
  platform::registry::SetStoreFolder(qixtest::TempDir("ViewerSettingsStoreOther"));
  EXPECT_EQ(reader.GetSettingByName("windows\\info", "top", qixVariant("none")).GetString(), "none");
  // A registered setting written by id is the same value read by name.
  EXPECT_EQ(reader.GetSettingByName("advanced", "concurrentthreads", qixVariant("none")).GetString(), "none");
  ASSERT_TRUE(qixvSettingsManager().SetSetting(qixvRenderSettings::kConcurrentThreads, qixVariant(3)));
  EXPECT_EQ(reader.GetSettingByName("advanced", "concurrentthreads", qixVariant("none")).GetString(), "3");
}

// Every numeric setting has a range; a stored value just outside it, or at
// either end of 32 bits and beyond, reads clamped to the nearer end or as
// the default; the ends themselves read as stored.
TEST_F(ViewerSettingsStore, NumericSettingsOutsideTheirRangeAreClampedOrResetWhenRead)
{
  for (const auto& [id, definition] : ViewerSettingsTable()) {
    const qixVariant::Type type = definition.defaultValue->GetSingle(qixVariant()).GetType();
    if (type == qixVariant::TypeInteger || type == qixVariant::TypeDouble) {
      EXPECT_NE(FindViewerSettingRange(definition.section, definition.key), nullptr) << "no range for " << id;
    }
  }
  struct Stored {
    int id;
    double value;
  };
  std::vector<Stored> stored;
  for (const qixvSettingRange& range : ViewerSettingRanges())
    for (const double value : {range.minimum - 1, range.maximum + 1, -2147483648.0, 2147483647.0, 2147483648.0,
                               range.minimum, range.maximum})
      stored.push_back({range.id, value});
  // One store per value: a new manager reads each from the store.
  for (const Stored& s : stored) {
    const qixvSettingRange* range = nullptr;
    for (const qixvSettingRange& r : ViewerSettingRanges())
      if (r.id == s.id) range = &r;
    ASSERT_NE(range, nullptr);
    SCOPED_TRACE(FormatString("id %d stored %f", s.id, s.value));
    qixVariant defaultValue;
    {
      qixvSettingsManager writer;
      defaultValue = writer.GetSetting(s.id);
      const bool integral = std::floor(s.value) == s.value;
      ASSERT_TRUE(writer.SetSetting(
          s.id, integral ? qixVariant(static_cast<long long>(s.value)) : qixVariant(s.value)));
    }
    qixvSettingsManager reader;
    const double read = reader.GetSetting(s.id).GetDouble();
    if (s.value >= range->minimum && s.value <= range->maximum &&
        (range->step == 0 || std::fmod(s.value, range->step) == 0)) {
      EXPECT_NEAR(read, s.value, 1e-6) << "inside: as stored";
    } else if (range->policy == qixvSettingRange::Policy::Reset) {
      EXPECT_NEAR(read, defaultValue.GetDouble(), 1e-6) << "reset to the default";
    } else {
      EXPECT_NEAR(read, s.value < range->minimum ? range->minimum : range->maximum, 1e-6) << "clamped";
    }
    EXPECT_GE(read, range->minimum);
    EXPECT_LE(read, range->maximum);
  }
  // A text where a number belongs reads as the default too.
  {
    qixvSettingsManager writer;
    ASSERT_TRUE(writer.SetSetting(22, qixVariant("heavy")));
  }
  EXPECT_EQ(qixvSettingsManager().GetSetting(22).GetInt(), 2);
}

}  // namespace
