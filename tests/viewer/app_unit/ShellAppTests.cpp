// The shell's passes on the CPU render device, without a display: the
// command line opens a slide, moves the view and exports the frame; the
// frame shows the slide's pixels 1:1 at scale 1 and the slide's background
// around it.
#include "viewer/app/qixvShellApp.h"

#include "image/qixImageFormatRegistry.h"
#include "image/qixMandelbrotImage.h"
#include "image/qixRawBufferImage.h"
#include "platform/registry/Registry.h"
#include "tests/common/TestData.h"
#include "viewer/app/qixvSettingsManager.h"
#include "viewer/render/qixvRenderSettings.h"
#include "viewer/render/qixvSceneView.h"
#include "viewer/render/qixvSoftwareRenderDevice.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

// Both size differences are even, so a centred slide starts on a whole pixel, (110, 90), and can
// be compared with the frame without resampling.
constexpr int kViewWidth = 320, kViewHeight = 240;
constexpr int kSlideWidth = 100, kSlideHeight = 60;

// A slide of one tile with a pattern that shows any shift or flip.
void WriteSlide(const std::filesystem::path& path)
{
  // The largest values are 99 * 2 = 198 for red and 59 * 4 = 236 for green, so neither wraps in a
  // byte: red identifies the column and green the row. Blue alternates between 40 and 220 from
  // pixel to pixel, which makes any blending of neighbours show.
  qixRawBufferImage slide(kSlideWidth, kSlideHeight, qixPixelFormatRGB8);
  for (int y = 0; y < kSlideHeight; ++y)
    for (int x = 0; x < kSlideWidth; ++x) {
      std::uint8_t* p = slide.GetPixelAddress({x, y}, true);
      p[0] = static_cast<std::uint8_t>(x * 2);
      p[1] = static_cast<std::uint8_t>(y * 4);
      p[2] = static_cast<std::uint8_t>((x + y) % 2 ? 40 : 220);
    }
  // PNG is lossless, so the file holds exactly the pattern written above.
  slide.SavePng(path.string(), qixEmptyOptions);
}

// Decodes an image file into RGB8 pixels that the caller owns. A wrong size is recorded as a test
// failure, but the read still goes on with the expected size.
std::unique_ptr<qixRawBufferImage> ReadRgb(const std::filesystem::path& path, int width, int height)
{
  std::unique_ptr<qixFileImage> file = OpenImage(path.string());
  EXPECT_EQ(file->GetRawPixelDimensions().width, width);
  EXPECT_EQ(file->GetRawPixelDimensions().height, height);
  auto pixels = std::make_unique<qixRawBufferImage>(width, height, qixPixelFormatRGB8);
  // Source and target rectangles are equal, so this is a plain 1:1 copy with conversion to RGB8.
  file->ScaleFromROIToROI(*pixels, {0, 0, width, height}, {0, 0, width, height}, qixEmptyOptions);
  return pixels;
}

class ShellApp : public testing::Test {
 protected:
  void SetUp() override
  {
    // The folder carries the test's name, so the tests of this fixture don't see each other's
    // files. The store is redirected before the test body creates its settings manager.
    folder = qixtest::TempDir(testing::UnitTest::GetInstance()->current_test_info()->name());
    platform::registry::SetStoreFolder(folder / "registry");
  }
  // Runs after the test body's locals are gone, so the app and the settings manager live wholly
  // within the redirected store.
  void TearDown() override { platform::registry::SetStoreFolder({}); }

