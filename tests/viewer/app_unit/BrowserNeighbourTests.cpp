// Tab and Shift+Tab in the view (CPU device, the program's own documents
// and texts) on a slide without sub-regions: the pointer tool asks the
// browser for the next or previous slide of its listing, which opens in
// the pane; the tip about these keys is offered when the slide that
// opens is the old one's neighbour by another way than these keys (the
// browser's entry), and not for any other slide.
#include "rocket/Core/Input.h"
#include "tests/common/TestData.h"
#include "tests/viewer/app_unit/PlainViewTest.h"
#include "tests/viewer/support/CpuViewTestSupport.h"
#include "viewer/app/qixvView.h"
#include "viewer/browser/qixvBrowser.h"
#include "viewer/documents/qixvImageDocument.h"
#include "viewer/gui/qixvTips.h"
#include "viewer/render/qixvSoftwareRenderDevice.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace fs = std::filesystem;

namespace {

constexpr int kNeighbourViewWidth = 400, kNeighbourViewHeight = 300;
constexpr int kNeighbourShift = 2;

class BrowserNeighbours : public qixvtest::PlainViewTest {
 protected:
  BrowserNeighbours() : PlainViewTest({kNeighbourViewWidth, kNeighbourViewHeight}) {}
  void SetUp() override
  {
    qixvtest::SettingsTest::SetUp();
    const fs::path svs = qixtest::TestDataDir() / "svs/CMU-1-Small-Region.svs";
    if (qixtest::TestDataDir().empty() || !fs::exists(svs)) GTEST_SKIP() << "sample slide absent";
    const fs::path folder = qixvtest::FreshTestFolder("browser-neighbours-");
    fs::create_directories(folder / "slides/sub");
    qixvtest::LinkResources(folder);
    slides = folder / "slides";
    for (const char* slide : {"a.svs", "b.svs", "c.svs", "d.svs"}) fs::create_symlink(svs, slides / slide);
    ASSERT_NO_FATAL_FAILURE(qixvtest::StartApp(system, app));
    MakeView();

    // The browser lists the folder, as after "QIX View2 <folder>".
    ASSERT_TRUE(view->GetOpening().ShowBrowserFolder(slides.string()));
    browser = view->GetWindowSet().GetBrowser();
    ASSERT_NE(browser, nullptr);
    ASSERT_TRUE(RenderUntil([&] { return !browser->IsLoading() && browser->GetCheckBoxes().size() == 5; }))
        << "the folder was not listed";
    tips = view->GetWindowSet().GetTipWindow();
    ASSERT_NE(tips, nullptr);
  }
  // Frames until the condition holds (a slide loads in a few hundred).
  bool RenderUntil(const std::function<bool()>& done)
  {
    for (int i = 0; i < 3000; ++i) {
      view->Render();
      if (done()) return true;
    }
    return false;
  }
  // The slide shown in the active pane, once it has opened.
  std::string Shown() const
  {
    auto* image = dynamic_cast<qixvImageDocument*>(view->GetActiveDocument());
    return image != nullptr ? std::string(image->Exports().GetImageFilename()) : std::string();
  }
  // Places the slide in the active pane, as the browser does.
  void Place(const char* slide) { ASSERT_TRUE(view->GetOpening().Open({qixvOpenWay::Browser, {(slides / slide).string()}, -2, false, 0, nullptr})); }
  bool Opens(const char* slide)
  {
    const std::string path = (slides / slide).string();
    return RenderUntil([&] { return Shown() == path; });
  }
  // The tips panel opening or open.
  bool Offered() const { return tips->IsAnimating() || tips->IsOpen(); }

  fs::path slides;
  qixvBrowser* browser = nullptr;
  qixvTip* tips = nullptr;
};

}  // namespace

TEST_F(BrowserNeighbours, TabAndShiftTabOpenTheListedNeighboursAndOtherWaysToThemOfferTheTip)
{
  Place("b.svs");
  ASSERT_TRUE(Opens("b.svs"));
  browser->Show(qixvGuiDocument::kHide, false, false);
  view->Render();
  EXPECT_FALSE(Offered()) << "an ordinary opening offers no tip";

  // The keys themselves: no tip about them.
  view->OnKeyDown(Rocket::Core::Input::KI_TAB, 0);
  ASSERT_TRUE(Opens("c.svs")) << "Tab: " << Shown();
  EXPECT_FALSE(Offered());
  view->OnKeyDown(Rocket::Core::Input::KI_TAB, kNeighbourShift);
  ASSERT_TRUE(Opens("b.svs")) << "Shift+Tab: " << Shown();
  view->OnKeyDown(Rocket::Core::Input::KI_TAB, kNeighbourShift);
  ASSERT_TRUE(Opens("a.svs"));
  // Before the first slide comes the folder: Shift+Tab opens nothing.
  view->OnKeyDown(Rocket::Core::Input::KI_TAB, kNeighbourShift);
  for (int i = 0; i < 20; ++i) view->Render();
  EXPECT_EQ(Shown(), (slides / "a.svs").string());
  EXPECT_FALSE(Offered());

  // The neighbour opened from the browser's entry: the tip, once.
  browser->OpenEntry("file:" + (slides / "b.svs").string());
  ASSERT_TRUE(Opens("b.svs"));
  EXPECT_EQ(tips->GetCurrentTip(), 0);
  EXPECT_TRUE(Offered());
  tips->StartClosing();
  ASSERT_TRUE(RenderUntil([&] { return !Offered(); }));

  // A slide that is not beside the shown one: no tip.
  Place("d.svs");
  ASSERT_TRUE(Opens("d.svs"));
  EXPECT_FALSE(Offered()) << "d.svs is not beside b.svs";
}
