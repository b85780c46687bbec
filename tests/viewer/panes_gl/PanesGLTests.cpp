// A tab's panes drawn on the OpenGL device under a display: two panes
// (layout 22) whose slides are still opening show the background picture
// over the whole view, the logo strip in the bottom right corner and the
// loading sprite spinning in the middle of each pane. Skips without a
// display with OpenGL 3.3. Set QIXV_PANES_PNG to a file name to get the
// first frame as a PNG picture.
//
// Once the slides have opened, a frame in the middle of the hand-over fade
// blends the slide and the part of the background picture that the pane
// covers, half and half, and draws nothing outside its pane.
#include "foundation/qixColor.h"
#include "rocket/gl/SdlGlWindow.h"
#include "tests/viewer/documents/PaneTestSupport.h"
#include "tests/viewer/support/GLPictureSupport.h"
#include "tests/viewer/support/GLTestDevice.h"
#include "viewer/documents/qixvLoaderDocument.h"
#include "viewer/gui/qixvTab.h"
#include "viewer/render/qixvGLRoot.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>

namespace {

constexpr int kPanesWidth = 800, kPanesHeight = 600;

using qixvgltest::Picture;

// Writes the frame to the file QIXV_PANES_PNG names, when it is set.
void SavePng(const Picture& picture)
{
  if (const char* file = std::getenv("QIXV_PANES_PNG")) qixvgltest::WritePicturePng(picture, file);
}

class QuietView final : public qixvTabView {
 public:
  void ShowMessage(const qixString&, const qixString& text) override { messages.push_back(text); }
  void ShowError(const qixString&, const qixException& e) override { messages.push_back(e.GetMessage()); }
  void ScheduleUrl(const qixString&) override {}
  std::vector<qixString> messages;
};

// The stand-in for an opened slide: its viewport in one warm colour, so
// the fade's blend over it shows.
class ColourDocument final : public qixvDocument {
 public:
  explicit ColourDocument(qixvDocumentContainer* owner) : qixvDocument(owner, nullptr) {}
  std::unique_ptr<qixvDocument> Clone(qixvDocumentContainer& container) override
  {
    return std::make_unique<ColourDocument>(&container);
  }
  std::int32_t Render(qixvRenderDevice& device, Rocket::Core::Element*) override
  {
    device.Clear(qixColor(0.8f, 0.45f, 0.15f));
    return 0;
  }
  void RequestTiles(qixvRenderDevice&) override {}
  qixString GetTitle() override { return "slide"; }
  void RequestStop() override {}
  void OnMouseEvent(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t) override {}
  void OnMouseWheel(std::int32_t, std::int32_t, std::int32_t, std::int32_t) override {}
  void OnKey(std::int32_t, std::int32_t, std::int32_t) override {}
  bool IsPlaceholder() override { return false; }
};

class PanesGLTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    Rocket::Core::String error;
    if (!gltest::OpenDevice(window, root, device, "viewer_panes_gl_tests", kPanesWidth, kPanesHeight, error))
      GTEST_SKIP() << "no display with OpenGL 3.3: " << error;
    logos.Load(*device);
    // The slides never finish opening while the test looks: the builder
    // waits until the test lets it go.
    resources.buildImageDocument = [this](std::unique_ptr<qixImage>, qixvDocumentServices&, qixvRenderingResources&,
                                          qixvDocumentContainer& owner,
                                          const qixPixelFormat&) -> std::unique_ptr<qixvDocument> {
      while (!release.load(std::memory_order_acquire)) SleepMs(1);
      if (!makeSlides.load(std::memory_order_acquire)) return nullptr;
      return std::make_unique<ColourDocument>(&owner);
    };
    tab = std::make_unique<qixvTab>(ui.context, services, resources, logos, view);
    tab->SetLayout(22);
    for (std::int32_t pane = 0; pane < 2; ++pane)
      ASSERT_TRUE(tab->OpenInPane("Mandelbrot", nullptr, pane));
  }
  void TearDown() override
  {
    release.store(true, std::memory_order_release);
    if (tab) tab->CleanUp();
    tab.reset();
    logos.Release();
    device.reset();
    root.reset();
  }

  // The window cleared to black, then one loader's slide and overlays in
  // its pane, as the tab draws them; the whole window read back.
  Picture PaneFrame(qixvLoaderDocument& loader, const qixvRect& pane)
  {
    device->BeginFrame();
    device->SetViewport({0, 0, kPanesWidth, kPanesHeight});
    device->Clear(qixColor(0.0f, 0.0f, 0.0f));
    device->SetViewport(pane);
    loader.Render(*device, nullptr);
    loader.RenderOverlays(*device, nullptr);
    device->EndFrame();
    device->SetViewport({0, 0, kPanesWidth, kPanesHeight});
    return qixvgltest::ReadBackAndPresent(*device, {0, 0, kPanesWidth, kPanesHeight});
  }

  Picture Frame()
  {
    device->BeginFrame();
    device->SetViewport({0, 0, kPanesWidth, kPanesHeight});
    tab->Render(*device);
    ui.context->Update();
    tab->RenderOverlays(*device);
    device->EndFrame();
    return qixvgltest::ReadBackAndPresent(*device, {});
  }

  panetest::ResourceScope resourceFolder;
  panetest::UiScope ui;
  Rocket::GL::SdlGlWindow window;
  std::unique_ptr<qixvGLRoot> root;
  std::unique_ptr<qixvRenderDevice> device;
  panetest::TestServices services;
  qixvRenderingResources resources;
  qixvLogos logos;
  QuietView view;
  std::atomic<bool> release{false};
  std::atomic<bool> makeSlides{false};
  std::unique_ptr<qixvTab> tab;
};

