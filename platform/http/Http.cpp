#include "platform/http/Http.h"

#include <curl/curl.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <utility>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

namespace platform::http {

namespace detail {

// The idle handles of one connection, and the session they serve.
struct HandlePool {
  std::mutex mutex;
  std::shared_ptr<const Session> session;
  std::uint64_t generation = 0;  // bumped by SetSession
  std::deque<CURL*> idle;        // taken from the front, returned to the back

  ~HandlePool()
  {
    for (CURL* easy : idle)
      curl_easy_cleanup(easy);
  }
};

// The sockets libcurl opened, each with the handle that opened it (a
// handle's kept-alive connections are its own), so that a cancel can shut
// down the connection of a request that waits for the server.
struct OpenSockets {
  std::mutex mutex;
  std::vector<std::pair<void*, curl_socket_t>> open;
};

inline OpenSockets& Sockets()
{
  static OpenSockets* sockets = new OpenSockets;  // outlives handles closed during static destruction
  return *sockets;
}

struct CancelAccess {
  // Counts the handle among the token's requests under way; false when the
  // token is already cancelled (the request is then not sent).
  static bool Enter(const CancelToken& token, void* easy)
  {
    std::lock_guard lock(token.mutex_);
    token.transfers_.push_back(easy);
    return !token.IsCancelled();
  }
  static void Leave(const CancelToken& token, void* easy)
  {
    std::lock_guard lock(token.mutex_);
    std::erase(token.transfers_, easy);
  }
  // Shuts down the connections of the requests under way: a waiting
  // request wakes at once and fails.
  static void Wake(const CancelToken& token)
  {
    std::lock_guard lock(token.mutex_);
    OpenSockets& sockets = Sockets();
    std::lock_guard socketLock(sockets.mutex);
    for (const void* easy : token.transfers_)
      for (const auto& [owner, fd] : sockets.open)
        if (owner == easy)
          ::shutdown(fd, SHUT_RDWR);
  }
};

}  // namespace detail

void CancelToken::Cancel()
{
  cancelled_.store(true);
  detail::CancelAccess::Wake(*this);
}

namespace {

curl_socket_t OnOpenSocket(void* easy, curlsocktype, curl_sockaddr* address)
{
  const curl_socket_t fd = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
  if (fd == CURL_SOCKET_BAD)
    return fd;
  detail::OpenSockets& sockets = detail::Sockets();
  std::lock_guard lock(sockets.mutex);
  // A number handed out again means its earlier socket is gone.
  std::erase_if(sockets.open, [fd](const auto& entry) { return entry.second == fd; });
  sockets.open.emplace_back(easy, fd);
  return fd;
}

int OnCloseSocket(void*, curl_socket_t fd)
{
  detail::OpenSockets& sockets = detail::Sockets();
  // Closed under the lock, so that a cancel never shuts down a number
  // already given to another socket.
  std::lock_guard lock(sockets.mutex);
  std::erase_if(sockets.open, [fd](const auto& entry) { return entry.second == fd; });
  return ::close(fd);
}

constexpr std::uint64_t kMaxReserveBytes = 16u << 20;
constexpr long kDefaultConnectMs = 60000;
constexpr long kDefaultIdleSeconds = 30;
constexpr long kStallSeconds = 60;  // time-out 0: a transfer without a byte for this long has stalled
constexpr int kMaxRedirects = 10;

// libcurl's global state is set up once per process and never torn down:
// handles may still be alive during static destruction.
bool EnsureCurl()
{
  static std::once_flag once;
  static bool ok = false;
  std::call_once(once, [] { ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
  return ok;
}

char Lower(char c)
{
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualNoCase(std::string_view a, std::string_view b)
{
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
}

std::string_view Trim(std::string_view s)
{
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

bool IsTokenChar(char c)
{
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

bool IsToken(std::string_view s)
{
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c != '\0' && IsTokenChar(c); });
}

bool IsHostChar(char c)
{
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         c == '-' || c == '.' || c == '_' || c == ':' || c == '[' || c == ']';
}

// The request target with every byte that may not stand in a request line
// %-escaped, so that outside text can never split the line or add headers.
std::string EscapeTarget(std::string_view target)
{
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(target.size() + 1);
  if (target.empty() || target.front() != '/')
    out += '/';
  for (char ch : target) {
    const auto c = static_cast<unsigned char>(ch);
    if (c <= 0x20 || c >= 0x7F || std::strchr("\"#<>\\^`{|}", ch) != nullptr) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += ch;
    }
  }
  return out;
}

std::optional<std::string> BuildUrl(const Endpoint& endpoint, std::string_view target)
{
  std::string_view host = endpoint.host;
  if (host.empty() || !std::all_of(host.begin(), host.end(), IsHostChar))
    return std::nullopt;
  const bool bracketed = host.front() == '[';
  if (bracketed != (host.back() == ']') || (bracketed && host.size() < 3))
    return std::nullopt;
  std::string url = endpoint.secure ? "https://" : "http://";
  if (!bracketed && host.find(':') != std::string_view::npos)
    url.append("[").append(host).append("]");
  else
    url.append(host);
  const unsigned port = endpoint.port ? endpoint.port : (endpoint.secure ? 443u : 80u);
  url += ':' + std::to_string(port);
  url += EscapeTarget(target);
  return url;
}

ErrorKind KindFor(CURLcode rc)
{
  switch (rc) {
    case CURLE_OK: return ErrorKind::None;
    case CURLE_URL_MALFORMAT: return ErrorKind::InvalidRequest;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return ErrorKind::Resolve;
    case CURLE_COULDNT_CONNECT: return ErrorKind::Connect;
    case CURLE_OPERATION_TIMEDOUT: return ErrorKind::Timeout;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CLIENTCERT:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_USE_SSL_FAILED: return ErrorKind::Tls;
    case CURLE_UNSUPPORTED_PROTOCOL:  // a reply that is not HTTP, or a redirect elsewhere
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_TOO_MANY_REDIRECTS:
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_HTTP3: return ErrorKind::Transfer;
    case CURLE_ABORTED_BY_CALLBACK: return ErrorKind::Cancelled;
    default: return ErrorKind::Other;
  }
}

bool IsRedirect(int status)
{
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// State of one transfer, shared with libcurl's callbacks.
struct Transfer {
  CURL* easy = nullptr;
  Response* response = nullptr;
  const BodySink* sink = nullptr;
  const CancelToken* cancel = nullptr;
  std::uint64_t maxBody = 0;       // largest body of a reply below 300
  std::uint64_t maxErrorBody = 0;  // largest body of a reply at or above 300
  const std::function<void(std::uint64_t)>* onLength = nullptr;
  bool noBody = false;             // HEAD: the announced length has no body behind it
  bool secure = false;
  bool follow = false;           // redirects are followed: their bodies are dropped
  bool headEnded = false;        // the blank line after the last reply's headers came
  bool discardBody = false;      // the reply is a redirect that will be followed
  Error stop;                    // why a callback stopped the transfer
  std::exception_ptr exception;  // thrown by the sink or by an allocation
};

// Set while this thread runs a transfer without a client certificate: the
// handshake raises it when the server asks for one. OpenSSL calls back on
// the thread that drives the handshake, which is the one in curl_easy_perform.
thread_local bool* tlsCertificateAsked = nullptr;

int OnClientCertificateAsked(SSL*, X509**, EVP_PKEY**)
{
  if (tlsCertificateAsked)
    *tlsCertificateAsked = true;
  return 0;  // none to give
}

CURLcode OnSslContext(CURL*, void* context, void*)
{
  SSL_CTX_set_client_cert_cb(static_cast<SSL_CTX*>(context), &OnClientCertificateAsked);
  return CURLE_OK;
}

int CipherBits(CURL* easy)
{
  const curl_tlssessioninfo* info = nullptr;
  if (curl_easy_getinfo(easy, CURLINFO_TLS_SSL_PTR, &info) != CURLE_OK || !info ||
      info->backend != CURLSSLBACKEND_OPENSSL || !info->internals)
    return 0;
  return SSL_get_cipher_bits(static_cast<SSL*>(info->internals), nullptr);
}

// The largest body the reply may have: error pages are kept short.
std::uint64_t BodyLimit(const Transfer& t)
{
  return t.response->status >= 300 ? std::min(t.maxBody, t.maxErrorBody) : t.maxBody;
}

// At the end of a reply's headers: a successful reply announcing more than
// may be taken is refused before a byte of its body is read (an error page
// is read up to its limit instead, for its message). False stops the
// transfer.
bool CheckAnnouncedLength(Transfer& t)
{
  const std::optional<std::string> value = t.response->Header("Content-Length");
  if (!value)
    return true;
  std::uint64_t announced = 0;
  for (char c : *value) {
    if (c < '0' || c > '9' || announced > (UINT64_MAX - 9) / 10)
      return true;  // libcurl refuses a malformed length itself
    announced = announced * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (t.response->status < 300 && announced > t.maxBody) {
    t.stop = {ErrorKind::TooLarge, 0,
              "the reply announces " + std::to_string(announced) + " bytes, more than the limit of " +
                  std::to_string(t.maxBody) + " bytes"};
    return false;
  }
  if (t.onLength && *t.onLength)
    (*t.onLength)(std::min(announced, BodyLimit(t)));
  return true;
}

size_t OnHeader(char* data, size_t, size_t count, void* user)
{
  auto* t = static_cast<Transfer*>(user);
  try {
    const std::string_view line(data, count);
    Response& r = *t->response;
    if (line.starts_with("HTTP/")) {
      // A new reply after a redirect or "100 Continue" replaces the last.
      r.headerText.clear();
      r.body.clear();
      r.bodyBytes = 0;
      t->headEnded = false;
      t->discardBody = false;
      const size_t space = line.find(' ');
      r.status = space == std::string_view::npos ? 0 : std::atoi(std::string(line.substr(space + 1, 3)).c_str());
      if (t->secure)
        r.cipherBits = CipherBits(t->easy);
    }
    if (Trim(line).empty()) {
      t->headEnded = true;
      t->discardBody = t->follow && IsRedirect(r.status) && r.Header("Location").has_value();
      if (!t->discardBody && !t->noBody && r.status >= 200 && !CheckAnnouncedLength(*t))
        return 0;
    } else
      r.headerText.append(line);
    return count;
  } catch (...) {
    t->exception = std::current_exception();
    return 0;
  }
}

size_t OnBody(char* data, size_t, size_t count, void* user)
{
  auto* t = static_cast<Transfer*>(user);
  try {
    if (t->discardBody)
      return count;
    std::span<const std::uint8_t> piece(reinterpret_cast<const std::uint8_t*>(data), count);
    Response& r = *t->response;
    // Past the limit the transfer stops; the bytes up to it are still taken
    // (the start of an error page says what went wrong).
    const std::uint64_t limit = BodyLimit(*t);
    const bool over = r.bodyBytes + count > limit;
    if (over) {
      t->stop = {ErrorKind::TooLarge, 0, "reply body larger than " + std::to_string(limit) + " bytes"};
      piece = piece.first(static_cast<std::size_t>(limit - std::min(limit, r.bodyBytes)));
    }
    r.bodyBytes += piece.size();
    if (t->sink) {
      if ((piece.empty() || (*t->sink)(piece)) && !over)
        return count;
      if (!over)
        t->stop = {ErrorKind::Cancelled, 0, "transfer stopped by the reader"};
      return 0;
    }
    if (r.body.empty()) {
      curl_off_t announced = -1;
      curl_easy_getinfo(t->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
      if (announced > 0)
        r.body.reserve(std::min({static_cast<std::uint64_t>(announced), t->maxBody, kMaxReserveBytes}));
    }
    r.body.insert(r.body.end(), piece.begin(), piece.end());
    return over ? 0 : count;
  } catch (...) {
    t->exception = std::current_exception();
    return 0;
  }
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
  auto* t = static_cast<Transfer*>(user);
  if (t->cancel && t->cancel->IsCancelled()) {
    t->stop = {ErrorKind::Cancelled, 0, "request cancelled"};
    return 1;
  }
  return 0;
}

// The header list sent, or an error text for a header that could split the
// request. libcurl's own Content-Type for bodies and "Expect: 100-continue"
// are suppressed unless the caller sets them.
std::optional<std::string> BuildHeaders(const std::vector<Header>& headers,
                                        std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>& list)
{
  bool contentType = false;
  bool expect = false;
  auto append = [&list](const std::string& line) {
    curl_slist* grown = curl_slist_append(list.get(), line.c_str());
    if (!grown)
      throw std::bad_alloc();
    (void)list.release();
    list.reset(grown);
  };
  for (const Header& h : headers) {
    if (!IsToken(h.name))
      return "invalid header name '" + h.name + "'";
    if (h.value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
      return "line break in the value of header '" + h.name + "'";
    if (EqualNoCase(h.name, "content-length"))
      continue;
    contentType = contentType || EqualNoCase(h.name, "content-type");
    expect = expect || EqualNoCase(h.name, "expect");
    const std::string_view value = Trim(h.value);
    append(value.empty() ? h.name + ";" : h.name + ": " + std::string(value));
  }
  if (!contentType)
    append("Content-Type:");
  if (!expect)
    append("Expect:");
  return std::nullopt;
}

// deadlineMs above 0 (the request's own) shortens the bound of the request
// as a whole.
void ApplyTimeouts(CURL* easy, int timeoutMs, int deadlineMs)
{
  const long connectMs = timeoutMs > 0 ? timeoutMs : kDefaultConnectMs;
  const long idleSeconds =
      timeoutMs > 0 ? (timeoutMs + 999L) / 1000L : timeoutMs == 0 ? kStallSeconds : kDefaultIdleSeconds;
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, connectMs);
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, SessionOptions::kMinBytesPerSecond);
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, idleSeconds);
  long wholeMs = timeoutMs > 0 ? static_cast<long>(timeoutMs) : SessionOptions::kDefaultDeadlineMs;
  if (deadlineMs > 0)
    wholeMs = std::min(wholeMs, static_cast<long>(deadlineMs));
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, wholeMs);
}

void ApplyProxy(CURL* easy, const ProxySettings& proxy)
{
  if (proxy.mode == ProxyMode::Direct) {
    curl_easy_setopt(easy, CURLOPT_PROXY, "");
  } else if (proxy.mode == ProxyMode::Explicit) {
    curl_easy_setopt(easy, CURLOPT_PROXY, proxy.url.c_str());
    curl_easy_setopt(easy, CURLOPT_NOPROXY, proxy.bypass.c_str());
  }
}

// The endpoint's own TLS options apply only while the request stays at the
// endpoint: elsewhere no client certificate is offered and the peer is
// verified strictly.
void ApplyTls(CURL* easy, const TlsOptions& tls, bool atEndpoint)
{
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  if (tls.allowInvalidCertificates && atEndpoint) {
    // The chain (issuer, dates, usage) goes unchecked; the host name is
    // still checked against the certificate.
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 0L);
  }
  if (!tls.caFile.empty())
    curl_easy_setopt(easy, CURLOPT_CAINFO, tls.caFile.c_str());
  const auto& cert = tls.clientCertificate;
  if (!cert || !atEndpoint) {
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &OnSslContext);
    return;
  }
  curl_easy_setopt(easy, CURLOPT_SSLCERT, cert->certificateFile.c_str());
  if (cert->format == CertificateFormat::Pkcs12) {
    curl_easy_setopt(easy, CURLOPT_SSLCERTTYPE, "P12");
  } else {
    curl_easy_setopt(easy, CURLOPT_SSLCERTTYPE, "PEM");
    curl_easy_setopt(easy, CURLOPT_SSLKEY, cert->keyFile.c_str());
    curl_easy_setopt(easy, CURLOPT_SSLKEYTYPE, "PEM");
  }
  if (!cert->keyPassword.empty())
    curl_easy_setopt(easy, CURLOPT_KEYPASSWD, cert->keyPassword.c_str());
}

// Chooses the verb; the body stays borrowed from the request.
void ApplyMethod(CURL* easy, const std::string& method, std::span<const std::uint8_t> body)
{
  static const char kEmpty[] = "";
  if (method == "HEAD") {
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    return;
  }
  if (method == "GET" && body.empty()) {
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    return;
  }
  if (method == "POST" || !body.empty()) {
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.empty() ? kEmpty : reinterpret_cast<const char*>(body.data()));
  }
  if (method != "POST")
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
}

// First and last byte of a "bytes first-last/total" Content-Range value.
std::optional<std::pair<std::uint64_t, std::uint64_t>> ParseContentRange(const std::optional<std::string>& value)
{
  if (!value || value->size() < 7 || !EqualNoCase(std::string_view(*value).substr(0, 6), "bytes "))
    return std::nullopt;
  size_t i = 6;
  while (i < value->size() && (*value)[i] == ' ')
    ++i;
  auto number = [&](std::uint64_t& out) {
    const size_t begin = i;
    out = 0;
    for (; i < value->size() && (*value)[i] >= '0' && (*value)[i] <= '9'; ++i) {
      if (out > (UINT64_MAX - 9) / 10)
        return false;
      out = out * 10 + static_cast<std::uint64_t>((*value)[i] - '0');
    }
    return i > begin;
  };
  std::uint64_t first = 0;
  std::uint64_t last = 0;
  if (!number(first) || i >= value->size() || (*value)[i++] != '-' || !number(last) || last < first)
    return std::nullopt;
  return std::make_pair(first, last);
}

using SlistPtr = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

// Lends an idle handle of the pool, or a new one, for one request; a handle
// made before the session changed is closed instead of kept.
struct Lease {
  detail::HandlePool& pool;
  CURL* easy = nullptr;
  std::uint64_t generation = 0;
  std::shared_ptr<const Session> session;

