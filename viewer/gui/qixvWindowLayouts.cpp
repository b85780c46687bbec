/*
 * Works out where windows belong on the attached displays and keeps that in the settings store.
 * The displays become a text key, the key names a settings section, and the layouts under it are
 * read into memory with unusable values mended on the way. Refresh runs these steps in that order
 * and must come before code that uses the key, such as SaveLayout and the options. A load leaves
 * at least one layout in the list: when none is stored, the windows open last stand in, and
 * m_layoutsStored tells the two cases apart. Saving updates store and list together; deleting
 * changes the store, then reloads.
 */
#include "viewer/gui/qixvWindowLayouts.h"

#include "foundation/qixSettingsManager.h"
#include "platform/window/Window.h"
#include "viewer/gui/qixvSettingsRead.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// A hand-edited or damaged store could ask for billions of windows or
// layouts; no session has more than this many.
constexpr std::int64_t kMaxStoredItems = 256;
// Bounds for a window side in pixels, applied by ReadWindow: a stored width of 100 becomes 320 and
// one of 300000 becomes 200000. A side below 1 is not clamped first but replaced by the default.
constexpr std::int64_t kMinSide = 320;
constexpr std::int64_t kMaxSide = 200000;

qixString Suffixed(const char* key, const qixString& suffix) { return qixString(key) + suffix; }
qixString Number(std::int64_t n) { return FormatString("%lld", static_cast<long long>(n)); }

// Key order: the larger area first; for equal areas the larger left + top.
bool KeyOrder(const qixvDisplayMonitor& a, const qixvDisplayMonitor& b)
{
  // The products are taken in 64 bits, since two 32-bit sides can multiply past the 32-bit range.
  const std::int64_t areaA = static_cast<std::int64_t>(a.width) * a.height;
  const std::int64_t areaB = static_cast<std::int64_t>(b.width) * b.height;
  if (areaA != areaB) return areaA > areaB;
  // Two 1920 x 1080 displays at left 0 and left 1920 tie on area, so the one at 1920 comes first.
  // Full ties answer false both ways, as a sort predicate must.
  return static_cast<std::int64_t>(a.left) + a.top > static_cast<std::int64_t>(b.left) + b.top;
}

}  // namespace

qixvLayoutWindow qixvDefaultLayoutWindow(std::int32_t width, std::int32_t height)
{
  qixvLayoutWindow w;
  w.maximized = true;
  // The delta is the change of the whole side, a quarter of it, which leaves three quarters.
  // std::round takes halves away from zero: a width of 1366 gives -341.5 and so -342.
  const qixSize delta{static_cast<std::int32_t>(std::round(-width / 4.0)),
                      static_cast<std::int32_t>(std::round(-height / 4.0))};
  w.rect = ResizeAroundCentre({0, 0, width, height}, delta);
  return w;
}

qixvLayoutWindow qixvFirstStartWindow(platform::window::WindowSystem& system)
{
  constexpr int kWidth = 1280, kHeight = 800;
  const std::vector<platform::window::Display> displays = system.GetDisplays();
  // Without displays a default rectangle takes the place of the first display's bounds, so the
  // window still gets its full size.
  const platform::window::Rect b = displays.empty() ? platform::window::Rect{} : displays.front().bounds;
  qixvLayoutWindow window;
  // On a 1920 x 1080 display at the origin this gives left 320 and top 140, hence (320, 140, 1600,
  // 940). On a display narrower than 1280 the left edge lies before the display's own: 1024 gives
  // -128.
  const int left = b.x + (b.w - kWidth) / 2, top = b.y + (b.h - kHeight) / 2;
  window.rect = {left, top, left + kWidth, top + kHeight};
  return window;
}

