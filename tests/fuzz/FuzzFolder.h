#pragma once
// Folders of the fuzz process for targets whose reader finds further files
// beside the one it opens.
//
// ProcessFolder: made under the system's temporary folder on first use (named
// by the prefix and the process id), removed with everything in it when the
// process ends.
//
// FuzzFolder: an input that stands for several files: its parts, separated
// by kPartSeparator, are written into a folder of this process under the
// names the target gives (parts beyond the names are dropped), after the
// files of the previous input were removed. The folder goes at exit.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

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


inline constexpr std::string_view kPartSeparator = "\n--qix-next-file--\n";

class FuzzFolder final {
 public:
  explicit FuzzFolder(const char* tag)
      : m_folder(std::filesystem::temp_directory_path() /
                 (std::string("qix-fuzz-") + tag + "-" + std::to_string(::getpid())))
  {
  }
  ~FuzzFolder()
  {
    std::error_code error;
    std::filesystem::remove_all(m_folder, error);
  }
  FuzzFolder(const FuzzFolder&) = delete;
  FuzzFolder& operator=(const FuzzFolder&) = delete;

  // Writes the parts; returns the path of the first name.
  std::filesystem::path Write(const std::uint8_t* data, std::size_t size, const std::vector<std::string>& names)
  {
    std::error_code error;
    std::filesystem::remove_all(m_folder, error);
    std::filesystem::create_directories(m_folder);
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::size_t start = 0;
    for (const std::string& name : names) {
      const std::size_t end = input.find(kPartSeparator, start);
      const std::string_view part = input.substr(start, end == std::string_view::npos ? end : end - start);
      std::ofstream(m_folder / name, std::ios::binary).write(part.data(), static_cast<std::streamsize>(part.size()));
      if (end == std::string_view::npos)
        break;
      start = end + kPartSeparator.size();
    }
    return m_folder / names.front();
  }

 private:
  std::filesystem::path m_folder;
};

}  // namespace qixfuzz
