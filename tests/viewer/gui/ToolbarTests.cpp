// The main toolbar: showing and the slide, clicks and double clicks on its
// buttons, tool locking, sections that follow the document and the
// settings, favourite buttons, fitting to the window's height and the
// drop-down of a collapsed section. The real "gui/toolbar.rml" in a
// context on the CPU device; the rest of the view is a recording host.
#include "foundation/qixException.h"
#include "rocket/Core/Input.h"
#include "tests/viewer/gui/MenuTestSupport.h"
#include "tests/viewer/gui/ToolbarTestSupport.h"
#include "viewer/gui/qixvGuiWindow.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using namespace qixvguitest;

class ToolbarTest : public MenuContextTest {
 protected:
  void Load(int width = 300, int height = 1400)
  {
    StartContext(width, height);
    toolbar = std::make_unique<qixvToolbar>(nullptr, host, &settings);
    host.toolbar = toolbar.get();
    toolbar->Load(context);
    Frames(qixvToolbar::kSlideFrames);
  }
  void ReleaseMenus() override
  {
    host.toolbar = nullptr;
    toolbar.reset();
  }

  void Frames(int n)
  {
    for (int i = 0; i < n; ++i) {
      toolbar->UpdateButtons();
      Frame();
    }
  }
  Rocket::Core::Element* Element(const char* id) const { return toolbar->GetDocument()->GetElementById(id); }
  qixvToolbarButton& Button(const char* id) const
  {
    qixvToolbarButton* button = toolbar->FindButton(id);
    EXPECT_NE(button, nullptr) << id;
    return *button;
  }
  // Two presses in quick succession: click, double click, click.
  void DoubleClick(Rocket::Core::Element* element) const
  {
    Hover(element);
    for (int i = 0; i < 2; ++i) {
      context->ProcessMouseButtonDown(0, 0);
      context->ProcessMouseButtonUp(0, 0);
    }
  }
  void ShiftClick(Rocket::Core::Element* element) const
  {
    Hover(element);
    context->ProcessMouseButtonDown(0, Rocket::Core::Input::KM_SHIFT);
    context->ProcessMouseButtonUp(0, Rocket::Core::Input::KM_SHIFT);
  }
  void OpenSlide()
  {
    host.active = &slide;
    toolbar->SetCurrentDocument(&slide);
    Frames(1);
  }
  bool Minimized(const char* section) const { return Element(section)->IsClassSet("minimized"); }

  ToolbarSettings settings;
  RecordingToolbarHost host;
  SlideDocument slide;
  std::unique_ptr<qixvToolbar> toolbar;
};

TEST_F(ToolbarTest, ShowSettingOffKeepsTheBarHiddenAndOnSlidesItInOverEightFrames)
{
  settings.SetSetting(61, qixVariant(false));
  Load();
  EXPECT_EQ(toolbar->GetWidth(), 36);
  for (int mode : {1, 2}) {
    toolbar->SetShown(mode);
    Frames(10);
    EXPECT_FALSE(toolbar->IsShown()) << mode;
    EXPECT_FALSE(toolbar->IsDocumentVisible()) << mode;
    EXPECT_EQ(toolbar->GetCoveredWidth(), 0);
  }

  settings.SetSetting(61, qixVariant(true));
  EXPECT_TRUE(toolbar->IsShown());
  std::vector<std::int32_t> lefts;
  for (int i = 0; i < 9; ++i) {
    Frames(1);
    lefts.push_back(toolbar->GetLeftOffset());
  }
  // (int)(step x 0.125 x 36 - 36), then it stays at 0.
  EXPECT_EQ(lefts, (std::vector<std::int32_t>{-31, -27, -22, -18, -13, -9, -4, 0, 0}));
  EXPECT_EQ(MenuContextTest::Property(toolbar->GetMainElement(), "left"), "0dp");
  EXPECT_TRUE(toolbar->IsDocumentVisible());
  EXPECT_EQ(toolbar->GetCoveredWidth(), 36);
}

TEST_F(ToolbarTest, AToggleMidSlideReversesFromItsStep)
{
  settings.SetSetting(61, qixVariant(false));
  Load();
  settings.SetSetting(61, qixVariant(true));
  Frames(3);
  ASSERT_EQ(toolbar->GetSlideStep(), 3);
  toolbar->SetShown(2);
  Frames(1);
  EXPECT_EQ(toolbar->GetSlideStep(), 2);
  EXPECT_EQ(toolbar->GetLeftOffset(), -27);
  toolbar->SetShown(2);
  Frames(1);
  EXPECT_EQ(toolbar->GetSlideStep(), 3);
  toolbar->SetShown(0);
  Frames(2);
  EXPECT_TRUE(toolbar->IsDocumentVisible());
  Frames(1);
  EXPECT_EQ(toolbar->GetSlideStep(), 0);
  EXPECT_EQ(toolbar->GetLeftOffset(), -36);
  EXPECT_FALSE(toolbar->IsDocumentVisible());
}