qixString qixvMonitorSetKey(const std::vector<qixvDisplayMonitor>& monitors)
{
  std::vector<qixvDisplayMonitor> sorted = monitors;
  // Works on a copy, so the caller's list keeps the system's order. A 1920 x 1080 display at (0,
  // 0) and a 2560 x 1440 one at (1920, 0) give "2|2560x1440+1920+0-1920x1080+0+0-".
  std::stable_sort(sorted.begin(), sorted.end(), KeyOrder);
  // The numbers are separated: run together, (1, 1080) and (110, 80) would
  // give the same key.
  qixString key = FormatString("%zu|", sorted.size());
  for (const qixvDisplayMonitor& m : sorted)
    key += FormatString("%dx%d%+d%+d-", m.width, m.height, m.left, m.top);
  return key;
}

qixvWindowLayoutManager::qixvWindowLayoutManager(qixSettingsManager& settings,
                                                 platform::window::WindowSystem& windows)
    : m_settings(settings), m_windows(windows)
{
}

// Relies on m_key, which is empty until the first Refresh.
qixString qixvWindowLayoutManager::SetSection() const { return "display\\" + m_key; }

qixString qixvWindowLayoutManager::LayoutSection(std::int32_t n) const
{
  return SetSection() + "\\config" + Number(n);
}

std::vector<qixvDisplayMonitor> qixvWindowLayoutManager::Enumerate() const
{
  std::vector<qixvDisplayMonitor> out;
  const std::vector<platform::window::Display> displays = m_windows.GetDisplays();
  for (std::size_t i = 0; i < displays.size(); ++i) {
    const platform::window::Rect& b = displays[i].bounds;
    // The position in the system's list is stored with the display, so it can still be identified
    // after Refresh has sorted m_monitors.
    out.push_back({static_cast<int>(i), b.w, b.h, b.x, b.y});
  }
  return out;
}

void qixvWindowLayoutManager::Refresh()
{
  m_layouts.clear();
  m_lastUsed = qixvWindowLayout{};
  m_monitors = Enumerate();
  m_virtualScreen = {};
  if (!m_monitors.empty()) {
    // Starting from the opposite extremes lets the first display set all four edges. Displays of
    // 1920 x 1080 at (0, 0) and 2560 x 1440 at (1920, -200) give (0, -200, 4480, 1240). Right and
    // bottom are summed in 64 bits and cut to the 32-bit range afterwards.
    std::int64_t left = std::numeric_limits<std::int32_t>::max(), top = left;
    std::int64_t right = std::numeric_limits<std::int32_t>::min(), bottom = right;
    for (const qixvDisplayMonitor& m : m_monitors) {
      left = std::min<std::int64_t>(left, m.left);
      top = std::min<std::int64_t>(top, m.top);
      right = std::max<std::int64_t>(right, static_cast<std::int64_t>(m.left) + m.width);
      bottom = std::max<std::int64_t>(bottom, static_cast<std::int64_t>(m.top) + m.height);
    }
    m_virtualScreen = {static_cast<std::int32_t>(left), static_cast<std::int32_t>(top),
                       static_cast<std::int32_t>(std::min<std::int64_t>(right, std::numeric_limits<std::int32_t>::max())),
                       static_cast<std::int32_t>(std::min<std::int64_t>(bottom, std::numeric_limits<std::int32_t>::max()))};
  }
  // Sorted for the key and for the settings window; the layouts are read
  // against the system's order.
  m_key = qixvMonitorSetKey(m_monitors);
  std::stable_sort(m_monitors.begin(), m_monitors.end(), KeyOrder);
  // Comes last because the section names it reads from are built from m_key. It appends to
  // m_layouts, hence the clearing at the top.
  LoadLayouts();
}

