// The HTTP client against a loopback server started by each test; nothing
// here talks to any address other than 127.0.0.1.
#include "platform/http/Http.h"
#include "tests/platform/LoopbackServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <thread>

namespace {

using namespace platform::http;
using qixtest::Exchange;
using qixtest::LoopbackServer;
using qixtest::Reply;
using qixtest::SeenRequest;

// Direct mode sends requests straight to the endpoint, so a test that counts connections or reads
// targets sees the client's own traffic. The timeout is passed on as given: tests here use 300 for
// a stall, 5000 for a refused port and 0 for no receive limit.
std::shared_ptr<const Session> LocalSession(int timeoutMs = -1, std::string agent = "qixtest/1.0 (Linux)")
{
  SessionOptions options;
  options.userAgent = std::move(agent);
  options.proxy.mode = ProxyMode::Direct;
  options.timeoutMs = timeoutMs;
  return std::make_shared<const Session>(options);
}

Endpoint Local(const LoopbackServer& server)
{
  return {"127.0.0.1", server.Port(), false};
}

// Copies by length, so a zero byte in a body does not cut the text short.
std::string Text(const std::vector<std::uint8_t>& bytes)
{
  return {bytes.begin(), bytes.end()};
}

// A view, not a copy: the text must outlive the request that carries it. Callers pass string
// literals or strings held in a case table. The terminating zero of a literal is left out, so
// "payload" gives 7 bytes.
std::span<const std::uint8_t> Bytes(std::string_view text)
{
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Sets the target alone. Method, headers, limits and redirect handling keep the defaults of
// Request until a test changes them.
Request Get(std::string target)
{
  Request r;
  r.target = std::move(target);
  return r;
}

// Keeps copies of what the server was sent, across its threads.
struct Seen {
  // Guards the list below: server handlers append to it while the test thread reads.
  std::mutex mutex;
  std::vector<SeenRequest> all;
  // Handlers call this before they write their reply, so once Send has returned a reply, the
  // request behind it is already in the list.
  void Add(const SeenRequest& r)
  {
    std::lock_guard lock(mutex);
    all.push_back(r);
  }
  // Returns a copy made under the lock, so the result stays valid when a later request makes the
  // vector grow. With nothing recorded it is a default SeenRequest.
  SeenRequest Last()
  {
    std::lock_guard lock(mutex);
    return all.empty() ? SeenRequest{} : all.back();
  }
};

TEST(Http, GetSendsHeadersAndReadsTheReply)
{
  Seen seen;
  LoopbackServer server([&](Exchange& ex) {
    seen.Add(ex.request);
    // The two X-Multi lines differ in letter case, and the second has spaces around its value.
    // Lookup must ignore the case, count both lines under one name and trim "  two " to "two".
    return ex.Write(Reply(200, "hello", "X-Multi: one\r\nx-multi:  two \r\nSet-cookie: lang=fr; Path=/\r\n"));
  });
  Connection connection(LocalSession(), Local(server));
  // The target lacks its leading slash and holds a space and a line break. The client has to add
  // the slash and turn the space into %20 and the break into %0D%0A, while "?", "&", "=" and ":"
  // stay as they are.
  Request request = Get("api/get object?x=1&y=\r\nInjected: 1");
  request.headers = {{"connection", "keep-alive"}, {"accept-language", ""}, {"X-Trace", "abc"}};

  const Response reply = connection.Send(request);
  ASSERT_TRUE(reply.Ok()) << reply.error.message;
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(Text(reply.body), "hello");
  EXPECT_EQ(reply.bodyBytes, 5u);
  // Zero stands for a reply that came without encryption.
  EXPECT_EQ(reply.cipherBits, 0);
  // The header text runs from the status line to the line end of the last header. The blank line
  // that closes the head is not part of it.
  EXPECT_TRUE(reply.headerText.starts_with("HTTP/1.1 200 X\r\n")) << reply.headerText;
  EXPECT_TRUE(reply.headerText.ends_with("Path=/\r\n")) << reply.headerText;
  EXPECT_EQ(reply.Header("x-multi"), "one");
  EXPECT_EQ(reply.Header("X-MULTI", 1), "two");
  // The index counts from zero, so with two X-Multi lines index 2 is past the end and gives no
  // value.
  EXPECT_FALSE(reply.Header("x-multi", 2));
  EXPECT_EQ(reply.Header("Set-Cookie"), "lang=fr; Path=/");
  EXPECT_EQ(reply.Header("Content-Length"), "5");

  const SeenRequest sent = seen.Last();
  EXPECT_EQ(sent.method, "GET");
  // Outside text in the target is escaped, never a second header line.
  EXPECT_EQ(sent.target, "/api/get%20object?x=1&y=%0D%0AInjected:%201");
  EXPECT_FALSE(sent.Has("injected"));
  EXPECT_EQ(sent.Header("x-trace"), "abc");
  EXPECT_EQ(sent.Header("connection"), "keep-alive");
  EXPECT_TRUE(sent.Has("accept-language"));
  EXPECT_EQ(sent.Header("accept-language"), "");
  EXPECT_EQ(sent.Header("user-agent"), "qixtest/1.0 (Linux)");
  EXPECT_EQ(sent.Header("host"), "127.0.0.1:" + std::to_string(server.Port()));
  EXPECT_FALSE(sent.Has("content-type"));
  EXPECT_FALSE(sent.Has("content-length"));
}

// The cases share one connection, so a body framed with the wrong length would also disturb the
// request that follows it.
TEST(Http, SendsBodiesWithTheirLength)
{
  struct Case {
    const char* method;
    std::string body;
    const char* contentType;  // nullptr: none given
  };
  const std::string big(2u << 20, 'z');  // large enough for libcurl to want "Expect: 100-continue"
  const Case cases[] = {
      {"POST", "size=1&mode=fast", "application/x-www-form-urlencoded"},
      {"POST", big, "application/octet-stream"},
      {"POST", "", nullptr},
      {"PUT", "<a/>", "text/xml"},
      {"DELETE", "", nullptr},
  };
  Seen seen;
  LoopbackServer server([&](Exchange& ex) {
    seen.Add(ex.request);
    return ex.Write(Reply(200, "ok"));
  });
  Connection connection(LocalSession(), Local(server));
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " of " + std::to_string(c.body.size()) + " bytes");
    Request request = Get("/upload");
    request.method = c.method;
    // The view points into the case table, which outlives the call to Send.
    request.body = Bytes(c.body);
    if (c.contentType)
      request.headers.push_back({"content-type", c.contentType});
    // For the first case the body has 16 bytes, so the server must see "16" and not this "3".
    // Sending both, or the caller's value, would make the server cut the body at the wrong place.
    request.headers.push_back({"content-length", "3"});  // wrong on purpose: the real size is sent

    const Response reply = connection.Send(request);
    ASSERT_TRUE(reply.Ok()) << reply.error.message;
    const SeenRequest sent = seen.Last();
    EXPECT_EQ(sent.method, c.method);
    EXPECT_EQ(sent.body, c.body);
    // A POST must state its length even when there is no body, as "0". For a DELETE without a body
    // either form is accepted, so nothing is checked.
    if (!c.body.empty() || std::string_view(c.method) == "POST") {
      EXPECT_EQ(sent.Header("content-length"), std::to_string(c.body.size()));
    }
    // libcurl adds a form content type to a POST by itself. When the caller gave none, that
    // default has to be suppressed.
    EXPECT_EQ(sent.Header("content-type"), c.contentType ? c.contentType : "");
    // With "Expect: 100-continue" the client would hold back the body and wait for an interim
    // reply, which this handler does not write.
    EXPECT_FALSE(sent.Has("expect"));
  }
}

