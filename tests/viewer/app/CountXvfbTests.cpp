// Counting in the running viewer as a user counts: a rectangle drawn with
// the toolbar's rectangle button, the count tracker opened with X, its
// counting button clicked, five left and three right clicks inside the
// rectangle. The marks stand at their click points in their colours, the
// tracker's row of the rectangle reads 5 and 3, and the tracker window
// looks as stored. The counts are also derived again from the side-car the
// viewer wrote, through the tracker's own model.
#include "annotations/qixAnnotationState.h"
#include "foundation/qixLanguageManager.h"
#include "image/qixImageFormatRegistry.h"
#include "tests/common/TestData.h"
#include "tests/viewer/app/DrawingXvfbSupport.h"
#include "tests/viewer/support/RunningViewer.h"
#include "tests/viewer/gui/GuiWindowTestSupport.h"
#include "viewer/annotations/qixvState.h"
#include "viewer/tools/qixvCountModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

constexpr int kRectangleButtonX = 17, kRectangleButtonY = 186;
// The rectangle (window pixels at scale 1), clear of the tracker window.
constexpr int kCountLeft = 600, kCountTop = 420, kCountRight = 900, kCountBottom = 600;
// The tracker window where it opens first, and its counting button.
const qixtest::PictureRect kTracker{40, 40, 420, 260};
constexpr int kCountButtonX = 63, kCountButtonY = 86;
const std::pair<int, int> kLeftClicks[] = {{640, 460}, {690, 460}, {740, 460}, {790, 460}, {840, 460}};
const std::pair<int, int> kRightClicks[] = {{660, 550}, {740, 550}, {820, 550}};

bool IsRed(const std::uint8_t* c) { return c[0] > 170 && c[1] < 90 && c[2] < 90; }
bool IsBlue(const std::uint8_t* c) { return c[2] > 150 && c[0] < 110 && c[1] < 150 && c[2] > c[0] + 60; }
bool CountIsGreen(const std::uint8_t* c) { return c[1] > c[0] + 60 && c[1] > c[2] + 60; }
bool IsText(const std::uint8_t* c) { return c[0] < 110 && c[1] < 110 && c[2] < 110; }

int CountCount(const qixtest::Picture& p, int x0, int y0, int x1, int y1, bool (*kind)(const std::uint8_t*))
{
  int n = 0;
  for (int y = std::max(0, y0); y < std::min(p.height, y1); ++y)
    for (int x = std::max(0, x0); x < std::min(p.width, x1); ++x) n += kind(p.At(x, y)) ? 1 : 0;
  return n;
}

// Pixels of the colour in the 24-pixel box of a mark at the point (2
// pixels of slack each side).
int InMarkBox(const qixtest::Picture& p, std::pair<int, int> at, bool (*kind)(const std::uint8_t*))
{
  return CountCount(p, at.first - 14, at.second - 14, at.first + 14, at.second + 14, kind);
}

class CountXvfb : public ::testing::Test {
 protected:
  void SetUp() override
  {
    const std::string missing = qixtest::RunningViewer::Missing();
    if (!missing.empty()) GTEST_SKIP() << "missing:" << missing;
    QIX_REQUIRE_TESTDATA("svs/CMU-1-Small-Region.svs");
    folder = qixtest::TestOutputFolder();
    viewer = std::make_unique<qixtest::RunningViewer>(folder / "run");
    slide = qixtest::PrepareDrawingRun(testdata_path, folder, *viewer);
  }

  fs::path folder, slide;
  std::unique_ptr<qixtest::RunningViewer> viewer;
};

}  // namespace

