#pragma once
// The OpenGL render device of the tests that draw under a display: a window
// of the size with an OpenGL 3.3 context, a root and the root's device on
// that context.
//
//   Rocket::Core::String error;
//   if (!gltest::OpenDevice(window, root, device, "program", 256, 192, error))
//     GTEST_SKIP() << "no display with OpenGL 3.3: " << error;
//
// The caller keeps the three and lets the device go before the root.
#include "rocket/gl/SdlGlWindow.h"
#include "viewer/render/qixvGLRoot.h"

#include <memory>

namespace gltest {

// False, with the reason in `error`, when no such window can be opened.
inline bool OpenDevice(Rocket::GL::SdlGlWindow& window, std::unique_ptr<qixvGLRoot>& root,
                       std::unique_ptr<qixvRenderDevice>& device, const char* title, int width, int height,
                       Rocket::Core::String& error)
{
  if (!window.Open(title, width, height, true, &error))
    return false;
  root = std::make_unique<qixvGLRoot>();
  device = root->CreateRenderDevice({window.GetWindow(), SDL_GL_GetCurrentContext()});
  return true;
}

}  // namespace gltest
