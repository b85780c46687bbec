// The image-controls window in the running viewer over the SVS sample: key I
// shows it at its stored place with the look-up-table pane open; once the
// graph loader has finished, the pane shows the whole-image histogram
// (tallest bar where numpy's histogram of OpenSlide's pixels peaks) and the
// control line; dragging the brightness knob to the slider's right end
// brightens the slide. The window matches its stored picture. A stretch on
// the 16-bit VSI leaves the next 8-bit slide as a fresh start shows it, and
// so does a stretch and brightening of the 8-bit fluorescence CZI, also for
// the slide-server double's RGB slide opened again after it.
// Captures stay in bin/testoutput/viewer_app_tests/ to be looked at.
#include "platform/registry/Registry.h"
#include "tests/common/TestData.h"
#include "tests/viewer/support/RunningViewer.h"
#include "tests/viewer/support/ServeDouble.h"
#include "viewer/app/qixvSettingsManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kImageControlsLeft = 40, kImageControlsTop = 60;
// The slide's pane, away from the window, the magnifier and the map.
constexpr int kPaneX0 = 300, kPaneY0 = 480, kPaneX1 = 700, kPaneY1 = 780;

bool ImageControlsNear(const std::uint8_t* c, int r, int g, int b, int levels)
{
  return std::abs(c[0] - r) <= levels && std::abs(c[1] - g) <= levels && std::abs(c[2] - b) <= levels;
}

// The longest run of the title bar's colour (#2b3440) near the window's
// stored place, and its row.
int ImageControlsTitleRun(const qixtest::Picture& p, int* row = nullptr)
{
  int best = 0;
  for (int y = kImageControlsTop - 2; y < std::min(p.height, kImageControlsTop + 30); ++y) {
    int run = 0;
    for (int x = kImageControlsLeft - 2; x < std::min(p.width, kImageControlsLeft + 700); ++x) {
      run = ImageControlsNear(p.At(x, y), 0x2b, 0x34, 0x40, 8) ? run + 1 : 0;
      if (run > best) {
        best = run;
        if (row != nullptr) *row = y;
      }
    }
  }
  return best;
}

