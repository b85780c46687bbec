#include "rocket/Core/RmlReader.h"

#include "rocket/Core/Limits.h"
#include "rocket/Core/StringUtilities.h"

#include <algorithm>

namespace Rocket::Core {
namespace {

bool IsNameStart(char c)
{
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c == '#' ||
         static_cast<unsigned char>(c) >= 0x80;
}

bool IsNameChar(char c)
{
  return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// Builds the node tree with an explicit stack, so that nesting depth costs
// heap (bounded by kMaxRmlDepth), never call stack.
class Reader {
 public:
  explicit Reader(std::string_view rml) : text(rml) {}

  std::vector<RmlNode> Read()
  {
    if (text.size() > Limits::kMaxRmlBytes)
      Fail("markup of " + std::to_string(text.size()) + " bytes exceeds the limit of " +
           std::to_string(Limits::kMaxRmlBytes));
    if (text.substr(0, 3) == "\xEF\xBB\xBF") pos = 3;
    while (pos < text.size()) {
      if (text[pos] == '<') ReadMarkup();
      else ReadText();
    }
    if (!stack.empty())
      Fail("<" + stack.back()->tag + "> opened on line " + std::to_string(stack.back()->line) +
           " is never closed");
    return std::move(top);
  }

 private:
  [[noreturn]] void Fail(const String& message) const { FailAt(message, pos); }

  [[noreturn]] void FailAt(const String& message, size_t at) const
  {
    int line = 1;
    size_t line_start = 0;
    const size_t end = std::min(at, text.size());
    for (size_t i = 0; i < end; ++i) {
      if (text[i] == '\n') {
        ++line;
        line_start = i + 1;
      }
    }
    const int column = static_cast<int>(end - line_start) + 1;
    throw RmlParseError(message, line, column);
  }

  // Line numbers are asked for in increasing positions; count newlines
  // only once.
  int LineAt(size_t at)
  {
    if (at < counted_to) {
      counted_to = 0;
      counted_lines = 1;
    }
    counted_lines += static_cast<int>(std::count(text.begin() + static_cast<std::ptrdiff_t>(counted_to),
                                                 text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
    counted_to = at;
    return counted_lines;
  }

  std::vector<RmlNode>& Siblings() { return stack.empty() ? top : stack.back()->children; }

  void AddText(std::string_view content, size_t at)
  {
    if (content.empty()) return;
    std::vector<RmlNode>& siblings = Siblings();
    if (!siblings.empty() && siblings.back().IsText()) {
      siblings.back().text += content;
      return;
    }
    RmlNode node;
    node.text = String(content);
    node.line = LineAt(at);
    siblings.push_back(std::move(node));
  }

  void ReadText()
  {
    const size_t start = pos;
    const size_t end = text.find('<', pos);
    pos = end == std::string_view::npos ? text.size() : end;
    AddText(text.substr(start, pos - start), start);
  }

  size_t Expect(std::string_view terminator, const char* what)
  {
    const size_t end = text.find(terminator, pos);
    if (end == std::string_view::npos) Fail(String("unterminated ") + what);
    return end;
  }

  void ReadMarkup()
  {
    const std::string_view rest = text.substr(pos);
    if (rest.substr(0, 4) == "<!--") {
      pos = Expect("-->", "comment") + 3;
    } else if (rest.substr(0, 9) == "<![CDATA[") {
      const size_t start = pos;
      pos += 9;
      const size_t end = Expect("]]>", "CDATA section");
      // CDATA content is literal text: escape it so it never reads as markup.
      AddText(StringUtilities::EncodeRmlAttribute(text.substr(pos, end - pos)), start);
      pos = end + 3;
    } else if (rest.substr(0, 2) == "<!") {
      pos = Expect(">", "declaration") + 1;
    } else if (rest.substr(0, 2) == "<?") {
      pos = Expect("?>", "processing instruction") + 2;
    } else if (rest.substr(0, 2) == "</") {
      ReadEndTag();
    } else if (rest.size() > 1 && IsNameStart(rest[1])) {
      ReadStartTag();
    } else {
      Fail("'<' does not start a tag; write &lt; for a literal '<'");
    }
  }

  String ReadName()
  {
    const size_t start = pos;
    while (pos < text.size() && IsNameChar(text[pos])) ++pos;
    return String(text.substr(start, pos - start));
  }

  void SkipBlanks()
  {
    while (pos < text.size() && StringUtilities::IsWhitespace(text[pos])) ++pos;
  }

  void ReadEndTag()
  {
    const size_t start = pos;
    pos += 2;
    const String name = StringUtilities::ToLower(ReadName());
    SkipBlanks();
    if (pos >= text.size() || text[pos] != '>') FailAt("malformed closing tag", start);
    ++pos;
    if (stack.empty()) FailAt("closing tag </" + name + "> without an open element", start);
    if (stack.back()->tag != name)
      FailAt("closing tag </" + name + "> does not match <" + stack.back()->tag + "> opened on line " +
                 std::to_string(stack.back()->line),
             start);
    stack.pop_back();
  }

  String ReadAttributeValue()
  {
    if (pos < text.size() && (text[pos] == '"' || text[pos] == '\'')) {
      const size_t quote_pos = pos;
      const char quote = text[pos++];
      const size_t end = text.find(quote, pos);
      if (end == std::string_view::npos) FailAt("unterminated attribute value", quote_pos);
      String value = StringUtilities::DecodeRml(text.substr(pos, end - pos));
      pos = end + 1;
      return value;
    }
    const size_t start = pos;
    while (pos < text.size() && !StringUtilities::IsWhitespace(text[pos]) && text[pos] != '>' &&
           !(text[pos] == '/' && pos + 1 < text.size() && text[pos + 1] == '>'))
      ++pos;
    return StringUtilities::DecodeRml(text.substr(start, pos - start));
  }

  void ReadStartTag()
  {
    const size_t start = pos;
    ++pos;
    RmlNode node;
    node.tag = StringUtilities::ToLower(ReadName());
    node.line = LineAt(start);
    bool self_closing = false;
    for (;;) {
      SkipBlanks();
      if (pos >= text.size()) FailAt("unterminated tag <" + node.tag + ">", start);
      if (text[pos] == '>') {
        ++pos;
        break;
      }
      if (text[pos] == '/' && pos + 1 < text.size() && text[pos + 1] == '>') {
        pos += 2;
        self_closing = true;
        break;
      }
      if (!IsNameStart(text[pos])) Fail("unexpected character in tag <" + node.tag + ">");
      String name = ReadName();
      SkipBlanks();
      String value;
      if (pos < text.size() && text[pos] == '=') {
        ++pos;
        SkipBlanks();
        value = ReadAttributeValue();
      }
      // A repeated attribute keeps its last value, in its first place.
      auto it = std::find_if(node.attributes.begin(), node.attributes.end(),
                             [&](const auto& a) { return a.first == name; });
      if (it != node.attributes.end()) it->second = std::move(value);
      else node.attributes.emplace_back(std::move(name), std::move(value));
    }
    if (static_cast<int>(stack.size()) >= Limits::kMaxRmlDepth)
      FailAt("elements nest deeper than " + std::to_string(Limits::kMaxRmlDepth) + " levels", start);
    std::vector<RmlNode>& siblings = Siblings();
    siblings.push_back(std::move(node));
    RmlNode* added = &siblings.back();
    if (self_closing) return;
    if (added->tag == "style" || added->tag == "script") {
      ReadRawContent(*added);
      return;
    }
    stack.push_back(added);
  }

  // The content of <style> or <script>, verbatim up to the closing tag.
  void ReadRawContent(RmlNode& node)
  {
    const String closing = "</" + node.tag;
    const size_t body = pos;
    size_t search = pos;
    for (;;) {
      const size_t end = text.find("</", search);
      if (end == std::string_view::npos) Fail("<" + node.tag + "> is never closed");
      if (StringUtilities::ToLower(text.substr(end, closing.size())) == closing) {
        size_t after = end + closing.size();
        while (after < text.size() && StringUtilities::IsWhitespace(text[after])) ++after;
        if (after < text.size() && text[after] == '>') {
          if (end > body) {
            RmlNode content;
            content.text = String(text.substr(body, end - body));
            content.line = LineAt(body);
            node.children.push_back(std::move(content));
          }
          pos = after + 1;
          return;
        }
      }
      search = end + 2;
    }
  }

  std::string_view text;
  size_t pos = 0;
  size_t counted_to = 0;
  int counted_lines = 1;
  std::vector<RmlNode> top;
  // Open elements, innermost last. Each points at the last child of the
  // node below it (or of `top`), which no later push_back can move, since
  // nodes are only added to the innermost open element.
  std::vector<RmlNode*> stack;
};

}  // namespace

RmlParseError::RmlParseError(const String& message, int error_line, int error_column)
    : std::runtime_error("line " + std::to_string(error_line) + ", column " +
                         std::to_string(error_column) + ": " + message),
      line(error_line),
      column(error_column)
{
}

std::vector<RmlNode> ReadRml(std::string_view rml)
{
  return Reader(rml).Read();
}

}  // namespace Rocket::Core
