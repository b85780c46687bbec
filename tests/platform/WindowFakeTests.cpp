/*
 * Calls the fake window system directly and compares the state it reports and the events it queues
 * with what is expected. Each test builds its own system, so ids and queued events do not carry
 * over between tests. Events stay queued until Drain polls them out, so an expected list covers
 * everything since the system was made or last drained.
 */
#include "platform/window/FakeWindow.h"

#include <gtest/gtest.h>

namespace win = platform::window;

namespace {

// Polls until the queue is empty and keeps only the event types, in order. The events are used up,
// so a second call sees only newer ones.
std::vector<win::EventType> Drain(win::FakeWindowSystem& system)
{
  std::vector<win::EventType> types;
  win::Event e;
  while (system.PollEvent(e)) types.push_back(e.type);
  return types;
}

TEST(WindowFake, WindowsStartHiddenAndQueueWhatSdlWould)
{
  win::FakeWindowSystem system;
  win::WindowOptions options;
  options.rect = {10, 20, 300, 200};
  const win::WindowId id = system.Create(options);
  ASSERT_NE(id, 0u);
  EXPECT_FALSE(system.GetState(id).shown);
  EXPECT_EQ(system.GetRect(id), (win::Rect{10, 20, 300, 200}));

  system.SetRect(id, {10, 20, 400, 200});  // size only
  system.SetRect(id, {50, 20, 400, 200});  // position only
  system.SetRect(id, {50, 20, 400, 200});  // nothing
  system.Maximize(id);
  system.Maximize(id);
  system.Minimize(id);
  system.Restore(id);
  system.PostClose(id);
  // Eight calls leave six events: the repeated rectangle and the second Maximize change nothing
  // and queue nothing.
  EXPECT_EQ(Drain(system), (std::vector<win::EventType>{win::EventType::Size, win::EventType::Moved,
                                                        win::EventType::Maximized, win::EventType::Minimized,
                                                        win::EventType::Restored, win::EventType::Close}));
  system.Destroy(id);
  EXPECT_FALSE(system.GetRect(id));
  EXPECT_FALSE(system.SetRect(id, {0, 0, 1, 1}));
  // While windows are refused, Create reports failure with id 0.
  system.SetRefuseWindows(true);
  EXPECT_EQ(system.Create(options), 0u);
}

TEST(WindowFake, DropEventsRemovesOneTypeOnly)
{
  win::FakeWindowSystem system;
  const win::WindowId id = system.Create({});
  system.SetRect(id, {0, 0, 100, 100});
  // Changes x from 0 to 5 and the width from 100 to 200, so it queues both a Size and a Moved.
  system.SetRect(id, {5, 0, 200, 100});
  system.DropEvents(win::EventType::Size);
  EXPECT_EQ(Drain(system), (std::vector<win::EventType>{win::EventType::Moved}));
}

TEST(WindowFake, DisplaysAndNearest)
{
  win::FakeWindowSystem system;
  system.SetDisplays({{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 96}, {{1920, -200, 1280, 1024}, {}, 120}});
  EXPECT_EQ(Drain(system), (std::vector<win::EventType>{win::EventType::DisplaysChanged}));
  const std::vector<win::Display> displays = system.GetDisplays();
  EXPECT_EQ(win::NearestDisplay(displays, 100, 100), 0);
  EXPECT_EQ(win::NearestDisplay(displays, 2000, -100), 1);
  // Outside both displays: 1800 past the second one's right edge at 3200, but 3080 past the first
  // one's at 1920.
  EXPECT_EQ(win::NearestDisplay(displays, 5000, 0), 1);
  EXPECT_EQ(win::NearestDisplay(displays, -50, 1200), 0);
  EXPECT_EQ(win::NearestDisplay({}, 0, 0), -1);
  win::WindowOptions options;
  options.rect = {1800, 100, 400, 300};  // centre on the second display
  // The centre is 1800 + 200 = 2000 across and 100 + 150 = 250 down, though the left edge is still
  // on the first display.
  EXPECT_EQ(system.GetDisplayIndex(system.Create(options)), 1);
}

TEST(WindowFake, HitTestPictureAndInput)
{
  win::FakeWindowSystem system;
  const win::WindowId id = system.Create({});
  EXPECT_EQ(system.HitTestAt(id, 1, 1), win::HitArea::Normal);
  system.SetHitTest(id, [](int x, int) { return x < 10 ? win::HitArea::Draggable : win::HitArea::Normal; });
  EXPECT_EQ(system.HitTestAt(id, 5, 1), win::HitArea::Draggable);
  EXPECT_EQ(system.HitTestAt(id, 50, 1), win::HitArea::Normal);

  platform::PixelImage picture{4, 3, 4, std::vector<std::uint8_t>(48, 255)};
  // 4 x 3 pixels of 4 channels are the 48 bytes above; the window takes its size from the picture.
  const win::WindowId pictureWindow = system.CreatePictureWindow({}, picture);
  EXPECT_EQ(system.GetRect(pictureWindow), (win::Rect{0, 0, 4, 3}));
  picture.channels = 3;
  EXPECT_EQ(system.CreatePictureWindow({}, picture), 0u);

  system.SetCapture(true);
  EXPECT_TRUE(system.Captured());
  system.SetCursor(win::Cursor::SizeNESW);
  EXPECT_EQ(system.CurrentCursor(), win::Cursor::SizeNESW);
}

}  // namespace
