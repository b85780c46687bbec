// The application object on the fake window system with software devices:
// start-up and its failures, settings read at construction, window
// removal and closing, document listeners, event handling, idle passes,
// hand-over, and the window passes and relayout.
#include "viewer/app/qixvCommand.h"
#include "viewer/app/qixvApp.h"

#include "foundation/qixException.h"
#include "tests/viewer/app_unit/WindowTestSupport.h"
#include "tests/viewer/support/ServeDouble.h"
#include "viewer/render/qixvSoftwareRenderDevice.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <SDL_keycode.h>
#include <chrono>

namespace win = platform::window;
using testing::ElementsAre;

namespace {

// Outputs are the fake displays; devices are software devices, failing
// from the failFrom-th creation on (0: never).
class FakeRoot final : public qixvD3DRoot {
 public:
  // Holds the fixture's counters by reference, so a test can set failFrom while the application is
  // running and the next device creation sees it.
  explicit FakeRoot(win::FakeWindowSystem& system, int& created, int& failFrom)
      : m_system(system), m_created(created), m_failFrom(failFrom)
  {
  }
  std::int32_t GetOutputCount() override { return static_cast<std::int32_t>(m_system.GetDisplays().size()); }
  // A monitor handle is simply the output's index here; from the display count on there is no
  // monitor.
  qixvMonitor GetOutputMonitor(std::int32_t i) override { return i < GetOutputCount() ? i : qixvNoMonitor; }
  std::unique_ptr<qixvRenderDevice> CreateRenderDevice(const qixvWindowHandle&) override
  {
    // Counted before the failure check, so failed attempts count too. With two devices made,
    // failFrom = created + 1 is 3: the third attempt throws, and so do later ones until failFrom
    // changes.
    ++m_created;
    if (m_failFrom > 0 && m_created >= m_failFrom) throw qixViewException(2051, "no context", false);
    return std::make_unique<qixvSoftwareRenderDevice>(qixvSize{64, 64});
  }

 private:
  win::FakeWindowSystem& m_system;
  int& m_created;
  int& m_failFrom;
};

// Opens nothing: it logs the path and reports the load as done within the same call.
class StubTarget final : public qixvCommandView {
 public:
  // Must be set before Schedule runs; the constructor of AppView points it at the shared log.
  std::vector<std::string>* log = nullptr;
  void Schedule(const qixString& path, std::int32_t, std::int32_t* loadDone) override
  {
    // Written without a view number, unlike the lines of AppView, so the tests expect "Open a" and
    // not "1 Open a".
    log->push_back("Open " + path);
    *loadDone = 1;
  }
  bool HasImageDocument() override { return true; }
  qixPosition GetPosition() override { return {}; }
  void MoveTo(const qixPosition&, std::int32_t) override {}
  void ExportScreen(const qixString&) override {}
  // Only raises the flag that ExitRequested hands back; closing the windows is left to the
  // application.
  void CloseAllWindows() override { exit = true; }
  bool exit = false;
};

// A view that writes what the application asks of it into a shared log.
class AppView final : public qixvAppView {
 public:
  AppView(std::vector<std::string>& log, int number) : m_log(log), m_number(number) { target.log = &log; }
  void Render() override { Add("Render"); }
  void ShowMessage(const qixString& kind, const qixString& text) override { Add("ShowMessage " + kind + " " + text); }
  void ShowBrowser() override { Add("ShowBrowser"); }
  void RefreshScreensPage() override { Add("RefreshScreensPage"); }
  // The cast holds because the view factory in Make creates nothing but AppView objects.
  void MoveTabsTo(qixvAppView& to) override { Add(FormatString("MoveTabsTo %d", static_cast<AppView&>(to).m_number)); }
  qixvCommandView* GetCommandTarget() override { return &target; }
  bool ExitRequested() override { return target.exit; }
  // Read through the pointer at the moment of the call, so a test can change the interval of views
  // that already exist. A negative value asks for no polling.
  int GetPollMs() override { return poll != nullptr ? *poll : -1; }
  void Detach() override { Add("Detach"); }
  int Number() const { return m_number; }
  StubTarget target;
  const int* poll = nullptr;