  explicit Lease(detail::HandlePool& p) : pool(p)
  {
    {
      std::lock_guard lock(pool.mutex);
      session = pool.session;
      generation = pool.generation;
      if (!pool.idle.empty()) {
        easy = pool.idle.front();
        pool.idle.pop_front();
      }
    }
    if (easy)
      curl_easy_reset(easy);  // keeps the handle's open connections for reuse
    else
      easy = curl_easy_init();
  }
  ~Lease()
  {
    if (!easy)
      return;
    std::unique_lock lock(pool.mutex);
    if (generation == pool.generation) {
      pool.idle.push_back(easy);
      return;
    }
    lock.unlock();
    curl_easy_cleanup(easy);
  }
  Lease(const Lease&) = delete;
  Lease& operator=(const Lease&) = delete;
};

// One request of a redirect chain.
struct Hop {
  std::string url;
  std::string method;
  std::span<const std::uint8_t> body;
  std::vector<Header> headers;
  bool secure = false;
  bool atEndpoint = true;  // still at the connection's own scheme, host and port
  int deadlineMs = 0;      // Request::deadlineMs
};

void Configure(CURL* easy, const Hop& hop, const SessionOptions& options, const TlsOptions& tls,
               curl_slist* headers, Transfer& t, char* errorText)
{
  curl_easy_setopt(easy, CURLOPT_URL, hop.url.c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorText);
  // Redirects are followed here, hop by hop, so that each one is checked.
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  if (!options.userAgent.empty())
    curl_easy_setopt(easy, CURLOPT_USERAGENT, options.userAgent.c_str());
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  ApplyMethod(easy, hop.method, hop.body);
  ApplyTimeouts(easy, options.timeoutMs, hop.deadlineMs);
  ApplyProxy(easy, options.proxy);
  ApplyTls(easy, tls, hop.atEndpoint);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &OnHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &OnBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &OnProgress);
  curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &t);
  curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &OnOpenSocket);
  curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, static_cast<void*>(easy));
  curl_easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, &OnCloseSocket);
  curl_easy_setopt(easy, CURLOPT_CLOSESOCKETDATA, static_cast<void*>(easy));
}

