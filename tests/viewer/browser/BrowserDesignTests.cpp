// The designs of the browser on their own, in a document of the CPU
// render device: paging (60/61 entries, "itemsperpage" and
// "itemsperupdate"), filtering while entries are still being built, an
// empty filter after a filter, thumbnail sources, tooltips, the icon
// layout, text colours on entry backgrounds and the home page's columns.
#include "tests/viewer/browser/BrowserWindowTestSupport.h"

#include "rocket/Core/ElementDocument.h"
#include "viewer/gui/qixvElementHelpers.h"

#include <gmock/gmock.h>

using namespace browsertest;
using Rocket::Core::Element;
using testing::ElementsAre;

namespace {

// Fixture that fills a design straight into a list element, without a browser window. Tests create
// the design they need themselves, so the settings or the list width can be changed first.
class DesignTest : public BrowserWindowTest {
 protected:
  void SetUp() override
  {
    // The base set-up has to come first, because the context used on the next line belongs to the
    // base class.
    BrowserWindowTest::SetUp();
    // The fixed width of 600 px without padding gives the layout tests a known number to divide
    // into tiles.
    document = context->LoadDocumentFromMemory(
        "<rml><head><style>body { display: block; width: 1000px; height: 800px; } div { display: block; }"
        "#list { width: 600px; padding: 0px; }</style></head>"
        "<body><div id='content'><div id='list'></div></div></body></rml>");
    ASSERT_NE(document, nullptr);
    document->Show();
    list = document->GetElementById("list");
  }
  void TearDown() override
  {
    // The design worked on elements of this document, so it goes while they still exist. Then the
    // document is unloaded and its reference given back, and the base class follows last.
    design.reset();
    if (document != nullptr) {
      context->UnloadDocument(document);
      document->RemoveReference();  // the reference the load handed over
    }
    BrowserWindowTest::TearDown();
  }

  // Builds one group with an empty id whose names, paths and thumbnails carry the same index from
  // 0. Listing(61) therefore ends with "slide 60", and an index from GetShown can be read as the
  // number in the name.
  static qixvBrowserGroups Listing(int count, const std::string& prefix = "slide ")
  {
    qixvBrowserGroup group;
    group.Id = "";
    for (int i = 0; i < count; ++i) {
      qixvBrowserEntry e;
      e.Name = prefix + std::to_string(i);
      e.Path = "file:/s/" + std::to_string(i) + ".svs";
      e.Image = "thumbnail://0000000?/s/" + std::to_string(i) + ".svs|";
      group.Entries.push_back(e);
    }
    return {group};
  }
  // Counts the list's children that are not hidden by their own display property. A child without
  // a local value counts as shown; hiding by a style sheet would not be noticed here.
  std::size_t Displayed() const
  {
    std::size_t n = 0;
    for (int i = 0; i < list->GetNumChildren(); ++i) {
      const Rocket::Core::Property* display = list->GetChild(i)->GetLocalProperty("display");
      if (display == nullptr || display->ToString() != "none") ++n;
    }
    return n;
  }
  void Click(const char* id)
  {
    Element* arrow = document->GetElementById(id);
    // A failed assertion leaves only this helper, so the calling test goes on after the failure is
    // recorded.
    ASSERT_NE(arrow, nullptr);
    arrow->Click();
  }
  std::string BarDisplay() const
  {
    const Rocket::Core::Property* display = design->GetPagingBar()->GetLocalProperty("display");
    // An empty string means the design never set the property, which differs from both "none" and
    // "block" in the checks.
    return display != nullptr ? std::string(display->ToString()) : std::string();
  }