TEST_F(PanesGLTest, OpeningPanesShowBackgroundLogoStripAndASpinningSprite)
{
  const Picture first = Frame();
  ASSERT_EQ(first.width, kPanesWidth);
  ASSERT_EQ(first.height, kPanesHeight);
  SavePng(first);
  for (std::int32_t pane = 0; pane < 2; ++pane) {
    auto* loader = dynamic_cast<qixvLoaderDocument*>(tab->GetDocument(pane));
    ASSERT_NE(loader, nullptr) << pane;
    EXPECT_TRUE(loader->IsPlaceholder());
    EXPECT_EQ(loader->GetLastSprite().x, 400.0f);
    EXPECT_EQ(loader->GetLastSprite().y, 150.0f);  // 300-pixel panes: the sprite sits in the middle
  }

  // The background: the dark slate picture, not the black it was cleared to.
  for (const auto& [x, y] : std::vector<std::pair<int, int>>{{4, 300}, {790, 20}, {20, 590}}) {
    const auto c = first.At(x, y);
    EXPECT_GT(c[0] + c[1] + c[2], 20) << x << "," << y;
    EXPECT_LT(c[0], 80) << x << "," << y;
    EXPECT_GE(c[2], c[0]) << x << "," << y;  // bluish
  }
  // The logo strip, 512 x 42 pixels, 16 from the right and bottom edges:
  // its light bar and its teal mark.
  const auto bar = first.At(272 + 300, 542 + 8);
  EXPECT_GT(bar[0], 180);
  EXPECT_GT(bar[2], 180);
  const auto mark = first.At(272 + 26, 542 + 21);
  EXPECT_GT(mark[1], mark[0] + 60);
  const auto outside = first.At(260, 563);  // left of the strip
  EXPECT_LT(outside[0], 80);

  // Two frames on the sprite shows its next cell: pixels change inside a
  // box about each pane's middle and nowhere else.
  Frame();
  const Picture third = Frame();
  int changedInside[2] = {0, 0};
  int changedOutside = 0;
  for (int y = 0; y < kPanesHeight; ++y)
    for (int x = 0; x < kPanesWidth; ++x) {
      const auto a = first.At(x, y);
      const auto b = third.At(x, y);
      const int difference = std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
      if (difference < 24) continue;
      const int pane = y < 300 ? 0 : 1;
      const int cy = pane == 0 ? 150 : 450;
      if (std::abs(x - 400) <= 64 && std::abs(y - cy) <= 64)
        ++changedInside[pane];
      else
        ++changedOutside;
    }
  EXPECT_GT(changedInside[0], 20);
  EXPECT_GT(changedInside[1], 20);
  EXPECT_EQ(changedOutside, 0);
  EXPECT_TRUE(view.messages.empty());
}

