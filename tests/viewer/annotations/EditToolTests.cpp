// The edit tool driven by scripted pointer events and keys: resize handles
// and their cursors, vertex selection, dragging, box selection on a
// rotated view, insertion and deletion.
#include "MouseToolTestSupport.h"

#include "annotations/qixCircleAnnotation.h"
#include "annotations/qixFreehandAnnotation.h"
#include "viewer/annotationtools/qixvToolAnnotationEdit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using tooltest::PointerEvent;

using namespace tooltest::pointerkinds;

// The modifiers are bit flags and are combined with |, as in the Ctrl+Shift box below.
constexpr std::int32_t kCtrl = 1;
constexpr std::int32_t kShift = 2;
constexpr std::int32_t kDelete = 99;

// Fixture that puts one annotation into the document and opens the edit tool on it. Tests send
// events to the tool and read the changed geometry back through state.
class EditToolTest : public tooltest::ViewToolTest {
 protected:
  EditToolTest() : ViewToolTest(1.0f) {}

  // Stores the model's state first, because the tool's parameters need a pointer to a state that
  // the document already owns. EditLine passes a local object, so the state has to remain usable
  // after the model is gone.
  qixvToolAnnotationEdit& Edit(const qixAnnotation& model)
  {
    document.states.push_back(
        std::make_unique<qixvState>(qixPointF{0, 0}, 1.0f, document.transform, WrapAnnotation(model)));
    // Points at the state object and not at the vector's element, so it stays valid when later
    // calls add more states. Clearing document.states leaves it dangling.
    state = document.states.back().get();
    manager->SetTool(qixvToolAnnotationEditId, new qixvToolAnnotationEditConstructParams(&document, state), true);
    return *dynamic_cast<qixvToolAnnotationEdit*>(manager->GetTool(qixvToolAnnotationEditId));
  }

  qixvToolAnnotationEdit& EditLine(const std::vector<qixPointF>& points, bool closed)
  {
    qixFreehandAnnotation line(document.transform, closed ? 3 : 1, closed);
    line.SetVertices(points);
    return Edit(line);
  }

  // Hover and click each point with the modifiers.
  void Select(const std::vector<qixPointF>& points, std::int32_t modifiers)
  {
    // The move comes first so that the vertex is hovered when the click arrives. With kShift the
    // picks accumulate: three of them give the selection {1, 2, 3}.
    for (const qixPointF& p : points) Script({{kMove, p.x, p.y, kNone}, {kClick, p.x, p.y, 0, modifiers}});
  }

  std::vector<qixPointF> Vertices() const { return state->GetAnnotation()->GetPolygon().GetPoints(); }

  qixvState* state = nullptr;
};

// Vertex i lies at x = 100 * i on the x axis, so a vertex's index can be read from its position.
// Row(3) gives (0, 0), (100, 0) and (200, 0).
std::vector<qixPointF> Row(int n)
{
  std::vector<qixPointF> points;
  for (int i = 0; i < n; ++i) points.push_back({100.0f * i, 0.0f});
  return points;
}

TEST_F(EditToolTest, CircleHandlesShowResizeCursorsAndResize)
{
  qixCircleAnnotation circle(document.transform, 3);
  circle.SetCircle({100, 100}, 50);
  qixvToolAnnotationEdit& tool = Edit(circle);

  struct Case {
    qixPointF at;
    const char* cursor;
    std::int32_t kind;
  };
  // For centre (100, 100) and radius 50, the first point is the right end of the circle, the
  // second is its top, and the third is far away from it.
  const Case cases[] = {{{150, 100}, "resizeh", 4}, {{100, 50}, "resizev", 5}, {{300, 300}, "pointer", 0}};
  for (const Case& c : cases) {
    Send({kMove, c.at.x, c.at.y, kNone});
    EXPECT_EQ(tool.GetCursorName(), c.cursor);
    EXPECT_EQ(tool.GetCursor(), c.kind);
  }
  // Begins with a move because the last case left the pointer at (300, 300). Pulling the right
  // handle to x = 170 gives the radius 170 - 100 = 70, with the centre unchanged.
  Script({{kMove, 150, 100, kNone}, {kDown, 150, 100}, {kDragStart, 150, 100}, {kDrag, 160, 100}, {kDrag, 170, 100},
          {kDragEnd, 170, 100}, {kUp, 170, 100}});
  const auto* resized = dynamic_cast<const qixCircleAnnotation*>(state->GetAnnotation());
  EXPECT_NEAR(resized->GetRadius(), 70.0f, 0.5f);
  EXPECT_EQ(resized->GetCentre(), (qixPointF{100, 100}));
  // The pointer still rests on the handle's new place, but no move has followed the release, so
  // the cursor is back to the plain one.
  EXPECT_EQ(tool.GetCursorName(), "pointer");
}

