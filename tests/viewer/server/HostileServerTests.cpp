// Hostile servers against the loopback double: replies far over a
// command's limit (announced, endless, chunked, error pages) end in an error
// without the client holding more than twice the limit, and slow or stalled
// servers end in an error within the connection's time-out.
//
// Each oversized reply is taken in a child process of its own, so that its
// peak resident set can be read apart from the rest of the tests.
#include "tests/viewer/support/ServeDouble.h"

#include "foundation/qixLimits.h"
#include "foundation/qixSanitizers.h"
#include "image/qixRawBufferImage.h"
#include "viewer/documents/qixvConferenceClient.h"
#include "viewer/server/qixServeCoreConnection.h"
#include "viewer/server/qixServeImage.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace servetest {
namespace {

const std::string kObjectUrl = "/slides/connect/view?objectid=5&auth=tok";

std::int64_t StatusBytes(const char* field)
{
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0)
      return std::stoll(line.substr(std::strlen(field))) * 1024;
  }
  return -1;
}

struct Outcome {
  int code = -1;               // error code of the failure; 0: none
  std::int64_t baseBytes = 0;  // resident before the request
  std::int64_t peakBytes = 0;  // highest resident while it ran
};

// Runs setup, then the request, in a child process; the peak is taken over
// the request alone (the kernel's high-water mark is reset before it).
Outcome RunInChild(const std::function<void()>& setup, const std::function<void()>& request)
{
  int fds[2];
  if (pipe(fds) != 0)
    return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    Outcome out;
    try {
      setup();
      std::ofstream("/proc/self/clear_refs") << "5";
      out.baseBytes = StatusBytes("VmRSS:");
      try {
        request();
        out.code = 0;
      } catch (const qixException& e) {
        out.code = e.GetErrorCode();
      }
      out.peakBytes = StatusBytes("VmHWM:");
    } catch (...) {
      out.code = -2;
    }
    (void)!write(fds[1], &out, sizeof out);
    _exit(0);
  }
  close(fds[1]);
  Outcome out;
  pollfd waiting{fds[0], POLLIN, 0};
  if (poll(&waiting, 1, 120000) == 1 && read(fds[0], &out, sizeof out) == sizeof out) {
    waitpid(pid, nullptr, 0);
  } else {
    ADD_FAILURE() << "the request did not end within 120 s";
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  close(fds[0]);
  return out;
}

class HostileServer : public ServeTest {
 protected:
  std::shared_ptr<qixServeCoreConnection> Connect(std::int32_t timeoutMs)
  {
    return std::make_shared<qixServeCoreConnection>(&m_listener, qixUrl(Server().Url("/slides/connect/view")),
                                                    TestSettings(false, timeoutMs));
  }
};

