// The view root driven by command words on the CPU render device, without
// a display: the command words move the view over an opened slide and
// export the frame, which shows the slide's pixels 1:1 at scale 1; a failed
// open lets the words go on; the view's texture pool follows its setting.
#include "image/qixImageFormatRegistry.h"
#include "image/qixRawBufferImage.h"
#include "tests/common/TestData.h"
#include "tests/viewer/app_unit/WindowTestSupport.h"
#include "viewer/app/qixvCommand.h"
#include "viewer/app/qixvView.h"
#include "viewer/documents/qixvImageDocument.h"
#include "viewer/render/qixvSoftwareRenderDevice.h"
#include "viewer/settings/qixvRenderSettings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr int kViewWidth = 480, kViewHeight = 360;
// Larger than the view at scale 1 (the view does not zoom out past the
// whole slide).
constexpr int kSlideWidth = 1280, kSlideHeight = 800;

// A slide whose red and green are the low eight bits of x and y, so that
// any shift, flip or scaling shows; the view's middle at scale 1 (slide
// x 580 to 700, y 360 to 440) crosses no wrap.
void WriteSlide(const fs::path& path)
{
  qixRawBufferImage slide(kSlideWidth, kSlideHeight, qixPixelFormatRGB8);
  for (int y = 0; y < kSlideHeight; ++y)
    for (int x = 0; x < kSlideWidth; ++x) {
      std::uint8_t* p = slide.GetPixelAddress({x, y}, true);
      p[0] = static_cast<std::uint8_t>(x & 255);
      p[1] = static_cast<std::uint8_t>(y & 255);
      p[2] = 128;
    }
  slide.SavePng(path.string(), qixEmptyOptions);
}

std::unique_ptr<qixRawBufferImage> ReadRgb(const fs::path& path, int width, int height)
{
  std::unique_ptr<qixFileImage> file = OpenImage(path.string());
  EXPECT_EQ(file->GetRawPixelDimensions().width, width);
  EXPECT_EQ(file->GetRawPixelDimensions().height, height);
  auto pixels = std::make_unique<qixRawBufferImage>(width, height, qixPixelFormatRGB8);
  file->ScaleFromROIToROI(*pixels, {0, 0, width, height}, {0, 0, width, height}, qixEmptyOptions);
  return pixels;
}

// Whether the block of the frame at (left, top) shows the slide 1:1, each
// pixel one step on from its neighbours (within one level: the view may
// sample half a pixel off). Empty when it does, else the first pixel that
// differs.
std::string ShowsTheSlideOneToOne(qixRawBufferImage& frame, int left, int top, int width, int height)
{
  const std::uint8_t* origin = frame.GetPixelAddress({left, top}, true);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const std::uint8_t* p = frame.GetPixelAddress({left + x, top + y}, true);
      const int expected[3] = {origin[0] + x, origin[1] + y, 128};
      for (int c = 0; c < 3; ++c)
        if (std::abs(p[c] - expected[c]) > 1)
          return "frame " + std::to_string(left + x) + "," + std::to_string(top + y) + " shows " +
                 std::to_string(p[0]) + "/" + std::to_string(p[1]) + "/" + std::to_string(p[2]) + ", not " +
                 std::to_string(expected[0]) + "/" + std::to_string(expected[1]) + "/" + std::to_string(expected[2]);
    }
  return {};
}

class ViewCommandLine : public qixvtest::SettingsTest {
 protected:
  void SetUp() override
  {
    qixvtest::SettingsTest::SetUp();
    const std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
    folder = qixtest::TempDir(("view-command-line-" + name).c_str());
    fs::remove_all(folder);
    fs::create_directories(folder / "resources");
    const fs::path source(QIX_TEST_SOURCE_DIR);
    fs::create_directory_symlink(source / "gui", folder / "resources" / "gui");
    fs::create_directory_symlink(source / "languages", folder / "resources" / "languages");
    ::setenv("QIX_RESOURCE_DIR", (folder / "resources").c_str(), 1);
    system.SetDisplays({{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 96}});
    app = std::make_unique<qixvApp>(system, nullptr, nullptr);
    qixvAppServices& services = app->GetServices();
    ASSERT_TRUE(services.uiSystem);
    services.uiStarted = SetUiScripts(services.uiSystem.get(), 1.0f);
    ASSERT_TRUE(services.uiStarted);
    view = std::make_unique<qixvView>(*app, services);
    window = std::make_unique<qixvtest::PlainWindow>(*app);
    window->view = view.get();
    view->Setup(*window, device, kViewWidth, kViewHeight);
  }
  void TearDown() override
  {
    view.reset();  // before its window
    window.reset();
    app.reset();
    ::unsetenv("QIX_RESOURCE_DIR");
    qixvtest::SettingsTest::TearDown();
  }
  // Runs the words, drawing frames while the runner waits (for a slide to
  // open, for an export's frames); false when the words never ran out.
  bool Run(const qixString& text)
  {
    runner.Queue(text);
    for (int i = 0; i < 3000 && !runner.IsEmpty(); ++i) {
      runner.Step(*view->GetCommandTarget());
      view->Render();
    }
    view->Render();
    return runner.IsEmpty();
  }
  qixvImageDocument* Slide() { return dynamic_cast<qixvImageDocument*>(view->GetActiveDocument()); }
  // Run ends once the words are taken from the queue, an open still
  // loading: frames until the slide shows.
  bool DrawUntilTheSlideSettles()
  {
    for (int i = 0; i < 3000 && (Slide() == nullptr || !Slide()->IsSettled()); ++i) view->Render();
    return Slide() != nullptr && Slide()->IsSettled();
  }

