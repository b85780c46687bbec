// Local folders on a temporary tree of real slides (a DICOM series of
// twelve files, an SVS named in capitals), a link cycle, the search, the
// drive descriptions over injected mounts, and network shares.
#include "viewer/browser/qixvLocalProviders.h"

#include "image/qixImageFormatRegistry.h"
#include "platform/volumes/Volumes.h"
#include "tests/common/TestData.h"
#include "tests/viewer/browser/BrowserTestSupport.h"
#include "viewer/browser/qixvBrowserSearchQuery.h"

#include "foundation/qixTextCodecs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

using namespace browsertest;
namespace fs = std::filesystem;
namespace volumes = platform::volumes;

namespace {

// Checks the providers for local folders, drives and network computers, partly on a real folder
// tree and partly on injected volumes. A folder test sets the provider's path, runs a browse or a
// search into an empty group list, then asks the provider for its error, title and parent path.
// This list holds the file types that most of those runs accept. The volume tests replace a
// process-wide backend and put the empty one back afterwards.
const std::vector<qixString> kAllTypes{"qixi", "dcm", "svs", "czi"};

// Builds a new tree for each test: an empty "alpha", "beta/deep" with a slide and a link back to
// the top, "series" with the DICOM files, and a slide and a text file at the top. Slides are links
// to the samples, so the provider has to follow file links.
class LocalTree : public testing::Test {
 protected:
  void SetUp() override
  {
    const fs::path data = qixtest::TestDataDir();
    series = data / "dicom/gcp-wsi2dcm-cmu1-small-region";
    svs = data / "svs/CMU-1-Small-Region.svs";
    // GTEST_SKIP returns from SetUp, and the test body is then not run, so no test works on a
    // half-built tree.
    if (data.empty() || !fs::exists(series) || !fs::exists(svs))
      GTEST_SKIP() << "sample files absent";
    EnableImageFormat("dcm");  // as the viewer does at start-up
    root = qixtest::TempDir("browser-local-tree");
    fs::create_directories(root / "alpha");
    fs::create_directories(root / "beta/deep");
    fs::create_directories(root / "series");
    for (const auto& file : fs::directory_iterator(series))
      fs::create_symlink(file.path(), root / "series" / file.path().filename());
    fs::create_symlink(svs, root / "SLIDE.SVS");
    fs::create_symlink(svs, root / "beta/deep/other slide.svs");
    fs::create_symlink(root, root / "beta/deep/loop");  // a folder link back to the top
    // Its type is in no list passed by these tests, so it must not show up in any result.
    std::ofstream(root / "notes.txt") << "not a slide";
  }

  // The caller owns the provider so that it can ask for title and parent path after the run.
  // SetPath comes first, because RunBrowse is given the folder but the provider's own path is set
  // separately.
  qixvBrowserGroups List(const fs::path& folder, const std::vector<qixString>& types,
                         qixvLocalFolderProvider& provider)
  {
    provider.SetPath(folder.string());
    qixvBrowserGroups groups;
    provider.RunBrowse(groups, folder.string(), types, true, nullptr);
    EXPECT_EQ(provider.GetLastError().GetErrorCode(), 0) << provider.GetLastError().GetMessage();
    return groups;
  }

  // "series" here is the sample folder; the tests browse root / "series", which holds the links.
  fs::path series, svs, root;
};

}  // namespace

