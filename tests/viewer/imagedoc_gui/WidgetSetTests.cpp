// The widget column of an image document, frame by frame: widgets slide in
// and out over eight frames, stack with heights shrinking by eighths, follow
// setting 53 and their own settings; their menus hide them.
#include "tests/viewer/imagedoc_gui/WidgetTestSupport.h"
#include "viewer/gui/qixvFocusWidget.h"
#include "viewer/gui/qixvGridWidget.h"
#include "viewer/gui/qixvRegulation.h"

namespace {

using namespace widgettest;

// Drives a widget set through its Update, one call a frame, and compares slide steps, placed
// positions and style properties with values worked out by hand. Settings are the shared state: a
// test changes one, runs frames and sees the column follow, while menu entries write the same
// settings back. The last two tests let the document build the column through a factory and render
// it itself. A property that is not set reads as an empty string here, so a missing one fails a
// comparison instead of crashing.
std::string Prop(qixvWidget& widget, const char* name)
{
  const Rocket::Core::Property* p = widget.GetRoot()->GetProperty(name);
  return p != nullptr ? p->ToString() : std::string();
}

// The top (dp) the widget set writes, read back from the placed value.
std::int32_t Top(qixvWidget& widget) { return widget.GetPlaced().y; }

TEST_F(WidgetTest, AWidgetSwitchedOnSlidesInOverEightFrames)
{
  qixvWidgetSet& widgets = MakeSet();
  Set(57, qixVariant(false));
  // Update answers for the whole column: it is true here although the view widget is switched off.
  EXPECT_TRUE(Frames(10));
  qixvWidget& view = *widgets.GetWidget(qixvWidgetSet::kView);
  EXPECT_FALSE(view.IsVisible());

  Set(57, qixVariant(true));
  Frames(1);
  EXPECT_TRUE(view.IsVisible());
  // The step counts down from 8 and is 7 after the first frame. The height is 44 / 8 = 5.5, cut to
  // 5, while the offset is still the full 70 dp: 4 - 70 = -66.
  EXPECT_EQ(view.GetSlideStep(), 7);
  EXPECT_EQ(view.GetPlaced().x, -66) << "70 dp right of its place";
  EXPECT_EQ(view.GetSlidHeight(), 5) << "an eighth of 44";
  EXPECT_EQ(Prop(view, "height"), "5dp");
  Frames(6);
  EXPECT_EQ(view.GetSlideStep(), 1);
  Frames(1);
  EXPECT_EQ(view.GetSlideStep(), 0);
  EXPECT_EQ(view.GetPlaced().x, 4);
  EXPECT_EQ(Prop(view, "height"), "44dp");
  EXPECT_EQ(Prop(view, "right"), "4dp");
}

TEST_F(WidgetTest, HidingTheSecondWidgetMovesTheOthersUpByEighths)
{
  qixvWidgetSet& widgets = MakeSet();
  Frames(10);
  qixvWidget& joystick = *widgets.GetWidget(qixvWidgetSet::kJoystick);
  // Lens 34, history 36, focus 35 (the slide has six planes), 5 dp apart.
  EXPECT_EQ(Top(joystick), 4 + 39 + 41 + 40);
  Set(56, qixVariant(false));
  for (int k = 1; k <= 8; ++k) {
    Frames(1);
    // The height is cut to whole dp before the gap of 5 is added. Frame 1 gives 31.5, so 31 + 5 =
    // 36 and a top of 119 instead of 124; frame 7 gives 4 + 5 = 9. In frame 8 the gap goes too,
    // leaving 83.
    const std::int32_t history = k < 8 ? static_cast<std::int32_t>((1 - k * 0.125) * 36) + 5 : 0;
    EXPECT_EQ(Top(joystick), 4 + 39 + history + 40) << "frame " << k;
  }
  EXPECT_FALSE(widgets.GetWidget(qixvWidgetSet::kHistory)->IsVisible());
}

TEST_F(WidgetTest, SettingFiftyThreeOffSlidesEveryWidgetOut)
{
  qixvWidgetSet& widgets = MakeSet();
  EXPECT_TRUE(Frames(10));
  // Each term is a widget's height plus its gap of 5, such as 44 + 5 = 49 for the view widget. The
  // sum of 244 leaves out the 4 dp above the first widget.
  EXPECT_EQ(widgets.GetTotalSize(), (qixSize{70, 39 + 41 + 40 + 75 + 49}));
  Set(53, qixVariant(false));
  for (int k = 1; k <= 8; ++k) {
    // The answer turns false in the first frame, while the widgets are still sliding and visible
    // for seven frames. It must not be read as "nothing is on screen".
    EXPECT_FALSE(Frames(1)) << "frame " << k;
    EXPECT_EQ(widgets.GetWidget(qixvWidgetSet::kLens)->IsVisible(), k < 8) << "frame " << k;
  }
  for (int i = 0; i < qixvWidgetSet::kCount; ++i)
    EXPECT_FALSE(widgets.GetWidget(static_cast<qixvWidgetSet::Index>(i))->IsVisible()) << i;
  EXPECT_EQ(widgets.GetTotalSize(), (qixSize{0, 0}));
}

TEST_F(WidgetTest, TheFocusWidgetNeedsTwoPlanes)
{
  qixvWidgetSet& flat = MakeSet(true);
  EXPECT_FALSE(flat.IsMultiPlane());
  Frames(10);
  EXPECT_FALSE(flat.GetWidget(qixvWidgetSet::kFocus)->IsVisible());
  // The set was built on the current document, and MakeSet replaces that document before it makes
  // a new set. Without this reset the old set would outlive the document it refers to.
  set.reset();

  qixvWidgetSet& stack = MakeSet(false);
  EXPECT_TRUE(stack.IsMultiPlane());
  Frames(10);
  EXPECT_TRUE(stack.GetWidget(qixvWidgetSet::kFocus)->IsVisible());
  Set(55, qixVariant(false));
  Frames(8);
  EXPECT_FALSE(stack.GetWidget(qixvWidgetSet::kFocus)->IsVisible());
}

TEST_F(WidgetTest, MenusHideTheirWidgetOrAllOfThem)
{
  qixvWidgetSet& widgets = MakeSet();
  Set(3, qixVariant(true));
  Frames(10);
  qixvWidget& grid = *widgets.GetWidget(qixvWidgetSet::kGrid);
  ASSERT_TRUE(grid.IsVisible());

  grid.OnMenuItem(&grid.GetMenu(), "hidegrid", 0, nullptr, nullptr);
  EXPECT_FALSE(Get(3)) << "the grid's own entry switches the grid off";
  EXPECT_TRUE(Get(59));
  // The grid is switched on again so that the next entry can be seen to clear 59 and leave 3
  // alone.
  Set(3, qixVariant(true));
  grid.OnMenuItem(&grid.GetMenu(), "hidewidget", 0, nullptr, nullptr);
  EXPECT_FALSE(Get(59));
  EXPECT_TRUE(Get(3));
  grid.OnMenuItem(&grid.GetMenu(), "hideallwidgets", 0, nullptr, nullptr);
  EXPECT_FALSE(Get(53));

  // A menu without entries of its own starts with "hidewidget"; one with
  // them puts "customdivider" between.
  qixvWidget& view = *widgets.GetWidget(qixvWidgetSet::kView);
  view.ShowMenu();
  const std::vector<qixvMenuItem>& items = view.GetMenu().GetItems();
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].id, "hidewidget");
  EXPECT_NE(items[0].markup.find("[HideViewWidget]"), qixString::npos);
  EXPECT_EQ(items[2].id, "hideallwidgets");
  view.GetMenu().Close();
  grid.ShowMenu();
  std::vector<std::string> ids;
  // Dividers get a leading "-", so the unnamed one shows up as a bare "-" in the list.
  for (const qixvMenuItem& item : grid.GetMenu().GetItems()) ids.push_back((item.divider ? "-" : "") + item.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"hidegrid", "-customdivider", "hidewidget", "-", "hideallwidgets"}));
  grid.GetMenu().Close();
}

