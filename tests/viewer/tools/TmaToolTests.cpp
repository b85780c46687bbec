// The TMA tool's event sequences over a slide document: placing a new grid
// or all grids, moving a grid by its outline, dragging and fixing a core,
// the core menu's entries and actions, cancelling a placement, scoring
// keys, and what goes on to the pointer tool.
#include "tests/viewer/tools/TmaTestSupport.h"
#include "viewer/annotationtools/qixvToolManager.h"
#include "viewer/tools/qixvToolTma.h"

#include <algorithm>
#include <set>

namespace {

using tmatest::Spacing;

// Calls the tool's event methods directly and reads from the journal what it passed on. The
// factory gives the manager a RecordingTool in place of the pointer tool, and its entries have the
// form "0 move" or "0 keyup 111".
class TmaToolTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    manager = std::make_unique<qixvToolManager>([this](qixvToolManager& m, std::int32_t id) -> std::unique_ptr<qixvTool> {
      if (id == qixvToolPointerId) return std::make_unique<tooltest::RecordingTool>(m, 0, journal);
      if (id == qixvToolTmaId) return std::make_unique<qixvToolTma>(m);
      return nullptr;
    });
    manager->SetActiveDocument(&slide.document);
    manager->SetPointerDocument(&slide.document);
    slide.array->SetToolManager(manager.get());
    tool = dynamic_cast<qixvToolTma*>(manager->GetTool(qixvToolTmaId));
    ASSERT_NE(tool, nullptr);
    // The tool asks this function for the grid set of a document. Answering for the slide's
    // document alone keeps the set from being used for another one.
    tool->findArray = [this](qixvDocument* document) {
      return document == &slide.document ? slide.array.get() : nullptr;
    };
    // Drops whatever setting up has journaled, so that the counts in a test start at zero.
    journal.clear();
  }
  void TearDown() override
  {
    // The set was given the manager in SetUp, so it goes first. Left to the members' reverse
    // order, the manager would be destroyed while the set still existed.
    slide.array.reset();
    manager.reset();
  }

  // Starts the placement of a new grid. The radius of 100 um is the same as kRadiusNm, so
  // RadiusPixels holds for these grids as well.
  void NewGrid(std::int32_t columns, std::int32_t rows)
  {
    qixvToolTmaConstructParams params;
    params.deleteAfterUse = false;
    params.columns = columns;
    params.rows = rows;
    params.coreRadiusUm = 100.0f;
    manager->SetTool(qixvToolTmaId, &params, true);
  }
  // Selects the tool without parameters: no grid is added and nothing is being placed, so presses
  // act on the outlines and cores already there.
  void Editing() { manager->SetTool(qixvToolTmaId, nullptr, true); }
  void Move(const qixPointF& p) { tool->OnMouseMove({{0, 0}, p, -1, 0}); }
  void Down(const qixPointF& p, std::int32_t button = 0) { tool->OnMouseDown({{0, 0}, p, button, 0}); }
  void Up(const qixPointF& p, std::int32_t button = 0) { tool->OnMouseUp({{0, 0}, p, button, 0}); }
  void Click(const qixPointF& p, std::int32_t button = 0) { tool->OnClick({{0, 0}, p, button, 0}); }
  // Placed with its outline centre at the point.
  qixvTmaGrid* Place(std::int32_t columns, std::int32_t rows, const qixPointF& at)
  {
    NewGrid(columns, rows);
    // Read before the mouse events, while the new grid is sure to be the current one.
    qixvTmaGrid* grid = tool->GetCurrentGrid();
    // The move centres the outline on the point, and the press and release set the grid down
    // there. Without the release the grid would still follow the next move.
    Move(at);
    Down(at);
    Up(at);
    Click(at);
    return grid;
  }
  // Compares whole entries, so "down" does not count "0 keydown 110".
  std::size_t Passed(const std::string& what) const { return std::count(journal.begin(), journal.end(), "0 " + what); }

  tmatest::Slide slide;
  std::vector<std::string> journal;
  std::unique_ptr<qixvToolManager> manager;
  qixvToolTma* tool = nullptr;
};