TEST_F(LocalTree, ListingGivesFoldersThenOneEntryPerSlide)
{
  qixvLocalFolderProvider provider("");
  const qixvBrowserGroups top = List(root, kAllTypes, provider);
  ASSERT_EQ(top.size(), 1u);
  // Folders come before slides, and a slide keeps its extension in a plain listing.
  EXPECT_EQ(Names(top), (std::vector<std::string>{"alpha", "beta", "series", "SLIDE.SVS"}));
  const qixvBrowserEntry* slide = FindEntry(top, "SLIDE.SVS");
  EXPECT_EQ(slide->Path, "file:" + (root / "SLIDE.SVS").string());
  EXPECT_EQ(slide->Image, "thumbnail://0000000?" + (root / "SLIDE.SVS").string() + "|");
  EXPECT_FALSE(slide->IsFolder);
  EXPECT_EQ(FindEntry(top, "alpha")->Path, "folder:" + (root / "alpha").string());
  EXPECT_EQ(provider.GetTitle(), root.filename().string());
  EXPECT_EQ(provider.GetParentPath(), root.parent_path().string());

  qixvLocalFolderProvider dicom("");
  const qixvBrowserGroups series = List(root / "series", kAllTypes, dicom);
  // Twelve files of one series become one entry; the check also guards the front() below.
  ASSERT_EQ(series.front().Entries.size(), 1u);
  const qixvBrowserEntry& entry = series.front().Entries.front();
  // The location of a series is a list of lines: the type "dcm", then one path for each file, so 1
  // + 12 = 13 parts. Blank lines are dropped before counting.
  const std::vector<qixString> lines = qixString::Split(PathLocation(entry.Path), "\r\n", false);
  std::vector<qixString> parts;
  for (const qixString& line : lines)
    if (!line.empty())
      parts.push_back(line);
  ASSERT_EQ(parts.size(), 13u) << entry.Path;
  EXPECT_EQ(parts[0], "dcm");
  EXPECT_NE(entry.Path.find("\r\n"), qixString::npos);
  // The thumbnail reference is made from the whole list of lines, not from the first file alone.
  EXPECT_EQ(entry.Image, MakeThumbnailReference(PathLocation(entry.Path), ""));
}

TEST_F(LocalTree, FileTypesFilterAndFoldersStay)
{
  qixvLocalFolderProvider provider("");
  // An empty type list means no slides, not all slides.
  EXPECT_EQ(Names(List(root, {}, provider)), (std::vector<std::string>{"alpha", "beta", "series"}));
  qixvLocalFolderProvider upper("");
  // Types must be passed in lower case: "svs" finds "SLIDE.SVS", while "SVS" finds nothing.
  EXPECT_EQ(Names(List(root, {"SVS"}, upper)), (std::vector<std::string>{"alpha", "beta", "series"}));
  qixvLocalFolderProvider noDicom("");
  EXPECT_TRUE(Names(List(root / "series", {"svs"}, noDicom)).empty());
  qixvLocalFolderProvider noFolders("");
  noFolders.SetPath(root.string());
  qixvBrowserGroups groups;
  // The false argument leaves the folders out.
  noFolders.RunBrowse(groups, root.string(), kAllTypes, false, nullptr);
  EXPECT_EQ(Names(groups), std::vector<std::string>{"SLIDE.SVS"});
}

TEST_F(LocalTree, SearchFindsHitsWithTheFullPathAndEndsDespiteTheLinkCycle)
{
  qixvBrowserSearchQuery query;
  query.IsSearch = true;
  query.Text = "SLIDE";
  // The folder to search travels in the path, percent-encoded after "&in=". It is given with a
  // trailing slash here and without one in the second search below.
  const qixString path = query.ToPath() + "&in=" + UrlEncode(root.string() + "/");
  qixvLocalFolderProvider provider("");
  qixvBrowserGroups groups;
  provider.RunSearch(groups, query, path, kAllTypes, true, nullptr);
  ASSERT_EQ(provider.GetLastError().GetErrorCode(), 0) << provider.GetLastError().GetMessage();
  // Matching ignores case, and hits are named without their extension, unlike the entries of a
  // listing.
  EXPECT_EQ(Names(groups), (std::vector<std::string>{"other slide", "SLIDE"}));
  const qixvBrowserEntry* hit = FindEntry(groups, "other slide");
  // Hits come from different folders, so each carries its full path as its one metadata value.
  ASSERT_EQ(hit->Metadata.size(), 1u);
  EXPECT_EQ(hit->Metadata[0].Id, -5003);
  EXPECT_EQ(hit->Metadata[0].LabelKey, "[MetadataFullPath]");
  EXPECT_EQ(hit->Metadata[0].Value.GetString(), (root / "beta/deep/other slide.svs").string());
  EXPECT_EQ(provider.GetTitle(), "[SearchResults] - SLIDE");
  // The parent of a result page is the searched folder, with the trailing slash removed.
  EXPECT_EQ(provider.GetParentPath(), root.string());
  EXPECT_EQ(provider.GetPath(), path);

  query.Text = "e";  // folders match too, each once
  qixvLocalFolderProvider folders("");
  qixvBrowserGroups found;
  folders.RunSearch(found, query, query.ToPath() + "&in=" + UrlEncode(root.string()), kAllTypes, true, nullptr);
  const std::vector<std::string> names = Names(found);
  // beta/deep/loop leads back to the root, so a walk that followed it would report these folders
  // again.
  EXPECT_EQ(std::count(names.begin(), names.end(), "deep"), 1);
  EXPECT_EQ(std::count(names.begin(), names.end(), "beta"), 1);
  EXPECT_EQ(std::count(names.begin(), names.end(), "series"), 1);
}

