#pragma once
// Small helpers shared by the file tests: fixture files, environment
// overrides and a capture of the log entries written through the log hook.
#include "foundation/qixException.h"
#include "foundation/qixString.h"
#include "tests/common/TestData.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace qixtest {

inline void WriteBytes(const std::filesystem::path& path, const std::string& bytes)
{
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadBytes(const std::filesystem::path& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Sets (or, with null, removes) an environment variable for one scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : m_name(name)
  {
    if (const char* old = std::getenv(name))
      m_old = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv()
  {
    if (m_old)
      setenv(m_name.c_str(), m_old->c_str(), 1);
    else
      unsetenv(m_name.c_str());
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string m_name;
  std::optional<std::string> m_old;
};

// Collects the process log entries written while it exists.
class LogCapture {
 public:
  LogCapture()
  {
    Lines().clear();
    SetExceptionLogHook([](const qixString& text) {
      std::lock_guard<std::mutex> lock(Mutex());
      Lines().push_back(text);
    });
  }
  ~LogCapture() { SetExceptionLogHook(nullptr); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<qixString> Get() const
  {
    std::lock_guard<std::mutex> lock(Mutex());
    return Lines();
  }

 private:
  static std::vector<qixString>& Lines()
  {
    static std::vector<qixString> lines;
    return lines;
  }
  static std::mutex& Mutex()
  {
    static std::mutex mutex;
    return mutex;
  }
};

}  // namespace qixtest
