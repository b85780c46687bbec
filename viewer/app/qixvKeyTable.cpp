#include "viewer/app/qixvKeyTable.h"

#include "rocket/Core/Input.h"

#include <SDL_keycode.h>

#include <unordered_map>

namespace {

using namespace Rocket::Core::Input;

const std::unordered_map<std::int32_t, int>& NamedKeys()
{
  static const std::unordered_map<std::int32_t, int> table = {
      {SDLK_BACKSPACE, KI_BACK}, {SDLK_TAB, KI_TAB}, {SDLK_CLEAR, KI_CLEAR}, {SDLK_RETURN, KI_RETURN},
      {SDLK_KP_ENTER, KI_RETURN}, {SDLK_PAUSE, KI_PAUSE}, {SDLK_CAPSLOCK, KI_CAPITAL},
      {SDL_SCANCODE_TO_KEYCODE(SDL_SCANCODE_LANG1), KI_HANGUL}, {SDL_SCANCODE_TO_KEYCODE(SDL_SCANCODE_LANG2), KI_KANJI},
      {SDLK_ESCAPE, KI_ESCAPE}, {SDLK_SPACE, KI_SPACE},
      {SDLK_PAGEUP, KI_PRIOR}, {SDLK_PAGEDOWN, KI_NEXT}, {SDLK_END, KI_END}, {SDLK_HOME, KI_HOME},
      {SDLK_LEFT, KI_LEFT}, {SDLK_UP, KI_UP}, {SDLK_RIGHT, KI_RIGHT}, {SDLK_DOWN, KI_DOWN},
      {SDLK_SELECT, KI_SELECT}, {SDLK_EXECUTE, KI_EXECUTE}, {SDLK_PRINTSCREEN, KI_SNAPSHOT},
      {SDLK_INSERT, KI_INSERT}, {SDLK_DELETE, KI_DELETE}, {SDLK_HELP, KI_HELP},
      {SDLK_LGUI, KI_LWIN}, {SDLK_RGUI, KI_RWIN}, {SDLK_APPLICATION, KI_APPS}, {SDLK_SLEEP, KI_SLEEP},
      {SDLK_KP_0, KI_NUMPAD0}, {SDLK_KP_MULTIPLY, KI_MULTIPLY}, {SDLK_KP_PLUS, KI_ADD},
      {SDLK_SEPARATOR, KI_SEPARATOR}, {SDLK_KP_MINUS, KI_SUBTRACT}, {SDLK_KP_PERIOD, KI_DECIMAL},
      {SDLK_KP_DECIMAL, KI_DECIMAL}, {SDLK_KP_DIVIDE, KI_DIVIDE}, {SDLK_NUMLOCKCLEAR, KI_NUMLOCK},
      {SDLK_SCROLLLOCK, KI_SCROLL},
      {SDLK_LSHIFT, KI_LSHIFT}, {SDLK_RSHIFT, KI_LSHIFT}, {SDLK_LCTRL, KI_LCONTROL},
      {SDLK_RCTRL, KI_LCONTROL}, {SDLK_LALT, KI_LMENU}, {SDLK_RALT, KI_LMENU},
      {SDLK_AC_BACK, KI_BROWSER_BACK}, {SDLK_AC_FORWARD, KI_BROWSER_FORWARD},
      {SDLK_AC_REFRESH, KI_BROWSER_REFRESH}, {SDLK_AC_STOP, KI_BROWSER_STOP},
      {SDLK_AC_SEARCH, KI_BROWSER_SEARCH}, {SDLK_AC_BOOKMARKS, KI_BROWSER_FAVORITES},
      {SDLK_AC_HOME, KI_BROWSER_HOME}, {SDLK_MUTE, KI_VOLUME_MUTE}, {SDLK_VOLUMEDOWN, KI_VOLUME_DOWN},
      {SDLK_VOLUMEUP, KI_VOLUME_UP}, {SDLK_AUDIONEXT, KI_MEDIA_NEXT_TRACK},
      {SDLK_AUDIOPREV, KI_MEDIA_PREV_TRACK}, {SDLK_AUDIOSTOP, KI_MEDIA_STOP},
      {SDLK_AUDIOPLAY, KI_MEDIA_PLAY_PAUSE}, {SDLK_MAIL, KI_LAUNCH_MAIL},
      {SDLK_MEDIASELECT, KI_LAUNCH_MEDIA_SELECT}, {SDLK_COMPUTER, KI_LAUNCH_APP1},
      {SDLK_CALCULATOR, KI_LAUNCH_APP2},
      {SDLK_SEMICOLON, KI_OEM_1}, {SDLK_EQUALS, KI_OEM_PLUS}, {SDLK_PLUS, KI_OEM_PLUS},
      {SDLK_COMMA, KI_OEM_COMMA}, {SDLK_MINUS, KI_OEM_MINUS}, {SDLK_PERIOD, KI_OEM_PERIOD},
      {SDLK_SLASH, KI_OEM_2}, {SDLK_BACKQUOTE, KI_OEM_3}, {SDLK_LEFTBRACKET, KI_OEM_4},
      {SDLK_BACKSLASH, KI_OEM_5}, {SDLK_RIGHTBRACKET, KI_OEM_6}, {SDLK_QUOTE, KI_OEM_7},
      {SDLK_LESS, KI_OEM_102}, {SDLK_KP_00, KI_ICO_00}, {SDLK_SYSREQ, KI_ATTN}, {SDLK_CRSEL, KI_CRSEL},
      {SDLK_EXSEL, KI_EXSEL}, {SDLK_CLEARAGAIN, KI_OEM_CLEAR},
  };
  return table;
}

}  // namespace

int qixvKeyIdentifier(std::int32_t key)
{
  if (key >= SDLK_a && key <= SDLK_z) return KI_A + (key - SDLK_a);
  if (key >= SDLK_0 && key <= SDLK_9) return KI_0 + (key - SDLK_0);
  if (key >= SDLK_F1 && key <= SDLK_F12) return KI_F1 + (key - SDLK_F1);
  if (key >= SDLK_F13 && key <= SDLK_F24) return KI_F13 + (key - SDLK_F13);
  if (key >= SDLK_KP_1 && key <= SDLK_KP_9) return KI_NUMPAD1 + (key - SDLK_KP_1);
  const auto& table = NamedKeys();
  const auto it = table.find(key);
  return it == table.end() ? KI_UNKNOWN : it->second;
}

int qixvKeyModifiers(const platform::window::KeyState& s)
{
  int flags = 0;
  if (s.ctrl) flags |= KM_CTRL;
  if (s.shift) flags |= KM_SHIFT;
  if (s.alt) flags |= KM_ALT;
  if (s.capsLock) flags |= KM_CAPSLOCK;
  if (s.numLock) flags |= KM_NUMLOCK;
  if (s.left) flags |= qixvHeldLeft;
  if (s.right) flags |= qixvHeldRight;
  if (s.up) flags |= qixvHeldUp;
  if (s.down) flags |= qixvHeldDown;
  return flags;
}

int qixvAppCommandOfKey(std::int32_t key)
{
  switch (key) {
    case SDLK_AC_BACK: return 0;
    case SDLK_AC_FORWARD: return 1;
    case SDLK_AC_REFRESH: return 4;
    case SDLK_HELP: return 5;
    case SDLK_AUDIOPLAY: return 6;
    case SDLK_AUDIOSTOP: return 9;
    case SDLK_AUDIONEXT: return 10;
    case SDLK_AUDIOPREV: return 11;
    default: return -1;
  }
}
