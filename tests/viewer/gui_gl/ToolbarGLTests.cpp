// The main toolbar on the OpenGL device under a display: hidden while its
// setting is off, then slid in at the left edge of the window with its
// button icons drawn; the frame is read back. Skips without a display with
// OpenGL 3.3. Set QIXV_GUI_PNG_DIR to a folder to get "toolbar-gl.png".
#include "foundation/qixLanguageManager.h"
#include "rocket/Core.h"
#include "rocket/gl/SdlGlWindow.h"
#include "tests/viewer/support/GLPictureSupport.h"
#include "tests/viewer/support/GuiGLTestSupport.h"
#include "tests/viewer/gui/ToolbarTestSupport.h"
#include "viewer/gui/ShellSystemInterface.h"
#include "viewer/render/qixvGLRoot.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>

namespace {

using qixvgltest::Picture;
using qixvgltest::ReadBackAndPresent;
using qixvgltest::SaveInPngDir;
using qixvgltest::SetGuiDrawState;
using namespace qixvguitest;

constexpr int kToolbarWidth = 640, kToolbarHeight = 480;
constexpr std::array<int, 3> kBarColour{0xee, 0xf2, 0xf8};
constexpr std::array<int, 3> kClear{0, 0, 0};

class ToolbarGLTest : public qixvgltest::GuiGLTest {
 protected:
  void SetUp() override
  {
    OpenGui(kToolbarWidth, kToolbarHeight, "toolbar");
    if (IsSkipped() || HasFatalFailure()) return;
  }

  void TearDown() override
  {
    toolbar.reset();
    CloseGui();
    ::unsetenv("QIX_RESOURCE_DIR");
  }

  // One frame as the view draws it (the toolbar's step first), read back.
  Picture Frame()
  {
    toolbar->UpdateButtons();
    device->BeginFrame();
    device->SetViewport({0, 0, kToolbarWidth, kToolbarHeight});
    device->Clear(qixColor(0));
    SetGuiDrawState(*device, kToolbarWidth, kToolbarHeight);
    context->Update();
    context->Render();
    device->EndFrame();
    return ReadBackAndPresent(*device, {0, 0, kToolbarWidth, kToolbarHeight});
  }


  ToolbarSettings settings;
  RecordingToolbarHost host;
  std::unique_ptr<qixvToolbar> toolbar;
};

TEST_F(ToolbarGLTest, TheBarSlidesInAtTheLeftEdgeWithItsIcons)
{
  settings.SetSetting(61, qixVariant(false));
  toolbar = std::make_unique<qixvToolbar>(nullptr, host, &settings);
  toolbar->Load(context);
  Picture picture;
  for (int i = 0; i < 3; ++i) picture = Frame();
  EXPECT_EQ(picture.At(4, kToolbarHeight - 20), kClear);

  settings.SetSetting(61, qixVariant(true));
  for (int i = 0; i < qixvToolbar::kSlideFrames; ++i) picture = Frame();
  SaveInPngDir(picture, "toolbar-gl.png");
  ASSERT_EQ(toolbar->GetLeftOffset(), 0);
  // The bar's colour from the left edge to its right border, the clear
  // colour beyond.
  for (int x : {0, 4, 30}) EXPECT_EQ(picture.At(x, kToolbarHeight - 20), kBarColour) << x;
  EXPECT_EQ(picture.At(60, kToolbarHeight - 20), kClear);
  EXPECT_EQ(picture.At(kToolbarWidth - 4, 20), kClear);

  // The browser button's icon is drawn over the bar.
  Rocket::Core::Element* button = toolbar->GetDocument()->GetElementById("twindowbrowse");
  ASSERT_NE(button, nullptr);
  const Rocket::Core::Vector2f at = button->GetAbsoluteOffset(Rocket::Core::Box::BORDER);
  EXPECT_LT(at.x, 8.0f);
  int inked = 0;
  for (int y = static_cast<int>(at.y); y < static_cast<int>(at.y) + 28; ++y)
    for (int x = static_cast<int>(at.x); x < static_cast<int>(at.x) + 28; ++x)
      if (picture.At(x, y) != kBarColour) ++inked;
  EXPECT_GT(inked, 40);
}

}  // namespace
