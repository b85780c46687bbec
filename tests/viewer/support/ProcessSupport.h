#pragma once
// Helpers of the tests that run programs: a shell command's output and the
// exit status of a started process. The viewer itself, started, driven and
// captured as a user does it: RunningViewer.h.
#include <sys/types.h>
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>

namespace qixtest {

// Standard output of the command (its errors dropped); empty when it could
// not run.
inline std::string Shell(const std::string& command)
{
  std::string out;
  if (FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
      out += buffer;
    ::pclose(pipe);
  }
  return out;
}

// The exit status of the child, or -1 when it had to be killed after the
// time limit (or ended by a signal).
inline int WaitForChild(pid_t child, int seconds)
{
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace qixtest
