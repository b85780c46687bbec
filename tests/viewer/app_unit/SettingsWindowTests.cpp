// The settings window built headless on the CPU render device over the real
// document and a viewer settings store in a temporary folder: its pages, the
// switches and their knob slide, what each control writes, the value
// mappings of the sliders, file types, the Screens page over two displays
// and changes arriving from another thread.
#include "viewer/windows/qixvSettings.h"

#include "foundation/qixSettingsManagerWin32.h"
#include "foundation/qixUnits.h"
#include "platform/registry/Registry.h"
#include "platform/window/FakeWindow.h"
#include "rocket/Controls/ElementFormControl.h"
#include "rocket/Controls/ElementFormControlSelect.h"
#include "rocket/Core/style/Property.h"
#include "viewer/app/qixvSettingsManager.h"
#include "viewer/browser/qixvMetadataCache.h"
#include "viewer/gui/qixvWindowLayouts.h"
#include "viewer/gui/qixvElementHelpers.h"
#include "viewer/gui/qixvGuiWindow.h"
#include "viewer/gui/qixvUiView.h"
#include "tests/viewer/browser/BrowserWindowTestSupport.h"
#include "tests/viewer/gui/GuiWindowTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using namespace qixvguitest;
using Rocket::Core::Element;
namespace win = platform::window;
namespace sl = qixvSettingsSliders;

// Plays both roles the settings window needs from its surroundings, and records the calls so that
// tests can count them. It has to outlive the window, which keeps a pointer to it.
class TestHost final : public qixvUiView, public qixvSettingsHost {
 public:
  explicit TestHost(qixSettingsManager& settings) : layouts(settings, system) {}
  void SetCursorByName(const qixString&) override {}
  qixvWindowLayoutManager* GetSettingsLayoutManager() override { return &layouts; }
  // Reached by a click on "windowremember". One default window is enough for the Screens page to
  // find a stored layout afterwards.
  void SaveSettingsLayout() override
  {
    qixvWindowLayout layout;
    layout.name = "Layout";
    layout.windows.push_back(qixvDefaultLayoutWindow(1920, 1080));
    layouts.SaveLayout(layout);
  }
  void RefreshFullScreen() override { ++fullScreenRefreshes; }
  void ShowSettingsMessage(const qixString& kind, const qixString& text) override
  {
    // Kind and text are joined by a space, so tests compare against "info
    // [SettingsClearCacheSuccess]".
    messages.push_back(kind + " " + text);
  }
  qixvBrowser* GetSettingsBrowser() override { return browser; }

  // Has to stay above layouts: members are constructed in the order of their declaration, and
  // layouts is given a reference to this one.
  win::FakeWindowSystem system;
  qixvWindowLayoutManager layouts;
  std::vector<qixString> messages;
  int fullScreenRefreshes = 0;
  qixvBrowser* browser = nullptr;  // none unless a test makes one
};

// Builds the store, the manager, the host and the context for each test but not the window, so
// that a test can store values before it calls Open(). Find, Pane, Frames and KnobLeft use the
// window and need Open() first.
class SettingsWindowTest : public GuiContextTest {
 protected:
  void SetUp() override
  {
    GuiContextTest::SetUp();
    ::setenv("QIX_RESOURCE_DIR", QIX_TEST_SOURCE_DIR, 1);
    store = qixtest::TempDir("SettingsWindow");
    // Set before the manager is made, so that it never reads the user's own store.
    platform::registry::SetStoreFolder(store);
    viewer = std::make_unique<qixvSettingsManager>();
    host = std::make_unique<TestHost>(*viewer);
    // Two displays side by side, 1920 x 1080 and 1280 x 1024, with tops aligned: together 3200 x
    // 1080. The second rectangle of each is 40 lower in height. The Screens page test calculates
    // with these sizes.
    host->system.SetDisplays({{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 96}, {{1920, 0, 1280, 1024}, {1920, 0, 1280, 984}, 96}});
    StartContext(1600, 1000);
  }
  void TearDown() override
  {
    // Taken down in reverse: the window uses the host and the manager, the host's layouts use the
    // manager, and the context the window was loaded into goes last, in the base class.
    window.reset();
    host.reset();
    viewer.reset();
    platform::registry::SetStoreFolder({});
    GuiContextTest::TearDown();
  }
  qixvSettings& Open()
  {
    window = std::make_unique<qixvSettings>(host.get(), *viewer, languages);
    window->Load(context);
    return *window;
  }
  // Null while the page holding the element hasn't been built, so a test selects the page first.
  // Once built, a page's elements are found even when another page is shown.
  Element* Find(const char* id) { return window->GetDocument()->GetElementById(id); }
  Element* Pane() { return window->GetCategoryPane(); }
  // What the user's click on a switch does.
  void Toggle(Element* input)
  {
    // ASSERT leaves only this helper. The calling test goes on, with the failure recorded.
    ASSERT_NE(input, nullptr);
    Rocket::Core::Dictionary parameters;
    parameters.Set("button", 0);
    input->DispatchEvent("click", parameters);
  }
  // A control's value changed by the user.
  void Change(const char* id, const qixString& value)
  {
    Element* element = Find(id);
    ASSERT_NE(element, nullptr) << id;
    // The control gets the value before the event is sent, so a handler sees the same value in the
    // control and in the event's parameters. An element that isn't a form control gets the event
    // alone.
    if (auto* control = dynamic_cast<Rocket::Controls::ElementFormControl*>(element)) control->SetValue(value);
    Rocket::Core::Dictionary parameters;
    parameters.Set("value", Rocket::Core::String(value));
    element->DispatchEvent("change", parameters);
  }
  void Frames(int n)
  {
    // One Update is one frame: it moves the knobs one step and brings in the settings changed on
    // other threads.
    for (int i = 0; i < n; ++i) window->Update(*device);
  }
  int KnobLeft(const char* option)
  {
    // Gives -1 if no switch of that name has been built. The position is cut to a whole number, so
    // 5.5 reads as 5.
    qixvSettingSwitch* record = window->GetSwitchUpdater().Find(option);
    return record == nullptr ? -1 : static_cast<int>(qixvGui::PropertyNumber(record->knob, "left"));
  }

