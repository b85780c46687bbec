// A GUI window drawn on the OpenGL device at UI scale 1 and 2: the window
// frame template with its style sheets appears where its stored geometry
// (in dp) puts it, with the hairline under its panel's title one pixel
// thick at both scales, and a drag of its bottom-right size handle, fed
// through the context as mouse input, stores the new size in dp. Skips
// without a display with OpenGL 3.3. Set QIXV_GUI_PNG_DIR to a folder to
// get the drawings as PNG files.
#include "foundation/qixColor.h"
#include "image/qixRawBufferImage.h"
#include "rocket/Core.h"
#include "tests/viewer/support/GLPictureSupport.h"
#include "tests/viewer/support/GuiGLTestSupport.h"
#include "tests/viewer/gui/GuiWindowTestSupport.h"
#include "viewer/gui/qixvGuiWindow.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>

namespace {

using qixvgltest::SaveInPngDir;

constexpr int kGuiWindowWidth = 800, kGuiWindowHeight = 600;
const char* const kGuiWindowSection = "windows\\windowframe";

class FrameWindow final : public qixvGuiWindow {
 public:
  FrameWindow(qixSettingsManager& settings, qixLanguageManager& languages)
      : qixvGuiWindow(nullptr, settings, languages, true)
  {
  }
  qixString GetName() const override { return "windowframe"; }
  void ProcessEvent(Rocket::Core::Event& event) override { qixvGuiWindow::ProcessEvent(event); }
};

class GuiWindowGLTest : public qixvgltest::GuiGLTest, public ::testing::WithParamInterface<float> {
 protected:
  void SetUp() override
  {
    OpenGui(kGuiWindowWidth, kGuiWindowHeight, "windows", &settings, GetParam());
  }

  void TearDown() override
  {
    window.reset();
    CloseGui();
  }

  // Draws the context as the view does and reads the frame back.
  std::unique_ptr<qixRawBufferImage> Draw()
  {
    device->BeginFrame();
    device->Clear(qixColor(0));
    device->SetDrawMode(qixvDrawDiffuse, 0xFFFFFFFFu);
    device->SetMatrix(0, qixvMatrix::PixelProjection(static_cast<float>(kGuiWindowWidth), static_cast<float>(kGuiWindowHeight)));
    device->SetMatrix(2, qixvMatrix());
    context->Update();
    context->Render();
    device->EndFrame();
    return device->ReadBack({0, 0, kGuiWindowWidth, kGuiWindowHeight});
  }

  static std::array<int, 3> Pixel(qixRawBufferImage& frame, float x, float y)
  {
    const std::uint8_t* p = frame.GetPixelAddress({static_cast<int>(x), static_cast<int>(y)}, false);
    return {p[0], p[1], p[2]};
  }

  // The frame of a window whose border box is left, top, width, height in
  // pixels: the accent strip, the title bar and the body inside, the
  // cleared view around it.
  void ExpectFrame(qixRawBufferImage& frame, float left, float top, float width, float height, float scale)
  {
    auto near = [](std::array<int, 3> actual, std::array<int, 3> expected) {
      for (int c = 0; c < 3; ++c)
        if (std::abs(actual[c] - expected[c]) > 3) return false;
      return true;
    };
    const std::array<int, 3> black{0, 0, 0}, accent{0x3a, 0x6f, 0xd0}, bar{0x2b, 0x34, 0x40}, body{0xf0, 0xf0, 0xf0};
    EXPECT_TRUE(near(Pixel(frame, left + width / 2, top + 1 * scale), accent)) << "strip";
    EXPECT_TRUE(near(Pixel(frame, left + width * 0.6f, top + 5 * scale), bar)) << "title bar";
    EXPECT_TRUE(near(Pixel(frame, left + width / 2, top + height - 10 * scale), body)) << "body";
    EXPECT_TRUE(near(Pixel(frame, left + 2, top + height / 2), body)) << "left edge";
    EXPECT_TRUE(near(Pixel(frame, left - 2, top + height / 2), black)) << "left of it";
    EXPECT_TRUE(near(Pixel(frame, left + width + 1, top + height / 2), black)) << "right of it";
    EXPECT_TRUE(near(Pixel(frame, left + width / 2, top + height + 1), black)) << "below it";
    EXPECT_TRUE(near(Pixel(frame, left + width / 2, top - 2), black)) << "above it";
  }