Error Outcome(CURLcode rc, const Transfer& t, bool certificateAsked, const char* errorText)
{
  if (rc == CURLE_OK) {
    // libcurl takes a reply whose connection closed inside the headers as
    // complete; it is not.
    if (t.response->status > 0 && !t.headEnded)
      return {ErrorKind::Transfer, 0, "the server closed the connection inside the reply headers"};
    return {};
  }
  // A cancel shuts the connection down: whatever libcurl makes of that,
  // the request was cancelled.
  if (t.cancel && t.cancel->IsCancelled())
    return {ErrorKind::Cancelled, rc, "request cancelled"};
  const ErrorKind kind = KindFor(rc);
  if (certificateAsked && (kind == ErrorKind::Tls || kind == ErrorKind::Transfer))
    return {ErrorKind::ClientCertificateNeeded, rc, "the server asks for a client certificate"};
  if (t.stop.kind != ErrorKind::None)
    return {t.stop.kind, rc, t.stop.message};
  return {kind, rc, errorText[0] ? errorText : curl_easy_strerror(rc)};
}

std::string WithoutBrackets(std::string_view host)
{
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  return std::string(host);
}

// Sends one hop and fills the response. Returns the absolute address to go
// on to when the reply is a redirect that the request follows.
std::optional<std::string> RunHop(CURL* easy, const Hop& hop, const Request& request, std::uint64_t bodyLimit,
                                  const SessionOptions& options, const TlsOptions& tls, Response& response,
                                  const BodySink* sink, const CancelToken* cancel)
{
  SlistPtr headers(nullptr, &curl_slist_free_all);
  if (std::optional<std::string> bad = BuildHeaders(hop.headers, headers)) {
    response.error = {ErrorKind::InvalidRequest, 0, *bad};
    return std::nullopt;
  }
  char errorText[CURL_ERROR_SIZE] = {};
  Transfer t;
  t.easy = easy;
  t.response = &response;
  t.sink = sink;
  t.cancel = cancel;
  t.maxBody = bodyLimit;
  t.maxErrorBody = request.maxErrorBodyBytes;
  t.onLength = &request.onLength;
  t.noBody = hop.method == "HEAD";
  t.secure = hop.secure;
  t.follow = request.followRedirects;
  Configure(easy, hop, options, tls, headers.get(), t, errorText);

  if (cancel && !detail::CancelAccess::Enter(*cancel, easy)) {
    detail::CancelAccess::Leave(*cancel, easy);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, nullptr);
    response.error = {ErrorKind::Cancelled, 0, "request cancelled"};
    return std::nullopt;
  }
  bool certificateAsked = false;
  tlsCertificateAsked = &certificateAsked;
  const CURLcode rc = curl_easy_perform(easy);
  tlsCertificateAsked = nullptr;
  if (cancel)
    detail::CancelAccess::Leave(*cancel, easy);
  long status = 0;
  if (curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status > 0)
    response.status = static_cast<int>(status);
  // The handle must not point at this frame's buffers once it is idle.
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, nullptr);
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, nullptr);
  if (t.exception)
    std::rethrow_exception(t.exception);
  response.error = Outcome(rc, t, certificateAsked, errorText);
  if (!response.Ok() || !t.discardBody)
    return std::nullopt;
  const char* next = nullptr;
  if (curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &next) != CURLE_OK || !next)
    return std::nullopt;
  return std::string(next);
}

