/*
 * Checks how window layouts are read from settings, checked against the displays, saved and
 * deleted, with a fake window system in place of real screens. Tests write raw settings entries
 * with Put, let a manager load them through Refresh, then compare the manager's answers or the
 * entries it wrote back, read with Get. The manager works on the fixture's settings and fake
 * displays, so a test can change either one after building it. Rectangles are compared as left,
 * top, right, bottom, while settings hold x, y, width and height. Geometry helpers, the display
 * key and the first start window are tested directly, without a manager.
 */
#include "viewer/gui/qixvWindowLayouts.h"

#include "foundation/qixSettingsManagerWin32.h"
#include "platform/window/FakeWindow.h"
#include "tests/viewer/app_unit/WindowTestSupport.h"

#include <gtest/gtest.h>

namespace win = platform::window;

namespace {

// The second rectangle is 40 shorter than the first, so a result computed from the wrong one
// shows: an eighth of 1080 is 135, of 1040 it would be 130.
win::Display Screen(int x, int y, int w, int h) { return {{x, y, w, h}, {x, y, w, h - 40}, 96}; }

class Layouts : public qixvtest::SettingsTest {
 protected:
  void SetUp() override
  {
    // The override replaces the base SetUp, so the base must be called explicitly, and before a
    // test uses the settings.
    qixvtest::SettingsTest::SetUp();
    // Display 1 adjoins display 0 on the right and is smaller both ways, so a check against the
    // wrong display's size gives a different result.
    system.SetDisplays({Screen(0, 0, 1920, 1080), Screen(1920, 0, 1280, 1024)});
  }
  void Put(const qixString& section, const qixString& key, const qixVariant& value)
  {
    settings->SetSettingByName(section, key, value, 0);
  }
  qixVariant Get(const qixString& section, const qixString& key)
  {
    // The fallback is a null variant, which lets a test tell an absent entry from a stored one
    // with IsNull.
    return settings->GetSettingByName(section, key, qixVariant());
  }

  win::FakeWindowSystem system;
};

struct WindowCase {
  const char* name;
  // Values stay variants so that a case can store text or a 64-bit number where the reader expects
  // an int.
  std::vector<std::pair<const char*, qixVariant>> stored;  // section "display"
  qixvLayoutWindow expected;
};

// An eighth of the display is left free on each side: 1920 / 8 = 240 and 1080 / 8 = 135, giving a
// window of 1440 x 810. A rejected window is expected to become this one, maximized flag included.
const qixvLayoutWindow kDefault1920{0, true, {240, 135, 1680, 945}};

class LayoutWindowRule : public Layouts, public testing::WithParamInterface<WindowCase> {};

TEST_P(LayoutWindowRule, LastUsedWindow)
{
  for (const auto& [key, value] : GetParam().stored) Put("display", key, value);
  qixvWindowLayoutManager manager(*settings, system);
  manager.Refresh();
  // Must stop the test on failure, since the next line indexes the first window.
  ASSERT_EQ(manager.GetLastUsedLayout().windows.size(), 1u);
  EXPECT_EQ(manager.GetLastUsedLayout().windows[0], GetParam().expected);
}

// Positions count from the corner of the window's own display: the fallback on display 1 is {160,
// 128, 1120, 896}, without the 1920 offset. There x = 1500 is rejected because that display is
// only 1280 wide, though it would pass on display 0. A window touching its display by one pixel
// stays, but y = -600 with height 600 ends at 0 and is rejected. An unreadable x becomes 0, while
// an unreadable width rejects the whole window. Case names become test names, so they must be
// unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, LayoutWindowRule,
    testing::Values(
        WindowCase{"missing_display_section", {}, kDefault1920},
        WindowCase{"kept_as_stored",
                   {{"x", 10}, {"y", 20}, {"w", 800}, {"h", 600}, {"maximized", false}},
                   {0, false, {10, 20, 810, 620}}},
        WindowCase{"width_100_gives_320", {{"x", 10}, {"y", 20}, {"w", 100}, {"h", 600}}, {0, false, {10, 20, 330, 620}}},
        WindowCase{"width_300000_gives_200000",
                   {{"x", 10}, {"y", 20}, {"w", 300000}, {"h", 600}},
                   {0, false, {10, 20, 200010, 620}}},
        WindowCase{"width_0_gives_default", {{"x", 10}, {"y", 20}, {"w", 0}, {"h", 600}}, kDefault1920},
        WindowCase{"height_0_gives_default", {{"x", 10}, {"y", 20}, {"w", 600}, {"h", 0}}, kDefault1920},
        WindowCase{"off_its_display_gives_default", {{"x", 5000}, {"y", 20}, {"w", 600}, {"h", 600}}, kDefault1920},
        WindowCase{"one_pixel_on_display_kept",
                   {{"x", 1919}, {"y", 20}, {"w", 600}, {"h", 600}},
                   {0, false, {1919, 20, 2519, 620}}},
        WindowCase{"above_its_display_gives_default", {{"x", 0}, {"y", -600}, {"w", 600}, {"h", 600}}, kDefault1920},
        WindowCase{"adapter_3_of_2_gives_0",
                   {{"adapter", 3}, {"x", 10}, {"y", 20}, {"w", 800}, {"h", 600}},
                   {0, false, {10, 20, 810, 620}}},
        WindowCase{"second_display_checks_its_own_size",
                   {{"adapter", 1}, {"x", 1500}, {"y", 20}, {"w", 300}, {"h", 600}},
                   {1, true, {160, 128, 1120, 896}}},
        WindowCase{"text_where_number_belongs_reads_as_missing",
                   {{"x", "ten"}, {"y", 20}, {"w", 800}, {"h", 600}},
                   {0, false, {0, 20, 800, 620}}},
        WindowCase{"beyond_32_bits_reads_as_missing",
                   {{"x", 10}, {"y", 20}, {"w", 5000000000LL}, {"h", 600}},
                   kDefault1920}),
    [](const testing::TestParamInfo<WindowCase>& info) { return std::string(info.param.name); });

