// The settings window in the running viewer (xvfb-run, no window manager):
// the key P opens it at its stored place beside the slide, a click on a
// switch writes its setting and slides the knob, and the General and
// Screens pages look as their stored pictures. Captures stay in
// bin/testoutput/viewer_app_tests/ to be looked at.
#include "platform/registry/Registry.h"
#include "tests/common/TestData.h"
#include "tests/viewer/support/ProcessSupport.h"
#include "tests/viewer/support/RunningViewer.h"
#include "viewer/app/qixvSettingsManager.h"
#include "viewer/app/qixvTopLevelWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qixtest::Shell;

bool SettingsHaveTool(const char* name) { return !Shell(std::string("command -v ") + name).empty(); }

fs::path ProgramFolder() { return fs::read_symlink("/proc/self/exe").parent_path(); }

bool NearColour(const std::uint8_t* p, int r, int g, int b, int tolerance)
{
  return std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance && std::abs(p[2] - b) <= tolerance;
}

// An RGB picture read from ImageMagick's PPM output.
struct Capture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;
  const std::uint8_t* At(int x, int y) const { return &rgb[(static_cast<std::size_t>(y) * width + x) * 3]; }
  bool Near(int x, int y, int r, int g, int b, int tolerance) const { return NearColour(At(x, y), r, g, b, tolerance); }
};

// The X window captured with `import`, also kept as a PNG under the name.
Capture Grab(const std::string& xid, const fs::path& png)
{
  Shell("import -window " + xid + " '" + png.string() + "'");
  // Binary output: read whole, NUL bytes included.
  std::string ppm;
  if (FILE* pipe = ::popen(("convert '" + png.string() + "' ppm:- 2>/dev/null").c_str(), "r")) {
    char buffer[65536];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) ppm.append(buffer, n);
    ::pclose(pipe);
  }
  Capture c;
  int maxValue = 0;
  int consumed = 0;
  if (std::sscanf(ppm.c_str(), "P6 %d %d %d%n", &c.width, &c.height, &maxValue, &consumed) != 3 || maxValue != 255)
    return {};
  const std::size_t bytes = static_cast<std::size_t>(c.width) * c.height * 3;
  const std::size_t start = static_cast<std::size_t>(consumed) + 1;
  if (ppm.size() < start + bytes) return {};
  c.rgb.assign(ppm.begin() + static_cast<std::ptrdiff_t>(start), ppm.begin() + static_cast<std::ptrdiff_t>(start + bytes));
  return c;
}

// The longest run of pixels near the colour in the row (of a Capture or a
// qixtest::Picture).
template <class Picture>
int SettingsLongestRun(const Picture& c, int y, int r, int g, int b)
{
  if (y >= c.height) return 0;
  int best = 0, run = 0;
  for (int x = 0; x < c.width; ++x) {
    run = NearColour(c.At(x, y), r, g, b, 8) ? run + 1 : 0;
    best = std::max(best, run);
  }
  return best;
}

bool WaitFor(const std::function<bool()>& condition, int seconds)
{
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return condition();
}

// Pixels of the built-in slide (its bright orange) right of where the
// window opens.
int SlidePixels(const Capture& c)
{
  int n = 0;
  for (int y = 100; y < 500 && y < c.height; y += 7)
    for (int x = 900; x < 1200 && x < c.width; x += 7) n += c.At(x, y)[0] > 200 && c.At(x, y)[2] < 80;
  return n;
}