TEST_F(LocalTree, StopFlagEndsTheSearch)
{
  // The flag is set before the search starts. Stopping is not an error: the code stays 0 and there
  // are no hits.
  std::atomic<bool> stop{true};
  qixvBrowserSearchQuery query;
  qixvLocalFolderProvider provider("");
  qixvBrowserGroups groups;
  provider.RunSearch(groups, query, "search?for=&in=" + UrlEncode(root.string()), kAllTypes, true, &stop);
  EXPECT_EQ(provider.GetLastError().GetErrorCode(), 0);
  EXPECT_EQ(Names(groups), std::vector<std::string>{});
}

TEST(LocalFolder, MissingFolderEndsWithTheFolderError)
{
  qixvLocalFolderProvider provider("");
  provider.SetPath("/no/such/folder");
  qixvBrowserGroups groups;
  provider.RunBrowse(groups, "/no/such/folder", kAllTypes, true, nullptr);
  // A folder that cannot be read gives an error and no group at all, unlike a computer without
  // listable shares, which gives one empty group and no error.
  EXPECT_EQ(provider.GetLastError().GetErrorCode(), 6);
  EXPECT_TRUE(groups.empty());
}

namespace {

// Has at least one mount of each kind used below, with and without a label, so that the rules for
// texts and icons can be told apart.
class InjectedVolumes : public testing::Test {
 protected:
  void SetUp() override
  {
    volumes::Backend backend;
    backend.mounts = [] {
      return std::vector<volumes::Mount>{
          {"/", "", volumes::Kind::Fixed},
          {"/home/u", "u", volumes::Kind::Fixed},
          {"/media/u/DATA", "Data", volumes::Kind::Removable},
          {"/media/u/usb", "", volumes::Kind::Removable},
          {"/media/u/disc", "", volumes::Kind::Optical},
          {"/media/u/film", "Holiday", volumes::Kind::Optical},
          {"/mnt/share", "", volumes::Kind::Network},
          {"/mnt/named", "ignored", volumes::Kind::Network},
          {"/mnt/ram", "", volumes::Kind::RamDisk},
          {"/mnt/odd", "", volumes::Kind::Unknown},
      };
    };
    backend.computers = [] { return std::vector<std::string>{"//alpha", "//beta"}; };
    // The computer arrives without its slashes, "alpha" for the path "//alpha". False means that
    // its shares cannot be listed, which is the case for "beta".
    backend.shares = [](const std::string& computer, std::vector<std::string>& shares) {
      if (computer != "alpha")
        return false;
      shares = {"data", "admin$", "c$", "scans"};
      return true;
    };
    volumes::SetBackend(backend);
  }
  void TearDown() override { volumes::SetBackend({}); }
};

}  // namespace

