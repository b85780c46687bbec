#pragma once
// Top-level windows, their events, the displays and the mouse cursor: the
// windowing layer that stands in for the desktop's windows, messages and
// monitors. `SdlWindowSystem` is the real one (SDL2's video subsystem, X11
// under Linux); `FakeWindowSystem` (FakeWindow.h) keeps displays, windows
// and an event queue in memory for tests without a display.
//
// Coordinates: screen ("virtual screen") pixels for window and display
// rectangles, client pixels (from the window's top-left corner) for mouse
// points, gestures and the hit test. Windows are borderless, so a window's
// rectangle is its client area.
//
// Threads: one thread, the one that created the first window, uses a window
// system; nothing here locks.
#include "platform/base/PlatformTypes.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform::window {

struct Rect {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
  bool operator==(const Rect&) const = default;
};

// One display: its rectangle on the virtual screen, the part of it that
// panels and task bars leave free ("usable", the work area) and its
// horizontal dots per inch (96 when the system does not say).
struct Display {
  Rect bounds;
  Rect usable;
  float dpi = 96.0f;
  bool operator==(const Display&) const = default;
};

// A window of the system; 0 is none.
using WindowId = std::uint32_t;

struct WindowOptions {
  std::string title;
  Rect rect;                  // screen coordinates
  bool resizable = true;
  bool opengl = false;        // the window will carry an OpenGL context
  bool skipTaskbar = false;   // no task bar entry (splash screens)
  std::string windowClass;    // the X11 WM_CLASS (name and class); empty: SDL's default
};

// Areas a hit test may report for a client point.
enum class HitArea {
  Normal,
  Draggable,  // dragging moves the window; a double click maximises
  ResizeTopLeft,
  ResizeTop,
  ResizeTopRight,
  ResizeRight,
  ResizeBottomRight,
  ResizeBottom,
  ResizeBottomLeft,
  ResizeLeft,
};
using HitTest = std::function<HitArea(int x, int y)>;

// The eight system cursors, numbered as the viewer's cursor types.
enum class Cursor { Arrow, IBeam, SizeAll, Cross, SizeWE, SizeNS, SizeNWSE, SizeNESW };

enum class EventType {
  None,
  Size,            // x, y: new client width and height
  Minimized,
  Maximized,
  Restored,
  Moved,           // x, y: new screen position
  MoveEnded,       // the last of a run of moves or sizes has been handled
  Close,           // the user asked to close the window
  Activate,        // the program became the active application (window: the focused one)
  Deactivate,      // another program became active
  MouseMove,       // x, y
  ButtonDown,      // x, y, button
  ButtonUp,        // x, y, button, nonClient
  Wheel,           // x, y, wheel
  KeyDown,         // key, repeat
  KeyUp,           // key
  TextInput,       // text
  DisplaysChanged, // a display came, went or changed
  GestureBegin,    // a finger touched
  GestureEnd,      // a finger was lifted
  Gesture,         // x, y: centre of the fingers; fingers, rotation, pinch
  Quit,            // the session asks the program to end
  TextEditing,     // text: the input method's whole composition (empty when it ends);
                   // x: the cursor in it, in characters
  KeymapChanged,   // the keyboard layout or input language changed
  DropBegin,       // a drag was dropped on the window: its items follow
  DropFile,        // text: one dropped file's path (decoded from its URI)
  DropText,        // text: dropped text
  DropComplete,    // x, y: the pointer's client position at the drop
};

struct Event {
  EventType type = EventType::None;
  WindowId window = 0;
  int x = 0;
  int y = 0;
  int button = 0;             // 0 left, 1 right, 2 middle
  int wheel = 0;              // +120 per notch away from the user
  std::int32_t key = 0;       // SDL keycode
  bool repeat = false;        // a key held down
  // Key events: the modifier keys as they were when the key went down or up
  // (KeyModifierBits), -1 when not known. Read when the event is handled,
  // the keyboard may already have moved on (a Ctrl released at once after
  // Ctrl+T, all of it within one frame).
  int modifiers = -1;
  bool nonClient = false;     // a button released over a draggable or resize area
  std::string text;           // UTF-8
  int fingers = 0;
  double rotation = 0;        // radians, counter-clockwise, since the last gesture event
  double pinch = 0;           // change of the fingers' distance, in window widths
};

// Bits of Event::modifiers.
enum KeyModifierBits : int { kModCtrl = 1, kModShift = 2, kModAlt = 4, kModCapsLock = 8, kModNumLock = 16 };