class SettingsWindowProgram : public testing::Test {
 protected:
  void SetUp() override
  {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
    if (!SettingsHaveTool("xdotool") || !SettingsHaveTool("import") || !SettingsHaveTool("convert"))
      GTEST_SKIP() << "xdotool and ImageMagick are needed";
    folder = qixtest::TempDir("SettingsWindowProgram");
    out = ProgramFolder() / "testoutput" / "viewer_app_tests";
    fs::create_directories(out);
    platform::registry::SetStoreFolder(folder / "config" / "registry");
    {
      qixvSettingsManager settings;
      for (const auto& [key, value] : {std::pair<const char*, int>{"x", 0}, {"y", 0}, {"w", 1280}, {"h", 800}})
        settings.SetSettingByName("display", key, qixVariant(value));
      settings.SetSettingByName("display", "maximized", qixVariant(false));
      settings.SetSettingByName("windows\\settings", "left", qixVariant(40));
      settings.SetSettingByName("windows\\settings", "top", qixVariant(40));
    }
    platform::registry::SetStoreFolder({});
  }
  void TearDown() override
  {
    if (child > 0) {
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
    }
  }
  void Start()
  {
    const std::string program = (ProgramFolder() / "QIXView2").string();
    ASSERT_TRUE(fs::exists(program)) << program << " is not built";
    const fs::path config = folder / "config";
    child = fork();
    if (child == 0) {
      setenv("QIX_CONFIG_DIR", config.c_str(), 1);
      setenv("XDG_RUNTIME_DIR", config.c_str(), 1);
      setenv("HOME", folder.c_str(), 1);
      execl(program.c_str(), program.c_str(), "Mandelbrot", "-wait", "600s", "-exit", static_cast<char*>(nullptr));
      _exit(127);
    }
    ASSERT_GT(child, 0);
    const std::string windowClass = ViewerWindowClassName(false);
    ASSERT_TRUE(WaitFor(
        [&] {
          xid = Shell("xdotool search --onlyvisible --classname '" + windowClass + "' | head -n 1");
          while (!xid.empty() && (xid.back() == '\n' || xid.back() == ' ')) xid.pop_back();
          return !xid.empty();
        },
        60))
        << "no viewer window";
    // No window manager: the keyboard follows the pointer.
    Shell("xdotool mousemove --window " + xid + " 900 600");
  }
  void Click(int x, int y)
  {
    // The pointer is where the press happens before the press: the GUI
    // clicks what is under its last known position.
    Shell("xdotool mousemove --sync --window " + xid + " " + std::to_string(x) + " " + std::to_string(y));
    Shell("xdotool mousemove --sync --window " + xid + " " + std::to_string(x + 1) + " " + std::to_string(y));
    Shell("xdotool click 1");
  }
  // The switch track's top inner row (off: #c8cdd8, 46 px wide above the
  // knob) of the first switch in the pane; its left end in `left`.
  static int TrackTop(const Capture& c, int& left)
  {
    for (int y = 70; y < 450 && y < c.height; ++y) {
      int run = 0;
      for (int x = 150; x < 800 && x < c.width; ++x) {
        run = c.Near(x, y, 0xc8, 0xcd, 0xd8, 6) ? run + 1 : 0;
        if (run >= 40 && !(x + 1 < c.width && c.Near(x + 1, y, 0xc8, 0xcd, 0xd8, 6)) && run <= 50) {
          left = x - run + 1;
          return y;
        }
      }
    }
    return -1;
  }
  static int SwitchRow(const Capture& c)
  {
    int left = 0;
    const int top = TrackTop(c, left);
    return top < 0 ? -1 : top + 7;
  }
  static int SwitchLeft(const Capture& c, int)
  {
    int left = -1;
    TrackTop(c, left);
    return left;
  }
  // The first x of the knob (white) in the row between the columns.
  static int KnobX(const Capture& c, int y, int from, int to)
  {
    for (int x = from; x < to && x < c.width; ++x)
      if (c.Near(x, y, 255, 255, 255, 8)) return x;
    return -1;
  }

  fs::path folder;
  fs::path out;
  pid_t child = -1;
  std::string xid;
};

// Where the window stands (dp = pixels at UI scale 1): left/top 40, the
// title bar from y 43 to 65, the category list from x 40 with its third
// entry (Scale bar) around y 128.
constexpr int kTitleRow = 54;
constexpr int kListX = 75;
constexpr int kScaleBarEntryY = 128;

