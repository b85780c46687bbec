// The main toolbar in a view on the CPU device: made with the view, slid in
// by the frames, taking its width from the panes and the documents' insets
// while shown, and reaching the view's windows and synchronisation.
#include "viewer/app/qixvView.h"

#include "tests/viewer/app_unit/WindowTestSupport.h"
#include "tests/viewer/support/CpuViewTestSupport.h"
#include "viewer/gui/qixvToolbar.h"
#include "rocket/Core/Element.h"
#include "rocket/Core/Factory.h"
#include "viewer/app/qixvViewToolbarHost.h"
#include "viewer/documents/qixvImageDocument.h"
#include "viewer/render/qixvSoftwareRenderDevice.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <thread>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>



namespace {

// The device and the view are both made with this size, and the export test derives its sample row
// from the height.
constexpr int kToolbarViewWidth = 320, kToolbarViewHeight = 480;

// Stands in for a real window: the sync calls only flip a flag the tests can read, and the
// placement calls do nothing.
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
  // Not owned. GetView dereferences it, so the fixture must fill it in before anything asks the
  // window for its view.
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
    // A fatal failure inside a helper only leaves that helper; the wrapper ends SetUp as well, so
    // app is not dereferenced after a failed start.
    ASSERT_NO_FATAL_FAILURE(qixvtest::StartApp(system, app));
    window = std::make_unique<SyncWindow>(*app);
    view = std::make_unique<qixvView>(*app, app->GetServices());
    // The window and the view refer to each other, so this link is made before Setup hands the
    // window to the view.
    window->view = view.get();
    view->Setup(*window, device, kToolbarViewWidth, kToolbarViewHeight);
    ASSERT_NE(view->GetToolSet().GetToolbar(), nullptr);
  }
  void TearDown() override
  {
    // Teardown runs against the order of creation: the view was given the window and the app, and
    // the window keeps a reference to the app.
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
  // Declared before the view, so the device is still alive when the members are destroyed in
  // reverse order.
  qixvSoftwareRenderDevice device{qixvSize{kToolbarViewWidth, kToolbarViewHeight}};
  std::unique_ptr<qixvView> view;
};

TEST_F(ViewToolbar, ShownTheBarKeepsThePanesAndInsetsClearOfItsWidth)
{
  // The slide is counted in frames, not time, so a fixed number of renders brings the bar to rest
  // at offset 0.
  Frames(qixvToolbar::kSlideFrames + 1);
  qixvToolbar& toolbar = *view->GetToolSet().GetToolbar();
  ASSERT_EQ(toolbar.GetLeftOffset(), 0);
  const std::int32_t width = toolbar.GetWidth();
  EXPECT_GT(width, 0);
  EXPECT_EQ(view->GetTabSet().GetHost().GetInsets().left, width);
  EXPECT_TRUE(view->GetTabSet().GetHost().GetBars().toolbarVisible);
  EXPECT_EQ(view->GetTabSet().GetHost().GetBars().toolbarWidth, width);
  EXPECT_EQ(view->GetTabSet().GetCurrentTab()->GetPaneRects().at(0).left, width);

  // Hiding also takes a full slide, so the insets and pane edges are read only after the same
  // number of frames.
  app->GetSettings().SetSetting(qixvToolbar::kShowSetting, qixVariant(false));
  Frames(qixvToolbar::kSlideFrames + 1);
  EXPECT_EQ(view->GetTabSet().GetHost().GetInsets().left, 0);
  EXPECT_FALSE(view->GetTabSet().GetHost().GetBars().toolbarVisible);
  EXPECT_EQ(view->GetTabSet().GetCurrentTab()->GetPaneRects().at(0).left, 0);
}

TEST_F(ViewToolbar, TheSyncButtonReachesTheWindows)
{
  Frames(1);
  qixvToolbar& toolbar = *view->GetToolSet().GetToolbar();
  window->canSyncAll = true;
  toolbar.ExecuteButton("tactionsync", false, true);
  EXPECT_TRUE(window->synced);
  // No frame is rendered after the press, so the button's selected state is refreshed by hand
  // before it is checked.
  toolbar.UpdateSyncButton();
  EXPECT_TRUE(toolbar.FindButton("tactionsync")->selected);
  toolbar.ExecuteButton("tactionsync", false, true);
  EXPECT_FALSE(window->synced);
}

