/*
 * Turns custom-metadata XML into display rows and heading/value pairs into row markup.
 * ReadCustomMetadata parses the text and forms each value by its entry's type, leaving it
 * unescaped. MakeCustomMetadataRows escapes those rows and hands them to MakeInfoRow with escaping
 * off, so each text is escaped once. No state is kept between calls.
 */
#include "viewer/windows/qixvInfoRows.h"

#include "foundation/qixTextCodecs.h"
#include "foundation/qixXmlDocument.h"
#include "image/qixMetadataFormat.h"
#include "image/qixMetadataKeys.h"

#include <cstring>

namespace {

// The display format of a custom entry's type (exact names only).
qixMetadataFormat CustomFormat(const qixString& type)
{
  // "multilist" and "textarea" are not listed because ReadCustomMetadata handles them before it
  // asks for a format.
  static const struct {
    const char* name;
    qixMetadataFormat format;
  } kTypes[] = {{"bool", qixMetadataFormatBool},         {"string", qixMetadataFormatString},
                {"timespan", qixMetadataFormatTimeSpan}, {"date", qixMetadataFormatDate},
                {"datetime", qixMetadataFormatDateTime}, {"list", qixMetadataFormatList}};
  for (const auto& entry : kTypes)
    if (type == entry.name) return entry.format;
  return qixMetadataFormatString;
}

qixString AttributeText(const qixXmlNode& node, const char* name)
{
  // A missing attribute and an empty one both give an empty text.
  const qixXmlAttribute* attribute = node.first_attribute(name);
  return attribute != nullptr ? qixString(attribute->value(), attribute->value_size()) : qixString();
}

qixString NodeText(const qixXmlNode& node) { return qixString(node.value(), node.value_size()); }

}  // namespace

qixString MakeInfoRow(const qixString& heading, const qixVariant& value, bool escape)
{
  if (value.IsNull()) return qixString();
  qixString text = value.GetString(false);
  qixString head = heading;
  // Text that is already escaped must come with escape off, or its "&" would be escaped a second
  // time.
  if (escape) {
    head = EscapeXmlText(head);
    text = EscapeXmlText(text);
  }
  return "<div class='settingsEntry'><div class='infoheading'>" + head +
         "</div><div class='infovalue' tooltip='[ImageInfoCopyToClipboard]'>" + text +
         "</div><div class='clear'></div></div>";
}

std::vector<qixvCustomMetadataRow> ReadCustomMetadata(const qixString& text)
{
  std::vector<qixvCustomMetadataRow> rows;
  qixXmlDocument document;
  // Throws on malformed XML before any row exists, so callers never see part of the entries.
  document.Parse(text, true);
  const qixXmlNode* root = document.first_node("custommetadata");
  if (root == nullptr) return rows;
  for (const qixXmlNode* entry = root->first_node("entry"); entry != nullptr; entry = entry->next_sibling("entry")) {
    qixvCustomMetadataRow row;
    row.name = AttributeText(*entry, "name");
    const qixString type = AttributeText(*entry, "type");
    if (type == "multilist") {
      // A flag rather than a test for an empty row.value, so that an empty first value keeps its
      // place: "" and "a" give "|a".
      bool first = true;
      for (const qixXmlNode* value = entry->first_node("value"); value != nullptr;
           value = value->next_sibling("value")) {
        if (!first) row.value += "|";
        row.value += NodeText(*value);
        first = false;
      }
    } else if (type == "textarea") {
      row.value = NodeText(*entry);
      row.lines = true;
    } else {
      const qixMetadataDisplayItem item(qixVariant(NodeText(*entry)), qixServeImageKeys::Custom, 0,
                                        CustomFormat(type), row.name, 0);
      // A "timespan" of 3725 becomes "1 h 2 m 5 s".
      row.value = item.FormatValue();
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

qixString MakeCustomMetadataRows(const qixString& text)
{
  qixString markup;
  for (const qixvCustomMetadataRow& row : ReadCustomMetadata(text)) {
    qixString value = EscapeXmlText(row.value);
    // Must follow the escaping, which would otherwise turn the "<br/>" into visible text. "a<b", a
    // line feed and "c" give "a&lt;b<br/>c".
    if (row.lines) ReplaceAll(value, "\n", "<br/>");
    markup += MakeInfoRow(EscapeXmlText(row.name), qixVariant(value), false);
  }
  return markup;
}
