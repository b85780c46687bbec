#include "viewer/app/qixvShellHost.h"

#include "foundation/qixException.h"
#include "foundation/qixLogger.h"
#include "platform/window/Window.h"
#include "rocket/Core/Input.h"
#include "viewer/app/qixvSettingsRead.h"
#include "viewer/app/qixvShellView.h"

#include <cmath>
#include <cstdio>

namespace {

constexpr int kShellWidth = 1280;
constexpr int kShellHeight = 800;

void Report(const qixString& text)
{
  LogMessage(text);
  std::fprintf(stderr, "QIXView2: %s\n", text.c_str());
}

}  // namespace

void qixvShellWindowView::Initialise(qixvWindow&, int width, int height)
{
  m_width = width;
  m_height = height;
}

void qixvShellWindowView::OnResize(int width, int height)
{
  m_width = width;
  m_height = height;
}

void qixvShellWindowView::OnMouseMove(const qixPoint& point, int)
{
  if (m_dragging && m_view)
    m_view->DragBy(point.x - m_pointer.x, point.y - m_pointer.y);
  m_pointer = point;
}

void qixvShellWindowView::OnMouseButtonDown(int button, int)
{
  if (button == 0)
    m_dragging = true;
}

void qixvShellWindowView::ProcessMouseButtonUp(int button, int)
{
  if (button == 0)
    m_dragging = false;
}

void qixvShellWindowView::ProcessMouseWheel(int delta, int)
{
  if (m_view && delta != 0)
    m_view->ZoomAbout(m_pointer.x, m_pointer.y, std::pow(kWheelStep, static_cast<float>(delta) / 120.0f));
}

void qixvShellWindowView::OnKeyDown(int key, int)
{
  if (!m_view)
    return;
  using namespace Rocket::Core::Input;
  switch (key) {
    case KI_LEFT: m_view->PanByViewFraction(-kKeyPan, 0); break;
    case KI_RIGHT: m_view->PanByViewFraction(kKeyPan, 0); break;
    case KI_UP: m_view->PanByViewFraction(0, -kKeyPan); break;
    case KI_DOWN: m_view->PanByViewFraction(0, kKeyPan); break;
    case KI_OEM_PLUS:
    case KI_ADD: m_view->ZoomAbout(m_width / 2, m_height / 2, kKeyZoom); break;
    case KI_OEM_MINUS:
    case KI_SUBTRACT: m_view->ZoomAbout(m_width / 2, m_height / 2, 1.0f / kKeyZoom); break;
    default: break;
  }
}

void qixvShellWindowView::ShowError(const qixString& kind, const qixException& error)
{
  Report(kind + ": " + error.GetDescription("English"));
}

void qixvShellWindowView::ShowMessage(const qixString& kind, const qixString& text)
{
  Report(kind + ": " + text);
}

void qixvShellWindowApp::RemoveWindow(qixvWindow* window, bool)
{
  // The main loop ends and deletes the window; it must outlive this call,
  // which its own window procedure makes.
  if (window != nullptr && window == m_window)
    window->SavePlacement(0);
  m_closeRequested = true;
}

void qixvShellWindowApp::CloseAllWindows()
{
  RemoveWindow(m_window, true);
}

std::vector<qixvWindow*> qixvShellWindowApp::GetWindows()
{
  if (m_window == nullptr)
    return {};
  return {m_window};
}

qixvLayoutWindow qixvShellWindowRequest(qixSettingsManager& settings, platform::window::WindowSystem& system)
{
  if (qixvReadSettingInt(settings, "display", "w", 0) > 0) {
    qixvWindowLayoutManager layouts(settings, system);
    const qixvWindowLayout& layout = layouts.GetCurrentLayout();
    if (!layout.windows.empty())
      return layout.windows.front();
  }
  const std::vector<platform::window::Display> displays = system.GetDisplays();
  const platform::window::Rect b = displays.empty() ? platform::window::Rect{} : displays.front().bounds;
  qixvLayoutWindow window;
  const int left = (b.w - kShellWidth) / 2, top = (b.h - kShellHeight) / 2;
  window.rect = {left, top, left + kShellWidth, top + kShellHeight};
  return window;
}