TEST_F(TmaToolTest, ANewGridFollowsThePointerAndIsSetDownFixedAtItsCorners)
{
  NewGrid(5, 5);
  ASSERT_EQ(slide.array->GetGrids().size(), 1u);
  qixvTmaGrid* grid = slide.array->GetGrids()[0].get();
  EXPECT_EQ(tool->GetCurrentGrid(), grid);
  EXPECT_TRUE(tool->IsPlacing());
  // Cursor 2 is expected again when the pointer is over an outline in editing; scoring and a
  // document without a set give 0.
  EXPECT_EQ(tool->GetCursor(), 2);
  EXPECT_NEAR(grid->GetRadiusPixels(), tmatest::RadiusPixels(), 1e-3f);

  Move({1000.0f, 500.0f});
  const qixPointF centre = grid->GetOutline()->GetAnnotation()->GetCentre();
  EXPECT_NEAR(centre.x, 1000.0f, 0.01f);
  EXPECT_NEAR(centre.y, 500.0f, 0.01f);
  // Taken after the first move has centred the grid. From (1000, 500) to (1100, 520) the pointer
  // goes (100, 20), and the core has to go exactly as far.
  const qixPointF before = grid->GetCore(0, 0)->GetCentre();
  Move({1100.0f, 520.0f});
  EXPECT_NEAR(grid->GetCore(0, 0)->GetCentre().x, before.x + 100.0f, 0.01f);
  EXPECT_NEAR(grid->GetCore(0, 0)->GetCentre().y, before.y + 20.0f, 0.01f);
  Down({1100.0f, 520.0f});
  Up({1100.0f, 520.0f});
  EXPECT_FALSE(tool->IsPlacing());
  // Far from the set-down point, so a grid that still followed the pointer would show at once.
  Move({3000.0f, 3000.0f});
  EXPECT_NEAR(grid->GetCore(0, 0)->GetCentre().x, before.x + 100.0f, 0.01f) << "set down";
  // In a 5 x 5 grid the corners have the indices 0 and 4 in both directions.
  for (const auto& [c, r] : {std::pair{0, 0}, std::pair{4, 0}, std::pair{0, 4}, std::pair{4, 4}})
    EXPECT_TRUE(grid->GetCore(c, r)->fixed);
  EXPECT_EQ(Passed("move"), 1u) << "only the move after the set-down goes on";
  // The release that ends the placement is kept by the tool, although the press before it was
  // passed on.
  EXPECT_EQ(Passed("up"), 0u);
  EXPECT_EQ(Passed("down"), 1u) << "a press while placing is the pointer tool's";
}

TEST_F(TmaToolTest, AfterALayoutWasReadAllGridsFollowThePointerAroundTheirMeanCentre)
{
  qixvTmaGrid* a = slide.array->AddGrid(2, 2, tmatest::kRadiusNm);
  qixvTmaGrid* b = slide.array->AddGrid(2, 2, tmatest::kRadiusNm);
  // Moves the second grid off by 2000 so that the mean centre differs from both grids' own
  // centres.
  b->MoveBy({2000.0f, 0.0f});
  const qixPointF ca = a->GetOutline()->GetAnnotation()->GetCentre();
  const qixPointF cb = b->GetOutline()->GetAnnotation()->GetCentre();
  qixvToolTmaConstructParams params;
  params.deleteAfterUse = false;
  // Places the grids that the set already has instead of adding one, which is why there is no
  // current grid below.
  params.keepGrids = true;
  manager->SetTool(qixvToolTmaId, &params, true);
  EXPECT_EQ(tool->GetCurrentGrid(), nullptr);
  // The half pixel in y shows that the pointer's position is added, while x = 0 leaves the bare
  // offset from the mean. With centres at x = 0 and 2000 the mean is 1000, so the grids land at
  // -1000 and 1000 and keep their distance.
  Move({0.0f, 0.0f + 0.5f});
  const qixPointF mean{(ca.x + cb.x) / 2, (ca.y + cb.y) / 2};
  EXPECT_NEAR(a->GetOutline()->GetAnnotation()->GetCentre().x, ca.x - mean.x, 0.01f);
  EXPECT_NEAR(b->GetOutline()->GetAnnotation()->GetCentre().y, cb.y - mean.y + 0.5f, 0.01f);

  // Escape now removes every grid and the layout name.
  slide.array->SetLayoutName("plate");
  // True tells that the whole set was cleared; cancelling the placement of one new grid gives
  // false.
  EXPECT_TRUE(tool->CancelPlacement(slide.array.get()));
  EXPECT_TRUE(slide.array->GetGrids().empty());
  EXPECT_TRUE(slide.array->GetLayoutName().empty());
  EXPECT_FALSE(tool->IsPlacing());
}

