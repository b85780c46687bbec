// The tab strip and the tab overview on the OpenGL device under a display:
// two tabs in the strip, the overview darkening the window while open and
// closed again with Return; the frames read back show the strip's colour
// at its place before and after, and, with the main toolbar and a slide in
// each tab, the toolbar at the left edge and the two tabs' miniatures in
// the open overview. Skips without a display with OpenGL 3.3.
// Set QIXV_GUI_PNG_DIR to a folder to get the frames as PNG files.
#include "foundation/qixLanguageManager.h"
#include "rocket/Core.h"
#include "rocket/Core/Input.h"
#include "rocket/gl/SdlGlWindow.h"
#include "tests/viewer/support/GLPictureSupport.h"
#include "tests/viewer/support/GuiGLTestSupport.h"
#include "tests/viewer/gui/TabStripTestSupport.h"
#include "tests/viewer/gui/ToolbarTestSupport.h"
#include "viewer/documents/qixvNullDocument.h"
#include "viewer/gui/ShellSystemInterface.h"
#include "viewer/gui/qixvTabOverview.h"
#include "viewer/render/qixvGLRoot.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <map>

namespace {

using qixvgltest::Picture;
using qixvgltest::ReadBackAndPresent;
using qixvgltest::SaveInPngDir;
using qixvgltest::SetGuiDrawState;
constexpr int kTabStripWidth = 900, kTabStripHeight = 600;
// The strip's background ("#tabstrip" in gui/tabstrip.rcss) and the main
// toolbar's ("gui/toolbar.rcss").
constexpr std::array<int, 3> kStrip{0x23, 0x2a, 0x33};
constexpr std::array<int, 3> kBar{0xee, 0xf2, 0xf8};
// The current tab ("div.tab.tabactive") and the overview's scroll bar
// ("scrollbarvertical sliderbar" in gui/taboverview.rcss).
constexpr std::array<int, 3> kActiveTab{0x44, 0x53, 0x66};
constexpr std::array<int, 3> kSlider{0x6a, 0x7a, 0x8c};

class TabStripGLTest : public qixvgltest::GuiGLTest {
 protected:
  void SetUp() override
  {
    OpenGui(kTabStripWidth, kTabStripHeight, "tabstrip");
    if (IsSkipped() || HasFatalFailure()) return;
    logos.Load(*device);
  }

  void TearDown() override
  {
    toolbar.reset();
    overview.reset();
    strip.reset();
    for (auto& tab : tabs) tab->CleanUp();
    tabs.clear();
    logos.Release();
    CloseGui();
    ::unsetenv("QIX_RESOURCE_DIR");
  }

  // One frame as the view draws it: the strip's auto-hide, the current
  // tab, the GUI, the overview's miniatures, the strip's step; read back.
  Picture Frame()
  {
    strip->UpdateAutoHide({kTabStripWidth / 2, kTabStripHeight / 2}, false, false, 0);
    device->BeginFrame();
    device->SetViewport({0, 0, kTabStripWidth, kTabStripHeight});
    device->Clear(qixColor(0));
    owner.current->Render(*device);
    SetGuiDrawState(*device, kTabStripWidth, kTabStripHeight);
    context->Update();
    context->Render();
    overview->DrawPreviews(*device);
    strip->Update();
    if (toolbar) toolbar->UpdateButtons();
    device->EndFrame();
    return ReadBackAndPresent(*device, {0, 0, kTabStripWidth, kTabStripHeight});
  }
  // The strip of the owner, with its overview, built in the context.
  void MakeStrip()
  {
    strip = std::make_unique<qixvTabStrip>(owner, &services.settings);
    owner.strip = strip.get();
    overview = std::make_unique<qixvTabOverview>();
    strip->Create(context, false);
    ASSERT_NE(strip->GetDocument(), nullptr);
  }

