// The view's own tools over a document double: the joystick pan, the
// counter and the two-finger gestures every tool shares.
#include "MouseToolTestSupport.h"

#include "annotations/qixBitmapAnnotation.h"
#include "viewer/annotationtools/qixvToolCounter.h"
#include "viewer/annotationtools/qixvToolPan.h"
#include "viewer/annotationtools/qixvTouchGestures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <memory>

namespace {

using tooltest::ViewToolTest;

// Sends scripted pointer events, key codes and finger steps to tools that a real tool manager has
// made, then reads the outcome from the document double, the navigator or the settings. The
// fixture starts each test on an 800 by 600 view at scale 4 with the image unturned, and the
// expected numbers build on that. Pan and counter tests first switch the manager to their tool,
// while gesture tests use whichever tool is current. Zooming by gesture takes frames to finish, so
// those tests run the navigator before they read the scale; pan velocity and rotation are read at
// once.
constexpr std::int32_t kEscape = 81;

class MouseToolTest : public ViewToolTest {
 protected:
  // The anchor is the pane point from which PanTowards measures its offset. SetTool has to run
  // first, because the cast is dereferenced unchecked and fits only while the pan tool is current.
  qixvToolPan& StartPan(const qixPoint& anchor)
  {
    manager->SetTool(qixvToolPanId, new qixvToolPanConstructParams(anchor), true);
    return *dynamic_cast<qixvToolPan*>(manager->GetCurrentTool());
  }

  qixvToolCounter& StartCounting()
  {
    manager->SetTool(qixvToolCounterId, nullptr, true);
    return *dynamic_cast<qixvToolCounter*>(manager->GetCurrentTool());
  }

  // Sends only the click event, with no press or release around it, so a mark that appears comes
  // from the click alone.
  void Click(const qixPointF& imagePoint, std::int32_t button)
  {
    Send({qixvMouseClick, imagePoint.x, imagePoint.y, button});
  }