TEST_F(SettingsWindowProgram, KeyPOpensTheWindowAndAClickOnASwitchWritesItsSetting)
{
  Start();
  ASSERT_FALSE(xid.empty());
  // The slide is drawn and finished before the window opens: two captures
  // in a row are the same.
  Capture before, previous;
  ASSERT_TRUE(WaitFor([&] {
    previous = std::move(before);
    before = Grab(xid, out / "settings-before.png");
    return before.width > 0 && SettingsLongestRun(before, kTitleRow, 0x2b, 0x34, 0x40) < 300 && SlidePixels(before) > 500 &&
           before.rgb == previous.rgb;
  }, 120)) << "the built-in slide was not drawn";
  Shell("xdotool key --window " + xid + " p");
  Capture shown;
  ASSERT_TRUE(WaitFor([&] {
    shown = Grab(xid, out / "settings-general.png");
    return shown.width > 0 && SettingsLongestRun(shown, kTitleRow, 0x2b, 0x34, 0x40) >= 300;
  }, 60)) << "no title bar of the settings window in row " << kTitleRow;
  EXPECT_TRUE(shown.Near(45, kTitleRow, 0x2b, 0x34, 0x40, 8));
  EXPECT_FALSE(shown.Near(35, kTitleRow, 0x2b, 0x34, 0x40, 8));
  // Text is drawn in the category list.
  int text = 0;
  for (int y = 70; y < 290; ++y)
    for (int x = 44; x < 120; ++x) text += shown.Near(x, y, 0x1d, 0x24, 0x30, 60) ? 1 : 0;
  EXPECT_GT(text, 50);
  // The slide stays visible beside the window.
  int same = 0;
  for (int y = 100; y < 500; y += 7)
    for (int x = 900; x < 1200; x += 7) same += std::equal(before.At(x, y), before.At(x, y) + 3, shown.At(x, y));
  EXPECT_GT(same, 1500);

  Click(kListX, kScaleBarEntryY);
  Capture page;
  ASSERT_TRUE(WaitFor([&] {
    page = Grab(xid, out / "settings-scalebar.png");
    return page.width > 0 && !std::equal(page.rgb.begin(), page.rgb.end(), shown.rgb.begin(), shown.rgb.end());
  }, 30));
  std::this_thread::sleep_for(std::chrono::seconds(1));
  page = Grab(xid, out / "settings-scalebar.png");
  // The "showscalebar" switch: the first switch of the page.
  const int switchY = SwitchRow(page);
  ASSERT_GT(switchY, 0) << "no switch track on the Scale bar page";
  const int knobBefore = KnobX(page, switchY, SwitchLeft(page, switchY), SwitchLeft(page, switchY) + 60);
  Click(SwitchLeft(page, switchY) + 24, switchY);
  Capture moved;
  ASSERT_TRUE(WaitFor([&] {
    moved = Grab(xid, out / "settings-scalebar-on.png");
    const int knob = KnobX(moved, switchY, SwitchLeft(page, switchY), SwitchLeft(page, switchY) + 60);
    return knob >= 0 && knob - knobBefore >= 10;
  }, 30)) << "the knob did not move";

  kill(child, SIGTERM);
  EXPECT_EQ(qixtest::WaitForChild(child, 120), 0);
  child = -1;
  platform::registry::SetStoreFolder(folder / "config" / "registry");
  {
    qixvSettingsManager settings;
    EXPECT_TRUE(settings.GetSetting(0).GetBool());
  }
  platform::registry::SetStoreFolder({});
}

// The window's rectangle at its stored place (40, 40) at UI scale 1: the
// document's 578 dp by 455 dp (the content area's 470 by 422, the category
// list and the title bar).
constexpr qixtest::PictureRect kSettingsWindow{40, 40, 579, 455};
constexpr int kScreensEntryY = 269;

// Captures until the window's rectangle is the same in two captures in a
// row (a page drawn to its end), keeping the last one under the name.
qixtest::Picture SettledWindow(qixtest::RunningViewer& viewer, const fs::path& png,
                               const std::function<bool(const qixtest::Picture&)>& shown)
{
  qixtest::Picture last;
  const auto part = [](const qixtest::Picture& p) {
    return p.Crop(kSettingsWindow.x, kSettingsWindow.y, kSettingsWindow.width, kSettingsWindow.height);
  };
  const qixtest::Picture end = viewer.CaptureUntil(
      [&](const qixtest::Picture& p) {
        const bool settled = !last.Empty() && shown(p) && part(p).CountDifferent(part(last)) == 0;
        last = p;
        return settled;
      },
      60);
  qixtest::WritePicture(end, png);
  return end;
}

// The program's window at 0, 0, 1280 x 800 and the settings window at its
// stored place, written before the start.
void StoreWindowPlaces(qixtest::RunningViewer& viewer)
{
  platform::registry::SetStoreFolder(viewer.ConfigFolder() / "registry");
  {
    qixvSettingsManager settings;
    for (const auto& [key, value] : {std::pair<const char*, int>{"x", 0}, {"y", 0}, {"w", 1280}, {"h", 800}})
      settings.SetSettingByName("display", key, qixVariant(value));
    settings.SetSettingByName("display", "maximized", qixVariant(false));
    settings.SetSettingByName("windows\\settings", "left", qixVariant(kSettingsWindow.x));
    settings.SetSettingByName("windows\\settings", "top", qixVariant(kSettingsWindow.y));
  }
  platform::registry::SetStoreFolder({});
}

