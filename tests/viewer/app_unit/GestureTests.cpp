/*
 * Feeds made-up touch events to the gesture handler and compares the calls a recording view
 * receives. With an image in the view, a two-finger move becomes a zoom or a rotation at the
 * fingers' point; without one, it scrolls the browser if it lies inside it. The handler remembers
 * the last point and the pinch distance between events, so the order of the moves matters.
 */
#include "viewer/app/qixvGesture.h"

#include "tests/viewer/app_unit/WindowTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <numbers>

namespace win = platform::window;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

win::Event Touch(win::EventType type)
{
  win::Event e;
  e.type = type;
  return e;
}

// Rotation is in radians and pinch is a relative change, both since the last event; zero means
// none.
win::Event Move(int x, int y, double rotation = 0, double pinch = 0)
{
  win::Event e;
  e.type = win::EventType::Gesture;
  e.x = x;
  e.y = y;
  e.fingers = 2;
  e.rotation = rotation;
  e.pinch = pinch;
  return e;
}

TEST(Gestures, BeginAndEndAreNotSwallowed)
{
  qixvGestureHandler handler;
  qixvtest::RecordingView view;
  EXPECT_FALSE(handler.Handle(Touch(win::EventType::GestureBegin), view));
  EXPECT_FALSE(handler.Handle(Touch(win::EventType::GestureEnd), view));
  EXPECT_FALSE(handler.Handle(Touch(win::EventType::KeyDown), view));
  EXPECT_THAT(view.calls, IsEmpty());
}

TEST(Gestures, ZoomAndRotateDeltas)
{
  qixvGestureHandler handler;
  qixvtest::RecordingView view;
  EXPECT_TRUE(handler.Handle(Move(100, 50), view));
  EXPECT_TRUE(handler.Handle(Move(100, 50, 0, 0.25), view));
  EXPECT_TRUE(handler.Handle(Move(100, 50, std::numbers::pi / 2), view));
  EXPECT_TRUE(handler.Handle(Move(100, 50, 0.000001), view));  // below the threshold: dropped
  // The distance starts at 1000, and a pinch of 0.25 makes it 1250. The last number is 1 only on a
  // gesture's first zoom.
  EXPECT_THAT(view.Take(), ElementsAre("OnGestureZoom 100 50 1000 1", "OnGestureZoom 100 50 1250 0",
                                       "OnGestureRotate 100 50 90.0"));
  // A new touch begins a new gesture at the nominal distance.
  handler.Handle(Touch(win::EventType::GestureEnd), view);
  handler.Handle(Move(10, 10, 0, -0.5), view);
  // 500 is half of 1000, not of the 1250 reached before.
  EXPECT_THAT(view.Take(), ElementsAre("OnGestureZoom 10 10 500 1"));
  // Without an image the tool hears nothing.
  view.image = false;
  handler.Handle(Move(10, 10, 1.0, 0.1), view);
  EXPECT_THAT(view.Take(), IsEmpty());
}

TEST(Gestures, PanScrollsTheBrowserOnly)
{
  qixvGestureHandler handler;
  qixvtest::RecordingView view;
  view.image = false;
  handler.Handle(Move(100, 100), view);
  handler.Handle(Move(110, 95), view);  // no browser: only the remembered point moves
  view.browser = {0, 0, 500, 500};
  handler.Handle(Move(120, 90), view);
  handler.Handle(Move(120, 90), view);  // no movement
  // From (110, 95) to (120, 90) is +10, -5, and the content scrolls the opposite way.
  EXPECT_THAT(view.Take(), ElementsAre("ScrollBrowserContent -10 5"));
  handler.Handle(Move(600, 90), view);  // outside the browser
  EXPECT_THAT(view.Take(), IsEmpty());
}

}  // namespace
