/*
 * Turns finished CSV text into bytes in one of three encodings and writes them to a file. The menu
 * holds the chosen encoding word, which SetEncoding restricts to the known ones, and WriteFile
 * hands it to WriteCsvFile. There EncodeCsvText converts the text and reports what the encoding
 * could not hold; any loss stops the write before the file layer is called. What "local" means is
 * looked up from the user's locale again for each conversion.
 */
#include "viewer/export/qixvCsvExportMenu.h"

#include "files/qixReplaceFile.h"
#include "foundation/qixException.h"

#include <algorithm>
#include <cerrno>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <vector>

namespace {

bool IsKnownEncoding(const qixString& encoding)
{
  return encoding == "local" || encoding == "utf8bom" || encoding == "utf8";
}

bool IsUtf8Name(const qixString& name)
{
  return CompareNoCase(name, "UTF-8") == 0 || CompareNoCase(name, "UTF8") == 0;
}

// The length of the UTF-8 sequence that starts with the byte (1 for a byte
// that starts none, so that a bad byte is stepped over alone).
std::size_t SequenceLength(unsigned char lead)
{
  // Continuation bytes (0x80 to 0xBF) and 0xF8 upwards start no sequence and give 1. 0xE2, the
  // lead of the euro sign, gives 3.
  if (lead >= 0xF0 && lead < 0xF8) return 4;
  if (lead >= 0xE0) return lead < 0xF0 ? 3 : 1;
  if (lead >= 0xC0) return 2;
  return 1;
}

}  // namespace

qixString LocalCsvEncodingName()
{
  // The user's locale as the environment names it (LC_ALL, LC_CTYPE, LANG),
  // whatever the program's own C locale is.
  locale_t locale = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
  if (locale == static_cast<locale_t>(nullptr)) return "UTF-8";
  const char* codeset = ::nl_langinfo_l(CODESET, locale);
  // The codeset string belongs to the locale object, so it is copied before freelocale ends its
  // life.
  qixString name = codeset != nullptr ? qixString(codeset) : qixString();
  ::freelocale(locale);
  // The C locale's ASCII stands for no choice at all: UTF-8, as on every
  // current desktop.
  if (name.empty() || name == "ANSI_X3.4-1968" || CompareNoCase(name, "ASCII") == 0 || IsUtf8Name(name))
    return "UTF-8";
  return name;
}

qixString LocalCsvEncodingCaption() { return "[ExportAnnotationsEncodingLocal|" + LocalCsvEncodingName() + "]"; }

qixString EncodeCsvText(const qixString& text, const qixString& encoding, qixCsvEncodingLoss* loss)
{
  if (loss != nullptr) *loss = {};
  if (encoding == "utf8") return text;
  if (encoding == "utf8bom") return qixString("\xEF\xBB\xBF") + text;
  const qixString target = LocalCsvEncodingName();
  // With a UTF-8 locale the text goes out as it came, without a mark and without any loss being
  // counted.
  if (IsUtf8Name(target)) return text;
  iconv_t converter = ::iconv_open(target.c_str(), "UTF-8");
  if (converter == reinterpret_cast<iconv_t>(-1)) {
    // An encoding iconv does not know: every character beyond ASCII is lost.
    qixString out;
    for (std::size_t i = 0; i < text.size();) {
      const auto lead = static_cast<unsigned char>(text[i]);
      // A sequence cut off at the end of the text is limited to the bytes that are left, so i
      // never passes the end.
      const std::size_t length = std::min(SequenceLength(lead), text.size() - i);
      if (lead < 0x80) {
        out += text[i];
      } else {
        out += '?';
        if (loss != nullptr && loss->count++ == 0) loss->first = text.substr(i, length);
      }
      i += length;
    }
    return out;
  }
  qixString out;
  std::vector<char> buffer(4096);
  // iconv takes a non-const pointer but does not change the input; it moves the pointer and lowers
  // inLeft as it consumes bytes.
  char* in = const_cast<char*>(text.data());
  std::size_t inLeft = text.size();
  while (inLeft > 0) {
    char* outPointer = buffer.data();
    std::size_t outLeft = buffer.size();
    const std::size_t result = ::iconv(converter, &in, &inLeft, &outPointer, &outLeft);
    out.append(buffer.data(), static_cast<std::size_t>(outPointer - buffer.data()));
    if (result != static_cast<std::size_t>(-1)) continue;
    // The buffer was full: its contents are already appended, so the next round goes on from the
    // moved input pointer with an empty buffer.
    if (errno == E2BIG) continue;
    // A character the encoding cannot hold (or a broken sequence): "?".
    const std::size_t length = std::min(SequenceLength(static_cast<unsigned char>(*in)), inLeft);
    // For ISO-8859-1, "a€b" stops at the euro sign: its three bytes are skipped, "a?b" results,
    // count is 1 and first is "€". A null loss still gets the "?".
    if (loss != nullptr && loss->count++ == 0) loss->first = qixString(in, length);
    out += '?';
    in += length;
    inLeft -= length;
  }
  // A call without input writes the bytes that bring a stateful encoding, such as ISO-2022-JP,
  // back to its initial state. Without it such a text could end in a shifted state.
  char* outPointer = buffer.data();
  std::size_t outLeft = buffer.size();
  ::iconv(converter, nullptr, nullptr, &outPointer, &outLeft);
  out.append(buffer.data(), static_cast<std::size_t>(outPointer - buffer.data()));
  ::iconv_close(converter);
  return out;
}

void WriteCsvFile(const qixString& text, const qixFilename& file, const qixString& encoding)
{
  qixCsvEncodingLoss loss;
  const qixString bytes = EncodeCsvText(text, encoding, &loss);
  // The check stands before ReplaceFileContents, so an existing file stays untouched when a
  // character would be lost.
  if (loss.count > 0)
    throw qixException(5, FormatString("%s: %zu characters of the table (the first \"%s\") cannot be written in "
                                       "%s, this system's encoding; nothing was written (UTF-8 keeps them)",
                                       file.c_str(), loss.count, loss.first.c_str(),
                                       LocalCsvEncodingName().c_str()));
  ReplaceFileContents(file, bytes);
}

qixvCsvExportMenu::qixvCsvExportMenu(qixvMenuListener* listener) : qixvMenu(listener) {}

void qixvCsvExportMenu::BuildItems()
{
  if (m_built) return;
  std::vector<qixvMenuItem> items;
  items.push_back(MakeItem("local", "export", LocalCsvEncodingCaption(), "", ""));
  items.push_back(MakeItem("utf8bom", "export", "[ExportAnnotationsUTF8BOM]", "", ""));
  items.push_back(MakeItem("utf8", "export", "[ExportAnnotationsUTF8]", "", ""));
  SetItems(items, false, false);
  m_built = true;
}

void qixvCsvExportMenu::SetEncoding(const qixString& encoding)
{
  m_encoding = IsKnownEncoding(encoding) ? encoding : qixString("local");
}

void qixvCsvExportMenu::WriteFile(const qixString& text, const qixFilename& file) const
{
  WriteCsvFile(text, file, m_encoding);
}