TEST_F(ToolbarTest, DoubleClickOnAWindowButtonOpensAndClosesIt)
{
  Load();
  DoubleClick(Element("twindowbrowse"));
  EXPECT_EQ(host.calls, (std::vector<std::string>{"toggle browse", "toggle browse"}));
  // The trailing click was swallowed; the next click acts again.
  Click(Element("twindowbrowse"));
  EXPECT_EQ(host.calls.size(), 3u);

  toolbar->SetWindowButtonState(true, "settings");
  EXPECT_TRUE(Button("twindowsettings").selected);
  toolbar->SetWindowButtonState(true, "nosuchwindow");
}

TEST_F(ToolbarTest, DoubleClickLocksTheCircleToolAndAClickLeavesIt)
{
  Load();
  OpenSlide();
  Rocket::Core::Element* circle = Element("tannotationcircle");
  DoubleClick(circle);
  ASSERT_EQ(host.tools.size(), 2u);
  EXPECT_EQ(host.tools[0], (qixvToolbarToolRequest{qixvToolbarToolAnnotation, "circle", "", -1, false}));
  EXPECT_EQ(host.tools[1], (qixvToolbarToolRequest{qixvToolbarToolAnnotation, "circle", "", -1, true}));
  EXPECT_TRUE(Button("tannotationcircle").selected);
  EXPECT_TRUE(circle->IsClassSet("itemLocked"));

  Click(circle);
  ASSERT_EQ(host.tools.size(), 3u);
  EXPECT_EQ(host.tools[2].tool, qixvToolbarToolPointer);
  EXPECT_FALSE(Button("tannotationcircle").selected);
  EXPECT_FALSE(circle->IsClassSet("itemLocked"));
}

TEST_F(ToolbarTest, ShiftClickTakesAToolLockedOrLocksTheActiveOne)
{
  Load();
  OpenSlide();
  ShiftClick(Element("tannotationruler"));
  EXPECT_EQ(host.tools.back(), (qixvToolbarToolRequest{qixvToolbarToolAnnotation, "ruler", "", -1, true}));

  Click(Element("tannotationrectangle"));
  EXPECT_FALSE(host.tools.back().locked);
  ShiftClick(Element("tannotationrectangle"));
  EXPECT_EQ(host.tools.back(), (qixvToolbarToolRequest{qixvToolbarToolAnnotation, "rectangle", "", -1, true}));
  EXPECT_TRUE(Element("tannotationrectangle")->IsClassSet("itemLocked"));
}

TEST_F(ToolbarTest, AToolChangeUnmarksSyncAndReviewButNotWindowsOrShowHide)
{
  Load();
  for (const char* id : {"tactionsync", "tactionreview", "twindowinfo", "tshgrid", "tannotationpin"})
    toolbar->SetButtonSelected(id, true);
  toolbar->OnToolChanged("tannotationruler", false);
  EXPECT_FALSE(Button("tactionsync").selected);
  EXPECT_FALSE(Button("tactionreview").selected);
  EXPECT_FALSE(Button("tannotationpin").selected);
  EXPECT_TRUE(Button("twindowinfo").selected);
  EXPECT_TRUE(Button("tshgrid").selected);
  EXPECT_TRUE(Button("tannotationruler").selected);

  host.tabSyncing = true;
  toolbar->UpdateSyncButton();
  EXPECT_TRUE(Button("tactionsync").selected);
}

TEST_F(ToolbarTest, OnlyTheWindowsSectionWithoutAnImageDocument)
{
  settings.SetSetting(64, qixVariant(true));
  settings.SetSetting(68, qixVariant(true));
  settings.SetSetting(69, qixVariant(true));
  Load();
  const char* sections[] = {"seclens", "secfocus", "secactions", "secannotations",
                            "secfaveannotations", "secwindows", "secshowhide"};
  for (const char* id : sections)
    EXPECT_EQ(toolbar->GetSections().IsDisplayed(id), qixString(id) == "secwindows") << id;

  OpenSlide();
  for (const char* id : sections)
    EXPECT_EQ(toolbar->GetSections().IsDisplayed(id), qixString(id) != "secfocus") << id;
  EXPECT_EQ(MenuContextTest::Property(Element("secannotations"), "display"), "inline-block");

  // A lasting switch wins over the document.
  settings.SetSetting(63, qixVariant(false));
  Frames(1);
  EXPECT_FALSE(toolbar->GetSections().IsDisplayed("secannotations"));
  EXPECT_EQ(MenuContextTest::Property(Element("secannotations"), "display"), "none");
}

