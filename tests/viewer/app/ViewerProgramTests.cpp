// The viewer program run as a child process under a display (xvfb-run):
// command lines that open a slide, move the view, export the screen and exit.
// Screenshots stay in bin/testoutput/viewer_app_tests/ to be looked at.
#include "image/qixImageFormatRegistry.h"
#include "image/qixRawBufferImage.h"
#include "platform/registry/Registry.h"
#include "tests/common/TestData.h"
#include "viewer/app/qixvSettingsManager.h"
#include "viewer/gui/qixvSettingsRead.h"
#include "viewer/app/qixvTopLevelWindow.h"
#include "tests/viewer/support/ProcessSupport.h"
#include "tests/viewer/support/RunningViewer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using qixtest::Shell;

namespace fs = std::filesystem;

constexpr int kWindowWidth = 1280, kWindowHeight = 800;
// Wider than the window, so that scale 1 is within the view's limits (a
// slide smaller than the window is always shown at least fitted).
constexpr int kSlideWidth = 1600, kSlideHeight = 400;

// Starts QIXView2 with the arguments, its settings in a folder of its own;
// the child's process id, or -1 when the program is not built.
pid_t StartViewer(const std::vector<std::string>& arguments, const fs::path& configFolder)
{
  // A runtime folder of its own: no other running viewer takes over.
  return qixtest::StartViewerProcess(arguments,
                                     {{"QIX_CONFIG_DIR", configFolder.string()}, {"XDG_RUNTIME_DIR", configFolder.string()}});
}

// Runs QIXView2 with the arguments, its settings in a folder of its own;
// the exit status, or -1 when it had to be killed after the time limit.
int RunViewer(const std::vector<std::string>& arguments, const fs::path& configFolder, int seconds = 240)
{
  const pid_t child = StartViewer(arguments, configFolder);
  if (child < 0)
    return -2;
  return qixtest::WaitForChild(child, seconds);
}

std::unique_ptr<qixRawBufferImage> ViewerProgramReadRgb(const fs::path& path)
{
  std::unique_ptr<qixFileImage> file = OpenImage(path.string());
  const qixSize size = file->GetRawPixelDimensions();
  auto pixels = std::make_unique<qixRawBufferImage>(size.width, size.height, qixPixelFormatRGB8);
  file->ScaleFromROIToROI(*pixels, {0, 0, size.width, size.height}, {0, 0, size.width, size.height},
                          qixEmptyOptions);
  return pixels;
}

// A slide of one tile (an uncompressed TIFF) with a pattern that shows any
// shift, flip or swapped channel.
void WriteOneTileSlide(const fs::path& path)
{
  qixRawBufferImage slide(kSlideWidth, kSlideHeight, qixPixelFormatRGB8);
  for (int y = 0; y < kSlideHeight; ++y)
    for (int x = 0; x < kSlideWidth; ++x) {
      std::uint8_t* p = slide.GetPixelAddress({x, y}, true);
      p[0] = static_cast<std::uint8_t>(x);
      p[1] = static_cast<std::uint8_t>(y);
      p[2] = static_cast<std::uint8_t>((x / 10 + y / 10) % 2 ? 30 : 230);
    }
  slide.SaveTiff(path.string(), qixEmptyOptions);
}

bool ViewerProgramHaveTool(const char* name)
{
  return !Shell(std::string("command -v ") + name).empty();
}

// The viewer's stored placement of its first window (section "display")
// in the settings folder; -1 for a missing value.
struct Placement {
  int x = -1, y = -1, w = -1, h = -1, maximized = -1;
};

Placement ReadPlacement(const fs::path& configFolder)
{
  platform::registry::SetStoreFolder(configFolder / "registry");
  Placement p;
  {
    qixvSettingsManager settings;
    p.x = qixvReadSettingInt(settings, "display", "x", -1);
    p.y = qixvReadSettingInt(settings, "display", "y", -1);
    p.w = qixvReadSettingInt(settings, "display", "w", -1);
    p.h = qixvReadSettingInt(settings, "display", "h", -1);
    p.maximized = qixvReadSettingInt(settings, "display", "maximized", -1);
  }
  platform::registry::SetStoreFolder({});
  return p;
}