TEST_F(TmaToolTest, EscapeWhileANewGridIsPlacedRemovesThatGridOnly)
{
  // Set down before the second grid is started, so it is no longer part of a placement and has to
  // survive the cancel.
  qixvTmaGrid* kept = Place(2, 2, {-3000.0f, 0.0f});
  NewGrid(3, 3);
  Move({500.0f, 500.0f});
  // False because one grid was taken back and the rest of the set stays.
  EXPECT_FALSE(tool->CancelPlacement(slide.array.get()));
  ASSERT_EQ(slide.array->GetGrids().size(), 1u);
  EXPECT_EQ(slide.array->GetGrids()[0].get(), kept);
  EXPECT_FALSE(tool->IsPlacing());
  EXPECT_EQ(tool->GetCurrentGrid(), nullptr);
}

TEST_F(TmaToolTest, PressingAnOutlineMovesThatGridAndPressingACoreFixesAndBendsIt)
{
  qixvTmaGrid* first = Place(5, 5, {0.0f, 0.0f});
  // Far enough away that the grids do not overlap: the first one's outer core centres lie about
  // 902 pixels (two spacings) from its middle.
  qixvTmaGrid* second = Place(2, 2, {5000.0f, 0.0f});
  Editing();
  // Placing both grids passed presses on to the pointer tool. They must go, or the count of zero
  // further down would fail.
  journal.clear();
  const qixPointF firstCore = first->GetCore(0, 0)->GetCentre();
  const std::vector<qixPointF> outline = second->GetOutlinePoints();
  // The middle of the first side of the outline, a point on the line itself.
  const qixPointF edge{(outline[0].x + outline[1].x) / 2, (outline[0].y + outline[1].y) / 2};
  const qixPointF secondCore = second->GetCore(1, 1)->GetCentre();
  Move(edge);
  EXPECT_TRUE(tool->IsOverOutline());
  EXPECT_EQ(tool->GetCursor(), 2);
  Down(edge);
  EXPECT_TRUE(tool->IsPlacing());
  // An existing grid moves by the pointer's travel since the press, here (300, -100). Its centre
  // does not jump to the pointer as a new grid's does.
  Move({edge.x + 300.0f, edge.y - 100.0f});
  Up({edge.x + 300.0f, edge.y - 100.0f});
  EXPECT_NEAR(second->GetCore(1, 1)->GetCentre().x, secondCore.x + 300.0f, 0.01f);
  EXPECT_NEAR(second->GetCore(1, 1)->GetCentre().y, secondCore.y - 100.0f, 0.01f);
  EXPECT_EQ(first->GetCore(0, 0)->GetCentre(), firstCore) << "the other grid stays";

  // A core of the first grid: dragged by v, fixed, its neighbours bend.
  const float d = Spacing();
  // The middle core of the 5 x 5 grid. It is not one of the corners that were fixed at set-down,
  // so its fixed flag below comes from the drag.
  const qixPointF inner = first->GetCore(2, 2)->GetCentre();
  const qixPointF v{60.0f, 40.0f};
  Down(inner);
  EXPECT_EQ(tool->GetDragTarget(), first->GetCore(2, 2)->state.get());
  // Two moves on purpose: (30, 20), then (60, 40). The core must end at inner + v; adding up the
  // distances from the press would give (90, 60).
  Move({inner.x + v.x / 2, inner.y + v.y / 2});
  Move({inner.x + v.x, inner.y + v.y});
  Up({inner.x + v.x, inner.y + v.y});
  EXPECT_EQ(tool->GetDragTarget(), nullptr);
  EXPECT_TRUE(first->GetCore(2, 2)->fixed);
  EXPECT_NEAR(first->GetCore(2, 2)->GetCentre().x, inner.x + v.x, 0.01f);
  // A direct neighbour takes a quarter of the shift: 60 / 4 = 15 pixels more in x here, and 40 / 4
  // = 10 in y for the core above. It would stay one plain spacing away if the grid did not bend.
  EXPECT_NEAR(first->GetCore(3, 2)->GetCentre().x, inner.x + d + v.x / 4, 0.01f);
  EXPECT_NEAR(first->GetCore(2, 1)->GetCentre().y, inner.y - d + v.y / 4, 0.01f);
  EXPECT_EQ(Passed("down") + Passed("up"), 0u) << "the tool's own presses";

  // Beside every grid a press and its drag are the pointer tool's.
  Down({-9000.0f, -9000.0f});
  // The press before this hit neither a core nor an outline, so the tool has no drag of its own
  // and hands the entire gesture on.
  tool->OnDragStart({{0, 0}, {-9000.0f, -9000.0f}, 0, 0});
  tool->OnDrag({{0, 0}, {-8900.0f, -9000.0f}, 0, 0});
  Up({-8900.0f, -9000.0f});
  EXPECT_EQ(Passed("down"), 1u);
  EXPECT_EQ(Passed("dragstart"), 1u);
  EXPECT_EQ(Passed("drag"), 1u);
  EXPECT_EQ(Passed("up"), 1u);
  EXPECT_EQ(tool->GetCurrentGrid(), nullptr);
}

