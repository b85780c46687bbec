#pragma once
// The process log goes to a file of the test's own while this lives, so that
// what the test reads back is only what it logged: the program's shared log
// (GetLogFilePath) is written by every test process running beside it, and
// an entry equal to the one before it is folded into that line. Header
// only, so that any test program can use it.
#include "foundation/qixLogger.h"
#include "foundation/qixString.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>

namespace qixtest {

class OwnLogFile final {
 public:
  explicit OwnLogFile(std::filesystem::path path)
      : m_path(std::move(path)), m_logger(dynamic_cast<qixFileLogger&>(GetLogger())),
        m_saved(m_logger.GetFilename())
  {
    std::filesystem::remove(m_path);
    m_logger.SetFilename(m_path.string());
  }
  ~OwnLogFile() { m_logger.SetFilename(m_saved); }
  OwnLogFile(const OwnLogFile&) = delete;
  OwnLogFile& operator=(const OwnLogFile&) = delete;

  const std::filesystem::path& GetPath() const { return m_path; }
  // Everything logged since this was made.
  std::string Read() const
  {
    std::ifstream file(m_path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  }

 private:
  std::filesystem::path m_path;
  qixFileLogger& m_logger;
  qixString m_saved;
};

}  // namespace qixtest
