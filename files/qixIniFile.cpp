#include "files/qixIniFile.h"

#include "foundation/qixException.h"
#include "foundation/qixLanguageManager.h"

#include <algorithm>
#include <functional>
#include <memory>

namespace {

// One pair line of the text: where it stands and what it stores.
struct PairLine {
  size_t line;                  // index among the "\n"-separated lines
  const qixString* section;     // the current section name
  std::vector<qixString> keys;  // one key, or the keys of "Prefix.A|B"
  qixString value;
};

// Walks the lines of normalised text, calling back for every pair line.
void ForEachPair(const std::vector<qixString>& lines, bool trimValueStart,
                 const std::function<void(const PairLine&)>& visit)
{
  qixString section;
  for (size_t i = 0; i < lines.size(); ++i) {
    const qixString& line = lines[i];
    if (line.empty())
      continue;
    const size_t equals = line.find('=');
    if (equals == qixString::npos || equals == 0) {
      section = line;
      std::erase(section, '[');
      std::erase(section, ']');
      continue;
    }
    qixString key = line.substr(0, equals);
    TrimLeft(key);
    TrimRight(key);
    qixString value = line.substr(equals + 1);
    TrimRight(value);
    if (trimValueStart)
      TrimLeft(value);

    PairLine pair{i, &section, {}, value};
    const size_t dot = key.find('.');
    if (dot != qixString::npos && key.find('|') != qixString::npos) {
      const qixString prefix = key.substr(0, dot + 1);
      for (const qixString& part : qixString::Split(key.substr(dot + 1), "|", false)) {
        if (!part.empty())
          pair.keys.push_back(prefix + part);
      }
    } else {
      pair.keys.push_back(key);
    }
    visit(pair);
  }
}

std::vector<qixString> SplitLines(const qixString& text)
{
  return qixString::Split(text, "\n", true);
}

// Language files are INI files in UTF-8; a term is the value of its key in
// the first section that holds it.
qixTermLookup ReadLanguageFile(const qixFilename& name)
{
  auto file = std::make_shared<const qixIniFile>(true, name);
  return [file](const qixString& key) { return file->FindValue(key, qixVariant()).GetString(); };
}


}  // namespace

// Installs the reader before main. Every program that links the library
// keeps this object, also where nothing else asks for INI files: the
// library's link options name this symbol (files/CMakeLists.txt).
extern "C" {
extern const bool qixLanguageFileReaderInstalled;
const bool qixLanguageFileReaderInstalled = (SetLanguageFileReader(&ReadLanguageFile), true);
}

qixIniFile::qixIniFile(bool utf8, const qixFilename& name)
    : m_name(name), m_utf8(utf8), m_trimValueStart(true)
{
  if (!m_name.empty()) {
    qixLocalFile file(m_name);
    Load(file);
  }
}

qixIniFile::qixIniFile(bool utf8, qixFile& file, bool trimValueStart)
    : m_name(file.GetFilename()), m_utf8(utf8), m_trimValueStart(trimValueStart)
{
  Load(file);
}

void qixIniFile::Load(qixFile& file)
{
  qixFileAccessor accessor = file.OpenRead(0, 0);
  const std::int64_t size = accessor.GetSize();
  if (size > kMaxFileBytes)
    throw qixException(6, m_name + " (too large)");

  // Only the bytes that are there are tested for the mark, so that files of
  // fewer than three bytes load too.
  unsigned char mark[3] = {0, 0, 0};
  const std::uint32_t got =
      accessor.Read(mark, static_cast<std::uint32_t>(std::min<std::int64_t>(3, size)), "Check BOM");
  std::int64_t count = size;
  if (got == 3 && mark[0] == 0xEF && mark[1] == 0xBB && mark[2] == 0xBF) {
    count = size - 3;
  } else {
    accessor.Seek(0);
  }
  qixString text(static_cast<size_t>(std::max<std::int64_t>(0, count)), '\0');
  const std::uint32_t read =
      text.empty() ? 0 : accessor.Read(text.data(), static_cast<std::uint32_t>(text.size()), qixString());
  text.resize(read);
  if (!m_utf8)
    text = AnsiToUtf8(text);
  m_text = NormaliseText(text);
  m_sections = Parse(m_text, m_trimValueStart);
}

qixString qixIniFile::NormaliseText(const qixString& text)
{
  qixString out = text;
  TrimLeft(out);
  TrimRight(out);
  ReplaceAll(out, "\r\n", "\n");
  ReplaceAll(out, "\r", "\n");
  return out;
}

qixIniFile::Sections qixIniFile::Parse(const qixString& text, bool trimValueStart)
{
  Sections sections;
  ForEachPair(SplitLines(text), trimValueStart, [&](const PairLine& pair) {
    Section& section = sections[*pair.section];
    for (const qixString& key : pair.keys)
      section[key] = pair.value;
  });
  return sections;
}

qixVariant qixIniFile::GetValue(const qixString& section, const qixString& key,
                                const qixVariant& defaultValue) const
{
  const auto s = m_sections.find(section);
  if (s == m_sections.end())
    return defaultValue;
  const auto k = s->second.find(key);
  if (k == s->second.end())
    return defaultValue;
  return qixVariant(k->second, true);
}

qixVariant qixIniFile::FindValue(const qixString& key, const qixVariant& defaultValue) const
{
  for (const auto& [name, section] : m_sections) {
    const auto k = section.find(key);
    if (k != section.end())
      return qixVariant(k->second, true);
  }
  return defaultValue;
}

const qixIniFile::Section* qixIniFile::GetSection(const qixString& section) const
{
  const auto s = m_sections.find(section);
  return s == m_sections.end() ? nullptr : &s->second;
}

void qixIniFile::SetValue(const qixString& key, const qixVariant& value)
{
  const qixString newLine = key + "=" + value.GetString(false);

  // The section whose value FindValue answers, and the line that set it
  // there (the last one, as later lines overwrite earlier ones).
  const qixString* section = nullptr;
  for (const auto& [name, keys] : m_sections) {
    if (keys.count(key) != 0) {
      section = &name;
      break;
    }
  }
  std::vector<qixString> lines = SplitLines(m_text);
  bool found = false;
  size_t target = 0;
  bool sharedLine = false;
  if (section) {
    ForEachPair(lines, m_trimValueStart, [&](const PairLine& pair) {
      if (!EqualsNoCase(*pair.section, *section))
        return;
      for (const qixString& k : pair.keys) {
        if (EqualsNoCase(k, key)) {
          found = true;
          target = pair.line;
          sharedLine = pair.keys.size() > 1;
        }
      }
    });
  }

  if (!found)
    lines.push_back(newLine);
  else if (sharedLine)
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(target) + 1, newLine);
  else
    lines[target] = newLine;

  qixString text;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0)
      text += '\n';
    text += lines[i];
  }
  m_text = NormaliseText(text);
  Write();
  m_sections = Parse(m_text, m_trimValueStart);
}

void qixIniFile::Write() const
{
  if (m_name.empty())
    return;
  qixString bytes = m_utf8 ? m_text : Utf16ToAnsi(Utf8ToUtf16(m_text));
  ReplaceAll(bytes, "\n", "\r\n");
  qixSimpleFile file(m_name, FileWrite);
  file.WriteString(bytes, qixString());
  file.SetEof();
}