// The graph's box: the bounding box of its background grey (70, 70, 70)
// right of the window's left edge and below its title (the open pane stands
// right of the sliders), in the columns from x0 on to before x1.
qixtest::PictureRect GraphBox(const qixtest::Picture& p, int x0 = kImageControlsLeft, int x1 = kImageControlsLeft + 700)
{
  int left = p.width, top = p.height, right = -1, bottom = -1;
  for (int y = kImageControlsTop; y < p.height; ++y)
    for (int x = x0; x < std::min(p.width, x1); ++x)
      if (ImageControlsNear(p.At(x, y), 70, 70, 70, 0)) {
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
  if (right - left < 200 || bottom - top < 180) return {};
  return {left, top, right - left + 1, bottom - top + 1};
}

// The graph's 256 columns start 2 pixels left of the grey: the left
// handle's border covers the first two (the right handle's the last three).
constexpr int kGraphLeftOfGrey = 2;

// Per column of the graph, the rows whose channel c is lit by a bar (the
// background is 70, bars 155 and up); columns on the grid's vertical lines
// count as empty.
std::vector<int> BarHeights(const qixtest::Picture& p, const qixtest::PictureRect& box, int channel)
{
  std::vector<int> heights(256, 0);
  const int left = box.x - kGraphLeftOfGrey;
  for (int x = 0; x < 256; ++x) {
    if (x % 32 == 0 || left + x < box.x || left + x >= box.x + box.width) continue;
    for (int y = 1; y < box.height - 1; ++y)
      heights[static_cast<std::size_t>(x)] += p.At(left + x, box.y + y)[channel] >= 150 ? 1 : 0;
  }
  return heights;
}

// Pixels of the box that are neither background, grid nor bar: the control
// line, drawn bright in all three channels.
int LinePixels(const qixtest::Picture& p, const qixtest::PictureRect& box)
{
  int n = 0;
  for (int y = 1; y < box.height - 1; ++y)
    for (int x = 1; x < box.width - 1; ++x) {
      const std::uint8_t* c = p.At(box.x + x, box.y + y);
      n += c[0] > 245 && c[1] > 245 && c[2] > 245 ? 1 : 0;
    }
  return n;
}

double PaneMean(const qixtest::Picture& p)
{
  double sum = 0;
  long n = 0;
  for (int y = kPaneY0; y < std::min(kPaneY1, p.height); ++y)
    for (int x = kPaneX0; x < std::min(kPaneX1, p.width); ++x, ++n) {
      const std::uint8_t* c = p.At(x, y);
      sum += (c[0] + c[1] + c[2]) / 3.0;
    }
  return n > 0 ? sum / static_cast<double>(n) : 0.0;
}

// An H&E slide painted in the pane (a pale picture).
bool Bright(const qixtest::Picture& p) { return PaneMean(p) > 120.0; }

// The mean difference of two pictures over the pane, per channel value.
double PaneDifference(const qixtest::Picture& a, const qixtest::Picture& b)
{
  double sum = 0.0;
  long n = 0;
  for (int y = kPaneY0; y < std::min({kPaneY1, a.height, b.height}); ++y)
    for (int x = kPaneX0; x < std::min({kPaneX1, a.width, b.width}); ++x)
      for (int c = 0; c < 3; ++c, ++n) sum += std::abs(a.At(x, y)[c] - b.At(x, y)[c]);
  return n > 0 ? sum / static_cast<double>(n) : -1.0;
}

// The bin where numpy's histogram of OpenSlide's whole slide (its lowest
// level's pixels) peaks, per channel red, green, blue; empty without
// python3-openslide or numpy.
std::vector<int> NumpyPeaks(const fs::path& slide)
{
  std::ostringstream script;
  script << "import openslide, numpy\n"
         << "s=openslide.OpenSlide(\"" << slide.string() << "\")\n"
         << "a=numpy.asarray(s.read_region((0,0),0,s.level_dimensions[0]).convert(\"RGB\"))\n"
         << "print(\" \".join(str(int(numpy.argmax(numpy.bincount(a[:,:,c].ravel(),minlength=256)))) for c in range(3)))\n";
  const std::string command = "/usr/bin/python3 -c '" + script.str() + "' 2>/dev/null";
  std::vector<int> peaks;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    int v = 0;
    while (std::fscanf(pipe, "%d", &v) == 1) peaks.push_back(v);
    ::pclose(pipe);
  }
  return peaks.size() == 3 ? peaks : std::vector<int>{};
}

// The levels graph's left edge (the left handle's yellow border, from
// kImageControlsLeft + `from` on) and, through top, its first row; -1 when
// the open levels pane is not shown.
int LevelsGraphLeft(const qixtest::Picture& p, int* top, int from = 0)
{
  for (int x = kImageControlsLeft + from; x < std::min(p.width, kImageControlsLeft + 900); ++x) {
    int run = 0;
    for (int y = kImageControlsTop; y < std::min(p.height, kImageControlsTop + 400); ++y) {
      run = ImageControlsNear(p.At(x, y), 255, 208, 64, 40) ? run + 1 : 0;
      if (run >= 220) {
        if (top != nullptr) *top = y - run + 1;
        return x;
      }
    }
  }
  return -1;
}

// A point inside each of the first two slider knobs (blue) below the title
// row, top down, from x0 on and left of the graph at graphX: gamma, then
// brightness.
std::vector<std::pair<int, int>> SliderKnobs(const qixtest::Picture& shot, int row, int graphX,
                                             int x0 = kImageControlsLeft)
{
  const auto knob = [](const std::uint8_t* c) { return c[2] > 180 && c[0] < 100 && c[1] > 80 && c[1] < 140; };
  std::vector<std::pair<int, int>> knobs;
  bool previous = false;
  for (int y = row + 10; y < row + 250 && knobs.size() < 2; ++y) {
    int first = -1, last = -1;
    for (int x = x0; x < graphX - 10; ++x)
      if (knob(shot.At(x, y))) {
        if (first < 0) first = x;
        last = x;
      }
    const bool found = first >= 0 && last - first < 30;
    if (found && !previous) knobs.push_back({(first + last) / 2, y + 5});
    previous = found;
  }
  return knobs;
}

