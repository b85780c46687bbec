#include "foundation/qixNetworkShare.h"

#include "foundation/qixLogger.h"
#include "platform/netshare/NetShare.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

namespace ns = platform::netshare;

std::string LogText()
{
  std::stringstream content;
  content << std::ifstream(GetLogFilePath()).rdbuf();
  return content.str();
}

std::size_t Count(const std::string& text, const std::string& part)
{
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++n;
  return n;
}

// A remote name no other test (or earlier run in the same log) writes.
qixString Remote(const char* tag)
{
  return FormatString("\\\\server-%d\\%s", static_cast<int>(::getpid()), tag);
}

// A scripted platform: answers `result`, remembers what it was given, and
// checks that nothing about the attempt was logged before it answered.
struct FakePlatform {
  std::uint32_t result = 0;
  std::string errorText;
  std::u16string remote, password, user;
  int calls = 0;
  bool loggedEarly = false;
  std::uint32_t cancelResult = 0;
  int cancels = 0;
  bool forced = true;

  explicit FakePlatform(const qixString& marker)
  {
    ns::Backend backend;
    backend.add = [this, marker](const std::u16string& r, const std::u16string& p,
                                 const std::u16string& u) {
      ++calls;
      remote = r;
      password = p;
      user = u;
      loggedEarly = LogText().find(marker) != std::string::npos;
      return result;
    };
    backend.cancel = [this](const std::u16string& r, bool force) {
      ++cancels;
      remote = r;
      forced = force;
      return cancelResult;
    };
    backend.errorText = [this](std::uint32_t) { return errorText; };
    ns::SetBackend(backend);
  }
  ~FakePlatform() { ns::SetBackend({}); }
};

TEST(NetworkShare, ConnectionOutcomesAreLoggedOnceAfterTheAttempt)
{
  struct Case {
    const char* tag;
    std::uint32_t result;
    std::string errorText;
    const char* status;
  };
  const Case cases[] = {
      {"ok", 0, "", "succeeded"},
      {"refused", 1326, "The user name or password is incorrect.\r\n",
       "failed with error \"The user name or password is incorrect.\""},
      {"padded", 53, " \t The network path was not found. \n",
       "failed with error \"The network path was not found.\""},
      {"no text", 1234, "", "failed with error \"Windows Error 1234\""},
  };
  for (const Case& c : cases) {
    const qixString remote = Remote(c.tag);
    FakePlatform fake(remote);
    fake.result = c.result;
    fake.errorText = c.errorText;
    EXPECT_EQ(ConnectNetworkShare("DOMAIN\\user", "pa55-" + remote, remote), c.result) << c.tag;
    EXPECT_EQ(fake.calls, 1);
    EXPECT_FALSE(fake.loggedEarly) << c.tag;
    EXPECT_EQ(fake.remote, Utf8ToUtf16(remote));
    EXPECT_EQ(fake.user, u"DOMAIN\\user");
    EXPECT_EQ(fake.password, Utf8ToUtf16("pa55-" + remote));
    const std::string log = LogText();
    EXPECT_EQ(Count(log, "Connecting to server " + remote + " as user DOMAIN\\user " + c.status + "\n"),
              1u) << c.tag;
    EXPECT_EQ(Count(log, remote), 1u) << c.tag;
    EXPECT_EQ(log.find("pa55-" + remote), std::string::npos) << c.tag;
  }
}

TEST(NetworkShare, TextsReachThePlatformUnchanged)
{
  const qixString remote = " //server-\xC3\xA9/" + Remote("odd") + "/ ";
  FakePlatform fake(remote);
  EXPECT_EQ(ConnectNetworkShare("", "", remote), 0u);
  EXPECT_EQ(fake.remote, Utf8ToUtf16(remote));
  EXPECT_NE(fake.remote.find(u'\u00e9'), std::u16string::npos);
  EXPECT_TRUE(fake.user.empty());
  EXPECT_TRUE(fake.password.empty());
  EXPECT_EQ(Count(LogText(), "Connecting to server " + remote + " as user  succeeded\n"), 1u);
}

TEST(NetworkShare, ProductionLayerAnswersNotSupported)
{
  const qixString remote = Remote("production");
  EXPECT_EQ(ConnectNetworkShare("user", "hunter2-production", remote), ns::kNotSupported);
  const std::string log = LogText();
  EXPECT_EQ(Count(log, "Connecting to server " + remote +
                           " as user user failed with error \"The request is not supported.\""),
            1u);
  EXPECT_EQ(log.find("hunter2-production"), std::string::npos);
  DisconnectNetworkShare(remote);  // nothing connected: no entry
  EXPECT_EQ(Count(LogText(), remote), 1u);
}

TEST(NetworkShare, DisconnectWithoutForceLogsOnlyARefusal)
{
  struct Case {
    const char* tag;
    std::uint32_t result;
    std::size_t entries;
  };
  const Case cases[] = {
      {"cancelled", 0, 0},
      {"not-connected", ns::kNotConnected, 0},
      {"in-use", ns::kOpenFiles, 1},
  };
  for (const Case& c : cases) {
    const qixString remote = Remote(c.tag);
    FakePlatform fake(remote);
    fake.cancelResult = c.result;
    fake.errorText = "This network connection has files open or requests pending.\r\n";
    DisconnectNetworkShare(remote);
    EXPECT_EQ(fake.cancels, 1);
    EXPECT_FALSE(fake.forced) << c.tag;
    EXPECT_EQ(fake.remote, Utf8ToUtf16(remote));
    const std::string log = LogText();
    EXPECT_EQ(Count(log, remote), c.entries) << c.tag;
    if (c.entries) {
      EXPECT_EQ(Count(log, "Disconnecting from server " + remote +
                               " failed with error \"This network connection has files open "
                               "or requests pending.\"\n"),
                1u);
    }
  }
}

}  // namespace
