#pragma once
// The folder of real sample files of other vendors' formats, if present.
#include <filesystem>

namespace qixtest {

// Empty when the sample files are absent; tests then call GTEST_SKIP().
std::filesystem::path TestDataDir();

// A fresh empty folder for one test, removed at process exit.
std::filesystem::path TempDir(const char* name);

}  // namespace qixtest

#define QIX_REQUIRE_TESTDATA(rel)                                              \
  const std::filesystem::path testdata_path = qixtest::TestDataDir() / (rel); \
  if (qixtest::TestDataDir().empty() || !std::filesystem::exists(testdata_path)) \
  GTEST_SKIP() << "sample file absent: " << (rel)
