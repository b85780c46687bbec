// The legacy protocol against the loopback double: the licence probe, form
// sign-in and its session cookie, the guest account, the error page, the
// version guard and the sign-in message table.
#include "tests/viewer/support/ServeDouble.h"

#include "viewer/server/qixServeLegacyConnection.h"
#include "viewer/server/qixServeLegacyRequest.h"

#include <gtest/gtest.h>

namespace servetest {
namespace {

class LegacyConnection : public ServeTest {
 protected:
  std::unique_ptr<qixServeLegacyConnection> Connect()
  {
    return std::make_unique<qixServeLegacyConnection>(qixUrl(Server().Url("/QIXServe.dll")), TestSettings());
  }
};

struct ProbeCase {
  const char* name;
  const char* license;
  bool accepted;
};

class LegacyProbe : public LegacyConnection, public ::testing::WithParamInterface<ProbeCase> {};

TEST_P(LegacyProbe, AcceptsUnlicensedOrANumber)
{
  Start(std::string("no-current,legacy,license=") + GetParam().license);
  if (GetParam().accepted) {
    auto connection = Connect();
    EXPECT_EQ(connection->GetServerName(), "127.0.0.1");
    EXPECT_EQ(connection->GetProductName(), "QIX.serve 2");
    EXPECT_EQ(connection->GetServerRegulation(), "Unknown");
  } else {
    const Caught caught = CatchQix([&] { Connect(); });
    EXPECT_EQ(caught.code, 1039);
    EXPECT_EQ(caught.message, "does not appear to be a legacy QIX.serve server.");
  }
  EXPECT_EQ(Server().Requests().at(0).query, "GetLicense");
}

INSTANTIATE_TEST_SUITE_P(Cases, LegacyProbe,
                         ::testing::Values(ProbeCase{"unlicensed", "Unlicensed", true},
                                           ProbeCase{"range", "5-10", true}, ProbeCase{"number", "12", true},
                                           ProbeCase{"word", "Licensed", false}, ProbeCase{"empty", "", false}),
                         [](const ::testing::TestParamInfo<ProbeCase>& info) { return std::string(info.param.name); });

TEST_F(LegacyConnection, SignInPostsTheFormAndKeepsTheSessionCookie)
{
  Start("no-current,legacy,legacy-signin");
  auto connection = Connect();
  qixServeSignInResult result;
  connection->SignIn(result, "alice", "secret", -1, false);
  EXPECT_EQ(result.result, qixServeSignInResult::SignedIn);
  EXPECT_FALSE(connection->IsSignInNeeded());
  EXPECT_EQ(connection->GetVersion().ToString(), "1.2.0");
  ASSERT_EQ(connection->GetSessions().size(), 1u);
  EXPECT_EQ(connection->GetSessions()[0].owned, 0);
  const qixString session = connection->GetLastSession();

  EXPECT_EQ(connection->SendToString(qixServeLegacyRequest("?Echo?b=2&a=1")), "a=1&b=2");

  const std::vector<LoggedRequest> requests = Server().Requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[1].method, "GET");
  EXPECT_FALSE(requests[1].HasHeader("cookie"));
  EXPECT_EQ(requests[2].method, "POST");
  EXPECT_EQ(requests[2].query, "GetServerVersion");
  EXPECT_EQ(requests[2].body, "Username=alice&Password=secret&SignIn=Sign%20in");
  EXPECT_EQ(requests[3].query, "Echo?a=1&b=2");
  EXPECT_EQ(requests[3].Header("cookie"), "SessionID=" + session + ";");
}

TEST_F(LegacyConnection, GuestSignsInWithAnEmptyPasswordOthersMayNot)
{
  Start("no-current,legacy,legacy-signin");
  auto guest = Connect();
  qixServeSignInResult result;
  guest->SignIn(result, "Guest", "", -1, false);
  EXPECT_FALSE(guest->IsSignInNeeded());
  EXPECT_EQ(Server().Requests().back().body, "Username=Guest&Password=&SignIn=Sign%20in");

  auto alice = Connect();
  const std::size_t before = Server().Requests().size();
  const Caught caught = CatchQix([&] { alice->SignIn(result, "alice", "", -1, false); });
  EXPECT_EQ(caught.code, 1040);
  EXPECT_EQ(caught.message, "[SignInMessage]");
  EXPECT_EQ(alice->GetSignInMessage(), "[SignInMessage]");
  EXPECT_TRUE(alice->IsSignInNeeded());
  EXPECT_EQ(Server().Requests().size(), before + 1) << "no form without a password";
}

TEST_F(LegacyConnection, WrongPasswordKeepsTheServersReason)
{
  Start("no-current,legacy,legacy-signin");
  auto connection = Connect();
  qixServeSignInResult result;
  const Caught caught = CatchQix([&] { connection->SignIn(result, "alice", "wrong", -1, false); });
  EXPECT_EQ(caught.code, 1040);
  EXPECT_EQ(connection->GetSignInMessage(), "[SignInMessageIncorrectPassword]<br/>[SignInMessageRetry]");
  EXPECT_TRUE(connection->IsSignInNeeded());
  EXPECT_EQ(caught.description.find("wrong"), qixString::npos);
}

TEST_F(LegacyConnection, ServerOlderThan108RefusesEveryRequestOnceSignedIn)
{
  Start("no-current,legacy,legacy-signin,legacy-version=1.0.7");
  auto connection = Connect();
  qixServeSignInResult result;
  connection->SignIn(result, "alice", "secret", -1, false);
  const std::size_t before = Server().Requests().size();
  const Caught caught = CatchQix([&] { connection->SendToString(qixServeLegacyRequest("Echo")); });
  EXPECT_EQ(caught.code, 1041);
  EXPECT_EQ(caught.message, "1.0.7 < 1.0.8");
  EXPECT_EQ(Server().Requests().size(), before) << "refused before sending";
}

TEST_F(LegacyConnection, ErrorPageIs1039WithItsText)
{
  Start("no-current,legacy,legacy-error:Echo");
  auto connection = Connect();
  const Caught caught = CatchQix([&] { connection->SendToString(qixServeLegacyRequest("Echo")); });
  EXPECT_EQ(caught.code, 1039);
  EXPECT_EQ(caught.message, "QIX.serve - Error: the command failed");
}

TEST_F(LegacyConnection, RejectedSessionIsRemovedAgain)
{
  Start("no-current,legacy,legacy-signin");
  auto connection = Connect();
  connection->AddSession("stale", 0);
  const Caught caught = CatchQix([&] { connection->GetCurrentUser("stale"); });
  EXPECT_EQ(caught.code, 1040);
  EXPECT_TRUE(connection->GetSessions().empty());
}

TEST_F(LegacyConnection, HandedInSessionNamesTheUser)
{
  Start("no-current,legacy,legacy-signin");
  auto owner = Connect();
  qixServeSignInResult result;
  owner->SignIn(result, "bob", "hunter2", -1, false);
  auto visitor = Connect();
  visitor->GetCurrentUser(owner->GetLastSession());
  EXPECT_EQ(visitor->GetUserName(), "bob");
  EXPECT_FALSE(visitor->IsSignInNeeded());
}

TEST_F(LegacyConnection, PercentEscapeOfAUrlValueReachesTheServerAsItStood)
{
  Start("no-current,legacy");
  auto connection = Connect();
  const qixUrl link(Server().Url("/QIXServe.dll?Echo?auth=%2B&name=a%20b"));
  EXPECT_EQ(connection->SendToString(qixServeLegacyRequest(link.GetQuery())), "auth=+&name=a b");
  EXPECT_EQ(Server().Requests().back().query, "Echo?auth=%2B&name=a%20b");
}

TEST(SignInMessage, ServerTextsBecomeTranslationKeys)
{
  const std::pair<const char*, const char*> table[] = {
      {"Please sign in", "[SignInMessage]"},
      {"Too many users logged inPlease try again later...", "[SignInMessageTooManyUsers]<br/>[SignInMessageTryLater]"},
      {"This account has been disabled,please try a different account...",
       "[SignInMessageAccountDisabled]<br/>[SignInMessageTryDifferentAccount]"},
      {"This account has been disabled,please sign in using a different account...",
       "[SignInMessageAccountDisabled]<br/>[SignInMessageTryDifferentAccount]"},
      {"Incorrect password,please try again...", "[SignInMessageIncorrectPassword]<br/>[SignInMessageRetry]"},
      {"Unrecognised username,please try again...", "[SignInMessageUnrecognisedUsername]<br/>[SignInMessageRetry]"},
      {"Invalid username or password,please try again...",
       "[SignInMessageInvalidUsernameOrPassword]<br/>[SignInMessageRetry]"},
      {"Your session has timed-out,please sign back in...",
       "[SignInMessageSessionTimeout]<br/>[SignInMessageSignBackIn]"},
      {"please sign in", "please sign in"},
      {"Maintenance tonight", "Maintenance tonight"},
  };
  for (const auto& [server, message] : table)
    EXPECT_EQ(SignInMessageText(server), message) << server;
}

}  // namespace
}  // namespace servetest
