/*
 * Feeds hand-built events straight into a bare window's procedure and compares the exact lines a
 * recording view gets back, along with the capture, cursor and shown state kept by a fake window
 * system. The fixture builds settings, display, app and window in that order, because each later
 * object is handed the earlier ones. Taking the view's log also empties it, so an expectation
 * covers just the calls since the previous take. That makes the strings a check on order and on
 * absent calls too.
 */
#include "viewer/app/qixvWin32WindowBase.h"

#include "tests/viewer/app_unit/WindowTestSupport.h"

#include <SDL_keycode.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace win = platform::window;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// Supplies the override the base needs to be instantiated and opens a plain native window through
// the base's m_window, with no render device involved.
class TestWindow final : public qixvWin32WindowBase {
 public:
  using qixvWin32WindowBase::qixvWin32WindowBase;
  bool IsMaximized() const override { return false; }
  void Open(win::WindowSystem& system)
  {
    win::WindowOptions options;
    options.rect = {0, 0, 800, 600};
    m_window = system.Create(options);
  }
};

class WindowBase : public qixvtest::SettingsTest {
 protected:
  void SetUp() override
  {
    qixvtest::SettingsTest::SetUp();
    system.SetDisplays({{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 96}});
    app = std::make_unique<qixvtest::StandInApp>(*settings, system);
    window = std::make_unique<TestWindow>(*app, view);
    window->Open(system);
    // The app stores a raw pointer and does not own the window. The sync-all test counts on this
    // entry being there as the first of its two windows.
    app->windows.push_back(window.get());
  }
  void TearDown() override
  {
    // Teardown runs against construction: the window refers to the app, and the app refers to the
    // settings that the base teardown destroys.
    window.reset();
    app.reset();
    qixvtest::SettingsTest::TearDown();
  }
  // Calls the procedure directly instead of queueing, so a test can check the return value. The
  // modifiers stay at the event's default.
  bool Send(win::EventType type, std::int32_t key = 0, std::string text = {})
  {
    win::Event e;
    e.type = type;
    e.window = window->GetWindowId();
    e.key = key;
    e.text = std::move(text);
    return window->WindowProc(e);
  }
  // Also serves for Size events, where x and y carry the width and height.
  bool Mouse(win::EventType type, int x, int y, int button = 0, int wheel = 0, bool nonClient = false)
  {
    win::Event e;
    e.type = type;
    e.window = window->GetWindowId();
    e.x = x;
    e.y = y;
    e.button = button;
    e.wheel = wheel;
    e.nonClient = nonClient;
    return window->WindowProc(e);
  }

  win::FakeWindowSystem system;
  qixvtest::RecordingView view;
  std::unique_ptr<qixvtest::StandInApp> app;
  std::unique_ptr<TestWindow> window;
};

TEST_F(WindowBase, PrintScreen)
{
  EXPECT_FALSE(Send(win::EventType::KeyDown, SDLK_PRINTSCREEN));
  EXPECT_THAT(view.Take(), ElementsAre("OnKeyDown 97 0"));
  // The screenshot is requested on release, not on press, and this key gets no ProcessKeyUp line.
  // The letter released afterwards does get one, which shows the exception is limited to the key.
  EXPECT_FALSE(Send(win::EventType::KeyUp, SDLK_PRINTSCREEN));
  EXPECT_THAT(view.Take(), ElementsAre("OnModifiersChanged 0", "RequestScreenshot"));
  Send(win::EventType::KeyUp, SDLK_a);
  EXPECT_THAT(view.Take(), ElementsAre("OnModifiersChanged 0", "ProcessKeyUp 12 0"));
}

