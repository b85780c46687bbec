#include "foundation/qixXmlDocument.h"

#include "foundation/qixException.h"
#include "foundation/qixLimits.h"
#include "foundation/qixLogger.h"

#include <algorithm>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace {

// --- Nesting depth -------------------------------------------------------
//
// rapidxml recurses once per element level, so a hostile text of a million
// "<a>" would overflow the stack. Before parsing, this scan measures the
// nesting the parser would reach. It splits markup exactly as rapidxml does
// (comments, CDATA, DOCTYPE with its bracketed subset, the XML declaration
// with quoted attribute values, other processing instructions, quoted values
// inside start tags), so the depth it finds is never less than the parser's
// recursion up to the point where the parser would stop.

bool IsXmlBlank(char c)
{
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool HasPrefix(const char* p, const char* end, const char* prefix)
{
  std::size_t n = std::strlen(prefix);
  return static_cast<std::size_t>(end - p) >= n && std::memcmp(p, prefix, n) == 0;
}

// The position after the next occurrence of the terminator, or end.
const char* SkipPast(const char* p, const char* end, const char* terminator)
{
  std::size_t n = std::strlen(terminator);
  const char* found = std::search(p, end, terminator, terminator + n);
  return found == end ? end : found + n;
}

// Skips to the terminator outside single- or double-quoted values. Returns
// the position of the terminator, or end.
const char* SkipQuotedTo(const char* p, const char* end, const char* terminator)
{
  while (p < end) {
    if (*p == '"' || *p == '\'') {
      const char* close = static_cast<const char*>(std::memchr(p + 1, *p, end - p - 1));
      if (!close)
        return end;
      p = close + 1;
    } else if (HasPrefix(p, end, terminator)) {
      return p;
    } else {
      ++p;
    }
  }
  return end;
}

// After "<!DOCTYPE": to the ">" outside the bracketed internal subset.
const char* SkipDoctype(const char* p, const char* end)
{
  int brackets = 0;
  for (; p < end; ++p) {
    if (*p == '[')
      ++brackets;
    else if (*p == ']' && brackets > 0)
      --brackets;
    else if (*p == '>' && brackets == 0)
      return p + 1;
  }
  return end;
}

bool IsXmlDeclarationStart(const char* p, const char* end)
{
  // "?xml" in any case followed by a blank, as rapidxml tests it.
  return end - p >= 5 && p[0] == '?' && (p[1] == 'x' || p[1] == 'X') &&
         (p[2] == 'm' || p[2] == 'M') && (p[3] == 'l' || p[3] == 'L') && IsXmlBlank(p[4]);
}

// The start tags of the text (comments, CDATA sections, the document type,
// declarations and processing instructions skipped): tag(depth, name, the
// rest of the tag up to its ">") for each, until tag returns false.
template <class Tag>
void WalkStartTags(std::string_view text, Tag&& tag)
{
  const char* p = text.data();
  const char* const end = p + text.size();
  int depth = 0;
  while (p < end) {
    const char* open = static_cast<const char*>(std::memchr(p, '<', end - p));
    if (!open)
      break;
    p = open + 1;
    if (HasPrefix(p, end, "!--")) {
      p = SkipPast(p + 3, end, "-->");
    } else if (HasPrefix(p, end, "![CDATA[")) {
      p = SkipPast(p + 8, end, "]]>");
    } else if (HasPrefix(p, end, "!DOCTYPE") && end - p > 8 && IsXmlBlank(p[8])) {
      p = SkipDoctype(p + 9, end);
    } else if (p < end && *p == '!') {
      p = SkipPast(p, end, ">");
    } else if (IsXmlDeclarationStart(p, end)) {
      p = SkipQuotedTo(p + 5, end, "?>");
      p = std::min(end, p + 2);
    } else if (p < end && *p == '?') {
      p = SkipPast(p + 1, end, "?>");
    } else if (p < end && *p == '/') {
      depth = std::max(0, depth - 1);
      p = SkipPast(p, end, ">");
    } else {
      const char* nameEnd = p;
      while (nameEnd < end && !IsXmlBlank(*nameEnd) && *nameEnd != '/' && *nameEnd != '>')
        ++nameEnd;
      const char* close = SkipQuotedTo(p, end, ">");
      if (!tag(++depth, std::string_view(p, static_cast<std::size_t>(nameEnd - p)), nameEnd, close))
        return;
      if (close < end && close > p && close[-1] == '/')
        --depth;
      p = std::min(end, close + 1);
    }
  }
}

// The deepest element nesting of the text, or a value above limit as soon
// as the limit is passed.
int MeasureXmlDepth(const char* p, const char* end, int limit)
{
  int deepest = 0;
  WalkStartTags(std::string_view(p, static_cast<std::size_t>(end - p)),
                [&](int depth, std::string_view, const char*, const char*) {
                  deepest = std::max(deepest, depth);
                  return deepest <= limit;
                });
  return deepest;
}

}  // namespace

