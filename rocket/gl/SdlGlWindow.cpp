#include "rocket/gl/SdlGlWindow.h"

#include <unordered_map>

namespace Rocket::GL {

using namespace Rocket::Core;

namespace {

int& OpenWindows()
{
  static int count = 0;
  return count;
}

bool FailWindow(String* error, const String& reason)
{
  if (error != nullptr) *error = reason + ": " + SDL_GetError();
  return false;
}

}  // namespace

SdlGlWindow::~SdlGlWindow()
{
  Close();
}

bool SdlGlWindow::Open(const String& title, int width, int height, bool hidden, String* error)
{
  Close();
  if (OpenWindows() == 0 && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return FailWindow(error, "no video");
  ++OpenWindows();
  video_started = true;
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  const Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | (hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN);
  window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width,
                            height, flags);
  if (window == nullptr) {
    Close();
    return FailWindow(error, "no window");
  }
  gl_context = SDL_GL_CreateContext(window);
  if (gl_context == nullptr) {
    Close();
    return FailWindow(error, "no OpenGL 3.3 core context");
  }
  SDL_GL_MakeCurrent(window, gl_context);
  SDL_GL_SetSwapInterval(1);
  return true;
}

void SdlGlWindow::Close()
{
  if (gl_context != nullptr) SDL_GL_DeleteContext(gl_context);
  gl_context = nullptr;
  if (window != nullptr) SDL_DestroyWindow(window);
  window = nullptr;
  if (video_started && --OpenWindows() == 0) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  video_started = false;
}

void SdlGlWindow::MakeCurrent()
{
  if (window != nullptr) SDL_GL_MakeCurrent(window, gl_context);
}

void SdlGlWindow::Swap()
{
  if (window != nullptr) SDL_GL_SwapWindow(window);
}

Vector2i SdlGlWindow::GetSize() const
{
  int w = 0, h = 0;
  if (window != nullptr) SDL_GL_GetDrawableSize(window, &w, &h);
  return Vector2i(w, h);
}

int SdlGlWindow::TranslateModifiers(Uint16 modifiers)
{
  int state = 0;
  if ((modifiers & KMOD_CTRL) != 0) state |= Input::KM_CTRL;
  if ((modifiers & KMOD_SHIFT) != 0) state |= Input::KM_SHIFT;
  if ((modifiers & KMOD_ALT) != 0) state |= Input::KM_ALT;
  if ((modifiers & KMOD_GUI) != 0) state |= Input::KM_META;
  if ((modifiers & KMOD_CAPS) != 0) state |= Input::KM_CAPSLOCK;
  if ((modifiers & KMOD_NUM) != 0) state |= Input::KM_NUMLOCK;
  if ((modifiers & KMOD_SCROLL) != 0) state |= Input::KM_SCROLLLOCK;
  return state;
}

Input::KeyIdentifier SdlGlWindow::TranslateKey(SDL_Keycode key)
{
  if (key >= SDLK_a && key <= SDLK_z) return static_cast<Input::KeyIdentifier>(Input::KI_A + (key - SDLK_a));
  if (key >= SDLK_0 && key <= SDLK_9) return static_cast<Input::KeyIdentifier>(Input::KI_0 + (key - SDLK_0));
  if (key >= SDLK_F1 && key <= SDLK_F12) return static_cast<Input::KeyIdentifier>(Input::KI_F1 + (key - SDLK_F1));
  if (key >= SDLK_KP_1 && key <= SDLK_KP_9)
    return static_cast<Input::KeyIdentifier>(Input::KI_NUMPAD1 + (key - SDLK_KP_1));
  static const std::unordered_map<SDL_Keycode, Input::KeyIdentifier> kKeys = {
      {SDLK_SPACE, Input::KI_SPACE}, {SDLK_BACKSPACE, Input::KI_BACK}, {SDLK_TAB, Input::KI_TAB},
      {SDLK_RETURN, Input::KI_RETURN}, {SDLK_ESCAPE, Input::KI_ESCAPE}, {SDLK_DELETE, Input::KI_DELETE},
      {SDLK_INSERT, Input::KI_INSERT}, {SDLK_HOME, Input::KI_HOME}, {SDLK_END, Input::KI_END},
      {SDLK_PAGEUP, Input::KI_PRIOR}, {SDLK_PAGEDOWN, Input::KI_NEXT}, {SDLK_LEFT, Input::KI_LEFT},
      {SDLK_RIGHT, Input::KI_RIGHT}, {SDLK_UP, Input::KI_UP}, {SDLK_DOWN, Input::KI_DOWN},
      {SDLK_KP_0, Input::KI_NUMPAD0}, {SDLK_KP_ENTER, Input::KI_NUMPADENTER},
      {SDLK_KP_MULTIPLY, Input::KI_MULTIPLY}, {SDLK_KP_PLUS, Input::KI_ADD},
      {SDLK_KP_MINUS, Input::KI_SUBTRACT}, {SDLK_KP_PERIOD, Input::KI_DECIMAL},
      {SDLK_KP_DIVIDE, Input::KI_DIVIDE}, {SDLK_SEMICOLON, Input::KI_OEM_1},
      {SDLK_EQUALS, Input::KI_OEM_PLUS}, {SDLK_COMMA, Input::KI_OEM_COMMA},
      {SDLK_MINUS, Input::KI_OEM_MINUS}, {SDLK_PERIOD, Input::KI_OEM_PERIOD},
      {SDLK_SLASH, Input::KI_OEM_2}, {SDLK_BACKQUOTE, Input::KI_OEM_3},
      {SDLK_LEFTBRACKET, Input::KI_OEM_4}, {SDLK_BACKSLASH, Input::KI_OEM_5},
      {SDLK_RIGHTBRACKET, Input::KI_OEM_6}, {SDLK_QUOTE, Input::KI_OEM_7},
      {SDLK_LSHIFT, Input::KI_LSHIFT}, {SDLK_RSHIFT, Input::KI_RSHIFT},
      {SDLK_LCTRL, Input::KI_LCONTROL}, {SDLK_RCTRL, Input::KI_RCONTROL},
      {SDLK_LALT, Input::KI_LMENU}, {SDLK_RALT, Input::KI_RMENU}, {SDLK_LGUI, Input::KI_LWIN},
      {SDLK_RGUI, Input::KI_RWIN}, {SDLK_CAPSLOCK, Input::KI_CAPITAL},
      {SDLK_NUMLOCKCLEAR, Input::KI_NUMLOCK}, {SDLK_SCROLLLOCK, Input::KI_SCROLL},
      {SDLK_PAUSE, Input::KI_PAUSE}, {SDLK_PRINTSCREEN, Input::KI_SNAPSHOT},
      {SDLK_APPLICATION, Input::KI_APPS}, {SDLK_HELP, Input::KI_HELP},
  };
  auto it = kKeys.find(key);
  return it != kKeys.end() ? it->second : Input::KI_UNKNOWN;
}

bool SdlGlWindow::ProcessEvent(const SDL_Event& event, Context* context)
{
  const int modifiers = TranslateModifiers(static_cast<Uint16>(SDL_GetModState()));
  switch (event.type) {
    case SDL_QUIT: return false;
    case SDL_MOUSEMOTION:
      context->ProcessMouseMove(event.motion.x, event.motion.y, modifiers);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      // The engine's buttons: 0 primary, 1 secondary, 2 middle.
      const int button = event.button.button == SDL_BUTTON_LEFT    ? 0
                         : event.button.button == SDL_BUTTON_RIGHT ? 1
                         : event.button.button == SDL_BUTTON_MIDDLE ? 2
                                                                    : event.button.button - 1;
      context->ProcessMouseMove(event.button.x, event.button.y, modifiers);
      if (event.type == SDL_MOUSEBUTTONDOWN) context->ProcessMouseButtonDown(button, modifiers);
      else context->ProcessMouseButtonUp(button, modifiers);
      break;
    }
    case SDL_MOUSEWHEEL:
      // 120 per notch, positive away from the user.
      context->ProcessMouseWheel(event.wheel.y * 120, modifiers);
      break;
    case SDL_KEYDOWN:
      context->ProcessKeyDown(TranslateKey(event.key.keysym.sym), modifiers);
      break;
    case SDL_KEYUP:
      context->ProcessKeyUp(TranslateKey(event.key.keysym.sym), modifiers);
      break;
    case SDL_TEXTINPUT:
      context->ProcessTextInput(String(event.text.text));
      break;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
        context->SetDimensions(Vector2i(event.window.data1, event.window.data2));
      break;
    default: break;
  }
  return true;
}

float SdlSystemInterface::GetElapsedTime()
{
  return static_cast<float>(SDL_GetTicks64()) / 1000.0f;
}

void SdlSystemInterface::GetClipboardText(String& text)
{
  char* clipboard = SDL_GetClipboardText();
  text = clipboard != nullptr ? clipboard : "";
  SDL_free(clipboard);
}

void SdlSystemInterface::SetClipboardText(const String& text)
{
  SDL_SetClipboardText(text.c_str());
}

}  // namespace Rocket::GL