class ImageControlsXvfb : public ::testing::Test {
 protected:
  void SetUp() override
  {
    const std::string missing = qixtest::RunningViewer::Missing();
    if (!missing.empty()) GTEST_SKIP() << "missing:" << missing;
    QIX_REQUIRE_TESTDATA("svs/CMU-1-Small-Region.svs");
    slide = testdata_path;
    folder = qixtest::TestOutputFolder();
    fs::remove_all(folder);
    fs::create_directories(folder);
    viewer = std::make_unique<qixtest::RunningViewer>(folder / "run");
  }

  // The window at its place with the look-up-table pane open.
  void StoreWindow()
  {
    platform::registry::SetStoreFolder(viewer->ConfigFolder() / "registry");
    {
      qixvSettingsManager settings;
      settings.SetSettingByName("windows\\imagecontrols", "left", qixVariant(kImageControlsLeft));
      settings.SetSettingByName("windows\\imagecontrols", "top", qixVariant(kImageControlsTop));
      settings.SetSettingByName("windows\\imagecontrols", "expanded", qixVariant(true));
    }
    platform::registry::SetStoreFolder({});
  }
  // The sample started with the window stored, captured once painted as a
  // fresh start shows it, then the image controls opened.
  void StartFreshWithControls(qixtest::Picture& fresh)
  {
    StoreWindow();
    ASSERT_TRUE(viewer->Start({slide.string()}));
    ASSERT_FALSE(viewer->WaitForWindow().empty()) << viewer->Output();
    ASSERT_TRUE(Bright(viewer->CaptureUntil(Bright))) << "the slide was not painted";
    fresh = viewer->CaptureAtRest();
    qixtest::WritePicture(fresh, folder / "fresh.png");
    viewer->KeyUntil("i", [](const qixtest::Picture& p) { return ImageControlsTitleRun(p) >= 250; });
  }

  fs::path folder, slide;
  std::unique_ptr<qixtest::RunningViewer> viewer;
};

