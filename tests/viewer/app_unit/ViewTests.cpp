// The view root on the CPU device with the UI library started: tabs and the
// tab-deletion thread, setting notices, keys and menu items, the cursor,
// the render pass with captures and tooltips, the window menu and the
// window set (with windows of the test's own).
#include "viewer/app/qixvView.h"

#include "annotations/qixAnnotationState.h"
#include "foundation/qixException.h"
#include "rocket/Core/Context.h"
#include "rocket/Core/ElementDocument.h"
#include "rocket/Core/Input.h"
#include "tests/viewer/app_unit/WindowTestSupport.h"
#include "tests/viewer/support/CpuViewTestSupport.h"
#include "tests/viewer/documents/PaneTestSupport.h"
#include "tests/viewer/gui/GuiWindowTestWindow.h"
#include "viewer/annotationtools/qixvAnnotationFavourites.h"
#include "viewer/annotationtools/qixvToolManager.h"
#include "viewer/app/qixvToolSet.h"
#include "viewer/browser/qixvBrowser.h"
#include "viewer/documents/qixvLoaderDocument.h"
#include "viewer/gui/qixvTab.h"
#include "viewer/gui/qixvTabStrip.h"
#include "viewer/gui/qixvTips.h"
#include "viewer/gui/qixvToolbar.h"
#include "viewer/render/qixvSoftwareRenderDevice.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
namespace win = platform::window;
using namespace Rocket::Core::Input;

namespace {

constexpr int kCtrl = 1, kShift = 2, kAlt = 4;
constexpr int kPlainViewWidth = 320, kPlainViewHeight = 240;

// The top-level window as the view sees it: what it was asked, and the
// answer of its save dialog.
class FakeWindow final : public qixvWindow {
 public:
  explicit FakeWindow(qixvWindowApp& app) : m_app(app) {}
  void Minimize() override {}
  void Close(bool all) override { closes.push_back(all); }
  qixvWindow* GetCurrentWindow() override { return this; }
  qixvWindowApp& GetApp() override { return m_app; }
  qixRect GetRect() const override { return {}; }
  void SetRect(const qixRect&) override {}
  qixFilename SaveFileDialog(int, const qixString& title, const qixString&, const qixString&) override
  {
    dialogTitles.push_back(title);
    return qixFilename(dialogAnswer);
  }
  bool CanSyncAll() override { return canSyncAll; }
  bool IsSyncedAll() override { return synced; }
  void SyncAll() override { synced = true; }
  void DesyncAll() override { ++desyncs; }
  bool ToggleMaximize() override { return true; }
  bool IsMaximized() const override { return false; }
  void SetCursor(int type) override { cursors.push_back(type); }
  void SavePlacement(int) override {}
  qixvWindowView& GetView() override { return *view; }

  qixvWindowApp& m_app;
  qixvWindowView* view = nullptr;
  std::vector<bool> closes;
  std::vector<int> cursors;
  std::vector<qixString> dialogTitles;
  qixString dialogAnswer;
  bool canSyncAll = false;
  bool synced = false;
  int desyncs = 0;
};

// The program's "gui" and "languages" folders, and the test windows'
// documents, in one resource folder.
// The help window is a categorised window: it keeps its own document.
fs::path MakeResourceFolder(const std::string& test)
{
  return qixvtest::ResourcesWithPlainWindows(
      "view-", test, {"counttracker", "counttrackercolumneditor", "signin", "info", "slideimage"});
}

class NamedWindow final : public qixvGuiWindow {
 public:
  NamedWindow(qixvUiView* view, qixSettingsManager& settings, qixLanguageManager& languages, const char* name,
              bool addressable, int* loads = nullptr)
      : qixvGuiWindow(view, settings, languages, addressable), m_name(name), m_loads(loads)
  {
  }
  qixString GetName() const override { return m_name; }
  void Load(Rocket::Core::Context* context) override
  {
    if (m_loads != nullptr) ++*m_loads;
    qixvGuiWindow::Load(context);
  }

 private:
  qixString m_name;
  int* m_loads;
};

// A window that records the documents handed to it.
class DocumentWindow final : public qixvGuiWindow, public qixvDocumentWindow {
 public:
  DocumentWindow(qixvUiView* view, qixSettingsManager& settings, qixLanguageManager& languages,
                 std::vector<qixvDocument*>* heard)
      : qixvGuiWindow(view, settings, languages, true), m_heard(heard)
  {
  }
  qixString GetName() const override { return "info"; }
  void SetDocument(qixvDocument* document) override { m_heard->push_back(document); }

 private:
  std::vector<qixvDocument*>* m_heard;
};

// A sign-in window that runs a call in each of its frames.
class CallingWindow final : public qixvGuiWindow {
 public:
  CallingWindow(qixvUiView* view, qixSettingsManager& settings, qixLanguageManager& languages,
                std::function<void()> call)
      : qixvGuiWindow(view, settings, languages, true), m_call(std::move(call))
  {
  }
  qixString GetName() const override { return "signin"; }
  void Update(qixvRenderDevice& device) override
  {
    qixvGuiWindow::Update(device);
    m_call();
  }

