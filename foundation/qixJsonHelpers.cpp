#include "foundation/qixJsonHelpers.h"

namespace {

rapidjson::SizeType Length(const qixString& text)
{
  return static_cast<rapidjson::SizeType>(text.size());
}

void WriteKey(qixJsonWriterBase& writer, const qixString& key)
{
  writer.String(key.data(), Length(key));
}

}  // namespace

bool WriteJsonVariant(qixJsonWriterBase& writer, const qixVariant& value)
{
  switch (value.GetType()) {
  case qixVariant::TypeBool:
    writer.Bool(value.GetBool());
    return true;
  case qixVariant::TypeInteger:
    writer.Int64(value.GetInt64());
    return true;
  case qixVariant::TypeDouble:
    writer.Double(value.GetDouble());
    return true;
  case qixVariant::TypeString: {
    const qixString text = value.GetString();
    return writer.String(text.data(), Length(text));
  }
  default:
    writer.Null();
    return true;
  }
}

bool WriteJsonStringArray(qixJsonWriterBase& writer, const qixString& key,
                          const std::vector<qixString>& values)
{
  WriteKey(writer, key);
  return WriteJsonStringArray(writer, values);
}

bool WriteJsonStringArray(qixJsonWriterBase& writer, const std::vector<qixString>& values)
{
  writer.StartArray();
  for (const qixString& value : values)
    writer.String(value.data(), Length(value));
  return writer.EndArray(0);
}

bool WriteJsonVariantArray(qixJsonWriterBase& writer, const qixString& key,
                           const std::vector<qixVariant>& values)
{
  WriteKey(writer, key);
  writer.StartArray();
  for (const qixVariant& value : values)
    WriteJsonVariant(writer, value);
  return writer.EndArray(0);
}

bool StartJsonArray(qixJsonWriterBase& writer, const qixString& key)
{
  WriteKey(writer, key);
  writer.StartArray();
  return true;
}

bool StartJsonObject(qixJsonWriterBase& writer, const qixString& key)
{
  WriteKey(writer, key);
  writer.StartObject();
  return true;
}

bool WriteJsonString(qixJsonWriterBase& writer, const char* key, const qixString& value)
{
  WriteKey(writer, qixString(key ? key : ""));
  return writer.String(value.data(), Length(value));
}

bool WriteJsonString(qixJsonWriterBase& writer, const qixString& key, const qixString& value)
{
  WriteKey(writer, key);
  return writer.String(value.data(), Length(value));
}

bool WriteJsonInt(qixJsonWriterBase& writer, const qixString& key, int value)
{
  WriteKey(writer, key);
  writer.Int(value);
  return true;
}

const char* GetJsonText(qixJsonWriterBase& writer)
{
  return writer.GetOutputStream().GetString();
}
