// The guided review's windows drawn on the OpenGL device from the source
// tree's resources: the review settings window and the player bar appear
// with their controls where the layout puts them (pixel probes at the
// elements' laid-out boxes), and mouse input fed through the context
// reaches them. Skips without a display with OpenGL 3.3. Set
// QIXV_GUI_PNG_DIR to a folder to get the drawings as PNG files.
#include "image/qixRawBufferImage.h"
#include "rocket/Core.h"
#include "tests/viewer/support/GLPictureSupport.h"
#include "tests/viewer/support/GuiGLTestSupport.h"
#include "tests/viewer/gui/GuiWindowTestSupport.h"
#include "viewer/documents/qixvNavigator.h"
#include "viewer/documents/qixvReviewHost.h"
#include "viewer/documents/qixvReviewPlayback.h"
#include "viewer/gui/qixvReviewPlayerBar.h"
#include "viewer/gui/qixvReviewSettings.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

using qixvgltest::SaveInPngDir;

using Rocket::Core::Element;

// The window, the projection, the page's body and the read-back share this size, so a laid-out
// pixel position is also the position to probe in the frame.
constexpr int kReviewWidth = 1000, kReviewHeight = 700;
using Rgb = std::array<int, 3>;

// The window under test sees a fixed view and image geometry through this host, and hands its
// result back through SetReviewPath.
class Document final : public qixvReviewHost {
 public:
  Document()
  {
    navigator.SetViewRect({0, 0, 1600, 900});
    navigator.SetLensMagnification(40.0f);
  }
  const qixvNavigator& GetReviewNavigator() const override { return navigator; }
  qixSize GetReviewImageSize() const override { return {80000, 60000}; }
  qixAnnotationTransform GetReviewTransform() const override { return {0, 0, 250.0f, 250.0f, 40.0f}; }
  // Takes ownership. The path stays null until the window delivers one, which is how the test
  // tells that start was answered.
  void SetReviewPath(std::unique_ptr<qixvReviewPath> p) override { path = std::move(p); }

  qixvNavigator navigator;
  std::unique_ptr<qixvReviewPath> path;
};

class ReviewGLTest : public qixvgltest::GuiGLTest {
 protected:
  void SetUp() override { OpenGui(kReviewWidth, kReviewHeight, "review", &settings); }

  void TearDown() override
  {
    // The bar goes before the page it was built in, and all of them before CloseGui ends the GUI
    // they live in. This also runs after a skipped SetUp, when the pointers are still null.
    bar.reset();
    window.reset();
    if (pane != nullptr) pane->RemoveReference();
    CloseGui();
  }

  std::unique_ptr<qixRawBufferImage> Draw()
  {
    device->BeginFrame();
    // Pixels that no element covers keep this colour and read back as {0, 0, 0}; the test for the
    // hidden window relies on it.
    device->Clear(qixColor(0));
    device->SetDrawMode(qixvDrawDiffuse, 0xFFFFFFFFu);
    device->SetMatrix(0, qixvMatrix::PixelProjection(static_cast<float>(kReviewWidth), static_cast<float>(kReviewHeight)));
    device->SetMatrix(2, qixvMatrix());
    // Update brings styles and layout up to date before Render. Positions taken from elements, and
    // the effect of a click on the picture, are current only after a Draw.
    context->Update();
    context->Render();
    device->EndFrame();
    return device->ReadBack({0, 0, kReviewWidth, kReviewHeight});
  }

  // Fractions are cut off, not rounded, and the point must lie inside the 1000 x 700 frame.
  static Rgb Pixel(qixRawBufferImage& frame, float x, float y)
  {
    const std::uint8_t* p = frame.GetPixelAddress({static_cast<int>(x), static_cast<int>(y)}, false);
    return {p[0], p[1], p[2]};
  }
  // Allows a difference of up to 4 in each channel: for an expected 0x3a (58), 54 to 62 pass.
  static bool Near(const Rgb& actual, const Rgb& expected)
  {
    for (int c = 0; c < 3; ++c)
      if (std::abs(actual[c] - expected[c]) > 4) return false;
    return true;
  }
  // The centre of an element's border box, in pixels of the view.
  static std::array<float, 2> Centre(Element* element)
  {
    // Offset and size must refer to the same box area, or the centre would shift by the border or
    // padding.
    const auto offset = element->GetAbsoluteOffset(Rocket::Core::Box::BORDER);
    const auto size = element->GetBox().GetSize(Rocket::Core::Box::BORDER);
    return {offset.x + size.x / 2, offset.y + size.y / 2};
  }
  // The move comes first because Rocket sends button events to the element under the pointer. Down
  // and up on the same element make the click; button 0 is the left one.
  void ClickAt(float x, float y)
  {
    context->ProcessMouseMove(static_cast<int>(x), static_cast<int>(y), 0);
    context->ProcessMouseButtonDown(0, 0);
    context->ProcessMouseButtonUp(0, 0);
  }