 private:
  // The text is appended after formatting, not passed as a format, so a percent sign in a message
  // stays as it is.
  void Add(const std::string& text) { m_log.push_back(FormatString("%d ", m_number) + text); }
  std::vector<std::string>& m_log;
  int m_number;
};

// A device that claims every key press.
class GreedyDevice final : public qixvInputDevice {
 public:
  int opened = 0;
  bool polling = false;
  void Open(win::WindowId window) override { opened = static_cast<int>(window); }
  bool NeedsPolling() const override { return polling; }
  // Goes by the event type alone: a key press for any window is claimed, and other events are left
  // to the application.
  bool HandleMessage(const win::Event& e, qixvNavigatorTarget*) override { return e.type == win::EventType::KeyDown; }
};

// Owns the fake window system and the values that the root, the views and the device factory refer
// to. The application must therefore be destroyed before the fixture's members are, which TearDown
// sees to.
class App : public qixvtest::SettingsTest {
 protected:
  void SetUp() override
  {
    qixvtest::SettingsTest::SetUp();
    SetDisplays(96);
  }
  void TearDown() override
  {
    // The application goes first, while the settings store and the log its views write to are
    // still there.
    app.reset();
    qixvtest::SettingsTest::TearDown();
  }
  // Two displays side by side: 1920x1080 at the origin, and 1280x1024 starting at x = 1920. The
  // second rectangle of each is the work area, 40 less at the bottom of the first and 24 less at
  // the top of the second.
  void SetDisplays(float dpi)
  {
    system.SetDisplays({{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, dpi}, {{1920, 0, 1280, 1024}, {1920, 24, 1280, 1000}, dpi}});
    // Setting the displays queues a change event. Left in the queue, it would make the next
    // PumpEvents rebuild the screens pages or relayout in tests that count log lines.
    system.DropEvents(win::EventType::DisplaysChanged);
  }
  // Settings are read at construction, so whatever a test stores must be stored before this call.
  // A test that needs a second application resets app first; plain assignment would build the new
  // one while the old one still lives.
  qixvApp& Make()
  {
    auto device = std::make_unique<GreedyDevice>();
    // Taken before ownership moves to the application. The pointer is valid only as long as that
    // application lives.
    greedy = device.get();
    app = std::make_unique<qixvApp>(
        system, [this] { return std::make_unique<FakeRoot>(system, created, failFrom); },
        [this](qixvApp&) {
          // Numbers start at 1 and are not reused within a test, so a window created by a relayout
          // can be told from one that was kept.
          auto view = std::make_unique<AppView>(log, ++views);
          view->poll = &viewPollMs;
          return view;
        },
        std::move(device));
    // Replaces the message box with a recorder; a start-up failure then ends up in boxes as
    // "caption|text".
    app->SetMessageBox([this](const qixString& caption, const qixString& text) { boxes.push_back(caption + "|" + text); });
    return *app;
  }
  // Stores the last-used windows under "display" as the placement keys do.
  void StoreLastUsed(const std::vector<qixvLayoutWindow>& windows)
  {
    settings->SetSettingByName("display", "nowindows", qixVariant(static_cast<int>(windows.size())));
    for (std::size_t i = 0; i < windows.size(); ++i) {
      // The first window's keys have no suffix and the following ones count from 1: x, x1, x2.
      const qixString s = i == 0 ? qixString() : FormatString("%d", static_cast<int>(i));
      const qixvLayoutWindow& w = windows[i];
      settings->SetSettingByName("display", "adapter" + s, qixVariant(w.adapter));
      settings->SetSettingByName("display", "maximized" + s, qixVariant(w.maximized));
      settings->SetSettingByName("display", "x" + s, qixVariant(w.rect.left));
      settings->SetSettingByName("display", "y" + s, qixVariant(w.rect.top));
      // The rectangle holds right and bottom edges but the store holds sizes: kOnSecond, with left
      // 10 and right 810, is stored as w1 = 800.
      settings->SetSettingByName("display", "w" + s, qixVariant(w.rect.right - w.rect.left));
      settings->SetSettingByName("display", "h" + s, qixVariant(w.rect.bottom - w.rect.top));
    }
  }
  // Returns -1 for a missing key, which the tests use to show that nothing was written.
  int Stored(const char* section, const char* key)
  {
    return settings->GetSettingByName(section, key, qixVariant(-1)).GetInt();
  }
  std::vector<int> ViewNumbers()
  {
    std::vector<int> out;
    for (qixvWindow* w : app->GetWindows()) out.push_back(static_cast<AppView*>(app->GetViewOf(w))->Number());
    return out;
  }
  // Empties the same vector object that the views refer to, so they go on logging into it. A
  // second call returns only what came after the first.
  std::vector<std::string> Take() { return std::exchange(log, {}); }
  // Start-up and a first pass (the runner's stand-in slide opens); the log
  // is emptied.
  qixvApp& Start(const std::vector<qixvLayoutWindow>& windows)
  {
    StoreLastUsed(windows);
    qixvApp& a = Make();
    EXPECT_TRUE(a.Init("-wait 1"));
    a.IdlePass();
    a.IdlePass();
    Take();
    return a;
  }
  // The log without the frames.
  std::vector<std::string> TakeWithoutFrames()
  {
    std::vector<std::string> out;
    // The temporary vector lives until the loop ends, so its lines can be moved out. Any line
    // containing "Render" is dropped.
    for (std::string& line : Take())
      if (line.find("Render") == std::string::npos) out.push_back(std::move(line));
    return out;
  }

