#pragma once
// The application object: the one root of the viewer process. It owns the
// top-level windows with their views, the settings, the window layout
// manager, the input devices, the graphics root and the services (command
// runner, language manager), knows the current window and document, tells
// listeners about documents, and runs start-up, the event handling of all
// windows, the main loop's passes and the window passes and relayout.
//
// Layers: qixvAppBase (window list, current window and document, document
// listeners, texture cache), qixvWin32App (window system, graphics root,
// settings, layouts, input devices, services), qixvApp (start-up, event
// handling, passes, window operations). qixvAppPasses.cpp holds the window
// passes and relayout, qixvAppLoop.cpp start-up, event handling and the loop.
//
// What a window shows comes from a view factory (qixvAppView); the program
// gives each window a view root (qixvView).
//
// Errors: start-up and the event handling stop every exception at their
// boundary and show it in the error box ("Something Went Wrong!"), which
// first removes every window; the loop then ends. Errors of the command
// runner's step or of a relayout in an idle pass are logged and shown in
// the first window's message line; the loop goes on.
//
// Main thread only, except OnSettingVariantChanged (any thread that sets a
// watched setting; it only stores numbers and selects the language, which
// the language manager locks).
#include "foundation/qixLanguageManager.h"
#include "foundation/qixSettingsManager.h"
#include "foundation/qixVersion.h"
#include "viewer/app/qixvAppServices.h"
#include "viewer/app/qixvInputDevice.h"
#include "viewer/app/qixvSettingsManager.h"
#include "viewer/app/qixvCommandRunner.h"
#include "viewer/app/qixvTopLevelWindow.h"
#include "viewer/gui/qixvWindow.h"
#include "viewer/gui/qixvWindowLayouts.h"
#include "viewer/gui/ShellSystemInterface.h"
#include "viewer/render/qixvRenderDevice.h"
#include "viewer/render/qixvTextureCache.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class qixvApp;
class qixvDocument;

// The program's product version from its version block (0.0.0.0 without one).
qixVersion qixvProductVersion();

// A document event: kind and the document (borrowed).
struct qixvAppEvent {
  enum Kind { kDocumentOpened = 0, kDocumentClosed = 1, kDocumentActivated = 2, kDocumentDeactivated = 3 };
  int kind = kDocumentOpened;
  qixvDocument* document = nullptr;
};

class qixvDocumentEventListener {
 public:
  virtual ~qixvDocumentEventListener() = default;
  virtual void OnAppEvent(const qixvAppEvent& event) = 0;
};

// What a window of the application shows: the window's view, and what the
// application asks of it besides.
class qixvAppView : public qixvWindowView {
 public:
  // The window and its render device exist; errors pass on and the window's
  // creation fails.
  virtual void Attach(qixvWin32Window& /*window*/) {}
  // The window is about to go; the view lets go of the device.
  virtual void Detach() {}
  // What the command runner drives; null: nothing.
  virtual qixvCommandView* GetCommandTarget() { return nullptr; }
  // The navigator of the current tab's active document; null: none.
  virtual qixvNavigatorTarget* GetNavigator() { return nullptr; }
  // The current tab's active document; null: none.
  virtual qixvDocument* GetActiveDocument() { return nullptr; }
  // Shows the GUI window "browser".
  virtual void ShowBrowser() {}
  // Rebuilds the settings window's screens page when it is shown.
  virtual void RefreshScreensPage() {}
  // True while the view changes by itself (animation, opening, tiles still
  // arriving): the loop must not wait.
  virtual bool IsBusy() { return false; }
  // Milliseconds after which an idle view wants another pass although no
  // event came (something it shows changes on another thread without waking
  // the loop); negative: none.
  virtual int GetPollMs() { return -1; }
  // Takes every tab out of this view and creates it again in the target,
  // in order, with its documents (views without tabs have nothing to move).
  virtual void MoveTabsTo(qixvAppView& /*target*/) {}
  // True once the command "exit" ran in the view (all windows then close).
  virtual bool ExitRequested() { return false; }
};

using qixvAppViewFactory = std::function<std::unique_ptr<qixvAppView>(qixvApp& app)>;
// Makes the graphics root; errors pass on (start-up reports them).
using qixvRootFactory = std::function<std::unique_ptr<qixvD3DRoot>()>;
// Shows the error box (caption, text); returns when the user closed it.
using qixvSystemMessageBox = std::function<void(const qixString& caption, const qixString& text)>;

class qixvAppBase : public qixvWindowApp {
 public:
  qixvAppBase();
  ~qixvAppBase() override;
  qixvAppBase(const qixvAppBase&) = delete;
  qixvAppBase& operator=(const qixvAppBase&) = delete;

  virtual qixvWindowLayout SaveWindowLayout(const qixString& name) = 0;
  virtual void RequestRelayout(int code) = 0;
  virtual qixvWindowLayoutManager& GetLayoutManager() = 0;
  virtual bool HasFocusWindow() { return false; }
  virtual void OpenNewWindow() = 0;
  virtual float GetDpiScale() = 0;