TEST_F(PanesGLTest, AMidFadeFrameBlendsTheSlideAndThePanesPartOfTheBackground)
{
  // The background as the container draws it behind opening panes: the
  // whole window, stretched.
  const Picture opening = Frame();
  makeSlides.store(true, std::memory_order_release);
  release.store(true, std::memory_order_release);
  // The lower pane: its part of the background is not the picture's top
  // left, so a background drawn from the pane's corner shows.
  auto* loader = dynamic_cast<qixvLoaderDocument*>(tab->GetDocument(1));
  ASSERT_NE(loader, nullptr);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (loader->GetHandOverCounter() < 10 && std::chrono::steady_clock::now() < end) {
    Frame();
    if (!loader->HasFinishedDocument()) SleepMs(2);
  }
  ASSERT_EQ(loader->GetHandOverCounter(), 10);
  const qixvRect pane = tab->GetPaneRects()[1].ToRect();
  ASSERT_EQ(pane, (qixvRect{0, 300, 800, 600}));
  const Picture fading = PaneFrame(*loader, pane);
  SavePng(fading);

  // Opacity 10 / 20, as a factor colour carries it: 127 / 255.
  const double a = 127.0 / 255.0;
  const std::array<int, 3> slide{204, 115, 38};
  // Points away from the logo, the strip and the sprite, from the pane's
  // top left to its bottom right.
  for (const auto& [x, y] : std::vector<std::pair<int, int>>{{4, 304}, {60, 590}, {790, 310}, {780, 500}, {40, 420}}) {
    const auto background = opening.At(x, y);
    const auto seen = fading.At(x, y);
    for (int c = 0; c < 3; ++c) {
      const double expected = slide[static_cast<std::size_t>(c)] * (1.0 - a) + background[static_cast<std::size_t>(c)] * a;
      EXPECT_NEAR(seen[static_cast<std::size_t>(c)], expected, 2.5) << x << "," << y << " channel " << c;
    }
  }
  // The same over a grid of the pane's left and right thirds (the logo,
  // the sprite and the strip lie between them): the background is drawn as
  // a mesh of the picture's colours, which must show it as the stretched
  // texture does.
  for (int y = pane.top + 2; y < pane.bottom - 80; y += 7)
    for (int x = 2; x < kPanesWidth; x += x < 100 || x > 700 ? 7 : 600) {
      const auto background = opening.At(x, y);
      const auto seen = fading.At(x, y);
      for (int c = 0; c < 3; ++c) {
        const double expected =
            slide[static_cast<std::size_t>(c)] * (1.0 - a) + background[static_cast<std::size_t>(c)] * a;
        ASSERT_NEAR(seen[static_cast<std::size_t>(c)], expected, 2.5) << x << "," << y << " channel " << c;
      }
    }
  // The logo over them in the middle.
  const auto corner = fading.At(4, 304);
  int logo = 0;
  for (int y = pane.top; y < pane.bottom; ++y)
    for (int x = 0; x < kPanesWidth; ++x) {
      const auto p = fading.At(x, y);
      logo += std::abs(p[0] - corner[0]) + std::abs(p[1] - corner[1]) + std::abs(p[2] - corner[2]) > 40 ? 1 : 0;
    }
  EXPECT_GT(logo, 5000);
  // Above the pane the window stays as it was cleared.
  int outside = 0;
  for (int y = 0; y < pane.top; ++y)
    for (int x = 0; x < kPanesWidth; ++x)
      for (int c = 0; c < 3; ++c) outside += fading.At(x, y, c);
  EXPECT_EQ(outside, 0);
  EXPECT_TRUE(view.messages.empty());
}

}  // namespace
