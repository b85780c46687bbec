// Window passes and relayout: stored layouts become top-level windows.
#include "viewer/app/qixvApp.h"

#include "foundation/qixException.h"
#include "foundation/qixLogger.h"

#include <exception>
#include <map>

namespace win = platform::window;

namespace {

constexpr int kSettingWindowLayoutStored = 14;

}  // namespace

qixvWin32Window& qixvApp::CreateViewWindow(const qixvLayoutWindow& record)
{
  if (!m_root) throw qixViewException(2051, "No available adapters");
  std::unique_ptr<qixvAppView> view = m_makeView ? m_makeView(*this) : std::make_unique<qixvAppView>();
  // Declared after the view: it goes first.
  auto window = std::make_unique<qixvWin32Window>(*this, *view);
  window->SetHiddenByApp(true);  // shown after its first frame
  window->Create(*m_root, record);
  view->Attach(*window);
  m_system.SetMinimumSize(window->GetWindowId(), kMinWidth, kMinHeight);
  m_windows.push_back({std::move(view), std::move(window)});
  qixvWin32Window& created = *m_windows.back().window;
  m_currentWindow = &created;
  WriteWindowCount();
  return created;
}

bool qixvApp::RunWindowPasses(qixString& report)
{
  report += "Pass 1 (fullscreen exclusive mode)\r\n";
  report += "Skipped (exclusive mode disabled)\r\n";
  report += "\r\n";
  report += "Pass 2 (windowed mode)\r\n";
  if (CreateSavedWindows(report)) return true;
  report += "\r\n";
  return false;
}

bool qixvApp::CreateSavedWindows(qixString& report)
{
  const bool stored = m_layouts.GetLoadsOnStartup();
  qixvWindowLayout layout = stored ? m_layouts.GetLayouts()[static_cast<std::size_t>(m_layouts.GetCurrentLayoutIndex())]
                                   : m_layouts.GetLastUsedLayout();
  if (!stored && m_firstStartWindow && m_settings.GetSettingByName("display", "w", qixVariant()).IsNull())
    layout.windows = {*m_firstStartWindow};
  // A layout without windows (only a hand-edited store has one) would
  // leave the program without a window.
  if (layout.windows.empty()) layout.windows.push_back(m_layouts.GetDefaultWindow());
  bool any = false;
  for (const qixvLayoutWindow& record : layout.windows) {
    try {
      CreateViewWindow(record);
      any = true;
    } catch (const qixException& e) {
      report += Describe(e) + "\r\n";
    } catch (const std::exception& e) {
      report += qixString(e.what()) + "\r\n";
    } catch (...) {
      report += "An unexpected error occurred in qixvApp::Init\r\n";
    }
  }
  return any;
}

qixvWindowLayout qixvApp::SaveWindowLayout(const qixString& name)
{
  qixvWindowLayout layout;
  layout.name = name;
  for (const WindowSlot& slot : m_windows) {
    qixvLayoutWindow record;
    record.maximized = slot.window->IsMaximized();
    const int display = m_system.GetDisplayIndex(slot.window->GetWindowId());
    const std::int32_t outputs = m_root ? m_root->GetOutputCount() : 0;
    for (std::int32_t j = 0; j < outputs; ++j)
      if (m_root->GetOutputMonitor(j) == display) {
        record.adapter = static_cast<std::uint32_t>(j);
        break;
      }
    record.rect = slot.window->GetRect();
    layout.windows.push_back(record);
  }
  return m_layouts.SaveLayout(layout);
}

void qixvApp::RequestRelayout(int code)
{
  m_relayoutRequested = true;
  m_settings.SetSetting(kSettingWindowLayoutStored, qixVariant(code));
}

void qixvApp::RelayoutWindows(bool useCurrentLayout)
{
  qixvWindowLayout layout;
  if (useCurrentLayout) layout = m_layouts.GetCurrentLayout();
  else if (m_layouts.GetLoadsOnStartup())
    layout = m_layouts.GetLayouts()[static_cast<std::size_t>(m_layouts.GetCurrentLayoutIndex())];
  else layout = m_layouts.GetLastUsedLayout();
  // A layout without windows keeps one default window for the tabs.
  if (layout.windows.empty()) layout.windows.push_back(m_layouts.GetDefaultWindow());
  const std::size_t n = layout.windows.size();
  const std::vector<win::Display> displays = m_system.GetDisplays();

  struct Closing {
    qixvWin32Window* window;
    std::size_t position;  // its place in the walk
    std::size_t target;    // the layout position that takes its tabs
  };
  std::vector<Closing> closing;
  std::vector<std::size_t> create;
  std::map<std::size_t, qixvWin32Window*> holder;  // layout position -> window

  // 1, 2: windows that stay are placed; the others are marked.
  const std::size_t walked = m_windows.size();
  std::vector<qixvWin32Window*> walk;
  for (const WindowSlot& slot : m_windows) walk.push_back(slot.window.get());
  for (std::size_t p = 0; p < walked; ++p) {
    qixvWin32Window* w = walk[p];
    if (p < n && w->GetOutputIndex() == layout.windows[p].adapter) {
      const qixvLayoutWindow& record = layout.windows[p];
      if (w->IsMaximized() != record.maximized) w->ToggleMaximize();
      if (!record.maximized) {
        win::Rect origin;
        const int monitor = m_root ? m_root->GetOutputMonitor(static_cast<std::int32_t>(record.adapter)) : 0;
        if (monitor >= 0 && monitor < static_cast<int>(displays.size()))
          origin = displays[static_cast<std::size_t>(monitor)].bounds;
        qixRect rect = record.rect;
        rect.left += origin.x;
        rect.right += origin.x;
        rect.top += origin.y;
        rect.bottom += origin.y;
        w->SetRect(rect);
      }
      holder[p] = w;
    } else if (p < n) {
      create.push_back(p);
      closing.push_back({w, p, p});
    } else {
      closing.push_back({w, p, n - 1});
    }
  }
  // 3: the positions no window held.
  for (std::size_t p = walked; p < n; ++p) create.push_back(p);

  // 4, 5: new windows first, so that a failed creation leaves the old
  // window (and its tabs) where it was.
  std::exception_ptr failure;
  for (std::size_t p : create) {
    try {
      holder[p] = &CreateViewWindow(layout.windows[p]);
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  std::vector<Closing> closes;
  for (const Closing& c : closing) {
    if (c.target == c.position && holder.find(c.position) == holder.end()) {
      holder[c.position] = c.window;  // its replacement failed: it stays
      continue;
    }
    closes.push_back(c);
  }

  // 5, 6: the tabs of closing windows move to the window of their position,
  // surplus windows' to the layout's last window.
  for (const Closing& c : closes) {
    const auto target = holder.find(c.target);
    qixvAppView* from = GetViewOf(c.window);
    qixvAppView* to = target != holder.end() ? GetViewOf(target->second) : nullptr;
    if (from != nullptr && to != nullptr && from != to) from->MoveTabsTo(*to);
  }

  // 7: the closing windows go; the program keeps running.
  for (const Closing& c : closes) RemoveWindow(c.window, true);
  if (failure) std::rethrow_exception(failure);
}
