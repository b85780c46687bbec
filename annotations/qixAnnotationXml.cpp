/*
 * Turns annotation XML into typed values and back, through small helpers over GetXmlElementValue
 * and AppendXmlElement. Text goes through ParseAnnotationXml first, which checks its size before
 * the parser sees it. The readers then convert named children of a node, and the Append functions
 * produce the matching written forms. Points are the one pair whose unit depends on the caller, so
 * the pixels flag for reading must be the opposite of the nanometres flag used for writing.
 */
#include "annotations/qixAnnotationXml.h"

#include "foundation/qixException.h"
#include "foundation/qixVariant.h"

#include <cinttypes>
#include <cmath>
#include <utility>

void ParseAnnotationXml(qixXmlDocument& document, const qixString& text)
{
  const std::int64_t size = static_cast<std::int64_t>(text.size());
  if (size > kMaxAnnotationXmlBytes)
    throw qixException(7, FormatString("annotation XML of %" PRId64 " bytes, at most %" PRId64
                                       " accepted",
                                       size, kMaxAnnotationXmlBytes));
  // The caller's text is const, so a copy is handed to the parser. It is made after the size test,
  // so an oversized text is refused without being copied.
  document.ParseStrict(qixString(text));
}

void ParseAnnotationXml(qixXmlDocument& document, qixString&& text, std::int64_t maxBytes)
{
  const std::int64_t size = static_cast<std::int64_t>(text.size());
  if (size > maxBytes)
    throw qixException(7, FormatString("annotation XML of %" PRId64 " bytes, at most %" PRId64
                                       " accepted",
                                       size, maxBytes));
  document.ParseStrict(std::move(text));
}

qixString FormatFileFloat(double value)
{
  return qixVariant(value).GetString(false);
}

qixString MakeXmlSafeText(const qixString& text)
{
  // The round trip through UTF-16 replaces malformed sequences, so the loop below can filter byte
  // by byte.
  const qixString valid = Utf16ToUtf8(Utf8ToUtf16(text));
  qixString out;
  out.reserve(valid.size());
  for (char c : valid) {
    // Bytes of multi-byte characters are 0x80 and above. As signed char they would be negative,
    // compare below 0x20 and be dropped.
    const unsigned char u = static_cast<unsigned char>(c);
    if (u >= 0x20 || u == '\t' || u == '\n' || u == '\r')
      out.push_back(c);
  }
  return out;
}

qixString ReadXmlChildText(const qixXmlNode* element, const char* name)
{
  return GetXmlElementValue(element, name).GetString();
}

qixString ReadXmlAttributeText(const qixXmlNode* element, const char* name)
{
  return GetXmlAttribute(element, name).GetString();
}

std::int32_t ReadXmlChildInt(const qixXmlNode* element, const char* name)
{
  return GetXmlElementValue(element, name).GetInt();
}

float ReadXmlChildFloat(const qixXmlNode* element, const char* name)
{
  const qixVariant value = GetXmlElementValue(element, name);
  const float number = value.GetFloat();
  // Stops an infinite value here, before it can spread into coordinates and radii.
  if (!std::isfinite(number))
    throw qixException(9, value.GetString() + " -> float");
  return number;
}

bool ReadXmlChildFlag(const qixXmlNode* element, const char* name)
{
  return GetXmlElementValue(element, name).GetBool();
}

qixPointF ReadXmlChildPoint(const qixXmlNode* element, const char* xName, const char* yName,
                            const qixAnnotationTransform& transform, bool pixels)
{
  // A braced list is evaluated left to right, so x is read first and a bad x is the one reported
  // when both are bad.
  if (pixels)
    return {ReadXmlChildFloat(element, xName), ReadXmlChildFloat(element, yName)};
  const std::int32_t x = ReadXmlChildInt(element, xName);
  const std::int32_t y = ReadXmlChildInt(element, yName);
  return InverseTransformPoint(transform, {x, y});
}

qixXmlNode* AppendXmlTextChild(qixXmlNode* parent, const char* name, const qixString& text)
{
  return AppendXmlElement(parent, name, qixVariant(text));
}

qixXmlNode* AppendXmlIntChild(qixXmlNode* parent, const char* name, std::int64_t value)
{
  return AppendXmlElement(parent, name, qixVariant(static_cast<long long>(value)));
}

qixXmlNode* AppendXmlFloatChild(qixXmlNode* parent, const char* name, double value)
{
  // Passed on as finished text, so the number of decimals is settled by FormatFileFloat and not by
  // the node writer.
  return AppendXmlElement(parent, name, qixVariant(FormatFileFloat(value)));
}

qixXmlNode* AppendXmlFlagChild(qixXmlNode* parent, const char* name, bool value)
{
  return AppendXmlElement(parent, name, qixVariant(qixString(value ? "1" : "0")));
}

void AppendXmlPointChildren(qixXmlNode* parent, const char* xName, const char* yName,
                            const qixPointF& point, const qixAnnotationTransform& transform,
                            bool nanometres)
{
  if (nanometres) {
    // Both coordinates are rounded together in one transform: pixel 10 at 250 nm per pixel with
    // origin 1000 is written as 3500.
    const qixPoint p = TransformPointRounded(transform, point);
    AppendXmlIntChild(parent, xName, p.x);
    AppendXmlIntChild(parent, yName, p.y);
  } else {
    AppendXmlFloatChild(parent, xName, point.x);
    AppendXmlFloatChild(parent, yName, point.y);
  }
}