qixvLayoutWindow qixvWindowLayoutManager::ReadWindow(const qixString& section, const qixString& suffix,
                                                     const std::vector<qixvDisplayMonitor>& monitors)
{
  qixvLayoutWindow w;
  std::int64_t adapter = qixvReadSettingInteger(m_settings, section, Suffixed("adapter", suffix), 0, 0,
                                                std::numeric_limits<std::uint32_t>::max());
  // The number indexes the system's display list, so one past its end falls back to the first
  // display. With no displays it is 0 as well, and the blank monitor below is used instead of an
  // element.
  if (adapter >= static_cast<std::int64_t>(monitors.size())) adapter = 0;
  w.adapter = static_cast<std::uint32_t>(adapter);
  const qixvDisplayMonitor monitor =
      monitors.empty() ? qixvDisplayMonitor{} : monitors[static_cast<std::size_t>(adapter)];

  const bool maximized = qixvReadSettingBool(m_settings, section, Suffixed("maximized", suffix), false);
  // Position and size are held in 64 bits so that left + width cannot overflow before the checks
  // below have run.
  std::int64_t left = qixvReadSettingInt(m_settings, section, Suffixed("x", suffix), 0);
  std::int64_t top = qixvReadSettingInt(m_settings, section, Suffixed("y", suffix), 0);
  std::int64_t width = qixvReadSettingInt(m_settings, section, Suffixed("w", suffix), 0);
  std::int64_t height = qixvReadSettingInt(m_settings, section, Suffixed("h", suffix), 0);
  w.maximized = maximized;

  // Replaces position, size and the maximised state but keeps the display already chosen. On 1920
  // x 1080 it sets left 240, top 135, width 1440, height 810 and maximised.
  auto makeDefault = [&] {
    const qixvLayoutWindow d = qixvDefaultLayoutWindow(monitor.width, monitor.height);
    w.maximized = d.maximized;
    left = d.rect.left;
    top = d.rect.top;
    width = static_cast<std::int64_t>(d.rect.right) - d.rect.left;
    height = static_cast<std::int64_t>(d.rect.bottom) - d.rect.top;
  };
  // Missing sizes read as 0 and so end up here, which is how a window that was never stored gets
  // the default placement.
  if (width < 1 || height < 1) makeDefault();
  width = std::max(std::min(width, kMaxSide), kMinSide);
  height = std::max(std::min(height, kMaxSide), kMinSide);
  // No part of the window on its display: start again from the default.
  if (std::min<std::int64_t>(monitor.width, left + width) - std::max<std::int64_t>(left, 0) < 1 ||
      std::min<std::int64_t>(monitor.height, top + height) - std::max<std::int64_t>(top, 0) < 1) {
    // The test measures the overlap with the display in each direction. On a display 1920 wide, a
    // window at left 1919 overlaps by one pixel and stays, while one at left 1920 overlaps by
    // none. The default is clamped again because a small display can give less than the minimum:
    // 400 wide gives 300, raised to 320.
    makeDefault();
    width = std::max(std::min(width, kMaxSide), kMinSide);
    height = std::max(std::min(height, kMaxSide), kMinSide);
  }
  // Within range: left is a 32-bit value on the display, the sides at most 200000.
  w.rect = {static_cast<std::int32_t>(left), static_cast<std::int32_t>(top),
            static_cast<std::int32_t>(left + width), static_cast<std::int32_t>(top + height)};
  return w;
}