  std::filesystem::path store;
  std::unique_ptr<qixvSettingsManager> viewer;
  std::unique_ptr<TestHost> host;
  std::unique_ptr<qixvSettings> window;
};

const char* const kPages[] = {"settingsGeneral",    "settingsBrowser", "settingsScaleBar",
                              "settingsGrid",       "settingsNavigation", "settingsWidgets",
                              "settingsToolbar",    "settingsPerformance", "settingsScreens",
                              "settingsLanguage"};

TEST_F(SettingsWindowTest, TheWindowHasItsTenPagesEachBuiltOnce)
{
  qixvSettings& w = Open();
  EXPECT_TRUE(log.errors.empty()) << log.errors.front();
  ASSERT_EQ(w.GetCategoryElements().size(), 10u);
  EXPECT_EQ(w.GetCurrentCategory(), "settingsGeneral");
  EXPECT_NE(Find("uiscaleslider"), nullptr);
  EXPECT_TRUE(w.IsAddressable());
  // The number of elements on each page after the first visit. A page built a second time into the
  // same pane would show a higher number in the second round.
  std::map<std::string, int> children;
  for (const char* page : kPages) {
    w.SelectCategory(page);
    children[page] = Pane()->GetNumChildren();
    EXPECT_GT(children[page], 0) << page;
  }
  // Counted once all pages exist, because a rebuilt page could also leave a second record for each
  // of its switches.
  const std::size_t switches = w.GetSwitchUpdater().GetSwitches().size();
  for (const char* page : kPages) {
    w.SelectCategory(page);
    EXPECT_EQ(Pane()->GetNumChildren(), children[page]) << page;
  }
  EXPECT_EQ(w.GetSwitchUpdater().GetSwitches().size(), switches);
  // These ids come from many different pages, and all are found while the last page is shown:
  // leaving a page doesn't remove its elements.
  for (const char* id : {"showscalebar", "scalebarblock", "scalebarlengthslider", "gridsizevalue", "colorYellow",
                         "gridscaleexportslider", "digitalzoomslider", "inertiaslider", "arrowkeyslider",
                         "showtitletag", "showlabeltag", "toolbarwidgetfocus", "loadingthreadsslider",
                         "texturecacheslider", "showdiagnosticavailability", "thumbmacro", "browserclearcache",
                         "filetypes", "languages", "windowremember", "windowclear"})
    EXPECT_NE(Find(id), nullptr) << id;
}

