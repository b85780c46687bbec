// The view placing documents on the CPU device with the UI library started:
// positions and layouts, the tab strip kept shown, files dropped on the
// strip and on panes, browser entries dropped on panes, the multi-open and
// tab menus shown as menus, and the URL queue worked off by the frame.
#include "viewer/app/qixvView.h"

#include "image/qixRawBufferImage.h"
#include "rocket/Core/Context.h"
#include "rocket/Core/ElementDocument.h"
#include "tests/viewer/app_unit/WindowTestSupport.h"
#include "tests/viewer/support/CpuViewTestSupport.h"
#include "viewer/app/qixvCommand.h"
#include "viewer/app/qixvCommandRunner.h"
#include "viewer/app/qixvSpaceNavigator.h"
#include "viewer/documents/qixvImageDocument.h"
#include "tests/viewer/gui/GuiWindowTestWindow.h"
#include "tests/viewer/support/ServeDouble.h"
#include "viewer/documents/qixvConferenceDocument.h"
#include "viewer/documents/qixvLoaderDocument.h"
#include "viewer/browser/qixvBrowser.h"
#include "viewer/gui/qixvGoToUrl.h"
#include "viewer/gui/qixvOpenMenus.h"
#include "viewer/gui/qixvTabMenu.h"
#include "viewer/gui/qixvTabStrip.h"
#include "viewer/gui/qixvTabOverview.h"
#include "viewer/gui/qixvViewMenus.h"
#include "viewer/render/qixvSoftwareRenderDevice.h"
#include "viewer/server/qixServeConnectionManager.h"
#include "viewer/server/qixServeCoreConnection.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <tuple>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
namespace win = platform::window;

namespace {

constexpr int kPlacingWidth = 640, kPlacingHeight = 480;

using qixvtest::PlainWindow;

// The program's "gui" and "languages" folders, the GUI windows' documents
// replaced by plain frames.
// The help window is a categorised window: it keeps its own document.
fs::path MakeResourceFolder(const std::string& test)
{
  return qixvtest::ResourcesWithPlainWindows(
      "placing-", test, {"counttracker", "counttrackercolumneditor", "signin", "tip", "info", "slideimage"});
}

// A small image file the loader opens (and holds for its hand-over frames).
void WriteTinySlide(const fs::path& file)
{
  qixRawBufferImage image(64, 64, qixPixelFormatRGB8);
  for (int y = 0; y < 64; ++y) std::fill_n(image.GetPixelAddress({0, y}, true), 64 * 3, static_cast<std::uint8_t>(y * 4));
  image.SaveTiff(file.string(), qixEmptyOptions);
}

class Placing : public qixvtest::SettingsTest {
 protected:
  void SetUp() override
  {
    qixvtest::SettingsTest::SetUp();
    resources = MakeResourceFolder(testing::UnitTest::GetInstance()->current_test_info()->name());
    ::setenv("QIX_RESOURCE_DIR", resources.c_str(), 1);
    ASSERT_NO_FATAL_FAILURE(qixvtest::StartApp(system, app));
    window = std::make_unique<PlainWindow>(*app);
    view = std::make_unique<qixvView>(*app, app->GetServices());
    window->view = view.get();
    view->Setup(*window, device, kPlacingWidth, kPlacingHeight);
    ASSERT_NE(view->GetContext(), nullptr);
  }
  void TearDown() override
  {
    view.reset();
    window.reset();
    app.reset();
    ::unsetenv("QIX_RESOURCE_DIR");
    qixvtest::SettingsTest::TearDown();
  }
  std::vector<std::string> Messages(const char* kind)
  {
    std::vector<std::string> out;
    for (const auto& m : view->GetMessages())
      if (m.kind == kind) out.push_back(m.text);
    return out;
  }
  static qixString Source(qixvTab* tab, std::int32_t pane)
  {
    auto* loader = dynamic_cast<qixvLoaderDocument*>(tab->GetDocument(pane));
    return loader != nullptr ? loader->GetSource() : qixString("-");
  }
  static std::vector<qixString> Paths(int n)
  {
    std::vector<qixString> paths;
    for (int i = 0; i < n; ++i) paths.push_back(FormatString("/nowhere/s%d.svs", i));
    return paths;
  }
  // Slides that exist (the URL opener looks at a dropped file before it is
  // placed): s0.tif ... in the test's folder.
  std::vector<qixString> Files(int n)
  {
    std::vector<qixString> paths;
    for (int i = 0; i < n; ++i) {
      const fs::path file = resources / FormatString("s%d.tif", i);
      WriteTinySlide(file);
      paths.push_back(file.string());
    }
    return paths;
  }
  Rocket::Core::ElementDocument* Element(const char* id)
  {
    Rocket::Core::ElementDocument* d = view->GetContext()->LoadDocumentFromMemory("<rml><body/></rml>");
    d->SetId(id);
    d->RemoveReference();
    return d;
  }