  // Runs passes until "exit" ran; the number of passes, or -1 after 2000.
  int RunUntilExit(qixvShellApp& app)
  {
    // Counting starts at 1, so any positive result means that "exit" ran, and the callers only
    // need to check for > 0.
    for (int pass = 1; pass <= 2000; ++pass) {
      app.Pass();
      if (app.ExitRequested())
        return pass;
      // The pause leaves time for work that goes on beside the passes. With it, the limit of 2000
      // passes amounts to at least two seconds.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return -1;
  }

  std::filesystem::path folder;
};

TEST_F(ShellApp, TheCommandLineOpensMovesAndExportsTheSlide)
{
  const std::filesystem::path slide = folder / "one.png";
  const std::filesystem::path out = folder / "out.png";
  WriteSlide(slide);

  qixvSettingsManager settings;
  qixvSoftwareRenderDevice device({kViewWidth, kViewHeight});
  qixvShellApp app(device, settings);
  // The words run in order over several passes, and "-exit" stands last so that the frame is
  // already exported when RunUntilExit returns. The paths are quoted because a temporary folder
  // may contain spaces.
  app.Start({"-open " + QuoteCommandArgument(slide.string()) + " -setscale 1 -go 0 -exportscreen " +
             QuoteCommandArgument(out.string()) + " -exit"});
  ASSERT_GT(RunUntilExit(app), 0);
  ASSERT_TRUE(std::filesystem::exists(out));

  const std::unique_ptr<qixRawBufferImage> frame = ReadRgb(out, kViewWidth, kViewHeight);
  const std::unique_ptr<qixRawBufferImage> expected = ReadRgb(slide, kSlideWidth, kSlideHeight);
  // The script sets only the scale, so the slide keeps the centred position it got on opening:
  // left = 110, top = 90.
  const int left = (kViewWidth - kSlideWidth) / 2, top = (kViewHeight - kSlideHeight) / 2;
  // A tolerance of 1 allows for rounding yet still catches a shift by one pixel, which changes red
  // by 2, green by 4 or blue by 180. ASSERT ends the test at the first wrong pixel instead of
  // reporting thousands.
  for (int y = 0; y < kSlideHeight; ++y)
    for (int x = 0; x < kSlideWidth; ++x)
      for (int c = 0; c < 3; ++c)
        ASSERT_NEAR(frame->GetPixelAddress({left + x, top + y}, true)[c],
                    expected->GetPixelAddress({x, y}, true)[c], 1)
            << "slide pixel " << x << "," << y << " channel " << c;
  // Around the slide: one colour, the slide's background.
  const std::uint8_t* corner = frame->GetPixelAddress({0, 0}, true);
  // Two more corners of the view, then the pixels that touch the slide from outside: (109, 90) on
  // its left and (210, 150) diagonally past its last pixel (209, 149). A slide drawn too large or
  // with a smeared edge would colour these.
  for (const qixPoint p : {qixPoint{kViewWidth - 1, 0}, qixPoint{0, kViewHeight - 1}, qixPoint{left - 1, top},
                           qixPoint{left + kSlideWidth, top + kSlideHeight}})
    for (int c = 0; c < 3; ++c)
      EXPECT_EQ(frame->GetPixelAddress(p, true)[c], corner[c]) << p.x << "," << p.y;
}

TEST_F(ShellApp, WithoutAnOpenTheBuiltInSlideIsShownFitted)
{
  const std::filesystem::path out = folder / "mandelbrot.bmp";
  qixvSettingsManager settings;
  qixvSoftwareRenderDevice device({kViewWidth, kViewHeight});
  qixvShellApp app(device, settings);
  // No "-open" here, so the export shows what the app displays by itself.
  app.Start({"-exportscreen " + QuoteCommandArgument(out.string()) + " -exit"});
  ASSERT_GT(RunUntilExit(app), 0);
  EXPECT_TRUE(app.GetView().HasSlide());
  // Fitted: the whole slide's width fills the view's (4:3 both).
  EXPECT_FLOAT_EQ(app.GetView().GetPosition().scale,
                  static_cast<float>(qixMandelbrotImage::kSlideWidth) / kViewWidth);
  const std::unique_ptr<qixRawBufferImage> frame = ReadRgb(out, kViewWidth, kViewHeight);
  // The set's black inside and its coloured outside are both on screen.
  bool black = false, coloured = false;
  // Black needs all three channels at zero; coloured needs two channels that differ, so grey or
  // white pixels count as neither. Both flags gather over the whole frame, since where the colours
  // lie doesn't matter.
  for (int y = 0; y < kViewHeight; ++y)
    for (int x = 0; x < kViewWidth; ++x) {
      const std::uint8_t* p = frame->GetPixelAddress({x, y}, true);
      black |= p[0] + p[1] + p[2] == 0;
      coloured |= p[0] != p[1] || p[1] != p[2];
    }
  EXPECT_TRUE(black);
  EXPECT_TRUE(coloured);
}

TEST_F(ShellApp, AFailedOpenLetsTheCommandsGoOn)
{
  qixvSettingsManager settings;
  qixvSoftwareRenderDevice device({kViewWidth, kViewHeight});
  qixvShellApp app(device, settings);
  // Nothing creates this file, so the open must fail. "-exit" has to be reached all the same, and
  // no other slide may take the missing one's place.
  app.Start({"-open " + QuoteCommandArgument((folder / "missing.svs").string()) + " -exit"});
  EXPECT_GT(RunUntilExit(app), 0);
  EXPECT_FALSE(app.GetView().HasSlide());
}

TEST_F(ShellApp, ZoomKeepsThePointUnderThePointerAndDragMovesWithIt)
{
  const std::filesystem::path slide = folder / "one.png";
  WriteSlide(slide);
  qixvSettingsManager settings;
  qixvSoftwareRenderDevice device({kViewWidth, kViewHeight});
  qixvShellApp app(device, settings);
  // The script serves only to get the slide loaded. After the exit the view is driven directly,
  // without further passes.
  app.Start({"-open " + QuoteCommandArgument(slide.string()) + " -exit"});
  ASSERT_GT(RunUntilExit(app), 0);
  qixvShellView& view = app.GetView();
  qixPosition start = view.GetPosition();
  start.angle = 30;  // rotated, so that screen and slide axes differ
  view.JumpTo(start);

  // The scene view is built anew for each reading because it is made from a given position, and
  // ZoomAbout changes the view's position.
  const qixPointF before = qixvSceneView(view.GetPosition(), {kViewWidth, kViewHeight}).ScreenToImage({40, 200});
  view.ZoomAbout(40, 200, 2.0f);
  const qixPointF after = qixvSceneView(view.GetPosition(), {kViewWidth, kViewHeight}).ScreenToImage({40, 200});
  // Scale counts slide pixels per screen pixel, so zooming in by 2 halves it.
  EXPECT_FLOAT_EQ(view.GetPosition().scale, start.scale / 2);
  // The tolerance is a hundredth of a screen pixel at the starting scale, expressed in slide
  // pixels.
  EXPECT_NEAR(after.x, before.x, 0.01f * start.scale);
  EXPECT_NEAR(after.y, before.y, 0.01f * start.scale);

  // The slide point under (100, 100) must lie under (100 + 25, 100 - 15) = (125, 85) after the
  // drag.
  const qixPointF grabbed = qixvSceneView(view.GetPosition(), {kViewWidth, kViewHeight}).ScreenToImage({100, 100});
  view.DragBy(25, -15);
  const qixPointF dropped = qixvSceneView(view.GetPosition(), {kViewWidth, kViewHeight}).ScreenToImage({125, 85});
  EXPECT_NEAR(dropped.x, grabbed.x, 0.01f * start.scale);
  EXPECT_NEAR(dropped.y, grabbed.y, 0.01f * start.scale);
}

TEST_F(ShellApp, TheSharedPoolFollowsItsSetting)
{
  qixvSettingsManager settings;
  // Set before the app exists, to check that the constructor reads the setting and applies the
  // cap: 20000 becomes 16384.
  ASSERT_TRUE(settings.SetSetting(qixvRenderSettings::kTextureCacheSize, qixVariant(20000)));
  qixvSoftwareRenderDevice device({kViewWidth, kViewHeight});
  qixvShellApp app(device, settings);
  EXPECT_EQ(app.GetSharedCache().GetLimit(), 16384) << "capped";
  // Changed while the app is alive. No pass runs before the check, so the new limit must not
  // depend on one.
  settings.SetSetting(qixvRenderSettings::kTextureCacheSize, qixVariant(256));
  EXPECT_EQ(app.GetSharedCache().GetLimit(), 256);
}

}  // namespace
