#pragma once
// A window system kept in memory, for tests without a display: the test
// sets the displays and the keyboard state, pushes events and reads back
// what the code under test did to its windows (rectangles, states, cursor,
// capture, hit tests). It behaves as SDL does where the code relies on it:
// a changed size queues a Size event, a changed position a Moved event,
// minimising, maximising and restoring queue their events, and a window is
// created hidden.
#include "platform/window/Window.h"

#include <deque>
#include <map>

namespace platform::window {

class FakeWindowSystem final : public WindowSystem {
 public:
  struct FakeWindow {
    WindowOptions options;
    Rect rect;
    WindowState state;
    HitTest hitTest;
    PixelImage picture;  // of a picture window
    int minWidth = 0;
    int minHeight = 0;
  };

  // Displays, primary first; a DisplaysChanged event is queued.
  void SetDisplays(std::vector<Display> displays);
  void SetKeyState(const KeyState& state) { m_keys = state; }
  // Appends an event to the queue.
  void Push(const Event& event) { m_events.push_back(event); }
  std::size_t PendingEvents() const { return m_events.size(); }
  // The window, or null for an unknown (or destroyed) one.
  const FakeWindow* Find(WindowId window) const;
  const std::map<WindowId, FakeWindow>& Windows() const { return m_windows; }
  bool Captured() const { return m_capture; }
  Cursor CurrentCursor() const { return m_cursor; }
  // Refuse (true) or allow window creation.
  void SetRefuseWindows(bool refuse) { m_refuse = refuse; }

  std::vector<Display> GetDisplays() override { return m_displays; }
  void SetLogicalDpi(float dpi) { m_logicalDpi = dpi; }
  float GetLogicalDpi() override { return m_logicalDpi; }
  WindowId Create(const WindowOptions& options) override;
  WindowId CreatePictureWindow(const WindowOptions& options, const PixelImage& rgba) override;
  void PostClose(WindowId window) override { Queue(EventType::Close, window); }
  void Destroy(WindowId window) override;
  void Show(WindowId window) override;
  void Hide(WindowId window) override;
  void Minimize(WindowId window) override;
  void Maximize(WindowId window) override;
  void Restore(WindowId window) override;
  void Raise(WindowId window) override { m_raised.push_back(window); }
  // The windows raised so far, in order.
  const std::vector<WindowId>& GetRaised() const { return m_raised; }
  bool SetRect(WindowId window, const Rect& rect) override;
  std::optional<Rect> GetRect(WindowId window) override;
  void SetMinimumSize(WindowId window, int width, int height) override;
  WindowState GetState(WindowId window) override;
  int GetDisplayIndex(WindowId window) override;
  void SetHitTest(WindowId window, HitTest test) override;
  HitArea HitTestAt(WindowId window, int x, int y) override;
  void SetCapture(bool capture) override { m_capture = capture; }
  void SetCursor(Cursor cursor) override { m_cursor = cursor; }
  void SetTextInputRect(const Rect& caret) override { m_textInputRect = caret; }
  Rect TextInputRect() const { return m_textInputRect; }
  bool PollEvent(Event& event) override;
  void DropEvents(EventType type) override;
  // Sleeps for the time when nothing is queued (the fake has no other source
  // of events, so a wait without limit returns at once); counts the waits
  // and keeps the last time asked for.
  bool WaitEvent(int milliseconds) override;
  int Waits() const { return m_waits; }
  int LastWaitMs() const { return m_lastWaitMs; }
  KeyState GetKeyState() override { return m_keys; }
  void* GetNativeWindow(WindowId) override { return nullptr; }

 private:
  FakeWindow* FindMutable(WindowId window);
  void Queue(EventType type, WindowId window, int x = 0, int y = 0);

  std::vector<Display> m_displays;
  std::map<WindowId, FakeWindow> m_windows;
  std::deque<Event> m_events;
  std::vector<WindowId> m_raised;
  KeyState m_keys;
  WindowId m_next = 1;
  bool m_capture = false;
  Rect m_textInputRect{};
  bool m_refuse = false;
  int m_waits = 0;
  int m_lastWaitMs = 0;
  float m_logicalDpi = 0;
  Cursor m_cursor = Cursor::Arrow;
};

}  // namespace platform::window