TEST_F(ImageControlsXvfb, IShowsTheLevelsWithTheHistogramAndTheBrightnessSliderBrightensTheSlide)
{
  StoreWindow();
  ASSERT_TRUE(viewer->Start({slide.string(), "-setscale", "1", "-go", "0"}));
  ASSERT_FALSE(viewer->WaitForWindow().empty()) << viewer->Output();
  // The slide is painted: stained tissue across the pane's middle row.
  const auto painted = [](const qixtest::Picture& p) {
    int n = 0;
    for (int x = kPaneX0; x < std::min(kPaneX1, p.width); ++x) {
      const std::uint8_t* c = p.At(x, (kPaneY0 + kPaneY1) / 2);
      n += c[0] > c[1] + 30 && c[2] > c[1] + 10 ? 1 : 0;
    }
    return n > 100;
  };
  ASSERT_TRUE(painted(viewer->CaptureUntil(painted))) << "the slide was not painted";

  // The window's title bar first (the key pressed again if it was lost).
  viewer->KeyUntil("i", [](const qixtest::Picture& p) { return ImageControlsTitleRun(p) >= 250; });
  // The histogram has come when the graph's box holds bars; the control
  // line is drawn over it.
  const auto ready = [](const qixtest::Picture& p) {
    if (ImageControlsTitleRun(p) < 250) return false;
    const qixtest::PictureRect box = GraphBox(p);
    if (box.width == 0) return false;
    const std::vector<int> red = BarHeights(p, box, 0);
    return *std::max_element(red.begin(), red.end()) > 20 && LinePixels(p, box) > 100;
  };
  qixtest::Picture shot = viewer->CaptureUntil(ready, 120);
  ASSERT_TRUE(ready(shot)) << "no window with a histogram and a control line";
  // Two captures in a row the same: the window has settled.
  for (int i = 0; i < 10; ++i) {
    const qixtest::Picture next = viewer->Capture();
    const bool same = next.CountDifferent(shot) == 0;
    shot = next;
    if (same) break;
  }
  qixtest::WritePicture(shot, folder / "imagecontrols.png");

  int row = 0;
  const int width = ImageControlsTitleRun(shot, &row);
  const qixtest::PictureRect box = GraphBox(shot);
  ASSERT_GT(box.width, 0);
  // The graph lies inside the window, right of the sliders and beside them.
  EXPECT_GE(box.x, kImageControlsLeft + 300);
  EXPECT_LE(box.x + box.width, kImageControlsLeft + width);
  EXPECT_LT(box.y, row + 60);
  // 256 x 225 less the handles' borders and the frame's rows.
  EXPECT_NEAR(box.width, 251, 2);
  EXPECT_NEAR(box.height, 223, 2);

  const std::vector<int> peaks = NumpyPeaks(slide);
  if (peaks.empty()) {
    ADD_FAILURE() << "python3-openslide or numpy absent: the bars are not compared";
  } else {
    for (int c = 0; c < 3; ++c) {
      SCOPED_TRACE("channel " + std::to_string(c) + ", numpy peak " + std::to_string(peaks[static_cast<std::size_t>(c)]));
      const std::vector<int> heights = BarHeights(shot, box, c);
      const int tallest = *std::max_element(heights.begin(), heights.end());
      int atPeak = 0;
      for (int bin = peaks[static_cast<std::size_t>(c)] - 2; bin <= peaks[static_cast<std::size_t>(c)] + 2; ++bin)
        if (bin >= 0 && bin < 256) atPeak = std::max(atPeak, heights[static_cast<std::size_t>(bin)]);
      EXPECT_GT(tallest, 20);
      EXPECT_GE(atPeak, tallest - 2) << "the tallest bar is " << tallest << " rows, the peak's " << atPeak;
    }
  }
  const int bottom = box.y + box.height + 84;
  EXPECT_TRUE(qixtest::MatchesStoredPicture(shot, {kImageControlsLeft, row, width, std::min(bottom, shot.height) - row},
                                            qixtest::StoredPicture("imagecontrols-svs.png")));

  // The brightness knob: the second slider's knob from the top.
  const std::vector<std::pair<int, int>> knobs = SliderKnobs(shot, row, box.x);
  ASSERT_EQ(knobs.size(), 2u) << "the gamma and brightness knobs were not found";
  const double before = PaneMean(shot);
  viewer->Drag(knobs[1].first, knobs[1].second, box.x - 20, knobs[1].second, 20);
  const auto brighter = [&](const qixtest::Picture& p) { return PaneMean(p) >= before + 30.0; };
  const qixtest::Picture after = viewer->CaptureUntil(brighter);
  qixtest::WritePicture(after, folder / "imagecontrols-brighter.png");
  EXPECT_GE(PaneMean(after), before + 30.0) << "before " << before;
  EXPECT_EQ(viewer->Stop(), 0);
}

// One fluorescence stretch leaves the next H&E slide alone: the limits are
// remembered per bit depth, so the 8-bit slide opened after a stretch of
// the 16-bit VSI (0..2056) shows as it does at a fresh start, not white.
TEST_F(ImageControlsXvfb, AStretchOnADeepSlideLeavesTheNextEightBitSlideAsAFreshStartShowsIt)
{
  QIX_REQUIRE_TESTDATA("vsi/vsi-ets-test-jpg2k.vsi");
  const fs::path vsi = testdata_path;
  // The second opening is a file of its own, so that it gets a new tab.
  const fs::path again = folder / "again.svs";
  fs::copy_file(slide, again);
  qixtest::Picture fresh;
  ASSERT_NO_FATAL_FAILURE(StartFreshWithControls(fresh));

  // The VSI in a tab of its own; the open levels pane's graph is framed by
  // the two handles' yellow borders, the buttons below it.
  ASSERT_EQ(viewer->HandOver({vsi.string()}), 0);
  const auto graphLeft = [](const qixtest::Picture& p, int* top) { return LevelsGraphLeft(p, top); };
  const auto deepShown = [&](const qixtest::Picture& p) { return PaneMean(p) < 30.0 && graphLeft(p, nullptr) >= 0; };
  qixtest::Picture shot = viewer->CaptureUntil(deepShown, 120);
  ASSERT_TRUE(deepShown(shot)) << "the VSI and the levels pane did not show";
  int top = 0;
  const int left = graphLeft(shot, &top);
  const double dark = PaneMean(shot);
  // "Stretch levels", clicked again until the histogram has come and the
  // stretch brightens the fluorescence.
  const auto stretched = [&](const qixtest::Picture& p) { return PaneMean(p) > dark + 3.0; };
  for (int i = 0; i < 12 && !stretched(shot); ++i) {
    viewer->Click(left + 167, top + 289);
    shot = viewer->CaptureUntil(stretched, 10);
  }
  qixtest::WritePicture(shot, folder / "vsi-stretched.png");
  ASSERT_TRUE(stretched(shot)) << "the stretch did not brighten the VSI (" << dark << ")";

  ASSERT_EQ(viewer->HandOver({again.string()}), 0);
  ASSERT_TRUE(Bright(viewer->CaptureUntil(Bright))) << "the second slide was not painted";
  const qixtest::Picture after = viewer->CaptureAtRest();
  qixtest::WritePicture(after, folder / "after-stretch.png");
  const double difference = PaneDifference(fresh, after);
  ASSERT_GE(difference, 0.0);
  EXPECT_LE(difference, 3.0) << "fresh " << PaneMean(fresh) << ", after the stretch " << PaneMean(after);
  EXPECT_EQ(viewer->Stop(), 0);
}