void ScanXmlStartTags(std::string_view text, const std::function<bool(int depth, std::string_view name)>& visit)
{
  WalkStartTags(text, [&](int depth, std::string_view name, const char*, const char*) { return visit(depth, name); });
}

std::int64_t CountXmlNodes(std::string_view text)
{
  std::int64_t nodes = 0;
  WalkStartTags(text, [&](int, std::string_view, const char* p, const char* close) {
    ++nodes;
    // An attribute for each "=" outside quoted values.
    while (p < close) {
      if (*p == '"' || *p == '\'') {
        const char* quote = static_cast<const char*>(std::memchr(p + 1, *p, close - p - 1));
        p = quote ? quote + 1 : close;
      } else {
        nodes += *p == '=' ? 1 : 0;
        ++p;
      }
    }
    return true;
  });
  return nodes;
}

namespace {

// True when some element may hold text beside child nodes (mixed content,
// or CDATA sections). Without it every text is the whole content of its
// element, which rapidxml then keeps as the element's value, so separate
// data nodes (two thirds of the nodes of an annotation file) can be left
// out. Markup is split as in MeasureXmlDepth.
bool HasMixedContent(const char* p, const char* end)
{
  bool afterStartTag = false;
  while (p < end) {
    const char* open = static_cast<const char*>(std::memchr(p, '<', end - p));
    const char* textEnd = open ? open : end;
    if (!std::all_of(p, textEnd, IsXmlBlank) &&
        (!afterStartTag || !open || open + 1 >= end || open[1] != '/'))
      return true;
    if (!open)
      break;
    p = open + 1;
    afterStartTag = false;
    if (HasPrefix(p, end, "!--")) {
      p = SkipPast(p + 3, end, "-->");
    } else if (HasPrefix(p, end, "![CDATA[")) {
      return true;
    } else if (HasPrefix(p, end, "!DOCTYPE") && end - p > 8 && IsXmlBlank(p[8])) {
      p = SkipDoctype(p + 9, end);
    } else if (p < end && *p == '!') {
      p = SkipPast(p, end, ">");
    } else if (IsXmlDeclarationStart(p, end)) {
      p = std::min(end, SkipQuotedTo(p + 5, end, "?>") + 2);
    } else if (p < end && *p == '?') {
      p = SkipPast(p + 1, end, "?>");
    } else if (p < end && *p == '/') {
      p = SkipPast(p, end, ">");
    } else {
      const char* close = SkipQuotedTo(p, end, ">");
      afterStartTag = close < end && !(close > p && close[-1] == '/');
      p = std::min(end, close + 1);
    }
  }
  return false;
}

// --- Pool and text helpers -----------------------------------------------

void* AllocatePoolBlock(std::size_t size)
{
  void* block = std::malloc(size);
  if (!block)
    throw qixException(2, FormatString("qixXmlDocument pool - requested %zu bytes", size));
  return block;
}

void FreePoolBlock(void* block)
{
  std::free(block);
}

// A zero-terminated copy of n bytes in the document's pool.
char* CopyToPool(qixXmlDom* document, const char* text, std::size_t n)
{
  char* copy = document->allocate_string(nullptr, n + 1);
  if (n)
    std::memcpy(copy, text, n);
  copy[n] = '\0';
  return copy;
}

// A pool copy of the text up to its first NUL byte; sets length.
char* CopyToPool(qixXmlDom* document, const qixString& text, std::size_t& length)
{
  length = std::strlen(text.c_str());
  return CopyToPool(document, text.c_str(), length);
}

qixXmlDom* ResolveDocument(const qixXmlNode* node, qixXmlDom* document)
{
  if (document)
    return document;
  if (!node)
    throw qixException(8, "XML builder given no node and no document");
  const qixXmlNode* root = node;
  while (root->parent())
    root = root->parent();
  if (root->type() != rapidxml::node_document)
    throw qixException(8, "XML node belongs to no document");
  return const_cast<qixXmlDom*>(static_cast<const qixXmlDom*>(root));
}

void RequireNode(const qixXmlNode* node, const char* operation)
{
  if (!node)
    throw qixException(8, FormatString("%s: no node", operation));
}

bool NameIs(const char* name, std::size_t size, const qixString& wanted)
{
  return size == wanted.size() && std::memcmp(name, wanted.data(), size) == 0;
}

bool IsElementNamed(const qixXmlNode* node, const qixString& name)
{
  return node->type() == rapidxml::node_element &&
         (name.empty() || NameIs(node->name(), node->name_size(), name));
}

qixXmlAttribute* NewAttribute(qixXmlDom* document, const qixString& name, const qixString& value)
{
  std::size_t nameLength = 0;
  std::size_t valueLength = 0;
  char* n = CopyToPool(document, name, nameLength);
  char* v = CopyToPool(document, value, valueLength);
  return document->allocate_attribute(n, v, nameLength, valueLength);
}

// A copy of the node alone (name, value, attributes), without children.
qixXmlNode* CloneShallow(qixXmlDom* document, const qixXmlNode* source)
{
  qixXmlNode* copy = document->allocate_node(source->type());
  if (source->name_size())
    copy->name(CopyToPool(document, source->name(), source->name_size()), source->name_size());
  if (source->value_size())
    copy->value(CopyToPool(document, source->value(), source->value_size()),
                source->value_size());
  for (const qixXmlAttribute* a = source->first_attribute(); a; a = a->next_attribute()) {
    char* value = CopyToPool(document, a->value(), a->value_size());
    qixXmlAttribute* existing = copy->first_attribute(a->name(), a->name_size(), true);
    if (existing) {
      existing->value(value, a->value_size());
    } else {
      char* name = CopyToPool(document, a->name(), a->name_size());
      copy->append_attribute(document->allocate_attribute(name, value, a->name_size(),
                                                          a->value_size()));
    }
  }
  return copy;
}

// Deep copy without recursion, so that no tree depth can exhaust the stack.
qixXmlNode* CloneTree(qixXmlDom* document, const qixXmlNode* source)
{
  qixXmlNode* root = CloneShallow(document, source);
  const qixXmlNode* from = source;
  qixXmlNode* to = root;
  const qixXmlNode* next = from->first_node();
  for (;;) {
    if (next) {
      qixXmlNode* copy = CloneShallow(document, next);
      to->append_node(copy);
      from = next;
      to = copy;
      next = from->first_node();
      continue;
    }
    if (from == source)
      break;
    next = from->next_sibling();
    from = from->parent();
    to = to->parent();
  }
  return root;
}


// --- Characters ----------------------------------------------------------

// The next character of UTF-8 text: its code point and length, or length 0
// for a byte that does not start a well-formed character (overlong forms,
// surrogates and values above U+10FFFF included).
struct Utf8Char {
  char32_t code;
  std::size_t length;
};

Utf8Char DecodeUtf8Char(const unsigned char* p, const unsigned char* end)
{
  const unsigned c = p[0];
  if (c < 0x80)
    return {c, 1};
  std::size_t n;
  char32_t code;
  char32_t least;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2, code = c & 0x1F, least = 0x80;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3, code = c & 0x0F, least = 0x800;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4, code = c & 0x07, least = 0x10000;
  } else {
    return {0, 0};
  }
  if (static_cast<std::size_t>(end - p) < n)
    return {0, 0};
  for (std::size_t i = 1; i < n; ++i) {
    if ((p[i] & 0xC0) != 0x80)
      return {0, 0};
    code = (code << 6) | (p[i] & 0x3F);
  }
  if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
    return {0, 0};
  return {code, n};
}

