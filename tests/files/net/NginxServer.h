#pragma once
// A real web server for the HTTP tests: nginx (from Debian's nginx-light or
// nginx package) started by the test on 127.0.0.1 with a generated
// configuration in a temporary folder, as one foreground process that the
// destructor stops. Tests skip when nginx is not installed.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/types.h>

namespace qixtest {

// The nginx program, or the empty path when it is not installed.
std::filesystem::path NginxProgram();

// A loopback port that was free a moment ago.
std::uint16_t FreeLoopbackPort();

class NginxServer final {
 public:
  // Starts nginx in dir with the server blocks given (the text inside
  // "http { }"); every port listed must be listened on by a block. Waits
  // (at most 20 s) until each port answers. Check Started().
  NginxServer(const std::filesystem::path& dir, const std::string& serverBlocks,
              const std::vector<std::uint16_t>& ports);
  ~NginxServer();
  NginxServer(const NginxServer&) = delete;
  NginxServer& operator=(const NginxServer&) = delete;

  bool Started() const { return m_started; }
  // Why it did not start: nginx's error log, or the failure of the start.
  const std::string& Problem() const { return m_problem; }

 private:
  pid_t m_pid = -1;
  bool m_started = false;
  std::string m_problem;
};

}  // namespace qixtest

// Skips the test when nginx is absent.
#define QIX_REQUIRE_NGINX()                                  \
  if (qixtest::NginxProgram().empty())                       \
  GTEST_SKIP() << "nginx is not installed (nginx-light)"