 private:
  std::function<void()> m_call;
};

qixvWindowRow Row(const char* name, bool addressable = true)
{
  return {name, [name, addressable](qixvWindowSet&, qixvUiView* view, qixSettingsManager& s, qixLanguageManager& l)
                    -> std::unique_ptr<qixvGuiDocument> {
            return std::make_unique<NamedWindow>(view, s, l, name, addressable);
          }};
}

class View : public qixvtest::SettingsTest {
 protected:
  void SetUp() override
  {
    qixvtest::SettingsTest::SetUp();
    const std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
    resources = MakeResourceFolder(name);
    ::setenv("QIX_RESOURCE_DIR", resources.c_str(), 1);
    ASSERT_NO_FATAL_FAILURE(qixvtest::StartApp(system, app));
    window = std::make_unique<FakeWindow>(*app);
    view = std::make_unique<qixvView>(*app, app->GetServices());
    window->view = view.get();
    view->Setup(*window, device, kPlainViewWidth, kPlainViewHeight);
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
  qixSettingsManager& Settings() { return app->GetSettings(); }
  std::vector<std::string> Messages(const char* kind = "info")
  {
    std::vector<std::string> out;
    for (const auto& m : view->GetMessages())
      if (m.kind == kind) out.push_back(m.text);
    return out;
  }
  // A test document in the pane of the tab.
  panetest::TestDocument* Put(qixvTab* tab, std::int32_t pane, const char* name)
  {
    auto document = std::make_unique<panetest::TestDocument>(tab, &journal, name);
    panetest::TestDocument* raw = document.get();
    tab->SetPaneDocument(pane, false, false, std::move(document), false);
    return raw;
  }
  Rocket::Core::ElementDocument* LoadDocument(const std::string& rml)
  {
    Rocket::Core::ElementDocument* d = view->GetContext()->LoadDocumentFromMemory(rml);
    d->Show();
    d->RemoveReference();
    return d;
  }
  std::string Magic(const fs::path& file, std::size_t n)
  {
    std::ifstream in(file, std::ios::binary);
    std::string bytes(n, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(n));
    return bytes;
  }

  fs::path resources;
  win::FakeWindowSystem system;
  std::unique_ptr<qixvApp> app;
  std::unique_ptr<FakeWindow> window;
  qixvSoftwareRenderDevice device{qixvSize{kPlainViewWidth, kPlainViewHeight}};
  std::unique_ptr<qixvView> view;
  std::vector<std::string> journal;
};

// ---------------------------------------------------------------- tabs

TEST_F(View, StartsWithTabZeroAndNumbersFromTheLastTab)
{
  ASSERT_EQ(view->GetTabSet().GetTabs().size(), 1u);
  EXPECT_EQ(view->GetTabSet().GetTabNumber(view->GetTabSet().GetCurrentTab()), 0);
  EXPECT_EQ(view->NewTab(), 1);
  EXPECT_EQ(view->NewTab(), 2);
  view->GetTabSet().CloseTab(view->GetTabSet().GetTabs().back());
  EXPECT_EQ(view->NewTab(), 2);  // the closed tab's predecessor plus one
  view->GetTabSet().CloseTab(view->GetTabSet().GetTabs()[1]);
  EXPECT_EQ(view->NewTab(), 3);
}

TEST_F(View, ClosingTheCurrentTabSelectsTheRightOneAndTheRightmostTheLeftOne)
{
  view->NewTab();
  view->NewTab();
  std::vector<qixvTab*> tabs = view->GetTabSet().GetTabs();
  view->GetTabSet().SetCurrentTab(tabs[1]);
  view->GetTabSet().CloseTab(tabs[1]);
  EXPECT_EQ(view->GetTabSet().GetCurrentTab(), tabs[2]);
  view->GetTabSet().CloseTab(tabs[2]);
  EXPECT_EQ(view->GetTabSet().GetCurrentTab(), tabs[0]);
  EXPECT_TRUE(window->closes.empty());
}

TEST_F(View, ClosingTheOnlyTabClosesTheWindowAndNothingIsDrawnOrCaptured)
{
  Put(view->GetTabSet().GetCurrentTab(), 0, "A");
  view->GetTabSet().CloseTab(view->GetTabSet().GetCurrentTab());
  EXPECT_EQ(view->GetTabSet().GetCurrentTab(), nullptr);
  EXPECT_EQ(window->closes, std::vector<bool>{false});
  EXPECT_EQ(view->GetTabSet().GetAllDocuments().size(), 0u);
  // Without a current tab a capture waits.
  const fs::path out = resources / "waits.png";
  view->ExportScreen(out.string(), {});
  view->Render();
  view->Render();
  EXPECT_EQ(view->GetRenderPass().GetCapture().GetRequest(), 1);
  EXPECT_EQ(view->GetRenderPass().GetPresentedFrames(), 0);
  EXPECT_FALSE(fs::exists(out));
  view.reset();  // the queued tab goes with the view
}

// The close button of the only tab: its animation ends inside a frame (the
// strip's per-frame step), and that frame closes the window and goes on
// without a tab. What showed the tab's document shows nothing afterwards.
TEST_F(View, TheOnlyTabsCloseButtonEndsItsAnimationInAFrameThatGoesOnWithoutATab)
{
  qixvTab* tab = view->GetTabSet().GetCurrentTab();
  panetest::TestDocument* shown = Put(tab, 0, "A");
  qixvTabStrip* strip = view->GetTabSet().GetTabStrip();
  ASSERT_NE(strip, nullptr);
  ASSERT_NE(strip->GetTabElement(tab), nullptr);
  auto* tools = dynamic_cast<qixvToolManager*>(view->GetTabSet().GetHost().GetToolManager());
  qixvToolbar* toolbar = view->GetToolSet().GetToolbar();
  ASSERT_NE(tools, nullptr);
  ASSERT_NE(toolbar, nullptr);
  view->Render();
  ASSERT_EQ(tools->GetActiveDocument(), shown);
  ASSERT_EQ(toolbar->GetCurrentDocument(), shown);

  // A click on the close button, where the user clicks it.
  Rocket::Core::ElementList close;
  strip->GetTabElement(tab)->GetElementsByClassName(close, "closeTab");
  ASSERT_FALSE(close.empty());
  const Rocket::Core::Vector2f at = close[0]->GetAbsoluteOffset(Rocket::Core::Box::BORDER);
  const Rocket::Core::Vector2f size = close[0]->GetBox().GetSize(Rocket::Core::Box::BORDER);
  Rocket::Core::Context* context = view->GetContext();
  context->ProcessMouseMove(static_cast<int>(at.x + size.x / 2), static_cast<int>(at.y + size.y / 2), 0);
  context->ProcessMouseButtonDown(0, 0);
  context->ProcessMouseButtonUp(0, 0);
  ASSERT_TRUE(strip->IsClosing());

  // 40 dp a frame: a tab of at most 200 dp goes within six frames.
  for (int frame = 0; frame < 10 && window->closes.empty(); ++frame) view->Render();
  EXPECT_EQ(window->closes, std::vector<bool>{false});
  EXPECT_EQ(view->GetTabSet().GetCurrentTab(), nullptr);
  EXPECT_TRUE(view->GetTabSet().GetTabs().empty());
  EXPECT_FALSE(strip->IsClosing());
  EXPECT_EQ(strip->GetTabCount(), 0u);
  EXPECT_EQ(view->GetWindowSet().GetCurrentDocument(), nullptr);
  EXPECT_EQ(tools->GetActiveDocument(), nullptr);
  EXPECT_EQ(toolbar->GetCurrentDocument(), nullptr);
  // The closing frame was the document's last: it was asked for its tiles
  // no more once it was gone.
  ASSERT_FALSE(journal.empty());
  EXPECT_EQ(journal.back(), "A:destroyed");

  // Until the window goes, frames draw nothing, and keys and clicks find no
  // tab.
  const std::int32_t presented = view->GetRenderPass().GetPresentedFrames();
  view->OnKeyDown(KI_W, kCtrl);
  context->ProcessMouseMove(160, 120, 0);
  context->ProcessMouseButtonDown(0, 0);
  context->ProcessMouseButtonUp(0, 0);
  view->Render();
  EXPECT_EQ(view->GetRenderPass().GetPresentedFrames(), presented);
  view.reset();
}

// The random walk once closed the window's last tab inside a frame (the
// only tab's close button, whose animation ends in the strip's per-frame
// step) with an image export due in that frame, which then asked the tab
// it no longer had to stop capturing. The export is taken without the tab.
TEST_F(View, AnExportDueInTheFrameThatClosesTheOnlyTabIsTakenWithoutTheTab)
{
  qixvTab* tab = view->GetTabSet().GetCurrentTab();
  Put(tab, 0, "A");
  qixvTabStrip* strip = view->GetTabSet().GetTabStrip();
  ASSERT_NE(strip, nullptr);
  ASSERT_NE(strip->GetTabElement(tab), nullptr);
  view->Render();
  Rocket::Core::ElementList close;
  strip->GetTabElement(tab)->GetElementsByClassName(close, "closeTab");
  ASSERT_FALSE(close.empty());
  const Rocket::Core::Vector2f at = close[0]->GetAbsoluteOffset(Rocket::Core::Box::BORDER);
  const Rocket::Core::Vector2f size = close[0]->GetBox().GetSize(Rocket::Core::Box::BORDER);
  Rocket::Core::Context* context = view->GetContext();
  context->ProcessMouseMove(static_cast<int>(at.x + size.x / 2), static_cast<int>(at.y + size.y / 2), 0);
  context->ProcessMouseButtonDown(0, 0);
  context->ProcessMouseButtonUp(0, 0);
  ASSERT_TRUE(strip->IsClosing());

  // An export asked for before every frame: one is due in the closing one.
  fs::path last;
  for (int frame = 0; frame < 10 && window->closes.empty(); ++frame) {
    last = resources / ("frame" + std::to_string(frame) + ".png");
    view->ExportScreen(last.string(), {});
    view->Render();
  }
  ASSERT_EQ(window->closes, std::vector<bool>{false});
  EXPECT_EQ(view->GetTabSet().GetCurrentTab(), nullptr);
  EXPECT_TRUE(fs::exists(last)) << last;
  view.reset();
}

TEST_F(View, CloseOtherTabsKeepsOnlyTheGivenTab)
{
  view->NewTab();
  view->NewTab();
  view->GetTabSet().CloseOtherTabs(nullptr);
  EXPECT_EQ(view->GetTabSet().GetTabs().size(), 3u);
  qixvTab* kept = view->GetTabSet().GetTabs()[1];
  view->GetTabSet().CloseOtherTabs(kept);
  EXPECT_EQ(view->GetTabSet().GetTabs(), std::vector<qixvTab*>{kept});
  EXPECT_EQ(view->GetTabSet().GetCurrentTab(), kept);
  view->GetTabSet().GetDeletionThread()->Flush();
}

TEST_F(View, AllDocumentsOfAllTabsWithoutEmptyPanes)
{
  qixvTab* first = view->GetTabSet().GetCurrentTab();
  first->SetLayout(21);
  panetest::TestDocument* a = Put(first, 1, "A");
  view->NewTab();
  qixvTab* second = view->GetTabSet().GetCurrentTab();
  second->SetLayout(31);
  panetest::TestDocument* b = Put(second, 0, "B");
  panetest::TestDocument* c = Put(second, 2, "C");
  ASSERT_TRUE(second->GetDocument(1)->IsEmpty());
  EXPECT_EQ(view->GetTabSet().GetAllDocuments(), (std::vector<qixvDocument*>{a, b, c}));
}

TEST_F(View, AHundredTabsClosedWhileFramesRender)
{
  for (int i = 0; i < 100; ++i) {
    view->NewTab();
    Put(view->GetTabSet().GetCurrentTab(), 0, "A");
    view->Render();
    view->GetTabSet().CloseTab(view->GetTabSet().GetCurrentTab());
    view->Render();
  }
  view->GetTabSet().GetDeletionThread()->Flush();
  EXPECT_EQ(view->GetTabSet().GetTabs().size(), 1u);
}

// ------------------------------------------------------------ settings

TEST_F(View, SettingNoticesForTheSettingsThatNeedARestart)
{
  Settings().SetSetting(11, qixVariant(false));
  Settings().SetSetting(62, qixVariant(false));
  Settings().SetSetting(0, qixVariant(true));
  EXPECT_TRUE(Messages().empty());
  // 37 (exclusive full screen) has no row while the mode does not exist.
  view->GetTabSet().OnSettingVariantChanged(37, qixVariant(true));
  Settings().SetSetting(38, qixVariant(3));
  Settings().SetSetting(77, qixVariant(1.5f));
  Settings().SetSetting(88, qixVariant("japanese"));
  EXPECT_EQ(Messages(), (std::vector<std::string>{"[RequiresRestart]", "[RequiresNewImages]",
                                                  "[UIScaleSet] - [RequiresRestart]",
                                                  "[LanguageSet] - [RequiresRestart]"}));
}

// ---------------------------------------------------------------- keys

TEST_F(View, CtrlTabAndCtrlShiftTabWrapAround)
{
  view->NewTab();
  view->NewTab();
  const std::vector<qixvTab*> tabs = view->GetTabSet().GetTabs();
  view->OnKeyDown(KI_TAB, kCtrl);
  EXPECT_EQ(view->GetTabSet().GetCurrentTab(), tabs[0]);  // from the last to the first
  view->OnKeyDown(KI_TAB, kCtrl | kShift);
  EXPECT_EQ(view->GetTabSet().GetCurrentTab(), tabs[2]);  // from the first to the last
  view->OnKeyDown(KI_TAB, kCtrl | kShift);
  EXPECT_EQ(view->GetTabSet().GetCurrentTab(), tabs[1]);
}

TEST_F(View, CtrlBCyclesTheScaleBarStyleAndShowsAHiddenBar)
{
  Settings().SetSetting(0, qixVariant(false));
  Settings().SetSetting(1, qixVariant("white"));
  view->OnKeyDown(KI_B, kCtrl);
  EXPECT_TRUE(static_cast<bool>(Settings().GetSetting(0)));
  EXPECT_EQ(Settings().GetSetting(1).GetString(), "white");  // only shown
  for (const char* next : {"black", "block", "white"}) {
    view->OnKeyDown(KI_B, kCtrl);
    EXPECT_EQ(Settings().GetSetting(1).GetString(), next);
  }
  Settings().SetSetting(1, qixVariant("other"));
  view->OnKeyDown(KI_B, kCtrl);
  EXPECT_EQ(Settings().GetSetting(1).GetString(), "white");
  view->OnKeyDown(KI_B, 0);
  EXPECT_FALSE(static_cast<bool>(Settings().GetSetting(0)));
}

TEST_F(View, ATextFieldTakesEveryKeyAndAModalDocumentKeepsAltF4)
{
  Rocket::Core::ElementDocument* form =
      LoadDocument("<rml><body><input id='field' type='text' value=''/></body></rml>");
  form->GetElementById("field")->Focus();
  view->OnKeyDown(KI_T, kCtrl);
  view->OnKeyDown(KI_F4, kAlt);
  EXPECT_EQ(view->GetTabSet().GetTabs().size(), 1u);
  EXPECT_TRUE(window->closes.empty());

  Rocket::Core::ElementDocument* box = view->GetContext()->LoadDocumentFromMemory("<rml><body>box</body></rml>");
  box->Show(Rocket::Core::ElementDocument::MODAL);
  box->RemoveReference();
  view->OnKeyDown(KI_T, kCtrl);
  EXPECT_EQ(view->GetTabSet().GetTabs().size(), 1u);  // not while a modal document has the focus
  view->OnKeyDown(KI_F4, kAlt);
  EXPECT_EQ(window->closes, std::vector<bool>{false});
  box->Hide();
  view->GetContext()->GetRootElement()->Focus();
  view->OnKeyDown(KI_T, kCtrl);
  EXPECT_EQ(view->GetTabSet().GetTabs().size(), 2u);
}

TEST_F(View, SAloneTogglesTwoWindowsShiftSSynchronisesCtrlSDoesNothing)
{
  view->GetWindowSet().CreateAll(view.get(), view->GetContext(), {Row("info"), Row("slideimage")});
  qixvWindowSet& set = view->GetWindowSet();
  view->OnKeyDown(KI_S, 0);
  EXPECT_TRUE(set.IsVisible("info"));
  EXPECT_TRUE(set.IsVisible("slideimage"));
  view->OnKeyDown(KI_S, kCtrl);
  EXPECT_TRUE(set.IsVisible("info"));
  qixvTab* tab = view->GetTabSet().GetCurrentTab();
  tab->SetLayout(21);
  view->OnKeyDown(KI_S, kShift);
  EXPECT_EQ(tab->GetSynchroniser(), nullptr);  // fewer than two images: nothing to follow
}

// Each window key toggles its windows when pressed alone (Shift+T: the TMA
// window) and leaves them alone under Ctrl or Alt.
TEST_F(View, EachWindowKeyTogglesItsWindowsAloneAndNotUnderCtrlOrAlt)
{
  struct Case {
    int key;
    int modifiers;
    std::vector<std::string> windows;
  };
  const std::vector<Case> cases = {
      {KI_O, 0, {"browse"}},           {KI_I, 0, {"imagecontrols"}},   {KI_S, 0, {"slideimage", "info"}},
      {KI_P, 0, {"settings"}},         {KI_G, 0, {"slideimage"}},      {KI_F, 0, {"info"}},
      {KI_X, 0, {"counttracker"}},     {KI_L, 0, {"annotationlist"}},  {KI_H, 0, {"help"}},
      {KI_F1, 0, {"help"}},            {KI_F2, 0, {"about"}},          {KI_T, kShift, {"tma"}},
  };
  std::vector<qixvWindowRow> rows;
  for (const char* name : {"browse", "imagecontrols", "slideimage", "info", "settings", "counttracker",
                           "annotationlist", "help", "about", "tma"})
    rows.push_back(Row(name));
  view->GetWindowSet().CreateAll(view.get(), view->GetContext(), rows);
  qixvWindowSet& set = view->GetWindowSet();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.windows.front() + " by key " + std::to_string(c.key));
    for (const int other : {kCtrl, kAlt}) {
      if (c.modifiers != 0) break;
      view->OnKeyDown(c.key, other);
      for (const std::string& name : c.windows) EXPECT_FALSE(set.IsVisible(name)) << "with modifiers " << other;
    }
    view->OnKeyDown(c.key, c.modifiers);
    for (const std::string& name : c.windows) EXPECT_TRUE(set.IsVisible(name));
    view->OnKeyDown(c.key, c.modifiers);
    for (const std::string& name : c.windows) EXPECT_FALSE(set.IsVisible(name));
  }
}

