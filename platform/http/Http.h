#pragma once
// HTTP client over libcurl: sessions (user agent, time-outs, proxy),
// connections to one host and port (plain or TLS), requests sent
// synchronously with the reply body read whole, in chunks or as a byte range.
//
// Failures are reported in Response::error, never thrown (only
// std::bad_alloc and what a body sink throws escape). The library above
// turns them into its own exceptions, with its own codes and texts. After
// any failure a connection stays usable.
//
// TLS peers are always verified against the system's trust store (or the
// CA file given) unless TlsOptions::allowInvalidCertificates is set.
//
// Only http and https are spoken, also when following redirects. Requests
// use HTTP/1.1; replies are never decompressed and no cookies are kept.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::http {

namespace detail {
struct HandlePool;
}

// How a session reaches servers.
enum class ProxyMode {
  System,    // the http_proxy, https_proxy and no_proxy environment variables
             // (no proxy auto-discovery on the network)
  Direct,    // never through a proxy, whatever the environment says
  Explicit,  // through ProxySettings::url, except for ProxySettings::bypass
};

struct ProxySettings {
  ProxyMode mode = ProxyMode::System;
  std::string url;     // "host:port" or "http://host:port"; Explicit only
  std::string bypass;  // comma-separated host names; Explicit only
};

struct SessionOptions {
  std::string userAgent;  // empty: no User-Agent header is sent
  ProxySettings proxy;
  // Milliseconds. Above 0: bounds name look-up plus connecting (with the TLS
  // handshake), and any stretch of sending or receiving without a byte
  // moving (rounded up to whole seconds). 0: connecting is bounded by 60 s
  // and receiving never times out. Below 0: 60 s to connect, 30 s without a
  // byte moving.
  int timeoutMs = -1;
};

// Settings shared by the connections made with it. Immutable, so one session
// may serve any number of connections and threads.
class Session final {
 public:
  explicit Session(SessionOptions options);
  const SessionOptions& Options() const { return options_; }

 private:
  SessionOptions options_;
};

// A client certificate with its private key, both PEM files.
struct ClientCertificate {
  std::string certificateFile;
  std::string keyFile;
  std::string keyPassword;  // empty when the key is not enciphered; never logged
};

struct TlsOptions {
  // Accept any certificate the server shows (unknown issuer, wrong host
  // name, expired). Off unless a caller sets it explicitly.
  bool allowInvalidCertificates = false;
  std::string caFile;  // PEM trust anchors replacing the system's; empty: system store
  std::optional<ClientCertificate> clientCertificate;
};

struct Endpoint {
  std::string host;       // name, IPv4 or IPv6 address (with or without brackets)
  std::uint16_t port = 0; // 0: 443 when secure, else 80
  bool secure = false;    // https
};

struct Header {
  std::string name;
  std::string value;
};

struct Request {
  std::string method = "GET";
  // Path and query sent to the server. A missing leading "/" is added; bytes
  // that may not stand in a request line (controls, space, non-ASCII, '"',
  // '#', '<', '>', '\', '^', '`', '{', '|', '}') are sent %-escaped, and
  // '%' is passed on as it stands.
  std::string target = "/";
  // Sent in this order. An empty value is sent as an empty header. A
  // "Content-Length" given here is ignored: the body's size is sent.
  std::vector<Header> headers;
  // Borrowed until Send returns. A HEAD request sends no body; any other
  // method with a non-empty body sends it with Content-Length.
  std::span<const std::uint8_t> body;
  bool followRedirects = true;  // up to 10, http and https only
  // Largest reply body read whole into Response::body (Send without a sink,
  // and error replies to ReadRange).
  std::uint64_t maxBodyBytes = 256u << 20;
};

enum class ErrorKind {
  None,
  InvalidRequest,  // bad host, method or header text; empty range
  Resolve,         // host or proxy name not found
  Connect,         // no connection could be made
  Tls,             // handshake failed or the certificate was refused
  ClientCertificateNeeded,  // the server wants a client certificate; none was given
  Timeout,         // see SessionOptions::timeoutMs
  Transfer,        // connection broke off, or a malformed reply
  Cancelled,       // CancelToken, or the body sink returned false
  TooLarge,        // reply body over Request::maxBodyBytes
  RangeMismatch,   // the reply does not hold the byte range asked for
  Other,
};

struct Error {
  ErrorKind kind = ErrorKind::None;
  int curlCode = 0;     // CURLcode when libcurl reported the failure, else 0
  std::string message;  // English text for the log and the user
};

struct Response {
  int status = -1;  // -1 until a status line was read
  // The final reply's status line and headers, each line ending in CR LF;
  // replies left behind by redirects or "100 Continue" are not kept.
  std::string headerText;
  std::vector<std::uint8_t> body;  // empty when a sink took the body
  std::uint64_t bodyBytes = 0;     // bytes of body received (also with a sink)
  int cipherBits = 0;              // secret key bits of the TLS cipher; 0 for plain HTTP
  Error error;

  bool Ok() const { return error.kind == ErrorKind::None; }
  // The index-th header line of that name (names compare without case),
  // trimmed of white space; nothing when there is no such line.
  std::optional<std::string> Header(std::string_view name, std::size_t index = 0) const;
};

// Receives the reply body piece by piece, in order; false stops the transfer
// (Response::error becomes Cancelled).
using BodySink = std::function<bool(std::span<const std::uint8_t>)>;

// Cancels the requests that were given it, from any thread. A waiting
// request notices within about a second; it then ends with Cancelled.
class CancelToken final {
 public:
  void Cancel() { cancelled_.store(true); }
  bool IsCancelled() const { return cancelled_.load(); }

 private:
  std::atomic<bool> cancelled_{false};
};

// A connection to one endpoint. Each request runs on its own libcurl handle
// taken from the connection's pool of idle handles and returned after it,
// so consecutive requests reuse kept-alive connections. Thread-safe: any
// number of threads may send through one connection at once. It must
// outlive the requests under way.
class Connection final {
 public:
  // A null session stands for default SessionOptions.
  Connection(std::shared_ptr<const Session> session, Endpoint endpoint, TlsOptions tls = {});
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Sends the request and reads the reply body whole into Response::body.
  Response Send(const Request& request, const CancelToken* cancel = nullptr);

  // Sends the request and hands the reply body, whatever the status, to the
  // sink as it arrives. The sink runs on the calling thread; an exception
  // it throws ends the transfer and passes on to the caller.
  Response Send(const Request& request, const BodySink& sink, const CancelToken* cancel = nullptr);

  // Reads dest.size() bytes from the given offset of the resource with a
  // "Range" header, straight into dest; Response::bodyBytes is the count
  // stored, smaller only at the end of the resource. A 206 reply must start
  // at the offset; a 200 reply (the server ignored the range) is accepted
  // only for offset 0, cut to dest.size(). Any other status leaves dest
  // alone and reads the reply into Response::body (an error page). An empty
  // dest is InvalidRequest.
  Response ReadRange(const Request& request, std::uint64_t offset, std::span<std::uint8_t> dest,
                     const CancelToken* cancel = nullptr);

  // Replaces the session (a new user agent, say): idle handles are closed;
  // requests under way finish with the old session.
  void SetSession(std::shared_ptr<const Session> session);

  const Endpoint& GetEndpoint() const { return endpoint_; }

 private:
  void Perform(const Request& request, Response& response, const BodySink* sink,
               const CancelToken* cancel);

  const Endpoint endpoint_;
  const TlsOptions tls_;
  std::unique_ptr<detail::HandlePool> pool_;
};

}  // namespace platform::http