TEST(LayoutGeometry, DefaultWindowAndHelpers)
{
  EXPECT_EQ(qixvDefaultLayoutWindow(1920, 1080), kDefault1920);
  // The second argument is a change in size, not a new size: 1920 - 480 = 1440 wide around centre
  // 960 puts the left edge at 960 - 720 = 240.
  EXPECT_EQ(ResizeAroundCentre({0, 0, 1920, 1080}, {-480, -270}), (qixRect{240, 135, 1680, 945}));
  // The far edge is the near edge plus the new size, 1 + 3 = 4, so rounding moves the window but
  // never alters its size.
  EXPECT_EQ(ResizeAroundCentre({0, 0, 5, 5}, {-2, -2}), (qixRect{1, 1, 4, 4}));  // round(2.5) = 3, round(1.5) = 2
  EXPECT_EQ(ResizeAroundCentre({-5, -5, 0, 0}, {2, 2}), (qixRect{-7, -7, 0, 0}));  // round(-2.5) = -3, round(3.5) = 4
  EXPECT_EQ(RectSize({10, 20, 15, 60}), (qixSize{5, 40}));
  EXPECT_EQ(RectFromPointAndSize({3, 4}, {5, 6}), (qixRect{3, 4, 8, 10}));
  EXPECT_EQ(PointDifference({3, 4}, {5, 10}), (qixPoint{-2, -6}));
  // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
  EXPECT_EQ(DividePointRounded({5, -5}, 2), (qixPoint{3, -3}));
  EXPECT_EQ(ClampInt(5, 0, 3), 3);
  EXPECT_EQ(ClampInt(-1, 0, 3), 0);
  EXPECT_EQ(ClampInt(1, 4, 3), 4);  // low wins over high
}

TEST_F(Layouts, FirstStartHoldsACopyOfTheLastUsedLayout)
{
  Put("display", "x", 10);
  Put("display", "y", 20);
  Put("display", "w", 800);
  Put("display", "h", 600);
  qixvWindowLayoutManager manager(*settings, system);
  // Switched on beforehand to show that the flag still reads false while no layout is stored.
  manager.SetLoadsOnStartup(true);
  manager.Refresh();
  ASSERT_EQ(manager.GetLayouts().size(), 1u);
  EXPECT_TRUE(manager.GetLayouts()[0].name.empty());
  EXPECT_EQ(manager.GetLayouts()[0].windows, manager.GetLastUsedLayout().windows);
  EXPECT_FALSE(manager.HasStoredLayouts());
  EXPECT_FALSE(manager.GetLoadsOnStartup());
  EXPECT_FALSE(manager.GetSwitchesOnScreenChange());
  EXPECT_EQ(manager.GetMonitorCount(), 2u);
  // The box around both displays: 1920 + 1280 = 3200 wide, and as high as the taller one.
  EXPECT_EQ(manager.GetVirtualScreen(), (qixRect{0, 0, 3200, 1080}));
}

