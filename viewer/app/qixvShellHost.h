#pragma once
// The shell's slide view as the view of an application window (qixvApp.h),
// until the view root takes its place:
// - qixvShellWindowView owns one qixvShellView on the window's render
//   device with a texture pool of its own (a device's textures cannot serve
//   another window's device), whose limit follows the application's
//   texture-cache capacity. It passes the window's input on: a left drag
//   pans, the wheel zooms about the pointer, the arrow keys pan by a tenth
//   of the view, + and - zoom about the centre. Its frame is drawn,
//   exported when asked for and presented in Render; errors of a frame are
//   logged and printed and the next frame tries again. Its stand-in for the
//   browser is the built-in slide "Mandelbrot".
// - qixvShellFirstWindow: the window of a first start, 1280 x 800 centred
//   on the first display.
// Main thread only.
#include "viewer/app/qixvApp.h"
#include "viewer/app/qixvWindowLayouts.h"

class qixvShellView;

class qixvShellWindowView final : public qixvAppView {
 public:
  static constexpr float kWheelStep = 1.25f;  // zoom factor per wheel notch
  static constexpr float kKeyZoom = 2.0f;
  static constexpr float kKeyPan = 0.1f;  // a tenth of the view per arrow key

  // The application is borrowed; threadCount goes to each slide's loader.
  qixvShellWindowView(qixvAppBase& app, std::int32_t threadCount);
  ~qixvShellWindowView() override;

  // qixvAppView
  void Attach(qixvWin32Window& window) override;
  void Detach() override;
  qixvCommandView* GetCommandTarget() override;
  void ShowBrowser() override;
  bool IsBusy() override;
  bool ExitRequested() override;

  // qixvWindowView
  void Initialise(qixvWindow& window, int width, int height) override;
  void Render() override;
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

  qixvShellView* GetShellView() const { return m_view.get(); }

 private:
  qixvAppBase& m_app;
  std::int32_t m_threadCount;
  qixvRenderDevice* m_device = nullptr;
  std::unique_ptr<qixvTextureCache> m_cache;
  std::unique_ptr<qixvShellView> m_view;
  std::int32_t m_browserLoad = 0;
  qixPoint m_pointer;
  bool m_dragging = false;
  int m_width = 0;
  int m_height = 0;
};

// The window of a first start: 1280 x 800, centred on the first display.
qixvLayoutWindow qixvShellFirstWindow(platform::window::WindowSystem& system);
