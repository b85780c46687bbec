#pragma once
// A tiny threaded HTTP/1.1 server on 127.0.0.1 for the HTTP client's tests:
// it listens on a free port, reads each request (head and Content-Length
// body) and lets the test's handler write whatever reply it wants, plain or
// over TLS. Every wait is bounded; the destructor stops and joins all.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

typedef struct ssl_ctx_st SSL_CTX;

namespace qixtest {

struct SeenRequest {
  std::string method;
  std::string target;
  std::string head;  // request line and header lines as received
  std::string body;
  // Value of the first header of that name (without case), or nothing.
  bool Has(std::string_view name) const;
  std::string Header(std::string_view name) const;
};

class LoopbackServer;

// One request on one connection, handed to the handler.
class Exchange final {
 public:
  const SeenRequest& request;
  LoopbackServer& server;
  // Writes raw bytes of the reply; false when the client has gone.
  bool Write(std::string_view bytes);
  // Peer certificate's subject when the client showed one over TLS.
  std::string PeerSubject() const;

  Exchange(const SeenRequest& r, LoopbackServer& s, void* stream) : request(r), server(s), stream_(stream) {}

 private:
  void* stream_;
};

// "HTTP/1.1 <status> X", Content-Length of the body, the extra header lines
// (each ending in CR LF), a blank line, the body.
std::string Reply(int status, std::string_view body, std::string_view extraHeaders = {});

class LoopbackServer final {
 public:
  // Returns true to keep the connection open for another request.
  using Handler = std::function<bool(Exchange&)>;

  // With tls set, every connection is accepted over TLS with that context
  // (the server does not take ownership).
  explicit LoopbackServer(Handler handler, SSL_CTX* tls = nullptr);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  std::uint16_t Port() const { return port_; }
  int Connections() const { return connections_.load(); }
  int Requests() const { return requests_.load(); }

  // For handlers that hold a reply back: blocks until the server stops or
  // 30 s pass. Also signals WaitUntilHolding.
  void Hold();
  // Blocks until a handler is inside Hold (true) or 30 s pass (false).
  bool WaitUntilHolding();

 private:
  void AcceptLoop();
  void Serve(int fd);

  Handler handler_;
  SSL_CTX* tls_;
  int listenFd_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::atomic<int> requests_{0};
  std::mutex mutex_;
  std::condition_variable changed_;
  int holding_ = 0;
  std::vector<std::thread> workers_;
  std::thread acceptor_;
};

}  // namespace qixtest