void StorePlacement(const fs::path& configFolder, int x, int y, int w, int h)
{
  platform::registry::SetStoreFolder(configFolder / "registry");
  {
    qixvSettingsManager settings;
    settings.SetSettingByName("display", "x", qixVariant(x));
    settings.SetSettingByName("display", "y", qixVariant(y));
    settings.SetSettingByName("display", "w", qixVariant(w));
    settings.SetSettingByName("display", "h", qixVariant(h));
    settings.SetSettingByName("display", "maximized", qixVariant(false));
  }
  platform::registry::SetStoreFolder({});
}

// Only the slide over the pane: no widgets, magnifier, map or tags.
void StoreSlideOnly(const fs::path& configFolder)
{
  platform::registry::SetStoreFolder(configFolder / "registry");
  {
    qixvSettingsManager settings;
    settings.SetSettingByName("widgets", "show", qixVariant(false));
    settings.SetSettingByName("map", "show", qixVariant(false));
    settings.SetSettingByName("magnifier", "show", qixVariant(false));
    settings.SetSettingByName("label", "show", qixVariant(0));
    settings.SetSettingByName("titetag", "show", qixVariant(0));
  }
  platform::registry::SetStoreFolder({});
}

class ViewerProgram : public testing::Test {
 protected:
  void SetUp() override
  {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0')
      GTEST_SKIP() << "no display (run under xvfb-run)";
    folder = qixtest::TestOutputFolder();
    fs::remove_all(folder);
    fs::create_directories(folder);
  }

  fs::path folder;
};

TEST_F(ViewerProgram, ExportsASlideAtScaleOnePixelForPixel)
{
  const fs::path slide = folder / "one.tif";
  const fs::path out = folder / "out.png";
  WriteOneTileSlide(slide);
  StoreSlideOnly(folder / "config");
  ASSERT_EQ(RunViewer({"-open", slide.string(), "-setscale", "1", "-go", "0", "-exportscreen", out.string(), "-exit"},
                      folder / "config"),
            0);
  ASSERT_TRUE(fs::exists(out));
  const std::unique_ptr<qixRawBufferImage> frame = ViewerProgramReadRgb(out);
  ASSERT_EQ(frame->GetRawPixelDimensions().width, kWindowWidth);
  ASSERT_EQ(frame->GetRawPixelDimensions().height, kWindowHeight);
  const std::unique_ptr<qixRawBufferImage> expected = ViewerProgramReadRgb(slide);
  const int left = (kWindowWidth - kSlideWidth) / 2, top = (kWindowHeight - kSlideHeight) / 2;
  for (int y = 0; y < kSlideHeight; ++y)
    for (int x = -left; x < kWindowWidth - left; ++x)
      for (int c = 0; c < 3; ++c)
        ASSERT_EQ(frame->GetPixelAddress({left + x, top + y}, true)[c], expected->GetPixelAddress({x, y}, true)[c])
            << "slide pixel " << x << "," << y << " channel " << c;
  const std::uint8_t* corner = frame->GetPixelAddress({0, 0}, true);
  for (const qixPoint p : {qixPoint{kWindowWidth - 1, kWindowHeight - 1}, qixPoint{5, top - 1},
                           qixPoint{kWindowWidth / 2, top + kSlideHeight}})
    for (int c = 0; c < 3; ++c)
      EXPECT_EQ(frame->GetPixelAddress(p, true)[c], corner[c]) << "background at " << p.x << "," << p.y;
}

TEST_F(ViewerProgram, ExportsASampleSlideAtTheWindowsSize)
{
  QIX_REQUIRE_TESTDATA("svs/CMU-1-Small-Region.svs");
  const fs::path out = folder / "svs.png";
  ASSERT_EQ(RunViewer({testdata_path.string(), "-exportscreen", out.string(), "-exit"}, folder / "config"), 0);
  const std::unique_ptr<qixRawBufferImage> frame = ViewerProgramReadRgb(out);
  EXPECT_EQ(frame->GetRawPixelDimensions().width, kWindowWidth);
  EXPECT_EQ(frame->GetRawPixelDimensions().height, kWindowHeight);
  // The fitted slide fills the window's height: its middle row is tissue
  // and glass, not one colour.
  const std::uint8_t* first = frame->GetPixelAddress({kWindowWidth / 2, 0}, true);
  bool varies = false;
  for (int y = 0; y < kWindowHeight && !varies; ++y)
    varies = frame->GetPixelAddress({kWindowWidth / 2, y}, true)[1] != first[1];
  EXPECT_TRUE(varies);
}