  Rocket::Core::ElementDocument* document = nullptr;
  // Plain pointer into the document, which owns the element. It must not be used after the
  // document is unloaded.
  Element* list = nullptr;
  std::unique_ptr<qixvBrowserDesign> design;
};

TEST_F(DesignTest, SixtyEntriesFitOnePageAndTheSixtyFirstMakesASecond)
{
  design = std::make_unique<qixvBrowserDesignIcons128>(nullptr, "default", &settings);
  design->Fill(list, Listing(60), false);
  EXPECT_EQ(BarDisplay(), "none");

  design->Fill(list, Listing(61), false);
  EXPECT_EQ(BarDisplay(), "block");
  EXPECT_EQ(design->GetPageLabel()->GetInnerRML(), "1 / 2");
  // The fill builds the 60 entries of the first page at once and leaves the one beyond it pending.
  EXPECT_EQ(design->GetPending().size(), 1u);
  while (!design->GetPending().empty()) design->AddPendingEntries();
  // Building the 61st entry must not show it, since it belongs to page two.
  EXPECT_EQ(Displayed(), 60u);
  Click("paginationRight");
  // Shown entries are given as indices from 0, so the only one on page two is 60.
  EXPECT_THAT(design->GetShown(), ElementsAre(60u));
  EXPECT_EQ(design->GetPageLabel()->GetInnerRML(), "2 / 2");
  Click("paginationRight");
  // The page number also counts from 0 while the label counts from 1. A click beyond the last page
  // leaves it at 1, and the second click to the left below leaves it at 0.
  EXPECT_EQ(design->GetPage(), 1);
  Click("paginationLeft");
  Click("paginationLeft");
  EXPECT_EQ(design->GetPage(), 0);
  EXPECT_EQ(Displayed(), 60u);
}

TEST_F(DesignTest, PageAndBatchSizesComeFromTheWindowSettings)
{
  struct Case {
    int perPage, perUpdate;
    bool home;
    int wantPage, wantUpdate;
  };
  // A page size of 10 is raised to 30, while 45 and 100 are kept. Batch sizes 0, 3 and 50 become
  // 2, 6 and 10. The home page ignores the page size and uses the largest 32-bit int, and its
  // batch of -4 becomes 1.
  for (const Case c : {Case{10, 0, false, 30, 2}, Case{100, 50, false, 100, 10}, Case{45, 3, false, 45, 6},
                       Case{10, -4, true, 2147483647, 1}}) {
    // Written before the design is made and filled, so this case's values are in place whichever
    // of the two steps reads them.
    settings.SetSettingByName("windows\\browse", "itemsperpage", qixVariant(c.perPage));
    settings.SetSettingByName("windows\\browse", "itemsperupdate", qixVariant(c.perUpdate));
    if (c.home)
      design = std::make_unique<qixvBrowserDesignFavourites>(nullptr, "default", &settings);
    else
      design = std::make_unique<qixvBrowserDesignIcons32>(nullptr, "default", &settings);
    design->Fill(list, Listing(100), false);
    EXPECT_EQ(design->GetPerPage(), c.wantPage) << c.perPage;
    EXPECT_EQ(design->GetPerUpdate(), c.wantUpdate) << c.perUpdate;
  }
  // Relies on the home page being the last case, because the loop leaves that design in place.
  EXPECT_EQ(BarDisplay(), "none") << "the home page never pages";
}

TEST_F(DesignTest, AFilterTypedWhileBuildingCountsLaterMatchesAndAnEmptyOneShowsAll)
{
  settings.SetSettingByName("windows\\browse", "itemsperpage", qixVariant(30));
  design = std::make_unique<qixvBrowserDesignIcons128>(nullptr, "default", &settings);
  design->Fill(list, Listing(100), false);
  // Built: 0..29. "slide 9" matches 9 among them, later 90..99.
  EXPECT_TRUE(design->Filter("slide 9"));
  // Only built entries are counted so far, so the total is 1 and grows as the pending ones are
  // built: 1 + 10 = 11, which still fits a page of 30.
  EXPECT_EQ(design->GetTotal(), 1u);
  while (!design->GetPending().empty()) design->AddPendingEntries();
  EXPECT_EQ(design->GetTotal(), 11u);
  EXPECT_EQ(Displayed(), 11u);
  // The result tells whether anything matched. Without a match the bar goes away together with the
  // entries.
  EXPECT_FALSE(design->Filter("nothing like it"));
  EXPECT_EQ(BarDisplay(), "none");
  EXPECT_EQ(Displayed(), 0u);

  // An empty filter matches every entry, so paging returns: 100 entries at 30 a page make 30 + 30
  // + 30 + 10, four pages.
  EXPECT_TRUE(design->Filter(""));
  EXPECT_EQ(design->GetTotal(), 100u);
  EXPECT_EQ(Displayed(), 30u);
  EXPECT_EQ(design->GetPageLabel()->GetInnerRML(), "1 / 4");
}

TEST_F(DesignTest, NamesMatchTheFilterInTheirEscapedForm)
{
  design = std::make_unique<qixvBrowserDesignIcons128>(nullptr, "default", &settings);
  qixvBrowserGroups groups(1);
  for (const char* name : {"ABC.qixi", "xabcx", "a_b_c", "R&D"}) {
    qixvBrowserEntry e;
    e.Name = name;
    e.Path = std::string("file:/") + name;
    groups.front().Entries.push_back(e);
  }
  design->Fill(list, groups, false);
  std::vector<bool> matched;
  // The children stand in the order of the names above, so each result can be read by its
  // position.
  for (int i = 0; i < list->GetNumChildren(); ++i) matched.push_back(design->Matches(list->GetChild(i), "abc"));
  // "ABC.qixi" matches "abc", so case is ignored, and "xabcx" shows that a match may lie inside
  // the name.
  EXPECT_THAT(matched, ElementsAre(true, true, false, false));
  // The ampersand of "R&D" is compared as "&amp;", the form in which the name stands in the
  // markup.
  EXPECT_TRUE(design->Matches(list->GetChild(3), "&amp;"));
}

TEST_F(DesignTest, ThumbnailSourcesCarryTheDesignsParameters)
{
  struct Case {
    const char* type;
    bool home;
    const char* image;
    const char* want;
  };
  // The seven zeros are replaced by a letter that follows the type and six digits, of which the
  // home page changes one. Scheme and the text from "?" on stay as they are. Names without the
  // scheme, and a reference with too few digits, come back unchanged.
  for (const Case c : {Case{"default", false, "thumbnail://0000000?/s/a.svs|", "thumbnail://d225600?/s/a.svs|"},
                       Case{"macro", true, "thumbnail://0000000?/s/a.svs|bob", "thumbnail://m225610?/s/a.svs|bob"},
                       Case{"label", false, "THUMBNAIL://0000000?x|", "THUMBNAIL://l225600?x|"},
                       Case{"default", false, "folder", "folder"}, Case{"default", false, "drive", "drive"},
                       Case{"default", false, "thumbnail://00?", "thumbnail://00?"}}) {
    if (c.home)
      design = std::make_unique<qixvBrowserDesignFavourites>(nullptr, c.type, &settings);
    else
      design = std::make_unique<qixvBrowserDesignIcons128>(nullptr, c.type, &settings);
    EXPECT_EQ(design->MakeThumbnailSource(c.image), c.want) << c.image;
  }
}

TEST_F(DesignTest, TooltipValuesOfAHundredUnitsAreCut)
{
  Element* host = CreateChildElement(list, "", "", "div");
  // The label key is expected unchanged in the tooltip below, brackets included.
  const auto field = [](const std::string& value) {
    qixMetadataDisplayItem f;
    f.Id = -3;
    f.LabelKey = "[MetadataCreator]";
    f.Value = qixVariant(value);
    return f;
  };
  qixvBrowserDesign::SetEntryTooltip(host, std::vector<qixMetadataDisplayItem>{field(std::string(99, 'x'))});
  EXPECT_EQ(std::string(host->GetAttribute("tooltip", "")), "<b>[MetadataCreator]: </b>" + std::string(99, 'x'));
  // "é" is one UTF-16 unit in two bytes: the cut counts units.
  std::string hundred;
  // Makes 100 units in 200 bytes, so a cut made by bytes would give a different result from one
  // made by units.
  for (int i = 0; i < 100; ++i) hundred += "\xC3\xA9";
  qixvBrowserDesign::SetEntryTooltip(host, std::vector<qixMetadataDisplayItem>{field(hundred)});
  // 98 units are kept, which is 196 bytes, and the ellipsis follows. The text of the first call
  // must be gone, as the tooltip is replaced and not extended.
  EXPECT_EQ(std::string(host->GetAttribute("tooltip", "")),
            "<b>[MetadataCreator]: </b>" + hundred.substr(0, 196) + "\xE2\x80\xA6");
}

TEST_F(DesignTest, IconTilesShareTheListWidth)
{
  struct Case {
    bool large;
    const char* width;
    int tiles;
    float want, margin;
  };
  // The margin centres the 128 wide icon in its tile: (141 - 128) / 2 = 6.5. In a list narrower
  // than one tile the width stays at 128 or 200 and the tile sticks out.
  for (const Case c : {Case{true, "600px", 4, 141, 6.5f}, Case{false, "600px", 2, 290, 0},
                       Case{true, "100px", 1, 128, 0}, Case{false, "150px", 1, 200, 0}}) {
    list->SetProperty("width", c.width);
    if (c.large)
      design = std::make_unique<qixvBrowserDesignIcons128>(nullptr, "default", &settings);
    else
      design = std::make_unique<qixvBrowserDesignIcons32>(nullptr, "default", &settings);
    // Three entries more than one row holds, so the row is full. No Layout call follows, so the
    // widths checked come from the fill itself.
    design->Fill(list, Listing(c.tiles + 3), false);
    Element* first = list->GetChild(0);
    EXPECT_FLOAT_EQ(qixvGui::PropertyNumber(first, "width"), c.want) << c.width;
    if (c.margin != 0) {
      Rocket::Core::ElementList icons;
      first->GetElementsByClassName(icons, "bdicon");
      ASSERT_EQ(icons.size(), 1u);
      EXPECT_FLOAT_EQ(qixvGui::PropertyNumber(icons.front(), "margin-left"), c.margin);
    }
  }
  // Filling with no groups has to remove the tiles of the last case, and laying out must then cope
  // with a list that has no first tile.
  design->Fill(list, {}, false);
  design->Layout(list, 0);  // nothing to lay out
  EXPECT_EQ(list->GetNumChildren(), 0);
}

TEST_F(DesignTest, EntryBackgroundsGetAReadableTextColour)
{
  Element* e = CreateChildElement(list, "", "", "div");
  struct Case {
    std::int64_t packed;
    const char* text;
  };
  // The mixed values show that one full channel is not enough for dark text: 0x10ffff has two and
  // gets it, 0xff1010 has one and gets light text.
  for (const Case c : {Case{0x202020, "#d0d0d0"}, Case{0xe0e0e0, "#404040"}, Case{0x10ffff, "#404040"},
                       Case{0xff1010, "#d0d0d0"}}) {
    qixvBrowserDesign::ApplyBackgroundColour(e, qixVariant(c.packed));
    // The property prints its colour with the alpha value, hence the "ff" added to the expected
    // text.
    EXPECT_EQ(std::string(e->GetLocalProperty("color")->ToString()), c.text + std::string("ff")) << c.packed;
  }
}

TEST_F(DesignTest, TheHomePageHasTwoColumnsAndMergesGroupsOfOneId)
{
  design = std::make_unique<qixvBrowserDesignFavourites>(nullptr, "default", &settings);
  const auto group = [](const char* id, const char* title, std::vector<const char*> names) {
    qixvBrowserGroup g;
    g.Id = id;
    g.Title = title;
    for (const char* n : names) {
      qixvBrowserEntry e;
      e.Name = n;
      e.Path = std::string("folder:/") + n;
      e.IsFolder = true;
      e.Image = "folder";
      g.Entries.push_back(e);
    }
    return g;
  };
  // The favourites id comes twice with another group between, so merging must go by id and not by
  // neighbourhood. The differing second title does not open a second box.
  design->Fill(list, {group("favourites", "[BrowseFavourites]", {"f1"}), group("localdrives", "[BrowseLocalDrives]", {"d1"}),
                      group("favourites", "other", {"f2"})},
               false);
  ASSERT_EQ(list->GetNumChildren(), 2);
  EXPECT_EQ(list->GetChild(0)->GetId(), "bdHomeColumnA") << "the first column stays on the left";
  Element* columnB = list->GetChild(1);
  ASSERT_EQ(columnB->GetNumChildren(), 1) << "one box for the two favourites groups";
  Rocket::Core::ElementList entries;
  columnB->GetElementsByClassName(entries, "bdentry");
  ASSERT_EQ(entries.size(), 2u);
  // The two columns use different entry styles: large icons for the favourites, small ones for the
  // local drives.
  EXPECT_TRUE(entries[0]->IsClassSet("bdentryicon128"));
  EXPECT_TRUE(list->GetChild(0)->GetElementById("folder:/d1")->IsClassSet("bdentryicon32"));

  design->Layout(list, 1000);
  EXPECT_EQ(std::string(columnB->GetLocalProperty("width")->ToString()), "740dp");
  design->Layout(list, 300);
  // In a narrow list the local width must be removed altogether, or the 740dp of the wide layout
  // would remain in force.
  EXPECT_EQ(columnB->GetLocalProperty("width"), nullptr);

  design->Fill(list, {group("localdrives", "[BrowseLocalDrives]", {"d1"})}, false);
  // Refilling without favourites leaves no empty second column behind.
  EXPECT_EQ(document->GetElementById("bdHomeColumnB"), nullptr);
  EXPECT_TRUE(design->Matches(list->GetChild(0)->GetElementById("folder:/d1"), "d1"));
}

}  // namespace
