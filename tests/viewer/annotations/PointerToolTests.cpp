// The pointer tool's mouse: pan drags, the right-drag zoom rectangle, double
// click zoom, stepped and continuous wheel zoom, synchronisation points,
// the middle button and the state that follows the pointer.
#include "MouseToolTestSupport.h"

#include "annotations/qixCircleAnnotation.h"
#include "viewer/annotationtools/qixvToolPan.h"
#include "viewer/annotationtools/qixvToolPointer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using namespace tooltest::pointerkinds;

// Drives the pointer tool through the tool manager with scripted mouse and wheel events, then
// reads the result from the tool, the navigator and the document. Pane events carry pane pixels,
// which ImageAt turns into image coordinates through the view of that moment, so a point to
// compare with is taken before an event that moves the view. Zooms run on after the event that
// starts them, so the tests call Settle before they read a final position. The fixture replaces
// the context menu callback with one that records where a menu would open.
class PointerToolTest : public tooltest::ViewToolTest {
 protected:
  PointerToolTest() : ViewToolTest(1.0f)
  {
    pointer = dynamic_cast<qixvToolPointer*>(manager->GetTool(qixvToolPointerId));
    pointer->openContextMenu = [this](const qixPoint& p, const qixPointF&) { menus.push_back(p); };
  }

  // Sends a whole drag in the order a real one has: press, drag start, a move to the half-way
  // point, a move to the end, drag end, release. The half-way point uses integer division, so from
  // 100 to 113 it lies at 106. Buttons are 0 for left, 1 for right and 2 for middle.
  void Drag(const qixPoint& from, const qixPoint& to, std::int32_t button)
  {
    SendPane(kDown, from, button);
    SendPane(kDragStart, from, button);
    SendPane(kDrag, {(from.x + to.x) / 2, (from.y + to.y) / 2}, button);
    SendPane(kDrag, to, button);
    SendPane(kDragEnd, to, button);
    SendPane(kUp, to, button);
  }

  // Runs the navigator for 80 ticks, enough for the zooms here to come to rest within the
  // tolerances of the checks that follow.
  void Settle()
  {
    for (int i = 0; i < 80; ++i) document.navigator.Tick(false);
  }

  qixvToolPointer* pointer = nullptr;
  std::vector<qixPoint> menus;
};

TEST_F(PointerToolTest, RightDragsOfTwelvePixelsOpenTheMenuAndLongerOnesZoom)
{
  // The two lengths lie on either side of the limit: 12 pixels still count as a click and open the
  // menu, 13 make a zoom rectangle. Each run must do one and not the other.
  for (const int length : {12, 13}) {
    SCOPED_TRACE(length);
    menus.clear();
    document.navigator.SetPosition({0.0f, 0.0f}, 1.0f, 0.0f, 0.0f, false);
    Drag({100, 100}, {100 + length, 100}, 1);
    EXPECT_EQ(menus.size(), length == 12 ? 1u : 0u);
    // Read without Settle, because the zoom must still be under way here; after settling, both
    // lengths would look the same.
    EXPECT_EQ(document.navigator.IsMoving(), length == 13);
  }
}

TEST_F(PointerToolTest, TheZoomRectangleFollowsARotatedViewAndFades)
{
  document.navigator.SetPosition({1000.0f, -500.0f}, 2.0f, 30.0f, 0.0f, false);
  const qixPoint from{300, 200};
  const qixPoint to{500, 300};
  // Worked out before the drag, since its end moves the view and ImageAt would then give other
  // image points for the same pixels. The list goes round the rectangle from the corner where the
  // drag starts.
  const std::vector<qixPointF> expected = {ImageAt(from), ImageAt({500, 200}), ImageAt(to), ImageAt({300, 300})};
  const qixPointF middle = ImageAt({400, 250});
  SendPane(kDown, from, 1);
  SendPane(kDragStart, from, 1);
  SendPane(kDrag, to, 1);
  std::vector<qixPointF> corners;
  EXPECT_EQ(pointer->GetZoomRectangle(corners), 1.0f);
  ASSERT_EQ(corners.size(), 4u);
  // The tool may list the corners in either direction, as long as it begins at the drag's start.
  // If corner 1 is not the expected one, the index (4 - i) % 4 reads the list as 0, 3, 2, 1.
  const bool direct = std::hypot(corners[1].x - expected[1].x, corners[1].y - expected[1].y) < 2.0f;
  for (std::size_t i = 0; i < 4; ++i) {
    const qixPointF& e = expected[direct ? i : (4 - i) % 4];
    EXPECT_NEAR(corners[i].x, e.x, 2.0) << i;
    EXPECT_NEAR(corners[i].y, e.y, 2.0) << i;
  }
  SendPane(kDragEnd, to, 1);
  // The width decides the final scale: 2 * 200 / 800 = 0.5, while the height would need only 2 *
  // 100 / 600 = 0.33. The larger scale keeps the whole rectangle in view.
  Settle();
  // 200 x 100 pane pixels at scale 2 fill the 800 x 600 view at scale 0.5.
  EXPECT_NEAR(document.navigator.GetPosition().scale, 0.5f, 0.01f);
  EXPECT_NEAR(document.navigator.GetPosition().x, middle.x, 2.0);
  EXPECT_NEAR(document.navigator.GetPosition().y, middle.y, 2.0);

  float alpha = 1.0f;
  // Nothing ticks or waits between the calls, so asking for the rectangle 33 times must be enough
  // to bring its alpha to exactly 0.
  for (int frame = 0; frame < 33; ++frame) {
    corners.clear();
    alpha = pointer->GetZoomRectangle(corners);
  }
  EXPECT_EQ(alpha, 0.0f);
}

