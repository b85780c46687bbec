#pragma once
// Shared by the transform tests: profiles from files, a scoped profile
// folder (QIX_RESOURCE_DIR), and the transicc oracle.
#include "foundation/qixBuffer.h"
#include "image/qixColorProfile.h"
#include "tests/common/TestData.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace colourtest {

inline std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path)
{
  return qixtest::ReadFileBytes(path);
}

inline void WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes)
{
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// An embedded-kind profile of a file's bytes.
inline qixColorProfilePtr ProfileFromFile(const std::filesystem::path& path)
{
  const std::vector<std::uint8_t> bytes = ReadFile(path);
  qixBuffer buffer;
  buffer.Assign(bytes.data(), bytes.size(), "test profile");
  return std::make_shared<const qixColorProfile>(buffer);
}

// Points the resource folders at a fresh folder with an empty "icc" folder
// for the scope of a test; profiles made in the scope read it.
class ScopedProfileFolder {
 public:
  explicit ScopedProfileFolder(const char* name) : m_root(qixtest::TempDir(name))
  {
    std::filesystem::create_directories(m_root / "icc");
    ::setenv("QIX_RESOURCE_DIR", m_root.c_str(), 1);
  }
  ~ScopedProfileFolder() { ::unsetenv("QIX_RESOURCE_DIR"); }
  std::filesystem::path Icc() const { return m_root / "icc"; }
  const std::filesystem::path& Root() const { return m_root; }

 private:
  std::filesystem::path m_root;
};

inline bool HaveTransicc()
{
  return std::system("transicc -h >/dev/null 2>&1 </dev/null; command -v transicc >/dev/null 2>&1") == 0;
}

// Runs transicc from the profile to sRGB, perceptual, on lines of three
// floats (0..255); with sixteen the output is 16-bit encoded integers, else
// floats 0..255. Returns the numbers it printed.
inline std::vector<double> RunTransicc(const std::filesystem::path& profile, const std::string& input,
                                       bool sixteen)
{
  const std::filesystem::path folder = qixtest::TempDir("transicc");
  const std::filesystem::path in = folder / "in.txt";
  std::ofstream(in) << input;
  const std::string command = "transicc -i'" + profile.string() + "' -t0 -n" + (sixteen ? " -e -w" : "") + " < '" +
                              in.string() + "' 2>/dev/null";
  std::vector<double> values;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr)
    return values;
  double v = 0;
  while (std::fscanf(pipe, "%lf", &v) == 1)
    values.push_back(v);
  ::pclose(pipe);
  return values;
}

}  // namespace colourtest
