#include "foundation/qixSettingsValue.h"

#include "foundation/qixException.h"
#include "foundation/qixSecretText.h"

namespace {

[[noreturn]] void Refuse(const char* operation)
{
  throw qixException(8, operation);
}

bool IsNullEntry(const qixSettingsValuePtr& entry)
{
  return !entry || entry->IsNull();
}

qixVariant SingleOf(const qixSettingsValuePtr& entry)
{
  return entry ? entry->GetSingle(qixVariant()) : qixVariant();
}

// Two entries differ as their values do; an empty pointer stands for a null
// single value.
bool EntriesDiffer(const qixSettingsValuePtr& a, const qixSettingsValuePtr& b)
{
  static const qixSingleSettingsValue kNull;
  return (a ? *a : static_cast<const qixSettingsValue&>(kNull)) !=
         (b ? *b : static_cast<const qixSettingsValue&>(kNull));
}

qixSettingsValueTypeDetails DetailOf(const qixSettingsTypeDetailsMap& details,
                                     const qixString& name, qixSettingsValueTypeDetails missing)
{
  auto it = details.find(name);
  return it == details.end() ? missing : it->second;
}

qixSettingsValuePtr Convert(const qixSettingsValuePtr& entry,
                            const qixSettingsTypeDetailsMap& details, const qixString& name)
{
  return entry ? entry->ConvertTypes(details, name) : qixSingleSettingsValue::Create();
}

}  // namespace

// ---- qixSettingsValue: the behaviour of kinds that do not override ----

qixSettingsValuePtr qixSettingsValue::CreateNull() const
{
  if (m_kind == KindSingle)
    return qixSingleSettingsValue::Create();
  if (m_kind == KindMap)
    return qixMapSettingsValue::Create();
  Refuse("qixSettingsValue::CreateNull");
}

std::int32_t qixSettingsValue::GetSubType() const
{
  Refuse("qixSettingsValue::GetSubType");
}

std::int32_t qixSettingsValue::GetArrayFlags() const
{
  return 0;
}

void qixSettingsValue::SetSecret(bool secret)
{
  m_secret = secret;
}

qixString qixSettingsValue::GetArrayEntryName() const
{
  Refuse("invalid GetArrayEntryName type");
}

qixSettingsValueArray& qixSettingsValue::GetRawArray()
{
  Refuse("GetRawArray");
}

const qixSettingsValueArray& qixSettingsValue::GetRawArray() const
{
  Refuse("GetRawArray");
}

qixSettingsValueMap& qixSettingsValue::GetRawMap()
{
  Refuse("GetRawMap");
}

const qixSettingsValueMap& qixSettingsValue::GetRawMap() const
{
  Refuse("GetRawMap");
}

qixSettingsValueMap qixSettingsValue::GetRawMapResolvingAmbiguity() const
{
  if (IsNull())
    return {};
  Refuse("GetRawMapResolvingAmbiguity");
}

void qixSettingsValue::SetSingle(const qixVariant&)
{
  Refuse("invalid set setting type (Single)");
}

qixVariant qixSettingsValue::GetSingleSecret(const qixBuffer&) const
{
  if (IsNull())
    return {};
  Refuse("invalid get setting type (Single)");
}

qixVariant qixSettingsValue::GetSingle(const qixVariant& defaultValue) const
{
  return IsNull() ? qixVariant() : defaultValue;
}

qixObjectMap<qixVariant> qixSettingsValue::GetMap() const
{
  if (IsNull())
    return {};
  Refuse("invalid get setting type (Map)");
}

std::vector<qixVariant> qixSettingsValue::GetArray() const
{
  if (IsNull())
    return {};
  Refuse("invalid get setting type (Array)");
}

std::vector<qixObjectMap<qixVariant>> qixSettingsValue::GetArrayOfObjects() const
{
  if (IsNull())
    return {};
  Refuse("invalid get setting type (ArrayOfObjects)");
}