// The keyboard state that goes with an input event.
struct KeyState {
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
  bool capsLock = false;  // toggled on
  bool numLock = false;   // toggled on
  bool left = false;      // arrow keys held down
  bool right = false;
  bool up = false;
  bool down = false;
};

struct WindowState {
  bool shown = false;
  bool minimized = false;
  bool maximized = false;
};

class WindowSystem {
 public:
  virtual ~WindowSystem() = default;

  // The displays, primary first. Empty when the system has none.
  virtual std::vector<Display> GetDisplays() = 0;
  // The desktop's logical dots per inch (X11: the resource Xft.dpi), 0 when
  // the desktop sets none.
  virtual float GetLogicalDpi() { return 0; }

  // Creates a borderless window, hidden; 0 when the system refuses.
  virtual WindowId Create(const WindowOptions& options) = 0;
  // Creates a borderless, hidden window that shows the picture (RGBA) at
  // its size, see-through where the picture's alpha is 0 when the system
  // offers shaped windows (otherwise those pixels are black). The window
  // keeps the pixels and redraws them itself. 0 when the system refuses.
  virtual WindowId CreatePictureWindow(const WindowOptions& options, const PixelImage& rgba) = 0;
  // Queues a Close event for the window, as the user's close request would.
  virtual void PostClose(WindowId window) = 0;
  // Destroys the window; unknown ids are ignored. Its queued events stay.
  virtual void Destroy(WindowId window) = 0;

  virtual void Show(WindowId window) = 0;
  virtual void Hide(WindowId window) = 0;
  virtual void Minimize(WindowId window) = 0;
  virtual void Maximize(WindowId window) = 0;
  virtual void Restore(WindowId window) = 0;
  virtual void Raise(WindowId window) = 0;
  // Moves and sizes the window (screen coordinates). False for an unknown window.
  virtual bool SetRect(WindowId window, const Rect& rect) = 0;
  // The smallest size the user can give the window (client pixels).
  virtual void SetMinimumSize(WindowId /*window*/, int /*width*/, int /*height*/) {}
  // The window's rectangle, nothing for an unknown window.
  virtual std::optional<Rect> GetRect(WindowId window) = 0;
  virtual WindowState GetState(WindowId window) = 0;
  // The index of the display that holds the window's centre, or the nearest
  // display; -1 without displays or for an unknown window.
  virtual int GetDisplayIndex(WindowId window) = 0;

  // Installs the window's hit test (an empty function removes it). The
  // system calls it for presses inside the window; draggable and resize
  // areas then move or size the window.
  virtual void SetHitTest(WindowId window, HitTest test) = 0;
  // What the installed hit test says for the client point (Normal without one).
  virtual HitArea HitTestAt(WindowId window, int x, int y) = 0;

  // Keeps the mouse's events with the focused window while a button is down
  // outside it (true), or lets them go (false).
  virtual void SetCapture(bool capture) = 0;
  virtual void SetCursor(Cursor cursor) = 0;

  // The next event, false when none is waiting.
  virtual bool PollEvent(Event& event) = 0;
  // Removes every waiting event of the type.
  virtual void DropEvents(EventType type) = 0;
  // Waits until an event is waiting, Wake was called or the milliseconds
  // have passed (negative: no limit); true when an event is waiting (it
  // stays queued for PollEvent). The base waits not at all and answers true.
  virtual bool WaitEvent(int /*milliseconds*/) { return true; }
  // Ends a WaitEvent early; any thread. PollEvent gives nothing for it.
  virtual void Wake() {}
  virtual KeyState GetKeyState() = 0;

  // Where the input method's own windows (its candidate list) go: a
  // rectangle in the focused window's client coordinates, at the caret.
  virtual void SetTextInputRect(const Rect& /*caret*/) {}

  // The icon of the program's windows, RGBA (X11: _NET_WM_ICON), given to
  // the windows made so far and to those made after. The base ignores it.
  virtual void SetWindowIcon(const PixelImage& /*rgba*/) {}

  // The SDL_Window of the window for a renderer, null in the fake system.
  virtual void* GetNativeWindow(WindowId window) = 0;
};

// The process's SDL2 window system; SDL's video subsystem starts on first
// use. Throws nothing: when SDL cannot start, the displays are empty and
// windows cannot be created.
WindowSystem& SdlWindowSystem();

// Display i of the list holding the point, or the nearest one; -1 when the
// list is empty. Shared by both systems.
int NearestDisplay(const std::vector<Display>& displays, int x, int y);

}  // namespace platform::window
