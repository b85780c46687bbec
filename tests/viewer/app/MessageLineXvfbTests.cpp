// A slide that fails to open, as a user meets it in the running viewer:
// the failure is told in the message line and stays readable in the pane
// after the line has risen, until the user acts in the pane; a later
// failure replaces what the pane says. The line's box holds all of its text:
// both lines of a two-line message, and a long path wrapped inside it.
#include "tests/viewer/support/RunningViewer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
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

// The failure box in the pane: the bounding box of its red border in the
// lower half; empty when none is shown.
qixtest::PictureRect FailureBox(const qixtest::Picture& p)
{
  int left = p.width, top = p.height, right = -1, bottom = -1;
  for (int y = p.height / 2; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      const std::uint8_t* c = p.At(x, y);
      if (c[0] > 160 && c[0] < 225 && c[1] > 35 && c[1] < 80 && c[2] > 25 && c[2] < 65) {
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
    }
  if (right - left < 40 || bottom - top < 10) return {};
  return {left, top, right - left + 1, bottom - top + 1};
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

// The message box: the bounding box of its border colour (#3a4654) right of
// the toolbar; empty when none is shown.
qixtest::PictureRect MessageBox(const qixtest::Picture& p)
{
  int left = p.width, top = p.height, right = -1, bottom = -1;
  for (int y = 0; y < std::min(p.height, 600); ++y)
    for (int x = 36; x < p.width; ++x) {
      const std::uint8_t* c = p.At(x, y);
      if (std::abs(c[0] - 0x3a) <= 2 && std::abs(c[1] - 0x46) <= 2 && std::abs(c[2] - 0x54) <= 2) {
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
    }
  if (right - left < 40 || bottom - top < 20) return {};
  return {left, top, right - left + 1, bottom - top + 1};
}

// Light text pixels right of the box on its rows: text the box does not
// hold (the window's edge beyond it is dark).
long TextOutside(const qixtest::Picture& p, const qixtest::PictureRect& box)
{
  long n = 0;
  for (int y = box.y; y < std::min(p.height, box.y + box.height); ++y)
    for (int x = box.x + box.width; x < p.width; ++x) {
      const std::uint8_t* c = p.At(x, y);
      n += c[0] > 200 && c[1] > 200 && c[2] > 200 ? 1 : 0;
    }
  return n;
}

TEST(MessageLineXvfb, TheBoxHoldsBothLinesOfAFailureAndWrapsALongPathInsideIt)
{
  const std::string missing = qixtest::RunningViewer::Missing();
  if (!missing.empty()) GTEST_SKIP() << "missing:" << missing;
  const fs::path folder = qixtest::TestOutputFolder();
  fs::remove_all(folder);
  fs::create_directories(folder);
  std::string deep = (folder / "gone").string();
  for (int i = 0; i < 30; ++i) deep += "/a-rather-long-folder-name-" + std::to_string(i);
  struct Case {
    const char* what;
    std::string path;
    int minimumHeight;  // of the box: the lines it holds
  };
  const Case cases[] = {{"a missing slide", (folder / "nope.svs").string(), 30},
                        {"a missing slide deep in folders", deep + "/slide.svs", 120}};

  qixtest::RunningViewer viewer(folder / "run");
  ASSERT_TRUE(viewer.Start({}));
  ASSERT_FALSE(viewer.WaitForWindow().empty()) << viewer.Output();
  int shot = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(viewer.HandOver({c.path}), 0);
    const auto shown = [&](const qixtest::Picture& p) { return MessageBox(p).height >= c.minimumHeight; };
    const qixtest::Picture picture = viewer.CaptureUntil(shown, 30);
    qixtest::WritePicture(picture, folder / ("message-" + std::to_string(shot++) + ".png"));
    const qixtest::PictureRect box = MessageBox(picture);
    ASSERT_GE(box.height, c.minimumHeight) << "no message box of its lines";
    EXPECT_LE(box.x + box.width, picture.width);
    EXPECT_EQ(TextOutside(picture, box), 0) << "text beside the box " << box.x << "," << box.y << " " << box.width
                                            << "x" << box.height;
  }
  EXPECT_EQ(viewer.Stop(), 0);
}

// After a failed open of a text file the pane tells of it; a missing slide
// opened next (no tab of its own) replaces what the pane says.
TEST(MessageLineXvfb, ALaterFailureReplacesWhatThePaneSays)
{
  const std::string missing = qixtest::RunningViewer::Missing();
  if (!missing.empty()) GTEST_SKIP() << "missing:" << missing;
  const fs::path folder = qixtest::TestOutputFolder();
  fs::remove_all(folder);
  fs::create_directories(folder);
  const fs::path text = folder / "text.czi";
  std::ofstream(text) << "This is a text file, not a slide.\n";

  qixtest::RunningViewer viewer(folder / "run");
  ASSERT_TRUE(viewer.Start({text.string()}));
  ASSERT_FALSE(viewer.WaitForWindow().empty()) << viewer.Output();
  ASSERT_TRUE(viewer.WaitForLog("Not a CZI file")) << viewer.Log();
  const auto boxed = [](const qixtest::Picture& p) { return FailureBox(p).width > 0; };
  // Once the message line has gone and the window rests.
  const auto settled = [&]() {
    viewer.CaptureUntil([&](const qixtest::Picture& p) { return boxed(p) && MessageBox(p).width == 0; }, 90);
    return viewer.CaptureAtRest();
  };
  const qixtest::Picture first = settled();
  ASSERT_TRUE(boxed(first)) << "no failure box in the pane";
  qixtest::WritePicture(first, folder / "first-failure.png");
  // The box's picture wherever it stands: what it says.
  const auto says = [](const qixtest::Picture& p) {
    const qixtest::PictureRect box = FailureBox(p);
    return p.Crop(box.x, box.y, box.width, box.height);
  };
  const qixtest::Picture before = says(first);

  ASSERT_EQ(viewer.HandOver({(folder / "nope.svs").string()}), 0);
  ASSERT_TRUE(viewer.WaitForLog("does not exist")) << viewer.Log();
  const auto changed = [&](const qixtest::Picture& p) {
    if (!boxed(p)) return false;
    const qixtest::Picture now = says(p);
    return now.width != before.width || now.height != before.height || now.CountDifferent(before, 8) > 0;
  };
  ASSERT_GT(MessageBox(viewer.CaptureUntil([](const qixtest::Picture& p) { return MessageBox(p).width > 0; }, 30)).width, 0);
  const qixtest::Picture second = settled();
  qixtest::WritePicture(second, folder / "second-failure.png");
  EXPECT_TRUE(boxed(second)) << "the pane's failure box went";
  EXPECT_TRUE(changed(second)) << "the pane still tells of text.czi";
  EXPECT_EQ(viewer.Stop(), 0);
}

}  // namespace