// An 8-bit fluorescence slide's adjustments stay with fluorescence slides:
// the two-channel CZI stretched to levels 0..1 and brightened leaves the
// next H&E slide (8 bits too) as a fresh start shows it, not white.
TEST_F(ImageControlsXvfb, AFluorescenceStretchAndBrightnessLeaveTheNextHAndESlideAsAFreshStartShowsIt)
{
  QIX_REQUIRE_TESTDATA("czi/aicspylibczi/tiles.czi");
  const fs::path czi = testdata_path;
  const fs::path again = folder / "again.svs";
  fs::copy_file(slide, again);
  qixtest::Picture fresh;
  ASSERT_NO_FATAL_FAILURE(StartFreshWithControls(fresh));

  ASSERT_EQ(viewer->HandOver({czi.string()}), 0);
  // The levels pane of the CZI (its category list widens the window) with
  // the histogram in it.
  const auto shown = [](const qixtest::Picture& p) {
    const int x = LevelsGraphLeft(p, nullptr);
    return PaneMean(p) < 60.0 && x >= 0 && GraphBox(p, x, x + 260).width > 0;
  };
  qixtest::Picture shot = viewer->CaptureUntil(shown, 120);
  qixtest::WritePicture(shot, folder / "czi.png");
  ASSERT_TRUE(shown(shot)) << "the CZI and its levels pane did not show";
  int top = 0;
  const int left = LevelsGraphLeft(shot, &top);
  // The graph and the window's title row, before the handles shade the
  // graph.
  const qixtest::PictureRect box = GraphBox(shot, left, left + 260);
  int row = 0;
  ImageControlsTitleRun(shot, &row);
  // Stretched to 0..1, the right handle's border stands at the graph's
  // left end: no handle border is left in the graph's right part.
  const auto stretched = [&](const qixtest::Picture& p) { return LevelsGraphLeft(p, nullptr, left - kImageControlsLeft + 30) < 0; };
  ASSERT_FALSE(stretched(shot)) << "the right handle was not found at the graph's right end";
  for (int i = 0; i < 12 && !stretched(shot); ++i) {
    viewer->Click(left + 167, top + 289);
    shot = viewer->CaptureUntil(stretched, 10);
  }
  ASSERT_TRUE(stretched(shot)) << "the stretch did not move the right handle";
  // The brightness knob to the slider's right end.
  // The sliders stand right of the category list with its blue switches.
  const std::vector<std::pair<int, int>> knobs = SliderKnobs(shot, row, box.x, box.x - 300);
  ASSERT_EQ(knobs.size(), 2u) << "the gamma and brightness knobs were not found";
  const double before = PaneMean(shot);
  viewer->Drag(knobs[1].first, knobs[1].second, box.x - 20, knobs[1].second, 20);
  shot = viewer->CaptureUntil([&](const qixtest::Picture& p) { return PaneMean(p) >= before + 30.0; });
  qixtest::WritePicture(shot, folder / "czi-stretched-brighter.png");
  EXPECT_GE(PaneMean(shot), before + 30.0) << "the brightness did not brighten the CZI (" << before << ")";

  ASSERT_EQ(viewer->HandOver({again.string()}), 0);
  ASSERT_TRUE(Bright(viewer->CaptureUntil(Bright))) << "the second slide was not painted";
  const qixtest::Picture after = viewer->CaptureAtRest();
  qixtest::WritePicture(after, folder / "after-fluorescence.png");
  const double difference = PaneDifference(fresh, after);
  ASSERT_GE(difference, 0.0);
  EXPECT_LE(difference, 3.0) << "fresh " << PaneMean(fresh) << ", after " << PaneMean(after);
  EXPECT_EQ(viewer->Stop(), 0);
}

