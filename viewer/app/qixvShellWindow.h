#pragma once
// The shell's top-level window: an SDL window titled "QIX.view 2" with the
// OpenGL render device drawing into it. SDL's video subsystem is started by
// Open and stopped by the destructor. Main thread only.
#include "foundation/qixString.h"
#include "viewer/render/qixvRenderDevice.h"

#include <memory>

struct SDL_Window;
class qixvD3DRoot;

class qixvShellWindow final {
 public:
  qixvShellWindow();
  // The device goes before the window, the window before SDL.
  ~qixvShellWindow();
  qixvShellWindow(const qixvShellWindow&) = delete;
  qixvShellWindow& operator=(const qixvShellWindow&) = delete;

  // Opens the window (resizable; hidden when asked) and its device. False,
  // with the reason, when there is no display or no OpenGL device; device
  // errors are caught into the reason as well.
  bool Open(int width, int height, bool hidden, qixString& error);
  // Sets the buffer swap's wait for the display's refresh (0: never wait).
  void SetSwapInterval(int interval);
  // Follows the window's drawable size with the device's buffers.
  void FollowSize();

  SDL_Window* GetWindow() const { return m_window; }
  qixvRenderDevice& GetDevice() const { return *m_device; }

 private:
  bool m_videoStarted = false;
  SDL_Window* m_window = nullptr;
  std::unique_ptr<qixvD3DRoot> m_root;
  std::unique_ptr<qixvRenderDevice> m_device;
};
