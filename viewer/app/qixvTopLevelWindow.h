#pragma once
// qixvWin32Window: the viewer's top-level window, a borderless, resizable
// window that shows one view and covers a display or part of one.
//
// Create places it on its output's display (display rectangle plus the
// request's rectangle), hidden until the main loop shows it after its first
// frame; it makes the window's render device and sets the view up. The X11
// class of the window is ViewerWindowClassName(false), its title "QIX.view 2".
//
// Dragging and sizing: the window's hit test answers "draggable" over the
// GUI elements with the id "tabs" or "tabstrip" and "resize" within
// kResizeBorder pixels of the edges of a window that is not maximised.
//
// Maximising: a maximised window covers its display when "general" /
// "covertaskbar" is true (the default); otherwise it is fitted to the
// display's usable area (FitToWorkArea).
//
// Placement: SavePlacement(0) runs on every size change and once a move or
// size has ended; it writes the display's output as "adapter", the restored
// rectangle relative to the display as "x", "y", "w", "h" (not while
// maximised) and "maximized", each key followed by the window's position
// in the application's window list (nothing for the first window).
//
// The splash (qixvSplash.h) starts in the constructor and goes with
// CloseSplash, which the main loop calls after the first frame.
//
// Main thread only. Settings errors are not raised (qixSettingsManager.h).
#include "viewer/app/qixvSplash.h"
#include "viewer/app/qixvWin32WindowBase.h"
#include "viewer/gui/qixvWindowLayouts.h"

#include <memory>

class qixvD3DRoot;
class qixvRenderDevice;

// "QIXview_<version with underscores>_Device" ("_Focus" with focus): the
// product word without spaces and full stops, the product version of the
// program's version block (three parts when the build number is 0).
qixString ViewerWindowClassName(bool focus);

class qixvWin32Window final : public qixvWin32WindowBase {
 public:
  static constexpr int kResizeBorder = 6;
  static constexpr const char* kTitle = "QIX.view 2";

  // Starts the splash with the product line of the application's language.
  qixvWin32Window(qixvWindowApp& app, qixvWindowView& view);
  // Removes the splash, then the base destroys the window.
  ~qixvWin32Window() override;

  // Creates the system window, its render device and the view's set-up.
  // A device that cannot be made destroys the new window and its error
  // passes on; a window the system refuses raises qixException code 8.
  void Create(qixvD3DRoot& root, const qixvLayoutWindow& request);

  void Minimize() override;
  void Close(bool all) override;
  bool ToggleMaximize() override;
  bool IsMaximized() const override { return m_maximized; }
  void GrabFocus() override;
  void SavePlacement(int configuration) override;
  void OnActivateApp(bool active) override;
  // The file dialogs (qixvWindowDialogs.cpp): the title translated, the
  // application's windows hidden and shown again around the dialog
  // (ShowAllWindows), the mouse events queued meanwhile dropped and the
  // arrow cursor set after it. A save without a default extension proposes
  // the type last saved with that title key ("export" / title key, stored
  // when the saved name's extension is not empty and differs from the one
  // proposed), else the kind's own. The open dialog offers "All Slides"
  // (every extension once, in list order) first, then one filter per
  // format. Settings errors pass on as qixException.
  qixFilename SaveFileDialog(int kind, const qixString& titleKey, const qixString& defaultName,
                             const qixString& defaultExtension) override;
  qixString OpenFileDialog(const qixString& titleKey, const std::vector<qixImageFormatListing>& formats) override;
  qixString FolderDialog(const qixString& titleKey, const qixString& initialFolder) override;

  // Fits a maximised window to its display's usable area when the size is
  // larger than that area; true when the window was changed.
  bool FitToWorkArea(int width, int height);
  // The hit test of the window at a client point.
  platform::window::HitArea HitTest(int x, int y);

  void CloseSplash() { m_splash.Close(); }
  const qixvSplash& GetSplash() const { return m_splash; }
  qixvRenderDevice* GetRenderDevice() const { return m_device.get(); }
  std::uint32_t GetOutputIndex() const { return m_output; }

 protected:
  void ResizeClient(int width, int height) override;
  bool HandleEvent(const platform::window::Event& event) override;

 private:
  bool CoversTaskbar();
  // The display of output n (display 0 when none drives it).
  platform::window::Display OutputDisplay(std::uint32_t output);
  // The display the window stands on now.
  std::optional<platform::window::Display> CurrentDisplay(int* index = nullptr);
  void ApplyMaximized();

  qixvD3DRoot* m_root = nullptr;
  std::unique_ptr<qixvRenderDevice> m_device;
  std::uint32_t m_output = 0;
  bool m_maximized = false;
  qixvSplash m_splash;
};
