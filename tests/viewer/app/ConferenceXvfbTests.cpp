// Two viewers in one conference of the slide-server double, as two users
// run them: each signs in by command words and opens the conference link.
// The host's window shows the served slide and the conference window, and
// a chat line typed there appears in the other viewer as a bubble, and a
// pan of the host's view moves the other viewer's view as far.
#include "platform/registry/Registry.h"
#include "tests/viewer/support/RunningViewer.h"
#include "viewer/app/qixvSettingsManager.h"
#include "tests/viewer/support/ServeDouble.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>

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

// The slide's left edge on the row (-1 when the row shows none).
int SlideLeft(const Picture& shot, int row)
{
  if (shot.height <= row) return -1;
  for (int x = 40; x < kWindowX; ++x)
    if (IsSlidePixel(shot.At(x, row))) return x;
  return -1;
}

// Captures until the slide's left edge, moved from the start value, has
// read the same for two seconds (a guest follows the host's moves poll by
// poll, so two quick captures can both fall between two steps); that edge.
int SettledLeft(RunningViewer& viewer, int row, int from)
{
  int last = -2;
  auto since = std::chrono::steady_clock::now();
  const Picture shot = viewer.CaptureUntil([&](const Picture& p) {
    const int left = SlideLeft(p, row);
    const auto now = std::chrono::steady_clock::now();
    if (left != last) {
      last = left;
      since = now;
      return false;
    }
    return left >= 0 && left != from && now - since >= std::chrono::seconds(2);
  });
  return SlideLeft(shot, row);
}

// Captures until the slide's left edge has read within `tolerance` of
// `target` for two seconds; the last edge read. A guest takes the host's
// moves poll by poll, and a busy machine may hold it between two of them
// for longer than SettledLeft waits.
int LeftHeldNear(RunningViewer& viewer, int row, int target, int tolerance)
{
  std::optional<std::chrono::steady_clock::time_point> near;
  const Picture shot = viewer.CaptureUntil([&](const Picture& p) {
    const int left = SlideLeft(p, row);
    const auto now = std::chrono::steady_clock::now();
    if (left < 0 || std::abs(left - target) > tolerance) {
      near.reset();
      return false;
    }
    if (!near) near = now;
    return now - *near >= std::chrono::seconds(2);
  });
  return SlideLeft(shot, row);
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

// Whether the conference window is the host's: the second participant
// (bob) has a pointer colour (red) there, while in bob's own window he is
// the plain one.
bool ShowsTheGuestInColour(const Picture& shot)
{
  if (shot.width < kWindowX + kWindowW || shot.height < kWindowY + kWindowH) return false;
  const std::uint8_t* p = shot.At(kWindowX + 25, kWindowY + 75);
  return p[0] > 180 && p[1] < 110 && p[2] < 110;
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

TEST(ConferenceWalk, TwoViewersShareTheConferenceAndItsChat)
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
  // The host's view stops with the pointer (no coasting after the release),
  // so the pan is the dragged distance.
  platform::registry::SetStoreFolder(host.ConfigFolder() / "registry");
  {
    qixvSettingsManager settings;
    settings.SetSettingByName("navigation", "inertia", qixVariant(0));
  }
  platform::registry::SetStoreFolder({});
  ASSERT_TRUE(host.Start({"-username", "alice", "-password", "secret", "-signin", signIn, "-open", link}));
  ASSERT_FALSE(host.WaitForWindow().empty());
  ASSERT_TRUE(guest.Start({"-username", "bob", "-password", "hunter2", "-signin", signIn, "-open", link}));
  ASSERT_FALSE(guest.WaitForWindow().empty());

  Raise(host);
  const Picture first = host.CaptureUntil([&host](const Picture& shot) {
    if (ShowsConferenceWindow(shot) && SlideScale(shot, 400) > 0.0 && ShowsTheGuestInColour(shot)) return true;
    // The guest's window, shown after the host's was raised on a busy
    // machine, may stand in front of it.
    Raise(host);
    return false;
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

  // A pan by the host: the guest's view follows it by the same distance.
  constexpr int kRow = 400, kDrag = 150;
  // Both at rest first: the guest may still be following the host's
  // earlier moves.
  constexpr int kAnyEdge = -3;
  Raise(guest);
  const int guestBefore = SettledLeft(guest, kRow, kAnyEdge);
  Raise(host);
  const int hostBefore = SettledLeft(host, kRow, kAnyEdge);
  ASSERT_GE(hostBefore, 0);
  ASSERT_GE(guestBefore, 0);
  host.Drag(500, kRow, 500 + kDrag, kRow);
  const int hostAfter = SettledLeft(host, kRow, hostBefore);
  EXPECT_NEAR(hostAfter - hostBefore, kDrag, 5) << host.Log();
  Raise(guest);
  const int guestAfter = LeftHeldNear(guest, kRow, guestBefore + (hostAfter - hostBefore), 5);
  EXPECT_NEAR(guestAfter - guestBefore, hostAfter - hostBefore, 5) << guest.Log();

  EXPECT_EQ(guest.Stop(), 0);
  EXPECT_EQ(host.Stop(), 0);
}

}  // namespace
