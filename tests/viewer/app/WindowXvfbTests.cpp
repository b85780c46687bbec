// Top-level windows on a real X server (xvfb-run, no window manager): where
// they open, what they store, how they maximise and their hit test. Window
// geometry is read back through xdotool, as another X client sees it.
#include "viewer/app/qixvTopLevelWindow.h"

#include "tests/viewer/app_unit/WindowTestSupport.h"
#include "viewer/gui/qixvWindowLayouts.h"
#include "foundation/qixColor.h"
#include "viewer/render/qixvGLRoot.h"
#include "tests/viewer/support/ProcessSupport.h"

// The tests open real windows through the fixture's Open and drive them with Pass, which stands in
// for the main loop, then compare three accounts of the result: the window system's, the stored
// settings' and that of an outside X tool. XidOf links these accounts by turning a window id into
// the X id the shell tools need. Views, windows, the app and the GL root refer to one another, so
// Open builds them in a fixed order and TearDown undoes it in reverse. A test that changes the X
// server's root window relies on TearDown to undo that too, since the server outlives the test.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL.h>
#include <SDL_syswm.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <thread>
#include <chrono>

namespace win = platform::window;

namespace {

using qixtest::Shell;

// The shell prints a path or name for a command it finds and nothing for one it does not, so empty
// output means the tool is absent.
bool WindowHaveTool(const char* name) { return !Shell(std::string("command -v ") + name).empty(); }

// Gives 0 when the id has no native window, when SDL refuses the query or when SDL runs on
// something other than X11. A caller that acts on the window should first assert that the result
// is not 0.
unsigned long XidOf(win::WindowSystem& system, win::WindowId id)
{
  SDL_SysWMinfo info;
  // SDL reads the version from the structure and refuses the query without it, so this must come
  // before SDL_GetWindowWMInfo.
  SDL_VERSION(&info.version);
  auto* window = static_cast<SDL_Window*>(system.GetNativeWindow(id));
  if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
  return info.info.x11.window;
}

// Position and size of the X window as xdotool reports them.
win::Rect XGeometry(unsigned long xid)
{
  const std::string text = Shell("xdotool getwindowgeometry " + std::to_string(xid));
  // A line missing from the tool's output leaves its two fields at -1, so a failed call cannot
  // match a real window's size.
  win::Rect r{-1, -1, -1, -1};
  const auto p = text.find("Position: ");
  const auto g = text.find("Geometry: ");
  // Scanning starts at the label that was found: "Position: 100,50 (screen: 0)" gives x = 100 and
  // y = 50, and the rest of the line is ignored.
  if (p != std::string::npos) std::sscanf(text.c_str() + p, "Position: %d,%d", &r.x, &r.y);
  if (g != std::string::npos) std::sscanf(text.c_str() + g, "Geometry: %dx%d", &r.w, &r.h);
  return r;
}

// Draws the first frame through the window's device, as the main loop does.
class FrameView final : public qixvtest::RecordingView {
 public:
  // Filled in by Open after the window exists, because the window's constructor already needs the
  // view. Render follows it without a check, so no frame may be drawn before then.
  qixvWin32Window* window = nullptr;
  void Render() override
  {
    qixvRenderDevice* device = window->GetRenderDevice();
    device->BeginFrame();
    device->Clear(qixColor(0.15f, 0.25f, 0.3f));
    device->EndFrame();
    device->Present();
  }
};

class XvfbWindows : public qixvtest::SettingsTest {
 protected:
  void SetUp() override
  {
    // gtest runs TearDown even after a skip, so the clearing and resetting there must also work on
    // empty vectors and null pointers.
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display";
    if (!WindowHaveTool("xdotool")) GTEST_SKIP() << "xdotool is not installed";
    qixvtest::SettingsTest::SetUp();
    // A GL root that cannot be made skips the test with the exception's message instead of failing
    // it.
    try {
      root = std::make_unique<qixvGLRoot>();
    } catch (const qixException& e) {
      GTEST_SKIP() << e.GetMessage();
    }
    app = std::make_unique<qixvtest::StandInApp>(*settings, system);
  }
  void TearDown() override
  {
    // The windows were given references to the view, the app and the root, so they are destroyed
    // first and the root last.
    windows.clear();
    views.clear();
    app.reset();
    root.reset();
    // Takes back the work area that MaximisedWithinTheUsableArea puts on the root window; left
    // there, it would shrink the usable area for the tests that follow.
    Shell("xprop -root -remove _NET_WORKAREA");
    qixvtest::SettingsTest::TearDown();
  }