// One character of the text that may stand in XML: its length, or 0.
std::size_t XmlCharLength(const unsigned char* p, const unsigned char* end)
{
  if (*p >= 0x20 && *p < 0x80)
    return 1;
  const Utf8Char c = DecodeUtf8Char(p, end);
  return c.length && IsXmlChar(c.code) ? c.length : 0;
}

// --- Printer -------------------------------------------------------------
//
// The layout of rapidxml's printer (one node per line, children indented by
// one tab per level, an element with a single text child on one line,
// attribute values quoted with ' when they hold a ") with escaping that
// conforming parsers read back as written: a carriage return in text, and a
// tab, line feed or carriage return in an attribute value, become character
// references, since parsers normalise them otherwise. Characters that XML
// 1.0 does not allow at all (C0 controls other than tab, line feed and
// carriage return, U+FFFE, U+FFFF, surrogates, malformed UTF-8) are dropped
// and counted. With no output pointer it only counts the size.
class XmlPrinter final {
 public:
  explicit XmlPrinter(char* out) : m_out(out) {}

  std::size_t GetSize() const { return m_size; }
  std::size_t GetDropped() const { return m_dropped; }

  void Node(const qixXmlNode* node, int indent)
  {
    switch (node->type()) {
      case rapidxml::node_document:
        Children(node, indent);
        break;
      case rapidxml::node_element:
        Element(node, indent);
        break;
      case rapidxml::node_data:
        Tabs(indent);
        Escaped(node->value(), node->value_size(), 0, false);
        break;
      case rapidxml::node_cdata:
        Tabs(indent);
        Put("<![CDATA[");
        Raw(node->value(), node->value_size());
        Put("]]>");
        break;
      case rapidxml::node_declaration:
        Tabs(indent);
        Put("<?xml");
        Attributes(node);
        Put("?>");
        break;
      case rapidxml::node_comment:
        Tabs(indent);
        Put("<!--");
        Raw(node->value(), node->value_size());
        Put("-->");
        break;
      case rapidxml::node_doctype:
        Tabs(indent);
        Put("<!DOCTYPE ");
        Raw(node->value(), node->value_size());
        Put(">");
        break;
      case rapidxml::node_pi:
        Tabs(indent);
        Put("<?");
        Raw(node->name(), node->name_size());
        Put(" ");
        Raw(node->value(), node->value_size());
        Put("?>");
        break;
    }
    Put("\n");
  }