// A window hidden while it holds the focus gives the keys to the active
// pane, not to the window used before it (the UI library's choice); a
// modal one gives them back to the window it was shown over.
TEST_F(View, AWindowHiddenWithTheFocusGivesItToThePaneAModalOneToTheWindowBelow)
{
  qixvWindowSet& set = view->GetWindowSet();
  qixLanguageManager& languages = *app->GetServices().language;
  const auto add = [&](const char* name) {
    return static_cast<qixvGuiWindow*>(
        set.Add(std::make_unique<NamedWindow>(view.get(), Settings(), languages, name, false)));
  };
  qixvGuiWindow* first = add("info");
  qixvGuiWindow* second = add("slideimage");
  qixvTab* tab = view->GetTabSet().GetCurrentTab();
  Rocket::Core::ElementDocument* pane = tab->GetPane(tab->GetActivePane()).element;
  ASSERT_NE(pane, nullptr);
  const auto focusedDocument = [&] {
    Rocket::Core::Element* focus = view->GetContext()->GetFocusElement();
    return focus != nullptr ? focus->GetOwnerDocument() : nullptr;
  };
  using Mode = qixvGuiDocument;
  view->TakeBackFocus();
  first->Show(Mode::kShow, false, false);
  second->Show(Mode::kShow, false, false);
  ASSERT_EQ(focusedDocument(), second->GetDocument());
  second->Show(Mode::kHide, false, false);
  EXPECT_EQ(focusedDocument(), pane) << "the keys stayed with the other window";

  first->GetDocument()->Focus();
  second->Show(Mode::kShow, false, true);
  ASSERT_EQ(focusedDocument(), second->GetDocument());
  second->Show(Mode::kHide, false, false);
  EXPECT_EQ(focusedDocument(), first->GetDocument()) << "a modal window gives the keys back to the window below";

  // Hidden without the focus, a window leaves it where it is.
  second->Show(Mode::kShow, false, false);
  first->GetDocument()->Focus();
  second->Show(Mode::kHide, false, false);
  EXPECT_EQ(focusedDocument(), first->GetDocument());
}

