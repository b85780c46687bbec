// The 3D mouse on a navigator double: motion, rest and button events as
// the navigator's rates and glides, and the inert device without its
// library or daemon.
#include "viewer/app/qixvSpaceNavigator.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <string>
#include <vector>

namespace {

// Stands in for the view and records what the 3D mouse asks of it: each accepted call as a line of
// text, and the latest rates as numbers. The tests make events with Motion and Button and give
// them either straight to Apply or to a device that polls them from a queue. Comparing the
// recorded calls shows their order and also that nothing else was called.
class Navigator final : public qixvNavigatorTarget {
 public:
  double angle = 0;
  bool mirrored = false;
  bool locked = false;
  std::vector<std::string> calls;

  double GetAngle() const override { return angle; }
  bool IsMirrored() const override { return mirrored; }
  bool IsLocked() const override { return locked; }
  void SetInertia(bool on) override { Add("Inertia %d", on ? 1 : 0); }
  float pan[2] = {}, scale = 0, rotation = 0, elevation = 0;
  // Rates are recorded with their decay, which is always 0 here.
  void SetPanRate(float x, float y, float decay) override
  {
    // The numbers are kept apart from the text so that they can be compared with a tolerance.
    pan[0] = x, pan[1] = y;
    Add("Pan %.0f", decay);
  }
  void SetScaleRate(float s, float decay) override
  {
    scale = s;
    Add("Scale %.0f", decay);
  }
  void SetRotationRate(float r, float decay) override
  {
    // Rotation and elevation are dropped without a record while locked; pan and scale have no such
    // check.
    if (locked) return;
    rotation = r;
    Add("Rotation %.0f", decay);
  }
  void SetElevationRate(float r, float decay) override
  {
    if (locked) return;
    elevation = r;
    Add("Elevation %.0f", decay);
  }
  void Stop(bool notify) override { Add("Stop %d", notify ? 1 : 0); }
  // A value that is easy to recognise: it comes back as 8.0 in the recorded MoveTo.
  float GetFitScale() const override { return 8.0f; }
  void MoveTo(float x, float y, float scale, float elevation, int frames) override
  {
    Add("MoveTo %.0f %.0f %.1f %.0f %d", x, y, scale, elevation, frames);
  }

 private:
  template <class... A>
  void Add(const char* format, A... args)
  {
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, format, args...);
    calls.emplace_back(buffer);
  }
};

qixvSpaceEvent Motion(int tx, int ty, int tz, int rx, int ry, int rz)
{
  qixvSpaceEvent e;
  e.type = qixvSpaceEvent::kMotion;
  e.tx = tx, e.ty = ty, e.tz = tz, e.rx = rx, e.ry = ry, e.rz = rz;
  return e;
}

qixvSpaceEvent Button(int button, bool pressed)
{
  qixvSpaceEvent e;
  e.type = qixvSpaceEvent::kButton;
  e.button = button;
  e.pressed = pressed;
  return e;
}

