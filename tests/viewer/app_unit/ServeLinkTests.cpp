// Slide-server links through the URL opener against the slide-server
// double, signed in as alice: several slides with their view values and
// layout, the object types a link can name, old-server item ids translated
// on the old path with the current session, view tokens registered first,
// collections handed to the browser, the failures of both protocols, and a
// link that waits for its sign-in. No log line or message holds a password,
// session, token or "auth" value of these links. The link's slides are split into
// their URLs by qixvMultiSlideLink, checked alone first.
#include "viewer/app/qixvMultiSlideLink.h"
#include "viewer/app/qixvUrlOpener.h"

#include "tests/common/TestData.h"
#include "viewer/app/qixvCommandRunner.h"
#include "tests/viewer/support/ServeDouble.h"
#include "viewer/server/qixServeConnectionManager.h"
#include "viewer/server/qixServeStandardConnection.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The query values of a URL by name ("<absent>" when missing).
std::string Value(const qixString& url, const char* name)
{
  // Names match without regard to case. A parameter that is present but empty gives "", which
  // stays distinct from "<absent>".
  const qixObjectMap<qixVariant> query = qixUrl(url).GetQueryParameters();
  for (const auto& [key, value] : query)
    if (EqualsNoCase(key, name)) return value.GetString(false);
  return "<absent>";
}

TEST(MultiSlideLink, ViewValuesGoToEachSlideOrOnlyToTheirOwn)
{
  struct Case {
    const char* query;
    std::vector<std::string> scales;
    std::int32_t layout;  // 0: none
  };
  // A single value goes to all three slides, while a comma list is dealt out by position. "2,8"
  // leaves slide 3 without a scale, and the empty places in ",8," drop the parameter instead of
  // sending it empty. The layout is repeated in each URL.
  const Case cases[] = {
      {"objectid=1,2,3&scale=4&sessionid=s", {"4", "4", "4"}, 0},
      {"objectid=1,2,3&scale=2,8", {"2", "8", "<absent>"}, 0},
      {"objectid=1,2,3&scale=,8,&layout=31", {"<absent>", "8", "<absent>"}, 31},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    // The link takes the id list as an argument of its own, next to the URL. Value reads the list
    // from a throwaway URL with the same query, so both come from one string.
    const qixvMultiSlideLink link(qixUrl(std::string("https://s.example/slides/serve/view?") + c.query),
                                  Value(std::string("https://x/?") + c.query, "objectid"));
    const std::vector<qixString> urls = link.BuildUrls();
    ASSERT_EQ(urls.size(), 3u);
    for (std::size_t i = 0; i < urls.size(); ++i) {
      EXPECT_EQ(Value(urls[i], "objectid"), std::to_string(i + 1));
      EXPECT_EQ(Value(urls[i], "scale"), c.scales[i]);
      EXPECT_EQ(Value(urls[i], "layout"), c.layout ? std::to_string(c.layout) : "<absent>");
      EXPECT_EQ(qixUrl(urls[i]).GetPath(), "/slides/serve/view");
    }
    EXPECT_EQ(link.HasLayout(), c.layout != 0);
    if (c.layout != 0) {
      EXPECT_EQ(link.GetLayout(), c.layout);
    }
  }
  // Values are encoded, never joined as they are.
  const qixvMultiSlideLink odd(qixUrl("https://s.example/v?objectid=a%26b"), "a&b");
  // The id here is "a&b". Joined raw, it would end objectid at "a" and start a second parameter
  // named "b".
  ASSERT_EQ(odd.BuildUrls().size(), 1u);
  EXPECT_NE(odd.BuildUrls()[0].find("objectid=a%26b"), qixString::npos) << odd.BuildUrls()[0];
}