  // qixvWindowApp
  qixvWindow* GetCurrentWindow() override { return m_currentWindow; }
  void SetCurrentWindow(qixvWindow* window) override { m_currentWindow = window; }
  std::vector<qixvWindow*> GetWindows() override;

  std::size_t GetWindowCount() const { return m_windows.size(); }
  qixvWin32Window* GetWindowAt(std::size_t index) const;
  qixvAppView* GetViewOf(const qixvWindow* window) const;

  // Document events. Listeners are borrowed and appended; a listener added
  // twice hears every event twice and goes with one removal.
  void AddDocumentEventListener(qixvDocumentEventListener* listener);
  void RemoveDocumentEventListener(qixvDocumentEventListener* listener);
  void NotifyListeners(int kind, qixvDocument* document);
  void SetCurrentDocument(qixvDocument* document);
  qixvDocument* GetCurrentDocument() const { return m_currentDocument; }
  void OnDocumentOpened(qixvDocument* document);
  void OnDocumentClosed(qixvDocument* document);
  // Drops the current document, and the current window when it is this one.
  void ForgetWindow(qixvWindow* window);

  qixvTextureCache& GetTextureCache() { return m_textureCache; }
  std::int32_t GetTextureCacheCapacity() const { return m_textureCache.GetLimit(); }

 protected:
  struct WindowSlot {
    std::unique_ptr<qixvAppView> view;
    std::unique_ptr<qixvWin32Window> window;
  };
  // Detaches the view, then deletes the window and the view.
  static void DeleteSlot(WindowSlot& slot);
  // Takes the window out of the list; it is deleted by FlushRetired, once
  // no call of its own is running (a window removes itself from its event
  // handling).
  void RetireWindow(std::vector<WindowSlot>::iterator it);
  void FlushRetired();
  // Deletes every window in list order, with no current window or document
  // left (no placement is saved).
  void DeleteAllWindows();
  std::vector<WindowSlot>::iterator FindSlot(const qixvWindow* window);

  qixvTextureCache m_textureCache;
  std::vector<WindowSlot> m_windows;
  std::vector<WindowSlot> m_retired;
  qixvWindow* m_currentWindow = nullptr;
  qixvDocument* m_currentDocument = nullptr;
  std::vector<qixvDocumentEventListener*> m_listeners;
};

class qixvWin32App : public qixvAppBase {
 public:
  // The window system is borrowed; the settings are the per-user store
  // under "QIX.view 2".
  explicit qixvWin32App(platform::window::WindowSystem& system);
  ~qixvWin32App() override;

  qixvWindowLayoutManager& GetLayoutManager() override { return m_layouts; }
  // The desktop's logical DPI (Xft.dpi, else the primary display's); 0
  // without a display.
  float GetScreenPixelsPerInch();
  // UiScaleOfScreen of it: 1.0 without a display.
  float GetDpiScale() override;

  // qixvWindowApp
  // The base form: forgets the window and deletes it.
  void RemoveWindow(qixvWindow* window, bool keepRunning) override;
  bool IsSynchronisingAllWindows() override { return false; }
  // The windows' navigators are not built yet: nothing to synchronise.
  void SynchroniseAllWindows() override {}
  void StopSynchronisingWindows() override {}
  qixSettingsManager& GetSettings() override { return m_settings; }
  qixLanguageManager* GetLanguage() override { return m_services.language.get(); }
  platform::window::WindowSystem& GetWindowSystem() override { return m_system; }

  qixvAppServices& GetServices() { return m_services; }
  qixvD3DRoot* GetRoot() const { return m_root.get(); }
  const qixString& GetCommandLine() const { return m_commandLine; }
  std::vector<std::unique_ptr<qixvInputDevice>>& GetInputDevices() { return m_inputDevices; }

 protected:
  platform::window::WindowSystem& m_system;
  std::unique_ptr<qixvD3DRoot> m_root;
  qixvSettingsManager m_settings;
  qixvWindowLayoutManager m_layouts;
  qixString m_commandLine;
  std::vector<std::unique_ptr<qixvInputDevice>> m_inputDevices;
  bool m_closingAll = false;
  qixvAppServices m_services;
  // Shuts the UI library down when it was started (after the views have
  // destroyed their contexts).
  void StopUiScripts();
};

class qixvApp final : public qixvWin32App, public qixSettingsChangeListener {
 public:
  static constexpr int kMinWidth = 640;
  static constexpr int kMinHeight = 480;
  static constexpr const char* kErrorCaption = "Something Went Wrong!";
  // The frame time: how often a device or view that asks to be polled is
  // looked at.
  static constexpr int kIdleWaitMs = 16;
  // The longest an idle loop sleeps when nobody asked for a pass: a bound
  // on the delay of anything that changes without waking the loop.
  static constexpr int kIdleLimitMs = 1000;

  // navigator: the 3D mouse (null: qixvSpaceNavigator over libspnav).
  qixvApp(platform::window::WindowSystem& system, qixvRootFactory makeRoot, qixvAppViewFactory makeView,
          std::unique_ptr<qixvInputDevice> navigator = nullptr);
  ~qixvApp() override;