 private:
  void Children(const qixXmlNode* node, int indent)
  {
    for (const qixXmlNode* child = node->first_node(); child; child = child->next_sibling())
      Node(child, indent);
  }

  void Element(const qixXmlNode* node, int indent)
  {
    Tabs(indent);
    Put("<");
    Raw(node->name(), node->name_size());
    Attributes(node);
    const qixXmlNode* child = node->first_node();
    if (node->value_size() == 0 && !child) {
      Put("/>");
      return;
    }
    Put(">");
    if (!child) {
      Escaped(node->value(), node->value_size(), 0, false);
    } else if (!child->next_sibling() && child->type() == rapidxml::node_data) {
      Escaped(child->value(), child->value_size(), 0, false);
    } else {
      Put("\n");
      Children(node, indent + 1);
      Tabs(indent);
    }
    Put("</");
    Raw(node->name(), node->name_size());
    Put(">");
  }

  void Attributes(const qixXmlNode* node)
  {
    for (const qixXmlAttribute* a = node->first_attribute(); a; a = a->next_attribute()) {
      Put(" ");
      Raw(a->name(), a->name_size());
      const bool hasQuote = std::memchr(a->value(), '"', a->value_size()) != nullptr;
      const char quote = hasQuote ? '\'' : '"';
      Put("=");
      Char(quote);
      Escaped(a->value(), a->value_size(), hasQuote ? '"' : '\'', true);
      Char(quote);
    }
  }

  void Tabs(int n)
  {
    for (int i = 0; i < n; ++i)
      Char('\t');
  }

  void Char(char c)
  {
    if (m_out)
      m_out[m_size] = c;
    ++m_size;
  }

  void Put(const char* text) { Bytes(text, std::strlen(text)); }

  void Bytes(const char* text, std::size_t n)
  {
    if (m_out && n)
      std::memcpy(m_out + m_size, text, n);
    m_size += n;
  }

