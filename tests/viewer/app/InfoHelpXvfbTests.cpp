// The information window, the slide-image panel and the help window in the
// running viewer over the SVS sample: S shows the information window and
// the panel at their stored places, the panel's picture has the colour of
// OpenSlide's "macro" image and the information lists its rows; H shows the
// help window, whose Navigation page fills with its 24 items. The windows
// match their stored pictures; captures stay in
// bin/testoutput/viewer_app_tests/ to be looked at.
#include "platform/registry/Registry.h"
#include "tests/common/TestData.h"
#include "tests/viewer/support/RunningViewer.h"
#include "viewer/app/qixvSettingsManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kInfoLeft = 40, kInfoTop = 60;
constexpr int kPanelLeft = 900, kPanelTop = 60;
// The viewer's window is 1280 x 800: the help window as large as fits, so
// that the whole Navigation page shows.
constexpr int kHelpLeft = 40, kHelpTop = 16, kHelpWidth = 1180, kHelpHeight = 768;

bool InfoHelpNear(const std::uint8_t* c, int r, int g, int b, int levels)
{
  return std::abs(c[0] - r) <= levels && std::abs(c[1] - g) <= levels && std::abs(c[2] - b) <= levels;
}

// The length of the title bar (#2b3440) that starts at the window's stored
// place, and its first row.
int InfoHelpTitleRun(const qixtest::Picture& p, int left, int top, int* row = nullptr)
{
  int best = 0;
  for (int y = std::max(0, top - 2); y < std::min(p.height, top + 30); ++y) {
    int run = 0;
    for (int x = std::max(0, left - 2); x < p.width && x < left + 1200; ++x) {
      run = InfoHelpNear(p.At(x, y), 0x2b, 0x34, 0x40, 8) ? run + 1 : 0;
      if (run > best) {
        best = run;
        if (row != nullptr) *row = y;
      }
    }
  }
  return best;
}

// The first row below the title bar at x.
int BelowTitle(const qixtest::Picture& p, int x, int row)
{
  int y = row;
  while (y < p.height && InfoHelpNear(p.At(x, y), 0x2b, 0x34, 0x40, 8)) ++y;
  return y;
}

bool Dark(const std::uint8_t* c) { return c[0] + c[1] + c[2] < 3 * 120; }

// Groups of rows holding dark (text) pixels between x0 and x1, separated by
// at least `gap` rows without any.
int TextBoxes(const qixtest::Picture& p, int x0, int y0, int x1, int y1, int gap)
{
  int boxes = 0, blank = gap;
  for (int y = std::max(0, y0); y < std::min(p.height, y1); ++y) {
    bool text = false;
    for (int x = std::max(0, x0); x < std::min(p.width, x1) && !text; ++x) text = Dark(p.At(x, y));
    if (text) {
      if (blank >= gap) ++boxes;
      blank = 0;
    } else {
      ++blank;
    }
  }
  return boxes;
}

