// URL parsing and building, the query-text helpers and path joining.
#include "files/qixUrl.h"

#include <gtest/gtest.h>

namespace {

struct ParseCase {
  const char* text;
  const char* scheme;        // as written (lower case)
  const char* transport;     // GetScheme
  const char* custom;
  const char* host;
  int port;
  const char* path;
  const char* query;
  const char* fragment;
  const char* rebuilt;       // GetUrl(true, true)
};

const ParseCase kParseCases[] = {
    {"http://MyServer:8080/a%20b/c?x=1#Top", "http", "http", "", "myserver", 8080, "/a b/c", "x=1", "Top",
     "http://myserver:8080/a%20b/c?x=1#Top"},
    {"https://host/p", "https", "https", "", "host", 443, "/p", "", "", "https://host/p"},
    {"http://host", "http", "http", "", "host", 80, "", "", "", "http://host"},
    {"HTTPS://Host:443/x?", "https", "https", "", "host", 443, "/x", "", "", "https://host/x"},
    {"http://user:p%40ss@host:81/a?b=c", "http", "http", "", "host", 81, "/a", "b=c", "",
     "http://user:p%40ss@host:81/a?b=c"},
    {"http://[::1]:8080/v", "http", "http", "", "[::1]", 8080, "/v", "", "", "http://[::1]:8080/v"},
    // The program's own schemes: plain, and secure in either case.
    {"qix://Server/slide.qixi", "qix", "http", "qix", "server", 80, "/slide.qixi", "", "",
     "qix://server/slide.qixi"},
    {"qixs://server/a?id=7", "qixs", "https", "qix", "server", 443, "/a", "id=7", "", "qixs://server/a?id=7"},
    {"rvos://h:8443/x", "rvos", "https", "rvo", "h", 8443, "/x", "", "", "rvos://h:8443/x"},
    {"ktmd://h/x", "ktmd", "http", "ktmd", "h", 80, "/x", "", "", "ktmd://h/x"},
    {"QIXS://host/a", "qixs", "https", "qix", "host", 443, "/a", "", "", "qixs://host/a"},
    // tcp forms: without a "#" only.
    {"tcp:scanner:9000", "tcp", "tcp", "", "scanner", 9000, "", "", "", "tcp:scanner:9000"},
    {"TCP:10.0.0.5:70000", "tcp", "tcp", "", "10.0.0.5", 0, "", "", "", "tcp:10.0.0.5:0"},
    {"tcp:scanner", "tcp", "tcp", "", "", 0, "", "", "", "tcp::0"},
    {"tcp:scanner:9000#x", "", "", "", "", 0, "", "", "x", "#x"},
    // Texts that are no http(s) URL keep only their query and fragment.
    {"ftp://host/x?q=1", "", "", "", "", 0, "", "q=1", "", "?q=1"},
    {"folder/search?name=a b", "", "", "", "", 0, "", "name=a b", "", "?name=a%20b"},
    {"http://host:99999/x", "", "", "", "", 0, "", "", "", ""},
    {"http:///x", "", "", "", "", 0, "", "", "", ""},
    // A fragment is kept as written and built back encoded.
    {"http://h/p#50%", "http", "http", "", "h", 80, "/p", "", "50%", "http://h/p#50%25"},
    // A decoded "?" or "#" in the path is escaped again.
    {"http://h/a%3Fb%23c", "http", "http", "", "h", 80, "/a?b#c", "", "", "http://h/a%3Fb%23c"},
};

TEST(Url, ParsesAndBuildsTheTable)
{
  for (const ParseCase& c : kParseCases) {
    SCOPED_TRACE(c.text);
    const qixUrl url(c.text);
    EXPECT_EQ(url.GetWrittenScheme(), c.scheme);
    EXPECT_EQ(url.GetScheme(), c.transport);
    EXPECT_EQ(url.GetCustomScheme(), c.custom);
    EXPECT_EQ(url.GetHost(), c.host);
    EXPECT_EQ(url.GetPort(), c.port);
    EXPECT_EQ(url.GetPath(), c.path);
    EXPECT_EQ(url.GetQuery(), c.query);
    EXPECT_EQ(url.GetFragment(), c.fragment);
    EXPECT_EQ(url.GetUrl(true, true), c.rebuilt);
    EXPECT_EQ(url.IsHttps(), std::string(c.transport) == "https");
  }
}

TEST(Url, QueryFlagsOfGetUrl)
{
  const qixUrl url("http://h/p?a=x y&b=1#f");
  EXPECT_EQ(url.GetUrl(true, true), "http://h/p?a=x%20y&b=1#f");
  EXPECT_EQ(url.GetUrl(true, false), "http://h/p?a=x y&b=1#f");
  EXPECT_EQ(url.GetUrl(false, true), "http://h/p#f");
  EXPECT_EQ(qixUrl("tcp:s:1").GetUrl(false, false), "tcp:s:1");
}

TEST(Url, CustomSchemeBecomesItsTransportScheme)
{
  qixUrl url("qixs://server/api?x=1");
  EXPECT_TRUE(url.IsHttps());
  url.UseTransportScheme();
  EXPECT_EQ(url.GetUrl(), "https://server/api?x=1");
  EXPECT_EQ(url.GetCustomScheme(), "");

  url.SetScheme("RVO");
  EXPECT_EQ(url.GetCustomScheme(), "rvo");
  EXPECT_EQ(url.GetScheme(), "http");
  // The port stays 443, which is no longer the default.
  EXPECT_EQ(url.GetUrl(), "rvo://server:443/api?x=1");
}

TEST(Url, SettersAndPathComponents)
{
  qixUrl url("http://h/a/b/");
  url.SetQuery("?k=v");
  EXPECT_EQ(url.GetQuery(), "k=v");
  EXPECT_EQ(url.PopPathComponent(), "b");
  EXPECT_EQ(url.GetPath(), "/a");
  EXPECT_EQ(url.PopPathComponent(), "a");
  EXPECT_EQ(url.GetPath(), "");
  url.SetPath("plain");
  EXPECT_EQ(url.PopPathComponent(), "plain");
  EXPECT_EQ(url.GetPath(), "");

  const qixObjectMap<qixVariant> params = qixUrl("http://h/?A=1&b=%20x%20").GetQueryParameters();
  EXPECT_EQ(params.Get("a").GetString(), "1");
  EXPECT_EQ(params.Get("B").GetString(), "x");  // decoded once, when split, then trimmed
}

TEST(Url, EscapedSeparatorsStayInsideTheirValues)
{
  const qixUrl url("http://h/p?ItemPath=a%26b%3Dc&pw=x%2526&n%3Dm=1");
  EXPECT_EQ(url.GetRawQuery(), "ItemPath=a%26b%3Dc&pw=x%2526&n%3Dm=1");
  EXPECT_EQ(url.GetQuery(), "ItemPath=a&b=c&pw=x%26&n=m=1");
  const qixObjectMap<qixVariant> params = url.GetQueryParameters();
  EXPECT_EQ(params.size(), 3u);
  EXPECT_EQ(params.Get("ItemPath").GetString(), "a&b=c");
  EXPECT_EQ(params.Get("pw").GetString(), "x%26") << "decoded once";
  EXPECT_EQ(params.Get("n=m").GetString(), "1");

  qixUrl set("http://h/");
  set.SetQuery("?a=b c%");
  EXPECT_EQ(set.GetRawQuery(), "a=b%20c%25");
  EXPECT_EQ(set.GetQueryParameters().Get("a").GetString(), "b c%");
}

TEST(Url, RedactedFormHidesCredentials)
{
  const qixUrl url("qixs://alice:s3cret@server/serve/api?sessionid=abc&image=12&Password=pw&otp=123456#token=t");
  const qixString text = url.GetRedactedUrl();
  EXPECT_EQ(text, "qixs://***:***@server/serve/api?sessionid=***&image=12&Password=***&otp=***#token%3D***");
  for (const char* secret : {"alice", "s3cret", "abc", "=pw", "123456", "=t"})
    EXPECT_EQ(text.find(secret), qixString::npos) << secret;
  // Nothing to hide: the ordinary text.
  EXPECT_EQ(qixUrl("http://h/p?x=1").GetRedactedUrl(), "http://h/p?x=1");
}

TEST(UrlQueryText, ParseAndBuild)
{
  const qixObjectMap<qixVariant> parsed = ParseQueryString("?a=1&&b&c= x%2By+z &A=2", true);
  ASSERT_EQ(parsed.size(), 2u);
  EXPECT_EQ(parsed.Get("a").GetString(), "2");  // a later name replaces, without case
  EXPECT_EQ(parsed.Get("c").GetString(), "x+y z");
  EXPECT_EQ(ParseQueryString("c= x%2B ", false).Get("c").GetString(), "x%2B");
  EXPECT_EQ(parsed.Get("c").GetType(), qixVariant::TypeString);
  EXPECT_EQ(ParseQueryString("e=", true).Get("e").GetType(), qixVariant::TypeString);

  qixObjectMap<qixVariant> map;
  map["b"] = qixVariant("x y");
  map["a"] = qixVariant("");
  map["c"] = qixVariant();
  map["d"] = qixVariant(5);
  EXPECT_EQ(BuildQueryString(map, false, true), "b=x%20y&d=5");
  EXPECT_EQ(BuildQueryString(map, true, false), "a=&b=x y&c=&d=5");
  qixObjectMap<qixVariant> empty;
  empty["a"] = qixVariant("");
  EXPECT_EQ(BuildQueryString(empty, false, true), "");
}

TEST(UrlQueryText, JoinPaths)
{
  EXPECT_EQ(JoinUrlPath("/api/", "/getobject"), "/api/getobject");
  EXPECT_EQ(JoinUrlPath("/api", ""), "/api");
  EXPECT_EQ(JoinUrlPath(" /api\\ ", "x"), "/api/x");
  EXPECT_EQ(JoinUrlPath("", "/x"), "/x");
  EXPECT_EQ(JoinUrlPath("/a//", "//b"), "/a///b");  // one separator dropped from each side

  EXPECT_TRUE(EqualNoCaseWide(u"Slide.SVS", u"slide.svs"));
  EXPECT_FALSE(EqualNoCaseWide(u"slide", u"slides"));
  EXPECT_FALSE(EqualNoCaseWide(u"slides", u"slide"));
  EXPECT_TRUE(EqualNoCaseWide(nullptr, nullptr));
  EXPECT_FALSE(EqualNoCaseWide(u"", nullptr));
}

}  // namespace
