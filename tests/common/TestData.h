#pragma once
// The folder of real sample files of other vendors' formats, if present.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <istream>
#include <string>
#include <vector>

namespace qixtest {

// Empty when the sample files are absent; tests then call GTEST_SKIP().
std::filesystem::path TestDataDir();

// A fresh empty folder for one test, removed at process exit.
std::filesystem::path TempDir(const char* name);

// Runs the operation in a child process as user and group 65534 (nobody)
// when this process is the superuser (who may read anything), else as this
// user; its exit status is the operation's answer (0 to 127), or -1 when
// the child could not drop its privileges. The child must only make the
// calls under test: it runs beside copies of the parent's threads' memory.
int RunAsNobody(const std::function<int()>& operation);

// A whole file in one read (empty when it cannot be opened), and what is
// left of a stream. Tests build without optimisation, where copying
// through stream iterators costs seconds for a sample file.
inline std::vector<std::uint8_t> ReadRest(std::istream& in)
{
  std::vector<std::uint8_t> bytes;
  const std::streampos at = in.tellg();
  in.seekg(0, std::ios::end);
  const std::streampos end = in.tellg();
  if (at < 0 || end < at) return bytes;
  in.seekg(at);
  bytes.resize(static_cast<std::size_t>(end - at));
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

inline std::vector<std::uint8_t> ReadFileBytes(const std::filesystem::path& path)
{
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  return ReadRest(in);
}

inline std::string ReadFileText(const std::filesystem::path& path)
{
  std::string text;
  std::ifstream in(path, std::ios::binary);
  in.seekg(0, std::ios::end);
  const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : 0;
  if (size <= 0) return text;
  in.seekg(0);
  text.resize(static_cast<std::size_t>(size));
  in.read(text.data(), size);
  text.resize(static_cast<std::size_t>(in.gcount()));
  return text;
}

// What a shell command writes to its standard output (empty when it cannot
// be started).
inline std::string CommandOutput(const std::string& command)
{
  std::string out;
  if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    ::pclose(pipe);
  }
  return out;
}

}  // namespace qixtest

#define QIX_REQUIRE_TESTDATA(rel)                                              \
  const std::filesystem::path testdata_path = qixtest::TestDataDir() / (rel); \
  if (qixtest::TestDataDir().empty() || !std::filesystem::exists(testdata_path)) \
  GTEST_SKIP() << "sample file absent: " << (rel)
