/*
 * Exercises the full top-level window, from creation and hit testing through maximising, saved
 * placement and activation to closing and the splash, on two fake displays. Windows are opened
 * through the fixture, which also lists them with the app. Moves, sizes and state changes then
 * wait in the fake system's queue until they are pumped, so a test can look at the state before
 * and after the window reacts. Placement is read back from the "display" settings, where a missing
 * key comes back as null.
 */
#include "viewer/app/qixvTopLevelWindow.h"

#include "tests/viewer/app_unit/WindowTestSupport.h"
#include "viewer/render/qixvSoftwareRenderDevice.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace win = platform::window;
using testing::Contains;
using testing::ElementsAre;

namespace {

// Outputs are the displays; devices are software devices, or an error.
class StandInRoot final : public qixvD3DRoot {
 public:
  explicit StandInRoot(win::FakeWindowSystem& system) : m_system(system) {}
  bool fail = false;
  std::int32_t GetOutputCount() override { return static_cast<std::int32_t>(m_system.GetDisplays().size()); }
  // Outputs and displays share their numbering, so output 1 is the second display.
  qixvMonitor GetOutputMonitor(std::int32_t i) override { return i < GetOutputCount() ? i : qixvNoMonitor; }
  std::unique_ptr<qixvRenderDevice> CreateRenderDevice(const qixvWindowHandle&) override
  {
    if (fail) throw qixException(2051, "no context", false);
    // The device starts at 64 by 64, a size no test asks for. A matching size later on proves that
    // the window resized it.
    return std::make_unique<qixvSoftwareRenderDevice>(qixvSize{64, 64});
  }

 private:
  win::FakeWindowSystem& m_system;
};

class TopLevel : public qixvtest::SettingsTest {
 protected:
  void SetUp() override
  {
    qixvtest::SettingsTest::SetUp();
    // The second display starts at x 1920 and loses 24 rows at its top to the usable area. This
    // separates display coordinates from desktop ones, and covering a display from fitting it.
    system.SetDisplays({{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 96}, {{1920, 0, 1280, 1024}, {1920, 24, 1280, 1000}, 96}});
    system.DropEvents(win::EventType::DisplaysChanged);
    app = std::make_unique<qixvtest::StandInApp>(*settings, system);
  }
  void TearDown() override
  {
    // The windows hold a reference to the app, so they have to go before it.
    windows.clear();
    app.reset();
    qixvtest::SettingsTest::TearDown();
  }
  // The rectangle in the request is left, top, right and bottom, relative to the display. The
  // returned reference stays valid when more windows are opened, because the vector holds pointers
  // and not the windows themselves.
  qixvWin32Window& Open(qixvLayoutWindow request, qixvtest::RecordingView& v)
  {
    windows.push_back(std::make_unique<qixvWin32Window>(*app, v));
    app->windows.push_back(windows.back().get());
    windows.back()->Create(root, request);
    return *windows.back();
  }
  // Hands every queued event to its window.
  void Pump()
  {
    // Runs until the queue is empty, so events queued while one is handled are delivered too.
    // Events for other windows, a splash for instance, match no id and are discarded.
    win::Event e;
    while (system.PollEvent(e))
      for (auto& w : windows)
        if (w->GetWindowId() == e.window) w->WindowProc(e);
  }
  // For live windows only: Find returns null once a window is destroyed.
  const win::FakeWindowSystem::FakeWindow& Fake(const qixvWin32Window& w) { return *system.Find(w.GetWindowId()); }
  qixVariant Get(const char* key) { return settings->GetSettingByName("display", key, qixVariant()); }

