// The TMA grid model: lattices and outlines, relayout from anchors, the
// visiting order and its regions, colours, layout XML and CSV rows.
#include "tests/viewer/tools/TmaTestSupport.h"
#include "foundation/qixException.h"
#include "viewer/tools/qixvTmaRandom.h"

#include <algorithm>
#include <numeric>
#include <set>

namespace {

using tmatest::RadiusPixels;
using tmatest::Slide;
using tmatest::Spacing;

// Checks x and y separately, so the distance between the points may slightly exceed the tolerance.
// A failure is reported at the lines in here, which is why callers in loops put the core or point
// index into what.
void ExpectNear(const qixPointF& actual, const qixPointF& expected, float tolerance, const std::string& what)
{
  EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
  EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
}

// One lattice shape. The name becomes the suffix of the generated test name, so it has to be
// unique in the suite and made of letters, digits or underscores.
struct LatticeCase {
  const char* name;
  std::int32_t columns;
  std::int32_t rows;
};

class TmaLattice : public ::testing::TestWithParam<LatticeCase> {};

// Core (c, r) lies at (c d, r d) from the image centre with d = 2.25 radii;
// the corners are fixed, the rest not; the outline follows the shape of
// the lattice, 2 radii out from the corner cores.
TEST_P(TmaLattice, BuildsTheLatticeAndItsOutline)
{
  const LatticeCase& c = GetParam();
  Slide slide;
  qixvTmaGrid* grid = slide.array->AddGrid(c.columns, c.rows, tmatest::kRadiusNm);
  ASSERT_NE(grid, nullptr);
  // r2 is twice the radius, not its square. The outline lies that far out from the corner cores.
  const float d = Spacing(), r2 = 2 * RadiusPixels();
  EXPECT_NEAR(grid->GetRadiusPixels(), RadiusPixels(), 1e-3f);
  EXPECT_EQ(grid->GetId(), "1");
  for (std::int32_t row = 0; row < c.rows; ++row)
    for (std::int32_t col = 0; col < c.columns; ++col) {
      const qixvTmaCore* core = grid->GetCore(col, row);
      ASSERT_NE(core, nullptr);
      ExpectNear(core->GetCentre(), {col * d, row * d}, 1e-2f, "core centre");
      // With a single column, col == 0 and col == columns - 1 hold for the same core, so the ends
      // of a line count as corners. In the 5 x 1 case cores (0, 0) and (4, 0) are fixed and the
      // three between are not; in the 1 x 1 case the lone core is.
      const bool corner = (col == 0 || col == c.columns - 1) && (row == 0 || row == c.rows - 1);
      EXPECT_EQ(core->fixed, corner) << col << "," << row;
      // GetCore takes indices from 0, column first, while the numbers shown to the user start at
      // 1.
      EXPECT_EQ(core->columnNumber, col + 1);
      EXPECT_EQ(core->rowNumber, row + 1);
      EXPECT_NEAR(core->GetCircle()->GetRadius(), RadiusPixels(), 1e-3f);
    }
  // An index one past the last column gives null, not an exception or a neighbouring core.
  EXPECT_EQ(grid->GetCore(c.columns, 0), nullptr);
  EXPECT_EQ(slide.array->GetCoreOrder().size(), static_cast<std::size_t>(c.columns * c.rows));
  EXPECT_TRUE(grid->GetOutline()->IsSceneDimmed());

  const std::vector<qixPointF> outline = grid->GetOutlinePoints();
  // Fatal on purpose: the loop at the end indexes four points without checking again.
  ASSERT_EQ(outline.size(), 4u);
  // Measured from core centre to core centre, so w is 0 for a single column and h is 0 for a
  // single row.
  const float w = (c.columns - 1) * d, h = (c.rows - 1) * d;
  std::vector<qixPointF> expected;
  // The order of the points is part of the check. A real lattice starts at the top left and goes
  // down first, since y grows downwards; a row starts at the bottom left and a column at the top
  // left going right. For a line of cores the points lie r2 from the end core along a diagonal,
  // hence the factor 1 / sqrt(2) per axis, whereas the other shapes go out by the full r2 on both
  // axes.
  if (c.columns >= 2 && c.rows >= 2)
    expected = {{-r2, -r2}, {-r2, h + r2}, {w + r2, h + r2}, {w + r2, -r2}};
  else if (c.columns == 1 && c.rows == 1)
    expected = {{-r2, -r2}, {-r2, r2}, {r2, r2}, {r2, -r2}};
  else if (c.rows == 1)  // E1 = (0, 0), E2 = (w, 0): u = (-1, 0)
    expected = {{-r2 * 0.70710678f, r2 * 0.70710678f}, {-r2 * 0.70710678f, -r2 * 0.70710678f},
                {w + r2 * 0.70710678f, -r2 * 0.70710678f}, {w + r2 * 0.70710678f, r2 * 0.70710678f}};
  else  // a column: u = (0, -1)
    expected = {{-r2 * 0.70710678f, -r2 * 0.70710678f}, {r2 * 0.70710678f, -r2 * 0.70710678f},
                {r2 * 0.70710678f, h + r2 * 0.70710678f}, {-r2 * 0.70710678f, h + r2 * 0.70710678f}};
  for (std::size_t i = 0; i < 4; ++i) ExpectNear(outline[i], expected[i], 0.05f, "outline point " + std::to_string(i));
}

// The shapes reach all four branches of the expected outline. The 7 x 3 case has two different
// counts above 1, so swapping columns and rows would show there.
INSTANTIATE_TEST_SUITE_P(Shapes, TmaLattice,
                         ::testing::Values(LatticeCase{"one", 1, 1}, LatticeCase{"row", 5, 1},
                                           LatticeCase{"column", 1, 4}, LatticeCase{"square", 5, 5},
                                           LatticeCase{"wide", 7, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TmaGrid, AGridLaidOutInATurnedMirroredViewRunsItsColumnsLeftAlongTheAngle)
{
  Slide slide;
  // The view has to be turned before the first grid is added, because an empty set takes its
  // orientation from the view at that moment.
  slide.Turn(90.0f, true);
  qixvTmaGrid* grid = slide.array->AddGrid(3, 2, tmatest::kRadiusNm);
  const float d = Spacing();
  // Local (-c d, r d) turned by 90 degrees: (-r d, -c d).
  ExpectNear(grid->GetCore(2, 1)->GetCentre(), {-d, -2 * d}, 1e-2f, "core (2, 1)");
  // Compared without a tolerance: the set must hold the view's angle as given, not one recomputed
  // from positions.
  EXPECT_EQ(slide.array->GetOrientationAngle(), 90.0f);
  EXPECT_TRUE(slide.array->IsMirrored());
  // Later grids keep the set's orientation even when the view turned since.
  slide.Turn(0.0f, false);
  qixvTmaGrid* second = slide.array->AddGrid(2, 1, tmatest::kRadiusNm);
  EXPECT_EQ(second->GetId(), "2");
  // Core (1, 0) is at (-d, 0) in the mirrored lattice and the turn by 90 degrees takes (x, y) to
  // (-y, x), giving (0, -d). Had the grid followed the view as it is now, the core would be at (d,
  // 0).
  ExpectNear(second->GetCore(1, 0)->GetCentre(), {0.0f, -d}, 1e-2f, "second grid");
}

// Dragging core (2, 2) of a 5 x 5 grid by v: the border rows and columns
// stay straight between the corners; row 2's row pass puts its neighbours
// half way, the column passes average, so the four inner neighbours move by
// v / 4 and the diagonal ones stay.
TEST(TmaGrid, DraggingAnInnerCoreBendsItsRowAndColumnOnly)
{
  Slide slide;
  qixvTmaGrid* grid = slide.array->AddGrid(5, 5, tmatest::kRadiusNm);
  const float d = Spacing();
  const qixPointF v{80.0f, -40.0f};
  // No Relayout call follows, so with these arguments the call itself has to move the neighbours
  // that the checks below read.
  grid->SetCoreFixed(2, 2, true, {2 * d + v.x, 2 * d + v.y}, true);
  EXPECT_TRUE(grid->GetCore(2, 2)->fixed);
  // The corners are the sole anchors on the border, so the dragged core must not pull any border
  // core along, not even (2, 0) or (0, 2), which share its column or row.
  for (std::int32_t i = 0; i < 5; ++i) {
    ExpectNear(grid->GetCore(i, 0)->GetCentre(), {i * d, 0}, 0.01f, "top row");
    ExpectNear(grid->GetCore(i, 4)->GetCentre(), {i * d, 4 * d}, 0.01f, "bottom row");
    ExpectNear(grid->GetCore(0, i)->GetCentre(), {0, i * d}, 0.01f, "left column");
    ExpectNear(grid->GetCore(4, i)->GetCentre(), {4 * d, i * d}, 0.01f, "right column");
  }
  ExpectNear(grid->GetCore(2, 2)->GetCentre(), {2 * d + v.x, 2 * d + v.y}, 0.01f, "the dragged core");
  // Traced for core (1, 2) with v = (80, -40): the row pass puts it half way, at an offset of (40,
  // -20); column 1 has no moved anchor and asks for no offset; the average is (20, -10), which is
  // v / 4.
  for (const auto& [c, r] : {std::pair{1, 2}, std::pair{3, 2}, std::pair{2, 1}, std::pair{2, 3}})
    ExpectNear(grid->GetCore(c, r)->GetCentre(), {c * d + v.x / 4, r * d + v.y / 4}, 0.01f,
               "neighbour " + std::to_string(c) + "," + std::to_string(r));
  // Neither the row nor the column of these cores contains the dragged one, so both passes leave
  // them on the lattice.
  for (const auto& [c, r] : {std::pair{1, 1}, std::pair{3, 3}, std::pair{1, 3}})
    ExpectNear(grid->GetCore(c, r)->GetCentre(), {c * d, r * d}, 0.01f, "diagonal");

  // Unlocked, the core keeps its place until the next relayout.
  grid->GetCore(2, 2)->fixed = false;
  // Writing the field directly starts no layout pass, so the core still stands where it was
  // dragged.
  ExpectNear(grid->GetCore(2, 2)->GetCentre(), {2 * d + v.x, 2 * d + v.y}, 0.01f, "unlocked, not moved");
  // With the corners as the remaining anchors, the core is interpolated again and falls back to
  // its lattice place.
  grid->Relayout();
  ExpectNear(grid->GetCore(2, 2)->GetCentre(), {2 * d, 2 * d}, 0.01f, "relayout");
}

TEST(TmaGrid, MovingAGridMovesItsCoresAndOutlineAndItsRegions)
{
  Slide slide;
  qixvTmaGrid* grid = slide.array->AddGrid(2, 2, tmatest::kRadiusNm);
  // Held as a copy, so that the points from before the move remain available for comparison once
  // MoveBy has run.
  const std::vector<qixPointF> before = grid->GetOutlinePoints();
  grid->MoveBy({100.0f, -50.0f});
  // Core (1, 1) began at (d, d), and MoveBy adds the same offset to both the fixed and the free
  // cores; in a 2 x 2 grid every core is a corner and so fixed.
  ExpectNear(grid->GetCore(1, 1)->GetCentre(), {Spacing() + 100.0f, Spacing() - 50.0f}, 0.01f, "core");
  ExpectNear(grid->GetOutlinePoints()[0], {before[0].x + 100.0f, before[0].y - 50.0f}, 0.01f, "outline");
  ExpectNear(grid->GetCentre(), {Spacing() / 2 + 100.0f, Spacing() / 2 - 50.0f}, 0.01f, "centre");
  // Region of core (0, 0): centre (100, -50) + half the image (10000, 8000);
  // side trunc(2.4 r) = 480, half 240.
  const qixRect& region = slide.array->GetCoreRegions().front();
  // Cores are placed from the image centre but regions from its top left corner, so half the image
  // is added first: 100 + 10000 - 240 = 9860 on the left and -50 + 8000 - 240 = 7710 at the top.
  // The region is read right after MoveBy, which therefore has to refresh the regions as well as
  // the cores.
  EXPECT_EQ(region.left, 10100 - 240);
  EXPECT_EQ(region.top, 7950 - 240);
  EXPECT_EQ(region.right - region.left, 480);
  EXPECT_EQ(region.bottom - region.top, 480);
}

TEST(TmaGrid, LabelsNameTheBlockAsTypedAndOffsetsRenumberInRowColumnMode)
{
  Slide slide;
  qixvTmaGrid* grid = slide.array->AddGrid(4, 3, tmatest::kRadiusNm);
  // The %d shows that the id is treated as text. If it ended up inside a printf format, the label
  // would come out with a number or garbage in its place.
  grid->SetId("B7%d");
  grid->UpdateLabels();
  // The title names the row first, while GetCore takes the column first: index (2, 1) reads as Row
  // 2, Col 3.
  EXPECT_EQ(grid->GetCore(2, 1)->state->GetTitle(), "Block: B7%d  Row: 2  Col: 3");
  grid->SetOffset(5, 9);  // block mode: always 1, 1
  EXPECT_EQ(grid->GetFirstRow(), 1);
  // Has to precede the next SetOffset, since block mode holds the first row and column at 1
  // whatever is passed.
  slide.array->SetBlockMode(false);
  grid->SetOffset(5, 9);
  // SetOffset takes the row first: row 5 + 1 = 6 and column 9 + 2 = 11 for core (2, 1).
  EXPECT_EQ(grid->GetCore(2, 1)->state->GetTitle(), "Row: 6  Col: 11");
  // Element 0 is the lowest column, 9; element 3 is the highest row, 5 + 3 - 1 = 7 for a grid of
  // three rows.
  EXPECT_EQ(slide.array->GetNumberRange()[0], 9);
  EXPECT_EQ(slide.array->GetNumberRange()[3], 7);
  // The popups: a number that is not one gives 0; the id popup renames and
  // renumbers from 1.
  qixObjectMap<qixVariant> values;
  values["tmaOffsetRow"] = qixVariant(qixString("12"));
  values["tmaOffsetCol"] = qixVariant(qixString("x"));
  EXPECT_TRUE(slide.array->OnPopupConfirm(values, grid));
  EXPECT_EQ(grid->GetFirstRow(), 12);
  EXPECT_EQ(grid->GetFirstColumn(), 0);
  EXPECT_NE(qixvTmaArray::GridIdPopupMarkup(*grid).find("value='B7%d'"), std::string::npos);
  grid->SetId("a'b");
  EXPECT_NE(qixvTmaArray::GridIdPopupMarkup(*grid).find("value='a&#39;b'") == std::string::npos &&
                qixvTmaArray::GridIdPopupMarkup(*grid).find("value='a'b'") != std::string::npos,
            true)
      << "the id is escaped for the attribute";
  qixObjectMap<qixVariant> id;
  id["tmaBlockId"] = qixVariant(qixString("Z"));
  EXPECT_TRUE(slide.array->OnPopupConfirm(id, grid));
  EXPECT_EQ(grid->GetId(), "Z");
  EXPECT_EQ(grid->GetFirstRow(), 1);
  // A grid removed while its popup was open is left alone.
  slide.array->RemoveGrid(grid);
  // The pointer no longer belongs to the set, so the handler must find out whether the grid is
  // still there before using it. It still returns true, and the grid is not brought back.
  EXPECT_TRUE(slide.array->OnPopupConfirm(id, grid));
  EXPECT_TRUE(slide.array->GetGrids().empty());
}

// ---------------------------------------------------------------------------
// Order and colours

std::vector<qixString> Titles(const qixvTmaArray& array)
{
  std::vector<qixString> titles;
  // GetCoreTitle takes a position in the visiting order, not a cell, so comparing the result
  // checks both which cores are visited and in what sequence.
  for (std::size_t i = 0; i < array.GetCoreOrder().size(); ++i)
    titles.push_back(array.GetCoreTitle(static_cast<std::int32_t>(i)));
  return titles;
}

TEST(TmaOrder, OverlappingRowColumnGridsVisitEachNumberOnceAndColourTheRepeats)
{
  Slide slide;
  // In row and column mode the numbers are shared by the whole set, which is what lets two grids
  // cover the same one. It also has to be set before SetOffset can take effect.
  slide.array->SetBlockMode(false);
  qixvTmaGrid* a = slide.array->AddGrid(2, 2, tmatest::kRadiusNm);
  qixvTmaGrid* b = slide.array->AddGrid(2, 2, tmatest::kRadiusNm);
  b->MoveBy({5000.0f, 0.0f});
  b->SetOffset(1, 2);  // columns 2 and 3: column 2 doubled
  // The grids hold 8 cores but 6 different numbers, because column 2 of both rows appears twice.
  // The order runs row by row across both grids, not through one grid and then the other.
  EXPECT_EQ(Titles(*slide.array),
            (std::vector<qixString>{"Row: 1  Col: 1", "Row: 1  Col: 2", "Row: 1  Col: 3", "Row: 2  Col: 1",
                                    "Row: 2  Col: 2", "Row: 2  Col: 3"}));
  // Number (1, 2) belongs both to a's core (1, 0) and to b's core (0, 0); the grid added first
  // supplies the visited one.
  EXPECT_EQ(slide.array->GetCoreOrder()[1], a->GetCore(1, 0)) << "the first grid covering a number";
  EXPECT_EQ(slide.array->GetCoreOrder()[2], b->GetCore(1, 0));

  // The point picks the current core, drawn in magenta with its title; the flag selects colouring
  // by score, here off.
  slide.array->DrawCores(a->GetCore(0, 0)->GetCentre(), false);
  EXPECT_EQ(a->GetCore(0, 0)->state->GetAnnotation()->GetColour(), qixColor("magenta"));
  EXPECT_TRUE(a->GetCore(0, 0)->state->GetShowTitle());
  EXPECT_EQ(a->GetCore(1, 0)->state->GetAnnotation()->GetColour(), qixColor("#44aaaa")) << "fixed";
  EXPECT_FALSE(a->GetCore(1, 0)->state->GetShowTitle());
  // This core is a corner and so fixed as well, yet it is black: being a repeat outranks being
  // fixed.
  EXPECT_EQ(b->GetCore(0, 0)->state->GetAnnotation()->GetColour(), qixColor("black")) << "a repeated number";
  EXPECT_EQ(b->GetCore(1, 0)->state->GetAnnotation()->GetColour(), qixColor("#44aaaa"));
  // The score goes to position 0 of the visiting order, which is a's core (0, 0).
  slide.array->SetCoreScore(0, "Stain", "2+");
  // A point far from all cores leaves none of them current. At its own centre core (0, 0) would be
  // magenta and its score colour could not be seen.
  slide.array->DrawCores({0.0f, -99999.0f}, true);
  EXPECT_EQ(a->GetCore(0, 0)->state->GetAnnotation()->GetColour(), qixColor("green")) << "scored";
  EXPECT_EQ(a->GetCore(1, 0)->state->GetAnnotation()->GetColour(), qixColor("red")) << "unscored";

  // No grid starting at the smallest column and row: no order at all.
  a->SetOffset(2, 1);  // a: rows 2-3, columns 1-2; b: row 1-2, columns 2-3
  // The smallest row, 1, now comes from b and the smallest column, 1, from a, so no grid starts at
  // (1, 1). The order is emptied by SetOffset itself, without a RebuildOrder call.
  EXPECT_TRUE(slide.array->GetCoreOrder().empty());
}

TEST(TmaOrder, HiddenCoresLeaveTheOrderAndTheCsvAndComeBack)
{
  Slide slide;
  qixvTmaGrid* grid = slide.array->AddGrid(3, 2, tmatest::kRadiusNm);
  grid->SetCoreVisible(1, 0, false);
  // The order is rebuilt after the change of visibility and before it is read or indexed;
  // SetCoreScore below depends on these positions.
  slide.array->RebuildOrder();
  EXPECT_EQ(slide.array->GetCoreOrder().size(), 5u);
  EXPECT_TRUE(grid->GetCore(1, 0)->state->IsSceneDimmed());
  slide.array->SetCoreScore(0, "Stain", "1");
  qixString csv;
  grid->WriteCsvRows(csv, {"Stain", "Notes"});
  const qixPoint first = grid->GetCore(0, 0)->state->GetAnnotation()->GetPhysicalCentre();
  // The columns are block id, row, column, y, x and then the requested fields. Note y before x.
  // Each value is followed by a comma, the last one too, so the score 1 and the empty Notes field
  // give "1,,".
  EXPECT_EQ(csv.substr(0, csv.find('\n') + 1), FormatString("1,1,1,%d,%d,1,,\n", first.y, first.x));
  // One line for each of the 6 - 1 visible cores and no heading line.
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 5);
  EXPECT_EQ(csv.find(",1,2,"), std::string::npos) << "the hidden core (row 1, column 2)";
  EXPECT_EQ(grid->GetCore(2, 1)->scores.count("notes"), 0u) << "a missing field is written empty, never added";
  EXPECT_TRUE(grid->GetCore(0, 0)->IsScored()) << "an empty \"Notes\" (sorted first) would unscore the core";
  grid->SetId("a,b");
  qixString quoted;
  grid->WriteCsvRows(quoted, {});
  // An id containing a comma has to be quoted, or the remaining columns of the row would shift by
  // one.
  EXPECT_EQ(quoted.substr(0, 6), "\"a,b\",");
  grid->SetCoreVisible(1, 0, true);
  slide.array->RebuildOrder();
  EXPECT_EQ(slide.array->GetCoreOrder().size(), 6u);
  EXPECT_FALSE(grid->GetCore(1, 0)->state->IsSceneDimmed());
}

TEST(TmaOrder, TheGeneratorIsTheRuntimesUnseededOneAndShufflesRepeat)
{
  qixvTmaRandom random;
  // The sequence is pinned value by value. A change to the generator would silently give a
  // different random order for the same grids.
  EXPECT_EQ(random.Next(), 41);
  EXPECT_EQ(random.Next(), 18467);
  EXPECT_EQ(random.Next(), 6334);
  EXPECT_EQ(random.Next(), 26500);
  EXPECT_EQ(random.Next(), 19169);
  // Two runs from the unseeded start give the same permutation.
  std::vector<std::int32_t> first(25), second(25);
  std::iota(first.begin(), first.end(), 0);
  std::iota(second.begin(), second.end(), 0);
  qixvTmaRandom one, two;
  // Each shuffle has a generator of its own. Sharing one would start the second shuffle further
  // along the sequence and the two results would differ.
  qixvTmaShuffle(first, one);
  qixvTmaShuffle(second, two);
  EXPECT_EQ(first, second);
  std::vector<std::int32_t> sorted = first;
  std::sort(sorted.begin(), sorted.end());
  std::vector<std::int32_t> identity(25);
  std::iota(identity.begin(), identity.end(), 0);
  // Sorting back to 0 to 24 proves that no index was lost or doubled.
  EXPECT_EQ(sorted, identity);
  // The generator always starts from the same state, so this cannot fail by chance on some runs.
  EXPECT_NE(first, identity);
}

TEST(TmaOrder, RandomOrderIsAPermutationOfTheGridOrderAndSwitchesBack)
{
  Slide slide;
  slide.array->AddGrid(5, 5, tmatest::kRadiusNm);
  // A copy, because switching the order on and off rebuilds the list that the set hands out.
  const std::vector<qixvTmaCore*> plain = slide.array->GetCoreOrder();
  slide.array->SetRandomOrder(true);
  std::vector<qixvTmaCore*> shuffled = slide.array->GetCoreOrder();
  EXPECT_NE(shuffled, plain);
  // The permutation maps a visiting position to an index in the plain order: if entry 0 were 7,
  // the first core visited would be plain[7].
  for (std::size_t i = 0; i < shuffled.size(); ++i)
    EXPECT_EQ(shuffled[i], plain[static_cast<std::size_t>(slide.array->GetPermutation()[i])]);
  // Sorted by address merely to compare the two lists as sets. It destroys the visiting order, so
  // it has to come after the loop above.
  std::sort(shuffled.begin(), shuffled.end());
  std::vector<qixvTmaCore*> sortedPlain = plain;
  std::sort(sortedPlain.begin(), sortedPlain.end());
  EXPECT_EQ(shuffled, sortedPlain);
  slide.array->SetRandomOrder(false);
  EXPECT_EQ(slide.array->GetCoreOrder(), plain);
}

// ---------------------------------------------------------------------------
// Layout XML

TEST(TmaXml, WritingAndReadingBackKeepsAnchorsIdsOffsetsHiddenCoresAndRadius)
{
  // Without the tool the whole test is skipped, including the reading back that does not need it.
  if (!std::filesystem::exists("/usr/bin/xmllint")) GTEST_SKIP() << "no xmllint";
  Slide slide;
  slide.array->SetBlockMode(false);
  qixvTmaGrid* grid = slide.array->AddGrid(5, 4, tmatest::kRadiusNm);
  grid->MoveBy({1234.56f, -789.01f});
  grid->SetCoreFixed(2, 1, true, {grid->GetCore(2, 1)->GetCentre().x + 37.3f, grid->GetCore(2, 1)->GetCentre().y}, true);
  // The angle brackets must be escaped when written and come back unchanged when read.
  grid->SetId("B<7>");
  grid->SetOffset(3, 11);
  // Core (4, 3) is a corner, hence fixed and hidden at once, while (1, 2) is hidden but free.
  // Between them they show that the two flags are stored independently.
  grid->SetCoreVisible(4, 3, false);
  grid->SetCoreVisible(1, 2, false);
  const std::string text = tmatest::LayoutText(*slide.array);
  EXPECT_TRUE(tmatest::XmlLintAccepts(text, "roundtrip.xml")) << text;
  EXPECT_NE(text.find("<angle>0.000000</angle>"), std::string::npos) << text;
  EXPECT_NE(text.find("<flipped>0</flipped>"), std::string::npos);

  Slide again;
  tmatest::ReadLayout(*again.array, text);
  ASSERT_EQ(again.array->GetGrids().size(), 1u);
  // A new set starts in block mode, so the false here has to come from the layout's type.
  EXPECT_FALSE(again.array->IsBlockMode());
  const qixvTmaGrid& read = *again.array->GetGrids().front();
  EXPECT_EQ(read.GetId(), "B<7>");
  EXPECT_EQ(read.GetFirstRow(), 3);
  EXPECT_EQ(read.GetFirstColumn(), 11);
  EXPECT_EQ(read.GetRadiusNm(), tmatest::kRadiusNm);
  // Supplies the scale for the tolerance: anchors are stored in whole nanometres, so one may be
  // off by 1 / nmPerPixelX pixels, plus a little for float arithmetic. Free cores are not stored
  // but interpolated, and get a fixed 0.02 pixels.
  const qixAnnotationTransform t = tmatest::SlideTransform();
  for (std::int32_t r = 0; r < 4; ++r)
    for (std::int32_t c = 0; c < 5; ++c) {
      const qixvTmaCore* was = grid->GetCore(c, r);
      const qixvTmaCore* now = read.GetCore(c, r);
      EXPECT_EQ(now->fixed, was->fixed) << c << "," << r;
      EXPECT_EQ(now->hidden, was->hidden) << c << "," << r;
      // Anchors to a nanometre; the others follow by relayout.
      const float tolerance = was->fixed ? 1.0f / t.nmPerPixelX + 1e-3f : 0.02f;
      ExpectNear(now->GetCentre(), was->GetCentre(), tolerance, "core " + std::to_string(c) + "," + std::to_string(r));
    }
  // 5 x 4 = 20 cores less the two hidden ones.
  EXPECT_EQ(again.array->GetCoreOrder().size(), 18u);
}

TEST(TmaXml, ReadingIntoATurnedOrMirroredViewTurnsTheAnchorsAboutTheMeanCentre)
{
  Slide slide;
  slide.array->AddGrid(3, 3, tmatest::kRadiusNm);
  slide.array->AddGrid(2, 2, tmatest::kRadiusNm)->MoveBy({3000.0f, 500.0f});
  const std::string text = tmatest::LayoutText(*slide.array);
  const auto& source = slide.array->GetGrids();
  // The mean of the two grid centres, taken from the unmirrored source. The mirrored pass below
  // uses the same pivot.
  const qixPointF pivot{(source[0]->GetCentre().x + source[1]->GetCentre().x) / 2,
                        (source[0]->GetCentre().y + source[1]->GetCentre().y) / 2};

  for (const bool mirrored : {false, true}) {
    // A new slide for each pass, since a set that already holds grids does not take over the
    // view's orientation.
    Slide turned;
    turned.Turn(90.0f, mirrored);
    tmatest::ReadLayout(*turned.array, text);
    ASSERT_EQ(turned.array->GetGrids().size(), 2u);
    EXPECT_EQ(turned.array->GetOrientationAngle(), 90.0f);
    EXPECT_EQ(turned.array->IsMirrored(), mirrored);
    for (std::size_t g = 0; g < 2; ++g)
      for (const auto& [c, r] : {std::pair{0, 0}, std::pair{1, 1}}) {
        const qixPointF p = source[g]->GetCore(c, r)->GetCentre();
        qixPointF q = p;
        // The mirroring is about x = 0, the image centre, not about the pivot, and comes before
        // the turn. For p = (d, d) the point to be turned is (-d, d); doing the steps the other
        // way round would end elsewhere.
        if (mirrored) q.x = -q.x;
        q = RotatePoint(q, pivot, 90.0);
        ExpectNear(turned.array->GetGrids()[g]->GetCore(c, r)->GetCentre(), q, 0.01f,
                   std::string(mirrored ? "mirrored " : "") + "grid " + std::to_string(g));
      }
  }
}

TEST(TmaXml, ReadingIntoASetWithGridsTurnsOnlyTheNewGrids)
{
  Slide slide;
  // Moved well away from where the other set's grid lies. If the pivot wrongly took in both grids
  // it would be 2000 pixels from the new one, and a quarter turn would shift that grid's centre by
  // about 2828 pixels.
  slide.array->AddGrid(2, 2, tmatest::kRadiusNm)->MoveBy({-4000.0f, 0.0f});
  const std::string text = tmatest::LayoutText(*slide.array);
  Slide other;
  qixvTmaGrid* kept = other.array->AddGrid(2, 2, tmatest::kRadiusNm);
  const qixPointF keptCentre = kept->GetCentre();
  other.Turn(90.0f, false);
  tmatest::ReadLayout(*other.array, text);
  ASSERT_EQ(other.array->GetGrids().size(), 2u);
  ExpectNear(kept->GetCentre(), keptCentre, 1e-3f, "the grid already there");
  // The new grid turns about its own centre.
  ExpectNear(other.array->GetGrids()[1]->GetCentre(), slide.array->GetGrids()[0]->GetCentre(), 0.01f, "new grid");
  // The id is the one from the layout; it is not renumbered to 2, although the grid already there
  // also has the id 1.
  EXPECT_EQ(other.array->GetGrids()[1]->GetId(), "1");
}

// cells is an XML fragment pasted into the layout as it stands; columns and rows are the counts
// expected after clamping, not the ones written in the fragment.
struct CellCase {
  const char* name;
  const char* cells;
  std::int32_t columns;
  std::int32_t rows;
};

class TmaCells : public ::testing::TestWithParam<CellCase> {};

TEST_P(TmaCells, CellCountsFromAFileAreHeldToOneToFifty)
{
  Slide slide;
  // Besides the counts, the text names a fixed cell with x = 99 and a hidden cell with x = -1.
  // Both lie outside any grid of 1 to 50 columns, so they have to be ignored, not clamped onto a
  // border core or used as an index.
  const std::string text = std::string("<tmalayout><type>block</type><grids><grid>") + GetParam().cells +
                           "<id>7</id><radius>100000</radius>"
                           "<fixes><fix><cell><x>99</x><y>0</y></cell><coord><x>1</x><y>1</y></coord></fix></fixes>"
                           "<hiddencells><cell><x>-1</x><y>0</y></cell></hiddencells></grid></grids></tmalayout>";
  tmatest::ReadLayout(*slide.array, text);
  ASSERT_EQ(slide.array->GetGrids().size(), 1u);
  EXPECT_EQ(slide.array->GetGrids()[0]->GetColumns(), GetParam().columns);
  EXPECT_EQ(slide.array->GetGrids()[0]->GetRows(), GetParam().rows);
  // The full product shows that the hidden cell at -1 hid nothing: 80 x 3 becomes 50 x 3, with 150
  // cores in the order.
  EXPECT_EQ(slide.array->GetCoreOrder().size(), static_cast<std::size_t>(GetParam().columns * GetParam().rows));
}

INSTANTIATE_TEST_SUITE_P(Counts, TmaCells,
                         ::testing::Values(CellCase{"zero", "<cells><x>0</x><y>0</y></cells>", 1, 1},
                                           CellCase{"eighty", "<cells><x>80</x><y>3</y></cells>", 50, 3},
                                           CellCase{"negative", "<cells><x>-5</x><y>80</y></cells>", 1, 50},
                                           CellCase{"missing", "", 1, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {

// Grids of a single core, so the grid count and the core count are equal and the grid bound can be
// tested with few cores.
std::string LayoutOfGrids(std::int32_t count)
{
  std::string text = "<tmalayout><type>block</type><grids>";
  for (std::int32_t i = 0; i < count; ++i)
    text += "<grid><cells><x>1</x><y>1</y></cells><id>g</id><radius>100000</radius></grid>";
  return text + "</grids></tmalayout>";
}

// count grids of columns x rows cores as the layout gives them.
std::string LayoutOfLattices(std::int32_t count, const std::string& columns, const std::string& rows)
{
  // The sizes are passed as text so that values far above the clamp reach the reader exactly as
  // written.
  std::string text = "<tmalayout><type>block</type><grids>";
  for (std::int32_t i = 0; i < count; ++i)
    text += "<grid><cells><x>" + columns + "</x><y>" + rows + "</y></cells><id>g</id><radius>100000</radius></grid>";
  return text + "</grids></tmalayout>";
}

}  // namespace

// Each core is an annotation state of its own (about 1 KB): 500 full grids
// took 1.3 GB. The cores a layout would add are counted, as the grids would
// clamp them, before any grid is built.
TEST(TmaXml, ALayoutPastTheCoreBoundIsRefusedBeforeAnyGridIsBuilt)
{
  Slide slide;
  tmatest::ReadLayout(*slide.array, LayoutOfGrids(1));
  // As many 50 x 50 grids, at 2500 cores each, as fit within the core bound. On their own they
  // would be accepted; it is the one core already in the set that takes them past it.
  const std::int32_t full = static_cast<std::int32_t>(kTmaMaxCores / (kTmaMaxCells * kTmaMaxCells));
  struct Case {
    std::int32_t grids;
    std::string columns;
    std::string rows;
  };
  // The second case must be counted after clamping, or its product would be far too large. The
  // third, with the grid already there, just reaches the permitted number of grids, so it is the
  // core bound that refuses it.
  for (const Case& c : {Case{full, "50", "50"}, Case{full, "1000000", "2147483647"}, Case{kTmaMaxGrids - 1, "50", "50"}}) {
    SCOPED_TRACE(std::to_string(c.grids) + " grids of " + c.columns + " x " + c.rows);
    // Widened first so that the products are formed in 64 bits.
    const std::string cores = std::to_string(std::int64_t{c.grids} * kTmaMaxCells * kTmaMaxCells);
    try {
      tmatest::ReadLayout(*slide.array, LayoutOfLattices(c.grids, c.columns, c.rows));
      ADD_FAILURE() << "no error";
    } catch (const qixException& e) {
      EXPECT_EQ(e.GetErrorCode(), 7);
      // The message has to give both parts of the sum, the cores the layout would add and the one
      // the set already has.
      EXPECT_NE(e.GetMessage().find(cores + " cores and the set 1,"), std::string::npos) << e.GetMessage();
      EXPECT_NE(e.GetMessage().find("at most " + std::to_string(kTmaMaxCores)), std::string::npos) << e.GetMessage();
    }
    EXPECT_EQ(slide.array->GetGrids().size(), 1u);
    EXPECT_EQ(slide.array->GetCoreOrder().size(), 1u);
  }
  // The refusals leave the set usable: 2 x 2500 + 1 = 5001 cores.
  tmatest::ReadLayout(*slide.array, LayoutOfLattices(2, "50", "50"));
  EXPECT_EQ(slide.array->GetCoreOrder().size(), 5001u);
}

TEST(TmaXml, ALayoutPastTheGridBoundIsRefusedWholeAndNamesTheBound)
{
  Slide slide;
  tmatest::ReadLayout(*slide.array, LayoutOfGrids(kTmaMaxGrids - 1));
  ASSERT_EQ(slide.array->GetGrids().size(), static_cast<std::size_t>(kTmaMaxGrids - 1));
  EXPECT_EQ(slide.array->GetCoreOrder().size(), static_cast<std::size_t>(kTmaMaxGrids - 1));
  // Two more would pass the bound: neither is read.
  for (const std::int32_t more : {2, kTmaMaxGrids + 1}) {
    // One grid would still fit, but a layout is taken whole or not at all. The second count passes
    // the bound even without the grids already present.
    try {
      tmatest::ReadLayout(*slide.array, LayoutOfGrids(more));
      ADD_FAILURE() << "no error for " << more << " grids";
    } catch (const qixException& e) {
      EXPECT_EQ(e.GetErrorCode(), 7);
      EXPECT_NE(e.GetMessage().find(std::to_string(more) + " grids"), std::string::npos) << e.GetMessage();
      EXPECT_NE(e.GetMessage().find("at most " + std::to_string(kTmaMaxGrids)), std::string::npos) << e.GetMessage();
    }
    EXPECT_EQ(slide.array->GetGrids().size(), static_cast<std::size_t>(kTmaMaxGrids - 1));
  }
  // The last place is still free.
  tmatest::ReadLayout(*slide.array, LayoutOfGrids(1));
  // The bound itself is allowed; just going past it is refused.
  EXPECT_EQ(slide.array->GetGrids().size(), static_cast<std::size_t>(kTmaMaxGrids));
  EXPECT_EQ(slide.array->GetCoreOrder().size(), static_cast<std::size_t>(kTmaMaxGrids));
}

TEST(TmaXml, LayoutTextIsCheckedBeforeItIsParsedAndBadImagesAreRefused)
{
  Slide slide;
  std::string deep;
  // 300 nested elements are well-formed XML, so it is the depth that must be refused here, whereas
  // the next text is refused for its unclosed elements.
  for (int i = 0; i < 300; ++i) deep += "<a>";
  for (int i = 0; i < 300; ++i) deep += "</a>";
  qixXmlDocument xml;
  EXPECT_THROW(qixvTmaArray::ParseLayoutXml(xml, deep), qixException);
  EXPECT_THROW(qixvTmaArray::ParseLayoutXml(xml, "<tmalayout><grids>"), qixException);
  // A number outside 32 bits names itself.
  try {
    // The first grid is complete and the second fails on its radius, above the 32-bit limit of
    // 2147483647. The first must be taken back as well, so that a failed read leaves nothing
    // behind.
    tmatest::ReadLayout(*slide.array, "<l><grids><grid/><grid><radius>99999999999</radius></grid></grids></l>");
    ADD_FAILURE() << "no error";
  } catch (const qixException& e) {
    EXPECT_NE(e.GetMessage().find("99999999999"), std::string::npos) << e.GetMessage();
  }
  EXPECT_TRUE(slide.array->GetGrids().empty()) << "the layout's grids are gone, the whole one too";
  EXPECT_TRUE(slide.array->GetCoreOrder().empty());

  qixAnnotationTransform flat = tmatest::SlideTransform();
  // With no scale, a radius in nanometres cannot be turned into pixels, so both adding a grid and
  // reading a layout must throw and leave the set empty.
  flat.nmPerPixelX = flat.nmPerPixelY = 0.0f;
  EXPECT_FALSE(qixvTmaArray::Available(flat));
  Slide uncalibrated(flat);
  EXPECT_THROW(uncalibrated.array->AddGrid(2, 2, tmatest::kRadiusNm), qixException);
  EXPECT_THROW(tmatest::ReadLayout(*uncalibrated.array, "<l><grids><grid/></grids></l>"), qixException);
  EXPECT_TRUE(uncalibrated.array->GetGrids().empty());
  // A count of 0 passed directly is an error, unlike the 0 in a layout, which is raised to 1.
  EXPECT_THROW(slide.array->AddGrid(0, 3, tmatest::kRadiusNm), qixException);
  EXPECT_TRUE(slide.array->GetGrids().empty());
}

TEST(TmaArray, TheCoreColourFollowsTheBackgroundAndACopyKeepsEverything)
{
  // The lowest byte is red, then green, then blue. Bright backgrounds get black cores and dark
  // ones white; red alone still counts as dark.
  EXPECT_EQ(qixvTmaArray::CoreColourFor(0x00000000u), "white");
  EXPECT_EQ(qixvTmaArray::CoreColourFor(0x00FFFFFFu), "black");
  EXPECT_EQ(qixvTmaArray::CoreColourFor(0x0000FFFFu), "black");  // red and green bright
  EXPECT_EQ(qixvTmaArray::CoreColourFor(0x000000FFu), "white");  // red only

  Slide slide;
  qixvTmaGrid* grid = slide.array->AddGrid(3, 3, tmatest::kRadiusNm);
  grid->SetCoreFixed(1, 1, true, {300.0f, 280.0f}, true);
  grid->SetCoreVisible(2, 0, false);
  slide.array->RebuildOrder();
  slide.array->SetCoreScore(0, "stain", "3");
  // A second document with the same transform, so positions in the copy can be compared exactly,
  // without a tolerance.
  tooltest::ImageDocumentDouble otherDocument(tmatest::SlideTransform());
  const qixvTmaArray copy(otherDocument, *slide.array);
  ASSERT_EQ(copy.GetGrids().size(), 1u);
  const qixvTmaGrid& copied = *copy.GetGrids()[0];
  EXPECT_EQ(copied.GetCore(1, 1)->GetCentre(), grid->GetCore(1, 1)->GetCentre());
  EXPECT_TRUE(copied.GetCore(1, 1)->fixed);
  EXPECT_TRUE(copied.GetCore(2, 0)->hidden);
  EXPECT_TRUE(copied.GetCore(2, 0)->state->IsSceneDimmed());
  EXPECT_TRUE(copied.GetOutline()->IsSceneDimmed());
  // Stored as "stain" and found as "STAIN": field names are matched without regard to case.
  EXPECT_EQ(copied.GetCore(0, 0)->scores.Get("STAIN"), "3");
  EXPECT_EQ(copied.GetCore(1, 2)->state->GetTitle(), grid->GetCore(1, 2)->state->GetTitle());
  EXPECT_EQ(copy.GetCoreOrder().size(), 8u);
  // The copy must own its annotation states. If they were shared, colouring or hiding a core in
  // one set would change the other.
  EXPECT_NE(copied.GetCore(0, 0)->state.get(), grid->GetCore(0, 0)->state.get());
  EXPECT_TRUE(copy.GetLayoutName().empty());

  // Removing every grid resets the orientation.
  slide.array->RemoveAllGrids();
  EXPECT_TRUE(slide.array->GetCoreOrder().empty());
  EXPECT_EQ(slide.array->GetOrientationAngle(), 0.0f);
}

}  // namespace

