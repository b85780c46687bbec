// The OpenGL render interface: a fixture document (text in two scripts,
// form controls, a scrolled box, an image) drawn off screen and compared
// with the stored screenshot; scissoring, blending and the release of every
// texture and geometry checked by pixel and by count. Set
// ROCKET_WRITE_FIXTURES=1 to store the screenshot again (look at it first).
#include "rocket/Controls.h"
#include "rocket/Core.h"
#include "rocket/gl/OffscreenTarget.h"
#include "rocket/gl/RenderInterfaceGL.h"
#include "rocket/gl/SdlGlWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace {

using namespace Rocket;
using Core::String;

constexpr int kWidth = 640, kHeight = 480;

// Time stands still at 0, so nothing that depends on elapsed time can make two drawings differ.
class FixedClock final : public Core::SystemInterface {
 public:
  float GetElapsedTime() override { return 0; }
  bool LogMessage(Core::Log::Type, const String& message) override
  {
    log.push_back(message);
    return true;
  }
  std::vector<String> log;
};

// Things are built up in the order window, renderer, core, controls, context, and taken down the
// other way round. The renderer needs the window's OpenGL context, and the core needs the renderer
// until its textures and geometry are released.
class RenderGLTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    String error;
    // TearDown still runs after a skip or a failed assertion here, which is why it checks the
    // context and the renderer for null.
    if (!window.Open("rocket_gl_tests", kWidth, kHeight, true, &error))
      GTEST_SKIP() << "no display with OpenGL 3.3: " << error;
    render = std::make_unique<GL::RenderInterfaceGL>();
    ASSERT_TRUE(render->Initialise(ROCKET_GL_SHADERS, &error)) << error;
    // The interface is set before the core starts, so the fixed clock and the log are in place
    // from its first call.
    Core::SetSystemInterface(&system);
    ASSERT_TRUE(Core::Initialise());
    ASSERT_TRUE(Controls::Initialise());
    context = Core::CreateContext("gl", Core::Vector2i(kWidth, kHeight), render.get());
    ASSERT_NE(context, nullptr);
  }

  void TearDown() override
  {
    if (context != nullptr) context->RemoveReference();
    context = nullptr;
    // A renderer exists only if the window opened. Shutdown comes before the reset because the
    // core hands its textures and geometry back through the renderer, and the window closes last
    // because the renderer's own clean-up needs OpenGL.
    if (render != nullptr) {
      Core::Shutdown();
      render.reset();
    }
    window.Close();
  }

  static bool LoadFixtureFonts()
  {
    const Core::SystemFontFile latin = Core::FontDatabase::FindSystemFont("DejaVu Sans", "en");
    const Core::SystemFontFile japanese = Core::FontDatabase::FindSystemFont("Noto Sans CJK JP", "ja");
    // The lookup can answer with another family than the one asked for. Such a substitute is
    // refused, since its glyphs would not match the stored screenshot.
    if (latin.family != "DejaVu Sans" || japanese.family != "Noto Sans CJK JP") return false;
    return Core::FontDatabase::LoadFontFace(latin.path, "Latin", latin.face_index) &&
           Core::FontDatabase::LoadFontFace(japanese.path, "Japanese", japanese.face_index);
  }

  Core::ElementDocument* ShowDocument(const String& path_or_rml, bool from_file)
  {
    Core::ElementDocument* document = from_file ? context->LoadDocument(path_or_rml)
                                                : context->LoadDocumentFromMemory(path_or_rml);
    if (document == nullptr) return nullptr;
    document->Show(Core::ElementDocument::NONE);
    // The reference from loading is given up at once and the context keeps the document alive. The
    // returned pointer is therefore borrowed: callers must not release it, nor use it after the
    // context is gone.
    document->RemoveReference();
    return document;
  }

  // Updates the context and draws it into an off-screen target.
  GL::Image Draw()
  {
    // The update brings the layout up to date before anything is drawn. The target must be bound
    // before the frame starts, and the pixels read while it is still bound and alive, as it is
    // destroyed on return.
    context->Update();
    GL::OffscreenTarget target;
    String error;
    // An ASSERT returns without a value, which a function that returns an image cannot do, so this
    // is an EXPECT.
    EXPECT_TRUE(target.Create(kWidth, kHeight, &error)) << error;
    target.Bind();
    render->BeginFrame(kWidth, kHeight);
    // Opaque black is what a pixel shows where the document draws nothing.
    render->Clear(0, 0, 0, 1);
    context->Render();
    render->EndFrame();
    GL::Image image = target.ReadPixels();
    target.Unbind();
    return image;
  }

  static std::array<int, 4> Pixel(const GL::Image& image, int x, int y)
  {
    // Four bytes a pixel, row after row from the top: at width 640 the pixel (99, 99) starts at
    // byte (99 * 640 + 99) * 4 = 253836. The caller must keep x and y inside the image.
    const std::uint8_t* p = image.rgba.data() + (static_cast<size_t>(y) * image.width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
  }

  // Members are destroyed from the last to the first, so the window also outlives the renderer if
  // TearDown has not released it.
  GL::SdlGlWindow window;
  FixedClock system;
  std::unique_ptr<GL::RenderInterfaceGL> render;
  Core::Context* context = nullptr;
};