  // Markup copied as it is, less the characters XML does not allow.
  void Raw(const char* text, std::size_t n)
  {
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    const auto* end = p + n;
    while (p < end) {
      const std::size_t length = XmlCharLength(p, end);
      if (length == 0) {
        ++m_dropped;
        ++p;
        continue;
      }
      Bytes(reinterpret_cast<const char*>(p), length);
      p += length;
    }
  }

  // Character data: markup characters as entities (except noexpand, the
  // quote that does not delimit the value), CR always and TAB and LF in
  // attribute values as character references.
  void Escaped(const char* text, std::size_t n, char noexpand, bool attribute)
  {
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    const auto* end = p + n;
    while (p < end) {
      // A run of plain ASCII is copied in one step.
      const unsigned char* run = p;
      while (run < end && *run >= 0x20 && *run < 0x80 && *run != '<' && *run != '>' &&
             *run != '&' && *run != '\'' && *run != '"')
        ++run;
      if (run != p) {
        Bytes(reinterpret_cast<const char*>(p), static_cast<std::size_t>(run - p));
        p = run;
        continue;
      }
      const char c = static_cast<char>(*p);
      if (c != 0 && c == noexpand) {
        Char(c);
        ++p;
        continue;
      }
      switch (c) {
        case '<': Put("&lt;"); ++p; continue;
        case '>': Put("&gt;"); ++p; continue;
        case '&': Put("&amp;"); ++p; continue;
        case '\'': Put("&apos;"); ++p; continue;
        case '"': Put("&quot;"); ++p; continue;
        case '\r': Put("&#13;"); ++p; continue;
        case '\t':
          attribute ? Put("&#9;") : Char(c);
          ++p;
          continue;
        case '\n':
          attribute ? Put("&#10;") : Char(c);
          ++p;
          continue;
        default:
          break;
      }
      const std::size_t length = XmlCharLength(p, end);
      if (length == 0) {
        ++m_dropped;
        ++p;
        continue;
      }
      Bytes(reinterpret_cast<const char*>(p), length);
      p += length;
    }
  }

  char* m_out;
  std::size_t m_size = 0;
  std::size_t m_dropped = 0;
};

}  // namespace

