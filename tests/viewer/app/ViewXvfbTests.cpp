// The view root in the running application on a real X server (xvfb-run,
// OpenGL through Mesa): the start shows the built-in slide through the
// tab's loader and slide document; a sample slide at scale 1 is copied to a
// PNG file with the library's pixels; a screenshot goes to the clipboard
// and another program reads it back; the window's cursor follows the names
// the GUI asks for; Ctrl+Tab switches tabs and the window menu's items act;
// the window's input-method handler reports a keymap change to the view.
#include "viewer/app/qixvView.h"

#include "viewer/app/qixvCommand.h"

#include "foundation/qixLimits.h"
#include "foundation/qixThread.h"
#include "image/qixFileImage.h"
#include "image/qixImageFormatRegistry.h"
#include "image/qixRawBufferImage.h"
#include "platform/clipboard/Clipboard.h"
#include "platform/dialogs/ScriptedDialogs.h"
#include "rocket/Core/Input.h"
#include "tests/common/TestData.h"
#include "tests/viewer/support/ProcessSupport.h"
#include "tests/viewer/app_unit/WindowTestSupport.h"
#include "viewer/documents/qixvImageDocument.h"
#include "viewer/gui/qixvRocketRenderInterface.h"
#include "viewer/browser/qixvThumbnailLoader.h"
#include "viewer/render/qixvGLRoot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;
namespace win = platform::window;

namespace {

// The first window is opened at this size, and exported frames are expected to have it pixel for
// pixel.
constexpr int kViewWidth = 800, kViewHeight = 600;

// Reads a region at its own size, since source and target rectangles are equally large and nothing
// is scaled. A region of no width, which is also the default, stands for the whole image.
std::unique_ptr<qixRawBufferImage> ViewReadRgb(const fs::path& path, const qixRect& region = {})
{
  std::unique_ptr<qixFileImage> file = OpenImage(path.string());
  qixRect r = region;
  if (r.right == r.left) {
    const qixSize size = file->GetRawPixelDimensions();
    r = {0, 0, size.width, size.height};
  }
  auto pixels = std::make_unique<qixRawBufferImage>(r.right - r.left, r.bottom - r.top, qixPixelFormatRGB8);
  file->ScaleFromROIToROI(*pixels, r, {0, 0, r.right - r.left, r.bottom - r.top}, qixEmptyOptions);
  return pixels;
}

// The shell's "command -v" prints something only for a command it finds, so empty output means the
// tool is absent.
bool ViewHaveTool(const char* name) { return !qixtest::Shell(std::string("command -v ") + name).empty(); }

// Runs the real application inside the test process. SetUp only builds it; Start initialises it,
// so a test can change settings, the environment or the dialogs in between. Nothing runs the main
// loop in the background: work that waits for a frame happens when Settle or Passes is called.
class ViewXvfb : public qixvtest::SettingsTest {
 protected:
  void SetUp() override
  {
    // A skipped test leaves app null, which is why TearDown checks it.
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display";
    qixvtest::SettingsTest::SetUp();
    folder = qixtest::TempDir(testing::UnitTest::GetInstance()->current_test_info()->name());
    app = std::make_unique<qixvApp>(
        win::SdlWindowSystem(), [] { return std::make_unique<qixvGLRoot>(); },
        [](qixvApp& a) { return std::make_unique<qixvView>(a, a.GetServices()); });
    // Boxes are collected instead of shown, so a failed start waits for no click and can print its
    // reason.
    app->SetMessageBox([this](const qixString& caption, const qixString& text) { boxes.push_back(caption + text); });
    qixvLayoutWindow first;
    // Left, top, right, bottom: {40, 40, 840, 640} gives the 800 x 600 view.
    first.rect = {40, 40, 40 + kViewWidth, 40 + kViewHeight};
    app->SetFirstStartWindow(first);
  }
  void TearDown() override
  {
    // The application exits and is destroyed before the base fixture is torn down. The view
    // pointer is borrowed from it and must not be used after this.
    if (app) app->Exit();
    app.reset();
    qixvtest::SettingsTest::TearDown();
  }
  // False if initialisation fails or the first window's view is no qixvView; otherwise view is set
  // for the rest of the test.
  bool Start(const qixString& commandLine)
  {
    if (!app->Init(commandLine)) return false;
    view = dynamic_cast<qixvView*>(app->GetViewOf(app->GetWindowAt(0)));
    return view != nullptr;
  }
  // Main-loop passes until the current tab shows a slide document whose
  // tiles are all there and that stands still (at most a minute).
  qixvImageDocument* Settle()
  {
    // 6000 passes with 10 ms of sleep after each make up the minute.
    for (int pass = 0; pass < 6000; ++pass) {
      app->PumpEvents();
      app->IdlePass();
      // The document is fetched anew on each pass because loading can replace it. While something
      // other than a slide document is active the cast gives null and the wait goes on.
      qixvImageDocument* slide = dynamic_cast<qixvImageDocument*>(view->GetActiveDocument());
      // The command runner must be empty too: a slide can stand still while "-setscale" or "-go"
      // from the command line is still to be run.
      if (slide != nullptr && slide->IsSettled() && app->GetServices().commandRunner.IsEmpty()) return slide;
      SleepMs(10);
    }
    return nullptr;
  }
  // Runs exactly n passes without sleeping, so a test can tell in which frame something happens.
  // Use Settle to wait for loading.
  void Passes(int n)
  {
    for (int i = 0; i < n; ++i) {
      app->PumpEvents();
      app->IdlePass();
    }
  }
  // Each message becomes its kind, a space and its text, for example "info [ScreenshotTaken]".
  std::vector<std::string> Messages()
  {
    std::vector<std::string> out;
    for (const auto& m : view->GetMessages()) out.push_back(m.kind + " " + m.text);
    return out;
  }

