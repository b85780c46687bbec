// The view root driven by command words on the CPU render device, without
// a display: the command line opens a slide, moves the view and exports the
// frame, which shows the slide's pixels 1:1 at scale 1 and the slide's
// background around it; a failed open lets the words go on; the view's
// texture pool follows its setting.
#include "image/qixImageFormatRegistry.h"
#include "image/qixRawBufferImage.h"
#include "tests/common/TestData.h"
#include "tests/viewer/app_unit/WindowTestSupport.h"
#include "viewer/app/qixvCommand.h"
#include "viewer/app/qixvView.h"
#include "viewer/documents/qixvImageDocument.h"
#include "viewer/render/qixvRenderSettings.h"
#include "viewer/render/qixvSoftwareRenderDevice.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

namespace fs = std::filesystem;

namespace {

constexpr int kViewWidth = 480, kViewHeight = 360;
constexpr int kSlideWidth = 100, kSlideHeight = 60;

// A slide of one tile with a pattern that shows any shift or flip.
void WriteSlide(const fs::path& path)
{
  qixRawBufferImage slide(kSlideWidth, kSlideHeight, qixPixelFormatRGB8);
  for (int y = 0; y < kSlideHeight; ++y)
    for (int x = 0; x < kSlideWidth; ++x) {
      std::uint8_t* p = slide.GetPixelAddress({x, y}, true);
      p[0] = static_cast<std::uint8_t>(x * 2);
      p[1] = static_cast<std::uint8_t>(y * 4);
      p[2] = static_cast<std::uint8_t>((x + y) % 2 ? 40 : 220);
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

bool Near(const std::uint8_t* a, const std::uint8_t* b)
{
  for (int c = 0; c < 3; ++c)
    if (std::abs(a[c] - b[c]) > 1) return false;
  return true;
}

// Where the picture stands in the frame 1:1: the first place whose corners
// and centre match the picture's.
std::optional<qixPoint> Find(qixRawBufferImage& frame, qixRawBufferImage& picture)
{
  const int w = picture.GetRawPixelDimensions().width, h = picture.GetRawPixelDimensions().height;
  for (int y = 0; y + h <= kViewHeight; ++y)
    for (int x = 0; x + w <= kViewWidth; ++x) {
      bool match = true;
      for (const qixPoint p : {qixPoint{0, 0}, qixPoint{w - 1, 0}, qixPoint{0, h - 1}, qixPoint{w - 1, h - 1},
                               qixPoint{w / 2, h / 2}})
        match = match && Near(frame.GetPixelAddress({x + p.x, y + p.y}, true), picture.GetPixelAddress(p, true));
      if (match) return qixPoint{x, y};
    }
  return std::nullopt;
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

  fs::path folder;
  platform::window::FakeWindowSystem system;
  std::unique_ptr<qixvApp> app;
  qixvSoftwareRenderDevice device{qixvSize{kViewWidth, kViewHeight}};
  std::unique_ptr<qixvView> view;
  std::unique_ptr<qixvtest::PlainWindow> window;
  qixvCommandRunner runner;
};

TEST_F(ViewCommandLine, TheCommandLineOpensMovesAndExportsTheSlide)
{
  const fs::path slide = folder / "one.png";
  const fs::path out = folder / "out.png";
  WriteSlide(slide);
  ASSERT_TRUE(Run("-open " + QuoteCommandArgument(slide.string()) + " -setscale 1 -go 0 -exportscreen " +
                  QuoteCommandArgument(out.string())));
  ASSERT_NE(Slide(), nullptr);
  EXPECT_EQ(Slide()->GetViewPosition().scale, 1.0f);
  ASSERT_TRUE(fs::exists(out));

  const std::unique_ptr<qixRawBufferImage> frame = ReadRgb(out, kViewWidth, kViewHeight);
  const std::unique_ptr<qixRawBufferImage> expected = ReadRgb(slide, kSlideWidth, kSlideHeight);
  const std::optional<qixPoint> at = Find(*frame, *expected);
  ASSERT_TRUE(at.has_value()) << "the slide is not shown 1:1";
  const int left = at->x, top = at->y;
  for (int y = 0; y < kSlideHeight; ++y)
    for (int x = 0; x < kSlideWidth; ++x)
      for (int c = 0; c < 3; ++c)
        ASSERT_NEAR(frame->GetPixelAddress({left + x, top + y}, true)[c],
                    expected->GetPixelAddress({x, y}, true)[c], 1)
            << "slide pixel " << x << "," << y << " channel " << c;
  // Just around the slide: one colour, the slide's background.
  const std::uint8_t* background = frame->GetPixelAddress({left - 1, top - 1}, true);
  for (const qixPoint p : {qixPoint{left + kSlideWidth, top}, qixPoint{left - 1, top + kSlideHeight},
                           qixPoint{left + kSlideWidth / 2, top + kSlideHeight},
                           qixPoint{left + kSlideWidth, top + kSlideHeight}})
    for (int c = 0; c < 3; ++c)
      EXPECT_EQ(frame->GetPixelAddress(p, true)[c], background[c]) << p.x << "," << p.y;
}

TEST_F(ViewCommandLine, TheBuiltInSlideIsShownWhole)
{
  const fs::path out = folder / "mandelbrot.bmp";
  ASSERT_TRUE(Run("-open Mandelbrot -exportscreen " + QuoteCommandArgument(out.string())));
  ASSERT_NE(Slide(), nullptr);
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
  const std::size_t tabs = view->GetTabs().size();
  ASSERT_TRUE(Run("-open " + QuoteCommandArgument((folder / "missing.svs").string()) + " -newtab"));
  EXPECT_EQ(Slide(), nullptr);
  EXPECT_EQ(view->GetTabs().size(), tabs + 1) << "the word after the failed open ran";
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
