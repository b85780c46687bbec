#pragma once
// The rows of the image-information window ("info"): the markup of one
// heading/value row and the rows of a slide server's custom metadata.
//
// Row markup: "<div class='settingsEntry'><div class='infoheading'>",
// heading, "</div><div class='infovalue'
// tooltip='[ImageInfoCopyToClipboard]'>", value, "</div><div
// class='clear'></div></div>". "infovalue" marks the cell whose text a
// double click copies.
//
// Custom metadata: an XML text with a top-level "custommetadata" element
// holding "entry" elements in display order; each has "name" (a plain
// heading, no translation key) and "type"; its text is the value, but for
// "multilist", whose values are "value" children joined with "|". Names of
// elements and types compare byte for byte.
//
// Values from slides and servers are text, never markup and never
// translation keys: the window sets them as plain text of the cells (see
// qixvInfo.h), so "[Key|x]" and "<b>" show as typed.
//
// Pure functions; any thread.
#include "foundation/qixString.h"
#include "foundation/qixVariant.h"

#include <vector>

// The markup of one row, or an empty text for a null value (an empty
// string value makes a row with an empty value). The value's text is its
// full form (qixVariant::GetString(false)). With escape, heading and value
// pass through EscapeXmlText; without, the caller has escaped them.
qixString MakeInfoRow(const qixString& heading, const qixVariant& value, bool escape);

// One entry of a custom-metadata text, formatted for display.
struct qixvCustomMetadataRow {
  qixString name;   // the heading, unescaped; empty without "name"
  qixString value;  // the display text, unescaped; lines split by "\n"
  bool lines = false;  // a "textarea": the line feeds are line breaks
};

// The entries in document order. Types: "multilist" joins its values with
// "|"; "textarea" keeps the text with its line feeds; "bool" shows "Yes" or
// "No", "timespan" whole seconds as "1 h 2 m 5 s", "date" and "datetime" an
// ISO 8601 text in the locale's form; "string", "list" and every other type
// (capitals too) the text unchanged. A text without "custommetadata" or
// without entries gives none. Throws qixException kXmlErrorCode when the
// text is not well-formed XML.
std::vector<qixvCustomMetadataRow> ReadCustomMetadata(const qixString& text);

// The markup of all entries' rows, in entry order: headings and values
// escaped, a "textarea" value's line feeds as "<br/>". Errors as
// ReadCustomMetadata.
qixString MakeCustomMetadataRows(const qixString& text);
