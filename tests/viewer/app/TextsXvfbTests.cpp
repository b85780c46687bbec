// The texts a user reads in the running viewer: the window menu in words,
// not message keys, and a message for each file that holds no slide saying
// what is wrong with it (the view writes every error it shows to its
// standard errors as well as to the message line).
#include "tests/viewer/support/RunningViewer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Where the window menu stands once open, below the tab strip's logo.
constexpr qixtest::PictureRect kWindowMenu{0, 41, 246, 528};

bool Light(const qixtest::Picture& p, int x, int y)
{
  if (x >= p.width || y >= p.height)
    return false;
  const std::uint8_t* c = p.At(x, y);
  return c[0] > 235 && c[1] > 235 && c[2] > 235;
}

// The strip's logo, a teal ring around (18, 18), once the strip has slid
// all the way in: its top and right edges teal, its inside dark.
bool StripIn(const qixtest::Picture& p)
{
  if (p.width < 40 || p.height < 40)
    return false;
  const auto teal = [&](int x, int y) {
    const std::uint8_t* c = p.At(x, y);
    return c[0] < 100 && c[1] > 140 && c[2] > 140;
  };
  const std::uint8_t* inside = p.At(11, 18);
  return teal(18, 11) && teal(26, 18) && inside[0] + inside[1] + inside[2] < 200;
}

TEST(RunningViewerTexts, TheWindowMenuShowsWordsNotKeys)
{
  const std::string missing = qixtest::RunningViewer::Missing();
  if (!missing.empty())
    GTEST_SKIP() << "missing:" << missing;
  const fs::path folder = qixtest::TestOutputFolder();
  fs::remove_all(folder);
  qixtest::RunningViewer viewer(folder);
  ASSERT_TRUE(viewer.Start({"Mandelbrot"}));
  ASSERT_FALSE(viewer.WaitForWindow().empty()) << viewer.Output();
  // The set fills the middle once drawn; the menu then opens over it.
  viewer.CaptureUntil([](const qixtest::Picture& p) {
    const std::uint8_t* c = p.At(p.width / 2, p.height / 2);
    return c[0] + c[1] + c[2] == 0;
  });
  // The strip slides in under the pointer at the top edge; its logo opens
  // the menu. A click while the strip is still sliding may miss the logo,
  // and a second click would close the menu again: each click waits for the
  // strip to stand still, and for the menu after it.
  const auto menuOpen = [](const qixtest::Picture& p) { return Light(p, 120, 300) && Light(p, 120, 560); };
  qixtest::Picture shot;
  for (int attempt = 0; attempt < 3 && !menuOpen(shot); ++attempt) {
    viewer.PointAt(30, 2);
    ASSERT_TRUE(StripIn(viewer.CaptureUntil(StripIn, 30))) << "the tab strip did not come in";
    viewer.Click(18, 18);
    shot = viewer.CaptureUntil(menuOpen, 30);
  }
  ASSERT_TRUE(menuOpen(shot));
  EXPECT_TRUE(qixtest::MatchesStoredPicture(shot, kWindowMenu, qixtest::StoredPicture("windowmenu.png")));
  EXPECT_EQ(viewer.Stop(), 0);
}

struct BadFile {
  const char* name;
  std::function<void(const fs::path&)> make;
  const char* message;  // %s: the file's path; none: a folder, which the browser lists
};

// Empty file, missing file and a file that may not be read, each with its
// own text after the error code's; a folder goes to the browser instead.
TEST(RunningViewerTexts, EachFileThatHoldsNoSlideSaysWhatIsWrong)
{
  const std::string missing = qixtest::RunningViewer::Missing();
  if (!missing.empty())
    GTEST_SKIP() << "missing:" << missing;
  // Logs and outputs of an earlier run must not answer for this one.
  const fs::path folder = qixtest::TestOutputFolder();
  fs::remove_all(folder);
  const BadFile cases[] = {
      {"empty.svs", [](const fs::path& p) { std::ofstream(p, std::ios::binary); },
       "An error occurred while reading from a file ('%s' is empty)"},
      {"folder.svs", [](const fs::path& p) { fs::create_directory(p); },
       nullptr},
      {".svs", [](const fs::path& p) { fs::create_directory(p); }, nullptr},
      {"missing.svs", [](const fs::path&) {}, "Failed to open a file ('%s' does not exist)"},
      {"locked.svs",
       [](const fs::path& p) {
         std::ofstream(p, std::ios::binary) << "II*";
         fs::permissions(p, fs::perms::none);
       },
       "Failed to open a file ('%s' cannot be read: Permission denied)"},
  };
  fs::create_directories(folder / "files");
  for (const BadFile& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = folder / "files" / c.name;
    c.make(path);
    if (c.message == nullptr) {
      // A folder is no error: the browser lists it.
      qixtest::RunningViewer viewer(folder / (std::string("run") + c.name));
      ASSERT_TRUE(viewer.Start({path.string()}));
      EXPECT_TRUE(viewer.WaitForLog("Browsing '" + path.string() + "'")) << viewer.Output();
      EXPECT_EQ(viewer.Output().find("QIXView2: error: "), std::string::npos) << viewer.Output();
      viewer.Terminate();
      continue;
    }
    std::string want = c.message;
    want.replace(want.find("%s"), 2, path.string());
    qixtest::RunningViewer viewer(folder / (std::string("run") + c.name));
    // The superuser reads a file of mode 000: that row runs the program as
    // nobody, who may reach the file but not read it.
    if (std::string(c.name) == "locked.svs" && ::geteuid() == 0) {
      for (fs::path up = path.parent_path();
           !up.empty() && (fs::status(up).permissions() & fs::perms::others_exec) == fs::perms::none;
           up = up.parent_path())
        fs::permissions(up, fs::perms::others_exec, fs::perm_options::add);
      ASSERT_TRUE(viewer.RunAs("nobody"));
    }
    ASSERT_TRUE(viewer.Start({path.string()}));
    EXPECT_TRUE(viewer.WaitForLog("QIXView2: error: ")) << viewer.Output();
    const std::string output = viewer.Output();
    // The error's lines: what could not be opened, then why.
    const std::size_t error = output.find("QIXView2: error: ");
    ASSERT_NE(error, std::string::npos) << output;
    const std::size_t why = output.find(want + "\n", error);
    ASSERT_NE(why, std::string::npos) << output;
    EXPECT_EQ(output.substr(error, why - error).find('['), std::string::npos) << "a raw key in: " << output;
    viewer.Terminate();
  }
}

}  // namespace
