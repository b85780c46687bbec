// The slide-server folder providers against the loopback double: the
// requests they send, the entry, parent and title forms of both protocols,
// tokens and ids carried encoded, sign-in outstanding, and bad replies.
#include "viewer/browser/qixvServeFolderProviders.h"

#include "foundation/qixTextCodecs.h"
#include "tests/viewer/browser/BrowserTestSupport.h"
#include "tests/viewer/support/ServeDouble.h"
#include "viewer/browser/qixvBrowserSearchQuery.h"
#include "viewer/server/qixServeCoreConnection.h"
#include "viewer/server/qixServeLegacyConnection.h"

#include <gtest/gtest.h>

using namespace browsertest;
using namespace servetest;

namespace {

// Tests here call Start first, then SignedIn, then Browse, because the connection and the
// locations are both built from the running server's URL. Different tests use different accounts
// of success: the providers share one signed-in connection, but each browse gets its own provider.
class ServeFolders : public ServeTest {
 protected:
  // Uses EXPECT rather than ASSERT because a fatal gtest assertion cannot be used in a function
  // that returns a value. A refused sign-in is therefore recorded as a failure while the test
  // carries on. The timeout is a parameter so that a test with a stalled reply can shorten it.
  std::shared_ptr<qixServeConnection> SignedIn(std::int32_t timeoutMs = 15000)
  {
    auto connection = std::make_shared<qixServeCoreConnection>(&m_listener, qixUrl(Server().Url("/slides/connect/view")),
                                                               TestSettings(false, timeoutMs));
    qixServeSignInResult result;
    connection->SignIn(result, "alice", "secret", -1, false);
    EXPECT_EQ(result.result, qixServeSignInResult::SignedIn);
    return connection;
  }
  std::string Base() { return Server().Url("/slides/"); }

  // Browses the location with a fresh standard provider.
  std::unique_ptr<qixvServeStandardFolderProvider> Browse(const std::shared_ptr<qixServeConnection>& connection,
                                                          const std::string& location, qixvBrowserGroups& groups,
                                                          bool includeFolders = true)
  {
    // RunBrowse is called directly, not through a job list, so the groups can be read as soon as
    // this returns. The provider is handed back because the error, title, path and parent of the
    // run are read from it.
    auto provider = std::make_unique<qixvServeStandardFolderProvider>("alice", connection, qixUrl(location));
    provider->RunBrowse(groups, location, {}, includeFolders, nullptr);
    return provider;
  }
};

}  // namespace

TEST_F(ServeFolders, TopLevelListsCollectionsFirstWithoutGetObject)
{
  Start("browse");
  auto connection = SignedIn();
  qixvBrowserGroups groups;
  auto provider = Browse(connection, Base() + "serve/view", groups);
  ASSERT_EQ(provider->GetLastError().GetErrorCode(), 0) << provider->GetLastError().GetMessage();
  EXPECT_EQ(Names(groups), (std::vector<std::string>{"Cases", "Tricky", "Top slide"}));
  // The top level has no object of its own, so the title is the host name and no getobject request
  // is needed to find it.
  EXPECT_EQ(provider->GetTitle(), "127.0.0.1");
  EXPECT_EQ(provider->GetParentPath(), "");
  // The location passed in had no objectid, yet the reported path ends in a bare "objectid=". The
  // two forms are not the same string, so do not compare them directly.
  EXPECT_EQ(provider->GetPath(), Base() + "serve/view?objectid=");
  EXPECT_EQ(Server().Count("getobject"), 0u);
  ASSERT_EQ(Server().Count("getchildren"), 1u);
  // The marker "<absent>" stands for a parameter that was not sent at all, which differs from one
  // sent with no value.
  EXPECT_EQ(Server().Requests("getchildren")[0].QueryValue("parentid"), "<absent>");
  EXPECT_EQ(Server().Requests("getchildren")[0].QueryValue("auth"), "<absent>");

  const qixvBrowserEntry* cases = FindEntry(groups, "Cases");
  EXPECT_EQ(cases->Path, "folder:" + Base() + "serve/view?objectid=c1");
  EXPECT_EQ(cases->Image, "folder");
  const qixvBrowserEntry* slide = FindEntry(groups, "Top slide");
  EXPECT_EQ(slide->Path, "file:" + Base() + "serve/view?objectid=s1");
  // The image holds the slide's own location followed by "|" and the user name given to the
  // provider's constructor.
  EXPECT_EQ(slide->Image, "thumbnail://0000000?" + Base() + "serve/view?objectid=s1|alice");

  // An id from a reply travels encoded and comes back whole: no parameter "x".
  const qixvBrowserEntry* tricky = FindEntry(groups, "Tricky");
  // The id is "c&x=1", so "&" becomes %26 and "=" becomes %3D. Unencoded, the query would split
  // into objectid=c and a separate x=1.
  EXPECT_EQ(tricky->Path, "folder:" + Base() + "serve/view?objectid=c%26x%3D1");
  qixvBrowserGroups inner;
  auto trickyProvider = Browse(connection, PathLocation(tricky->Path), inner);
  EXPECT_EQ(trickyProvider->GetLastError().GetErrorCode(), 0);
  // The log already holds the top-level listing, so the request for the inner folder is the last
  // one.
  const LoggedRequest request = Server().Requests("getchildren").back();
  EXPECT_EQ(request.QueryValue("parentid"), "c&x=1");
  EXPECT_EQ(request.QueryValue("x"), "<absent>");
  EXPECT_EQ(trickyProvider->GetTitle(), "Tricky");
}

