#pragma once
// Reads RML text into a tree of plain nodes, without making elements.
//
// Accepted: elements with attributes in double or single quotes, unquoted
// or without value (value ""); self-closing tags; text; comments;
// <![CDATA[...]]> (its text is escaped so it stays text); <?...?> and
// <!DOCTYPE ...> declarations, which are skipped; a UTF-8 byte-order mark.
// Tag names are lower-cased; attribute names are kept as written. The
// content of <style> and <script> is read as raw text up to its end tag.
// Attribute values have their character references decoded; text keeps
// them encoded (see ElementText).
//
// Everything else is malformed and throws RmlParseError with the line and
// column: a stray "<", an unterminated tag, comment, quote or CDATA
// section, a closing tag that does not match the open element, elements
// left open at the end, nesting deeper than Limits::kMaxRmlDepth, or text
// longer than Limits::kMaxRmlBytes. Pure function, any thread.
#include "rocket/Core/Types.h"

#include <stdexcept>
#include <string_view>
#include <utility>

namespace Rocket::Core {

struct RmlNode {
  String tag;  // lower case; empty for a text node
  std::vector<std::pair<String, String>> attributes;  // in source order, values decoded
  String text;  // text nodes: the text as written
  int line = 0;  // where the node starts (1-based)
  std::vector<RmlNode> children;

  bool IsText() const { return tag.empty(); }
};

class RmlParseError : public std::runtime_error {
 public:
  RmlParseError(const String& message, int error_line, int error_column);
  int GetLine() const { return line; }
  int GetColumn() const { return column; }

 private:
  int line;
  int column;
};

// The top-level nodes of the text, in order. Throws RmlParseError.
std::vector<RmlNode> ReadRml(std::string_view rml);

}  // namespace Rocket::Core
