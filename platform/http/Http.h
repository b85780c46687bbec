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
// CA file given); TlsOptions::allowInvalidCertificates relaxes the chain
// checks but never the host-name check.
//
// Only http and https are spoken, also when following redirects. A redirect
// never leads from https to http, and one that leaves the endpoint (another
// scheme, host or port) carries no client certificate and no
// "Authorization" or "Cookie" header, and is verified strictly. Requests use
// HTTP/1.1; replies are never decompressed and no cookies are kept.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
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
  // handshake), each request as a whole, and any stretch (rounded up to
  // whole seconds) in which fewer than kMinBytesPerSecond move on average.
  // 0: 60 s to connect, and 60 s below that rate end a stalled or trickling
  // transfer. Below 0: 60 s to connect, 30 s below that rate. Without a
  // time-out above 0 a request ends after kDefaultDeadlineMs at the latest,
  // so no request can hang for ever, however slowly its bytes come.
  int timeoutMs = -1;
  static constexpr long kMinBytesPerSecond = 1024;
  static constexpr long kDefaultDeadlineMs = 10L * 60 * 1000;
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

enum class CertificateFormat {
  Pem,     // certificateFile and keyFile are PEM (they may be one file)
  Pkcs12,  // certificateFile holds certificate and key; keyFile is unused
};

// A client certificate with its private key. TLS sends it only to a server
// that asks for one during the handshake.
struct ClientCertificate {
  std::string certificateFile;
  std::string keyFile;
  std::string keyPassword;  // empty when the key is not enciphered; never logged
  CertificateFormat format = CertificateFormat::Pem;
  std::string subject;      // "CN=..., O=..." as FindClientCertificates read it
};

// The client certificates in a folder whose subject contains the filter
// (without ASCII case), in file-name order. Files ending in .pem, .crt or
// .cer hold a PEM certificate and either its unenciphered key or a sibling
// "<name>.key" with it; .p12 and .pfx files are PKCS#12 without a password.
// Files that cannot be read, or lack a key, are skipped. An empty filter or
// a missing folder gives none. Never throws (but std::bad_alloc).
std::vector<ClientCertificate> FindClientCertificates(const std::string& folder,
                                                      std::string_view subjectFilter);

struct TlsOptions {
  // Accept a certificate from an unknown issuer, a self-signed one, or one
  // outside its dates; the host name must match all the same. Off unless a
  // caller sets it explicitly.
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
  // Up to 10 redirects (301, 302, 303, 307, 308 with a Location); 303, and
  // 301 or 302 after a POST, go on as GET without the body. See the file
  // comment for what a redirect may not do (RedirectRefused).
  bool followRedirects = true;
  // Largest reply body taken, into Response::body or through a sink (for
  // ReadRange: largest error page). A reply announcing a longer
  // Content-Length is refused before its body is read, and one that runs
  // past it is cut off there: TooLarge either way.
  std::uint64_t maxBodyBytes = 256u << 20;
  // Largest body of a reply with a status of 300 or more (an error page, or
  // a redirect not followed). Such a reply is cut off there with TooLarge,
  // the bytes before the cut kept (or handed to the sink), so its start can
  // still tell what went wrong.
  std::uint64_t maxErrorBodyBytes = 1u << 20;
  // Called with the final reply's announced Content-Length (within the
  // limits above) before its first body byte, so a sink can size its store
  // once; not called for replies without one.
  std::function<void(std::uint64_t)> onLength;
  // Milliseconds; above 0 bounds this request as a whole (each hop of its
  // redirects), also below the session's bound: a Timeout error then. For
  // requests whose replies are small, such as an image tile, so that a
  // server trickling just above kMinBytesPerSecond cannot hold one for the
  // session's whole-request bound. 0: the session's bound alone.
  int deadlineMs = 0;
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
  RedirectRefused, // a redirect from https to http, or too many redirects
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

namespace detail {
struct CancelAccess;
}

// Cancels the requests that were given it, from any thread, for good. A
// request under way ends at once with Cancelled (its connection is shut
// down, so a stalled or trickling server cannot hold it); one given the
// token later ends before it sends anything.
class CancelToken final {
 public:
  CancelToken() = default;
  CancelToken(const CancelToken&) = delete;
  CancelToken& operator=(const CancelToken&) = delete;

  void Cancel();
  bool IsCancelled() const { return cancelled_.load(); }

 private:
  friend struct detail::CancelAccess;
  std::atomic<bool> cancelled_{false};
  mutable std::mutex mutex_;
  mutable std::vector<void*> transfers_;  // the libcurl handles of the requests under way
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
  // stored, smaller only at the end of the resource. Only a 206 reply whose
  // Content-Range starts at the offset and ends within the range asked for
  // is taken. A 200 reply (a server that ignores ranges sends the whole
  // resource) is RangeMismatch whatever the offset, and so is a 206 for
  // other bytes. Any other status leaves dest alone and reads the reply into
  // Response::body (an error page). An empty dest is InvalidRequest.
  Response ReadRange(const Request& request, std::uint64_t offset, std::span<std::uint8_t> dest,
                     const CancelToken* cancel = nullptr);

  // Replaces the session (a new user agent, say): idle handles are closed;
  // requests under way finish with the old session.
  void SetSession(std::shared_ptr<const Session> session);

  const Endpoint& GetEndpoint() const { return endpoint_; }

 private:
  // bodyLimit stands for request.maxBodyBytes (ReadRange takes more).
  void Perform(const Request& request, Response& response, const BodySink* sink, const CancelToken* cancel,
               std::uint64_t bodyLimit);

  const Endpoint endpoint_;
  const TlsOptions tls_;
  std::unique_ptr<detail::HandlePool> pool_;
};

}  // namespace platform::http
