// QIXView2, the first shell: one SDL window titled "QIX.view 2" drawn by the
// OpenGL render device, showing one slide. The command line is cut into
// command words (a leading bare path opens that slide; without an "open"
// the built-in Mandelbrot slide is shown). The loop never waits: it drains
// the input events, then runs one command step and draws one frame, over
// and over, until the window is closed or the word "exit" runs.
//
// Input: left drag pans, the wheel zooms about the pointer, the arrow keys
// pan by a tenth of the view, + and - zoom about the centre.
//
// Exit status: 0, also when a slide fails to open (the error is printed);
// 1 when no window with OpenGL can be made.
#include "foundation/qixException.h"
#include "foundation/qixLogger.h"
#include "foundation/qixThread.h"
#include "viewer/app/qixvCommand.h"
#include "viewer/app/qixvSettingsManager.h"
#include "viewer/app/qixvShellApp.h"
#include "viewer/app/qixvShellWindow.h"

#include <SDL.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kWindowWidth = 1280;
constexpr int kWindowHeight = 800;
constexpr float kWheelStep = 1.25f;  // zoom factor per wheel notch
constexpr float kKeyZoom = 2.0f;
constexpr float kKeyPan = 0.1f;  // a tenth of the view per arrow key

// Mouse and key state between events.
struct Input {
  bool dragging = false;
};

void HandleKey(const SDL_Keysym& key, qixvShellView& view, const qixvSize& size)
{
  switch (key.sym) {
    case SDLK_LEFT: view.PanByViewFraction(-kKeyPan, 0); break;
    case SDLK_RIGHT: view.PanByViewFraction(kKeyPan, 0); break;
    case SDLK_UP: view.PanByViewFraction(0, -kKeyPan); break;
    case SDLK_DOWN: view.PanByViewFraction(0, kKeyPan); break;
    case SDLK_PLUS:
    case SDLK_EQUALS:
    case SDLK_KP_PLUS: view.ZoomAbout(size.width / 2, size.height / 2, kKeyZoom); break;
    case SDLK_MINUS:
    case SDLK_KP_MINUS: view.ZoomAbout(size.width / 2, size.height / 2, 1.0f / kKeyZoom); break;
    default: break;
  }
}

// Feeds the waiting events to the view; false when the window was closed.
bool DrainEvents(qixvShellWindow& window, qixvShellView& view, Input& input)
{
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    switch (event.type) {
      case SDL_QUIT: return false;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
          window.FollowSize();
        break;
      case SDL_MOUSEBUTTONDOWN:
        if (event.button.button == SDL_BUTTON_LEFT)
          input.dragging = true;
        break;
      case SDL_MOUSEBUTTONUP:
        if (event.button.button == SDL_BUTTON_LEFT)
          input.dragging = false;
        break;
      case SDL_MOUSEMOTION:
        if (input.dragging)
          view.DragBy(event.motion.xrel, event.motion.yrel);
        break;
      case SDL_MOUSEWHEEL: {
        int x = 0, y = 0;
        SDL_GetMouseState(&x, &y);
        const int notches = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
        if (notches != 0)
          view.ZoomAbout(x, y, std::pow(kWheelStep, static_cast<float>(notches)));
        break;
      }
      case SDL_KEYDOWN: HandleKey(event.key.keysym, view, window.GetDevice().GetSize()); break;
      default: break;
    }
  }
  return true;
}

int Run(const std::vector<qixString>& arguments)
{
  int status = 0;
  try {
    qixvShellWindow window;
    qixString error;
    if (!window.Open(kWindowWidth, kWindowHeight, false, error)) {
      std::fprintf(stderr, "QIXView2: %s\n", error.c_str());
      return 1;
    }
    qixvSettingsManager settings;
    qixvShellApp app(window.GetDevice(), settings);
    app.Start(SplitProgramArguments(arguments));
    LogMessage("Entering main loop...");
    Input input;
    while (DrainEvents(window, app.GetView(), input) && !app.ExitRequested())
      app.Pass();
  } catch (const qixException& e) {
    std::fprintf(stderr, "QIXView2: %s\n", e.GetDescription("English").c_str());
    status = 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "QIXView2: %s\n", e.what());
    status = 1;
  }
  LogMessage("Exiting application");
  return status;
}

}  // namespace

int main(int argc, char** argv)
{
  std::setlocale(LC_ALL, "");
  SetThreadName("Main Thread");
  LogMessage("main()");
  std::vector<qixString> arguments;
  for (int i = 1; i < argc; ++i)
    arguments.emplace_back(argv[i]);
  return Run(arguments);
}