TEST_F(InjectedVolumes, DescribeDriveTable)
{
  struct Case {
    const char* root;
    const char* text;
    const char* icon;
  };
  // A label replaces the text for the kind on removable and optical drives but is ignored on
  // network ones. The labelled disc also gets the "drive" icon instead of "cd". An unknown kind
  // shows the bare root, and a root that is not mounted has a text of its own.
  const Case cases[] = {
      {"/", "[BrowseDriveFixed] (/)", "drive"},
      {"/media/u/DATA", "Data (/media/u/DATA)", "drive"},
      {"/media/u/usb", "[BrowseDriveRemovable] (/media/u/usb)", "drive"},
      {"/media/u/disc", "[BrowseDriveCDROM] (/media/u/disc)", "cd"},
      {"/media/u/film", "Holiday (/media/u/film)", "drive"},
      {"/mnt/share", "[BrowseDriveRemote] (/mnt/share)", "network"},
      {"/mnt/named", "[BrowseDriveRemote] (/mnt/named)", "network"},
      {"/mnt/ram", "[BrowseDriveRAMDisk] (/mnt/ram)", "drive"},
      {"/mnt/odd", "/mnt/odd", "drive"},
      {"/no/such/root", "[BrowseDriveNoRootDir] (/no/such/root)", "drive"},
  };
  for (const Case& c : cases) {
    // Declared inside the loop, so an icon left from the previous case cannot satisfy the check.
    qixString icon;
    EXPECT_EQ(DescribeDrive(c.root, icon), c.text) << c.root;
    EXPECT_EQ(icon, c.icon) << c.root;
  }
  qixvLocalDrivesProvider drives("");
  qixvBrowserGroups groups;
  drives.RunBrowse(groups, "", {}, true, nullptr);
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups.front().Id, "localdrives");
  // One entry for each injected mount, including "/home/u", which the table above does not cover.
  EXPECT_EQ(groups.front().Entries.size(), 10u);
  EXPECT_EQ(groups.front().Entries.front().Path, "folder:/");
}

TEST_F(InjectedVolumes, ComputersAndTheirSharesWithoutAdministrativeOnes)
{
  qixvNetworkProvider network("");
  qixvBrowserGroups computers;
  network.RunBrowse(computers, "", {}, true, nullptr);
  EXPECT_EQ(Names(computers), (std::vector<std::string>{"alpha", "beta"}));
  EXPECT_EQ(computers.front().Title, "[BrowseNetwork]");

  qixvLocalFolderProvider alpha("");
  alpha.SetPath("//alpha");
  qixvBrowserGroups shares;
  // A path of only a computer name lists shares from the backend, not a directory; names ending in
  // "$" are left out.
  alpha.RunBrowse(shares, "//alpha", kAllTypes, true, nullptr);
  EXPECT_EQ(Names(shares), (std::vector<std::string>{"data", "scans"}));
  EXPECT_EQ(FindEntry(shares, "data")->Path, "folder://alpha/data");
  EXPECT_EQ(alpha.GetTitle(), "alpha");
  EXPECT_EQ(alpha.GetParentPath(), "");

  qixvLocalFolderProvider beta("");  // shares that cannot be listed: an empty page
  beta.SetPath("//beta/");
  qixvBrowserGroups none;
  beta.RunBrowse(none, "//beta/", kAllTypes, true, nullptr);
  // The group is present but has no entries.
  ASSERT_EQ(none.size(), 1u);
  EXPECT_TRUE(none.front().Entries.empty());
  EXPECT_EQ(beta.GetLastError().GetErrorCode(), 0);
}

TEST(Volumes, WithoutBackendThereIsNoNetworkNeighbourhood)
{
  volumes::SetBackend({});
  EXPECT_TRUE(volumes::ListComputers().empty());
  std::vector<std::string> shares;
  EXPECT_FALSE(volumes::ListShares("alpha", shares));
  // With an empty backend the mounts come from the system itself, so only the root is checked,
  // which must be first.
  const std::vector<volumes::Mount> mounts = volumes::ListMounts();
  ASSERT_FALSE(mounts.empty());
  EXPECT_EQ(mounts.front().root, "/");
}
