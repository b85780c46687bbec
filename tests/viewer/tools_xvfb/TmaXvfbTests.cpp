// The TMA tool in the running application on a real X server (xvfb-run,
// OpenGL through Mesa), on the sample SVS slide: a new 5 x 5 grid chosen
// through the tool manager is set down by scripted SDL clicks, the frame
// captured through the view's image export shows the 25 core outlines at
// the centres worked out by hand, a dragged inner core takes its
// neighbours along, and a right click on a core opens the core menu.
#include "tests/viewer/tools_xvfb/ToolsXvfbSupport.h"

#include "rocket/Core/Element.h"
#include "viewer/app/qixvCommand.h"
#include "viewer/tools/qixvTmaArray.h"
#include "viewer/tools/qixvToolTma.h"

#include <array>
#include <set>

namespace {

using qixvtoolstest::kHeight;
using qixvtoolstest::kWidth;

constexpr float kScale = 3.0f;          // image pixels a view pixel
constexpr float kCoreRadiusUm = 40.0f;  // 80.16 image pixels at 0.499 um

const char* const kSlide = "svs/CMU-1-Small-Region.svs";

class TmaXvfb : public qixvtoolstest::ToolsXvfb {
 protected:
  qixString CommandLine() const override
  {
    return JoinCommandLine(SplitProgramArguments({(qixtest::TestDataDir() / kSlide).string()}));
  }
  void SetUp() override
  {
    if (qixtest::TestDataDir().empty() || !std::filesystem::exists(qixtest::TestDataDir() / kSlide))
      GTEST_SKIP() << "sample file absent: " << kSlide;
    ToolsXvfb::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // The windows still waiting are made now, not in the test's first
    // passes with nothing to draw: made there, the TMA window would take
    // the document and hide the grids the test shows in its place, and the
    // browser would send the tool a pointer move that recolours the cores.
    view->GetWindowSet().MakeDeferred();
    slide->MoveTo(qixPosition(0.0f, 0.0f, kScale), 0);
    slide = Settle();
    ASSERT_NE(slide, nullptr);
    PointerTo({150, 150});
  }

  // The inverse of ImageAt, from two probes (the view is not turned).
  qixPointF PaneAt(const qixPointF& image)
  {
    const qixPointF o = ImageAt({0, 0}), x = ImageAt({1000, 0}), y = ImageAt({0, 1000});
    return {(image.x - o.x) * 1000.0f / (x.x - o.x), (image.y - o.y) * 1000.0f / (y.y - o.y)};
  }
  void ClickAt(const qixPoint& pane, Uint8 button = SDL_BUTTON_LEFT)
  {
    Motion(InWindow(pane), 0);
    app->PumpEvents();
    Button(InWindow(pane), true, button);
    Button(InWindow(pane), false, button);
    app->PumpEvents();
  }
  // The window as the view exports it; a copy stays in the test's folder.
  std::unique_ptr<qixRawBufferImage> Capture(const char* name)
  {
    const std::filesystem::path file = qixtest::TempDir("TmaXvfb") / name;
    std::filesystem::remove(file);
    return qixvtoolstest::CaptureWindow(*view, *app, file);
  }

  // How many of 24 points around the circle (pane centre and radius) show
  // a changed pixel on a ring 1 pixel either side of it, at the best
  // offset within 3 pixels of the centre; the offset found.
  static int RimScore(qixRawBufferImage& before, qixRawBufferImage& after, const qixPoint& windowOffset,
                      const qixPointF& centre, float radius, qixPoint& best)
  {
    int bestScore = -1;
    for (int dy = -3; dy <= 3; ++dy)
      for (int dx = -3; dx <= 3; ++dx) {
        int score = 0;
        for (int step = 0; step < 24; ++step) {
          const double angle = step * 3.14159265358979 / 12;
          bool changed = false;
          for (int dr = -1; dr <= 1 && !changed; ++dr) {
            const int x = windowOffset.x + static_cast<int>(std::lround(centre.x + dx + (radius + dr) * std::cos(angle)));
            const int y = windowOffset.y + static_cast<int>(std::lround(centre.y + dy + (radius + dr) * std::sin(angle)));
            if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) continue;
            const std::uint8_t* a = before.GetPixelAddress({x, y}, true);
            const std::uint8_t* b = after.GetPixelAddress({x, y}, true);
            changed = std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > 60;
          }
          score += changed;
        }
        if (score > bestScore) {
          bestScore = score;
          best = {dx, dy};
        }
      }
    return bestScore;
  }