  panetest::TestServices services;
  qixvRenderingResources resources;
  qixvLogos logos;
  tabstriptest::NullTabView view;
  tabstriptest::RecordingOwner owner;
  std::vector<std::unique_ptr<qixvTab>> tabs;
  std::unique_ptr<qixvTabStrip> strip;
  std::unique_ptr<qixvTabOverview> overview;
  std::vector<std::string> journal;  // of the test documents, which live as long as their tabs
  qixvguitest::ToolbarSettings toolbarSettings;
  qixvguitest::RecordingToolbarHost toolbarHost;
  std::unique_ptr<qixvToolbar> toolbar;
};

TEST_F(TabStripGLTest, OverviewOpensOverTheStripAndReturnClosesIt)
{
  ASSERT_NO_FATAL_FAILURE(MakeStrip());
  for (int i = 0; i < 2; ++i) {
    tabs.push_back(std::make_unique<qixvTab>(context, services, resources, logos, view));
    owner.tabs.push_back(tabs.back().get());
    strip->AddTab(tabs.back().get());
  }
  owner.current = owner.tabs[1];
  strip->SetActiveTab(owner.current);
  strip->SetStripPosition(false);

  // A point of the strip that no tab or button covers.
  const int x = 620, y = 3;
  Picture before = Frame();
  before = Frame();
  SaveInPngDir(before, "tabstrip-gl-two-tabs.png");
  EXPECT_EQ(before.At(x, y), kStrip);
  ASSERT_EQ(strip->GetTabCount(), 2u);
  const Rocket::Core::Vector2f second =
      strip->GetTabElement(owner.tabs[1])->GetAbsoluteOffset(Rocket::Core::Box::BORDER);
  EXPECT_NE(before.At(static_cast<int>(second.x) + 100, 20), kStrip) << "the active tab has its own colour";

  overview->Show(context, owner.tabs, owner.current, owner);
  Picture open;
  for (int i = 0; i < 10; ++i) open = Frame();
  SaveInPngDir(open, "tabstrip-gl-overview.png");
  EXPECT_LT(open.At(x, y)[2], kStrip[2] / 2) << "the layer darkens the strip";

  context->ProcessKeyDown(Rocket::Core::Input::KI_RETURN, 0);
  EXPECT_FALSE(overview->IsVisible());
  EXPECT_EQ(owner.current, owner.tabs[1]);
  const Picture after = Frame();
  SaveInPngDir(after, "tabstrip-gl-closed.png");
  EXPECT_EQ(after.At(x, y), kStrip);
}

TEST_F(TabStripGLTest, OverviewShowsAMiniatureOfEachTabBesideTheToolbar)
{
  strip = std::make_unique<qixvTabStrip>(owner, &services.settings);
  owner.strip = strip.get();
  strip->Create(context, false);
  toolbarSettings.SetSetting(61, qixVariant(true));
  toolbar = std::make_unique<qixvToolbar>(nullptr, toolbarHost, &toolbarSettings);
  toolbar->Load(context);
  // Each tab shows a slide; the miniature drawer paints tab i's slide in
  // its own colour.
  const std::array<std::array<int, 3>, 2> colours{{{0xd0, 0x20, 0x20}, {0x20, 0xc0, 0x30}}};
  std::map<qixvDocument*, std::size_t> slides;
  for (std::size_t i = 0; i < 2; ++i) {
    tabs.push_back(std::make_unique<qixvTab>(context, services, resources, logos, view));
    auto slide = std::make_unique<panetest::TestDocument>(tabs.back().get(), &journal, "slide");
    slide->isImage = true;
    slides[slide.get()] = i;
    tabs.back()->SetPaneDocument(0, false, false, std::move(slide), false);
    owner.tabs.push_back(tabs.back().get());
    strip->AddTab(tabs.back().get());
  }
  owner.current = owner.tabs[0];
  strip->SetActiveTab(owner.current);
  strip->SetStripPosition(false);
  overview = std::make_unique<qixvTabOverview>();
  overview->SetMiniatureDrawer([&](qixvDocument& slide, qixvRenderDevice& target) {
    const std::array<int, 3>& c = colours[slides.at(&slide)];
    target.Clear(qixColor(c[0], c[1], c[2], 8));
  });

  const int stripX = 620, stripY = 3, barX = 4, barY = kTabStripHeight - 20;
  Picture before;
  for (int i = 0; i < qixvToolbar::kSlideFrames + 2; ++i) before = Frame();
  SaveInPngDir(before, "overview-gl-before.png");
  EXPECT_EQ(before.At(stripX, stripY), kStrip);
  EXPECT_EQ(before.At(barX, barY), kBar);

  overview->Show(context, owner.tabs, owner.current, owner);
  Picture open;
  for (int i = 0; i < 10; ++i) open = Frame();
  SaveInPngDir(open, "overview-gl-open.png");
  std::vector<std::pair<int, int>> centres;
  for (std::size_t i = 0; i < 2; ++i) {
    Rocket::Core::Element* section = overview->GetSection(owner.tabs[i]);
    ASSERT_NE(section, nullptr);
    const Rocket::Core::Vector2f at = section->GetAbsoluteOffset(Rocket::Core::Box::BORDER);
    const Rocket::Core::Vector2f size = section->GetBox().GetSize(Rocket::Core::Box::BORDER);
    // The middle of the miniature, above the caption.
    centres.emplace_back(static_cast<int>(at.x + size.x / 2), static_cast<int>(at.y + (size.y - 32.0f) / 2));
    EXPECT_EQ(open.At(centres[i].first, centres[i].second), colours[i]) << "tab " << i;
  }
  EXPECT_NE(centres[0], centres[1]);
  EXPECT_LT(open.At(stripX, stripY)[2], kStrip[2] / 2) << "the layer darkens the strip";

  context->ProcessKeyDown(Rocket::Core::Input::KI_RETURN, 0);
  EXPECT_FALSE(overview->IsVisible());
  const Picture after = Frame();
  SaveInPngDir(after, "overview-gl-closed.png");
  EXPECT_EQ(after.At(stripX, stripY), kStrip);
  EXPECT_EQ(after.At(barX, barY), kBar);
  for (std::size_t i = 0; i < 2; ++i)
    EXPECT_NE(after.At(centres[i].first, centres[i].second), colours[i]) << "tab " << i;
}

// With many tabs, and while one of them closes, the new-tab section with
// the tab-overview button stays wholly inside the window, beside the tabs
// that fit, and the button's picture is drawn there.
TEST_F(TabStripGLTest, TheOverviewButtonStaysInsideTheWindowWithManyTabs)
{
  ASSERT_NO_FATAL_FAILURE(MakeStrip());
  Rocket::Core::Element* section = strip->GetDocument()->GetElementById("newtabSection");
  Rocket::Core::Element* button = strip->GetDocument()->GetElementById("tabswitch");
  ASSERT_NE(section, nullptr);
  ASSERT_NE(button, nullptr);
  const auto right = [](Rocket::Core::Element* element) {
    return element->GetAbsoluteOffset(Rocket::Core::Box::BORDER).x + element->GetOffsetWidth();
  };
  const auto expectInside = [&](const Picture& frame, const std::string& what) {
    SCOPED_TRACE(what);
    EXPECT_LE(right(section), static_cast<float>(kTabStripWidth));
    EXPECT_LE(right(button), static_cast<float>(kTabStripWidth));
    EXPECT_GE(button->GetAbsoluteOffset(Rocket::Core::Box::BORDER).x, 0.0f);
    // The button's icon: a lit square in the button's box.
    const Rocket::Core::Vector2f at = button->GetAbsoluteOffset(Rocket::Core::Box::BORDER);
    int lit = 0;
    for (int y = static_cast<int>(at.y); y < static_cast<int>(at.y + button->GetOffsetHeight()); ++y)
      for (int x = static_cast<int>(at.x); x < static_cast<int>(right(button)) && x < kTabStripWidth; ++x)
        if (frame.At(x, y) != kStrip) ++lit;
    EXPECT_GT(lit, 20) << "the button's icon is drawn";
  };
  for (const std::size_t count : {1u, 25u, 40u, 80u}) {
    while (tabs.size() < count) {
      tabs.push_back(std::make_unique<qixvTab>(context, services, resources, logos, view));
      owner.tabs.push_back(tabs.back().get());
      strip->AddTab(tabs.back().get());
    }
    owner.current = owner.tabs.back();
    strip->SetActiveTab(owner.current);
    strip->SetStripPosition(false);
    Frame();
    const Picture frame = Frame();
    SaveInPngDir(frame, "tabstrip-gl-" + std::to_string(count) + "-tabs.png");
    expectInside(frame, std::to_string(count) + " tabs");
  }
  // A tab closes frame by frame.
  strip->QueueTabClose(owner.tabs[3]);
  for (int i = 0; i < 8; ++i) expectInside(Frame(), "closing, frame " + std::to_string(i));
}

// With 80 tabs, far more than fit, the current tab is drawn in the strip
// with its colour wherever it stands among them.
TEST_F(TabStripGLTest, TheCurrentTabIsDrawnInTheStripAmongEightyTabs)
{
  ASSERT_NO_FATAL_FAILURE(MakeStrip());
  while (tabs.size() < 80) {
    tabs.push_back(std::make_unique<qixvTab>(context, services, resources, logos, view));
    owner.tabs.push_back(tabs.back().get());
    strip->AddTab(tabs.back().get());
  }
  strip->SetStripPosition(false);
  const int height = strip->GetHeightInPixels();
  for (const std::size_t index : {0u, 30u, 45u, 79u, 12u}) {
    SCOPED_TRACE(::testing::Message() << "tab " << index);
    owner.current = owner.tabs[index];
    strip->SetActiveTab(owner.current);
    Frame();
    const Picture frame = Frame();
    SaveInPngDir(frame, "tabstrip-gl-80-tabs-current-" + std::to_string(index) + ".png");
    // The current tab's colour, in the strip and in its element's box.
    Rocket::Core::Element* element = strip->GetTabElement(owner.current);
    const Rocket::Core::Vector2f at = element->GetAbsoluteOffset(Rocket::Core::Box::BORDER);
    const Rocket::Core::Vector2f size = element->GetBox().GetSize(Rocket::Core::Box::BORDER);
    int inBox = 0, elsewhere = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < kTabStripWidth; ++x) {
        if (frame.At(x, y) != kActiveTab) continue;
        const bool inside = x >= at.x && x < at.x + size.x && y >= at.y && y < at.y + size.y;
        ++(inside ? inBox : elsewhere);
      }
    EXPECT_GT(inBox, 100) << "the current tab is drawn in the strip";
    EXPECT_EQ(elsewhere, 0);
  }
}

