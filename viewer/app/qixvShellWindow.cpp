/*
 * Starts SDL video, makes an OpenGL window with a render device on it, and matches the device's
 * buffers to the window. Open takes these steps in order and stops at the first failure, leaving
 * what was already made to the destructor.
 */
#include "viewer/app/qixvShellWindow.h"

#include "foundation/qixException.h"
#include "viewer/render/qixvGLRoot.h"

#include <SDL.h>

qixvShellWindow::qixvShellWindow() = default;

qixvShellWindow::~qixvShellWindow()
{
  m_device.reset();
  m_root.reset();
  if (m_window)
    SDL_DestroyWindow(m_window);
  if (m_videoStarted)
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool qixvShellWindow::Open(int width, int height, bool hidden, qixString& error)
{
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = qixString("no display: ") + SDL_GetError();
    return false;
  }
  // Set only after SDL started, so that the destructor stops the subsystem exactly when this
  // object started it.
  m_videoStarted = true;
  // The device asks for an OpenGL 3.3 core context; the window's visual is
  // chosen for the same attributes.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  const Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | (hidden ? SDL_WINDOW_HIDDEN : 0);
  m_window = SDL_CreateWindow("QIX.view 2", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
  if (m_window == nullptr) {
    error = qixString("cannot make the window: ") + SDL_GetError();
    return false;
  }
  try {
    m_root = std::make_unique<qixvGLRoot>();
    m_device = m_root->CreateRenderDevice({m_window, nullptr});
  } catch (const qixException& e) {
    error = "no OpenGL device: " + e.GetDescription("English");
    return false;
  } catch (const std::exception& e) {
    error = qixString("no OpenGL device: ") + e.what();
    return false;
  }
  return true;
}

void qixvShellWindow::SetSwapInterval(int interval)
{
  // SDL applies the interval to the OpenGL context current on the calling thread, so one must be
  // current.
  SDL_GL_SetSwapInterval(interval);
}

void qixvShellWindow::FollowSize()
{
  int width = 0, height = 0;
  // The drawable size is in pixels and can exceed the window size on high-density displays. A zero
  // side leaves the buffers as they are.
  SDL_GL_GetDrawableSize(m_window, &width, &height);
  if (m_device && width > 0 && height > 0)
    m_device->ResizeBuffers({width, height});
}