  // Both vectors hold pointers, so the view and window references from an earlier call stay valid
  // when a second window makes the vectors grow.
  qixvWin32Window& Open(const qixvLayoutWindow& request)
  {
    views.push_back(std::make_unique<FrameView>());
    windows.push_back(std::make_unique<qixvWin32Window>(*app, *views.back()));
    views.back()->window = windows.back().get();
    app->windows.push_back(windows.back().get());
    windows.back()->Create(*root, request);
    return *windows.back();
  }
  // The main loop's pass: events to their windows, a frame, then splash
  // removal and showing.
  void Pass()
  {
    // The queue is emptied before a frame is drawn, so a window has handled its waiting events by
    // the time it renders. An event whose id matches no window here is dropped.
    win::Event e;
    while (system.PollEvent(e))
      for (auto& w : windows)
        if (w->GetWindowId() == e.window) w->WindowProc(e);
    for (auto& w : windows) {
      w->GetView().Render();
      w->CloseSplash();
      system.Show(w->GetWindowId());
    }
    // Collects what showing the windows caused. Those events wait in the queue and reach
    // WindowProc in the next Pass.
    SDL_PumpEvents();
  }
  // A key that was never written comes back as a null variant, which lets a test tell "not stored"
  // from a stored 0 or false.
  qixVariant Get(const char* key) { return settings->GetSettingByName("display", key, qixVariant()); }

  win::WindowSystem& system = win::SdlWindowSystem();
  std::unique_ptr<qixvGLRoot> root;
  std::unique_ptr<qixvtest::StandInApp> app;
  std::vector<std::unique_ptr<FrameView>> views;
  std::vector<std::unique_ptr<qixvWin32Window>> windows;
};

TEST_F(XvfbWindows, OpensAtItsStoredRectangle)
{
  settings->SetSettingByName("display", "x", qixVariant(100), 0);
  settings->SetSettingByName("display", "y", qixVariant(50), 0);
  settings->SetSettingByName("display", "w", qixVariant(800), 0);
  settings->SetSettingByName("display", "h", qixVariant(600), 0);
  settings->SetSettingByName("display", "maximized", qixVariant(false), 0);
  qixvWindowLayoutManager layouts(*settings, system);
  layouts.Refresh();
  qixvWin32Window& w = Open(layouts.GetLastUsedLayout().windows.at(0));
  Pass();
  // No window manager adds a frame or moves the window, so the X rectangle must equal the stored
  // one exactly.
  EXPECT_EQ(XGeometry(XidOf(system, w.GetWindowId())), (win::Rect{100, 50, 800, 600}));
  const std::string classes = Shell("xprop -id " + std::to_string(XidOf(system, w.GetWindowId())) + " WM_CLASS");
  EXPECT_NE(classes.find(ViewerWindowClassName(false)), std::string::npos) << classes;
}

// Nothing draws with depth or stencil, and a software rasteriser keeps its
// fast paths for screen-aligned pictures only on a window without them.
TEST_F(XvfbWindows, TheWindowHasNeitherDepthNorStencilBuffer)
{
  qixvWindowLayoutManager layouts(*settings, system);
  layouts.Refresh();
  Open(layouts.GetLastUsedLayout().windows.at(0));
  Pass();
  ASSERT_NE(SDL_GL_GetCurrentContext(), nullptr);
  // Framebuffer 0 is the window's own; the queries below would otherwise describe whatever
  // framebuffer the renderer left bound.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  // GL_NONE is 0, so starting at -1 keeps a query that wrote nothing from passing as "no such
  // buffer".
  GLint depth = -1, stencil = -1, colour = -1;
  glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &depth);
  glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_STENCIL, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &stencil);
  glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_BACK_LEFT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE,
                                        &colour);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  // The control for the two checks below: a colour buffer that is found shows that the queries
  // work on this framebuffer.
  EXPECT_EQ(colour, GL_FRAMEBUFFER_DEFAULT);
  EXPECT_EQ(depth, GL_NONE);
  EXPECT_EQ(stencil, GL_NONE);
}