// Turns the hop into the next one of a redirect to the address, or says
// why the redirect is refused.
std::optional<Error> FollowRedirect(Hop& hop, const std::string& next, int status, const Endpoint& endpoint)
{
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), &curl_url_cleanup);
  if (!url)
    throw std::bad_alloc();
  auto part = [&](CURLUPart which, unsigned flags) {
    char* text = nullptr;
    std::string out;
    if (curl_url_get(url.get(), which, &text, flags) == CURLUE_OK && text)
      out = text;
    curl_free(text);
    return out;
  };
  if (curl_url_set(url.get(), CURLUPART_URL, next.c_str(), 0) != CURLUE_OK)
    return Error{ErrorKind::RedirectRefused, 0, "the redirect's address cannot be read"};
  const std::string scheme = part(CURLUPART_SCHEME, 0);
  const std::string host = part(CURLUPART_HOST, 0);
  const std::string port = part(CURLUPART_PORT, CURLU_DEFAULT_PORT);
  if (scheme != "http" && scheme != "https")
    return Error{ErrorKind::RedirectRefused, 0, "refused a redirect to a scheme other than http and https"};
  if (hop.secure && scheme == "http")
    return Error{ErrorKind::RedirectRefused, 0, "refused a redirect from https to http"};

  const unsigned endpointPort = endpoint.port ? endpoint.port : (endpoint.secure ? 443u : 80u);
  const bool atEndpoint = (scheme == "https") == endpoint.secure &&
                          EqualNoCase(WithoutBrackets(host), WithoutBrackets(endpoint.host)) &&
                          port == std::to_string(endpointPort);
  if (!atEndpoint) {
    // Once the request has left the endpoint it never carries its
    // credentials again.
    hop.atEndpoint = false;
    std::erase_if(hop.headers, [](const Header& h) {
      return EqualNoCase(h.name, "authorization") || EqualNoCase(h.name, "cookie");
    });
  }
  const bool toGet = (status == 303 && hop.method != "HEAD") || ((status == 301 || status == 302) && hop.method == "POST");
  if (toGet) {
    hop.method = "GET";
    hop.body = {};
    std::erase_if(hop.headers, [](const Header& h) { return EqualNoCase(h.name, "content-type"); });
  }
  hop.url = next;
  hop.secure = scheme == "https";
  return std::nullopt;
}

}  // namespace

