// The command runner driving the view root (CPU device, UI library
// started): closing tabs and windows, and a screen export without a file
// name asking through the window's save dialog.
#include "platform/dialogs/ScriptedDialogs.h"
#include "tests/viewer/app_unit/WindowTestSupport.h"
#include "viewer/app/qixvTopLevelWindow.h"
#include "viewer/app/qixvView.h"
#include "viewer/render/qixvSoftwareRenderDevice.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;
namespace dlg = platform::dialogs;
namespace win = platform::window;

namespace {

constexpr int kWidth = 320, kHeight = 240;

// A top-level window that records its close requests.
class ClosingWindow final : public qixvWindow {
 public:
  explicit ClosingWindow(qixvWindowApp& app) : m_app(app) {}
  void Minimize() override {}
  void Close(bool all) override { closes.push_back(all); }
  qixvWindow* GetCurrentWindow() override { return this; }
  qixvWindowApp& GetApp() override { return m_app; }
  qixRect GetRect() const override { return {}; }
  void SetRect(const qixRect&) override {}
  bool CanSyncAll() override { return false; }
  bool IsSyncedAll() override { return false; }
  void SyncAll() override {}
  void DesyncAll() override {}
  bool ToggleMaximize() override { return true; }
  bool IsMaximized() const override { return false; }
  void SetCursor(int) override {}
  void SavePlacement(int) override {}
  qixvWindowView& GetView() override { return *view; }

  qixvWindowApp& m_app;
  qixvWindowView* view = nullptr;
  std::vector<bool> closes;
};

class CommandRunnerView : public qixvtest::SettingsTest {
 protected:
  void SetUp() override
  {
    qixvtest::SettingsTest::SetUp();
    const std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
    const fs::path resources = qixtest::TempDir(("runner-view-" + name).c_str());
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
  void Run(const qixString& text)
  {
    runner.Queue(text);
    for (int i = 0; i < 10 && !runner.IsEmpty(); ++i) runner.Step(*view->GetCommandTarget());
  }

  win::FakeWindowSystem system;
  std::unique_ptr<qixvApp> app;
  qixvSoftwareRenderDevice device{qixvSize{kWidth, kHeight}};
  std::unique_ptr<qixvView> view;
  qixvCommandRunner runner;
};

TEST_F(CommandRunnerView, CloseAllKeepsTheWindowCloseTabOfTheOnlyTabClosesIt)
{
  ClosingWindow window(*app);
  window.view = view.get();
  view->Setup(window, device, kWidth, kHeight);

  Run("-newtab -newtab -layout 21 -activedocument 2 -newtab");
  ASSERT_EQ(view->GetTabs().size(), 4u);
  EXPECT_EQ(view->GetTabs()[2]->GetLayout(), 21);
  EXPECT_EQ(view->GetTabs()[2]->GetActivePane(), 1) << "the second pane was made active before the next word";

  Run("-close all");
  EXPECT_EQ(view->GetTabs().size(), 1u);
  EXPECT_TRUE(window.closes.empty()) << "close all never closes the window";

  Run("-close TAB");
  EXPECT_TRUE(view->GetTabs().empty());
  EXPECT_EQ(window.closes, std::vector<bool>{false});
  view.reset();  // before its window
}

TEST_F(CommandRunnerView, AScreenExportWithoutAFileNameAsksTheSaveDialog)
{
  dlg::ScriptedDialogs scripted;
  scripted.Install();
  qixvWin32Window window(*app, *view);
  view->Setup(window, device, kWidth, kHeight);

  scripted.QueueCancel();
  Run("-exportscreen");
  EXPECT_EQ(scripted.Calls(), 1u);
  EXPECT_EQ(view->GetCaptureRequest(), 0) << "a cancelled dialog exports nothing";

  const std::string answer = (qixtest::TempDir("runner-view-export") / "shot.png").string();
  scripted.QueueAnswer({answer});
  Run("-exportscreen");
  ASSERT_EQ(scripted.Calls(), 2u);
  EXPECT_EQ(scripted.LastRequest()->kind, dlg::Kind::Save);
  EXPECT_EQ(view->GetCaptureRequest(), 1);
  EXPECT_EQ(view->GetCaptureTarget(), answer);
  view.reset();  // before its window
}

}  // namespace
