#pragma once
// Running the tools that read exported files back (poppler's pdftotext,
// pdfinfo, pdfimages...): a command's standard output and errors.
#include <cstdio>
#include <string>

namespace exporttest {

inline std::string RunCommand(const std::string& command)
{
  std::string out;
  if (std::FILE* pipe = ::popen((command + " 2>&1").c_str(), "r")) {
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    ::pclose(pipe);
  }
  return out;
}

}  // namespace exporttest