TEST_F(View, CursorIdsByNameAndNoneOnTheBorder)
{
  const std::pair<const char*, int> names[] = {{"main", 0},    {"text", 1},    {"pan", 2},        {"crosshair", 3},
                                               {"resizeh", 4}, {"resizev", 5}, {"resizetlbr", 6}, {"resizebltr", 7}};
  view->OnMouseMove({10, 10}, 0);
  for (const auto& [name, id] : names) {
    view->SetCursorByName(name);
    EXPECT_EQ(view->GetToolSet().GetCursorId(), id) << name;
    EXPECT_EQ(window->cursors.back(), id) << name;
  }
  view->SetCursorByName("unknown");
  EXPECT_EQ(view->GetToolSet().GetCursorId(), 7);
  window->cursors.clear();
  for (const qixPoint p : {qixPoint{0, 10}, qixPoint{kPlainViewWidth, 10}, qixPoint{10, 0}, qixPoint{10, kPlainViewHeight + 50}}) {
    view->OnMouseMove(p, 0);
    view->SetCursorByName("text");
  }
  EXPECT_TRUE(window->cursors.empty());
}

// ---------------------------------------------------------------- menus

TEST_F(View, WindowMenuItemsAndTheirVisibility)
{
  qixvWindowMenu& menu = view->GetTabSet().OpenWindowMenu();
  ASSERT_EQ(menu.GetItems().size(), 21u);
  EXPECT_EQ(menu.GetItems().front().id, "browse");
  EXPECT_EQ(menu.GetItems().back().id, "exit");
  EXPECT_FALSE(menu.Find("syncall")->visible);
  EXPECT_FALSE(menu.Find("desyncall")->visible);
  EXPECT_TRUE(menu.Find("newwindow")->visible);
  EXPECT_TRUE(menu.Find("syncdiv")->visible);
  EXPECT_EQ(menu.Find("tma")->modifier, "Shift");
  EXPECT_EQ(menu.Find("screenshot")->key, "[PrintScreen]");

  window->canSyncAll = true;
  view->GetTabSet().OpenWindowMenu();
  EXPECT_TRUE(menu.Find("syncall")->visible);
  view->OnMenuItem(qixvViewMenu::Window, "syncall");
  window->canSyncAll = false;
  view->GetTabSet().OpenWindowMenu();
  EXPECT_FALSE(menu.Find("syncall")->visible);
  EXPECT_TRUE(menu.Find("desyncall")->visible);
  EXPECT_EQ(&view->GetTabSet().OpenWindowMenu(), &menu);
  EXPECT_EQ(menu.GetMakeCount(), 1);

  view->OnMenuItem(qixvViewMenu::Window, "exit");
  EXPECT_EQ(window->closes, std::vector<bool>{true});
}