  win::FakeWindowSystem system;
  int viewPollMs = -1;
  std::unique_ptr<qixvApp> app;
  GreedyDevice* greedy = nullptr;
  std::vector<std::string> log;
  std::vector<std::string> boxes;
  // This and the next two keep their values when a test makes a second application.
  int views = 0;
  int created = 0;
  int failFrom = 0;
};

// Window 0 stands for an event that belongs to no window, such as the session's quit request.
win::Event MakeEvent(win::EventType type, win::WindowId window = 0)
{
  win::Event e;
  e.type = type;
  e.window = window;
  return e;
}

// Output index, maximised flag, then left, top, right and bottom relative to that display. This
// one is 800x600 at (100, 100) on display 0; the next comes to 800x600 at (1930, 20) on the
// desktop.
const qixvLayoutWindow kOnFirst{0, false, {100, 100, 900, 700}};
const qixvLayoutWindow kOnSecond{1, false, {10, 20, 810, 620}};

TEST_F(App, SettingsReadAtConstructionAndStartUp)
{
  struct Case {
    const char* name;
    float dpi;
    std::optional<float> storedScale;
    float dpiDefault;
    float uiScale;
  };
  // The default is the display's dpi over 96, so 144 gives 1.5, and 1.0 without a display. A
  // stored scale takes precedence but is held between 1 and 2: 3.0 becomes 2.0 and 0.5 becomes
  // 1.0. The default of setting 77 does not depend on the stored value.
  const Case cases[] = {
      {"144 dpi", 144, {}, 1.5f, 1.5f},
      {"no display", 0, {}, 1.0f, 1.0f},
      {"stored wins", 144, 1.25f, 1.5f, 1.25f},
      {"above 2", 96, 3.0f, 1.0f, 2.0f},
      {"below 1", 96, 0.5f, 1.0f, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.dpi > 0) SetDisplays(c.dpi);
    else system.SetDisplays({});
    // Removes the scale stored by the previous case, which would otherwise win again.
    settings->DeleteSection("general");
    if (c.storedScale) settings->SetSettingByName("general", "uiscale", qixVariant(*c.storedScale));
    qixvApp& a = Make();
    EXPECT_FLOAT_EQ(a.GetSettings().GetDefinition(77).defaultValue->GetSingle(qixVariant()).GetFloat(), c.dpiDefault);
    // Without a display Init fails, so that case checks the default only.
    if (c.dpi > 0) {
      ASSERT_TRUE(a.Init(""));
      EXPECT_FLOAT_EQ(a.GetUiScale(), c.uiScale);
    }
    app.reset();
  }
  // The displays are still at 96 dpi from the last case, so the 1.25 (120 / 96) can only come from
  // the logical dpi.
  system.SetLogicalDpi(120);
  EXPECT_FLOAT_EQ(Make().GetDpiScale(), 1.25f);
}

TEST_F(App, TheCertificatePolicyIsReadOnceIntoTheConnectionManager)
{
  // The loopback slide server over https on a self-signed certificate.
  servetest::ServeDouble server(qixtest::TempDir("app-certificate"), "legacy", true);
  const qixUrl url(server.Url("/s/connect/view?username=alice&password=secret"));
  {
    qixvApp& a = Make();
    qixServeConnectionManager& connections = *a.GetServices().connections;
    EXPECT_FALSE(connections.GetConnectionSettings().allowInvalidCertificates);
    EXPECT_EQ(connections.GetConnectionSettings().certificateFilter, "");
    EXPECT_EQ(servetest::CatchQix([&] { connections.GetConnection(url); }).code, 14341);
    // Read once: a change while running reaches the next start only.
    a.GetSettings().SetSetting(41, qixVariant(true));
    EXPECT_EQ(servetest::CatchQix([&] { connections.GetConnection(url); }).code, 14341);
    // A refused connection is not kept in the manager's list.
    EXPECT_TRUE(connections.GetConnections().empty());
    EXPECT_TRUE(server.Requests().empty()) << "refused at the handshake";
  }
  app.reset();
  settings->SetSettingByName("advanced", "certificatefilter", qixVariant("Clinic"));
  qixvApp& a = Make();
  qixServeConnectionManager& connections = *a.GetServices().connections;
  // Only the filter was written just above; this value was set through the first application and
  // reached the second by way of the store.
  EXPECT_TRUE(connections.GetConnectionSettings().allowInvalidCertificates);
  EXPECT_EQ(connections.GetConnectionSettings().certificateFilter, "Clinic");
  const qixServeConnectionManager::ConnectionPtr connection = connections.GetConnection(url);
  ASSERT_NE(connection, nullptr);
  EXPECT_FALSE(connection->IsSignInNeeded());
  EXPECT_GT(connection->GetInternetConnection().GetCipherStrength(), 0);
  EXPECT_FALSE(server.Requests().empty());
}

TEST_F(App, OrientationAndTextureCacheFromSettings)
{
  settings->SetSettingByName("startup", "180angle", qixVariant(true));
  settings->SetSettingByName("advanced", "texturecachesize", qixVariant(20000));
  qixvApp& a = Make();
  EXPECT_EQ(a.GetSettings().GetSetting(28).GetString(), "right");
  // The capacity is held between 64 and 16384, so 20000 is cut to the upper bound while 0 and -5
  // below are raised to the lower one. It follows the setting at once, without a restart.
  EXPECT_EQ(a.GetTextureCacheCapacity(), 16384);
  a.GetSettings().SetSetting(39, qixVariant(0));
  EXPECT_EQ(a.GetTextureCacheCapacity(), 64);
  a.GetSettings().SetSetting(39, qixVariant(-5));
  EXPECT_EQ(a.GetTextureCacheCapacity(), 64);
  a.GetSettings().SetSetting(39, qixVariant(1000));
  EXPECT_EQ(a.GetTextureCacheCapacity(), 1000);
  app.reset();
  // An orientation stored by name is reported as it stands, even after a start that took its value
  // from the angle flag.
  settings->SetSettingByName("startup", "viewerorientation", qixVariant("left"));
  EXPECT_EQ(Make().GetSettings().GetSetting(28).GetString(), "left");
}

TEST_F(App, StartUpWithoutDisplaysFailsWithTheAdapterError)
{
  system.SetDisplays({});
  EXPECT_FALSE(Make().Init("-exit"));
  EXPECT_THAT(boxes, ElementsAre("Something Went Wrong!|Failed to initialise DirectX (No available adapters)"));
  // A failed start leaves the application object usable, with no window behind.
  EXPECT_EQ(app->GetWindowCount(), 0u);
}

TEST_F(App, StartUpWithoutAWindowShowsThePassReport)
{
  // The very first creation throws. The exclusive pass is skipped without trying a device, so the
  // report carries the "no context" text of FakeRoot under pass 2 only.
  failFrom = 1;
  EXPECT_FALSE(Make().Init(""));
  EXPECT_THAT(boxes, ElementsAre("Something Went Wrong!|Pass 1 (fullscreen exclusive mode)\r\nSkipped (exclusive mode "
                                 "disabled)\r\n\r\nPass 2 (windowed mode)\r\nFailed to initialise DirectX (no "
                                 "context)\r\n\r\n"));
}

TEST_F(App, StartUpOpensTheStoredWindowsAndQueuesTheCommandLine)
{
  StoreLastUsed({kOnFirst, kOnSecond});
  qixvApp& a = Make();
  ASSERT_TRUE(a.Init(JoinCommandLine(SplitProgramArguments({"Mandelbrot", "-exit"}))));
  ASSERT_EQ(a.GetWindowCount(), 2u);
  // The window created last is the current one, whereas the input device below is opened on the
  // first.
  EXPECT_EQ(a.GetCurrentWindow(), a.GetWindowAt(1));
  EXPECT_EQ(settings->GetSettingByName("version", "regulation", qixVariant()).GetString(), "RUO");
  EXPECT_EQ(greedy->opened, static_cast<int>(a.GetWindowAt(0)->GetWindowId()));
  for (qixvWindow* w : a.GetWindows()) {
    const auto* fake = system.Find(static_cast<qixvWin32Window*>(w)->GetWindowId());
    EXPECT_EQ(fake->minWidth, 640);
    EXPECT_EQ(fake->minHeight, 480);
    EXPECT_FALSE(fake->state.shown);  // until the first frame
  }
  // The passes open the built-in slide, run "exit" and close all.
  EXPECT_EQ(a.RunMainLoop(), 0);
  // Windows close from the last to the first, and a view is detached twice on the way.
  EXPECT_THAT(TakeWithoutFrames(), ElementsAre("Open Mandelbrot", "2 Detach", "2 Detach", "1 Detach", "1 Detach"));
  EXPECT_TRUE(a.ShouldQuit());
  EXPECT_EQ(a.GetWindowCount(), 0u);
}

// Windows shown later stand above earlier ones: after the pass that shows
// the saved windows, the first one (the command line's and the browser's)
// is raised, once.
TEST_F(App, TheFirstOfSeveralSavedWindowsIsRaisedOnceTheyAreShown)
{
  for (const bool two : {true, false}) {
    SCOPED_TRACE(two ? "two windows" : "one window");
    StoreLastUsed(two ? std::vector<qixvLayoutWindow>{kOnFirst, kOnSecond} : std::vector<qixvLayoutWindow>{kOnFirst});
    // The fake keeps its list of raised windows over both rounds, so only what was added after
    // this point counts.
    const std::size_t before = system.GetRaised().size();
    qixvApp& a = Make();
    ASSERT_TRUE(a.Init("/slides/a.svs"));
    EXPECT_EQ(system.GetRaised().size(), before) << "not before the windows are shown";
    a.IdlePass();
    a.IdlePass();
    if (two)
      EXPECT_EQ(std::vector<win::WindowId>(system.GetRaised().begin() + static_cast<std::ptrdiff_t>(before),
                                           system.GetRaised().end()),
                std::vector<win::WindowId>{a.GetWindowAt(0)->GetWindowId()});
    else
      EXPECT_EQ(system.GetRaised().size(), before);
    a.CloseAllWindows();
    app.reset();
  }
}

TEST_F(App, AnEmptyCommandLineShowsTheBrowserAndAPassShowsTheWindows)
{
  qixvApp& a = Make();
  ASSERT_TRUE(a.Init(""));
  EXPECT_THAT(Take(), ElementsAre("1 ShowBrowser"));
  // No layout stored: the default window, maximised on display 0.
  EXPECT_TRUE(a.GetWindowAt(0)->IsMaximized());
  // One pass is enough to draw the frame, take the splash away and show the window; false means
  // that no further pass is wanted at once.
  EXPECT_FALSE(a.IdlePass());
  EXPECT_THAT(Take(), ElementsAre("1 Render"));
  EXPECT_FALSE(a.GetWindowAt(0)->GetSplash().IsShown());
  EXPECT_TRUE(system.Find(a.GetWindowAt(0)->GetWindowId())->state.shown);
  EXPECT_FALSE(a.GetWindowAt(0)->IsHiddenByApp());
}

// A script's wait for time leaves the loop asleep: no frame is drawn for
// it (a busy pass would draw one each time round), and the words after it
// still run once it is due.
TEST_F(App, AWaitForTimeDrawsNoFramesAndEndsWhenDue)
{
  qixvApp& a = Make();
  ASSERT_TRUE(a.Init("-wait 400ms -exit"));
  a.IdlePass();
  Take();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(a.RunMainLoop(), 0);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(400));
  const std::vector<std::string> calls = Take();
  EXPECT_LE(std::count(calls.begin(), calls.end(), "1 Render"), 3) << "frames drawn while the runner waited";
  EXPECT_TRUE(a.ShouldQuit()) << "the exit after the wait ran";
}