// The served slide is an 8-bit RGB bright-field slide (its background,
// estimated from its pixels, is dark): the CZI's stretch to levels 0..1 in
// between leaves it as it first showed, not white.
TEST_F(ImageControlsXvfb, AFluorescenceStretchLeavesTheServedSlideOpenedAgainAsItFirstShowed)
{
  QIX_REQUIRE_TESTDATA("czi/aicspylibczi/tiles.czi");
  const fs::path czi = testdata_path;
  fs::create_directories(folder / "double");
  servetest::ServeDouble server(folder / "double", "objecttype=5:slide");
  const std::string link = server.Url("/slides/connect/view?objectid=5&username=alice&password=secret");
  // The double's slide: a colour ramp, neither dark nor white.
  const auto served = [](const qixtest::Picture& p) { return PaneMean(p) > 60.0 && PaneMean(p) < 200.0; };

  StoreWindow();
  ASSERT_TRUE(viewer->Start({link}));
  ASSERT_FALSE(viewer->WaitForWindow().empty()) << viewer->Output();
  ASSERT_TRUE(served(viewer->CaptureUntil(served, 120))) << "the served slide was not painted" << viewer->Log();
  const qixtest::Picture first = viewer->CaptureAtRest();
  qixtest::WritePicture(first, folder / "served.png");

  ASSERT_EQ(viewer->HandOver({czi.string()}), 0);
  viewer->KeyUntil("i", [](const qixtest::Picture& p) { return ImageControlsTitleRun(p) >= 250; });
  const auto shown = [](const qixtest::Picture& p) {
    const int x = LevelsGraphLeft(p, nullptr);
    return PaneMean(p) < 60.0 && x >= 0 && GraphBox(p, x, x + 260).width > 0;
  };
  qixtest::Picture shot = viewer->CaptureUntil(shown, 120);
  ASSERT_TRUE(shown(shot)) << "the CZI and its levels pane did not show";
  int top = 0;
  const int left = LevelsGraphLeft(shot, &top);
  const auto stretched = [&](const qixtest::Picture& p) { return LevelsGraphLeft(p, nullptr, left - kImageControlsLeft + 30) < 0; };
  for (int i = 0; i < 12 && !stretched(shot); ++i) {
    viewer->Click(left + 167, top + 289);
    shot = viewer->CaptureUntil(stretched, 10);
  }
  qixtest::WritePicture(shot, folder / "czi-stretched.png");
  ASSERT_TRUE(stretched(shot)) << "the stretch did not move the right handle";

  ASSERT_EQ(viewer->HandOver({link}), 0);
  // The new tab's slide painted: the CZI's dark pane gone.
  const auto painted = [](const qixtest::Picture& p) { return PaneMean(p) > 60.0; };
  ASSERT_TRUE(painted(viewer->CaptureUntil(painted, 120))) << "the served slide was not painted again";
  const qixtest::Picture again = viewer->CaptureAtRest();
  qixtest::WritePicture(again, folder / "served-again.png");
  EXPECT_LT(PaneMean(again), 200.0) << "the served slide is white";
  const double difference = PaneDifference(first, again);
  ASSERT_GE(difference, 0.0);
  EXPECT_LE(difference, 3.0) << "first " << PaneMean(first) << ", again " << PaneMean(again);
  EXPECT_EQ(viewer->Stop(), 0);
}

}  // namespace
