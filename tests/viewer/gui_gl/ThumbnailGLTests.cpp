// Slide thumbnails on the OpenGL device: a render interface made while the
// program's factory is installed gets a thumbnail loader, and an element
// whose decorator names a "thumbnail://" source draws the fallback picture
// until the loader has finished, then the slide's thumbnail. Skips without
// a display with OpenGL 3.3 or without the sample slide.
#include "image/qixRawBufferImage.h"
#include "rocket/Core.h"
#include "rocket/gl/SdlGlWindow.h"
#include "tests/common/TestData.h"
#include "tests/viewer/gui/ThumbnailOracle.h"
#include "viewer/gui/qixvRocketRenderInterface.h"
#include "viewer/browser/qixvThumbnailLoader.h"
#include "viewer/render/qixvGLRoot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

// Larger than the 256 x 256 pixels read back, so the whole thumbnail element fits in the window.
constexpr int kThumbnailWidth = 320, kThumbnailHeight = 300;

class ThumbnailGLTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    Rocket::Core::String error;
    if (!window.Open("viewer_thumbnail_gl_tests", kThumbnailWidth, kThumbnailHeight, true, &error))
      GTEST_SKIP() << "no display with OpenGL 3.3: " << error;
    // Needs the window's OpenGL context to be current, so it follows the successful Open.
    root = std::make_unique<qixvGLRoot>();
    device = root->CreateRenderDevice({window.GetWindow(), SDL_GL_GetCurrentContext()});
    // The loaders' cache goes to a folder of the test's own.
    const char* home = std::getenv("XDG_DATA_HOME");
    // Copied at once, because setenv may invalidate the pointer from getenv. The flag keeps an
    // unset variable apart from an empty one.
    savedHome = home ? home : "";
    hadHome = home != nullptr;
    ::setenv("XDG_DATA_HOME", qixtest::TempDir("thumbnailgl").c_str(), 1);
    // Rocket needs its system interface before Initialise.
    Rocket::Core::SetSystemInterface(&clock);
    ASSERT_TRUE(Rocket::Core::Initialise());
  }

  void TearDown() override
  {
    // The order matters: Rocket lets go of its resources through the render interface during
    // Shutdown, the interface works on the device, and the device came from the root. Each is
    // therefore released before what it depends on.
    if (context != nullptr) context->RemoveReference();
    Rocket::Core::Shutdown();
    renderInterface.reset();
    // Clears the process-wide factory, so that render interfaces made by later tests do not get
    // this loader.
    qixvRocketRenderInterface::SetThumbnailFactory({});
    device.reset();
    root.reset();
    hadHome ? ::setenv("XDG_DATA_HOME", savedHome.c_str(), 1) : ::unsetenv("XDG_DATA_HOME");
  }

  // One frame as the view draws it (finished thumbnails uploaded first);
  // the read-back of the top-left 256 x 256 pixels.
  std::unique_ptr<qixRawBufferImage> Frame()
  {
    // Uploading happens here, on the thread that owns the OpenGL context. It comes before
    // rendering, so a thumbnail that finishes while a frame is drawn is picked up by the next one.
    renderInterface->GetThumbnailSource()->UploadFinished();
    device->BeginFrame();
    device->Clear(qixColor(0));
    device->SetDrawMode(qixvDrawDiffuse, 0xFFFFFFFFu);
    const qixvRect viewport = device->GetViewport();
    device->SetMatrix(0, qixvMatrix::PixelProjection(static_cast<float>(viewport.Width()),
                                                     static_cast<float>(viewport.Height())));
    device->SetMatrix(2, qixvMatrix());
    context->Update();
    context->Render();
    device->EndFrame();
    // Exactly the area of the test's element, which stands at the origin with no margin.
    return device->ReadBack({0, 0, 256, 256});
  }

  // Declared first and so destroyed last: the OpenGL context outlives everything made on it.
  Rocket::GL::SdlGlWindow window;
  std::unique_ptr<qixvGLRoot> root;
  std::unique_ptr<qixvRenderDevice> device;
  // Time stands still for Rocket, so no drawing depends on how long the loading took.
  class FixedClock final : public Rocket::Core::SystemInterface {
   public:
    float GetElapsedTime() override { return 0; }
  } clock;
  std::unique_ptr<qixvRocketRenderInterface> renderInterface;
  Rocket::Core::Context* context = nullptr;
  std::string savedHome;
  bool hadHome = false;
};