TEST_F(View, TabMenuLayoutsAndCloseRequests)
{
  qixvTab* tab = view->GetTabSet().GetCurrentTab();
  view->OnMenuItem(qixvViewMenu::Tab, "Layout22");
  EXPECT_EQ(tab->GetLayout(), 22);
  view->OnMenuItem(qixvViewMenu::Tab, "layout23");
  EXPECT_EQ(tab->GetLayout(), 22);
  view->OnMenuItem(qixvViewMenu::Tab, "layoutx");
  EXPECT_EQ(tab->GetLayout(), 22);
  view->NewTab();
  view->OnMenuItem(qixvViewMenu::Tab, "closetab", tab);
  view->OnMenuItem(qixvViewMenu::Tab, "closetab");  // one request at a time
  EXPECT_EQ(view->GetTabSet().GetTabs().size(), 2u);
  view->Render();
  EXPECT_EQ(view->GetTabSet().GetTabs().size(), 1u);
  EXPECT_NE(view->GetTabSet().GetCurrentTab(), tab);
}

TEST_F(View, MultiOpenAtPositionMinusTwoMakesPaneOneActiveFirst)
{
  qixvTab* tab = view->GetTabSet().GetCurrentTab();
  tab->SetLayout(21);
  view->GetTabSet().SetMultiOpen({resources.string() + "/missing.svs"}, -2, 1);
  view->OnMenuItem(qixvViewMenu::MultiOpen, "caseview");
  EXPECT_EQ(tab->GetActivePane(), 1);
  EXPECT_NE(dynamic_cast<qixvLoaderDocument*>(tab->GetDocument(1)), nullptr);
  EXPECT_EQ(view->GetTabSet().GetTabs().size(), 1u);
}

TEST_F(View, ASlideStillLoadingInATabLeftForAnotherEndsTheWaitOnIt)
{
  // A script waits on the flag; the hand-over that sets it runs only in a
  // drawn tab, so leaving the tab must end the wait.
  std::int32_t status = 0;
  ASSERT_TRUE(view->GetOpening().Open({qixvOpenWay::Browser, {resources.string() + "/missing.svs"}, -2, false, 0, &status}));
  qixvTab* loading = view->GetTabSet().GetCurrentTab();
  view->NewTab(nullptr);
  EXPECT_EQ(status, 2);
  status = 7;
  view->GetTabSet().SetCurrentTab(loading);
  for (int i = 0; i < 30; ++i) view->Render();
  EXPECT_EQ(status, 7) << "the released flag is not written again";
}

// -------------------------------------------------------------- captures

TEST_F(View, AnImageCopyIsNotPresentedAScreenshotIs)
{
  view->Render();
  const int presented = view->GetRenderPass().GetPresentedFrames();
  EXPECT_TRUE(view->GetRenderPass().IsStartupLogged());
  view->ExportScreen(qixString(qixvView::kClipboard), qixvRect{});
  view->Render();
  EXPECT_EQ(view->GetRenderPass().GetPresentedFrames(), presented);
  EXPECT_EQ(view->GetRenderPass().GetCapture().GetRequest(), 0);
  EXPECT_EQ(Messages().back(), "[ImageCopied]");
  view->RequestScreenshot();
  view->Render();
  EXPECT_EQ(view->GetRenderPass().GetPresentedFrames(), presented + 1);
  EXPECT_EQ(Messages().back(), "[ScreenshotTaken]");
}

