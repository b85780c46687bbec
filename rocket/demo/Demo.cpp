// rocket_demo: shows an RML document with the engine, its fonts and form
// controls, drawn through OpenGL 3.3.
//
//   rocket_demo DOCUMENT.rml [--size WIDTHxHEIGHT] [--screenshot OUT.png]
//
// The fonts are the system's (fontconfig): the families "Latin",
// "Japanese", "Chinese" and "Korean" that style sheets name. Shaders are
// read from the "shaders" folder beside the program (or $ROCKET_SHADERS).
// With --screenshot the document is drawn once into an off-screen target
// of the given size and written as PNG; no window is shown.
#include "rocket/Controls.h"
#include "rocket/Core.h"
#include "rocket/gl/OffscreenTarget.h"
#include "rocket/gl/RenderInterfaceGL.h"
#include "rocket/gl/SdlGlWindow.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using namespace Rocket;

// What the command line asks for. An empty `screenshot` means the interactive window, and the size
// serves both the window and the off-screen target.
struct Options {
  Core::String document;
  Core::String screenshot;
  int width = 800, height = 600;
};

// Accepts exactly one document, with the options before or after it. An option that lacks its
// value falls through to the last branch, because its leading '-' keeps it from being taken as the
// document, and the parse fails.
bool ParseOptions(int argc, char** argv, Options& options)
{
  for (int i = 1; i < argc; ++i) {
    const Core::String arg = argv[i];
    if (arg == "--screenshot" && i + 1 < argc) {
      options.screenshot = argv[++i];
    } else if (arg == "--size" && i + 1 < argc) {
      // Both numbers must be read and lie in 1 to 8192: "640x480" gives 640 and 480, while "640"
      // converts only one number and is refused.
      if (std::sscanf(argv[++i], "%dx%d", &options.width, &options.height) != 2 || options.width <= 0 ||
          options.height <= 0 || options.width > 8192 || options.height > 8192)
        return false;
    } else if (!arg.empty() && arg[0] != '-' && options.document.empty()) {
      options.document = arg;
    } else {
      return false;
    }
  }
  return !options.document.empty();
}

// Registers each font under the family name that style sheets use, whatever the system calls it. A
// font that is not found or does not load is reported and skipped, so the demo still runs without
// it.
void LoadSystemFonts()
{
  struct Script {
    const char* family;  // the name style sheets use
    const char* font;    // what fontconfig is asked for
    const char* language;
  };
  const Script scripts[] = {{"Latin", "DejaVu Sans", "en"},
                            {"Japanese", "Noto Sans CJK JP", "ja"},
                            {"Chinese", "Noto Sans CJK SC", "zh-cn"},
                            {"Korean", "Noto Sans CJK KR", "ko"}};
  for (const Script& script : scripts) {
    const Core::SystemFontFile file = Core::FontDatabase::FindSystemFont(script.font, script.language);
    // One font file can hold several faces, so the index found with the path has to be passed on
    // as well.
    if (file.path.empty() || !Core::FontDatabase::LoadFontFace(file.path, script.family, file.face_index))
      std::fprintf(stderr, "rocket_demo: no font for %s\n", script.family);
  }
}

Core::String ShaderFolder()
{
  if (const char* folder = std::getenv("ROCKET_SHADERS")) return folder;
  // SDL allocates this string and ends it with a path separator, so "shaders" is appended
  // directly. It may be null, in which case the folder is looked for in the working directory.
  char* base = SDL_GetBasePath();
  Core::String folder = base != nullptr ? Core::String(base) + "shaders" : Core::String("shaders");
  SDL_free(base);
  return folder;
}

// Returns the program's exit status: 0 on success, 1 when the document does not load or the PNG
// cannot be written, 2 when the window, the renderer or the off-screen target cannot be set up.
int Run(const Options& options)
{
  GL::SdlGlWindow window;
  Core::String error;
  if (!window.Open("rocket_demo", options.width, options.height, !options.screenshot.empty(), &error)) {
    std::fprintf(stderr, "rocket_demo: %s\n", error.c_str());
    return 2;
  }
  int status = 0;
  {
    // This block ends before `window` goes out of scope, so the renderer's destructor still has a
    // GL context in which to delete its objects.
    GL::SdlSystemInterface system;
    GL::RenderInterfaceGL render;
    if (!render.Initialise(ShaderFolder(), &error)) {
      std::fprintf(stderr, "rocket_demo: %s\n", error.c_str());
      return 2;
    }
    // The interface is installed before the engine starts, and the controls and fonts are ready
    // before any document is loaded.
    Core::SetSystemInterface(&system);
    Core::Initialise();
    Controls::Initialise();
    LoadSystemFonts();
    Core::Context* context =
        Core::CreateContext("demo", Core::Vector2i(options.width, options.height), &render);
    Core::ElementDocument* document = context->LoadDocument(options.document);
    if (document == nullptr) {
      std::fprintf(stderr, "rocket_demo: %s could not be loaded\n", options.document.c_str());
      status = 1;
    } else {
      document->Show();
      document->RemoveReference();
    }
    if (status == 0 && !options.screenshot.empty()) {
      GL::OffscreenTarget target;
      if (!target.Create(options.width, options.height, &error)) {
        std::fprintf(stderr, "rocket_demo: %s\n", error.c_str());
        status = 2;
      } else {
        // Update comes before Render so that the frame shows the document's current state. The
        // pixels are read while the target still exists, after EndFrame has closed the frame.
        context->Update();
        target.Bind();
        render.BeginFrame(options.width, options.height);
        render.Clear(0, 0, 0, 0);
        context->Render();
        render.EndFrame();
        const GL::Image image = target.ReadPixels();
        target.Unbind();
        if (!GL::WritePng(options.screenshot, image, &error)) {
          std::fprintf(stderr, "rocket_demo: %s\n", error.c_str());
          status = 1;
        }
      }
    }
    // A screenshot run or a failed load skips the loop and goes straight to the shutdown below.
    bool running = status == 0 && options.screenshot.empty();
    SDL_StartTextInput();
    while (running) {
      SDL_Event event;
      // ProcessEvent stands on the left of && so that it still runs for events queued after a
      // quit, and once `running` is false no later event can set it back.
      while (SDL_PollEvent(&event))
        running = GL::SdlGlWindow::ProcessEvent(event, context) && running;
      context->Update();
      const Core::Vector2i size = window.GetSize();
      render.BeginFrame(size.x, size.y);
      render.Clear(0.2f, 0.2f, 0.2f, 1);
      context->Render();
      render.EndFrame();
      window.Swap();
    }
    // The context is given up first and the engine shut down next, while `render` and `system`,
    // which the engine uses, are still alive.
    context->RemoveReference();
    Core::Shutdown();
  }
  return status;
}

}  // namespace

int main(int argc, char** argv)
{
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    std::fprintf(stderr, "usage: rocket_demo DOCUMENT.rml [--size WIDTHxHEIGHT] [--screenshot OUT.png]\n");
    return 2;
  }
  return Run(options);
}
