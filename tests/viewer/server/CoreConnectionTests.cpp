// The current protocol against the loopback double: the envelope every
// command carries, sign-in and its outcomes, sessions and their owners,
// the one re-sign-in on 5637, address resolution and secondary connections.
#include "tests/viewer/support/ServeDouble.h"

#include "files/qixRemoteException.h"
#include "viewer/server/qixServeCoreConnection.h"
#include "viewer/server/qixServeRequest.h"

#include <gtest/gtest.h>

namespace servetest {
namespace {

class CoreConnection : public ServeTest {
 protected:
  std::unique_ptr<qixServeCoreConnection> Connect(const std::string& rest = "/slides/connect/view")
  {
    return std::make_unique<qixServeCoreConnection>(&m_listener, qixUrl(Server().Url(rest)), TestSettings());
  }

  static qixXmlDocument Ping(qixServeCoreConnection& connection)
  {
    return RequestServeXml(connection, qixServeRequest("ping"), "ping");
  }

  static qixString PingUser(qixServeCoreConnection& connection)
  {
    const qixXmlDocument reply = Ping(connection);
    return GetXmlValue(&reply, {"pong", "user"}).GetString();
  }

  static void SignIn(qixServeConnection& connection, const char* user, const char* password,
                     std::int32_t code = -1, bool remember = false, int expected = qixServeSignInResult::SignedIn)
  {
    qixServeSignInResult result;
    connection.SignIn(result, user, password, code, remember);
    EXPECT_EQ(result.result, expected);
  }
};

TEST_F(CoreConnection, CarriesCookieAndUserIdOnlyOnceASessionExists)
{
  Start("");
  auto connection = Connect();
  EXPECT_EQ(connection->GetServerName(), "Double Server");
  EXPECT_EQ(connection->GetProductName(), "QIX.serve");
  EXPECT_EQ(connection->GetServerRegulation(), "Unknown");
  EXPECT_EQ(connection->GetVersion().ToString(), "3.1.0");
  EXPECT_TRUE(connection->IsSignInNeeded());

  SignIn(*connection, "alice", "secret");
  EXPECT_FALSE(connection->IsSignInNeeded());
  EXPECT_EQ(connection->GetUserId(), "u-alice");
  const std::vector<qixServeSession> sessions = connection->GetSessions();
  ASSERT_EQ(sessions.size(), 1u) << "the cookie and the reply name one session";
  EXPECT_EQ(sessions[0].owned, 1);
  EXPECT_EQ(PingUser(*connection), "alice");

  const std::vector<LoggedRequest> requests = Server().Requests();
  ASSERT_EQ(Server().Commands(), (std::vector<std::string>{"getversion", "signin", "ping"}));
  for (int i : {0, 1}) {
    EXPECT_FALSE(requests[i].HasHeader("cookie")) << requests[i].Command();
    EXPECT_EQ(requests[i].QueryValue("myuserid"), "<absent>");
  }
  EXPECT_EQ(requests[0].path, "/slides/serve/api/getversion");
  EXPECT_EQ(requests[1].method, "POST");
  EXPECT_EQ(requests[1].body, "candocomplexsignin=1&username=alice&password=secret&otptoken=");
  EXPECT_EQ(requests[2].Header("cookie"), "qixSession=" + sessions[0].id + ";");
  EXPECT_EQ(requests[2].QueryValue("myuserid"), "u-alice");
}

TEST_F(CoreConnection, HandedInSessionSendsAnEmptyUserIdAndIsNotSignedOut)
{
  Start("");
  auto owner = Connect();
  SignIn(*owner, "alice", "secret");
  const qixString session = owner->GetLastSession();
  {
    auto visitor = Connect();
    visitor->GetCurrentUser(session);
    EXPECT_FALSE(visitor->IsSignInNeeded());
    EXPECT_EQ(visitor->GetUserName(), "alice");
    EXPECT_EQ(visitor->GetUserId(), "u-alice");
    ASSERT_EQ(visitor->GetSessions().size(), 1u);
    EXPECT_EQ(visitor->GetSessions()[0].owned, 0);
  }
  const LoggedRequest whoami = Server().Requests().back();
  EXPECT_EQ(whoami.Command(), "whoami");
  EXPECT_EQ(whoami.Header("cookie"), "qixSession=" + session + ";");
  EXPECT_EQ(whoami.QueryValue("myuserid"), "");
  EXPECT_EQ(Server().Count("signout"), 0u) << "a handed-in session stays";

  owner.reset();
  const LoggedRequest signout = Server().Requests().back();
  EXPECT_EQ(signout.Command(), "signout");
  EXPECT_EQ(signout.FormValue("sessionid"), session) << "the owner signs its session out";
}

TEST_F(CoreConnection, FailingWhoAmIRemovesTheSessionEvenWhenItWasKnown)
{
  Start("");
  auto connection = Connect();
  connection->AddSession("stale", 0);
  connection->AddSession("other", 0);
  const Caught caught = CatchQix([&] { connection->GetCurrentUser("stale"); });
  EXPECT_EQ(caught.code, 5637);
  EXPECT_FALSE(connection->HasSession("stale"));
  EXPECT_TRUE(connection->HasSession("other"));
  EXPECT_EQ(Server().Count("signin"), 0u) << "no sign-in without a user name";
}

TEST_F(CoreConnection, Error5637SignsInOnceAndResends)
{
  Start("expire-once");
  auto connection = Connect();
  SignIn(*connection, "alice", "secret");
  const qixString first = connection->GetLastSession();
  EXPECT_EQ(PingUser(*connection), "alice");
  EXPECT_EQ(Server().Commands(), (std::vector<std::string>{"getversion", "signin", "ping", "signin", "ping"}));
  const LoggedRequest resent = Server().Requests().back();
  EXPECT_NE(connection->GetLastSession(), first);
  EXPECT_EQ(resent.Header("cookie"), "qixSession=" + connection->GetLastSession() + ";") << "the new session";
}

TEST_F(CoreConnection, RefusedReSignInSurfacesItsOwnError)
{
  Start("expire-once,refuse-resignin");
  auto connection = Connect();
  SignIn(*connection, "alice", "secret");
  const Caught caught = CatchQix([&] { Ping(*connection); });
  EXPECT_EQ(caught.code, 5636);
  EXPECT_EQ(caught.description, "Invalid password");
  EXPECT_EQ(Server().Commands(), (std::vector<std::string>{"getversion", "signin", "ping", "signin"}));
  EXPECT_TRUE(connection->IsSignInNeeded());
}

TEST_F(CoreConnection, ReSignInThatAsksForACodeGivesThe5637)
{
  Start("expire-once,complex=5");
  auto connection = Connect();
  SignIn(*connection, "alice", "secret", 123456);
  const Caught caught = CatchQix([&] { Ping(*connection); });
  EXPECT_EQ(caught.code, 5637);
  EXPECT_EQ(Server().Count("ping"), 1u);
}

TEST_F(CoreConnection, WrongPasswordIsARemoteError)
{
  Start("");
  auto connection = Connect();
  const Caught caught = CatchQix([&] { SignIn(*connection, "alice", "wrong"); });
  EXPECT_EQ(caught.code, 5636);
  EXPECT_TRUE(connection->IsSignInNeeded());
  EXPECT_TRUE(connection->GetSessions().empty());
}

struct ComplexCase {
  const char* name;
  const char* scenario;
  int result;  // 0: 1040 thrown
};

class ComplexSignIn : public CoreConnection, public ::testing::WithParamInterface<ComplexCase> {};

TEST_P(ComplexSignIn, LeavesTheSignInOpen)
{
  Start(GetParam().scenario);
  auto connection = Connect();
  if (GetParam().result == 0) {
    const Caught caught = CatchQix([&] { SignIn(*connection, "alice", "secret"); });
    EXPECT_EQ(caught.code, 1040);
    EXPECT_EQ(caught.message, "unexpected response from server");
  } else {
    qixServeSignInResult result;
    connection->SignIn(result, "alice", "secret", -1, false);
    EXPECT_EQ(result.result, GetParam().result);
    EXPECT_EQ(result.rememberAuth, 1);
    EXPECT_EQ(result.friendlyName, "Friendly alice");
    EXPECT_EQ(result.avatar, "a-u-alice");
    EXPECT_EQ(result.userId, "u-alice");
  }
  EXPECT_TRUE(connection->IsSignInNeeded());
  EXPECT_TRUE(connection->GetSessions().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, ComplexSignIn,
                         ::testing::Values(ComplexCase{"one_time_code", "complex=5", 5},
                                           ComplexCase{"new_password", "complex=3", 3},
                                           ComplexCase{"authenticator_setup", "complex=4", 4},
                                           ComplexCase{"asks_for_nothing", "complex=none", 0}),
                         [](const ::testing::TestParamInfo<ComplexCase>& info) { return std::string(info.param.name); });

TEST_F(CoreConnection, OneTimeCodeAndRememberedTokenBelongToTheirUser)
{
  Start("complex=5");
  auto connection = Connect();
  SignIn(*connection, "alice", "secret", -1, false, qixServeSignInResult::NeedsOneTimeCode);
  qixServeSignInResult result;
  connection->SignIn(result, "alice", "secret", 123456, true);
  EXPECT_EQ(result.result, qixServeSignInResult::SignedIn);
  EXPECT_EQ(result.otpToken, "tok-u-alice");
  EXPECT_EQ(m_listener.SignIns(), 1);

  // A code with leading zeros travels as its number.
  auto bob = Connect();
  SignIn(*bob, "bob", "hunter2", 42, false, qixServeSignInResult::NeedsOneTimeCode);
  // Alice's remembered token lets her in without a code; Bob's sign-in
  // never carries it.
  auto again = Connect();
  SignIn(*again, "alice", "secret");
  SignIn(*bob, "bob", "hunter2", -1, false, qixServeSignInResult::NeedsOneTimeCode);

  std::vector<LoggedRequest> signins;
  for (const LoggedRequest& request : Server().Requests())
    if (request.Command() == "signin")
      signins.push_back(request);
  ASSERT_EQ(signins.size(), 5u);
  EXPECT_EQ(signins[1].body,
            "candocomplexsignin=1&username=alice&password=secret&otptoken=&otp=123456&otpremember=1");
  EXPECT_EQ(signins[2].FormValue("otp"), "42");
  EXPECT_EQ(signins[2].FormValue("otpremember"), "0");
  EXPECT_EQ(signins[3].FormValue("otptoken"), "tok-u-alice");
  EXPECT_EQ(signins[3].FormValue("otp"), "<absent>");
  EXPECT_EQ(signins[4].FormValue("otptoken"), "");
}

TEST_F(CoreConnection, CookiesWhileSignInIsNeededAreOwnedLaterOnesNot)
{
  Start("error-cookie,rotate-cookies");
  auto connection = Connect();
  CatchQix([&] { Ping(*connection); });  // a refusal that sets a cookie
  ASSERT_EQ(connection->GetSessions().size(), 1u) << "recorded from an error reply";
  EXPECT_EQ(connection->GetSessions()[0].owned, 1);
  SignIn(*connection, "alice", "secret");
  Ping(*connection);
  const std::vector<qixServeSession> sessions = connection->GetSessions();
  ASSERT_EQ(sessions.size(), 3u);
  EXPECT_EQ(sessions[1].owned, 1) << "the sign-in's own";
  EXPECT_EQ(sessions[2].owned, 0) << "a cookie after sign-in";
  EXPECT_EQ(Server().Requests().back().Header("cookie"), "qixSession=" + sessions[1].id + ";");
}

TEST_F(CoreConnection, ServerWithoutNameOrRegulationShowsHostAndUnknown)
{
  Start("noservername");
  auto connection = Connect();
  EXPECT_EQ(connection->GetServerName(), "127.0.0.1");
  EXPECT_EQ(connection->GetServerRegulation(), "Unknown");
}

TEST_F(CoreConnection, ClinicalProgramChecksTheServersRegulation)
{
  const RegulationScope regulation("IVD");
  Start("regulation=IVD");
  auto connection = Connect();
  EXPECT_EQ(connection->GetServerRegulation(), "IVD");
  CatchQix([&] { Ping(*connection); });  // refused, but sent with the agent
  const std::string agent = Server().Requests().back().Header("user-agent");
  EXPECT_NE(agent.find("(CE-IVD)/"), std::string::npos) << agent;

  Start("regulation=RUO");
  const Caught refused = CatchQix([&] { Connect(); });
  EXPECT_EQ(refused.code, 1047);
  EXPECT_EQ(refused.message, "RUO");
}

TEST_F(CoreConnection, ResearchProgramAcceptsAnyRegulationAndKeepsItsAgent)
{
  const RegulationScope regulation("RUO");
  Start("regulation=KOR");
  auto connection = Connect();
  EXPECT_EQ(connection->GetServerRegulation(), "KOR");
  EXPECT_EQ(Server().Requests().back().Header("user-agent"), connection->GetUserAgent());
}

TEST_F(CoreConnection, ExtendedUserInfoIsAskedOncePerUser)
{
  Start("");
  auto connection = Connect();
  for (int i = 0; i < 2; ++i) {
    const qixServeCoreConnection::UserInfo info = connection->GetExtendedUserInfo("u-bob");
    EXPECT_EQ(info.friendlyName, "Friendly u-bob");
    EXPECT_EQ(info.avatar, "a-u-bob");
  }
  EXPECT_TRUE(connection->GetExtendedUserInfo("").friendlyName.empty());
  EXPECT_EQ(Server().Count("getextendeduserinfo"), 1u);
}

TEST_F(CoreConnection, SecondaryConnectionsShareTheSession)
{
  Start("");
  auto connection = Connect();
  SignIn(*connection, "alice", "secret");
  qixServeSlaveConnection& conference = connection->GetConferenceConnection();
  EXPECT_EQ(&conference, &connection->GetConferenceConnection());
  qixServeSlaveConnection& images = connection->GetImageServerConnection(Server().Url("/imageserver/One"));
  EXPECT_EQ(&images, &connection->GetImageServerConnection(Server().Url("/IMAGESERVER/one")));
  RequestServeXml(images, qixServeRequest("ping"), "ping");

  std::vector<std::string> paths;
  for (const LoggedRequest& request : Server().Requests())
    paths.push_back(request.path);
  EXPECT_EQ(paths, (std::vector<std::string>{"/slides/serve/api/getversion", "/slides/serve/api/signin",
                                             "/slides/conference/api/getversion", "/imageserver/One/getversion",
                                             "/imageserver/One/ping"}));
  EXPECT_EQ(Server().Requests().back().Header("cookie"), "qixSession=" + connection->GetLastSession() + ";");
}

TEST_F(CoreConnection, FailedSignOutDoesNotEscapeTheDestructor)
{
  Start("notfound:signout");
  auto connection = Connect();
  SignIn(*connection, "alice", "secret");
  EXPECT_NO_THROW(connection.reset());
  EXPECT_EQ(Server().Count("signout"), 1u);
}

struct ResolveCase {
  const char* name;
  const char* scenario;
  const char* path;
  bool https;
  const char* expectedBase;  // path of the base address; nullptr: refused
  const char* reason;
};

class ResolveAddress : public ServeTest, public ::testing::WithParamInterface<ResolveCase> {};

TEST_P(ResolveAddress, FollowsOnlyShortSameServerRedirects)
{
  const ResolveCase& c = GetParam();
  Start(c.scenario, c.https);
  const qixUrl url(Server().Url(c.path));
  if (c.expectedBase) {
    EXPECT_EQ(qixServeCoreConnection::ResolveServerAddress(url, TestSettings(true)).GetPath(), c.expectedBase);
    return;
  }
  const Caught caught = CatchQix([&] { qixServeCoreConnection::ResolveServerAddress(url, TestSettings(true)); });
  EXPECT_EQ(caught.code, 14336);
  EXPECT_NE(caught.message.find(c.reason), qixString::npos) << caught.message;
  EXPECT_EQ(caught.message.find("secret"), qixString::npos) << "no credentials in the text";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ResolveAddress,
    ::testing::Values(
        ResolveCase{"connect_view_without_request", "", "/slides/connect/view", false, "/slides", ""},
        ResolveCase{"root_follows_location", "root=/cases/connect/view", "/", false, "/cases", ""},
        ResolveCase{"root_without_location", "", "/", false, "", ""},
        ResolveCase{"absolute_location_same_host", "root=http://127.0.0.1:{port}/x/connect/view", "", false, "/x",
                    ""},
        ResolveCase{"other_host", "root=http://user:secret@other.invalid:{port}/x/connect/view", "/", false,
                    nullptr, "another host"},
        ResolveCase{"https_to_http", "root=http://127.0.0.1:{port}/x/connect/view", "/", true, nullptr,
                    "another scheme"},
        ResolveCase{"loop", "root=/", "/", false, nullptr, "too many redirects"}),
    [](const ::testing::TestParamInfo<ResolveCase>& info) { return std::string(info.param.name); });

TEST_F(ResolveAddress, LoopStopsAfterFiveHops)
{
  Start("root=/");
  CatchQix([&] { qixServeCoreConnection::ResolveServerAddress(qixUrl(Server().Url("/")), TestSettings()); });
  EXPECT_EQ(Server().Count(""), 6u) << "the first request and five hops";
}

}  // namespace
}  // namespace servetest