  fs::path folder;
  std::unique_ptr<qixvApp> app;
  qixvView* view = nullptr;
  std::vector<std::string> boxes;
};

TEST_F(ViewXvfb, StartsWithTheBuiltInSlideInItsTabAndCapturesItToAPngFile)
{
  ASSERT_TRUE(Start("Mandelbrot")) << (boxes.empty() ? "" : boxes.front());
  ASSERT_EQ(view->GetTabSet().GetTabs().size(), 1u);
  // The export below takes the frame as it is, so the tiles must all be there first.
  qixvImageDocument* slide = Settle();
  ASSERT_NE(slide, nullptr);
  EXPECT_EQ(slide->GetTitle(), "Mandelbrot Set") << "the slide's own title";
  EXPECT_EQ(view->GetActiveDocument(), slide);
  EXPECT_EQ(app->GetCurrentDocument(), slide);

  const fs::path out = folder / "mandelbrot.png";
  // This call only places the request; the file is written during the next pass.
  view->ExportScreen(out.string(), {});
  Passes(1);
  ASSERT_TRUE(fs::exists(out)) << testing::PrintToString(Messages());
  // The outside tools are optional: without one, only its check is left out.
  if (ViewHaveTool("pngcheck")) {
    EXPECT_EQ(std::system(("pngcheck -q '" + out.string() + "'").c_str()), 0);
  }
  const std::unique_ptr<qixRawBufferImage> frame = ViewReadRgb(out);
  ASSERT_EQ(frame->GetRawPixelDimensions().width, kViewWidth);
  ASSERT_EQ(frame->GetRawPixelDimensions().height, kViewHeight);
  const std::uint8_t* centre = frame->GetPixelAddress({kViewWidth / 2, kViewHeight / 2}, true);
  // The bytes are added as int and cannot wrap, so a sum of 0 means that all three channels are
  // black.
  EXPECT_EQ(centre[0] + centre[1] + centre[2], 0);  // inside the set
  EXPECT_EQ(Messages().back(), "info [Exported|" + out.string() + "]");

  // Other endings, read by other programs.
  const fs::path tif = folder / "frame.TIFF", bmp = folder / "frame.BMP";
  // The endings are in capitals, so the choice of file format must not depend on case.
  view->ExportScreen(tif.string(), {});
  Passes(1);
  view->ExportScreen(bmp.string(), {});
  Passes(1);
  if (ViewHaveTool("tiffinfo")) {
    EXPECT_EQ(std::system(("tiffinfo '" + tif.string() + "' > /dev/null 2>&1").c_str()), 0);
  }
  if (ViewHaveTool("identify")) {
    // Only the start of the name is compared, because ImageMagick may add a version, as in "BMP3".
    EXPECT_EQ(qixtest::Shell("identify -format %m '" + bmp.string() + "'").rfind("BMP", 0), 0u);
  }
}

TEST_F(ViewXvfb, TheViewsRenderInterfaceDrawsThumbnailsThroughALoader)
{
  // The loader's cache goes to the test's folder.
  const char* home = std::getenv("XDG_DATA_HOME");
  // The value is copied because the setenv call may make the pointer from getenv invalid. The
  // pointer itself is later only tested for null, to tell an unset variable from an empty one.
  const std::string saved = home ? home : "";
  ::setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
  const bool started = Start("Mandelbrot");
  // Restored before the assertion, which would leave the test on a failed start and pass the
  // changed variable on to later tests.
  home ? ::setenv("XDG_DATA_HOME", saved.c_str(), 1) : ::unsetenv("XDG_DATA_HOME");
  ASSERT_TRUE(started) << (boxes.empty() ? "" : boxes.front());
  qixvRocketRenderInterface* renderInterface = app->GetServices().uiSystem->GetRenderInterface(view->GetContext());
  ASSERT_NE(renderInterface, nullptr);
  EXPECT_NE(dynamic_cast<qixvThumbnailLoader*>(renderInterface->GetThumbnailSource()), nullptr);
}

TEST_F(ViewXvfb, AnExportThroughTheSaveDialogIsWrittenOneFrameLater)
{
  platform::dialogs::ScriptedDialogs dialogs;
  dialogs.Install();
  ASSERT_TRUE(Start("Mandelbrot"));
  ASSERT_NE(Settle(), nullptr);
  const fs::path out = folder / "asked.jpg";
  // The answer has to be queued before the key press, since the dialog is asked inside OnKeyDown:
  // the call count is already 1 when it returns.
  dialogs.QueueAnswer({out.string()});
  view->OnKeyDown(Rocket::Core::Input::KI_E, 0);
  ASSERT_EQ(dialogs.Calls(), 1u);
  // Unlike a direct ExportScreen, which is written in the first pass, an export through the dialog
  // takes two.
  Passes(1);
  EXPECT_FALSE(fs::exists(out));  // the frame after the dialog is shown as it is
  Passes(1);
  ASSERT_TRUE(fs::exists(out)) << testing::PrintToString(Messages());
  EXPECT_EQ(ViewReadRgb(out)->GetRawPixelDimensions().width, kViewWidth);

  dialogs.QueueCancel();
  view->OnKeyDown(Rocket::Core::Input::KI_E, 0);
  // After a cancelled dialog no capture may be left waiting; 0 is the state without a request.
  EXPECT_EQ(view->GetRenderPass().GetCapture().GetRequest(), 0);
}

TEST_F(ViewXvfb, ASampleSlideAtScaleOneIsCopiedWithTheLibrarysPixels)
{
  QIX_REQUIRE_TESTDATA("svs/CMU-1-Small-Region.svs");
  // Only the slide over the pane: no widgets, magnifier, map or tags.
  settings->SetSettingByName("widgets", "show", qixVariant(false));
  // These settings are made before Start, so the view is built with them. Anything drawn over the
  // slide would count as a pixel difference below.
  settings->SetSettingByName("map", "show", qixVariant(false));
  settings->SetSettingByName("magnifier", "show", qixVariant(false));
  settings->SetSettingByName("label", "show", qixVariant(0));
  settings->SetSettingByName("titetag", "show", qixVariant(0));
  // The arguments are split and joined again into one command line, so a path with spaces stays
  // one argument.
  ASSERT_TRUE(Start(JoinCommandLine(SplitProgramArguments({testdata_path.string(), "-setscale", "1", "-go", "0"}))));
  qixvImageDocument* slide = Settle();
  ASSERT_NE(slide, nullptr);
  // An exact comparison is right here: 1.0 has an exact float value, and at any other scale the
  // pixels could not be compared one to one.
  ASSERT_EQ(slide->GetViewPosition().scale, 1.0f);
  const fs::path out = folder / "copy.png";
  view->ExportScreen(out.string(), {});
  Passes(1);
  const std::unique_ptr<qixRawBufferImage> frame = ViewReadRgb(out);

  const qixSize size = OpenImage(testdata_path.string())->GetRawPixelDimensions();
  // The division drops halves. A slide of 2220 x 2967 gives left = 1420 / 2 = 710 and top = 2367 /
  // 2 = 1183, where the true middle is 1183.5; the shifts below cover that half pixel.
  const int left = (size.width - kViewWidth) / 2, top = (size.height - kViewHeight) / 2;
  // The slide's centre sits at the view's centre; allow half a pixel of
  // rounding either way for slides of odd sizes.
  int best = 1 << 30;
  // Tries nine positions, each up to one pixel away from the computed one in x and y.
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) {
      const std::unique_ptr<qixRawBufferImage> region =
          ViewReadRgb(testdata_path, {left + dx, top + dy, left + dx + kViewWidth, top + dy + kViewHeight});
      // The largest channel difference at this shift, over every third pixel in both directions:
      // 267 x 200 samples.
      int worst = 0;
      for (int y = 0; y < kViewHeight; y += 3)
        for (int x = 0; x < kViewWidth; x += 3)
          for (int c = 0; c < 3; ++c)
            worst = std::max(worst, std::abs(frame->GetPixelAddress({x, y}, true)[c] -
                                             region->GetPixelAddress({x, y}, true)[c]));
      // The smallest of the nine maxima. One single shift has to fit all samples; good matches
      // from different shifts cannot be combined.
      best = std::min(best, worst);
    }
  // One level of difference per channel is allowed for rounding.
  EXPECT_LE(best, 1);
}

