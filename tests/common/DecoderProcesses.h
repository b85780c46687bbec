#pragma once
// The JPEG XR decoder processes of this test program, stopped (SIGSTOP) as
// a stream that makes jxrlib loop leaves them, and resumed.
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace qixtest {

// Stops this program's decoder processes (its own children only), all idle
// between requests when called; returns their ids.
inline std::vector<pid_t> StopIdleDecoderProcesses()
{
  std::vector<pid_t> stopped;
  for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "stat");
    std::string stat;
    std::getline(in, stat);
    // pid (comm) state ppid ...
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos || stat.find("(qixjxrdecode)") == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 1));
    std::string state;
    pid_t parent = 0;
    rest >> state >> parent;
    if (parent != getpid()) continue;
    const auto pid = static_cast<pid_t>(std::stol(name));
    if (kill(pid, SIGSTOP) == 0) stopped.push_back(pid);
  }
  return stopped;
}

// Lets the stopped processes go on (those no request took and killed).
inline void ResumeDecoderProcesses(const std::vector<pid_t>& stopped)
{
  for (const pid_t pid : stopped) kill(pid, SIGCONT);
}

}  // namespace qixtest
