#pragma once
// An SDL2 window with an OpenGL 3.3 core context, the translation of SDL's
// input events into the engine's input, and a system interface whose clock
// and clipboard are SDL's.
//
// SDL's video subsystem is started by the first window opened and stopped
// with the last one closed. Main thread only.
#include "rocket/Core/Context.h"
#include "rocket/Core/Input.h"
#include "rocket/Core/SystemInterface.h"

#include <SDL.h>

namespace Rocket::GL {

using Core::String;

class SdlGlWindow final {
 public:
  SdlGlWindow() = default;
  ~SdlGlWindow();
  SdlGlWindow(const SdlGlWindow&) = delete;
  SdlGlWindow& operator=(const SdlGlWindow&) = delete;

  // Opens the window (hidden when asked) with its context made current.
  // False, with the reason, when there is no display or no OpenGL 3.3.
  bool Open(const String& title, int width, int height, bool hidden, String* error = nullptr);
  void Close();
  bool IsOpen() const { return window != nullptr; }
  void MakeCurrent();
  void Swap();
  Core::Vector2i GetSize() const;
  SDL_Window* GetWindow() const { return window; }

  // Feeds one SDL event to the context: mouse, wheel, keys, text and
  // window size. False for a quit request.
  static bool ProcessEvent(const SDL_Event& event, Core::Context* context);
  static Core::Input::KeyIdentifier TranslateKey(SDL_Keycode key);
  // The engine's key-modifier mask (Input::KeyModifier) of SDL's modifiers.
  static int TranslateModifiers(Uint16 modifiers);

 private:
  SDL_Window* window = nullptr;
  SDL_GLContext gl_context = nullptr;
  bool video_started = false;  // this window counts in the video subsystem's users
};

// Time since SDL started, and SDL's clipboard (text only; SDL carries no
// images).
class SdlSystemInterface : public Core::SystemInterface {
 public:
  float GetElapsedTime() override;
  void GetClipboardText(String& text) override;
  void SetClipboardText(const String& text) override;
};

}  // namespace Rocket::GL