TEST_F(Layouts, SavingTwiceKeepsOneLayout)
{
  qixvWindowLayoutManager manager(*settings, system);
  manager.Refresh();
  qixvWindowLayout layout;
  layout.windows = {{1, false, {10, 20, 410, 420}}, {0, true, {1, 2, 3, 4}}};
  EXPECT_EQ(manager.SaveLayout(layout).name, "Layout 0");
  layout.name = "Review";
  // Saving again with one window fewer shows whether the second window of the first save lingers
  // in the layout read back.
  layout.windows.pop_back();
  manager.SaveLayout(layout);

  const qixString set = manager.SetSection();
  EXPECT_EQ(Get(set, "nolayouts").GetInt(), 1);
  EXPECT_EQ(Get(manager.LayoutSection(0), "name").GetString(), "Review");
  EXPECT_EQ(Get(manager.LayoutSection(0), "nowindows").GetInt(), 1);
  // Width is stored, not the right edge: 410 - 10 = 400.
  EXPECT_EQ(Get(manager.LayoutSection(0), "w0").GetInt(), 400);
  EXPECT_TRUE(Get(manager.LayoutSection(1), "nowindows").IsNull());
  // Nothing here sets the flag; it reads true once a layout has been saved.
  EXPECT_TRUE(manager.GetLoadsOnStartup());

  const qixvWindowLayout& current = manager.GetCurrentLayout();
  EXPECT_EQ(current.name, "Review");
  ASSERT_EQ(current.windows.size(), 1u);
  EXPECT_EQ(current.windows[0], (qixvLayoutWindow{1, false, {10, 20, 410, 420}}));
  EXPECT_EQ(manager.GetLayouts().size(), 1u);
}

TEST_F(Layouts, CurrentLayoutOutOfRangeGivesZero)
{
  qixvWindowLayoutManager manager(*settings, system);
  manager.Refresh();
  qixvWindowLayout layout;
  layout.name = "Only";
  layout.windows = {{0, false, {10, 20, 410, 320}}};
  manager.SaveLayout(layout);
  // Written straight to the settings, so the 5 reaches the manager unchecked while only index 0
  // exists.
  Put(manager.SetSection(), "currentlayout", 5);
  EXPECT_EQ(manager.GetCurrentLayout().name, "Only");
  EXPECT_EQ(manager.GetCurrentLayoutIndex(), 0);
}

TEST_F(Layouts, DeletingTheOnlyLayoutFallsBackToTheLastUsed)
{
  qixvWindowLayoutManager manager(*settings, system);
  manager.Refresh();
  qixvWindowLayout layout;
  layout.windows = {{0, false, {10, 20, 410, 320}}};
  manager.SaveLayout(layout);
  manager.DeleteLayout(0, false);
  EXPECT_EQ(Get(manager.SetSection(), "nolayouts").GetInt(), 0);
  EXPECT_EQ(Get(manager.SetSection(), "currentlayout").GetInt(), 0);
  EXPECT_FALSE(manager.HasStoredLayouts());
  ASSERT_EQ(manager.GetLayouts().size(), 1u);
  EXPECT_TRUE(manager.GetLayouts()[0].name.empty());
  EXPECT_EQ(manager.GetLayouts()[0].windows[0], kDefault1920);
}

TEST_F(Layouts, DeletingLayoutOneOfThreeMovesTheLast)
{
  qixvWindowLayoutManager manager(*settings, system);
  manager.Refresh();
  const qixString set = manager.SetSection();
  Put(set, "nolayouts", 3);
  for (int n = 0; n < 3; ++n) {
    const qixString section = manager.LayoutSection(n);
    Put(section, "name", FormatString("L%d", n));
    Put(section, "nowindows", 1);
    Put(section, "x0", 100 + n);
    Put(section, "y0", 10);
    Put(section, "w0", 500);
    Put(section, "h0", 400);
  }
  manager.DeleteLayout(1, false);
  EXPECT_EQ(Get(set, "nolayouts").GetInt(), 2);
  // Layout 2 fills the gap at 1, which keeps the sections numbered from 0 to count - 1 without
  // holes; its x0 of 100 + 2 = 102 shows that the windows moved along with the name.
  EXPECT_EQ(Get(manager.LayoutSection(1), "name").GetString(), "L2");
  EXPECT_EQ(Get(manager.LayoutSection(1), "x0").GetInt(), 102);
  EXPECT_TRUE(Get(manager.LayoutSection(2), "name").IsNull());
  ASSERT_EQ(manager.GetLayouts().size(), 2u);
  EXPECT_EQ(manager.GetLayouts()[1].name, "L2");
  EXPECT_EQ(manager.GetLayouts()[1].windows[0].rect, (qixRect{102, 10, 602, 410}));
}

