#pragma once
// The window code shared by every top-level window: it owns the system
// window (platform/window), keeps the stored rectangle, the active flag and
// the cursor type, and its window procedure turns the window system's
// events into calls on the view and on the view's GUI context.
//
// Window procedure (events of this window only):
//   Size        when not minimised: the device, then the view, take the new
//               client size
//   Minimized   size events are ignored until the window is restored
//   Restored, Maximized   the device and the view take the client size
//   Close       the application removes the window
//   Activate, Deactivate  OnActivateApp (not handled: others may look)
//   MouseMove   view OnMouseMove
//   ButtonDown  view OnMouseButtonDown, the mouse is captured
//   ButtonUp    the capture ends (not for a release over a draggable or
//               resize area), then the context's ProcessMouseButtonUp
//   Wheel       the context's ProcessMouseWheel, +-120 per notch
//   KeyDown     view OnKeyDown with the key identifier; Return and keypad
//               Enter also give the context a line feed as text (SDL sends
//               none); browser and media keys then give the view their
//               application command
//   KeyUp       view OnModifiersChanged; Print Screen requests a screenshot
//               (no key-up to the GUI), any other key the context's ProcessKeyUp
//   TextInput   each character from 32 up to the context's ProcessTextInput;
//               carriage return as line feed; other control characters dropped
//   Gesture*    the gesture handler (qixvGesture.h)
//   TextEditing the IME handler, when one is set: the composition goes to
//               the GUI and the input method's candidate list to the caret
//   KeymapChanged  the IME handler's input-language message
//   Drop*       the drop target (qixvDropTarget.h)
// Modifier flags are read when the event is handled. Every exception stops
// at the procedure: a qixException goes to the view's ShowError ("error"),
// anything else to its message line; the event then counts as not handled.
//
// Main thread only.
#include "platform/window/Window.h"
#include "viewer/gui/qixvDropTarget.h"
#include "viewer/app/qixvGesture.h"
#include "viewer/gui/qixvWindow.h"

class qixvImeHandler;

class qixvWin32WindowBase : public qixvWindow {
 public:
  // Both are borrowed; no system window exists until a subclass creates one.
  qixvWin32WindowBase(qixvWindowApp& app, qixvWindowView& view);
  // Stops the synchronisation of all windows and destroys the system window.
  ~qixvWin32WindowBase() override;
  qixvWin32WindowBase(const qixvWin32WindowBase&) = delete;
  qixvWin32WindowBase& operator=(const qixvWin32WindowBase&) = delete;

  void Minimize() override {}
  void Close(bool) override {}
  qixvWindow* GetCurrentWindow() override;
  qixvWindowApp& GetApp() override { return m_app; }
  qixRect GetRect() const override { return m_rect; }
  void SetRect(const qixRect& rect) override;
  bool CanSyncAll() override;
  bool IsSyncedAll() override;
  void SyncAll() override;
  void DesyncAll() override;
  bool ToggleMaximize() override { return true; }
  void SetCursor(int type) override;
  void GrabFocus() override;
  void ClearActive() override { m_active = false; }
  void SavePlacement(int) override {}
  qixvWindowView& GetView() override { return m_view; }

  // Handles one event of this window; true when it was the window's alone.
  bool WindowProc(const platform::window::Event& event);
  // The program became (true) or stopped being the active application.
  virtual void OnActivateApp(bool active);

  platform::window::WindowId GetWindowId() const { return m_window; }
  int GetCursorType() const { return m_cursorType; }
  bool IsActive() const { return m_active; }
  // The handler of the view's input-method composition (borrowed; null for none).
  void SetImeHandler(qixvImeHandler* handler) { m_ime = handler; }
  // Set while the application keeps its windows hidden.
  void SetHiddenByApp(bool hidden) { m_hiddenByApp = hidden; }
  bool IsHiddenByApp() const { return m_hiddenByApp; }

 protected:
  // The window procedure without the exception boundary.
  virtual bool HandleEvent(const platform::window::Event& event);
  // Gives the render device, then the view, the client size.
  virtual void ResizeClient(int width, int height);
  int Modifiers();
  // The modifiers of a key event as they were with the key, the other keys
  // as they are now.
  int Modifiers(const platform::window::Event& event);

  qixvWindowApp& m_app;
  qixvWindowView& m_view;
  platform::window::WindowSystem& m_system;
  platform::window::WindowId m_window = 0;
  qixRect m_rect;
  bool m_hiddenByApp = false;
  bool m_active = false;
  bool m_minimized = false;
  int m_cursorType = 0;
  qixvGestureHandler m_gestures;
  qixvDropTarget m_drop{m_view};
  qixvImeHandler* m_ime = nullptr;
};
