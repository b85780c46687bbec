#pragma once
// XML for annotation files, view states, TMA layouts, server requests and
// replies and format metadata: a document class over rapidxml that owns the
// parsed text and the node pool, name and path lookups that answer with
// qixVariant values, and builders that copy every text into the document's
// pool.
//
// Nodes and attributes are rapidxml's (qixXmlNode, qixXmlAttribute). Names
// compare byte for byte, with case; only element nodes count in lookups.
//
// Ownership: a qixXmlDocument owns its pool and its text buffer. Nodes taken
// from it stay valid until it is cleared, parsed again or destroyed; nothing
// is freed node by node.
//
// The document of a node: a builder given a null document walks up from the
// node through its parents; when the topmost node is a document, that one
// receives the copies. A node that belongs to no document (a clone not yet
// attached, for instance) then throws qixException 8.
//
// Failures:
//   kXmlErrorCode (3077, "XML error"): malformed text, or elements nested
//     deeper than qixLimits::kMaxXmlDepth (checked before parsing, since the
//     parser recurses once per level). The message names rapidxml's
//     complaint and the byte offset, such as "expected > at byte 17".
//   code 2: the pool or the text buffer could not be allocated.
//   code 8: a null node given to a builder, or a node without a document.
// Lookups never throw: they answer null, a null variant or the default.
//
// Thread-safety: a document belongs to one thread at a time; nothing locks.
#include "foundation/qixRapidXml.h"
#include "foundation/qixBuffer.h"
#include "foundation/qixString.h"
#include "foundation/qixVariant.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

using qixXmlNode = rapidxml::xml_node<char>;
using qixXmlAttribute = rapidxml::xml_attribute<char>;
using qixXmlDom = rapidxml::xml_document<char>;

// The error code of malformed or too deeply nested XML ("XML error").
inline constexpr int kXmlErrorCode = 3077;

// A rapidxml document (itself the root node, of type node_document) plus the
// buffer that holds the text it was parsed from. Use Parse, not rapidxml's
// own parse, so that the nesting depth is checked first.
class qixXmlDocument final : public qixXmlDom {
 public:
  // The declaration (version "1.0", encoding "utf-8", standalone "yes")
  // followed by an empty root element of that name.
  explicit qixXmlDocument(const qixString& rootName);
  explicit qixXmlDocument(const char* rootName);
  // Empty; with the flag it holds the same declaration and nothing else.
  explicit qixXmlDocument(bool withDeclaration = false);
  // A copy of the node and its subtree (printed and parsed again; nothing
  // for null). Throws kXmlErrorCode when the copy cannot be parsed.
  explicit qixXmlDocument(const qixXmlNode* node);
  // Copies every node; all texts of the copy lie in its own pool.
  qixXmlDocument(const qixXmlDocument& other);
  qixXmlDocument& operator=(const qixXmlDocument& other);
  // Zero-fills the text buffer before freeing it and the pool.
  ~qixXmlDocument();

  // Replaces the content with a copy of the node (printed first, so the node
  // may belong to this document). Null leaves the document empty.
  void LoadFromNode(const qixXmlNode* node);

  // Clears, copies the text into the buffer and parses it in place, keeping
  // declaration, comment, DOCTYPE and processing-instruction nodes,
  // validating closing tags, translating character entities and skipping a
  // UTF-8 byte-order mark. Text after an embedded NUL byte is not seen.
  // On malformed or too deeply nested text: with rethrow, throws
  // kXmlErrorCode (nodes parsed before the fault stay); otherwise clears and
  // returns false. Throws code 2 when the buffer cannot be allocated.
  bool Parse(const qixString& text, bool rethrow);
  // Parse that takes the buffer's block over as its text buffer instead of
  // copying it (the buffer is left empty), so that a large received text is
  // held once, not twice. Grows the block by the terminating NUL byte.
  bool ParseTaken(qixBuffer&& text, bool rethrow);
  // Parse with rethrow that takes the text over instead of copying it, and
  // refuses, with kXmlErrorCode naming the byte offset, text that is not
  // well-formed UTF-8 or holds a character outside XML 1.0's Char
  // production, raw or as a character reference ("&#0;", "&#x1F;",
  // "&#xFFFE;"). For files whose text must read back as written. Text
  // without mixed content is kept as element values only, without data
  // nodes (which take most of the memory of large documents); it prints
  // the same.
  void ParseStrict(qixString&& text);

