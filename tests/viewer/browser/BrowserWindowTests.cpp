// The browser window on temporary folders: history (truncation, the ends,
// Up, "/Volumes"), failures (an error returns back or home, an empty page
// warns and returns), focus restored on Back, stale URL requests, sorting,
// opening (case view, neighbours, "autoclose", favourites) and the pending
// folder.
#include "tests/common/TestData.h"
#include "tests/viewer/browser/BrowserWindowTestSupport.h"

#include "files/qixUrl.h"
#include "rocket/Core/ElementDocument.h"

#include <gmock/gmock.h>

using namespace browsertest;
using testing::ElementsAre;
namespace fs = std::filesystem;

namespace {

// Takes a browser through temporary folders and checks its path, history, entries and what it
// asked of the host. Listings finish in later frames, so a navigation is followed by Settle before
// its result is read, and where an empty or failed page starts another listing a second Settle
// waits for that one. Folders meant to stay on show are given a child, because a page with nothing
// in it is left again at once. A derived fixture supplies links to a sample slide for the tests
// that open slides; sorting and path joining are called directly.
TEST_F(BrowserWindowTest, HistoryTruncatesMovesBetweenItsEndsAndGoesUp)
{
  // The inner folder "deep" keeps x from being empty, so x can be browsed later in the test.
  const fs::path a = MakeFolder("a", {"x/deep"});
  const fs::path b = MakeFolder("b", {"y"});
  const fs::path c = MakeFolder("c", {"z"});
  Open();
  EXPECT_EQ(browser->GetCurrentPath(), "");
  EXPECT_EQ(browser->GetDesign()->GetKind(), 4) << "the home page";
  // The home page's own path is the empty string, so "no parent" needs a text of its own to differ
  // from "the parent is the home page".
  EXPECT_EQ(browser->GetParentPath(), "$null$");
  Go(a);
  Go(b);
  Go(c);
  // Home, a, b and c make four entries. Two steps back lead from index 3 to index 1, which is a.
  ASSERT_EQ(browser->GetHistory().size(), 4u);
  EXPECT_EQ(browser->GetDesign()->GetKind(), 1) << "folders in large icons";

  browser->Back();
  Settle();
  browser->Back();
  Settle();
  EXPECT_EQ(browser->GetCurrentPath(), a.string());
  EXPECT_TRUE(browser->CanGoForward());
  Go(c);  // from the middle: b and the old c are gone
  std::vector<std::string> paths;
  for (const auto& entry : browser->GetHistory()) paths.push_back(entry.Path);
  EXPECT_THAT(paths, ElementsAre("", a.string(), c.string()));
  EXPECT_FALSE(browser->CanGoForward());
  // No Settle follows, because at the end of the history no listing starts.
  browser->Forward();  // at the end: nothing
  EXPECT_EQ(browser->GetHistoryIndex(), 2);

  browser->Back();
  Settle();
  browser->Back();
  Settle();
  EXPECT_FALSE(browser->CanGoBack());
  browser->Back();  // at the start: nothing
  EXPECT_EQ(browser->GetHistoryIndex(), 0);
  EXPECT_EQ(browser->GetCurrentPath(), "");

  Go(a / "x");
  browser->Up();
  Settle();
  EXPECT_EQ(browser->GetCurrentPath(), a.string());
  // The browser stood at index 0, so visiting x dropped a and c and left home and x. Up then added
  // a as the third entry instead of moving back.
  EXPECT_EQ(browser->GetHistory().size(), 3u) << "Up adds a history entry";

  Go("/Volumes");
  bool drives = false;
  for (const auto& group : browser->GetEntries()) drives = drives || group.Id == "localdrives";
  EXPECT_TRUE(drives) << "\"/Volumes\" lists the home page";
  // Nothing was taken from the host before this, so it covers the whole test: no step gave a
  // warning or an error.
  EXPECT_TRUE(host.Take().empty());
}

TEST_F(BrowserWindowTest, FailedListingsReturnBackOrHomeAndEmptyOnesWarn)
{
  const fs::path a = MakeFolder("a", {"x"});
  const fs::path empty = MakeFolder("empty", {});
  Open();
  Go(a);
  host.Take();

  Go(root / "missing");  // an error: back to a
  EXPECT_THAT(host.Take(), ElementsAre("error code 6"));
  EXPECT_EQ(browser->GetCurrentPath(), a.string());

  const std::int32_t before = browser->GetHistoryIndex();
  Go(empty);  // nothing to show: a warning, and a again without a new entry
  // Go waits for the empty listing; this waits for the listing of a that follows it.
  Settle();
  EXPECT_THAT(host.Take(), ElementsAre("warning [BrowseFailedToOpenPath|" + empty.string() + "]"));
  EXPECT_EQ(browser->GetCurrentPath(), a.string());
  EXPECT_EQ(browser->GetHistoryIndex(), before) << "the history position moved back over the empty page";
}

// What a page that lists nothing says, in words: the folder as it is named
// (the message line escapes it), and for a search its words and the folder
// searched, not the search's own location text with its escapes.
TEST_F(BrowserWindowTest, APageThatListsNothingSaysWhatWasLookedFor)
{
  const fs::path a = MakeFolder("a", {"x"});
  // The name holds "&" and "|" because the message uses "|" between its parts.
  const fs::path empty = MakeFolder("R&D | empty", {});
  Open();
  Go(a);
  host.Take();
  Go(empty);
  Settle();
  // The "|" of the name appears as a broken bar, the two bytes C2 A6 in UTF-8, so the message
  // still has one argument. The "&" is passed on unchanged.
  EXPECT_THAT(host.Take(), ElementsAre("warning [BrowseFailedToOpenPath|" + (root / "R&D \xC2\xA6 empty").string() + "]"));

  qixvBrowserSearchQuery query;
  query.Text = "no such slide";
  browser->Search(query);
  Settle();
  // The words and the folder are separate arguments here, so each can be placed in the sentence on
  // its own.
  EXPECT_THAT(host.Take(), ElementsAre("warning [BrowseSearchFoundNothing|no such slide|" + a.string() + "]"));
  EXPECT_EQ(browser->GetCurrentPath(), a.string());
}

TEST_F(BrowserWindowTest, AStartUpLocationThatFailsShowsTheHomePage)
{
  // Has to be set before Open, since the browser starts its first browse while loading.
  settings.SetSettingByName("windows\\browse", "path", qixVariant((root / "gone").string()));
  Open();
  // Open has waited for the failed listing; this waits for the home page, which takes its place
  // because no earlier page exists.
  Settle();
  EXPECT_THAT(host.Take(), ElementsAre("error code 6"));
  EXPECT_EQ(browser->GetCurrentPath(), "");
  EXPECT_EQ(browser->GetDesign()->GetKind(), 4);
}

TEST_F(BrowserWindowTest, TheLocationIsStoredWithoutCredentials)
{
  // The names are matched without regard to case, as "auth" and "Password" show. Only their values
  // are replaced; the other parameter and the fragment stay.
  EXPECT_EQ(MaskLocation("https://h/x?ItemID=4&auth=t0k&Password=p#f"), "https://h/x?ItemID=4&auth=***&Password=***#f");
  EXPECT_EQ(MaskLocation("search?for=a&in=%2Ftmp"), "search?for=a&in=%2Ftmp");
  const fs::path a = MakeFolder("a", {"x"});
  Open();
  Go(a);
  EXPECT_EQ(settings.stored["windows\\browse/path"].GetString(), a.string());
}

TEST_F(BrowserWindowTest, BackRestoresTheFocusedEntryOnlyWhenThePageKeptItsSize)
{
  const fs::path a = MakeFolder("a", {"x1", "x2", "x3"});
  const fs::path b = MakeFolder("b", {"y"});
  Open();
  Go(a);
  ASSERT_EQ(browser->GetCheckBoxes().size(), 3u);
  // Index 1 is the second entry, x2. The page has three entries both when it is left and when it
  // is listed again, so the index still fits.
  browser->FocusEntry(1);
  Go(b);
  browser->Back();
  Settle();
  EXPECT_EQ(browser->GetFocusedIndex(), 1);

  browser->FocusEntry(2);
  Go(b);
  // Adds a fourth entry while another page shows. The remembered index 2 belongs to a page of
  // three, so no entry gets the focus and the index reads -1.
  fs::create_directories(a / "x4");
  browser->Back();
  Settle();
  EXPECT_EQ(browser->GetCheckBoxes().size(), 4u);
  EXPECT_EQ(browser->GetFocusedIndex(), -1);
}

TEST_F(BrowserWindowTest, AnOlderUrlRequestIsIgnoredAndAnEqualOneBrowsedAgain)
{
  Open();
  const qixUrl url("https://slides.example/folder");
  // Without a connection registry a server location cannot be listed: the
  // attempt shows as the exception.
  EXPECT_THROW(browser->BrowseUrl(url, 5), qixException);
  // The number is kept although the attempt threw, so an older request stays out even after a
  // failure.
  EXPECT_EQ(browser->GetUrlSequence(), 5);
  const qixUrl other("https://slides.example/other");
  // 4 is lower than the 5 already seen, so the request is dropped before any listing, and the
  // missing registry is never noticed. With 5 again it is tried, and throws.
  EXPECT_NO_THROW(browser->BrowseUrl(other, 4));
  EXPECT_THROW(browser->BrowseUrl(other, 5), qixException);
}

TEST_F(BrowserWindowTest, EntriesSortFoldersFirstByNameOrMetadataBothWays)
{
  // Builds an entry with a size column only when a size is given; a null leaves the metadata
  // empty, which is the case of an entry without a value in the sorted column.
  const auto entry = [](const char* name, bool folder, const char* size) {
    qixvBrowserEntry e;
    e.Name = name;
    e.IsFolder = folder;
    if (size != nullptr) {
      qixMetadataDisplayItem field;
      field.Id = -20;
      field.ColumnKey = "MetadataSize-20";
      field.Value = qixVariant(size);
      e.Metadata.push_back(field);
    }
    return e;
  };
  const std::vector<qixvBrowserEntry> entries{entry("b10", false, "2"), entry("b9", false, nullptr),
                                              entry("zfolder", true, nullptr), entry("a", false, "10")};
  const auto order = [&](const char* column, bool ascending) {
    // The comparison functions take just the two entries and read the column from this static
    // member, so it has to be set before the sort.
    qixvBrowser::SortColumn = column;
    std::list<qixvBrowserEntry> list(entries.begin(), entries.end());
    list.sort(ascending ? qixvBrowser::CompareEntriesAscending : qixvBrowser::CompareEntriesDescending);
    std::vector<std::string> names;
    for (const auto& e : list) names.push_back(e.Name);
    return names;
  };
  // The folder comes first in spite of its "z", and digits count as numbers: b9 stands before b10,
  // where a plain text comparison would turn them round.
  EXPECT_THAT(order("default", true), ElementsAre("zfolder", "a", "b9", "b10"));
  EXPECT_THAT(order("name", false), ElementsAre("zfolder", "b10", "b9", "a"));
  // Sizes 2 and 10 compare as numbers, giving b10 and then a; b9 has no size and goes last.
  // Descending turns the three files round, while the folder stays on top.
  EXPECT_THAT(order("MetadataSize-20", true), ElementsAre("zfolder", "b10", "a", "b9"));
  EXPECT_THAT(order("MetadataSize-20", false), ElementsAre("zfolder", "b9", "a", "b10"));
  // The column is shared by all browsers in the process, so it is put back for the tests that run
  // after this one.
  qixvBrowser::SortColumn = "default";

  qixvBrowserEntry d, c;
  d.Path = "folder:/media/d";
  c.Path = "folder:/media/c";
  EXPECT_TRUE(qixvBrowser::CompareDrives(c, d));
}

TEST_F(BrowserWindowTest, TheRecentGroupKeepsItsOrderWhateverTheSort)
{
  // Settings 78 and 79 are the first two recent slides, each a path and a name separated by ".|.";
  // the entry takes the name "b" from the second part.
  settings.SetSetting(78, qixVariant("/slides/b.svs.|.b.|."));
  settings.SetSetting(79, qixVariant("/slides/a.svs.|.a.|."));
  settings.SetSetting(48, qixVariant(false));
  Open();
  for (const auto& group : browser->GetEntries())
    if (group.Id == "recent") {
      std::vector<std::string> names;
      for (const auto& e : group.Entries) names.push_back(e.Name);
      EXPECT_THAT(names, ElementsAre("b", "a"));
    }
  EXPECT_NE(browser->GetDocument()->GetElementById("file:/slides/b.svs"), nullptr) << "built by the home design";
}

TEST_F(BrowserWindowTest, CaseViewJoinsTheListedTypesAndKeepsUrlsAndFolders)
{
  Open();
  // Upper-case endings count as well, so a.SVS stays and b.txt goes. The URL is kept although it
  // has no listed ending.
  EXPECT_EQ(browser->JoinOpenablePaths({"/s/a.SVS", "/s/b.txt", "https://h/x", "/s/c.qixi"}, false),
            "/s/a.SVS|https://h/x|/s/c.qixi");
  // With the flag set nothing is filtered out: the folder and even the text file stay.
  EXPECT_EQ(browser->JoinOpenablePaths({"/s/a.svs", "/s/folder", "/s/b.txt"}, true), "/s/a.svs|/s/folder|/s/b.txt");
  browser->OpenPaths({"/s/a.svs", "/s/folder"});
  EXPECT_THAT(host.Take(), ElementsAre("place -2 /s/a.svs|/s/folder"));
  EXPECT_EQ(browser->JoinOpenablePaths({}, false), "");
}

// Provides three slides of a listed type, a fourth link with an ending that is not listed, and a
// sub-folder that has a child, so that it can be browsed without being left again.
class BrowserSlidesTest : public BrowserWindowTest {
 protected:
  void SetUp() override
  {
    BrowserWindowTest::SetUp();
    const fs::path svs = qixtest::TestDataDir() / "svs/CMU-1-Small-Region.svs";
    if (qixtest::TestDataDir().empty() || !fs::exists(svs)) GTEST_SKIP() << "sample slide absent";
    slides = MakeFolder("slides", {"sub/inner"});
    for (const char* name : {"a.svs", "b.svs", "c.svs"}) fs::create_symlink(svs, slides / name);
    fs::create_symlink(svs, slides / "d.tiff");  // a type that is not listed
  }
  std::string Slide(const char* name) const { return (slides / name).string(); }
  fs::path slides;
};

TEST_F(BrowserSlidesTest, NeighboursAreTheEntriesBesideTheSlide)
{
  Open();
  Go(slides);
  // The later checks depend on this order: the folder stands just before a.svs, and d.tiff is not
  // there.
  ASSERT_THAT(EntryIds(), ElementsAre("folder:" + Slide("sub"), "file:" + Slide("a.svs"), "file:" + Slide("b.svs"),
                                      "file:" + Slide("c.svs")));
  bool next = false;
  // The last argument reports the side: true when the second slide follows the first, false when
  // it comes before it. It is read only after a call that returned true.
  EXPECT_TRUE(browser->IsAdjacentSlide(Slide("a.svs"), Slide("b.svs"), next));
  EXPECT_TRUE(next);
  EXPECT_TRUE(browser->IsAdjacentSlide(Slide("b.svs"), Slide("a.svs"), next));
  EXPECT_FALSE(next);
  EXPECT_FALSE(browser->IsAdjacentSlide(Slide("a.svs"), Slide("c.svs"), next));
  EXPECT_FALSE(browser->IsAdjacentSlide("/elsewhere.svs", Slide("a.svs"), next));

  browser->OpenAdjacentSlide(Slide("a.svs"), true);   // Tab
  browser->OpenAdjacentSlide(Slide("c.svs"), false);  // Shift+Tab
  browser->OpenAdjacentSlide(Slide("c.svs"), true);   // past the end
  browser->OpenAdjacentSlide(Slide("a.svs"), false);  // the folder before it
  // Four calls, two openings: b is reached from a going forward and from c going back. Past c
  // there is nothing, and before a there is only a folder.
  EXPECT_THAT(host.Take(), ElementsAre("place -2 " + Slide("b.svs"), "place -2 " + Slide("b.svs")));
}

TEST_F(BrowserSlidesTest, AFolderOpensItsListedSlidesAsOneCase)
{
  Open();
  browser->OpenPath(slides.string());
  // Waits on its own condition and not with Settle, because the folder is listed for the case view
  // and not as a page of the browser.
  ASSERT_TRUE(WaitUntil([&] {
    browser->Update(*device);
    return !browser->IsCaseViewPending();
  }));
  // The three slides become one request in listing order; the sub-folder and the unlisted type are
  // left out.
  EXPECT_THAT(host.Take(), ElementsAre("place -2 " + Slide("a.svs") + "|" + Slide("b.svs") + "|" + Slide("c.svs")));
  browser->OpenPath((root / "missing").string());
  ASSERT_TRUE(WaitUntil([&] {
    browser->Update(*device);
    return !browser->IsCaseViewPending();
  }));
  EXPECT_THAT(host.Take(), ElementsAre("error code 6"));
}

TEST_F(BrowserSlidesTest, ADoubleClickOpensTheSlideAndAutocloseHidesTheBrowser)
{
  Open();
  Go(slides);
  browser->OpenEntry("file:" + Slide("b.svs"));
  EXPECT_TRUE(browser->IsVisible());
  // Setting 45 is "autoclose". It is switched on between two openings, so the same action shows
  // both results: the browser stays after b and hides after c.
  settings.SetSetting(45, qixVariant(true));
  browser->OpenEntry("file:" + Slide("c.svs"));
  EXPECT_FALSE(browser->IsVisible());
  // The browser is hidden by now, and the host must record nothing for the folder.
  browser->OpenEntry("folder:" + Slide("sub"));  // folders are browsed, not opened
  EXPECT_THAT(host.Take(), ElementsAre("place -2 " + Slide("b.svs"), "place -2 " + Slide("c.svs")));

  // A click on a folder entry browses it.
  browser->Show(qixvGuiDocument::kShow, false, false);
  Rocket::Core::Element* folderEntry = browser->GetDocument()->GetElementById(("folder:" + Slide("sub")).c_str());
  ASSERT_NE(folderEntry, nullptr);
  Rocket::Core::Dictionary left;
  left.Set("button", 0);
  folderEntry->DispatchEvent("click", left, false);
  Settle();
  EXPECT_EQ(browser->GetCurrentPath(), Slide("sub"));
}

TEST_F(BrowserSlidesTest, APendingFolderWaitsForTheBrowserToShowAndFollowsLoadParent)
{
  Open();
  browser->Show(qixvGuiDocument::kHide, false, false);
  browser->SetPendingPath(slides.string());
  browser->Update(*device);
  // The frame before this had the pending path to hand but must not use it while the window is
  // hidden.
  EXPECT_EQ(browser->GetCurrentPath(), "") << "hidden: the path waits";
  browser->Show(qixvGuiDocument::kShow, false, false);
  browser->Update(*device);
  Settle();
  EXPECT_EQ(browser->GetCurrentPath(), slides.string());

  // With setting 50 off a pending folder is not even kept, so it cannot turn up later when the
  // browser is shown.
  settings.SetSetting(50, qixVariant(false));
  browser->SetPendingPath(root.string());
  EXPECT_EQ(browser->GetPendingPath(), "");
}

TEST_F(BrowserWindowTest, FavouritesAreRenamedThroughTheBoxAndDeleted)
{
  const fs::path a = MakeFolder("a", {"x"});
  Open();
  browser->GetFavourites().Items[a.string()] = "Alpha";
  browser->GetFavourites().Save();
  browser->Refresh(true);
  Settle();
  Rocket::Core::Element* entry = browser->GetDocument()->GetElementById(("folder:" + a.string()).c_str());
  ASSERT_NE(entry, nullptr);

  qixvInputBox box(nullptr, settings, languages);
  // The box loads its page from this small document, so it has to be written before Load; it holds
  // the input, the title and the two buttons.
  WriteDocument("inputbox",
                "<rml><body class='window'><div id='head'></div><handle id='title_bar'><div id='title'></div></handle>"
                "<div id='content'><input type='text' id='genericinput'/><div id='gobuttons'>"
                "<button id='ok' class='button'>ok</button><button id='cancel' class='button'>x</button></div>"
                "</div></body></rml>");
  box.Load(context);
  browser->SetInputBoxSource([&] { return &box; });
  browser->RenameFavourite(a.string());
  EXPECT_TRUE(box.IsVisible());
  EXPECT_EQ(box.GetText(), "Alpha");
  // Neither an empty name nor a cancelled box changes the favourite, and the rename stays open, so
  // the third result still applies to a.
  browser->OnInputBoxResult("", true, "ok");  // empty: nothing
  browser->OnInputBoxResult("B<eta>", false, "cancel");
  EXPECT_EQ(browser->GetFavourites().Items[a.string()], "Alpha");
  browser->OnInputBoxResult("B<eta>", true, "ok");
  EXPECT_EQ(browser->GetFavourites().Items[a.string()], "B<eta>");
  bool stored = false;
  // Looks through all stored values, so the test does not depend on the key under which favourites
  // are saved.
  for (const auto& [key, value] : settings.stored) stored = stored || value.GetString() == "B<eta>";
  EXPECT_TRUE(stored) << "the favourites are saved";
  Rocket::Core::ElementList names;
  // Uses the element found before the rename: the page is not listed again, only the text inside
  // the entry changes.
  entry->GetElementsByClassName(names, "bdtext");
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names.front()->GetInnerRML(), "B&lt;eta&gt;") << "renamed on the page at once, escaped";