TEST_F(View, ExportsAreWrittenByTheirEnding)
{
  const struct {
    const char* name;
    std::string magic;
  } cases[] = {{"a.TIFF", "II*"}, {"b.tif", "II*"}, {"c.BMP", "BM"}, {"d.png", "\x89PNG"}, {"e.jpeg", "\xFF\xD8\xFF"},
               {"f.xyz", "\xFF\xD8\xFF"}};
  for (const auto& c : cases) {
    const fs::path out = resources / c.name;
    view->ExportScreen(out.string(), {});
    view->Render();
    ASSERT_TRUE(fs::exists(out)) << c.name;
    EXPECT_EQ(Magic(out, c.magic.size()), c.magic) << c.name;
  }
  for (const auto& entry : fs::directory_iterator(resources))
    EXPECT_EQ(entry.path().filename().string().rfind(".~", 0), std::string::npos) << entry.path();
}

TEST_F(View, ACaptureIntoAMissingOrReadOnlyFolderShowsTheErrorAndWritesNothing)
{
  for (const fs::path& out : {resources / "missing" / "x.png", fs::path("/proc/qixv-capture.png")}) {
    const std::size_t errors = Messages("error").size();
    view->ExportScreen(out.string(), {});
    view->Render();
    ASSERT_EQ(Messages("error").size(), errors + 1) << out;
    EXPECT_NE(Messages("error").back().find(out.string()), std::string::npos) << Messages("error").back();
    EXPECT_FALSE(fs::exists(out)) << out;
    EXPECT_EQ(view->GetRenderPass().GetCapture().GetRequest(), 0);
  }
}

TEST_F(View, AnExportThroughTheSaveDialogHappensOneFrameLater)
{
  window->dialogAnswer = (resources / "asked.bmp").string();
  view->OnKeyDown(KI_E, 0);
  EXPECT_EQ(window->dialogTitles, std::vector<qixString>{"[ExportImage]"});
  EXPECT_TRUE(view->GetRenderPass().GetCapture().IsDeferred());
  view->Render();
  EXPECT_FALSE(fs::exists(resources / "asked.bmp"));
  view->Render();
  EXPECT_TRUE(fs::exists(resources / "asked.bmp"));

  window->dialogAnswer.clear();  // cancelled: nothing happens
  view->OnKeyDown(KI_E, 0);
  EXPECT_EQ(view->GetRenderPass().GetCapture().GetRequest(), 0);
}

// -------------------------------------------------------------- tooltips

TEST_F(View, TooltipsShowAfterFortyOrEightyUnchangedFramesWithTheirMarkup)
{
  const std::string style =
      "<style>body { position: absolute; left: 0px; top: 0px; width: 320px; height: 240px; }"
      "div { display: block; position: absolute; top: 0px; width: 100px; height: 100px; }</style>";
  Rocket::Core::ElementDocument* d = LoadDocument(
      "<rml><head>" + style +
      "</head><body><div id='plain' style='left: 0px;' tooltip='[Open]'></div>"
      "<div id='big' class='bigtooltip' style='left: 110px;' tooltip='big'></div>"
      "<div id='preview' class='ttpreview' style='left: 220px;' tooltip='pv'></div></body></rml>");
  d->GetElementById("preview")->SetTooltipDelayed(true);
  view->GetContext()->Update();

  const auto hoverAndCount = [&](int x) {
    view->OnMouseMove({x, 50}, 0);
    int hidden = 0;
    do {
      view->Render();
      if (!view->GetRenderPass().IsTooltipShown()) ++hidden;
    } while (!view->GetRenderPass().IsTooltipShown() && hidden < 100);
    return hidden;
  };
  EXPECT_EQ(hoverAndCount(50), 40);
  EXPECT_EQ(view->GetRenderPass().GetShownTooltip().text, "<span id='tagtext'>[Open]</span>");
  // The tooltip document shows at the mouse + (6, 6) and stays there.
  qixvTooltip* shown = view->GetRenderPass().GetTooltipWindow();
  ASSERT_NE(shown, nullptr);
  EXPECT_TRUE(shown->IsShown());
  EXPECT_TRUE(shown->GetDocument()->IsVisible());
  EXPECT_EQ(shown->GetLeft(), 56);
  EXPECT_EQ(shown->GetTop(), 56);
  EXPECT_EQ(shown->GetMarkup(), "<span id='tagtext'>[Open]</span>");
  view->OnMouseMove({52, 50}, 0);
  view->Render();
  EXPECT_EQ(shown->GetLeft(), 56);
  EXPECT_EQ(hoverAndCount(160), 40);
  EXPECT_EQ(view->GetRenderPass().GetShownTooltip().text, "big");
  EXPECT_EQ(hoverAndCount(270), 80);
  EXPECT_EQ(view->GetRenderPass().GetShownTooltip().text, "<span id='tooltipPreview'>pv</span>");
}

// ------------------------------------------------------------ window set

TEST_F(View, WindowSetFindsWindowsByNameExactFirstThenByPrefix)
{
  qixvWindowSet& set = view->GetWindowSet();
  set.CreateAll(view.get(), view->GetContext(),
                {Row("signin", false), Row("settings"), Row("help"), Row("counttracker")});
  EXPECT_TRUE(set.ShowByName("SETTINGS", 1));
  EXPECT_TRUE(set.IsVisible("settings"));
  EXPECT_FALSE(set.ShowByName("Settings", 0));
  EXPECT_TRUE(set.ShowByName("Settings", 2));
  EXPECT_FALSE(set.ShowByName("signin", 1));
  EXPECT_FALSE(set.IsVisible("signin"));

  EXPECT_TRUE(set.ShowByName("help", 2));
  EXPECT_EQ(Settings().GetSettingByName("windows\\help", "visible", qixVariant()).GetString(), "1");
  EXPECT_FALSE(set.ShowByName("help", 2));
  EXPECT_FALSE(static_cast<bool>(Settings().GetSettingByName("windows\\help", "visible", qixVariant(true))));

  // The column editor, made on first use, is found by its own name.
  int loads = 0;
  const qixvWindowFactory editor = [&loads](qixvWindowSet&, qixvUiView* v, qixSettingsManager& s,
                                            qixLanguageManager& l) -> std::unique_ptr<qixvGuiDocument> {
    return std::make_unique<NamedWindow>(v, s, l, "counttrackercolumneditor", true, &loads);
  };
  qixvGuiDocument* made = set.GetOnFirstUse("counttrackercolumneditor", editor);
  EXPECT_EQ(set.GetOnFirstUse("counttrackercolumneditor", editor), made);
  EXPECT_EQ(loads, 1);
  EXPECT_TRUE(set.ShowByName("counttrackercolumneditor", 1));
  EXPECT_TRUE(made->IsVisible());
  EXPECT_FALSE(set.IsVisible("counttracker"));
  EXPECT_TRUE(set.ShowByName("counttrackerx", 1));  // the prefix rule
  EXPECT_TRUE(set.IsVisible("counttracker"));

  set.Clear();
  EXPECT_EQ(set.Find("settings"), nullptr);
  EXPECT_FALSE(set.ShowByName("settings", 1));
}