// "-exporttrackmap" writes the whole slide fitted into 1024 x 1024.
TEST_F(ViewerProgram, ExportsTheTrackMapOfTheBuiltInSlide)
{
  const fs::path out = folder / "map.tif";
  ASSERT_EQ(RunViewer({"Mandelbrot", "-exporttrackmap", out.string(), "-exit"}, folder / "config"), 0);
  ASSERT_TRUE(fs::exists(out));
  const std::unique_ptr<qixRawBufferImage> picture = ViewerProgramReadRgb(out);
  const qixSize size = picture->GetRawPixelDimensions();
  EXPECT_EQ(std::max(size.width, size.height), 1024);
  EXPECT_GT(std::min(size.width, size.height), 0);
}

// "-exportimage" renders the view off screen at scale 1: the file holds
// the reference reader's level-0 pixels of the same rectangle (python3-
// openslide), within the decoders' rounding.
TEST_F(ViewerProgram, ExportsASampleSlidesViewAsTheReferencePixels)
{
  QIX_REQUIRE_TESTDATA("svs/CMU-1-Small-Region.svs");
  if (std::system("/usr/bin/python3 -c 'import openslide' > /dev/null 2>&1") != 0)
    GTEST_SKIP() << "python3-openslide missing";
  const fs::path out = folder / "view.png";
  ASSERT_EQ(RunViewer({"-open", testdata_path.string(), "-setscale", "1", "-go", "0", "-exportimage", out.string(),
                       "-exit"},
                      folder / "config"),
            0);
  ASSERT_TRUE(fs::exists(out));
  {
    // 96 dots per inch: 3780 pixels per metre in the PNG's pHYs chunk.
    std::ifstream in(out, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::size_t at = bytes.find("pHYs");
    ASSERT_NE(at, std::string::npos);
    const auto byte = [&bytes](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])); };
    EXPECT_EQ((byte(at + 4) << 24) | (byte(at + 5) << 16) | (byte(at + 6) << 8) | byte(at + 7), 3780u);
  }
  const std::unique_ptr<qixRawBufferImage> picture = ViewerProgramReadRgb(out);
  const int w = picture->GetRawPixelDimensions().width, h = picture->GetRawPixelDimensions().height;
  ASSERT_GT(w, 600);
  ASSERT_GT(h, 400);
  ASSERT_EQ(w % 8, 0);
  ASSERT_EQ(h % 8, 0);
  // The view's centre is the slide's centre (2220 x 2967); a margin of 4
  // pixels covers the rounding of the centre and the tiles' padding.
  const int margin = 4, left = 2220 / 2 - w / 2 - margin, top = 2967 / 2 - h / 2 - margin;
  const int rw = w + 2 * margin, rh = h + 2 * margin;
  const fs::path raw = folder / "reference.rgb";
  const std::string script = "import openslide,sys; s=openslide.OpenSlide(sys.argv[1]); "
                             "r=s.read_region((int(sys.argv[2]),int(sys.argv[3])),0,(int(sys.argv[4]),int(sys.argv[5])))"
                             ".convert('RGB'); open(sys.argv[6],'wb').write(r.tobytes())";
  const std::string command = "/usr/bin/python3 -c \"" + script + "\" '" + testdata_path.string() + "' " +
                              std::to_string(left) + " " + std::to_string(top) + " " + std::to_string(rw) + " " +
                              std::to_string(rh) + " '" + raw.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::vector<std::uint8_t> reference(static_cast<std::size_t>(rw) * rh * 3);
  {
    std::FILE* f = std::fopen(raw.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fread(reference.data(), 1, reference.size(), f), reference.size());
    std::fclose(f);
  }
  int best = 256;
  for (int dy = 0; dy <= 2 * margin; ++dy)
    for (int dx = 0; dx <= 2 * margin; ++dx) {
      int worst = 0;
      for (int y = 0; y < h && worst <= best; y += 4)
        for (int x = 0; x < w; x += 4) {
          const std::uint8_t* shown = picture->GetPixelAddress({x, y}, true);
          const std::uint8_t* ref = &reference[(static_cast<std::size_t>(y + dy) * rw + x + dx) * 3];
          for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(shown[c] - ref[c]));
        }
      best = std::min(best, worst);
    }
  EXPECT_LE(best, 3);
}

