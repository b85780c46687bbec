// The drawing tool driven by scripted pointer events and keys over a
// document double: shapes by clicks and by drags, freehand finishing and
// undo, the drawing menu, sticky pins and tool switches.
#include "MouseToolTestSupport.h"

#include "annotations/qixBitmapAnnotation.h"
#include "annotations/qixCircleAnnotation.h"
#include "annotations/qixFreehandAnnotation.h"
#include "annotations/qixRectangleAnnotation.h"
#include "viewer/annotationtools/qixvToolAnnotation.h"
#include "viewer/render/qixvSceneView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using tooltest::PointerEvent;

using namespace tooltest::pointerkinds;

// Fixture for one drawing tool over the document double. Finished shapes are read from
// document.states, the shape in progress from the manager's current state, and menu requests from
// menus. Tests check both places, because a finished shape has to appear in the first and be gone
// from the second.
class DrawingToolTest : public tooltest::ViewToolTest {
 protected:
  DrawingToolTest() : ViewToolTest(1.0f) {}

  // Selects the tool for the given kind and then fetches it by id, since SetTool is not asked for
  // it. The cast result is dereferenced unchecked, so the id must name a drawing tool. Calling
  // this again while a shape is in progress abandons that shape, which the drag test below relies
  // on.
  qixvToolAnnotation& Draw(const char* kind, bool sticky = false)
  {
    manager->SetTool(qixvToolAnnotationId, new qixvToolAnnotationConstructParams(kind), sticky);
    auto& tool = *dynamic_cast<qixvToolAnnotation*>(manager->GetTool(qixvToolAnnotationId));
    // Replaces the menu display by a recorder, so a test can count the requests and read their
    // positions. The lambda holds the fixture's this pointer and must not be called after the
    // fixture has gone.
    tool.showMenu = [this](const qixPoint& p) { menus.push_back(p); };
    return tool;
  }

  // The use of at() turns a missing state into an exception that fails the test, instead of
  // reading past the end.
  const qixAnnotation* Stored(std::size_t i) const { return document.states.at(i)->GetAnnotation(); }
  // Null means that nothing is being drawn. Tests that go straight through this pointer depend on
  // the script having started a shape.
  const qixAnnotation* Drawing() { return manager->GetCurrentState() ? manager->GetCurrentState()->GetAnnotation() : nullptr; }

  std::vector<qixPoint> menus;
};

// A null annotation gives an empty list, so a missing shape shows up as a failed comparison and
// not as a crash.
std::vector<qixPointF> Vertices(const qixAnnotation* annotation)
{
  return annotation != nullptr ? annotation->GetPolygon().GetPoints() : std::vector<qixPointF>{};
}