TEST(SpaceNavigator, MotionBecomesTheNavigatorsRates)
{
  struct Case {
    const char* name;
    qixvSpaceEvent event;
    double angle;
    bool mirrored;
    float panX, panY, scale, rotation, elevation;
  };
  // Each row moves one axis, or two that don't affect each other. TX 100 pans by 100, by -100 in a
  // mirrored view, and along y at 90 degrees. TY 10 gives -15, so its sign turns and it counts one
  // and a half times. TZ 75 scales by 0.97 and -75 by the inverse, so equal pushes out and in
  // cancel out. RZ 50 turns by 1, and by -1 when mirrored; RX 50 tilts by -1.
  const Case cases[] = {
      {"TX at 0", Motion(100, 0, 0, 0, 0, 0), 0, false, 100, 0, 1, 0, 0},
      {"TX mirrored", Motion(100, 0, 0, 0, 0, 0), 0, true, -100, 0, 1, 0, 0},
      {"TX at 90", Motion(100, 0, 0, 0, 0, 0), 90, false, 0, 100, 1, 0, 0},
      {"TY", Motion(0, 10, 0, 0, 0, 0), 0, false, 0, -15, 1, 0, 0},
      {"TZ out", Motion(0, 0, 75, 0, 0, 0), 0, false, 0, 0, 0.97f, 0, 0},
      {"TZ in", Motion(0, 0, -75, 0, 0, 0), 0, false, 0, 0, 1 / 0.97f, 0, 0},
      {"RZ and RX", Motion(0, 0, 0, 50, 0, 50), 0, false, 0, 0, 1, 1, -1},
      {"RZ mirrored", Motion(0, 0, 0, 0, 0, 50), 0, true, 0, 0, 1, -1, 0},
      {"RY unused", Motion(0, 0, 0, 0, 50, 0), 0, false, 0, 0, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Navigator n;
    n.angle = c.angle;
    n.mirrored = c.mirrored;
    qixvSpaceNavigator::Apply(c.event, &n);
    // A motion sets inertia and all four rates, also those of resting axes. This way a rate from
    // an earlier event can't linger after its axis has come to rest.
    ASSERT_EQ(n.calls.size(), 5u);
    EXPECT_EQ(n.calls[0], "Inertia 0");
    EXPECT_NEAR(n.pan[0], c.panX, 1e-4);
    EXPECT_NEAR(n.pan[1], c.panY, 1e-4);
    EXPECT_NEAR(n.scale, c.scale, 1e-6);
    EXPECT_NEAR(n.rotation, c.rotation, 1e-6);
    EXPECT_NEAR(n.elevation, c.elevation, 1e-6);
  }
}

TEST(SpaceNavigator, RestAndButtons)
{
  struct Case {
    const char* name;
    qixvSpaceEvent event;
    std::vector<std::string> calls;
  };
  // A motion with all axes at zero is the rest event and leads to one Stop, not to zero rates.
  // Button 31 acts on the press only, and its target scale of 8.0 is what GetFitScale returned.
  const Case cases[] = {
      {"rest", Motion(0, 0, 0, 0, 0, 0), {"Stop 1"}},
      {"button 31", Button(31, true), {"MoveTo 0 0 8.0 0 30"}},
      {"button 31 released", Button(31, false), {}},
      {"button 1", Button(1, true), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Navigator n;
    qixvSpaceNavigator::Apply(c.event, &n);
    EXPECT_EQ(n.calls, c.calls);
  }
}

TEST(SpaceNavigator, ALockedNavigatorKeepsItsRates)
{
  Navigator n;
  n.locked = true;
  // All the rates would differ from rest here. The double records pan and scale even when locked,
  // so their absence shows that Apply itself leaves them out.
  qixvSpaceNavigator::Apply(Motion(100, 10, 75, 50, 0, 50), &n);
  EXPECT_THAT(n.calls, testing::ElementsAre("Inertia 0"));
}

// Events queued by the test; Open answers as told.
class Library final : public qixvSpaceLibrary {
 public:
  explicit Library(bool answers) : m_answers(answers) {}
  // Borrowed from the test, which must set it before the first Next and keep the queue alive as
  // long as the device.
  std::deque<qixvSpaceEvent>* events = nullptr;
  bool Open() override { return m_answers; }
  bool Next(qixvSpaceEvent& e) override
  {
    // An empty queue ends the polling; otherwise the oldest event is taken out, so events come in
    // the order they were queued.
    if (events->empty()) return false;
    e = events->front();
    events->pop_front();
    return true;
  }
  void Close() override {}

 private:
  bool m_answers;
};

TEST(SpaceNavigator, PollsTheDevicesEventsWhenTheDaemonAnswers)
{
  std::deque<qixvSpaceEvent> events{Motion(100, 0, 0, 0, 0, 0), Motion(0, 0, 0, 0, 0, 0)};
  auto library = std::make_unique<Library>(true);
  // Set before the library is moved into the device, since the test has no pointer to it
  // afterwards.
  library->events = &events;
  qixvSpaceNavigator device(std::move(library));
  device.Open(1);
  Navigator n;
  // One Poll takes both events: the last call recorded is the Stop of the rest event, and the next
  // Poll finds nothing.
  EXPECT_TRUE(device.Poll(&n));
  EXPECT_EQ(n.calls.back(), "Stop 1");
  EXPECT_FALSE(device.Poll(&n));
  // Without a navigator the events are consumed.
  events.push_back(Button(31, true));
  // The result is still true without a navigator, as it tells that events were taken. Leaving them
  // queued would move a later navigator by old input.
  EXPECT_TRUE(device.Poll(nullptr));
  EXPECT_TRUE(events.empty());
}

TEST(SpaceNavigator, WithoutItsDaemonTheDeviceIsInert)
{
  std::deque<qixvSpaceEvent> events{Motion(100, 0, 0, 0, 0, 0)};
  auto library = std::make_unique<Library>(false);
  library->events = &events;
  qixvSpaceNavigator device(std::move(library));
  device.Open(1);
  Navigator n;
  EXPECT_FALSE(device.IsOpen());
  // A motion is waiting in the queue, yet Poll returns false and records nothing: a device that is
  // not open does not pass events on.
  EXPECT_FALSE(device.Poll(&n));
  platform::window::Event key;
  key.type = platform::window::EventType::KeyDown;
  EXPECT_FALSE(device.HandleMessage(key, &n));
  EXPECT_TRUE(n.calls.empty());
}

TEST(SpaceNavigator, TheSystemsLibraryLoadsOrIsAbsentQuietly)
{
  // With libspnav installed and no spacenavd running, the device stays
  // inert; without the library it is inert as well.
  qixvSpaceNavigator device;
  device.Open(1);
  Navigator n;
  // The outcome of Open depends on the machine, so the poll is checked only for a closed device.
  // An ordinary key press must be left alone in either case.
  if (!device.IsOpen()) {
    EXPECT_FALSE(device.Poll(&n));
  }
  platform::window::Event key;
  key.type = platform::window::EventType::KeyDown;
  EXPECT_FALSE(device.HandleMessage(key, &n));
}

}  // namespace
