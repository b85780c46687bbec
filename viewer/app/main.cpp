// QIXView2: the viewer program.
//
// The entry builds the application object, names the main thread after the
// program (the process keeps its name) and makes sure that one instance per
// user and program version runs: a second start hands its command line to
// the running instance (qixvSingleInstance.h), which queues it, and exits
// with 0. Otherwise start-up opens the windows
// of the saved layout (a 1280 x 800 window centred on the first display at
// a first start), queues the command line and runs the main loop until the
// last window has closed, the command "exit" ran or the session ends.
//
// Command line: the leading bare paths open their slides, each in a tab of
// its own (a file manager hands over every file selected); the other
// arguments are command words ("-open", "-setscale", "-go", "-exportscreen",
// "-exit" ...; "-script FILE" runs a script file). Without an "open" or a
// script the file browser is shown.
//
// Exit status: 0, also when a slide fails to open (the error is logged and
// printed); 1 when start-up fails (no display, no window), when the error
// box ended the program or when the running instance refused the hand-over.
#include "foundation/qixLanguageManager.h"
#include "foundation/qixLimits.h"
#include "foundation/qixLogger.h"
#include "foundation/qixThread.h"
#include "platform/clipboard/Clipboard.h"
#include "platform/dialogs/gtk/GtkDialogs.h"
#include "platform/window/DisplayLoss.h"
#include "platform/window/StartupNotification.h"
#include "platform/window/Window.h"
#include "rocket/gl/ImageFile.h"
#include "viewer/app/qixvApp.h"
#include "viewer/app/qixvCommand.h"
#include "viewer/app/qixvReadableWaker.h"
#include "viewer/app/qixvSingleInstance.h"
#include "viewer/app/qixvViewRoot.h"
#include "viewer/gui/qixvWindowLayouts.h"
#include "viewer/render/qixvGLRoot.h"

#include <SDL.h>

#include <clocale>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

qixvApp* TheApp = nullptr;

// The command texts of the arguments, each ended by a zero byte: the form
// of a command line within the program and in the hand-over.
std::string CommandLineOf(int argc, char** argv)
{
  std::vector<qixString> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  std::error_code error;
  const std::filesystem::path working = std::filesystem::current_path(error);
  return JoinCommandLine(SplitProgramArguments(AbsoluteProgramArguments(arguments, error ? "" : working.string())));
}

// The program's file name, as it was started ("QIXView2").
qixString ProgramName(int argc, char** argv)
{
  if (argc > 0 && argv[0] != nullptr && argv[0][0] != '\0') {
    const std::string name = std::filesystem::path(argv[0]).filename().string();
    if (!name.empty()) return qixString(name);
  }
  return qixString("QIXView2");
}

// The program's icon for its windows: the 64 x 64 picture of the icon set
// that the build draws, from the installed set (<prefix>/share/icons, beside
// share/qix) or the build tree's (bin/icons); nothing when neither is there.
std::optional<platform::PixelImage> LoadProgramIcon()
{
  const std::filesystem::path resources = GetProgramResourceFolder("gui").GetFolder().c_str();
  const std::filesystem::path picture = "icons/hicolor/64x64/apps/com.veltrane.QIXView2.png";
  for (const std::filesystem::path& folder : {resources.parent_path(), resources}) {
    const std::filesystem::path file = folder / picture;
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) continue;
    Rocket::GL::Image image;
    if (!Rocket::GL::ReadImageFile(file.string(), image) || image.width > 1024 || image.height > 1024) continue;
    platform::PixelImage icon;
    icon.width = image.width;
    icon.height = image.height;
    icon.channels = 4;
    icon.pixels = std::move(image.rgba);
    return icon;
  }
  return std::nullopt;
}