TEST_F(App, ErrorsOfTheRunnersStepGoToTheFirstWindowAndThePassGoesOn)
{
  qixvApp& a = Make();
  // The number is beyond the range of a 32-bit integer (2147483647), and the step ends in an
  // error. The open before it still runs.
  ASSERT_TRUE(a.Init("-open x -wait 99999999999"));
  a.IdlePass();
  const std::vector<std::string> calls = Take();
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(calls[0], "Open x");
  // Searching backwards from position 0 can match only at the start, so this tests the prefix and
  // leaves the rest of the message open.
  EXPECT_EQ(calls[1].rfind("1 ShowMessage error ", 0), 0u) << calls[1];
  EXPECT_EQ(calls[2], "1 Render");
}

TEST_F(App, TheLastWindowEndsTheLoopAndOneOfThreeWritesTwo)
{
  qixvApp& a = Start({kOnFirst, kOnSecond, kOnFirst});
  EXPECT_EQ(Stored("display", "nowindows"), 3);
  // The close is only queued; the window goes when PumpEvents handles it.
  system.PostClose(a.GetWindowAt(1)->GetWindowId());
  a.PumpEvents();
  EXPECT_EQ(Stored("display", "nowindows"), 2);
  EXPECT_THAT(ViewNumbers(), ElementsAre(1, 3));
  system.PostClose(a.GetWindowAt(0)->GetWindowId());
  a.PumpEvents();
  // Views 1 and 2 are gone, so index 0 is now the window of view 3.
  system.PostClose(a.GetWindowAt(0)->GetWindowId());
  a.PumpEvents();
  EXPECT_EQ(Stored("display", "nowindows"), 1);  // the last one leaves it
  EXPECT_TRUE(a.ShouldQuit());
  EXPECT_EQ(a.RunMainLoop(), 0);
}