void qixvWindowLayoutManager::LoadLayouts()
{
  // Enumerated afresh because m_monitors is sorted by now, while the stored display numbers count
  // in the system's order.
  const std::vector<qixvDisplayMonitor> monitors = Enumerate();
  const qixString set = SetSection();
  const std::int64_t count = qixvReadSettingInteger(m_settings, set, "nolayouts", 0, 0, kMaxStoredItems);
  m_currentLayout = 0;
  if (count != 0) {
    m_currentLayout = qixvReadSettingInt(m_settings, set, "currentlayout", 0);
    for (std::int32_t n = 0; n < count; ++n) {
      const qixString section = LayoutSection(n);
      qixvWindowLayout layout;
      layout.index = n;
      layout.name = qixvReadSettingText(m_settings, section, "name", "");
      const std::int64_t windows =
          qixvReadSettingInteger(m_settings, section, "nowindows", 0, 0, kMaxStoredItems);
      for (std::int64_t i = 0; i < windows; ++i)
        layout.windows.push_back(ReadWindow(section, Number(i), monitors));
      m_layouts.push_back(std::move(layout));
    }
  }
  // A stored number outside the list would be used as an index later, so it becomes 0.
  if (m_currentLayout < 0 || m_currentLayout >= static_cast<std::int32_t>(m_layouts.size())) m_currentLayout = 0;

  m_lastUsed = qixvWindowLayout{};
  // At least one window is read even when the store holds no count or a negative one, so the
  // last-used layout is never empty.
  const std::int64_t open = std::max<std::int64_t>(
      1, qixvReadSettingInteger(m_settings, "display", "nowindows", 1, std::numeric_limits<std::int32_t>::min(),
                                kMaxStoredItems));
  // In section "display" the first window's keys have no number ("x") and the second has 1 ("x1").
  // Windows in a layout section are numbered from 0 ("x0").
  for (std::int64_t i = 0; i < open; ++i)
    m_lastUsed.windows.push_back(ReadWindow("display", i == 0 ? qixString() : Number(i), monitors));

  m_layoutsStored = !m_layouts.empty();
  if (!m_layoutsStored) m_layouts.push_back(m_lastUsed);
}

const qixvWindowLayout& qixvWindowLayoutManager::GetCurrentLayout()
{
  Refresh();
  // Index 0 is valid here whatever the store holds, because Refresh leaves at least one layout in
  // the list.
  std::int32_t n = qixvReadSettingInt(m_settings, SetSection(), "currentlayout", 0);
  if (n < 0 || n >= static_cast<std::int32_t>(m_layouts.size())) n = 0;
  return m_layouts[static_cast<std::size_t>(n)];
}

const qixvWindowLayout& qixvWindowLayoutManager::SaveLayout(const qixvWindowLayout& layout)
{
  if (!m_layouts.empty() && m_layouts.back().name.empty()) m_layouts.pop_back();
  qixvWindowLayout copy = layout;
  if (copy.name.empty()) copy.name = FormatString("Layout %d", 0);
  copy.index = 0;
  m_layouts.push_back(copy);

  m_settings.SetSettingByName(SetSection(), "nolayouts", qixVariant(1), 0);
  const qixString section = LayoutSection(0);
  m_settings.SetSettingByName(section, "nowindows",
                              qixVariant(static_cast<unsigned long long>(copy.windows.size())), 0);
  m_settings.SetSettingByName(section, "name", qixVariant(copy.name), 0);
  for (std::size_t i = 0; i < copy.windows.size(); ++i) {
    const qixvLayoutWindow& w = copy.windows[i];
    const qixString s = Number(static_cast<std::int64_t>(i));
    m_settings.SetSettingByName(section, "adapter" + s, qixVariant(w.adapter), 0);
    m_settings.SetSettingByName(section, "maximized" + s, qixVariant(w.maximized), 0);
    m_settings.SetSettingByName(section, "x" + s, qixVariant(w.rect.left), 0);
    m_settings.SetSettingByName(section, "y" + s, qixVariant(w.rect.top), 0);
    // Sizes are stored rather than the right and bottom edges: (240, 135, 1680, 945) is written as
    // x 240, y 135, w 1440, h 810. ReadWindow adds them up again.
    m_settings.SetSettingByName(section, "w" + s, qixVariant(RectSize(w.rect).width), 0);
    m_settings.SetSettingByName(section, "h" + s, qixVariant(RectSize(w.rect).height), 0);
  }
  m_currentLayout = qixvReadSettingInt(m_settings, SetSection(), "currentlayout", 0);
  m_layoutsStored = true;
  return m_layouts.back();
}