  // Detaches all top-level nodes and attributes, frees the pool's blocks and
  // zero-fills the text buffer.
  void Clear();

  // Clears, reads exactly size bytes from the accessor's current position
  // (any type with Read(buffer, count, label) returning the count read, such
  // as qixFileAccessor) into a text buffer of size + 1 bytes and parses them
  // as Parse with rethrow does. The read's label is kLoadFromAccessorLabel.
  // The accessor's read errors pass on; a short read it reports as a count
  // throws qixException 4 "Reading <label> failed: <got> of <size> bytes".
  // Callers bound size by the bytes left in the file before calling, since
  // the buffer is allocated first (code 2 when it cannot be).
  template <class Accessor>
  void LoadFromAccessor(Accessor& accessor, std::uint32_t size)
  {
    char* data = PrepareLoadBuffer(size);
    const std::uint32_t got = accessor.Read(data, size, kLoadFromAccessorLabel);
    ParseLoaded(got, size);
  }
  static inline const char* const kLoadFromAccessorLabel =
      "rapidxml::XmlDocument::XmlDocument(qixFileAccessor, const unsigned int)";

 private:
  char* PrepareLoadBuffer(std::uint32_t size);
  void ParseLoaded(std::uint32_t got, std::uint32_t size);
  void InitPool();
  bool ParseInPlace(char* data, bool rethrow, bool withoutDataNodes);
  void CheckCharacterReferences(const char* base, std::size_t size) const;

  qixBuffer m_text;
  qixString m_owned;  // the text of ParseStrict
};

// Walks the markup of the text as the depth check before parsing does
// (comments, CDATA sections, the declaration, processing instructions and
// DOCTYPE passed over) without building anything, and calls visit with the
// depth (1 for a top-level element) and the name of each start tag, in
// document order, until visit returns false. For bounds to be checked
// before a document is built.
void ScanXmlStartTags(std::string_view text, const std::function<bool(int depth, std::string_view name)>& visit);
// The elements and attributes the text would make, counted as
// ScanXmlStartTags walks it: what a document of it costs besides its text,
// whatever blanks and line breaks the text is formatted with.
std::int64_t CountXmlNodes(std::string_view text);

// XML 1.0's Char production: tab, line feed, carriage return, U+0020 to
// U+D7FF, U+E000 to U+FFFD and U+10000 to U+10FFFF.
bool IsXmlChar(char32_t c);
// The byte offset of the first malformed UTF-8 sequence or character
// outside the Char production in the text; -1 when there is none.
std::int64_t FindInvalidXmlCharacter(const char* text, std::size_t size);

// --- Lookups (null node: null result) ---

// The first child element with that name; the empty name matches the first
// child element of any name.
qixXmlNode* FindXmlElement(const qixXmlNode* node, const qixString& name);
inline qixXmlNode* FindXmlChildElement(const qixXmlNode* node, const qixString& name)
{
  return FindXmlElement(node, name);
}
// The last child element with that name (the empty name: any).
qixXmlNode* FindLastXmlElement(const qixXmlNode* node, const qixString& name);
// The next sibling element after the node with that name (the empty name:
// any).
qixXmlNode* FindXmlNextSibling(const qixXmlNode* node, const qixString& name);
// Follows the path one FindXmlElement step at a time; null when a step
// finds nothing. An empty path gives null.
qixXmlNode* FindXmlNode(const qixXmlNode* node, const qixStringVector& path);
inline qixXmlNode* FindXmlPath(const qixXmlNode* node, const qixStringVector& path)
{
  return FindXmlNode(node, path);
}
// Follows the names one first-child-element step at a time from the node;
// the element of the last name, or null as soon as a step finds none (also
// for an empty list). The same walk as FindXmlNode, under the name the
// slide readers share.
qixXmlNode* FindXmlNodeByPath(const qixXmlNode* node, const qixStringVector& names);
// The document's first top-level element with the first name, then
// FindXmlNodeByPath with the remaining names; null when a step is missing.
qixXmlNode* FindXmlDocumentPath(const qixXmlNode* document, const qixStringVector& names);
// The text of the first child element with that name as a string variant
// (the empty text when it has none); the null variant without such a child.
qixVariant GetXmlChildValue(const qixXmlNode* node, const qixString& name);
// The first attribute with that name, or null.
qixXmlAttribute* FindXmlAttribute(const qixXmlNode* node, const qixString& name);