TEST_F(XvfbWindows, SecondWindowStoresNumberedKeys)
{
  Open({0, false, {10, 20, 650, 500}});
  // The request gives left, top, right and bottom, while the keys hold a size: 1100 - 300 = 800
  // wide and 800 - 200 = 600 high.
  qixvWin32Window& second = Open({0, false, {300, 200, 1100, 800}});
  Pass();
  second.SavePlacement(0);
  EXPECT_EQ(Get("adapter1").GetInt(), 0);
  EXPECT_EQ(Get("x1").GetInt(), 300);
  EXPECT_EQ(Get("y1").GetInt(), 200);
  EXPECT_EQ(Get("w1").GetInt(), 800);
  EXPECT_EQ(Get("h1").GetInt(), 600);
  EXPECT_FALSE(Get("maximized1").GetBool());
  // Saving the second window must leave the unnumbered keys alone: "x" is either unset or the
  // first window's own 10, never 300.
  EXPECT_TRUE(Get("x").IsNull() || Get("x").GetInt() == 10);
}

TEST_F(XvfbWindows, MaximisedWindowStoresOnlyAdapterAndMaximized)
{
  qixvWin32Window& w = Open({0, true, {300, 200, 1100, 800}});
  Pass();
  w.SavePlacement(0);
  EXPECT_EQ(Get("adapter").GetInt(), 0);
  EXPECT_TRUE(Get("maximized").GetBool());
  EXPECT_TRUE(Get("x").IsNull());
  EXPECT_TRUE(Get("w").IsNull());
}

TEST_F(XvfbWindows, MaximisedWithinTheUsableArea)
{
  if (!WindowHaveTool("xprop")) GTEST_SKIP() << "xprop is not installed";
  // With no window manager to publish a work area, the test writes one: x 0, y 30, 1920 wide and
  // 1010 high.
  Shell("xprop -root -format _NET_WORKAREA 32c -set _NET_WORKAREA 0,30,1920,1010");
  const std::vector<win::Display> displays = system.GetDisplays();
  ASSERT_FALSE(displays.empty());
  // If both rectangles are equal, a window covering the whole display would pass as well, so there
  // is nothing to test.
  if (displays[0].usable == displays[0].bounds) GTEST_SKIP() << "SDL reads no work area here";
  settings->SetSettingByName("general", "covertaskbar", qixVariant(false), 0);
  qixvWin32Window& w = Open({0, true, {300, 200, 1100, 800}});
  Pass();
  // The first pass shows the window and leaves the resulting events queued; the second delivers
  // them, so that the render device's size can follow.
  Pass();
  EXPECT_EQ(XGeometry(XidOf(system, w.GetWindowId())), displays[0].usable);
  EXPECT_EQ(system.GetRect(w.GetWindowId()), displays[0].usable);
  EXPECT_EQ(w.GetRenderDevice()->GetSize(), (qixvSize{displays[0].usable.w, displays[0].usable.h}));
}

TEST_F(XvfbWindows, HitTestHookDragsByTheTabStrip)
{
  qixvWin32Window& w = Open({0, false, {100, 100, 900, 700}});
  Pass();
  // The point stays at 200, 20 while the element id changes, so a different answer can come only
  // from the id.
  views.back()->elementId = "tabs";
  EXPECT_EQ(system.HitTestAt(w.GetWindowId(), 200, 20), win::HitArea::Draggable);
  views.back()->elementId = "tabstrip";
  EXPECT_EQ(system.HitTestAt(w.GetWindowId(), 200, 20), win::HitArea::Draggable);
  views.back()->elementId = "viewer";
  EXPECT_EQ(system.HitTestAt(w.GetWindowId(), 200, 20), win::HitArea::Normal);
  // The window is 900 - 100 = 800 wide, so x = 799 is its last column. The edge wins there
  // although the element id is still "viewer".
  EXPECT_EQ(system.HitTestAt(w.GetWindowId(), 799, 300), win::HitArea::ResizeRight);
}