// Stands in for the window side of the opener: it records each request and reports success at
// once, so a placement is finished by the time ProcessQueue returns.
class LinkHost final : public qixvUrlOpenerHost {
 public:
  bool PlaceDocument(const qixString& text, std::int32_t position, std::int32_t* status) override
  {
    // A single document is stored as a list of one, so placed has one entry per placement
    // whichever of the two calls was used.
    placed.push_back({text});
    positions.push_back(position);
    if (status != nullptr) *status = 1;
    return true;
  }
  bool PlaceLinkSlides(const std::vector<qixString>& urls, std::int32_t position, std::int32_t* status,
                       std::int32_t layoutCode) override
  {
    placed.push_back(urls);
    positions.push_back(position);
    layout = layoutCode;
    if (status != nullptr) *status = 1;
    return true;
  }
  void ShowMessage(const qixString& kind, const qixString& text) override { messages.push_back(kind + " " + text); }
  qixString DescribeError(const qixException& error) override { return error.GetMessage(); }
  void RunScript(const qixString&) override {}
  bool ShowBrowserFolder(const qixString& folder) override
  {
    shown.push_back(folder);
    return true;
  }
  void SetBrowserPendingFolder(const qixString& folder) override { pending.push_back(folder); }
  qixServeConnectionManager* GetServeConnections() override { return manager; }
  void JoinConference(qixServeStandardConnection&, const qixString& conferenceId, const qixString& objectId) override
  {
    joined.push_back(conferenceId + "/" + objectId);
  }

  // Not owned. A test sets it before opening a link and keeps the manager alive as long as the
  // opener is used.
  qixServeConnectionManager* manager = nullptr;
  std::vector<std::vector<qixString>> placed;
  std::vector<std::int32_t> positions;
  // -1 means PlaceLinkSlides has not been called yet; 0 means it was called without a layout.
  std::int32_t layout = -1;
  std::vector<std::string> messages, shown, pending, joined;
};

class ServeLinks : public ::testing::Test {
 protected:
  void SetUp() override
  {
    // Taken before the double and the sign-in exist, so a later FindSecret from this mark also
    // covers the sign-in's own log lines.
    logFrom = servetest::LogLength();
    // The folder carries the test's name to keep the tests apart. The scenario maps object ids to
    // the types the double reports, as id:type pairs split by slashes. Extra() is virtual and is
    // called here rather than in a constructor, where a derived fixture's override would not be
    // reached.
    server = std::make_unique<servetest::ServeDouble>(
        qixtest::TempDir(testing::UnitTest::GetInstance()->current_test_info()->name()),
        "objecttype=1:slide/2:slide/3:slide/obj-42:slide/7:Slide/8:Conference/9:CONFERENCE/10:none/11:collection/"
        "12:unknown" + Extra());
    manager = std::make_unique<qixServeConnectionManager>(&listener, servetest::TestSettings());
    // Signing in beforehand lets the links find a ready connection and run in one pass. Link()
    // needs the double, so the server has to be created first.
    connection = manager->GetSignedInConnection(qixUrl(Link("")), "alice", "secret", 0, false);
    ASSERT_FALSE(connection->IsSignInNeeded());
    host.manager = manager.get();
  }
  // Further scenario items.
  virtual std::string Extra() const { return ""; }
  std::string Link(const std::string& query) const { return server->Url("/slides/serve/view?" + query); }
  // Runs one link through a single queue pass and returns its flag: 1 for done, 2 for failed, 0 if
  // it is still waiting. The opener writes to a local here, so use this only for links that finish
  // within the pass.
  std::int32_t Open(const std::string& url, std::int32_t target = 0)
  {
    std::int32_t flag = 0;
    opener.Schedule(url, target, &flag);
    opener.ProcessQueue();
    return flag;
  }

  std::uintmax_t logFrom = 0;
  // Members are destroyed in reverse order: the opener goes before the host it refers to, and the
  // manager before its listener and the server. Keep this order when adding members.
  std::unique_ptr<servetest::ServeDouble> server;
  servetest::TestListener listener;
  std::unique_ptr<qixServeConnectionManager> manager;
  qixServeConnectionManager::ConnectionPtr connection;
  LinkHost host;
  qixvUrlOpener opener{host};
};

TEST_F(ServeLinks, SlidesArePlacedWithTheirViewValuesAndLayout)
{
  EXPECT_EQ(Open(Link("objectid=1,2,3&scale=4")), 1);
  ASSERT_EQ(host.placed.size(), 1u);
  ASSERT_EQ(host.placed[0].size(), 3u);
  for (const qixString& url : host.placed[0]) EXPECT_EQ(Value(url, "scale"), "4");
  EXPECT_EQ(host.layout, 0);

  EXPECT_EQ(Open(Link("objectid=1,2,3&layout=31")), 1);
  ASSERT_EQ(host.placed.size(), 2u);
  EXPECT_EQ(host.placed[1].size(), 3u);
  EXPECT_EQ(host.layout, 31);
  // Two links of three slides each cost two requests, not six.
  EXPECT_EQ(server->Count("getobject"), 2u) << "the first slide's type decides";
}

