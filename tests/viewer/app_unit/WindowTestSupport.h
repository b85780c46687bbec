#pragma once
// Shared pieces of the window and layout tests: a settings store in a
// fresh registry folder per test.
#include "foundation/qixSettingsManagerWin32.h"
#include "tests/common/TestData.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace qixvtest {

// A derived fixture calls this SetUp first and this TearDown last, as its app holds a reference to
// the settings.
class SettingsTest : public testing::Test {
 protected:
  void SetUp() override
  {
    // The folder is named after the running test. The environment variable must point to it before
    // the settings manager is built on the next line.
    const auto folder = qixtest::TempDir(testing::UnitTest::GetInstance()->current_test_info()->name());
    ::setenv("QIX_CONFIG_DIR", folder.c_str(), 1);
    settings = std::make_unique<qixSettingsManagerWin32>("QIX.view 2", qixSettingsManagerWin32::CurrentUser);
  }
  void TearDown() override
  {
    // The manager goes first, while the variable still names the folder it was created with.
    settings.reset();
    ::unsetenv("QIX_CONFIG_DIR");
  }

  std::unique_ptr<qixSettingsManagerWin32> settings;
};

}  // namespace qixvtest

#include "foundation/qixException.h"
#include "platform/window/FakeWindow.h"
#include "viewer/gui/qixvWindow.h"

#include <algorithm>
#include <string>
#include <vector>

namespace qixvtest {

// A view that writes every call it receives as one line.
class RecordingView : public qixvWindowView {
 public:
  std::vector<std::string> calls;
  // These fields are the answers to the window's questions. By default the view has a context and
  // an image but reports no documents.
  bool context = true;
  bool image = true;
  bool documents = false;
  qixRect browser;  // the browser holds points inside; empty: no browser
  std::string elementId;

  void Initialise(qixvWindow&, int w, int h) override { Add("Initialise %d %d", w, h); }
  void Render() override { Add("Render"); }
  void OnResize(int w, int h) override { Add("OnResize %d %d", w, h); }
  // Modifiers are written with %#x, which prints zero as a bare "0" and other values with a
  // prefix, such as "0x281". Expected strings must follow that.
  void OnMouseMove(const qixPoint& p, int m) override { Add("OnMouseMove %d %d %#x", p.x, p.y, m); }
  void OnMouseButtonDown(int b, int m) override { Add("OnMouseButtonDown %d %#x", b, m); }
  void OnKeyDown(int k, int m) override { Add("OnKeyDown %d %#x", k, m); }
  void OnModifiersChanged(int m) override { Add("OnModifiersChanged %#x", m); }
  void RequestScreenshot() override { Add("RequestScreenshot"); }
  void OnAppCommand(int c) override { Add("OnAppCommand %d", c); }
  void ShowError(const qixString& kind, const qixException& e) override
  {
    Add("ShowError %s %s", kind.c_str(), e.GetMessage().c_str());
  }
  void ShowMessage(const qixString& kind, const qixString& text) override
  {
    Add("ShowMessage %s %s", kind.c_str(), text.c_str());
  }
  void SetMaximized(bool m) override { Add("SetMaximized %d", m ? 1 : 0); }
  bool HasContext() const override { return context; }
  void ProcessMouseButtonUp(int b, int m) override { Add("ProcessMouseButtonUp %d %#x", b, m); }
  void ProcessMouseWheel(int d, int m) override { Add("ProcessMouseWheel %d %#x", d, m); }
  // The character is logged as its decimal code point, so a line feed reads "ProcessTextInput 10".
  void ProcessTextInput(char32_t c) override { Add("ProcessTextInput %u", static_cast<unsigned>(c)); }
  void ProcessKeyUp(int k, int m) override { Add("ProcessKeyUp %d %#x", k, m); }
  // Queries like this one answer from a field and add no line, so they never disturb an expected
  // list of calls.
  qixString GetElementIdAtPoint(float, float) override { return elementId; }
  bool HasImageDocument() override { return image; }
  void OnGestureZoom(const qixPoint& p, std::int32_t d, bool b) override
  {
    Add("OnGestureZoom %d %d %d %d", p.x, p.y, d, b ? 1 : 0);
  }
  void OnGestureRotate(const qixPoint& p, double deg) override { Add("OnGestureRotate %d %d %.1f", p.x, p.y, deg); }
  bool BrowserContainsPoint(const qixPoint& p) override
  {
    // Right and bottom are exclusive: with left 0 and right 10, x from 0 to 9 is inside. When left
    // equals right, no point is.
    return p.x >= browser.left && p.x < browser.right && p.y >= browser.top && p.y < browser.bottom;
  }
  void ScrollBrowserContent(int dx, int dy) override { Add("ScrollBrowserContent %d %d", dx, dy); }
  bool HasDocuments() override { return documents; }

