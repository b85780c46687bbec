// The browser's "btopen" button in the view (CPU device, the program's own
// top-level window, its open dialog answered by the scripted backend): the
// dialog is titled and filtered for slides, the chosen slide opens in the
// active pane of the current tab, a cancelled dialog opens nothing, and a
// chosen file that no longer exists is reported by the opener.
#include "foundation/qixThread.h"
#include "platform/dialogs/ScriptedDialogs.h"
#include "tests/common/TestData.h"
#include "tests/viewer/app_unit/WindowTestSupport.h"
#include "viewer/app/qixvTopLevelWindow.h"
#include "viewer/app/qixvView.h"
#include "viewer/documents/qixvImageDocument.h"
#include "viewer/render/qixvSoftwareRenderDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;
namespace dlg = platform::dialogs;
namespace win = platform::window;

namespace {

constexpr int kBrowserOpenWidth = 640, kBrowserOpenHeight = 480;

class BrowserOpenButton : public qixvtest::SettingsTest {
 protected:
  void SetUp() override
  {
    qixvtest::SettingsTest::SetUp();
    const std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
    const fs::path resources = qixtest::TempDir(("browser-open-" + name).c_str());
    fs::remove_all(resources);
    fs::create_directories(resources);
    const fs::path source(QIX_TEST_SOURCE_DIR);
    fs::create_directory_symlink(source / "gui", resources / "gui");
    fs::create_directory_symlink(source / "languages", resources / "languages");
    ::setenv("QIX_RESOURCE_DIR", resources.c_str(), 1);
    system.SetDisplays({{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 96}});
    app = std::make_unique<qixvApp>(system, nullptr, nullptr);
    qixvAppServices& services = app->GetServices();
    ASSERT_TRUE(services.uiSystem);
    services.uiStarted = SetUiScripts(services.uiSystem.get(), 1.0f);
    ASSERT_TRUE(services.uiStarted);
    view = std::make_unique<qixvView>(*app, services);
  }
  void TearDown() override
  {
    view.reset();
    app.reset();
    ::unsetenv("QIX_RESOURCE_DIR");
    qixvtest::SettingsTest::TearDown();
  }
  // Frames until the pane shows an image document of the file (at most a
  // minute).
  qixvImageDocument* WaitForSlide(qixvTab& tab, std::int32_t pane, const fs::path& file)
  {
    for (int frame = 0; frame < 6000; ++frame) {
      view->Render();
      auto* slide = dynamic_cast<qixvImageDocument*>(tab.GetDocument(pane));
      if (slide != nullptr && fs::path(std::string(slide->Exports().GetImageFilename())) == file) return slide;
      SleepMs(10);
    }
    return nullptr;
  }
  std::vector<std::string> Messages()
  {
    std::vector<std::string> out;
    for (const auto& m : view->GetMessages()) out.push_back(m.kind + " " + m.text);
    return out;
  }

  win::FakeWindowSystem system;
  std::unique_ptr<qixvApp> app;
  qixvSoftwareRenderDevice device{qixvSize{kBrowserOpenWidth, kBrowserOpenHeight}};
  std::unique_ptr<qixvView> view;
};

TEST_F(BrowserOpenButton, TheChosenSlideOpensInTheActivePaneACancelledDialogOpensNothing)
{
  QIX_REQUIRE_TESTDATA("svs/CMU-1-Small-Region.svs");
  dlg::ScriptedDialogs scripted;
  scripted.Install();
  qixvWin32Window window(*app, *view);
  view->Setup(window, device, kBrowserOpenWidth, kBrowserOpenHeight);
  qixvTab* tab = view->GetTabSet().GetCurrentTab();
  ASSERT_NE(tab, nullptr);
  tab->SetLayout(21);
  tab->SetActivePane(1);
  qixvBrowser* browser = view->GetWindowSet().GetBrowser();
  ASSERT_NE(browser, nullptr);
  view->GetOpening().ShowBrowserFolder(testdata_path.parent_path().string());
  for (int frame = 0; frame < 6000 && browser->IsLoading(); ++frame) {
    view->Render();
    SleepMs(10);
  }
  ASSERT_FALSE(browser->IsLoading());
  qixvDocument* const left = tab->GetDocument(0);
  qixvDocument* const right = tab->GetDocument(1);

  scripted.QueueCancel();
  browser->GetToolbar().Press("btopen");
  ASSERT_EQ(scripted.Calls(), 1u);
  const dlg::Request asked = *scripted.LastRequest();
  EXPECT_EQ(asked.kind, dlg::Kind::OpenFile);
  EXPECT_FALSE(asked.title.empty());
  EXPECT_NE(asked.title, "[BrowseOpen]") << "the title is translated";
  ASSERT_FALSE(asked.filters.empty());
  const std::vector<std::string>& slides = asked.filters.front().extensions;
  EXPECT_NE(std::find(slides.begin(), slides.end(), "svs"), slides.end()) << "the registered slide formats";
  for (int frame = 0; frame < 5; ++frame) view->Render();
  EXPECT_EQ(tab->GetDocument(0), left);
  EXPECT_EQ(tab->GetDocument(1), right) << "a cancelled dialog opens nothing";

  scripted.QueueAnswer({testdata_path.string()});
  browser->GetToolbar().Press("btopen");
  ASSERT_EQ(scripted.Calls(), 2u);
  EXPECT_NE(WaitForSlide(*tab, 1, testdata_path), nullptr) << testing::PrintToString(Messages());
  EXPECT_EQ(tab->GetDocument(0), left) << "only the active pane";

  // Gone between the dialog and the opening: the message names it and the
  // pane keeps its slide (opening it would leave the pane empty).
  qixvDocument* const shown = tab->GetDocument(1);
  const fs::path gone = qixtest::TempDir("browser-open-gone") / "gone.svs";
  scripted.QueueAnswer({gone.string()});
  browser->GetToolbar().Press("btopen");
  for (int frame = 0; frame < 5; ++frame) view->Render();
  EXPECT_EQ(tab->GetDocument(1), shown);
  const std::vector<std::string> messages = Messages();
  EXPECT_TRUE(std::any_of(messages.begin(), messages.end(),
                          [](const std::string& m) { return m.find("[InvalidUrl") != std::string::npos; }))
      << testing::PrintToString(messages);
  view.reset();  // before its window
}

}  // namespace