TEST_F(SettingsWindowTest, ASwitchWritesItsSettingAndItsKnobSlidesTenFrames)
{
  Open().SelectCategory("settingsScaleBar");
  Toggle(Find("showscalebar"));
  // The setting is written by the click itself, before the first frame; the slide is display only.
  EXPECT_TRUE(viewer->GetSetting(0).GetBool());
  std::vector<int> path;
  for (int i = 0; i < 10; ++i) {
    Frames(1);
    path.push_back(KnobLeft("showscalebar"));
  }
  // From 3 to 28 in ten steps of 2.5: 5.5, 8, 10.5, 13 and so on, with the halves cut off by
  // KnobLeft.
  EXPECT_EQ(path, (std::vector<int>{5, 8, 10, 13, 15, 18, 20, 23, 25, 28}));
  EXPECT_FALSE(window->GetSwitchUpdater().IsAnimating());
  // Off again, reversed midway: the off path starts from its own top.
  Toggle(Find("showscalebar"));
  // Three frames into the way back the switch is turned on again. Twenty frames are more than a
  // slide takes, so the knob must have come to rest at 28 and not beyond it.
  Frames(3);
  Toggle(Find("showscalebar"));
  Frames(1);
  EXPECT_TRUE(viewer->GetSetting(0).GetBool());
  Frames(20);
  EXPECT_EQ(KnobLeft("showscalebar"), 28);
  Toggle(Find("showscalebar"));
  path.clear();
  for (int i = 0; i < 10; ++i) {
    Frames(1);
    path.push_back(KnobLeft("showscalebar"));
  }
  // The same steps downwards from 28: 25.5, 23, 20.5 and so on to 3.
  EXPECT_EQ(path, (std::vector<int>{25, 23, 20, 18, 15, 13, 10, 8, 5, 3}));
  EXPECT_FALSE(viewer->GetSetting(0).GetBool());
  // Off is also the default of id 0, so the test accepts either no stored value or a stored false.
  EXPECT_TRUE(viewer->GetSettingByName("scalebar", "show", qixVariant()).IsNull() ||
              !viewer->GetSettingByName("scalebar", "show", qixVariant()).GetBool());
}

TEST_F(SettingsWindowTest, EachOfTheFortyFiveOptionNamesWritesItsId)
{
  qixvSettings& w = Open();
  ASSERT_EQ(w.GetIdByOptionName().size(), 45u);
  // Equal sizes show that no two names share an id, since the reverse map would then be shorter.
  ASSERT_EQ(w.GetOptionNameById().size(), 45u);
  for (const auto& [name, id] : w.GetIdByOptionName()) {
    SCOPED_TRACE(name);
    const bool before = viewer->GetSetting(id).GetBool();
    // Each setting is turned from the value it has, as some are on by default and others off.
    w.OnSettingCheckboxChanged(name, !before);
    EXPECT_EQ(viewer->GetSetting(id).GetBool(), !before);
  }
  // One refresh over all the changes, so no other option asks for one.
  EXPECT_EQ(host->fullScreenRefreshes, 1);  // "covertaskbar"
  // Every switch that a page shows follows its setting.
  for (const char* page : kPages) w.SelectCategory(page);
  // Written through the manager and not by a click, so the switch can only follow by way of the
  // change notification. The pages were selected first because a switch has to exist to be found.
  viewer->SetSetting(61, qixVariant(false));
  EXPECT_FALSE(Find("showtoolbar")->HasAttribute("checked"));
  viewer->SetSetting(61, qixVariant(true));
  EXPECT_TRUE(Find("showtoolbar")->HasAttribute("checked"));
}

TEST_F(SettingsWindowTest, GridScaleSwitchesTurnTheSignUnlessGuarded)
{
  qixvSettings& w = Open();
  w.SelectCategory("settingsGrid");
  // The sign holds the switch's state: a positive scale shows as checked, a negative one as
  // unchecked, and the amount stays the same either way.
  viewer->SetSetting(6, qixVariant(6000));
  EXPECT_TRUE(Find("gridscaleexport")->HasAttribute("checked"));
  // With the guard set, the same call that otherwise turns the sign leaves the stored 6000 alone.
  w.SetGridGuard(true);
  w.OnSettingCheckboxChanged("gridscaleexport", false);
  EXPECT_EQ(viewer->GetSetting(6).GetInt(), 6000);
  w.SetGridGuard(false);
  Toggle(Find("gridscaleexport"));
  EXPECT_EQ(viewer->GetSetting(6).GetInt(), -6000);
  // The slider's parent is hidden while the scale is negative, but the value beside it is still
  // shown. The two escaped bytes are the UTF-8 multiplication sign.
  EXPECT_EQ(Find("gridscaleexportslider")->GetParentNode()->GetProperty("display")->ToString(), "none");
  EXPECT_EQ(qixString(Find("gridscaleexportvalue")->GetInnerRML()), "-6000 \xC3\x97 -6000");
  Toggle(Find("gridscaleexport"));
  EXPECT_EQ(viewer->GetSetting(6).GetInt(), 6000);
  w.OnSettingCheckboxChanged("gridscaleother", true);
  EXPECT_EQ(viewer->GetSetting(7).GetInt(), -6000);
}

