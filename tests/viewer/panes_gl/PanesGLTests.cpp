// A tab's panes drawn on the OpenGL device under a display: two panes
// (layout 22) whose slides are still opening show the background picture
// over the whole view, the logo strip in the bottom right corner and the
// loading sprite spinning in the middle of each pane. Skips without a
// display with OpenGL 3.3. Set QIXV_PANES_PNG to a file name to get the
// first frame as a PNG picture.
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
#include <cstdlib>

namespace {

constexpr int kWidth = 800, kHeight = 600;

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

class PanesGLTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    Rocket::Core::String error;
    if (!gltest::OpenDevice(window, root, device, "viewer_panes_gl_tests", kWidth, kHeight, error))
      GTEST_SKIP() << "no display with OpenGL 3.3: " << error;
    logos.Load(*device);
    // The slides never finish opening while the test looks: the builder
    // waits until the test lets it go.
    resources.buildImageDocument = [this](std::unique_ptr<qixImage>, qixvDocumentServices&, qixvRenderingResources&,
                                          qixvDocumentContainer&,
                                          const qixPixelFormat&) -> std::unique_ptr<qixvDocument> {
      while (!release.load(std::memory_order_acquire)) SleepMs(1);
      return nullptr;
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

  Picture Frame()
  {
    device->BeginFrame();
    device->SetViewport({0, 0, kWidth, kHeight});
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
  std::unique_ptr<qixvTab> tab;
};

TEST_F(PanesGLTest, OpeningPanesShowBackgroundLogoStripAndASpinningSprite)
{
  const Picture first = Frame();
  ASSERT_EQ(first.width, kWidth);
  ASSERT_EQ(first.height, kHeight);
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
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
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

}  // namespace
