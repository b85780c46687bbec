/*
 * Checks the tab overview, a grid of one section per tab from which the user picks a tab. The
 * grid's shape is tested as plain arithmetic; the rest runs the overview on a real UI context,
 * with tabs from StripFixture and an owner that records what is asked of it. A test opens the
 * overview with tabs, feeds it keys, clicks or a new window size, then reads back sections, styles
 * and the owner's calls. Positions and sizes are read after a context update, since that lays the
 * elements out.
 */
#include "rocket/Core/Input.h"
#include "tests/viewer/gui/TabStripTestSupport.h"
#include "viewer/gui/qixvTabOverview.h"

#include <gtest/gtest.h>

namespace {

using Rocket::Core::Input::KI_LEFT;
using Rocket::Core::Input::KI_RETURN;
using Rocket::Core::Input::KI_RIGHT;
using Rocket::Core::Input::KI_TAB;
using Rocket::Core::Input::KM_SHIFT;

// One window size and the grid expected for it; the name becomes the suffix of the test's name.
struct GridCase {
  const char* name;
  std::int32_t width;
  std::int32_t height;
  std::int32_t columns;
  std::int32_t rows;
};

class TabOverviewGrid : public ::testing::TestWithParam<GridCase> {};

TEST_P(TabOverviewGrid, FollowsTheAreasShape)
{
  const GridCase& c = GetParam();
  const qixvTabOverview::Grid grid = qixvTabOverview::ChooseGrid(c.width, c.height);
  EXPECT_EQ(grid.columns, c.columns);
  EXPECT_EQ(grid.rows, c.rows);
}

// The limits still belong to the 4 x 4 grid: 1250 / 1000 = 1.25 and 750 / 1000 = 0.75 keep it,
// while 1.3 gives 5 x 3 and 0.6 gives 3 x 5. A height of 0 has no ratio and must also end in 4 x
// 4.
INSTANTIATE_TEST_SUITE_P(Cases, TabOverviewGrid,
                         ::testing::Values(GridCase{"wide", 1300, 1000, 5, 3}, GridCase{"portrait", 600, 1000, 3, 5},
                                           GridCase{"square", 1000, 1000, 4, 4},
                                           GridCase{"wide_limit", 1250, 1000, 4, 4},
                                           GridCase{"tall_limit", 750, 1000, 4, 4},
                                           GridCase{"no_height", 100, 0, 4, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

class TabOverviewTest : public tabstriptest::StripFixture {
 protected:
  // StripFixture calls this at the start of its teardown, so the overview goes while the tabs and
  // the context it was shown with still exist.
  void ReleaseStrip() override { overview.reset(); }

  // A square window (4 x 4) with n tabs; the last one current.
  void Open(int n, int width = 800, int height = 850)
  {
    StartContext(width, height);
    for (int i = 0; i < n; ++i) NewTab();
    // NewTab makes only the first tab current, so the last is set here. It needs n to be at least
    // 1, as back() on an empty list is undefined.
    owner.current = tabs.back().get();
    overview = std::make_unique<qixvTabOverview>();
    Show();
  }
  void Show()
  {
    // Takes the owner's tabs and current tab as they are now; a test that adds a tab calls Show
    // again to have it in the grid.
    overview->Show(context, owner.tabs, owner.current, owner);
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_NE(overview->GetDocument(), nullptr);
  }
  qixvTab* Tab(int i) const { return tabs.at(static_cast<std::size_t>(i)).get(); }
  // Finds the chosen section by comparing elements and gives its index in the fixture's tabs, or
  // -1 if no tab's section is the active one.
  int Active() const
  {
    for (std::size_t i = 0; i < tabs.size(); ++i)
      if (overview->GetSection(tabs[i].get()) == overview->GetActiveSection()) return static_cast<int>(i);
    return -1;
  }
  void Key(int key, int modifiers = 0) const
  {
    // Keys enter at the context, as typed ones do, so their way to the overview is tested too.
    context->ProcessKeyDown(static_cast<Rocket::Core::Input::KeyIdentifier>(key), modifiers);
  }
  static Rocket::Core::Element* Caption(Rocket::Core::Element* section)
  {
    Rocket::Core::ElementList found;
    section->GetElementsByClassName(found, "textContainer");
    return found.empty() ? nullptr : found.front();
  }

  std::unique_ptr<qixvTabOverview> overview;
};

TEST_F(TabOverviewTest, ScrollsOnlyWithMoreTabsThanCells)
{
  // 16 tabs fill the 4 x 4 cells exactly, the last count without a forced scroll bar; the 17th
  // tips it over.
  Open(16);
  EXPECT_EQ(overview->GetGrid().columns, 4);
  EXPECT_EQ(overview->GetGrid().rows, 4);
  EXPECT_EQ(Property(overview->GetOverviewElement(), "overflow-y"), "auto");
  NewTab();
  Show();
  EXPECT_EQ(Property(overview->GetOverviewElement(), "overflow-y"), "scroll");
  Rocket::Core::Element* footer = overview->GetOverviewElement()->GetLastChild();
  EXPECT_EQ(footer->GetId(), "tabOverviewFooter");
  EXPECT_TRUE(footer->IsClassSet("clear"));
}

// With more tabs than cells the overview shows a scroll bar, and the bar
// takes no column away: each row still holds the grid's columns.
TEST_F(TabOverviewTest, MoreTabsThanCellsShowAScrollBarBesideFullRows)
{
  // 1280 / 800 = 1.6 gives 5 x 3, so 20 tabs need a fourth row below the 15 visible cells.
  Open(20, 1280, 800);
  ASSERT_EQ(overview->GetGrid().columns, 5);
  context->Update();
  Rocket::Core::Element* area = overview->GetOverviewElement();
  EXPECT_GT(area->GetScrollHeight(), area->GetClientHeight() + 1.0f) << "the sections go on below";
  EXPECT_GE(area->GetClientWidth() - area->GetBox().GetSize(Rocket::Core::Box::CONTENT).x, 6.0f)
      << "a scroll bar of some width stands at the right";
  const auto y = [&](int i) { return overview->GetSection(Tab(i))->GetAbsoluteOffset(Rocket::Core::Box::BORDER).y; };
  EXPECT_EQ(y(4), y(0)) << "five sections in the first row";
  EXPECT_GT(y(5), y(0));
  EXPECT_EQ(y(9), y(5));
  const float bottom = area->GetAbsoluteOffset(Rocket::Core::Box::PADDING).y + area->GetClientHeight();
  // Tab 19 is current and sits in that fourth row, so it is in view only if the overview scrolled
  // to it. The half pixel allows for rounding.
  Rocket::Core::Element* current = overview->GetSection(Tab(19));
  EXPECT_LE(current->GetAbsoluteOffset(Rocket::Core::Box::BORDER).y + current->GetOffsetHeight(), bottom + 0.5f)
      << "the current tab's section is scrolled into view";
}

// Whatever the width, with or without a scroll bar, the first row holds
// the grid's columns: no section wraps for a pixel too many.
TEST_F(TabOverviewTest, EachRowHoldsAllColumnsWhateverTheWidth)
{
  Open(20, 1280, 800);
  // 10 tabs fit into the 15 cells and 20 do not, which covers both the layout without and with a
  // scroll bar.
  for (const std::size_t count : {10u, 20u}) {
    const std::vector<qixvTab*> shown(owner.tabs.begin(), owner.tabs.begin() + static_cast<std::ptrdiff_t>(count));
    overview->Show(context, shown, shown.front(), owner);
    // Ten widths in a row meet each remainder of a division by five twice, so rounding up a
    // section's width would show as a wrap.
    for (int width = 1280; width < 1290; ++width) {
      context->SetDimensions({width, 800});
      context->Update();
      const auto y = [&](int i) {
        return overview->GetSection(Tab(i))->GetAbsoluteOffset(Rocket::Core::Box::BORDER).y;
      };
      EXPECT_EQ(y(4), y(0)) << width << " pixels, " << count << " tabs";
    }
  }
}

// A resize while the overview is open lays it out again for the new size:
// grid, section sizes, scrolling and the current section in view.
TEST_F(TabOverviewTest, FollowsAResizeOfTheWindow)
{
  Open(16, 800, 850);
  ASSERT_EQ(overview->GetGrid().columns, 4);
  EXPECT_EQ(Property(overview->GetOverviewElement(), "overflow-y"), "auto");
  Key(KI_TAB);  // the choice moves to the first section and stays there
  ASSERT_EQ(Active(), 0);

  context->SetDimensions({1280, 800});
  context->Update();
  // Show is not called again: the new size and the update alone must bring the new grid. Its 15
  // cells are one too few for 16 tabs, hence the scrolling.
  EXPECT_EQ(overview->GetGrid().columns, 5);
  EXPECT_EQ(overview->GetGrid().rows, 3);
  EXPECT_EQ(Property(overview->GetOverviewElement(), "overflow-y"), "scroll");
  Rocket::Core::Element* first = overview->GetSection(Tab(0));
  // A fifth of the width less the margins, and less a share of the bar.
  EXPECT_NEAR(first->GetOffsetWidth(), static_cast<float>(1280 / 5 - 20), 4.0f);
  // Tab 4 began the second row with four columns and ends the first with five, so its margin has
  // to be set anew.
  EXPECT_EQ(Property(overview->GetSection(Tab(4)), "margin-top"), "4%") << "the first row now";
  EXPECT_NE(Property(overview->GetSection(Tab(5)), "margin-top"), "4%") << "the second row now";
  EXPECT_EQ(overview->GetSection(Tab(4))->GetAbsoluteOffset(Rocket::Core::Box::BORDER).y,
            first->GetAbsoluteOffset(Rocket::Core::Box::BORDER).y);
  EXPECT_EQ(Active(), 0);

  context->SetDimensions({600, 1000});
  context->Update();
  EXPECT_EQ(overview->GetGrid().columns, 3);
  EXPECT_EQ(overview->GetGrid().rows, 5);

  // Back at 4 x 4 the 16 tabs fit again, so the forced scroll bar must go as well.
  context->SetDimensions({900, 900});
  context->Update();
  EXPECT_EQ(overview->GetGrid().columns, 4);
  EXPECT_EQ(Property(overview->GetOverviewElement(), "overflow-y"), "auto");
  EXPECT_TRUE(overview->IsVisible());
  EXPECT_TRUE(owner.calls.empty());
}

TEST_F(TabOverviewTest, KeysMoveTheChoiceAroundAndReturnSwitches)
{
  Open(3);
  EXPECT_EQ(Active(), 2);
  Key(KI_TAB);
  EXPECT_EQ(Active(), 0) << "Tab wraps from the last section to the first";
  Key(KI_TAB, KM_SHIFT);
  EXPECT_EQ(Active(), 2) << "Shift+Tab from the first goes to the last";
  Key(KI_RIGHT);
  EXPECT_EQ(Active(), 0);
  Key(KI_LEFT);
  EXPECT_EQ(Active(), 2);
  Key(KI_LEFT);
  EXPECT_EQ(Active(), 1);
  // Moving the choice tells the owner nothing; only Return does.
  EXPECT_TRUE(owner.calls.empty());
  Key(KI_RETURN);
  EXPECT_EQ(owner.calls, (std::vector<std::string>{"switch"}));
  EXPECT_EQ(owner.current, Tab(1));
  EXPECT_FALSE(overview->IsVisible());
}

TEST_F(TabOverviewTest, CaptionsNameTheCurrentPanesSlideOnly)
{
  // Not done through Open, because the panes need their documents before the overview is shown.
  StartContext(800, 850);
  qixvTab* empty = NewTab();
  qixvTab* loading = NewTab();
  panetest::TestDocument* loader = Put(loading, 0, "loading");
  loader->isImage = false;
  qixvTab* slide = NewTab();
  const qixString path = "/very/long/folder/names/that/go/on/and/on/case <7> & co.svs";
  Put(slide, 0, "slide", path);
  overview = std::make_unique<qixvTabOverview>();
  Show();

  for (qixvTab* tab : {empty, loading}) {
    Rocket::Core::Element* caption = Caption(overview->GetSection(tab));
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(Shown(caption), "");
    // The default "?" tells a missing attribute from one that is set but empty.
    EXPECT_EQ(caption->GetAttribute("path", "?"), "");
  }
  Rocket::Core::Element* caption = Caption(overview->GetSection(slide));
  EXPECT_EQ(caption->GetAttribute("path", ""), path);
  const std::string shown = Shown(caption);
  // rfind from position 0 tests for a prefix: the path is cut at its front, so the file name at
  // the end stays whole.
  EXPECT_EQ(shown.rfind("...", 0), 0u) << shown;
  EXPECT_NE(shown.find("case <7> & co.svs"), std::string::npos) << shown;
}

TEST_F(TabOverviewTest, ClicksOnSectionsSwitchOnTheFreeAreaCloseAndElsewhereDoNothing)
{
  Open(2);
  Rocket::Core::Element* first = overview->GetSection(Tab(0));
  // The click bubbles from the caption to its section, and below from the footer to the area, yet
  // neither may act: what counts is the element clicked.
  Caption(first)->DispatchEvent("click", Rocket::Core::Dictionary(), true);
  overview->GetOverviewElement()->GetLastChild()->DispatchEvent("click", Rocket::Core::Dictionary(), true);
  EXPECT_TRUE(overview->IsVisible());
  EXPECT_TRUE(owner.calls.empty());

  overview->GetOverviewElement()->DispatchEvent("click", Rocket::Core::Dictionary(), true);
  EXPECT_FALSE(overview->IsVisible());
  EXPECT_TRUE(owner.calls.empty());

  // The click on the free area hid the overview, so it is shown again. Tab 1 is current here,
  // which makes the switch to tab 0 visible.
  Show();
  overview->GetSection(Tab(0))->DispatchEvent("click", Rocket::Core::Dictionary(), true);
  EXPECT_FALSE(overview->IsVisible());
  EXPECT_EQ(owner.current, Tab(0));
}

TEST_F(TabOverviewTest, ATabClosedWhileOpenLeavesNoSectionBehind)
{
  Open(3);
  std::vector<qixvRect> drawn;
  // Stands in for the drawing of a miniature and records the viewport set for it.
  overview->SetMiniatureDrawer([&](qixvDocument&, qixvRenderDevice& d) { drawn.push_back(d.GetViewport()); });
  Put(Tab(0), 0, "a", "/a.svs");
  // The overview forgets the tabs before resize destroys them. Each time the current choice goes,
  // it must pass on, at last to tab 0.
  overview->ForgetTab(Tab(2));  // the current one
  overview->ForgetTab(Tab(1));
  tabs.resize(1);
  owner.tabs.resize(1);
  EXPECT_EQ(overview->GetSection(Tab(0)), overview->GetActiveSection());
  context->Update();
  overview->DrawPreviews(*device);
  EXPECT_EQ(drawn.size(), 1u);
  // With one section left, Tab wraps round to that same section.
  Key(KI_TAB);
  EXPECT_EQ(Active(), 0);
  Key(KI_RETURN);
  EXPECT_EQ(owner.current, Tab(0));
}

TEST_F(TabOverviewTest, MiniaturesGetEachImagePanesViewportAndTheLayerFadesIn)
{
  StartContext(800, 850);
  qixvTab* tab = NewTab();
  tab->SetLayout(21);
  Put(tab, 0, "left", "/a.svs");
  Put(tab, 1, "right", "/b.svs");
  overview = std::make_unique<qixvTabOverview>();
  std::vector<qixvRect> drawn;
  overview->SetMiniatureDrawer([&](qixvDocument&, qixvRenderDevice& d) { drawn.push_back(d.GetViewport()); });
  Show();
  context->Update();
  // A known viewport, to see that DrawPreviews puts it back after setting one for each miniature.
  device->SetViewport({0, 0, 800, 850});
  for (int frame = 0; frame < 10; ++frame) overview->DrawPreviews(*device);
  EXPECT_EQ(device->GetViewport(), (qixvRect{0, 0, 800, 850}));
  EXPECT_EQ(overview->GetLayerAlpha(), 225);
  EXPECT_EQ(Property(overview->GetOverviewElement(), "background-color").empty(), false);
  // Ten frames with two image panes each make 20 calls; the first two entries are the left and
  // right pane of the first frame.
  ASSERT_EQ(drawn.size(), 20u);
  const qixvRect left = drawn[0], right = drawn[1];
  EXPECT_EQ(left.top, right.top);
  EXPECT_EQ(left.right, right.left);
  EXPECT_GT(left.Width(), 0);
  const Rocket::Core::Vector2f at = overview->GetSection(tab)->GetAbsoluteOffset(Rocket::Core::Box::BORDER);
  // The miniature starts one pixel inside the section's border edge.
  EXPECT_EQ(left.left, static_cast<std::int32_t>(at.x + 1));
}

}  // namespace