TEST_F(SettingsWindowTest, PageControlsWriteTheirSettingsScaledAndLimited)
{
  qixvSettings& w = Open();
  // The slider sends a position, not the value: 2 stands for a scale of 1.5.
  Change("uiscaleslider", "2");
  EXPECT_DOUBLE_EQ(viewer->GetSetting(77).GetDouble(), 1.5);
  Change("viewerorientation", "top");
  EXPECT_EQ(viewer->GetSetting(28).GetString(), "top");
  Change("imagecontrolsresetoptions", "onfileclose");
  EXPECT_EQ(viewer->GetSetting(40).GetString(), "onfileclose");

  w.SelectCategory("settingsPerformance");
  // Position 4 is stored as 512, whereas the thread slider below stores its position unchanged.
  Change("texturecacheslider", "4");
  EXPECT_EQ(viewer->GetSetting(39).GetInt(), 512);
  Change("loadingthreadsslider", "7");
  EXPECT_EQ(viewer->GetSetting(38).GetInt(), 7);

  w.SelectCategory("settingsGrid");
  Element* box = Find("gridsizevalue");
  dynamic_cast<Rocket::Controls::ElementFormControl*>(box)->SetValue("7000");
  // The text box writes when it loses the focus, so setting its value alone changes nothing. 7000
  // is limited to 5000, both in the setting and in the box, and 0 is raised to 1.
  box->DispatchEvent("blur", Rocket::Core::Dictionary());
  EXPECT_EQ(GetFormControlValue(box), "5000");
  EXPECT_EQ(viewer->GetSetting(4).GetInt(), 5000);
  dynamic_cast<Rocket::Controls::ElementFormControl*>(box)->SetValue("0");
  box->DispatchEvent("blur", Rocket::Core::Dictionary());
  EXPECT_EQ(viewer->GetSetting(4).GetInt(), 1);
  Toggle(Find("colorYellow"));
  EXPECT_EQ(viewer->GetSetting(5).GetString(), "yellow");
  // The colours are one choice: picking yellow has to clear red, the default.
  EXPECT_TRUE(Find("colorYellow")->HasAttribute("checked"));
  EXPECT_FALSE(Find("colorRed")->HasAttribute("checked"));

  w.SelectCategory("settingsNavigation");
  Change("digitalzoomslider", "3");
  // Each position halves the smallest scale, so 3 gives 0.5 x 0.5 x 0.5 = 0.125.
  EXPECT_DOUBLE_EQ(viewer->GetSetting(23).GetDouble(), 0.125);
  Change("inertiaslider", "4");
  EXPECT_EQ(viewer->GetSetting(22).GetInt(), 4);
  EXPECT_EQ(qixString(Find("inertiavalue")->GetInnerRML()), "[InertiaSettingWeightless]");
  Change("arrowkeyslider", "5");
  // Positions are tenths: 5 is stored as 0.5. The small tolerance allows for the rounding of a
  // float on its way to a double.
  EXPECT_NEAR(viewer->GetSetting(21).GetDouble(), 0.5, 1e-6);
  // The distance slider's container is hidden until fixed arrow keys are switched on, though its
  // setting could already be written.
  EXPECT_EQ(Find("arrowkeyscontainer")->GetProperty("display")->ToString(), "none");
  Toggle(Find("fixedarrowkeys"));
  EXPECT_EQ(Find("arrowkeyscontainer")->GetProperty("display")->ToString(), "block");

  w.SelectCategory("settingsScaleBar");
  Toggle(Find("scalebarblack"));
  EXPECT_EQ(viewer->GetSetting(1).GetString(), "black");
  Change("scalebarlengthslider", "6");
  EXPECT_EQ(viewer->GetSetting(2).GetInt(), 300);

  w.SelectCategory("settingsWidgets");
  // Both selections start at 2, so 0 and 1 can only come from these changes.
  Change("showlabeltag", "0");
  EXPECT_EQ(viewer->GetSetting(8).GetInt(), 0);
  Change("showtitletag", "1");
  EXPECT_EQ(viewer->GetSetting(60).GetInt(), 1);
}

TEST_F(SettingsWindowTest, TheThumbnailTypeReachesTheThumbnailersStore)
{
  Open().SelectCategory("settingsBrowser");
  Toggle(Find("thumbmacro"));
  EXPECT_EQ(viewer->GetSetting(1000).GetString(), "macro");
  // Made after the click, so it finds the value in its own store. The setting has another name
  // there: "thumbnails", "type", against "browser", "thumbnailtype" in the viewer's table.
  qixShellExSettingsManager thumbnailer;
  EXPECT_EQ(thumbnailer.GetSetting(qixThumbnailSettingsManager::ThumbnailType).GetString(), "macro");
  EXPECT_EQ(thumbnailer.GetSettingByName("thumbnails", "type", qixVariant()).GetString(), "macro");
}