  fs::path resources;
  win::FakeWindowSystem system;
  std::unique_ptr<qixvApp> app;
  std::unique_ptr<PlainWindow> window;
  qixvSoftwareRenderDevice device{qixvSize{kPlacingWidth, kPlacingHeight}};
  std::unique_ptr<qixvView> view;
};

TEST_F(Placing, PositionZeroFillsAnEmptyActivePaneElseOpensANewTab)
{
  qixvTab* first = view->GetTabSet().GetCurrentTab();
  EXPECT_TRUE(view->GetOpening().Open({qixvOpenWay::Browser, {"/nowhere/a.svs"}, 0}));
  EXPECT_EQ(view->GetTabSet().GetTabs().size(), 1u);
  EXPECT_EQ(Source(first, 0), "/nowhere/a.svs");
  EXPECT_EQ(view->GetTabSet().GetTabStripKeepShown(), 0);

  EXPECT_TRUE(view->GetOpening().Open({qixvOpenWay::Browser, {"/nowhere/b.svs"}, 0}));
  ASSERT_EQ(view->GetTabSet().GetTabs().size(), 2u);
  EXPECT_NE(view->GetTabSet().GetCurrentTab(), first);
  EXPECT_EQ(Source(view->GetTabSet().GetCurrentTab(), 0), "/nowhere/b.svs");
  EXPECT_EQ(view->GetTabSet().GetTabStripKeepShown(), 180);
}

// A new tab keeps the strip shown for a while: once the strip has slid in
// and the slide rests, the view asks for no frame while the time runs, only
// to be woken when it is up; then the strip slides out.
TEST_F(Placing, TheStripKeptShownAsksForNoFrame)
{
  qixvTabStrip* strip = view->GetTabSet().GetTabStrip();
  ASSERT_NE(strip, nullptr);
  qixvTabStrip::Clock::time_point now = qixvTabStrip::Clock::now();
  strip->SetClock([&] { return now; });
  view->OnMouseMove({320, 300}, 0);
  const std::vector<qixString> files = Files(1);
  ASSERT_TRUE(view->GetOpening().Open({qixvOpenWay::Browser, {files.front()}, -1}));
  int frames = 0;
  for (; view->GetRenderPass().NeedsFrames() && frames < 1000; ++frames) view->Render();
  ASSERT_LT(frames, 1000);
  EXPECT_NE(dynamic_cast<qixvImageDocument*>(view->GetActiveDocument()), nullptr);
  EXPECT_GT(view->GetTabSet().GetTabStripKeepShown(), 0) << "the frames ran the keep-shown time out: " << frames;
  EXPECT_EQ(strip->GetProgress(), qixvTabStrip::kSlideSteps);
  const int wait = view->GetPollMs();
  EXPECT_GT(wait, 0);
  EXPECT_LE(wait, 3001);  // 180 frames of 16.667 ms, rounded up

  now += std::chrono::milliseconds(wait);
  EXPECT_TRUE(view->GetRenderPass().NeedsFrames());
  for (frames = 0; view->GetRenderPass().NeedsFrames() && frames < 100; ++frames) view->Render();
  EXPECT_LE(frames, 10);
  EXPECT_EQ(strip->GetProgress(), 0);
  EXPECT_EQ(view->GetPollMs(), -1);
}

TEST_F(Placing, NumberedPositionsForOneDocumentButNotForSeveral)
{
  qixvTab* tab = view->GetTabSet().GetCurrentTab();
  tab->SetLayout(31);
  // The flag outlives the view (the loader writes it when the view goes).
  static std::int32_t status = 0;
  status = 0;
  EXPECT_TRUE(view->GetOpening().Open({qixvOpenWay::Browser, {"/nowhere/a.svs"}, 3, false, 0, &status}));
  EXPECT_EQ(Source(tab, 2), "/nowhere/a.svs");
  EXPECT_FALSE(view->GetOpening().Open({qixvOpenWay::Browser, {"/nowhere/a.svs"}, 4, false, 0, &status}));
  EXPECT_EQ(status, 2);

  EXPECT_FALSE(view->GetOpening().Open({qixvOpenWay::Browser, Paths(2), 3, true}));
  EXPECT_EQ(Messages("warning"), std::vector<std::string>{"[InvalidDocumentPositionSelected]"});
  EXPECT_EQ(view->GetTabSet().GetTabs().size(), 1u);
}

TEST_F(Placing, SeveralDocumentsInANewTabAreLaidOutByTheirNumber)
{
  EXPECT_TRUE(view->GetOpening().Open({qixvOpenWay::Browser, Paths(5), -1, true}));
  qixvTab* five = view->GetTabSet().GetCurrentTab();
  EXPECT_EQ(five->GetLayout(), 61);
  EXPECT_EQ(Source(five, 4), "/nowhere/s4.svs");
  EXPECT_TRUE(five->GetDocument(5)->IsEmpty());

  EXPECT_TRUE(view->GetOpening().Open({qixvOpenWay::Browser, Paths(13), -1, true}));
  EXPECT_EQ(view->GetTabSet().GetCurrentTab()->GetLayout(), 121);
  EXPECT_EQ(Source(view->GetTabSet().GetCurrentTab(), 11), "/nowhere/s11.svs");
  EXPECT_EQ(Messages("warning"), std::vector<std::string>{"[CannotOpenAllSelectedFiles]"});

  EXPECT_TRUE(view->GetOpening().Open({qixvOpenWay::Browser, Paths(2), -2, true, 22}));
  EXPECT_EQ(view->GetTabSet().GetCurrentTab()->GetLayout(), 22);
  EXPECT_EQ(view->GetTabSet().GetTabs().size(), 3u);
}

TEST_F(Placing, DropsOnTheTabStripOpenANewTabOrOfferTheMultiOpenMenu)
{
  view->OnFilesDropped(Files(1), {100, 5});
  view->Render();  // the URL queue is worked off by the frame
  ASSERT_EQ(view->GetTabSet().GetTabs().size(), 2u);
  EXPECT_EQ(Source(view->GetTabSet().GetCurrentTab(), 0), Files(1)[0]);

  view->OnFilesDropped(Paths(2), {100, 5});
  qixvMultiOpenMenu& menu = view->GetTabSet().GetMultiOpenMenu();
  EXPECT_TRUE(menu.IsVisible());
  EXPECT_EQ(menu.target, -1);
  EXPECT_EQ(menu.pane, 0);
  EXPECT_EQ(view->GetTabSet().GetTabs().size(), 2u);

  view->GetTabSet().OnMenuItem(&menu, "caseview", 0, nullptr, nullptr);
  ASSERT_EQ(view->GetTabSet().GetTabs().size(), 3u);
  EXPECT_EQ(Source(view->GetTabSet().GetCurrentTab(), 0), "/nowhere/s0.svs|/nowhere/s1.svs");

  view->GetTabSet().OnMenuItem(&menu, "splitscreen", 0, nullptr, nullptr);
  ASSERT_EQ(view->GetTabSet().GetTabs().size(), 4u);
  EXPECT_EQ(view->GetTabSet().GetCurrentTab()->GetLayout(), 21);
  EXPECT_EQ(Source(view->GetTabSet().GetCurrentTab(), 1), "/nowhere/s1.svs");
}

TEST_F(Placing, DropsBelowTheStripGoToThePaneUnderThePoint)
{
  qixvTab* tab = view->GetTabSet().GetCurrentTab();
  tab->SetLayout(21);
  view->Render();
  ASSERT_EQ(tab->GetPaneRects().size(), 2u);
  const qixvPaneRect right = tab->GetPaneRects()[1];
  const qixPoint inRight{(right.left + right.right) / 2, (right.top + right.bottom) / 2};
  ASSERT_GT(inRight.y, 41);

  view->OnFilesDropped(Files(1), inRight);
  view->Render();
  EXPECT_EQ(view->GetTabSet().GetTabs().size(), 1u);
  EXPECT_EQ(Source(tab, 1), Files(1)[0]);

  view->OnFilesDropped(Paths(3), inRight);
  EXPECT_TRUE(view->GetTabSet().GetMultiOpenMenu().IsVisible());
  EXPECT_EQ(view->GetTabSet().GetMultiOpenMenu().target, -2);
  EXPECT_EQ(view->GetTabSet().GetMultiOpenMenu().pane, 1);
  // A second drop closes the menu first.
  view->OnFilesDropped(Paths(1), {5, 5});
  EXPECT_FALSE(view->GetTabSet().GetMultiOpenMenu().IsVisible());
}

TEST_F(Placing, BrowserEntriesDroppedOnAPaneMakeItActiveOthersAreIgnored)
{
  qixvTab* tab = view->GetTabSet().GetCurrentTab();
  tab->SetLayout(21);
  view->GetTabSet().OnBrowserDrop(Element("FILE:/nowhere/dragged.svs"), {10, 100}, -2, 1);
  EXPECT_EQ(tab->GetActivePane(), 1);
  EXPECT_EQ(Source(tab, 1), "/nowhere/dragged.svs");

  view->GetTabSet().OnBrowserDrop(Element("thumbnail"), {10, 100}, -2, 0);
  view->GetTabSet().OnBrowserDrop(nullptr, {10, 100}, -2, 0);
  EXPECT_TRUE(tab->GetDocument(0)->IsEmpty());
  EXPECT_EQ(view->GetTabSet().GetTabs().size(), 1u);

  view->GetTabSet().OnBrowserDrop(Element("file:/nowhere/strip.svs"), {10, 5}, -1, 0);
  EXPECT_EQ(view->GetTabSet().GetTabs().size(), 2u);
}

TEST_F(Placing, TheTabMenuIsShownForTheClickedTabAndActsOnIt)
{
  qixvTab* first = view->GetTabSet().GetCurrentTab();
  view->NewTab();
  view->GetTabSet().OnTabClicked(first, 1, {20, 10});
  qixvTabMenu& menu = view->GetTabSet().GetTabMenu();
  EXPECT_TRUE(menu.IsVisible());
  EXPECT_FALSE(menu.IsCurrentTab());
  EXPECT_EQ(view->GetTabSet().GetTabMenuTab(), first);
  view->GetTabSet().OnMenuItem(&menu, "closetab", 0, nullptr, nullptr);
  for (int frame = 0; frame < 60 && view->GetTabSet().GetTabs().size() > 1; ++frame) view->Render();
  EXPECT_EQ(view->GetTabSet().GetTabs().size(), 1u);
  EXPECT_NE(view->GetTabSet().GetCurrentTab(), first);

  view->GetTabSet().OnTabClicked(view->GetTabSet().GetCurrentTab(), 1, {20, 10});
  EXPECT_TRUE(menu.IsCurrentTab());
  view->GetTabSet().OnMenuItem(&menu, "layout22", 0, nullptr, nullptr);
  EXPECT_EQ(view->GetTabSet().GetCurrentTab()->GetLayout(), 22);
}

// The close button of a tab, then a right click on it while it shrinks: its
// menu stays open after the tab has gone, and its entries act on no other
// tab.
TEST_F(Placing, TheMenuOfATabThatClosedUnderItDoesNothing)
{
  qixvTab* first = view->GetTabSet().GetCurrentTab();
  view->NewTab();
  qixvTab* second = view->GetTabSet().GetCurrentTab();
  view->GetTabSet().SetCurrentTab(first);
  qixvTabStrip* strip = view->GetTabSet().GetTabStrip();
  ASSERT_NE(strip, nullptr);
  view->Render();
  Rocket::Core::ElementList close;
  strip->GetTabElement(first)->GetElementsByClassName(close, "closeTab");
  ASSERT_FALSE(close.empty());
  Rocket::Core::Dictionary left;
  left.Set("button", 0);
  close[0]->DispatchEvent("click", left, true);
  ASSERT_TRUE(strip->IsClosing());
  view->GetTabSet().OnTabClicked(first, 1, {20, 10});
  qixvTabMenu& menu = view->GetTabSet().GetTabMenu();
  ASSERT_TRUE(menu.IsVisible());
  for (int frame = 0; frame < 10 && strip->IsClosing(); ++frame) view->Render();
  ASSERT_EQ(view->GetTabSet().GetTabs(), std::vector<qixvTab*>{second});

  for (const char* item : {"layout22", "closeothertabs", "closecurrenttab", "closetab"})
    view->GetTabSet().OnMenuItem(&menu, item, 0, nullptr, nullptr);
  view->Render();
  EXPECT_EQ(view->GetTabSet().GetTabs(), std::vector<qixvTab*>{second});
  EXPECT_EQ(second->GetLayout(), 11);
  EXPECT_EQ(view->GetTabSet().GetTabMenuTab(), nullptr);
}

// A tab's menu opens below the tab while the hover stays on the tab until
// the pointer moves: the tab's preview tooltip goes and does not come up
// over the menu.
TEST_F(Placing, NoTabPreviewTooltipOverTheTabsMenu)
{
  qixvTab* first = view->GetTabSet().GetCurrentTab();
  view->NewTab();
  qixvTabStrip* strip = view->GetTabSet().GetTabStrip();
  ASSERT_NE(strip, nullptr);
  // The strip slides in under the pointer at the window's top edge.
  view->OnMouseMove({100, 0}, 0);
  for (int frame = 0; frame < 60; ++frame) view->Render();
  const Rocket::Core::Box& box = strip->GetTabElement(first)->GetBox();
  const Rocket::Core::Vector2f corner = strip->GetTabElement(first)->GetAbsoluteOffset(Rocket::Core::Box::BORDER);
  const qixPoint at{static_cast<std::int32_t>(corner.x + box.GetSize(Rocket::Core::Box::BORDER).x / 2),
                    static_cast<std::int32_t>(corner.y + box.GetSize(Rocket::Core::Box::BORDER).y / 2)};
  view->OnMouseMove(at, 0);
  view->Render();
  // An empty tab has no preview: the part under the pointer gets a tooltip.
  Rocket::Core::Element* hovered = view->GetContext()->GetHoverElement();
  ASSERT_NE(hovered, nullptr);
  hovered->SetAttribute("tooltip", "preview");
  for (int frame = 0; frame < 100 && !view->GetRenderPass().IsTooltipShown(); ++frame) view->Render();
  ASSERT_TRUE(view->GetRenderPass().IsTooltipShown());
  view->GetTabSet().OnTabClicked(first, 1, at);
  ASSERT_TRUE(view->GetTabSet().GetTabMenu().IsVisible());
  view->Render();
  EXPECT_FALSE(view->GetRenderPass().IsTooltipShown());
  for (int frame = 0; frame < 100; ++frame) view->Render();
  EXPECT_FALSE(view->GetRenderPass().IsTooltipShown());
}

// The tab menu's close entries close the clicked tab as its close button
// does: it shrinks away over the next frames, then goes.
TEST_F(Placing, TheTabMenusCloseEntriesShrinkTheClickedTabAway)
{
  for (const char* item : {"closetab", "closecurrenttab"}) {
    qixvTab* first = view->GetTabSet().GetCurrentTab();
    view->NewTab();
    qixvTab* second = view->GetTabSet().GetCurrentTab();
    const bool current = std::string(item) == "closecurrenttab";
    qixvTab* clicked = current ? second : first;
    qixvTabStrip* strip = view->GetTabSet().GetTabStrip();
    ASSERT_NE(strip, nullptr);
    view->Render();
    view->GetTabSet().OnTabClicked(clicked, 1, {20, 10});
    qixvTabMenu& menu = view->GetTabSet().GetTabMenu();
    ASSERT_TRUE(menu.IsVisible()) << item;
    view->GetTabSet().OnMenuItem(&menu, item, 0, nullptr, nullptr);
    view->Render();
    EXPECT_TRUE(strip->IsClosing()) << item;
    EXPECT_EQ(view->GetTabSet().GetTabs().size(), 2u) << item;
    for (int frame = 0; frame < 60 && strip->IsClosing(); ++frame) view->Render();
    EXPECT_FALSE(strip->IsClosing()) << item;
    EXPECT_EQ(view->GetTabSet().GetTabs(), std::vector<qixvTab*>{current ? first : second}) << item;
  }
}

TEST_F(Placing, TheSyncMenuSynchronisesTheTabOrEveryWindow)
{
  qixvSyncMenu& menu = view->GetTabSet().ShowSyncMenu({30, 30});
  EXPECT_TRUE(menu.IsVisible());
  view->GetTabSet().OnMenuItem(&menu, "syncall", 0, nullptr, nullptr);
  EXPECT_EQ(window->syncAlls, 1);
  view->GetTabSet().OnMenuItem(&menu, "sync", 0, nullptr, nullptr);  // one empty pane: nothing to synchronise
  EXPECT_EQ(view->GetTabSet().GetCurrentTab()->GetSynchroniser(), nullptr);
}

TEST_F(Placing, TheWindowMenuIsAMenuWhoseChoicesReachTheView)
{
  view->GetTabSet().ShowWindowMenu({2, 42});
  qixvWindowMenu* menu = view->GetTabSet().GetWindowMenu();
  ASSERT_NE(menu, nullptr);
  EXPECT_TRUE(menu->IsVisible());
  ASSERT_EQ(menu->GetItems().size(), menu->GetEntries().size());
  view->GetTabSet().OnMenuItem(menu, "syncall", 0, nullptr, nullptr);
  EXPECT_EQ(window->syncAlls, 1);
}

TEST_F(Placing, ASlideOpeningAndFadingInMakesNoWindowLeftForLater)
{
  // Windows that wait to be made are made once nothing else is drawn: the
  // frames of an opening slide ask for the slide image panel and the
  // annotation list without making them.
  qixvWindowSet& set = view->GetWindowSet();
  ASSERT_EQ(set.FindMade("slideimage"), nullptr);
  ASSERT_EQ(set.FindMade("annotationlist"), nullptr);
  static std::int32_t done = 0;
  done = 0;
  view->GetOpening().Open({qixvOpenWay::CommandWord, {"Mandelbrot"}, 0, false, 0, &done});
  // Until the hand-over: the opening and the fade's frames.
  for (int frame = 0; frame < 300 && done == 0; ++frame) {
    view->Render();
    if (done != 0) break;
    ASSERT_EQ(set.FindMade("slideimage"), nullptr) << "frame " << frame;
    ASSERT_EQ(set.FindMade("annotationlist"), nullptr) << "frame " << frame;
  }
  ASSERT_EQ(done, 1);
  for (int more = 0; more < 50 && set.HasDeferred(); ++more) view->Render();
  EXPECT_NE(set.FindMade("slideimage"), nullptr);
  EXPECT_NE(set.FindMade("annotationlist"), nullptr);
}

TEST_F(Placing, TheThreeDMouseDrivesTheActiveSlidesNavigator)
{
  // An empty pane gives the device nothing to drive.
  EXPECT_EQ(view->GetNavigator(), nullptr);
  static std::int32_t done = 0;
  done = 0;
  view->GetOpening().Open({qixvOpenWay::CommandWord, {"Mandelbrot"}, 0, false, 0, &done});
  qixvImageDocument* image = nullptr;
  for (int frame = 0; frame < 200 && image == nullptr; ++frame) {
    view->Render();
    image = dynamic_cast<qixvImageDocument*>(view->GetActiveDocument());
  }
  ASSERT_NE(image, nullptr);
  qixvNavigator& navigator = image->GetNavigator();
  qixvNavigatorTarget* target = view->GetNavigator();
  ASSERT_NE(target, nullptr);

  qixvSpaceEvent motion;
  motion.type = qixvSpaceEvent::kMotion;
  motion.tx = 40, motion.ty = 10, motion.tz = 75, motion.rz = 100, motion.rx = -50;
  qixvSpaceNavigator::Apply(motion, target);
  EXPECT_FLOAT_EQ(navigator.GetPanVelocity().x, 40.0f);
  EXPECT_FLOAT_EQ(navigator.GetPanVelocity().y, -15.0f);
  EXPECT_EQ(navigator.GetPanDecay().x, 0.0f);
  EXPECT_FLOAT_EQ(navigator.GetZoomRate(), 0.97f);
  EXPECT_FLOAT_EQ(navigator.GetRotationRate(), 2.0f);
  EXPECT_FLOAT_EQ(navigator.GetElevationRate(), 1.0f);
  const float scale = navigator.GetPosition().scale;
  for (int frame = 0; frame < 3; ++frame) view->Render();
  EXPECT_LT(navigator.GetPosition().scale, scale) << "the rates move the view frame by frame";

  qixvSpaceEvent rest;
  rest.type = qixvSpaceEvent::kMotion;
  qixvSpaceNavigator::Apply(rest, target);
  EXPECT_FALSE(navigator.IsMoving());

  qixvSpaceEvent fit;
  fit.type = qixvSpaceEvent::kButton;
  fit.button = qixvSpaceNavigator::kFitButton;
  fit.pressed = true;
  qixvSpaceNavigator::Apply(fit, target);
  ASSERT_TRUE(navigator.IsDestinationValid());
  EXPECT_FLOAT_EQ(navigator.GetDestination().scale, navigator.ImageFitScale());
}

TEST_F(Placing, TheUrlQueueIsWorkedOffByTheFrame)
{
  // The completion cell outlives the view (the loader writes it when the
  // view goes with the slide still loading).
  static std::int32_t done = 0;
  done = 0;
  view->GetOpening().Open({qixvOpenWay::CommandWord, {"Mandelbrot"}, 0, false, 0, &done});
  view->GetOpening().Open({qixvOpenWay::CommandWord, {"/nowhere/missing.svs"}, 0});
  EXPECT_TRUE(view->GetTabSet().GetCurrentTab()->GetDocument(0)->IsEmpty());
  view->Render();
  EXPECT_EQ(Source(view->GetTabSet().GetCurrentTab(), 0), "Mandelbrot");
  EXPECT_EQ(Messages("error"), std::vector<std::string>{"[CantOpen|/nowhere/missing.svs]\r\nFailed to open a file "
                                                        "('/nowhere/missing.svs' does not exist)"});
  EXPECT_EQ(view->GetOpening().GetQueueLength(), 0u);
}

// Every way of opening reaches the URL opener: the command word "open", a
// bare path as the command line gives it (also a second start's hand-over)
// and a file dropped on the strip or on a pane, for each kind the opener
// knows: a dropped link or script is the same link or script typed.
// One way of opening at a time: each pass draws a whole frame on the CPU
// device, and every way with every kind in one test ran for minutes.
// One way of opening (the first parameter) and one kind of thing opened
// (the second) a test.
class PlacingWays : public Placing, public ::testing::WithParamInterface<std::tuple<int, int>> {};

TEST_P(PlacingWays, EveryOpenOfEveryKindGoesThroughTheUrlOpener)
{
  const fs::path folder = resources / "kinds";
  fs::create_directories(folder / "a folder");
  const std::string slide = (folder / "slide one.tif").string();
  const std::string other = (folder / "other.tif").string();
  WriteTinySlide(slide);
  WriteTinySlide(other);
  std::ofstream(slide + ".qixa") << "<annotations/>";
  std::ofstream(folder / "s.qixvs") << "-open other.tif\n";
  std::ofstream(folder / "link.qixr") << "[Link]\nServerAddress=http://127.0.0.1:9/\nImageID=7\n";
  struct Kind {
    const char* name;
    std::string text;
    std::string outcome;  // the current pane's slide, or "error: " and the message
    // Links to a server that is not there: the message starts with this
    // (the rest is the transfer library's own words).
    bool prefix = false;
  };
  const std::vector<Kind> kinds = {
      {"built-in image", "mandelBROT", "mandelBROT"},
      {"file", slide, slide},
      {"file URL", "file://" + (folder / "slide%20one.tif").string(), slide},
      {"side-car", slide + ".qixa", slide},
      {"script", (folder / "s.qixvs").string(), other},
      // A folder is no error: the browser lists it, nothing is placed.
      {"folder", (folder / "a folder").string() + "/", ""},
      {"server link file", (folder / "link.qixr").string(),
       "error: [CantOpen|" + (folder / "link.qixr").string() + "]\r\nCould not connect to server (http://127.0.0.1:9 (",
       true},
      {"web link", "https://127.0.0.1:9/slide?id=3",
       "error: [CantOpen|https://127.0.0.1:9/slide?id=3]\r\nCould not connect to server (https://127.0.0.1:9 (", true},
      {"missing file", (folder / "none.tif").string(),
       "error: [CantOpen|" + (folder / "none.tif").string() + "]\r\nFailed to open a file ('" +
           (folder / "none.tif").string() + "' does not exist)"},
  };
  qixvCommandRunner& runner = app->GetServices().commandRunner;
  const auto Loading = [&] {
    for (qixvTab* tab : view->GetTabSet().GetTabs())
      for (std::int32_t pane = 0; pane < tab->GetVisiblePaneCount(); ++pane)
        if (dynamic_cast<qixvLoaderDocument*>(tab->GetDocument(pane)) != nullptr) return true;
    return false;
  };
  const std::vector<std::pair<const char*, std::function<void(const std::string&)>>> ways = {
      {"command word", [&](const std::string& text) { runner.Queue("-open " + QuoteCommandArgument(text)); }},
      {"command line", [&](const std::string& text) { runner.Queue(text); }},
      {"drop on the strip", [&](const std::string& text) { view->OnFilesDropped({text}, {100, 5}); }},
      // The new tab's pane is laid out by a frame first.
      {"drop on a pane",
       [&](const std::string& text) {
         view->Render();
         ASSERT_FALSE(view->GetTabSet().GetCurrentTab()->GetPaneRects().empty());
         view->OnFilesDropped({text}, {kPlacingWidth / 2, kPlacingHeight / 2});
       }},
  };
  {
    const auto& [way, open] = ways.at(static_cast<std::size_t>(std::get<0>(GetParam())));
    {
      const Kind& kind = kinds.at(static_cast<std::size_t>(std::get<1>(GetParam())));
      SCOPED_TRACE(std::string(way) + ", " + kind.name);
      const std::size_t messages = view->GetMessages().size();
      view->NewTab(nullptr);
      open(kind.text);
      // The first slide placed for the opening, else the first error; then
      // passes until the runner and the loaders are done (the slides here
      // are no images: their loaders fail).
      std::string outcome;
      for (int pass = 0; pass < 20000; ++pass) {
        if (!runner.IsEmpty()) runner.Step(*view->GetCommandTarget());
        view->Render();
        if (outcome.empty()) outcome = Source(view->GetTabSet().GetCurrentTab(), view->GetTabSet().GetCurrentTab()->GetActivePane());
        if (outcome == "-") outcome.clear();
        for (std::size_t i = messages; i < view->GetMessages().size() && outcome.empty(); ++i)
          if (view->GetMessages()[i].kind == "error") outcome = "error: " + view->GetMessages()[i].text;
        if (pass > 2 && runner.IsEmpty() && !Loading()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      EXPECT_TRUE(runner.IsEmpty());
      if (kind.prefix)
        EXPECT_EQ(outcome.substr(0, kind.outcome.size()), kind.outcome);
      else
        EXPECT_EQ(outcome, kind.outcome);
    }
  }
}

std::string WayName(const ::testing::TestParamInfo<std::tuple<int, int>>& info)
{
  static const char* const ways[] = {"CommandWord", "CommandLine", "DropOnTheStrip", "DropOnAPane"};
  static const char* const kinds[] = {"BuiltInImage", "File",     "FileUrl", "SideCar",    "Script",
                                      "Folder",       "LinkFile", "WebLink", "MissingFile"};
  return std::string(ways[std::get<0>(info.param)]) + "_" + kinds[std::get<1>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Ways, PlacingWays, ::testing::Combine(::testing::Values(0, 1, 2, 3), ::testing::Range(0, 9)),
                         WayName);

// Hears every opening the view's opening service is asked for (a served
// slide's parent is asked for on its loader's thread).
class OpeningRecorder final : public qixvOpeningObserver {
 public:
  void OnOpen(const qixvOpenRequest& request) override
  {
    const std::lock_guard<std::mutex> lock(m_lock);
    m_heard.push_back(request);
  }
  std::vector<qixvOpenRequest> Heard()
  {
    const std::lock_guard<std::mutex> lock(m_lock);
    return m_heard;
  }

 private:
  std::mutex m_lock;
  std::vector<qixvOpenRequest> m_heard;
};

// Every way a slide can come to the view, one row each, started where the
// user starts it, reaches the one opening service, told which way it came.
// A row names the ways the service hears in that order (a served address
// handed over is heard first as the hand-over, then as the slides, the
// conference or the parent object it leads to); the last one's text is
// checked.
TEST_F(PlacingWays, EveryWayOfOpeningReachesTheOneOpeningService)
{
  const std::vector<qixString> files = Files(2);
  // Objects 1 and 2 are slides, c-1 a conference, any other id a slide.
  servetest::ServeDouble links(qixtest::TempDir("placing-ways-link"), "objecttype=1:slide/2:slide,conference=c-1");
  qixServeConnectionManager* connections = view->GetOpening().GetServeConnections();
  ASSERT_NE(connections, nullptr);
  qixvBrowser* browser = view->GetWindowSet().GetBrowser();
  ASSERT_NE(browser, nullptr);
  if (browser->GetDocument() == nullptr) browser->Load(view->GetContext());
  auto* goToUrl = dynamic_cast<qixvGoToUrl*>(view->GetWindowSet().Find("gotourl"));
  ASSERT_NE(goToUrl, nullptr);
  qixvCommandRunner& runner = app->GetServices().commandRunner;
  const auto tab = [&] { return view->GetTabSet().GetCurrentTab(); };
  const auto paneMiddle = [&](std::int32_t pane) {
    const qixvPaneRect& r = tab()->GetPaneRects().at(static_cast<std::size_t>(pane));
    return qixPoint{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  };
  const std::string page = links.Url("/slides/serve/view?objectid=c9");

  using W = qixvOpenWay;
  struct Way {
    const char* name;
    std::vector<W> heard;  // the ways the service hears, in order
    qixString text;        // the last one's first text (a conference: its id)
    std::function<void()> open;
  };
  const std::vector<Way> ways = {
      // First, before anyone has signed in to the server: the browser's
      // first look at it asks for a sign-in, which the user leaves; after a
      // folder, the browser cannot list the server's page and hands it to
      // the viewer, which waits for the sign-in. Then the user signs in (the
      // links below use that connection).
      {"browser page that needs a sign-in", {W::BrowserPage}, page,
       [&] {
         const auto settle = [&] {
           const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
           do view->Render();
           while (browser->IsLoading() && std::chrono::steady_clock::now() < until);
         };
         browser->BrowseUrl(qixUrl(page), 1000);
         settle();
         browser->BrowseTo(resources.string(), true);
         settle();
         browser->BrowseUrl(qixUrl(page), 1001);
         settle();
         std::shared_ptr<qixServeConnection> connection = connections->GetConnection(qixUrl(page));
         ASSERT_NE(connection, nullptr);
         qixServeSignInResult result;
         connection->SignIn(result, "alice", "secret", -1, false);
         ASSERT_EQ(result.result, qixServeSignInResult::SignedIn);
       }},
      {"command word", {W::CommandWord}, files[0], [&] { runner.Queue("-open " + QuoteCommandArgument(files[0])); }},
      {"command line", {W::CommandLine}, files[0], [&] { app->QueueCommandLine(files[0]); }},
      {"hand-over", {W::HandOver}, files[0], [&] { app->OnHandOver(files[0]); }},
      {"one file dropped on the strip", {W::Drop}, files[0], [&] { view->OnFilesDropped({files[0]}, {100, 5}); }},
      {"one file dropped on a pane", {W::Drop}, files[1], [&] { view->OnFilesDropped({files[1]}, paneMiddle(0)); }},
      {"several files dropped", {W::DropSeveral}, files[0],
       [&] {
         view->OnFilesDropped(files, {100, 5});
         view->OnMenuItem(qixvViewMenu::MultiOpen, "splitscreen");
       }},
      {"browser open", {W::Browser}, files[1], [&] { browser->OpenEntry("file:" + files[1]); }},
      {"browser case open", {W::BrowserCase}, files[0] + "|" + files[1], [&] { browser->OpenPaths(files); }},
      {"browser entry dropped on a pane", {W::Browser}, files[0],
       [&] { view->GetTabSet().GetHost().DropOnPane(Element(("file:" + files[0]).c_str()), 10, 10, 0); }},
      {"browser entry dropped on a drop zone", {W::Browser}, files[1],
       [&] {
         const qixvDropRule& rule = tab()->GetDropRules().at(tab()->GetLayout());
         std::size_t zone = 0;
         while (zone < 9 && rule.layout[zone] == 0) ++zone;
         ASSERT_LT(zone, 9u) << "a zone that takes a drop";
         tab()->DropOnDropZone(tab()->GetDropZones()[zone], Element(("file:" + files[1]).c_str()));
       }},
      {"go-to-URL", {W::GoToUrl}, files[1],
       [&] {
         goToUrl->Show(files[1]);
         Rocket::Core::Element* ok = goToUrl->GetDocument()->GetElementById("ok");
         ASSERT_NE(ok, nullptr);
         ok->Click();
       }},
      {"server link handed over", {W::HandOver, W::ServerLink}, links.Url("/slides/serve/view?layout=21&objectid=1"),
       [&] { app->OnHandOver(links.Url("/slides/serve/view?objectid=1,2&layout=21")); }},
      {"conference link handed over", {W::HandOver, W::ConferenceLink}, "c-1",
       [&] { app->OnHandOver(links.Url("/slides/serve/view?objectid=c-1")); }},
      // One slide of a link goes to its pane as it is; the object it
      // belongs to is asked for by its loader.
      {"served slide's parent", {W::HandOver, W::ServedParent},
       links.Url("/slides/serve/view?objectid=7"),
       [&] { app->OnHandOver(links.Url("/slides/serve/view?objectid=1&contextid=7")); }},
  };
  ASSERT_GE(ways.size(), 13u);
  // The first heard request of each way of the row, in order; false until
  // all are heard.
  const auto Find = [](const std::vector<qixvOpenRequest>& heard, const std::vector<W>& expected,
                       const qixvOpenRequest*& last) {
    std::size_t next = 0;
    for (const qixvOpenRequest& request : heard)
      if (next < expected.size() && request.way == expected[next]) {
        last = &request;
        ++next;
      }
    return next == expected.size();
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    OpeningRecorder recorder;
    view->GetOpening().AddObserver(&recorder);
    way.open();
    const qixvOpenRequest* last = nullptr;
    std::vector<qixvOpenRequest> heard;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      heard = recorder.Heard();
      if (Find(heard, way.heard, last)) break;
      if (!runner.IsEmpty()) runner.Step(*view->GetCommandTarget());
      view->Render();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    view->GetOpening().RemoveObserver(&recorder);
    ASSERT_FALSE(heard.empty()) << "the opening service heard nothing";
    EXPECT_EQ(static_cast<int>(heard.front().way), static_cast<int>(way.heard.front()))
        << "the way the user started is heard first";
    ASSERT_TRUE(Find(heard, way.heard, last)) << [&] {
      std::string out = "heard:";
      for (const qixvOpenRequest& request : heard)
        out += FormatString(" %d '%s'", static_cast<int>(request.way),
                            request.texts.empty() ? "" : request.texts.front().c_str());
      return out;
    }();
    const qixString given = last->way == W::ConferenceLink ? last->conferenceId
                            : last->texts.empty()          ? qixString()
                                                           : last->texts.front();
    EXPECT_EQ(given, way.text);
    // The runner's wait for its slide ends before the next way.
    while (!runner.IsEmpty() && std::chrono::steady_clock::now() < deadline) {
      runner.Step(*view->GetCommandTarget());
      view->Render();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    view->Render();
  }
  // The slides' loaders and the conference reach the doubles: the view
  // goes before them.
  view.reset();
}

TEST_F(Placing, AScriptFileGoesToTheCommandRunner)
{
  const fs::path script = resources / "run.qixvs";
  std::ofstream(script) << "-wait 1\n";
  view->GetOpening().Open({qixvOpenWay::Drop, {script.string()}, 0});
  view->Render();
  EXPECT_FALSE(app->GetServices().commandRunner.IsEmpty());
}

}  // namespace

namespace {

// The tab overview of the view draws each image pane through the slide's
// tile overview, not the plain placeholder.
TEST_F(Placing, TheTabOverviewDrawsEachSlideAsItsMiniature)
{
  // The completion cells outlive the view.
  static std::int32_t first = 0, second = 0;
  first = second = 0;
  view->GetOpening().Open({qixvOpenWay::CommandWord, {"Mandelbrot"}, 0, false, 0, &first});
  for (int i = 0; i < 300 && first == 0; ++i) view->Render();
  view->GetOpening().Open({qixvOpenWay::Browser, {"Mandelbrot"}, -1, false, 0, &second});
  for (int i = 0; i < 300 && second == 0; ++i) view->Render();
  ASSERT_NE(first, 0);
  ASSERT_NE(second, 0);
  ASSERT_EQ(view->GetTabSet().GetTabs().size(), 2u);

  view->GetTabSet().ShowTabOverview();
  ASSERT_TRUE(view->GetTabSet().GetTabOverview()->IsVisible());
  for (int i = 0; i < 40; ++i) view->Render();
  const std::unique_ptr<qixRawBufferImage> drawn = device.ReadBack({});

  view->GetTabSet().GetTabOverview()->SetMiniatureDrawer({});
  view->Render();
  const std::unique_ptr<qixRawBufferImage> plain = device.ReadBack({});
  int differing = 0;
  for (int y = 0; y < kPlacingHeight; ++y)
    differing += std::memcmp(drawn->GetPixelAddress({0, y}, false), plain->GetPixelAddress({0, y}, false),
                             static_cast<std::size_t>(kPlacingWidth) * 3) != 0;
  EXPECT_GT(differing, 10) << "the miniatures show the slides";
}

// A conference joins in the current tab when that is one empty pane, else
// in a new tab; a conference already shown is made current again without
// asking the server.
TEST_F(Placing, AConferenceJoinsInAnEmptyTabAndIsFoundAgainByItsId)
{
  servetest::ServeDouble server(qixtest::TempDir("placing-conference"), "conference=c-1/c-2");
  servetest::TestListener listener;
  qixServeCoreConnection core(&listener, qixUrl(server.Url("/slides/connect/view")), servetest::TestSettings());
  qixServeStandardConnection& connection = core.GetConferenceConnection();
  auto conferenceOf = [](qixvTab* tab) { return qixvConferenceDocument::From(tab->GetActiveDocument()); };
  const auto join = [&](const char* conferenceId, const char* objectId) {
    qixvOpenRequest request{qixvOpenWay::ConferenceLink};
    request.connection = &connection;
    request.conferenceId = conferenceId;
    request.objectId = objectId;
    view->GetOpening().Open(request);
  };

  qixvTab* first = view->GetTabSet().GetCurrentTab();
  join("c-1", "o-1");
  ASSERT_EQ(view->GetTabSet().GetTabs().size(), 1u);
  qixvConferenceDocument* conference = conferenceOf(first);
  ASSERT_NE(conference, nullptr);
  EXPECT_EQ(conference->GetConferenceId(), "c-1");

  join("c-2", "");
  ASSERT_EQ(view->GetTabSet().GetTabs().size(), 2u);
  qixvTab* second = view->GetTabSet().GetCurrentTab();
  EXPECT_NE(second, first);
  ASSERT_NE(conferenceOf(second), nullptr);
  EXPECT_EQ(conferenceOf(second)->GetConferenceId(), "c-2");

  join("c-1", "o-5");
  EXPECT_EQ(view->GetTabSet().GetCurrentTab(), first);
  EXPECT_EQ(conference->GetImageObjectId(), "o-5");
  EXPECT_EQ(view->GetTabSet().GetTabs().size(), 2u);
  EXPECT_EQ(server.Count("validateconferenceuser"), 2u);

  // Refused: the conference tab stays as it was; the user is left in a new,
  // empty tab.
  EXPECT_EQ(servetest::CatchQix([&] { join("c-3", "o-1"); }).code, 2055);
  EXPECT_EQ(conferenceOf(first), conference);
  ASSERT_EQ(view->GetTabSet().GetTabs().size(), 3u);
  EXPECT_TRUE(view->GetTabSet().GetCurrentTab()->GetActiveDocument()->IsEmpty());
  // The conferences' clients poll through the connection: the view goes
  // before it (in the program the connection manager outlives the views).
  view.reset();
}

// A link's "layout" lays its slides out in that layout: in the current tab
// while its active pane is empty, else in a new tab.
TEST_F(Placing, ALinksLayoutPlacesItsSlidesInTheEmptyTabElseInANewOne)
{
  servetest::ServeDouble server(qixtest::TempDir("placing-layout-link"), "objecttype=1:slide/2:slide/3:slide");
  qixServeConnectionManager* connections = view->GetOpening().GetServeConnections();
  ASSERT_NE(connections, nullptr);
  ASSERT_FALSE(connections->GetSignedInConnection(qixUrl(server.Url("/slides/serve/view")), "alice", "secret", 0, false)
                   ->IsSignInNeeded());
  const std::string link = server.Url("/slides/serve/view?objectid=1,2,3&layout=31");
  // The flags outlive the view (its loaders write them).
  static std::int32_t done[2];
  qixvTab* first = view->GetTabSet().GetCurrentTab();
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    done[i] = 0;
    view->GetOpening().Open({qixvOpenWay::CommandLine, {link}, 0, false, 0, &done[i]});
    view->GetOpening().ProcessQueue();
    ASSERT_EQ(view->GetTabSet().GetTabs().size(), static_cast<std::size_t>(i + 1));
    qixvTab* tab = view->GetTabSet().GetCurrentTab();
    EXPECT_EQ(tab == first, i == 0);
    EXPECT_EQ(tab->GetLayout(), 31);
    for (std::int32_t pane = 0; pane < 3; ++pane)
      EXPECT_EQ(qixUrl(Source(tab, pane)).GetQueryParameters()["objectid"].GetString(false),
                std::to_string(pane + 1));
  }
  EXPECT_TRUE(Messages("error").empty());
  // The slides' loaders reach the double: the view goes before it.
  view.reset();
}

}  // namespace

namespace {

// Three slides ticked in the browser, in the order s2, s0, s1, and the
// counter clone dropped on the zone that splits the tab: they open as one
// case, joined with "|" in ticking order, in that zone's pane.
TEST_F(Placing, TickedBrowserSlidesDroppedOnAZoneOpenAsOneCaseInItsPane)
{
  // The browser lists the types of its setting (".svs" among them).
  const fs::path folder = resources / "ticked";
  fs::create_directories(folder);
  std::vector<qixString> files;
  for (int i = 0; i < 3; ++i) {
    const fs::path file = folder / FormatString("t%d.svs", i);
    WriteTinySlide(file);
    files.push_back(file.string());
  }
  qixvBrowser* browser = view->GetWindowSet().GetBrowser();
  ASSERT_NE(browser, nullptr);
  if (browser->GetDocument() == nullptr) browser->Load(view->GetContext());
  browser->Show(qixvGuiDocument::kShow, false, false);
  browser->BrowseTo(folder.string(), true);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while ((browser->IsLoading() || browser->GetCheckBoxes().size() < 3) && std::chrono::steady_clock::now() < deadline) {
    view->Render();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  std::map<std::string, Rocket::Core::Element*> boxes;
  for (Rocket::Core::Element* box : browser->GetCheckBoxes()) {
    bool folder = false;
    boxes[browser->GetEntryPath(box, folder)] = box;
  }
  for (int i : {2, 0, 1}) {
    ASSERT_EQ(boxes.count(files[static_cast<std::size_t>(i)]), 1u) << files[static_cast<std::size_t>(i)];
    browser->SetEntryChecked(boxes[files[static_cast<std::size_t>(i)]], true, false);
  }
  ASSERT_EQ(view->GetTabSet().GetHost().GetTickedPaths(), (std::vector<qixString>{files[2], files[0], files[1]}));

  qixvTab* tab = view->GetTabSet().GetCurrentTab();
  const qixvDropRule& rule = tab->GetDropRules().at(tab->GetLayout());
  std::int32_t zone = -1;
  for (std::size_t z = 0; z < 9 && zone < 0; ++z)
    if (rule.layout[z] == 21 && rule.pane[z] == 1) zone = static_cast<std::int32_t>(z);
  ASSERT_GE(zone, 0) << "a zone that opens the right-hand pane";
  tab->DropOnDropZone(tab->GetDropZones()[static_cast<std::size_t>(zone)], Element("multipledrag"));
  EXPECT_EQ(tab->GetLayout(), 21);
  EXPECT_EQ(Source(tab, 1), files[2] + "|" + files[0] + "|" + files[1]);
}

}  // namespace