TEST_F(PointerToolTest, LeftDragKeepsTheGrabbedPointUnderThePointerButNotAfterADoubleClick)
{
  const qixPointF grabbed = ImageAt({400, 300});
  SendPane(kDown, {400, 300});
  SendPane(kDragStart, {400, 300});
  SendPane(kDrag, {450, 320});
  EXPECT_TRUE(pointer->IsPanDragging());
  // ImageAt now goes through the panned view, so equality with the point grabbed at (400, 300)
  // means that the image moved along with the pointer.
  EXPECT_NEAR(ImageAt({450, 320}).x, grabbed.x, 0.01);
  EXPECT_NEAR(ImageAt({450, 320}).y, grabbed.y, 0.01);
  SendPane(kDragEnd, {450, 320});
  SendPane(kUp, {450, 320});
  EXPECT_FALSE(pointer->IsPanDragging());

  document.navigator.SetPosition({0.0f, 0.0f}, 4.0f, 0.0f, 0.0f, false);
  SendPane(kDown, {200, 200});
  // The double click comes between the press and the drag start, so the drag that follows must not
  // pan. Only the zoom remains, from scale 4 to 2.
  SendPane(kDouble, {200, 200});
  SendPane(kDragStart, {200, 200});
  SendPane(kDrag, {260, 200});
  EXPECT_FALSE(pointer->IsPanDragging());
  SendPane(kDragEnd, {260, 200});
  SendPane(kUp, {260, 200});
  Settle();
  EXPECT_NEAR(document.navigator.GetPosition().scale, 2.0f, 0.02f);  // two times in
}