TEST_F(ThumbnailGLTest, ADecoratorNamingAThumbnailDrawsTheSlide)
{
  QIX_REQUIRE_TESTDATA("svs/CMU-1-Small-Region.svs");
  // Must precede the construction below, as the interface gets its loader from the factory
  // installed at that time.
  qixvRocketRenderInterface::SetThumbnailFactory(qixvThumbnailLoader::Factory());
  renderInterface = std::make_unique<qixvRocketRenderInterface>(*device, nullptr);
  // The cast gives null both for a missing source and for one of another type. The pointer is only
  // borrowed from the interface.
  auto* loader = dynamic_cast<qixvThumbnailLoader*>(renderInterface->GetThumbnailSource());
  ASSERT_NE(loader, nullptr);

  context = Rocket::Core::CreateContext("thumbnails", Rocket::Core::Vector2i(kThumbnailWidth, kThumbnailHeight), renderInterface.get());
  ASSERT_NE(context, nullptr);
  // The same key names the image in the style sheet and asks the loader for its state and texture,
  // so the two uses must match exactly.
  const qixString key = FormatString("d2256000?%s", testdata_path.c_str());
  Rocket::Core::ElementDocument* document = context->LoadDocumentFromMemory(
      "<rml><head><style>body { margin: 0; } div { display: block; width: 256px; height: 256px; "
      "thumb-decorator: image; thumb-image: thumbnail://" +
      key + "; }</style></head><body><div/></body></rml>");
  ASSERT_NE(document, nullptr);
  document->Show(Rocket::Core::ElementDocument::NONE);
  // The context keeps its own reference to the loaded document, so only the caller's is dropped.
  document->RemoveReference();

  // Drawn before the wait, to have the fallback picture to compare with.
  const std::unique_ptr<qixRawBufferImage> fallback = Frame();
  // The loader works in the background while this thread sleeps. The deadline makes a stuck load
  // fail the test instead of hanging it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!loader->IsIdle() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(loader->IsIdle());
  // Idle means only that no work is left; a failed load ends there too.
  ASSERT_FALSE(loader->IsFailed(key));
  // This Frame uploads the finished thumbnail before drawing, so the texture is asked for only
  // afterwards.
  const std::unique_ptr<qixRawBufferImage> drawn = Frame();
  ASSERT_NE(loader->GetTexture(key), nullptr);

  // The slide is 2220 x 2967: its 192 x 256 picture is centred across the
  // texture.
  const qixSize picture{192, 256};
  // (256 - 192) / 2 = 32, so the picture covers columns 32 to 223.
  const int left = (256 - picture.width) / 2;
  const auto pixelOf = [](qixRawBufferImage& frame, int x, int y) {
    const std::uint8_t* p = frame.GetPixelAddress({x, y}, false);
    return std::array<int, 3>{p[0], p[1], p[2]};
  };
  // Counts differing pixels; more than 32768 of 65536 must change. The picture alone covers 192 x
  // 256 = 49152, so the bands beside it need not differ.
  long changed = 0;
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x)
      changed += pixelOf(*drawn, x, y) != pixelOf(*fallback, x, y);
  EXPECT_GT(changed, 256L * 256 / 2) << "the thumbnail replaces the fallback picture";

  // Made at the picture's size without the side bands, which is why the comparison below shifts x
  // by left. An empty result skips the rest.
  const auto reference = qixthumbnailtest::Oracle(testdata_path, 'd', picture, qixtest::TempDir("thumbnailoracle"));
  if (reference.empty())
    GTEST_SKIP() << "the reference readers (python3-openslide, PIL) are not installed";
  // The limit is on the mean difference, so single pixels may differ by more than 3.
  EXPECT_LE(qixthumbnailtest::MeanDifference(
                picture, [&](int x, int y) { return pixelOf(*drawn, left + x, y); }, reference),
            3.0);
}

}  // namespace
