/*
 * Keeps each window as a record in a map and pending events in a first-in, first-out queue. Calls
 * change the record at once and, where the state really changed, append an event that PollEvent
 * later hands out, so state read back can be ahead of the events polled. Unknown window ids are
 * tolerated: changes do nothing and queries give a default or empty answer. Nothing here locks, so
 * one thread at a time may use an instance.
 */
#include "platform/window/FakeWindow.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace platform::window {

void FakeWindowSystem::SetDisplays(std::vector<Display> displays)
{
  m_displays = std::move(displays);
  // Window 0 marks an event that belongs to no window; ids given out start at 1.
  Queue(EventType::DisplaysChanged, 0);
}

const FakeWindowSystem::FakeWindow* FakeWindowSystem::Find(WindowId window) const
{
  auto it = m_windows.find(window);
  return it == m_windows.end() ? nullptr : &it->second;
}

// The pointer stays valid while other windows come and go, since map nodes do not move, but not
// past Destroy of this window.
FakeWindowSystem::FakeWindow* FakeWindowSystem::FindMutable(WindowId window)
{
  auto it = m_windows.find(window);
  return it == m_windows.end() ? nullptr : &it->second;
}

// x and y hold the new position for Moved and the new width and height for Size.
void FakeWindowSystem::Queue(EventType type, WindowId window, int x, int y)
{
  Event e;
  e.type = type;
  e.window = window;
  e.x = x;
  e.y = y;
  m_events.push_back(e);
}

WindowId FakeWindowSystem::Create(const WindowOptions& options)
{
  // A refusal returns 0 and uses up no id.
  if (m_refuse) return 0;
  const WindowId id = m_next++;
  FakeWindow& w = m_windows[id];
  w.options = options;
  w.rect = options.rect;
  // A window is at least 1 by 1, here as in SetRect; `options` keeps the size that was asked for.
  w.rect.w = std::max(1, w.rect.w);
  w.rect.h = std::max(1, w.rect.h);
  return id;
}

WindowId FakeWindowSystem::CreatePictureWindow(const WindowOptions& options, const PixelImage& rgba)
{
  // Only a non-empty four-channel picture is accepted, and its size replaces the one in the
  // options.
  if (rgba.channels != 4 || rgba.width <= 0 || rgba.height <= 0) return 0;
  WindowOptions o = options;
  o.rect.w = rgba.width;
  o.rect.h = rgba.height;
  const WindowId id = Create(o);
  // Null when Create refused, in which case the 0 is passed on.
  if (FakeWindow* w = FindMutable(id)) w->picture = rgba;
  return id;
}

// Events already queued for the window stay queued, so PollEvent can still return them afterwards.
void FakeWindowSystem::Destroy(WindowId window) { m_windows.erase(window); }

void FakeWindowSystem::Show(WindowId window)
{
  if (FakeWindow* w = FindMutable(window)) w->state.shown = true;
}

void FakeWindowSystem::Hide(WindowId window)
{
  if (FakeWindow* w = FindMutable(window)) w->state.shown = false;
}

void FakeWindowSystem::Minimize(WindowId window)
{
  FakeWindow* w = FindMutable(window);
  // Repeating the call queues no second event.
  if (w == nullptr || w->state.minimized) return;
  w->state.minimized = true;
  Queue(EventType::Minimized, window);
}

void FakeWindowSystem::Maximize(WindowId window)
{
  FakeWindow* w = FindMutable(window);
  if (w == nullptr || w->state.maximized) return;
  w->state.maximized = true;
  w->state.minimized = false;
  Queue(EventType::Maximized, window);
}

void FakeWindowSystem::Restore(WindowId window)
{
  FakeWindow* w = FindMutable(window);
  if (w == nullptr || (!w->state.maximized && !w->state.minimized)) return;
  // Clears both states together, so a window maximized and then minimized returns to normal with a
  // single Restored event.
  w->state.maximized = false;
  w->state.minimized = false;
  Queue(EventType::Restored, window);
}

bool FakeWindowSystem::SetRect(WindowId window, const Rect& rect)
{
  FakeWindow* w = FindMutable(window);
  if (w == nullptr) return false;
  const Rect old = w->rect;
  w->rect = rect;
  w->rect.w = std::max(1, rect.w);
  w->rect.h = std::max(1, rect.h);
  // Compared after the clamp: asking for height 0 on a window of height 1 changes nothing and
  // queues no Size. When both position and size change, Moved comes before Size.
  if (old.x != w->rect.x || old.y != w->rect.y) Queue(EventType::Moved, window, w->rect.x, w->rect.y);
  if (old.w != w->rect.w || old.h != w->rect.h) Queue(EventType::Size, window, w->rect.w, w->rect.h);
  return true;
}

std::optional<Rect> FakeWindowSystem::GetRect(WindowId window)
{
  const FakeWindow* w = Find(window);
  if (w == nullptr) return std::nullopt;
  return w->rect;
}

WindowState FakeWindowSystem::GetState(WindowId window)
{
  const FakeWindow* w = Find(window);
  return w != nullptr ? w->state : WindowState{};
}

int FakeWindowSystem::GetDisplayIndex(WindowId window)
{
  const FakeWindow* w = Find(window);
  if (w == nullptr) return -1;
  // Judged by the window's centre: x 100 with width 800 looks for the display at x 500.
  return NearestDisplay(m_displays, w->rect.x + w->rect.w / 2, w->rect.y + w->rect.h / 2);
}

void FakeWindowSystem::SetHitTest(WindowId window, HitTest test)
{
  if (FakeWindow* w = FindMutable(window)) w->hitTest = std::move(test);
}

HitArea FakeWindowSystem::HitTestAt(WindowId window, int x, int y)
{
  const FakeWindow* w = Find(window);
  // A window without a hit test answers Normal everywhere, as does an unknown one.
  return w != nullptr && w->hitTest ? w->hitTest(x, y) : HitArea::Normal;
}

bool FakeWindowSystem::PollEvent(Event& event)
{
  if (m_events.empty()) return false;
  event = std::move(m_events.front());
  m_events.pop_front();
  return true;
}

void FakeWindowSystem::SetMinimumSize(WindowId window, int width, int height)
{
  if (FakeWindow* w = FindMutable(window)) {
    w->minWidth = width;
    w->minHeight = height;
  }
}

bool FakeWindowSystem::WaitEvent(int milliseconds)
{
  // Counted even when an event is already waiting and no sleep follows.
  ++m_waits;
  m_lastWaitMs = milliseconds;
  if (!m_events.empty()) return true;
  if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  return !m_events.empty();
}

void FakeWindowSystem::DropEvents(EventType type)
{
  // The remaining events keep their order.
  std::erase_if(m_events, [type](const Event& e) { return e.type == type; });
}

}  // namespace platform::window