TEST_F(HostileServer, OversizedRepliesEndBeforeTheClientHoldsTwiceTheLimit)
{
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "ThreadSanitizer's shadow memory (several times each byte held) counts in the process's peak resident set";
#endif
  struct Case {
    const char* fault;
    const char* command;
    int code;
  };
  const Case cases[] = {
      {"huge", "getversion", 14342},      {"endless", "getversion", 14342},  {"chunked", "getversion", 14342},
      {"errorpage", "getversion", 14337}, {"huge", "getobject", 14342},      {"endless", "getobject", 14342},
      {"huge", "getimageinfo", 14342},    {"chunked", "getimageinfo", 14342}, {"errorpage", "getimageinfo", 14337},
      {"huge", "getregion", 14342},       {"endless", "getregion", 14342},   {"chunked", "getregion", 14342},
      {"errorpage", "getregion", 14337},
  };
  // A time-out long enough that only the size ends these replies, also on
  // a loaded machine.
  constexpr std::int32_t kTimeoutMs = 300000;
  Start("");
  for (const Case& c : cases) {
    const std::string fault = std::string(c.fault) + ":" + c.command;
    SCOPED_TRACE(fault);
    const bool pixels = std::string(c.command) == "getregion";
    const std::int64_t limit = pixels ? qixLimits::kMaxTileBytes : qixLimits::kMaxXmlBytes;
    std::shared_ptr<qixServeCoreConnection> core;
    std::unique_ptr<qixImage> image;
    qixRawBufferImage destination(40, 20, qixPixelFormatRGB8);
    const Outcome out = RunInChild(
        [&] {
          if (pixels)
            image = OpenServeImage(Connect(kTimeoutMs), qixUrl(Server().Url(kObjectUrl)), true);
          else if (std::string(c.command) != "getversion")
            core = Connect(kTimeoutMs);
          Server().SetFaults(fault);
        },
        [&] {
          if (pixels)
            image->ScaleFromROIToROI(destination, {0, 0, 400, 200}, {0, 0, 40, 20}, qixEmptyOptions);
          else if (core)
            OpenServeImage(core, qixUrl(Server().Url(kObjectUrl)), true);
          else
            Connect(kTimeoutMs);
        });
    Server().SetFaults("");
    EXPECT_EQ(out.code, c.code);
    EXPECT_LT(out.peakBytes - out.baseBytes, 2 * limit);
    std::printf("[ peak     ] %-24s grew %6.1f MiB over %6.1f MiB (limit %lld MiB)\n", fault.c_str(),
                double(out.peakBytes - out.baseBytes) / (1 << 20), double(out.baseBytes) / (1 << 20),
                static_cast<long long>(limit >> 20));
  }
}

// A well-formed reply of 60 MiB, under the XML limit, is taken and parsed
// while the client holds it once: the document takes the received body
// over as its text. Under the sanitizers growing the body by its NUL byte
// copies it (their realloc always moves), so twice its size is allowed.
TEST_F(HostileServer, LargeXmlReplyIsHeldOnce)
{
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "ThreadSanitizer's shadow memory (several times each byte held) counts in the process's peak resident set";
#endif
  constexpr std::int64_t kReplyBytes = 60LL << 20;  // the double's padding
  Start("");
  // A first connection, before the peak is taken, sets up what every
  // connection shares (the HTTP layer, its TLS library).
  const Outcome out = RunInChild(
      [&] {
        Connect(300000);
        Server().SetFaults("large:getversion");
      },
      [&] { Connect(300000); });
  Server().SetFaults("");
  EXPECT_EQ(out.code, 0);
  // The sanitizers add their shadow (an eighth of every byte held) and
  // bookkeeping of their own to each copy; a third copy still fails, and
  // without them a second.
  const std::int64_t most = QIX_SANITIZED ? 2 * kReplyBytes + kReplyBytes / 4 + (16LL << 20) : kReplyBytes + (8LL << 20);
  EXPECT_LE(out.peakBytes - out.baseBytes, most);
  std::printf("[ peak     ] large:getversion grew %6.1f MiB for a reply of %lld MiB\n",
              double(out.peakBytes - out.baseBytes) / (1 << 20), static_cast<long long>(kReplyBytes >> 20));
}

// A conference reply far over the chat bound (the double's flood: 200,000
// entries of 296 bytes, 59.2 MB, under the XML limit) is refused from its
// text before a document is built of it: the client holds the reply once,
// not the many times its size that its document's nodes would take.
TEST_F(HostileServer, AChatFloodIsRefusedBeforeItsDocumentIsBuilt)
{
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "ThreadSanitizer's shadow memory (several times each byte held) counts in the process's peak resident set";
#endif
  constexpr std::int64_t kReplyBytes = 200000LL * 296;
  Start("conference-hold=1000");
  std::unique_ptr<qixServeCoreConnection> core;
  const Outcome out = RunInChild(
      [&] {
        core = std::make_unique<qixServeCoreConnection>(&m_listener, qixUrl(Server().Url("/slides/connect/view")),
                                                        TestSettings(false, 300000));
        qixServeSignInResult result;
        core->SignIn(result, "alice", "secret", -1, false);
        if (result.result != qixServeSignInResult::SignedIn) throw std::runtime_error("not signed in");
        core->GetConferenceConnection();
        Server().SetFaults("floodchat:getupdates");
      },
      [&] { qixvConferenceClient client(core->GetConferenceConnection(), "c-1", ""); });
  Server().SetFaults("");
  EXPECT_EQ(out.code, 14342);
  const std::int64_t slack = QIX_SANITIZED ? kReplyBytes / 4 + (16LL << 20) : 8LL << 20;
  EXPECT_LE(out.peakBytes - out.baseBytes, 2 * kReplyBytes + slack);
  std::printf("[ peak     ] floodchat:getupdates grew %6.1f MiB for a reply of %.1f MiB\n",
              double(out.peakBytes - out.baseBytes) / (1 << 20), double(kReplyBytes) / (1 << 20));
}

