#pragma once
// Where the viewer's top-level windows stand, remembered per monitor set.
//
// A monitor set is named by a key built from its displays' sizes and
// positions ("<count>|" then "<w>x<h><+left><+top>-" per display, the larger
// area first, for equal areas the larger left + top first). Per key the
// store holds at most one named layout (section "display\<key>\config0")
// and two options; section "display" holds the windows that were open
// last, whatever the monitor set. The window passes create windows from the
// layout that GetCurrentLayout returns.
//
// Displays are the window system's (platform/window): the display index is
// the output index of the render root, and the virtual screen is the union
// of the display rectangles. Stored rectangles are relative to the top-left
// corner of their display.
//
// Stored values that do not fit their type (text where a number belongs, a
// number beyond 32 bits) read as missing, and the first of each key is
// logged. A window too small, too large or off its display is mended as
// below; an unknown display number becomes 0.
//
// Failures: settings stores report no errors (qixSettingsManager.h); the
// manager raises nothing of its own. Main thread only.
#include "foundation/qixGeometry.h"
#include "foundation/qixString.h"

#include <cstdint>
#include <vector>

class qixSettingsManager;
namespace platform::window {
class WindowSystem;
}

struct qixvDisplayMonitor {
  int display = 0;  // the window system's display index
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t left = 0;  // virtual-screen coordinates
  std::int32_t top = 0;
  bool operator==(const qixvDisplayMonitor&) const = default;
};

// One window of a layout: the display it stands on, whether it is
// maximised, and its (restored) rectangle relative to that display.
struct qixvLayoutWindow {
  std::uint32_t adapter = 0;
  bool maximized = false;
  qixRect rect;
  bool operator==(const qixvLayoutWindow&) const = default;
};

struct qixvWindowLayout {
  qixString name;
  std::int32_t index = 0;  // the number of its settings section
  std::vector<qixvLayoutWindow> windows;
};

// The window a display of width by height gets by default: maximised, its
// restored rectangle three quarters of the display, centred. 1920 x 1080
// gives (240, 135, 1680, 945).
qixvLayoutWindow qixvDefaultLayoutWindow(std::int32_t width, std::int32_t height);

// The window of a first start: 1280 x 800, centred on the system's first
// display (not maximised).
qixvLayoutWindow qixvFirstStartWindow(platform::window::WindowSystem& system);

// The monitor-set key of the displays (in the system's order).
qixString qixvMonitorSetKey(const std::vector<qixvDisplayMonitor>& monitors);

class qixvWindowLayoutManager final {
 public:
  // Both are borrowed and must outlive the manager.
  qixvWindowLayoutManager(qixSettingsManager& settings, platform::window::WindowSystem& windows);

  // Re-reads the displays, rebuilds the key and reloads every layout.
  void Refresh();
  std::size_t GetMonitorCount() const { return m_monitors.size(); }

  // Refreshes, then the stored current layout (0 when the number is out of
  // range). Valid until the next refresh or save.
  const qixvWindowLayout& GetCurrentLayout();
  // Stores the layout as the monitor set's only one (named "Layout 0" when
  // its name is empty) and returns the copy kept in the list.
  const qixvWindowLayout& SaveLayout(const qixvWindowLayout& layout);
  // Removes stored layout n; unless sectionOnly, the count goes down, the
  // current number falls back to 0 when it was n and the last layout takes
  // number n. Refreshes.
  void DeleteLayout(std::int32_t n, bool sectionOnly);
  // Copies stored layout `from` to number `to` and removes `from`.
  void MoveLayout(std::int32_t from, std::int32_t to);

  // The options of the monitor set; false whenever no layout is stored.
  bool GetLoadsOnStartup();
  bool GetSwitchesOnScreenChange();
  void SetLoadsOnStartup(bool on);
  void SetSwitchesOnScreenChange(bool on);

  // The default window of display 0 (adapter 0).
  qixvLayoutWindow GetDefaultWindow();

  const std::vector<qixvDisplayMonitor>& GetMonitors() const { return m_monitors; }
  const qixRect& GetVirtualScreen() const { return m_virtualScreen; }
  const std::vector<qixvWindowLayout>& GetLayouts() const { return m_layouts; }
  std::int32_t GetCurrentLayoutIndex() const { return m_currentLayout; }
  const qixvWindowLayout& GetLastUsedLayout() const { return m_lastUsed; }
  bool HasStoredLayouts() const { return m_layoutsStored; }
  const qixString& GetKey() const { return m_key; }
  // "display\<key>" and "display\<key>\config<n>".
  qixString SetSection() const;
  qixString LayoutSection(std::int32_t n) const;

 private:
  std::vector<qixvDisplayMonitor> Enumerate() const;
  void LoadLayouts();
  qixvLayoutWindow ReadWindow(const qixString& section, const qixString& suffix,
                              const std::vector<qixvDisplayMonitor>& monitors);

  qixSettingsManager& m_settings;
  platform::window::WindowSystem& m_windows;
  qixRect m_virtualScreen;
  qixString m_key;
  std::vector<qixvDisplayMonitor> m_monitors;
  std::vector<qixvWindowLayout> m_layouts;
  qixvWindowLayout m_lastUsed;
  std::int32_t m_currentLayout = 0;
  bool m_layoutsStored = false;
};