TEST_F(View, TheFixedWindowsInTheirOrderFoundByNameWhenAddressable)
{
  qixvWindowSet& set = view->GetWindowSet();
  std::vector<std::string> names;
  for (const auto& w : set.GetWindows()) names.push_back(w->GetName());
  EXPECT_EQ(names, (std::vector<std::string>{"settings", "signin", "browse", "annotationlist", "annotationdetails", "info",
                                             "slideimage", "help", "about", "imagecontrols", "gotourl", "inputbox",
                                             "progress", "exportannotations", "messagebox", "counttracker",
                                             "reviewsettings", "exportreport", "conference", "tma", "export"}));
  // F2 toggles the about window; the go-to-URL window is not addressable.
  view->OnKeyDown(KI_F2, 0);
  EXPECT_TRUE(set.IsVisible("about"));
  view->OnKeyDown(KI_F2, 0);
  EXPECT_FALSE(set.IsVisible("about"));
  EXPECT_FALSE(set.ShowByName("gotourl", 1));
  EXPECT_FALSE(set.IsVisible("gotourl"));
  EXPECT_FALSE(set.ShowByName("progress", 1));
  EXPECT_TRUE(set.ShowByName("About", 1));

  // The go-to-URL window opens through the view's URL opener.
  auto* go = dynamic_cast<qixvGoToUrl*>(set.Find("gotourl"));
  ASSERT_NE(go, nullptr);
  const std::size_t queued = view->GetOpening().GetQueueLength();
  go->Show("Mandelbrot");
  go->GetDocument()->GetElementById("ok")->Click();
  EXPECT_FALSE(go->IsVisible());
  EXPECT_EQ(view->GetOpening().GetQueueLength(), queued + 1);

  set.Clear();
  EXPECT_EQ(set.Find("about"), nullptr);
  EXPECT_FALSE(set.ShowByName("about", 1));
}

TEST_F(View, TheStartLeavesMostWindowsForTheFirstFrameWithNothingElseToDraw)
{
  qixvWindowSet& set = view->GetWindowSet();
  for (const char* now : {"signin", "imagecontrols", "counttracker", "conference"}) EXPECT_NE(set.FindMade(now), nullptr) << now;
  EXPECT_EQ(set.FindMade("settings"), nullptr);
  EXPECT_FALSE(set.IsVisible("settings"));
  EXPECT_TRUE(set.HasDeferred());
  EXPECT_TRUE(view->IsBusy());
  for (int frame = 0; frame < 50 && set.HasDeferred(); ++frame) view->Render();
  EXPECT_FALSE(set.HasDeferred());
  EXPECT_NE(set.FindMade("settings"), nullptr);
  EXPECT_NE(set.FindMade("export"), nullptr);
}

TEST_F(View, ASlideOpenedBeforeTheBrowserIsMadeLeavesItsFolderForTheBrowser)
{
  // Making the browser would hold up the opening: the folder waits for it.
  qixvWindowSet& set = view->GetWindowSet();
  ASSERT_EQ(set.FindMade("browse"), nullptr);
  const auto open = [this](const fs::path& slide) {
    fs::create_directories(slide.parent_path());
    std::ofstream(slide) << "not a slide";
    view->GetOpening().Open({qixvOpenWay::CommandWord, {slide.string()}, -2});
    view->GetOpening().ProcessQueue();
  };
  const fs::path slide = resources / "slides" / "first.svs";
  open(slide);
  EXPECT_EQ(view->GetOpening().GetBrowserPendingFolder(), slide.parent_path().string());
  EXPECT_EQ(set.FindMade("browse"), nullptr);
  auto* browser = dynamic_cast<qixvBrowser*>(set.Find("browse"));
  ASSERT_NE(browser, nullptr);
  EXPECT_EQ(browser->GetPendingPath(), slide.parent_path().string());
  // A made browser hears of the next slide's folder at once.
  const fs::path second = resources / "more" / "second.svs";
  open(second);
  EXPECT_EQ(browser->GetPendingPath(), second.parent_path().string());
}

TEST_F(View, AWindowLeftForLaterIsMadeWhenAskedForInItsPlaceWithTheActiveDocument)
{
  qixvWindowSet& set = view->GetWindowSet();
  set.Clear();
  std::vector<qixvDocument*> heard;
  int slideLoads = 0, trackerLoads = 0;
  const auto named = [](const char* name, int* loads) -> qixvWindowRow {
    return {name, [name, loads](qixvWindowSet&, qixvUiView* v, qixSettingsManager& s,
                                qixLanguageManager& l) -> std::unique_ptr<qixvGuiDocument> {
              return std::make_unique<NamedWindow>(v, s, l, name, true, loads);
            }};
  };
  // The tracker was open when the program last ended.
  Settings().SetSettingByName("windows\\counttracker", "visible", qixVariant(true));
  set.CreateAtStart(view.get(), view->GetContext(),
                    {named("signin", nullptr),
                     {"info",
                      [&heard](qixvWindowSet&, qixvUiView* v, qixSettingsManager& s, qixLanguageManager& l) {
                        return std::unique_ptr<qixvGuiDocument>(std::make_unique<DocumentWindow>(v, s, l, &heard));
                      }},
                     named("slideimage", &slideLoads), named("counttracker", &trackerLoads)},
                    {"signin"});
  EXPECT_NE(set.FindMade("signin"), nullptr);
  EXPECT_EQ(trackerLoads, 1);
  EXPECT_TRUE(set.IsVisible("counttracker"));
  // Whether a waiting window is visible makes nothing.
  EXPECT_FALSE(set.IsVisible("slideimage"));
  EXPECT_EQ(slideLoads, 0);
  EXPECT_EQ(set.FindMade("info"), nullptr);
  EXPECT_TRUE(heard.empty());

  panetest::TestDocument* document = Put(view->GetTabSet().GetCurrentTab(), 0, "one");
  set.SetCurrentDocument(document);
  ASSERT_NE(set.Find("info"), nullptr);
  ASSERT_FALSE(heard.empty());
  EXPECT_EQ(heard.back(), document);
  // The prefix rule reaches a waiting window as it reaches a made one.
  EXPECT_TRUE(set.ShowByName("slideimagex", 1));
  EXPECT_EQ(slideLoads, 1);
  EXPECT_TRUE(set.IsVisible("slideimage"));
  EXPECT_FALSE(set.HasDeferred());
  std::vector<std::string> names;
  for (const auto& w : set.GetWindows()) names.push_back(w->GetName());
  EXPECT_EQ(names, (std::vector<std::string>{"signin", "info", "slideimage", "counttracker"}));
  set.Clear();  // before `heard` goes
}

