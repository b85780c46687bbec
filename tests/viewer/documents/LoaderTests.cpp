#include "viewer/documents/qixvLoaderDocument.h"

#include "ImageDocumentTestSupport.h"
#include "PaneTestSupport.h"
#include "tests/common/TestData.h"
#include "files/qixUrl.h"
#include "foundation/qixThread.h"
#include "image/qixCaseViewImage.h"
#include "image/qixImage.h"
#include "image/qixRawBufferImage.h"
#include "viewer/documents/qixvImageDocument.h"
#include "viewer/documents/qixvLogos.h"
#include "viewer/render/qixvTextureCache.h"
#include "viewer/render/qixvTileLoader.h"
#include "viewer/render/qixvSoftwareRenderDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

namespace {

using panetest::TestDocument;

// A 24-bit BMP of w x h grey pixels.
void WriteBmp(const std::filesystem::path& path, int w, int h)
{
  const int row = (w * 3 + 3) / 4 * 4;
  const int size = 54 + row * h;
  std::vector<std::uint8_t> b(static_cast<std::size_t>(size), 0);
  auto put32 = [&](int at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[static_cast<std::size_t>(at + i)] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  b[0] = 'B';
  b[1] = 'M';
  put32(2, static_cast<std::uint32_t>(size));
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<std::uint32_t>(w));
  put32(22, static_cast<std::uint32_t>(h));
  b[26] = 1;
  b[28] = 24;
  put32(34, static_cast<std::uint32_t>(row * h));
  for (int i = 54; i < size; ++i) b[static_cast<std::size_t>(i)] = 128;
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), size);
}

// What the builder saw, from the loader thread.
struct Built {
  std::mutex lock;
  std::vector<std::string> classes;
  std::vector<std::size_t> subImages;
  int Count()
  {
    std::lock_guard<std::mutex> guard(lock);
    return static_cast<int>(classes.size());
  }
};

class LoaderTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    folder = std::filesystem::temp_directory_path() /
             ("qix-loader-" + std::to_string(::getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder);
    logos.Load(device);
    container = std::make_unique<panetest::RecordingContainer>(nullptr, services, resources, logos);
    resources.buildImageDocument = [this](std::unique_ptr<qixImage> image, qixvDocumentServices&,
                                          qixvRenderingResources&, qixvDocumentContainer& owner,
                                          const qixPixelFormat&) -> std::unique_ptr<qixvDocument> {
      std::lock_guard<std::mutex> guard(built.lock);
      built.classes.push_back(image->GetClassName());
      auto* caseView = dynamic_cast<qixCaseViewImage*>(image.get());
      built.subImages.push_back(caseView ? caseView->GetSubImages().size() : 0);
      return std::make_unique<TestDocument>(&owner, nullptr, "slide");
    };
  }
  void TearDown() override
  {
    container.reset();
    logos.Release();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }

  std::unique_ptr<qixvLoaderDocument> Open(const qixString& source, std::int32_t* status)
  {
    return std::make_unique<qixvLoaderDocument>(source, services, resources, *container, logos, status);
  }
  // Overlay frames until the thread has ended (at most 30 s).
  void Finish(qixvLoaderDocument& loader)
  {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (loader.IsThreadRunning() && std::chrono::steady_clock::now() < end) {
      loader.RenderOverlays(device, nullptr);
      SleepMs(2);
    }
    ASSERT_FALSE(loader.IsThreadRunning());
  }
  qixString Path(const char* name) const { return qixString((folder / name).string()); }

  panetest::ResourceScope resourceFolder;
  std::filesystem::path folder;
  panetest::RecordingDevice device{{160, 120}};
  panetest::TestServices services;
  qixvRenderingResources resources;
  qixvLogos logos;
  Built built;
  std::unique_ptr<panetest::RecordingContainer> container;
};

