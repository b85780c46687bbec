// The details design (a data source shown by the data grid) and the
// overview design (cards) in the real "browse" document: column kinds and
// filter buckets, rows for folders and slides, metadata results adding
// columns and updating the right row, outside names shown literally with
// their thumbnail kept, card heights and widths.
#include "tests/viewer/browser/BrowserWindowTestSupport.h"

#include "rocket/Core/ElementDocument.h"
#include "viewer/browser/qixvBrowserDesignDetails.h"
#include "viewer/browser/qixvBrowserDesignOverview.h"

#include <gmock/gmock.h>

#include <tuple>
#include <vector>

using namespace browsertest;
using Rocket::Core::Element;
using testing::ElementsAre;

namespace {

qixMetadataDisplayItem Field(int id, const char* label, qixMetadataFormat format, const qixVariant& value)
{
  return qixMetadataDisplayItem(value, qixMetadataKey(), id, format, label, 0);
}

qixvBrowserEntry Slide(const std::string& name, std::vector<qixMetadataDisplayItem> fields = {})
{
  qixvBrowserEntry entry;
  entry.Name = name;
  entry.Path = "file:/slides/" + name;
  entry.Image = "thumbnail://0000000?/slides/" + name + "|";
  entry.Metadata = std::move(fields);
  return entry;
}

class BrowserDesignsTest : public BrowserWindowTest {
 protected:
  // A list of its own in the browser's content, width in pixels.
  Element* Container(int width)
  {
    Element* list = CreateChildElement(browser->GetContent(), "testlist", "", "div");
    list->SetProperty("width", std::to_string(width) + "px");
    list->SetProperty("display", "block");
    return list;
  }
  void Frames()
  {
    for (int i = 0; i < 3; ++i) {
      context->Update();
      browser->Update(*device);
    }
  }
};

TEST(BrowserDetailsTable, ColumnKindsAndFilterBuckets)
{
  const std::vector<std::pair<int, int>> kinds{{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 2}, {5, 4}, {6, 1}, {7, 1},
                                               {8, 1}, {9, 1}, {10, 2}, {11, 2}, {12, 1}, {13, 1}, {14, 1}, {16, 1}};
  for (const auto& [format, kind] : kinds)
    EXPECT_EQ(qixvBrowserDesignDetails::ColumnKind(static_cast<qixMetadataFormat>(format)), kind) << format;

  const auto sizes = qixvBrowserDesignDetails::Buckets(qixMetadataFormatDataSize);
  std::vector<std::string> ids;
  for (const auto& bucket : sizes) ids.push_back(bucket.id);
  EXPECT_THAT(ids, ElementsAre("tiny", "small", "medium", "large", "huge", "gigantic"));
  EXPECT_EQ(static_cast<std::int64_t>(sizes[1].value), 104857600);
  EXPECT_EQ(static_cast<std::int64_t>(sizes[5].value), 10737418240LL);
  EXPECT_EQ(sizes[0].caption.rfind("[FilterNumericTiny|", 0), 0u);
  EXPECT_NE(sizes[0].caption.find(" - "), std::string::npos);
  EXPECT_EQ(sizes[5].caption.rfind("[FilterNumericGigantic|> ", 0), 0u) << "the last bucket is open";
  const auto lengths = qixvBrowserDesignDetails::Buckets(qixMetadataFormatPhysSize);
  ASSERT_EQ(lengths.size(), 3u);
  EXPECT_EQ(static_cast<std::int32_t>(lengths[2].value), 20000000);
  EXPECT_TRUE(qixvBrowserDesignDetails::Buckets(qixMetadataFormatString).empty());
}

TEST_F(BrowserDesignsTest, DetailsRowsColumnsAndMetadataResults)
{
  Open();
  qixvBrowserDesignDetails design(browser.get(), "default", &settings);
  Element* list = Container(900);
  qixvBrowserEntry folder;
  folder.Name = "sub";
  folder.Path = "folder:/slides/sub";
  folder.Image = "folder";
  folder.IsFolder = true;
  const std::string odd = "a&b<c'd.svs";
  design.Fill(list, {{"", "", {folder, Slide(odd)}}}, true);
  Frames();
  std::vector<std::string> columns;
  for (const auto& column : design.GetColumns()) columns.push_back(column.id);
  EXPECT_THAT(columns, ElementsAre("icon", "name")) << "the first entry brings the fixed columns without metadata";

  Element* folderRow = design.FindEntryElement("folder:/slides/sub");
  Element* slideRow = design.FindEntryElement("file:/slides/" + odd);
  ASSERT_NE(folderRow, nullptr);
  ASSERT_NE(slideRow, nullptr);
  Element* folderBox = qixvGui::FindDescendantById(folderRow, "bdcheckbox");
  ASSERT_NE(folderBox, nullptr);
  EXPECT_TRUE(folderBox->HasAttribute("disabled"));
  EXPECT_EQ(folderBox->GetParentNode()->GetParentNode(), folderRow) << "the browser finds the row two levels up";
  EXPECT_TRUE(slideRow->IsClassSet("bdentry"));
  EXPECT_TRUE(slideRow->IsClassSet("clonable"));
  Rocket::Core::ElementList images;
  slideRow->GetElementsByTagName(images, "img");
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images.front()->GetAttribute("src", ""), design.MakeThumbnailSource(Slide(odd).Image))
      << "the thumbnail survives the name's characters";
  Rocket::Core::ElementList names;
  slideRow->GetElementsByClassName(names, "bddcolname");
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(qixvDataView::TextContent(names.front()), odd) << "shown literally";
  EXPECT_TRUE(design.Matches(slideRow, "b<c"));