  // How many rows of the hairline colour close the panel title's border
  // box, down the middle of the title.
  static int HairlineRows(qixRawBufferImage& frame, Rocket::Core::Element* title)
  {
    const std::array<int, 4> box = qixvgltest::Box(title);
    const std::array<int, 3> hairline{0xb8, 0xbf, 0xcc};
    const float x = (box[0] + box[2]) / 2.0f;
    int rows = 0;
    for (int y = box[3] - 1; y > box[1]; --y) {
      const std::array<int, 3> p = Pixel(frame, x, static_cast<float>(y));
      bool near = true;
      for (int c = 0; c < 3; ++c) near = near && std::abs(p[c] - hairline[c]) <= 3;
      if (!near) break;
      ++rows;
    }
    return rows;
  }

  qixvguitest::MemorySettings settings;
  std::unique_ptr<FrameWindow> window;
};

TEST_P(GuiWindowGLTest, TheWindowAppearsWhereItWasStoredAndADragStoresItsNewSize)
{
  const float scale = GetParam();
  settings.Put(kGuiWindowSection, "visible", true);
  settings.Put(kGuiWindowSection, "left", 40);
  settings.Put(kGuiWindowSection, "top", 30);
  settings.Put(kGuiWindowSection, "width", 200);
  settings.Put(kGuiWindowSection, "height", 150);
  window = std::make_unique<FrameWindow>(settings, languages);
  window->Load(context);
  ASSERT_TRUE(window->IsVisible());
  std::unique_ptr<qixRawBufferImage> frame = Draw();
  SaveInPngDir(*frame, "gui-window-" + std::to_string(static_cast<int>(scale)) + ".png");
  ExpectFrame(*frame, 40 * scale, 30 * scale, 200 * scale, 150 * scale, scale);
  // The hairline under the panel title is one pixel at both scales.
  ASSERT_EQ(window->GetPanels().size(), 1u);
  EXPECT_EQ(HairlineRows(*frame, qixvGui::FindDescendantById(window->GetPanels()[0], "cpaneltitle")), 1);

  // The corner handle is 8 dp square at the bottom right.
  const int x = static_cast<int>(240 * scale - 4 * scale), y = static_cast<int>(180 * scale - 4 * scale);
  context->ProcessMouseMove(x, y, 0);
  ASSERT_NE(context->GetHoverElement(), nullptr);
  EXPECT_EQ(context->GetHoverElement()->GetId(), "sizebr");
  context->ProcessMouseButtonDown(0, 0);
  context->ProcessMouseMove(x + 40, y + 30, 0);
  context->ProcessMouseMove(x + 60, y + 50, 0);
  context->ProcessMouseButtonUp(0, 0);
  EXPECT_EQ(window->GetDragHandle(), "sizebr");
  EXPECT_FLOAT_EQ(settings.Get(kGuiWindowSection, "width").GetFloat(), 200 + 60 / scale);
  EXPECT_FLOAT_EQ(settings.Get(kGuiWindowSection, "height").GetFloat(), 150 + 50 / scale);
  EXPECT_FLOAT_EQ(settings.Get(kGuiWindowSection, "left").GetFloat(), 40);
  EXPECT_FLOAT_EQ(settings.Get(kGuiWindowSection, "top").GetFloat(), 30);

  frame = Draw();
  SaveInPngDir(*frame, "gui-window-" + std::to_string(static_cast<int>(scale)) + "-sized.png");
  ExpectFrame(*frame, 40 * scale, 30 * scale, 200 * scale + 60, 150 * scale + 50, scale);
}

INSTANTIATE_TEST_SUITE_P(Scales, GuiWindowGLTest, ::testing::Values(1.0f, 2.0f));

}  // namespace
