#pragma once
// The value forms of annotation files, shared by the shape readers and
// writers, the saved view and the side-car file:
//   - integers in decimal; floats in the printf "%f" form with "." as the
//     decimal point whatever the locale; flags "1" or "0";
//   - children are found by exact (case-sensitive) name, the first element
//     of that name in document order; a missing child or attribute reads as
//     0, false or the empty text;
//   - reading an integer takes the leading signed decimal number (0 when
//     there is none) and throws qixException code 9 ("<text> -> int") for a
//     value outside the int32 range; reading a float takes the leading
//     decimal number ("," or "." as the separator; no hexadecimal, "nan" or
//     "inf") and throws code 9 for one too large for a float.
//
// Also the size and nesting check of annotation XML from files, favourites
// and the clipboard. Thread-safety: free functions over the caller's nodes.
#include "annotations/qixAnnotationTransform.h"
#include "foundation/qixLimits.h"
#include "foundation/qixString.h"
#include "foundation/qixXmlDocument.h"

#include <cstdint>

// Largest annotation XML text, in bytes, that is parsed (side-car files,
// favourites, clipboard text, server replies holding annotations).
inline constexpr std::int64_t kMaxAnnotationXmlBytes = qixLimits::kMaxXmlBytes;

// The limits of side-car files, which this program rewrites whole with each
// change in its own layout (a node per line, indented by tabs): 1.5 to 2
// times the bytes of a file written without indentation by another
// program, so that a byte limit alone would refuse to save a file it just
// read. What a file costs in memory is its nodes (elements and attributes,
// some hundred bytes each once parsed) besides its text: their number is
// bounded (more than five million nodes in the densest real files that
// 64 MiB held: some 150,000 four-point outlines, or one outline of 1.3
// million points), the bytes four times as loosely, and every file within
// both is saved with room for more.
inline constexpr std::int64_t kMaxSideCarNodes = 8LL << 20;
inline constexpr std::int64_t kMaxSideCarBytes = 4 * kMaxAnnotationXmlBytes;

// Parses annotation XML into the document after checking its size against
// kMaxAnnotationXmlBytes (qixException code 7 "File is too large" with the
// size and the limit) and, through qixXmlDocument::Parse, its nesting depth
// against qixLimits::kMaxXmlDepth. Malformed text throws kXmlErrorCode.
// The text must be well-formed UTF-8 whose characters, raw or as character
// references, XML 1.0 allows (kXmlErrorCode otherwise, with the offset).
void ParseAnnotationXml(qixXmlDocument& document, const qixString& text);
// The same with another size limit, taking the text over without a copy.
void ParseAnnotationXml(qixXmlDocument& document, qixString&& text, std::int64_t maxBytes);

// "%f" of the float (six decimals) with "." as the separator.
qixString FormatFileFloat(double value);

// Text that can stand in an XML file: invalid UTF-8 becomes U+FFFD, and the
// control characters that XML 1.0 forbids (all below 0x20 except tab, line
// feed and carriage return) are dropped.
qixString MakeXmlSafeText(const qixString& text);

// --- Reading -------------------------------------------------------------

// The child's text, or the empty text.
qixString ReadXmlChildText(const qixXmlNode* element, const char* name);
// The attribute's text, or the empty text.
qixString ReadXmlAttributeText(const qixXmlNode* element, const char* name);
// The child as int32 (missing: 0). Throws code 9 out of range.
std::int32_t ReadXmlChildInt(const qixXmlNode* element, const char* name);
// The child as float (missing: 0): the leading decimal number, so "0x10"
// and "nan" read 0. A value too large for a float throws qixException code
// 9 ("<text> -> float").
float ReadXmlChildFloat(const qixXmlNode* element, const char* name);
// The child as a flag: "True", "Yes", "On" (any case) or a non-zero leading
// integer are true; missing: false.
bool ReadXmlChildFlag(const qixXmlNode* element, const char* name);
// A coordinate pair from two children: pixel floats with pixels, otherwise
// whole nanometres mapped back through the transform (InverseTransformPoint).
qixPointF ReadXmlChildPoint(const qixXmlNode* element, const char* xName, const char* yName,
                            const qixAnnotationTransform& transform, bool pixels);

// --- Writing (the document is the one holding the parent) ----------------

qixXmlNode* AppendXmlTextChild(qixXmlNode* parent, const char* name, const qixString& text);
qixXmlNode* AppendXmlIntChild(qixXmlNode* parent, const char* name, std::int64_t value);
qixXmlNode* AppendXmlFloatChild(qixXmlNode* parent, const char* name, double value);
qixXmlNode* AppendXmlFlagChild(qixXmlNode* parent, const char* name, bool value);
// Two children for a point: whole nanometres (TransformPointRounded) when
// nanometres is set, pixel floats otherwise.
void AppendXmlPointChildren(qixXmlNode* parent, const char* xName, const char* yName,
                            const qixPointF& point, const qixAnnotationTransform& transform,
                            bool nanometres);
