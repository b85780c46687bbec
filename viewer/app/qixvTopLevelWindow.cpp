#include "viewer/app/qixvTopLevelWindow.h"

#include "foundation/qixException.h"
#include "foundation/qixLanguageManager.h"
#include "foundation/qixSettingsManager.h"
#include "foundation/qixVersion.h"
#include "foundation/qixVersionBlock.h"
#include "viewer/gui/qixvSettingsRead.h"
#include "viewer/render/qixvRenderDevice.h"

#include <algorithm>
#include <cstring>

namespace win = platform::window;

namespace {

const char* VersionBlockValue(const char* key)
{
  for (const qixVersionBlockEntry* e = GetModuleVersionBlock(); e != nullptr && e->key != nullptr; ++e)
    if (std::strcmp(e->key, key) == 0) return e->value;
  return "";
}

qixString ProductLine(qixvWindowApp& app)
{
  qixString name = "QIX.view", version = qixVersion().ToString();
  try {
    version = qixVersion(VersionBlockValue("ProductVersion")).ToString();
  } catch (const qixException&) {
  }
  if (qixLanguageManager* language = app.GetLanguage()) {
    name = language->GetTerm("AppName");
    version = language->GetTerm("AppVersion");
  }
  return name + " " + version + " (research use only)";
}

win::Rect Offset(const win::Rect& display, const qixRect& rect)
{
  const qixSize size = RectSize(rect);
  return {display.x + rect.left, display.y + rect.top, size.width, size.height};
}

}  // namespace

qixString ViewerWindowClassName(bool focus)
{
  qixString word = "QIX.view";
  std::erase(word, ' ');
  std::erase(word, '.');
  qixString version;
  try {
    version = qixVersion(VersionBlockValue("ProductVersion")).ToString();
  } catch (const qixException&) {
    version = qixVersion().ToString();
  }
  qixString name = word + "_" + version;
  std::replace(name.begin(), name.end(), '.', '_');
  return name + (focus ? "_Focus" : "_Device");
}

qixvWin32Window::qixvWin32Window(qixvWindowApp& app, qixvWindowView& view)
    : qixvWin32WindowBase(app, view), m_splash(app.GetWindowSystem())
{
  m_splash.Start(ProductLine(app));
}

qixvWin32Window::~qixvWin32Window()
{
  m_splash.Close();
  if (m_window != 0) m_system.SetHitTest(m_window, {});
}

bool qixvWin32Window::CoversTaskbar()
{
  return qixvReadSettingBool(m_app.GetSettings(), "general", "covertaskbar", true);
}

win::Display qixvWin32Window::OutputDisplay(std::uint32_t output)
{
  const std::vector<win::Display> displays = m_system.GetDisplays();
  if (displays.empty()) return {};
  int index = m_root != nullptr ? m_root->GetOutputMonitor(static_cast<std::int32_t>(output)) : 0;
  if (index < 0 || index >= static_cast<int>(displays.size())) index = 0;
  return displays[static_cast<std::size_t>(index)];
}

std::optional<win::Display> qixvWin32Window::CurrentDisplay(int* index)
{
  const int i = m_system.GetDisplayIndex(m_window);
  const std::vector<win::Display> displays = m_system.GetDisplays();
  if (i < 0 || i >= static_cast<int>(displays.size())) return std::nullopt;
  if (index != nullptr) *index = i;
  return displays[static_cast<std::size_t>(i)];
}

void qixvWin32Window::Create(qixvD3DRoot& root, const qixvLayoutWindow& request)
{
  m_rect = request.rect;
  m_root = &root;
  m_output = request.adapter;
  const win::Display display = OutputDisplay(request.adapter);

  win::WindowOptions options;
  options.title = kTitle;
  options.windowClass = ViewerWindowClassName(false);
  options.opengl = true;
  options.rect = Offset(display.bounds, request.rect);
  m_window = m_system.Create(options);
  if (m_window == 0) throw qixException(8, "the window system refused a top-level window");
  if (const std::optional<win::Rect> r = m_system.GetRect(m_window)) {
    m_rect.right = m_rect.left + r->w;
    m_rect.bottom = m_rect.top + r->h;
  }
  SetCursor(0);

  const qixSize size = RectSize(m_rect);
  try {
    m_device.reset();
    m_device = root.CreateRenderDevice({static_cast<SDL_Window*>(m_system.GetNativeWindow(m_window)), nullptr});
  } catch (...) {
    m_system.Destroy(m_window);
    m_window = 0;
    throw;
  }
  m_view.Initialise(*this, size.width, size.height);
  m_maximized = request.maximized;
  m_view.SetMaximized(m_maximized);
  m_system.SetHitTest(m_window, [this](int x, int y) { return HitTest(x, y); });
  if (m_maximized) ApplyMaximized();
}

void qixvWin32Window::ApplyMaximized()
{
  m_system.Maximize(m_window);
  const std::optional<win::Display> display = CurrentDisplay();
  if (!display) return;
  // A window manager may already have maximised it; the size is ours to say.
  m_system.SetRect(m_window, CoversTaskbar() ? display->bounds : display->usable);
}

void qixvWin32Window::Minimize() { m_system.Minimize(m_window); }

void qixvWin32Window::Close(bool all)
{
  if (all) m_app.CloseAllWindows();
  else m_system.PostClose(m_window);
}

bool qixvWin32Window::ToggleMaximize()
{
  if (m_maximized) {
    m_maximized = false;
    m_system.Restore(m_window);
    const std::optional<win::Display> display = CurrentDisplay();
    m_system.SetRect(m_window, Offset(display ? display->bounds : OutputDisplay(m_output).bounds, m_rect));
  } else {
    m_maximized = true;
    ApplyMaximized();
  }
  m_view.SetMaximized(m_maximized);
  return true;
}

