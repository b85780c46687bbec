#pragma once
// qixIniFile: the INI-style text files of the system (language tables, slide
// link files, descriptors of multi-file slide formats). The whole file is
// loaded once into sections of name/value pairs, and lookups are answered
// from them; one value can be set by editing the text and writing the file.
//
// The syntax is loose and knows no comments: a line with an "=" after its
// first character is a pair (the key trimmed at both ends, the value at its
// end and, with trimValueStart, at its start); any other line names the
// current section (the whole line with every "[" and "]" removed). Keys before
// the first section line belong to the section named by the empty text. A
// key "Prefix.A|B=v" stores "Prefix.A" and "Prefix.B". Later keys and
// repeated sections overwrite earlier values. Names compare without case.
//
// Failures are qixException: code 6 "<name> (too large)" for a file over
// 1 MiB (logged), and the open and read errors of the file (code 3 for a
// missing file). Not synchronised: one thread at a time.
#include "files/qixFile.h"
#include "foundation/qixMap.h"
#include "foundation/qixVariant.h"

#include <cstdint>

class qixIniFile final {
 public:
  using Section = qixObjectMap<qixString>;
  using Sections = qixObjectMap<Section>;

  static constexpr std::int64_t kMaxFileBytes = 1048576;

  // utf8: the file's bytes are UTF-8; otherwise Windows-1252. Loads a local
  // file when the name is not empty (values with trimmed starts).
  qixIniFile(bool utf8, const qixFilename& name);
  // Loads through any file (local, region, remote); the name is the file's.
  qixIniFile(bool utf8, qixFile& file, bool trimValueStart = true);

  // The value as a string variant; a null variant for a key with an empty
  // value; a copy of the default when the section or key is missing.
  qixVariant GetValue(const qixString& section, const qixString& key,
                      const qixVariant& defaultValue = qixVariant()) const;
  // The same from the first section (sections sorted without case) that
  // holds the key.
  qixVariant FindValue(const qixString& key, const qixVariant& defaultValue = qixVariant()) const;
  // The key map of the section, or null.
  const Section* GetSection(const qixString& section) const;
  const Sections& GetSections() const { return m_sections; }

  // Sets key to the value's text (numbers with "." as the decimal point) in
  // the line where FindValue finds the key (a key on a line with several
  // keys gets a line of its own just after it); a key that no section holds
  // is appended as a new last line. The file is then written whole, in the
  // encoding it was read in, with CR LF line ends and no byte-order mark, and
  // the lookups answer the new text. Throws the open and write errors of the
  // file.
  void SetValue(const qixString& key, const qixVariant& value);

  const qixFilename& GetFilename() const { return m_name; }
  // The loaded text: UTF-8, trimmed at both ends, lines ended by "\n".
  const qixString& GetText() const { return m_text; }

  // The pure parse: text (UTF-8) to sections, as described at the top.
  static Sections Parse(const qixString& text, bool trimValueStart);
  // Trims the text at both ends and turns "\r\n" and "\r" into "\n".
  static qixString NormaliseText(const qixString& text);

 private:
  void Load(qixFile& file);
  void Write() const;

  qixFilename m_name;
  qixString m_text;
  Sections m_sections;
  bool m_utf8;
  bool m_trimValueStart;
};