TEST_F(SettingsWindowTest, ClearingTheCacheForgetsTheRecentSlides)
{
  // The user's metadata cache, under a data folder of the test's own.
  const std::filesystem::path dataHome = qixtest::TempDir("settings-clear-cache");
  const char* old = std::getenv("XDG_DATA_HOME");
  // Copied before setenv, which may invalidate the pointer. old is used later only to tell whether
  // the variable was set.
  const std::string saved = old ? old : "";
  ::setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
  const qixMetadataKey key("Test.Value");
  {
    // The cache object is gone before the button is pressed, so the clearing meets an entry
    // written earlier and not one still in use by the test.
    qixvMetadataCache cache(nullptr);
    const qixVariant object = cache.GetCacheEntry("/slides/a.svs");
    ASSERT_TRUE(object.IsSet());
    cache.SetMetadata(object, key, qixVariant(std::int64_t{7}));
    // Shows that the entry can be read back; without this, finding nothing after the clearing
    // would prove little.
    ASSERT_EQ(cache.GetMetadata(object, key).GetInt64(), 7);
  }
  // All ten recent entries are filled. Their keys are the id less 78: id 78 is "0" and id 87 is
  // "9".
  for (int id = 78; id <= 87; ++id) viewer->SetSetting(id, qixVariant(FormatString("/slides/%d.svs", id)));
  Open().SelectCategory("settingsBrowser");
  Rocket::Core::Dictionary parameters;
  parameters.Set("button", 0);
  Find("browserclearcache")->DispatchEvent("click", parameters);
  for (int id = 78; id <= 87; ++id) {
    EXPECT_EQ(viewer->GetSetting(id).GetString(), "") << id;
    // The empty text above is also the default. Only the null by name shows that the entry was
    // removed and not stored as an empty text.
    EXPECT_TRUE(viewer->GetSettingByName("recent", FormatString("%d", id - 78), qixVariant()).IsNull()) << id;
  }
  // Nothing of the section is left in the store either.
  qixvSettingsManager reread;
  for (int id = 78; id <= 87; ++id)
    EXPECT_TRUE(reread.GetSettingByName("recent", FormatString("%d", id - 78), qixVariant()).IsNull()) << id;
  EXPECT_EQ(host->messages, (std::vector<qixString>{"info [SettingsClearCacheSuccess]"}));
  {
    // The file is still there, with nothing of the slide in it.
    ASSERT_TRUE(std::filesystem::exists(qixvMetadataCache::DefaultPath().c_str()));
    qixvMetadataCache cache(nullptr);
    EXPECT_TRUE(cache.GetMetadata(cache.GetCacheEntry("/slides/a.svs"), key).IsNull());
  }
  old ? ::setenv("XDG_DATA_HOME", saved.c_str(), 1) : ::unsetenv("XDG_DATA_HOME");
}

// The home page lists the recent slides: clearing the caches lists it
// again without them. A browser showing a folder is left as it is.
TEST_F(SettingsWindowTest, ClearingTheCacheListsTheBrowsersHomePageAgain)
{
  const std::filesystem::path dataHome = qixtest::TempDir("settings-clear-cache-home");
  const char* old = std::getenv("XDG_DATA_HOME");
  const std::string saved = old ? old : "";
  ::setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
  viewer->SetSetting(78, qixVariant("/slides/a.svs.|.Slide A.|./slides/a.svs"));
  browsertest::RecordingHost browserHost;
  qixvBrowser browser(nullptr, *viewer, languages, &browserHost, &browserHost);
  browser.Load(context);
  browser.Show(qixvGuiDocument::kShow, false, false);
  // The browser finishes its listing during its own Update calls, so the wait has to keep drawing
  // frames until it no longer loads.
  const auto settle = [&] {
    return browsertest::WaitUntil([&] {
      browser.Update(*device);
      return !browser.IsLoading();
    });
  };
  // Looks the entry up anew on each call, because listing the page again replaces its elements.
  const auto listsRecent = [&] { return browser.GetDocument()->GetElementById("file:/slides/a.svs") != nullptr; };
  ASSERT_TRUE(settle());
  ASSERT_EQ(browser.GetCurrentPath(), "");
  ASSERT_TRUE(listsRecent()) << "the home page shows the recent slide";
  // The settings window reaches the browser only through the host. Without this line the button
  // would clear the entries but list nothing again.
  host->browser = &browser;
  Open().SelectCategory("settingsBrowser");
  Rocket::Core::Dictionary parameters;
  parameters.Set("button", 0);
  Find("browserclearcache")->DispatchEvent("click", parameters);
  // The click only starts the new listing; the old entry may stand until it has finished.
  ASSERT_TRUE(settle());
  EXPECT_FALSE(listsRecent()) << "listed again, without the forgotten slide";
  EXPECT_EQ(host->messages, (std::vector<qixString>{"info [SettingsClearCacheSuccess]"}));

  // In a folder: nothing is listed again.
  const std::filesystem::path folder = qixtest::TempDir("settings-clear-cache-folder");
  std::filesystem::create_directories(folder / "sub");  // an empty folder is not shown
  browser.BrowseTo(folder.string(), true);
  ASSERT_TRUE(settle());
  ASSERT_EQ(browser.GetCurrentPath(), folder.string());
  Find("browserclearcache")->DispatchEvent("click", parameters);
  // Checked straight after the click with no frame in between: a listing started by it would still
  // be loading here.
  EXPECT_FALSE(browser.IsLoading());
  EXPECT_EQ(browser.GetCurrentPath(), folder.string());
  // The browser is a local of this test and is destroyed before TearDown runs. The window and the
  // host's pointer therefore have to let go of it now.
  window.reset();
  host->browser = nullptr;
  old ? ::setenv("XDG_DATA_HOME", saved.c_str(), 1) : ::unsetenv("XDG_DATA_HOME");
}