  // A result for a listed slide adds its column and fills that row; one for
  // a path not listed changes no row but adds its column.
  qixvMetadataResults results;
  results["/slides/" + odd + "|"] = {Field(-20, "[MetadataSize]", qixMetadataFormatDataSize, qixVariant(std::int64_t{2048}))};
  results["/elsewhere.svs|"] = {Field(-2, "[MetadataLens]", qixMetadataFormatLens, qixVariant(20.0))};
  design.OnMetadata(results);
  Frames();
  columns.clear();
  for (const auto& column : design.GetColumns()) columns.push_back(column.id);
  EXPECT_THAT(columns, testing::UnorderedElementsAre("icon", "name", "MetadataSize-20", "MetadataLens-2"));
  ASSERT_EQ(design.GetRows()[1].Metadata.size(), 1u);
  EXPECT_EQ(design.GetRows()[1].Metadata[0].Id, -20);
  EXPECT_TRUE(design.GetRows()[0].Metadata.empty());
  const qixvDataRow row = design.GetRow(1);
  const auto size = std::find_if(design.GetColumns().begin(), design.GetColumns().end(),
                                 [](const qixvDataColumn& c) { return c.id == "MetadataSize-20"; });
  EXPECT_FALSE(row.cells[static_cast<std::size_t>(size - design.GetColumns().begin())].text.empty());
  EXPECT_TRUE(design.GetRow(0).cells[static_cast<std::size_t>(size - design.GetColumns().begin())].text.empty());
}

TEST_F(BrowserDesignsTest, OverviewCardsHeightsAndWidths)
{
  Open();
  qixvGuiViewSortMenu& menu = browser->GetToolbar().GetSortMenu();
  const std::vector<qixMetadataDisplayItem> three{
      Field(-1, "[MetadataReference]", qixMetadataFormatString, qixVariant("R1")),
      Field(-2, "[MetadataLens]", qixMetadataFormatLens, qixVariant(20.0)),
      Field(-20, "[MetadataSize]", qixMetadataFormatDataSize, qixVariant(std::int64_t{1000}))};
  menu.SetFields(three);
  qixvBrowserDesignOverview design(browser.get(), "default", &settings);
  Element* list = Container(1204);
  std::vector<qixMetadataDisplayItem> unknown{Field(-3, "[MetadataCreator]", qixMetadataFormatString, qixVariant("x"))};
  design.Fill(list, {{"", "", {Slide("a.svs", three), Slide("b.svs", unknown)}}}, true);
  Element* a = list->GetChild(0);
  Element* b = list->GetChild(1);
  EXPECT_EQ(a->ResolveProperty("height", 0), 98.0f) << "three lines";
  EXPECT_EQ(b->ResolveProperty("height", 0), 98.0f) << "equal to the tallest";
  EXPECT_FALSE(menu.IsColumnVisible("MetadataCreator-3"));
  EXPECT_EQ(menu.Visibility.count("MetadataCreator-3"), 1u) << "an unknown key is entered as hidden";
  Element* line = qixvGui::FindDescendantById(b, "metaMetadataCreator-3");
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->GetProperty("display")->ToString(), "none");

  // A field shown by default that the column choice did not know yet.
  design.SetEntryMetadata(b, "", {Field(-23, "[MetadataType]", qixMetadataFormatString, qixVariant("svs"))});
  EXPECT_TRUE(menu.IsColumnVisible("MetadataType-23"));
  EXPECT_EQ(qixvGui::FindDescendantById(b, "metaMetadataType-23")->GetProperty("display")->ToString(), "block");

  design.SetEntryMetadata(a, "", {});
  EXPECT_EQ(a->ResolveProperty("height", 0), 32.0f) << "no lines";
  design.SetEntryMetadata(a, "", three);
  ASSERT_TRUE(menu.ToggleColumn("MetadataLens-2"));
  design.UpdateColumnVisibility("MetadataLens-2");  // what the menu asks of the browser's design
  EXPECT_EQ(a->ResolveProperty("height", 0), 76.0f) << "the hidden lens line makes the card 22 dp lower";
  EXPECT_EQ(b->ResolveProperty("height", 0), 76.0f) << "and the cards equal again";
  EXPECT_EQ(qixvGui::FindDescendantById(a, "metaMetadataLens-2")->GetProperty("display")->ToString(), "none");

  context->Update();
  design.Layout(list, 0);
  EXPECT_NEAR(a->ResolveProperty("width", 0), 580.0f, 0.5f) << "1204 px: two cards";
  list->SetProperty("width", "400px");
  context->Update();
  design.Layout(list, 0);
  EXPECT_NEAR(a->ResolveProperty("width", 0), 376.0f, 0.5f) << "400 px: one card";
  EXPECT_TRUE(design.Matches(a, "a.svs"));
}

}  // namespace