  qixvguitest::MemorySettings settings;
  std::unique_ptr<qixvReviewSettings> window;
  // Holds the reference that LoadDocument returned, released in TearDown; null in tests that load
  // no page.
  Rocket::Core::ElementDocument* pane = nullptr;
  // Declared before the bar, which is built on it, so it is destroyed after the bar.
  qixvReviewPlayback playback;
  std::unique_ptr<qixvReviewPlayerBar> bar;
};

TEST_F(ReviewGLTest, TheSettingsWindowShowsItsControlsAndAnswersClicks)
{
  window = std::make_unique<qixvReviewSettings>(nullptr, settings, languages);
  window->Load(context);
  Document document;
  window->Open(&document, nullptr, false);
  ASSERT_TRUE(window->IsVisible());
  Element* start = window->GetDocument()->GetElementById("start");
  Element* scandown = window->GetDocument()->GetElementById("direction_scandown");
  Element* track = window->GetDocument()->GetElementById("lensslider");
  ASSERT_NE(start, nullptr);
  // The first Draw lays the window out; the centres below are taken after it.
  std::unique_ptr<qixRawBufferImage> frame = Draw();
  SaveInPngDir(*frame, "review-settings.png");

  const auto [sx, sy] = Centre(start);
  EXPECT_GT(sx, 0.0f);
  // Probed 8 pixels above the centre to meet the button's fill rather than its caption.
  EXPECT_TRUE(Near(Pixel(*frame, sx, sy - 8), {0x3a, 0x6f, 0xd0})) << "start button at " << sx << "," << sy;
  const auto [rx, ry] = Centre(scandown);
  EXPECT_TRUE(Near(Pixel(*frame, rx, ry), {0xff, 0xff, 0xff})) << "unchecked radio";
  const auto [tx, ty] = Centre(track);
  // Shows only that something other than this light grey is at the track's middle, not which
  // colour it has.
  EXPECT_FALSE(Near(Pixel(*frame, tx, ty), {0xf0, 0xf0, 0xf0})) << "lens slider drawn";

  // A click on the radio checks it, drawn in the accent colour.
  ClickAt(rx, ry);
  // The attribute changes while the click is handled, but the new colour needs another Draw.
  EXPECT_TRUE(scandown->HasAttribute("checked"));
  frame = Draw();
  EXPECT_TRUE(Near(Pixel(*frame, rx, ry), {0x3a, 0x6f, 0xd0})) << "checked radio";

  // The presets of the resource folder are offered; a click chooses one,
  // read in the image's frame (250 nm a pixel).
  Element* centre = window->GetDocument()->GetElementById("area_Centre square");
  ASSERT_NE(centre, nullptr);
  const auto [ax, ay] = Centre(centre);
  ClickAt(ax, ay);
  EXPECT_EQ(window->GetCheckedPreset(), "Centre square");
  EXPECT_EQ(window->GetReviewArea().GetBoundingBox(), (qixRectF{-10000, -10000, 10000, 10000}));

  // A click on start hides the window and hands the path over.
  ClickAt(sx, sy);
  EXPECT_FALSE(window->IsVisible());
  // The fatal check guards the dereference below; the direction there comes from the radio clicked
  // earlier.
  ASSERT_NE(document.path, nullptr);
  EXPECT_EQ(document.path->direction, qixvReviewPath::kScanDown);
  frame = Draw();
  // The point that showed the button's blue now shows the clear colour.
  EXPECT_TRUE(Near(Pixel(*frame, sx, sy - 8), {0, 0, 0})) << "hidden";
}

