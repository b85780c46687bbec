#include "files/qixInternetConnectionWin32.h"

#include "foundation/qixException.h"
#include "files/qixFileSystem.h"
#include "platform/http/Http.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace http = platform::http;

namespace {

constexpr std::uint64_t kFirstBlockBytes = 0x20000;  // 131,072: a reply without Content-Length
constexpr std::uint64_t kMaxBlockBytes = 8u << 20;

// What an error page outside a byte range may hold; a longer one is refused
// unread rather than kept.
constexpr std::uint64_t kMaxErrorPageBytes = 1u << 20;

// Collects a reply body in a qixBuffer. An announced length sizes the buffer
// once; without one the bytes gather in blocks joined at the end, so that no
// growing copy of the whole body is made while it arrives: a body cut off at
// its limit never holds more than the limit.
class BodyWriter final {
 public:
  explicit BodyWriter(qixBuffer& buffer) : m_buffer(buffer) {}

  void Restart()
  {
    m_buffer.Free();
    m_buffer.SetName("HTTP Response Buffer");
    m_blocks.clear();
    m_used = 0;
    m_sized = false;
  }

  void Announce(std::uint64_t length)
  {
    if (m_used != 0 || length == 0)
      return;
    m_buffer.Allocate(length, "HTTP Response Buffer");
    m_sized = true;
  }

  bool Append(std::span<const std::uint8_t> piece)
  {
    const std::uint64_t needed = m_used + piece.size();
    if (needed > qixBuffer::kMaxSize)
      throw qixInternetException(14342, "the reply body is larger than 4 GiB");
    if (m_sized && needed > m_buffer.GetSize()) {
      // More than was announced: go on in blocks.
      m_blocks.emplace_back(m_buffer.GetData(), m_buffer.GetData() + m_used);
      m_buffer.Free();
      m_sized = false;
    }
    if (m_sized) {
      std::memcpy(m_buffer.GetData() + m_used, piece.data(), piece.size());
    } else {
      if (m_blocks.empty() || m_blocks.back().size() + piece.size() > m_blocks.back().capacity()) {
        const std::uint64_t last = m_blocks.empty() ? kFirstBlockBytes / 2 : m_blocks.back().capacity();
        m_blocks.emplace_back();
        m_blocks.back().reserve(std::max<std::uint64_t>(std::min(2 * last, kMaxBlockBytes), piece.size()));
      }
      m_blocks.back().insert(m_blocks.back().end(), piece.begin(), piece.end());
    }
    m_used = needed;
    return true;
  }

  void Finish()
  {
    if (m_used == 0) {
      m_buffer.Free();
    } else if (m_sized) {
      m_buffer.Resize(m_used);
    } else {
      m_buffer.Allocate(m_used, "HTTP Response Buffer");
      std::uint8_t* out = m_buffer.GetData();
      for (std::vector<std::uint8_t>& block : m_blocks) {
        std::memcpy(out, block.data(), block.size());
        out += block.size();
        std::vector<std::uint8_t>().swap(block);
      }
    }
    m_blocks.clear();
  }

 private:
  qixBuffer& m_buffer;
  std::vector<std::vector<std::uint8_t>> m_blocks;
  std::uint64_t m_used = 0;
  bool m_sized = false;
};

http::Request MakeCall(const qixUrl& baseUrl, const qixInternetRequest& request)
{
  http::Request call;
  call.method = request.GetVerb();
  call.target = EscapeUrlPath(JoinUrlPath(baseUrl.GetPath(), request.GetPath())) + request.GetQueryString();
  for (const auto& [name, value] : request.GetHeaders())
    call.headers.push_back({name, value});
  call.body = {request.GetBody().GetData(), request.GetBody().GetSize()};
  call.followRedirects = request.GetFollowRedirects();
  call.deadlineMs = request.GetDeadlineMs();
  return call;
}

int CipherClass(int bits)
{
  if (bits >= 128)
    return 128;
  if (bits >= 56)
    return 56;
  if (bits >= 40)
    return 40;
  return 0;
}

}  // namespace

