#include "foundation/qixXmlDocument.h"

#include "foundation/qixException.h"
#include "foundation/qixLimits.h"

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

// The deepest element nesting of the text, or a value above limit as soon
// as the limit is passed.
int MeasureXmlDepth(const char* p, const char* end, int limit)
{
  int depth = 0;
  int deepest = 0;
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
      deepest = std::max(deepest, ++depth);
      if (deepest > limit)
        return deepest;
      const char* close = SkipQuotedTo(p, end, ">");
      if (close < end && close > p && close[-1] == '/')
        --depth;
      p = std::min(end, close + 1);
    }
  }
  return deepest;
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

}  // namespace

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
}

void qixXmlDocument::Clear()
{
  clear();
  m_text.ZeroFill();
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

  const char* end = data + std::strlen(data);
  if (MeasureXmlDepth(data, end, qixLimits::kMaxXmlDepth) > qixLimits::kMaxXmlDepth) {
    if (rethrow)
      throw qixException(kXmlErrorCode, FormatString("elements nested deeper than %d levels",
                                                     qixLimits::kMaxXmlDepth));
    Clear();
    return false;
  }
  try {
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
  if (node)
    rapidxml::print(std::back_inserter(out), *node, 0);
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
