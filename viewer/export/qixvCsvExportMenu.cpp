#include "viewer/export/qixvCsvExportMenu.h"

#include "files/qixReplaceFile.h"

#include <vector>

namespace {

bool IsKnownEncoding(const qixString& encoding)
{
  return encoding == "local" || encoding == "utf8bom" || encoding == "utf8";
}

}  // namespace

qixString EncodeCsvText(const qixString& text, const qixString& encoding)
{
  if (encoding == "utf8") return text;
  if (encoding == "utf8bom") return qixString("\xEF\xBB\xBF") + text;
  return Utf16ToAnsi(Utf8ToUtf16(text));
}

void WriteCsvFile(const qixString& text, const qixFilename& file, const qixString& encoding)
{
  ReplaceFileContents(file, EncodeCsvText(text, encoding));
}

qixvCsvExportMenu::qixvCsvExportMenu(qixvMenuListener* listener) : qixvMenu(listener) {}

void qixvCsvExportMenu::BuildItems()
{
  if (m_built) return;
  std::vector<qixvMenuItem> items;
  items.push_back(MakeItem("local", "export", "[ExportAnnotationsEncodingLocal]", "", ""));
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
