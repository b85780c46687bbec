#pragma once
// The running application on a real X server for the tools' tests: the
// first window at a fixed place, a slide settled in it (the built-in slide
// unless the fixture's command line names one), scripted SDL mouse events
// in pane points, and the window captured through the view's image export.
#include "viewer/app/qixvView.h"

#include "foundation/qixThread.h"
#include "image/qixImageFormatRegistry.h"
#include "image/qixRawBufferImage.h"
#include "rocket/Core/ElementDocument.h"
#include "tests/common/TestData.h"
#include "tests/viewer/app_unit/WindowTestSupport.h"
#include "viewer/annotationtools/qixvToolManager.h"
#include "viewer/app/qixvSettingsManager.h"
#include "viewer/documents/qixvImageDocument.h"
#include "viewer/render/qixvGLRoot.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace qixvtoolstest {

namespace win = platform::window;

constexpr int kLeft = 40, kTop = 40, kWidth = 1000, kHeight = 760;

class ToolsXvfb : public qixvtest::SettingsTest {
 protected:
  // The program's command line (none: the built-in slide).
  virtual qixString CommandLine() const { return "Mandelbrot"; }

  void SetUp() override
  {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display";
    qixvtest::SettingsTest::SetUp();
    {
      // Shapes are stored as soon as they are drawn (no details window
      // waits for a title) and drawn in a colour that stands out.
      qixvSettingsManager settings;
      settings.SetSettingByName("annotations", "showannodetails", qixVariant(false));
      settings.SetSettingByName("windows\\annotationdetails", "color", qixVariant("green"));
    }
    app = std::make_unique<qixvApp>(
        win::SdlWindowSystem(), [] { return std::make_unique<qixvGLRoot>(); },
        [](qixvApp& a) { return std::make_unique<qixvView>(a, a.GetServices()); });
    app->SetMessageBox([](const qixString&, const qixString&) {});
    qixvLayoutWindow first;
    first.rect = {kLeft, kTop, kLeft + kWidth, kTop + kHeight};
    app->SetFirstStartWindow(first);
    ASSERT_TRUE(app->Init(CommandLine()));
    view = dynamic_cast<qixvView*>(app->GetViewOf(app->GetWindowAt(0)));
    ASSERT_NE(view, nullptr);
    windowId = app->GetWindowAt(0)->GetWindowId();
    slide = Settle();
    ASSERT_NE(slide, nullptr) << "the built-in slide did not settle";
    tools = view->GetToolSet().GetTools();
    ASSERT_NE(tools, nullptr);
    // The X server's own pointer rests over the slide too, so that no
    // motion of its own moves the hover elsewhere between scripted events.
    PointerTo({200, 200});
  }
  void TearDown() override
  {
    if (app) app->Exit();
    app.reset();
    qixvtest::SettingsTest::TearDown();
  }

  qixvImageDocument* Settle()
  {
    for (int pass = 0; pass < 6000; ++pass) {
      Pass();
      qixvImageDocument* shown = dynamic_cast<qixvImageDocument*>(view->GetActiveDocument());
      if (shown != nullptr && shown->IsSettled() && app->GetServices().commandRunner.IsEmpty()) return shown;
      SleepMs(10);
    }
    return nullptr;
  }
  void Pass()
  {
    app->PumpEvents();
    app->IdlePass();
  }

  // The window point of a point of the slide's pane.
  qixPoint InWindow(const qixPoint& pane) const
  {
    const Rocket::Core::Vector2f offset =
        view->GetTabSet().GetCurrentTab()->GetPane(0).element->GetAbsoluteOffset(Rocket::Core::Box::BORDER);
    return {pane.x + static_cast<int>(offset.x), pane.y + static_cast<int>(offset.y)};
  }
  qixPointF ImageAt(const qixPoint& pane) { return qixvToolManager::PanePointToImage(slide->GetNavigator(), pane); }

  // Moves the X server's pointer to a pane point and takes its events.
  void PointerTo(const qixPoint& pane)
  {
    const qixPoint at = InWindow(pane);
    // The X server moves the pointer when it gets round to it: passes run
    // until the motion to that point has come (a busy machine may take
    // seconds), and a few more.
    struct Arrival {
      qixPoint at;
      bool arrived = false;
    } arrival{at};
    auto watch = [](void* data, SDL_Event* e) {
      auto* a = static_cast<Arrival*>(data);
      if (e->type == SDL_MOUSEMOTION && e->motion.x == a->at.x && e->motion.y == a->at.y) a->arrived = true;
      return 0;
    };
    SDL_AddEventWatch(watch, &arrival);
    SDL_WarpMouseInWindow(SDL_GetWindowFromID(windowId), at.x, at.y);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (int i = 0; i < 5 || (!arrival.arrived && std::chrono::steady_clock::now() < deadline); ++i) {
      app->PumpEvents();
      SDL_Delay(5);
    }
    SDL_DelEventWatch(watch, &arrival);
  }
  // Pushed as the window system would deliver them; the events are handled
  // when the queue is next pumped.
  void Push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
  void Motion(const qixPoint& window, Uint8 held)
  {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = windowId;
    e.motion.x = window.x;
    e.motion.y = window.y;
    e.motion.state = held == 0 ? 0 : SDL_BUTTON(held);
    Push(e);
  }
  void Button(const qixPoint& window, bool down, Uint8 button = SDL_BUTTON_LEFT)
  {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = windowId;
    e.button.button = button;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = window.x;
    e.button.y = window.y;
    Push(e);
  }
  // A drag in pane points, pumped step by step.
  void Drag(const qixPoint& from, const qixPoint& to, bool release = true, Uint8 button = SDL_BUTTON_LEFT)
  {
    Motion(InWindow(from), 0);
    app->PumpEvents();
    Button(InWindow(from), true, button);
    app->PumpEvents();
    for (int step = 1; step <= 4; ++step) {
      Motion(InWindow({from.x + (to.x - from.x) * step / 4, from.y + (to.y - from.y) * step / 4}), button);
      app->PumpEvents();
    }
    if (!release) return;
    Button(InWindow(to), false, button);
    app->PumpEvents();
  }
  void Click(const qixPoint& window)
  {
    Motion(window, 0);
    Button(window, true);
    Button(window, false);
    app->PumpEvents();
  }

  std::unique_ptr<qixvApp> app;
  qixvView* view = nullptr;
  win::WindowId windowId = 0;
  qixvImageDocument* slide = nullptr;
  qixvToolManager* tools = nullptr;
};

// The window as the view captures it, 8-bit red, green, blue.
inline std::unique_ptr<qixRawBufferImage> CaptureWindow(qixvView& view, qixvApp& app, const std::filesystem::path& file)
{
  view.ExportScreen(file.string(), {});
  for (int pass = 0; pass < 3 && !std::filesystem::exists(file); ++pass) {
    app.PumpEvents();
    app.IdlePass();
  }
  if (!std::filesystem::exists(file)) return nullptr;
  std::unique_ptr<qixFileImage> image = OpenImage(file.string());
  const qixSize size = image->GetRawPixelDimensions();
  auto pixels = std::make_unique<qixRawBufferImage>(size.width, size.height, qixPixelFormatRGB8);
  image->ScaleFromROIToROI(*pixels, {0, 0, size.width, size.height}, {0, 0, size.width, size.height},
                           qixEmptyOptions);
  return pixels;
}

}  // namespace qixvtoolstest
