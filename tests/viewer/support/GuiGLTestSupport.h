#pragma once
// The fixture of the tests that draw the GUI on the OpenGL device under a
// display: a window of its own with an OpenGL 3.3 context, the device on
// it, the GUI's scripts started over the source tree's resources and one
// GUI context. The test's SetUp opens it and returns when the test is
// skipped or failed; its TearDown lets go of what it made on the context,
// then closes the GUI.
//
//   void SetUp() override
//   {
//     OpenGui(kWidth, kHeight, "menus");
//     if (IsSkipped() || HasFatalFailure()) return;
//     ...
//   }
#include "foundation/qixLanguageManager.h"
#include "rocket/Core.h"
#include "rocket/gl/SdlGlWindow.h"
#include "viewer/gui/ShellSystemInterface.h"
#include "viewer/render/qixvGLRoot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace qixvgltest {

class GuiGLTest : public ::testing::Test {
 protected:
  GuiGLTest() : languages("english", qixFilename()), system(languages, nullptr) {}

  // Skips without a display with OpenGL 3.3; a fatal failure when the
  // scripts or the context do not start.
  void OpenGui(int width, int height, const char* contextName)
  {
    Rocket::Core::String error;
    if (!window.Open("viewer_gui_gl_tests", width, height, true, &error))
      GTEST_SKIP() << "no display with OpenGL 3.3: " << error;
    ::setenv("QIX_RESOURCE_DIR", QIX_TEST_SOURCE_DIR, 1);
    root = std::make_unique<qixvGLRoot>();
    device = root->CreateRenderDevice({window.GetWindow(), SDL_GL_GetCurrentContext()});
    ASSERT_TRUE(SetUiScripts(&system, 1.0f));
    context = system.CreateContext(*device, nullptr, nullptr, contextName);
    ASSERT_NE(context, nullptr);
  }

  // The context and the scripts; the device and the GL root too unless
  // they are to go with the fixture (after the system interface and the
  // render interfaces it may still keep).
  void CloseGui(bool releaseDevice = true)
  {
    if (context != nullptr) system.DestroyContext(context);
    ShutdownUiScripts();
    if (releaseDevice) {
      device.reset();
      root.reset();
    }
  }

  Rocket::GL::SdlGlWindow window;
  std::unique_ptr<qixvGLRoot> root;
  std::unique_ptr<qixvRenderDevice> device;
  qixLanguageManager languages;
  ShellSystemInterface system;
  Rocket::Core::Context* context = nullptr;
};

}  // namespace qixvgltest
