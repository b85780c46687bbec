// The coverage mask of CZI scenes: merging of rectangles into row
// intervals, compaction, intersections and a table past 65536 integers.
#include "formats/czi/qixRowIntervalMask.h"
#include "foundation/qixException.h"

#include <gtest/gtest.h>

namespace {

using Intervals = qixRowIntervals;

// Keeps the pairs in the order given, without sorting or merging, so an expected row has to be
// written in the form the mask yields: left to right, with touching intervals already joined.
Intervals Row(std::initializer_list<std::pair<int, int>> pairs)
{
  Intervals row;
  for (const auto& [a, b] : pairs)
    row.push_back({a, b});
  return row;
}

TEST(RowIntervalMask, MergesRectangles)
{
  struct Case {
    const char* name;
    std::vector<qixRect> rectangles;
    Intervals expected;
  } cases[] = {
      {"seam joins", {{0, 0, 100, 10}, {100, 0, 200, 10}}, Row({{0, 200}})},
      {"gap stays", {{0, 0, 50, 10}, {60, 0, 100, 10}}, Row({{0, 50}, {60, 100}})},
      {"bridge", {{0, 0, 50, 10}, {60, 0, 100, 10}, {20, 0, 80, 10}}, Row({{0, 100}})},
      {"append after", {{0, 0, 50, 10}, {120, 0, 150, 10}}, Row({{0, 50}, {120, 150}})},
      {"insert before", {{20, 0, 30, 10}, {0, 0, 10, 10}}, Row({{0, 10}, {20, 30}})},
      {"inside", {{0, 0, 100, 10}, {20, 0, 30, 10}}, Row({{0, 100}})},
      {"covers several", {{10, 0, 20, 10}, {30, 0, 40, 10}, {50, 0, 60, 10}, {5, 0, 55, 10}}, Row({{5, 60}})},
  };
  // Each rectangle is added to what the earlier ones left. In "covers several" the row holds
  // 10-20, 30-40 and 50-60 when 5-55 arrives; that overlaps all three, so they become one interval
  // from the smallest start, 5, to the largest end, 60.
  for (const Case& c : cases) {
    qixRowIntervalMask mask({0, 0, 200, 10});
    for (const qixRect& r : c.rectangles)
      mask.AddRectangle(r);
    mask.Compact();
    EXPECT_EQ(mask.GetRowIntervals(0), c.expected) << c.name;
    // The rectangles span all ten rows, so the last row must read the same as the first.
    EXPECT_EQ(mask.GetRowIntervals(9), c.expected) << c.name;
  }
}

TEST(RowIntervalMask, CompactsConsecutiveRows)
{
  qixRowIntervalMask full({0, 0, 200, 100});
  full.AddRectangle({0, 0, 100, 100});
  full.AddRectangle({100, 0, 200, 100});
  full.Compact();
  // An entry is the number of intervals followed by a start and an end for each, so one interval
  // takes three integers. All 100 rows are equal and share the entry at position 0.
  EXPECT_EQ(full.GetIntervalTable(), (std::vector<std::int32_t>{1, 0, 200}));
  EXPECT_EQ(full.GetRowIndex(), std::vector<std::uint32_t>(100, 0));

  qixRowIntervalMask bands({0, 0, 100, 30});
  bands.AddRectangle({0, 0, 100, 10});
  bands.AddRectangle({0, 10, 50, 20});
  bands.AddRectangle({0, 20, 100, 30});
  bands.Compact();
  EXPECT_EQ(bands.GetIntervalTable().size(), 9u);  // three entries: equal rows apart are not shared
  EXPECT_EQ(bands.GetRowIntervals(15), Row({{0, 50}}));
  EXPECT_EQ(bands.GetRowIntervals(25), Row({{0, 100}}));
  // Rows run from 0 to 29; asking for the row just past the end gives an empty list, not an error.
  EXPECT_TRUE(bands.GetRowIntervals(30).empty());
}

TEST(RowIntervalMask, EmptyAndInvalid)
{
  qixRowIntervalMask flat({0, 0, 100, 0});
  EXPECT_FALSE(flat.IsValid());
  EXPECT_EQ(flat.GetRowCount(), 0);
  qixRowIntervalMask mask({0, 0, 10, 10});
  // The first rectangle has no width, as left and right are both 5; the second has its bottom, 3,
  // above its top, 4.
  for (const qixRect& r : {qixRect{5, 0, 5, 10}, qixRect{0, 4, 10, 3}}) {
    try {
      mask.AddRectangle(r);
      ADD_FAILURE() << "no error";
    } catch (const qixException& e) {
      EXPECT_EQ(e.GetErrorCode(), 8);
      EXPECT_EQ(e.GetMessage(), "New mask rectangle has invalid bounds");
    }
  }
  // The row count is checked on construction: 1 << 25 is 33554432 rows, which is refused.
  EXPECT_THROW(qixRowIntervalMask({0, 0, 10, 1 << 25}), qixException);
}

TEST(RowIntervalMask, Intersections)
{
  EXPECT_EQ(IntersectIntervals(Row({{0, 50}, {60, 100}}), Row({{40, 70}})), Row({{40, 50}, {60, 70}}));
  // Intervals that merely touch give one of zero length, 10 to 10, so a result that is not empty
  // may still cover nothing.
  EXPECT_EQ(IntersectIntervals(Row({{0, 10}}), Row({{10, 20}})), Row({{10, 10}}));
  EXPECT_TRUE(IntersectIntervals(Row({{0, 10}}), Row({})).empty());
}

TEST(RowIntervalMask, TablesBeyondSixteenBitPositions)
{
  // Every row different: 40000 rows of one interval need 120000 integers.
  qixRowIntervalMask mask({0, 0, 40001, 40000});
  for (int y = 0; y < 40000; ++y)
    mask.AddRectangle({0, y, y + 1, y + 1});
  mask.Compact();
  EXPECT_GT(mask.GetIntervalTable().size(), 65536u);
  // At three integers a row, the entry of row 39999 starts at position 119997 and that of row
  // 30000 at 90000. Both are past 65535, so a row index cut to 16 bits would return another row's
  // interval here.
  EXPECT_EQ(mask.GetRowIntervals(39999), Row({{0, 40000}}));
  EXPECT_EQ(mask.GetRowIntervals(30000), Row({{0, 30001}}));
}

}  // namespace
