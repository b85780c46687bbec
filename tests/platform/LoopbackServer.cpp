/*
 * An acceptor thread polls the listening socket and gives each accepted connection a worker
 * thread. The worker wraps its descriptor, with an SSL object if a context was given, in a Stream
 * and alternates between ReadRequest and the handler until the handler returns false, a read fails
 * or stop_ is set. Bytes that arrive beyond one request stay in the worker's buffer for the next.
 * The accept, handshake and read loops look at stop_ between short waits, which lets the
 * destructor set it and then join the acceptor and the workers.
 */
#include "tests/platform/LoopbackServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <chrono>
#include <stdexcept>

namespace qixtest {
namespace {

using Clock = std::chrono::steady_clock;
// Limits silence in Fill, but the whole handshake in AcceptTls and the whole wait in Hold and
// WaitUntilHolding.
constexpr auto kIdleLimit = std::chrono::seconds(30);
// Tested before each further read, so the buffer can pass it by up to one 16384-byte chunk.
constexpr size_t kMaxHead = 1 << 20;
constexpr size_t kMaxBody = 64 << 20;

// A null ssl means a plain connection. Exchange keeps only an untyped pointer to this object,
// which lives in Serve.
struct Stream {
  int fd = -1;
  SSL* ssl = nullptr;
};

// Maps ASCII letters only, one char to one char, so offsets in a lowered copy also fit the
// original.
char Lower(char c)
{
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string LowerCopy(std::string_view s)
{
  std::string out(s);
  for (char& c : out)
    c = Lower(c);
  return out;
}

// More than 0: bytes read; 0: the peer closed or failed; -1: nothing yet.
long ReadSome(Stream& s, char* buffer, size_t size)
{
  if (s.ssl) {
    const int n = SSL_read(s.ssl, buffer, static_cast<int>(size));
    if (n > 0)
      return n;
    const int e = SSL_get_error(s.ssl, n);
    // A receive timeout on the socket shows up here as a wish to retry, not as a failure.
    return (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) ? -1 : 0;
  }
  const ssize_t n = ::recv(s.fd, buffer, size, 0);
  if (n > 0)
    return static_cast<long>(n);
  return (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) ? -1 : 0;
}

bool WriteAll(Stream& s, std::string_view bytes)
{
  while (!bytes.empty()) {
    long n = 0;
    if (s.ssl)
      n = SSL_write(s.ssl, bytes.data(), static_cast<int>(bytes.size()));
    else
      n = static_cast<long>(::send(s.fd, bytes.data(), bytes.size(), MSG_NOSIGNAL));
    // A send that runs into the socket's send timeout also ends here, as a failure.
    if (n <= 0)
      return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Reads until the buffer holds at least `want` bytes; false when the peer
// closed, the server stops, or nothing came for kIdleLimit.
bool Fill(Stream& s, std::string& buffer, size_t want, const std::atomic<bool>& stop)
{
  char chunk[16384];
  auto last = Clock::now();
  while (buffer.size() < want) {
    // Checked before each read. ReadSome gives up after the socket's receive timeout, so a stop is
    // noticed even when the peer is silent.
    if (stop.load() || Clock::now() - last > kIdleLimit)
      return false;
    const long n = ReadSome(s, chunk, sizeof chunk);
    if (n == 0)
      return false;
    if (n > 0) {
      buffer.append(chunk, static_cast<size_t>(n));
      last = Clock::now();
    }
  }
  return true;
}

// Takes one request off the front of the buffer. False ends the connection without a reply.
bool ReadRequest(Stream& s, std::string& buffer, SeenRequest& out, const std::atomic<bool>& stop)
{
  size_t end = std::string::npos;
  // Searches from the start each time, so a blank line split over two reads is still found.
  while ((end = buffer.find("\r\n\r\n")) == std::string::npos) {
    if (buffer.size() > kMaxHead || !Fill(s, buffer, buffer.size() + 1, stop))
      return false;
  }
  // Keeps the last header's CR LF, which Header needs to find the end of a value. For "GET /a
  // HTTP/1.1", "Host: x" and a blank line, end is 24: head gets 26 bytes and 28 leave the buffer.
  out.head = buffer.substr(0, end + 2);
  buffer.erase(0, end + 4);
  const size_t sp1 = out.head.find(' ');
  // Without any space, sp1 + 1 wraps to 0 and this search fails too; the check below catches both.
  const size_t sp2 = out.head.find(' ', sp1 + 1);
  if (sp1 == std::string::npos || sp2 == std::string::npos)
    return false;
  out.method = out.head.substr(0, sp1);
  out.target = out.head.substr(sp1 + 1, sp2 - sp1 - 1);
  // Only Content-Length marks a body; without it the body is empty and Fill returns at once.
  const size_t length = out.Has("content-length") ? std::stoul(out.Header("content-length")) : 0;
  if (length > kMaxBody || !Fill(s, buffer, length, stop))
    return false;
  out.body = buffer.substr(0, length);
  buffer.erase(0, length);
  return true;
}

bool AcceptTls(Stream& s, const std::atomic<bool>& stop)
{
  const auto start = Clock::now();
  while (!stop.load() && Clock::now() - start < kIdleLimit) {
    const int r = SSL_accept(s.ssl);
    if (r == 1)
      return true;
    const int e = SSL_get_error(s.ssl, r);
    if (e != SSL_ERROR_WANT_READ && e != SSL_ERROR_WANT_WRITE)
      return false;
  }
  return false;
}

}  // namespace

bool SeenRequest::Has(std::string_view name) const
{
  // The leading CR LF ties the name to the start of a line and the colon ends it, so "length" does
  // not match "Content-Length".
  const std::string key = "\r\n" + LowerCopy(name) + ":";
  return LowerCopy(head).find(key) != std::string::npos;
}

// Searches the lowered copy but cuts the value from head, keeping its case. Leading spaces are
// dropped, trailing ones kept. An empty result can also mean an empty value; Has tells the two
// apart.
std::string SeenRequest::Header(std::string_view name) const
{
  const std::string lower = LowerCopy(head);
  const std::string key = "\r\n" + LowerCopy(name) + ":";
  const size_t at = lower.find(key);
  if (at == std::string::npos)
    return {};
  size_t from = at + key.size();
  const size_t to = head.find("\r\n", from);
  while (from < to && head[from] == ' ')
    ++from;
  return head.substr(from, to - from);
}

bool Exchange::Write(std::string_view bytes)
{
  return WriteAll(*static_cast<Stream*>(stream_), bytes);
}

std::string Exchange::PeerSubject() const
{
  auto* s = static_cast<Stream*>(stream_);
  if (!s->ssl)
    return {};
  // This call returns a counted reference, hence the X509_free below.
  X509* cert = SSL_get1_peer_certificate(s->ssl);
  if (!cert)
    return {};
  char name[256] = {};
  X509_NAME_oneline(X509_get_subject_name(cert), name, sizeof name);
  X509_free(cert);
  return name;
}

std::string Reply(int status, std::string_view body, std::string_view extraHeaders)
{
  std::string out = "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: " +
                    std::to_string(body.size()) + "\r\n";
  // If extraHeaders lacked its final CR LF, the one added here would only end that line, and the
  // body would be read as headers.
  out.append(extraHeaders).append("\r\n").append(body);
  return out;
}

LoopbackServer::LoopbackServer(Handler handler, SSL_CTX* tls) : handler_(std::move(handler)), tls_(tls)
{
  // TLS writes to a client that has gone would otherwise end the process.
  std::signal(SIGPIPE, SIG_IGN);
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose; getsockname below reads back the choice for Port().
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listenFd_, 16) != 0 ||
      ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    // The destructor does not run when a constructor throws, so the socket is closed here.
    if (listenFd_ >= 0)
      ::close(listenFd_);
    throw std::runtime_error("loopback server could not listen");
  }
  port_ = ntohs(addr.sin_port);
  // Started last: the loop needs the listening socket, and a throw with the thread running would
  // terminate the process.
  acceptor_ = std::thread([this] { AcceptLoop(); });
}

LoopbackServer::~LoopbackServer()
{
  stop_.store(true);
  {
    // Hold tests stop_ under this mutex. Taking it here means a waiter that still saw false is
    // already waiting when the notification comes.
    std::lock_guard lock(mutex_);
    changed_.notify_all();
  }
  // Joined first, because the acceptor is what appends to workers_.
  acceptor_.join();
  for (std::thread& t : workers_)
    t.join();
  ::close(listenFd_);
}

void LoopbackServer::Hold()
{
  std::unique_lock lock(mutex_);
  ++holding_;
  changed_.notify_all();
  changed_.wait_for(lock, kIdleLimit, [this] { return stop_.load(); });
  --holding_;
}

bool LoopbackServer::WaitUntilHolding()
{
  std::unique_lock lock(mutex_);
  // True at once if a handler is already holding; a hold that has ended is not remembered.
  return changed_.wait_for(lock, kIdleLimit, [this] { return holding_ > 0; });
}

void LoopbackServer::AcceptLoop()
{
  while (!stop_.load()) {
    pollfd p{listenFd_, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0)
      continue;
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
      continue;
    // Counted before the handshake, so a failed TLS connection counts too.
    ++connections_;
    // The receive timeout of 0.1 s is what lets the read and handshake loops check stop_.
    const timeval receive{0, 100000};
    const timeval send{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &receive, sizeof receive);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &send, sizeof send);
    workers_.emplace_back([this, fd] { Serve(fd); });
  }
}

void LoopbackServer::Serve(int fd)
{
  Stream s{fd, nullptr};
  if (tls_) {
    s.ssl = SSL_new(tls_);
    SSL_set_fd(s.ssl, fd);
  }
  if (!tls_ || (s.ssl && AcceptTls(s, stop_))) {
    std::string buffer;
    SeenRequest request;
    while (!stop_.load() && ReadRequest(s, buffer, request, stop_)) {
      // Counted before the handler runs, so Requests() includes the one being handled.
      ++requests_;
      // Refers to this loop's request and stream, so a handler must not keep it after returning.
      Exchange exchange(request, *this, &s);
      if (!handler_(exchange))
        break;
      request = {};
    }
  }
  if (s.ssl) {
    // Sends the closing alert without waiting for the peer's. SSL_free leaves a descriptor set
    // with SSL_set_fd open, so it is closed separately.
    SSL_shutdown(s.ssl);
    SSL_free(s.ssl);
  }
  ::close(fd);
}

}  // namespace qixtest