TEST_F(ServeFolders, CollectionWithTokenCarriesItEverywhere)
{
  Start("browse");
  auto connection = SignedIn();
  // The token decodes to "t&k=1". Paths must show it encoded, while QueryValue shows it decoded,
  // which is why the expectations below use both spellings.
  const std::string location = Base() + "serve/view?objectid=c1&auth=t%26k%3D1";
  qixvBrowserGroups groups;
  auto provider = Browse(connection, location, groups);
  ASSERT_EQ(provider->GetLastError().GetErrorCode(), 0) << provider->GetLastError().GetMessage();
  // The listing begins with an untitled, empty group; the reply's follows.
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_TRUE(groups.front().Entries.empty());
  EXPECT_EQ(Names(groups), (std::vector<std::string>{"Sub", "Slide two", "Slide three"}));
  EXPECT_EQ(FindEntry(groups, "Sub")->Path, "folder:" + Base() + "serve/view?objectid=c1a&auth=t%26k%3D1");
  EXPECT_EQ(provider->GetTitle(), "Cases");
  EXPECT_EQ(provider->GetParentPath(), "$null$");  // no parents listed
  EXPECT_EQ(provider->GetPath(), Base() + "serve/view?objectid=c1&auth=t%26k%3D1");

  const LoggedRequest children = Server().Requests("getchildren").at(0);
  EXPECT_EQ(children.QueryValue("parentid"), "c1");
  EXPECT_EQ(children.QueryValue("auth"), "t&k=1");
  const LoggedRequest object = Server().Requests("getobject").at(0);
  EXPECT_EQ(object.QueryValue("objectid"), "c1");
  EXPECT_EQ(object.QueryValue("includeparents"), "1");
  EXPECT_EQ(object.QueryValue("auth"), "t&k=1");

  qixvBrowserGroups sub;
  // Browsing the child by the path it was listed with shows that the token survives the round
  // trip: it goes from the location into Sub's path, and from there into Sub's parent path.
  auto subProvider = Browse(connection, PathLocation(FindEntry(groups, "Sub")->Path), sub);
  EXPECT_EQ(subProvider->GetParentPath(), Base() + "serve/view?objectid=c1&auth=t%26k%3D1");

  // With includeFolders false, Sub is dropped and the two slides keep their order.
  qixvBrowserGroups slidesOnly;
  Browse(connection, location, slidesOnly, false);
  EXPECT_EQ(Names(slidesOnly), (std::vector<std::string>{"Slide two", "Slide three"}));
}

