#pragma once
// The start-up splash: while a top-level window sets itself up, a picture
// (gui/splash.png, 420 x 240 with alpha) stands in the middle of the
// primary display's usable area, with the product line ("<AppName>
// <AppVersion> (research use only)", 16 px, right-aligned 4 px from the
// top-right corner) and a notice line (13 px, centred 4 px above the bottom
// edge) drawn over it in light grey (232) in the GUI's Latin face. The
// window is borderless, has no task bar entry and is see-through where the
// picture is when the system offers shaped windows. Each top-level window
// has its own splash; it goes after the window's first frame, or with the
// window.
//
// A missing or unreadable picture means no splash; nothing is reported
// beyond one log line. Main thread only.
#include "foundation/qixString.h"
#include "platform/window/Window.h"

// The notice line of the splash.
extern const char* const kqixvSplashNotice;

// Where the picture stands: centred on the usable area, offsets rounded
// toward zero (negative when the picture is larger than the area).
platform::window::Rect qixvSplashRect(const platform::window::Display& primary, int width, int height);

// Draws the two lines onto the RGBA picture with the font file (face index
// `face`). Without a usable font the picture stays as it is.
void qixvDrawSplashText(platform::PixelImage& picture, const qixString& line1, const qixString& notice,
                        const qixString& fontFile, int face);

// Reads a PNG into RGBA; nothing when it cannot be read.
bool qixvReadSplashPicture(const qixString& path, platform::PixelImage& picture);

class qixvSplash final {
 public:
  explicit qixvSplash(platform::window::WindowSystem& system) : m_system(system) {}
  ~qixvSplash() { Close(); }
  qixvSplash(const qixvSplash&) = delete;
  qixvSplash& operator=(const qixvSplash&) = delete;

  // Shows the picture at `picturePath` with the product line over it; the
  // default path is the "gui" resource folder's splash.png. False when no
  // splash could be shown.
  bool Start(const qixString& productLine, const qixString& picturePath = {});
  // Removes the splash; later calls do nothing.
  void Close();
  bool IsShown() const { return m_window != 0; }
  platform::window::WindowId GetWindowId() const { return m_window; }

 private:
  platform::window::WindowSystem& m_system;
  platform::window::WindowId m_window = 0;
};