  // How many of 24 points on the circle (at the offset found) lie within
  // two pixels of one of the colour within 100 a channel (the line is
  // drawn shaded across its width).
  static int ColourScore(qixRawBufferImage& after, const qixPoint& windowOffset, const qixPointF& centre,
                         float radius, const qixPoint& at, const qixColor& colour)
  {
    const int want[3] = {static_cast<int>(colour.GetRed8()), static_cast<int>(colour.GetGreen8()),
                         static_cast<int>(colour.GetBlue8())};
    int score = 0;
    for (int step = 0; step < 24; ++step) {
      const double angle = step * 3.14159265358979 / 12;
      bool found = false;
      for (int dr = -2; dr <= 2 && !found; ++dr) {
        const int x = windowOffset.x + static_cast<int>(std::lround(centre.x + at.x + (radius + dr) * std::cos(angle)));
        const int y = windowOffset.y + static_cast<int>(std::lround(centre.y + at.y + (radius + dr) * std::sin(angle)));
        if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) continue;
        const std::uint8_t* p = after.GetPixelAddress({x, y}, true);
        found = std::abs(p[0] - want[0]) < 100 && std::abs(p[1] - want[1]) < 100 && std::abs(p[2] - want[2]) < 100;
      }
      score += found;
    }
    return score;
  }
};