TEST_F(ToolbarTest, TheFocusSectionFollowsTheFocalPlanes)
{
  settings.SetSetting(69, qixVariant(true));
  Load();
  OpenSlide();
  EXPECT_FALSE(toolbar->GetSections().IsDisplayed("secfocus"));
  EXPECT_FALSE(Button("twidgetsz").visible);
  EXPECT_EQ(MenuContextTest::Property(toolbar->GetSections().GetFocusSpinner(), "display"), "none");

  host.planes = 3;
  host.plane = 1;
  Frames(1);
  EXPECT_TRUE(toolbar->GetSections().IsDisplayed("secfocus"));
  EXPECT_TRUE(Button("twidgetsz").visible);
  EXPECT_EQ(MenuContextTest::Property(toolbar->GetSections().GetFocusSpinner(), "display"), "inline-block");
  EXPECT_EQ(host.calls, (std::vector<std::string>{"focus text 1"}));
  Frames(1);  // the same plane is not written again
  EXPECT_EQ(host.calls.size(), 1u);

  // The spinner steps the plane and the focus button underneath hears
  // nothing of it.
  host.calls.clear();
  Click(Element("twidgetsfocusspinnerup"));
  Click(Element("twidgetsfocusspinnerdown"));
  EXPECT_EQ(host.calls, (std::vector<std::string>{"step 1", "step -1"}));
  // A double click is its two clicks, nothing more.
  host.calls.clear();
  DoubleClick(Element("twidgetsfocusspinnerup"));
  EXPECT_EQ(host.calls, (std::vector<std::string>{"step 1", "step 1"}));
  // The focus button itself picks the sharpest plane.
  Click(Button("twidgetsz").element);
  EXPECT_EQ(host.calls.back(), "focus at point");
}

TEST_F(ToolbarTest, ElevenFavouritesGiveNineVisibleButtonsWithTheirIdsAndIcons)
{
  settings.SetSetting(64, qixVariant(true));
  for (int i = 0; i < 11; ++i) {
    const char* title = i == 0 ? "A &amp; &lt;b&gt;" : "fave";
    host.favourites.push_back({i, FavouriteXml(i % 2 == 0 ? "circle" : "ruler", title)});
  }
  host.favourites.insert(host.favourites.begin() + 3, {40, FavouriteXml("none", "no shape")});
  host.favourites.push_back({41, "<qixviewstate><title>cut"});
  Load();

  Rocket::Core::Element* section = Element("secfaveannotations");
  ASSERT_EQ(section->GetNumChildren(), 13);
  for (int i = 0; i < 11; ++i) {
    const bool circle = i % 2 == 0;
    const qixString id = FormatString("tfaveannotation%s-%d", circle ? "annoCircleW" : "annoRuler", i);
    Rocket::Core::Element* button = section->GetChild(i);
    EXPECT_EQ(qixString(button->GetId()), id);
    EXPECT_TRUE(button->GetChild(0)->IsClassSet(circle ? "shapeCircleW" : "annoRuler")) << id;
    EXPECT_EQ(Button(id.c_str()).visible, i < 9) << id;
  }
  EXPECT_EQ(section->GetChild(0)->GetAttribute("tooltip", ""), "A &amp; &lt;b&gt;");
  EXPECT_EQ(section->GetChild(11)->GetId(), "tfaveshortcuts");
  EXPECT_EQ(section->GetChild(12)->GetId(), "ddtfaveannotationdd");

  // The shortcut menu opens at its button, or beside the drop-down of the
  // collapsed section.
  OpenSlide();
  const auto corner = [](Rocket::Core::Element* e) {
    const Rocket::Core::Vector2f at = e->GetAbsoluteOffset(Rocket::Core::Box::BORDER);
    return std::to_string(static_cast<int>(at.x)) + "," + std::to_string(static_cast<int>(at.y) + 34);
  };
  toolbar->ExecuteButton("tfaveshortcuts", false, true);
  section->SetClass("minimized", true);
  Frames(1);
  const std::string dropDown = corner(section->GetChild(12));
  toolbar->ExecuteButton("tfaveshortcuts", false, true);
  ASSERT_EQ(host.calls.size(), 2u);
  EXPECT_NE(host.calls[0], host.calls[1]);
  const int x = std::stoi(dropDown) - 8;
  EXPECT_EQ(host.calls[1], "shortcuts " + std::to_string(x) + dropDown.substr(dropDown.find(',')));
  section->SetClass("minimized", false);

  // Rebuilt from a shorter list: the old buttons go.
  host.favourites.resize(2);
  toolbar->RebuildFavourites();
  EXPECT_EQ(section->GetNumChildren(), 4);
  EXPECT_EQ(toolbar->FindButton("tfaveannotationannoCircleW-10"), nullptr);
}