  win::FakeWindowSystem system;
  StandInRoot root{system};
  qixvtest::RecordingView view;
  std::unique_ptr<qixvtest::StandInApp> app;
  std::vector<std::unique_ptr<qixvWin32Window>> windows;
};

TEST_F(TopLevel, CreatePlacesTheWindowOnItsDisplayHidden)
{
  qixvWin32Window& w = Open({1, false, {100, 50, 900, 650}}, view);
  const auto& fake = Fake(w);
  // x is 1920 + 100 = 2020 and the size is 900 - 100 by 650 - 50. y stays 50, so the offset is
  // taken from the display's full area; from the usable area it would be 74.
  EXPECT_EQ(fake.rect, (win::Rect{2020, 50, 800, 600}));
  EXPECT_FALSE(fake.state.shown);
  EXPECT_EQ(fake.options.title, "QIX.view 2");
  EXPECT_EQ(fake.options.windowClass, ViewerWindowClassName(false));
  EXPECT_TRUE(fake.options.opengl);
  EXPECT_EQ(w.GetRect(), (qixRect{100, 50, 900, 650}));
  EXPECT_THAT(view.Take(), ElementsAre("Initialise 800 600", "SetMaximized 0"));
  ASSERT_NE(w.GetRenderDevice(), nullptr);
  EXPECT_EQ(system.CurrentCursor(), win::Cursor::Arrow);
}

TEST_F(TopLevel, ClassName)
{
  EXPECT_EQ(ViewerWindowClassName(false), "QIXview_2_0_0_Device");
  EXPECT_EQ(ViewerWindowClassName(true), "QIXview_2_0_0_Focus");
}

TEST_F(TopLevel, DeviceFailureDestroysTheWindow)
{
  root.fail = true;
  qixvWin32Window w(*app, view);
  // Counted after construction, because the constructor already opens the splash window. The
  // failed Create must remove only the window it added itself.
  const std::size_t before = system.Windows().size();
  EXPECT_THROW(w.Create(root, {0, false, {0, 0, 800, 600}}), qixException);
  // An id of 0 means that there is no native window.
  EXPECT_EQ(w.GetWindowId(), 0u);
  EXPECT_EQ(system.Windows().size(), before);
}

TEST_F(TopLevel, HitTest)
{
  qixvWin32Window& w = Open({0, false, {0, 0, 800, 600}}, view);
  const struct {
    const char* element;
    int x, y;
    win::HitArea area;
  } rows[] = {
      {"tabs", 100, 10, win::HitArea::Draggable},       {"tabstrip", 400, 20, win::HitArea::Draggable},
      {"tab1", 100, 10, win::HitArea::Normal},          {"", 400, 300, win::HitArea::Normal},
      {"tabs", 2, 2, win::HitArea::ResizeTopLeft},      {"", 799, 300, win::HitArea::ResizeRight},
      {"", 400, 597, win::HitArea::ResizeBottom},       {"", 0, 599, win::HitArea::ResizeBottomLeft},
  };
  // The point (2, 2) lies on "tabs" and still resizes, so the edges are tested before the element
  // under the pointer. Away from the edges the element's id decides: the strip drags the window, a
  // single tab does not.
  for (const auto& row : rows) {
    view.elementId = row.element;
    EXPECT_EQ(system.HitTestAt(w.GetWindowId(), row.x, row.y), row.area) << row.element << " " << row.x;
  }
  w.ToggleMaximize();
  view.elementId = "";
  EXPECT_EQ(system.HitTestAt(w.GetWindowId(), 0, 0), win::HitArea::Normal);  // no edges when maximised
}

TEST_F(TopLevel, PlacementKeysOfTheSecondWindow)
{
  qixvtest::RecordingView second;
  Open({0, false, {10, 20, 810, 620}}, view);
  qixvWin32Window& w = Open({1, false, {100, 50, 900, 650}}, second);
  // The second window in the app's list writes its keys with the suffix 1. The key without a
  // suffix stays null, as the first window has not saved yet.
  w.SavePlacement(0);
  EXPECT_EQ(Get("adapter1").GetInt(), 1);
  EXPECT_EQ(Get("x1").GetInt(), 100);
  EXPECT_EQ(Get("y1").GetInt(), 50);
  EXPECT_EQ(Get("w1").GetInt(), 800);
  EXPECT_EQ(Get("h1").GetInt(), 600);
  EXPECT_FALSE(Get("maximized1").GetBool());
  EXPECT_TRUE(Get("adapter").IsNull());
  // A configuration number other than 0 selects a subfolder, and the first window's keys have no
  // suffix there either.
  windows[0]->SavePlacement(2);
  EXPECT_EQ(settings->GetSettingByName("display\\config2", "x", qixVariant()).GetInt(), 10);
}

TEST_F(TopLevel, MaximisedWindowWritesOnlyAdapterAndMaximized)
{
  qixvWin32Window& w = Open({1, true, {100, 50, 900, 650}}, view);
  // Delivers the events queued by opening before the placement is saved and read.
  Pump();
  w.SavePlacement(0);
  EXPECT_EQ(Get("adapter").GetInt(), 1);
  EXPECT_TRUE(Get("maximized").GetBool());
  // The position is left out because the maximised rectangle is not the one to restore. GetRect
  // still reports the requested one.
  EXPECT_TRUE(Get("x").IsNull());
  EXPECT_EQ(w.GetRect(), (qixRect{100, 50, 900, 650}));
  // Restoring puts the stored rectangle back.
  w.ToggleMaximize();
  Pump();
  EXPECT_EQ(Fake(w).rect, (win::Rect{2020, 50, 800, 600}));
  // No explicit save is needed here: handling the events of the restore writes the placement.
  EXPECT_EQ(Get("x").GetInt(), 100);
  EXPECT_FALSE(Get("maximized").GetBool());
}

TEST_F(TopLevel, MaximisedWindowCoversOrFitsItsDisplay)
{
  qixvWin32Window& covering = Open({1, true, {100, 50, 900, 650}}, view);
  // By default a maximised window takes the whole display, 1024 rows, including the 24 outside the
  // usable area.
  EXPECT_EQ(Fake(covering).rect, (win::Rect{1920, 0, 1280, 1024}));
  // Set before the second window is opened, which then takes just the usable 1280 by 1000.
  settings->SetSettingByName("general", "covertaskbar", qixVariant(false), 0);
  qixvtest::RecordingView second;
  qixvWin32Window& fitted = Open({1, true, {100, 50, 900, 650}}, second);
  Pump();
  EXPECT_EQ(Fake(fitted).rect, (win::Rect{1920, 24, 1280, 1000}));
  EXPECT_THAT(second.calls, Contains("OnResize 1280 1000"));
  EXPECT_EQ(fitted.GetRenderDevice()->GetSize(), (qixvSize{1280, 1000}));
  // A size larger than the usable area is fitted again before anyone resizes.
  second.calls.clear();
  // True means that the size had to be corrected: 1024 rows exceed the usable 1000. The second
  // call already fits, so it reports false and a resize can go ahead.
  EXPECT_TRUE(fitted.FitToWorkArea(1280, 1024));
  EXPECT_FALSE(fitted.FitToWorkArea(1280, 1000));
}

TEST_F(TopLevel, SizeAndMoveEndSavePlacement)
{
  qixvWin32Window& w = Open({0, false, {10, 20, 810, 620}}, view);
  system.SetRect(w.GetWindowId(), {30, 40, 500, 400});
  Pump();
  EXPECT_EQ(Get("w").GetInt(), 500);
  EXPECT_EQ(Get("x").GetInt(), 30);
  EXPECT_EQ(w.GetRenderDevice()->GetSize(), (qixvSize{500, 400}));
  system.SetRect(w.GetWindowId(), {60, 40, 500, 400});  // a move alone
  Pump();
  // A move by itself writes nothing, so the old x remains until the end of the move is reported.
  EXPECT_EQ(Get("x").GetInt(), 30);
  win::Event end;
  end.type = win::EventType::MoveEnded;
  end.window = w.GetWindowId();
  w.WindowProc(end);
  EXPECT_EQ(Get("x").GetInt(), 60);
}

TEST_F(TopLevel, LosingActivationClearsCurrentAndDropsQueuedSizes)
{
  qixvWin32Window& w = Open({0, false, {10, 20, 810, 620}}, view);
  Pump();
  app->current = &w;
  // Activation shows a window only if the app isn't hiding it, which the last part of this test
  // checks from the other side.
  w.SetHiddenByApp(false);
  win::Event e;
  e.window = w.GetWindowId();
  e.type = win::EventType::Activate;
  w.WindowProc(e);
  EXPECT_TRUE(w.IsActive());
  EXPECT_TRUE(Fake(w).state.shown);
  system.SetRect(w.GetWindowId(), {10, 20, 300, 300});
  // Both sizes are still queued when Deactivate is handed directly to the procedure. Handling it
  // must remove them, so the later pump brings the view no call at all.
  system.SetRect(w.GetWindowId(), {10, 20, 400, 400});
  e.type = win::EventType::Deactivate;
  w.WindowProc(e);
  EXPECT_FALSE(w.IsActive());
  EXPECT_EQ(app->current, nullptr);
  view.calls.clear();
  Pump();
  EXPECT_TRUE(view.calls.empty());
  // Hidden by the application, activation does not show the window.
  qixvtest::RecordingView second;
  qixvWin32Window& hidden = Open({0, false, {10, 20, 810, 620}}, second);
  hidden.SetHiddenByApp(true);
  e.window = hidden.GetWindowId();
  e.type = win::EventType::Activate;
  hidden.WindowProc(e);
  EXPECT_FALSE(Fake(hidden).state.shown);
}

TEST_F(TopLevel, MinimisedIgnoresSizesAndIsResizedOnRestore)
{
  qixvWin32Window& w = Open({0, false, {10, 20, 810, 620}}, view);
  w.Minimize();
  Pump();
  view.calls.clear();
  // The new rectangle is kept by the window system though the window ignores the event. On restore
  // the view therefore gets 640 by 480, not the 800 by 600 it was opened with.
  system.SetRect(w.GetWindowId(), {10, 20, 640, 480});
  Pump();
  EXPECT_TRUE(view.calls.empty());
  EXPECT_TRUE(Get("w").IsNull());  // no placement while minimised
  system.Restore(w.GetWindowId());
  Pump();
  EXPECT_THAT(view.calls, ElementsAre("OnResize 640 480"));
}

TEST_F(TopLevel, CloseGoesThroughTheQueue)
{
  qixvWin32Window& w = Open({0, false, {10, 20, 810, 620}}, view);
  w.Close(false);
  // Closing one window only queues an event, so the app hears of it during the pump and not inside
  // the call. Closing all, further down, reaches the app at once without a pump.
  EXPECT_TRUE(app->calls.empty());
  Pump();
  EXPECT_THAT(app->calls, ElementsAre("RemoveWindow"));
  w.Close(true);
  EXPECT_THAT(app->calls, ElementsAre("RemoveWindow", "CloseAllWindows"));
}

TEST_F(TopLevel, SplashStandsUntilClosed)
{
  auto w = std::make_unique<qixvWin32Window>(*app, view);
  // The constructor alone puts up the splash; Create has not been called.
  ASSERT_TRUE(w->GetSplash().IsShown());
  const auto* splash = system.Find(w->GetSplash().GetWindowId());
  ASSERT_NE(splash, nullptr);
  EXPECT_EQ(splash->rect, (win::Rect{750, 400, 420, 240}));
  EXPECT_TRUE(splash->options.skipTaskbar);
  EXPECT_TRUE(splash->state.shown);
  // The id is copied because the splash's own record is gone after CloseSplash, and the lookup
  // needs the old value.
  const win::WindowId id = w->GetSplash().GetWindowId();
  w->CloseSplash();
  EXPECT_EQ(system.Find(id), nullptr);
  auto other = std::make_unique<qixvWin32Window>(*app, view);
  const win::WindowId second = other->GetSplash().GetWindowId();
  // Destroying the window without closing its splash must take the splash window down as well.
  other.reset();
  EXPECT_EQ(system.Find(second), nullptr);
}

}  // namespace