TEST(SettingsWindowPictures, TheGeneralAndScreensPagesLookAsStored)
{
  const std::string missing = qixtest::RunningViewer::Missing();
  if (!missing.empty()) GTEST_SKIP() << "missing:" << missing;
  const fs::path folder = qixtest::TestOutputFolder();
  fs::remove_all(folder);
  qixtest::RunningViewer viewer(folder);
  StoreWindowPlaces(viewer);
  ASSERT_TRUE(viewer.Start({"Mandelbrot"}));
  ASSERT_FALSE(viewer.WaitForWindow().empty()) << viewer.Output();
  // The window opens over the slide; the pointer stays off it (no entry
  // is hovered).
  viewer.PointAt(900, 600);
  const auto titleBar = [](const qixtest::Picture& p) {
    return SettingsLongestRun(p, kTitleRow, 0x2b, 0x34, 0x40) >= 300;
  };
  viewer.Key("p");
  const qixtest::Picture general = SettledWindow(viewer, folder / "general.png", titleBar);
  ASSERT_TRUE(titleBar(general)) << "the settings window did not open";
  EXPECT_TRUE(qixtest::MatchesStoredPicture(general, kSettingsWindow, qixtest::StoredPicture("settings-general.png")));

  // The Screens page: the monitor map of the one Xvfb screen.
  viewer.Click(kListX, kScreensEntryY);
  viewer.PointAt(900, 600);
  const auto screensSelected = [&](const qixtest::Picture& p) {
    // The selected entry's blue where the click was.
    return p.width > kListX && p.height > kScreensEntryY && NearColour(p.At(kListX - 30, kScreensEntryY), 0x3a, 0x6f, 0xd0, 8);
  };
  const qixtest::Picture screens = SettledWindow(viewer, folder / "screens.png", screensSelected);
  ASSERT_TRUE(screensSelected(screens)) << "the Screens page was not chosen";
  EXPECT_TRUE(qixtest::MatchesStoredPicture(screens, kSettingsWindow, qixtest::StoredPicture("settings-screens.png")));
  EXPECT_EQ(viewer.Stop(), 0);
}

// A settings window left open at the end comes back open at the next
// start, where the browser of an empty start opens over it: the first P
// brings it up (a toggle of a window open but unseen would hide it).
TEST(SettingsWindowPictures, AWindowLeftOpenUnderTheBrowserComesUpWithTheFirstP)
{
  const std::string missing = qixtest::RunningViewer::Missing();
  if (!missing.empty()) GTEST_SKIP() << "missing:" << missing;
  const fs::path folder = qixtest::TestOutputFolder();
  fs::remove_all(folder);
  qixtest::RunningViewer viewer(folder);
  StoreWindowPlaces(viewer);
  // The settings page list's chosen entry ("General"), blue.
  const auto settingsSeen = [](const qixtest::Picture& p) {
    int run = 0;
    for (int x = kSettingsWindow.x; x < kSettingsWindow.x + 110 && x < p.width; ++x)
      if (p.height > 80 && NearColour(p.At(x, 80), 0x3a, 0x6f, 0xd0, 12)) ++run;
    return run >= 80;
  };
  // The first run opens the window over the browser and ends with it open.
  ASSERT_TRUE(viewer.Start({}));
  ASSERT_FALSE(viewer.WaitForWindow().empty()) << viewer.Output();
  viewer.PointAt(900, 600);
  viewer.CaptureAtRest();
  ASSERT_TRUE(settingsSeen(viewer.KeyUntil("p", settingsSeen))) << "the settings window did not open";
  ASSERT_EQ(viewer.Stop(), 0);

  // The next start: the browser opens over it; one P shows it.
  ASSERT_TRUE(viewer.Start({}));
  ASSERT_FALSE(viewer.WaitForWindow().empty()) << viewer.Output();
  viewer.PointAt(900, 600);
  qixtest::WritePicture(viewer.CaptureAtRest(), folder / "start.png");
  viewer.Key("p");
  const qixtest::Picture shown = viewer.CaptureUntil(settingsSeen, 20);
  qixtest::WritePicture(shown, folder / "after-p.png");
  EXPECT_TRUE(settingsSeen(shown)) << "the first P did not bring the settings window up";
  EXPECT_EQ(viewer.Stop(), 0);
}

}  // namespace