TEST_F(ViewerProgram, ShowsTheBuiltInSlideAndMovesTheViewOnCommand)
{
  const fs::path fitted = folder / "mandelbrot.png";
  const fs::path moved = folder / "mandelbrot-moved.bmp";
  ASSERT_EQ(RunViewer({"Mandelbrot", "-exportscreen", fitted.string(), "-setx", "-262144", "-setscale", "64", "-go",
                       "10", "-wait", "3", "-exportscreen", moved.string(), "-exit"},
                      folder / "config"),
            0);
  const std::unique_ptr<qixRawBufferImage> a = ViewerProgramReadRgb(fitted);
  const std::unique_ptr<qixRawBufferImage> b = ViewerProgramReadRgb(moved);
  // Fitted, the window's centre is the slide's, inside the set (black); the
  // moved view shows the left edge of the set's second bulb up close.
  const std::uint8_t* centre = a->GetPixelAddress({kWindowWidth / 2, kWindowHeight / 2}, true);
  EXPECT_EQ(centre[0] + centre[1] + centre[2], 0);
  int differing = 0;
  for (int y = 0; y < kWindowHeight; y += 8)
    for (int x = 0; x < kWindowWidth; x += 8)
      differing += a->GetPixelAddress({x, y}, true)[0] != b->GetPixelAddress({x, y}, true)[0];
  EXPECT_GT(differing, 100);
}

TEST_F(ViewerProgram, AScriptOpensBesideItselfAndLeavesExistingFilesAlone)
{
  fs::create_directories(folder / "scripts");
  WriteOneTileSlide(folder / "scripts" / "one.tif");
  const fs::path existing = folder / "existing.png";
  const fs::path out = folder / "scripted.png";
  const auto write = [](const fs::path& file, const std::string& text) {
    std::FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs(text.c_str(), f);
    std::fclose(f);
  };
  write(existing, "old");
  write(folder / "scripts" / "run.qixvs", "\xEF\xBB\xBF-open one.tif\r\n-setscale 1 -go 0\r\n-exportscreen \"" +
                                              existing.string() + "\"\r\n-exportscreen \"" + out.string() +
                                              "\"\r\n-exit\r\n");

  ASSERT_EQ(RunViewer({"-script", (folder / "scripts" / "run.qixvs").string()}, folder / "config"), 0);
  EXPECT_EQ(fs::file_size(existing), 3u) << "a script's export does not replace a file";
  const std::unique_ptr<qixRawBufferImage> frame = ViewerProgramReadRgb(out);
  const std::unique_ptr<qixRawBufferImage> slide = ViewerProgramReadRgb(folder / "scripts" / "one.tif");
  const int left = (kWindowWidth - kSlideWidth) / 2, top = (kWindowHeight - kSlideHeight) / 2;
  for (int c = 0; c < 3; ++c)
    EXPECT_EQ(frame->GetPixelAddress({7, top + 9}, true)[c], slide->GetPixelAddress({7 - left, 9}, true)[c]);
}

