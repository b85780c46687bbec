#include "tests/files/net/NginxServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace qixtest {

namespace {

bool Answers(std::uint16_t port)
{
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0)
    return false;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

std::string ReadAll(const std::filesystem::path& file)
{
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

std::filesystem::path NginxProgram()
{
  for (const char* candidate : {"/usr/sbin/nginx", "/usr/bin/nginx", "/usr/local/sbin/nginx"}) {
    if (::access(candidate, X_OK) == 0)
      return candidate;
  }
  return {};
}

std::uint16_t FreeLoopbackPort()
{
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

NginxServer::NginxServer(const std::filesystem::path& dir, const std::string& serverBlocks,
                         const std::vector<std::uint16_t>& ports)
{
  const std::filesystem::path program = NginxProgram();
  const std::string d = dir.string();
  std::filesystem::create_directories(dir / "temp");
  {
    // One foreground process without workers: it never changes its user, so
    // it runs alike for root and for anyone else.
    std::ofstream conf(dir / "nginx.conf");
    conf << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
         << "error_log " << d << "/error.log warn;\npid " << d << "/nginx.pid;\n"
         << "events { worker_connections 64; }\n"
         << "http {\n  access_log off;\n  default_type application/octet-stream;\n"
         << "  keepalive_timeout 60s;\n  keepalive_requests 1000;\n";
    for (const char* temp : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
      conf << "  " << temp << "_temp_path " << d << "/temp/" << temp << ";\n";
    conf << serverBlocks << "\n}\n";
  }
  const std::string conf = (dir / "nginx.conf").string();
  const std::string errorLog = (dir / "error.log").string();
  std::vector<std::string> args = {program.string(), "-p", d, "-c", conf, "-e", errorLog};
  std::vector<char*> argv;
  for (std::string& a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  if (::posix_spawn(&m_pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
    m_pid = -1;
    m_problem = "nginx could not be started";
    return;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
      m_pid = -1;
      m_problem = "nginx stopped: " + ReadAll(dir / "error.log");
      return;
    }
    bool all = true;
    for (std::uint16_t port : ports)
      all = all && Answers(port);
    if (all) {
      m_started = true;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  m_problem = "nginx did not answer in 60 s: " + ReadAll(dir / "error.log");
}

NginxServer::~NginxServer()
{
  if (m_pid <= 0)
    return;
  ::kill(m_pid, SIGTERM);
  for (int i = 0; i < 200; ++i) {
    int status = 0;
    if (::waitpid(m_pid, &status, WNOHANG) == m_pid)
      return;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ::kill(m_pid, SIGKILL);
  int status = 0;
  ::waitpid(m_pid, &status, 0);
}

}  // namespace qixtest