  // The calls so far, then forgets them.
  std::vector<std::string> Take() { return std::exchange(calls, {}); }

 private:
  // The arguments go to a printf-style format, so each one must match its specifier. That is why
  // booleans are turned into 1 or 0 and the character is cast.
  template <class... A>
  void Add(const char* format, A... args)
  {
    calls.push_back(FormatString(format, args...));
  }
};

// The application as far as windows need it.
class StandInApp : public qixvWindowApp {
 public:
  StandInApp(qixSettingsManager& settings, platform::window::WindowSystem& system)
      : m_settings(settings), m_system(system)
  {
  }
  qixvWindow* current = nullptr;
  // Filled by the tests themselves, since creating a window doesn't add it here. The order is the
  // order of opening.
  std::vector<qixvWindow*> windows;
  std::vector<std::string> calls;
  bool synchronising = false;

  qixvWindow* GetCurrentWindow() override { return current; }
  void SetCurrentWindow(qixvWindow* w) override { current = w; }
  void RemoveWindow(qixvWindow* w, bool all) override
  {
    calls.push_back(all ? "RemoveWindow all" : "RemoveWindow");
    // Takes the pointer out of the list without destroying the window. A window that isn't listed
    // is still logged and changes nothing else.
    windows.erase(std::remove(windows.begin(), windows.end(), w), windows.end());
  }
  // Only logs: the list of windows stays as it was.
  void CloseAllWindows() override { calls.push_back("CloseAllWindows"); }
  void ShowAllWindows(bool show) override { calls.push_back(show ? "ShowAllWindows 1" : "ShowAllWindows 0"); }
  std::vector<qixvWindow*> GetWindows() override { return windows; }
  bool IsSynchronisingAllWindows() override { return synchronising; }
  // Synchronising is a single flag on the app, so every window that shares the app sees the same
  // state.
  void SynchroniseAllWindows() override { synchronising = true; }
  void StopSynchronisingWindows() override { synchronising = false; }
  qixSettingsManager& GetSettings() override { return m_settings; }
  // No language manager by default; the dialog tests override this where titles need translating.
  qixLanguageManager* GetLanguage() override { return nullptr; }
  platform::window::WindowSystem& GetWindowSystem() override { return m_system; }

 private:
  qixSettingsManager& m_settings;
  platform::window::WindowSystem& m_system;
};

// A top-level window that only answers: the view it shows, the app it
// belongs to, no file from its save dialog; it counts its close requests
// (the "all" flag of each) and sync-all requests and does nothing else.
class PlainWindow final : public qixvWindow {
 public:
  explicit PlainWindow(qixvWindowApp& app) : m_app(app) {}
  void Minimize() override {}
  void Close(bool all) override { closes.push_back(all); }
  qixvWindow* GetCurrentWindow() override { return this; }
  qixvWindowApp& GetApp() override { return m_app; }
  qixRect GetRect() const override { return {}; }
  void SetRect(const qixRect&) override {}
  // An empty name is also what a cancelled save dialog gives, so callers take the cancel path.
  qixFilename SaveFileDialog(int, const qixString&, const qixString&, const qixString&) override { return {}; }
  bool CanSyncAll() override { return false; }
  bool IsSyncedAll() override { return false; }
  void SyncAll() override { ++syncAlls; }
  void DesyncAll() override {}
  bool ToggleMaximize() override { return true; }
  bool IsMaximized() const override { return false; }
  void SetCursor(int) override {}
  void SavePlacement(int) override {}
  qixvWindowView& GetView() override { return *view; }

  qixvWindowApp& m_app;
  // Not owned, and it must be set before GetView is called, because that dereferences it.
  qixvWindowView* view = nullptr;
  std::vector<bool> closes;
  int syncAlls = 0;
};

}  // namespace qixvtest