TEST_F(HostileServer, SlowOrStalledServerEndsWithinTheTimeOut)
{
  constexpr std::int32_t kTimeoutMs = 3000;
  const char* faults[] = {"slow:getversion", "stall:getversion", "slow:getimageinfo"};
  Start("");
  for (const char* fault : faults) {
    SCOPED_TRACE(fault);
    std::shared_ptr<qixServeCoreConnection> core;
    if (std::string(fault).ends_with("getimageinfo"))
      core = Connect(kTimeoutMs);
    Server().SetFaults(fault);
    const auto start = std::chrono::steady_clock::now();
    const Caught caught = CatchQix([&] {
      if (core)
        OpenServeImage(core, qixUrl(Server().Url(kObjectUrl)), true);
      else
        Connect(kTimeoutMs);
    });
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    Server().SetFaults("");
    EXPECT_EQ(caught.code, 14341) << caught.description;
    EXPECT_LT(seconds, kTimeoutMs / 1000.0 + 5);
    std::printf("[ deadline ] %-24s ended after %.1f s (time-out %d s)\n", fault, seconds, kTimeoutMs / 1000);
  }
}

// A server trickling a tile at 1.5 KB a second (above the rate floor of
// 1 KiB a second, which ends only slower transfers) would hold the tile's
// request and its loader thread for minutes: the tile fails after the
// tile deadline, and the same thread then loads the next tile.
TEST_F(HostileServer, TricklingTileFailsAtTheTileDeadlineAndTheThreadGoesOn)
{
  Start("");
  qixInternetConnectionSettings settings = TestSettings(false, 0);  // the connection's own bound: 10 minutes
  settings.tileTimeoutMs = 2000;
  auto core = std::make_shared<qixServeCoreConnection>(&m_listener, qixUrl(Server().Url("/slides/connect/view")),
                                                       settings);
  std::unique_ptr<qixImage> image = OpenServeImage(core, qixUrl(Server().Url(kObjectUrl)), true);
  Caught trickled;
  bool nextLoaded = false;
  double seconds = 0;
  std::thread loader([&] {
    qixRawBufferImage tile(64, 64, qixPixelFormatRGB8);
    Server().SetFaults("trickle:getregion");
    const auto start = std::chrono::steady_clock::now();
    trickled = CatchQix([&] { image->ScaleFromROIToROI(tile, {0, 0, 256, 256}, {0, 0, 64, 64}, qixEmptyOptions); });
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    Server().SetFaults("");
    try {
      image->ScaleFromROIToROI(tile, {256, 0, 512, 256}, {0, 0, 64, 64}, qixEmptyOptions);
      nextLoaded = true;
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
    }
  });
  loader.join();
  EXPECT_EQ(trickled.code, 14341) << trickled.description;
  EXPECT_LT(seconds, 60.0);  // the trickle takes almost three minutes
  EXPECT_TRUE(nextLoaded);
  std::printf("[ deadline ] trickle:getregion ended after %.1f s (tile deadline 2 s)\n", seconds);
}

}  // namespace
}  // namespace servetest