// The lens widget comes in with an empty menu; its entries (the lens rows
// the slide reaches, then the hide entries) are made when it first opens.
TEST_F(WidgetTest, TheLensMenuIsMadeWhenItFirstOpens)
{
  qixvWidgetSet& widgets = MakeSet();
  Frames(10);
  qixvWidget& lens = *widgets.GetWidget(qixvWidgetSet::kLens);
  ASSERT_TRUE(lens.IsVisible());
  EXPECT_TRUE(lens.GetMenu().GetItems().empty());
  lens.ShowMenu();
  std::vector<std::string> shown;
  for (const qixvMenuItem& item : lens.GetMenu().GetItems())
    if (item.visible && !item.divider) shown.push_back(item.id);
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.front(), "lensoverview");
  EXPECT_EQ(shown.back(), "hideallwidgets");
  lens.GetMenu().Close();
}

TEST_F(WidgetTest, TheDocumentAsksItsWidgetsWhetherThePointerIsOnThem)
{
  auto parts = std::make_shared<qixvImageDocumentParts>();
  parts->makeWidgetSet = [this](qixvImageDocument& owner) -> std::unique_ptr<qixvDocumentWidgetColumn> {
    return std::make_unique<qixvWidgetSet>(owner, &services.settings, nullptr);
  };
  document = std::make_unique<qixvImageDocument>(std::make_unique<qixMandelbrotImage>(2048, 1536), services, &cache,
                                                 *container, device.GetPixelFormat(), parts);
  EXPECT_FALSE(document->IsOverlayActive()) << "no widgets before the first frame";
  // The fixture's own set stays null in this test, so its Frames helper cannot be used; the
  // document updates its column while it renders.
  for (int i = 0; i < 10; ++i) {
    document->Render(device, area);
    context->Update();
  }
  auto* column = static_cast<qixvWidgetSet*>(document->Widgets().GetWidgetColumn());
  ASSERT_NE(column, nullptr);
  Rocket::Core::Element* lens = column->GetWidget(qixvWidgetSet::kLens)->GetRoot();
  Hover(lens);
  EXPECT_TRUE(document->IsOverlayActive());
  // A point far to the left of the column, still inside the pane. No frame is rendered before the
  // next check, so the answer follows the pointer directly.
  context->ProcessMouseMove(100, 300, 0);
  EXPECT_FALSE(document->IsOverlayActive());
}