class InfoHelpXvfb : public ::testing::Test {
 protected:
  void SetUp() override
  {
    const std::string missing = qixtest::RunningViewer::Missing();
    if (!missing.empty()) GTEST_SKIP() << "missing:" << missing;
    QIX_REQUIRE_TESTDATA("svs/CMU-1-Small-Region.svs");
    source = testdata_path;
    // The information window shows the path: one that is the same in
    // every build keeps the stored picture valid.
    fs::create_directories(kSlideFolder);
    slide = fs::path(kSlideFolder) / "CMU-1-Small-Region.svs";
    if (!fs::exists(slide) || fs::file_size(slide) != fs::file_size(source)) {
      fs::copy_file(source, slide, fs::copy_options::overwrite_existing);
      fs::permissions(slide, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    }
    folder = qixtest::TestOutputFolder();
    fs::remove_all(folder);
    fs::create_directories(folder);
    // Dates in the C locale and in UTC.
    ::setenv("TZ", "UTC", 1);
    ::setenv("LC_ALL", "C", 1);
    viewer = std::make_unique<qixtest::RunningViewer>(folder / "run");
  }

  void Store(const std::function<void(qixvSettingsManager&)>& write)
  {
    platform::registry::SetStoreFolder(viewer->ConfigFolder() / "registry");
    {
      qixvSettingsManager settings;
      write(settings);
    }
    platform::registry::SetStoreFolder({});
  }
  void Place(const char* name, int left, int top, int width = 0, int height = 0)
  {
    Store([&](qixvSettingsManager& s) {
      const std::string section = std::string("windows\\") + name;
      s.SetSettingByName(section, "left", qixVariant(left));
      s.SetSettingByName(section, "top", qixVariant(top));
      if (width > 0) s.SetSettingByName(section, "width", qixVariant(width));
      if (height > 0) s.SetSettingByName(section, "height", qixVariant(height));
    });
  }
  bool Open()
  {
    if (!viewer->Start({slide.string(), "-setscale", "1"}) || viewer->WaitForWindow().empty()) return false;
    const auto stained = [](const qixtest::Picture& p) {
      int n = 0;
      for (int x = 0; x < p.width; ++x) {
        const std::uint8_t* c = p.At(x, p.height / 2);
        n += c[0] > c[1] + 30 && c[2] > c[1] + 10 ? 1 : 0;
      }
      return n > 400;
    };
    return stained(viewer->CaptureUntil(stained));
  }

  static constexpr const char* kSlideFolder = "/tmp/qixv-info-slide";
  fs::path source, slide, folder;
  std::unique_ptr<qixtest::RunningViewer> viewer;
};

// The mean colour of OpenSlide's macro image scaled to w x h, inside a
// margin, then the sizes of the macro and the label images; empty when
// OpenSlide is missing.
std::vector<double> MacroMean(const fs::path& slide, int w, int h, int margin)
{
  std::ostringstream script;
  script << "import openslide\n"
         << "s=openslide.OpenSlide(\"" << slide.string() << "\")\n"
         << "m=s.associated_images[\"macro\"].convert(\"RGB\").resize((" << w << "," << h << "))\n"
         << "c=m.crop((" << margin << "," << margin << "," << w - margin << "," << h - margin << "))\n"
         << "px=list(c.getdata()); n=len(px)\n"
         << "print(\"%f %f %f %d %d\" % (sum(p[0] for p in px)/n, sum(p[1] for p in px)/n, sum(p[2] for p in px)/n,"
         << " s.associated_images[\"macro\"].size[0], s.associated_images[\"macro\"].size[1]))\n"
         << "print(\"%d %d\" % s.associated_images[\"label\"].size)\n";
  const std::string command = "/usr/bin/python3 -c '" + script.str() + "' 2>/dev/null";
  std::vector<double> values;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    double v = 0;
    while (std::fscanf(pipe, "%lf", &v) == 1) values.push_back(v);
    ::pclose(pipe);
  }
  return values.size() == 7 ? values : std::vector<double>{};
}

TEST_F(InfoHelpXvfb, SShowsTheInformationAndTheSlideImageWithTheMacroPicture)
{
  Place("info", kInfoLeft, kInfoTop);
  Place("slideimage", kPanelLeft, kPanelTop);
  ASSERT_TRUE(Open()) << viewer->Output();
  viewer->Key("s");
  const auto both = [](const qixtest::Picture& p) {
    return InfoHelpTitleRun(p, kInfoLeft, kInfoTop) >= 250 && InfoHelpTitleRun(p, kPanelLeft, kPanelTop) >= 250;
  };
  qixtest::Picture shot = viewer->CaptureUntil(both);
  ASSERT_TRUE(both(shot)) << "the two title bars are not at their places";
  // Let the texture and the rows settle: the picture no longer changes.
  for (int i = 0; i < 5; ++i) {
    const qixtest::Picture next = viewer->Capture();
    const bool same = next.CountDifferent(shot) == 0;
    shot = next;
    if (same) break;
  }
  qixtest::WritePicture(shot, folder / "info-and-slideimage.png");

  // The panel: as wide as its title bar, the picture below it.
  int panelRow = 0;
  const int panelWidth = InfoHelpTitleRun(shot, kPanelLeft, kPanelTop, &panelRow);
  const int pictureTop = BelowTitle(shot, kPanelLeft + panelWidth / 2, panelRow);
  const std::vector<double> probe = MacroMean(source, 10, 10, 0);
  if (probe.empty()) GTEST_SKIP() << "python3-openslide absent";
  // The reader shows the label (scaled to the macro's height) left of the
  // macro image in one picture: the macro's part is compared.
  const double macroWidth = probe[3], macroHeight = probe[4];
  const double labelWidth = std::trunc(probe[5] * (macroHeight / probe[6]));
  const int pictureHeight = static_cast<int>(std::lround(panelWidth * macroHeight / (labelWidth + macroWidth)));
  const int macroLeft = kPanelLeft + static_cast<int>(std::lround(panelWidth * labelWidth / (labelWidth + macroWidth)));
  constexpr int kMargin = 8;
  const std::vector<double> expected =
      MacroMean(source, kPanelLeft + panelWidth - macroLeft, pictureHeight, kMargin);
  ASSERT_EQ(expected.size(), 7u);
  double sum[3] = {0, 0, 0};
  int n = 0;
  for (int y = pictureTop + kMargin; y < pictureTop + pictureHeight - kMargin; ++y)
    for (int x = macroLeft + kMargin; x < kPanelLeft + panelWidth - kMargin; ++x, ++n)
      for (int c = 0; c < 3; ++c) sum[c] += shot.At(x, y)[c];
  ASSERT_GT(n, 1000);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(sum[c] / n, expected[c], 12.0) << "channel " << c;

  // The information: one text box per heading and per value.
  int infoRow = 0;
  const int infoWidth = InfoHelpTitleRun(shot, kInfoLeft, kInfoTop, &infoRow);
  const int rowsTop = BelowTitle(shot, kInfoLeft + 20, infoRow);
  const int headings = TextBoxes(shot, kInfoLeft + 4, rowsTop, kInfoLeft + 190, rowsTop + 900, 3);
  const int values = TextBoxes(shot, kInfoLeft + 200, rowsTop, kInfoLeft + infoWidth - 4, rowsTop + 900, 3);
  EXPECT_GE(headings + values, 20) << headings << " headings, " << values << " values";
  EXPECT_GE(headings, 10);
  // The two windows do not overlap.
  EXPECT_LT(kInfoLeft + infoWidth, kPanelLeft);

  // The window ends where its body colour (in the content's padding) ends.
  const std::uint8_t* body = shot.At(kInfoLeft + 3, rowsTop + 3);
  int infoBottom = rowsTop;
  while (infoBottom < shot.height && InfoHelpNear(shot.At(kInfoLeft + 3, infoBottom), body[0], body[1], body[2], 6)) ++infoBottom;
  EXPECT_TRUE(qixtest::MatchesStoredPicture(shot, {kInfoLeft, infoRow, infoWidth, infoBottom - infoRow},
                                            qixtest::StoredPicture("info-svs.png")));
  EXPECT_TRUE(qixtest::MatchesStoredPicture(shot, {kPanelLeft, panelRow, panelWidth, pictureTop - panelRow + pictureHeight},
                                            qixtest::StoredPicture("slideimage-svs.png")));
  EXPECT_EQ(viewer->Stop(), 0);
}

