#pragma once
// Translation of the texts that the viewer shows. Documents and code write
// every user-visible text as a key in square brackets, optionally followed by
// "|"-separated arguments ("[ErrorLoadingTile|%s]"). qixLanguageManager loads
// one language file per language, keeps a current and a fallback language
// and resolves keys singly (GetTerm) or inside longer texts (TranslateText).
//
// Language files: UTF-8, INI-style (read by the file layer's INI reader,
// files/qixIniFile.h, which installs itself as the language-file reader
// before main: SetLanguageFileReader below), extension "lan"
// (any case), in a folder "languages"; the language's name is the file name
// without extension in lower case ("english", "japanese"). Every key of every
// section is a term; the key "LanguageName" is the language's own display
// name. A term may hold the placeholders "#1#", "#2#"... for the token's
// arguments, and may exist in a variant for the key suffix, written
// key + "." + suffix ("LanguageName.RUO").
//
// Lookup order of a key: the current language, the fallback language (the
// one requested at construction), then the extra terms set by the program
// (SetTerm; no placeholders there). A term whose text is empty counts as
// missing. A missing term is never an error: the key text itself is used.
//
// Thread-safety: the languages are fixed at construction. Any thread may
// read; SelectLanguage, SetTerm and SetKeySuffix may run beside readers (the
// current index is atomic, the extra terms and suffix are behind a
// reader-writer lock).
#include "foundation/qixFilename.h"
#include "foundation/qixMap.h"
#include "foundation/qixString.h"

#include <atomic>
#include <functional>
#include <memory>
#include <shared_mutex>
#include <vector>

// A loaded language file: the term of a key as the file holds it, empty
// when the file has none.
using qixTermLookup = std::function<qixString(const qixString& key)>;
// Loads one language file; throws the reader's qixException when the file
// cannot be read.
using qixLanguageFileReader = qixTermLookup (*)(const qixFilename& name);
// The reader of language files; any thread. Without one, language files
// are logged and skipped.
void SetLanguageFileReader(qixLanguageFileReader reader);
qixLanguageFileReader GetLanguageFileReader();

class qixLanguageManager final {
 public:
  // Loads every "lan" file of folder + "languages", or, for an empty folder,
  // of the "languages" resource folder (GetResourceFolder). A folder that
  // cannot be listed is logged and leaves the manager without languages. The
  // requested language (matched without case) becomes both current and
  // fallback; when it has no file the first language by name does; with no
  // languages both indices stay -1.
  // Throws the INI reader's qixException for a file it refuses (code 6 for
  // one above 1 MiB, code 3 or 4 when it cannot be read).
  qixLanguageManager(const qixString& requestedName, const qixFilename& folder);
  ~qixLanguageManager();
  qixLanguageManager(const qixLanguageManager&) = delete;
  qixLanguageManager& operator=(const qixLanguageManager&) = delete;

  // Makes the language of that name (without case) current; an unknown name
  // logs "Invalid language specified resorting to fallback language" and
  // selects the fallback language.
  void SelectLanguage(const qixString& name);

  // The current language's name, or "none" when there is none.
  qixString GetLanguageName() const;
  int GetLanguageCount() const;
  // The name of the language at the index (0 to count - 1); empty outside.
  qixString GetLanguageNameAt(int index) const;
  // The term "LanguageName" in the language at the index (suffix rule
  // applied); empty for an index out of range.
  qixString GetLanguageDisplayName(int index) const;

  // The term of keyText ("Key" or "Key|arg1|arg2") in one language, with the
  // arguments put in for "#1#", "#2#"... in order; substitution stops at the
  // first empty argument. Empty when the index is out of range or the key
  // has no (non-empty) term there.
  qixString GetTermInLanguage(const qixString& keyText, int index) const;

  // The term of keyText by the lookup order above; true when one was found.
  // When none was, text receives keyText itself.
  bool FindTerm(const qixString& keyText, qixString& text) const;
  // The term, or keyText itself when there is none.
  qixString GetTerm(const qixString& keyText) const;

  // The text with every token replaced by its term. A token is "[", a key of
  // up to 49 ASCII letters and digits, then "]", or "|" with arguments up to
  // the next "]". A token without a term is written as prefix, the text
  // between the brackets, suffix; a "[" that starts no token is written as
  // the prefix (so with "[" and "]" such text comes out unchanged). count
  // receives the number of tokens replaced by a term.
  qixString TranslateText(const qixString& text, int& count, const qixString& prefix = qixString(),
                          const qixString& suffix = qixString()) const;
  qixString TranslateText(const qixString& text, const qixString& prefix = qixString(),
                          const qixString& suffix = qixString()) const;

  // Adds or replaces a term given by the program (key compared without
  // case). Terms of the language files take precedence.
  void SetTerm(const qixString& key, const qixString& text);
  // The suffix tried first, as key + "." + suffix, in every language.
  void SetKeySuffix(const qixString& suffix);

 private:
  struct Language;

  std::vector<Language> m_languages;  // sorted by name
  std::atomic<int> m_current{-1};
  int m_fallback = -1;
  mutable std::shared_mutex m_termsLock;  // guards m_suffix and m_extraTerms
  qixString m_suffix;
  qixObjectMap<qixString> m_extraTerms;
};

// The language name that matches the user's language: the POSIX locale of
// messages (LC_ALL, then LC_MESSAGES, then LANG). See LanguageNameForLocale.
qixString GetDefaultLanguageName();

// "en_US" and "en_PH" (with any codeset or modifier) give "usenglish";
// otherwise the language part gives "chinese" (zh), "german" (de),
// "spanish" (es), "french" (fr), "italian" (it), "japanese" (ja), "korean"
// (ko), "dutch" (nl), "portuguese" (pt), "basque" (eu); anything else,
// "C" and "POSIX" included, gives "english".
qixString LanguageNameForLocale(const qixString& locale);

// The ISO 639-1 code of a language name ("japanese" -> "ja"), matched without
// case; empty for a name outside the twelve of the table.
qixString GetLanguageCode(const qixString& languageName);
// The language name of an ISO 639-1 code ("ja" -> "japanese"), matched
// without case; empty for a code outside the table.
qixString GetLanguageNameForCode(const qixString& code);

// The folder of a run-time resource ("languages", "gui", "shaders", "icc"):
// under $QIX_RESOURCE_DIR when that is set, else beside the program when it
// exists there, else the installed copy (share/qix/<name> beside the
// program's bin folder, then under the prefix the library was installed
// to); the one beside the program when none exists.
qixFilename GetResourceFolder(const qixString& name);
// The same without $QIX_RESOURCE_DIR: the program's own copy, beside it or
// installed. For resources that the build makes or gathers into the
// program's folder and a resource folder of the sources lacks (the
// annotation atlas, the built-in favourite annotations).
qixFilename GetProgramResourceFolder(const qixString& name);
// The installed copies of resource `name` that a program in `programFolder`
// looks for, in order: <prefix>/share/qix/<name> for a program in
// <prefix>/bin, then for one in a folder of its own under <prefix>/lib or
// <prefix>/libexec (the thumbnailer in lib/qix), then under the prefix the
// library was installed to. The first two follow the program when its
// prefix is moved.
std::vector<qixFilename> InstalledResourceFolders(const qixFilename& programFolder, const qixString& name);