TEST_F(LoaderTest, TwoSourcesJoinedByABarOpenIntoOneCaseView)
{
  auto loader = Open("Mandelbrot|mandelbrot", nullptr);
  Finish(*loader);
  ASSERT_EQ(built.Count(), 1) << loader->GetError().text;
  EXPECT_EQ(built.classes[0], "qixCaseViewImage");
  EXPECT_EQ(built.subImages[0], 2u);
  EXPECT_TRUE(loader->GetError().text.empty());
}

TEST_F(LoaderTest, TwoSlidePathsJoinedByABarOpenIntoOneCaseView)
{
  QIX_REQUIRE_TESTDATA("svs/CMU-1-Small-Region.svs");
  const qixString path(testdata_path.string());
  auto loader = Open(path + "|" + path, nullptr);
  Finish(*loader);
  ASSERT_EQ(built.Count(), 1) << loader->GetError().text;
  EXPECT_EQ(built.subImages[0], 2u);
}

TEST_F(LoaderTest, APartThatThrowsFailsTheWholeList)
{
  auto loader = Open("Mandelbrot|" + Path("missing.svs"), nullptr);
  Finish(*loader);
  EXPECT_EQ(built.Count(), 0);
  EXPECT_FALSE(loader->GetError().text.empty());
}

// A slide without physical size cannot join a case: the message names it.
TEST_F(LoaderTest, ACaseRefusedForASlideWithoutPhysicalSizeNamesThatSlide)
{
  WriteBmp(folder / "no size.bmp", 8, 8);
  auto loader = Open("Mandelbrot|" + Path("no size.bmp"), nullptr);
  Finish(*loader);
  EXPECT_EQ(built.Count(), 0);
  const qixString text = loader->GetError().text;
  EXPECT_NE(text.find("physical size"), qixString::npos) << text;
  EXPECT_NE(text.find("no size.bmp"), qixString::npos) << text;
}

TEST_F(LoaderTest, BuiltInSlideOpensOnlyForANameThatIsNoFile)
{
  WriteBmp(folder / "mandelbrot.bmp", 8, 8);
  struct Case {
    qixString source;
    const char* expected;
  };
  const std::vector<Case> cases{{"Mandelbrot", "qixMandelbrotImage"},
                                {Path("MANDELBROT.svs"), "qixMandelbrotImage"},
                                {Path("mandelbrot.bmp"), ""}};
  for (std::size_t i = 0; i < cases.size(); ++i) {
    auto loader = Open(cases[i].source, nullptr);
    Finish(*loader);
    ASSERT_EQ(built.Count(), static_cast<int>(i + 1)) << cases[i].source << " " << loader->GetError().text;
    if (*cases[i].expected)
      EXPECT_EQ(built.classes[i], cases[i].expected);
    else
      EXPECT_NE(built.classes[i], "qixMandelbrotImage");
  }
}

