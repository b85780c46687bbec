#include "foundation/qixFilename.h"

#include "foundation/qixTextCodecs.h"

#include <cstring>

const char* const TemporaryFileSuffix = ".ktsctmp";
const char* const OmeTiffExtensions[5] = {".ome.tiff", ".ome.tif", ".ome.btf", ".ome.tf8",
                                          ".ome.tf2"};

namespace {

constexpr size_t kTemporarySuffixLength = 8;

bool IsSeparator(char c)
{
  return c == '/' || c == '\\';
}

bool IsAsciiLetter(char c)
{
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// "X:" at the start, followed by a separator or nothing: a Windows drive.
bool StartsWithDrive(const qixString& text)
{
  return text.size() >= 2 && IsAsciiLetter(text[0]) && text[1] == ':' &&
         (text.size() == 2 || IsSeparator(text[2]));
}

struct PrefixRewrite {
  const char* prefix;
  const char* replacement;
  bool rootsPath;  // the replacement keeps a POSIX path rooted
};

// Applied in this order, each to the text as the earlier ones left it. The
// "file:" forms whose Windows replacement is empty keep the "/" of a POSIX
// path ("file:///home/u" is "/home/u") and drop it before a drive letter
// ("file:///C:/x" is "C:/x").
const PrefixRewrite kPrefixRewrites[] = {
    {"file:////localhost/", "", true},
    {"file://localhost/", "", true},
    {"file:////", "\\\\", false},
    {"file:///", "", true},
    {"file://", "\\\\", false},
    {"file:/", "", true},
    {"\\\\?\\UNC\\", "\\\\", false},
    {"\\\\?\\", "", false},
};

size_t Utf8Length(const qixString& text)
{
  size_t n = 0;
  for (char c : text) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
      ++n;
  }
  return n;
}

}  // namespace

void qixFilename::Set(const qixString& text, bool canonicalise)
{
  qixString s = text;
  TrimLeft(s);
  TrimRight(s);
  const size_t firstNonQuote = s.find_first_not_of('"');
  s.erase(0, firstNonQuote == qixString::npos ? s.size() : firstNonQuote);
  while (!s.empty() && s.back() == '"')
    s.pop_back();

  const bool fileUrl = StartsWith(s, "file:/", false);
  for (const PrefixRewrite& rule : kPrefixRewrites) {
    if (!StartsWith(s, rule.prefix, false))
      continue;
    s = rule.replacement + s.substr(std::strlen(rule.prefix));
    if (rule.rootsPath && !StartsWithDrive(s) && !(s.size() >= 1 && IsSeparator(s[0])))
      s.insert(0, "/");
  }
  if (fileUrl)
    s = PercentDecode(s);

  // Trailing separators go; a path made only of separators is the root.
  while (s.size() > 1 && IsSeparator(s.back()))
    s.pop_back();
  for (char& c : s) {
    if (c == '\\')
      c = '/';
  }
  assign(s);
  if (canonicalise)
    Canonicalize();
}

void qixFilename::Canonicalize()
{
  qixString s = *this;
  if (StartsWith(s, "\\\\?\\", false) || StartsWith(s, "//?/", false))
    s.erase(0, 4);

  qixString root;
  if (s.size() >= 2 && IsSeparator(s[0]) && IsSeparator(s[1]))
    root = "//";
  else if (!s.empty() && IsSeparator(s[0]))
    root = "/";

  std::vector<qixString> parts;
  size_t fixed = 0;  // parts that ".." may not remove: a drive
  size_t start = 0;
  for (size_t i = 0; i <= s.size(); ++i) {
    if (i < s.size() && !IsSeparator(s[i]))
      continue;
    qixString part = s.substr(start, i - start);
    start = i + 1;
    if (part.empty() || part == ".")
      continue;
    if (parts.empty() && root.empty() && StartsWithDrive(part) && part.size() == 2) {
      parts.push_back(part);
      fixed = 1;
      continue;
    }
    if (part == "..") {
      if (parts.size() > fixed && parts.back() != "..") {
        parts.pop_back();
        continue;
      }
      // Above the root of an absolute path there is nothing to climb to; a
      // relative path keeps what it cannot resolve.
      if (!root.empty() || fixed > 0)
        continue;
    }
    parts.push_back(part);
  }

  qixString out = root;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0)
      out += '/';
    out += parts[i];
  }
  if (out == "//")
    out = "/";
  assign(out);
}

int qixFilename::FindLastSeparator() const
{
  const size_t at = find_last_of("/\\");
  return at == npos ? -1 : static_cast<int>(at);
}

qixFilename qixFilename::GetFolder() const
{
  const int at = FindLastSeparator();
  if (at < 0)
    return qixFilename();
  if (at == 0)
    return size() > 1 ? qixFilename("/") : qixFilename();
  return qixFilename(substr(0, at));
}

qixString qixFilename::GetName() const
{
  const int at = FindLastSeparator();
  return at < 0 ? qixString(*this) : qixString(substr(at + 1));
}

qixString qixFilename::GetExtension(bool includeTemporary) const
{
  qixString name = GetName();
  qixString temporary;
  if (EndsWithNoCase(name, TemporaryFileSuffix)) {
    name.resize(name.size() - kTemporarySuffixLength);
    if (includeTemporary)
      temporary = TemporaryFileSuffix + 1;
  }
  qixString extension;
  bool found = false;
  for (const char* compound : OmeTiffExtensions) {
    if (EndsWithNoCase(name, compound)) {
      extension = compound + 1;
      found = true;
      break;
    }
  }
  if (!found) {
    const size_t dot = name.rfind('.');
    if (dot == npos)
      return temporary;
    extension = name.substr(dot + 1);
  }
  if (temporary.empty())
    return extension;
  return extension + "." + temporary;
}