TEST_F(View, AWindowAskingForAWaitingOneInItsFrameMakesItThere)
{
  qixvWindowSet& set = view->GetWindowSet();
  set.Clear();
  qixvGuiDocument* found = nullptr;
  set.CreateAtStart(view.get(), view->GetContext(),
                    {{"signin",
                      [&set, &found](qixvWindowSet&, qixvUiView* v, qixSettingsManager& s, qixLanguageManager& l) {
                        return std::unique_ptr<qixvGuiDocument>(
                            std::make_unique<CallingWindow>(v, s, l, [&set, &found] { found = set.Find("info"); }));
                      }},
                     Row("info"), Row("slideimage"), Row("counttracker")},
                    {"signin", "slideimage"});
  // The pass over the windows goes on past the one made in it (before the
  // slide image, in the rows' order).
  set.Update(device);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->GetName(), "info");
  EXPECT_EQ(set.FindMade("counttracker"), nullptr);
  set.Update(device);
  EXPECT_EQ(set.Find("info"), found);
  set.Clear();
}

TEST_F(View, TheTipsAreMadeOnceAndGiveTheFocusBackToTheActivePane)
{
  qixvWindowSet& set = view->GetWindowSet();
  const std::size_t before = set.GetWindows().size();
  qixvTip* tip = set.GetTipWindow();
  ASSERT_NE(tip, nullptr);
  EXPECT_EQ(set.GetTipWindow(), tip);
  EXPECT_EQ(set.GetWindows().size(), before + 1);
  EXPECT_FALSE(set.ShowByName("tip", 1));

  view->GetContext()->GetRootElement()->Focus();
  tip->ShowTip(1);
  tip->StartClosing();
  Rocket::Core::ElementDocument* pane = view->GetTabSet().GetCurrentTab()->GetPane(view->GetTabSet().GetCurrentTab()->GetActivePane()).element;
  ASSERT_NE(pane, nullptr);
  EXPECT_EQ(view->GetContext()->GetFocusElement(), pane);
}

TEST_F(View, TheActiveDocumentReachesTheDocumentWindows)
{
  qixvWindowSet& set = view->GetWindowSet();
  std::vector<qixvDocument*> heard;
  set.CreateAll(view.get(), view->GetContext(),
                {{"info", [&heard](qixvWindowSet&, qixvUiView* v, qixSettingsManager& s, qixLanguageManager& l) {
                    return std::unique_ptr<qixvGuiDocument>(std::make_unique<DocumentWindow>(v, s, l, &heard));
                  }}});
  heard.clear();
  panetest::TestDocument* document = Put(view->GetTabSet().GetCurrentTab(), 0, "one");
  view->Render();
  ASSERT_FALSE(heard.empty());
  EXPECT_EQ(heard.back(), document);
  EXPECT_EQ(set.GetCurrentDocument(), document);
  set.SetCurrentDocument(nullptr);
  EXPECT_EQ(heard.back(), nullptr);
}

TEST_F(View, AWindowWhoseLoadFailsIsNotKept)
{
  qixvWindowSet& set = view->GetWindowSet();
  // The view's own fixed windows are there already.
  const std::size_t fixed = set.GetWindows().size();
  // (The column editor is made on first use: it is not among them.)
  EXPECT_THROW(set.CreateAll(view.get(), view->GetContext(),
                             {Row("settings"), Row("nosuchwindow"), Row("counttrackercolumneditor")}),
               qixException);
  EXPECT_NE(set.Find("settings"), nullptr);
  EXPECT_EQ(set.Find("nosuchwindow"), nullptr);
  EXPECT_EQ(set.Find("counttrackercolumneditor"), nullptr);
  EXPECT_EQ(set.GetWindows().size(), fixed + 1);
}

TEST_F(View, CtrlWithADigitPlacesTheFavouriteBoundToIt)
{
  qixvAnnotationFavouritesManager* favourites = view->GetToolSet().GetFavourites();
  ASSERT_NE(favourites, nullptr);
  auto* tools = dynamic_cast<qixvToolManager*>(view->GetTabSet().GetHost().GetToolManager());
  ASSERT_NE(tools, nullptr);
  EXPECT_EQ(qixvAnnotationFavouritesManager::Of(tools), favourites);
  // A favourite begun but never named: nothing is written.
  auto state = ParseAnnotationStateText(
      "<qixviewstate><title>t</title><annotation type='circle'><x>1</x><y>1</y><radius>3</radius></annotation>"
      "</qixviewstate>",
      qixAnnotationTransform{});
  favourites->BeginSave(*state);
  const std::int32_t id = favourites->GetFavourite(favourites->GetCount() - 1)->id;
  favourites->SetShortcut("c2", id);
  view->OnKeyDown(KI_3, kCtrl);
  EXPECT_EQ(tools->GetCurrentToolId(), qixvToolPointerId) << "Ctrl+3 is not bound";
  view->OnKeyDown(KI_2, kCtrl);
  EXPECT_EQ(tools->GetCurrentToolId(), qixvToolFavouriteId);
  tools->SetTool(qixvToolPointerId, nullptr, true);
  // The toolbar's shortcut menu binds the slot its sub-menu was opened from.
  view->GetToolSet().ShowFavouriteShortcutMenu(10, 10);
  Rocket::Core::Element* slot = nullptr;
  for (int i = 0; i < view->GetContext()->GetNumDocuments() && slot == nullptr; ++i)
    slot = view->GetContext()->GetDocument(i)->GetElementById("c3");
  ASSERT_NE(slot, nullptr);
  const Rocket::Core::Vector2f at = slot->GetAbsoluteOffset(Rocket::Core::Box::BORDER);
  view->GetContext()->ProcessMouseMove(static_cast<int>(at.x + 5), static_cast<int>(at.y + 5), 0);
  view->GetToolSet().OnFavouriteShortcutItem(qixString("setfaveshortcut") + std::to_string(favourites->GetCount() - 1));
  EXPECT_EQ(favourites->GetShortcut(5), id);

  favourites->OnInputBox("", false);
  view->OnKeyDown(KI_2, kCtrl);
  EXPECT_EQ(tools->GetCurrentToolId(), qixvToolPointerId) << "its favourite is gone";
}

}  // namespace