std::optional<std::string> Response::Header(std::string_view name, std::size_t index) const
{
  std::string_view rest = headerText;
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos || !EqualNoCase(Trim(line.substr(0, colon)), name))
      continue;
    if (index-- == 0)
      return std::string(Trim(line.substr(colon + 1)));
  }
  return std::nullopt;
}

Session::Session(SessionOptions options) : options_(std::move(options))
{
  EnsureCurl();
}

Connection::Connection(std::shared_ptr<const Session> session, Endpoint endpoint, TlsOptions tls)
    : endpoint_(std::move(endpoint)), tls_(std::move(tls)), pool_(std::make_unique<detail::HandlePool>())
{
  EnsureCurl();
  pool_->session = session ? std::move(session) : std::make_shared<const Session>(SessionOptions{});
}

Connection::~Connection() = default;

void Connection::SetSession(std::shared_ptr<const Session> session)
{
  std::deque<CURL*> closing;
  {
    std::lock_guard lock(pool_->mutex);
    pool_->session = session ? std::move(session) : std::make_shared<const Session>(SessionOptions{});
    ++pool_->generation;
    closing.swap(pool_->idle);
  }
  for (CURL* easy : closing)
    curl_easy_cleanup(easy);
}

Response Connection::Send(const Request& request, const CancelToken* cancel)
{
  Response response;
  Perform(request, response, nullptr, cancel, request.maxBodyBytes);
  return response;
}

