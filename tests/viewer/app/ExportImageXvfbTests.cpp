// The export-image window in the running viewer, as a user reaches it:
// Ctrl+E over a slide shows the window and shades the pane outside the
// stored region; OK asks for the file in the save dialog (typed with
// xdotool) after a handle's drag, and the TIFF written holds the pixels
// the pane showed inside the dragged region. The label and title tags
// (settings 8 and 60 at 1) show at the pane's top left. With the white
// ticked scale bar shown, a region in the pane's lower-left corner is
// written with the bar where the pane shows it, and the whole picture is
// the pane's.
#include "annotations/qixAnnotationState.h"
#include "annotations/qixRectangleAnnotation.h"
#include "foundation/qixXmlDocument.h"
#include "image/qixImage.h"
#include "image/qixImageFormatRegistry.h"
#include "platform/registry/Registry.h"
#include "tests/common/TestData.h"
#include "tests/viewer/support/RunningViewer.h"
#include "viewer/app/qixvSettingsManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <tuple>
#include <algorithm>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using qixtest::Picture;

// The stored region of the window (view pixels): tissue below the window,
// clear of the widgets at the top right and the map at the bottom right.
constexpr int kExportImageLeft = 480, kExportImageTop = 510, kExportImageWidth = 300, kExportImageHeight = 250;

void RunCommand(const std::string& command)
{
  if (std::FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r")) {
    char buffer[256];
    while (std::fread(buffer, 1, sizeof buffer, pipe) > 0) {
    }
    ::pclose(pipe);
  }
}

int Grey(const std::uint8_t* c) { return (c[0] + c[1] + c[2]) / 3; }

// Stained tissue: clearly more red than green.
long Tissue(const Picture& p)
{
  long n = 0;
  for (int y = 0; y < p.height; y += 2)
    for (int x = 0; x < p.width; x += 2) n += p.At(x, y)[0] - p.At(x, y)[1] > 50;
  return n;
}

// The longest run of the window title bar's colour (#2b3440) in any row.
int ExportImageTitleRun(const Picture& p, int* row)
{
  int best = 0;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0, run = 0; x < p.width; ++x) {
      const std::uint8_t* c = p.At(x, y);
      run = std::abs(c[0] - 0x2b) <= 8 && std::abs(c[1] - 0x34) <= 8 && std::abs(c[2] - 0x40) <= 8 ? run + 1 : 0;
      if (run > best) {
        best = run;
        *row = y;
      }
    }
  return best;
}

// The box of the annotation title tag in the part of a picture from
// (left, top), w x h, relative to that corner, and how many of its pixels
// were found: runs of five pixels of the tag's translucent dark grey over
// the slide's light background.
std::tuple<long, int, int, int, int> TagBox(const Picture& p, int left, int top, int w, int h)
{
  const auto tag = [&p](int x, int y) {
    const std::uint8_t* c = p.At(x, y);
    return std::abs(c[0] - 58) <= 6 && std::abs(c[1] - 62) <= 6 && std::abs(c[2] - 68) <= 6;
  };
  int l = p.width, r = -1, t = p.height, b = -1;
  long n = 0;
  for (int y = std::max(top, 0); y < std::min(p.height, top + h); ++y)
    for (int x = std::max(left, 0); x + 4 < std::min(p.width, left + w); ++x) {
      if (!tag(x, y) || !tag(x + 1, y) || !tag(x + 2, y) || !tag(x + 3, y) || !tag(x + 4, y)) continue;
      ++n;
      l = std::min(l, x - left);
      r = std::max(r, x + 4 - left);
      t = std::min(t, y - top);
      b = std::max(b, y - top);
    }
  return {n, l, r, t, b};
}

// Whether the process has GTK's library mapped.
bool MapsGtk(pid_t pid)
{
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  for (std::string line; std::getline(maps, line);)
    if (line.find("libgtk-3.so") != std::string::npos) return true;
  return false;
}