void qixvWindowLayoutManager::DeleteLayout(std::int32_t n, bool sectionOnly)
{
  // Removed first, so that a layout moved into this number does not inherit keys from a
  // predecessor that had more windows.
  m_settings.DeleteSection(LayoutSection(n));
  // MoveLayout takes this exit for its source section; going on would lower the count a second
  // time.
  if (sectionOnly) return;
  const qixString set = SetSection();
  const std::int64_t count =
      qixvReadSettingInteger(m_settings, set, "nolayouts", 1, std::numeric_limits<std::int32_t>::min(),
                             kMaxStoredItems) - 1;
  m_settings.SetSettingByName(set, "nolayouts", qixVariant(static_cast<long long>(std::max<std::int64_t>(count, 0))), 0);
  if (qixvReadSettingInt(m_settings, set, "currentlayout", 0) == n)
    m_settings.SetSettingByName(set, "currentlayout", qixVariant(0), 0);
  // After the decrement, count is the number of the former last layout. With three layouts,
  // deleting 0 leaves a count of 2 and moves layout 2 to 0; deleting 2 moves nothing.
  if (n < count) MoveLayout(static_cast<std::int32_t>(count), n);
  // Called for its refresh, which brings the list in memory back in line with the store.
  GetCurrentLayout();
}

void qixvWindowLayoutManager::MoveLayout(std::int32_t from, std::int32_t to)
{
  // The two numbers must differ, as the source section is deleted at the end. The count, the
  // current number and the lists in memory are left to the caller.
  const qixString source = LayoutSection(from);
  const qixString target = LayoutSection(to);
  const std::int64_t windows = qixvReadSettingInteger(m_settings, source, "nowindows", 0, 0, kMaxStoredItems);
  m_settings.SetSettingByName(target, "nowindows", qixVariant(static_cast<long long>(windows)), 0);
  m_settings.SetSettingByName(target, "name", qixVariant(qixvReadSettingText(m_settings, source, "name", "")), 0);
  for (std::int64_t i = 0; i < windows; ++i) {
    for (const char* key : {"adapter", "maximized", "x", "y", "w", "h"}) {
      const qixString name = Suffixed(key, Number(i));
      // Values are copied as stored, without the range checks of ReadWindow, which run when the
      // layout is next loaded. A missing value arrives as 0.
      m_settings.SetSettingByName(target, name, m_settings.GetSettingByName(source, name, qixVariant(0)), 0);
    }
  }
  DeleteLayout(from, true);
}

bool qixvWindowLayoutManager::GetLoadsOnStartup()
{
  // A missing option counts as on, but m_layoutsStored has the last word: it is false until a load
  // finds a stored layout or SaveLayout adds one.
  return qixvReadSettingBool(m_settings, SetSection(), "loadsonstartup", true) && m_layoutsStored;
}

bool qixvWindowLayoutManager::GetSwitchesOnScreenChange()
{
  return qixvReadSettingBool(m_settings, SetSection(), "switchesonscreenchange", true) && m_layoutsStored;
}

void qixvWindowLayoutManager::SetLoadsOnStartup(bool on)
{
  // Stored even when the monitor set has no layout; the getter then keeps answering false until
  // there is one.
  m_settings.SetSettingByName(SetSection(), "loadsonstartup", qixVariant(on), 0);
}

void qixvWindowLayoutManager::SetSwitchesOnScreenChange(bool on)
{
  m_settings.SetSettingByName(SetSection(), "switchesonscreenchange", qixVariant(on), 0);
}

qixvLayoutWindow qixvWindowLayoutManager::GetDefaultWindow()
{
  // Asks the window system directly, so it works before the first Refresh and leaves the loaded
  // layouts alone.
  const std::vector<platform::window::Display> displays = m_windows.GetDisplays();
  const platform::window::Rect b = displays.empty() ? platform::window::Rect{} : displays[0].bounds;
  qixvLayoutWindow w = qixvDefaultLayoutWindow(b.w, b.h);
  w.adapter = 0;
  return w;
}