struct qixInternetConnectionWin32::State {
  http::Endpoint endpoint;
  std::mutex mutex;  // guards the three below
  std::shared_ptr<const http::Session> session;
  std::shared_ptr<http::Connection> connection;
  std::optional<http::ClientCertificate> certificate;
  std::mutex searchMutex;  // one certificate search at a time
};

qixInternetConnectionWin32::qixInternetConnectionWin32(const qixUrl& baseUrl,
                                                       const qixInternetConnectionSettings& settings)
    : qixInternetConnectionBase(baseUrl, settings), m_state(std::make_unique<State>())
{
  qixUrl address = baseUrl;
  address.ApplyDefaultPort();
  m_state->endpoint = {address.GetHost(), address.GetPort(), address.IsHttps()};
  http::SessionOptions options;
  options.userAgent = GetUserAgent();
  options.proxy.mode = http::ProxyMode::System;
  options.timeoutMs = settings.timeoutMs;
  m_state->session = std::make_shared<const http::Session>(options);
  http::TlsOptions tls;
  tls.allowInvalidCertificates = settings.allowInvalidCertificates;
  m_state->connection = std::make_shared<http::Connection>(m_state->session, m_state->endpoint, tls);
}

qixInternetConnectionWin32::~qixInternetConnectionWin32() = default;

void qixInternetConnectionWin32::SetUserAgent(const qixString& userAgent)
{
  qixInternetConnectionBase::SetUserAgent(userAgent);
  std::lock_guard lock(m_state->mutex);
  http::SessionOptions options = m_state->session->Options();
  options.userAgent = userAgent;
  m_state->session = std::make_shared<const http::Session>(options);
  m_state->connection->SetSession(m_state->session);
}

qixString qixInternetConnectionWin32::GetClientCertificateSubject() const
{
  std::lock_guard lock(m_state->mutex);
  return m_state->certificate ? qixString(m_state->certificate->subject) : qixString();
}

qixString qixInternetConnectionWin32::GetDefaultCertificateFolder()
{
  qixString base;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
    base = xdg;
  else if (const char* home = std::getenv("HOME"); home && *home)
    base = qixString(home) + "/.config";
  else
    return qixString();
  return AppendCompanyProductFolders(qixFilename(base)).Join("certs");
}

void qixInternetConnectionWin32::ThrowTransportError(int kind, const qixString& message) const
{
  switch (static_cast<http::ErrorKind>(kind)) {
    case http::ErrorKind::InvalidRequest:
      throw qixInternetException(8, message);
    case http::ErrorKind::TooLarge:
      throw qixInternetException(14342, message);
    case http::ErrorKind::RangeMismatch:
      throw qixInternetException(14338, "Range");
    default:
      throw qixInternetException(14341,
                                 FormatString("%s (%s)", m_baseUrl.GetRedactedUrl().c_str(), message.c_str()));
  }
}