class ExportImageXvfb : public ::testing::Test {
 protected:
  void SetUp() override
  {
    const std::string missing = qixtest::RunningViewer::Missing();
    if (!missing.empty()) GTEST_SKIP() << "missing:" << missing;
    QIX_REQUIRE_TESTDATA("svs/CMU-1-Small-Region.svs");
    folder = qixtest::TestOutputFolder();
    fs::remove_all(folder);
    fs::create_directories(folder / "slides");
    slide = folder / "slides" / "CMU-1-Small-Region.svs";
    fs::copy_file(testdata_path, slide, fs::copy_options::overwrite_existing);
    fs::permissions(slide, fs::perms::owner_write, fs::perm_options::add);
    viewer = std::make_unique<qixtest::RunningViewer>(folder / "run");
  }
  // The window's stored region (view pixels), the tags shown, and the
  // scale bar's style (empty: none shown).
  void Store(int left, int top, int width, int height, const char* scaleBar)
  {
    platform::registry::SetStoreFolder(viewer->ConfigFolder() / "registry");
    {
      qixvSettingsManager settings;
      settings.SetSettingByName("windows\\export", "resizemaximized", qixVariant(false));
      settings.SetSettingByName("windows\\export", "resizex", qixVariant(left));
      settings.SetSettingByName("windows\\export", "resizey", qixVariant(top));
      settings.SetSettingByName("windows\\export", "resizew", qixVariant(width));
      settings.SetSettingByName("windows\\export", "resizeh", qixVariant(height));
      settings.SetSetting(8, qixVariant(1));
      settings.SetSetting(60, qixVariant(1));
      settings.SetSetting(0, qixVariant(*scaleBar != 0));
      if (*scaleBar != 0) settings.SetSetting(1, qixVariant(scaleBar));
    }
    platform::registry::SetStoreFolder({});
  }
  // A green rectangle with its title shown, in image pixels from the
  // slide's centre, as the slide's annotation file.
  void WriteTitledRectangle(float x1, float y1, float x2, float y2, const char* title)
  {
    std::unique_ptr<qixFileImage> image = OpenImage(slide.string(), 0, qixEmptyOptions);
    const qixDefaultView view = image->GetDefaultView();
    const qixAnnotationTransform t{view.centreX, view.centreY, view.nmPerPixelX, view.nmPerPixelY, view.magnification};
    qixXmlDocument document("annotations");
    qixXmlNode* root = FindXmlElement(&document, "annotations");
    auto shape = std::make_unique<qixRectangleAnnotation>(x1, y1, x2, y2, 0, t, 0.0f);
    shape->SetColour(qixColor(0.0f, 1.0f, 0.0f));
    qixAnnotationState state(t, {(x1 + x2) / 2, (y1 + y2) / 2}, 1.0f, std::move(shape));
    state.SetTitle(title);
    state.SetShowTitle(true);
    state.WriteXml(root, &document, false, 0.0f);
    std::ofstream(slide.string() + ".qixa", std::ios::binary) << PrintXmlNode(&document);
  }
  // Starts the viewer on the slide: the first of two equal captures with
  // tissue in them.
  Picture StartSettled()
  {
    if (!viewer->Start({slide.string()}) || viewer->WaitForWindow().empty()) return {};
    Picture previous;
    return viewer->CaptureUntil([&](const Picture& p) {
      const bool same = !previous.Empty() && p.CountDifferent(previous, 2) == 0;
      previous = p;
      return Tissue(p) > 5000 && same;
    });
  }
  // Ctrl+E over the point; the capture once the window's title bar shows
  // and the point's grey is at least 30 levels darker than in `shown`
  // (the shading), with the title bar's row.
  Picture OpenWindow(const Picture& shown, int x, int y, int& row)
  {
    viewer->PointAt(kExportImageLeft + kExportImageWidth / 2, kExportImageTop + kExportImageHeight / 2);
    viewer->Key("ctrl+e");
    return viewer->CaptureUntil(
        [&](const Picture& p) { return ExportImageTitleRun(p, &row) >= 300 && Grey(p.At(x, y)) + 30 <= Grey(shown.At(x, y)); });
  }
  // OK (the lowest button run of the window's left half), the target typed
  // into the save dialog; the picture once the file is written (empty after
  // a minute).
  Picture WriteThroughOk(const Picture& open, int row, const fs::path& target)
  {
    int okX = 0, okY = 0;
    for (int y = open.height - 1; y > row && okX == 0; --y)
      for (int x = 0, run = 0; x < open.width / 2 + 40; ++x) {
        const std::uint8_t* c = open.At(x, y);
        run = std::abs(c[0] - 0xdd) <= 3 && std::abs(c[1] - 0xe1) <= 3 && std::abs(c[2] - 0xea) <= 3 ? run + 1 : 0;
        if (run == 60 && x > open.width / 3) {
          okX = x - 20;
          okY = y;
        }
      }
    if (okX == 0) {
      ADD_FAILURE() << "no OK button";
      return {};
    }
    std::thread user([&] {
      RunCommand("xdotool search --sync --onlyvisible --name 'Export image' windowfocus --sync sleep 1 key "
                 "--clearmodifiers ctrl+a type --delay 40 '" + target.string() + "'");
      RunCommand("xdotool key Return");
    });
    viewer->Click(okX, okY);
    user.join();
    // The file takes its name only once complete.
    Picture written;
    for (int i = 0; i < 120 && written.Empty(); ++i) {
      if (i % 10 == 0) viewer->PointAt(20 + i % 7, 400);
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      if (fs::exists(target)) written = qixtest::ReadPicture(target);
    }
    return written;
  }
  // The mean difference per channel of the written picture and the pane
  // from (left, top), the best of a few pixels' shift, over the picture
  // but a margin.
  static double BestMatch(const Picture& written, const Picture& shown, int left, int top, int margin = 4)
  {
    double best = std::numeric_limits<double>::max();
    for (int dy = -3; dy <= 3; ++dy)
      for (int dx = -3; dx <= 3; ++dx) {
        double sum = 0;
        long n = 0;
        for (int y = margin; y < written.height - margin; ++y)
          for (int x = margin; x < written.width - margin; ++x) {
            if (left + x < 0 || top + y < 0 || left + x >= shown.width || top + y >= shown.height) continue;
            const std::uint8_t* a = written.At(x + dx, y + dy);
            const std::uint8_t* b = shown.At(left + x, top + y);
            sum += std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
            n += 3;
          }
        if (n > 0) best = std::min(best, sum / n);
      }
    return best;
  }

