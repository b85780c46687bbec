#pragma once
// The fixture of the tests that draw the GUI on the OpenGL device under a
// display: a window of its own with an OpenGL 3.3 context, the device on
// it, the GUI's scripts started at a UI scale over the source tree's
// resources (the languages load from there too) and one GUI context. The
// test's SetUp opens it and returns when the test is skipped or failed; its
// TearDown lets go of what it made on the context, then closes the GUI.
//
//   void SetUp() override
//   {
//     OpenGui(kWidth, kHeight, "menus");
//     if (IsSkipped() || HasFatalFailure()) return;
//     ...
//   }
//
// A test that starts the GUI its own way opens the window and the device
// alone (OpenDevice) and still ends with CloseGui.
#include "foundation/qixLanguageManager.h"
#include "rocket/Core.h"
#include "rocket/gl/SdlGlWindow.h"
#include "viewer/gui/ShellSystemInterface.h"
#include "viewer/render/qixvGLRoot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace qixvgltest {

// Makes the source tree the run's resource folder (QIX_RESOURCE_DIR), as it
// must be before the languages load; the language they load.
inline const char* UseSourceResources()
{
  ::setenv("QIX_RESOURCE_DIR", QIX_TEST_SOURCE_DIR, 1);
  return "english";
}

class GuiGLTest : public ::testing::Test {
 protected:
  GuiGLTest() : languages(UseSourceResources(), qixFilename()), system(languages, nullptr) {}
  ~GuiGLTest() override { ::unsetenv("QIX_RESOURCE_DIR"); }

  // The window of the size with its device; skips without a display with
  // OpenGL 3.3.
  void OpenDevice(int width, int height)
  {
    Rocket::Core::String error;
    if (!window.Open("viewer_gui_gl_tests", width, height, true, &error))
      GTEST_SKIP() << "no display with OpenGL 3.3: " << error;
    root = std::make_unique<qixvGLRoot>();
    device = root->CreateRenderDevice({window.GetWindow(), SDL_GL_GetCurrentContext()});
  }

  // The window and its device, then the scripts at the UI scale and the
  // context (with the settings its windows store their state in, if any).
  // Skips without a display with OpenGL 3.3; a fatal failure when the
  // scripts or the context do not start.
  void OpenGui(int width, int height, const char* contextName, qixSettingsManager* settings = nullptr,
               float uiScale = 1.0f)
  {
    OpenDevice(width, height);
    if (IsSkipped()) return;
    ASSERT_TRUE(SetUiScripts(&system, uiScale));
    context = system.CreateContext(*device, nullptr, settings, contextName);
    ASSERT_NE(context, nullptr);
  }

  // The context and the scripts, the UI scale back to 1; the device and
  // the GL root too unless they are to go with the fixture (after the
  // system interface and the render interfaces it may still keep).
  void CloseGui(bool releaseDevice = true)
  {
    if (context != nullptr) system.DestroyContext(context);
    context = nullptr;
    ShutdownUiScripts();
    Rocket::Core::SetUiScale(1.0f);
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
