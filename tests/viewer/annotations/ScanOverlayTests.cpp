// The scanner's focus points and scanned areas as read-only states, read
// from a metadata table.
#include "annotations/qixCircleAnnotation.h"
#include "annotations/qixFreehandAnnotation.h"
#include "viewer/annotationtools/qixvScanOverlay.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>

namespace {

// "NoFocusPoints", "Lens" and "FocusPoint" (point, axis) values.
class FocusTable {
 public:
  // Each point adds three entries, for axes 0, 1 and 2, so the size divided by three is the next
  // point's number.
  void AddPoint(int x, int y, int z)
  {
    const int n = static_cast<int>(m_points.size() / 3);
    m_points[{n, 0}] = x;
    m_points[{n, 1}] = y;
    m_points[{n, 2}] = z;
    count = n + 1;
  }
  qixVariant operator()(const qixMetadataKey& key) const
  {
    // A negative count stands for a table without this key and gives an empty variant, as do
    // unknown keys and coordinates that were not added.
    if (key.GetKey() == "NoFocusPoints")
      return count >= 0 ? qixVariant(count) : qixVariant();
    if (key.GetKey() == "Lens")
      return qixVariant(20.0);
    if (key.GetKey() == "FocusPoint") {
      const auto it = m_points.find({key.GetAttribute("PointNo").GetInt(), key.GetAttribute("Axis").GetInt()});
      if (it != m_points.end())
        return qixVariant(it->second);
    }
    return {};
  }
  // Public so that a test can claim more points than it has given coordinates for.
  int count = -1;

 private:
  std::map<std::pair<int, int>, int> m_points;
};

// Maps scanner nanometres to pixels: x = 2000 becomes (2000 - 1000) / 500 = 2, and y = 3000
// becomes (3000 - 2000) / 500 = 2.
qixAnnotationTransform Transform()
{
  qixAnnotationTransform t;
  t.originX = 1000;
  t.originY = 2000;
  t.nmPerPixelX = 500.0f;
  t.nmPerPixelY = 500.0f;
  return t;
}

TEST(ScanFocusPointsTest, PlacesColoursAndTitlesEachPoint)
{
  struct Case {
    int x, y, z;
    qixPointF pixel;
    int red, green, blue;
    const char* title;
  };
  // A z above zero is a height in nanometres, shown in micrometres: 12500 becomes 12.5. Zero and
  // the negative values are states with their own title and colour; -1 and -4 share the title
  // "Failed" and differ only in the shade of red.
  const Case cases[] = {
      {1000, 2000, 12500, {0, 0}, 0, 255, 0, "12.5 \xC2\xB5m"},
      {2000, 3000, -4, {2, 2}, 192, 0, 0, "Failed"},
      {1500, 2500, -1, {1, 1}, 255, 0, 0, "Failed"},
      {1000, 2000, 0, {0, 0}, 255, 255, 0, "Unchecked"},
      {1000, 2000, -2, {0, 0}, 0, 192, 0, "Not used"},
      {1000, 2000, -3, {0, 0}, 192, 192, 0, "Not checked, focus area not used"},
  };
  FocusTable table;
  // The order matters, since states[i] is compared with cases[i] below.
  for (const Case& c : cases) table.AddPoint(c.x, c.y, c.z);
  qixvStateList states;
  // std::cref passes a reference to the table, so its map is not copied.
  AddScanFocusPoints(states, std::cref(table), Transform());
  ASSERT_EQ(states.size(), std::size(cases));
  for (std::size_t i = 0; i < states.size(); ++i) {
    SCOPED_TRACE(cases[i].title);
    const auto* circle = dynamic_cast<const qixCircleAnnotation*>(states[i]->GetAnnotation());
    ASSERT_NE(circle, nullptr);
    EXPECT_EQ(circle->GetCentre(), cases[i].pixel);
    EXPECT_EQ(circle->GetRadius(), 20.0f);
    EXPECT_EQ(circle->GetMeasureType(), 0);
    const qixColor colour = circle->GetColour();
    EXPECT_EQ(std::make_tuple(colour.GetRed8(), colour.GetGreen8(), colour.GetBlue8()),
              std::make_tuple(unsigned(cases[i].red), unsigned(cases[i].green), unsigned(cases[i].blue)));
    EXPECT_EQ(states[i]->GetTitle(), cases[i].title);
    EXPECT_TRUE(states[i]->GetShowTitle());
    // Transform() sets no lens, so the 20 here was read from the table's "Lens" value.
    EXPECT_EQ(states[i]->GetTransform().lens, 20.0f);
  }
}

TEST(ScanFocusPointsTest, MissingKeysGiveNothingOrZero)
{
  FocusTable none;
  qixvStateList states;
  AddScanFocusPoints(states, std::cref(none), Transform());
  EXPECT_TRUE(states.empty());

  FocusTable partial;
  partial.count = 1;  // point 0 has no coordinates: it lies at the origin
  // The list is still empty from the first call, so the single state found comes from this one.
  // Missing coordinates read as 0, which gives (0 - 1000) / 500 = -2 and (0 - 2000) / 500 = -4,
  // and a z of 0 means "Unchecked".
  AddScanFocusPoints(states, std::cref(partial), Transform());
  ASSERT_EQ(states.size(), 1u);
  EXPECT_EQ(states[0]->GetAnnotation()->GetCentre(), (qixPointF{-2, -4}));
  EXPECT_EQ(states[0]->GetTitle(), "Unchecked");
}

TEST(ScanOverlayTest, OutlinesSkipNearPointsAndToggleTwiceLeavesNothing)
{
  FocusTable table;
  table.AddPoint(2000, 3000, 7000);
  // (2, 0) and (10, 3) lie only 2 and 3 pixels after the point before them and are left out; the
  // others are far enough apart to stay. The second outline is empty and must not produce a state.
  const std::vector<std::vector<qixPointF>> outlines = {{{0, 0}, {2, 0}, {10, 0}, {10, 3}, {10, 10}}, {}};
  qixvScanOverlay overlay;
  overlay.Toggle(std::cref(table), Transform(), outlines);
  EXPECT_TRUE(overlay.shown);
  ASSERT_EQ(overlay.focusPoints.size(), 1u);
  EXPECT_EQ(overlay.focusPoints[0]->GetTitle(), "7.0 \xC2\xB5m");
  ASSERT_EQ(overlay.areaOutlines.size(), 1u);
  const auto* line = dynamic_cast<const qixFreehandAnnotation*>(overlay.areaOutlines[0]->GetAnnotation());
  ASSERT_NE(line, nullptr);
  EXPECT_FALSE(line->IsClosed());
  EXPECT_FALSE(line->IsDrawing());
  EXPECT_EQ(line->GetPolygon().GetPoints(), (std::vector<qixPointF>{{0, 0}, {10, 0}, {10, 10}}));
  EXPECT_EQ(line->GetColour().GetGreen8(), 255u);

  // The second call gets the same input but only hides: it empties both lists and does not add the
  // states again.
  overlay.Toggle(std::cref(table), Transform(), outlines);
  EXPECT_FALSE(overlay.shown);
  EXPECT_TRUE(overlay.focusPoints.empty());
  EXPECT_TRUE(overlay.areaOutlines.empty());
}

}  // namespace
