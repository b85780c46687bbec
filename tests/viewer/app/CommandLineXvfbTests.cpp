// Several files on the command line, as a file manager starts the program
// with every file selected (a real window under xvfb-run): each opens in a
// tab of its own, in order, its relative name made absolute against the
// start's folder; a second start's files reach the running program the same
// way through the hand-over.
#include "viewer/app/qixvView.h"

#include "foundation/qixThread.h"
#include "image/qixImage.h"
#include "tests/common/TestData.h"
#include "tests/viewer/app_unit/WindowTestSupport.h"
#include "viewer/app/qixvCommand.h"
#include "viewer/documents/qixvLoaderDocument.h"
#include "viewer/gui/qixvTab.h"
#include "viewer/render/qixvGLRoot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

namespace fs = std::filesystem;
namespace win = platform::window;

namespace {

class CommandLineXvfb : public qixvtest::SettingsTest {
 protected:
  void SetUp() override
  {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display";
    qixvtest::SettingsTest::SetUp();
    QIX_REQUIRE_TESTDATA("svs/CMU-1-Small-Region.svs");
    folder = qixtest::TempDir("command-line-files");
    fs::create_directories(folder / "sub dir");
    // Names with blanks, in a folder with a blank, and one named absolutely.
    for (const char* name : {"a b.svs", "sub dir/c.svs", "d.svs", "e f.svs", "g.svs"})
      fs::create_symlink(testdata_path, folder / name);
    app = std::make_unique<qixvApp>(
        win::SdlWindowSystem(), [] { return std::make_unique<qixvGLRoot>(); },
        [](qixvApp& a) { return std::make_unique<qixvView>(a, a.GetServices()); });
    app->SetMessageBox([](const qixString&, const qixString&) {});
    qixvLayoutWindow first;
    first.rect = {40, 40, 840, 640};
    app->SetFirstStartWindow(first);
  }
  void TearDown() override
  {
    if (app) app->Exit();
    app.reset();
    qixvtest::SettingsTest::TearDown();
  }
  // The command line as the program makes it of its arguments.
  std::string CommandLine(const std::vector<qixString>& arguments)
  {
    return JoinCommandLine(SplitProgramArguments(AbsoluteProgramArguments(arguments, folder.string())));
  }
  // Main-loop passes until the runner's queue is worked off and the
  // condition holds (at most a minute); whether it held.
  bool PassUntil(const std::function<bool()>& condition)
  {
    for (int pass = 0; pass < 6000; ++pass) {
      app->PumpEvents();
      app->IdlePass();
      if (app->GetServices().commandRunner.IsEmpty() && condition()) return true;
      SleepMs(10);
    }
    return false;
  }
  // What each tab opened, in the order of the tabs: the loader's source
  // while it loads, the slide's file once it is there.
  std::vector<std::string> TabSources()
  {
    std::vector<std::string> sources;
    for (qixvTab* tab : view->GetTabSet().GetTabs()) {
      qixvDocument* document = tab->GetDocument(0);
      qixImage* image = document != nullptr ? document->GetImage(false) : nullptr;
      if (auto* loader = dynamic_cast<qixvLoaderDocument*>(document); loader != nullptr && image == nullptr)
        sources.push_back(loader->GetSource());
      else
        sources.push_back(image != nullptr ? image->GetFilename() : std::string("(nothing)"));
    }
    return sources;
  }

  fs::path folder;
  std::unique_ptr<qixvApp> app;
  qixvView* view = nullptr;
};

TEST_F(CommandLineXvfb, ThreeFilesOpenInThreeTabsAndAHandOverAddsItsThree)
{
  const qixString w = folder.string();
  ASSERT_TRUE(app->Init(CommandLine({"a b.svs", "sub dir/c.svs", w + "/d.svs"})));
  view = dynamic_cast<qixvView*>(app->GetViewOf(app->GetWindowAt(0)));
  ASSERT_NE(view, nullptr);
  const std::vector<std::string> three{w + "/a b.svs", w + "/sub dir/c.svs", w + "/d.svs"};
  EXPECT_TRUE(PassUntil([&] { return view->GetTabSet().GetTabs().size() >= 3; }));
  EXPECT_EQ(TabSources(), three);

  // A second start with three more (and a command word after them).
  app->OnHandOver(CommandLine({"e f.svs", "g.svs", "a b.svs", "-wait", "1"}));
  std::vector<std::string> six = three;
  for (const char* name : {"/e f.svs", "/g.svs", "/a b.svs"}) six.push_back(w + name);
  EXPECT_TRUE(PassUntil([&] { return view->GetTabSet().GetTabs().size() >= 6; }));
  EXPECT_EQ(TabSources(), six);
  for (const auto& message : view->GetMessages()) EXPECT_NE(message.kind, "error") << message.text;
}

}  // namespace