// While the opened slide fades in, its tile loader uploads and loads under
// budgets; the fade's last frame lifts them, so that every tile that has
// come is shown when the slide takes the pane.
TEST_F(LoaderTest, TheFadingSlidesTilesGoUnderBudgetsThatTheLastFadeFrameLifts)
{
  qixvTextureCache cache(64);
  imagedoctest::DocumentServices documentServices;
  resources.buildImageDocument = [&](std::unique_ptr<qixImage> image, qixvDocumentServices&,
                                     qixvRenderingResources&, qixvDocumentContainer& owner,
                                     const qixPixelFormat& format) -> std::unique_ptr<qixvDocument> {
    return std::make_unique<qixvImageDocument>(std::move(image), documentServices, &cache, owner, format,
                                               std::make_shared<qixvImageDocumentParts>());
  };
  auto loader = Open("Mandelbrot", nullptr);
  Finish(*loader);
  ASSERT_TRUE(loader->HasFinishedDocument()) << loader->GetError().text;
  bool reset = false;
  for (int call = 1; call <= qixvLoaderDocument::kHandOverFrames; ++call) {
    SCOPED_TRACE(call);
    ASSERT_EQ(loader->GetReplacementDocument(reset), nullptr);
    loader->Render(device, nullptr);
    loader->RequestTiles(device);
    qixvTileLoader* tiles = nullptr;
    if (qixvDocument* shown = loader->GetFinishedDocument())
      if (auto* image = dynamic_cast<qixvImageDocument*>(shown)) tiles = &image->Frame().GetTileLoader(device);
    ASSERT_NE(tiles, nullptr);
    const bool fading = call < qixvLoaderDocument::kHandOverFrames;
    EXPECT_EQ(tiles->GetUploadBudget(), fading ? qixvLoaderDocument::kHandOverUploads : 0u);
    EXPECT_EQ(tiles->GetLoadBudget(), fading ? qixvLoaderDocument::HandOverLoads() : 0);
  }
  EXPECT_GE(qixvLoaderDocument::HandOverLoads(), 1);
  std::unique_ptr<qixvDocument> document = loader->GetReplacementDocument(reset);
  ASSERT_NE(document, nullptr);
  loader.reset();
  document.reset();
}

TEST_F(LoaderTest, HandOverComesInTheTwentyFirstCallWithTheStatus)
{
  std::int32_t status = 0;
  auto loader = Open("Mandelbrot", &status);
  Finish(*loader);
  ASSERT_TRUE(loader->HasFinishedDocument());
  EXPECT_FALSE(loader->IsPlaceholder());
  bool reset = true;
  for (int call = 1; call <= 20; ++call) {
    EXPECT_EQ(loader->GetReplacementDocument(reset), nullptr) << call;
    EXPECT_FALSE(reset);
    EXPECT_EQ(status, 0);
    device.Forget();
    loader->RenderOverlays(device, nullptr);  // the fading hand-over frames
    // The last one, at zero opacity, draws nothing over the slide.
    EXPECT_EQ(device.draws.empty(), call == 20) << call;
  }
  EXPECT_NEAR(loader->GetZoom(), 1.84f, 1e-4f);
  std::unique_ptr<qixvDocument> document = loader->GetReplacementDocument(reset);
  ASSERT_NE(document, nullptr);
  EXPECT_EQ(document->GetTitle(), "slide");
  EXPECT_EQ(status, 1);
  EXPECT_TRUE(loader->GetError().text.empty());
  loader.reset();
  EXPECT_EQ(status, 1);
}

TEST_F(LoaderTest, LoaderClosedWhileOpeningSetsTwoAndBuildsNothing)
{
  std::int32_t status = 0;
  auto loader = Open("Mandelbrot", &status);
  // No overlay frame: the pixel format stays unknown and the thread waits
  // with the opened image until it is stopped, then deletes it.
  SleepMs(50);
  loader.reset();
  EXPECT_EQ(status, 2);
  EXPECT_EQ(built.Count(), 0);
}

TEST_F(LoaderTest, CloneOpensTheSourceAgainWithoutAStatus)
{
  std::int32_t status = 0;
  auto loader = Open("Mandelbrot", &status);
  std::unique_ptr<qixvDocument> clone = loader->Clone(*container);
  auto* cloned = dynamic_cast<qixvLoaderDocument*>(clone.get());
  ASSERT_NE(cloned, nullptr);
  EXPECT_EQ(cloned->GetSource(), "Mandelbrot");
  Finish(*cloned);
  bool reset = false;
  std::unique_ptr<qixvDocument> document;
  for (int call = 0; call < 21; ++call) document = cloned->GetReplacementDocument(reset);
  EXPECT_NE(document, nullptr);
  clone.reset();
  EXPECT_EQ(status, 0);  // the first loader's script does not hear of the clone
  Finish(*loader);
  EXPECT_EQ(built.Count(), 2);
}