TEST_F(XvfbWindows, SplashStandsUntilTheFirstFrame)
{
  qixvWin32Window& w = Open({0, false, {100, 100, 900, 700}});
  ASSERT_TRUE(w.GetSplash().IsShown()) << "gui/splash.png beside the program";
  // Pass would draw a frame and close the splash, so SDL's events are pumped directly.
  SDL_PumpEvents();
  const std::string before = Shell("xdotool search --onlyvisible --classname SplashWindow");
  EXPECT_FALSE(before.empty());
  auto* splash = static_cast<SDL_Window*>(system.GetNativeWindow(w.GetSplash().GetWindowId()));
  ASSERT_NE(splash, nullptr);
  EXPECT_TRUE(SDL_IsShapedWindow(splash));
  const win::Rect r = XGeometry(XidOf(system, w.GetSplash().GetWindowId()));
  EXPECT_EQ(r, qixvSplashRect(system.GetDisplays()[0], 420, 240));
  Pass();
  EXPECT_FALSE(w.GetSplash().IsShown());
  EXPECT_TRUE(Shell("xdotool search --onlyvisible --classname SplashWindow").empty());
}

// The idle loop's sleep ends when another thread wakes it; the wake-up
// itself is no event of a window.
TEST_F(XvfbWindows, AWakeFromAnotherThreadEndsTheWaitAndLeavesNoEvent)
{
  Open({0, false, {100, 100, 900, 700}});
  Pass();
  win::Event e;
  // An event left over from opening would end WaitEvent at once and hide a wake-up that never
  // came.
  while (system.PollEvent(e)) {
  }
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    std::thread waker([this] {
      // The delay gives the main thread time to be waiting before Wake is called.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      system.Wake();
    });
    const auto start = std::chrono::steady_clock::now();
    // The wait's limit of 120 seconds is twice the bound checked below, so a lost wake-up fails
    // the test while a slow machine still passes.
    system.WaitEvent(120000);
    waker.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    bool typeless = false;
    while (system.PollEvent(e)) typeless = typeless || e.type == win::EventType{};  // None, which X11 takes for a macro
    EXPECT_FALSE(typeless) << "the wake-up came out as an event";
  }
}

}  // namespace

// A click that gives a window the keyboard focus is a click like any other:
// the focus and the button arrive together (here in one xdotool run, as a
// click on an unfocused window does without a window manager), and the
// button still reaches the window.
TEST_F(XvfbWindows, AClickThatBringsTheFocusIsDelivered)
{
  qixvWin32Window& first = Open({0, false, {100, 100, 400, 300}});
  qixvWin32Window& second = Open({1, false, {600, 100, 400, 300}});
  Pass();
  const unsigned long firstXid = XidOf(system, first.GetWindowId());
  const unsigned long secondXid = XidOf(system, second.GetWindowId());
  ASSERT_NE(firstXid, 0u);
  ASSERT_NE(secondXid, 0u);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    // Each round first moves the focus away, so the click below really brings a change of focus.
    // The events of this move are then thrown away.
    Shell("xdotool windowfocus --sync " + std::to_string(secondXid));
    win::Event e;
    while (system.PollEvent(e)) {
    }
    Shell("xdotool mousemove --window " + std::to_string(firstXid) + " 50 50 windowfocus --sync " +
          std::to_string(firstXid) + " click 1");
    bool clicked = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!clicked && std::chrono::steady_clock::now() < deadline) {
      // The short wait lets the loop look at its deadline again even if no event comes.
      system.WaitEvent(200);
      // The queue is read to its end even after the click is found, so nothing of this round is
      // left for the next.
      while (system.PollEvent(e))
        clicked = clicked || (e.type == win::EventType::ButtonDown && e.window == first.GetWindowId());
    }
    EXPECT_TRUE(clicked) << "the click that brought the focus was dropped";
  }
}