// One right click and the menu entries it should bring. The row is unused when the column is -1,
// and fixInner refers to core (1, 2) whatever the column and row say.
struct MenuCase {
  const char* name;
  std::int32_t column;  // -1: the outline
  std::int32_t row;
  bool rowColumnMode;
  bool fixInner;
  bool hide;
  // A set, so the order of the entries is not compared.
  std::set<std::string> shown;
};

class TmaCoreMenuTest : public TmaToolTest, public ::testing::WithParamInterface<MenuCase> {};

TEST_P(TmaCoreMenuTest, ARightClickFillsTheMenuForWhatItHit)
{
  const MenuCase& c = GetParam();
  slide.array->SetBlockMode(!c.rowColumnMode);
  qixvTmaGrid* grid = Place(4, 4, {0.0f, 0.0f});
  Editing();
  // Fixed at the centre it already has, so the core changes its state without moving the layout.
  if (c.fixInner) grid->SetCoreFixed(1, 2, true, grid->GetCore(1, 2)->GetCentre(), true);
  // No case combines hide with the outline, whose column of -1 names no core.
  if (c.hide) grid->SetCoreVisible(c.column, c.row, false);
  qixPointF at;
  if (c.column < 0) {
    const std::vector<qixPointF> o = grid->GetOutlinePoints();
    at = {(o[1].x + o[2].x) / 2, (o[1].y + o[2].y) / 2};
  } else {
    at = grid->GetCore(c.column, c.row)->GetCentre();
  }
  // Placing the grid has journaled events. After clearing them, an empty journal proves that the
  // right click was not passed on.
  journal.clear();
  Click(at, 1);
  EXPECT_TRUE(journal.empty()) << "the click is the menu's";
  const qixvTmaCoreMenu::Target& t = tool->GetCoreMenu().target;
  EXPECT_EQ(t.grid, grid);
  std::set<std::string> shown;
  // Tries all six ids, so an entry shown by mistake fails the case just as a missing one does.
  for (const char* id : {"hidecore", "showcore", "unlockcore", "setoffset", "setblockid", "deletesection"})
    if (qixvTmaCoreMenu::IsItemShown(id, t)) shown.insert(id);
  EXPECT_EQ(shown, c.shown);
}