// The value text of the named child element as a string variant (the empty
// text when it has none), or the default when there is no such element.
qixVariant GetXmlElementValue(const qixXmlNode* node, const qixString& name,
                              const qixVariant& defaultValue = qixVariant());
// The same for the element at the path.
qixVariant GetXmlValue(const qixXmlNode* node, const qixStringVector& path,
                       const qixVariant& defaultValue = qixVariant());
// The first attribute of that name as a string variant, or null.
qixVariant GetXmlAttribute(const qixXmlNode* node, const qixString& name);

// The node and its subtree in rapidxml's layout: one node per line,
// children indented with tabs, an element with only text on one line.
// Values escape "<", ">", "&", "'" and '"' as entities (attribute values
// are quoted with ' when they hold a '"', which then stays), a carriage
// return in text and a tab, line feed or carriage return in an attribute
// value as character references, so that any conforming parser reads back
// what was written. Characters outside XML 1.0's Char production (C0
// controls other than tab, line feed and carriage return, U+FFFE, U+FFFF,
// surrogates, malformed UTF-8) are dropped, with one log line per print.
// The empty text for null.
qixString PrintXmlNode(const qixXmlNode* node);

// --- Building: every name and value is copied into the document's pool as
// zero-terminated text (so it ends at its first NUL byte). A null document
// means the document that holds the node. ---

// Appends a child element and returns it. Its value is value.GetString(true)
// (doubles in the runtime locale's "%f"); a string variant holding the empty
// text gives an element without value text.
qixXmlNode* AppendXmlElement(qixXmlNode* node, const qixString& name, const qixVariant& value,
                             qixXmlDom* document = nullptr);
qixXmlNode* AppendEmptyXmlElement(qixXmlNode* node, const qixString& name,
                                  qixXmlDom* document = nullptr);
// Appends an attribute as the node's last, even when one of that name
// exists.
void AppendXmlAttribute(qixXmlNode* node, const qixString& name, const qixVariant& value,
                        qixXmlDom* document = nullptr);
// Replaces the value of the first attribute of that name, or appends one.
void SetXmlAttribute(qixXmlNode* node, const qixString& name, const qixVariant& value,
                     qixXmlDom* document = nullptr);
// Sets the node's own value text.
void SetXmlValue(qixXmlNode* node, const qixString& text, qixXmlDom* document = nullptr);
// Appends a declaration node with "version", "encoding" and "standalone",
// in that order, and returns it.
qixXmlNode* AppendXmlDeclaration(qixXmlNode* node, const qixString& version,
                                 const qixString& encoding, const qixString& standalone,
                                 qixXmlDom* document = nullptr);
// A deep copy of the source, allocated in the document (or the target's),
// not yet attached; repeated attribute names in the source leave one
// attribute with the last value. With childrenOnly, every child of the
// source is copied and appended to the target in order, and null is
// returned. The copy never points into the source's text.
qixXmlNode* CloneXmlNode(qixXmlNode* target, const qixXmlNode* source, qixXmlDom* document,
                         bool childrenOnly = false);
// Clones the source and appends the copy as the target's last child.
qixXmlNode* CloneAndAppendXmlNode(qixXmlNode* target, const qixXmlNode* source,
                                  qixXmlDom* document = nullptr);
// Parses the text (throwing kXmlErrorCode when it is malformed) and appends
// a copy of its first top-level element to the node; other top-level nodes
// are ignored. Returns the copy, or null when the text held no element.
qixXmlNode* AppendXmlText(qixXmlNode* node, const qixString& text, qixXmlDom* document = nullptr);
// Detaches the node from its parent; its memory stays in the pool.
void RemoveXmlNode(qixXmlNode* node);