  browser->DeleteFavourite(a.string());
  Settle();
  EXPECT_TRUE(browser->GetFavourites().Items.empty());
  // Deleting lists the page again, so the element found earlier is gone and the entry has to be
  // looked up by id.
  EXPECT_EQ(browser->GetDocument()->GetElementById(("folder:" + a.string()).c_str()), nullptr);
}

// Every listing measures the window's head again: when the toolbar grew
// taller, the list is fitted below it and ends at the window's bottom.
TEST_F(BrowserWindowTest, EachListingFitsTheListUnderTheHeadAsItNowStands)
{
  const fs::path a = MakeFolder("a", {"x"});
  const fs::path b = MakeFolder("b", {"y"});
  Open();
  Go(a);
  Rocket::Core::ElementDocument* document = browser->GetDocument();
  Element* head = document->GetElementById("head");
  ASSERT_NE(head, nullptr);
  const float before = head->GetBox().GetSize(Rocket::Core::Box::BORDER).y;
  head->SetProperty("height", qixvGui::Length(before + 40.0f, "px"));
  // The new height alone does not move the list; the next listing has to measure the head.
  Go(b);
  document->UpdateLayout();
  // Checks the premise first: the head really is 40 px taller, borders included, before the
  // position of the list is judged.
  ASSERT_NEAR(head->GetBox().GetSize(Rocket::Core::Box::BORDER).y, before + 40.0f, 0.5f);
  Element* content = browser->GetContent();
  const float contentBottom = content->GetAbsoluteOffset(Rocket::Core::Box::BORDER).y + content->GetOffsetHeight();
  const float documentBottom = document->GetAbsoluteOffset(Rocket::Core::Box::BORDER).y + document->GetOffsetHeight();
  EXPECT_NEAR(contentBottom, documentBottom, 2.0f) << "the list ends at the window's bottom, not below it";
}

}  // namespace