// In this 4 x 4 grid "unlockcore" is expected for the fixed inner core (1, 2) alone: corner (0, 0)
// is fixed by the set-down, yet does not offer it, and neither does border core (0, 2). A hidden
// core swaps "hidecore" for "showcore". On the outline the mode decides between "setblockid" and
// "setoffset".
INSTANTIATE_TEST_SUITE_P(
    Targets, TmaCoreMenuTest,
    ::testing::Values(MenuCase{"corner", 0, 0, false, false, false, {"hidecore"}},
                      MenuCase{"hiddencorner", 3, 3, false, false, true, {"showcore"}},
                      MenuCase{"fixedinner", 1, 2, false, true, false, {"hidecore", "unlockcore"}},
                      MenuCase{"looseinner", 2, 1, false, false, false, {"hidecore"}},
                      MenuCase{"fixedborder", 0, 2, false, false, false, {"hidecore"}},
                      MenuCase{"outlineblock", -1, 0, false, false, false, {"deletesection", "setblockid"}},
                      MenuCase{"outlinerowcol", -1, 0, true, false, false, {"deletesection", "setoffset"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TmaToolTest, TheMenuHidesShowsUnlocksAndDeletesItsTargetOnly)
{
  qixvTmaGrid* grid = Place(3, 3, {0.0f, 0.0f});
  Editing();
  const qixPointF moved{grid->GetCore(1, 1)->GetCentre().x + 50.0f, grid->GetCore(1, 1)->GetCentre().y};
  grid->SetCoreFixed(1, 1, true, moved, true);
  // The right click stores core (1, 1) as the menu's target, and the menu items below act on it
  // until another right click replaces it.
  Click(grid->GetCore(1, 1)->GetCentre(), 1);
  tool->OnMenuItem(&tool->GetCoreMenu(), "hidecore", 0, nullptr, nullptr);
  EXPECT_TRUE(grid->GetCore(1, 1)->hidden);
  EXPECT_TRUE(grid->GetCore(1, 1)->state->IsSceneDimmed());
  // A hidden core leaves the core order, 9 - 1 = 8, but stays in the grid, so that "showcore" can
  // bring it back.
  EXPECT_EQ(slide.array->GetCoreOrder().size(), 8u);
  tool->OnMenuItem(&tool->GetCoreMenu(), "showcore", 0, nullptr, nullptr);
  EXPECT_EQ(slide.array->GetCoreOrder().size(), 9u);
  EXPECT_FALSE(grid->GetCore(1, 1)->state->IsSceneDimmed());
  tool->OnMenuItem(&tool->GetCoreMenu(), "unlockcore", 0, nullptr, nullptr);
  EXPECT_FALSE(grid->GetCore(1, 1)->fixed);
  EXPECT_EQ(grid->GetCore(1, 1)->GetCentre(), moved) << "kept until the next relayout";
  // An id that the menu does not have must be ignored.
  tool->OnMenuItem(&tool->GetCoreMenu(), "nosuchitem", 0, nullptr, nullptr);

  const std::vector<qixPointF> o = grid->GetOutlinePoints();
  // Changes the menu's target from the core to the grid, which "deletesection" needs.
  Click({(o[0].x + o[1].x) / 2, (o[0].y + o[1].y) / 2}, 1);
  // Gives the tool a drag target inside the grid about to be deleted. The press must not change
  // the menu's target.
  Down(grid->GetCore(0, 0)->GetCentre());  // a drag under way
  tool->OnMenuItem(&tool->GetCoreMenu(), "deletesection", 0, nullptr, nullptr);
  EXPECT_TRUE(slide.array->GetGrids().empty());
  EXPECT_EQ(tool->GetCurrentGrid(), nullptr);
  EXPECT_EQ(tool->GetDragTarget(), nullptr) << "no later event uses the removed grid";
  // This move and the "hidecore" after it would reach into the deleted grid if the tool or the
  // menu's target still pointed to it.
  Move({10.0f, 10.0f});
  tool->OnMenuItem(&tool->GetCoreMenu(), "hidecore", 0, nullptr, nullptr);
}

TEST_F(TmaToolTest, ScoringTakesTheScoreKeysAndLeavesEverythingElseToThePointerTool)
{
  qixvTmaGrid* grid = Place(2, 2, {0.0f, 0.0f});
  std::vector<std::int32_t> scored;
  tool->scoreByShortcut = [&scored](std::int32_t index) { scored.push_back(index); };
  qixvToolTmaConstructParams params;
  params.deleteAfterUse = false;
  params.scoring = true;
  manager->SetTool(qixvToolTmaId, &params, true);
  EXPECT_TRUE(tool->IsScoring());
  journal.clear();
  // The score index is the key minus 111, so 111 gives 0 and 118 gives 7. 110 and 119 lie just
  // outside that range and 70 is an unrelated key; these three must reach the pointer tool.
  for (const std::int32_t key : {111, 118, 110, 119, 70}) {
    tool->OnKeyDown(key, 0);
    tool->OnKeyUp(key, 0);
  }
  EXPECT_EQ(scored, (std::vector<std::int32_t>{0, 7}));
  // For a score key the press is held back, but its release is still passed on.
  EXPECT_EQ(journal, (std::vector<std::string>{"0 keyup 111", "0 keyup 118", "0 keydown 110", "0 keyup 110",
                                               "0 keydown 119", "0 keyup 119", "0 keydown 70", "0 keyup 70"}));
  journal.clear();
  const qixPointF core = grid->GetCore(0, 0)->GetCentre();
  Move(core);
  Down(core);
  tool->OnDragStart({{0, 0}, core, 0, 0});
  Up(core);
  // In editing this right click would fill the core menu; in scoring it goes to the pointer tool
  // like the rest.
  Click(core, 1);
  tool->OnDoubleClick({{0, 0}, core, 0, 0});
  EXPECT_EQ(journal, (std::vector<std::string>{"0 move", "0 down", "0 dragstart", "0 up", "0 click", "0 dblclick"}));
  // The core that the events hit is magenta, and one they did not touch is red.
  EXPECT_EQ(grid->GetCore(0, 0)->state->GetAnnotation()->GetColour(), qixColor("magenta"));
  EXPECT_EQ(grid->GetCore(1, 1)->state->GetAnnotation()->GetColour(), qixColor("red"));
  EXPECT_EQ(tool->GetCursor(), 0);
}

TEST_F(TmaToolTest, WithoutAGridSetTheToolStaysOutOfTheWay)
{
  // Overrides the fixture's lookup, so the slide's document now counts as one without a grid set.
  tool->findArray = [](qixvDocument*) { return nullptr; };
  NewGrid(3, 3);
  EXPECT_FALSE(tool->IsPlacing());
  EXPECT_TRUE(slide.array->GetGrids().empty());
  journal.clear();
  Move({1.0f, 1.0f});
  Down({1.0f, 1.0f});
  Click({1.0f, 1.0f});
  EXPECT_TRUE(journal.empty()) << "a document without a grid set swallows these";
  // The release is passed on even though the press before it was swallowed.
  Up({1.0f, 1.0f});
  EXPECT_EQ(journal, std::vector<std::string>{"0 up"});
  EXPECT_EQ(tool->GetCursor(), 0);
  // Without a document under the pointer the pointer tool has everything.
  manager->SetPointerDocument(nullptr);
  // With both documents gone, the same three events that were swallowed above are passed on.
  manager->SetActiveDocument(nullptr);
  journal.clear();
  Move({1.0f, 1.0f});
  Down({1.0f, 1.0f});
  Click({1.0f, 1.0f});
  EXPECT_EQ(journal, (std::vector<std::string>{"0 move", "0 down", "0 click"}));
}

}  // namespace
