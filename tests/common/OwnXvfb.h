#pragma once
// An X server of a test's own (Xvfb), for tests that end it under a client
// or need a display apart from the one the test runs on.
//
//   qixtest::OwnXvfb server("1280x1024x24", folder / "xvfb.log");
//   ASSERT_TRUE(server.Running());
//   ... DISPLAY=server.Display() ...
//   server.Stop();                   // SIGTERM, and waits
//
// The display number is chosen here, not by Xvfb (-displayfd): a server
// whose lock file went missing still holds its display's abstract socket,
// and a new server that picks the same number by the lock files then listens
// on the socket file only, while every client reaches the other server. A
// number is taken only when no server answers on either socket, and the
// server counts as up once it answers on the abstract one.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

extern char** environ;

namespace qixtest {

class OwnXvfb {
 public:
  OwnXvfb(const std::string& screen, const std::filesystem::path& log) : m_log(log)
  {
    for (int attempt = 0; attempt < 20 && m_pid <= 0; ++attempt) {
      const int number = 300 + static_cast<int>((::getpid() * 37 + attempt * 101) % 600);
      if (Answers(number, true) || Answers(number, false)) continue;
      Start(number, screen, log);
    }
  }
  // An empty log says nothing and would only pile up in the temporary
  // folder run after run; one with the server's complaints stays.
  ~OwnXvfb()
  {
    Stop();
    std::error_code error;
    if (std::filesystem::is_regular_file(m_log, error) && std::filesystem::file_size(m_log, error) == 0)
      std::filesystem::remove(m_log, error);
  }
  OwnXvfb(const OwnXvfb&) = delete;
  OwnXvfb& operator=(const OwnXvfb&) = delete;

  bool Running() const { return m_pid > 0; }
  pid_t Pid() const { return m_pid; }
  // ":N"; empty when no server started.
  const std::string& Display() const { return m_display; }

  // Ends the server (SIGTERM, SIGKILL after 30 s) and waits for it.
  void Stop()
  {
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int status = 0;
    while (::waitpid(m_pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    m_pid = -1;
  }

 private:
  // Whether a server answers on the display's abstract or file socket.
  static bool Answers(int number, bool abstract)
  {
    const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::size_t offset = abstract ? 1 : 0;
    path.copy(address.sun_path + offset, sizeof address.sun_path - offset - 1);
    const socklen_t size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size());
    const bool answered = ::connect(fd, reinterpret_cast<sockaddr*>(&address), size) == 0;
    ::close(fd);
    return answered;
  }

  void Start(int number, const std::string& screen, const std::filesystem::path& log)
  {
    std::vector<std::string> args{"Xvfb", ":" + std::to_string(number), "-screen", "0", screen, "-nolisten", "tcp",
                                  "-noreset"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    pid_t pid = -1;
    const bool spawned = ::posix_spawnp(&pid, "Xvfb", &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    if (!spawned) return;
    // Up once it answers; a server that ends first (the number was taken
    // after all) is given up.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
      if (::waitpid(pid, &status, WNOHANG) == pid) return;
      if (Answers(number, true)) {
        m_pid = pid;
        m_display = ":" + std::to_string(number);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }

  std::filesystem::path m_log;
  pid_t m_pid = -1;
  std::string m_display;
};

}  // namespace qixtest
