// Two viewers in one conference of the slide-server double, as two users
// run them: each signs in by command words and opens the conference link.
// The host's window shows the served slide and the conference window; a
// chat line typed there appears in the other viewer as a bubble, and the
// host's pan moves the other viewer's slide by the dragged distance.
#include "tests/viewer/app/RunningViewer.h"
#include "tests/viewer/server/ServeDouble.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

using qixtest::Picture;
using qixtest::RunningViewer;

// The conference window's place in a 1280 x 800 screen (gui/conference.rml).
constexpr int kWindowX = 960, kWindowY = 90, kWindowW = 300, kWindowH = 460;

// Xvfb has no window manager: the viewer to look at is raised first.
void Raise(const RunningViewer& viewer) { std::system(("xdotool windowraise " + viewer.Window()).c_str()); }

// The synthetic slide's colour tells its x (red = x * 256 / 4000) and y
// (green = y * 256 / 3000).
bool IsSlidePixel(const std::uint8_t* p) { return p[2] > 100 && p[2] < 160; }

// The slide's left and right edges on the row, and its scale (slide
// pixels per screen pixel).
double SlideScale(const Picture& shot, int row)
{
  int left = -1, right = -1;
  for (int x = 40; x < kWindowX; ++x)
    if (IsSlidePixel(shot.At(x, row))) {
      if (left < 0) left = x;
      right = x;
    }
  return left < 0 || right <= left ? 0.0 : 4000.0 / (right - left + 1);
}

bool ShowsConferenceWindow(const Picture& shot)
{
  if (shot.width < kWindowX + kWindowW || shot.height < kWindowY + kWindowH) return false;
  // Two participant rows: their switches stand out of the light window at
  // the right.
  auto marked = [&](int y) {
    const std::uint8_t* p = shot.At(kWindowX + 276, y);
    return p[0] < 200 || p[1] < 200 || p[2] < 200;
  };
  int rows = 0;
  for (int y = kWindowY + 30; y < kWindowY + 120; ++y)
    if (marked(y) && !marked(y - 1)) ++rows;
  return rows >= 2;
}

// A received bubble (dark slate) in the chat area.
bool ShowsBubble(const Picture& shot)
{
  if (shot.width < kWindowX + kWindowW) return false;
  for (int y = kWindowY + 100; y < kWindowY + 400; ++y) {
    const std::uint8_t* p = shot.At(kWindowX + 120, y);
    if (std::abs(p[0] - 0x3a) < 6 && std::abs(p[1] - 0x44) < 6 && std::abs(p[2] - 0x50) < 6) return true;
  }
  return false;
}

TEST(ConferenceWalk, TwoViewersShareChatAndTheHostsView)
{
  const std::string missing = RunningViewer::Missing();
  if (!missing.empty()) GTEST_SKIP() << "missing:" << missing;
  const fs::path folder = qixtest::TestOutputFolder();
  fs::remove_all(folder);
  fs::create_directories(folder / "double");
  servetest::ServeDouble server(folder / "double", "conference-hold=1000,objecttype=5:slide");
  const std::string signIn = server.Url("/slides/connect/view");
  const std::string link = server.Url("/slides/serve/view?conferenceid=c-1&objectid=5");

  RunningViewer host(folder / "alice");
  RunningViewer guest(folder / "bob");
  ASSERT_TRUE(host.Start({"-username", "alice", "-password", "secret", "-signin", signIn, "-open", link}));
  ASSERT_FALSE(host.WaitForWindow().empty());
  ASSERT_TRUE(guest.Start({"-username", "bob", "-password", "hunter2", "-signin", signIn, "-open", link}));
  ASSERT_FALSE(guest.WaitForWindow().empty());

  Raise(host);
  const Picture first = host.CaptureUntil([](const Picture& shot) {
    return ShowsConferenceWindow(shot) && SlideScale(shot, 400) > 0.0;
  });
  ASSERT_TRUE(ShowsConferenceWindow(first)) << host.Log();
  EXPECT_TRUE(qixtest::MatchesStoredPicture(first, {kWindowX, kWindowY, kWindowW, 120},
                                            qixtest::StoredPicture("conference.png")));

  // A chat line typed in the host's window reaches the guest as a bubble.
  host.Click(kWindowX + 40, kWindowY + kWindowH - 18);
  host.Key("H e l l o Return");
  Raise(guest);
  const Picture chat = guest.CaptureUntil(ShowsBubble, 30);
  EXPECT_TRUE(ShowsBubble(chat)) << guest.Log();

  // The host pans; the guest's slide moves by the distance the host's own
  // slide moved (the pan tool starts its drag with the first step, so a
  // drag of 150 pixels moves the slide a little less).
  const Picture before = guest.Capture();
  const double scale = SlideScale(before, 400);
  ASSERT_GT(scale, 0.0);
  const double redBefore = before.At(600, 400)[0];
  Raise(host);
  const double hostRedBefore = host.Capture().At(600, 400)[0];
  host.Drag(600, 500, 450, 500, 10);
  const Picture hostAfter = host.CaptureUntil([&](const Picture& shot) { return shot.At(600, 400)[0] != hostRedBefore; });
  // The host publishes from its frames, which run while its window shows:
  // it stays in front until its slide has come to rest.
  double hostRed = hostAfter.At(600, 400)[0];
  const Picture hostRest = host.CaptureUntil([&](const Picture& shot) {
    const double red = shot.At(600, 400)[0];
    const bool still = red == hostRed;
    hostRed = red;
    return still;
  });
  const double dragged = (hostRest.At(600, 400)[0] - hostRedBefore) * 4000.0 / 256.0 / scale;
  EXPECT_GT(dragged, 100.0) << "the host's own slide moved";
  Raise(guest);
  const Picture after = guest.CaptureUntil([&](const Picture& shot) {
    const double shift = (shot.At(600, 400)[0] - redBefore) * 4000.0 / 256.0 / scale;
    return std::abs(shift - dragged) <= 5.0 + 4000.0 / 256.0 / scale;
  }, 60);
  const double shift = (after.At(600, 400)[0] - redBefore) * 4000.0 / 256.0 / scale;
  // One level of red is 4000 / 256 slide pixels: the measure's own step.
  EXPECT_NEAR(shift, dragged, 5.0 + 4000.0 / 256.0 / scale);

  EXPECT_EQ(guest.Stop(), 0);
  EXPECT_EQ(host.Stop(), 0);
}

}  // namespace