TEST_F(SettingsWindowTest, FileTypesCompareWithCaseWhileTheBrowserExpansionDoesNot)
{
  qixvSettings& w = Open();
  w.SelectCategory("settingsBrowser");
  ASSERT_NE(Find("svs"), nullptr);
  ASSERT_NE(Find("scn"), nullptr);
  // "SCN" in capitals doesn't check the scn switch, but ExpandFileTypeExtensions below takes it as
  // scn. The test holds on to both behaviours.
  viewer->SetSetting(49, qixVariant("svs,SCN"));
  EXPECT_TRUE(Find("svs")->HasAttribute("checked"));
  EXPECT_FALSE(Find("scn")->HasAttribute("checked"));
  const std::vector<qixString> extensions = w.ExpandFileTypeExtensions({"svs", "SCN"});
  EXPECT_NE(std::find(extensions.begin(), extensions.end(), "svs"), extensions.end());
  EXPECT_NE(std::find(extensions.begin(), extensions.end(), "scn"), extensions.end());
  // The user's switch writes the keys of every checked type in order.
  Toggle(Find("scn"));
  qixString expected;
  // A type's first extension is its key. The expected text is built in the window's own order of
  // types, so the test doesn't depend on which of the two comes first.
  for (const auto& type : w.GetFileTypes()) {
    const qixString& key = type.extensions.front();
    if (key == "svs" || key == "scn") expected += (expected.empty() ? "" : ",") + key;
  }
  EXPECT_EQ(viewer->GetSetting(49).GetString(), expected);
  // An empty list means no type is checked; it isn't replaced by the default list.
  viewer->SetSetting(49, qixVariant(""));
  EXPECT_FALSE(Find("svs")->HasAttribute("checked"));
}

