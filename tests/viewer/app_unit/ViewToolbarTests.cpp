// The main toolbar in a view on the CPU device: made with the view, slid in
// by the frames, taking its width from the panes and the documents' insets
// while shown, and reaching the view's windows and synchronisation.
#include "viewer/app/qixvView.h"

#include "tests/viewer/app_unit/WindowTestSupport.h"
#include "viewer/gui/qixvToolbar.h"
#include "viewer/render/qixvSoftwareRenderDevice.h"

#include <gtest/gtest.h>



namespace {

constexpr int kWidth = 320, kHeight = 480;

class SyncWindow final : public qixvWindow {
 public:
  explicit SyncWindow(qixvWindowApp& app) : m_app(app) {}
  void Minimize() override {}
  void Close(bool) override {}
  qixvWindow* GetCurrentWindow() override { return this; }
  qixvWindowApp& GetApp() override { return m_app; }
  qixRect GetRect() const override { return {}; }
  void SetRect(const qixRect&) override {}
  bool CanSyncAll() override { return canSyncAll; }
  bool IsSyncedAll() override { return synced; }
  void SyncAll() override { synced = true; }
  void DesyncAll() override { synced = false; }
  bool ToggleMaximize() override { return true; }
  bool IsMaximized() const override { return false; }
  void SavePlacement(int) override {}
  qixvWindowView& GetView() override { return *view; }

  qixvWindowApp& m_app;
  qixvWindowView* view = nullptr;
  bool canSyncAll = false;
  bool synced = false;
};

class ViewToolbar : public qixvtest::SettingsTest {
 protected:
  void SetUp() override
  {
    qixvtest::SettingsTest::SetUp();
    ::setenv("QIX_RESOURCE_DIR", QIX_TEST_SOURCE_DIR, 1);
    system.SetDisplays({{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 96}});
    app = std::make_unique<qixvApp>(system, nullptr, nullptr);
    qixvAppServices& services = app->GetServices();
    ASSERT_TRUE(services.uiSystem);
    services.uiStarted = SetUiScripts(services.uiSystem.get(), 1.0f);
    ASSERT_TRUE(services.uiStarted);
    window = std::make_unique<SyncWindow>(*app);
    view = std::make_unique<qixvView>(*app, services);
    window->view = view.get();
    view->Setup(*window, device, kWidth, kHeight);
    ASSERT_NE(view->GetToolbar(), nullptr);
  }
  void TearDown() override
  {
    view.reset();
    window.reset();
    app.reset();
    ::unsetenv("QIX_RESOURCE_DIR");
    qixvtest::SettingsTest::TearDown();
  }
  void Frames(int n)
  {
    for (int i = 0; i < n; ++i) view->Render();
  }

  platform::window::FakeWindowSystem system;
  std::unique_ptr<qixvApp> app;
  std::unique_ptr<SyncWindow> window;
  qixvSoftwareRenderDevice device{qixvSize{kWidth, kHeight}};
  std::unique_ptr<qixvView> view;
};

TEST_F(ViewToolbar, ShownTheBarKeepsThePanesAndInsetsClearOfItsWidth)
{
  Frames(qixvToolbar::kSlideFrames + 1);
  qixvToolbar& toolbar = *view->GetToolbar();
  ASSERT_EQ(toolbar.GetLeftOffset(), 0);
  const std::int32_t width = toolbar.GetWidth();
  EXPECT_GT(width, 0);
  EXPECT_EQ(view->GetInsets().left, width);
  EXPECT_TRUE(view->GetBars().toolbarVisible);
  EXPECT_EQ(view->GetBars().toolbarWidth, width);
  EXPECT_EQ(view->GetCurrentTab()->GetPaneRects().at(0).left, width);

  app->GetSettings().SetSetting(qixvToolbar::kShowSetting, qixVariant(false));
  Frames(qixvToolbar::kSlideFrames + 1);
  EXPECT_EQ(view->GetInsets().left, 0);
  EXPECT_FALSE(view->GetBars().toolbarVisible);
  EXPECT_EQ(view->GetCurrentTab()->GetPaneRects().at(0).left, 0);
}

TEST_F(ViewToolbar, TheSyncButtonReachesTheWindows)
{
  Frames(1);
  qixvToolbar& toolbar = *view->GetToolbar();
  window->canSyncAll = true;
  toolbar.ExecuteButton("tactionsync", false, true);
  EXPECT_TRUE(window->synced);
  toolbar.UpdateSyncButton();
  EXPECT_TRUE(toolbar.FindButton("tactionsync")->selected);
  toolbar.ExecuteButton("tactionsync", false, true);
  EXPECT_FALSE(window->synced);
}

}  // namespace