TEST_F(TmaXvfb, ANewGridSetDownByClicksShowsItsCoresWhereTheyBelongAndFollowsADraggedCore)
{
  auto* array = dynamic_cast<qixvTmaArray*>(slide->GetTmaSet());
  ASSERT_NE(array, nullptr) << "the slide (0.499 um a pixel) has a grid set";
  array->SetShown(true);  // the TMA window's part
  const std::unique_ptr<qixRawBufferImage> before = Capture("before.png");
  ASSERT_NE(before, nullptr);

  qixvToolTmaConstructParams params;
  params.deleteAfterUse = false;
  params.columns = 5;
  params.rows = 5;
  params.coreRadiusUm = kCoreRadiusUm;
  tools->SetTool(qixvToolTmaId, &params, true);
  auto* tool = dynamic_cast<qixvToolTma*>(tools->GetCurrentTool());
  ASSERT_NE(tool, nullptr);
  ASSERT_TRUE(tool->IsPlacing());
  ASSERT_EQ(array->GetGrids().size(), 1u);
  qixvTmaGrid* grid = array->GetGrids()[0].get();

  const qixPoint at{420, 340};
  const qixPointF atImage = ImageAt(at);
  ClickAt(at);
  for (int i = 0; i < 40; ++i) Pass();
  EXPECT_FALSE(tool->IsPlacing()) << "the click set the grid down";

  // By hand: the grid's middle under the click, cores 2.25 radii apart.
  const float radius = kCoreRadiusUm * 1000.0f / 499.0f;
  const float d = 2.25f * radius;
  auto expectedCentre = [&](int c, int r) { return qixPointF{atImage.x + (c - 2) * d, atImage.y + (r - 2) * d}; };
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 5; ++c) {
      EXPECT_NEAR(grid->GetCore(c, r)->GetCentre().x, expectedCentre(c, r).x, kScale);
      EXPECT_NEAR(grid->GetCore(c, r)->GetCentre().y, expectedCentre(c, r).y, kScale);
    }

  const std::unique_ptr<qixRawBufferImage> placed = Capture("placed.png");
  ASSERT_NE(placed, nullptr);
  const qixPoint offset = InWindow({0, 0});
  int shown = 0;
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 5; ++c) {
      qixPoint found;
      const int score = RimScore(*before, *placed, offset, PaneAt(expectedCentre(c, r)), radius / kScale, found);
      EXPECT_GE(score, 18) << "core " << c << "," << r << " of 24 rim points";
      // Drawn in the set's core colour (black over this light slide).
      EXPECT_GE(ColourScore(*placed, offset, PaneAt(expectedCentre(c, r)), radius / kScale, found,
                            qixColor(array->GetCoreColour())),
                18)
          << "core " << c << "," << r << " in " << array->GetCoreColour();
      shown += score >= 18;
    }
  EXPECT_EQ(shown, 25);

  // Dragging core (2, 2) by v: its row and column neighbours follow by v/4.
  const qixPointF inner = PaneAt(grid->GetCore(2, 2)->GetCentre());
  const qixPoint from{static_cast<int>(std::lround(inner.x)), static_cast<int>(std::lround(inner.y))};
  const qixPoint to{from.x + 32, from.y + 20};
  const qixPointF v{(ImageAt(to).x - ImageAt(from).x), (ImageAt(to).y - ImageAt(from).y)};
  std::array<qixPointF, 4> neighbours;
  const std::array<std::pair<int, int>, 4> cells{{{1, 2}, {3, 2}, {2, 1}, {2, 3}}};
  for (std::size_t i = 0; i < 4; ++i) neighbours[i] = grid->GetCore(cells[i].first, cells[i].second)->GetCentre();
  PointerTo(from);
  Drag(from, to);
  for (int i = 0; i < 40; ++i) Pass();
  EXPECT_TRUE(grid->GetCore(2, 2)->fixed);
  const std::unique_ptr<qixRawBufferImage> dragged = Capture("dragged.png");
  ASSERT_NE(dragged, nullptr);
  for (std::size_t i = 0; i < 4; ++i) {
    const qixPointF moved{neighbours[i].x + v.x / 4, neighbours[i].y + v.y / 4};
    EXPECT_NEAR(grid->GetCore(cells[i].first, cells[i].second)->GetCentre().x, moved.x, 0.5f);
    qixPoint found;
    EXPECT_GE(RimScore(*before, *dragged, offset, PaneAt(moved), radius / kScale, found), 18)
        << "neighbour " << cells[i].first << "," << cells[i].second;
  }
  qixPoint found;
  EXPECT_GE(RimScore(*before, *dragged, offset, PaneAt({expectedCentre(2, 2).x + v.x, expectedCentre(2, 2).y + v.y}),
                     radius / kScale, found),
            18)
      << "the dragged core";

  // A right click on a corner core opens the core menu with its entries.
  const qixPointF corner = PaneAt(grid->GetCore(0, 0)->GetCentre());
  const qixPoint cornerAt{static_cast<int>(std::lround(corner.x)), static_cast<int>(std::lround(corner.y))};
  PointerTo(cornerAt);
  ClickAt(cornerAt, SDL_BUTTON_RIGHT);
  for (int i = 0; i < 5; ++i) Pass();
  qixvTmaCoreMenu& menu = tool->GetCoreMenu();
  EXPECT_TRUE(menu.IsVisible());
  EXPECT_EQ(menu.target.grid, grid);
  EXPECT_EQ(menu.target.coreState, grid->GetCore(0, 0)->state.get());
  std::set<std::string> visible;
  for (const qixvMenuItem& item : menu.GetItems())
    if (item.visible) visible.insert(item.id);
  EXPECT_EQ(visible, std::set<std::string>{"hidecore"});
  menu.Close();
}

}  // namespace