namespace {

// The browser's own details page: metadata arriving after the page was
// listed refills the rows (a new column, new cells); the next listing of
// the page must not reach the check boxes of the cells replaced.
TEST_F(BrowserDesignsTest, RowsRefilledByMetadataLeaveNoBindingBehind)
{
  const std::filesystem::path folder = MakeFolder("details", {"f1"});
  for (const char* name : {"a.svs", "b.svs"}) std::ofstream(folder / name) << "x";
  settings.SetSetting(46, qixVariant(3));
  Open();
  Go(folder);
  ASSERT_EQ(browser->GetDesign()->GetKind(), 3);
  auto* design = dynamic_cast<qixvBrowserDesignDetails*>(browser->GetDesign());
  ASSERT_NE(design, nullptr);
  ASSERT_EQ(browser->GetCheckBoxes().size(), 3u);

  qixvMetadataResults results;
  for (const char* name : {"a.svs", "b.svs"})
    results[(folder / name).string() + "|"] = {
        Field(-2, "[MetadataLens]", qixMetadataFormatLens, qixVariant(20.0)),
        Field(-20, "[MetadataSize]", qixMetadataFormatDataSize, qixVariant(std::int64_t{2048}))};
  design->OnMetadata(results);
  Frames();  // what the rows replaced are released
  browser->Refresh(false);
  Settle();
  EXPECT_EQ(browser->GetCheckBoxes().size(), 3u);
  EXPECT_EQ(design->GetColumns().size(), 4u);
}

// The layout menu's choice replaces the design while the page stands: the
// details design's grid takes its rows (and their check boxes, which the
// window's frame listens to) away with it, and the UI library releases them
// at its next update. Every design follows every other, details first (the
// design a start restores); no record may reach a released element.
TEST_F(BrowserDesignsTest, EveryDesignFollowsEveryOtherWithoutABindingLeftBehind)
{
  const std::filesystem::path folder = MakeFolder("designs", {"f1"});
  for (const char* name : {"a.svs", "b.svs"}) std::ofstream(folder / name) << "x";
  settings.SetSetting(46, qixVariant(3));
  Open();
  Go(folder);
  ASSERT_EQ(browser->GetDesign()->GetKind(), 3);
  // Each ordered pair of the four designs once.
  for (const int style : {0, 1, 2, 3, 1, 0, 2, 1, 3, 2, 0, 3}) {
    SCOPED_TRACE(style);
    settings.SetSetting(46, qixVariant(style));
    Frames();
    Settle();
    Frames();
    ASSERT_EQ(browser->GetDesign()->GetKind(), style);
    EXPECT_EQ(browser->GetCheckBoxes().size(), 3u);
  }
}

// Whatever design a start restores lists the folder and gives way to the
// next choice; a value of no design shows the home design's boxes.
TEST_F(BrowserDesignsTest, AnyRestoredDesignListsTheFolderAndGivesWay)
{
  const std::filesystem::path folder = MakeFolder("restored", {"f1"});
  std::ofstream(folder / "a.svs") << "x";
  for (const auto& [stored, kind, next] : std::vector<std::tuple<int, int, int>>{{3, 3, 1}, {0, 0, 3}, {2, 2, 3}, {7, 4, 3}}) {
    SCOPED_TRACE(stored);
    settings.SetSetting(46, qixVariant(stored));
    settings.stored["windows\\browse/path"] = qixVariant(folder.string());
    Open();
    ASSERT_EQ(browser->GetCurrentPath(), folder.string());
    EXPECT_EQ(browser->GetDesign()->GetKind(), kind);
    EXPECT_EQ(browser->GetCheckBoxes().size(), 2u);
    settings.SetSetting(46, qixVariant(next));
    Frames();
    Settle();
    Frames();
    EXPECT_EQ(browser->GetDesign()->GetKind(), next);
    EXPECT_EQ(browser->GetCheckBoxes().size(), 2u);
    browser.reset();
    context->Update();
  }
}

}  // namespace