TEST_F(PointerToolTest, SteppedWheelZoomStopsAtItsLimits)
{
  settings.SetSetting(19, qixVariant(true));
  // The fit scale is the outer limit of the zoom, so the image has to be large enough for that
  // limit to lie beyond 512, or the last case would stop early.
  document.navigator.SetImageExtent({1000000, 1000000});
  // 0.1 would be 400x, past the 320x step at 0.125. The two 320x cases are therefore stopped by
  // the last step and not by this minimum.
  document.navigator.SetMinimumScale(0.1f);
  const float fit = document.navigator.ImageFitScale();
  // A positive delta zooms in, which makes the scale smaller; magnification is 40 / scale. From
  // 60x one notch goes to the next step, 80x, and does not double to 120x. Likewise 0.13 is about
  // 308x and goes to 320x.
  struct Case {
    const char* what;
    float scale;
    std::int32_t delta;
    float expected;
  };
  // Objective 40: scale 1 shows 40x.
  const Case cases[] = {
      {"in from 40x to 80x", 1.0f, 1, 0.5f},
      {"out from 40x to 20x", 1.0f, -1, 2.0f},
      {"in from 60x to 80x", 40.0f / 60.0f, 1, 0.5f},
      {"at the minimum scale", 0.1f, 1, 0.1f},
      {"at the fit scale", fit, -1, fit},
      {"in up to 320x", 0.13f, 1, 0.125f},
      {"never past 320x", 0.125f, 1, 0.125f},
      {"out past 0.078125x", 500.0f, -1, 512.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    document.navigator.SetPosition({0.0f, 0.0f}, c.scale, 0.0f, 0.0f, false);
    manager->HandleWheel(&document, {400.0f, 300.0f}, {0.0f, 0.0f}, c.delta, 0);
    Settle();
    EXPECT_NEAR(document.navigator.GetPosition().scale, c.expected, c.expected * 0.01f);
  }
}

TEST_F(PointerToolTest, ContinuousWheelZoomAndCtrlStepsTheFocus)
{
  std::vector<int> steps;
  pointer->stepFocus = [&steps](std::int32_t step) { steps.push_back(step); };
  manager->HandleWheel(&document, {400.0f, 300.0f}, {0.0f, 0.0f}, -1, 0);
  EXPECT_FLOAT_EQ(document.navigator.GetZoomRate(), 1.03f);
  EXPECT_FLOAT_EQ(document.navigator.GetZoomDecay(), -0.008f);
  manager->HandleWheel(&document, {400.0f, 300.0f}, {0.0f, 0.0f}, -1, 0);
  // No tick runs between the two notches, so nothing has decayed and the factors multiply: 1.03 *
  // 1.03 = 1.0609.
  EXPECT_FLOAT_EQ(document.navigator.GetZoomRate(), 1.03f * 1.03f);

  // Clears the rate left by the notches above; otherwise the last check could not show that
  // notches with Ctrl leave the zoom alone.
  document.navigator.Stop(false);
  manager->HandleWheel(&document, {400.0f, 300.0f}, {0.0f, 0.0f}, 1, 1);
  manager->HandleWheel(&document, {400.0f, 300.0f}, {0.0f, 0.0f}, -1, 1);
  EXPECT_EQ(steps, (std::vector<int>{1, -1}));
  EXPECT_EQ(document.navigator.GetZoomRate(), 0.0f);
}

TEST_F(PointerToolTest, SyncPointsAreHoveredWithin35PixelsAndDragged)
{
  // The navigator keeps two points; the second lies far away.
  document.navigator.SetSyncPoint(ImageAt({400, 300}), 0);
  document.navigator.SetSyncPoint(ImageAt({700, 50}), 1);
  const struct {
    qixPoint at;
    std::int32_t hovered;
  } cases[] = {{{435, 300}, 0}, {{436, 300}, -1}, {{400, 335}, 0}, {{400, 336}, -1}};
  // The limit of 35 pixels is inclusive on both axes: 435 - 400 = 35 hovers point 0, 36 gives -1
  // for no point.
  for (const auto& c : cases) {
    SendPane(kMove, c.at, -1);
    EXPECT_EQ(pointer->GetHoveredSyncPoint(), c.hovered) << c.at.x << "," << c.at.y;
  }
  // The move comes first so that point 0 is hovered when the button goes down; the drag then takes
  // the point and does not pan.
  SendPane(kMove, {410, 300}, -1);
  Drag({410, 300}, {500, 400}, 0);
  ASSERT_EQ(document.navigator.GetSyncPoints().size(), 2u);
  // The press was 10 pixels right of the point, yet the point ends exactly under the pointer, so
  // that offset is not kept during the drag.
  EXPECT_NEAR(document.navigator.GetSyncPoints()[0].x, ImageAt({500, 400}).x, 0.01);
  EXPECT_NEAR(document.navigator.GetSyncPoints()[1].x, ImageAt({700, 50}).x, 0.01);
  EXPECT_EQ(pointer->GetHoveredSyncPoint(), -1);
  EXPECT_FALSE(pointer->IsPanDragging());
}

TEST_F(PointerToolTest, MiddleClickStartsThePanToolAtThePoint)
{
  SendPane(kClick, {250, 150}, 2);
  // Must hold before the next line, where the cast would give null for any other tool.
  ASSERT_EQ(manager->GetCurrentToolId(), qixvToolPanId);
  EXPECT_EQ(dynamic_cast<qixvToolPan*>(manager->GetCurrentTool())->GetAnchor(), (qixPoint{250, 150}));
  // The pan tool is only borrowed: the end of the middle drag brings the pointer tool back.
  SendPane(kDragEnd, {250, 150}, 2);
  EXPECT_EQ(manager->GetCurrentToolId(), qixvToolPointerId);
}

TEST_F(PointerToolTest, AFollowingStateMovesWithThePointerAndALeftClickDropsIt)
{
  qixCircleAnnotation circle(document.transform, 3);
  circle.SetCircle({0, 0}, 10);
  manager->BeginPlacement(std::make_unique<qixvState>(qixPointF{0, 0}, 1.0f, document.transform,
                                                      std::make_unique<qixCircleAnnotation>(circle)),
                          true, &document);
  Script({{kMove, 50, 60, -1}});
  EXPECT_EQ(manager->GetCurrentState()->GetAnnotation()->GetCentre(), (qixPointF{50, 60}));
  // The click ends the placement and hands the state over: the manager no longer has one, and the
  // document holds it at the place of the last move.
  Script({{kDown, 50, 60}, {kUp, 50, 60}, {kClick, 50, 60}});
  EXPECT_EQ(manager->GetCurrentState(), nullptr);
  ASSERT_EQ(document.states.size(), 1u);
  EXPECT_EQ(document.states[0]->GetAnnotation()->GetCentre(), (qixPointF{50, 60}));
}

TEST_F(PointerToolTest, TheRegionHighlightIsALilacRectangle)
{
  pointer->SetRegionHighlight({10, 20, 110, 70}, &document);
  ASSERT_NE(pointer->GetRegionHighlight(), nullptr);
  const qixAnnotation* rectangle = pointer->GetRegionHighlight()->GetAnnotation();
  EXPECT_EQ(rectangle->GetBoundingRect(), (qixRect{10, 20, 110, 70}));
  EXPECT_EQ(rectangle->GetColour().GetRed8(), 0xC1u);
  EXPECT_EQ(rectangle->GetColour().GetGreen8(), 0x80u);
  EXPECT_EQ(rectangle->GetColour().GetBlue8(), 0xFFu);
  // A null document removes the highlight whatever the rectangle is, and the annotation pointer
  // read above must not be used after this.
  pointer->SetRegionHighlight({0, 0, 1, 1}, nullptr);
  EXPECT_EQ(pointer->GetRegionHighlight(), nullptr);
}

}  // namespace
