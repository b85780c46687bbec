// Many threads on one registry and on one connection of each protocol while
// the server keeps changing the session cookie (run under the tsan preset
// as well).
#include "tests/viewer/support/ServeDouble.h"

#include "viewer/server/qixServeConnectionManager.h"
#include "viewer/server/qixServeCoreConnection.h"
#include "viewer/server/qixServeLegacyConnection.h"
#include "viewer/server/qixServeLegacyRequest.h"
#include "viewer/server/qixServeRequest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace servetest {
namespace {

class ServeThreads : public ServeTest {};

// The threads share one registry and, through it, one connection per protocol. Nothing is compared
// until they have all joined, except each thread's own replies, which go into an atomic failure
// counter.
TEST_F(ServeThreads, RegistryAndBothProtocolsUnderEightThreads)
{
  ServeDouble& current = Start("rotate-cookies");
  ServeDouble& legacy = Start("no-current,legacy,legacy-signin");
  qixServeConnectionManager registry(&m_listener, TestSettings());
  const qixUrl currentUrl(current.Url("/s/connect/view?username=alice&password=secret"));
  const qixUrl legacyUrl(legacy.Url("/QIXServe.dll?username=bob&password=hunter2", "localhost"));

  constexpr int kThreads = 8;
  constexpr int kRounds = 6;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The thread number is captured by value because the loop goes on changing t while the threads
    // run. Everything else is shared by reference and outlives the threads through the joins
    // below.
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        try {
          auto core = registry.GetConnection(currentUrl);
          auto* coreConnection = dynamic_cast<qixServeCoreConnection*>(core.get());
          const qixXmlDocument pong = RequestServeXml(*coreConnection, qixServeRequest("ping"), "ping");
          if (GetXmlValue(&pong, {"pong", "user"}).GetString() != "alice")
            ++failures;
          auto old = registry.GetConnection(legacyUrl);
          const qixString echo =
              old->GetInternetConnection().SendToString(qixServeLegacyRequest("?Echo?t=" + std::to_string(t)));
          // The echo carries the thread's own number, so a reply handed to the wrong thread shows
          // up as a mismatch.
          if (echo != "t=" + std::to_string(t))
            ++failures;
          // What the tile loader and the prompt read while requests run.
          (void)core->IsSignInNeeded();
          (void)old->GetSignInMessage();
          (void)registry.FindConnectionToPrompt();
          // Each thread does this in two of its six rounds, and at different times: thread 4 has 4
          // % 3 = 1 and so picks rounds 1 and 4.
          if (round % 3 == t % 3)
            (void)coreConnection->GetExtendedUserInfo("u-" + std::to_string(t));
        } catch (const qixException& e) {
          // An exception that left the thread function would end the whole process through
          // std::terminate, so it becomes a test failure here.
          ADD_FAILURE() << e.GetDescription("english");
          ++failures;
        }
      }
    });
  }
  for (std::thread& thread : threads)
    thread.join();

  EXPECT_EQ(failures.load(), 0);
  const std::vector<qixServeConnectionManager::ConnectionPtr> connections = registry.GetConnections();
  // The assertion is fatal because the lines below index both entries.
  ASSERT_EQ(connections.size(), 2u) << "one connection per server and user";
  EXPECT_FALSE(connections[0]->IsSignInNeeded());
  EXPECT_FALSE(connections[1]->IsSignInNeeded());
  EXPECT_EQ(current.Count("signin"), 1u);
  EXPECT_EQ(current.Count("ping"), static_cast<std::size_t>(kThreads * kRounds));
  // Every rotated cookie was recorded once, the sign-in's owned.
  const std::vector<qixServeSession> sessions = connections[0]->GetSessions();
  // One session comes from the sign-in and one from each ping: 1 + 8 * 6 = 49.
  EXPECT_EQ(sessions.size(), 1u + kThreads * kRounds);
  EXPECT_EQ(sessions.front().owned, 1);
}

}  // namespace
}  // namespace servetest