TEST_F(EditToolTest, ShiftSelectedVerticesMoveTogetherAndAnUnselectedOneStartsNoDrag)
{
  qixvToolAnnotationEdit& tool = EditLine(Row(6), false);
  Select({{100, 0}, {200, 0}, {300, 0}}, kShift);
  EXPECT_EQ(tool.GetSelectedVertices(), (std::vector<std::int32_t>{1, 2, 3}));

  // Vertex 2 is dragged from (200, 0) to (210, 30), so vertices 1 to 3 all shift by (10, 30). The
  // step through (205, 20) must not be added on top, which would give (15, 50).
  Script({{kMove, 200, 0, kNone}, {kDown, 200, 0}, {kDragStart, 200, 0}, {kDrag, 205, 20}, {kDrag, 210, 30},
          {kDragEnd, 210, 30}, {kUp, 210, 30}});
  const std::vector<qixPointF> moved = {{0, 0}, {110, 30}, {210, 30}, {310, 30}, {400, 0}, {500, 0}};
  EXPECT_EQ(Vertices(), moved);

  // Vertex 4 is hovered but not selected. Pulling it must change neither the geometry nor the
  // selection.
  Script({{kMove, 400, 0, kNone}, {kDown, 400, 0}, {kDragStart, 400, 0}, {kDrag, 400, 50}, {kDragEnd, 400, 50},
          {kUp, 400, 50}});
  EXPECT_EQ(Vertices(), moved);
  EXPECT_EQ(tool.GetSelectedVertices(), (std::vector<std::int32_t>{1, 2, 3}));

  // A click on empty image clears the selection.
  Script({{kMove, 250, 200, kNone}, {kClick, 250, 200}});
  EXPECT_TRUE(tool.GetSelectedVertices().empty());
}

TEST_F(EditToolTest, SelectionBoxStaysScreenAlignedOnARotatedViewAndCtrlRemoves)
{
  document.navigator.SetPosition({0.0f, 0.0f}, 1.0f, 30.0f, 0.0f, false);
  // Converts with the navigator's current position, so it gives the right points only after the
  // rotation has been set.
  const auto image = [this](int x, int y) { return qixvToolManager::PanePointToImage(document.navigator, {x, y}); };
  // Vertices at pane points: two inside the screen box (300..500, 200..400),
  // two outside it.
  const std::vector<qixPointF> points = {image(350, 250), image(600, 300), image(450, 380), image(350, 450)};
  qixvToolAnnotationEdit& tool = EditLine(points, false);

  const qixPointF a = image(300, 200);
  const qixPointF c = image(500, 400);
  // Stops before the drag end, because the box can be read only while it is being pulled.
  Script({{kMove, a.x, a.y, kNone}, {kDown, a.x, a.y, 0, kShift}, {kDragStart, a.x, a.y, 0, kShift},
          {kDrag, c.x, c.y, 0, kShift}});
  const std::vector<qixPointF> box = tool.GetSelectionBox();
  ASSERT_EQ(box.size(), 4u);
  const qixPointF corners[] = {a, image(500, 200), c, image(300, 400)};
  // The box may run round either way from the drag's start. The second corner decides which order
  // applies, and the first and third are the same in both.
  const qixPointF swapped[] = {a, image(300, 400), c, image(500, 200)};
  const bool direct = std::hypot(box[1].x - corners[1].x, box[1].y - corners[1].y) < 1.0f;
  for (int i = 0; i < 4; ++i) {
    const qixPointF& expected = direct ? corners[i] : swapped[i];
    EXPECT_NEAR(box[i].x, expected.x, 1.0) << i;
    EXPECT_NEAR(box[i].y, expected.y, 1.0) << i;
  }
  // The release turns the box into a selection and removes it. Vertices 0 and 2 are the ones
  // inside in pane coordinates.
  Script({{kDragEnd, c.x, c.y, 0, kShift}, {kUp, c.x, c.y, 0, kShift}});
  EXPECT_EQ(tool.GetSelectedVertices(), (std::vector<std::int32_t>{0, 2}));
  EXPECT_TRUE(tool.GetSelectionBox().empty());

  // Ctrl+Shift boxes the first vertex out of the selection.
  const qixPointF a2 = image(320, 220);
  // This box spans 320 to 380 by 220 to 280 on the pane, so it holds vertex 0 at (350, 250) but
  // not vertex 2 at (450, 380).
  const qixPointF c2 = image(380, 280);
  Script({{kMove, a2.x, a2.y, kNone}, {kDown, a2.x, a2.y, 0, kShift | kCtrl},
          {kDragStart, a2.x, a2.y, 0, kShift | kCtrl}, {kDrag, c2.x, c2.y, 0, kShift | kCtrl}});
  // The shown selection already leaves vertex 0 out while the box is open. The real one changes at
  // the release.
  EXPECT_EQ(tool.GetShownSelection(), (std::vector<std::int32_t>{2}));
  EXPECT_EQ(tool.GetSelectedVertices(), (std::vector<std::int32_t>{0, 2}));  // until release
  Script({{kDragEnd, c2.x, c2.y, 0, kShift | kCtrl}, {kUp, c2.x, c2.y, 0, kShift | kCtrl}});
  EXPECT_EQ(tool.GetSelectedVertices(), (std::vector<std::int32_t>{2}));
}