TEST(Http, HeadReadsHeadersOnly)
{
  Seen seen;
  LoopbackServer server([&](Exchange& ex) {
    seen.Add(ex.request);
    // The head announces 123456 bytes and none follow, as HTTP prescribes for HEAD. A client that
    // waited for them would hang, and one that skipped them later would swallow the next reply.
    if (ex.request.method == "HEAD")
      return ex.Write("HTTP/1.1 200 X\r\nContent-Length: 123456\r\nAccept-Ranges: bytes\r\n\r\n");
    return ex.Write(Reply(200, "after"));
  });
  Connection connection(LocalSession(), Local(server));
  Request head = Get("/slide.svs");
  head.method = "HEAD";
  // A body set on a HEAD is dropped without an error: the server must see neither the bytes nor a
  // length.
  head.body = Bytes("ignored");

  const Response reply = connection.Send(head);
  ASSERT_TRUE(reply.Ok()) << reply.error.message;
  EXPECT_EQ(reply.status, 200);
  EXPECT_TRUE(reply.body.empty());
  EXPECT_EQ(reply.Header("content-length"), "123456");
  EXPECT_EQ(reply.Header("accept-ranges"), "bytes");
  EXPECT_EQ(seen.Last().body, "");
  EXPECT_FALSE(seen.Last().Has("content-length"));

  // The connection is still in step: the next reply is read whole.
  const Response next = connection.Send(Get("/next"));
  ASSERT_TRUE(next.Ok()) << next.error.message;
  EXPECT_EQ(Text(next.body), "after");
}

