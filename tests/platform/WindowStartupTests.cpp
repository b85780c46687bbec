// The end of a launcher's startup notification: the "remove" message for
// the start's id reaches the root window of a real X server (an Xvfb of the
// test's own) in the protocol's pieces, and DESKTOP_STARTUP_ID is taken out
// of the environment. Skipped when Xvfb is not installed.
#include "platform/window/StartupNotification.h"
#include "tests/common/OwnXvfb.h"

#include <X11/Xlib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace win = platform::window;

namespace {

// The shell's "command -v" exits with 0 only when it finds the program; its output is thrown away.
bool HaveXvfb()
{
  return std::system("command -v Xvfb >/dev/null 2>&1") == 0;
}

// A plain id is sent bare. A blank puts it in quotes, and inner quotes and backslashes each gain a
// backslash.
TEST(WindowStartup, TheRemoveMessageQuotesAnIdWithBlanksQuotesOrBackslashes)
{
  const struct {
    const char* id;
    const char* message;
  } cases[] = {
      {"launcher-42_TIME1234", "remove: ID=launcher-42_TIME1234"},
      {"a b", "remove: ID=\"a b\""},
      {"q\"uote\\d", "remove: ID=\"q\\\"uote\\\\d\""},
  };
  for (const auto& c : cases) EXPECT_EQ(win::StartupRemoveMessage(c.id), c.message) << c.id;
}

TEST(WindowStartup, TheRemoveMessageReachesTheRootWindowAndTheIdLeavesTheEnvironment)
{
  if (!HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed";
  // The process id in the name keeps test runs at the same time from sharing a log.
  const auto log = std::filesystem::temp_directory_path() / ("qix-startup-xvfb-" + std::to_string(getpid()) + ".log");
  qixtest::OwnXvfb server("320x240x24", log);
  ASSERT_TRUE(server.Running()) << "Xvfb did not start";
  ::Display* listener = XOpenDisplay(server.Display().c_str());
  ASSERT_NE(listener, nullptr);
  XSelectInput(listener, DefaultRootWindow(listener), PropertyChangeMask);
  // Waits until the server has handled the selection. Without it, a message sent over another
  // connection could arrive first and be missed.
  XSync(listener, False);
  const Atom begin = XInternAtom(listener, "_NET_STARTUP_INFO_BEGIN", False);
  const Atom more = XInternAtom(listener, "_NET_STARTUP_INFO", False);

  // The blanks and quotes force quoting. The text is 12 + 49 + 2 + 1 = 64 characters, so with its
  // closing zero it needs four messages of 20 bytes.
  const std::string id = "qix-launcher \"7\"_TIME99 with a long tail of words";
  const char* before = std::getenv("DISPLAY");
  const bool hadDisplay = before != nullptr;
  // Copied because setenv may invalidate the pointer that getenv returned.
  const std::string savedDisplay = hadDisplay ? before : "";
  ::setenv("DISPLAY", server.Display().c_str(), 1);
  ::setenv("DESKTOP_STARTUP_ID", id.c_str(), 1);
  const std::string taken = win::TakeStartupId();
  EXPECT_EQ(taken, id);
  EXPECT_EQ(std::getenv("DESKTOP_STARTUP_ID"), nullptr);
  win::EndStartupNotification(taken);

  std::string text;
  bool ended = false, first = true;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!ended && std::chrono::steady_clock::now() < deadline) {
    // XNextEvent would block on an empty queue and the deadline would not be checked.
    if (XPending(listener) == 0) {
      usleep(10000);
      continue;
    }
    XEvent event;
    XNextEvent(listener, &event);
    if (event.type != ClientMessage || event.xclient.format != 8) continue;
    // Only the first piece carries the BEGIN type; the receiver tells a new message from a
    // continuation by it.
    EXPECT_EQ(event.xclient.message_type, first ? begin : more);
    first = false;
    for (int i = 0; i < 20 && !ended; ++i) {
      // A zero byte ends the whole message; a piece without one is followed by another.
      if (event.xclient.data.b[i] == '\0')
        ended = true;
      else
        text += event.xclient.data.b[i];
    }
  }
  XCloseDisplay(listener);
  EXPECT_TRUE(ended) << "the message did not arrive whole: " << text;
  EXPECT_EQ(text, win::StartupRemoveMessage(id));
  EXPECT_EQ(text.rfind("remove: ID=\"", 0), 0u);
  // A variable that was unset is removed again, not left behind as an empty string.
  if (hadDisplay)
    ::setenv("DISPLAY", savedDisplay.c_str(), 1);
  else
    ::unsetenv("DISPLAY");
}

}  // namespace