TEST_F(SettingsWindowTest, TheScreensPagePlacesBothDisplaysAndOffersToSaveALayout)
{
  qixvSettings& w = Open();
  w.SelectCategory("settingsScreens");
  Element* container = Find("settingsScreenContainer");
  ASSERT_NE(container, nullptr);
  ASSERT_EQ(container->GetNumChildren(), 2);
  // Box: the area's width less 16 by half its height less 4; the virtual
  // screen is 3200 x 1080.
  const float boxWidth = qixvGui::PropertyNumber(container, "width");
  const float boxHeight = qixvGui::PropertyNumber(container, "height");
  // The larger ratio wins, so that the whole arrangement fits both ways. With a box of 400 x 200,
  // 3200 / 400 = 8 and 1080 / 200 = 5.4 give 8, and the first display becomes 1920 / 8 - 2 = 238
  // wide.
  const float scale = std::max(3200.0f / boxWidth, 1080.0f / boxHeight);
  Element* first = container->GetChild(0);
  Element* second = container->GetChild(1);
  EXPECT_NEAR(qixvGui::PropertyNumber(first, "width"), 1920.0f / scale - 2.0f, 0.01f);
  EXPECT_NEAR(qixvGui::PropertyNumber(second, "width"), 1280.0f / scale - 2.0f, 0.01f);
  // The distance between the displays is the full 1920 / scale, 240 in that example; the 2 is
  // taken from the width only and leaves a gap.
  EXPECT_NEAR(qixvGui::PropertyNumber(second, "left") - qixvGui::PropertyNumber(first, "left"), 1920.0f / scale, 0.01f);
  // The arrangement is centred in height: with the same box, (200 - 135) / 2 = 32.5.
  EXPECT_NEAR(qixvGui::PropertyNumber(first, "top"), (boxHeight - 1080.0f / scale) / 2.0f, 0.01f);
  EXPECT_EQ(qixString(first->GetInnerRML()), "1");
  EXPECT_NE(qixString(Pane()->GetInnerRML()).find("[SettingsPromptSaveLayout]"), std::string::npos);
  // With no layout stored there is nothing to clear and nothing to load at start, hence a disabled
  // button and no switch.
  EXPECT_TRUE(Find("windowclear")->IsClassSet("disabled"));
  EXPECT_EQ(w.GetSwitchUpdater().Find("loadlayoutstartup"), nullptr);

  // Saving a layout rebuilds the page with its two switches, once.
  Rocket::Core::Dictionary parameters;
  parameters.Set("button", 0);
  // Goes through the host's SaveSettingsLayout, after which the page is built anew.
  Find("windowremember")->DispatchEvent("click", parameters);
  ASSERT_NE(Find("loadlayoutstartup"), nullptr);
  EXPECT_EQ(qixString(Pane()->GetInnerRML()).find("[SettingsPromptSaveLayout]"), std::string::npos);
  // The page is built again and then selected again. The record of the old switch must go with its
  // element, or the updater would hold two of the same name.
  w.RefreshScreensPage();
  w.SelectCategory("settingsScreens");
  int count = 0;
  // The comparison counts as 1 or 0, so this adds up the records of that name.
  for (const auto& record : w.GetSwitchUpdater().GetSwitches()) count += record->optionName == "loadlayoutstartup";
  EXPECT_EQ(count, 1);
  // A stored layout loads at start unless the user says otherwise.
  EXPECT_TRUE(Find("loadlayoutstartup")->HasAttribute("checked"));
  Toggle(Find("loadlayoutstartup"));
  EXPECT_FALSE(host->layouts.GetLoadsOnStartup());
  EXPECT_FALSE(Find("windowclear")->IsClassSet("disabled"));
}

TEST_F(SettingsWindowTest, RefreshScreensPageRebuildsOnlyAShownScreensPage)
{
  qixvSettings& w = Open();
  w.SelectCategory("settingsScreens");
  // Kept for comparing addresses only; after the rebuild the element may no longer exist and must
  // not be used.
  Element* before = Find("settingsScreenContainer");
  host->system.SetDisplays({{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 96}});
  w.RefreshScreensPage();
  Element* after = Find("settingsScreenContainer");
  ASSERT_NE(after, nullptr);
  EXPECT_NE(before, after);
  EXPECT_EQ(after->GetNumChildren(), 1);
  w.SelectCategory("settingsGeneral");
  host->system.SetDisplays({{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 96}, {{1920, 0, 1280, 1024}, {1920, 0, 1280, 984}, 96}});
  w.RefreshScreensPage();
  // Two displays are present again but the General page was shown, so the Screens page still has
  // the single display of its last build.
  EXPECT_EQ(Find("settingsScreenContainer")->GetNumChildren(), 1);
}

TEST_F(SettingsWindowTest, ASettingWrittenOnAWorkerThreadIsShownOnTheNextFrame)
{
  qixvSettings& w = Open();
  w.SelectCategory("settingsPerformance");
  std::thread worker([&] { viewer->SetSetting(38, qixVariant(2)); });
  worker.join();
  // The write is complete after the join, yet the slider keeps the default 4: a change from
  // another thread waits for the next Update, because the document belongs to the window's thread.
  EXPECT_EQ(GetFormControlValue(Find("loadingthreadsslider")), "4");
  Frames(1);
  EXPECT_EQ(GetFormControlValue(Find("loadingthreadsslider")), "2");
  EXPECT_EQ(qixString(Find("loadingthreadsvalue")->GetInnerRML()), "2");

  // Frames drawn while a worker writes (a race for the thread checker if
  // the worker touched the document); the last value is shown.
  std::atomic<bool> done{false};
  std::thread writer([&] {
    // 1 + i % 8 runs through 1 to 8 over and over. The closing 6 gives the test one known end
    // value.
    for (int i = 0; i < 200; ++i) viewer->SetSetting(38, qixVariant(1 + i % 8));
    viewer->SetSetting(38, qixVariant(6));
    done = true;
  });
  while (!done) Frames(1);
  writer.join();
  // The last write may have come after the loop's final Update, so one more frame is needed to
  // show it.
  Frames(1);
  EXPECT_EQ(GetFormControlValue(Find("loadingthreadsslider")), "6");
  EXPECT_EQ(qixString(Find("loadingthreadsvalue")->GetInnerRML()), "6");
}

