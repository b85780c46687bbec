#pragma once
// Small helpers shared by the annotation tests: transforms, an element
// parsed from text, and running outside tools.
#include "annotations/qixAnnotationTransform.h"
#include "annotations/qixAnnotationXml.h"
#include "foundation/qixXmlDocument.h"
#include "tests/common/TestData.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace qixtest {

// Origin (0, 0), the given scale in x and y, the given lens.
inline qixAnnotationTransform Transform(float nmPerPixel, float lens)
{
  return {0, 0, nmPerPixel, nmPerPixel, lens};
}

// An uncalibrated image: no scale, no lens.
inline qixAnnotationTransform PixelTransform()
{
  return {};
}

// A parsed document whose first element is returned by Element().
class ParsedXml {
 public:
  explicit ParsedXml(const std::string& text) { m_document.Parse(text, true); }
  qixXmlNode* Element() { return FindXmlElement(&m_document, qixString()); }
  qixXmlDocument& Document() { return m_document; }

 private:
  qixXmlDocument m_document;
};

// A fresh document holding an element "root" to write children into.
class WriteTarget {
 public:
  WriteTarget() { m_root = AppendXmlElement(&m_document, "root", qixVariant(qixString()), &m_document); }
  qixXmlNode* Root() { return m_root; }
  qixXmlDocument& Document() { return m_document; }
  // The first element child of the root.
  qixXmlNode* First() { return FindXmlElement(m_root, qixString()); }

 private:
  qixXmlDocument m_document;
  qixXmlNode* m_root;
};

// Equal texts, or a failure naming the first line that differs.
inline testing::AssertionResult SameText(const std::string& actual, const std::string& expected)
{
  if (actual == expected)
    return testing::AssertionSuccess();
  std::size_t line = 1, start = 0;
  std::size_t i = 0;
  while (i < actual.size() && i < expected.size() && actual[i] == expected[i]) {
    if (actual[i] == '\n') {
      ++line;
      start = i + 1;
    }
    ++i;
  }
  auto lineAt = [start](const std::string& text) {
    const std::size_t end = text.find('\n', start);
    return start >= text.size() ? std::string("<end>") : text.substr(start, end == std::string::npos ? std::string::npos : end - start);
  };
  return testing::AssertionFailure() << "texts differ at line " << line << " (sizes " << actual.size() << " and "
                                     << expected.size() << "):\n  actual:   " << lineAt(actual)
                                     << "\n  expected: " << lineAt(expected);
}

inline void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes)
{
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Runs a shell command; its exit status and combined output.
struct CommandResult {
  int status = -1;
  std::string output;
};

inline CommandResult RunCommand(const std::string& command)
{
  CommandResult result;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe)
    return result;
  char buffer[4096];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
    result.output.append(buffer, got);
  result.status = ::pclose(pipe);
  return result;
}

inline bool HaveXmllint()
{
  return std::filesystem::exists("/usr/bin/xmllint");
}

inline bool HaveShapely()
{
  return std::filesystem::exists("/usr/bin/python3") &&
         RunCommand("/usr/bin/python3 -c 'import shapely.geometry'").status == 0;
}

}  // namespace qixtest