TEST_F(App, CloseAllWindowsSavesEachPlacementOnceAndWritesNoCount)
{
  qixvApp& a = Start({kOnFirst, kOnSecond});
  system.SetRect(a.GetWindowAt(1)->GetWindowId(), {1950, 60, 800, 600});
  a.CloseAllWindows();
  // Placements are stored relative to the display: 1950 - 1920 = 30.
  EXPECT_EQ(Stored("display", "x1"), 30);
  // What is written from here on would show up in the emptied section.
  settings->DeleteSection("display");
  a.PumpEvents();
  EXPECT_EQ(a.GetWindowCount(), 0u);
  EXPECT_TRUE(a.ShouldQuit());
  EXPECT_EQ(Stored("display", "nowindows"), -1);
  EXPECT_EQ(Stored("display", "x"), -1);
}

TEST_F(App, TheSessionsQuitRequestClosesEveryWindow)
{
  qixvApp& a = Make();
  ASSERT_TRUE(a.Init("-wait 1"));
  system.Push(MakeEvent(win::EventType::Quit));
  a.PumpEvents();
  EXPECT_TRUE(a.ShouldQuit());
}

class Listener final : public qixvDocumentEventListener {
 public:
  std::vector<int> kinds;
  void OnAppEvent(const qixvAppEvent& e) override { kinds.push_back(e.kind); }
};

