// The progress window: the bar's width from the fraction and the frame's
// client width, the cancel flag set by the button and cleared by the next
// show, the window left to its owner to hide.
#include "rocket/Core/ElementDocument.h"
#include "rocket/Core/style/Property.h"
#include "tests/viewer/gui/DialogTestSupport.h"
#include "viewer/gui/qixvProgress.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace qixvguitest;
using Rocket::Core::Element;

// Loads the progress window into a document whose bar frame is 301 px wide and reads the results
// back from its elements. The tests begin with Show, which resets the bar, the status line and the
// cancel flag, and then drive SetProgress, a button click or Hide. The expected bar width is the
// frame's width times the fraction, kept between zero and the full frame.
class ProgressTest : public DialogTest {
 protected:
  void SetUp() override
  {
    DialogTest::SetUp();
    WriteDocument("progress", FrameDocument("<div id='progressouter'><div id='progressinner'></div></div>"
                                            "<div id='status'></div><div id='cancelprogress'>Cancel</div>",
                                            kAllHandles, "#progressouter { width: 301px; height: 10px; }"));
    window = std::make_unique<qixvProgress>(nullptr, settings, languages);
    window->Load(context);
  }
  void TearDown() override
  {
    // The window was loaded into the context and given the settings, so it goes before the base
    // class tears down.
    window.reset();
    DialogTest::TearDown();
  }
  float InnerWidth() const
  {
    // -1 means that the element has no width of its own, so a missing property can't pass for an
    // empty bar.
    const Rocket::Core::Property* width = Find(window->GetDocument(), "progressinner")->GetLocalProperty("width");
    return width == nullptr ? -1.0f : width->number;
  }

  std::unique_ptr<qixvProgress> window;
};

TEST_F(ProgressTest, TheBarFollowsTheFraction)
{
  window->Show("[Exporting]");
  EXPECT_TRUE(window->IsVisible());
  EXPECT_EQ(Find(window->GetDocument(), "title")->GetInnerRML(), "[Exporting]");
  EXPECT_EQ(InnerWidth(), 0.0f);
  EXPECT_EQ(Find(window->GetDocument(), "status")->GetInnerRML(), "&nbsp;");
  // 301 x 0.5 is 150.5 and the bar gets 150. 1.5 is held to the full 301, while -1 and NaN give 0.
  const std::pair<float, float> cases[] = {{0.5f, 150.0f}, {0.0f, 0.0f}, {1.0f, 301.0f},
                                           {1.5f, 301.0f}, {-1.0f, 0.0f}, {NAN, 0.0f}};
  for (const auto& [fraction, width] : cases) {
    window->SetProgress(fraction, "[Step]");
    EXPECT_EQ(InnerWidth(), width) << fraction;
  }
  EXPECT_EQ(Find(window->GetDocument(), "status")->GetInnerRML(), "[Step]");
}

TEST_F(ProgressTest, CancelOnlySetsTheFlagUntilTheNextShow)
{
  window->Show("[Exporting]");
  // 0.4 widens the bar first, so the 0 after the next Show is a real reset.
  window->SetProgress(0.4f, "[Step]");
  Find(window->GetDocument(), "cancelprogress")->Click();
  EXPECT_TRUE(window->IsCancelled());
  EXPECT_TRUE(window->IsVisible());
  window->Show("[Again]");
  EXPECT_FALSE(window->IsCancelled());
  EXPECT_EQ(InnerWidth(), 0.0f);
  EXPECT_EQ(Find(window->GetDocument(), "status")->GetInnerRML(), "&nbsp;");
  window->Hide();
  EXPECT_FALSE(window->IsVisible());
  EXPECT_EQ(settings.Get("windows\\progress", "visible"), qixVariant(false));
}

}  // namespace