// With more tabs than cells the open overview draws a scroll bar at its
// right edge; the sections of the first row stand left of it.
TEST_F(TabStripGLTest, OverviewWithMoreTabsThanCellsDrawsAScrollBar)
{
  strip = std::make_unique<qixvTabStrip>(owner, &services.settings);
  owner.strip = strip.get();
  strip->Create(context, false);
  overview = std::make_unique<qixvTabOverview>();
  for (const std::size_t count : {10u, 15u, 20u}) {
    SCOPED_TRACE(::testing::Message() << count << " tabs");
    while (tabs.size() < count) {
      tabs.push_back(std::make_unique<qixvTab>(context, services, resources, logos, view));
      owner.tabs.push_back(tabs.back().get());
      strip->AddTab(tabs.back().get());
    }
    owner.current = owner.tabs.front();
    strip->SetActiveTab(owner.current);
    overview->Show(context, owner.tabs, owner.current, owner);
    ASSERT_EQ(overview->GetGrid().columns, 5);
    Picture open;
    for (int i = 0; i < 10; ++i) open = Frame();
    SaveInPngDir(open, "overview-gl-" + std::to_string(count) + "-tabs.png");
    int slider = 0;
    for (int y = 0; y < kTabStripHeight; ++y)
      for (int x = kTabStripWidth - 20; x < kTabStripWidth; ++x)
        if (open.At(x, y) == kSlider) ++slider;
    if (count == 10) {
      EXPECT_EQ(slider, 0) << "two rows fit: no bar";
    } else if (count == 20) {
      EXPECT_GT(slider, 10 * 60) << "a bar at the right edge";
    }
    // Fifteen tabs fill the three rows, whose margins overflow the window
    // a little: a bar may show; it takes no column away.
    Rocket::Core::Element* fifth = overview->GetSection(owner.tabs[4]);
    EXPECT_EQ(fifth->GetAbsoluteOffset(Rocket::Core::Box::BORDER).y,
              overview->GetSection(owner.tabs[0])->GetAbsoluteOffset(Rocket::Core::Box::BORDER).y);
    EXPECT_LE(fifth->GetAbsoluteOffset(Rocket::Core::Box::BORDER).x + fifth->GetOffsetWidth(),
              static_cast<float>(kTabStripWidth - 10));
    context->ProcessKeyDown(Rocket::Core::Input::KI_RETURN, 0);
  }
}

}  // namespace
