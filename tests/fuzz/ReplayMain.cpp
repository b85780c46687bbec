// The driver of the fuzz targets in builds without libFuzzer (g++):
//   fuzz_replay <target> inputs...
// runs the named target once on every file named after it, folders walked
// recursively; a name that does not exist is skipped (sample folders are
// optional). A crash or sanitizer report fails the run, as in libFuzzer; an
// unknown target fails it too.
#include "tests/fuzz/ReplayTargets.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

namespace {

void RunFile(qixfuzz::FuzzEntry target, const std::filesystem::path& path, int& count)
{
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  target(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  ++count;
}

}  // namespace

int main(int argc, char** argv)
{
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <target> [files or folders...]\n", argv[0]);
    return 2;
  }
  const qixfuzz::FuzzEntry target = qixfuzz::FindReplayTarget(argv[1]);
  if (target == nullptr) {
    std::fprintf(stderr, "no fuzz target named %s\n", argv[1]);
    return 2;
  }
  int count = 0;
  for (int i = 2; i < argc; ++i) {
    const std::filesystem::path root(argv[i]);
    std::error_code error;
    if (std::filesystem::is_regular_file(root, error)) {
      RunFile(target, root, count);
      continue;
    }
    if (!std::filesystem::is_directory(root, error))
      continue;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root, error))
      if (entry.is_regular_file())
        RunFile(target, entry.path(), count);
  }
  std::printf("%d inputs replayed\n", count);
  return 0;
}