TEST(Http, StatusCodesAreRepliesNotErrors)
{
  LoopbackServer server([](Exchange& ex) {
    // The path names the wanted status: "/404" loses its slash and becomes 404.
    const int status = std::stoi(ex.request.target.substr(1));
    // A 204 has no body by definition, so it is written raw and without a length. The client must
    // take the blank line as the end of the reply.
    return ex.Write(status == 204 ? "HTTP/1.1 204 X\r\n\r\n" : Reply(status, "page " + std::to_string(status)));
  });
  Connection connection(LocalSession(), Local(server));
  for (int status : {200, 201, 204, 400, 403, 404, 500, 503}) {
    SCOPED_TRACE(status);
    const Response reply = connection.Send(Get("/" + std::to_string(status)));
    // Ok tells whether the exchange was completed, not whether the server was content: a 404 or
    // 503 with its page read whole passes here.
    ASSERT_TRUE(reply.Ok()) << reply.error.message;
    EXPECT_EQ(reply.status, status);
    EXPECT_EQ(Text(reply.body), status == 204 ? "" : "page " + std::to_string(status));
  }
}

TEST(Http, RedirectsAreFollowedOnlyWhenAsked)
{
  LoopbackServer server([](Exchange& ex) {
    if (ex.request.target == "/old")
      return ex.Write(Reply(302, "moved", "Location: /new\r\n"));
    return ex.Write(Reply(200, "arrived"));
  });
  Connection connection(LocalSession(), Local(server));
  Request request = Get("/old");
  // With following switched off the 302 is the result itself, with its Location header and its own
  // body.
  request.followRedirects = false;
  Response reply = connection.Send(request);
  ASSERT_TRUE(reply.Ok()) << reply.error.message;
  EXPECT_EQ(reply.status, 302);
  EXPECT_EQ(reply.Header("location"), "/new");
  EXPECT_EQ(Text(reply.body), "moved");

  request.followRedirects = true;
  reply = connection.Send(request);
  ASSERT_TRUE(reply.Ok()) << reply.error.message;
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(Text(reply.body), "arrived");
  // Just the 7 bytes of "arrived" count. If the 5 bytes of "moved" were added, this would be 12.
  EXPECT_EQ(reply.bodyBytes, 7u);
  // Headers of the intermediate reply must be discarded when the next one starts, or its Location
  // would show up as part of the final reply.
  EXPECT_FALSE(reply.Header("location"));
  EXPECT_EQ(reply.headerText.find("302"), std::string::npos) << reply.headerText;

  // A sink sees the final reply's body only.
  std::string streamed;
  reply = connection.Send(request, [&](std::span<const std::uint8_t> bytes) {
    streamed.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return true;
  });
  ASSERT_TRUE(reply.Ok()) << reply.error.message;
  EXPECT_EQ(streamed, "arrived");
}