TEST_F(LoaderTest, FailuresBecomeErrorsWithStatusTwo)
{
  std::int32_t status = 0;
  auto loader = Open(Path("missing.svs"), &status);
  Finish(*loader);
  const qixvDocumentError error = loader->GetError();
  EXPECT_FALSE(error.text.empty());
  EXPECT_FALSE(error.warning);
  EXPECT_EQ(status, 2);
  EXPECT_TRUE(loader->IsPlaceholder());

  resources.buildImageDocument = nullptr;
  auto unbuilt = Open("Mandelbrot", nullptr);
  Finish(*unbuilt);
  EXPECT_NE(unbuilt->GetError().text.find("no builder"), qixString::npos);
}

TEST_F(LoaderTest, SpriteSitsBelowTheLogoInTallPanesAndCyclesItsCells)
{
  panetest::RecordingDevice tall({640, 640});
  std::int32_t status = 0;
  auto loader = Open(Path("missing.bmp"), &status);
  loader->RenderOverlays(tall, nullptr);
  EXPECT_EQ(loader->GetLastSprite().x, 320.0f);
  EXPECT_EQ(loader->GetLastSprite().y, 320.0f + 224.0f);
  EXPECT_EQ(loader->GetLastSprite().scale, 1.0f);
  const qixvSpritePlacement small = PlaceSprite(400, 639, 1.0f);
  EXPECT_EQ(small.y, 319.5f);
  EXPECT_FLOAT_EQ(small.scale, 400 * 0.8f / 512);
  // Cell k is drawn for frames 2k and 2k + 1; the cycle is 32 frames.
  // Each frame draws the empty document's logo (its quad, once for each
  // part of the pane it has pixels in), then the sprite cell.
  for (int frame = 1; frame < 34; ++frame) {
    tall.Forget();
    loader->RenderOverlays(tall, nullptr);
    ASSERT_GE(tall.draws.size(), 2u) << frame;
    EXPECT_EQ(tall.draws.back(), ((frame % 32) / 2) * 4) << frame;
    EXPECT_TRUE(std::all_of(tall.draws.begin(), tall.draws.end() - 1, [](std::int32_t first) { return first == 0; }))
        << frame;
  }
  EXPECT_EQ(loader->GetFrameCounter(), 34);
}

TEST(LoaderText, CantOpenCarriesTheSourceRedactedAndEscaped)
{
  EXPECT_EQ(CantOpenText("/slides/a.svs"), "[CantOpen|/slides/a.svs]");
  const qixString text = CantOpenText("/slides/x [1]|y.svs");
  EXPECT_EQ(text.find(']'), text.size() - 1);  // the token ends at its own "]"
  EXPECT_EQ(text.find('|'), qixString("[CantOpen").size());
  const qixString redacted = CantOpenText("qixs://alice:secret@host/slide?sessionid=abc&contextid=7");
  EXPECT_EQ(redacted.find("secret"), qixString::npos);
  EXPECT_EQ(redacted.find("abc"), qixString::npos);
  EXPECT_NE(redacted.find("contextid=7"), qixString::npos);
}

TEST(LoaderText, ParentUrlIsBuiltEncodedAndRefusesOddContextIds)
{
  qixString parent;
  ASSERT_TRUE(BuildParentUrl(qixString("qix://server:8080/serve/slide?contextid=7&auth=a%26b%20c"), parent));
  EXPECT_EQ(qixUrl(parent).GetHost(), "server");
  EXPECT_NE(parent.find("?objectid=7&auth=a%26b%20c"), qixString::npos) << parent;
  ASSERT_TRUE(BuildParentUrl(qixString("qix://server/serve/slide?contextid=7"), parent));
  EXPECT_NE(parent.find("?objectid=7"), qixString::npos);
  EXPECT_EQ(parent.find("auth"), qixString::npos);
  EXPECT_FALSE(BuildParentUrl(qixString("qix://server/s?contextid=7%26objectid%3D9"), parent));
  EXPECT_TRUE(parent.empty());
  EXPECT_FALSE(BuildParentUrl(qixString("qix://server/s?other=1"), parent));
}

}  // namespace