TEST_F(ServeLinks, TheObjectTypeDecides)
{
  struct Case {
    const char* id;
    std::int32_t flag;
    const char* message;  // "" for none
    const char* joined;   // "" for none
  };
  // The type "slide" is matched exactly, so id 7 with "Slide" is refused, but "Conference" and
  // "CONFERENCE" are both joined. The type "none" counts as a bad reply rather than as an unknown
  // type.
  const Case cases[] = {
      {"7", 2, "error We can't handle this object type", ""},
      {"8", 1, "", "8/"},
      {"9", 1, "", "9/"},
      {"10", 2, "error Unexpected response from server", ""},
      {"12", 2, "error We can't handle this object type", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // The host is shared by all the cases, so its lists are emptied before each one. The placed
    // list is left alone, which lets the check after the loop cover every case.
    host.messages.clear();
    host.joined.clear();
    EXPECT_EQ(Open(Link(std::string("objectid=") + c.id)), c.flag);
    ASSERT_EQ(host.messages.size(), c.message[0] != '\0' ? 1u : 0u);
    if (c.message[0] != '\0') {
      // rfind with position 0 tests only for a prefix, so text after the expected start is
      // allowed.
      EXPECT_EQ(host.messages[0].rfind(c.message, 0), 0u) << host.messages[0];
    }
    // "8/" is the conference id followed by an empty object id.
    EXPECT_EQ(host.joined, c.joined[0] != '\0' ? std::vector<std::string>{c.joined} : std::vector<std::string>{});
  }
  EXPECT_TRUE(host.placed.empty());
}

// The same server also speaks the old protocol on its old path.
class ServeLinksWithOldPath : public ServeLinks {
 protected:
  // Appended directly to the scenario string, so it has to bring its own comma.
  std::string Extra() const override { return ",legacy"; }
};

TEST_F(ServeLinksWithOldPath, AnOldItemIdIsTranslatedOnTheOldPathWithTheCurrentSession)
{
  EXPECT_EQ(Open(Link("itemid=42&scale=2")), 1) << (host.messages.empty() ? "" : host.messages[0]);
  const std::vector<servetest::LoggedRequest> asked = server->Requests("GetObjectID");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].QueryValue("ItemID"), "42");
  EXPECT_NE(asked[0].path.find("QIXServe.dll"), std::string::npos) << asked[0].path;
  // The old path gets the session of the connection signed in during SetUp, sent as a cookie.
  EXPECT_NE(asked[0].Header("cookie").find("SessionID=" + connection->GetLastSession()), std::string::npos)
      << asked[0].Header("cookie");
  ASSERT_EQ(host.placed.size(), 1u);
  ASSERT_EQ(host.placed[0].size(), 1u);
  // The double translates item 42 to "obj-42", which the scenario lists as a slide. The new id
  // replaces itemid in the URL, while the other view values, here the scale, are carried over.
  EXPECT_EQ(Value(host.placed[0][0], "objectid"), "obj-42");
  EXPECT_EQ(Value(host.placed[0][0], "itemid"), "<absent>");
  EXPECT_EQ(Value(host.placed[0][0], "scale"), "2");
}

TEST_F(ServeLinks, AViewTokenIsRegisteredBeforeTheObjectIsAskedFor)
{
  EXPECT_EQ(Open(Link("viewtoken=tok-1a7&objectid=3&auth=au-3b9")), 1);
  // Only the two commands of interest are kept, so requests from the sign-in or elsewhere do not
  // disturb the comparison of their order.
  std::vector<std::string> order;
  for (const std::string& command : server->Commands())
    if (command == "registerviewer" || command == "getobject") order.push_back(command);
  EXPECT_EQ(order, (std::vector<std::string>{"registerviewer", "getobject"}));
  EXPECT_EQ(server->Requests("registerviewer")[0].QueryValue("viewtoken"), "tok-1a7");
  EXPECT_EQ(server->Requests("getobject")[0].QueryValue("auth"), "au-3b9");
  // An empty result means none of the listed secrets turned up in the log since logFrom or in the
  // messages.
  EXPECT_EQ(servetest::FindSecret(logFrom, {"tok-1a7", "au-3b9", connection->GetLastSession()}, host.messages), "");
}

