// QIXView2, the first shell: one top-level window (qixvWin32Window on the
// SDL window system, titled "QIX.view 2") drawn by the OpenGL render device,
// showing one slide. The window stands where its placement was last saved
// (see qixvShellHost.h) and stays hidden, with the start-up splash shown,
// until its first frame. The command line is cut into command words (a
// leading bare path opens that slide; without an "open" the built-in
// Mandelbrot slide is shown). The loop never waits: it hands the waiting
// events to the window's procedure, then runs one command step and draws
// one frame, over and over, until the window is closed or the word "exit"
// runs. The window's placement is saved on the way out.
//
// Input: left drag pans, the wheel zooms about the pointer, the arrow keys
// pan by a tenth of the view, + and - zoom about the centre.
//
// Exit status: 0, also when a slide fails to open (the error is printed);
// 1 when no window with OpenGL can be made.
#include "foundation/qixException.h"
#include "foundation/qixLogger.h"
#include "foundation/qixThread.h"
#include "platform/dialogs/gtk/GtkDialogs.h"
#include "platform/window/Window.h"
#include "viewer/app/qixvCommand.h"
#include "viewer/app/qixvSettingsManager.h"
#include "viewer/app/qixvShellApp.h"
#include "viewer/app/qixvShellHost.h"
#include "viewer/app/qixvTopLevelWindow.h"
#include "viewer/render/qixvGLRoot.h"

#include <clocale>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

namespace {

namespace win = platform::window;

// Hands the waiting events of the window to its procedure; false when the
// session asks the program to end.
bool DrainEvents(win::WindowSystem& system, qixvWin32Window& window)
{
  win::Event event;
  while (system.PollEvent(event)) {
    if (event.type == win::EventType::Quit)
      return false;
    if (event.window == window.GetWindowId() ||
        (event.window == 0 && event.type != win::EventType::DisplaysChanged))
      window.WindowProc(event);
  }
  return true;
}

int Run(const std::vector<qixString>& arguments)
{
  int status = 0;
  try {
    qixvSettingsManager settings;
    win::WindowSystem& system = win::SdlWindowSystem();
    if (system.GetDisplays().empty()) {
      std::fprintf(stderr, "QIXView2: no display\n");
      return 1;
    }
    qixvGLRoot root;
    qixvShellWindowApp windowApp(settings, system);
    qixvShellWindowView windowView;
    qixvWin32Window window(windowApp, windowView);
    windowApp.SetWindow(&window);
    windowApp.SetCurrentWindow(&window);
    window.SetHiddenByApp(true);  // until the first frame
    try {
      window.Create(root, qixvShellWindowRequest(settings, system));
    } catch (const qixException& e) {
      std::fprintf(stderr, "QIXView2: cannot make the window: %s\n", e.GetDescription("English").c_str());
      return 1;
    }
    // The view goes before the window and its device.
    std::optional<qixvShellApp> app;
    app.emplace(*window.GetRenderDevice(), settings);
    windowView.Attach(&app->GetView());
    app->Start(SplitProgramArguments(arguments));
    LogMessage("Entering main loop...");
    bool shown = false;
    while (DrainEvents(system, window) && !windowApp.CloseRequested() && !app->ExitRequested()) {
      app->Pass();
      if (!shown) {
        window.SetHiddenByApp(false);
        system.Show(window.GetWindowId());
        window.CloseSplash();
        shown = true;
      }
    }
    if (!windowApp.CloseRequested())
      window.SavePlacement(0);
    windowView.Attach(nullptr);
    app.reset();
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

  // The file dialogs of this program are GTK's (started on the first one).
  platform::dialogs::InstallGtkDialogs();

  std::vector<qixString> arguments;
  for (int i = 1; i < argc; ++i)
    arguments.emplace_back(argv[i]);
  return Run(arguments);
}
