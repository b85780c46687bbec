/*
 * Implements the window layer on SDL2, with direct Xlib calls for the window class and the
 * desktop's dpi. A window's id is SDL's own window id, and a map from ids to entries keeps each
 * SDL window with its hit test and picture. PollEvent takes events from SDL's queue and hands them
 * to Translate, which fills the caller's event or swallows it. Size and move events also note
 * their window in a set, from which PollEvent makes MoveEnded once the queue is empty. If SDL's
 * video subsystem did not start, no window is made and no event is delivered.
 */
#include "platform/window/Window.h"

#include <SDL.h>
#include <SDL_shape.h>
#include <SDL_syswm.h>
#include <X11/Xutil.h>
// Xlib's None would hide EventType::None.
#undef None

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace platform::window {

int NearestDisplay(const std::vector<Display>& displays, int x, int y)
{
  int best = -1;
  // Starts above any real distance, so the first display wins at first and -1 is left only for an
  // empty list.
  long long bestDistance = LLONG_MAX;
  for (std::size_t i = 0; i < displays.size(); ++i) {
    const Rect& r = displays[i].bounds;
    // Distance to the nearest pixel column inside the half-open range [x, x + w). For a display at
    // 0 that is 1920 wide, x = 1919 gives 0 and x = 1925 gives 1925 - 1919 = 6.
    const long long dx = x < r.x ? r.x - x : (x >= r.x + r.w ? x - (r.x + r.w - 1) : 0);
    const long long dy = y < r.y ? r.y - y : (y >= r.y + r.h ? y - (r.y + r.h - 1) : 0);
    const long long distance = dx * dx + dy * dy;
    // The strict comparison keeps the lower index when two displays are equally near.
    if (distance < bestDistance) {
      bestDistance = distance;
      best = static_cast<int>(i);
    }
  }
  return best;
}

namespace {

struct SurfaceDeleter {
  void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

// Copies the picture into a surface of its own, so the caller's pixels need not outlive the call.
// The image must hold width * height * 4 bytes; the result is null when SDL cannot make the
// surface.
SurfacePtr SurfaceOf(const PixelImage& rgba)
{
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, rgba.width, rgba.height, 32, SDL_PIXELFORMAT_RGBA32);
  if (s == nullptr) return nullptr;
  // Copied row by row because SDL may pad its rows: pitch can be larger than width * 4.
  for (int y = 0; y < rgba.height; ++y)
    std::copy_n(rgba.pixels.data() + static_cast<std::size_t>(y) * rgba.width * 4,
                static_cast<std::size_t>(rgba.width) * 4, static_cast<std::uint8_t*>(s->pixels) + y * s->pitch);
  return SurfacePtr(s);
}

SDL_HitTestResult ToSdl(HitArea area)
{
  switch (area) {
    case HitArea::Normal: return SDL_HITTEST_NORMAL;
    case HitArea::Draggable: return SDL_HITTEST_DRAGGABLE;
    case HitArea::ResizeTopLeft: return SDL_HITTEST_RESIZE_TOPLEFT;
    case HitArea::ResizeTop: return SDL_HITTEST_RESIZE_TOP;
    case HitArea::ResizeTopRight: return SDL_HITTEST_RESIZE_TOPRIGHT;
    case HitArea::ResizeRight: return SDL_HITTEST_RESIZE_RIGHT;
    case HitArea::ResizeBottomRight: return SDL_HITTEST_RESIZE_BOTTOMRIGHT;
    case HitArea::ResizeBottom: return SDL_HITTEST_RESIZE_BOTTOM;
    case HitArea::ResizeBottomLeft: return SDL_HITTEST_RESIZE_BOTTOMLEFT;
    case HitArea::ResizeLeft: return SDL_HITTEST_RESIZE_LEFT;
  }
  // Reached only by a value that is none of the enumerators.
  return SDL_HITTEST_NORMAL;
}

// Sets the X11 WM_CLASS of the window; SDL gives every window of a process
// the same one.
void SetWindowClass(SDL_Window* window, const std::string& name)
{
  SDL_SysWMinfo info;
  // SDL reads the version from the struct to know its layout, so it must be filled in before
  // SDL_GetWindowWMInfo.
  SDL_VERSION(&info.version);
  if (name.empty() || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  XClassHint* hint = XAllocClassHint();
  if (hint == nullptr) return;
  // Xlib wants non-const char pointers. Both fields point into this local string, which has to
  // live until XSetClassHint has copied it; XFree then releases only the hint struct.
  std::string res(name);
  hint->res_name = res.data();
  hint->res_class = res.data();
  XSetClassHint(info.info.x11.display, info.info.x11.window, hint);
  XFree(hint);
  // Sends the request now instead of leaving it in Xlib's buffer. Adopt calls this while the
  // window is still hidden, so the class is in place before a window manager sees the window
  // mapped.
  XFlush(info.info.x11.display);
}

class SdlSystem final : public WindowSystem {
 public:
  SdlSystem()
  {
    // A window surface made through an OpenGL texture would recreate the
    // window and lose its shape: picture windows draw straight to X11.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // Compositions longer than SDL's event buffer arrive whole.
    SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");
    // A click that gives a window the focus is acted on like any other
    // (SDL drops one that comes within a few milliseconds of the focus).
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // The hints above come first so that they are in force from the start of the subsystem. On
    // failure m_video stays false, and the methods that need no window id test it before they call
    // SDL.
    m_video = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    if (m_video) {
      const Uint32 type = SDL_RegisterEvents(1);
      // SDL answers (Uint32)-1 when it has no event numbers left; the first user event then serves
      // as the wake type.
      m_wakeType = type != static_cast<Uint32>(-1) ? type : static_cast<Uint32>(SDL_USEREVENT);
    }
  }

  void SetTextInputRect(const Rect& caret) override
  {
    SDL_Rect rect{caret.x, caret.y, caret.w, caret.h};
    SDL_SetTextInputRect(&rect);
  }

  // A display whose bounds cannot be read is left out, so positions in this list can differ from
  // SDL's display indices. GetDisplayIndex counts in this list.
  std::vector<Display> GetDisplays() override
  {
    std::vector<Display> out;
    if (!m_video) return out;
    const int n = SDL_GetNumVideoDisplays();
    for (int i = 0; i < n; ++i) {
      SDL_Rect b{}, u{};
      if (SDL_GetDisplayBounds(i, &b) != 0) continue;
      // Without a known work area the whole display counts as usable.
      if (SDL_GetDisplayUsableBounds(i, &u) != 0) u = b;
      float hdpi = 0;
      Display d{{b.x, b.y, b.w, b.h}, {u.x, u.y, u.w, u.h}, 96.0f};
      if (SDL_GetDisplayDPI(i, nullptr, &hdpi, nullptr) == 0 && hdpi > 0) d.dpi = hdpi;
      out.push_back(d);
    }
    return out;
  }

  WindowId Create(const WindowOptions& o) override
  {
    if (!m_video) return 0;
    Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS;
    if (o.resizable) flags |= SDL_WINDOW_RESIZABLE;
    if (o.opengl) {
      // The renderer asks for OpenGL 3.3 core, double-buffered, without
      // depth or stencil buffers (nothing draws with them, and a software
      // rasteriser keeps its fast paths for screen-aligned pictures only on
      // a window without them); the visual is chosen when the window is
      // made.
      flags |= SDL_WINDOW_OPENGL;
      // These attributes are global to SDL, not tied to one window, and must be set before
      // SDL_CreateWindow to have a say in it.
      SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
      SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
      SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
      SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
      SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
      SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    }
    if (o.skipTaskbar) flags |= SDL_WINDOW_SKIP_TASKBAR;
    SDL_Window* w = SDL_CreateWindow(o.title.c_str(), o.rect.x, o.rect.y, std::max(1, o.rect.w),
                                     std::max(1, o.rect.h), flags);
    return Adopt(w, o);
  }

  // Makes the window at the picture's size; the width and height in the options are not used. When
  // no shaped window can be had, a plain borderless one takes its place, and DrawPicture makes its
  // see-through pixels black.
  WindowId CreatePictureWindow(const WindowOptions& o, const PixelImage& rgba) override
  {
    if (!m_video || rgba.channels != 4 || rgba.width <= 0 || rgba.height <= 0) return 0;
    SurfacePtr picture = SurfaceOf(rgba);
    if (!picture) return 0;
    Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS;
    if (o.skipTaskbar) flags |= SDL_WINDOW_SKIP_TASKBAR;
    // A shaped window takes its position from the first shape it is given.
    SDL_Window* w = SDL_CreateShapedWindow(o.title.c_str(), static_cast<unsigned>(o.rect.x),
                                           static_cast<unsigned>(o.rect.y), static_cast<unsigned>(rgba.width),
                                           static_cast<unsigned>(rgba.height), flags);
    bool shaped = false;
    if (w != nullptr) {
      SDL_WindowShapeMode mode{};
      mode.mode = ShapeModeBinarizeAlpha;
      // Pixels with an alpha of at least 1 belong to the window, so only alpha 0 is cut out; a
      // faint edge pixel with alpha 3 stays.
      mode.parameters.binarizationCutoff = 1;
      shaped = SDL_SetWindowShape(w, picture.get(), &mode) == 0;
      // Placing the window explicitly keeps it at the wanted position even when the shape could
      // not be set.
      SDL_SetWindowPosition(w, o.rect.x, o.rect.y);
    } else {
      w = SDL_CreateWindow(o.title.c_str(), o.rect.x, o.rect.y, rgba.width, rgba.height, flags);
    }
    const WindowId id = Adopt(w, o);
    if (id != 0) {
      // The entry takes the surface over only now, after the shape was made from it. Should Adopt
      // return 0, the local pointer frees it.
      m_windows[id].picture = std::move(picture);
      m_windows[id].shaped = shaped;
    }
    return id;
  }

  void SetWindowIcon(const PixelImage& rgba) override
  {
    if (rgba.channels != 4 || rgba.width <= 0 || rgba.height <= 0 ||
        rgba.pixels.size() != static_cast<std::size_t>(rgba.width) * rgba.height * 4)
      return;
    // Kept as a member because Adopt gives it to windows made later; the loop below serves those
    // that exist already.
    m_icon = SurfaceOf(rgba);
    if (!m_icon) return;
    for (auto& [id, entry] : m_windows) SDL_SetWindowIcon(entry.window, m_icon.get());
  }

  // Queues the same SDL event that a window manager's close request produces, so it reaches the
  // caller in queue order through Translate. If the window is destroyed before that, Translate
  // drops the event because its id is no longer in the map.
  void PostClose(WindowId id) override
  {
    if (Find(id) == nullptr) return;
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    e.window.windowID = id;
    e.window.timestamp = SDL_GetTicks();
    SDL_PushEvent(&e);
  }

  void Destroy(WindowId id) override
  {
    auto it = m_windows.find(id);
    if (it == m_windows.end()) return;
    SDL_Window* w = it->second.window;
    m_windows.erase(it);
    // Otherwise PollEvent would still report a MoveEnded for the window that is gone.
    m_moved.erase(id);
    SDL_DestroyWindow(w);
  }

  void Show(WindowId id) override
  {
    if (SDL_Window* w = Find(id)) {
      SDL_ShowWindow(w);
      // The picture is drawn after the window is shown, since X11 does not keep what is drawn into
      // an unmapped window. For windows without a picture this does nothing.
      DrawPicture(id);
    }
  }
  void Hide(WindowId id) override { if (SDL_Window* w = Find(id)) SDL_HideWindow(w); }
  void Minimize(WindowId id) override { if (SDL_Window* w = Find(id)) SDL_MinimizeWindow(w); }
  void Maximize(WindowId id) override { if (SDL_Window* w = Find(id)) SDL_MaximizeWindow(w); }
  void Restore(WindowId id) override { if (SDL_Window* w = Find(id)) SDL_RestoreWindow(w); }
  void Raise(WindowId id) override { if (SDL_Window* w = Find(id)) SDL_RaiseWindow(w); }

  bool SetRect(WindowId id, const Rect& r) override
  {
    SDL_Window* w = Find(id);
    if (w == nullptr) return false;
    SDL_SetWindowPosition(w, r.x, r.y);
    SDL_SetWindowSize(w, std::max(1, r.w), std::max(1, r.h));
    return true;
  }

  std::optional<Rect> GetRect(WindowId id) override
  {
    SDL_Window* w = Find(id);
    if (w == nullptr) return std::nullopt;
    Rect r;
    SDL_GetWindowPosition(w, &r.x, &r.y);
    SDL_GetWindowSize(w, &r.w, &r.h);
    return r;
  }

  WindowState GetState(WindowId id) override
  {
    SDL_Window* w = Find(id);
    if (w == nullptr) return {};
    const Uint32 f = SDL_GetWindowFlags(w);
    return {(f & SDL_WINDOW_SHOWN) != 0, (f & SDL_WINDOW_MINIMIZED) != 0, (f & SDL_WINDOW_MAXIMIZED) != 0};
  }

  int GetDisplayIndex(WindowId id) override
  {
    const std::optional<Rect> r = GetRect(id);
    if (!r) return -1;
    // The centre decides. A window at x = 1800 that is 400 wide has its centre at 2000, so it
    // belongs to a display that starts at 1920 although it begins on the one before.
    return NearestDisplay(GetDisplays(), r->x + r->w / 2, r->y + r->h / 2);
  }

  void SetHitTest(WindowId id, HitTest test) override
  {
    auto it = m_windows.find(id);
    if (it == m_windows.end()) return;
    // SDL holds a raw pointer to the function object, so a replaced test must be followed at once
    // by SDL_SetWindowHitTest, with no event handling in between. An empty function clears both
    // SDL's callback and its pointer.
    it->second.hitTest = std::make_unique<HitTest>(std::move(test));
    const bool on = static_cast<bool>(*it->second.hitTest);
    SDL_SetWindowHitTest(it->second.window, on ? &SdlSystem::OnHitTest : nullptr,
                         on ? it->second.hitTest.get() : nullptr);
  }

  HitArea HitTestAt(WindowId id, int x, int y) override
  {
    auto it = m_windows.find(id);
    if (it == m_windows.end() || !it->second.hitTest || !*it->second.hitTest) return HitArea::Normal;
    return (*it->second.hitTest)(x, y);
  }

  void SetCapture(bool capture) override
  {
    if (m_video) SDL_CaptureMouse(capture ? SDL_TRUE : SDL_FALSE);
  }

  void SetCursor(Cursor cursor) override
  {
    if (!m_video) return;
    // Indexed by the value of Cursor: the order here must match the enumerators, and m_cursors
    // needs as many slots. SizeNWSE, for example, is 6 and picks the seventh entry.
    static const SDL_SystemCursor kCursors[] = {
        SDL_SYSTEM_CURSOR_ARROW,  SDL_SYSTEM_CURSOR_IBEAM,  SDL_SYSTEM_CURSOR_SIZEALL,
        SDL_SYSTEM_CURSOR_CROSSHAIR, SDL_SYSTEM_CURSOR_SIZEWE, SDL_SYSTEM_CURSOR_SIZENS,
        SDL_SYSTEM_CURSOR_SIZENWSE, SDL_SYSTEM_CURSOR_SIZENESW};
    const auto i = static_cast<std::size_t>(cursor);
    if (i >= std::size(kCursors)) return;
    // Each cursor is created at its first use and then reused; one that could not be created is
    // tried again at the next call.
    if (m_cursors[i] == nullptr) m_cursors[i] = SDL_CreateSystemCursor(kCursors[i]);
    if (m_cursors[i] != nullptr) SDL_SetCursor(m_cursors[i]);
  }

  bool PollEvent(Event& event) override
  {
    if (!m_video) return false;
    SDL_Event e;
    // Events that Translate swallows are passed over here, so false means that the queue is
    // drained, not that the next SDL event was of no interest.
    while (SDL_PollEvent(&e)) {
      if (Translate(e, event)) return true;
    }
    // The queue is empty: a run of moves has ended.
    if (!m_moved.empty()) {
      event = Event{};
      event.type = EventType::MoveEnded;
      event.window = *m_moved.begin();
      m_moved.erase(m_moved.begin());
      return true;
    }
    return false;
  }

  void SetMinimumSize(WindowId window, int width, int height) override
  {
    if (SDL_Window* w = Find(window)) SDL_SetWindowMinimumSize(w, width, height);
  }

  float GetLogicalDpi() override
  {
    if (!m_video) return 0;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || std::string(driver) != "x11") return 0;
    ::Display* x = XOpenDisplay(nullptr);
    if (x == nullptr) return 0;
    float dpi = 0;
    if (const char* value = XGetDefault(x, "Xft", "dpi")) dpi = std::strtof(value, nullptr);
    XCloseDisplay(x);
    // Text that is not a number parses as 0, which gives the same answer as a missing resource.
    return dpi > 0 ? dpi : 0;
  }

  bool WaitEvent(int milliseconds) override
  {
    if (!m_video) return false;
    // PollEvent still owes a MoveEnded, which is not in SDL's queue; waiting for SDL here would
    // hold it back.
    if (!m_moved.empty()) return true;
    // A null event leaves the waiting event in SDL's queue.
    return SDL_WaitEventTimeout(nullptr, milliseconds < 0 ? -1 : milliseconds) == 1;
  }

  void Wake() override
  {
    if (!m_video) return;
    // An event of our own type: Translate knows it not, so PollEvent
    // passes over it.
    SDL_Event e{};
    e.type = m_wakeType;
    SDL_PushEvent(&e);
  }

  // Empties the queue and puts back, in their old order, the events that Classify gives another
  // type. A MoveEnded cannot be dropped this way because it is made from m_moved, not from the
  // queue.
  void DropEvents(EventType type) override
  {
    if (!m_video) return;
    SDL_PumpEvents();
    std::vector<SDL_Event> keep;
    SDL_Event e;
    while (SDL_PollEvent(&e))
      if (Classify(e) != type) keep.push_back(e);
    for (SDL_Event& k : keep) SDL_PushEvent(&k);
  }

  KeyState GetKeyState() override
  {
    KeyState k;
    if (!m_video) return k;
    const SDL_Keymod m = SDL_GetModState();
    k.ctrl = (m & KMOD_CTRL) != 0;
    k.shift = (m & KMOD_SHIFT) != 0;
    k.alt = (m & KMOD_ALT) != 0;
    k.capsLock = (m & KMOD_CAPS) != 0;
    k.numLock = (m & KMOD_NUM) != 0;
    // The array belongs to SDL and is indexed by scancode. It reflects the events pumped so far,
    // not the queued event that is being handled.
    const Uint8* keys = SDL_GetKeyboardState(nullptr);
    k.left = keys[SDL_SCANCODE_LEFT] != 0;
    k.right = keys[SDL_SCANCODE_RIGHT] != 0;
    k.up = keys[SDL_SCANCODE_UP] != 0;
    k.down = keys[SDL_SCANCODE_DOWN] != 0;
    return k;
  }

  void* GetNativeWindow(WindowId id) override { return Find(id); }

 private:
  // What is kept for one window. Removing an entry frees the hit test and the picture but not the
  // SDL window, which Destroy must end itself.
  struct Entry {
    SDL_Window* window = nullptr;
    std::unique_ptr<HitTest> hitTest;  // stable address for SDL's callback
    SurfacePtr picture;
    bool shaped = false;
  };

  // SDL calls this with the pointer that SetHitTest registered, so data is the HitTest owned by
  // the window's entry.
  static SDL_HitTestResult SDLCALL OnHitTest(SDL_Window*, const SDL_Point* p, void* data)
  {
    const HitTest& test = *static_cast<const HitTest*>(data);
    return ToSdl(test ? test(p->x, p->y) : HitArea::Normal);
  }

  // The common end of both ways to create a window: sets class and icon and enters the window in
  // the map. A null window, from a failed creation, becomes id 0.
  WindowId Adopt(SDL_Window* w, const WindowOptions& o)
  {
    if (w == nullptr) return 0;
    SetWindowClass(w, o.windowClass);
    if (m_icon) SDL_SetWindowIcon(w, m_icon.get());
    const WindowId id = SDL_GetWindowID(w);
    m_windows[id].window = w;
    return id;
  }

  SDL_Window* Find(WindowId id)
  {
    auto it = m_windows.find(id);
    return it == m_windows.end() ? nullptr : it->second.window;
  }

  void DrawPicture(WindowId id)
  {
    auto it = m_windows.find(id);
    if (it == m_windows.end() || !it->second.picture) return;
    // Asked for anew at each drawing, because SDL invalidates a window's surface when the window
    // changes size. SDL owns it, so it is not freed here.
    SDL_Surface* target = SDL_GetWindowSurface(it->second.window);
    if (target == nullptr) return;
    // Blending over black gives see-through pixels a defined colour: alpha 0 ends as black, and a
    // value of 200 at alpha 128 as about 100.
    SDL_FillRect(target, nullptr, SDL_MapRGB(target->format, 0, 0, 0));
    SDL_SetSurfaceBlendMode(it->second.picture.get(), SDL_BLENDMODE_BLEND);
    SDL_BlitSurface(it->second.picture.get(), nullptr, target, nullptr);
    SDL_UpdateWindowSurface(it->second.window);
  }

  // Another of our windows takes the focus next when the queue says so.
  bool FocusStaysWithUs()
  {
    // The gain of focus that follows a loss may not have been read from X11 yet; pumping brings it
    // into the queue. The events are only peeked at, so they are still translated later. On an
    // error n is negative and the loop does not run.
    SDL_PumpEvents();
    std::vector<SDL_Event> pending(64);
    const int n = SDL_PeepEvents(pending.data(), static_cast<int>(pending.size()), SDL_PEEKEVENT,
                                 SDL_WINDOWEVENT, SDL_WINDOWEVENT);
    for (int i = 0; i < n; ++i)
      if (pending[i].window.event == SDL_WINDOWEVENT_FOCUS_GAINED &&
          m_windows.count(pending[i].window.windowID) != 0)
        return true;
    return false;
  }

  bool TranslateWindowEvent(const SDL_WindowEvent& w, Event& out)
  {
    out.window = w.windowID;
    switch (w.event) {
      // SDL sends this for each change of size, whether by the user or by a call such as SetRect;
      // its RESIZED event would report some of them a second time.
      case SDL_WINDOWEVENT_SIZE_CHANGED:
        out.type = EventType::Size;
        out.x = w.data1;
        out.y = w.data2;
        m_moved.insert(w.windowID);
        return true;
      case SDL_WINDOWEVENT_MINIMIZED: out.type = EventType::Minimized; return true;
      case SDL_WINDOWEVENT_MAXIMIZED: out.type = EventType::Maximized; return true;
      case SDL_WINDOWEVENT_RESTORED: out.type = EventType::Restored; return true;
      case SDL_WINDOWEVENT_MOVED:
        out.type = EventType::Moved;
        out.x = w.data1;
        out.y = w.data2;
        m_moved.insert(w.windowID);
        return true;
      case SDL_WINDOWEVENT_CLOSE: out.type = EventType::Close; return true;
      // The window repaints its own picture, and the caller hears nothing of it.
      case SDL_WINDOWEVENT_EXPOSED: DrawPicture(w.windowID); return false;
      case SDL_WINDOWEVENT_FOCUS_GAINED:
        // m_active stands for the whole program, not one window. When the focus goes from window 1
        // to window 2, the loss is swallowed because the gain is already queued, and the gain is
        // swallowed here because the program is still active.
        if (m_active) return false;
        m_active = true;
        out.type = EventType::Activate;
        return true;
      case SDL_WINDOWEVENT_FOCUS_LOST:
        if (!m_active || FocusStaysWithUs()) return false;
        m_active = false;
        out.type = EventType::Deactivate;
        return true;
      default: return false;
    }
  }

  // The type an SDL event would be translated to, without translating it
  // (None for events that are dropped or depend on state).
  static EventType Classify(const SDL_Event& e)
  {
    switch (e.type) {
      case SDL_WINDOWEVENT:
        switch (e.window.event) {
          case SDL_WINDOWEVENT_SIZE_CHANGED: return EventType::Size;
          case SDL_WINDOWEVENT_MINIMIZED: return EventType::Minimized;
          case SDL_WINDOWEVENT_MAXIMIZED: return EventType::Maximized;
          case SDL_WINDOWEVENT_RESTORED: return EventType::Restored;
          case SDL_WINDOWEVENT_MOVED: return EventType::Moved;
          case SDL_WINDOWEVENT_CLOSE: return EventType::Close;
          default: return EventType::None;
        }
      case SDL_MOUSEMOTION: return EventType::MouseMove;
      case SDL_MOUSEBUTTONDOWN: return EventType::ButtonDown;
      case SDL_MOUSEBUTTONUP: return EventType::ButtonUp;
      case SDL_MOUSEWHEEL: return EventType::Wheel;
      case SDL_KEYDOWN: return EventType::KeyDown;
      case SDL_KEYUP: return EventType::KeyUp;
      case SDL_TEXTINPUT: return EventType::TextInput;
      case SDL_TEXTEDITING:
      case SDL_TEXTEDITING_EXT: return EventType::TextEditing;
      case SDL_KEYMAPCHANGED: return EventType::KeymapChanged;
      case SDL_DISPLAYEVENT: return EventType::DisplaysChanged;
      case SDL_FINGERDOWN: return EventType::GestureBegin;
      case SDL_FINGERUP: return EventType::GestureEnd;
      case SDL_MULTIGESTURE: return EventType::Gesture;
      case SDL_QUIT: return EventType::Quit;
      case SDL_DROPBEGIN: return EventType::DropBegin;
      case SDL_DROPFILE: return EventType::DropFile;
      case SDL_DROPTEXT: return EventType::DropText;
      case SDL_DROPCOMPLETE: return EventType::DropComplete;
      default: return EventType::None;
    }
  }

  // SDL numbers the buttons left 1, middle 2, right 3, while Event uses 0 left, 1 right, 2 middle.
  // Translate drops the event of a button that gives -1.
  static int Button(Uint8 b)
  {
    switch (b) {
      case SDL_BUTTON_LEFT: return 0;
      case SDL_BUTTON_RIGHT: return 1;
      case SDL_BUTTON_MIDDLE: return 2;
      default: return -1;
    }
  }

  // Returns false when the caller is to see nothing. An event may be translated only once, since
  // the extended composition and drop cases free the text it carries.
  bool Translate(const SDL_Event& e, Event& out)
  {
    // Clears what a swallowed event may have left behind, as PollEvent passes the same object
    // again for the next one.
    out = Event{};
    switch (e.type) {
      case SDL_WINDOWEVENT:
        return m_windows.count(e.window.windowID) != 0 && TranslateWindowEvent(e.window, out);
      case SDL_MOUSEMOTION:
        out.type = EventType::MouseMove;
        out.window = e.motion.windowID;
        out.x = e.motion.x;
        out.y = e.motion.y;
        return true;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        const int b = Button(e.button.button);
        if (b < 0) return false;
        out.type = e.type == SDL_MOUSEBUTTONDOWN ? EventType::ButtonDown : EventType::ButtonUp;
        out.window = e.button.windowID;
        out.x = e.button.x;
        out.y = e.button.y;
        out.button = b;
        out.nonClient = out.type == EventType::ButtonUp && HitTestAt(out.window, out.x, out.y) != HitArea::Normal;
        return true;
      }
      case SDL_MOUSEWHEEL: {
        int notches = e.wheel.y;
        // A flipped wheel reports its steps with the opposite sign: -2 becomes 2 here and 240
        // below. A purely sideways turn has y = 0 and is dropped.
        if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
        if (notches == 0) return false;
        out.type = EventType::Wheel;
        out.window = e.wheel.windowID;
        out.wheel = notches * 120;
        SDL_GetMouseState(&out.x, &out.y);
        return true;
      }
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        out.type = e.type == SDL_KEYDOWN ? EventType::KeyDown : EventType::KeyUp;
        out.window = e.key.windowID;
        out.key = e.key.keysym.sym;
        out.repeat = e.key.repeat != 0;
        // Taken from the event, not from the current keyboard state. Ctrl and Shift together give
        // 1 | 2 = 3; no modifier gives 0, which differs from the unknown value -1.
        out.modifiers = ((e.key.keysym.mod & KMOD_CTRL) != 0 ? kModCtrl : 0) |
                        ((e.key.keysym.mod & KMOD_SHIFT) != 0 ? kModShift : 0) |
                        ((e.key.keysym.mod & KMOD_ALT) != 0 ? kModAlt : 0) |
                        ((e.key.keysym.mod & KMOD_CAPS) != 0 ? kModCapsLock : 0) |
                        ((e.key.keysym.mod & KMOD_NUM) != 0 ? kModNumLock : 0);
        return true;
      case SDL_TEXTINPUT:
        out.type = EventType::TextInput;
        out.window = e.text.windowID;
        out.text = e.text.text;
        return true;
      case SDL_TEXTEDITING:
        out.type = EventType::TextEditing;
        out.window = e.edit.windowID;
        out.text = e.edit.text;
        out.x = e.edit.start;
        return true;
      case SDL_TEXTEDITING_EXT:
        out.type = EventType::TextEditing;
        out.window = e.editExt.windowID;
        out.text = e.editExt.text != nullptr ? e.editExt.text : "";
        out.x = e.editExt.start;
        // SDL allocates this text for the receiver. It has been copied into out.text by now;
        // freeing null does nothing.
        SDL_free(e.editExt.text);
        return true;
      case SDL_KEYMAPCHANGED:
        out.type = EventType::KeymapChanged;
        out.window = FocusedWindow();
        return true;
      case SDL_DISPLAYEVENT: out.type = EventType::DisplaysChanged; return true;
      case SDL_FINGERDOWN:
      case SDL_FINGERUP:
        out.type = e.type == SDL_FINGERDOWN ? EventType::GestureBegin : EventType::GestureEnd;
        out.window = FocusedWindow();
        return out.window != 0;
      case SDL_MULTIGESTURE: {
        out.type = EventType::Gesture;
        out.window = FocusedWindow();
        // Without a focused window the id is 0, for which GetRect finds nothing, so the gesture is
        // dropped.
        const std::optional<Rect> r = GetRect(out.window);
        if (!r) return false;
        // SDL gives the centre as a fraction of the window: 0.25 across a window 800 wide becomes
        // 200.
        out.x = static_cast<int>(std::lround(e.mgesture.x * r->w));
        out.y = static_cast<int>(std::lround(e.mgesture.y * r->h));
        out.fingers = e.mgesture.numFingers;
        out.rotation = e.mgesture.dTheta;
        out.pinch = e.mgesture.dDist;
        return true;
      }
      case SDL_QUIT: out.type = EventType::Quit; return true;
      case SDL_DROPBEGIN:
      case SDL_DROPFILE:
      case SDL_DROPTEXT:
      case SDL_DROPCOMPLETE: return TranslateDrop(e.drop, out);
      default: return false;
    }
  }

  // SDL's drop events carry no position: the pointer's place at the drop
  // stands for it. SDL's text is ours to free.
  bool TranslateDrop(const SDL_DropEvent& d, Event& out)
  {
    switch (d.type) {
      case SDL_DROPBEGIN: out.type = EventType::DropBegin; break;
      case SDL_DROPFILE: out.type = EventType::DropFile; break;
      case SDL_DROPTEXT: out.type = EventType::DropText; break;
      default: out.type = EventType::DropComplete; break;
    }
    out.window = d.windowID != 0 ? d.windowID : FocusedWindow();
    // Done before the window is checked at the end, so the text is freed even when the event is
    // not delivered.
    if (d.file != nullptr) {
      out.text = d.file;
      SDL_free(d.file);
    }
    if (out.type == EventType::DropComplete) {
      int x = 0, y = 0;
      SDL_GetGlobalMouseState(&x, &y);
      if (const std::optional<Rect> r = GetRect(out.window)) {
        // From screen to client coordinates: a pointer at 500 over a window that starts at 300
        // gives 200.
        out.x = x - r->x;
        out.y = y - r->y;
      }
    }
    return out.window != 0;
  }

  // The window under the pointer comes before the one with the keyboard, for events that name no
  // window themselves. 0 when SDL knows neither.
  WindowId FocusedWindow()
  {
    SDL_Window* w = SDL_GetMouseFocus();
    if (w == nullptr) w = SDL_GetKeyboardFocus();
    return w != nullptr ? SDL_GetWindowID(w) : 0;
  }

  bool m_video = false;
  Uint32 m_wakeType = SDL_USEREVENT;
  bool m_active = false;
  std::map<WindowId, Entry> m_windows;
  SurfacePtr m_icon;  // the windows' icon, null until one is set
  // Windows that were moved or sized and have had no MoveEnded yet. Being a set, it holds a window
  // once however many events came.
  std::set<WindowId> m_moved;
  SDL_Cursor* m_cursors[8] = {};
};

}  // namespace

WindowSystem& SdlWindowSystem()
{
  // Built at the first call, which also starts SDL's video subsystem; that call belongs on the
  // thread that will use the windows.
  static SdlSystem system;
  return system;
}

}  // namespace platform::window