TEST_F(App, DocumentListenersHearEventsAndGoWithOneRemoval)
{
  qixvApp& a = Make();
  Listener l;
  a.AddDocumentEventListener(&l);
  a.AddDocumentEventListener(&l);
  // Made-up addresses that are only compared. They must never be dereferenced.
  auto* first = reinterpret_cast<qixvDocument*>(0x10);
  auto* second = reinterpret_cast<qixvDocument*>(0x20);
  a.SetCurrentDocument(first);
  a.SetCurrentDocument(first);
  a.SetCurrentDocument(second);
  // The listener was added twice and hears each event twice. The first document gives 2, setting
  // it again gives nothing, and the switch gives 3 for the old one and then 2 for the new one. The
  // single removal below ends both registrations.
  EXPECT_THAT(l.kinds, ElementsAre(2, 2, 3, 3, 2, 2));
  a.RemoveDocumentEventListener(&l);
  a.OnDocumentClosed(second);
  EXPECT_EQ(a.GetCurrentDocument(), nullptr);
  EXPECT_EQ(l.kinds.size(), 6u);
}

TEST_F(App, TheInputDeviceLooksFirstAndActivationSetsTheCurrentWindow)
{
  StoreLastUsed({kOnFirst, kOnSecond});
  qixvApp& a = Make();
  ASSERT_TRUE(a.Init("-wait 1"));
  qixvWin32Window* first = a.GetWindowAt(0);
  win::Event key = MakeEvent(win::EventType::KeyDown, first->GetWindowId());
  key.key = SDLK_a;
  EXPECT_TRUE(a.HandleEvent(key));
  // Start-up left the second window current; clearing it makes sure the activation itself sets the
  // first.
  a.SetCurrentWindow(nullptr);
  a.HandleEvent(MakeEvent(win::EventType::Activate, first->GetWindowId()));
  EXPECT_EQ(a.GetCurrentWindow(), first);
}