void qixvWin32Window::GrabFocus()
{
  if (!m_active) return;
  OnActivateApp(true);
  m_system.Raise(m_window);
}

bool qixvWin32Window::FitToWorkArea(int width, int height)
{
  const std::optional<win::Display> display = CurrentDisplay();
  if (!display || !m_system.GetRect(m_window)) return false;
  if (height <= display->usable.h && width <= display->usable.w) return false;
  m_system.SetRect(m_window, display->usable);
  return true;
}

win::HitArea qixvWin32Window::HitTest(int x, int y)
{
  const qixString id = m_view.GetElementIdAtPoint(static_cast<float>(x), static_cast<float>(y));
  // The export frame's handles sit on the view's edges when the frame
  // spans the whole view: there they are the user's grip, not the window's.
  const bool exportHandle =
      id.rfind("exportresize", 0) == 0 && id.size() > 5 && id.compare(id.size() - 5, 5, "bound") == 0;
  if (!m_maximized && !exportHandle) {
    if (const std::optional<win::Rect> r = m_system.GetRect(m_window)) {
      const bool left = x < kResizeBorder, right = x >= r->w - kResizeBorder;
      const bool top = y < kResizeBorder, bottom = y >= r->h - kResizeBorder;
      if (top && left) return win::HitArea::ResizeTopLeft;
      if (top && right) return win::HitArea::ResizeTopRight;
      if (bottom && left) return win::HitArea::ResizeBottomLeft;
      if (bottom && right) return win::HitArea::ResizeBottomRight;
      if (top) return win::HitArea::ResizeTop;
      if (bottom) return win::HitArea::ResizeBottom;
      if (left) return win::HitArea::ResizeLeft;
      if (right) return win::HitArea::ResizeRight;
    }
  }
  if (id == "tabs" || id == "tabstrip") return win::HitArea::Draggable;
  return win::HitArea::Normal;
}

void qixvWin32Window::ResizeClient(int width, int height)
{
  if (m_device) m_device->ResizeBuffers({width, height});
  qixvWin32WindowBase::ResizeClient(width, height);
}

void qixvWin32Window::OnActivateApp(bool active)
{
  if (active) {
    if (m_hiddenByApp) return;
    m_system.Show(m_window);
    m_active = true;
    return;
  }
  m_active = false;
  m_app.SetCurrentWindow(nullptr);
  m_system.DropEvents(win::EventType::Size);
}

bool qixvWin32Window::HandleEvent(const win::Event& e)
{
  switch (e.type) {
    case win::EventType::Size:
      if (m_minimized) return true;
      if (m_maximized && !CoversTaskbar() && FitToWorkArea(e.x, e.y)) return true;
      ResizeClient(e.x, e.y);
      m_view.SetMaximized(m_maximized);
      SavePlacement(0);
      return true;
    case win::EventType::Maximized:
      m_minimized = false;
      if (!m_maximized) {
        m_maximized = true;
        ApplyMaximized();
        m_view.SetMaximized(true);
      }
      return true;
    case win::EventType::Restored:
      if (m_minimized) {
        m_minimized = false;
        if (const std::optional<win::Rect> r = m_system.GetRect(m_window)) ResizeClient(r->w, r->h);
      } else if (m_maximized) {
        ToggleMaximize();
      }
      return true;
    case win::EventType::Moved:
      return true;
    case win::EventType::MoveEnded:
      SavePlacement(0);
      return true;
    default:
      return qixvWin32WindowBase::HandleEvent(e);
  }
}

void qixvWin32Window::SavePlacement(int configuration)
{
  if (m_window == 0 || m_minimized || m_system.GetState(m_window).minimized) return;
  const qixString section = configuration == 0 ? qixString("display") : FormatString("display\\config%d", configuration);
  const std::vector<qixvWindow*> windows = m_app.GetWindows();
  const auto it = std::find(windows.begin(), windows.end(), static_cast<qixvWindow*>(this));
  const long position = it == windows.end() ? 0 : static_cast<long>(it - windows.begin());
  const qixString suffix = position == 0 ? qixString() : FormatString("%ld", position);
  qixSettingsManager& settings = m_app.GetSettings();

  int displayIndex = -1;
  const std::optional<win::Display> display = CurrentDisplay(&displayIndex);
  if (m_root != nullptr && display) {
    const std::int32_t outputs = m_root->GetOutputCount();
    for (std::int32_t i = 0; i < outputs; ++i)
      if (m_root->GetOutputMonitor(i) == displayIndex)
        settings.SetSettingByName(section, "adapter" + suffix, qixVariant(static_cast<unsigned>(i)), 0);
  }
  if (!m_maximized && display) {
    if (const std::optional<win::Rect> r = m_system.GetRect(m_window)) {
      m_rect = {r->x - display->bounds.x, r->y - display->bounds.y, r->x - display->bounds.x + r->w,
                r->y - display->bounds.y + r->h};
      settings.SetSettingByName(section, "x" + suffix, qixVariant(m_rect.left), 0);
      settings.SetSettingByName(section, "y" + suffix, qixVariant(m_rect.top), 0);
      settings.SetSettingByName(section, "w" + suffix, qixVariant(r->w), 0);
      settings.SetSettingByName(section, "h" + suffix, qixVariant(r->h), 0);
    }
  }
  settings.SetSettingByName(section, "maximized" + suffix, qixVariant(m_maximized), 0);
}
