#pragma once
// A folder of the fuzz process for targets whose reader finds further files
// beside the one it opens: made under the system's temporary folder on first
// use (named by the prefix and the process id), removed with everything in
// it when the process ends.
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace qixfuzz {

inline const std::filesystem::path& ProcessFolder(const std::string& prefix)
{
  static const std::filesystem::path folder = [&] {
    const auto p = std::filesystem::temp_directory_path() / (prefix + std::to_string(::getpid()));
    std::filesystem::create_directories(p);
    static struct Cleanup {
      std::filesystem::path path;
      ~Cleanup()
      {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
      }
    } cleanup{p};
    return p;
  }();
  return folder;
}

}  // namespace qixfuzz
