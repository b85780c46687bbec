// Every message key that the GUI documents and the code hand to the
// translation has an English text in the shipped language files: a key
// without one reaches the screen as its bare name ("HelpTitle").
#include "foundation/qixLanguageManager.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path kSource = QIX_TEST_SOURCE_DIR;

// The layers whose sources may hold texts that reach the screen.
const char* const kCodeFolders[] = {"foundation", "files", "image", "codecs", "formats", "annotations",
                                    "viewer", "shellex", "platform", "rocket"};

// Bracketed words in the code that are not message keys.
struct NotAKey {
  const char* file;  // relative to the source folder
  const char* word;
};
const NotAKey kNotKeys[] = {
    // The menus' key column draws these two as a drop-down arrow and a
    // remove box, never as text.
    {"viewer/gui/qixvMenuItems.cpp", "Dropdown"},
    {"viewer/gui/qixvMenuItems.cpp", "Remove"},
    {"viewer/annotationtools/qixvAnnotateMenu.cpp", "Dropdown"},
    {"viewer/annotationtools/qixvAnnotationFavouriteMenus.cpp", "Dropdown"},
    {"viewer/annotationtools/qixvAnnotationFavouriteMenus.cpp", "Remove"},
    // Stands in the filter menu's item markup for a caption of plain text
    // until the escaped caption replaces it.
    {"viewer/gui/qixvFilterMenu.cpp", "qixvFilterMenuCaption"},
    // Level tags of the GUI engine's log lines.
    {"rocket/Core/SystemInterface.cpp", "error"},
    {"rocket/Core/SystemInterface.cpp", "assert"},
    {"rocket/Core/SystemInterface.cpp", "warning"},
    {"rocket/Core/SystemInterface.cpp", "info"},
    {"rocket/Core/SystemInterface.cpp", "debug"},
};

std::string ReadFile(const fs::path& path)
{
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The string literals of C++ source text, comments skipped (a key named in
// a comment is an example, not a use). Escapes are kept as written.
std::vector<std::string> StringLiterals(const std::string& text)
{
  std::vector<std::string> literals;
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    if (text.compare(i, 2, "//") == 0) {
      i = text.find('\n', i);
    } else if (text.compare(i, 2, "/*") == 0) {
      const std::size_t end = text.find("*/", i + 2);
      i = end == std::string::npos ? end : end + 2;
    } else if (text.compare(i, 2, "R\"") == 0 && (i == 0 || !(std::isalnum(static_cast<unsigned char>(text[i - 1])) ||
                                                             text[i - 1] == '_'))) {
      const std::size_t open = text.find('(', i);
      const std::string close = ")" + text.substr(i + 2, open - i - 2) + "\"";
      const std::size_t end = text.find(close, open);
      literals.push_back(text.substr(open + 1, end - open - 1));
      i = end == std::string::npos ? end : end + close.size();
    } else if (text[i] == '"' || text[i] == '\'') {
      const char quote = text[i];
      std::size_t j = i + 1;
      while (j < n && text[j] != quote)
        j += text[j] == '\\' ? 2 : 1;
      if (quote == '"')
        literals.push_back(text.substr(i + 1, j - i - 1));
      i = j + 1;
    } else {
      ++i;
    }
  }
  return literals;
}

// The keys of the tokens in a text, as the language manager finds them:
// "[", up to 49 letters and digits, then "]" or "|".
std::vector<std::string> BracketKeys(const std::string& text)
{
  static const std::regex token(R"(\[([A-Za-z0-9]{1,49})[\]|])");
  std::vector<std::string> keys;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), token); it != std::sregex_iterator(); ++it)
    keys.push_back((*it)[1]);
  return keys;
}

// Keys handed to the lookups without brackets: the literals inside the
// argument lists of the text-lookup calls ("GetTerm("AppName")",
// "DefaultExportName(h ? "A" : "B", true)") and those that
// GetDisplayNameKey returns (the code puts them between brackets itself).
// The two scans over a whole source are written out by hand: the standard
// library's regular expressions take half a minute over the tree.
bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

std::size_t SkipSpace(const std::string& text, std::size_t i)
{
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
    ++i;
  return i;
}

// Where each argument list of a lookup call opens, just past its "(": a
// whole word GetTerm, FindTerm, GetTermInLanguage, Term or
// DefaultExportName, white space, then "(".
std::vector<std::size_t> LookupCallArguments(const std::string& text)
{
  static const std::set<std::string> kCalls = {"GetTerm", "FindTerm", "GetTermInLanguage", "Term",
                                               "DefaultExportName"};
  std::vector<std::size_t> opens;
  for (std::size_t i = 0; i < text.size();) {
    if (!IsWordChar(text[i])) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && IsWordChar(text[end]))
      ++end;
    if (kCalls.count(text.substr(i, end - i)) != 0) {
      const std::size_t open = SkipSpace(text, end);
      if (open < text.size() && text[open] == '(') {
        opens.push_back(open + 1);
        end = open + 1;
      }
    }
    i = end;
  }
  return opens;
}

// Where each body of a GetDisplayNameKey definition opens, just past its
// "{": "::GetDisplayNameKey()", white space, "const", white space, "{".
std::vector<std::size_t> DisplayNameBodies(const std::string& text)
{
  static const std::string kName = "::GetDisplayNameKey()";
  std::vector<std::size_t> bodies;
  for (std::size_t at = text.find(kName); at != std::string::npos; at = text.find(kName, at + 1)) {
    std::size_t i = SkipSpace(text, at + kName.size());
    if (text.compare(i, 5, "const") != 0)
      continue;
    i = SkipSpace(text, i + 5);
    if (i < text.size() && text[i] == '{')
      bodies.push_back(i + 1);
  }
  return bodies;
}

