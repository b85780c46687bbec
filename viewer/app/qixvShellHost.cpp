/*
 * Lets a slide view act as the content of an application window. Attach builds a texture pool and
 * a view on the window's device, input and Render work on that view, and Detach takes both down
 * again. Between Detach and the next Attach there is no view, and the handlers then do nothing
 * beyond keeping pointer, button and size up to date. The window size and last pointer position
 * are kept here because zooming needs a point to zoom about.
 */
#include "viewer/app/qixvShellHost.h"

#include "foundation/qixException.h"
#include "foundation/qixLogger.h"
#include "platform/window/Window.h"
#include "rocket/Core/Input.h"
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

qixvShellWindowView::qixvShellWindowView(qixvAppBase& app, std::int32_t threadCount)
    : m_app(app), m_threadCount(threadCount)
{
}

qixvShellWindowView::~qixvShellWindowView() { Detach(); }

// A window without a device leaves pool and view empty, which the other methods accept. The pool
// is made first because the view keeps a reference to it.
void qixvShellWindowView::Attach(qixvWin32Window& window)
{
  m_device = window.GetRenderDevice();
  if (m_device == nullptr) return;
  m_cache = std::make_unique<qixvTextureCache>(m_app.GetTextureCacheCapacity());
  m_view = std::make_unique<qixvShellView>(*m_device, *m_cache, m_threadCount);
}

// Can be called repeatedly, as the destructor does after an explicit Detach. Destroying the view
// joins a slide opening still under way, so this may block until that ends.
void qixvShellWindowView::Detach()
{
  // The view's loader holds textures of the pool and the device.
  m_view.reset();
  m_cache.reset();
  m_device = nullptr;
}

qixvCommandView* qixvShellWindowView::GetCommandTarget() { return m_view.get(); }

void qixvShellWindowView::ShowBrowser()
{
  // The flag is a member because the view writes the result during a later frame, after this call
  // has returned.
  if (m_view) m_view->Open("Mandelbrot", &m_browserLoad);
}

bool qixvShellWindowView::IsBusy() { return m_view && !m_view->IsSettled(); }

bool qixvShellWindowView::ExitRequested() { return m_view && m_view->ExitRequested(); }

void qixvShellWindowView::Initialise(qixvWindow&, int width, int height)
{
  m_width = width;
  m_height = height;
}

void qixvShellWindowView::Render()
{
  if (!m_view || m_device == nullptr) return;
  try {
    // Set before every frame, so a changed capacity takes effect without a listener.
    m_cache->SetLimit(m_app.GetTextureCacheCapacity());
    m_device->BeginFrame();
    m_view->Render();
    m_device->EndFrame();
    m_view->FinishFrame();
    while (m_device->Present() == 2) {
    }
  } catch (const qixException& e) {
    Report("frame: " + e.GetDescription("English"));
  } catch (const std::exception& e) {
    Report(qixString("frame: ") + e.what());
  }
}

void qixvShellWindowView::OnResize(int width, int height)
{
  m_width = width;
  m_height = height;
}

void qixvShellWindowView::OnMouseMove(const qixPoint& point, int)
{
  if (m_dragging && m_view) m_view->DragBy(point.x - m_pointer.x, point.y - m_pointer.y);
  // Stored without a drag too: the wheel zooms about this point, and the next drag measures from
  // it. A move from (100, 50) to (110, 45) drags by (10, -5).
  m_pointer = point;
}

void qixvShellWindowView::OnMouseButtonDown(int button, int)
{
  if (button == 0) m_dragging = true;
}

void qixvShellWindowView::ProcessMouseButtonUp(int button, int)
{
  if (button == 0) m_dragging = false;
}

void qixvShellWindowView::ProcessMouseWheel(int delta, int)
{
  if (m_view && delta != 0)
    m_view->ZoomAbout(m_pointer.x, m_pointer.y, std::pow(kWheelStep, static_cast<float>(delta) / 120.0f));
}

void qixvShellWindowView::OnKeyDown(int key, int)
{
  if (!m_view) return;
  using namespace Rocket::Core::Input;
  switch (key) {
    case KI_LEFT: m_view->PanByViewFraction(-kKeyPan, 0); break;
    case KI_RIGHT: m_view->PanByViewFraction(kKeyPan, 0); break;
    case KI_UP: m_view->PanByViewFraction(0, -kKeyPan); break;
    case KI_DOWN: m_view->PanByViewFraction(0, kKeyPan); break;
    case KI_OEM_PLUS:
    // Keys have no pointer position, so the zoom is about the middle of the stored size, (640,
    // 400) for 1280 x 800. The two zoom factors are reciprocal, so + and then - restores the scale
    // unless a zoom limit was hit.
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

void qixvShellWindowView::ShowMessage(const qixString& kind, const qixString& text) { Report(kind + ": " + text); }

qixvLayoutWindow qixvShellFirstWindow(platform::window::WindowSystem& system)
{
  const std::vector<platform::window::Display> displays = system.GetDisplays();
  // front() must not be called on an empty list, hence the default rectangle when no display is
  // reported.
  const platform::window::Rect b = displays.empty() ? platform::window::Rect{} : displays.front().bounds;
  qixvLayoutWindow window;
  // A display of 1920 x 1080 gives left 320 and top 140, so the rectangle runs to (1600, 940).
  const int left = (b.w - kShellWidth) / 2, top = (b.h - kShellHeight) / 2;
  window.rect = {left, top, left + kShellWidth, top + kShellHeight};
  return window;
}