bool IsXmlChar(char32_t c)
{
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

std::int64_t FindInvalidXmlCharacter(const char* text, std::size_t size)
{
  const auto* begin = reinterpret_cast<const unsigned char*>(text);
  const auto* end = begin + size;
  for (const unsigned char* p = begin; p < end;) {
    if (*p >= 0x20 && *p < 0x80) {
      ++p;
      continue;
    }
    const std::size_t length = XmlCharLength(p, end);
    if (length == 0)
      return p - begin;
    p += length;
  }
  return -1;
}


// --- qixXmlDocument ------------------------------------------------------

void qixXmlDocument::InitPool()
{
  set_allocator(&AllocatePoolBlock, &FreePoolBlock);
}

qixXmlDocument::qixXmlDocument(bool withDeclaration)
{
  InitPool();
  if (withDeclaration)
    AppendXmlDeclaration(this, "1.0", "utf-8", "yes", this);
}

qixXmlDocument::qixXmlDocument(const qixString& rootName) : qixXmlDocument(true)
{
  AppendEmptyXmlElement(this, rootName, this);
}

qixXmlDocument::qixXmlDocument(const char* rootName) : qixXmlDocument(qixString(rootName ? rootName : ""))
{
}

qixXmlDocument::qixXmlDocument(const qixXmlNode* node) : qixXmlDocument(false)
{
  LoadFromNode(node);
}

qixXmlDocument::qixXmlDocument(const qixXmlDocument& other) : qixXmlDocument(false)
{
  CloneXmlNode(this, &other, this, true);
}

qixXmlDocument& qixXmlDocument::operator=(const qixXmlDocument& other)
{
  if (this != &other) {
    Clear();
    CloneXmlNode(this, &other, this, true);
  }
  return *this;
}

qixXmlDocument::~qixXmlDocument()
{
  m_text.ZeroFill();
  std::fill(m_owned.begin(), m_owned.end(), '\0');
}

void qixXmlDocument::Clear()
{
  clear();
  m_text.ZeroFill();
  std::fill(m_owned.begin(), m_owned.end(), '\0');
  qixString().swap(m_owned);
}

void qixXmlDocument::LoadFromNode(const qixXmlNode* node)
{
  qixString text = PrintXmlNode(node);
  Clear();
  Parse(text, true);
}

bool qixXmlDocument::Parse(const qixString& text, bool rethrow)
{
  Clear();
  m_text.Resize(static_cast<std::uint64_t>(text.size()) + 1, true);
  char* data = reinterpret_cast<char*>(m_text.GetData());
  std::memcpy(data, text.data(), text.size());
  data[text.size()] = '\0';
  return ParseInPlace(data, rethrow, false);
}

bool qixXmlDocument::ParseTaken(qixBuffer&& text, bool rethrow)
{
  Clear();
  const std::uint64_t size = text.GetData() ? text.GetSize() : 0;
  m_text.TakeFrom(text);
  m_text.Resize(size + 1, true);
  char* data = reinterpret_cast<char*>(m_text.GetData());
  data[size] = '\0';
  return ParseInPlace(data, rethrow, false);
}

char* qixXmlDocument::PrepareLoadBuffer(std::uint32_t size)
{
  Clear();
  m_text.Resize(static_cast<std::uint64_t>(size) + 1, true);
  char* data = reinterpret_cast<char*>(m_text.GetData());
  data[size] = '\0';
  return data;
}

void qixXmlDocument::ParseLoaded(std::uint32_t got, std::uint32_t size)
{
  if (got != size) {
    Clear();
    throw qixException(4, FormatString("Reading %s failed: %u of %u bytes", kLoadFromAccessorLabel, got, size));
  }
  ParseInPlace(reinterpret_cast<char*>(m_text.GetData()), true, false);
}

void qixXmlDocument::ParseStrict(qixString&& text)
{
  Clear();
  const std::int64_t bad = FindInvalidXmlCharacter(text.data(), text.size());
  if (bad >= 0)
    throw qixException(kXmlErrorCode,
                       FormatString("invalid UTF-8 or a character not allowed in XML at byte %" PRId64,
                                    bad));
  m_owned = std::move(text);
  m_owned.push_back('\0');
  ParseInPlace(m_owned.data(), true,
               !HasMixedContent(m_owned.data(), m_owned.data() + m_owned.size() - 1));
  CheckCharacterReferences(m_owned.data(), m_owned.size());
}

bool qixXmlDocument::ParseInPlace(char* data, bool rethrow, bool withoutDataNodes)
{
  const char* end = data + std::strlen(data);
  if (MeasureXmlDepth(data, end, qixLimits::kMaxXmlDepth) > qixLimits::kMaxXmlDepth) {
    if (rethrow)
      throw qixException(kXmlErrorCode, FormatString("elements nested deeper than %d levels",
                                                     qixLimits::kMaxXmlDepth));
    Clear();
    return false;
  }
  try {
    if (withoutDataNodes)
      parse<rapidxml::parse_full | rapidxml::parse_no_data_nodes>(data);
    else
      parse<rapidxml::parse_full>(data);
  } catch (const rapidxml::parse_error& e) {
    if (rethrow) {
      std::int64_t offset = e.where<char>() ? e.where<char>() - data : -1;
      throw qixException(kXmlErrorCode,
                         FormatString("%s at byte %" PRId64, e.what(), offset));
    }
    Clear();
    return false;
  }
  return true;
}

// The text was checked before parsing, so a character that XML does not
// allow in a name, value or attribute now came from a character reference
// such as "&#0;". Its offset is that of the text that held it.
void qixXmlDocument::CheckCharacterReferences(const char* base, std::size_t size) const
{
  const auto check = [base, size](const char* text, std::size_t n) {
    const std::int64_t bad = FindInvalidXmlCharacter(text, n);
    if (bad < 0)
      return;
    const std::int64_t offset = text >= base && text < base + size ? text - base + bad : bad;
    throw qixException(kXmlErrorCode,
                       FormatString("character reference to a character not allowed in XML near "
                                    "byte %" PRId64,
                                    offset));
  };
  const qixXmlNode* node = first_node();
  while (node) {
    check(node->name(), node->name_size());
    check(node->value(), node->value_size());
    for (const qixXmlAttribute* a = node->first_attribute(); a; a = a->next_attribute()) {
      check(a->name(), a->name_size());
      check(a->value(), a->value_size());
    }
    if (node->first_node()) {
      node = node->first_node();
      continue;
    }
    while (node && !node->next_sibling())
      node = node->parent() == this ? nullptr : node->parent();
    if (node)
      node = node->next_sibling();
  }
}

// --- Lookups -------------------------------------------------------------

qixXmlNode* FindXmlElement(const qixXmlNode* node, const qixString& name)
{
  if (!node)
    return nullptr;
  for (qixXmlNode* child = node->first_node(); child; child = child->next_sibling())
    if (IsElementNamed(child, name))
      return child;
  return nullptr;
}

qixXmlNode* FindLastXmlElement(const qixXmlNode* node, const qixString& name)
{
  if (!node || !node->first_node())
    return nullptr;
  for (qixXmlNode* child = node->last_node(); child; child = child->previous_sibling())
    if (IsElementNamed(child, name))
      return child;
  return nullptr;
}

qixXmlNode* FindXmlNextSibling(const qixXmlNode* node, const qixString& name)
{
  if (!node || !node->parent())
    return nullptr;
  for (qixXmlNode* next = node->next_sibling(); next; next = next->next_sibling())
    if (IsElementNamed(next, name))
      return next;
  return nullptr;
}

qixXmlNode* FindXmlNode(const qixXmlNode* node, const qixStringVector& path)
{
  if (path.empty())
    return nullptr;
  const qixXmlNode* current = node;
  for (const qixString& name : path) {
    current = FindXmlElement(current, name);
    if (!current)
      return nullptr;
  }
  return const_cast<qixXmlNode*>(current);
}

qixXmlNode* FindXmlNodeByPath(const qixXmlNode* node, const qixStringVector& names)
{
  return FindXmlNode(node, names);
}

qixXmlNode* FindXmlDocumentPath(const qixXmlNode* document, const qixStringVector& names)
{
  if (names.empty())
    return nullptr;
  qixXmlNode* top = FindXmlElement(document, names.front());
  if (!top || names.size() == 1)
    return top;
  return FindXmlNodeByPath(top, qixStringVector(names.begin() + 1, names.end()));
}

qixVariant GetXmlChildValue(const qixXmlNode* node, const qixString& name)
{
  return GetXmlElementValue(node, name, qixVariant());
}

qixXmlAttribute* FindXmlAttribute(const qixXmlNode* node, const qixString& name)
{
  if (!node)
    return nullptr;
  for (qixXmlAttribute* a = node->first_attribute(); a; a = a->next_attribute())
    if (NameIs(a->name(), a->name_size(), name))
      return a;
  return nullptr;
}

qixVariant GetXmlElementValue(const qixXmlNode* node, const qixString& name,
                              const qixVariant& defaultValue)
{
  const qixXmlNode* element = FindXmlElement(node, name);
  if (!element)
    return defaultValue;
  return qixVariant(qixString(element->value(), element->value_size()));
}

qixVariant GetXmlValue(const qixXmlNode* node, const qixStringVector& path,
                       const qixVariant& defaultValue)
{
  const qixXmlNode* element = FindXmlNode(node, path);
  if (!element)
    return defaultValue;
  return qixVariant(qixString(element->value(), element->value_size()));
}

qixVariant GetXmlAttribute(const qixXmlNode* node, const qixString& name)
{
  const qixXmlAttribute* a = FindXmlAttribute(node, name);
  if (!a)
    return qixVariant();
  return qixVariant(qixString(a->value(), a->value_size()));
}

qixString PrintXmlNode(const qixXmlNode* node)
{
  qixString out;
  if (!node)
    return out;
  // Measured first, so that a large document is written into one block of
  // its final size instead of growing through copies.
  XmlPrinter counter(nullptr);
  counter.Node(node, 0);
  out.reserve(counter.GetSize() + 1);  // room for a parser's terminator
  out.resize(counter.GetSize());
  XmlPrinter writer(out.data());
  writer.Node(node, 0);
  if (writer.GetDropped() > 0)
    LogMessage(FormatString("XML printer: dropped %zu characters that XML 1.0 does not allow",
                            writer.GetDropped()));
  return out;
}

// --- Building ------------------------------------------------------------

qixXmlNode* AppendXmlElement(qixXmlNode* node, const qixString& name, const qixVariant& value,
                             qixXmlDom* document)
{
  RequireNode(node, "AppendXmlElement");
  document = ResolveDocument(node, document);
  std::size_t nameLength = 0;
  char* n = CopyToPool(document, name, nameLength);
  qixXmlNode* element = document->allocate_node(rapidxml::node_element, n, nullptr, nameLength);
  qixString text = value.GetString(true);
  if (!text.empty()) {
    std::size_t valueLength = 0;
    char* v = CopyToPool(document, text, valueLength);
    element->value(v, valueLength);
  }
  node->append_node(element);
  return element;
}

qixXmlNode* AppendEmptyXmlElement(qixXmlNode* node, const qixString& name, qixXmlDom* document)
{
  return AppendXmlElement(node, name, qixVariant(qixString()), document);
}

void AppendXmlAttribute(qixXmlNode* node, const qixString& name, const qixVariant& value,
                        qixXmlDom* document)
{
  RequireNode(node, "AppendXmlAttribute");
  document = ResolveDocument(node, document);
  node->append_attribute(NewAttribute(document, name, value.GetString(true)));
}

void SetXmlAttribute(qixXmlNode* node, const qixString& name, const qixVariant& value,
                     qixXmlDom* document)
{
  RequireNode(node, "SetXmlAttribute");
  qixXmlAttribute* existing = FindXmlAttribute(node, name);
  if (!existing) {
    AppendXmlAttribute(node, name, value, document);
    return;
  }
  document = ResolveDocument(node, document);
  std::size_t length = 0;
  char* v = CopyToPool(document, value.GetString(true), length);
  existing->value(v, length);
}

void SetXmlValue(qixXmlNode* node, const qixString& text, qixXmlDom* document)
{
  RequireNode(node, "SetXmlValue");
  document = ResolveDocument(node, document);
  std::size_t length = 0;
  char* v = CopyToPool(document, text, length);
  node->value(v, length);
}

qixXmlNode* AppendXmlDeclaration(qixXmlNode* node, const qixString& version,
                                 const qixString& encoding, const qixString& standalone,
                                 qixXmlDom* document)
{
  RequireNode(node, "AppendXmlDeclaration");
  document = ResolveDocument(node, document);
  qixXmlNode* declaration = document->allocate_node(rapidxml::node_declaration);
  declaration->append_attribute(NewAttribute(document, "version", version));
  declaration->append_attribute(NewAttribute(document, "encoding", encoding));
  declaration->append_attribute(NewAttribute(document, "standalone", standalone));
  node->append_node(declaration);
  return declaration;
}

qixXmlNode* CloneXmlNode(qixXmlNode* target, const qixXmlNode* source, qixXmlDom* document,
                         bool childrenOnly)
{
  RequireNode(source, "CloneXmlNode");
  document = ResolveDocument(target, document);
  if (!childrenOnly)
    return CloneTree(document, source);
  RequireNode(target, "CloneXmlNode");
  for (const qixXmlNode* child = source->first_node(); child; child = child->next_sibling())
    target->append_node(CloneTree(document, child));
  return nullptr;
}

qixXmlNode* CloneAndAppendXmlNode(qixXmlNode* target, const qixXmlNode* source,
                                  qixXmlDom* document)
{
  RequireNode(target, "CloneAndAppendXmlNode");
  qixXmlNode* copy = CloneXmlNode(target, source, document);
  target->append_node(copy);
  return copy;
}

qixXmlNode* AppendXmlText(qixXmlNode* node, const qixString& text, qixXmlDom* document)
{
  RequireNode(node, "AppendXmlText");
  document = ResolveDocument(node, document);
  qixXmlDocument parsed;
  parsed.Parse(text, true);
  const qixXmlNode* first = FindXmlElement(&parsed, qixString());
  if (!first)
    return nullptr;
  return CloneAndAppendXmlNode(node, first, document);
}

void RemoveXmlNode(qixXmlNode* node)
{
  if (node && node->parent())
    node->parent()->remove_node(node);
}