TEST(Http, RedirectsElsewhereCarryNoCredentials)
{
  Seen elsewhereSeen;
  // The second server has the same address but another port, which is enough to make it a
  // different destination for credentials.
  LoopbackServer elsewhere([&](Exchange& ex) {
    elsewhereSeen.Add(ex.request);
    return ex.Write(Reply(200, "elsewhere"));
  });
  // Declared before the server whose handler reads it by reference, so it is destroyed after that
  // server.
  const std::string away = "http://127.0.0.1:" + std::to_string(elsewhere.Port()) + "/there";
  Seen seen;
  LoopbackServer server([&](Exchange& ex) {
    seen.Add(ex.request);
    const std::string& target = ex.request.target;
    if (target == "/here")
      return ex.Write(Reply(302, "", "Location: /same\r\n"));
    if (target == "/see-other")
      return ex.Write(Reply(303, "", "Location: /same\r\n"));
    if (target == "/away")
      return ex.Write(Reply(307, "", "Location: " + away + "\r\n"));
    if (target == "/loop")
      return ex.Write(Reply(302, "", "Location: /loop\r\n"));
    return ex.Write(Reply(200, "same"));
  });
  Connection connection(LocalSession(), Local(server));
  // Two headers that carry credentials and one that does not. Dropping every header on the way to
  // another port would fail the check on X-Other.
  const std::vector<Header> secrets = {{"Authorization", "Basic c2VjcmV0"}, {"Cookie", "s=1"}, {"X-Other", "kept"}};

  Request request = Get("/here");
  request.headers = secrets;
  ASSERT_TRUE(connection.Send(request).Ok());
  // The redirect stays on the same host and port, so the credentials go along.
  EXPECT_EQ(seen.Last().target, "/same");
  EXPECT_EQ(seen.Last().Header("authorization"), "Basic c2VjcmV0");
  EXPECT_EQ(seen.Last().Header("cookie"), "s=1");

  // A 307 keeps the method and body, but not the credentials, on its way to
  // another port.
  request = Get("/away");
  request.method = "POST";
  request.body = Bytes("payload");
  request.headers = secrets;
  Response reply = connection.Send(request);
  ASSERT_TRUE(reply.Ok()) << reply.error.message;
  EXPECT_EQ(Text(reply.body), "elsewhere");
  const SeenRequest there = elsewhereSeen.Last();
  EXPECT_EQ(there.method, "POST");
  EXPECT_EQ(there.body, "payload");
  EXPECT_FALSE(there.Has("authorization"));
  EXPECT_FALSE(there.Has("cookie"));
  EXPECT_EQ(there.Header("x-other"), "kept");

  // A 303 goes on as a GET without the body.
  request.target = "/see-other";
  ASSERT_TRUE(connection.Send(request).Ok());
  EXPECT_EQ(seen.Last().method, "GET");
  EXPECT_EQ(seen.Last().body, "");

  // The target redirects to itself, so following has to stop at some bound, and reaching it is
  // reported as an error of its own kind.
  reply = connection.Send(Get("/loop"));
  EXPECT_EQ(reply.error.kind, ErrorKind::RedirectRefused) << reply.error.message;
}

TEST(Http, RequestsReuseKeptAliveConnectionsFromManyThreads)
{
  // The reply body repeats the target, which lets a caller recognise a reply meant for another
  // request.
  LoopbackServer server([](Exchange& ex) { return ex.Write(Reply(200, ex.request.target)); });
  Connection connection(LocalSession(), Local(server));
  for (int i = 0; i < 3; ++i) {
    const Response reply = connection.Send(Get("/seq"));
    ASSERT_TRUE(reply.Ok()) << reply.error.message;
  }
  // Three requests in a row need one connection: each takes over the one its predecessor left
  // open.
  EXPECT_EQ(server.Connections(), 1);

  constexpr int kThreads = 4;
  constexpr int kEach = 10;
  // Counted by the worker threads at the same time, hence atomic. The count is compared after the
  // joins.
  std::atomic<int> good{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        const std::string target = "/t" + std::to_string(t) + "/" + std::to_string(i);
        const Response reply = connection.Send(Get(target));
        // Comparing the body with the thread's own target catches replies that were swapped
        // between threads, which a check of the status would miss.
        if (reply.Ok() && reply.status == 200 && Text(reply.body) == target)
          ++good;
      }
    });
  }
  for (std::thread& t : threads)
    t.join();
  EXPECT_EQ(good.load(), kThreads * kEach);
  // Each thread has one request under way at a time, so 4 threads need at most 4 new connections
  // beside the one already open: 5 for 40 requests.
  EXPECT_LE(server.Connections(), 1 + kThreads);
}

// A resource of 10,000 bytes; the target chooses how the server treats a
// Range header: "/ranged" honours it, "/ignores" sends the whole resource,
// "/shifted" starts one byte late, "/toomuch" sends twice the bytes asked.
std::string Resource()
{
  std::string data(10000, '\0');
  // Neighbouring bytes differ and the pattern repeats after 251 bytes, so a range read from a
  // slightly wrong offset does not match. Byte 1000 is 7000 % 251 = 223, byte 1001 is 230.
  for (size_t i = 0; i < data.size(); ++i)
    data[i] = static_cast<char>((i * 7) % 251);
  return data;
}

