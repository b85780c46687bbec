/*
 * Settles where the TMA window's files live, which names may be used there and what the XML and
 * CSV text looks like. The two score mode builders discard what the caller's document held and
 * fill it anew; WriteXmlFile prints a finished document and replaces the file with it. Nothing is
 * remembered between calls, so a caller has to test a name with IsUsableName itself before joining
 * it to Folder().
 */
#include "viewer/windows/qixvTmaFiles.h"

#include "files/qixFileSystem.h"
#include "files/qixReplaceFile.h"
#include "foundation/qixException.h"
#include "foundation/qixTextCodecs.h"

namespace qixvTmaFiles {

qixFilename Folder() { return AppendCompanyProductFolders(GetSpecialFolder(FolderAppData)).Join("tma"); }

std::vector<qixFilename> ListFiles()
{
  try {
    return Folder().GetFolderContents(FolderNoError);
  } catch (const qixException&) {
    return {};  // a read error part-way: nothing is listed
  }
}

bool IsUsableName(const qixString& name)
{
  if (name.empty() || name.size() > kMaxNameBytes || name[0] == '.') return false;
  if (name.find("..") != qixString::npos) return false;
  for (const char c : name) {
    // Where char is signed, a byte of a multi-byte UTF-8 character is negative and would count as
    // below 0x20. The cast keeps such names usable.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F) return false;
  }
  return true;
}

bool IsFieldId(const qixString& id)
{
  if (id.empty()) return false;
  for (const char c : id) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                       c == '-';
    if (!plain) return false;
  }
  return true;
}

// Decoding first makes the result the same for plain and already encoded names: "A&B" and
// "A&amp;B" both give "A&amp;B", never a doubly encoded entity.
qixString ModeName(const qixString& name) { return EscapeXmlText(UnescapeXmlText(name)); }

void MakeDefaultScoreMode(qixXmlDocument& document)
{
  document.Clear();
  AppendXmlDeclaration(&document, "1.0", "UTF-8", "yes", &document);
  qixXmlNode* form = AppendEmptyXmlElement(&document, "form", &document);
  AppendXmlElement(form, "name", qixVariant(qixString("[TmaScoreModeDefault]")), &document);
  qixXmlNode* data = AppendEmptyXmlElement(form, "data", &document);
  AppendXmlElement(data, "id", qixVariant(qixString("score")), &document);
  AppendXmlElement(data, "name", qixVariant(qixString("[TmaScore]")), &document);
  AppendXmlElement(data, "type", qixVariant(qixString("select")), &document);
  qixXmlNode* options = AppendEmptyXmlElement(data, "options", &document);
  for (int i = 1; i <= 8; ++i) {
    qixXmlNode* option = AppendEmptyXmlElement(options, "option", &document);
    AppendXmlElement(option, "name", qixVariant(FormatString("%d", i)), &document);
    AppendXmlElement(option, "value", qixVariant(FormatString("%d", i)), &document);
  }
}

void MakeScoreMode(qixXmlDocument& document, const qixString& name,
                   const std::vector<std::pair<qixString, qixString>>& fields)
{
  document = qixXmlDocument("form");
  qixXmlNode* form = FindXmlElement(&document, "form");
  AppendXmlElement(form, "name", qixVariant(name), &document);
  for (const auto& [fieldName, optionsText] : fields) {
    qixXmlNode* data = AppendEmptyXmlElement(form, "data", &document);
    AppendXmlElement(data, "id", qixVariant(fieldName), &document);
    AppendXmlElement(data, "name", qixVariant(fieldName), &document);
    const bool select = optionsText.find(',') != qixString::npos;
    if (select) {
      qixXmlNode* options = AppendEmptyXmlElement(data, "options", &document);
      std::size_t start = 0;
      // For "a,,b" the pieces are "a", an empty one that is skipped, and "b"; start then becomes
      // 5, past the size of 4, and the loop ends. A text of just "," still makes a select, with no
      // options in it.
      while (start <= optionsText.size()) {
        std::size_t end = optionsText.find(',', start);
        if (end == qixString::npos) end = optionsText.size();
        const qixString piece = optionsText.substr(start, end - start);
        if (!piece.empty()) {
          qixXmlNode* option = AppendEmptyXmlElement(options, "option", &document);
          AppendXmlElement(option, "name", qixVariant(piece), &document);
          AppendXmlElement(option, "value", qixVariant(piece), &document);
        }
        start = end + 1;
      }
    }
    AppendXmlElement(data, "type", qixVariant(qixString(select ? "select" : "text")), &document);
  }
}

qixString CsvHeader(const std::vector<qixString>& fieldIds)
{
  qixString header = "GridID,CoreY,CoreX,PhysY,PhysX,";
  // The fields keep the order of fieldIds, so rows must be written from the same list to stay
  // under their captions.
  for (const qixString& id : fieldIds) header += QuoteCsvField(id) + ",";
  return header + "\n";
}

void WriteXmlFile(const qixFilename& file, const qixXmlDocument& document)
{
  ReplaceFileContents(file, PrintXmlNode(&document));
}

}  // namespace qixvTmaFiles