std::vector<std::string> BareKeys(const std::string& text)
{
  static const std::regex bare("^([A-Za-z0-9]{1,49})(\\|.*)?$");
  std::vector<std::string> keys;
  const auto collect = [&](std::size_t begin, std::size_t end) {
    for (const std::string& literal : StringLiterals(text.substr(begin, end - begin))) {
      std::smatch match;
      if (std::regex_match(literal, match, bare))
        keys.push_back(match[1]);
    }
  };
  for (const std::size_t open : LookupCallArguments(text)) {
    int depth = 1;
    std::size_t j = open;
    while (j < text.size() && depth > 0) {
      if (text[j] == '(')
        ++depth;
      else if (text[j] == ')')
        --depth;
      ++j;
    }
    collect(open, j);
  }
  for (const std::size_t body : DisplayNameBodies(text))
    collect(body, text.find("\n}", body));
  return keys;
}

bool IsNotAKey(const std::string& file, const std::string& key)
{
  for (const NotAKey& entry : kNotKeys)
    if (file == entry.file && key == entry.word)
      return true;
  return false;
}

// Every key in use, with the files that use it.
std::map<std::string, std::set<std::string>> KeysInUse()
{
  std::map<std::string, std::set<std::string>> keys;
  for (const auto& entry : fs::recursive_directory_iterator(kSource / "gui")) {
    if (entry.path().extension() != ".rml")
      continue;
    for (const std::string& key : BracketKeys(ReadFile(entry.path())))
      keys[key].insert(fs::relative(entry.path(), kSource).string());
  }
  for (const char* folder : kCodeFolders) {
    for (const auto& entry : fs::recursive_directory_iterator(kSource / folder)) {
      const fs::path extension = entry.path().extension();
      if (extension != ".cpp" && extension != ".h")
        continue;
      const std::string file = fs::relative(entry.path(), kSource).string();
      const std::string text = ReadFile(entry.path());
      std::vector<std::string> found = BareKeys(text);
      for (const std::string& literal : StringLiterals(text))
        for (const std::string& key : BracketKeys(literal))
          found.push_back(key);
      for (const std::string& key : found)
        if (!IsNotAKey(file, key))
          keys[key].insert(file);
    }
  }
  return keys;
}

}  // namespace

TEST(MessageKeyTexts, ScannerFindsEveryKindOfUse)
{
  const std::string code = R"(// "[InComment]" is no use
    Show("[Plain]"); Show("x [WithArgument|%s] y"); Show('[');
    GetTerm("AppName"); DefaultExportName(h ? "Histo" : "Profile", true);
    qixString qixPin::GetDisplayNameKey() const
    {
      return "AnnotatePin";
    }
    /* "[InBlock]" */ Show(R"x([Raw])x");)";
  std::set<std::string> found;
  for (const std::string& literal : StringLiterals(code))
    for (const std::string& key : BracketKeys(literal))
      found.insert(key);
  for (const std::string& key : BareKeys(code))
    found.insert(key);
  EXPECT_EQ(found, (std::set<std::string>{"AnnotatePin", "AppName", "Histo", "Plain", "Profile", "Raw",
                                          "WithArgument"}));
}

TEST(MessageKeyTexts, EveryKeyInUseHasAnEnglishText)
{
  qixLanguageManager languages("english", qixFilename(kSource.string()));
  int english = -1;
  for (int i = 0; i < languages.GetLanguageCount(); ++i)
    if (languages.GetLanguageNameAt(i) == "english")
      english = i;
  ASSERT_GE(english, 0) << "no english.lan under " << kSource / "languages";

  const auto keys = KeysInUse();
  // The scan reaches the documents, the menus, the message line and the
  // lookups by name.
  for (const char* known : {"HelpTitle", "Exported", "Ok", "DefaultFilenameHistogram", "AnnotateCounter",
                            "SliderDefault"})
    EXPECT_EQ(keys.count(known), 1u) << known << " not found by the scan";
  EXPECT_GT(keys.size(), 250u);

  for (const auto& [key, files] : keys) {
    EXPECT_FALSE(languages.GetTermInLanguage(key, english).empty())
        << "no English text for \"" << key << "\", used in " << *files.begin();
  }
}

// The help tells the gestures the tools have: a double click on the slide
// zooms in (the pointer tool), so the annotation details open from the
// annotation's menu item, whose caption the help names.
TEST(MessageKeyTexts, TheHelpOnEditingAnnotationsNamesTheWayToTheirDetails)
{
  qixLanguageManager languages("english", qixFilename(kSource.string()));
  int english = -1;
  for (int i = 0; i < languages.GetLanguageCount(); ++i)
    if (languages.GetLanguageNameAt(i) == "english")
      english = i;
  ASSERT_GE(english, 0);
  const std::string editing = languages.GetTermInLanguage("HelpEditingAnnotations10", english);
  const std::string item = languages.GetTermInLanguage("AnnotationEdit", english);
  ASSERT_FALSE(item.empty());
  EXPECT_EQ(editing.find("Double click"), std::string::npos) << editing;
  EXPECT_NE(editing.find(item), std::string::npos) << editing;
  EXPECT_NE(languages.GetTermInLanguage("HelpZooming60", english).find("Double click"), std::string::npos);
}
