/*
 * Loads the language files of a folder into a list sorted by name and resolves bracketed keys
 * against it. The constructor fills the list and sets the current and fallback indices into it;
 * after that only the current index, the extra terms and the key suffix change. TranslateText
 * finds the tokens and hands each to FindTerm, which asks GetTermInLanguage for one language after
 * the other. The free functions map locales, language names and codes to each other, and find the
 * resource folder that the constructor falls back on.
 */
#include "foundation/qixLanguageManager.h"

#include "foundation/qixProgramPaths.h"
#include "foundation/qixException.h"
#include "foundation/qixLogger.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

// Defined here, so the header needs only the forward declaration. The terms are a callable that
// the reader returned, so this file knows nothing of the file format.
struct qixLanguageManager::Language {
  qixString name;
  qixTermLookup terms;
};

namespace {

// Constant-initialised, so a reader stored by another file's static initialiser before main is not
// overwritten later.
std::atomic<qixLanguageFileReader> g_languageFileReader{nullptr};

// Tokens look at no more than this many characters after the "[".
constexpr std::size_t kTokenWindow = 50;

// Plain ranges instead of isalnum: the result does not depend on the locale, and a byte of a UTF-8
// sequence ends the key.
bool IsAsciiAlnum(char c)
{
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

qixString ToLowerAscii(qixString s)
{
  return MakeLower(s, std::locale::classic());
}

// "Key|a||b" -> key "Key", arguments {"a", "", "b"}: empty pieces are kept,
// since an empty argument ends the substitution.
void SplitKeyText(const qixString& keyText, qixString& key, qixStringVector& arguments)
{
  // Without a bar, substr takes the whole text as the key and the loop is skipped. A trailing bar,
  // as in "Key|", yields one empty argument.
  std::size_t bar = keyText.find('|');
  key = keyText.substr(0, bar);
  arguments.clear();
  while (bar != qixString::npos) {
    std::size_t next = keyText.find('|', bar + 1);
    arguments.push_back(keyText.substr(bar + 1, next == qixString::npos ? qixString::npos
                                                                          : next - bar - 1));
    bar = next;
  }
}

struct LanguageCode {
  const char* code;
  const char* name;
};

constexpr LanguageCode kLanguageCodes[] = {
    {"eu", "basque"},  {"zh", "chinese"}, {"nl", "dutch"},    {"en", "english"},
    {"fr", "french"},  {"de", "german"},  {"it", "italian"},  {"ja", "japanese"},
    {"ko", "korean"},  {"pt", "portuguese"}, {"es", "spanish"}, {"sv", "swedish"},
};

// Languages the user's locale maps to; Swedish is in the code table but has
// no locale mapping of its own.
constexpr LanguageCode kLocaleLanguages[] = {
    {"zh", "chinese"}, {"de", "german"},  {"es", "spanish"}, {"fr", "french"},
    {"it", "italian"}, {"ja", "japanese"}, {"ko", "korean"}, {"nl", "dutch"},
    {"pt", "portuguese"}, {"eu", "basque"},
};

}  // namespace

void SetLanguageFileReader(qixLanguageFileReader reader)
{
  g_languageFileReader.store(reader);
}

qixLanguageFileReader GetLanguageFileReader()
{
  return g_languageFileReader.load();
}

// --- Construction --------------------------------------------------------

qixLanguageManager::qixLanguageManager(const qixString& requestedName, const qixFilename& folder)
{
  const qixFilename languagesFolder =
      folder.empty() ? GetResourceFolder("languages") : folder.Join("languages");

  std::vector<qixFilename> entries;
  try {
    entries = languagesFolder.GetFolderContents(0);
  } catch (const qixException& e) {
    LogMessage(e.GetDescription("english"));
  }

  const qixLanguageFileReader reader = GetLanguageFileReader();
  for (const qixFilename& entry : entries) {
    if (!EqualsNoCase(entry.GetExtension(true), "lan"))
      continue;
    // A missing reader is reported per file and leaves that language out; construction goes on.
    if (!reader) {
      LogMessage("No reader for language files: " + entry + " skipped");
      continue;
    }
    Language language;
    language.name = ToLowerAscii(entry.GetNameWithoutExtension());
    // Outside the try block above, so an exception of the reader leaves the constructor and no
    // manager comes into being.
    language.terms = reader(entry);
    LogMessage("Adding language " + language.name + " - " + entry);
    m_languages.push_back(std::move(language));
  }
  // Must come before the indices are chosen, since they are positions in this order. The list is
  // not changed afterwards, which keeps them valid.
  std::sort(m_languages.begin(), m_languages.end(), [](const Language& a, const Language& b) {
    return CompareNoCase(a.name, b.name) < 0;
  });

  int index = m_languages.empty() ? -1 : 0;
  for (int i = 0; i < GetLanguageCount(); ++i)
    if (EqualsNoCase(m_languages[i].name, requestedName))
      index = i;
  // Written only here, so other threads read it without a lock; m_current moves later and is
  // therefore atomic.
  m_fallback = index;
  m_current.store(index);
}

// Defaulted here and not in the header, because destroying the vector needs the complete Language.
qixLanguageManager::~qixLanguageManager() = default;

// --- Languages -----------------------------------------------------------

void qixLanguageManager::SelectLanguage(const qixString& name)
{
  for (int i = 0; i < GetLanguageCount(); ++i) {
    if (EqualsNoCase(m_languages[i].name, name)) {
      m_current.store(i);
      return;
    }
  }
  LogMessage("Invalid language specified resorting to fallback language");
  // With no languages this stores -1, which the readers of the index treat as "none" or as out of
  // range.
  m_current.store(m_fallback);
}

qixString qixLanguageManager::GetLanguageName() const
{
  // Loaded once, so the test and the subscript see the same index even if SelectLanguage runs in
  // between.
  int current = m_current.load();
  return current < 0 ? qixString("none") : m_languages[current].name;
}

int qixLanguageManager::GetLanguageCount() const
{
  return static_cast<int>(m_languages.size());
}

qixString qixLanguageManager::GetLanguageNameAt(int index) const
{
  if (index < 0 || index >= GetLanguageCount())
    return qixString();
  return m_languages[index].name;
}

qixString qixLanguageManager::GetLanguageDisplayName(int index) const
{
  return GetTermInLanguage("LanguageName", index);
}

// --- Terms ---------------------------------------------------------------

qixString qixLanguageManager::GetTermInLanguage(const qixString& keyText, int index) const
{
  if (index < 0 || index >= GetLanguageCount())
    return qixString();
  qixString key;
  qixStringVector arguments;
  SplitKeyText(keyText, key, arguments);

  const qixTermLookup& terms = m_languages[index].terms;
  qixString suffix;
  {
    // The suffix is copied and the lock released before the lookup is called, so no lock is held
    // while the callable runs. FindTerm also relies on this when it takes the same lock later.
    std::shared_lock lock(m_termsLock);
    suffix = m_suffix;
  }
  qixString text;
  // With the suffix "RUO", the key "LanguageName" is tried as "LanguageName.RUO" first; an empty
  // result falls through to the plain key.
  if (!suffix.empty())
    text = terms(key + "." + suffix);
  if (text.empty())
    text = terms(key);

  // Arguments go in one after the other, so a "#2#" inside the first argument is itself replaced
  // by the second. For "Key|a||b" only "#1#" is filled; "#2#" and "#3#" stay in the text.
  for (std::size_t n = 0; n < arguments.size() && !arguments[n].empty(); ++n) {
    qixString placeholder = FormatString("#%d#", static_cast<int>(n + 1));
    ReplaceAll(text, placeholder.c_str(), arguments[n].c_str());
  }
  return text;
}

bool qixLanguageManager::FindTerm(const qixString& keyText, qixString& text) const
{
  // An index of -1 needs no test here: GetTermInLanguage answers with an empty text.
  text = GetTermInLanguage(keyText, m_current.load());
  if (text.empty())
    text = GetTermInLanguage(keyText, m_fallback);
  if (!text.empty())
    return true;
  // Taken only after both language lookups have returned, as each locks m_termsLock itself and a
  // std::shared_mutex must not be locked twice by one thread.
  std::shared_lock lock(m_termsLock);
  // Searched with the whole keyText, arguments included: "Key|x" does not find an extra term set
  // as "Key".
  auto extra = m_extraTerms.find(keyText);
  if (extra != m_extraTerms.end()) {
    text = extra->second;
    return true;
  }
  text = keyText;
  return false;
}

qixString qixLanguageManager::GetTerm(const qixString& keyText) const
{
  qixString text;
  // The result can be ignored, because on a miss FindTerm has already put keyText into text.
  FindTerm(keyText, text);
  return text;
}

// One pass from left to right over the source, with the result built apart from it. Inserted terms
// are not scanned again, so brackets within a term stay as they are.
qixString qixLanguageManager::TranslateText(const qixString& text, int& count,
                                            const qixString& prefix,
                                            const qixString& suffix) const
{
  count = 0;
  qixString out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t open = text.find('[', pos);
    if (open == qixString::npos) {
      out.append(text, pos, qixString::npos);
      break;
    }
    out.append(text, pos, open - pos);

    const std::size_t keyStart = open + 1;
    // Capped by the rest of the text, so the key scan cannot run past the end.
    const std::size_t window = std::min(kTokenWindow, text.size() - keyStart);
    std::size_t keyLength = 0;
    while (keyLength < window && IsAsciiAlnum(text[keyStart + keyLength]))
      ++keyLength;
    const std::size_t after = keyStart + keyLength;

    std::size_t close = qixString::npos;
    // A key that fills the window was either cut off by the end of the text or has 50 characters;
    // neither is a token, and text[after] is not read. That is why 49 is the longest key.
    if (keyLength < window) {
      if (text[after] == ']')
        close = after;
      else if (text[after] == '|')
        close = text.find(']', after);
    }
    if (close == qixString::npos) {
      // Not a token (also "[Key|..." without a later "]"): the "[" becomes
      // the prefix and scanning goes on after the key.
      out += prefix;
      out.append(text, keyStart, keyLength);
      // Resumes at the character that ended the key, which may open a token itself: in "[[OK]" the
      // first bracket becomes the prefix and "[OK]" is still translated.
      pos = after;
      continue;
    }

    const qixString inner = text.substr(keyStart, close - keyStart);
    qixString term;
    if (FindTerm(inner, term)) {
      out += term;
      ++count;
    } else {
      out += prefix;
      out += inner;
      out += suffix;
    }
    pos = close + 1;
  }
  return out;
}

