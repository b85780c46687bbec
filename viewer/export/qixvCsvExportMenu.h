#pragma once
// qixvCsvExportMenu: the drop-down that offers the text encoding of an
// exported CSV table, and the one writer of such tables.
//
// Encodings (the item ids, also the stored words):
//   "local"    the encoding of the user's locale (LC_ALL, LC_CTYPE, LANG;
//              UTF-8 on current desktops and for the C locale), without a
//              byte-order mark; a table holding characters it cannot hold
//              is refused before anything is written (WriteCsvFile), so
//              nothing is replaced without a word
//   "utf8bom"  the bytes EF BB BF, then the UTF-8 text
//   "utf8"     the UTF-8 text unchanged
//
// The owner hears the chosen item id through its menu listener, passes it
// to SetEncoding, keeps it in its own settings and calls WriteFile with the
// text and the file its save dialog returned. The menu does not mark the
// current encoding.
//
// Main thread only (the writer functions: any thread).
#include "files/qixFilename.h"
#include "foundation/qixString.h"
#include "viewer/gui/qixvMenu.h"

// The name of the encoding "local" stands for ("UTF-8", "ISO-8859-15", ...),
// as the locale's codeset gives it; also the label of the choice.
qixString LocalCsvEncodingName();
// The caption of the choice: the key "[ExportAnnotationsEncodingLocal|"
// with the name and "]" (the term names the encoding as "#1#").
qixString LocalCsvEncodingCaption();

// What a conversion to the local encoding could not keep: how many
// characters became "?" and the first of them (UTF-8).
struct qixCsvEncodingLoss {
  std::size_t count = 0;
  qixString first;
};

// The bytes of the UTF-8 text in the encoding (any word other than the
// three above counts as "local"); characters the local encoding cannot hold
// become "?" and are counted in loss (may be null).
qixString EncodeCsvText(const qixString& text, const qixString& encoding, qixCsvEncodingLoss* loss = nullptr);

// Writes the text in the encoding into the file, replacing any earlier
// content (files/qixReplaceFile.h: through a temporary file, so a failed
// write keeps the earlier file whole). Throws the file layer's qixException
// (3: the file cannot be created; 5: writing failed, or the text holds
// characters the encoding cannot hold, said before anything is written:
// the message names how many, the first one and the encoding).
void WriteCsvFile(const qixString& text, const qixFilename& file, const qixString& encoding);

class qixvCsvExportMenu final : public qixvMenu {
 public:
  // The listener (borrowed) hears the chosen encoding's item id.
  explicit qixvCsvExportMenu(qixvMenuListener* listener);

  // On the first call the three items, in the order local, UTF-8 with
  // byte-order mark, UTF-8; later calls change nothing.
  void BuildItems() override;

  // "local", "utf8bom" or "utf8" when the text is exactly one of them
  // (case counts); "local" for anything else.
  void SetEncoding(const qixString& encoding);
  const qixString& GetEncoding() const { return m_encoding; }

  // WriteCsvFile with the stored encoding.
  void WriteFile(const qixString& text, const qixFilename& file) const;

 private:
  qixString m_encoding = "local";
  bool m_built = false;
};