TEST_F(Layouts, RefreshDoesNotAccumulate)
{
  Put("display", "nowindows", 2);
  qixvWindowLayoutManager manager(*settings, system);
  // Appending without clearing first would leave 6 windows and 6 monitors after three rounds.
  for (int i = 0; i < 3; ++i) manager.Refresh();
  EXPECT_EQ(manager.GetLastUsedLayout().windows.size(), 2u);
  EXPECT_EQ(manager.GetLayouts().size(), 1u);
  EXPECT_EQ(manager.GetMonitors().size(), 2u);
}

TEST_F(Layouts, HugeWindowCountIsCapped)
{
  // Two billion still fits a 32-bit int, so the limit on the count itself must reject it, not the
  // integer range check.
  Put("display", "nowindows", 2000000000);
  qixvWindowLayoutManager manager(*settings, system);
  manager.Refresh();
  EXPECT_EQ(manager.GetLastUsedLayout().windows.size(), 1u);  // read as missing: one window
}

TEST(LayoutKey, OrderAndSeparation)
{
  // Identical side-by-side displays: the one with the larger left + top first.
  EXPECT_EQ(qixvMonitorSetKey({{0, 1920, 1080, 0, 0}, {1, 1920, 1080, 1920, 0}}),
            "2|1920x1080+1920+0-1920x1080+0+0-");
  // The larger display comes first although it is listed second, and a negative offset brings its
  // own sign in place of the plus.
  EXPECT_EQ(qixvMonitorSetKey({{0, 1280, 1024, -1280, 0}, {1, 1920, 1080, 0, 0}}),
            "2|1920x1080+0+0-1280x1024-1280+0-");
  // Run together, these two sets would share the key "1|10001000-11080-".
  EXPECT_NE(qixvMonitorSetKey({{0, 1000, 1000, 1, 1080}}), qixvMonitorSetKey({{0, 1000, 1000, 110, 80}}));
}

TEST_F(Layouts, KeyFollowsTheDisplays)
{
  qixvWindowLayoutManager manager(*settings, system);
  manager.Refresh();
  EXPECT_EQ(manager.GetKey(), "2|1920x1080+0+0-1280x1024+1920+0-");
  EXPECT_EQ(manager.GetMonitors()[0].display, 0);
  system.SetDisplays({Screen(0, 0, 1280, 1024), Screen(1280, 0, 1920, 1080)});
  manager.Refresh();
  EXPECT_EQ(manager.GetKey(), "2|1920x1080+1280+0-1280x1024+0+0-");
  // Monitors are sorted as in the key, so position 0 now holds display 1. The default window below
  // still belongs to display 0, with margins 1280 / 8 = 160 and 1024 / 8 = 128.
  EXPECT_EQ(manager.GetMonitors()[0].display, 1);
  EXPECT_EQ(manager.GetDefaultWindow(), (qixvLayoutWindow{0, true, {160, 128, 1120, 896}}));
}

// The first start's window is centred on the first display wherever that
// display stands on the virtual screen.
TEST_F(Layouts, TheFirstStartWindowIsCentredOnTheFirstDisplay)
{
  // Expected windows measure 1280 x 800 in virtual screen coordinates. For the third display the
  // left edge is -1280 + (1920 - 1280) / 2 = -960 and the top is 200 + (1080 - 800) / 2 = 340.
  const struct {
    win::Display first;
    qixRect expected;
  } cases[] = {
      {Screen(0, 0, 1920, 1080), {320, 140, 1600, 940}},
      {Screen(1920, 0, 1280, 1024), {1920, 112, 3200, 912}},
      {Screen(-1280, 200, 1920, 1080), {-960, 340, 320, 1140}},
  };
  for (const auto& c : cases) {
    // The second display stands far to the right, so centring on the whole virtual screen would
    // miss the expected values.
    system.SetDisplays({c.first, Screen(5000, 0, 800, 600)});
    const qixvLayoutWindow window = qixvFirstStartWindow(system);
    EXPECT_EQ(window.rect, c.expected) << c.first.bounds.x << "," << c.first.bounds.y;
    EXPECT_FALSE(window.maximized);
  }
}

}  // namespace