bool qixSettingsValue::operator!=(const qixSettingsValue& other) const
{
  if (m_kind != other.m_kind)
    return true;
  switch (m_kind) {
  case KindSingle:
    return GetSingle(qixVariant()) != other.GetSingle(qixVariant());
  case KindMap: {
    const qixSettingsValueMap& mine = GetRawMap();
    const qixSettingsValueMap& theirs = other.GetRawMap();
    if (mine.size() != theirs.size())
      return true;
    for (const auto& [name, entry] : mine) {
      auto it = theirs.find(name);
      if (it == theirs.end() || EntriesDiffer(entry, it->second))
        return true;
    }
    return false;
  }
  case KindArray: {
    const qixSettingsValueArray& mine = GetRawArray();
    const qixSettingsValueArray& theirs = other.GetRawArray();
    if (mine.size() != theirs.size())
      return true;
    for (std::size_t i = 0; i < mine.size(); ++i) {
      if (EntriesDiffer(mine[i], theirs[i]))
        return true;
    }
    return false;
  }
  default:
    Refuse("qixSettingsValue::operator!=");
  }
}

// ---- qixSingleSettingsValue ----

qixSingleSettingsValue::qixSingleSettingsValue() : qixSettingsValue(KindSingle, true) {}

qixSingleSettingsValue::qixSingleSettingsValue(const qixVariant& value)
    : qixSettingsValue(KindSingle, value.IsNull()), m_value(value)
{
}

// A secret that fails its check is absent, so the null mark follows the
// deciphered value rather than the stored one.
qixSingleSettingsValue::qixSingleSettingsValue(const qixVariant& value, const qixBuffer& cipherKey)
    : qixSettingsValue(KindSingle, true), m_value(DecodeSecretText(value, cipherKey))
{
  SetNullMark(m_value.IsNull());
}

std::shared_ptr<qixSingleSettingsValue> qixSingleSettingsValue::Create()
{
  return std::make_shared<qixSingleSettingsValue>();
}

std::shared_ptr<qixSingleSettingsValue> qixSingleSettingsValue::Create(const qixVariant& value)
{
  return std::make_shared<qixSingleSettingsValue>(value);
}

std::shared_ptr<qixSingleSettingsValue> qixSingleSettingsValue::Create(const qixVariant& value,
                                                                       const qixBuffer& cipherKey)
{
  return std::make_shared<qixSingleSettingsValue>(value, cipherKey);
}

qixSettingsValuePtr qixSingleSettingsValue::ConvertTypes(const qixSettingsTypeDetailsMap& details,
                                                         const qixString& name) const
{
  qixVariant result = m_value;
  switch (DetailOf(details, name, qixSettingsTypeKeep)) {
  case qixSettingsTypeBool:
    result = m_value.GetBool();
    break;
  case qixSettingsTypeInteger:
    result = static_cast<long long>(m_value.GetInt64());
    break;
  case qixSettingsTypeDouble:
    result = m_value.GetDouble();
    break;
  default:
    break;
  }
  return Create(result);
}

bool qixSingleSettingsValue::WriteJson(qixJsonWriterBase& writer) const
{
  switch (m_value.GetType()) {
  case qixVariant::TypeBool:
    return writer.Bool(m_value.GetBool());
  case qixVariant::TypeInteger:
    return writer.Int64(m_value.GetInt64());
  case qixVariant::TypeDouble:
    return writer.Double(m_value.GetDouble());
  case qixVariant::TypeString: {
    const qixString text = m_value.GetString();
    return writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()), true);
  }
  default:
    return writer.Null();
  }
}

void qixSingleSettingsValue::SetSingle(const qixVariant& value)
{
  m_value = value;
  SetNullMark(value.IsNull());
}

qixVariant qixSingleSettingsValue::GetSingleSecret(const qixBuffer& cipherKey) const
{
  if (IsNull())
    return {};
  return qixVariant(EncodeSecretText(m_value.GetString(), cipherKey));
}