TEST_F(WindowBase, EnterGivesALineFeedAndControlCharactersAreDropped)
{
  Send(win::EventType::KeyDown, SDLK_RETURN);
  Send(win::EventType::KeyDown, SDLK_KP_ENTER);
  EXPECT_THAT(view.Take(), ElementsAre("OnKeyDown 72 0", "ProcessTextInput 10", "OnKeyDown 72 0",
                                       "ProcessTextInput 10"));
  // Traced by character: 'a' is 97, the carriage return becomes 10, tab and escape vanish, the two
  // bytes C3 A9 are decoded as one UTF-8 character (3 * 64 + 41 = 233), and the space is 32.
  Send(win::EventType::TextInput, 0, "a\r\t\x1b\xc3\xa9 ");
  EXPECT_THAT(view.Take(), ElementsAre("ProcessTextInput 97", "ProcessTextInput 10", "ProcessTextInput 233",
                                       "ProcessTextInput 32"));
  // Without a context the key-down and modifier notices still arrive, but ProcessTextInput and
  // ProcessKeyUp are held back, even the line feed that Enter would give.
  view.context = false;
  Send(win::EventType::KeyDown, SDLK_RETURN);
  Send(win::EventType::TextInput, 0, "a");
  Send(win::EventType::KeyUp, SDLK_a);
  EXPECT_THAT(view.Take(), ElementsAre("OnKeyDown 72 0", "OnModifiersChanged 0"));
}

TEST_F(WindowBase, MediaKeysGiveCommands)
{
  Send(win::EventType::KeyDown, SDLK_AC_BACK);
  Send(win::EventType::KeyDown, SDLK_AUDIONEXT);
  // Volume up is reported as a key alone, while back and next track each add a command after their
  // key line.
  Send(win::EventType::KeyDown, SDLK_VOLUMEUP);
  EXPECT_THAT(view.Take(), ElementsAre("OnKeyDown 144 0", "OnAppCommand 0", "OnKeyDown 154 0", "OnAppCommand 10",
                                       "OnKeyDown 153 0"));
}

TEST_F(WindowBase, ModifiersWithArrowsHeld)
{
  win::KeyState keys;
  // Three held keys give three bits: 0x281 is 0x200 + 0x80 + 0x1. Mouse events carry no modifiers
  // here, so the value is read from the window system's key state.
  keys.ctrl = keys.left = keys.up = true;
  system.SetKeyState(keys);
  // The negative y must come through signed, as it does when a captured pointer leaves the window.
  EXPECT_TRUE(Mouse(win::EventType::MouseMove, 10, -5));
  Send(win::EventType::KeyDown, SDLK_LEFT);
  EXPECT_THAT(view.Take(), ElementsAre("OnMouseMove 10 -5 0x281", "OnKeyDown 90 0x281"));
}

// Ctrl+T typed and released within one frame: the key event keeps the Ctrl
// it went down with, though the keyboard no longer holds it.
TEST_F(WindowBase, AKeyKeepsTheModifiersItCameWith)
{
  // With an empty live key state, the 0x3 expected below can come only from the event's own
  // modifiers.
  system.SetKeyState({});
  win::Event e;
  e.type = win::EventType::KeyDown;
  e.window = window->GetWindowId();
  e.key = SDLK_t;
  e.modifiers = win::kModCtrl | win::kModShift;
  window->WindowProc(e);
  e.type = win::EventType::KeyUp;
  e.modifiers = 0;
  window->WindowProc(e);
  EXPECT_THAT(view.Take(), ElementsAre("OnKeyDown 31 0x3", "OnModifiersChanged 0", "ProcessKeyUp 31 0"));
}

TEST_F(WindowBase, ButtonsCaptureAndWheelNotches)
{
  EXPECT_TRUE(Mouse(win::EventType::ButtonDown, 5, 5, 1));
  EXPECT_TRUE(system.Captured());
  EXPECT_TRUE(Mouse(win::EventType::ButtonUp, 5, 5, 1, 0, true));  // over the caption: capture stays
  EXPECT_TRUE(system.Captured());
  EXPECT_TRUE(Mouse(win::EventType::ButtonUp, 900, 5, 1));  // outside: still a button-up
  EXPECT_FALSE(system.Captured());
  // The whole delta arrives in one call with its sign. At the usual 120 per notch, -240 is two
  // notches and is not split.
  EXPECT_TRUE(Mouse(win::EventType::Wheel, 5, 5, 0, -240));
  EXPECT_THAT(view.Take(), ElementsAre("OnMouseButtonDown 1 0", "ProcessMouseButtonUp 1 0",
                                       "ProcessMouseButtonUp 1 0", "ProcessMouseWheel -240 0"));
}