TEST_F(ToolbarTest, FavouriteButtonsPlaceTheFavouriteOfTheirNumber)
{
  Load();
  const struct {
    const char* id;
    std::int32_t number;  // -1: no tool
  } cases[] = {
      {"tfaveannotationannoRuler-12", 12},
      {"tfaveannotationannoCircleW-0", 0},
      {"TFAVEANNOTATIONannoPinR-7", 7},
      {"tfaveannotationannoRuler-", -1},
      {"tfaveannotationannoRuler-x1", -1},
  };
  for (const auto& c : cases) {
    host.tools.clear();
    toolbar->ExecuteButton(c.id, false, true);
    if (c.number < 0) {
      EXPECT_TRUE(host.tools.empty()) << c.id;
    } else {
      ASSERT_EQ(host.tools.size(), 1u) << c.id;
      EXPECT_EQ(host.tools[0], (qixvToolbarToolRequest{qixvToolbarToolFavourite, "", c.id, c.number, true}));
    }
  }
}

TEST_F(ToolbarTest, SyncButtonChoosesByWhatIsSynchronised)
{
  Load();
  const struct {
    bool windowsSynced, tabSyncing, tabCan, windowsCan;
    const char* call;  // null: the sync menu opens
  } cases[] = {
      {true, true, true, true, "desync windows"},
      {false, true, true, true, "stop tab sync"},
      {false, false, true, false, "start tab sync"},
      {false, false, false, true, "sync windows"},
      {false, false, true, true, nullptr},
  };
  for (const auto& c : cases) {
    host.calls.clear();
    host.windowsSynced = c.windowsSynced;
    host.tabSyncing = c.tabSyncing;
    host.tabCan = c.tabCan;
    host.windowsCan = c.windowsCan;
    Frames(1);
    toolbar->ExecuteButton("tactionsync", false, true);
    if (c.call != nullptr) {
      EXPECT_EQ(host.calls, (std::vector<std::string>{c.call}));
    } else {
      EXPECT_TRUE(host.calls.empty());
      EXPECT_TRUE(toolbar->GetSyncMenu().IsVisible());
      toolbar->OnMenuItem(&toolbar->GetSyncMenu(), "syncall", 0, nullptr, nullptr);
      EXPECT_EQ(host.calls, (std::vector<std::string>{"sync windows"}));
    }
  }
  host.calls.clear();
  toolbar->ExecuteButton("tactionreview", false, true);
  EXPECT_TRUE(host.calls.empty());  // no image document
  OpenSlide();
  toolbar->ExecuteButton("tactionreview", false, false);
  toolbar->ExecuteButton("tactionreview", false, true);
  EXPECT_EQ(host.calls, (std::vector<std::string>{"review now", "review settings"}));
}

TEST_F(ToolbarTest, ShowHideButtonsToggleTheirSettingsAndFollowThem)
{
  Load();
  const struct {
    const char* id;
    int setting;
    qixVariant before, after;
  } cases[] = {
      {"tshgrid", 3, qixVariant(false), qixVariant(true)},
      {"tshannotations", 72, qixVariant(true), qixVariant(false)},
      {"tshtitle", 60, qixVariant(2), qixVariant(1)},
      {"tshlabel", 8, qixVariant(1), qixVariant(0)},
  };
  for (const auto& c : cases) {
    settings.SetSetting(c.setting, c.before);
    toolbar->ExecuteButton(c.id, false, true);
    EXPECT_EQ(settings.GetSetting(c.setting).GetInt64(), c.after.GetInt64()) << c.id;
    // 1 means shown for the two integer settings.
    EXPECT_EQ(Button(c.id).selected, c.after.GetInt64() == 1) << c.id;
  }
}