bool ServeRange(Exchange& ex, const std::string& data)
{
  const std::string target = ex.request.target;
  unsigned long long first = 0;
  unsigned long long last = 0;
  const std::string range = ex.request.Header("range");
  // Without a Range header the text is empty and sscanf does not return 2, so a plain GET gets the
  // whole resource too.
  if (target == "/ignores" || std::sscanf(range.c_str(), "bytes=%llu-%llu", &first, &last) != 2)
    return ex.Write(Reply(200, data, "Accept-Ranges: bytes\r\n"));
  // Must come before the clamping below: with a start past the end, last would fall below first
  // and the length would wrap round.
  if (first >= data.size())
    return ex.Write(Reply(416, "", "Content-Range: bytes */10000\r\n"));
  // A range may reach past the end: 9000-13095 becomes 9000-9999, which is 1000 bytes.
  last = std::min<unsigned long long>(last, data.size() - 1);
  // For 1000-1099 the end moves by the 100 bytes asked, to 1199. The header and the body agree
  // with each other, but not with the request.
  if (target == "/toomuch")
    last = std::min<unsigned long long>(data.size() - 1, last + (last - first + 1));
  // Just the announced start moves. For 1000-1099 the header says 1001-1099, while the body still
  // holds the 100 bytes from 1000 on.
  const unsigned long long shown = target == "/shifted" ? first + 1 : first;
  const std::string contentRange =
      "Content-Range: bytes " + std::to_string(shown) + "-" + std::to_string(last) + "/10000\r\n";
  return ex.Write(Reply(206, data.substr(first, last - first + 1), contentRange));
}

TEST(Http, ByteRangesLandInTheCallersBuffer)
{
  const std::string data = Resource();
  Seen seen;
  LoopbackServer server([&](Exchange& ex) {
    seen.Add(ex.request);
    return ServeRange(ex, data);
  });
  Connection connection(LocalSession(), Local(server));
  struct Case {
    const char* target;
    std::uint64_t offset;
    size_t count;
    ErrorKind error;
    // Status of the reply, or -1 when no status line was received.
    int status;
    size_t stored;
  };
  // A 416 is an ordinary reply with nothing stored, while a 200 counts as a mismatch even from
  // offset 0, where the first bytes would be the right ones. An empty buffer is refused as a
  // request, since a byte range cannot express zero bytes.
  const Case cases[] = {
      {"/ranged", 1000, 4096, ErrorKind::None, 206, 4096},
      {"/ranged", 9000, 4096, ErrorKind::None, 206, 1000},  // the end of the resource
      {"/ranged", 20000, 10, ErrorKind::None, 416, 0},
      {"/ignores", 0, 100, ErrorKind::RangeMismatch, 200, 0},
      {"/ignores", 1000, 100, ErrorKind::RangeMismatch, 200, 0},
      {"/shifted", 1000, 100, ErrorKind::RangeMismatch, 206, 0},
      {"/toomuch", 1000, 100, ErrorKind::RangeMismatch, 206, 0},
      {"/ranged", 0, 0, ErrorKind::InvalidRequest, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.target) + " from " + std::to_string(c.offset) + ", " + std::to_string(c.count));
    // The buffer is exactly as large as the range asked for. The filler keeps bytes that were not
    // written from passing as zeros.
    std::vector<std::uint8_t> dest(c.count, 0xEE);
    const Response reply = connection.ReadRange(Get(c.target), c.offset, dest);
    EXPECT_EQ(reply.error.kind, c.error) << reply.error.message;
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.bodyBytes, c.stored);
    if (c.error == ErrorKind::None && c.stored > 0) {
      EXPECT_EQ(std::string(dest.begin(), dest.begin() + static_cast<long>(c.stored)),
                data.substr(c.offset, c.stored));
      // The last position is inclusive: 4096 bytes from 1000 are "bytes=1000-5095". It is not cut
      // to the resource, whose size the client does not know: the second case asks for 9000-13095.
      EXPECT_EQ(seen.Last().Header("range"),
                "bytes=" + std::to_string(c.offset) + "-" + std::to_string(c.offset + c.count - 1));
    }
    if (c.error != ErrorKind::None) {
      EXPECT_FALSE(reply.error.message.empty());
    }
  }
}