// Clipboard text goes through SDL's clipboard (the desktop's), which
// needs the video subsystem that the windows started.
void UseSdlClipboardText()
{
  platform::clipboard::TextBackend backend;
  backend.set = [](const std::string& text) { return SDL_SetClipboardText(text.c_str()) == 0; };
  backend.get = []() -> std::optional<std::string> {
    if (!SDL_HasClipboardText()) return std::nullopt;
    char* text = SDL_GetClipboardText();
    if (!text) return std::nullopt;
    std::string copy(text);
    SDL_free(text);
    return copy;
  };
  platform::clipboard::SetTextBackend(std::move(backend));
}

}  // namespace

int main(int argc, char** argv)
{
  std::setlocale(LC_ALL, "");
  const std::string commandLine = CommandLineOf(argc, argv);
  // Under Linux the main thread's name is the process's (ps, top, pgrep
  // and the system monitors show it): it keeps the program's own name.
  SetThreadName(ProgramName(argc, argv));
  // A launcher's startup notification ends once this start has handed its
  // command line over or shown its windows.
  const std::string startupId = platform::window::TakeStartupId();

  // A second start only hands its command line to the running instance:
  // it does so before the display and the application object (settings,
  // languages) are set up, which the first instance's open then does not
  // wait for.
  qixvSingleInstance instance(qixvProductVersion().ToString());
  switch (instance.Start(commandLine, MaskCommandLine(commandLine))) {
    case qixvSingleInstance::Role::kHandedOver:
      platform::window::EndStartupNotification(startupId);
      LogMessage("Exiting, leaving previous instance.");
      return 0;
    case qixvSingleInstance::Role::kRefused:
      platform::window::EndStartupNotification(startupId);
      LogMessage("The previous instance refused the command line; exiting.");
      return 1;
    case qixvSingleInstance::Role::kFirst:
    case qixvSingleInstance::Role::kAlone:
      break;
  }

  platform::window::WindowSystem& system = platform::window::SdlWindowSystem();
  if (const std::optional<platform::PixelImage> icon = LoadProgramIcon()) system.SetWindowIcon(*icon);
  qixvApp app(
      system, [] { return std::make_unique<qixvGLRoot>(); },
      [](qixvApp& a) { return MakeViewRoot(a); });
  TheApp = &app;
  LogMessage("_tWinMain()");

  // The file dialogs of this program are GTK's (started on the first one).
  platform::dialogs::InstallGtkDialogs();

  app.SetFirstStartWindow(qixvFirstStartWindow(system));
  const bool started = app.Init(qixString(commandLine));
  platform::window::EndStartupNotification(startupId);
  if (!started) {
    app.Exit();
    LogMessage("Exiting application");
    return 1;
  }
  // The X server going away ends the program here, on the thread that
  // notices, with a line in the log; the clipboard's connection (below)
  // stops on its own.
  platform::window::EndProcessOnDisplayLoss(
      [](const std::string& display) { LogMessage("The display " + display + " went away; exiting"); }, 1);
  UseSdlClipboardText();
  // Images go through X11 selections of our own; without a display the
  // clipboard keeps them in the program.
  platform::clipboard::X11ImageOptions clipboardImages;
  clipboardImages.image_fits = [](std::int64_t width, std::int64_t height, int channels) {
    return qixLimits::ImageFits(width, height, channels);
  };
  platform::clipboard::StartX11Images(clipboardImages);
  // A second start's connection wakes the sleeping loop, which serves it in
  // its next pass.
  std::optional<qixvReadableWaker> handOverWaker;
  if (instance.Listen()) {
    handOverWaker.emplace(instance.GetListenFd(), [&app] { app.Wake(); });
    app.SetPassHook([&] {
      const bool accepted = instance.Poll([&](const std::string& text) { TheApp->OnHandOver(text); });
      handOverWaker->Served();
      return accepted;
    });
  }
  const int status = app.RunMainLoop();
  handOverWaker.reset();
  // Before SDL quits: SDL restores Xlib's default error handler.
  platform::clipboard::StopX11Images();
  platform::clipboard::SetTextBackend({});
  app.Exit();
  LogMessage("Exiting application");
  return status;
}