// The hand-over's background mesh against the background texture stretched
// over the back buffer (as the container draws it), both drawn by the CPU
// device: within about a level at every pixel of the pane, at window sizes
// from small to large, for a pane that is the whole window and one that is
// not.
TEST(LoaderBackground, TheMeshShowsTheStretchedPictureWithinALevel)
{
  panetest::ResourceScope resources;
  struct Case {
    qixvSize window;
    qixvRect pane;
  };
  for (const Case& c : std::vector<Case>{{{1280, 800}, {0, 0, 1280, 800}},
                                         {{1920, 1080}, {0, 40, 1920, 1080}},
                                         {{800, 600}, {0, 300, 800, 600}},
                                         {{400, 300}, {200, 0, 400, 300}}}) {
    SCOPED_TRACE(::testing::Message() << c.window.width << "x" << c.window.height);
    qixvSoftwareRenderDevice device(c.window);
    qixvLogos logos;
    qixvTexture* texture = logos.GetBackground(device);
    ASSERT_NE(texture, nullptr);
    ASSERT_NE(logos.GetBackgroundPixels(), nullptr);
    device.BeginFrame();
    device.SetViewport({0, 0, c.window.width, c.window.height});
    device.SetMatrix(0, qixvMatrix::PixelProjection(static_cast<float>(c.window.width),
                                                    static_cast<float>(c.window.height)));
    device.SetMatrix(1, qixvMatrix::Identity());
    device.SetMatrix(2, qixvMatrix::Identity());
    const auto quad = qixvRenderDevice::MakeQuadVertices(
        {0.0f, 0.0f, static_cast<float>(c.window.width), static_cast<float>(c.window.height)}, {0.0f, 0.0f, 1.0f, 1.0f});
    std::unique_ptr<qixvVertexBuffer> stretched = device.CreateVertexBuffer(quad.data(), 4);
    device.SetDrawMode(qixvDrawOpaque, 0);
    device.SetTexture(texture);
    device.SetVertexBuffer(stretched.get());
    device.Draw(qixvTriangleStrip, 0, 4);
    const std::unique_ptr<qixRawBufferImage> expected = device.ReadBack(c.pane);

    const std::vector<qixvVertex> mesh = BackgroundMesh(*logos.GetBackgroundPixels(), c.window, c.pane, 255);
    ASSERT_FALSE(mesh.empty());
    std::unique_ptr<qixvVertexBuffer> buffer = device.CreateVertexBuffer(mesh.data(), static_cast<std::int32_t>(mesh.size()));
    device.SetViewport(c.pane);
    device.SetMatrix(0, qixvMatrix::PixelProjection(static_cast<float>(c.pane.Width()),
                                                    static_cast<float>(c.pane.Height())));
    device.SetTexture(nullptr);
    device.SetDrawMode(qixvDrawDiffuse, 0);
    device.SetVertexBuffer(buffer.get());
    device.Draw(qixvTriangleList, 0, static_cast<std::int32_t>(mesh.size()));
    const std::unique_ptr<qixRawBufferImage> seen = device.ReadBack(c.pane);

    int worst = 0;
    for (std::int32_t y = 0; y < c.pane.Height(); ++y)
      for (std::int32_t x = 0; x < c.pane.Width(); ++x) {
        const std::uint8_t* a = expected->GetPixelAddress({x, y}, true);
        const std::uint8_t* b = seen->GetPixelAddress({x, y}, true);
        for (int k = 0; k < 3; ++k) worst = std::max(worst, std::abs(static_cast<int>(a[k]) - static_cast<int>(b[k])));
      }
    // A level of the picture's own, and one of rounding each side.
    EXPECT_LE(worst, 2);
  }
}