TEST_F(ServeFolders, SearchSendsTheQueryAndFormsItsLocations)
{
  Start("browse");
  auto connection = SignedIn();
  qixvBrowserSearchQuery query;
  query.IsSearch = true;
  query.Text = "slide";
  query.Like = false;
  query.And = true;
  const std::string location = Base() + "serve/view?objectid=c1";
  // The whole location is encoded into "in" because it has its own "?" and "=". The provider takes
  // the id c1 out of it for the request and gives the full location back as the parent path.
  const qixString path = query.ToPath() + "&in=" + UrlEncode(location);
  // The constructor gets only the base URL, so the search scope can come only from the path passed
  // to RunSearch.
  qixvServeStandardFolderProvider provider("alice", connection, qixUrl(Base()));
  qixvBrowserGroups groups;
  provider.RunSearch(groups, query, path, {}, true, nullptr);
  ASSERT_EQ(provider.GetLastError().GetErrorCode(), 0) << provider.GetLastError().GetMessage();
  // Deep slide is not among the direct children that browsing c1 lists, so the search reaches
  // further down than one level.
  EXPECT_EQ(Names(groups), (std::vector<std::string>{"Deep slide", "Slide two", "Slide three"}));
  EXPECT_EQ(provider.GetTitle(), "[SearchResults] - slide");
  // Metadata was never set on the query. The path still shows a bare "metadata=", but the request
  // sent to the server leaves the parameter out.
  EXPECT_EQ(provider.GetPath(), Base() + "serve/api/search?for=slide&like=0&and=1&metadata=&in=c1");
  EXPECT_EQ(provider.GetParentPath(), Base() + "serve/view?objectid=c1");
  const LoggedRequest search = Server().Requests("search").at(0);
  EXPECT_EQ(search.QueryValue("in"), "c1");
  EXPECT_EQ(search.QueryValue("for"), "slide");
  EXPECT_EQ(search.QueryValue("like"), "0");
  EXPECT_EQ(search.QueryValue("and"), "1");
  EXPECT_EQ(search.QueryValue("metadata"), "<absent>");
  EXPECT_EQ(search.QueryValue("auth"), "<absent>");

  query.Metadata = "name";
  qixvServeStandardFolderProvider top("alice", connection, qixUrl(Base()));
  qixvBrowserGroups all;
  // This location has no objectid, so the search is not limited to c1 and Top slide joins the
  // results.
  top.RunSearch(all, query, query.ToPath() + "&in=" + UrlEncode(Base() + "serve/view"), {}, true, nullptr);
  EXPECT_EQ(Server().Requests("search").at(1).QueryValue("in"), "");
  EXPECT_EQ(Server().Requests("search").at(1).QueryValue("metadata"), "name");
  EXPECT_EQ(Names(all), (std::vector<std::string>{"Deep slide", "Slide two", "Slide three", "Top slide"}));
}

TEST_F(ServeFolders, SignInOutstandingSendsNothing)
{
  Start("browse,complex=5");
  // The connection is built here because SignedIn expects a completed sign-in, and this one has to
  // stop at the one-time code.
  auto connection = std::make_shared<qixServeCoreConnection>(
      &m_listener, qixUrl(Server().Url("/slides/connect/view")), TestSettings());
  qixServeSignInResult result;
  connection->SignIn(result, "alice", "secret", -1, false);
  ASSERT_EQ(result.result, qixServeSignInResult::NeedsOneTimeCode);
  // Counted after SignIn, since signing in sends requests of its own. Only requests caused by the
  // browse would change the total.
  const size_t before = Server().Requests().size();
  qixvBrowserGroups groups;
  auto provider = Browse(connection, Base() + "serve/view?objectid=c1", groups);
  EXPECT_TRUE(provider->GetOpenWithViewer());
  EXPECT_TRUE(provider->GetSuppressWarning());
  // Not even the untitled group that begins a normal listing is added.
  EXPECT_TRUE(groups.empty());
  EXPECT_EQ(provider->GetTitle(), "");
  EXPECT_EQ(Server().Requests().size(), before);
}

namespace {

// The name becomes the test's suffix, so it may hold only letters, digits and underscores. The
// fault is passed to SetFaults as it is.
struct BadReply {
  const char* name;
  const char* fault;
};

class ServeFoldersBadReply : public ServeFolders, public testing::WithParamInterface<BadReply> {};

}  // namespace

TEST_P(ServeFoldersBadReply, EndsTheRunWithAnErrorAndTheNextRunWorks)
{
  Start("browse");
  // The short timeout lets the stalled case end in about two seconds instead of the default
  // fifteen.
  auto connection = SignedIn(2000);
  // Set after sign-in, so each case starts from a working connection and only the browse meets the
  // fault.
  Server().SetFaults(GetParam().fault);
  qixvBrowserJobList jobs;
  const std::string location = Base() + "serve/view?objectid=c1";
  // This run goes through the job list, so the test must wait for IsDone before reading the
  // results. The list hands out a reference, and job is not used again after ReleaseCurrent.
  qixvBrowserJob& job = jobs.Start(std::make_unique<qixvServeStandardFolderProvider>("alice", connection, qixUrl(location)),
                                   qixvBrowserSearchQuery(), location, {}, true);
  ASSERT_TRUE(WaitUntil([&] { return job.IsDone(); }));
  EXPECT_NE(job.GetProvider()->GetLastError().GetErrorCode(), 0);
  // A failed run leaves no partial listing. This matters most for getobject_fails, where the
  // getchildren request itself is not the one at fault.
  EXPECT_TRUE(job.GetItems().empty());
  EXPECT_TRUE(job.GetProvider()->GetGroups().empty());
  jobs.ReleaseCurrent();

  Server().SetFaults("");
  // A new provider runs on the same connection and job list, which shows that the failure spoiled
  // neither of them. The three items expected are Sub, Slide two and Slide three.
  qixvBrowserJob& again = jobs.Start(std::make_unique<qixvServeStandardFolderProvider>("alice", connection, qixUrl(location)),
                                     qixvBrowserSearchQuery(), location, {}, true);
  ASSERT_TRUE(WaitUntil([&] { return again.IsDone(); }));
  EXPECT_EQ(again.GetProvider()->GetLastError().GetErrorCode(), 0) << again.GetProvider()->GetLastError().GetMessage();
  EXPECT_EQ(Names(again.GetItems()).size(), 3u);
}