qixString qixLanguageManager::TranslateText(const qixString& text, const qixString& prefix,
                                            const qixString& suffix) const
{
  int count = 0;
  return TranslateText(text, count, prefix, suffix);
}

void qixLanguageManager::SetTerm(const qixString& key, const qixString& text)
{
  std::unique_lock lock(m_termsLock);
  m_extraTerms[key] = text;
}

void qixLanguageManager::SetKeySuffix(const qixString& suffix)
{
  std::unique_lock lock(m_termsLock);
  m_suffix = suffix;
}

// --- Language names and codes --------------------------------------------

qixString LanguageNameForLocale(const qixString& locale)
{
  // language[_territory][.codeset][@modifier]
  qixString name = locale.substr(0, locale.find_first_of(".@"));
  // "pt_BR.UTF-8" is cut to "pt_BR", then split into "pt" and "BR", which gives "portuguese".
  qixString language = ToLowerAscii(name.substr(0, name.find_first_of("_-")));
  // The size test shows that a separator exists; for "C" there is none, and substr would start
  // beyond the end.
  qixString territory = name.size() > language.size() ? name.substr(language.size() + 1) : "";
  if (language == "en" && (EqualsNoCase(territory, "US") || EqualsNoCase(territory, "PH")))
    return "usenglish";
  for (const LanguageCode& entry : kLocaleLanguages)
    if (language == entry.code)
      return entry.name;
  return "english";
}

