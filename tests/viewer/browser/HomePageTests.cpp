// The home page, its favourites store and its recent slides, through a
// temporary store and injected mounts.
#include "viewer/browser/qixvHomePageProviders.h"

#include "platform/volumes/Volumes.h"
#include "tests/viewer/browser/BrowserTestSupport.h"

#include <gtest/gtest.h>

using namespace browsertest;

namespace {

// Runs the home page provider against faked drives and computers and settings held in memory, so
// the results do not depend on the machine. SetUp installs the process-wide volumes backend and
// TearDown must reset it, or later tests would see these mounts. Home builds a provider, runs it
// and returns its groups, which the tests compare by id, name and path. The favourites store and
// the provider both work on the fixture's one settings object.
class HomePage : public testing::Test {
 protected:
  void SetUp() override
  {
    platform::volumes::Backend backend;
    backend.mounts = [] {
      return std::vector<platform::volumes::Mount>{{"/", "", platform::volumes::Kind::Fixed}};
    };
    backend.computers = [] { return std::vector<std::string>{"//alpha"}; };
    platform::volumes::SetBackend(backend);
  }
  void TearDown() override { platform::volumes::SetBackend({}); }

  qixvBrowserGroups Home(bool showNetwork, qixvBrowserFavourites* favourites = nullptr)
  {
    qixvBrowserFavourites none(&settings);
    qixvHomePageProvider provider(favourites ? *favourites : none, &settings, showNetwork, "");
    qixvBrowserGroups groups;
    provider.RunBrowse(groups, "", {}, true, nullptr);
    EXPECT_EQ(provider.GetTitle(), "[BrowseHome]");
    // The answer is this literal text, not an empty string.
    EXPECT_EQ(provider.GetParentPath(), "$null$");
    return groups;
  }
  static std::vector<std::string> Ids(const qixvBrowserGroups& groups)
  {
    std::vector<std::string> ids;
    for (const auto& g : groups)
      ids.push_back(g.Id);
    return ids;
  }

  // Stores and providers keep its address, so it has to outlive them; each test gets a new one.
  RecentSettings settings;
};

}  // namespace

TEST_F(HomePage, GroupsInOrderAndOnlyWhenTheyHaveEntries)
{
  EXPECT_EQ(Ids(Home(false)), std::vector<std::string>{"localdrives"});
  // A recent value is path, title and thumbnail source joined by ".|.", here "/s/a.svs", "Slide A"
  // and "/s/a.svs".
  settings.SetSetting(78, qixVariant("/s/a.svs.|.Slide A.|./s/a.svs"));
  EXPECT_EQ(Ids(Home(false)), (std::vector<std::string>{"localdrives", "recent"}));
  qixvBrowserFavourites favourites(&settings);
  favourites.Items["/data"] = "Data";
  const qixvBrowserGroups all = Home(true, &favourites);
  EXPECT_EQ(Ids(all), (std::vector<std::string>{"localdrives", "network", "favourites", "recent"}));
  const qixvBrowserEntry* computer = FindEntry(all, "alpha");
  ASSERT_NE(computer, nullptr);
  // "folder:" is put before the computer's "//alpha", while the entry's name loses the slashes.
  EXPECT_EQ(computer->Path, "folder://alpha");
  EXPECT_EQ(computer->Image, "computer");
  const qixvBrowserEntry* favourite = FindEntry(all, "Data");
  ASSERT_NE(favourite, nullptr);
  EXPECT_EQ(favourite->Path, "folder:/data");
  EXPECT_TRUE(favourite->IsFolder);
  const qixvBrowserEntry* recent = FindEntry(all, "Slide A");
  ASSERT_NE(recent, nullptr);
  EXPECT_EQ(recent->Path, "file:/s/a.svs");
  EXPECT_EQ(recent->Image, "thumbnail://0000000?/s/a.svs|");
  EXPECT_EQ(all.front().Title, "[BrowseLocalDrives]");
  EXPECT_EQ(all.back().Title, "[BrowseRecent]");
}

