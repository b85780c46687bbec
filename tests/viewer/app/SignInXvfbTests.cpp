// The running viewer asked to sign in to the slide-server double, which
// wants a one-time code (scenario complex=5): the render pass shows the
// sign-in window, the user types name, password and code with the keys,
// and the window goes; Escape instead cancels for good.
#include "foundation/qixVariant.h"
#include "platform/registry/Registry.h"
#include "tests/viewer/support/RunningViewer.h"
#include "tests/viewer/support/ServeDouble.h"
#include "viewer/app/qixvSettingsManager.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

using qixtest::Picture;

bool Near(const std::uint8_t* p, int r, int g, int b)
{
  return std::abs(p[0] - r) <= 8 && std::abs(p[1] - g) <= 8 && std::abs(p[2] - b) <= 8;
}

// The first row holding a run of at least 300 pixels of the title bars'
// colour #2b3440, with the run's left end; y -1 when there is none.
struct Bar {
  int x = -1;
  int y = -1;
  int length = 0;
};
Bar FindTitleBar(const Picture& p)
{
  for (int y = 0; y < p.height; ++y) {
    int start = 0;
    for (int x = 0; x <= p.width; ++x) {
      if (x < p.width && Near(p.At(x, y), 0x2b, 0x34, 0x40))
        continue;
      if (x - start >= 300)
        return {start, y, x - start};
      start = x + 1;
    }
  }
  return {};
}

// The length of the white run (a text field's inside) that starts in the
// row at or right of x.
int WhiteRun(const Picture& p, int x, int y)
{
  int best = 0, run = 0;
  for (; x < p.width; ++x) {
    run = Near(p.At(x, y), 0xff, 0xff, 0xff) ? run + 1 : 0;
    best = std::max(best, run);
  }
  return best;
}

// A text field whose white inside spans 300 pixels or more, in the rows
// from `from` down to `to` below the title bar's top; its row or -1.
int FieldRow(const Picture& p, const Bar& bar, int from, int to)
{
  for (int y = bar.y + from; y < std::min(p.height, bar.y + to); ++y)
    if (WhiteRun(p, bar.x, y) >= 300)
      return y - bar.y;
  return -1;
}

class SignInViewer : public testing::Test {
 protected:
  void SetUp() override
  {
    const std::string missing = qixtest::RunningViewer::Missing();
    if (!missing.empty())
      GTEST_SKIP() << "missing:" << missing;
    folder = qixtest::TestOutputFolder();
    fs::remove_all(folder);
    viewer = std::make_unique<qixtest::RunningViewer>(folder);
    platform::registry::SetStoreFolder(viewer->ConfigFolder() / "registry");
    {
      qixvSettingsManager settings;
      for (const auto& [key, value] : {std::pair<const char*, int>{"x", 0}, {"y", 0}, {"w", 1280}, {"h", 800}})
        settings.SetSettingByName("display", key, qixVariant(value));
      settings.SetSettingByName("display", "maximized", qixVariant(false));
    }
    platform::registry::SetStoreFolder({});
    server = std::make_unique<servetest::ServeDouble>(folder / "double", "complex=5");
    ASSERT_TRUE(viewer->Start({"Mandelbrot", "-signin", server->Url("/")}));
    ASSERT_FALSE(viewer->WaitForWindow().empty()) << viewer->Output();
  }

  Picture WaitForSignIn()
  {
    return viewer->CaptureUntil([](const Picture& p) { return FindTitleBar(p).y >= 0; }, 120);
  }

  fs::path folder;
  std::unique_ptr<qixtest::RunningViewer> viewer;
  std::unique_ptr<servetest::ServeDouble> server;
};

}  // namespace

TEST_F(SignInViewer, NamePasswordAndCodeTypedSignInAndTheWindowGoes)
{
  const Picture first = WaitForSignIn();
  const Bar bar = FindTitleBar(first);
  ASSERT_GE(bar.y, 0) << "no sign-in window";
  qixtest::WritePicture(first, folder / "first.png");
  const int userField = FieldRow(first, bar, 60, 110);
  EXPECT_GT(userField, 0) << "the user-name field is not where the first page puts it";
  // The built-in slide is drawn beside the window.
  const std::uint8_t* beside = first.At(200, 150);
  EXPECT_TRUE(beside[0] > 150 && beside[2] < 100) << int(beside[0]) << "," << int(beside[1]) << "," << int(beside[2]);

  viewer->Key("a l i c e Tab s e c r e t Return");
  const Picture code = viewer->CaptureUntil([&](const Picture& p) {
    const Bar b = FindTitleBar(p);
    return b.y >= 0 && server->Count("signin") >= 1 && FieldRow(p, b, 60, 130) > 0 && b.y != bar.y;
  }, 120);
  qixtest::WritePicture(code, folder / "code.png");
  const Bar codeBar = FindTitleBar(code);
  ASSERT_GE(codeBar.y, 0);
  const int codeField = FieldRow(code, codeBar, 60, 130);
  EXPECT_GT(codeField, 0) << "the code field is not where the code page puts it";
  EXPECT_TRUE(qixtest::MatchesStoredPicture(code, {codeBar.x, codeBar.y, 380, 170},
                                            qixtest::StoredPicture("signin-code.png")));

  viewer->Key("1 2 3 4 5 6 Return");
  const Picture after = viewer->CaptureUntil([](const Picture& p) { return FindTitleBar(p).y < 0; }, 120);
  EXPECT_LT(FindTitleBar(after).y, 0) << "the sign-in window stayed";

  int withCode = 0;
  for (const servetest::LoggedRequest& request : server->Requests("signin")) {
    if (request.FormValue("otp") == "<absent>")
      continue;
    ++withCode;
    EXPECT_EQ(request.FormValue("otp"), "123456");
    EXPECT_EQ(request.FormValue("username"), "alice");
  }
  EXPECT_EQ(withCode, 1);
  EXPECT_EQ(viewer->Log().find("secret"), std::string::npos);
  EXPECT_EQ(viewer->Output().find("secret"), std::string::npos);
  EXPECT_EQ(viewer->Stop(), 0);
}

TEST_F(SignInViewer, EscapeCancelsAndNoSecondPromptFollows)
{
  ASSERT_GE(FindTitleBar(WaitForSignIn()).y, 0) << "no sign-in window";
  viewer->Key("Escape");
  ASSERT_TRUE(viewer->WaitForLog("cancelled", 120)) << viewer->Log();
  // The window goes with the next frame; no other prompt takes its place.
  EXPECT_LT(FindTitleBar(viewer->CaptureUntil([](const Picture& p) { return FindTitleBar(p).y < 0; }, 120)).y, 0);
  for (int i = 0; i < 3; ++i)
    EXPECT_LT(FindTitleBar(viewer->Capture()).y, 0) << "prompted again";
  EXPECT_EQ(server->Count("signin"), 0u);
  EXPECT_EQ(viewer->Stop(), 0);
}