TEST(SettingsSliders, ValuesMapToPositionsAndLabels)
{
  // A scale between two positions takes the higher one: 1.1 and 1.25 go to 2, which stands for
  // 1.5, and 1.75 goes to 3, which stands for 2. The label still gives the real value.
  EXPECT_EQ(sl::UiScalePosition(1.25f), 2);
  EXPECT_EQ(sl::UiScaleText(1.25f), "125%");
  EXPECT_EQ(sl::UiScalePosition(1.1f), 2);
  EXPECT_EQ(sl::UiScalePosition(1.75f), 3);
  // 0.3 lies between 0.5 (position 1) and 0.25 and takes position 1, while the label comes from 1
  // / 0.3 = 3.33, shown as "3x".
  EXPECT_EQ(sl::DigitalZoomPosition(0.3f), 1);
  EXPECT_EQ(sl::DigitalZoomText(0.3f), "3x");
  EXPECT_EQ(sl::DigitalZoomPosition(1.0f), 0);
  EXPECT_EQ(sl::DigitalZoomText(1.0f), "None");
  // The position is limited to 1 at the low end and 10 at the high end, but the label isn't: 0.05
  // shows as 5% and 1.5 as 150%.
  EXPECT_EQ(sl::ArrowKeyPosition(0.05f), 1);
  EXPECT_EQ(sl::ArrowKeyText(0.05f), "5%");
  EXPECT_EQ(sl::ArrowKeyPosition(1.5f), 10);
  EXPECT_EQ(sl::ArrowKeyText(1.5f), "150%");
  EXPECT_EQ(sl::ScaleBarLengthPosition(230), 4);
  EXPECT_EQ(sl::ScaleBarLengthPosition(100), 3);
  EXPECT_EQ(sl::TextureCachePosition(512), 4);
  EXPECT_EQ(sl::TextureCachePosition(64), 1);
  // The setting counts in units of 1024 x 1024 bytes: 512 x 1048576 = 536870912.
  EXPECT_EQ(sl::TextureCacheText(512), FormatByteSize(536870912u));
  // Out of range values go to the nearer end, 7 to 4 and -1 to 0, and here the label follows the
  // limited position.
  EXPECT_EQ(sl::InertiaPosition(7), 4);
  EXPECT_EQ(sl::InertiaText(7), "[InertiaSettingWeightless]");
  EXPECT_EQ(sl::InertiaPosition(-1), 0);
  EXPECT_EQ(sl::InertiaText(-1), "[InertiaSettingDisabled]");
  EXPECT_EQ(sl::GridScaleText(-6000), "-6000 \xC3\x97 -6000");
  // The power of two in the zoom, rounded down: 8 gives 3, and 3, lying between 2 and 4, gives 1.
  EXPECT_EQ(ZoomToSliderPosition(8), 3);
  EXPECT_EQ(ZoomToSliderPosition(3), 1);
  EXPECT_FLOAT_EQ(sl::UiScaleFromPosition(3), 2.0f);
  EXPECT_FLOAT_EQ(sl::MinimumScaleFromPosition(1), 0.5f);
}

TEST_F(SettingsWindowTest, TheDisplaysPutAStoredValueIntoTheControls)
{
  // Stored before the window exists, so the controls have to take these values while they are
  // being built and not from a later notification.
  viewer->SetSetting(77, qixVariant(1.25));
  viewer->SetSetting(6, qixVariant(-6000));
  qixvSettings& w = Open();
  // Position 2 stands for 1.5 when the user moves the slider. If filling the control were taken
  // for such a change, the stored 1.25 would be overwritten; the last check of this test would
  // show it.
  EXPECT_EQ(GetFormControlValue(Find("uiscaleslider")), "2");
  EXPECT_EQ(qixString(Find("uiscalevalue")->GetInnerRML()), "125%");
  w.SelectCategory("settingsGrid");
  EXPECT_EQ(Find("gridscaleexportslider")->GetParentNode()->GetProperty("display")->ToString(), "none");
  EXPECT_FALSE(Find("gridscaleexport")->HasAttribute("checked"));
  // The registered colour is a name: its radio is checked.
  EXPECT_TRUE(Find("colorRed")->HasAttribute("checked"));
  w.SelectCategory("settingsWidgets");
  EXPECT_EQ(GetSelectValue(Find("showtitletag")), "2");
  EXPECT_EQ(GetSelectValue(Find("showlabeltag")), "2");
  // With the page already open, the selection has to follow the notification.
  viewer->SetSetting(8, qixVariant(0));
  EXPECT_EQ(GetSelectValue(Find("showlabeltag")), "0");
  // Opening the window writes nothing.
  EXPECT_DOUBLE_EQ(viewer->GetSetting(77).GetDouble(), 1.25);
}

}  // namespace