TEST_F(HomePage, RecentValuesAreReadWithoutChangingThem)
{
  // Value i goes to setting 78 + i. Indexes 3 and 5 are skipped and the gaps do not end the scan,
  // so "J" at index 9 is still found.
  const char* values[10] = {"/s/a.svs.|.A.|./s/a.svs",
                            "/s/b.svs.|..|./s/b-thumb.svs",  // empty title: the file name
                            "",                              // an empty key between set ones
                            "/s/c.svs.|.C",                  // two parts: skipped, kept
                            "/s/d.svs.|.D.|.",               // no thumbnail source: the path
                            ".|.E.|./s/e.svs",               // no path: skipped
                            "", "", "", "/s/j.svs.|.J.|./s/j.svs"};
  for (int i = 0; i < 10; ++i)
    settings.SetSetting(78 + i, qixVariant(values[i]));
  const qixvBrowserGroups groups = Home(false);
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(Names(groups), (std::vector<std::string>{"[BrowseDriveFixed] (/)", "A", "b.svs", "D", "J"}));
  EXPECT_EQ(FindEntry(groups, "b.svs")->Image, "thumbnail://0000000?/s/b-thumb.svs|");
  EXPECT_EQ(FindEntry(groups, "D")->Image, "thumbnail://0000000?/s/d.svs|");
  for (int i = 0; i < 10; ++i)
    EXPECT_EQ(settings.GetSetting(78 + i).GetString(), values[i]) << i;
  // Two separators back to back give three empty parts: empty parts are kept, so positions stay
  // fixed.
  EXPECT_EQ(SplitRecentValue(".|..|."), (std::vector<qixString>{"", "", ""}));
}

TEST_F(HomePage, FavouritesLoadAndSave)
{
  auto put = [&](int i, const char* path, const char* name) {
    settings.SetSettingByName("favourites", FormatString("favourite%d.path", i), qixVariant(path));
    settings.SetSettingByName("favourites", FormatString("favourite%d.name", i), qixVariant(name));
  };
  // The count covers indexes 0 to 3.
  settings.SetSettingByName("favourites", "nofavourites", qixVariant(4));
  put(0, "/Data", "First");
  put(1, "/nameless", "");
  put(2, "/data", "Later");  // the same path without case: replaces the name
  put(3, "/b", "B");
  settings.SetSettingByName("favourites", "stale", qixVariant("x"));
  qixvBrowserFavourites favourites(&settings);
  favourites.Load();
  // Four records leave two items: the one without a name is dropped, and "/data" falls on "/Data".
  ASSERT_EQ(favourites.Items.size(), 2u);
  EXPECT_EQ(favourites.Items["/DATA"], "Later");
  favourites.Save();
  // Save clears the section first, so keys it does not write itself disappear.
  EXPECT_EQ(settings.stored.count("favourites/stale"), 0u);
  EXPECT_EQ(settings.stored["favourites/nofavourites"].GetInt(), 2);
  // Items are renumbered from 0 in path order: "/b" was favourite3 and becomes favourite0.
  EXPECT_EQ(settings.stored["favourites/favourite0.path"].GetString(), "/b");
  EXPECT_EQ(settings.stored["favourites/favourite1.name"].GetString(), "Later");

  // A count that is not a number loads nothing, although numbered records are still stored.
  settings.SetSettingByName("favourites", "nofavourites", qixVariant("many"));
  qixvBrowserFavourites broken(&settings);
  broken.Load();
  EXPECT_TRUE(broken.Items.empty());
}

TEST_F(HomePage, ProviderWorksOnACopyOfTheFavourites)
{
  qixvBrowserFavourites favourites(&settings);
  favourites.Items["/one"] = "One";
  // The copy is made here, in the constructor; a provider that kept a reference would find the
  // store empty in RunBrowse.
  qixvHomePageProvider provider(favourites, &settings, false, "");
  favourites.Items.clear();  // the main thread changes the store while the job runs
  qixvBrowserGroups groups;
  provider.RunBrowse(groups, "", {}, true, nullptr);
  EXPECT_NE(FindEntry(groups, "One"), nullptr);
}