  // Runs the navigator until its motion has ended.
  void Settle()
  {
    // The count is fixed and nothing asks whether the motion is over, so a zoom that took more
    // than 60 frames would be read halfway.
    for (int i = 0; i < 60; ++i) document.navigator.Tick(false);
  }
};

// --- Pan --------------------------------------------------------------------

TEST(PanVelocityTest, OffsetOverFiveRoundedThenTurnedByTheViewAngle)
{
  struct Case {
    qixPoint offset;
    float angle;
    bool invert;
    qixPointF velocity;
  };
  // Each axis is divided by five and rounded to the nearest whole number: 2 gives 0.4 and so 0, 3
  // gives 0.6 and so 1, and -8 gives -1.6 and so -2. Only then is the result turned, so (10, 0)
  // becomes (2, 0) and at 90 degrees (0, 2).
  const Case cases[] = {
      {{2, -2}, 0.0f, false, {0, 0}},      // within two pixels: still
      {{3, -3}, 0.0f, false, {1, -1}},     // three pixels: one per frame
      {{12, -8}, 0.0f, false, {2, -2}},    // 2.4 and -1.6
      {{10, 0}, 0.0f, true, {-2, 0}},      // inverted joystick
      {{10, 0}, 90.0f, false, {0, 2}},     // the view's x axis points down the image
      {{10, 0}, 90.0f, true, {0, -2}},
  };
  for (const Case& c : cases) {
    const qixPointF v = qixvToolPan::Velocity(c.offset, c.angle, c.invert);
    EXPECT_NEAR(v.x, c.velocity.x, 1e-5) << c.offset.x << "," << c.offset.y << " at " << c.angle;
    EXPECT_NEAR(v.y, c.velocity.y, 1e-5) << c.offset.x << "," << c.offset.y << " at " << c.angle;
  }
}

TEST_F(MouseToolTest, PanFollowsThePointerAndStopsWhenItEnds)
{
  qixvToolPan& pan = StartPan({400, 300});
  EXPECT_EQ(pan.GetAnchor(), (qixPoint{400, 300}));
  EXPECT_EQ(pan.GetCursor(), 2);

  // The offset from the anchor is (25, -10), a fifth of which is (5, -2).
  pan.PanTowards({425, 290});
  EXPECT_EQ(document.navigator.GetPanVelocity(), (qixPointF{5, -2}));

  // The end of the middle drag goes back to the pointer tool and leaves no
  // motion behind.
  manager->HandleMouseEvent(&document, qixvMouseDragEnd, {425, 290}, {0, 0}, 2, 0);
  EXPECT_EQ(manager->GetCurrentToolId(), qixvToolPointerId);
  EXPECT_EQ(document.navigator.GetPanVelocity(), (qixPointF{0, 0}));
  EXPECT_FALSE(document.navigator.IsMoving());
}

TEST_F(MouseToolTest, PanReadsTheInvertSettingAndRespectsALockedView)
{
  // Setting 17 inverts the joystick, so the offset (10, 0) below gives (-2, 0) instead of (2, 0).
  settings.SetSetting(17, qixVariant(true));
  qixvToolPan& pan = StartPan({100, 100});
  pan.PanTowards({110, 100});
  EXPECT_EQ(document.navigator.GetPanVelocity(), (qixPointF{-2, 0}));

  // The earlier pan is stopped before the view is locked, so the last check concerns the new call
  // alone. Unlocked, the offset (50, 50) would have given (-10, -10).
  document.navigator.Stop(false);
  document.navigator.SetLocked(true);
  pan.PanTowards({150, 150});
  EXPECT_EQ(document.navigator.GetPanVelocity(), (qixPointF{0, 0}));
}

// --- Counter -----------------------------------------------------------------

TEST_F(MouseToolTest, ButtonsPlaceMarksOfTheirClassesAtOnce)
{
  StartCounting();
  EXPECT_TRUE(settings.GetSetting(72).GetBool());

  Click({10, 20}, 0);
  Click({30, 40}, 1);
  Click({50, 60}, 2);  // middle: nothing

  // Stops the test on a wrong count, since the loop below indexes both entries.
  ASSERT_EQ(document.states.size(), 2u);
  const char* const icons[] = {"redcount2", "bluecount2"};
  const qixPointF points[] = {{10, 20}, {30, 40}};
  for (std::size_t i = 0; i < 2; ++i) {
    const auto* mark = dynamic_cast<const qixCountAnnotation*>(document.states[i]->GetAnnotation());
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(mark->GetIconName(), icons[i]);
    EXPECT_EQ(mark->GetPosition(), points[i]);
    // The mark takes the scale of the view at the moment of the click, which is the fixture's 4.
    EXPECT_EQ(document.states[i]->GetScale(), 4.0f);
    EXPECT_TRUE(document.added[i].detailsFlag);
    EXPECT_FALSE(document.added[i].offerDetails);  // count marks never open the details
  }
  // Marks go straight to the document and leave no placement pending, and the counter stays
  // current for the next click.
  EXPECT_EQ(manager->GetCurrentState(), nullptr);
  EXPECT_EQ(manager->GetCurrentToolId(), qixvToolCounterId);
}

TEST_F(MouseToolTest, EscapeEndsCountingOnReleaseOnly)
{
  qixvToolCounter& counter = StartCounting();
  int ended = 0;
  counter.endCounting = [&ended] { ++ended; };

  // Action 1 is the press and 2 the release. The press is reported as handled but changes nothing.
  EXPECT_TRUE(counter.OnKey(1, kEscape, 0));
  EXPECT_EQ(manager->GetCurrentToolId(), qixvToolCounterId);
  EXPECT_EQ(ended, 0);

  EXPECT_TRUE(counter.OnKey(2, kEscape, 0));
  EXPECT_EQ(manager->GetCurrentToolId(), qixvToolPointerId);
  EXPECT_EQ(ended, 1);
  // Read after the manager has gone back to the pointer tool, so the counter object must outlive
  // the switch.
  EXPECT_FALSE(counter.counting);
}

TEST_F(MouseToolTest, SwitchingAwayEndsCountingAndWithoutADocumentNothingIsPlaced)
{
  qixvToolCounter& counter = StartCounting();
  int ended = 0;
  counter.endCounting = [&ended] { ++ended; };
  manager->SetTool(qixvToolPanId, new qixvToolPanConstructParams({0, 0}), true);
  EXPECT_EQ(ended, 1);

  manager->OnActiveDocumentRemoved();
  // The counter is no longer the current tool here and is called directly; with no active document
  // it must refuse and add nothing.
  EXPECT_FALSE(counter.PlaceCount({1, 1}, 0));
  EXPECT_TRUE(document.states.empty());
}

// --- Gestures ------------------------------------------------------------------

TEST_F(MouseToolTest, PinchZoomsByTheRatioOfFingerDistances)
{
  struct Case {
    const char* what;
    float startScale;
    std::uint32_t firstDistance;
    bool firstBegins;
    std::uint32_t secondDistance;
    float expectedScale;
  };
  // Scale is image pixels per view pixel: spreading the fingers zooms in.
  const Case cases[] = {
      {"spread 150 to 200", 4.0f, 150, true, 200, 3.0f},
      {"pinch 200 to 100", 4.0f, 200, true, 100, 8.0f},
      {"no begin flag: starts at the current scale", 2.0f, 200, false, 100, 4.0f},
      {"distance 0 ignored", 4.0f, 150, true, 0, 4.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    document.navigator.SetPosition({0.0f, 0.0f}, c.startScale, 0.0f, 0.0f, false);
    qixvTool* tool = manager->GetCurrentTool();
    // All rows share one tool. Ending the gesture keeps the row without a begin flag from carrying
    // on with the distance and scale of the row before.
    tool->OnGestureEnd();
    tool->OnGestureZoom({400, 300}, c.firstDistance, c.firstBegins);
    tool->OnGestureZoom({420, 310}, c.secondDistance, false);
    Settle();
    EXPECT_NEAR(document.navigator.GetPosition().scale, c.expectedScale, c.expectedScale * 0.01f);
  }
}

TEST_F(MouseToolTest, RotationKeepsTheImageUnderTheFingers)
{
  struct Case {
    float startAngle;
    float degrees;
    float expectedAngle;
  };
  // The angle stays within one turn: 350 + 20 = 370 becomes 10, and 10 - 30 = -20 becomes 340.
  const Case cases[] = {{0.0f, 30.0f, 30.0f}, {350.0f, 20.0f, 10.0f}, {10.0f, -30.0f, 340.0f}};
  // Away from the view's centre at (400, 300), so turning about the centre alone would shift the
  // image under the fingers and fail the check.
  const qixPoint fingers{600, 150};
  for (const Case& c : cases) {
    document.navigator.SetPosition({100.0f, -50.0f}, 2.0f, c.startAngle, 0.0f, false);
    const qixPointF before = qixvToolManager::PanePointToImage(document.navigator, fingers);
    manager->GetCurrentTool()->OnGestureRotate(fingers, c.degrees);
    EXPECT_NEAR(document.navigator.GetPosition().angle, c.expectedAngle, 1e-3) << c.startAngle << "+" << c.degrees;
    const qixPointF after = qixvToolManager::PanePointToImage(document.navigator, fingers);
    EXPECT_NEAR(after.x, before.x, 0.05);
    EXPECT_NEAR(after.y, before.y, 0.05);
  }
}

}  // namespace

namespace {

TEST_F(MouseToolTest, FingerStepsBecomeZoomAndRotateGestures)
{
  qixvTouchGestures touch;
  qixvTool& tool = *manager->GetCurrentTool();
  touch.OnFingerDown();
  touch.OnGesture(tool, {400, 300}, 1, 0.5, 0.5, 800);  // one finger: nothing
  EXPECT_EQ(touch.GetDistance(), 0u);
  touch.OnGesture(tool, {400, 300}, 2, 0.0, 0.0, 800);  // begins at 200 pixels
  EXPECT_EQ(touch.GetDistance(), 200u);
  // The spread of 0.25 is a share of the last argument: 0.25 x 800 = 200 pixels on top of the 200
  // at the start. The scale then goes from 4 to 4 x 200 / 400 = 2.
  touch.OnGesture(tool, {400, 300}, 2, 0.0, 0.25, 800);  // spread to 400: twice in
  EXPECT_EQ(touch.GetDistance(), 400u);
  Settle();
  EXPECT_NEAR(document.navigator.GetPosition().scale, 2.0f, 0.02f);

  // The step arrives in radians with clockwise negative, while the view's angle is in degrees and
  // grows clockwise, so -pi/6 must come out as +30.
  touch.OnGesture(tool, {400, 300}, 2, -std::numbers::pi / 6, 0.0, 800);  // fingers turn clockwise 30 degrees
  EXPECT_NEAR(document.navigator.GetPosition().angle, 30.0f, 1e-3);
  touch.OnFingerUp(tool);
}

}  // namespace