TEST_F(App, AHandOverQueuesItsTextsOrOpensOneMoreWindow)
{
  qixvApp& a = Make();
  ASSERT_TRUE(a.Init(""));
  Take();
  // Each text ends with a null character, so one hand-over can carry several command lines; they
  // run in order.
  a.OnHandOver(std::string("-open a", 7) + '\0' + "-open b" + '\0');
  for (int i = 0; i < 3; ++i) a.IdlePass();
  EXPECT_THAT(TakeWithoutFrames(), ElementsAre("Open a", "Open b"));
  system.Minimize(a.GetWindowAt(0)->GetWindowId());
  // An empty hand-over opens a window and also restores the minimised first one.
  a.OnHandOver("");
  EXPECT_EQ(a.GetWindowCount(), 2u);
  EXPECT_FALSE(system.Find(a.GetWindowAt(0)->GetWindowId())->state.minimized);
  // Two devices exist by now, so the third creation throws.
  failFrom = created + 1;
  a.OnHandOver("");  // the failure is only logged
  EXPECT_EQ(a.GetWindowCount(), 2u);
}

TEST_F(App, RelayoutToTheSameLayoutMovesNoWindow)
{
  qixvApp& a = Start({kOnFirst, kOnSecond});
  a.SaveWindowLayout("Layout");
  system.SetRect(a.GetWindowAt(1)->GetWindowId(), {1950, 50, 700, 500});
  a.RelayoutWindows(true);
  EXPECT_THAT(ViewNumbers(), ElementsAre(1, 2));
  EXPECT_EQ(system.GetRect(a.GetWindowAt(1)->GetWindowId()), (win::Rect{1930, 20, 800, 600}));
  // Still the two devices from start-up: the windows were moved back, not created anew.
  EXPECT_EQ(created, 2);
}

TEST_F(App, RelayoutClosesSurplusWindowsAndMovesWindowsToOtherOutputs)
{
  qixvApp& a = Start({kOnFirst, kOnSecond, kOnFirst});
  // The stored layout: one window, on output 1.
  qixvWindowLayout layout;
  layout.windows = {kOnSecond};
  a.GetLayoutManager().SaveLayout(layout);
  a.RequestRelayout(3);
  // The requested number is stored at once, while the windows wait for the next pass.
  EXPECT_EQ(Stored("general", "windowlayoutstored"), 3);
  EXPECT_EQ(a.GetWindowCount(), 3u);  // not before the next pass
  a.IdlePass();
  // View 2 already stood on output 1, yet the layout's single place goes to a new window. The tabs
  // of all three old views move there before those windows close.
  EXPECT_THAT(ViewNumbers(), ElementsAre(4));
  EXPECT_EQ(a.GetWindowAt(0)->GetOutputIndex(), 1u);
  const std::vector<std::string> calls = Take();
  EXPECT_THAT(std::vector<std::string>(calls.begin(), calls.begin() + 3),
              ElementsAre("1 MoveTabsTo 4", "2 MoveTabsTo 4", "3 MoveTabsTo 4"));
  EXPECT_EQ(Stored("display", "nowindows"), 1);
}

TEST_F(App, ADisplayChangeRefreshesAndRelayoutsOnlyWithAStoredLayout)
{
  qixvApp& a = Start({kOnFirst, kOnSecond});
  // No layout stored for this monitor set: only the pages are rebuilt.
  system.SetDisplays(system.GetDisplays());
  a.PumpEvents();
  EXPECT_THAT(TakeWithoutFrames(), ElementsAre("1 RefreshScreensPage", "2 RefreshScreensPage"));
  // With one stored, the windows follow it.
  qixvWindowLayout layout;
  layout.windows = {kOnFirst};
  a.GetLayoutManager().SaveLayout(layout);
  system.SetDisplays(system.GetDisplays());
  a.PumpEvents();
  EXPECT_THAT(ViewNumbers(), ElementsAre(1));
}

TEST_F(App, AFailedCreationInARelayoutLeavesTheOldWindowStanding)
{
  qixvApp& a = Start({kOnFirst});
  qixvWindowLayout layout;
  layout.windows = {kOnSecond, kOnFirst};
  a.GetLayoutManager().SaveLayout(layout);
  // One device exists, so the relayout's first creation, the second in all, throws. The limit
  // stays in force for the relayout requested further down.
  failFrom = created + 1;
  EXPECT_THROW(a.RelayoutWindows(true), qixException);
  ASSERT_EQ(a.GetWindowCount(), 1u);
  EXPECT_THAT(ViewNumbers(), ElementsAre(1));
  // Through the pass the error goes to the message line and the loop goes on.
  a.RequestRelayout(1);
  // Drops what the failed relayout logged, so that the first line checked comes from the pass.
  Take();
  a.IdlePass();
  const std::vector<std::string> calls = Take();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls[0].rfind("1 ShowMessage error Failed to initialise DirectX (no context)", 0), 0u) << calls[0];
}