Response Connection::Send(const Request& request, const BodySink& sink, const CancelToken* cancel)
{
  Response response;
  Perform(request, response, &sink, cancel, request.maxBodyBytes);
  return response;
}

void Connection::Perform(const Request& request, Response& response, const BodySink* sink,
                         const CancelToken* cancel, std::uint64_t bodyLimit)
{
  const std::optional<std::string> url = BuildUrl(endpoint_, request.target);
  if (!IsToken(request.method) || !url) {
    response.error = {ErrorKind::InvalidRequest, 0,
                      url ? "invalid method '" + request.method + "'" : "invalid host name '" + endpoint_.host + "'"};
    return;
  }
  Lease lease(*pool_);
  if (!lease.easy) {
    response.error = {ErrorKind::Other, 0, "the HTTP client could not start"};
    return;
  }
  Hop hop{*url, request.method, request.body, request.headers, endpoint_.secure, true, request.deadlineMs};
  for (int redirects = 0;; ++redirects) {
    const std::optional<std::string> next =
        RunHop(lease.easy, hop, request, bodyLimit, lease.session->Options(), tls_, response, sink, cancel);
    if (!next)
      return;
    if (redirects == kMaxRedirects) {
      response.error = {ErrorKind::RedirectRefused, 0, "more than " + std::to_string(kMaxRedirects) + " redirects"};
      return;
    }
    if (std::optional<Error> refused = FollowRedirect(hop, *next, response.status, endpoint_)) {
      response.error = *refused;
      return;
    }
    // The next hop starts from a clean handle; its open connections stay.
    curl_easy_reset(lease.easy);
    response = Response();
  }
}