TEST_F(CountXvfb, FiveLeftAndThreeRightClicksCountInTheRectangle)
{
  ASSERT_TRUE(viewer->Start({slide.string(), "-setscale", "1"})) << viewer->Output();
  ASSERT_FALSE(viewer->WaitForWindow().empty());
  const auto stained = [](const qixtest::Picture& p) {
    int n = 0;
    for (int x = 0; x < p.width; ++x) {
      const std::uint8_t* c = p.At(x, p.height / 2);
      n += c[0] > c[1] + 30 && c[2] > c[1] + 10 ? 1 : 0;
    }
    return n > 400;
  };
  ASSERT_TRUE(stained(viewer->CaptureUntil(stained)));

  viewer->Click(kRectangleButtonX, kRectangleButtonY);
  viewer->Drag(kCountLeft, kCountTop, kCountRight, kCountBottom, 12);
  const auto outlined = [](const qixtest::Picture& p) { return CountCount(p, kCountLeft - 3, kCountTop - 3, kCountRight + 3, kCountTop + 3, CountIsGreen) > 200; };
  ASSERT_TRUE(outlined(viewer->CaptureUntil(outlined))) << viewer->Log();

  // The rectangle is stored (the drawing is over) before the tracker opens.
  ASSERT_TRUE(qixtest::WaitUntil([&] {
    std::unique_ptr<qixFileImage> image = OpenImage(slide.string());
    return image && image->LoadAnnotations().size() == 1;
  })) << viewer->Log();

  viewer->PointAt(1100, 300);
  // The tracker lists the rectangle: its row's text below the header.
  const auto listed = [](const qixtest::Picture& p) { return CountCount(p, 48, 126, 120, 142, IsText) > 20; };
  const qixtest::Picture opened = viewer->KeyUntil("x", listed);
  qixtest::WritePicture(opened, folder / "opened.png");
  ASSERT_TRUE(listed(opened)) << viewer->Log();

  viewer->Click(kCountButtonX, kCountButtonY);
  for (const auto& [x, y] : kLeftClicks) viewer->Click(x, y, 1);
  for (const auto& [x, y] : kRightClicks) viewer->Click(x, y, 3);
  const auto counted = [](const qixtest::Picture& p) {
    for (const auto& at : kLeftClicks)
      if (InMarkBox(p, at, IsRed) < 60) return false;
    for (const auto& at : kRightClicks)
      if (InMarkBox(p, at, IsBlue) < 60) return false;
    return true;
  };
  const qixtest::Picture shot = viewer->CaptureUntil(counted);
  qixtest::WritePicture(shot, folder / "counted.png");
  for (const auto& at : kLeftClicks) {
    EXPECT_GT(InMarkBox(shot, at, IsRed), 60) << at.first << "," << at.second;
    EXPECT_LT(InMarkBox(shot, at, IsBlue), 5);
  }
  for (const auto& at : kRightClicks) {
    EXPECT_GT(InMarkBox(shot, at, IsBlue), 60) << at.first << "," << at.second;
    EXPECT_LT(InMarkBox(shot, at, IsRed), 5);
  }
  // The red and the blue cell of the rectangle's row hold text.
  EXPECT_GT(CountCount(shot, 124, 126, 158, 142, IsText), 8);
  EXPECT_GT(CountCount(shot, 160, 126, 196, 142, IsText), 8);
  EXPECT_TRUE(qixtest::MatchesStoredPicture(shot, kTracker, qixtest::StoredPicture("counttracker.png")));

  // The side-car holds the rectangle and the eight marks; the tracker's
  // model files them as the window did.
  std::vector<std::unique_ptr<qixvState>> states;
  qixtest::WaitUntil([&] {
    std::unique_ptr<qixFileImage> image = OpenImage(slide.string());
    if (!image) return false;
    states.clear();
    for (auto& state : image->LoadAnnotations())
      if (state) states.push_back(std::make_unique<qixvState>(std::move(*state)));
    return states.size() >= 9;
  });
  ASSERT_EQ(states.size(), 9u) << viewer->Log();
  qixvguitest::MemorySettings settings;
  qixLanguageManager languages("english", qixFilename());
  qixvCountModel model(settings, languages);
  model.Bind({nullptr, &states, nullptr, 0});
  ASSERT_EQ(model.GetContainerRows().size(), 1u);
  EXPECT_EQ(model.GetContainerRows()[0].GetCount(9), 5);
  EXPECT_EQ(model.GetContainerRows()[0].GetCount(10), 3);
  EXPECT_EQ(model.GetRowCount(), 1);
  EXPECT_EQ(viewer->Stop(), 0);
}