  void TearDown() override
  {
    if (viewer) viewer->Stop();
  }

  fs::path folder, slide;
  std::unique_ptr<qixtest::RunningViewer> viewer;
};

TEST_F(ExportImageXvfb, CtrlEShadesThePaneAndOkWritesTheRegionAsShown)
{
  Store(kExportImageLeft, kExportImageTop, kExportImageWidth, kExportImageHeight, "");
  const Picture shown = StartSettled();
  ASSERT_GT(Tissue(shown), 5000) << "no slide\n" << viewer->Output();
  qixtest::WritePicture(shown, folder / "slide.png");
  // The label tag's photograph sits at the top left (dark frame, bright
  // label), below the title tag's light box.
  long labelInk = 0;
  for (int y = 40; y < 160; ++y)
    for (int x = 45; x < 140; ++x) labelInk += Grey(shown.At(x, y)) < 200;
  EXPECT_GT(labelInk, 1500) << "no label tag";

  int row = 0;
  const Picture open = OpenWindow(shown, 250, 650, row);
  qixtest::WritePicture(open, folder / "window.png");
  ASSERT_GE(ExportImageTitleRun(open, &row), 300) << "no export window";
  // Outside the region the pane is darker; inside it is as it was.
  for (auto [x, y] : {std::pair{250, 650}, {kExportImageLeft - 20, kExportImageTop + 100}, {kExportImageLeft + 100, kExportImageTop + kExportImageHeight + 20}})
    EXPECT_GE(Grey(shown.At(x, y)) - Grey(open.At(x, y)), 30) << x << "," << y;
  EXPECT_LE(std::abs(Grey(shown.At(kExportImageLeft + 150, kExportImageTop + 140)) - Grey(open.At(kExportImageLeft + 150, kExportImageTop + 140))), 8);

  // The window at rest, from its title bar down, against its stored picture.
  const Picture rest = viewer->CaptureAtRest();
  int restRow = 0;
  ASSERT_GE(ExportImageTitleRun(rest, &restRow), 300) << "no export window at rest";
  int windowLeft = 0;
  for (int x = 0, run = 0; x < rest.width && windowLeft == 0; ++x) {
    const std::uint8_t* c = rest.At(x, restRow);
    run = std::abs(c[0] - 0x2b) <= 8 && std::abs(c[1] - 0x34) <= 8 && std::abs(c[2] - 0x40) <= 8 ? run + 1 : 0;
    if (run == 300) windowLeft = x - 299;
  }
  qixtest::WritePicture(rest, folder / "window-rest.png");
  EXPECT_TRUE(qixtest::MatchesStoredPicture(rest, {windowLeft, restRow, 376, 380},
                                            qixtest::StoredPicture("export-window.png")));

  // GTK comes with the save dialog, the first the viewer shows, not before.
  EXPECT_FALSE(MapsGtk(viewer->Pid())) << "GTK loaded before any file dialog";
  // The bottom-right handle dragged 100 left and 50 up: a 200 x 200 region.
  viewer->Drag(kExportImageLeft + kExportImageWidth - 3, kExportImageTop + kExportImageHeight - 3, kExportImageLeft + kExportImageWidth - 103, kExportImageTop + kExportImageHeight - 53);
  const Picture written = WriteThroughOk(open, row, folder / "region.tif");
  ASSERT_FALSE(written.Empty()) << viewer->Log();
  EXPECT_TRUE(MapsGtk(viewer->Pid()));
  // 200 x 200 needs no padding to whole multiples of 8.
  EXPECT_EQ(written.width, 200);
  EXPECT_EQ(written.height, 200);
  // The written pixels are the pane's inside the region, the whole picture.
  EXPECT_LT(BestMatch(written, shown, kExportImageLeft, kExportImageTop), 6.0);
  EXPECT_EQ(viewer->Stop(), 0);
}

