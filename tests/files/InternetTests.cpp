// Requests, replies and connections of the library's HTTP client, against
// the loopback test server on 127.0.0.1.
#include "files/qixInternetConnectionWin32.h"
#include "files/qixRemoteException.h"
#include "foundation/qixException.h"
#include "tests/common/TestData.h"
#include "tests/files/TestCertificates.h"
#include "tests/platform/LoopbackServer.h"

#include <gtest/gtest.h>

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>

namespace {

using qixtest::Exchange;
using qixtest::LoopbackServer;
using qixtest::Reply;

template <class F>
qixException Caught(F&& f)
{
  try {
    f();
  } catch (const qixException& e) {
    return e;
  }
  return qixException(0, "nothing thrown", false);
}

qixString BodyText(const qixInternetRequest& request)
{
  return qixString(reinterpret_cast<const char*>(request.GetBody().GetData()), request.GetBody().GetSize());
}

TEST(InternetRequest, QueryBodyAndHeaders)
{
  qixInternetRequest request;
  EXPECT_EQ(request.GetQueryString(), "");
  request.SetParameter("a", qixVariant("x y"));
  request.SetParameter("b", qixVariant(""));
  request.SetParameter("n", qixVariant(1.5));
  EXPECT_EQ(request.GetQueryString(), "?a=x%20y&b=&n=1.500000");
  EXPECT_EQ(request.GetParameter("A", "none"), "x y");
  EXPECT_EQ(request.GetParameter("c", "none"), "none");
  EXPECT_EQ(request.GetVerb(), "GET");

  request.AppendBody("size", qixVariant(1), qixInternetRequest::BodyForm);
  request.AppendBody("mode", qixVariant("fast"), qixInternetRequest::BodyForm);
  EXPECT_EQ(BodyText(request), "size=1&mode=fast");
  EXPECT_EQ(request.GetHeaders().Get("content-type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(request.GetVerb(), "POST");
  EXPECT_NE(request.GetHeaderText().find("content-length: 16\r\n"), qixString::npos);

  qixInternetRequest head(qixInternetRequest::MethodHead);
  head.AppendBody("a", qixVariant(1), qixInternetRequest::BodyForm);
  EXPECT_EQ(head.GetVerb(), "HEAD");

  qixXmlDocument doc("query");
  qixInternetRequest xml;
  xml.SetXmlBody(doc.first_node("query"), "text/xml");
  EXPECT_EQ(xml.GetVerb(), "POST");
  EXPECT_EQ(xml.GetBody().GetName(), "XML Body");
  const qixException changed = Caught([&] { xml.AppendBody("field", qixVariant(1), qixInternetRequest::BodyForm); });
  EXPECT_EQ(changed.GetErrorCode(), 8);
  EXPECT_EQ(changed.GetMessage(), "qixInternetRequest::AppendBody(field) body type changed");
  const qixException invalid = Caught([&] { head.AppendBody("f", qixVariant(1), qixInternetRequest::BodyXml); });
  EXPECT_EQ(invalid.GetMessage(), "qixInternetRequest::AppendBody(f) body type invalid");

  qixInternetRequest headers;
  headers.SetHeader("Content-Type", "a");
  headers.SetHeader("content-type", "b");
  ASSERT_EQ(headers.GetHeaders().size(), 3u);  // with connection and accept-language
  EXPECT_EQ(headers.GetHeaders().find("CONTENT-TYPE")->first, "content-type");
  EXPECT_EQ(headers.GetHeaderText(), "accept-language: en, *;q=0.5\r\nconnection: keep-alive\r\ncontent-type: b\r\n");

  qixInternetRequest parsed("/api", "?id=7&name=a%20b+c");
  EXPECT_EQ(parsed.GetParameter("name"), "a b c");
  EXPECT_EQ(parsed.GetPath(), "/api");
}

TEST(InternetRequest, ResetDropsTheBody)
{
  qixInternetRequest request("/legacy", "cmd=1", qixInternetRequest::MethodAutomatic);
  request.SetFollowRedirects(false);
  request.SetHeader("X-Extra", "1");
  request.AppendBody("secret", qixVariant("hunter2"), qixInternetRequest::BodyForm);
  request.Reset();
  EXPECT_EQ(request.GetBody().GetSize(), 0u);
  EXPECT_EQ(request.GetBodyKind(), qixInternetRequest::BodyNone);
  EXPECT_EQ(request.GetHeaderText().find("content-length"), qixString::npos);
  EXPECT_EQ(request.GetHeaders().size(), 2u);
  EXPECT_TRUE(request.GetParameters().empty());
  EXPECT_EQ(request.GetPath(), "/legacy");
  EXPECT_FALSE(request.GetFollowRedirects());
  request.AppendBody("next", qixVariant(2), qixInternetRequest::BodyForm);
  EXPECT_EQ(BodyText(request), "next=2");
}

TEST(InternetResponse, HeadersAndCookies)
{
  qixBuffer body;
  qixInternetResponse response(&body);
  response.SetHeaders(
      "HTTP/1.1 200 OK\r\nSet-cookie: other=1\r\nset-cookie: lang=\r\nSet-Cookie: lang=fr; Path=/\r\n"
      "Location:/next\r\nX-Two: a\r\nx-two:  b \r\n");
  bool notFound = true;
  EXPECT_EQ(response.FindHeader("X-TWO", 1, notFound), "b");
  EXPECT_FALSE(notFound);
  EXPECT_EQ(response.FindHeader("x-two", 2, notFound), "");
  EXPECT_TRUE(notFound);
  EXPECT_EQ(response.GetHeader("location"), "/next");
  EXPECT_EQ(qixInternetConnectionBase::GetCookie(response, "LANG"), "fr");
  EXPECT_EQ(qixInternetConnectionBase::GetCookie(response, "other"), "1");
  EXPECT_EQ(qixInternetConnectionBase::GetCookie(response, "missing"), "");
}

TEST(InternetRequest, AcceptLanguageHeader)
{
  struct Case {
    const char* fallback;
    const char* current;
    const char* header;
  };
  const Case cases[] = {
      {"english", "english", "en, *;q=0.5"},
      {"english", "japanese", "ja, en;q=0.9, *;q=0.5"},
      {"english", "klingon", "en, en;q=0.9, *;q=0.5"},
      {"german", "French", "fr, de;q=0.9, *;q=0.5"},
      {"klingon", "vulcan", "en, en;q=0.9, *;q=0.5"},
      {"english", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.current);
    SetAcceptLanguages(c.fallback, c.current);
    EXPECT_EQ(GetAcceptLanguageHeader(), c.header);
    EXPECT_EQ(qixInternetRequest().GetHeaders().Get("accept-language"), c.header);
  }
  SetAcceptLanguages("english", "english");
}

TEST(InternetRequest, HtmlBodyText)
{
  EXPECT_EQ(ExtractHtmlBody("<html><body class=x><h1>Not found</h1><p>Gone</p></body></html>"), "Not foundGone");
  EXPECT_EQ(ExtractHtmlBody("  <b>plain</b> text \r\n"), "plain text");
  EXPECT_EQ(ExtractHtmlBody("</BODY> a <BODY>"), "a");
  EXPECT_EQ(ExtractHtmlBody("1 < 2"), "1 < 2");
}

qixUrl LocalUrl(const LoopbackServer& server, const char* rest, const char* scheme = "http")
{
  return qixUrl(FormatString("%s://127.0.0.1:%u%s", scheme, server.Port(), rest));
}

struct Seen {
  std::mutex mutex;
  std::vector<qixtest::SeenRequest> all;
  void Add(const qixtest::SeenRequest& r)
  {
    std::lock_guard lock(mutex);
    all.push_back(r);
  }
  qixtest::SeenRequest Last()
  {
    std::lock_guard lock(mutex);
    return all.empty() ? qixtest::SeenRequest{} : all.back();
  }
};

TEST(InternetConnection, SendsToTheBasePathAndKeepsTheConnection)
{
  Seen seen;
  LoopbackServer server([&](Exchange& ex) {
    seen.Add(ex.request);
    return ex.Write(Reply(200, "answer"));
  });
  qixInternetConnectionWin32 connection(LocalUrl(server, "/api%20v2/?ignored=1"), {false, "", 20000});
  qixInternetRequest request("/get object", "id=7&q=a b");
  EXPECT_EQ(connection.SendToString(request), "answer");
  const qixtest::SeenRequest first = seen.Last();
  EXPECT_EQ(first.target, "/api%20v2/get%20object?id=7&q=a%20b");
  EXPECT_EQ(first.Header("connection"), "keep-alive");
  EXPECT_EQ(first.Header("accept-language"), "en, *;q=0.5");
  EXPECT_EQ(first.Header("user-agent"), "qixfiles_tests/2.0.0 (Linux)");

  qixBuffer body;
  connection.SendToBuffer(qixInternetRequest(), body);
  EXPECT_EQ(body.GetSize(), 6u);
  EXPECT_EQ(body.GetName(), "HTTP Response Buffer");
  EXPECT_EQ(seen.Last().target, "/api%20v2/");
  EXPECT_EQ(connection.GetCipherStrength(), 0);
  EXPECT_EQ(server.Connections(), 1);

  connection.SetUserAgent("Viewer/9.1 (Linux)");
  connection.SendToBuffer(qixInternetRequest(), body);
  EXPECT_EQ(seen.Last().Header("user-agent"), "Viewer/9.1 (Linux)");
}

TEST(InternetConnection, StatusLimitsAndErrorPages)
{
  const std::string big(300000, 'z');
  LoopbackServer server([&](Exchange& ex) {
    const std::string& target = ex.request.target;
    if (target == "/missing")
      return ex.Write(Reply(404, "<html><body class=x><h1>Not found</h1><p>Gone</p></body></html>"));
    if (target == "/moved")
      return ex.Write(Reply(302, "<p>moved</p>", "Location: /elsewhere\r\n"));
    if (target == "/chunked")
      return ex.Write("HTTP/1.1 200 X\r\nTransfer-Encoding: chunked\r\n\r\n" +
                      FormatString("%zx\r\n", big.size()) + big + "\r\n0\r\n\r\n");
    return ex.Write(Reply(200, "elsewhere"));
  });
  qixInternetConnectionWin32 connection(LocalUrl(server, ""), {false, "", 20000});

  const qixException notFound = Caught([&] { connection.SendToString(qixInternetRequest("/missing", "")); });
  EXPECT_EQ(notFound.GetErrorCode(), 14337);
  EXPECT_EQ(notFound.GetMessage(), "Not foundGone");

  qixInternetRequest moved("/moved", "");
  moved.SetFollowRedirects(false);
  EXPECT_EQ(Caught([&] { connection.SendToString(moved); }).GetErrorCode(), 14337);
  connection.SetRedirectIsError(false);
  qixBuffer body;
  qixInternetResponse response(&body);
  connection.Send(moved, response);
  EXPECT_EQ(response.GetStatus(), 302);
  EXPECT_EQ(response.GetHeader("Location"), "/elsewhere");
  moved.SetFollowRedirects(true);
  EXPECT_EQ(connection.SendToString(moved), "elsewhere");

  // A reply without Content-Length ends at its exact length.
  qixBuffer chunked;
  connection.SendToBuffer(qixInternetRequest("/chunked", ""), chunked);
  EXPECT_EQ(chunked.GetSize(), big.size());
  EXPECT_EQ(chunked.GetData()[big.size() - 1], 'z');

  qixInternetRequest injected;
  injected.SetHeader("X-Evil", "a\r\nInjected: 1");
  EXPECT_EQ(Caught([&] { connection.SendToString(injected); }).GetErrorCode(), 8);
}

TEST(InternetConnection, RequestXmlReadsRepliesAndRemoteErrors)
{
  LoopbackServer server([](Exchange& ex) {
    const std::string& target = ex.request.target;
    if (target == "/serve/api/good")
      return ex.Write(Reply(200, "<?xml version=\"1.0\"?><reply><id>7</id></reply>"));
    if (target == "/serve/api/error")
      return ex.Write(Reply(200, "<qixerror><code>42</code><text>No such image</text><info>id 9</info></qixerror>"));
    return ex.Write(Reply(200, "<html><body>proxy login page"));
  });
  qixInternetConnectionWin32 connection(LocalUrl(server, "/serve/api"), {false, "", 20000});

  const qixXmlDocument reply = connection.RequestXml(qixInternetRequest("good", ""));
  EXPECT_EQ(GetXmlValue(&reply, {"reply", "id"}).GetString(), "7");

  try {
    connection.RequestXml(qixInternetRequest("error", ""));
    FAIL() << "no remote error";
  } catch (const qixRemoteException& e) {
    EXPECT_EQ(e.GetErrorCode(), 42);
    EXPECT_EQ(e.GetRemoteCode(), 42);
    EXPECT_EQ(e.GetRemoteText(), "No such image");
    EXPECT_EQ(e.GetRemoteInfo(), "id 9");
  }

  const qixException broken = Caught([&] { connection.RequestXml(qixInternetRequest("broken", "")); });
  EXPECT_EQ(broken.GetErrorCode(), 14342);
  EXPECT_NE(broken.GetMessage().find("/serve/api/broken"), qixString::npos) << broken.GetMessage();
}

std::uint16_t ClosedPort()
{
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

TEST(InternetConnection, TransportErrorsNameTheServerWithoutSecrets)
{
  const qixUrl url(FormatString("http://bob:hunter2@127.0.0.1:%u/api?sessionid=S3CR3T&image=4", ClosedPort()));
  qixInternetConnectionWin32 connection(url, {false, "", 5000});
  const qixException e = Caught([&] { connection.SendToString(qixInternetRequest()); });
  EXPECT_EQ(e.GetErrorCode(), 14341);
  const qixString message = e.GetMessage();
  EXPECT_NE(message.find("127.0.0.1"), qixString::npos) << message;
  EXPECT_NE(message.find("image=4"), qixString::npos) << message;
  for (const char* secret : {"bob", "hunter2", "S3CR3T"})
    EXPECT_EQ(message.find(secret), qixString::npos) << message;
}

class InternetClientCertificates : public ::testing::Test {
 protected:
  void SetUp() override
  {
    m_dir = qixtest::TempDir("client-cert-search");
    m_certs = m_dir / "certs";
    std::filesystem::create_directories(m_certs);
    m_server = qixtest::MakeTestIdentity("qix loopback", "IP:127.0.0.1", m_dir, "server");
    m_first = qixtest::MakeTestIdentity("qix user first", "DNS:first.invalid", m_certs, "a-first");
    m_second = qixtest::MakeTestIdentity("qix user second", "DNS:second.invalid", m_certs, "b-second");
    m_other = qixtest::MakeTestIdentity("someone else", "DNS:other.invalid", m_certs, "c-other");
    m_context = qixtest::MakeServerContext(m_server, &m_first);
    X509_STORE_add_cert(SSL_CTX_get_cert_store(m_context.get()), m_second.cert.get());
    X509_STORE_add_cert(SSL_CTX_get_cert_store(m_context.get()), m_other.cert.get());
  }

  std::filesystem::path m_dir;
  std::filesystem::path m_certs;
  qixtest::TestIdentity m_server, m_first, m_second, m_other;
  std::shared_ptr<SSL_CTX> m_context;
};

TEST_F(InternetClientCertificates, RefusedCertificateGivesWayToTheNextAndTheChosenOneIsKept)
{
  std::mutex mutex;
  std::vector<std::string> subjects;
  LoopbackServer server(
      [&](Exchange& ex) {
        const std::string subject = ex.PeerSubject();
        {
          std::lock_guard lock(mutex);
          subjects.push_back(subject);
        }
        if (subject.find("first") != std::string::npos)
          return ex.Write(Reply(403, "not this one"));
        return ex.Write(Reply(200, "welcome"));
      },
      m_context.get());

  const qixInternetConnectionSettings settings(true, "QIX USER", 20000, m_certs.string());
  qixInternetConnectionWin32 connection(LocalUrl(server, "/", "https"), settings);
  EXPECT_EQ(connection.SendToString(qixInternetRequest()), "welcome");
  EXPECT_EQ(connection.GetClientCertificateSubject(), "CN=qix user second");
  EXPECT_EQ(connection.SendToString(qixInternetRequest()), "welcome");
  EXPECT_EQ(connection.GetCipherStrength(), 128);

  std::lock_guard lock(mutex);
  ASSERT_EQ(subjects.size(), 3u);
  EXPECT_NE(subjects[0].find("qix user first"), std::string::npos);
  EXPECT_NE(subjects[1].find("qix user second"), std::string::npos);
  EXPECT_NE(subjects[2].find("qix user second"), std::string::npos);
}

TEST_F(InternetClientCertificates, NoneIsOfferedWithoutAFilter)
{
  LoopbackServer server([](Exchange& ex) { return ex.Write(Reply(200, "welcome")); }, m_context.get());
  qixInternetConnectionWin32 connection(LocalUrl(server, "/", "https"),
                                        qixInternetConnectionSettings(true, "", 20000, m_certs.string()));
  const qixException e = Caught([&] { connection.SendToString(qixInternetRequest()); });
  EXPECT_EQ(e.GetErrorCode(), 14341);
  EXPECT_EQ(connection.GetClientCertificateSubject(), "");
  EXPECT_EQ(server.Requests(), 0);
}

}  // namespace
