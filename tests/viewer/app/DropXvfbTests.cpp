// Drops arriving as SDL's drop events on a real window (xvfb-run): the
// window system turns them into drop events at the pointer's place, the
// window's drop target takes or refuses them, and the view opens what it
// took.
#include "viewer/app/qixvView.h"

#include "image/qixRawBufferImage.h"
#include "viewer/app/qixvCommand.h"
#include "tests/viewer/app_unit/WindowTestSupport.h"
#include "viewer/documents/qixvLoaderDocument.h"
#include "viewer/gui/qixvOpenMenus.h"
#include "viewer/render/qixvGLRoot.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace win = platform::window;

namespace {

constexpr int kDropLeft = 40, kDropTop = 40, kDropWidth = 800, kDropHeight = 600;

class DropXvfb : public qixvtest::SettingsTest {
 protected:
  void SetUp() override
  {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display";
    qixvtest::SettingsTest::SetUp();
    app = std::make_unique<qixvApp>(
        win::SdlWindowSystem(), [] { return std::make_unique<qixvGLRoot>(); },
        [](qixvApp& a) { return std::make_unique<qixvView>(a, a.GetServices()); });
    app->SetMessageBox([](const qixString&, const qixString&) {});
    qixvLayoutWindow first;
    first.rect = {kDropLeft, kDropTop, kDropLeft + kDropWidth, kDropTop + kDropHeight};
    app->SetFirstStartWindow(first);
    ASSERT_TRUE(app->Init(JoinCommandLine(SplitProgramArguments({"Mandelbrot", "-wait", "1"}))));
    view = dynamic_cast<qixvView*>(app->GetViewOf(app->GetWindowAt(0)));
    ASSERT_NE(view, nullptr);
    windowId = app->GetWindowAt(0)->GetWindowId();
  }
  void TearDown() override
  {
    if (app) app->Exit();
    app.reset();
    qixvtest::SettingsTest::TearDown();
  }
  static void Push(Uint32 type, Uint32 window, const char* text = nullptr)
  {
    SDL_Event e{};
    e.type = type;
    e.drop.timestamp = SDL_GetTicks();
    e.drop.windowID = window;
    e.drop.file = text != nullptr ? SDL_strdup(text) : nullptr;
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
  }
  // Drops the files with the pointer at the client point.
  void Drop(const std::vector<const char*>& files, int x, int y)
  {
    SDL_WarpMouseGlobal(kDropLeft + x, kDropTop + y);
    for (int i = 0; i < 5; ++i) app->PumpEvents();
    Push(SDL_DROPBEGIN, windowId);
    for (const char* file : files) Push(SDL_DROPFILE, windowId, file);
    Push(SDL_DROPCOMPLETE, windowId);
    app->PumpEvents();
  }

  std::unique_ptr<qixvApp> app;
  qixvView* view = nullptr;
  win::WindowId windowId = 0;
};

TEST_F(DropXvfb, TwoSlidesWithATextFileAreRefusedTheTwoAloneAreOffered)
{
  Drop({"/nowhere/a.svs", "/nowhere/B.SVS", "/nowhere/notes.txt"}, 100, 10);
  EXPECT_EQ(view->GetTabSet().GetTabs().size(), 1u);

  Drop({"/nowhere/a.svs", "/nowhere/B.SVS"}, 100, 10);  // on the tab strip: a choice
  EXPECT_TRUE(view->GetTabSet().GetMultiOpenMenu().IsVisible());
  EXPECT_EQ(view->GetTabSet().GetMultiOpenMenu().paths, (std::vector<qixString>{"/nowhere/a.svs", "/nowhere/B.SVS"}));
  EXPECT_EQ(view->GetTabSet().GetMultiOpenMenu().target, -1);
  EXPECT_EQ(view->GetTabSet().GetTabs().size(), 1u);

  // One file on the strip: a new tab, once the URL opener has seen that
  // the file is there (in the next frame).
  const std::filesystem::path one = qixtest::TempDir("drop-one") / "a.tif";
  qixRawBufferImage(64, 64, qixPixelFormatRGB8).SaveTiff(one.string(), qixEmptyOptions);
  Drop({one.c_str()}, 100, 10);
  view->Render();  // the frame works the URL queue off
  ASSERT_EQ(view->GetTabSet().GetTabs().size(), 2u);
  auto* loader = dynamic_cast<qixvLoaderDocument*>(view->GetTabSet().GetCurrentTab()->GetDocument(0));
  ASSERT_NE(loader, nullptr);
  EXPECT_EQ(loader->GetSource(), one.string());
  EXPECT_EQ(view->GetOpening().GetBrowserPendingFolder(), one.parent_path().string());
}

// A second start's command line opens its slide through the runner and the
// URL opener: the built-in slide stays and the new one gets a tab.
TEST_F(DropXvfb, AHandedOverOpenShowsTheSlideInANewTab)
{
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!app->GetServices().commandRunner.IsEmpty() && std::chrono::steady_clock::now() < deadline) {
    app->PumpEvents();
    app->IdlePass();
    SDL_Delay(10);
  }
  ASSERT_TRUE(app->GetServices().commandRunner.IsEmpty());
  ASSERT_EQ(view->GetTabSet().GetTabs().size(), 1u);
  auto* first = dynamic_cast<qixvLoaderDocument*>(view->GetTabSet().GetCurrentTab()->GetDocument(0));
  const bool builtInShown = first == nullptr || first->GetSource() == "Mandelbrot";
  EXPECT_TRUE(builtInShown);
  EXPECT_FALSE(view->GetTabSet().GetCurrentTab()->GetDocument(0)->IsEmpty());

  const std::filesystem::path slide = qixtest::TempDir("handover") / "one.tif";
  std::ofstream(slide) << "not read in this test";
  app->OnHandOver("-open " + slide.string());
  for (int pass = 0; pass < 5; ++pass) {
    app->PumpEvents();
    app->IdlePass();
  }
  // The file is no slide: its tab reports the error; the first tab keeps
  // the built-in slide.
  ASSERT_EQ(view->GetTabSet().GetTabs().size(), 2u);
  EXPECT_EQ(view->GetTabSet().GetCurrentTab(), view->GetTabSet().GetTabs()[1]);
  EXPECT_FALSE(view->GetTabSet().GetTabs()[0]->GetDocument(0)->IsEmpty());
  ASSERT_FALSE(view->GetMessages().empty());
  EXPECT_NE(view->GetMessages().back().text.find(slide.string()), std::string::npos);
}

}  // namespace