TEST_F(DrawingToolTest, CircleByClicksAndByDrag)
{
  struct Case {
    const char* what;
    std::vector<PointerEvent> script;
    float radius;
  };
  // Both scripts put the centre at the press point (100, 100). In the click case the band first
  // reaches (130, 100), which would give radius 30, and then (100, 140), which gives the expected
  // 40, so the last position has to win. The drag ends 50 to the right of the centre.
  const Case cases[] = {
      {"clicks with a rubber band",
       {{kDown, 100, 100}, {kUp, 100, 100}, {kClick, 100, 100}, {kMove, 130, 100, kNone}, {kMove, 100, 140, kNone},
        {kDown, 100, 140}, {kUp, 100, 140}, {kClick, 100, 140}},
       40.0f},
      {"drag", {{kDown, 100, 100}, {kDragStart, 100, 100}, {kDrag, 120, 100}, {kDrag, 150, 100}, {kDragEnd, 150, 100}},
       50.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The states are cleared for every case so that the size check counts this case's circle
    // alone.
    document.states.clear();
    // The tool has to be chosen again in each pass, because finishing a shape without sticky hands
    // control back to the pointer tool.
    Draw("circle");
    for (const PointerEvent& e : c.script) Send(e);
    ASSERT_EQ(document.states.size(), 1u);
    const auto* circle = dynamic_cast<const qixCircleAnnotation*>(Stored(0));
    ASSERT_NE(circle, nullptr);
    EXPECT_EQ(circle->GetCentre(), (qixPointF{100, 100}));
    EXPECT_NEAR(circle->GetRadius(), c.radius, 1e-3);
    EXPECT_FALSE(circle->IsDrawing());
    EXPECT_EQ(manager->GetCurrentState(), nullptr);
    EXPECT_EQ(manager->GetCurrentToolId(), qixvToolPointerId);  // not sticky
  }
}

TEST_F(DrawingToolTest, RectangleDragPlacesFourCornersAlignedWithTheView)
{
  // Image points straight from the script: the corners in image pixels.
  struct ImageCase {
    float angle;
    qixPointF to;
    std::vector<qixPointF> corners;
  };
  // Corners run from the drag's start along the screen's vertical side, to the drag's end, and
  // back along the horizontal side. At 90 degrees the screen's vertical is the image's x axis, so
  // the second corner is (10, 0) where the unrotated view gives (0, 5). The last case shows that a
  // drag of no length still stores four corners, all at the same point.
  const ImageCase imageCases[] = {
      {0.0f, {10, 5}, {{0, 0}, {0, 5}, {10, 5}, {10, 0}}},
      {90.0f, {10, 5}, {{0, 0}, {10, 0}, {10, 5}, {0, 5}}},
      {180.0f, {-10, 5}, {{0, 0}, {0, 5}, {-10, 5}, {-10, 0}}},
      {0.0f, {0, 0}, {{0, 0}, {0, 0}, {0, 0}, {0, 0}}},
  };
  for (const ImageCase& c : imageCases) {
    SCOPED_TRACE(testing::Message() << "angle " << c.angle << " to " << c.to.x << "," << c.to.y);
    document.states.clear();
    // The angle must be in place before the drag, since the tool lines the rectangle up with the
    // view and not with the image axes.
    document.navigator.SetPosition({0.0f, 0.0f}, 1.0f, c.angle, 0.0f, false);
    Draw("rectangle");
    Script({{kDown, 0, 0}, {kDragStart, 0, 0}, {kDrag, c.to.x * 0.5f, c.to.y * 0.5f}, {kDrag, c.to.x, c.to.y},
            {kDragEnd, c.to.x, c.to.y}});
    ASSERT_EQ(document.states.size(), 1u);
    const auto* rectangle = dynamic_cast<const qixRectangleAnnotation*>(Stored(0));
    ASSERT_NE(rectangle, nullptr);  // still the rectangle, not a plain freehand
    EXPECT_EQ(rectangle->GetDisplayNameKey(), "AnnotateRectangle");
    EXPECT_EQ(rectangle->GetSpecialType(), 1);
    // Sizes are asserted before the loop because it indexes the expected corners by the position
    // in got.
    const std::vector<qixPointF> got = Vertices(rectangle);
    ASSERT_EQ(got.size(), c.corners.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_NEAR(got[i].x, c.corners[i].x, 1e-4f) << "corner " << i;
      EXPECT_NEAR(got[i].y, c.corners[i].y, 1e-4f) << "corner " << i;
    }
  }

  // Pane points through the view: whatever the view's angle, the corners
  // stand on the screen as the drag's box.
  for (const float angle : {0.0f, 90.0f, 30.0f, 270.0f}) {
    SCOPED_TRACE(testing::Message() << "view angle " << angle);
    document.states.clear();
    // The offset centre and the scale of 2 make sure that the pane points really pass through the
    // view. With the identity position used above, a skipped conversion could go unnoticed.
    document.navigator.SetPosition({100.0f, -50.0f}, 2.0f, angle, 0.0f, false);
    Draw("rectangle");
    SendPane(kDown, {400, 300});
    SendPane(kDragStart, {400, 300});
    SendPane(kDrag, {500, 360});
    SendPane(kDrag, {600, 420});
    SendPane(kDragEnd, {600, 420});
    ASSERT_EQ(document.states.size(), 1u);
    const qixvSceneView view(document.navigator.GetPosition(), {800, 600});
    // The same order as in the image cases: start, down the left side, opposite corner, along the
    // top. At 30 degrees no side is parallel to an image axis, so the comparison has to be made on
    // the screen.
    const qixPoint expected[] = {{400, 300}, {400, 420}, {600, 420}, {600, 300}};
    const std::vector<qixPointF> corners = Vertices(Stored(0));
    ASSERT_EQ(corners.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
      const qixPoint screen = view.ImageToScreen(corners[i]);
      // One pixel of tolerance leaves room for rounding on the way from pane to image and back.
      EXPECT_NEAR(screen.x, expected[i].x, 1) << "corner " << i;
      EXPECT_NEAR(screen.y, expected[i].y, 1) << "corner " << i;
    }
    // 200 x 120 screen pixels at scale 2 are 400 x 240 image pixels.
    EXPECT_NEAR(std::hypot(corners[1].x - corners[0].x, corners[1].y - corners[0].y), 240.0f, 0.5f);
    // Corner 3 differs from corner 0 along the screen's horizontal, so this side is 200 x 2 = 400
    // image pixels long at every angle.
    EXPECT_NEAR(std::hypot(corners[3].x - corners[0].x, corners[3].y - corners[0].y), 400.0f, 0.5f);
  }
}

TEST_F(DrawingToolTest, FreehandByClicksKeepsVerticesFourPixelsApartAndFinishesThreeWays)
{
  // A click within four view pixels of the last fixed vertex fixes nothing:
  // the rubber band at (52, 0) moves on to (100, 0).
  const std::vector<PointerEvent> clicks = {
      {kDown, 0, 0},    {kClick, 0, 0},   {kMove, 50, 0, kNone},  {kClick, 50, 0}, {kMove, 52, 0, kNone},
      {kClick, 52, 0},  {kMove, 100, 0, kNone}, {kClick, 100, 0}, {kMove, 100, 50, kNone}};
  // The clicks at (0, 0), (50, 0) and (100, 0) fix vertices. The one at (52, 0) is 2 pixels from
  // the last and does not. The final move leaves the band's end at (100, 50), and all three
  // endings must keep that point exactly once.
  const std::vector<qixPointF> expected = {{0, 0}, {50, 0}, {100, 0}, {100, 50}};
  const char* const endings[] = {"dblclick", "Return", "finishdrawing"};
  for (const char* ending : endings) {
    SCOPED_TRACE(ending);
    document.states.clear();
    qixvToolAnnotation& tool = Draw("freehandline");
    for (const PointerEvent& e : clicks) Send(e);
    EXPECT_TRUE(Drawing()->IsPointByPoint());
    const std::string how = ending;
    // The double click comes after a click at the same place, so the four expected vertices also
    // show that the pair leaves no duplicate at the end of the line.
    if (how == "dblclick")
      Script({{kClick, 100, 50}, {kDouble, 100, 50}});
    else if (how == "Return")
      tool.OnKey(1, 72, 0);
    else
      tool.OnMenuItem(ending);
    ASSERT_EQ(document.states.size(), 1u);
    EXPECT_EQ(Vertices(Stored(0)), expected);
  }
}

TEST_F(DrawingToolTest, CtrlZRemovesTheLastFixedVertexOnlyFromThreeVertices)
{
  qixvToolAnnotation& tool = Draw("freehand");
  // One vertex is fixed and the band's loose end is the second. Undo has to leave this pair alone,
  // as the shape would otherwise shrink to a single point.
  Script({{kDown, 0, 0}, {kClick, 0, 0}, {kMove, 40, 0, kNone}});
  tool.OnKey(1, 37, 1);  // two vertices: nothing to undo
  EXPECT_EQ(Vertices(Drawing()), (std::vector<qixPointF>{{0, 0}, {40, 0}}));

  Script({{kClick, 40, 0}, {kMove, 80, 10, kNone}});
  tool.OnKey(1, 37, 0);  // Z without Ctrl
  EXPECT_EQ(Vertices(Drawing()).size(), 3u);
  tool.OnKey(1, 37, 1);
  // Of (0, 0), (40, 0) and the loose end (80, 10), undo takes out the middle one, which was the
  // last to be fixed. The loose end stays under the pointer.
  EXPECT_EQ(Vertices(Drawing()), (std::vector<qixPointF>{{0, 0}, {80, 10}}));
  EXPECT_TRUE(document.states.empty());
}

TEST_F(DrawingToolTest, RightClickOpensTheMenuOnlyWhileDrawingAndKindChangesRebuildIt)
{
  qixvToolAnnotation& tool = Draw("freehand");
  // The fourth field of an event is the button, and 1 is the right one.
  Send({kClick, 10, 10, 1});
  EXPECT_TRUE(menus.empty());  // nothing drawn yet

  Script({{kDown, 0, 0}, {kClick, 0, 0}, {kMove, 30, 0, kNone}, {kClick, 30, 20, 1}});
  ASSERT_EQ(menus.size(), 1u);
  EXPECT_EQ(menus[0], (qixPoint{30, 20}));
  EXPECT_TRUE(tool.IsFreehandMenu());
  // Marks the menu as built the way its owner would, so that the next right click shows whether
  // the tool keeps or drops the mark.
  tool.SetMenuBuilt();
  Send({kClick, 30, 20, 1});
  EXPECT_TRUE(tool.IsMenuBuilt());  // same kind: kept

  // Cancelling discards the shape without storing it and, as the tool is not sticky, also returns
  // to the pointer tool.
  tool.OnMenuItem("canceldrawing");
  EXPECT_EQ(manager->GetCurrentState(), nullptr);
  EXPECT_EQ(manager->GetCurrentToolId(), qixvToolPointerId);

  // The reference taken from the first Draw is used again after this call, so selecting the kind
  // anew must keep the same tool object. Going from freehand to circle changes the menu's
  // contents, hence the built mark has to be gone after the next right click.
  Draw("circle");
  Script({{kDown, 0, 0}, {kClick, 0, 0}, {kClick, 5, 5, 1}});
  EXPECT_FALSE(tool.IsFreehandMenu());
  EXPECT_FALSE(tool.IsMenuBuilt());
  EXPECT_TRUE(document.states.empty());
}

TEST_F(DrawingToolTest, ADragDuringClickDrawingAddsVerticesWithoutFinishing)
{
  Draw("freehandline");
  // Two clicked points and two drag points add up to the four vertices expected. A drag end
  // finishes a shape that was begun by dragging, as in the circle test, but this one was begun by
  // a click and must stay open.
  Script({{kDown, 0, 0}, {kClick, 0, 0}, {kMove, 20, 0, kNone}, {kClick, 20, 0}, {kDown, 20, 0},
          {kDragStart, 20, 0}, {kDrag, 30, 0}, {kDrag, 40, 0}, {kDragEnd, 40, 0}, {kUp, 40, 0}});
  EXPECT_TRUE(document.states.empty());
  ASSERT_NE(Drawing(), nullptr);
  EXPECT_TRUE(Drawing()->IsDrawing());
  EXPECT_EQ(Vertices(Drawing()).size(), 4u);

  // The menu closing after a drag-begun freehand goes on click by click.
  Draw("freehand");
  // The script stops without a drag end, as if a menu had opened while the button was held. The
  // line left unfinished above must not be stored when this shape replaces it, or the count of one
  // further down would fail.
  Script({{kDown, 0, 0}, {kDragStart, 0, 0}, {kDrag, 10, 0}, {kDrag, 20, 0}});
  EXPECT_FALSE(Drawing()->IsPointByPoint());
  dynamic_cast<qixvToolAnnotation*>(manager->GetCurrentTool())->OnMenuClosed();
  // The release right after the menu closes must not end the shape. The move and click then extend
  // it, and the double click stores it with (20, 30) as its last vertex.
  Script({{kUp, 20, 0}, {kMove, 20, 30, kNone}, {kClick, 20, 30}, {kDouble, 20, 30}});
  ASSERT_EQ(document.states.size(), 1u);
  EXPECT_EQ(Vertices(Stored(0)).back(), (qixPointF{20, 30}));
}

TEST_F(DrawingToolTest, StickyPinsLeaveExactlyOneFollowerAfterEachClick)
{
  for (const bool sticky : {true, false}) {
    SCOPED_TRACE(sticky ? "sticky" : "once");
    document.states.clear();
    qixvToolAnnotation& tool = Draw("pin", sticky);
    // Each added pin asks the tool to go on with another. The call is made in both passes, so the
    // tool itself has to decide from sticky whether a new follower appears.
    document.afterAdd = [&] { tool.RepeatIconPlacement(document.states.back().get()); };
    ASSERT_NE(Drawing(), nullptr);  // a pin follows the pointer at once
    const qixPointF points[] = {{10, 10}, {200, 50}, {30, 300}};
    for (const qixPointF& p : points) {
      Script({{kMove, p.x, p.y, kNone}, {kDown, p.x, p.y}, {kClick, p.x, p.y}});
    }
    // The callback refers to names local to this pass and must be removed before they go out of
    // scope.
    document.afterAdd = nullptr;
    // Without sticky the first click places the pin and returns to the pointer tool, so the other
    // two clicks must add nothing.
    const std::size_t placed = sticky ? 3u : 1u;
    ASSERT_EQ(document.states.size(), placed);
    for (std::size_t i = 0; i < placed; ++i)
      EXPECT_EQ(dynamic_cast<const qixBitmapAnnotation*>(Stored(i))->GetPosition(), points[i]);
    if (sticky) {
      ASSERT_NE(Drawing(), nullptr);
      Send({kMove, 77, 88, kNone});
      const auto* follower = dynamic_cast<const qixBitmapAnnotation*>(Drawing());
      ASSERT_NE(follower, nullptr);
      EXPECT_EQ(follower->GetPosition(), (qixPointF{77, 88}));  // under the pointer
      EXPECT_EQ(manager->GetCurrentToolId(), qixvToolAnnotationId);
    } else {
      EXPECT_EQ(manager->GetCurrentToolId(), qixvToolPointerId);
      EXPECT_EQ(manager->GetCurrentState(), nullptr);
    }
    // Leaves the sticky tool, which still has a follower, so that the next pass starts from the
    // pointer tool.
    manager->SetTool(qixvToolPointerId, nullptr, true);
  }
}

TEST_F(DrawingToolTest, SwitchingToPanDropsAHalfDrawnShapeAndUnknownKindsDrawNothing)
{
  Draw("rectangle");
  // One corner is fixed and the other still follows the pointer, so the rectangle is in progress
  // when the tool is switched.
  Script({{kDown, 0, 0}, {kClick, 0, 0}, {kMove, 50, 50, kNone}});
  ASSERT_NE(Drawing(), nullptr);
  manager->SetTool(qixvToolPanId, nullptr, true);
  EXPECT_EQ(manager->GetCurrentToolId(), qixvToolPanId);
  EXPECT_EQ(manager->GetCurrentState(), nullptr);
  EXPECT_TRUE(document.states.empty());

  Draw("hexagon");
  // Tries both ways of starting a shape, by click and by drag, since either could create a state
  // for a kind the tool doesn't know.
  Script({{kDown, 0, 0}, {kClick, 0, 0}, {kDragStart, 0, 0}, {kDragEnd, 9, 9}});
  EXPECT_EQ(manager->GetCurrentState(), nullptr);
  EXPECT_TRUE(document.states.empty());
}

}  // namespace
