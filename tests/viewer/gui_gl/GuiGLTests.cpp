// The GUI drawn through its render interface on the OpenGL device: the
// engine's fixture document (text in two scripts, form controls, a scrolled
// box, a TGA picture with alpha, a gradient) against the engine's stored
// screenshot, and the CPU device's drawing of the same document against the
// OpenGL read-back. Skips without a display with OpenGL 3.3 or without the
// fonts the screenshot was made with (DejaVu Sans, Noto Sans CJK JP).
// Set QIXV_GUI_PNG_DIR to a folder to get both drawings as PNG files.
#include "foundation/qixColor.h"
#include "foundation/qixSystemFonts.h"
#include "image/qixRawBufferImage.h"
#include "rocket/Controls.h"
#include "rocket/Core.h"
#include "rocket/gl/ImageFile.h"
#include "tests/viewer/support/GLPictureSupport.h"
#include "tests/viewer/support/GuiGLTestSupport.h"
#include "viewer/gui/qixvRocketRenderInterface.h"
#include "viewer/render/qixvSoftwareRenderDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

using Rocket::Core::String;

constexpr int kGuiWidth = 640, kGuiHeight = 480;
const char* const kFixtures = QIX_TEST_SOURCE_DIR "/tests/rocket/fixtures/gl";

using qixvgltest::Picture;
using qixvgltest::SaveInPngDir;

// Whether the pixel lies at an edge of what is drawn (a glyph's outline, a
// border): some neighbour differs from it strongly.
bool AtEdge(const Picture& p, int x, int y)
{
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) {
      const int nx = x + dx, ny = y + dy;
      if (nx < 0 || ny < 0 || nx >= p.width || ny >= p.height) continue;
      for (int c = 0; c < 3; ++c)
        if (std::abs(p.At(nx, ny, c) - p.At(x, y, c)) > 24) return true;
    }
  return false;
}

// The window and the device of the shared fixture; each test starts the
// GUI its own way, in contexts of its own.
class GuiGLTest : public qixvgltest::GuiGLTest {
 protected:
  void SetUp() override { OpenDevice(kGuiWidth, kGuiHeight); }

  void TearDown() override
  {
    for (Rocket::Core::Context* made : contexts) system.DestroyContext(made);
    if (engineContext != nullptr) engineContext->RemoveReference();
    CloseGui(false);
    renderInterface.reset();
    cpu.reset();
    device.reset();
    root.reset();
  }

  // The fonts of the stored screenshot are the ones the system found.
  static bool FixtureFonts()
  {
    const Rocket::Core::SystemFontFile latin = Rocket::Core::FontDatabase::FindSystemFont("DejaVu Sans", "en");
    const Rocket::Core::SystemFontFile japanese =
        Rocket::Core::FontDatabase::FindSystemFont("Noto Sans CJK JP", "ja");
    const qixSystemFont ourLatin = GetSystemFont(0);
    const qixSystemFont ourJapanese = GetSystemFont(2);
    return latin.family == "DejaVu Sans" && japanese.family == "Noto Sans CJK JP" &&
           qixString(ourLatin.file) == latin.path && qixString(ourJapanese.file) == japanese.path &&
           ourJapanese.faceIndex == japanese.face_index;
  }

  // The fixture document in a new context of the device, with a selection
  // in its text field and its box scrolled part of the way, as the stored
  // screenshot shows it.
  Rocket::Core::Context* ShowFixture(qixvRenderDevice& target, const char* name)
  {
    Rocket::Core::Context* context = system.CreateContext(target, nullptr, nullptr, name);
    if (context == nullptr) return nullptr;
    contexts.push_back(context);
    return ShowFixtureIn(context) ? context : nullptr;
  }

  static bool ShowFixtureIn(Rocket::Core::Context* context)
  {
    Rocket::Core::ElementDocument* document = context->LoadDocument(std::string(kFixtures) + "/screen.rml");
    if (document == nullptr) return false;
    document->Show(Rocket::Core::ElementDocument::NONE);
    document->RemoveReference();
    context->Update();
    auto* input = dynamic_cast<Rocket::Controls::ElementFormControlInput*>(document->GetElementById("name"));
    if (input == nullptr) return false;
    static_cast<Rocket::Controls::InputTypeText*>(input->GetInputType())->GetWidget()->Select(9, 13);
    document->GetElementById("scrolled")->SetScrollTop(30);
    return true;
  }

  // Draws the context as the view does and reads the frame back.
  static Picture Draw(qixvRenderDevice& target, Rocket::Core::Context* context)
  {
    target.BeginFrame();
    target.Clear(qixColor(0));
    target.SetDrawMode(qixvDrawDiffuse, 0xFFFFFFFFu);
    const qixvRect viewport = target.GetViewport();
    target.SetMatrix(0, qixvMatrix::PixelProjection(static_cast<float>(viewport.Width()),
                                                    static_cast<float>(viewport.Height())));
    target.SetMatrix(2, qixvMatrix());
    context->Update();
    context->Render();
    target.EndFrame();
    std::unique_ptr<qixRawBufferImage> frame = target.ReadBack({0, 0, kGuiWidth, kGuiHeight});
    return qixvgltest::PictureOf(*frame);
  }