// Red, green, blue of pixel (x, y) of a 24- or 32-bit BMP file (rows
// bottom-up unless the height is negative, each padded to four bytes).
std::array<int, 3> BmpPixel(const std::filesystem::path& file, int x, int y)
{
  std::ifstream in(file, std::ios::binary);
  const std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // 54 bytes is the 14-byte file header plus the 40-byte info header. A missing file reads as
  // empty and also ends here, with -1 values that match no real colour.
  if (b.size() < 54) return {-1, -1, -1};
  const auto u32 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | b[at + 3] << 24);
  };
  const int width = static_cast<int>(u32(18));
  // The cast back to a signed value is what lets a top-down file show its negative height.
  const int height = static_cast<int>(u32(22));
  const int bytes = (b[28] | b[29] << 8) / 8;
  // In a bottom-up file 480 rows high, y = 460 is stored as row 19.
  const int row = height < 0 ? y : height - 1 - y;
  // Rounds up to a multiple of four: 5 pixels of 3 bytes make 15, and (15 + 3) / 4 * 4 gives 16.
  const std::size_t stride = (static_cast<std::size_t>(width) * bytes + 3) / 4 * 4;
  const std::size_t at = u32(10) + static_cast<std::size_t>(row) * stride + static_cast<std::size_t>(x) * bytes;
  // The furthest byte read is at + 2, so that is the one held against the size.
  if (at + 2 >= b.size()) return {-1, -1, -1};
  // Pixels are stored blue first, so the bytes are turned round to give red, green, blue.
  return {b[at + 2], b[at + 1], b[at]};
}

TEST_F(ViewToolbar, AnImageExportLeavesTheBarOutWhileItHidesWithTheSlides)
{
  const std::array<int, 3> bar{0xee, 0xf2, 0xf8};
  const auto folder = qixtest::TempDir("view-toolbar-export");
  for (const bool autoHide : {true, false}) {
    app->GetSettings().SetSetting(62, qixVariant(autoHide));
    Frames(qixvToolbar::kSlideFrames + 1);
    const std::filesystem::path out = folder / (autoHide ? "hidden.bmp" : "kept.bmp");
    view->ExportScreen(out.string(), {});
    view->Render();
    ASSERT_TRUE(std::filesystem::exists(out));
    // A point close to the left edge and 20 rows above the bottom, inside the strip the bar covers
    // when it is drawn.
    const std::array<int, 3> seen = BmpPixel(out, 4, kToolbarViewHeight - 20);
    // Both directions are checked: the bar's colour must be absent with auto-hide on and present
    // with it off.
    EXPECT_EQ(seen == bar, !autoHide) << autoHide << ": " << seen[0] << "," << seen[1] << "," << seen[2];
    // Leaving the bar out of the picture must not leave it hidden in the view afterwards.
    EXPECT_TRUE(view->GetToolSet().GetToolbar()->IsDocumentVisible()) << autoHide;
  }
}

TEST_F(ViewToolbar, TheFocusTextIsWrittenAsTheFocusWidgetWritesIt)
{
  ASSERT_TRUE(view->GetOpening().Open({qixvOpenWay::Browser, {"Mandelbrot"}, 0}));
  qixvImageDocument* image = nullptr;
  // The document opens over several frames, so it is polled: up to 6000 rounds with a 10 ms sleep,
  // about a minute before the test gives up. The cast gives null while the active document is not
  // an image.
  for (int i = 0; i < 6000 && image == nullptr; ++i) {
    Frames(1);
    image = dynamic_cast<qixvImageDocument*>(view->GetTabSet().GetCurrentTab()->GetActiveDocument());
    if (image == nullptr) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_NE(image, nullptr) << "the built-in slide (six planes, 1 um apart) opens";
  Rocket::Core::Element* text =
      Rocket::Core::Factory::InstanceElement(nullptr, "*", "div", Rocket::Core::XMLAttributes());
  ASSERT_NE(text, nullptr);
  // A host of its own: the view's host keeps the text it wrote last.
  const qixvViewSurface surface;
  qixvViewToolbarHost host(view->GetToolSet(), view->GetTabSet(), view->GetWindowSet(), surface);
  // Reads the Z index afresh on each call, so a focus change made between calls shows in the text.
  auto shown = [&] {
    host.UpdateFocusText(image, image->GetRenderSettings().GetZIndex(), text);
    return std::string(text->GetInnerRML());
  };
  EXPECT_EQ(shown(), "0 \u00b5m") << "a zero offset keeps its unit";
  image->Input().SetFocusPlane(2);
  // Plane 2 at 1 um spacing lies 2 um from plane 0.
  EXPECT_EQ(shown(), "2 \u00b5m");
  // Passed in place of a plane index, this selects the projection, which has no offset and is
  // shown as a word.
  image->Input().SetFocusPlane(qixvFocusWidgetBase::kMaxProjection);
  EXPECT_EQ(shown(), "Flat") << "the English text of [FlattenWidget]";
  // InstanceElement hands its caller a reference, released here. The text checks are EXPECTs, so a
  // mismatch still gets this far.
  text->RemoveReference();
}

}  // namespace
