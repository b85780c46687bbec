// A tab taking in slides: opening into panes, lists laid out by their
// number, desktop drops on the panes, and browser entries dropped on the
// drop zones (including the drop that has no pane left to give).
#include "viewer/gui/qixvTab.h"

#include "rocket/Core/Dictionary.h"
#include "tests/viewer/documents/PaneTestSupport.h"
#include "viewer/documents/qixvLoaderDocument.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using panetest::TestDocument;

class OpeningView final : public qixvTabView {
 public:
  void ShowMessage(const qixString& kind, const qixString& text) override { messages.push_back(kind + ":" + text); }
  void ShowError(const qixString& kind, const qixException& e) override { messages.push_back(kind + ":" + e.GetMessage()); }
  void ScheduleUrl(const qixString&) override {}
  void OfferMultiOpen(const std::vector<qixString>& paths, std::int32_t position, std::int32_t pane, std::int32_t x,
                      std::int32_t y) override
  {
    offers.push_back({paths, position, pane, x, y});
  }
  void PlaceInNewTab(const std::vector<qixString>& paths) override { newTabs.push_back(paths); }

  struct Offer {
    std::vector<qixString> paths;
    std::int32_t position, pane, x, y;
  };
  std::vector<std::string> messages;
  std::vector<Offer> offers;
  std::vector<std::vector<qixString>> newTabs;
};

class TabOpening : public ::testing::Test {
 protected:
  void SetUp() override
  {
    ASSERT_NE(ui.context, nullptr);
    tab = std::make_unique<qixvTab>(ui.context, services, resources, logos, view);
  }
  // Each document adds a "name:destroyed" entry to the journal when it goes, so the tab is
  // destroyed while the journal and the other members are still alive.
  void TearDown() override { tab.reset(); }

  // The tab owns the document from here on. The returned pointer is good until the pane's document
  // is replaced; after that it must not be used.
  TestDocument* Put(std::int32_t pane, const std::string& name)
  {
    auto document = std::make_unique<TestDocument>(tab.get(), &journal, name);
    TestDocument* raw = document.get();
    tab->SetPaneDocument(pane, false, false, std::move(document), false);
    return raw;
  }
  // A pane that holds anything but a loader gives "-", which equals no path used here, so a match
  // also proves that the pane is held by a loader.
  qixString Source(std::int32_t pane)
  {
    auto* loader = dynamic_cast<qixvLoaderDocument*>(tab->GetDocument(pane));
    return loader != nullptr ? loader->GetSource() : qixString("-");
  }
  // The number in a name is the file's place in the list: Paths(2) gives slide0 and slide1, so
  // Source can tell which file reached which pane.
  static std::vector<qixString> Paths(int n)
  {
    std::vector<qixString> paths;
    for (int i = 0; i < n; ++i) paths.push_back(FormatString("/nowhere/slide%d.svs", i));
    return paths;
  }
  // Drops a browser entry with the id on the zone.
  void DropOnZone(std::int32_t zone, const char* id)
  {
    Rocket::Core::ElementDocument* source = ui.context->LoadDocumentFromMemory("<rml><body/></rml>");
    ASSERT_NE(source, nullptr);
    source->SetId(id);
    tab->DropOnDropZone(tab->GetDropZones()[static_cast<std::size_t>(zone)], source);
    ui.context->UnloadDocument(source);
    // LoadDocumentFromMemory leaves the caller a reference of its own, so unloading the document
    // from the context would not be enough to free it.
    source->RemoveReference();
  }
  // Looks the zone up in the tab's own rules, so a test names the result it wants and not a zone
  // number. Returns -1 if no zone of the layout matches; check that before using the result as an
  // index.
  std::int32_t ZoneLeadingTo(std::int32_t layout, std::int32_t next, std::int32_t pane)
  {
    const qixvDropRule& rule = tab->GetDropRules().at(layout);
    for (std::size_t z = 0; z < 9; ++z)
      if (rule.layout[z] == next && rule.pane[z] == pane) return static_cast<std::int32_t>(z);
    return -1;
  }

  panetest::ResourceScope resourceFolder;
  panetest::UiScope ui;
  panetest::TestServices services;
  qixvRenderingResources resources;
  qixvLogos logos;
  OpeningView view;
  std::vector<std::string> journal;
  std::unique_ptr<qixvTab> tab;
};

// A count without a layout of its own takes the next larger one: 5 gives 61 as 6 does, and 7 gives
// 81 as 8 does. No documents still give the one-pane layout 11, and 13 stays at 121, the largest
// layout in the table.
TEST(TabOpeningLayouts, LayoutByNumberOfDocuments)
{
  const std::pair<std::size_t, std::int32_t> cases[] = {{0, 11}, {1, 11}, {2, 21}, {3, 31}, {4, 41},  {5, 61},
                                                        {6, 61}, {7, 81}, {8, 81}, {9, 91}, {10, 121}, {13, 121}};
  for (const auto& [count, layout] : cases) EXPECT_EQ(qixvTab::LayoutForCount(count), layout) << count;
}

