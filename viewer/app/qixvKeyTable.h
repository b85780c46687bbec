#pragma once
// Keyboard translation of the top-level windows: SDL keycodes to the GUI's
// key identifiers (rocket/Core/Input.h), the modifier flags that go with
// every input call, and the keys that give the view an application command.
//
// Modifier flags: the GUI's bits 0x1 Ctrl, 0x2 Shift, 0x4 Alt, 0x10 Caps
// Lock on, 0x20 Num Lock on, and the viewer's held arrows 0x80 left, 0x100
// right, 0x200 up, 0x400 down. Meta (0x8) and Scroll Lock (0x40) are never
// set. Both Shift keys give KI_LSHIFT, both Ctrl keys KI_LCONTROL, both Alt
// keys KI_LMENU, and keypad Enter gives KI_RETURN, as on the desktop the
// viewer was first written for.
#include "platform/window/Window.h"

#include <cstdint>

enum qixvHeldArrow : int {
  qixvHeldLeft = 0x80,
  qixvHeldRight = 0x100,
  qixvHeldUp = 0x200,
  qixvHeldDown = 0x400,
};

// The key identifier of the SDL keycode; KI_UNKNOWN (0) for keys without one.
int qixvKeyIdentifier(std::int32_t keycode);

// The modifier flags of the keyboard state.
int qixvKeyModifiers(const platform::window::KeyState& state);

// The view's application command of a browser or media key: 0 back,
// 1 forward, 4 refresh, 5 help, 6 play/pause, 9 stop, 10 next track,
// 11 previous track; -1 for every other key. (7 play and 8 pause have no
// key of their own in SDL.)
int qixvAppCommandOfKey(std::int32_t keycode);