TEST_F(ServeLinks, ACollectionGoesToTheBrowserInFrontOnlyWhenNotFromABrowserJob)
{
  // With target -3 the folder is only left pending; the same link with the default target 0 is
  // shown at once.
  EXPECT_EQ(Open(Link("objectid=11"), -3), 1);
  EXPECT_TRUE(host.shown.empty());
  ASSERT_EQ(host.pending.size(), 1u);
  EXPECT_EQ(Value(host.pending[0], "objectid"), "11");

  EXPECT_EQ(Open(Link("objectid=11")), 1);
  ASSERT_EQ(host.shown.size(), 1u);
  EXPECT_EQ(Value(host.shown[0], "sessionid"), "<absent>");

  const std::string caseView = Link("objectid=11&caseview=1");
  // A case view is shown even with target -3, and its link reaches the browser unchanged.
  EXPECT_EQ(Open(caseView, -3), 1);
  ASSERT_EQ(host.shown.size(), 2u);
  EXPECT_EQ(host.shown[1], caseView) << "the browser opens it as a case";
}

// The failures of a link, each against its own double: the message (the
// link masked) and flag 2, and no credential of the link in the log.
TEST(ServeLinkFailures, EachShowsItsMessageWithTheLinkMasked)
{
  struct Case {
    const char* name;
    const char* scenario;
    const char* link;      // after the double's address; holds the secret "pw-..."
    const char* expected;  // the message's start, "{link}" the masked link
    bool described;        // the error's description follows on its own line
  };
  const Case cases[] = {
      {"old server, no item info", "no-current,legacy,legacy-signin", "/QIXServe.dll?ViewItem?ItemID=missing-1&Password=pw-71c",
       "error [InvalidUrl] ({link})", false},
      {"old server, neither folder nor slide", "no-current,legacy,legacy-signin",
       "/QIXServe.dll?ViewItem?ItemID=other-1&auth=pw-72d", "error [CantOpen|{link}]", false},
      {"old server, error page", "no-current,legacy,legacy-signin,legacy-error:ItemInfo",
       "/QIXServe.dll?ViewItem?ItemID=slide-1&Password=pw-73e", "error [CantOpen|{link}]\r\n", true},
      {"current server, error reply", "qixerror:getobject", "/slides/serve/view?objectid=3&auth=pw-74f",
       "error [CantOpen|{link}]\r\n", true},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh folder per case, since each one starts its own double.
    const std::string folder = "link-failure-" + std::to_string(index++);
    const std::uintmax_t logFrom = servetest::LogLength();
    servetest::ServeDouble server(qixtest::TempDir(folder.c_str()), c.scenario);
    servetest::TestListener listener;
    qixServeConnectionManager manager(&listener, servetest::TestSettings());
    const std::string link = server.Url(c.link);
    const auto connection = manager.GetSignedInConnection(qixUrl(server.Url("/slides/serve/view")), "alice",
                                                          "secret", 0, false);
    ASSERT_FALSE(connection->IsSignInNeeded());
    LinkHost host;
    host.manager = &manager;
    qixvUrlOpener opener(host);
    std::int32_t flag = 0;
    opener.Schedule(link, 0, &flag);
    opener.ProcessQueue();
    EXPECT_EQ(flag, 2);
    ASSERT_EQ(host.messages.size(), 1u);
    std::string expected = c.expected;
    // The secret is taken from "pw-" to the end of the link, so it must be the last value in each
    // case's link.
    const std::string secret = link.substr(link.find("pw-"));
    std::string masked = link;
    masked.replace(masked.find(secret), secret.size(), "***");
    // Puts the masked link in place of the six characters of "{link}". For the last case the text
    // becomes "error [CantOpen|" plus the link ending in "auth=***", then "]" and a line break.
    expected.replace(expected.find("{link}"), 6, masked);
    EXPECT_EQ(host.messages[0].rfind(expected, 0), 0u) << host.messages[0];
    if (c.described) {
      // The expected text ends with the line break here, so a longer message means that a
      // description follows it.
      EXPECT_GT(host.messages[0].size(), expected.size()) << "the description follows";
    } else {
      EXPECT_EQ(host.messages[0], expected);
    }
    EXPECT_TRUE(host.placed.empty());
    EXPECT_EQ(servetest::FindSecret(logFrom, {secret, connection->GetLastSession()}, host.messages), "");
  }
}

