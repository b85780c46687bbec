// A slide that fails to open, as a user meets it in the running viewer:
// the failure is told in the message line and stays readable in the pane
// after the line has risen, until the user acts in the pane.
#include "tests/viewer/support/RunningViewer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Pixels of the failure box's red border (#c0392b) in the lower half.
long FailureBorderPixels(const qixtest::Picture& p)
{
  long n = 0;
  for (int y = p.height / 2; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      const std::uint8_t* c = p.At(x, y);
      if (c[0] > 160 && c[0] < 225 && c[1] > 35 && c[1] < 80 && c[2] > 25 && c[2] < 65) ++n;
    }
  return n;
}

// The message line's red error icon, just below the strip at the left.
bool ErrorIconShown(const qixtest::Picture& p)
{
  for (int y = 40; y < 90 && y < p.height; ++y)
    for (int x = 36; x < 90 && x < p.width; ++x) {
      const std::uint8_t* c = p.At(x, y);
      if (c[0] > 180 && c[1] < 110 && c[2] < 110) return true;
    }
  return false;
}

TEST(MessageLineXvfb, AFailedOpenStaysReadableInThePaneUntilTheUserActs)
{
  const std::string missing = qixtest::RunningViewer::Missing();
  if (!missing.empty()) GTEST_SKIP() << "missing:" << missing;
  const fs::path folder = qixtest::TestOutputFolder();
  fs::remove_all(folder);
  fs::create_directories(folder);
  const fs::path text = folder / "x.czi";
  std::ofstream(text) << "This is a text file, not a slide.\n";

  qixtest::RunningViewer viewer(folder / "run");
  ASSERT_TRUE(viewer.Start({text.string()}));
  ASSERT_FALSE(viewer.WaitForWindow().empty()) << viewer.Output();
  ASSERT_TRUE(viewer.WaitForLog("Not a CZI file")) << viewer.Log();

  // The line rises after its frames ...
  const qixtest::Picture risen = viewer.CaptureUntil([](const qixtest::Picture& p) { return !ErrorIconShown(p); }, 90);
  ASSERT_FALSE(ErrorIconShown(risen)) << "the message line never rose";
  // ... while the pane still says what failed.
  EXPECT_GT(FailureBorderPixels(risen), risen.width) << "no failure box in the pane";

  // A click in the pane is the user having seen it.
  viewer.Click(risen.width / 2, risen.height / 4);
  const qixtest::Picture cleared =
      viewer.CaptureUntil([](const qixtest::Picture& p) { return FailureBorderPixels(p) < 20; });
  EXPECT_LT(FailureBorderPixels(cleared), 20);

  EXPECT_EQ(viewer.Stop(), 0);
  // Nothing the viewer said ends in a bare system error number.
  EXPECT_EQ(viewer.Log().find("error 0"), std::string::npos) << viewer.Log();
}

std::size_t Occurrences(const std::string& text, const std::string& part)
{
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// Settings that cannot be stored (the settings folder turned read-only
// while the viewer runs) are said once on the message line, however many
// writes fail after it; the viewer goes on and ends as usual.
TEST(MessageLineXvfb, SettingsThatCannotBeStoredAreSaidOnce)
{
  const std::string missing = qixtest::RunningViewer::Missing();
  if (!missing.empty()) GTEST_SKIP() << "missing:" << missing;
  const fs::path folder = qixtest::TestOutputFolder();
  fs::remove_all(folder);
  fs::create_directories(folder);
  qixtest::RunningViewer viewer(folder / "run");
  // The superuser writes into read-only folders: the viewer runs as nobody.
  if (::geteuid() == 0) {
    for (fs::path up = folder; !up.empty() && up != up.root_path(); up = up.parent_path())
      fs::permissions(up, fs::perms::others_exec, fs::perm_options::add);
    ASSERT_TRUE(viewer.RunAs("nobody"));
  }
  ASSERT_TRUE(viewer.Start({"Mandelbrot"}));
  ASSERT_FALSE(viewer.WaitForWindow().empty()) << viewer.Output();
  const fs::path store = viewer.ConfigFolder() / "registry";
  ASSERT_TRUE(qixtest::WaitUntil([&] { return fs::exists(store); })) << "no settings were written";
  fs::permissions(store, fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);

  const std::string said = "warning: Settings cannot be stored in " + store.string();
  // B shows or hides the scale bars: each press writes a setting.
  for (int press = 0; press < 3; ++press) viewer.Key("b");
  EXPECT_TRUE(viewer.WaitForLog(said)) << viewer.Log();
  for (int press = 0; press < 3; ++press) viewer.Key("b");
  EXPECT_NE(viewer.Stop(), -1) << "the viewer did not end when told";
  fs::permissions(store, fs::perms::owner_all, fs::perm_options::replace);
  const std::string log = viewer.Log();
  EXPECT_EQ(Occurrences(log, said), 1u) << log;
  EXPECT_EQ(Occurrences(log, "Settings cannot be stored"), 2u) << "logged once, and said once: " << log;
  EXPECT_NE(log.find(said + " (the folder cannot be written)"), std::string::npos) << log;
}

}  // namespace