TEST_F(ReviewGLTest, ThePlayerBarSlidesInAndAnswersClicks)
{
  {
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before LoadDocument reads it. The body gets the view's full size so that the bar can be
    // placed against its bottom edge.
    std::ofstream(std::filesystem::temp_directory_path() / "qixv-review-pane.rml")
        << "<rml><head><link type=\"text/rcss\" href=\"" << QIX_TEST_SOURCE_DIR
        << "/gui/reviewplayer.rcss\"/><style>body { position: absolute; left: 0px; top: 0px; width: "
        << kReviewWidth << "px; height: " << kReviewHeight << "px; font-family: Latin; }</style></head><body></body></rml>";
  }
  pane = context->LoadDocument((std::filesystem::temp_directory_path() / "qixv-review-pane.rml").string());
  ASSERT_NE(pane, nullptr);
  pane->Show();
  playback.SetSettingsManager(&settings);
  bar = std::make_unique<qixvReviewPlayerBar>(playback);
  bar->Build(pane);
  // 1000 frames over a scrub bar 500 pixels wide make two frames a pixel, the basis of the frame
  // numbers expected below.
  playback.SetTotalFrames(1000);
  playback.SetVisible(true);
  std::unique_ptr<qixRawBufferImage> frame = Draw();
  // Each Update is one step of the playback; these eight bring the bar to its place before it is
  // measured.
  for (int i = 0; i < 8; ++i) playback.Update();
  frame = Draw();

  Element* scrub = bar->GetScrubBar();
  const auto offset = scrub->GetAbsoluteOffset(Rocket::Core::Box::BORDER);
  const float width = scrub->GetClientWidth();
  // Checked exactly, since the seeks depend on it: a click at 125 of 500 pixels gives frame 250.
  ASSERT_FLOAT_EQ(width, 500.0f);
  EXPECT_GT(offset.y, kReviewHeight - 100.0f) << "the bar lies at the bottom";
  EXPECT_LT(offset.y, static_cast<float>(kReviewHeight));
  const float y = offset.y + 6;
  EXPECT_TRUE(Near(Pixel(*frame, offset.x + width / 2, y), {0x5a, 0x64, 0x78})) << "scrub bar";
  const auto [cx, cy] = Centre(pane->GetElementById("playerControls"));
  // Four pixels left of the scrub bar, at the controls' mid-height, lies on their background.
  EXPECT_TRUE(Near(Pixel(*frame, offset.x - 4, cy), {0x2b, 0x34, 0x40})) << "controls background";

  // A click a quarter along the scrub bar seeks there and fills it.
  ClickAt(offset.x + width / 4, y);
  EXPECT_EQ(playback.GetCurrentFrame(), 250);
  frame = Draw();
  SaveInPngDir(*frame, "review-player.png");
  // At frame 250 the fill reaches 125 pixels. The probe at 62.5 lies inside it, the one at 250
  // beyond it.
  EXPECT_TRUE(Near(Pixel(*frame, offset.x + width / 8, y), {0xe0, 0xa0, 0x20})) << "filled part";
  EXPECT_TRUE(Near(Pixel(*frame, offset.x + width / 2, y), {0x5a, 0x64, 0x78})) << "rest";

  // Dragging along the bar follows the pointer.
  context->ProcessMouseMove(static_cast<int>(offset.x + width / 4), static_cast<int>(y), 0);
  // The button stays down over both moves, so the last position counts: 375 of 500 pixels is frame
  // 750.
  context->ProcessMouseButtonDown(0, 0);
  context->ProcessMouseMove(static_cast<int>(offset.x + width / 2), static_cast<int>(y), 0);
  context->ProcessMouseMove(static_cast<int>(offset.x + width * 3 / 4), static_cast<int>(y), 0);
  context->ProcessMouseButtonUp(0, 0);
  EXPECT_EQ(playback.GetCurrentFrame(), 750);

  const auto [fx, fy] = Centre(pane->GetElementById("playerForward"));
  ClickAt(fx, fy);
  EXPECT_EQ(playback.GetPlayDirection(), 1);
  // Playing forward, one Update advances one frame, from 750 to 751.
  playback.Update();
  EXPECT_EQ(playback.GetCurrentFrame(), 751);
  (void)cx;
}

}  // namespace