qixVariant qixSingleSettingsValue::GetSingle(const qixVariant& defaultValue) const
{
  return IsNull() ? defaultValue : m_value;
}

// ---- qixMapSettingsValue ----

qixMapSettingsValue::qixMapSettingsValue() : qixSettingsValue(KindMap, true) {}

qixMapSettingsValue::qixMapSettingsValue(const qixObjectMap<qixVariant>& values, bool null)
    : qixSettingsValue(KindMap, null)
{
  if (null)
    return;
  for (const auto& [name, value] : values)
    m_entries[name] = qixSingleSettingsValue::Create(value);
}

std::shared_ptr<qixMapSettingsValue> qixMapSettingsValue::Create()
{
  return std::make_shared<qixMapSettingsValue>();
}

std::shared_ptr<qixMapSettingsValue> qixMapSettingsValue::Create(
    const qixObjectMap<qixVariant>& values, bool null)
{
  return std::make_shared<qixMapSettingsValue>(values, null);
}

qixSettingsValuePtr qixMapSettingsValue::ConvertTypes(const qixSettingsTypeDetailsMap& details,
                                                      const qixString&) const
{
  auto result = Create();
  if (IsNull())
    return result;
  qixSettingsValueMap& entries = result->GetRawMap();
  for (const auto& [name, entry] : m_entries)
    entries[name] = Convert(entry, details, name);
  return result;
}

bool qixMapSettingsValue::WriteJson(qixJsonWriterBase& writer) const
{
  if (IsNull())
    return writer.Null();
  bool ok = writer.StartObject();
  for (const auto& [name, entry] : m_entries) {
    if (IsNullEntry(entry))
      continue;
    ok = ok && writer.Key(name.data(), static_cast<rapidjson::SizeType>(name.size()), true) &&
         entry->WriteJson(writer);
  }
  return ok && writer.EndObject();
}

void qixMapSettingsValue::SetSecret(bool secret)
{
  for (auto& [name, entry] : m_entries) {
    if (entry)
      entry->SetSecret(secret);
  }
}

qixSettingsValueMap& qixMapSettingsValue::GetRawMap()
{
  SetNullMark(false);
  return m_entries;
}

const qixSettingsValueMap& qixMapSettingsValue::GetRawMap() const
{
  return m_entries;
}

qixSettingsValueMap qixMapSettingsValue::GetRawMapResolvingAmbiguity() const
{
  return m_entries;
}

qixObjectMap<qixVariant> qixMapSettingsValue::GetMap() const
{
  qixObjectMap<qixVariant> map;
  for (const auto& [name, entry] : m_entries)
    map[name] = SingleOf(entry);
  return map;
}

// ---- qixArraySettingsValue ----

qixArraySettingsValue::qixArraySettingsValue(const qixString& entryName, std::int32_t subType,
                                             std::int32_t arrayFlags, bool null)
    : qixSettingsValue(KindArray, null),
      m_entryName(entryName),
      m_subType(subType),
      m_arrayFlags(arrayFlags)
{
}

qixArraySettingsValue::qixArraySettingsValue(const qixString& entryName,
                                             const std::vector<qixVariant>& values, bool null)
    : qixArraySettingsValue(entryName, KindSingle, 0, null)
{
  if (null)
    return;
  for (const qixVariant& value : values)
    m_entries.push_back(qixSingleSettingsValue::Create(value));
}

qixArraySettingsValue::qixArraySettingsValue(const qixString& entryName,
                                             const std::vector<qixObjectMap<qixVariant>>& maps,
                                             bool null)
    : qixArraySettingsValue(entryName, KindMap, 0, null)
{
  if (null)
    return;
  for (const auto& map : maps)
    m_entries.push_back(qixMapSettingsValue::Create(map, false));
}

