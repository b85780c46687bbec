#pragma once
// The HTTP transport of the library, over the platform HTTP layer
// (platform/http, libcurl): one kept-alive connection pool per connection
// object, the connection's time-out and certificate settings, the proxy of
// the system's environment (http_proxy, https_proxy, no_proxy; nothing is
// auto-detected), and the client certificate search.
//
// Client certificates: when a server asks for one and the connection holds
// none, the certificates of the settings' folder whose subject contains the
// settings' filter are tried in file-name order; one the server refuses (at
// the handshake, or with status 403) gives way to the next. The first one
// accepted is kept and offered on later requests without a new search. An
// empty filter offers none.
//
// Redirects are followed when the request asks (never from https to http;
// a redirect to another host, port or scheme carries no client certificate,
// "authorization" or "cookie" header).
//
// Failures: qixInternetException 14341 "Could not connect to server" with the
// address (credentials removed) and the cause; 8 for a request that cannot
// be sent (bad header text); 14342 for a reply body over the response's
// limit (qixInternetResponse::SetMaxBodyBytes; refused before reading when
// its announced length is over it). Error pages are cut off after 1 MiB. The
// connection stays usable after any failure.
//
// Thread-safety: any number of threads may send through one connection.
#include "files/qixInternetConnection.h"

#include <memory>
#include <optional>

namespace platform::http {
class Connection;
class Session;
struct ClientCertificate;
}  // namespace platform::http

class qixInternetConnectionWin32 : public qixInternetConnectionBase {
 public:
  qixInternetConnectionWin32(const qixUrl& baseUrl, const qixInternetConnectionSettings& settings);
  ~qixInternetConnectionWin32() override;

  // Sends the request to the base URL's path joined with the request's path,
  // followed by the request's query string (the base URL's own query is not
  // sent), and fills the response: status, raw headers, and the body in the
  // response's buffer (named "HTTP Response Buffer", cut to the bytes read).
  void Perform(const qixInternetRequest& request, qixInternetResponse& response) override;
  // Reads count bytes from the offset of the resource at the base URL (the
  // request gives parameters and headers) straight into dest, with a
  // "range" header; returns the bytes stored, fewer only at the end of the
  // resource. Only a 206 reply for exactly those bytes is taken. Throws
  // 14338 "Range" when the server ignores ranges (a 200 with the whole
  // resource) or answers with other bytes, 14337 for a status of 300 or
  // more, 14341 for transport failures.
  std::uint32_t ReadRange(const qixInternetRequest& request, std::uint64_t offset, void* dest,
                          std::uint32_t count);

  // Stores the text; requests from now on carry it (requests under way
  // finish with the old one).
  void SetUserAgent(const qixString& userAgent) override;

  // The subject of the client certificate the connection holds, or empty.
  qixString GetClientCertificateSubject() const;

  // The folder searched when the settings name none: "certs" in the user's
  // configuration folder of the program ($XDG_CONFIG_HOME or ~/.config,
  // then the company and product names).
  static qixString GetDefaultCertificateFolder();

 private:
  struct State;
  [[noreturn]] void ThrowTransportError(int kind, const qixString& message) const;

  std::unique_ptr<State> m_state;
};