Response Connection::ReadRange(const Request& request, std::uint64_t offset, std::span<std::uint8_t> dest,
                               const CancelToken* cancel)
{
  Response response;
  if (dest.empty() || offset > UINT64_MAX - dest.size()) {
    response.error = {ErrorKind::InvalidRequest, 0, "empty or overflowing byte range"};
    return response;
  }
  Request ranged = request;
  std::erase_if(ranged.headers, [](const Header& h) { return EqualNoCase(h.name, "range"); });
  ranged.headers.push_back(
      {"Range", "bytes=" + std::to_string(offset) + "-" + std::to_string(offset + dest.size() - 1)});

  bool checked = false;
  bool intoDest = false;
  bool enough = false;
  std::size_t stored = 0;
  Error mismatch;
  const BodySink sink = [&](std::span<const std::uint8_t> piece) {
    if (!checked) {
      checked = true;
      if (response.status == 206) {
        const auto range = ParseContentRange(response.Header("Content-Range"));
        if (!range || range->first != offset || range->second > offset + dest.size() - 1) {
          mismatch = {ErrorKind::RangeMismatch, 0,
                      "expected bytes " + std::to_string(offset) + "-" + std::to_string(offset + dest.size() - 1) +
                          ", got Content-Range '" + response.Header("Content-Range").value_or("") + "'"};
          return false;
        }
        intoDest = true;
      } else if (response.status == 200) {
        // The whole resource, not the bytes at the offset: taking its start
        // as the range would hand the caller the wrong bytes.
        mismatch = {ErrorKind::RangeMismatch, 0, "the server ignored the byte range and sent the whole resource"};
        return false;
      }
    }
    if (!intoDest) {
      if (response.body.size() + piece.size() > request.maxBodyBytes) {
        mismatch = {ErrorKind::TooLarge, 0,
                    "reply body larger than " + std::to_string(request.maxBodyBytes) + " bytes"};
        return false;
      }
      response.body.insert(response.body.end(), piece.begin(), piece.end());
      return true;
    }
    const std::size_t take = std::min(piece.size(), dest.size() - stored);
    std::memcpy(dest.data() + stored, piece.data(), take);
    stored += take;
    // More than was asked for: keep the range, drop the rest of the reply.
    enough = take < piece.size();
    return !enough;
  };
  // The range itself may be longer than an error page: a reply may carry it
  // and a little more, which is dropped.
  const std::uint64_t rangeLimit = request.maxBodyBytes + dest.size();
  ranged.maxErrorBodyBytes = std::min(request.maxErrorBodyBytes, request.maxBodyBytes);
  Perform(ranged, response, &sink, cancel, rangeLimit);
  if (mismatch.kind == ErrorKind::None && response.status == 200 && response.error.kind == ErrorKind::TooLarge)
    mismatch = {ErrorKind::RangeMismatch, 0, "the server ignored the byte range and announced the whole resource"};
  if (mismatch.kind == ErrorKind::None && response.Ok() && !intoDest &&
      (response.status == 200 || response.status == 206))
    mismatch = {ErrorKind::RangeMismatch, 0, "the reply holds no bytes of the range asked for"};
  if (mismatch.kind != ErrorKind::None)
    response.error = mismatch;
  else if (enough && response.error.kind == ErrorKind::Cancelled && !(cancel && cancel->IsCancelled()))
    response.error = {};
  response.bodyBytes = intoDest ? stored : response.body.size();
  return response;
}

}  // namespace platform::http