TEST_F(App, ALayoutWithoutWindowsYieldsOneDefaultWindow)
{
  qixvApp& a = Start({kOnFirst, kOnSecond});
  a.GetLayoutManager().SaveLayout(qixvWindowLayout{});
  a.RelayoutWindows(true);
  ASSERT_EQ(a.GetWindowCount(), 1u);
  // The same default as a start without any stored layout.
  EXPECT_TRUE(a.GetWindowAt(0)->IsMaximized());
}

TEST_F(App, TheErrorBoxRemovesEveryWindowAndEndsTheLoop)
{
  StoreLastUsed({kOnFirst, kOnSecond});
  qixvApp& a = Make();
  ASSERT_TRUE(a.Init("-wait 1"));
  a.ShowErrorBox("broken");
  EXPECT_EQ(a.GetWindowCount(), 0u);
  EXPECT_THAT(boxes, ElementsAre("Something Went Wrong!|broken"));
  EXPECT_TRUE(a.ShouldQuit());
  // The exit code is 1 after an error box, against 0 for an ordinary close.
  EXPECT_EQ(a.RunMainLoop(), 1);
}

TEST_F(App, AnIdleLoopWaitsForEvents)
{
  qixvApp& a = Make();
  ASSERT_TRUE(a.Init("-wait 1"));
  int passes = 0;
  a.SetPassHook([&] {
    // Ends the loop after 20 passes; the check below asks for only 10 sleeps, as not every pass
    // has to follow one.
    if (++passes == 20) a.CloseAllWindows();
    // Short sleeps: nothing else would end them in the fake.
    a.RequestPassAt(std::chrono::steady_clock::now() + std::chrono::milliseconds(1));
    return false;
  });
  EXPECT_EQ(a.RunMainLoop(), 0);
  EXPECT_GE(system.Waits(), 10);
}

// The sleep after an idle pass lasts until the time asked for, the next
// look at a polled device or view, or at most the loop's limit; a time that
// has come costs no sleep.
TEST_F(App, AnIdleLoopSleepsUntilWhatWasAskedFor)
{
  qixvApp& a = Make();
  ASSERT_TRUE(a.Init("-wait 1"));
  std::vector<int> waits;  // the sleep before each pass that followed one
  int seen = 0;
  a.SetPassHook([&] {
    // Passes that did not follow a new sleep are ignored, so one entry is recorded per sleep.
    if (system.Waits() == seen) return false;
    seen = system.Waits();
    waits.push_back(system.LastWaitMs());
    const auto now = std::chrono::steady_clock::now();
    // The size already includes the sleep just recorded, so case n sets up the sleep that lands in
    // waits[n]. The first entry, waits[0], is measured before anything was asked for.
    switch (waits.size()) {
      case 1: a.RequestPassAt(now + std::chrono::milliseconds(300)); break;
      case 2: a.RequestPassAt(now - std::chrono::milliseconds(1)); break;
      case 3: viewPollMs = 5; break;
      case 4:
        // The view's 5 ms must be withdrawn, or it could still set the length of the sleep meant
        // to show the device's interval.
        viewPollMs = -1;
        greedy->polling = true;
        break;
      // Reached at the fifth sleep, which is why exactly five entries are expected.
      default: a.CloseAllWindows();
    }
    return false;
  });
  EXPECT_EQ(a.RunMainLoop(), 0);
  ASSERT_EQ(waits.size(), 5u);
  EXPECT_EQ(waits[0], qixvApp::kIdleLimitMs) << "nothing asked for";
  // An upper bound only, since some of the 300 ms has passed by the time the loop goes to sleep.
  EXPECT_LE(waits[1], 300) << "a pass asked for in 300 ms";
  EXPECT_EQ(waits[2], 0) << "a pass asked for a moment ago";
  EXPECT_EQ(waits[3], 5) << "a view polled every 5 ms";
  EXPECT_EQ(waits[4], qixvApp::kIdleWaitMs) << "a device polled every frame";
}

}  // namespace