// A copy of a slide with its furniture shown (widgets, magnifier, map) holds
// none of it: the column of widget boxes at the pane's right edge is
// slide there, with no pixel of their dark plates.
TEST_F(ViewXvfb, ACopyOfTheViewHoldsNoneOfThePanesFurniture)
{
  QIX_REQUIRE_TESTDATA("svs/CMU-1-Small-Region.svs");
  // No setting is changed here, in contrast to the test above, so the furniture stays on while the
  // copy is made.
  ASSERT_TRUE(Start(JoinCommandLine(SplitProgramArguments({testdata_path.string()}))));
  ASSERT_NE(Settle(), nullptr);
  const fs::path out = folder / "furniture.png";
  view->ExportScreen(out.string(), {});
  Passes(1);
  const std::unique_ptr<qixRawBufferImage> frame = ViewReadRgb(out);
  ASSERT_NE(frame, nullptr);
  long plate = 0;
  // The area is 76 columns by 200 rows at the top right, x from 724 to 799, 15200 pixels in all.
  for (int y = 0; y < 200; ++y)
    for (int x = kViewWidth - 76; x < kViewWidth; ++x) {
      const std::uint8_t* c = frame->GetPixelAddress({x, y}, true);
      // Adds 1 for a dark pixel at least as blue as it is red: (60, 62, 70) counts, (70, 62, 60)
      // does not. Dark purple tissue can match as well, hence the limit of 50 instead of 0.
      plate += c[0] < 110 && c[1] < 110 && c[2] < 120 && c[2] >= c[0];
    }
  EXPECT_LT(plate, 50) << "widget boxes in the copy";
}

