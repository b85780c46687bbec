#pragma once
// The shell's slide view and application behind the top-level window
// interfaces (qixvWindow.h), so that the shell runs in a qixvWin32Window:
// - qixvShellWindowView passes the window's input and size on to the slide
//   view: a left drag pans, the wheel zooms about the pointer, the arrow
//   keys pan by a tenth of the view, + and - zoom about the centre. Until a
//   slide view is attached (the view is made after the window's render
//   device) input is dropped.
// - qixvShellWindowApp keeps the shell's one window: closing it saves its
//   placement and asks the main loop to end; the window goes with the loop.
// - qixvShellWindowRequest: where the shell's window stands: the windows
//   layout's first window once a placement was saved, before that a
//   1280 x 800 window centred on the first display.
// Main thread only.
#include "viewer/app/qixvWindow.h"
#include "viewer/app/qixvWindowLayouts.h"

class qixvShellView;

class qixvShellWindowView final : public qixvWindowView {
 public:
  static constexpr float kWheelStep = 1.25f;  // zoom factor per wheel notch
  static constexpr float kKeyZoom = 2.0f;
  static constexpr float kKeyPan = 0.1f;  // a tenth of the view per arrow key

  // The view is borrowed; null detaches it.
  void Attach(qixvShellView* view) { m_view = view; }

  void Initialise(qixvWindow& window, int width, int height) override;
  void OnResize(int width, int height) override;
  void OnMouseMove(const qixPoint& point, int modifiers) override;
  void OnMouseButtonDown(int button, int modifiers) override;
  void OnKeyDown(int key, int modifiers) override;
  void ShowError(const qixString& kind, const qixException& error) override;
  void ShowMessage(const qixString& kind, const qixString& text) override;
  // The shell has no GUI, but takes the wheel and button releases.
  bool HasContext() const override { return true; }
  void ProcessMouseButtonUp(int button, int modifiers) override;
  void ProcessMouseWheel(int delta, int modifiers) override;
  bool HasImageDocument() override { return true; }
  bool HasDocuments() override { return true; }

 private:
  qixvShellView* m_view = nullptr;
  qixPoint m_pointer;
  bool m_dragging = false;
  int m_width = 0;
  int m_height = 0;
};

class qixvShellWindowApp final : public qixvWindowApp {
 public:
  // Both are borrowed and must outlive the object.
  qixvShellWindowApp(qixSettingsManager& settings, platform::window::WindowSystem& system)
      : m_settings(settings), m_system(system)
  {
  }

  // The shell's window (borrowed; null: none).
  void SetWindow(qixvWindow* window) { m_window = window; }
  // True once the window was asked to close.
  bool CloseRequested() const { return m_closeRequested; }

  qixvWindow* GetCurrentWindow() override { return m_current; }
  void SetCurrentWindow(qixvWindow* window) override { m_current = window; }
  void RemoveWindow(qixvWindow* window, bool closingAll) override;
  void CloseAllWindows() override;
  std::vector<qixvWindow*> GetWindows() override;
  bool IsSynchronisingAllWindows() override { return false; }
  void SynchroniseAllWindows() override {}
  void StopSynchronisingWindows() override {}
  void ShowAllWindows(bool) override {}
  qixSettingsManager& GetSettings() override { return m_settings; }
  qixLanguageManager* GetLanguage() override { return nullptr; }
  platform::window::WindowSystem& GetWindowSystem() override { return m_system; }

 private:
  qixSettingsManager& m_settings;
  platform::window::WindowSystem& m_system;
  qixvWindow* m_window = nullptr;
  qixvWindow* m_current = nullptr;
  bool m_closeRequested = false;
};

// The window the shell opens (see above).
qixvLayoutWindow qixvShellWindowRequest(qixSettingsManager& settings, platform::window::WindowSystem& system);