TEST_F(RenderGLTest, TheFixtureDocumentMatchesItsScreenshot)
{
  if (!LoadFixtureFonts()) GTEST_SKIP() << "DejaVu Sans and Noto Sans CJK JP are not installed";
  Core::ElementDocument* document = ShowDocument(ROCKET_FIXTURES_DIR "/gl/screen.rml", true);
  ASSERT_NE(document, nullptr);
  // This update lays the document out before the selection and the scroll offset are set. Draw
  // updates again, so both show in the picture.
  context->Update();
  // A selection in the text field, and the box scrolled part of the way.
  auto* name = dynamic_cast<Controls::ElementFormControlInput*>(document->GetElementById("name"));
  ASSERT_NE(name, nullptr);
  // The cast is not checked at run time: the element "name" in the fixture document has to stay a
  // text field.
  static_cast<Controls::InputTypeText*>(name->GetInputType())->GetWidget()->Select(9, 13);
  document->GetElementById("scrolled")->SetScrollTop(30);
  const GL::Image actual = Draw();

  const String reference_path = ROCKET_FIXTURES_DIR "/gl/screen.png";
  // Storing the screenshot ends in a skip, so such a run is not mistaken for a comparison that
  // passed.
  if (std::getenv("ROCKET_WRITE_FIXTURES") != nullptr) {
    ASSERT_TRUE(GL::WritePng(reference_path, actual));
    GTEST_SKIP() << "wrote " << reference_path;
  }
  GL::Image reference;
  String error;
  ASSERT_TRUE(GL::ReadImageFile(reference_path, reference, &error)) << error;
  // The loop below uses one offset for both images, so equal sizes must be certain before it
  // starts.
  ASSERT_EQ(actual.width, reference.width);
  ASSERT_EQ(actual.height, reference.height);
  // Rasterisers may differ in the odd edge pixel, never in what is drawn.
  long different = 0;
  double total = 0;
  // A pixel counts once, by its worst colour channel, while every channel adds to the total; alpha
  // is left out. Differences of 10, 40 and 5 add 55 to the total and make one differing pixel,
  // since 40 is above 32.
  for (size_t i = 0; i < actual.rgba.size(); i += 4) {
    int worst = 0;
    for (size_t c = 0; c < 3; ++c) {
      const int d = std::abs(static_cast<int>(actual.rgba[i + c]) - static_cast<int>(reference.rgba[i + c]));
      worst = std::max(worst, d);
      total += d;
    }
    if (worst > 32) ++different;
  }
  // The mean is taken over colour channels, not pixels: 640 x 480 pixels have 921600 of them.
  const double mean = total / static_cast<double>(actual.rgba.size() / 4 * 3);
  const long pixels = static_cast<long>(actual.rgba.size() / 4);
  // At this size up to 307 pixels may differ strongly. The mean catches the opposite case, a
  // slight change over the whole picture that stays within 32 at each pixel.
  if (different > pixels / 1000 || mean > 0.5) {
    const std::filesystem::path out = std::filesystem::path(::testing::TempDir()) / "rocket_gl_screen.png";
    GL::WritePng(out.string(), actual);
    ADD_FAILURE() << different << " pixels differ (mean difference " << mean << "); drawn: " << out;
  }
}