TEST_F(ViewXvfb, AScreenshotOnTheClipboardIsReadByAnotherProgram)
{
  if (!ViewHaveTool("xclip")) GTEST_SKIP() << "xclip is not installed";
  ASSERT_TRUE(Start("Mandelbrot"));
  platform::clipboard::X11ImageOptions options;
  // Limits the size of clipboard images by the same rule as qixLimits.
  options.image_fits = [](std::int64_t w, std::int64_t h, int channels) { return qixLimits::ImageFits(w, h, channels); };
  ASSERT_TRUE(platform::clipboard::StartX11Images(options));
  ASSERT_NE(Settle(), nullptr);
  view->RequestScreenshot();
  Passes(1);
  EXPECT_EQ(Messages().back(), "info [ScreenshotTaken]");
  const fs::path out = folder / "clip.png";
  // An X11 selection is handed over by its owner when it is asked for, so the clipboard service
  // must still be running. This thread waits in Shell and makes no passes, so the answer cannot
  // come from the main loop. The redirection creates the file even if xclip gets nothing; the size
  // checks below are what prove the content.
  qixtest::Shell("xclip -selection clipboard -t image/png -o > '" + out.string() + "'");
  platform::clipboard::StopX11Images();
  ASSERT_TRUE(fs::exists(out));
  const std::unique_ptr<qixRawBufferImage> clip = ViewReadRgb(out);
  EXPECT_EQ(clip->GetRawPixelDimensions().width, kViewWidth);
  EXPECT_EQ(clip->GetRawPixelDimensions().height, kViewHeight);
  const std::uint8_t* centre = clip->GetPixelAddress({kViewWidth / 2, kViewHeight / 2}, true);
  EXPECT_EQ(centre[0] + centre[1] + centre[2], 0);
}

