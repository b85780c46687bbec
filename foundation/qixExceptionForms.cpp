// The error forms of qixException: an XML document, a JSON text of its own
// (bare or in the status wrapper), a member of a caller's JSON document, and
// a JSON text held under a maximum length.
#include "foundation/qixException.h"

#include "foundation/qixJsonWriter.h"
#include "foundation/qixVariant.h"
#include "foundation/qixXmlDocument.h"

#include <cstdint>

namespace {

rapidjson::SizeType TextLength(const qixString& text)
{
  return static_cast<rapidjson::SizeType>(text.size());
}

// "code", "text" and "info" into the object open on the writer; a null info
// stands for the exception's message. Each value is fetched just before its
// name is written, so a failing getter leaves the writer after the last
// complete member.
void WriteErrorMembers(qixJsonWriterBase& writer, const qixException& e,
                       const qixString& language, const qixString* info)
{
  const int code = e.GetErrorCode();
  writer.Key("code", 4);
  writer.Int(code);
  {
    const qixString text = e.GetErrorText(language);
    writer.Key("text", 4);
    writer.String(text.data(), TextLength(text));
  }
  const qixString message = info ? qixString() : e.GetMessage();
  if (!info)
    info = &message;
  writer.Key("info", 4);
  writer.String(info->data(), TextLength(*info));
}

}  // namespace

std::unique_ptr<qixXmlDocument> qixException::ToXml(const qixString& language) const
{
  auto document = std::make_unique<qixXmlDocument>("qixerror");
  WriteXmlFields(FindXmlElement(document.get(), qixString()), *document, language);
  return document;
}

void qixException::WriteXmlFields(rapidxml::xml_node<char>* element, qixXmlDocument& document,
                                  const qixString& language) const
{
  AppendXmlElement(element, "code", qixVariant(GetErrorCode(), false), &document);
  AppendXmlElement(element, "text", qixVariant(GetErrorText(language), false), &document);
  AppendXmlElement(element, "info", qixVariant(GetMessage(), false), &document);
}

qixString qixException::ToJson(const qixString& language, bool status,
                               const qixString& info) const
{
  qixJsonWriter writer;
  writer.StartObject();
  if (status) {
    writer.Key("status", 6);
    writer.String("error", 5);
    writer.Key("error", 5);
    writer.StartObject();
  }
  WriteErrorMembers(writer, *this, language, &info);
  writer.EndObject(0);
  if (status)
    writer.EndObject(0);
  const rapidjson::StringBuffer& text = writer.GetBuffer();
  return qixString(text.GetString(), text.GetSize());
}

bool qixException::WriteJson(qixJsonWriterBase& writer, const qixString& name,
                             const qixString& language) const
{
  writer.Key(name.data(), TextLength(name));
  writer.StartObject();
  WriteErrorMembers(writer, *this, language, nullptr);
  return writer.EndObject(0);
}

qixString qixException::ToJsonLimited(const qixString& language, bool status,
                                      int maxLength) const
{
  const qixString info = GetMessage();
  qixString full = ToJson(language, status, info);
  const auto length = static_cast<std::int32_t>(full.size());
  if (length <= maxLength)
    return full;
  const std::int64_t excess = static_cast<std::int64_t>(length) - maxLength;
  if (static_cast<std::uint64_t>(info.size()) < static_cast<std::uint64_t>(excess))
    return qixString();
  const auto count = static_cast<int>(static_cast<std::int64_t>(info.size()) - excess);
  return ToJson(language, status, info.LeftUtf8(count));
}
