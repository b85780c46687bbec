#pragma once
// A connection to one server address: sends requests, checks the status of
// each reply and turns failures into qixInternetException; and the settings
// every connection copies. The transfer itself (Perform) is the transport's:
// see files/qixInternetConnectionWin32.h.
//
// Failures (qixInternetException, written to the log when raised):
//   14341 "Could not connect to server": no reply status (message: the host
//         name), or a transport failure (message: the address without
//         credentials, and the cause).
//   14337 "The remote server returned an error": a status at or above the
//         limit (message: the text of the reply's HTML body).
//   14342 "Invalid response received": RequestXml got a reply that is not
//         XML, or a reply body over the limit of its response
//         (qixInternetResponse::SetMaxBodyBytes).
//   8     a request that cannot be sent as it stands (a header with a line
//         break, say).
// RequestXml also throws qixRemoteException for a "qixerror" reply.
//
// Thread-safety: Send, Perform and the getters may run on several threads
// that share one connection; a request belongs to the thread that sends it.
#include "files/qixInternetRequest.h"
#include "files/qixUrl.h"
#include "foundation/qixBuffer.h"
#include "foundation/qixXmlDocument.h"

#include <atomic>
#include <cstdint>
#include <mutex>

// What every HTTP connection copies at construction.
struct qixInternetConnectionSettings {
  // Accept a server certificate from an unknown issuer, self-signed or out
  // of date. The host name must match all the same.
  bool allowInvalidCertificates = false;
  // A client certificate is offered, to a server that asks for one, only
  // when its subject contains this text (without case); empty: never.
  qixString certificateFilter;
  // Milliseconds. Above 0: bounds connecting, each request as a whole, and
  // any stretch in which less than 1 KiB a second arrives. 0: 60 s below
  // that rate end a stalled or trickling transfer, and 10 minutes any
  // request. Below 0: the transport's defaults (see platform/http).
  std::int32_t timeoutMs = 0;
  // Milliseconds within which one image tile's request must end (the
  // slide server's regions): a tile is small, so a server that trickles it
  // just above the rate floor fails it in seconds instead of holding the
  // request, and the thread that loads it, for the whole-request bound.
  // 0 or below: the bounds above alone.
  std::int32_t tileTimeoutMs = kDefaultTileTimeoutMs;
  static constexpr std::int32_t kDefaultTileTimeoutMs = 30000;
  // The folder of client certificates (PEM or PKCS#12 files); empty: the
  // "certs" folder in the user's configuration folder of the program.
  qixString certificateFolder;

  qixInternetConnectionSettings() = default;
  qixInternetConnectionSettings(bool allowInvalid, const qixString& filter, std::int32_t timeout,
                                const qixString& folder = qixString())
      : allowInvalidCertificates(allowInvalid), certificateFilter(filter), timeoutMs(timeout),
        certificateFolder(folder)
  {
  }
};

class qixInternetConnectionBase {
 public:
  qixInternetConnectionBase(const qixUrl& baseUrl, const qixInternetConnectionSettings& settings);
  virtual ~qixInternetConnectionBase() = default;
  qixInternetConnectionBase(const qixInternetConnectionBase&) = delete;
  qixInternetConnectionBase& operator=(const qixInternetConnectionBase&) = delete;

  // Performs the request, then calls ThrowHttpError when there is no status,
  // or the status is 300 or more (400 or more once SetRedirectIsError
  // (false) was called).
  virtual void Send(const qixInternetRequest& request, qixInternetResponse& response);
  // The transfer: fills status, headers and body, or throws.
  virtual void Perform(const qixInternetRequest& request, qixInternetResponse& response) = 0;
  // Throws 14341 (no status) or 14337 (see the file comment). Never returns.
  [[noreturn]] virtual void ThrowHttpError(const qixInternetResponse& response);
  virtual void SetUserAgent(const qixString& userAgent);

  // Send into the caller's buffer, taking a body of at most maxBytes
  // (qixInternetResponse::SetMaxBodyBytes); status and headers are dropped.
  void SendToBuffer(const qixInternetRequest& request, qixBuffer& buffer,
                    std::uint64_t maxBytes = qixBuffer::kMaxSize);
  // The reply body as text (at most maxBytes).
  qixString SendToString(const qixInternetRequest& request, std::uint64_t maxBytes = qixBuffer::kMaxSize);
  // The reply parsed as XML. Throws 14342 when it does not parse, and
  // qixRemoteException when it holds a top-level "qixerror" element.
  qixXmlDocument RequestXml(const qixInternetRequest& request);

  // The value of the first "Set-cookie" header of that cookie name (without
  // case) whose value, cut at ";" and trimmed, is not empty; else empty.
  static qixString GetCookie(const qixInternetResponse& response, const qixString& cookieName);

  qixUrl GetUrl() const { return m_baseUrl; }
  // Key strength in bits of the last reply's secure channel: 128, 56, 40
  // or 0 (plain HTTP).
  int GetCipherStrength() const { return m_cipherStrength.load(); }
  int GetEncryptionStrength() const { return GetCipherStrength(); }
  void SetRedirectIsError(bool on) { m_redirectIsError.store(on); }
  bool GetRedirectIsError() const { return m_redirectIsError.load(); }
  // The user agent; built with BuildUserAgent("") on first use.
  qixString GetUserAgent();
  const qixInternetConnectionSettings& GetSettings() const { return m_settings; }

 protected:
  void SetCipherStrength(int bits) { m_cipherStrength.store(bits); }

  const qixUrl m_baseUrl;
  const qixInternetConnectionSettings m_settings;

 private:
  std::atomic<int> m_cipherStrength{0};
  std::atomic<bool> m_redirectIsError{true};
  std::mutex m_userAgentMutex;
  qixString m_userAgent;
};

// "<name>/<version> (Linux)": the name, or when it is empty the program's
// product name without spaces and digits, and the program's product version
// without a zero fourth number.
qixString BuildUserAgent(const qixString& name);
