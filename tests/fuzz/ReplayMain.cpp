// The driver of a fuzz target in builds without libFuzzer (g++): runs the
// target once on every file named on the command line, folders walked
// recursively; a name that does not exist is skipped (sample folders are
// optional). A crash or sanitizer report fails the run, as in libFuzzer.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

void RunFile(const std::filesystem::path& path, int& count)
{
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  ++count;
}

}  // namespace

int main(int argc, char** argv)
{
  int count = 0;
  for (int i = 1; i < argc; ++i) {
    const std::filesystem::path root(argv[i]);
    std::error_code error;
    if (std::filesystem::is_regular_file(root, error)) {
      RunFile(root, count);
      continue;
    }
    if (!std::filesystem::is_directory(root, error))
      continue;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root, error))
      if (entry.is_regular_file())
        RunFile(entry.path(), count);
  }
  std::printf("%d inputs replayed\n", count);
  return 0;
}