// With the stored defaults the frame lies round the whole view, its handles
// on the window's edges. Dragging the right edge's handle 200 pixels in (the
// grip right on the edge) makes the written picture 200 pixels narrower,
// at its full height.
TEST_F(ExportImageXvfb, TheMaximizedFramesEdgeHandleNarrowsTheWrittenPicture)
{
  const Picture shown = StartSettled();
  ASSERT_GT(Tissue(shown), 5000) << "no slide\n" << viewer->Output();
  // Nothing is shaded: the window's title bar, then the view at rest (the
  // frame's glide over).
  int row = 0;
  viewer->PointAt(640, 400);
  viewer->Key("ctrl+e");
  viewer->CaptureUntil([&](const Picture& p) { return ExportImageTitleRun(p, &row) >= 300; });
  const Picture open = viewer->CaptureAtRest();
  ASSERT_GE(ExportImageTitleRun(open, &row), 300) << "no export window";
  // The handle straddles the right edge half way down (its top at 50 %).
  const int grip = open.height / 2 + 3;
  viewer->Drag(open.width - 2, grip, open.width - 202, grip);
  const Picture written = WriteThroughOk(open, row, folder / "narrowed.tif");
  ASSERT_FALSE(written.Empty()) << viewer->Log();
  // The whole view is 1280 x 800 less the frame's border; the padding to
  // multiples of 8 takes at most 7 more.
  EXPECT_NEAR(written.width, open.width - 200 - 4, 8) << "the drag did not narrow the region";
  EXPECT_NEAR(written.height, open.height - 4, 8);
  EXPECT_EQ(viewer->Stop(), 0);
}