  std::unique_ptr<qixvSoftwareRenderDevice> cpu;
  std::vector<Rocket::Core::Context*> contexts;
  // The engine set up as for its own screenshot: two faces, no translation.
  class FixedClock final : public Rocket::Core::SystemInterface {
   public:
    float GetElapsedTime() override { return 0; }
  } clock;
  std::unique_ptr<qixvRocketRenderInterface> renderInterface;
  Rocket::Core::Context* engineContext = nullptr;
};

TEST_F(GuiGLTest, TheFixtureDocumentMatchesTheEnginesScreenshot)
{
  // As the engine's own test draws it: the faces "Latin" and "Japanese"
  // only and no translation, through this render interface.
  const Rocket::Core::SystemFontFile latin = Rocket::Core::FontDatabase::FindSystemFont("DejaVu Sans", "en");
  const Rocket::Core::SystemFontFile japanese = Rocket::Core::FontDatabase::FindSystemFont("Noto Sans CJK JP", "ja");
  if (latin.family != "DejaVu Sans" || japanese.family != "Noto Sans CJK JP")
    GTEST_SKIP() << "DejaVu Sans and Noto Sans CJK JP are not installed";
  Rocket::Core::SetSystemInterface(&clock);
  ASSERT_TRUE(Rocket::Core::Initialise());
  ASSERT_TRUE(Rocket::Controls::Initialise());
  ASSERT_TRUE(Rocket::Core::FontDatabase::LoadFontFace(latin.path, "Latin", latin.face_index));
  ASSERT_TRUE(Rocket::Core::FontDatabase::LoadFontFace(japanese.path, "Japanese", japanese.face_index));
  renderInterface = std::make_unique<qixvRocketRenderInterface>(*device, nullptr);
  engineContext = Rocket::Core::CreateContext("gl", Rocket::Core::Vector2i(kGuiWidth, kGuiHeight), renderInterface.get());
  ASSERT_NE(engineContext, nullptr);
  ASSERT_TRUE(ShowFixtureIn(engineContext));
  const Picture actual = Draw(*device, engineContext);
  SaveInPngDir(actual, "gui-gl-engine.png");

  Rocket::GL::Image reference;
  String error;
  ASSERT_TRUE(Rocket::GL::ReadImageFile(std::string(kFixtures) + "/screen.png", reference, &error)) << error;
  ASSERT_EQ(reference.width, actual.width);
  ASSERT_EQ(reference.height, actual.height);
  // The engine's tolerance: rasterisers may differ in the odd edge pixel,
  // never in what is drawn.
  long different = 0;
  double total = 0;
  for (int y = 0; y < actual.height; ++y)
    for (int x = 0; x < actual.width; ++x) {
      int worst = 0;
      for (int c = 0; c < 3; ++c) {
        const int d =
            std::abs(actual.At(x, y, c) - reference.rgba[(static_cast<size_t>(y) * reference.width + x) * 4 + c]);
        worst = std::max(worst, d);
        total += d;
      }
      if (worst > 32) ++different;
    }
  const long pixels = static_cast<long>(actual.width) * actual.height;
  EXPECT_LE(different, pixels / 1000);
  EXPECT_LE(total / static_cast<double>(pixels * 3), 0.5);
}

TEST_F(GuiGLTest, TheCpuDeviceDrawsTheGuiAsTheOpenGLDeviceDoes)
{
  // The viewer's own set-up: its script faces and its translation.
  if (!FixtureFonts()) GTEST_SKIP() << "the system fonts are not DejaVu Sans and Noto Sans CJK JP";
  ASSERT_TRUE(SetUiScripts(&system, 1.0f));
  ASSERT_EQ(device->GetSize(), (qixvSize{kGuiWidth, kGuiHeight}));
  Rocket::Core::Context* gl = ShowFixture(*device, "gl");
  ASSERT_NE(gl, nullptr);
  const Picture actual = Draw(*device, gl);
  SaveInPngDir(actual, "gui-gl.png");
  const long pixels = static_cast<long>(actual.width) * actual.height;

  // Within one step, away from edges.
  cpu = std::make_unique<qixvSoftwareRenderDevice>(qixvSize{kGuiWidth, kGuiHeight});
  Rocket::Core::Context* software = ShowFixture(*cpu, "cpu");
  ASSERT_NE(software, nullptr);
  const Picture expected = Draw(*cpu, software);
  SaveInPngDir(expected, "gui-cpu.png");
  long inner = 0, offEdge = 0;
  for (int y = 0; y < actual.height; ++y)
    for (int x = 0; x < actual.width; ++x) {
      if (AtEdge(actual, x, y) || AtEdge(expected, x, y)) continue;
      ++inner;
      for (int c = 0; c < 3; ++c)
        if (std::abs(actual.At(x, y, c) - expected.At(x, y, c)) > 1) {
          ++offEdge;
          break;
        }
    }
  EXPECT_GT(inner, pixels / 2);
  EXPECT_EQ(offEdge, 0) << "pixels away from edges that differ by more than 1";
}

}  // namespace