TEST_F(RenderGLTest, BoxesClipTheirContentAndBlendWithWhatIsBelow)
{
  // The box covers 100 to 149 in both directions, while its child is 200 x 300. Without clipping
  // the child would reach x = 299 and y = 399, so the samples at (200, 120) and (120, 200) would
  // come out red.
  ASSERT_NE(ShowDocument(
                "<rml><head><style>"
                "body { display: block; width: 640px; height: 480px; background-color: #ffffff; }"
                "#box { display: block; position: absolute; left: 100px; top: 100px; width: 50px;"
                "       height: 50px; overflow: hidden; background-color: #0000ff; }"
                "#tall { display: block; width: 200px; height: 300px; background-color: #ff0000; }"
                "#glass { display: block; position: absolute; left: 300px; top: 300px; width: 20px;"
                "         height: 20px; background-color: rgba(0, 0, 0, 128); }"
                "</style></head><body><div id='box'><div id='tall'/></div><div id='glass'/></body></rml>",
                false),
            nullptr);
  const GL::Image image = Draw();
  EXPECT_EQ(Pixel(image, 120, 120), (std::array<int, 4>{255, 0, 0, 255}));   // inside the box
  EXPECT_EQ(Pixel(image, 200, 120), (std::array<int, 4>{255, 255, 255, 255}));  // beside it: clipped
  EXPECT_EQ(Pixel(image, 120, 200), (std::array<int, 4>{255, 255, 255, 255}));  // below it
  // One pixel outside the top left corner, this sample catches a box or clip area that starts too
  // early.
  EXPECT_EQ(Pixel(image, 99, 99), (std::array<int, 4>{255, 255, 255, 255}));
  // Half-transparent black over white.
  const std::array<int, 4> glass = Pixel(image, 310, 310);
  // Alpha 128 of 255 lets 127 of the white through. The margin allows for rounding in the blend.
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(glass[c], 127, 2);
}

TEST_F(RenderGLTest, ImagesDrawWithTheirAlphaAndEverythingIsReleased)
{
  ASSERT_NE(ShowDocument(
                "<rml><head><style>"
                "body { display: block; width: 640px; height: 480px; background-color: #000000; }"
                "img { position: absolute; left: 10px; top: 20px; }"
                "</style></head><body><img src='" ROCKET_FIXTURES_DIR "/gl/image.tga'/></body></rml>",
                false),
            nullptr);
  const GL::Image image = Draw();
  // The image is 64 x 48: red grows to the right, green downwards, blue
  // 160, opaque inside a circle of radius 20 about its middle.
  const std::array<int, 4> centre = Pixel(image, 10 + 32, 20 + 24);
  // The values fit ramps from 0 to 255 over the image: column 32 of 0 to 63 gives about 129.5, and
  // row 24 of 0 to 47 about 130.2.
  EXPECT_NEAR(centre[0], 129, 3);
  EXPECT_NEAR(centre[1], 130, 3);
  EXPECT_NEAR(centre[2], 160, 3);
  // This point is about 38 pixels from the middle, well outside the circle, so the black body
  // shows through and the alpha of the target stays 255.
  EXPECT_EQ(Pixel(image, 10 + 1, 20 + 1), (std::array<int, 4>{0, 0, 0, 255}));  // transparent corner
  // The counts must be above zero while the document lives, or the zeros after shutdown would
  // prove nothing.
  EXPECT_GT(render->GetLiveTextures(), 0);
  EXPECT_GT(render->GetLiveGeometries(), 0);
  context->RemoveReference();
  // Clearing the pointer keeps TearDown from releasing the context a second time.
  context = nullptr;
  Core::Shutdown();
  EXPECT_EQ(render->GetLiveTextures(), 0);
  EXPECT_EQ(render->GetLiveGeometries(), 0);
  // TearDown shuts the core down whenever the renderer exists, so the core is started again here,
  // with its system interface set first as in SetUp.
  Core::SetSystemInterface(&system);
  ASSERT_TRUE(Core::Initialise());  // for TearDown's shutdown
}

}  // namespace