TEST_F(ToolbarTest, ShrinkingCollapsesSectionsInOrderAndGrowingReverses)
{
  settings.SetSetting(64, qixVariant(true));
  for (int i = 0; i < 4; ++i) host.favourites.push_back({i, FavouriteXml("circle", "f")});
  Load(300, 1400);
  OpenSlide();
  const char* collapsible[] = {"secfaveannotations", "secshowhide", "secannotations", "secwindows"};
  for (const char* id : collapsible) ASSERT_FALSE(Minimized(id)) << id;

  std::vector<std::string> collapsed;
  for (int height = 1400; height >= 60; height -= 20) {
    context->SetDimensions({300, height});
    toolbar->FitSections();
    for (const char* id : collapsible)
      if (Minimized(id) && std::find(collapsed.begin(), collapsed.end(), id) == collapsed.end())
        collapsed.push_back(id);
    const bool allCollapsed = collapsed.size() == 4;
    EXPECT_TRUE(toolbar->SectionsFit() || allCollapsed) << height;
  }
  EXPECT_EQ(collapsed, (std::vector<std::string>{"secfaveannotations", "secshowhide", "secannotations",
                                                 "secwindows"}));

  std::vector<std::string> expanded;
  for (int height = 60; height <= 1400; height += 20) {
    context->SetDimensions({300, height});
    toolbar->FitSections();
    for (const char* id : collapsible)
      if (!Minimized(id) && std::find(expanded.begin(), expanded.end(), id) == expanded.end())
        expanded.push_back(id);
  }
  EXPECT_EQ(expanded, (std::vector<std::string>{"secwindows", "secannotations", "secshowhide",
                                                "secfaveannotations"}));

  // A disabled section takes no part.
  settings.SetSetting(66, qixVariant(false));
  context->SetDimensions({300, 60});
  toolbar->FitSections();
  EXPECT_FALSE(Minimized("secshowhide"));
}

TEST_F(ToolbarTest, ACollapsedSectionListsItsButtonsOnceAndRunsTheChosenOne)
{
  Load();
  OpenSlide();
  Element("secshowhide")->SetClass("minimized", true);
  Frames(1);
  for (int i = 0; i < 2; ++i) {
    Click(Element("ddtshowhidedd"));
    const std::vector<qixvMenuItem>& items = toolbar->GetToolbarMenu().GetItems();
    ASSERT_EQ(items.size(), 8u);
    const char* ids[] = {"tshannotations", "tshmap", "tshscalebar", "tshmagnifier",
                         "tshwidgets", "tshgrid", "tshtitle", "tshlabel"};
    for (std::size_t k = 0; k < 8; ++k) EXPECT_EQ(items[k].id, ids[k]);
    EXPECT_NE(items[5].markup.find("gridCell"), qixString::npos);
    EXPECT_NE(items[5].markup.find("[ToggleGrid]"), qixString::npos);
    EXPECT_EQ(items[5].markup.find("toolbarButtonIcon"), qixString::npos);
    if (i == 0) toolbar->GetToolbarMenu().Close();
  }
  ASSERT_TRUE(toolbar->GetToolbarMenu().IsVisible());
  Rocket::Core::Element* entry =
      qixvGui::FindDescendantById(toolbar->GetToolbarMenu().GetMenuElement(), "tshgrid");
  ASSERT_NE(entry, nullptr);
  Click(entry);
  EXPECT_TRUE(settings.GetSetting(3).GetBool());
  EXPECT_TRUE(Button("tshgrid").selected);
}

TEST(ToolbarLoadTest, ADocumentWithoutTheBarIsRefused)
{
  const std::filesystem::path root = std::filesystem::temp_directory_path() / "qixv-toolbar-load";
  std::filesystem::create_directories(root / "gui");
  std::ofstream(root / "gui" / "toolbar.rml") << "<rml><body><div id='other'></div></body></rml>";
  qixLanguageManager languages("english", qixFilename());
  ShellSystemInterface system(languages, nullptr);
  ::setenv("QIX_RESOURCE_DIR", root.c_str(), 1);
  ASSERT_TRUE(SetUiScripts(&system, 1.0f));
  CountingDevice device({100, 100});
  Rocket::Core::Context* context = system.CreateContext(device, nullptr, nullptr, "toolbar");
  RecordingToolbarHost host;
  {
    qixvToolbar toolbar(nullptr, host, nullptr);
    EXPECT_THROW(toolbar.Load(context), qixViewException);
    EXPECT_THROW(toolbar.Load(nullptr), qixViewException);
    EXPECT_FALSE(toolbar.IsReady());
  }
  system.DestroyContext(context);
  ShutdownUiScripts();
  ::unsetenv("QIX_RESOURCE_DIR");
  std::filesystem::remove_all(root);
}

}  // namespace
