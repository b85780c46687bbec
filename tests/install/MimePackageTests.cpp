// The slide types of the desktop against the format registry: every
// extension of KnownImageFormats has a type (the MIME package's own or the
// shared database's), the table that the install check types its stand-in
// files with (registry_types.txt) lists it with that type, and the desktop
// entry names the type where the viewer opens it; every glob of the MIME
// package is an extension of the registry. A registry row added without its
// type fails here.
#include "image/qixImageFormatRegistry.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

namespace {

std::string ReadText(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Glob extension ("svs" of "*.svs") -> type, of every <mime-type> of a
// shared-mime-info package.
std::map<std::string, std::string> GlobTypes(const std::string& xml)
{
  std::map<std::string, std::string> out;
  const std::string open = "<mime-type type=\"";
  for (std::size_t at = xml.find(open); at != std::string::npos; at = xml.find(open, at + 1)) {
    const std::size_t nameEnd = xml.find('"', at + open.size());
    const std::size_t end = xml.find("</mime-type>", at);
    if (nameEnd == std::string::npos || end == std::string::npos) break;
    const std::string type = xml.substr(at + open.size(), nameEnd - at - open.size());
    const std::string glob = "<glob pattern=\"*.";
    for (std::size_t g = xml.find(glob, nameEnd); g != std::string::npos && g < end; g = xml.find(glob, g + 1)) {
      const std::size_t patternEnd = xml.find('"', g + glob.size());
      out.emplace(xml.substr(g + glob.size(), patternEnd - g - glob.size()), type);
    }
  }
  return out;
}

struct ListedType {
  std::string type;
  bool viewer = false;
};

std::map<std::string, ListedType> RegistryTypesTable()
{
  std::map<std::string, ListedType> out;
  std::istringstream lines(ReadText(QIX_INSTALL_TEST_DIR "/registry_types.txt"));
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::string extension, kind, type, opened;
    words >> extension >> kind >> type >> opened;
    out[extension] = {type, opened == "viewer"};
  }
  return out;
}

std::set<std::string> DesktopEntryTypes()
{
  std::istringstream lines(ReadText(QIX_DESKTOP_ENTRY));
  std::string line;
  std::set<std::string> out;
  while (std::getline(lines, line)) {
    if (line.rfind("MimeType=", 0) != 0) continue;
    std::istringstream types(line.substr(9));
    std::string type;
    while (std::getline(types, type, ';'))
      if (!type.empty()) out.insert(type);
  }
  return out;
}

std::set<std::string> RegistryExtensions()
{
  std::set<std::string> out;
  for (const qixImageFormatEntry& entry : KnownImageFormats()) {
    std::istringstream extensions(entry.extensions);
    std::string extension;
    while (std::getline(extensions, extension, '|')) out.insert(extension);
  }
  return out;
}

TEST(MimePackage, EveryRegistryExtensionIsTypedAndOpened)
{
  const std::string shared = ReadText("/usr/share/mime/packages/freedesktop.org.xml");
  if (shared.empty()) GTEST_SKIP() << "the shared MIME database (shared-mime-info) is absent";
  const std::map<std::string, std::string> own = GlobTypes(ReadText(QIX_MIME_PACKAGE));
  const std::map<std::string, std::string> system = GlobTypes(shared);
  const std::map<std::string, ListedType> table = RegistryTypesTable();
  const std::set<std::string> opened = DesktopEntryTypes();
  ASSERT_FALSE(own.empty());
  ASSERT_FALSE(opened.empty());

  const std::set<std::string> extensions = RegistryExtensions();
  for (const std::string& extension : extensions) {
    SCOPED_TRACE("." + extension);
    // The longest glob that the name ends in: "x.ome.tif" is "*.tif"'s.
    std::string type;
    for (std::string suffix = extension; type.empty();) {
      if (const auto ours = own.find(suffix); ours != own.end())
        type = ours->second;
      else if (const auto theirs = system.find(suffix); theirs != system.end())
        type = theirs->second;
      const std::size_t dot = suffix.find('.');
      if (dot == std::string::npos) break;
      suffix.erase(0, dot + 1);
    }
    ASSERT_FALSE(type.empty()) << "no type has a glob that *." << extension << " matches";
    const auto listed = table.find(extension);
    ASSERT_NE(listed, table.end()) << "registry_types.txt lacks the extension";
    EXPECT_EQ(listed->second.type, type);
    if (listed->second.viewer) {
      EXPECT_TRUE(opened.count(type)) << "the desktop entry lacks " << type;
    }
  }
  for (const auto& [extension, type] : own) EXPECT_TRUE(extensions.count(extension)) << "*." << extension << " of " << type;
  for (const auto& [extension, listed] : table) EXPECT_TRUE(extensions.count(extension)) << extension << " is listed";
}

}  // namespace