TEST_F(WidgetTest, TheShownRegulationBannerKeepsThePointerFromTheImageAndClearOfTheWidgets)
{
  auto parts = std::make_shared<qixvImageDocumentParts>();
  parts->makeWidgetSet = [this](qixvImageDocument& owner) -> std::unique_ptr<qixvDocumentWidgetColumn> {
    return std::make_unique<qixvWidgetSet>(owner, &services.settings, nullptr);
  };
  // The document owns the banner, so only a plain pointer is kept. It is null until the factory
  // has run and is valid no longer than the document.
  qixvRegulationMessage* banner = nullptr;
  parts->makeRegulationBanner = [this, &banner](qixvImageDocument&) -> std::unique_ptr<qixvDocumentRegulationBanner> {
    auto made = std::make_unique<qixvRegulationMessage>(services.settings);
    banner = made.get();
    return made;
  };
  Set(99, qixVariant(true));
  document = std::make_unique<qixvImageDocument>(std::make_unique<qixMandelbrotImage>(2048, 1536), services, &cache,
                                                 *container, device.GetPixelFormat(), parts);
  auto frames = [this](int n) {
    for (int i = 0; i < n; ++i) {
      document->Render(device, area);
      context->Update();
    }
  };
  frames(10);
  ASSERT_NE(banner, nullptr) << "built with the first frames";
  Rocket::Core::Element* bannerArea = banner->GetArea();
  ASSERT_EQ(bannerArea->GetParentNode(), area);
  EXPECT_TRUE(banner->IsDisplayed()) << "no code, setting 99 on: the unknown notice";
  // The column is 70 dp wide and stands 4 dp from the edge, so it reaches 74 dp in and 75 keeps
  // the banner clear.
  EXPECT_EQ(bannerArea->GetLocalProperty("right")->ToString(), "75dp") << "widgets at the right edge";

  Hover(banner->GetText());
  EXPECT_TRUE(document->IsOverlayActive());
  // The pointer stays where it is and no frame runs between these checks: the setting alone
  // decides whether the banner counts.
  Set(99, qixVariant(false));
  EXPECT_FALSE(document->IsOverlayActive()) << "a hidden banner takes no pointer";
  Set(99, qixVariant(true));
  EXPECT_TRUE(document->IsOverlayActive());
  context->ProcessMouseMove(100, 100, 0);
  EXPECT_FALSE(document->IsOverlayActive());

  Set(53, qixVariant(false));
  // Eight frames take the column out, so ten are enough for the banner to get the full width back.
  frames(10);
  EXPECT_EQ(bannerArea->GetLocalProperty("right")->ToString(), "0dp") << "the column has slid out";
}

}  // namespace