std::shared_ptr<qixArraySettingsValue> qixArraySettingsValue::Create(const qixString& entryName,
                                                                     std::int32_t subType,
                                                                     std::int32_t arrayFlags,
                                                                     bool null)
{
  return std::make_shared<qixArraySettingsValue>(entryName, subType, arrayFlags, null);
}

std::shared_ptr<qixArraySettingsValue> qixArraySettingsValue::Create(
    const qixString& entryName, const std::vector<qixVariant>& values, bool null)
{
  return std::make_shared<qixArraySettingsValue>(entryName, values, null);
}

std::shared_ptr<qixArraySettingsValue> qixArraySettingsValue::Create(
    const qixString& entryName, const std::vector<qixObjectMap<qixVariant>>& maps, bool null)
{
  return std::make_shared<qixArraySettingsValue>(entryName, maps, null);
}

qixSettingsValuePtr qixArraySettingsValue::CreateNull() const
{
  return Create(m_entryName, m_subType, m_arrayFlags, true);
}

qixSettingsValuePtr qixArraySettingsValue::ConvertTypes(const qixSettingsTypeDetailsMap& details,
                                                        const qixString& name) const
{
  if (m_entries.size() < 2 && DetailOf(details, name, qixSettingsTypeNone) == qixSettingsTypeObject) {
    auto map = qixMapSettingsValue::Create();
    if (!IsNull()) {
      qixSettingsValueMap& entries = map->GetRawMap();  // clears the null mark
      if (m_entries.size() == 1)
        entries[m_entryName] = Convert(m_entries.front(), details, m_entryName);
    }
    return map;
  }
  auto result = Create(m_entryName, m_subType, m_arrayFlags, true);
  if (!IsNull()) {
    qixSettingsValueArray& entries = result->GetRawArray();  // clears the null mark
    for (const auto& entry : m_entries)
      entries.push_back(Convert(entry, details, name));
  }
  return result;
}

bool qixArraySettingsValue::WriteJson(qixJsonWriterBase& writer) const
{
  if (IsNull())
    return writer.Null();
  bool ok = writer.StartArray();
  for (const auto& entry : m_entries) {
    if (!IsNullEntry(entry))
      ok = ok && entry->WriteJson(writer);
  }
  return ok && writer.EndArray();
}

void qixArraySettingsValue::SetSecret(bool secret)
{
  for (auto& entry : m_entries) {
    if (entry)
      entry->SetSecret(secret);
  }
}

qixSettingsValueArray& qixArraySettingsValue::GetRawArray()
{
  SetNullMark(false);
  return m_entries;
}

const qixSettingsValueArray& qixArraySettingsValue::GetRawArray() const
{
  return m_entries;
}

qixSettingsValueMap qixArraySettingsValue::GetRawMapResolvingAmbiguity() const
{
  if (m_entries.size() >= 2)
    Refuse("qixArraySettingsValue::GetRawMapResolvingAmbiguity");
  qixSettingsValueMap map;
  if (m_entries.size() == 1)
    map[m_entryName] = m_entries.front();
  return map;
}

qixObjectMap<qixVariant> qixArraySettingsValue::GetMap() const
{
  if (m_entries.size() >= 2)
    Refuse("qixArraytSettingsValue::GetMap");
  if (m_entries.size() == 1) {
    qixObjectMap<qixVariant> map;
    map[m_entryName] = SingleOf(m_entries.front());
    return map;
  }
  return qixSettingsValue::GetMap();
}

std::vector<qixVariant> qixArraySettingsValue::GetArray() const
{
  std::vector<qixVariant> values;
  values.reserve(m_entries.size());
  for (const auto& entry : m_entries)
    values.push_back(SingleOf(entry));
  return values;
}

std::vector<qixObjectMap<qixVariant>> qixArraySettingsValue::GetArrayOfObjects() const
{
  std::vector<qixObjectMap<qixVariant>> maps;
  maps.reserve(m_entries.size());
  for (const auto& entry : m_entries)
    maps.push_back(entry ? entry->GetMap() : qixObjectMap<qixVariant>());
  return maps;
}