TEST(Http, ChunkedRepliesReadWholeOrPieceByPiece)
{
  const std::string piece(100000, 'c');
  LoopbackServer server([&](Exchange& ex) {
    char size[32];
    // Chunk sizes are hexadecimal: 100000 is written as 186a0.
    std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
    bool ok = ex.Write("HTTP/1.1 200 X\r\nTransfer-Encoding: chunked\r\n\r\n");
    // Stops at the first failed write, which happens when the client has given up on the reply, as
    // it does in the cancelled and throwing cases below.
    for (int i = 0; i < 3 && ok; ++i)
      ok = ex.Write(size) && ex.Write(piece) && ex.Write("\r\n");
    return ok && ex.Write("5\r\nhello\r\n0\r\n\r\n");
  });
  Connection connection(LocalSession(), Local(server));
  const std::string expected = piece + piece + piece + "hello";

  const Response whole = connection.Send(Get("/chunked"));
  ASSERT_TRUE(whole.Ok()) << whole.error.message;
  EXPECT_EQ(Text(whole.body), expected);

  std::string pieces;
  int calls = 0;
  const Response streamed = connection.Send(Get("/chunked"), [&](std::span<const std::uint8_t> bytes) {
    pieces.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    ++calls;
    return true;
  });
  ASSERT_TRUE(streamed.Ok()) << streamed.error.message;
  EXPECT_EQ(pieces, expected);
  // More than one call shows that the sink is fed as data arrives, not once at the end with the
  // 300005 bytes collected.
  EXPECT_GT(calls, 1);
  // With a sink the body goes there instead of into the reply, but bodyBytes still counts it.
  EXPECT_TRUE(streamed.body.empty());
  EXPECT_EQ(streamed.bodyBytes, expected.size());

  // A sink that returns false ends the transfer with the same error kind as a cancel token.
  const Response stopped = connection.Send(Get("/chunked"), [](std::span<const std::uint8_t>) { return false; });
  EXPECT_EQ(stopped.error.kind, ErrorKind::Cancelled);

  // An exception from the sink must reach the caller of Send with its type kept, although the
  // transfer runs through libcurl, a C library. The plain request after it shows that an abandoned
  // transfer does not spoil the connection.
  EXPECT_THROW(connection.Send(Get("/chunked"),
                               [](std::span<const std::uint8_t>) -> bool { throw std::runtime_error("reader"); }),
               std::runtime_error);
  EXPECT_TRUE(connection.Send(Get("/chunked")).Ok());
}