// The part after the colon names the request that the fault hits. Five cases break the listing and
// the last breaks the object lookup.
INSTANTIATE_TEST_SUITE_P(Faults, ServeFoldersBadReply,
                         testing::Values(BadReply{"stall", "stall:getchildren"}, BadReply{"badxml", "badxml:getchildren"},
                                         BadReply{"short", "short:getchildren"},
                                         BadReply{"qixerror", "qixerror:getchildren"},
                                         BadReply{"offsite", "offsite:getchildren"},
                                         BadReply{"getobject_fails", "qixerror:getobject"}),
                         [](const testing::TestParamInfo<BadReply>& info) { return std::string(info.param.name); });

// --- legacy protocol ------------------------------------------------------

namespace {

// The counterpart of ServeFolders for the legacy provider. Its connection is made from the server
// root and takes no listener.
class LegacyFolders : public ServeTest {
 protected:
  std::shared_ptr<qixServeConnection> SignedIn()
  {
    auto connection = std::make_shared<qixServeLegacyConnection>(qixUrl(Server().Url("/")), TestSettings());
    qixServeSignInResult result;
    connection->SignIn(result, "alice", "secret", -1, false);
    return connection;
  }
  std::unique_ptr<qixvServeLegacyFolderProvider> Browse(const std::shared_ptr<qixServeConnection>& connection,
                                                        const std::string& location, qixvBrowserGroups& groups)
  {
    auto provider = std::make_unique<qixvServeLegacyFolderProvider>("alice", connection, qixUrl(location));
    provider->RunBrowse(groups, location, {}, true, nullptr);
    return provider;
  }
};

}  // namespace

TEST_F(LegacyFolders, ItemInfoEntriesParentsAndTitles)
{
  Start("no-current,legacy,legacy-signin,browse");
  auto connection = SignedIn();
  const std::string top = Server().Url("/");
  qixvBrowserGroups groups;
  auto provider = Browse(connection, top, groups);
  ASSERT_EQ(provider->GetLastError().GetErrorCode(), 0) << provider->GetLastError().GetMessage();
  // A bare root URL names no item, and the provider asks for item 0 in that case.
  EXPECT_EQ(Server().Requests("ItemInfo").at(0).QueryValue("ItemID"), "0");
  EXPECT_EQ(Names(groups), (std::vector<std::string>{"Folder one", "Slide two"}));
  EXPECT_EQ(provider->GetTitle(), "127.0.0.1");
  EXPECT_EQ(provider->GetParentPath(), "");
  // Legacy locations use a second "?" where a query string would normally have "&", so they must
  // be matched exactly as written.
  EXPECT_EQ(FindEntry(groups, "Folder one")->Path, "folder:" + top + "?ViewItem?ItemID=1");
  const qixvBrowserEntry* slide = FindEntry(groups, "Slide two");
  EXPECT_EQ(slide->Path, "file:" + top + "?ViewItem?ItemID=2");
  // The thumbnail address replaces ViewItem with GetThumbnail, whereas the standard provider
  // reuses the view location.
  EXPECT_EQ(slide->Image, "thumbnail://0000000?" + top + "?GetThumbnail?ItemID=2|alice");

  qixvBrowserGroups inner;
  auto folder = Browse(connection, PathLocation(FindEntry(groups, "Folder one")->Path), inner);
  EXPECT_EQ(Server().Requests("ItemInfo").at(1).QueryValue("ItemID"), "1");
  EXPECT_EQ(folder->GetTitle(), "Folder one");
  // The parent names item 0 explicitly, although the top level was opened by its bare URL.
  EXPECT_EQ(folder->GetParentPath(), top + "?ViewItem?ItemID=0");
  EXPECT_EQ(Names(inner), std::vector<std::string>{"Slide four"});

  qixvBrowserGroups none;
  // Item 9 yields no groups and no title, but this does not count as an error.
  auto notFolder = Browse(connection, top + "?ViewItem?ItemID=9", none);
  EXPECT_EQ(notFolder->GetLastError().GetErrorCode(), 0);
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(notFolder->GetTitle(), "");

  qixvBrowserGroups big;
  auto tooBig = Browse(connection, top + "?ViewItem?ItemID=7", big);
  // Here the groups are empty as well, but the error code is set. Only the code tells this result
  // apart from the one for item 9.
  EXPECT_EQ(tooBig->GetLastError().GetErrorCode(), 9);
  EXPECT_TRUE(big.empty());
}