TEST_F(EditToolTest, DeleteRemovesTheOriginalIndicesButKeepsTheMinimumVertices)
{
  struct Case {
    const char* what;
    int vertices;
    bool closed;
    std::vector<int> selected;
    std::vector<int> kept;  // original indices left
  };
  // Removing 2 and then 5 from the already shortened list would hit the original 6, which the
  // first case rules out. Where too few would remain, nothing at all is removed: 3 - 2 = 1 is
  // below 2 for an open line, and 4 - 2 = 2 is below 3 for a closed one.
  const Case cases[] = {
      {"2 and 5 of 7", 7, false, {2, 5}, {0, 1, 3, 4, 6}},
      {"open line keeps 2", 3, false, {0, 2}, {0, 1, 2}},
      {"open line down to 2", 3, false, {1}, {0, 2}},
      {"closed keeps 3", 4, true, {1, 3}, {0, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<qixPointF> row = Row(c.vertices);
    qixvToolAnnotationEdit& tool = EditLine(row, c.closed);
    std::vector<qixPointF> picks;
    for (const int i : c.selected) picks.push_back(row[static_cast<std::size_t>(i)]);
    Select(picks, kShift);
    tool.OnKey(1, kDelete, 0);
    std::vector<qixPointF> expected;
    for (const int i : c.kept) expected.push_back(row[static_cast<std::size_t>(i)]);
    EXPECT_EQ(Vertices(), expected);
    // Closes the edit before the next pass adds a new state and opens the tool on that one.
    manager->SetTool(qixvToolPointerId, nullptr, true);
  }
}

TEST_F(EditToolTest, DoubleClickOnTheOutlineInsertsASelectedVertex)
{
  qixvToolAnnotationEdit& tool = EditLine({{0, 0}, {100, 0}, {200, 0}}, false);
  Select({{200, 0}}, 0);
  // (50, 0) lies on the first segment, so the new vertex goes in at index 1 and the later ones
  // move up by one.
  Script({{kMove, 50, 0, kNone}, {kDouble, 50, 0}});
  EXPECT_EQ(Vertices(), (std::vector<qixPointF>{{0, 0}, {50, 0}, {100, 0}, {200, 0}}));
  EXPECT_EQ(tool.GetHoveredVertex(), 1);
  // The vertex selected before keeps pointing at (200, 0).
  EXPECT_EQ(tool.GetSelectedVertices(), (std::vector<std::int32_t>{3, 1}));

  Script({{kMove, 150, 80, kNone}, {kDouble, 150, 80}});  // off the outline
  EXPECT_EQ(Vertices().size(), 4u);
}

TEST_F(EditToolTest, TheEditEndsSafelyWhenItsStateIsDestroyed)
{
  qixvToolAnnotationEdit& tool = EditLine(Row(4), false);
  Select({{100, 0}}, 0);
  // Destroys the state under the tool. The fixture's own pointer dangles from here on, so the rest
  // of the test asks the tool alone.
  document.states.clear();
  EXPECT_EQ(tool.GetEditState(), nullptr);
  Script({{kMove, 100, 0, kNone}, {kDown, 100, 0}, {kDrag, 120, 0}, {kUp, 120, 0}, {kDouble, 50, 0}});
  tool.OnKey(1, kDelete, 0);
  EXPECT_TRUE(tool.GetSelectedVertices().empty());

  // Reactivated without parameters and nothing to edit: the pointer tool.
  manager->SetTool(qixvToolPointerId, nullptr, true);
  // Without parameters the tool has no state to fall back on, as the last one was destroyed, and
  // it must give way instead of staying current.
  manager->SetTool(qixvToolAnnotationEditId, nullptr, true);
  EXPECT_EQ(manager->GetCurrentToolId(), qixvToolPointerId);
}

}  // namespace