TEST(Http, ServerThatBreaksOffGivesATransferError)
{
  struct Case {
    const char* name;
    const char* raw;  // written before the server closes the connection
    int status;
  };
  // The status is kept once its line has been read, even if the rest breaks off, and stays -1
  // without one. The short body has 3 of 100 bytes, and the cut chunk has 5 of the 10 that "a"
  // announces.
  const Case cases[] = {
      {"nothing", "", -1},
      {"half a head", "HTTP/1.1 200 X\r\nContent-Le", 200},
      {"short body", "HTTP/1.1 200 X\r\nContent-Length: 100\r\n\r\nabc", 200},
      {"cut chunk", "HTTP/1.1 200 X\r\nTransfer-Encoding: chunked\r\n\r\na\r\nhello", 200},
      {"not http", "hello there\r\n\r\n", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer server([&](Exchange& ex) {
      ex.Write(c.raw);
      return false;
    });
    Connection connection(LocalSession(), Local(server));
    const Response reply = connection.Send(Get("/x"));
    EXPECT_EQ(reply.error.kind, ErrorKind::Transfer) << reply.error.message;
    EXPECT_FALSE(reply.error.message.empty());
    EXPECT_EQ(reply.status, c.status);
  }
}

TEST(Http, StalledServerTimesOut)
{
  LoopbackServer server([](Exchange& ex) {
    ex.server.Hold();
    return false;
  });
  // The handler writes nothing before it holds, so the 300 ms limit is what ends the request.
  Connection connection(LocalSession(300), Local(server));
  const Response reply = connection.Send(Get("/slow"));
  EXPECT_EQ(reply.error.kind, ErrorKind::Timeout) << reply.error.message;
  EXPECT_EQ(reply.status, -1);
}

TEST(Http, CancelStopsAWaitingRequest)
{
  LoopbackServer server([](Exchange& ex) {
    ex.server.Hold();
    return false;
  });
  Connection connection(LocalSession(0), Local(server));  // 0: receiving never times out
  CancelToken token;
  std::thread canceller([&] {
    // Waiting for the server to hold the request makes the cancel arrive while Send is waiting for
    // the reply, not before the request is out.
    server.WaitUntilHolding();
    token.Cancel();
  });
  const Response reply = connection.Send(Get("/wait"), &token);
  // Joined before the checks, since the thread uses the server and the token of this scope.
  canceller.join();
  EXPECT_EQ(reply.error.kind, ErrorKind::Cancelled) << reply.error.message;

  std::uint8_t byte = 0;
  // The token stays cancelled, so a later request that is given it ends the same way, here through
  // ReadRange.
  const Response again = connection.ReadRange(Get("/wait"), 0, {&byte, 1}, &token);
  EXPECT_EQ(again.error.kind, ErrorKind::Cancelled);
}

// A cancel shuts down the connection the request waits on, which the
// request had taken over kept alive from an earlier one: the next request
// of the connection makes a new one.
TEST(Http, ACancelledRequestLeavesItsConnectionUsable)
{
  LoopbackServer server([](Exchange& ex) {
    if (ex.request.target == "/wait") {
      ex.server.Hold();
      return false;
    }
    return ex.Write(Reply(200, "ok"));
  });
  Connection connection(LocalSession(0), Local(server));
  // Leaves an open connection behind for the waiting request to take over.
  ASSERT_TRUE(connection.Send(Get("/ok")).Ok());
  CancelToken token;
  std::thread canceller([&] {
    server.WaitUntilHolding();
    token.Cancel();
  });
  const Response reply = connection.Send(Get("/wait"), &token);
  canceller.join();
  EXPECT_EQ(reply.error.kind, ErrorKind::Cancelled) << reply.error.message;
  EXPECT_EQ(server.Connections(), 1) << "the waiting request went on the kept connection";
  const Response after = connection.Send(Get("/ok"));
  ASSERT_TRUE(after.Ok()) << after.error.message;
  EXPECT_EQ(std::string(after.body.begin(), after.body.end()), "ok");
}

TEST(Http, RefusedConnectionIsAConnectError)
{
  // A port that was free a moment ago on the loopback address.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  // The port in the address is zero, so the system picks a free one and getsockname reads it back.
  // The socket does not listen and is closed before the request, so the connection is refused.
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  ::close(fd);

  Connection connection(LocalSession(5000), {"127.0.0.1", ntohs(addr.sin_port), false});
  const Response reply = connection.Send(Get("/"));
  EXPECT_EQ(reply.error.kind, ErrorKind::Connect) << reply.error.message;
  EXPECT_EQ(reply.status, -1);
}

TEST(Http, MalformedRequestsNeverReachTheServer)
{
  LoopbackServer server([](Exchange& ex) { return ex.Write(Reply(200, "")); });
  struct Case {
    const char* name;
    std::string host;
    std::string method;
    Header header;
  };
  const std::string local = "127.0.0.1";
  // Each case breaks one rule and is valid otherwise, so the error can be traced to it. A line
  // break in a header value is refused, unlike one in the target, which is escaped.
  const Case cases[] = {
      {"host with a path", "127.0.0.1/evil", "GET", {"a", "b"}},
      {"host with a user", "user@127.0.0.1", "GET", {"a", "b"}},
      {"empty host", "", "GET", {"a", "b"}},
      {"open bracket", "[::1", "GET", {"a", "b"}},
      {"method with a space", local, "GE T", {"a", "b"}},
      {"empty method", local, "", {"a", "b"}},
      {"header name with a space", local, "GET", {"X Bad", "b"}},
      {"header name with a colon", local, "GET", {"X:Y", "b"}},
      {"header value with a line break", local, "GET", {"X-Ok", "a\r\nInjected: 1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The port is that of a running server, so a request that slipped through to it would show in
    // the connection count at the end.
    Connection connection(LocalSession(), {c.host, server.Port(), false});
    Request request = Get("/");
    request.method = c.method;
    request.headers = {c.header};
    const Response reply = connection.Send(request);
    EXPECT_EQ(reply.error.kind, ErrorKind::InvalidRequest) << reply.error.message;
  }
  EXPECT_EQ(server.Connections(), 0);
}

TEST(Http, BodyLargerThanTheLimitIsRefused)
{
  LoopbackServer server([](Exchange& ex) {
    const std::string body(1000, 'b');
    if (ex.request.target == "/chunked")
      return ex.Write("HTTP/1.1 200 X\r\nTransfer-Encoding: chunked\r\n\r\n3e8\r\n" + body + "\r\n0\r\n\r\n");
    return ex.Write(Reply(200, body));
  });
  Connection connection(LocalSession(), Local(server));
  // One reply announces its 1000 bytes and the other, with a chunk of 3e8 (1000) bytes, does not,
  // so there the limit has to be kept by counting what arrives.
  for (const char* target : {"/sized", "/chunked"}) {
    SCOPED_TRACE(target);
    Request request = Get(target);
    // The limit is inclusive: 1000 bytes are refused at 999 and accepted at 1000.
    request.maxBodyBytes = 999;
    const Response refused = connection.Send(request);
    EXPECT_EQ(refused.error.kind, ErrorKind::TooLarge);
    request.maxBodyBytes = 1000;
    const Response fits = connection.Send(request);
    ASSERT_TRUE(fits.Ok()) << fits.error.message;
    EXPECT_EQ(fits.body.size(), 1000u);
  }
}

// A reply announcing more than the limit is refused before its body is
// read, also through a sink; an error page is cut off at its own limit with
// its start kept, and the sink learns an announced length before the body.
TEST(Http, AnnouncedLengthsAndErrorPagesAreBoundedBeforeTheBodyIsRead)
{
  LoopbackServer server([](Exchange& ex) {
    if (ex.request.target == "/error")
      return ex.Write("HTTP/1.1 500 X\r\nContent-Length: 5000\r\n\r\n" + std::string(5000, 'e'));
    // Announces 5 GiB, sends a little of it.
    return ex.Write("HTTP/1.1 200 X\r\nContent-Length: 5368709120\r\n\r\n" + std::string(1000, 'b'));
  });
  Connection connection(LocalSession(), Local(server));
  std::uint64_t taken = 0;
  const BodySink sink = [&](std::span<const std::uint8_t> piece) {
    taken += piece.size();
    return true;
  };
  Request request = Get("/huge");
  // More than the 1000 bytes the server really sends, so the refusal can come from the announced
  // length alone.
  request.maxBodyBytes = 4000;
  for (const bool withSink : {false, true}) {
    SCOPED_TRACE(withSink);
    const Response refused = withSink ? connection.Send(request, sink) : connection.Send(request);
    EXPECT_EQ(refused.error.kind, ErrorKind::TooLarge) << refused.error.message;
    EXPECT_EQ(refused.bodyBytes, 0u);
  }
  EXPECT_EQ(taken, 0u);

  // A new request, so the limit of 4000 set above no longer applies.
  request = Get("/error");
  request.maxErrorBodyBytes = 1000;
  std::uint64_t announced = 0;
  request.onLength = [&](std::uint64_t length) { announced = length; };
  const Response cut = connection.Send(request);
  EXPECT_EQ(cut.status, 500);
  EXPECT_EQ(cut.error.kind, ErrorKind::TooLarge);
  EXPECT_LE(cut.body.size(), 1000u);
  EXPECT_GT(cut.body.size(), 0u);
  // The page announces 5000 bytes and its limit is 1000, so the callback is told the smaller of
  // the two.
  EXPECT_EQ(announced, 1000u);  // the announced length, as far as it may be taken
}

TEST(Http, NewSessionChangesTheUserAgent)
{
  Seen seen;
  LoopbackServer server([&](Exchange& ex) {
    seen.Add(ex.request);
    return ex.Write(Reply(200, ""));
  });
  Connection connection(LocalSession(-1, "First/1.0"), Local(server));
  ASSERT_TRUE(connection.Send(Get("/")).Ok());
  EXPECT_EQ(seen.Last().Header("user-agent"), "First/1.0");
  // The connection is kept and just its session is replaced. The next request must already carry
  // the new agent.
  connection.SetSession(LocalSession(-1, "Second/2.0"));
  ASSERT_TRUE(connection.Send(Get("/")).Ok());
  EXPECT_EQ(seen.Last().Header("user-agent"), "Second/2.0");
  connection.SetSession(LocalSession(-1, ""));
  ASSERT_TRUE(connection.Send(Get("/")).Ok());
  EXPECT_FALSE(seen.Last().Has("user-agent"));
}

TEST(Http, ExplicitProxyCarriesTheRequest)
{
  Seen seen;
  LoopbackServer proxy([&](Exchange& ex) {
    seen.Add(ex.request);
    return ex.Write(Reply(200, "proxied"));
  });
  SessionOptions options;
  options.proxy = {ProxyMode::Explicit, "http://127.0.0.1:" + std::to_string(proxy.Port()), ""};
  // The target endpoint is never connected to: the proxy answers for it.
  Connection connection(std::make_shared<const Session>(options), {"127.0.0.1", 1, false});
  const Response reply = connection.Send(Get("/via/proxy"));
  ASSERT_TRUE(reply.Ok()) << reply.error.message;
  EXPECT_EQ(Text(reply.body), "proxied");
  // A proxy for plain HTTP gets the full URL in the request line instead of the path, as it has to
  // know where the request is meant to go.
  EXPECT_EQ(seen.Last().target, "http://127.0.0.1:1/via/proxy");
}

}  // namespace
