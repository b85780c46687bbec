// The registry of connections against the loopback double: reuse by host,
// user and session, sign-in from URL credentials, the legacy fallback and
// when it is refused, and the list operations.
#include "tests/viewer/support/ServeDouble.h"

#include "viewer/server/qixServeConnectionManager.h"
#include "viewer/server/qixServeCoreConnection.h"
#include "viewer/server/qixServeLegacyConnection.h"
#include "viewer/server/qixServeRequest.h"

#include <gtest/gtest.h>

#include <thread>

namespace servetest {
namespace {

class Registry : public ServeTest {
 protected:
  qixServeConnectionManager::ConnectionPtr Get(const std::string& rest, const std::string& host = "127.0.0.1")
  {
    return m_registry.GetConnection(qixUrl(Server().Url(rest, host)));
  }

  qixServeConnectionManager m_registry{&m_listener, TestSettings()};
};

TEST_F(Registry, UrlCredentialsSignInOnceAndTheHostIsSharedAfterwards)
{
  Start("");
  auto alice = Get("/slides/connect/view?username=alice&password=secret");
  EXPECT_FALSE(alice->IsSignInNeeded());
  EXPECT_EQ(alice->GetUserId(), "u-alice");
  const std::size_t sent = Server().Requests().size();
  EXPECT_EQ(Get("/other/connect/view?USERNAME=alice&password=secret"), alice);
  EXPECT_EQ(Get("/slides/connect/view"), alice);
  EXPECT_EQ(Server().Requests().size(), sent) << "known connections send nothing";
  EXPECT_EQ(m_registry.GetConnections().size(), 1u);
  EXPECT_EQ(alice->GetInternetConnection().GetUrl().GetUrl(), Server().Url("/slides"))
      << "no query or credentials in the stored address";

  // A name that differs in case from the server's is another user.
  auto other = Get("/slides/connect/view?username=Alice&password=secret");
  EXPECT_NE(other, alice);
  EXPECT_EQ(m_registry.GetConnections().size(), 2u);
}

TEST_F(Registry, EscapedSeparatorsInAUrlPasswordStayInIt)
{
  Start("");
  auto dave = Get("/slides/connect/view?username=dave&password=a%26b%3Dc");
  EXPECT_FALSE(dave->IsSignInNeeded());
  EXPECT_EQ(dave->GetUserId(), "u-dave");
}

TEST_F(Registry, AddressKeepsNoUserOrPassword)
{
  Start("");
  auto connection = m_registry.GetConnection(
      qixUrl("http://carol:secret@127.0.0.1:" + std::to_string(Server().Port()) + "/s/connect/view#x"));
  const qixUrl stored = connection->GetInternetConnection().GetUrl();
  EXPECT_TRUE(stored.GetUserName().empty());
  EXPECT_TRUE(stored.GetPassword().empty());
  EXPECT_EQ(stored.GetPath(), "/s");
  EXPECT_EQ(stored.GetUrl().find("secret"), qixString::npos);
}

TEST_F(Registry, WrongPasswordStillRegistersAConnectionThatAsksForSignIn)
{
  Start("");
  auto connection = Get("/s/connect/view?username=alice&password=nope");
  ASSERT_TRUE(connection);
  EXPECT_TRUE(connection->IsSignInNeeded());
  EXPECT_EQ(m_registry.FindConnectionToPrompt(), connection);
  connection->SetSignInCancelled(true);
  EXPECT_FALSE(m_registry.FindConnectionToPrompt());
  EXPECT_EQ(Get("/s/connect/view"), connection);
  EXPECT_FALSE(connection->IsSignInCancelled()) << "handing it out again brings the prompt back";
}

TEST_F(Registry, OneTimeCodeFromTheUrl)
{
  Start("complex=5");
  auto connection = Get("/s/connect/view?username=alice&password=secret&otp=0123456&otpremember=true");
  EXPECT_FALSE(connection->IsSignInNeeded());
  EXPECT_EQ(Server().Requests().back().FormValue("otpremember"), "1");
  EXPECT_EQ(m_listener.SignIns(), 1);
}

TEST_F(Registry, HostsDifferingInCaseShareAConnection)
{
  Start("");
  auto first = Get("/a/connect/view", "localhost");
  auto second = m_registry.GetConnection(qixUrl(Server().Url("/b/connect/view", "LocalHost")));
  EXPECT_EQ(first, second);
  EXPECT_EQ(m_registry.FindConnections("LOCALHOST").size(), 1u);
  EXPECT_TRUE(m_registry.FindConnections("127.0.0.1").empty());
}

TEST_F(Registry, SessionsAreFoundAskedForOrDropped)
{
  Start("");
  auto alice = Get("/s/connect/view?username=alice&password=secret");
  const qixString session = alice->GetLastSession();

  std::size_t sent = Server().Requests().size();
  EXPECT_EQ(Get("/s/connect/view?sessionid=" + session), alice);
  EXPECT_EQ(Server().Requests().size(), sent) << "a known session sends nothing";

  // Another session of Alice's: the server names its owner, the existing
  // connection takes it as not owned, the candidate is dropped.
  auto other = std::make_unique<qixServeCoreConnection>(&m_listener, qixUrl(Server().Url("/s/connect/view")),
                                                        TestSettings());
  qixServeSignInResult result;
  other->SignIn(result, "alice", "secret", -1, false);
  const qixString second = other->GetLastSession();
  EXPECT_EQ(Get("/s/connect/view?sessionid=" + second), alice);
  EXPECT_TRUE(alice->HasSession(second));
  EXPECT_EQ(alice->GetSessions().back().owned, 0);
  EXPECT_EQ(m_registry.GetConnections().size(), 1u);
  EXPECT_EQ(Server().Requests().back().Command(), "whoami");

  // An unknown session: whoami fails, the host's first connection answers.
  sent = Server().Requests().size();
  EXPECT_EQ(Get("/s/connect/view?sessionid=unknown"), alice);
  EXPECT_FALSE(alice->HasSession("unknown"));
  EXPECT_EQ(Server().Count("whoami"), 2u);
  EXPECT_EQ(m_registry.GetConnections().size(), 1u);
}

TEST_F(Registry, SessionOfANewUserRegistersTheCandidate)
{
  Start("");
  auto owner = std::make_unique<qixServeCoreConnection>(&m_listener, qixUrl(Server().Url("/s/connect/view")),
                                                        TestSettings());
  qixServeSignInResult result;
  owner->SignIn(result, "bob", "hunter2", -1, false);
  auto bob = Get("/s/connect/view?sessionid=" + owner->GetLastSession());
  EXPECT_EQ(bob->GetUserName(), "bob");
  EXPECT_FALSE(bob->IsSignInNeeded());
  EXPECT_EQ(m_registry.GetConnections(), std::vector<qixServeConnectionManager::ConnectionPtr>{bob});
}

TEST_F(Registry, FallsBackToLegacyOnlyForAnHttpReplyThatIsNotTheCurrentProtocol)
{
  Start("no-current,legacy");
  auto legacy = Get("/QIXServe.dll");
  EXPECT_TRUE(dynamic_cast<qixServeLegacyConnection*>(legacy.get()));
  // A one-component path asks the server's root for its address first.
  EXPECT_EQ(Server().Commands(), (std::vector<std::string>{"", "getversion", "GetLicense"}));
  EXPECT_EQ(Server().Requests()[1].path, "/serve/api/getversion");
  EXPECT_EQ(Server().Requests()[2].path, "/QIXServe.dll");
}

TEST_F(Registry, NeitherProtocolLeavesTheRegistryUnchanged)
{
  Start("");
  auto kept = Get("/s/connect/view");
  Start("no-current");
  const Caught caught = CatchQix([&] { Get("/QIXServe.dll", "localhost"); });
  EXPECT_EQ(caught.code, 14337) << "the legacy constructor's error";
  EXPECT_EQ(m_registry.GetConnections(), std::vector<qixServeConnectionManager::ConnectionPtr>{kept});
}

// A "getversion" reply that is not well-formed XML: a legacy server still
// answers in its protocol; when none does, the message names the malformed
// reply, not the legacy protocol's missing page. (A reply that is no XML at
// all is no answer of the current protocol: the legacy one's failure
// stands, see BadReply.)
TEST_F(Registry, MalformedGetversionReplyIsNamedWhenNoLegacyServerAnswers)
{
  Start("badxml:getversion");
  const Caught caught = CatchQix([&] { Get("/s/connect/view"); });
  EXPECT_EQ(caught.code, kXmlErrorCode) << caught.message;
  EXPECT_NE(caught.message.find("to \"getversion\" is malformed"), std::string::npos) << caught.message;
  EXPECT_EQ(caught.message.find("Not found"), std::string::npos) << caught.message;
  EXPECT_EQ(Server().Count("GetLicense"), 1u) << "the legacy protocol was asked";
  EXPECT_TRUE(m_registry.GetConnections().empty());
  Start("legacy,badxml:getversion");
  EXPECT_TRUE(dynamic_cast<qixServeLegacyConnection*>(Get("/QIXServe.dll").get()));
}

TEST_F(Registry, ClinicalProgramMakesNoLegacyAttempt)
{
  const RegulationScope regulation("IVD");
  Start("no-current,legacy");
  const Caught caught = CatchQix([&] { Get("/QIXServe.dll"); });
  EXPECT_EQ(caught.code, 14337);
  EXPECT_EQ(Server().Commands(), (std::vector<std::string>{"", "getversion"}));
  EXPECT_TRUE(m_registry.GetConnections().empty());
}

TEST_F(Registry, RefusedRegulationIsNotRetriedAsLegacy)
{
  const RegulationScope regulation("IVD");
  Start("legacy,regulation=RUO");
  EXPECT_EQ(CatchQix([&] { Get("/s/connect/view"); }).code, 1047);
  EXPECT_EQ(Server().Count("GetLicense"), 0u);
}

TEST_F(Registry, SelfSignedCertificateNeedsTheAllowSetting)
{
  Start("legacy", true);
  const Caught refused = CatchQix([&] { Get("/s/connect/view"); });
  EXPECT_EQ(refused.code, 14341);
  EXPECT_TRUE(Server().Requests().empty()) << "no legacy attempt after a certificate failure";
  EXPECT_TRUE(m_registry.GetConnections().empty());

  qixServeConnectionManager allowing(&m_listener, TestSettings(true));
  auto connection = allowing.GetConnection(qixUrl(Server().Url("/s/connect/view?username=alice&password=secret")));
  EXPECT_TRUE(dynamic_cast<qixServeCoreConnection*>(connection.get()));
  EXPECT_FALSE(connection->IsSignInNeeded());
  EXPECT_GT(connection->GetInternetConnection().GetCipherStrength(), 0);
}

TEST_F(Registry, AllowSettingStillChecksTheHostName)
{
  Start("legacy", true, "DNS:wrong.invalid");
  qixServeConnectionManager allowing(&m_listener, TestSettings(true));
  EXPECT_EQ(CatchQix([&] { allowing.GetConnection(qixUrl(Server().Url("/s/connect/view"))); }).code, 14341);
  EXPECT_TRUE(Server().Requests().empty());
  EXPECT_TRUE(allowing.GetConnections().empty());
}

// Two servers of one host, one plain and one secure: a secure address is
// never carried by the plain connection, so its password goes to the secure
// server only; plain addresses keep sharing the host's first connection.
TEST_F(Registry, APlainConnectionOfTheHostNeverCarriesASecureAddress)
{
  ServeDouble& plain = Start("");
  qixServeConnectionManager registry(&m_listener, TestSettings(true));
  auto anonymous = registry.GetConnection(qixUrl(plain.Url("/s/connect/view")));
  ASSERT_TRUE(anonymous->IsSignInNeeded());

  ServeDouble& secure = Start("", true);
  auto alice = registry.GetConnection(qixUrl(secure.Url("/s/connect/view?username=alice&password=secret")));
  EXPECT_NE(alice, anonymous);
  EXPECT_TRUE(alice->GetInternetConnection().GetUrl().IsHttps());
  EXPECT_FALSE(alice->IsSignInNeeded());
  EXPECT_FALSE(secure.Requests().empty());
  for (const LoggedRequest& request : plain.Requests())
    EXPECT_EQ((request.query + request.body).find("secret"), std::string::npos) << request.path;

  EXPECT_EQ(registry.GetConnection(qixUrl(secure.Url("/s/connect/view"))), alice);
  EXPECT_EQ(registry.FindUserConnection(qixUrl(secure.Url("/s")), "alice"), alice);
  EXPECT_EQ(registry.GetConnection(qixUrl(plain.Url("/s/connect/view"))), anonymous) << "the host's first";
  EXPECT_EQ(registry.GetConnections().size(), 2u);
}

TEST_F(Registry, ListOperations)
{
  Start("");
  auto alice = Get("/s/connect/view?username=alice&password=secret");
  auto view = m_registry.CreateViewConnection(alice);
  EXPECT_NE(view, alice);
  EXPECT_TRUE(view->IsSignInNeeded());
  EXPECT_EQ(view->GetInternetConnection().GetUrl().GetPath(), "/s") << "the same base address";
  EXPECT_EQ(Server().Requests().back().path, "/s/serve/api/getversion");

  qixServeSignInResult result;
  view->SignIn(result, "alice", "secret", -1, false);
  EXPECT_EQ(m_registry.FindDuplicate(view), alice);
  EXPECT_EQ(m_registry.FindDuplicate(alice), view);
  const qixUrl url(Server().Url("/s"));
  EXPECT_EQ(m_registry.FindConnectionByUserId(url, "u-alice"), alice);
  m_registry.MoveToBack(url, "u-alice");
  EXPECT_EQ(m_registry.GetConnections(), (std::vector<qixServeConnectionManager::ConnectionPtr>{view, alice}));
  m_registry.Remove(view);
  EXPECT_EQ(m_registry.GetConnections(), std::vector<qixServeConnectionManager::ConnectionPtr>{alice});
  EXPECT_EQ(m_registry.FindUserConnection(url, "bob"), nullptr);
}

// A bad reply of the server: the error it ends in, then nothing registered
// lost or duplicated, the registry's lock free and the next request working.
struct BadReplyCase {
  const char* name;
  const char* scenario;
  bool onNewConnection;  // true: asking for a connection of the host
                         // "localhost"; false: a command on the existing one
  int code;
};

class BadReply : public Registry, public ::testing::WithParamInterface<BadReplyCase> {};

TEST_P(BadReply, EndsInItsErrorWithNothingLost)
{
  const BadReplyCase& c = GetParam();
  Start(c.scenario);
  qixServeConnectionManager registry(&m_listener, TestSettings(false, 1000));
  auto alice = registry.GetConnection(qixUrl(Server().Url("/s/connect/view?username=alice&password=secret")));
  auto* core = dynamic_cast<qixServeCoreConnection*>(alice.get());
  ASSERT_TRUE(core);
  const Caught caught = CatchQix([&] {
    if (c.onNewConnection)
      registry.GetConnection(qixUrl(Server().Url("/", "localhost")));
    else
      RequestServeXml(*core, qixServeRequest("ping"), "ping");
  });
  EXPECT_EQ(caught.code, c.code) << caught.description;

  std::thread other([&] { EXPECT_EQ(registry.GetConnections().size(), 1u); });
  other.join();
  EXPECT_EQ(registry.GetConnections(), std::vector<qixServeConnectionManager::ConnectionPtr>{alice});
  EXPECT_EQ(alice->GetSessions().size(), 1u);
  const qixXmlDocument reply = RequestServeXml(*core, qixServeRequest("whoami"), "whoami");
  EXPECT_EQ(GetXmlValue(&reply, {"user", "username"}).GetString(), "alice");
  for (const LoggedRequest& request : Server().Requests())
    EXPECT_EQ(request.path.find("/elsewhere"), std::string::npos) << "a redirect was followed";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadReply,
    ::testing::Values(BadReplyCase{"stall_after_headers", "stall:getversion@localhost", true, 14341},
                      BadReplyCase{"never_answers", "silent:getversion@localhost", true, 14341},
                      BadReplyCase{"short_body", "short:ping", false, 14341},
                      BadReplyCase{"xml_that_does_not_parse", "badxml:ping", false, kXmlErrorCode},
                      BadReplyCase{"getversion_not_xml", "nonxml:getversion@localhost", true, 14337},
                      BadReplyCase{"xml_too_deep", "deepxml:ping", false, kXmlErrorCode},
                      BadReplyCase{"redirect_on_a_command", "redirect:ping", false, 14337},
                      BadReplyCase{"location_to_another_host", "root=http://other.invalid/a/connect/view", true,
                                   14336},
                      BadReplyCase{"location_loop", "root=/", true, 14336}),
    [](const ::testing::TestParamInfo<BadReplyCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace servetest
