// The command runner driving the view root (CPU device, UI library
// started): closing tabs and windows, a screen export without a file name
// asking through the window's save dialog, and annotations added from
// script XML to a slide.
#include "platform/dialogs/ScriptedDialogs.h"
#include "tests/common/TestData.h"
#include "viewer/annotations/qixvState.h"
#include "viewer/documents/qixvImageDocument.h"
#include "tests/viewer/app_unit/WindowTestSupport.h"
#include "tests/viewer/support/CpuViewTestSupport.h"
#include "viewer/app/qixvTopLevelWindow.h"
#include "viewer/app/qixvView.h"
#include "viewer/render/qixvSoftwareRenderDevice.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
namespace dlg = platform::dialogs;
namespace win = platform::window;

namespace {

constexpr int kRunnerViewWidth = 320, kRunnerViewHeight = 240;

class CommandRunnerView : public qixvtest::SettingsTest {
 protected:
  void SetUp() override
  {
    qixvtest::SettingsTest::SetUp();
    qixvtest::LinkResources(qixvtest::FreshTestFolder("runner-view-"));
    ASSERT_NO_FATAL_FAILURE(qixvtest::StartApp(system, app));
    view = std::make_unique<qixvView>(*app, app->GetServices());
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
  // Runs the commands, drawing frames while the runner waits (for a slide
  // to open).
  void RunDrawing(const qixString& text)
  {
    runner.Queue(text);
    for (int i = 0; i < 600 && !runner.IsEmpty(); ++i) {
      runner.Step(*view->GetCommandTarget());
      view->Render();
    }
  }

  qixvSoftwareRenderDevice device{qixvSize{kRunnerViewWidth, kRunnerViewHeight}};
  std::unique_ptr<qixvView> view;
  qixvCommandRunner runner;
};

TEST_F(CommandRunnerView, CloseAllKeepsTheWindowCloseTabOfTheOnlyTabClosesIt)
{
  qixvtest::PlainWindow window(*app);
  window.view = view.get();
  view->Setup(window, device, kRunnerViewWidth, kRunnerViewHeight);

  Run("-newtab -newtab -layout 21 -activedocument 2 -newtab");
  ASSERT_EQ(view->GetTabSet().GetTabs().size(), 4u);
  EXPECT_EQ(view->GetTabSet().GetTabs()[2]->GetLayout(), 21);
  EXPECT_EQ(view->GetTabSet().GetTabs()[2]->GetActivePane(), 1) << "the second pane was made active before the next word";

  Run("-close all");
  EXPECT_EQ(view->GetTabSet().GetTabs().size(), 1u);
  EXPECT_TRUE(window.closes.empty()) << "close all never closes the window";

  Run("-close TAB");
  EXPECT_TRUE(view->GetTabSet().GetTabs().empty());
  EXPECT_EQ(window.closes, std::vector<bool>{false});
  view.reset();  // before its window
}

TEST_F(CommandRunnerView, AScreenExportWithoutAFileNameAsksTheSaveDialog)
{
  dlg::ScriptedDialogs scripted;
  scripted.Install();
  qixvWin32Window window(*app, *view);
  view->Setup(window, device, kRunnerViewWidth, kRunnerViewHeight);

  scripted.QueueCancel();
  Run("-exportscreen");
  EXPECT_EQ(scripted.Calls(), 1u);
  EXPECT_EQ(view->GetRenderPass().GetCapture().GetRequest(), 0) << "a cancelled dialog exports nothing";

  const std::string answer = (qixtest::TempDir("runner-view-export") / "shot.png").string();
  scripted.QueueAnswer({answer});
  Run("-exportscreen");
  ASSERT_EQ(scripted.Calls(), 2u);
  EXPECT_EQ(scripted.LastRequest()->kind, dlg::Kind::Save);
  EXPECT_EQ(view->GetRenderPass().GetCapture().GetRequest(), 1);
  EXPECT_EQ(view->GetRenderPass().GetCapture().GetTarget(), answer);
  view.reset();  // before its window
}

TEST_F(CommandRunnerView, AddAnnotationStoresTheScriptsStateAsANewAnnotationOfTheSlide)
{
  const fs::path sample = qixtest::TestDataDir() / "tiff/pyramidal/pathml-small_HE_levels.tiff";
  if (qixtest::TestDataDir().empty() || !fs::exists(sample)) GTEST_SKIP() << "sample slide absent";
  const fs::path folder = qixtest::TempDir("runner-view-annotation");
  fs::remove_all(folder);
  fs::create_directories(folder);
  const fs::path slide = folder / "slide.tiff";
  fs::copy_file(sample, slide);
  qixvtest::PlainWindow window(*app);
  window.view = view.get();
  view->Setup(window, device, kRunnerViewWidth, kRunnerViewHeight);

  // The identifier the XML names is not kept: the state is new to the
  // slide. XML of no viewer annotation adds nothing.
  RunDrawing("-open \"" + slide.string() + "\" -addannotation \"<qixviewstate id=\"\"77\"\"><title>scripted</title>"
             "<coordformat>pixels</coordformat><annotation type=\"\"linearmeasure\"\"><x1>0</x1><y1>0</y1>"
             "<x2>40</x2><y2>0</y2></annotation></qixviewstate>\" -addannotation \"<qixviewstate><title>odd</title>"
             "<annotation type=\"\"nosuchshape\"\"/></qixviewstate>\"");
  ASSERT_TRUE(runner.IsEmpty());
  auto* document = dynamic_cast<qixvImageDocument*>(view->GetActiveDocument());
  ASSERT_NE(document, nullptr);
  ASSERT_EQ(document->Annotations().GetAnnotations().size(), 1u);
  const qixvState& state = *document->Annotations().GetAnnotations()[0];
  EXPECT_EQ(state.GetTitle(), "scripted");
  EXPECT_EQ(state.GetIdentifier(), "1");
  EXPECT_FALSE(state.HasLocalIdentifier());
  std::ifstream in(slide.string() + ".qixa", std::ios::binary);
  std::stringstream stored;
  stored << in.rdbuf();
  EXPECT_NE(stored.str().find("<title>scripted</title>"), std::string::npos) << stored.str();
  EXPECT_EQ(stored.str().find("odd"), std::string::npos);
  view.reset();  // before its window
}

}  // namespace