// A command word whose value no view can take (-setangle 1e309 left an
// empty pane reading "infx") is refused with a message naming it: the
// frame after it is the frame before it.
TEST_F(ViewerProgram, AnAngleOf1e309IsRefusedAndTheViewStays)
{
  WriteOneTileSlide(folder / "one.tif");
  const fs::path before = folder / "before.png";
  const fs::path after = folder / "after.png";
  qixtest::RunningViewer viewer(folder / "run");
  ASSERT_TRUE(viewer.Start({"-open", (folder / "one.tif").string(), "-setscale", "1", "-go", "0", "-exportscreen",
                            before.string(), "-setangle", "1e309", "-go", "0", "-exportscreen", after.string(),
                            "-exit"}));
  EXPECT_EQ(viewer.WaitForExit(240), 0) << viewer.Output();
  EXPECT_NE(viewer.Log().find("[CommandBadNumber|setangle|1e309]"), std::string::npos) << viewer.Log();
  ASSERT_TRUE(fs::exists(before) && fs::exists(after));
  const std::unique_ptr<qixRawBufferImage> a = ViewerProgramReadRgb(before);
  const std::unique_ptr<qixRawBufferImage> b = ViewerProgramReadRgb(after);
  // The slide's rows, clear of the message line above them.
  const int top = (kWindowHeight - kSlideHeight) / 2;
  long differing = 0;
  for (int y = top; y < top + kSlideHeight; ++y)
    for (int x = 0; x < kWindowWidth; ++x)
      for (int c = 0; c < 3; ++c) differing += a->GetPixelAddress({x, y}, true)[c] != b->GetPixelAddress({x, y}, true)[c];
  EXPECT_EQ(differing, 0);
}

TEST_F(ViewerProgram, AMissingSlideIsReportedAndTheProgramStillEnds)
{
  EXPECT_EQ(RunViewer({"-open", (folder / "missing.svs").string(), "-exit"}, folder / "config", 120), 0);
}

// The program's window carries the viewer's X11 class and title, stands
// where its placement was saved and saves it again on the way out.
TEST_F(ViewerProgram, OpensItsWindowWhereItWasAndSavesItsPlacement)
{
  if (!ViewerProgramHaveTool("xdotool") || !ViewerProgramHaveTool("xprop"))
    GTEST_SKIP() << "xdotool and xprop are needed";
  const fs::path config = folder / "config";
  ASSERT_EQ(RunViewer({"Mandelbrot", "-exit"}, config), 0);
  const Placement first = ReadPlacement(config);
  EXPECT_EQ(first.w, kWindowWidth);
  EXPECT_EQ(first.h, kWindowHeight);
  EXPECT_GE(first.x, 0);
  EXPECT_GE(first.y, 0);
  EXPECT_EQ(first.maximized, 0);

  StorePlacement(config, 100, 50, 640, 480);
  const pid_t child = StartViewer({"Mandelbrot", "-wait", "600s", "-exit"}, config);
  ASSERT_GT(child, 0);
  const std::string windowClass = ViewerWindowClassName(false);
  std::string xid;
  for (int i = 0; i < 6000 && xid.empty(); ++i) {
    xid = Shell("xdotool search --onlyvisible --classname '" + windowClass + "' | head -n 1");
    while (!xid.empty() && (xid.back() == '\n' || xid.back() == ' '))
      xid.pop_back();
    if (xid.empty())
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (xid.empty()) {
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    FAIL() << "no visible window of class " << windowClass;
  }
  const std::string props = Shell("xprop -id " + xid + " WM_CLASS WM_NAME _NET_WM_NAME");
  EXPECT_NE(props.find("\"" + windowClass + "\""), std::string::npos) << props;
  EXPECT_NE(props.find("\"QIX.view 2\""), std::string::npos) << props;
  const std::string geometry = Shell("xdotool getwindowgeometry " + xid);
  EXPECT_NE(geometry.find("Position: 100,50"), std::string::npos) << geometry;
  EXPECT_NE(geometry.find("Geometry: 640x480"), std::string::npos) << geometry;

  // The session's end request closes the window like "exit".
  kill(child, SIGTERM);
  EXPECT_EQ(qixtest::WaitForChild(child, 120), 0);
  const Placement second = ReadPlacement(config);
  EXPECT_EQ(second.x, 100);
  EXPECT_EQ(second.y, 50);
  EXPECT_EQ(second.w, 640);
  EXPECT_EQ(second.h, 480);
}

}  // namespace