// The command runner's view of the sign-in test: its openings go to the
// opener.
class OpeningView final : public qixvCommandView {
 public:
  explicit OpeningView(qixvUrlOpener& opener) : m_opener(opener) {}
  void Schedule(const qixString& path, std::int32_t position, std::int32_t* loadDone) override
  {
    // Keeps the address the runner passed in, so the test can watch the same flag the runner is
    // waiting on.
    flag = loadDone;
    m_opener.Schedule(path, position, loadDone);
  }
  bool HasImageDocument() override { return false; }
  qixPosition GetPosition() override { return {}; }
  void MoveTo(const qixPosition&, std::int32_t) override {}
  // Only counted: the "-exit" word ends up here, which shows that the runner got past "-open".
  void CloseAllWindows() override { ++exits; }
  void ExportScreen(const qixString&) override {}

  std::int32_t* flag = nullptr;
  int exits = 0;

 private:
  qixvUrlOpener& m_opener;
};

// A link to a server that wants a sign-in waits in the queue, pass after
// pass, asking the server nothing; once the sign-in is cancelled it fails,
// and the "-open" that waited for it lets the next word run.
TEST(ServeLinkSignIn, ALinkWaitsForItsSignInAndTheCancelLetsAWaitingOpenGoOn)
{
  const std::uintmax_t logFrom = servetest::LogLength();
  servetest::ServeDouble server(qixtest::TempDir("link-sign-in"), "objecttype=3:slide");
  servetest::TestListener listener;
  qixServeConnectionManager manager(&listener, servetest::TestSettings());
  LinkHost host;
  host.manager = &manager;
  qixvUrlOpener opener(host);
  OpeningView view(opener);
  qixvCommandRunner runner;
  // Nobody has signed in yet in this test. "-exit" stands behind "-open" and may run only once the
  // opening has a result.
  runner.Queue(qixString("-open ") + server.Url("/slides/serve/view?objectid=3&auth=au-5d1") + " -exit");
  // The first pass schedules the link; the later ones show that neither the runner nor the opener
  // moves on by itself.
  for (int pass = 0; pass < 5; ++pass) {
    runner.Step(view);
    opener.ProcessQueue();
  }
  // Stops the test before the flag is dereferenced if the runner never scheduled the opening.
  ASSERT_NE(view.flag, nullptr);
  EXPECT_EQ(*view.flag, 0);
  EXPECT_EQ(opener.GetQueueLength(), 1u);
  EXPECT_EQ(view.exits, 0);
  EXPECT_TRUE(host.messages.empty());
  EXPECT_EQ(server.Count("getobject"), 0u);
  const std::vector<qixServeConnectionManager::ConnectionPtr> connections = manager.GetConnections();
  // The link itself made this connection, and the repeated passes did not add more.
  ASSERT_EQ(connections.size(), 1u);
  EXPECT_TRUE(connections[0]->IsSignInNeeded());

  // Cancelling does not fail the link by itself; the next queue pass notices it, sets the flag to
  // 2 and removes the link from the queue.
  connections[0]->SetSignInCancelled(true);
  opener.ProcessQueue();
  EXPECT_EQ(*view.flag, 2);
  EXPECT_EQ(host.messages, std::vector<std::string>{"error [SignInCancelled]"});
  EXPECT_EQ(opener.GetQueueLength(), 0u);
  // The runner waits for a flag other than 0, not for success, so a failed opening also lets
  // "-exit" run.
  runner.Step(view);
  EXPECT_EQ(view.exits, 1);
  EXPECT_EQ(server.Count("getobject"), 0u);
  EXPECT_EQ(servetest::FindSecret(logFrom, {"au-5d1"}, host.messages), "");
}

}  // namespace
