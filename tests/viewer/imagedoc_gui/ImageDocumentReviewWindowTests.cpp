// A review started from the review settings window (the GUI's window on its
// own document, headless) plays on an image document showing the built-in
// slide, and a pan stops it.
#include "tests/viewer/imagedoc_gui/DocumentWindowTestSupport.h"

#include "viewer/gui/qixvReviewSettings.h"

#include <filesystem>

namespace {

// Opens a document over a generated slide, renders one frame, lets the settings window start a
// review on it and then steps it by hand through Frames, which renders first and asks for tiles
// afterwards. Player and mouse act on the same document view, so the checks depend on their order:
// the review must be driving the view before the drag can take it back.
class ImageDocumentReviewWindow : public imagedocguitest::DocumentWindowTest {
 protected:
  void SetUp() override
  {
    GuiContextTest::SetUp();
    std::filesystem::create_directories(folder / "reviewareas");
    StartWith({"reviewsettings.rml", "reviewsettings.rcss", "base.rcss", "window-lo.css"});
  }

  void Frames(qixvImageDocument& document, int n)
  {
    for (int i = 0; i < n; ++i) {
      // A failed ASSERT returns from this helper only; the test that called it carries on.
      ASSERT_EQ(document.Render(pane, nullptr), 0);
      document.RequestTiles(pane);
    }
  }
};

TEST_F(ImageDocumentReviewWindow, AReviewStartedFromTheWindowPlaysUntilAPan)
{
  // Large enough for a tour of several fields at the review's lens.
  auto document = std::make_unique<qixvImageDocument>(std::make_unique<qixMandelbrotImage>(65536, 49152), services,
                                                      &cache, *container, pane.GetPixelFormat());
  Frames(*document, 1);
  auto window = std::make_unique<qixvReviewSettings>(nullptr, settings, languages);
  window->Load(context);
  window->Open(document.get(), nullptr, true);
  ASSERT_NE(document->Review().GetReviewPath(), nullptr) << "started at once";
  // The test renders 2 + kMaxFirstStop + 20 frames before the pan. At one step a frame, a review
  // longer than kMaxFirstStop + 40 is still running when the drag comes.
  ASSERT_GT(document->Review().GetReviewPath()->GetTotalFrames(), qixvReviewPath::kMaxFirstStop + 40);
  EXPECT_EQ(document->Review().GetPlayback().GetPlayDirection(), 1);

  const qixPosition before = document->GetViewPosition();
  Frames(*document, 2);
  EXPECT_TRUE(document->Review().IsPlayerDriven());
  const qixPosition first = document->GetViewPosition();
  EXPECT_NE(first, before) << "the view goes to the tour's first field";
  Frames(*document, qixvReviewPath::kMaxFirstStop + 20);
  EXPECT_GT(document->Review().GetPlayback().GetCurrentFrame(), qixvReviewPath::kMaxFirstStop);

  document->OnMouseEvent(qixvMouseDown, 100, 100, 0, 0);
  document->OnMouseEvent(qixvMouseDrag, 130, 110, 0, 0);
  EXPECT_EQ(document->Review().GetPlayback().GetPlayDirection(), 0);
  // Read after the drag, so a player still moving the view would show in the five frames that
  // follow.
  const qixPosition panned = document->GetViewPosition();
  Frames(*document, 5);
  EXPECT_FALSE(document->Review().IsPlayerDriven());
  EXPECT_EQ(document->GetViewPosition().x, panned.x) << "the view stays where the user left it";
}

}  // namespace