TEST_F(WindowBase, MinimisedWindowIgnoresSizeAndIsResizedOnRestore)
{
  Mouse(win::EventType::Size, 640, 480);
  EXPECT_THAT(view.Take(), ElementsAre("OnResize 640 480"));
  Send(win::EventType::Minimized);
  Mouse(win::EventType::Size, 0, 0);
  EXPECT_THAT(view.Take(), IsEmpty());
  // Restored carries no size. The 800 by 600 is the rectangle the window was opened with, since
  // the Size events above were only sent to the procedure and never changed the fake window.
  Send(win::EventType::Restored);
  EXPECT_THAT(view.Take(), ElementsAre("OnResize 800 600"));
}

TEST_F(WindowBase, CloseActivationAndCursor)
{
  EXPECT_TRUE(Send(win::EventType::Close));
  EXPECT_THAT(app->calls, ElementsAre("RemoveWindow"));

  EXPECT_FALSE(Send(win::EventType::Activate));
  EXPECT_TRUE(window->IsActive());
  EXPECT_TRUE(system.GetState(window->GetWindowId()).shown);
  // Deactivation has to clear the app's current window when it is this one, otherwise the app
  // would go on pointing at an inactive window.
  app->current = window.get();
  EXPECT_FALSE(Send(win::EventType::Deactivate));
  EXPECT_FALSE(window->IsActive());
  EXPECT_EQ(app->current, nullptr);

  window->SetCursor(6);
  EXPECT_EQ(system.CurrentCursor(), win::Cursor::SizeNWSE);
  // A type without a system cursor is remembered, but the cursor on screen stays as the previous
  // call left it.
  window->SetCursor(9);  // stored only
  EXPECT_EQ(window->GetCursorType(), 9);
  EXPECT_EQ(system.CurrentCursor(), win::Cursor::SizeNWSE);
}

// Throws a different type for each kind: the program's own exception, a standard one, and a plain
// int that only a catch-all can stop.
class ThrowingView final : public qixvtest::RecordingView {
 public:
  int kind = 0;
  void OnResize(int, int) override
  {
    if (kind == 0) throw qixException(8, "bad size", false);
    if (kind == 1) throw std::runtime_error("out of range");
    throw 42;
  }
};

TEST_F(WindowBase, ExceptionsStopAtTheProcedure)
{
  ThrowingView throwing;
  TestWindow w(*app, throwing);
  w.Open(system);
  win::Event e;
  e.type = win::EventType::Size;
  e.window = w.GetWindowId();
  for (int kind = 0; kind < 3; ++kind) {
    throwing.kind = kind;
    EXPECT_FALSE(w.WindowProc(e));
  }
  // An assertion, not an expectation, because the lines below index three entries.
  ASSERT_EQ(throwing.calls.size(), 3u);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test that
  // leaves the rest of the message open.
  EXPECT_EQ(throwing.calls[0].rfind("ShowError error", 0), 0u);
  EXPECT_EQ(throwing.calls[1], "ShowMessage error out of range");
  EXPECT_EQ(throwing.calls[2], "ShowMessage error An unexpected error occurred");
}

TEST_F(WindowBase, SyncAllNeedsTwoWindowsWithDocuments)
{
  qixvtest::RecordingView otherView;
  TestWindow other(*app, otherView);
  // The app gets a pointer to a local object, so the entry is popped again at the end, before that
  // object is destroyed.
  app->windows.push_back(&other);
  view.documents = true;
  EXPECT_FALSE(window->CanSyncAll());
  otherView.documents = true;
  EXPECT_TRUE(window->CanSyncAll());
  // Documents in two windows are not enough: the asking window's own view must also hold an image.
  view.image = false;
  EXPECT_FALSE(window->CanSyncAll());
  view.image = true;
  window->SyncAll();
  EXPECT_TRUE(window->IsSyncedAll());
  // Once synchronising is on, it can't be started again until DesyncAll clears the app's flag.
  EXPECT_FALSE(window->CanSyncAll());
  window->DesyncAll();
  EXPECT_FALSE(window->IsSyncedAll());
  app->windows.pop_back();
}

}  // namespace