TEST_F(ViewXvfb, CursorTabSwitchWindowMenuAndTheInputMethodHandler)
{
  ASSERT_TRUE(Start(JoinCommandLine(SplitProgramArguments({"Mandelbrot", "-wait", "1"}))));
  Passes(2);
  qixvWin32Window* window = app->GetWindowAt(0);
  // Puts the pointer inside the view before cursors are asked for.
  view->OnMouseMove({100, 100}, 0);
  for (int id = 0; id < 8; ++id) {
    // The position in this table is the cursor type expected from the window, for example "pan"
    // gives 2. A new name needs its place in that order and a higher loop limit.
    static const char* const names[] = {"main",    "text",    "pan",        "crosshair",
                                        "resizeh", "resizev", "resizetlbr", "resizebltr"};
    view->SetCursorByName(names[id]);
    EXPECT_EQ(window->GetCursorType(), id) << names[id];
  }

  using namespace Rocket::Core::Input;
  view->OnKeyDown(KI_T, 1);  // Ctrl+T
  ASSERT_EQ(view->GetTabSet().GetTabs().size(), 2u);
  // The list is a copy taken after Ctrl+T, so its order stays fixed while the current tab changes.
  const std::vector<qixvTab*> tabs = view->GetTabSet().GetTabs();
  EXPECT_EQ(view->GetTabSet().GetCurrentTab(), tabs[1]);
  // With two tabs, going on from the last one comes round to the first.
  view->OnKeyDown(KI_TAB, 1);
  EXPECT_EQ(view->GetTabSet().GetCurrentTab(), tabs[0]);
  Passes(2);

  // Opening the menu returns its items with their visibility for the present state; "syncall" is
  // hidden while there is a single window.
  qixvWindowMenu& menu = view->GetTabSet().OpenWindowMenu();
  EXPECT_FALSE(menu.Find("syncall")->visible);  // one window
  EXPECT_TRUE(menu.Find("newwindow")->visible);
  // The item is triggered directly, without a click, and the second window exists as soon as the
  // call returns.
  view->OnMenuItem(qixvViewMenu::Window, "newwindow");
  EXPECT_EQ(app->GetWindowCount(), 2u);
  view->OnMenuItem(qixvViewMenu::Window, "screenshot");
  // A request of 2 is a waiting screenshot. It stays until the next pass takes the picture and
  // sets it back to 0.
  EXPECT_EQ(view->GetRenderPass().GetCapture().GetRequest(), 2);
  Passes(1);
  EXPECT_EQ(view->GetRenderPass().GetCapture().GetRequest(), 0);

  // The window's input-method handler belongs to the view.
  ASSERT_NE(view->GetImeHandler(), nullptr);
  // The event is made by hand and sent through the application. The window's id in it leads to the
  // handler of this view.
  win::Event keymap;
  keymap.type = win::EventType::KeymapChanged;
  keymap.window = window->GetWindowId();
  const std::size_t before = view->GetMessages().size();
  app->HandleEvent(keymap);
  // Exactly one message more: a keymap change must be reported, and not twice.
  ASSERT_EQ(view->GetMessages().size(), before + 1);
  EXPECT_EQ(view->GetMessages().back().kind, "info");
  EXPECT_FALSE(view->GetMessages().back().text.empty());
}

}  // namespace