TEST_F(TabOpening, APaneBeyondTheLayoutIsRefusedWithOutcomeTwo)
{
  tab->SetLayout(21);
  TestDocument* b = Put(1, "B");
  // Starts at 0 so that the 2 checked below must have been written by the call.
  std::int32_t outcome = 0;
  EXPECT_FALSE(tab->OpenImageInPane("/nowhere/a.svs", &outcome, 3));
  EXPECT_EQ(outcome, 2);
  EXPECT_EQ(view.messages, std::vector<std::string>{"error:[InvalidDocumentPositionSelected]"});
  EXPECT_EQ(tab->GetDocument(1), b);

  // Pane 1 exists in layout 21, so the same file is now accepted there: it replaces B, which is
  // destroyed, and the pane becomes active.
  EXPECT_TRUE(tab->OpenImageInPane("/nowhere/a.svs", &outcome, 1));
  EXPECT_EQ(Source(1), "/nowhere/a.svs");
  EXPECT_EQ(tab->GetActivePane(), 1);
  EXPECT_NE(std::find(journal.begin(), journal.end(), "B:destroyed"), journal.end());
}

TEST_F(TabOpening, ElevenFilesFillLayout121AndThirteenDropTheLastOneWithAWarning)
{
  tab->OpenFilesByCount(Paths(11), nullptr);
  EXPECT_EQ(tab->GetLayout(), 121);
  EXPECT_EQ(Source(10), "/nowhere/slide10.svs");
  EXPECT_TRUE(tab->GetDocument(11)->IsEmpty());
  EXPECT_TRUE(view.messages.empty());

  // Files 0 to 11 take the twelve panes and slide12 is left out. The message list was empty
  // before, so this also proves that there is one warning and no more.
  tab->OpenFilesByCount(Paths(13), nullptr);
  EXPECT_EQ(Source(11), "/nowhere/slide11.svs");
  EXPECT_EQ(view.messages, std::vector<std::string>{"warning:[CannotOpenAllSelectedFiles]"});
}

TEST_F(TabOpening, DesktopDropsGoToThePaneUnderThePointOrANewTab)
{
  tab->SetLayout(21);
  Put(0, "A");
  TestDocument* b = Put(1, "B");
  // The drop is matched to a pane by its point, so the panes need their rectangles first; the
  // middle of the right one is then surely inside pane 1.
  tab->LayoutPanes({800, 600});
  ASSERT_EQ(tab->GetPaneRects().size(), 2u);
  const qixvPaneRect right = tab->GetPaneRects()[1];
  const std::int32_t x = (right.left + right.right) / 2, y = (right.top + right.bottom) / 2;

  // Several files on a pane are not opened at once: the view is offered the list with the pane,
  // and B stays until a choice is made.
  tab->OnFilesDropped(Paths(2), x, y);
  ASSERT_EQ(view.offers.size(), 1u);
  EXPECT_EQ(view.offers[0].position, -2);
  EXPECT_EQ(view.offers[0].pane, 1);
  EXPECT_EQ(view.offers[0].paths, Paths(2));
  EXPECT_EQ(tab->GetDocument(1), b);

  tab->OnFilesDropped({}, x, y);
  EXPECT_EQ(tab->GetDocument(1), b);

  tab->OnFilesDropped(Paths(1), x, y);
  EXPECT_EQ(Source(1), "/nowhere/slide0.svs");
  EXPECT_EQ(tab->GetActivePane(), 1);

  // An x of -10 lies left of every pane, so the whole list goes to a new tab.
  tab->OnFilesDropped(Paths(3), -10, y);
  EXPECT_EQ(view.newTabs, std::vector<std::vector<qixString>>{Paths(3)});
}

TEST_F(TabOpening, DropZoneOfOnePaneMovesTheSlideAsideAndOpensTheDropInPaneZero)
{
  TestDocument* a = Put(0, "A");
  const std::int32_t zone = ZoneLeadingTo(11, 21, 0);
  ASSERT_GE(zone, 0);
  // The prefix is in capitals here and in small letters in the next test; it must be recognised
  // either way and not end up in the path.
  DropOnZone(zone, "FILE:/nowhere/dropped.svs");
  EXPECT_EQ(tab->GetLayout(), 21);
  EXPECT_EQ(tab->GetDocument(1), a);
  EXPECT_EQ(Source(0), "/nowhere/dropped.svs");
  EXPECT_EQ(tab->GetActivePane(), 0);
}

TEST_F(TabOpening, ADropThatWouldNeedAThirteenthPaneIsRefusedAndLosesNothing)
{
  tab->SetLayout(36);
  std::vector<TestDocument*> slides;
  // Fills all panes, also those that layout 36 does not show, because a hidden slide takes up a
  // pane too. FindFreePane then answers with the pane count, one past the last index, meaning none
  // is free.
  for (int i = 0; i < qixvDocumentContainer::kPaneCount; ++i) slides.push_back(Put(i, "S" + std::to_string(i)));
  EXPECT_EQ(tab->FindFreePane(0), qixvDocumentContainer::kPaneCount);
  const qixvDropRule& rule = tab->GetDropRules().at(36);
  std::int32_t zone = -1;
  for (std::size_t z = 0; z < 9 && zone < 0; ++z)
    if (rule.layout[z] != 0) zone = static_cast<std::int32_t>(z);
  ASSERT_GE(zone, 0);

  DropOnZone(zone, "file:/nowhere/dropped.svs");
  EXPECT_EQ(tab->GetLayout(), 36);
  for (int i = 0; i < qixvDocumentContainer::kPaneCount; ++i) EXPECT_EQ(tab->GetDocument(i), slides[i]) << i;
  EXPECT_EQ(view.messages, std::vector<std::string>{"warning:[NoFreePaneForDrop]"});
  // The journal may hold other entries, so each is searched for a destruction and the list is not
  // expected to be empty.
  for (const std::string& entry : journal) EXPECT_EQ(entry.find(":destroyed"), std::string::npos) << entry;
}

}  // namespace
