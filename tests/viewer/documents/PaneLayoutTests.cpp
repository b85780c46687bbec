/*
 * Checks the pane arithmetic by value and then the drop zones as real UI elements. A layout code,
 * alone or with a pane index, goes in, and rectangles, a follow-up layout or a list of slot swaps
 * comes out. The swap tests run such a list in order over strings that stand for pane contents, so
 * a list in the wrong order shows up as documents in the wrong places. The last test also needs
 * the resource folder and the UI library, which its fixture brings up and takes down.
 */
#include "viewer/documents/qixvPaneLayouts.h"

#include "PaneTestSupport.h"

#include <gtest/gtest.h>

#include <numeric>

namespace {

using Rect = qixvPaneRect;

// One row of the table. A rectangle holds edges, not sizes: left, top, right, bottom, then 1 if
// the pane lies in the top row. An empty expected list means that the code is refused.
struct LayoutCase {
  const char* name;
  std::int32_t layout;
  Rect area;
  std::vector<Rect> expected;
};

class LayoutTable : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutTable, PanesAreTheGridCellsWithTheRemaindersLast)
{
  const LayoutCase& c = GetParam();
  EXPECT_EQ(ComputeLayoutRects(c.layout, c.area), c.expected);
}

// The order of the rectangles is the pane index, and the swap rules depend on it: in 34 the right
// column is pane 1 and the bottom left is pane 2. Halves round down, so 101 x 51 splits at 50 and
// 25. The case names become test names, for which gtest takes letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Layouts, LayoutTable,
    ::testing::Values(
        LayoutCase{"one", 11, {5, 7, 100, 90, 1}, {{5, 7, 100, 90, 1}}},
        // 1001 wide: two columns of 333, the last one 335.
        LayoutCase{"three_columns", 31, {0, 0, 1001, 500, 1},
                   {{0, 0, 333, 500, 1}, {333, 0, 666, 500, 1}, {666, 0, 1001, 500, 1}}},
        // 701 high from 40: rows 40-390 and 390-741.
        LayoutCase{"two_rows", 22, {0, 40, 300, 741, 1}, {{0, 40, 300, 390, 1}, {0, 390, 300, 741, 0}}},
        LayoutCase{"left_column", 33, {0, 0, 101, 51, 1},
                   {{0, 0, 50, 51, 1}, {50, 0, 101, 25, 1}, {50, 25, 101, 51, 0}}},
        LayoutCase{"right_column", 34, {0, 0, 101, 51, 1},
                   {{0, 0, 50, 25, 1}, {50, 0, 101, 51, 1}, {0, 25, 50, 51, 0}}},
        LayoutCase{"top_row", 35, {0, 0, 101, 51, 1},
                   {{0, 0, 101, 25, 1}, {0, 25, 50, 51, 0}, {50, 25, 101, 51, 0}}},
        LayoutCase{"bottom_row", 36, {0, 0, 101, 51, 1},
                   {{0, 0, 50, 25, 1}, {50, 0, 101, 25, 1}, {0, 25, 101, 51, 0}}},
        LayoutCase{"invalid", 12, {0, 0, 100, 100, 1}, {}}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

TEST(PaneLayouts, TwelvePanesTileTheAreaWithFourInTheTopRow)
{
  const Rect area{10, 20, 1010, 723, 1};  // 1000 x 703: remainders 0 and 1
  const std::vector<Rect> rects = ComputeLayoutRects(121, area);
  ASSERT_EQ(rects.size(), 12u);
  std::int64_t covered = 0;
  for (std::size_t i = 0; i < rects.size(); ++i) {
    EXPECT_EQ(rects[i].topRow, i < 4 ? 1 : 0) << i;
    // Summing the areas finds a lost or doubled strip whichever pane it falls in.
    covered += static_cast<std::int64_t>(rects[i].Width()) * rects[i].Height();
  }
  EXPECT_EQ(covered, 1000 * 703);
  // Columns are 1000 / 4 = 250 wide and rows 703 / 3 = 234 high, so the last pane starts at 10 + 3
  // * 250 = 760 and 20 + 2 * 234 = 488.
  EXPECT_EQ(rects[11], (Rect{760, 488, 1010, 723, 0}));  // the last row takes the odd pixel
  EXPECT_EQ(rects[3].right, 1010);
}

TEST(PaneLayouts, EveryValidLayoutHasCodeByTenPanes)
{
  // The tens of a code are its pane count and the last digit picks the arrangement: 121 / 10 gives
  // 12 panes. Of the refused codes below, 12, 42 and 120 have a usable count but no such
  // arrangement.
  for (std::int32_t code : {11, 21, 22, 31, 32, 33, 34, 35, 36, 41, 61, 81, 91, 121}) {
    EXPECT_TRUE(IsValidLayout(code));
    EXPECT_EQ(ComputeLayoutRects(code, {0, 0, 997, 601, 1}).size(), static_cast<std::size_t>(code / 10)) << code;
  }
  for (std::int32_t code : {0, 10, 12, 37, 42, 120, 131}) EXPECT_FALSE(IsValidLayout(code)) << code;
}

TEST(PaneLayouts, AutoHiddenTabStripLiesOverThePanesOnlyWhileSomethingIsShown)
{
  panetest::MemorySettings settings;  // both auto-hide settings on by default
  // The first pair takes 40 from the top for the tab strip, the second 60 from the left for the
  // toolbar. The bool before the area argument says whether something is shown; with false both
  // bars keep their space.
  const qixvPaneBars bars{true, 40, true, 60};
  Rect area;
  ComputePaneRects(11, {800, 600}, bars, &settings, true, &area);
  EXPECT_EQ(area, (Rect{0, 0, 800, 600, 1}));
  ComputePaneRects(11, {800, 600}, bars, &settings, false, &area);
  EXPECT_EQ(area, (Rect{60, 40, 800, 600, 1}));

  settings.SetSetting(11, qixVariant(false));
  const std::vector<Rect> rects = ComputePaneRects(22, {800, 600}, bars, &settings, true, &area);
  EXPECT_EQ(area, (Rect{0, 40, 800, 600, 1}));  // the toolbar still auto-hides
  // The 560 rows left under the strip are halved, so the first pane ends at 40 + 280 = 320.
  EXPECT_EQ(rects[0], (Rect{0, 40, 800, 320, 1}));

  ComputePaneRects(11, {800, 600}, qixvPaneBars{false, 40, false, 60}, &settings, false, &area);
  EXPECT_EQ(area, (Rect{0, 0, 800, 600, 1}));  // hidden bars take nothing
}

TEST(PaneLayouts, ClosingPaneOneOfFourMovesTheOthersIntoThreePanes)
{
  const qixvCloseRule rule = GetCloseRule(1, 41);
  EXPECT_EQ(rule.layout, 33);
  // Slots A B C D (top left, top right, bottom left, bottom right); pane 1
  // (B) is emptied first.
  std::vector<std::string> slots{"A", "", "C", "D"};
  // The swaps must run in the order given. Together they exchange slots 1 and 3 here, which leaves
  // the empty slot at index 3, an index that the three-pane layout does not have.
  for (const auto& [a, b] : rule.swaps) std::swap(slots[a], slots[b]);
  EXPECT_EQ(slots, (std::vector<std::string>{"A", "D", "C", ""}));  // left A, top right D, bottom right C
}

TEST(PaneLayouts, CloseRulesShrinkSmallLayoutsAndKeepLargeGrids)
{
  struct Case {
    std::int32_t pane, layout, next;
    std::vector<std::pair<std::int32_t, std::int32_t>> swaps;
  };
  // Example for pane 0 of 41: the contents "", B, C, D become B, C, D, "" after three swaps, and
  // the fourth gives C, B, D. In layout 33 that puts C in the left column while B and D stay on
  // the right.
  const std::vector<Case> cases{
      {0, 11, 11, {}},
      {0, 21, 11, {{0, 1}}},
      {1, 22, 11, {}},
      {0, 31, 21, {{0, 1}, {1, 2}}},
      {1, 32, 22, {{1, 2}}},
      {0, 34, 21, {{0, 1}, {1, 2}, {0, 1}}},
      {2, 36, 21, {}},
      {0, 41, 33, {{0, 1}, {1, 2}, {2, 3}, {0, 1}}},
      {3, 41, 33, {}},
  };
  for (const Case& c : cases) {
    const qixvCloseRule rule = GetCloseRule(c.pane, c.layout);
    EXPECT_EQ(rule.layout, c.next) << c.layout << "/" << c.pane;
    EXPECT_EQ(rule.swaps, c.swaps) << c.layout << "/" << c.pane;
  }
  // Large grids keep their layout and their order, so the closed pane simply stays empty where it
  // is.
  for (std::int32_t layout : {61, 81, 91, 121})
    for (std::int32_t pane = 0; pane < layout / 10; ++pane) {
      const qixvCloseRule rule = GetCloseRule(pane, layout);
      EXPECT_EQ(rule.layout, layout);
      EXPECT_TRUE(rule.swaps.empty());
    }
}

TEST(PaneLayouts, DropRulesOfferTheZonesOfTheTable)
{
  qixvDropRules rules;
  FillDropRules(rules);
  // A zone counts as offered when its target layout is not 0. Looking up with find keeps a layout
  // without a rule from being inserted, as operator[] would do.
  auto offered = [&](std::int32_t layout) {
    std::vector<std::int32_t> zones;
    auto it = rules.find(layout);
    if (it == rules.end()) return zones;
    for (std::int32_t z = 0; z < 10; ++z)
      if (it->second.layout[static_cast<std::size_t>(z)] != 0) zones.push_back(z);
    return zones;
  };
  EXPECT_EQ(offered(11), (std::vector<std::int32_t>{1, 3, 5, 7}));
  EXPECT_TRUE(offered(31).empty());
  EXPECT_EQ(offered(21).size(), 9u);
  // Dropping on the centre of two columns gives three, with the new pane in the middle at index 1.
  EXPECT_EQ(rules[21].layout[8], 31);
  EXPECT_EQ(rules[21].pane[8], 1);
  EXPECT_EQ(rules[22].layout[3], 34);
  EXPECT_EQ(rules[36].pane[6], 2);
}

TEST(PaneLayouts, DroppingTopLeftOfTwoPanesGivesThreeWithTheNewSlideTopLeft)
{
  // Layout 21 holding A and B, pane 2 the first empty one.
  std::vector<std::string> slots{"A", "B", ""};
  // The arguments are the pane to free, the first empty pane, and the layouts before and after.
  // The swaps have to leave slot 0 empty before "N" is written, or a document would be
  // overwritten: A moves to slot 2 and B stays.
  for (const auto& [a, b] : GetDropSwaps(0, 2, 21, 34)) std::swap(slots[a], slots[b]);
  slots[0] = "N";
  EXPECT_EQ(slots, (std::vector<std::string>{"N", "B", "A"}));  // 34: top left, right column, bottom left

  slots = {"A", "B", ""};
  for (const auto& [a, b] : GetDropSwaps(1, 2, 21, 31)) std::swap(slots[a], slots[b]);
  slots[1] = "N";
  EXPECT_EQ(slots, (std::vector<std::string>{"A", "N", "B"}));
}

TEST(PaneLayouts, ZonesOfAThousandPixelViewAreSixtyBased)
{
  // The unit is 60 here: a lying zone is 3 by 2 units, 180 x 120, and stands half a unit, 30, from
  // the edges.
  const qixvZonePlacement corner = GetZonePlacement(0, 1600, 1000);
  EXPECT_EQ(corner.classes, "dropzone dropzonetl");
  EXPECT_EQ(corner.left, 30);
  EXPECT_EQ(corner.top, 30);
  EXPECT_EQ(corner.width, 180);
  EXPECT_EQ(corner.height, 120);
  const qixvZonePlacement bottomRight = GetZonePlacement(4, 1600, 1000);
  EXPECT_EQ(bottomRight.right, 30);
  EXPECT_EQ(bottomRight.bottom, 30);
  // An edge of -1 is not set; this zone is anchored by its right and bottom edges instead.
  EXPECT_EQ(bottomRight.left, -1);
  const qixvZonePlacement left = GetZonePlacement(7, 1600, 1000);
  EXPECT_EQ(left.width, 120);
  EXPECT_EQ(left.height, 180);
  EXPECT_EQ(left.top, 500 - 90);
  const qixvZonePlacement centre = GetZonePlacement(8, 1600, 1000);
  EXPECT_EQ(centre.left, 800 - 90);
  EXPECT_EQ(centre.top, 500 - 60);

  qixvZonePlacement upright;
  // With two columns the centre zone stands upright, 120 x 180, so its corner is 800 - 60 = 740
  // and 500 - 90 = 410. Four panes have no centre zone and the call returns false.
  ASSERT_TRUE(GetCentreZonePlacement(21, 1600, 1000, upright));
  EXPECT_EQ(upright.left, 740);
  EXPECT_EQ(upright.top, 410);
  EXPECT_EQ(upright.width, 120);
  EXPECT_EQ(upright.height, 180);
  EXPECT_FALSE(GetCentreZonePlacement(41, 1600, 1000, upright));
}

class DropZoneTest : public ::testing::Test {
 protected:
  // Declared before the UI so that the resource folder is set when the library starts and is
  // restored after it has shut down.
  panetest::ResourceScope resources;
  panetest::UiScope ui;
};

class Ignore final : public Rocket::Core::EventListener {
 public:
  void ProcessEvent(Rocket::Core::Event&) override {}
};

TEST_F(DropZoneTest, ZonesAreLoadedHiddenPlacedAndTheCentreFollowsTheLayoutUntilAResize)
{
  ASSERT_NE(ui.context, nullptr);
  ui.context->SetDimensions(Rocket::Core::Vector2i(1600, 1000));
  qixvDropZones zones{};
  qixvElementBindings bindings;
  Ignore listener;
  CreateDropZones(zones, &listener, *ui.context, bindings);
  for (std::int32_t i = 0; i < 10; ++i) {
    ASSERT_NE(zones[static_cast<std::size_t>(i)], nullptr) << i;
    EXPECT_EQ(zones[static_cast<std::size_t>(i)]->GetId(), FormatString("dropzone%d", i));
    EXPECT_FALSE(zones[static_cast<std::size_t>(i)]->IsVisible());
  }
  // Thirty bindings for ten zones; the same count after the second creation shows that no listener
  // was attached twice.
  EXPECT_EQ(bindings.size(), 30u);
  EXPECT_TRUE(zones[0]->IsClassSet("dropzonetl"));
  // Placing replaces a zone's classes; zone 9 is never placed.
  EXPECT_FALSE(zones[0]->IsClassSet("dropzonedoc"));
  EXPECT_TRUE(zones[9]->IsClassSet("dropzonedoc"));
  EXPECT_FALSE(zones[9]->IsClassSet("dropzone"));

  // Creating again changes nothing but the placement.
  CreateDropZones(zones, &listener, *ui.context, bindings);
  EXPECT_EQ(bindings.size(), 30u);

  // Compares the width set on the element itself, as text. The lying and the upright placement
  // differ in width, so the text tells them apart.
  auto width = [&](std::size_t zone) { return zones[zone]->GetLocalProperty("width")->ToString(); };
  PlaceCentreDropZone(zones, 21);
  const std::string upright = width(8);
  PlaceDropZones(zones);  // a resize: the default, lying placement
  EXPECT_NE(width(8), upright);
  PlaceCentreDropZone(zones, 21);
  EXPECT_EQ(width(8), upright);

  // The listener is a local and dies before the fixture shuts the library down, so its bindings
  // have to go first, while the elements still exist.
  RemoveElementBindings(bindings);
  qixvDropRules rules;
  FillDropRules(rules);
  DestroyDropZones(zones, rules);
  EXPECT_EQ(zones[0], nullptr);
  EXPECT_TRUE(rules.empty());
}

}  // namespace