TEST_F(InfoHelpXvfb, HShowsTheHelpAndTheNavigationPageFillsWithItsItems)
{
  Place("help", kHelpLeft, kHelpTop, kHelpWidth, kHelpHeight);
  ASSERT_TRUE(Open()) << viewer->Output();
  viewer->Key("h");
  const auto shown = [](const qixtest::Picture& p) { return InfoHelpTitleRun(p, kHelpLeft, kHelpTop) >= 600; };
  qixtest::Picture shot = viewer->CaptureUntil(shown);
  ASSERT_TRUE(shown(shot)) << "no help window at its place";
  int row = 0;
  const int width = InfoHelpTitleRun(shot, kHelpLeft, kHelpTop, &row);
  // The selected (first) category, then the one below it: Navigation.
  int selectedTop = -1, selectedBottom = -1, listRight = kHelpLeft;
  for (int y = row; y < row + 200 && y < shot.height; ++y)
    if (InfoHelpNear(shot.At(kHelpLeft + 10, y), 0x3a, 0x6f, 0xd0, 10)) {
      if (selectedTop < 0) selectedTop = y;
      selectedBottom = y;
    }
  ASSERT_GT(selectedTop, 0) << "no selected category";
  while (listRight < kHelpLeft + 400 && InfoHelpNear(shot.At(listRight, selectedTop + 2), 0x3a, 0x6f, 0xd0, 10)) ++listRight;
  viewer->Click(kHelpLeft + 20, selectedBottom + (selectedBottom - selectedTop) / 2 + 2);
  const int paneLeft = listRight + 4, paneRight = kHelpLeft + width - 24;
  const int paneTop = BelowTitle(shot, kHelpLeft + width / 2, row) + 2;
  const auto items = [&](const qixtest::Picture& p) { return TextBoxes(p, paneLeft, paneTop, paneRight, row + kHelpHeight - 8, 9); };
  // One item per frame, and frames of the sanitised build on a software
  // renderer are slow: a generous deadline.
  shot = viewer->CaptureUntil([&](const qixtest::Picture& p) { return items(p) >= 24; }, 300);
  qixtest::WritePicture(shot, folder / "help-navigation.png");
  EXPECT_EQ(items(shot), 24);
  EXPECT_TRUE(qixtest::MatchesStoredPicture(shot, {kHelpLeft, row, width, 760}, qixtest::StoredPicture("help-navigation.png")));
  EXPECT_EQ(viewer->Stop(), 0);
}

}  // namespace