  fs::path folder;
  platform::window::FakeWindowSystem system;
  std::unique_ptr<qixvApp> app;
  qixvSoftwareRenderDevice device{qixvSize{kViewWidth, kViewHeight}};
  std::unique_ptr<qixvView> view;
  std::unique_ptr<qixvtest::PlainWindow> window;
  qixvCommandRunner runner;
};

TEST_F(ViewCommandLine, TheWordsMoveTheOpenedSlideToScaleOneAndExportTheFrame)
{
  const fs::path slide = folder / "one.png";
  const fs::path out = folder / "out.png";
  WriteSlide(slide);
  ASSERT_TRUE(Run("-open " + QuoteCommandArgument(slide.string())));
  ASSERT_TRUE(DrawUntilTheSlideSettles());
  ASSERT_TRUE(Run("-setscale 1 -go 0 -exportscreen " + QuoteCommandArgument(out.string())));
  ASSERT_NE(Slide(), nullptr);
  EXPECT_EQ(Slide()->GetViewPosition().scale, 1.0f);
  ASSERT_TRUE(fs::exists(out));

  EXPECT_EQ(Slide()->GetViewPosition().x, 0.0f);
  EXPECT_EQ(Slide()->GetViewPosition().y, 0.0f);

  // The middle of the frame (inside the pane, whatever the bars around it)
  // shows the slide 1:1.
  const std::unique_ptr<qixRawBufferImage> frame = ReadRgb(out, kViewWidth, kViewHeight);
  EXPECT_EQ(ShowsTheSlideOneToOne(*frame, kViewWidth / 2 - 60, kViewHeight / 2 - 40, 120, 80), "");
}

TEST_F(ViewCommandLine, TheBuiltInSlideIsShownWhole)
{
  const fs::path out = folder / "mandelbrot.bmp";
  ASSERT_TRUE(Run("-open Mandelbrot"));
  ASSERT_TRUE(DrawUntilTheSlideSettles());
  ASSERT_TRUE(Run("-exportscreen " + QuoteCommandArgument(out.string())));
  const std::unique_ptr<qixRawBufferImage> frame = ReadRgb(out, kViewWidth, kViewHeight);
  // The set's black inside and its coloured outside are both on screen.
  bool black = false, coloured = false;
  for (int y = 0; y < kViewHeight; ++y)
    for (int x = 0; x < kViewWidth; ++x) {
      const std::uint8_t* p = frame->GetPixelAddress({x, y}, true);
      black |= p[0] + p[1] + p[2] == 0;
      coloured |= p[0] != p[1] || p[1] != p[2];
    }
  EXPECT_TRUE(black);
  EXPECT_TRUE(coloured);
}

TEST_F(ViewCommandLine, AFailedOpenLetsTheCommandsGoOn)
{
  const std::size_t tabs = view->GetTabSet().GetTabs().size();
  ASSERT_TRUE(Run("-open " + QuoteCommandArgument((folder / "missing.svs").string()) + " -newtab"));
  EXPECT_EQ(Slide(), nullptr);
  EXPECT_EQ(view->GetTabSet().GetTabs().size(), tabs + 1) << "the word after the failed open ran";
}

TEST_F(ViewCommandLine, TheTexturePoolFollowsItsSetting)
{
  qixSettingsManager& settings = app->GetSettings();
  ASSERT_TRUE(settings.SetSetting(qixvRenderSettings::kTextureCacheSize, qixVariant(20000)));
  view->Render();
  EXPECT_EQ(app->GetTextureCacheCapacity(), 16384) << "capped";
  EXPECT_EQ(view->GetTextureCache()->GetLimit(), 16384);
  settings.SetSetting(qixvRenderSettings::kTextureCacheSize, qixVariant(256));
  view->Render();
  EXPECT_EQ(view->GetTextureCache()->GetLimit(), 256);
}

}  // namespace