qixString GetDefaultLanguageName()
{
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    // A variable set to an empty text counts as unset. The first non-empty one decides, even if it
    // maps to no listed language.
    if (value && *value)
      return LanguageNameForLocale(value);
  }
  return "english";
}

// "usenglish", which LanguageNameForLocale can return, is not in the table and gives an empty
// code.
qixString GetLanguageCode(const qixString& languageName)
{
  for (const LanguageCode& entry : kLanguageCodes)
    if (EqualsNoCase(languageName, entry.name))
      return entry.code;
  return qixString();
}

qixString GetLanguageNameForCode(const qixString& code)
{
  for (const LanguageCode& entry : kLanguageCodes)
    if (EqualsNoCase(code, entry.code))
      return entry.name;
  return qixString();
}

qixFilename GetResourceFolder(const qixString& name)
{
  const char* root = std::getenv("QIX_RESOURCE_DIR");
  // Returned without a check that the folder exists; there is no fall back to the program's copy
  // once the variable is set.
  if (root && *root)
    return qixFilename(root).Join(name);
  return GetProgramResourceFolder(name);
}

qixFilename GetProgramResourceFolder(const qixString& name)
{
  const qixFilename beside = GetProgramFile(name);
  if (beside.Exists())
    return beside;
  for (const qixFilename& installed : InstalledResourceFolders(GetModuleFilename().GetFolder(), name)) {
    if (installed.Exists())
      return installed;
  }
  return beside;
}

std::vector<qixFilename> InstalledResourceFolders(const qixFilename& programFolder, const qixString& name)
{
  // <prefix>/bin, then <prefix>/lib/qix (or libexec/qix).
  const qixFilename prefix = programFolder.GetFolder();
  // For a program in /opt/x/bin the prefix is /opt/x and the first entry fits. For one in
  // /opt/x/lib/qix it is /opt/x/lib, so the second entry climbs one folder further.
  return {prefix.Join(QIX_INSTALL_RELATIVE_DATADIR).Join(name),
          prefix.GetFolder().Join(QIX_INSTALL_RELATIVE_DATADIR).Join(name),
          qixFilename(QIX_INSTALL_DATADIR).Join(name)};
}