  // Start-up; true when at least one window stands. commandLine: UTF-8.
  bool Init(const qixString& commandLine);
  // The UI scale start-up gave the GUI (setting 77 within 1.0 to 2.0).
  float GetUiScale() const { return m_uiScale; }

  // Event handling of all windows: the 3D mouse's events, then every
  // waiting window event; true when anything came. Ends the loop on the
  // session's quit request (all windows close as CloseAllWindows).
  bool PumpEvents();
  // The application's handling of one window event (see the .cpp); true
  // when it was handled.
  bool HandleEvent(const platform::window::Event& event);
  // Queues a hand-over of a second start: its command texts, each ended by
  // a zero byte; an empty message opens one more window.
  void OnHandOver(const std::string& message);
  // Queues the commands of a start's command line (parsed once); a line
  // that opens nothing and runs no script shows the first window's browser.
  void QueueCommandLine(const qixString& text);
  // One idle pass: a runner step, a relayout when requested, and a frame of
  // every window (then its splash goes and it is shown). True when anything
  // may change by itself (the loop then does not wait).
  bool IdlePass();
  // True once the loop must end: the last window went, or the error box
  // removed every window.
  bool ShouldQuit() const { return m_quit || m_windows.empty(); }
  // Extra work of each loop pass (the single-instance listener); true when
  // it did something.
  void SetPassHook(std::function<bool()> hook) { m_passHook = std::move(hook); }
  // Runs the loop until ShouldQuit; the exit code (0). A pass that changed
  // nothing and left nothing busy is followed by a sleep until the next
  // window event, a Wake, the earliest time asked for with RequestPassAt,
  // the next look at a polled device or view, or kIdleLimitMs.
  int RunMainLoop();
  // The loop runs a pass no later than the time (main thread). Times
  // that have come are forgotten after the next pass.
  void RequestPassAt(std::chrono::steady_clock::time_point when);
  // Ends the loop's sleep; any thread (the work then goes through the pass
  // hook or the views' IsBusy).
  void Wake() { m_system.Wake(); }
  // Saves every placement, removes every window.
  void Exit();

  void ShowErrorBox(const qixString& text);
  void SetMessageBox(qixvSystemMessageBox box) { m_messageBox = std::move(box); }

  // Window operations.
  void RemoveWindow(qixvWindow* window, bool keepRunning) override;
  void CloseAllWindows() override;
  // Only with the exclusive focus window, which this system never makes.
  void ShowAllWindows(bool show) override;
  void OpenNewWindow() override;
  bool HasFocusWindow() override { return false; }

  // Window passes and relayout (qixvAppPasses.cpp).
  qixvWin32Window& CreateViewWindow(const qixvLayoutWindow& record);
  bool CreateSavedWindows(qixString& report);
  // Pass 1 (always skipped) and pass 2; the report is complete either way.
  bool RunWindowPasses(qixString& report);
  qixvWindowLayout SaveWindowLayout(const qixString& name) override;
  void RequestRelayout(int code) override;
  bool IsRelayoutRequested() const { return m_relayoutRequested; }
  void RelayoutWindows(bool useCurrentLayout);
  // The window of a first start, while no placement is stored under
  // "display" and no layout loads on start-up; none:
  // the layout manager's default window.
  void SetFirstStartWindow(std::optional<qixvLayoutWindow> window) { m_firstStartWindow = std::move(window); }

  // The text of an exception for the user in the current language.
  qixString Describe(const qixException& e) const;

  // qixSettingsChangeListener: 88 selects the language, 39 sets the
  // texture-cache capacity.
  void OnSettingVariantChanged(int id, const qixVariant& value) override;

 private:
  void InitSteps(const qixString& commandLine);
  qixvNavigatorTarget* CurrentNavigator();
  void ReportPassError(const qixString& text);
  void WriteWindowCount();
  // The loop's sleep after a pass that changed nothing, in milliseconds.
  int IdleWaitMs();

  qixvRootFactory m_makeRoot;
  qixvAppViewFactory m_makeView;
  qixvSystemMessageBox m_messageBox;
  std::function<bool()> m_passHook;
  std::optional<qixvLayoutWindow> m_firstStartWindow;
  float m_uiScale = 1.0f;
  bool m_relayoutRequested = false;
  // Set by the main loop for a pass that has nothing to draw: no input came
  // in and the last pass left nothing moving, so settled windows keep what
  // they show. Passes run by other callers always draw.
  bool m_quietPass = false;
  bool m_lastPassBusy = true;
  std::optional<std::chrono::steady_clock::time_point> m_passDue;
  // The saved layout made several windows at start-up: once they are shown,
  // the first one (which the command line and the browser use) is raised
  // above the others.
  bool m_raiseFirstWindow = false;
  bool m_quit = false;
};

// The texture-cache capacity for a value of setting 39: within 64 to 16384.
std::int32_t qixvTextureCacheCapacity(const qixVariant& value);
// The UI scale for a value of setting 77: within 1.0 to 2.0.
float qixvClampUiScale(float scale);