// The white ticked bar (setting 0 on, style "whiteticked") and a titled
// rectangle at the slide's lower-left edge; a 600 x 248 region in the
// pane's lower-left corner right of the toolbar (36 px wide, which the
// pane's bar keeps clear of): the written TIFF's white bar pixels and the
// title tag's dark box lie where the pane shows them (their boxes within
// 3 px), and the whole picture, bar, tag and all, is the pane's.
TEST_F(ExportImageXvfb, TheWrittenScaleBarSitsWhereThePaneShowsIt)
{
  constexpr int kBarLeft = 36, kBarWidth = 304, kRegionWidth = 600, kBarHeight = 248;
  Store(kBarLeft, 800 - kBarHeight, kRegionWidth, kBarHeight, "whiteticked");
  WriteTitledRectangle(-1100.0f, 750.0f, -900.0f, 1000.0f, "Margin");
  const Picture shown = StartSettled();
  ASSERT_GT(Tissue(shown), 5000) << "no slide\n" << viewer->Output();
  qixtest::WritePicture(shown, folder / "slide.png");
  ASSERT_EQ(shown.height, 800);
  // The white bar's box in a picture's corner part (90 rows from `top`, the
  // region's columns from `from`), relative to that corner: pixels white in
  // every channel.
  const auto whiteBox = [](const Picture& p, int from, int top) {
    int left = p.width, right = -1, upper = p.height, lower = -1;
    long n = 0;
    for (int y = top; y < std::min(p.height, top + 90); ++y)
      for (int x = from; x < std::min(p.width, from + kBarWidth); ++x) {
        const std::uint8_t* c = p.At(x, y);
        if (c[0] < 245 || c[1] < 245 || c[2] < 245) continue;
        ++n;
        left = std::min(left, x - from);
        right = std::max(right, x - from);
        upper = std::min(upper, y - top);
        lower = std::max(lower, y - top);
      }
    return std::tuple{n, left, right, upper, lower};
  };
  const auto [paneInk, paneLeft, paneRight, paneTop, paneBottom] = whiteBox(shown, kBarLeft, 800 - 90);
  ASSERT_GT(paneInk, 300) << "no white bar in the pane";
  const auto [paneTag, paneTagLeft, paneTagRight, paneTagTop, paneTagBottom] =
      TagBox(shown, kBarLeft, 800 - kBarHeight, kRegionWidth, kBarHeight);
  ASSERT_GT(paneTag, 300) << "no title tag in the pane's region";

  int row = 0;
  const Picture open = OpenWindow(shown, 700, 760, row);
  ASSERT_GE(ExportImageTitleRun(open, &row), 300) << "no export window";
  const Picture written = WriteThroughOk(open, row, folder / "corner.tif");
  ASSERT_FALSE(written.Empty()) << viewer->Log();
  qixtest::WritePicture(written, folder / "corner.png");
  ASSERT_EQ(written.width, kRegionWidth);
  ASSERT_EQ(written.height, kBarHeight);
  const auto [fileInk, fileLeft, fileRight, fileTop, fileBottom] = whiteBox(written, 0, kBarHeight - 90);
  ASSERT_GT(fileInk, 300) << "no white bar in the file";
  EXPECT_NEAR(fileLeft, paneLeft, 3);
  EXPECT_NEAR(fileRight, paneRight, 3);
  EXPECT_NEAR(fileTop, paneTop, 3);
  EXPECT_NEAR(fileBottom, paneBottom, 3);
  const auto [fileTag, fileTagLeft, fileTagRight, fileTagTop, fileTagBottom] =
      TagBox(written, 0, 0, kRegionWidth, kBarHeight);
  ASSERT_GT(fileTag, 300) << "no title tag in the file";
  EXPECT_NEAR(fileTagLeft, paneTagLeft, 3);
  EXPECT_NEAR(fileTagRight, paneTagRight, 3);
  EXPECT_NEAR(fileTagTop, paneTagTop, 3);
  EXPECT_NEAR(fileTagBottom, paneTagBottom, 3);
  EXPECT_LT(BestMatch(written, shown, kBarLeft, 800 - kBarHeight), 6.0);
  EXPECT_EQ(viewer->Stop(), 0);
}

}  // namespace