qixString qixFilename::GetExtensionLower() const
{
  qixString extension = GetExtension(false);
  return MakeLower(extension, std::locale::classic());
}

qixString qixFilename::GetLastExtension() const
{
  const qixString name = GetName();
  const size_t dot = name.rfind('.');
  return dot == npos ? qixString() : qixString(name.substr(dot + 1));
}

qixString qixFilename::GetNameWithoutExtension() const
{
  const qixString name = GetName();
  const qixString extension = GetExtension(true);
  if (extension.empty() || extension.size() + 1 > name.size())
    return name;
  return name.substr(0, name.size() - extension.size() - 1);
}

qixString qixFilename::GetNameWithoutLastExtension() const
{
  const qixString name = GetName();
  const qixString extension = GetLastExtension();
  if (extension.empty())
    return name;
  return name.substr(0, name.size() - extension.size() - 1);
}

bool qixFilename::HasExtension(const qixString& extension) const
{
  return EqualsNoCase(GetExtension(true), extension);
}

qixString qixFilename::GetAbbreviated(int maxLength) const
{
  qixString rest = *this;
  char cutSeparator = 0;
  while (Utf8Length(rest) > static_cast<size_t>(maxLength < 0 ? 0 : maxLength)) {
    const size_t at = rest.find_first_of("/\\");
    if (at == npos)
      break;
    cutSeparator = rest[at];
    rest.erase(0, at + 1);
  }
  if (cutSeparator == 0)
    return *this;
  return qixString("...") + cutSeparator + rest;
}

qixFilename& qixFilename::Append(const qixString& part, bool makeLegal)
{
  qixString p = part;
  TrimRight(p);
  while (!p.empty() && IsSeparator(p.back()))
    p.pop_back();
  if (p.empty())
    return *this;
  if (makeLegal)
    p = MakeLegalFileName(p);
  if (!empty() && !IsSeparator(back()))
    push_back('/');
  append(p);
  return *this;
}

qixFilename& qixFilename::AppendAll(const std::vector<qixString>& parts, bool makeLegal)
{
  for (const qixString& part : parts)
    Append(part, makeLegal);
  return *this;
}

qixFilename qixFilename::Join(const qixString& part, bool makeLegal) const
{
  qixFilename out = *this;
  return out.Append(part, makeLegal);
}

qixFilename qixFilename::JoinParts(const std::vector<qixString>& parts, bool makeLegal) const
{
  qixFilename out = *this;
  return out.AppendAll(parts, makeLegal);
}

qixFilename qixFilename::GetSibling(const qixString& name) const
{
  return GetFolder().Join(name);
}

qixFilename qixFilename::GetSiblingParts(const std::vector<qixString>& parts) const
{
  return GetFolder().JoinParts(parts);
}

void qixFilename::SetName(const qixString& name)
{
  const int at = FindLastSeparator();
  if (at < 0)
    return;
  resize(at + 1);
  append(name);
}

void qixFilename::ReplaceBaseName(const qixString& name)
{
  const qixString extension = GetExtension(true);
  SetName(extension.empty() ? name : qixString(name + "." + extension));
}

void qixFilename::RemoveExtension()
{
  const qixString extension = GetExtension(true);
  if (extension.empty() || extension.size() + 1 > GetName().size())
    return;
  resize(size() - extension.size() - 1);
}

void qixFilename::ToBackslashes()
{
  for (char& c : *this) {
    if (c == '/')
      c = '\\';
  }
}

bool qixFilename::IsTemporary() const
{
  return EndsWithNoCase(*this, TemporaryFileSuffix);
}

qixFilename qixFilename::GetTemporaryName() const
{
  qixFilename out = *this;
  out.MakeTemporary();
  return out;
}

void qixFilename::MakeTemporary()
{
  if (!IsTemporary())
    append(TemporaryFileSuffix);
}

qixFilename qixFilename::GetFinalName() const
{
  qixFilename out = *this;
  out.MakeFinal();
  return out;
}

void qixFilename::MakeFinal()
{
  if (IsTemporary())
    resize(size() - kTemporarySuffixLength);
}

qixWideString qixFilename::GetWidePath() const
{
  return Utf8ToUtf16(*this);
}

qixString MakeLegalFileName(const qixString& text)
{
  qixString out = text;
  for (char& c : out) {
    switch (c) {
      case '\\':
      case '/':
      case '*':
      case '|':
        c = ' ';
        break;
      case '<':
        c = '(';
        break;
      case '>':
        c = ')';
        break;
      case '"':
        c = '\'';
        break;
      case '?':
        c = '.';
        break;
      case ':':
        c = '-';
        break;
      default:
        break;
    }
  }
  return out;
}

bool IsPlainNumber(const qixString& text, int maxDigits)
{
  if (text.empty() || text[0] == '0')
    return false;
  if (maxDigits > 0 && text.size() > static_cast<size_t>(maxDigits))
    return false;
  for (char c : text) {
    if (c < '0' || c > '9')
      return false;
  }
  return true;
}
