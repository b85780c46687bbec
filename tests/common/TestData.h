#pragma once
// The folder of real sample files of other vendors' formats, if present.
#include <cstdint>
#include <filesystem>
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
std::vector<std::uint8_t> ReadFileBytes(const std::filesystem::path& path);
std::string ReadFileText(const std::filesystem::path& path);
std::vector<std::uint8_t> ReadRest(std::istream& in);

}  // namespace qixtest

#define QIX_REQUIRE_TESTDATA(rel)                                              \
  const std::filesystem::path testdata_path = qixtest::TestDataDir() / (rel); \
  if (qixtest::TestDataDir().empty() || !std::filesystem::exists(testdata_path)) \
  GTEST_SKIP() << "sample file absent: " << (rel)