void qixInternetConnectionWin32::Perform(const qixInternetRequest& request, qixInternetResponse& response)
{
  http::Request call = MakeCall(m_baseUrl, request);

  qixBuffer scratch;
  BodyWriter writer(response.GetBody() ? *response.GetBody() : scratch);
  const http::BodySink sink = [&writer](std::span<const std::uint8_t> piece) { return writer.Append(piece); };
  call.maxBodyBytes = response.GetMaxBodyBytes();
  call.maxErrorBodyBytes = kMaxErrorPageBytes;
  call.onLength = [&writer](std::uint64_t length) { writer.Announce(length); };

  std::shared_ptr<http::Connection> connection;
  std::shared_ptr<const http::Session> session;
  bool holdsCertificate = false;
  {
    std::lock_guard lock(m_state->mutex);
    connection = m_state->connection;
    session = m_state->session;
    holdsCertificate = m_state->certificate.has_value();
  }
  writer.Restart();
  http::Response reply = connection->Send(call, sink, request.GetCancelToken());

  if (reply.error.kind == http::ErrorKind::ClientCertificateNeeded && !holdsCertificate) {
    std::lock_guard search(m_state->searchMutex);
    {
      std::lock_guard lock(m_state->mutex);
      connection = m_state->connection;
      session = m_state->session;
      holdsCertificate = m_state->certificate.has_value();
    }
    if (holdsCertificate) {
      // Another request found one meanwhile.
      writer.Restart();
      reply = connection->Send(call, sink, request.GetCancelToken());
    } else {
      const qixString folder =
          m_settings.certificateFolder.empty() ? GetDefaultCertificateFolder() : m_settings.certificateFolder;
      for (const http::ClientCertificate& candidate :
           http::FindClientCertificates(folder, m_settings.certificateFilter)) {
        http::TlsOptions tls;
        tls.allowInvalidCertificates = m_settings.allowInvalidCertificates;
        tls.clientCertificate = candidate;
        auto withCertificate = std::make_shared<http::Connection>(session, m_state->endpoint, tls);
        writer.Restart();
        reply = withCertificate->Send(call, sink, request.GetCancelToken());
        const http::ErrorKind kind = reply.error.kind;
        // Refused at the handshake, or by status 403: the next one may do.
        if (kind == http::ErrorKind::Tls || kind == http::ErrorKind::Transfer ||
            kind == http::ErrorKind::ClientCertificateNeeded || (reply.Ok() && reply.status == 403))
          continue;
        if (reply.Ok()) {
          std::lock_guard lock(m_state->mutex);
          m_state->connection = withCertificate;
          m_state->certificate = candidate;
        }
        break;
      }
    }
  }

  // An error page cut off at its limit still says what went wrong: the
  // status decides (qixInternetConnectionBase::Send). Any other failed body
  // is dropped, not joined.
  const bool cutErrorPage = reply.error.kind == http::ErrorKind::TooLarge && reply.status >= 300;
  if (!reply.Ok() && !cutErrorPage) {
    writer.Restart();
    ThrowTransportError(static_cast<int>(reply.error.kind), reply.error.message);
  }
  writer.Finish();
  response.SetStatus(reply.status);
  response.SetHeaders(reply.headerText);
  SetCipherStrength(CipherClass(reply.cipherBits));
}

std::uint32_t qixInternetConnectionWin32::ReadRange(const qixInternetRequest& request, std::uint64_t offset,
                                                    void* dest, std::uint32_t count)
{
  if (count == 0)
    return 0;
  http::Request call = MakeCall(m_baseUrl, request);
  // Only an error page is kept outside the range: it need not be long.
  call.maxBodyBytes = kMaxErrorPageBytes;
  std::shared_ptr<http::Connection> connection;
  {
    std::lock_guard lock(m_state->mutex);
    connection = m_state->connection;
  }
  const http::Response reply =
      connection->ReadRange(call, offset, std::span<std::uint8_t>(static_cast<std::uint8_t*>(dest), count));
  // An error page (a status of 300 or more) takes precedence over the range
  // check: its text says what went wrong.
  if (reply.status >= 300 || (reply.Ok() && reply.status < 0)) {
    qixBuffer page;
    if (!reply.body.empty())
      page.Assign(reply.body.data(), reply.body.size(), "HTTP Response Buffer");
    qixInternetResponse response(&page);
    response.SetStatus(reply.status);
    response.SetHeaders(reply.headerText);
    ThrowHttpError(response);
  }
  if (!reply.Ok())
    ThrowTransportError(static_cast<int>(reply.error.kind), reply.error.message);
  SetCipherStrength(CipherClass(reply.cipherBits));
  return static_cast<std::uint32_t>(reply.bodyBytes);
}
