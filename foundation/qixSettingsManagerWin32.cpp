#include "foundation/qixSettingsManagerWin32.h"

#include "foundation/qixException.h"
#include "foundation/qixSecretText.h"
#include "foundation/qixVersionBlock.h"

#include "platform/registry/Registry.h"

#include <algorithm>
#include <optional>

namespace reg = platform::registry;

namespace {

void ForwardRegistryNote(const std::string& text)
{
  if (qixExceptionLogHook hook = GetExceptionLogHook())
    hook(text);
}

qixString Join(const qixString& path, const qixString& name)
{
  if (path.empty())
    return name;
  return path + "\\" + name;
}

bool Succeeded(const reg::Status& status)
{
  return status.ok();
}

// Deleting what is not there is no failure.
bool Gone(const reg::Status& status)
{
  return status.ok() || status.code == reg::Code::NotFound;
}

// The text values of a key, by name; nothing when the key cannot be read or
// holds no text value. Values of other types are passed over, and no value,
// however long its name or data, ends the list early.
std::optional<qixObjectMap<qixVariant>> ReadMapKey(reg::Root root, const qixString& path)
{
  std::vector<reg::NamedValue> values;
  if (!reg::ListValues(root, path, values).ok())
    return std::nullopt;
  qixObjectMap<qixVariant> map;
  for (const reg::NamedValue& value : values) {
    if (value.value.type != reg::ValueType::String)
      continue;
    if (std::optional<std::string> text = value.value.AsString())
      map[value.name] = qixVariant(qixString(*text));
  }
  if (map.empty())
    return std::nullopt;
  return map;
}

// The entries of an array of maps in the order of their numbers ("item2"
// before "item10"); names that are not the entry name and a number follow
// in name order.
std::vector<std::string> InEntryOrder(std::vector<std::string> names, const qixString& entryName)
{
  auto numberOf = [&](const std::string& name) -> std::optional<unsigned long> {
    if (name.size() <= entryName.size() || name.size() > entryName.size() + 9 ||
        CompareNoCase(qixString(name.substr(0, entryName.size())), entryName) != 0)
      return std::nullopt;
    unsigned long number = 0;
    for (std::size_t i = entryName.size(); i < name.size(); ++i) {
      if (name[i] < '0' || name[i] > '9')
        return std::nullopt;
      number = number * 10 + static_cast<unsigned long>(name[i] - '0');
    }
    return number;
  };
  std::stable_sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
    const std::optional<unsigned long> na = numberOf(a);
    const std::optional<unsigned long> nb = numberOf(b);
    if (na && nb)
      return *na < *nb;
    return na.has_value() && !nb.has_value();
  });
  return names;
}

reg::Value TextValue(const qixVariant& value)
{
  return reg::Value::FromString(value.GetString());
}

}  // namespace

qixSettingsManagerWin32::qixSettingsManagerWin32(const qixString& applicationKey, int rootFlag)
    : m_rootFlag(rootFlag)
{
  if (!applicationKey.empty())
    m_baseKeyPath = "Software\\" + GetShortCompanyName() + "\\" + applicationKey;
  reg::SetNoteSink(&ForwardRegistryNote);
}

namespace {

reg::Root RootOf(int rootFlag)
{
  return rootFlag == qixSettingsManagerWin32::LocalMachine ? reg::Root::LocalMachine
                                                           : reg::Root::CurrentUser;
}

}  // namespace

qixString qixSettingsManagerWin32::SectionKeyPath(const qixString& section) const
{
  if (m_baseKeyPath.empty())
    return section;
  if (section.empty())
    return m_baseKeyPath;
  return m_baseKeyPath + "\\" + section;
}

std::filesystem::path qixSettingsManagerWin32::PassPhraseFile() const
{
  std::filesystem::path file = reg::StoreFile(RootOf(m_rootFlag));
  if (!file.empty())
    file.replace_extension(".passphrase");
  return file;
}

void qixSettingsManagerWin32::DeleteSection(const qixString& section)
{
  const qixString path = SectionKeyPath(section);
  if (!path.empty())
    reg::DeleteKeyTree(RootOf(m_rootFlag), path);
}

qixString qixSettingsManagerWin32::DoGetPassPhrase() const
{
  const reg::Root root = RootOf(m_rootFlag);
  const std::filesystem::path file = PassPhraseFile();
  if (file.empty())
    throw qixException(3, "no folder for the settings' pass phrase");
  if (reg::Status status = reg::PrepareStoreFolder(root); !status.ok())
    throw qixException(3, status.detail);
  return LoadPassPhrase(file);
}

qixSettingsValuePtr qixSettingsManagerWin32::DoGetSetting(const qixString& section,
                                                          const qixString& key,
                                                          const qixSettingsValuePtr& defaultValue)
{
  const reg::Root root = RootOf(m_rootFlag);
  const qixString path = SectionKeyPath(section);
  try {
    switch (defaultValue->GetType()) {
    case qixSettingsValue::KindSingle: {
      reg::Value stored;
      if (!reg::GetValue(root, path, key, stored).ok() || stored.type != reg::ValueType::String)
        return defaultValue;
      const qixString text = stored.AsString().value_or(std::string());
      if (!IsSecretText(text))
        return qixSingleSettingsValue::Create(qixVariant(text));
      auto value = qixSingleSettingsValue::Create(text, GetEncryptionKeyText(section, key));
      // A secret that fails its check is absent.
      return value->IsNull() ? defaultValue : value;
    }
    case qixSettingsValue::KindMap: {
      if (key.empty())
        return defaultValue;
      std::optional<qixObjectMap<qixVariant>> map = ReadMapKey(root, Join(path, key));
      return map ? qixMapSettingsValue::Create(*map, false) : defaultValue;
    }
    case qixSettingsValue::KindArray:
      break;
    default:
      return defaultValue;
    }

    const qixString entryName = defaultValue->GetArrayEntryName();
    if (defaultValue->GetSubType() == qixSettingsValue::KindSingle) {
      reg::Value stored;
      if (!reg::GetValue(root, path, key, stored).ok())
        return defaultValue;
      std::optional<std::vector<std::string>> texts = stored.AsMultiString();
      if (!texts)
        return defaultValue;
      return qixArraySettingsValue::Create(
          entryName, std::vector<qixVariant>(texts->begin(), texts->end()), false);
    }
    if (defaultValue->GetSubType() != qixSettingsValue::KindMap || key.empty())
      return defaultValue;
    // One read transaction over the list and its items: a writer in another
    // process replaces the whole array at once, so the reader sees one state.
    reg::Batch batch;
    if (!batch.Begin(root, reg::Batch::Mode::Read).ok())
      return defaultValue;
    const qixString arrayPath = Join(path, key);
    std::vector<std::string> names;
    if (!reg::ListSubkeys(root, arrayPath, names).ok())
      return defaultValue;
    std::vector<qixObjectMap<qixVariant>> maps;
    for (const std::string& name : InEntryOrder(std::move(names), entryName)) {
      if (std::optional<qixObjectMap<qixVariant>> map = ReadMapKey(root, Join(arrayPath, name)))
        maps.push_back(std::move(*map));
    }
    batch.Commit();
    return qixArraySettingsValue::Create(entryName, maps, false);
  } catch (const qixException&) {
    return defaultValue;  // logged when raised (a pass phrase that cannot be had)
  }
}

bool qixSettingsManagerWin32::DoSetSetting(const qixString& section, const qixString& key,
                                           const qixSettingsValuePtr& value)
{
  const reg::Root root = RootOf(m_rootFlag);
  const qixString path = SectionKeyPath(section);
  const qixString subkey = Join(path, key);
  const std::int32_t kind = value->GetType();
  const bool arrayOfSingles = kind == qixSettingsValue::KindArray &&
                              value->GetSubType() == qixSettingsValue::KindSingle;
  // The subkey of a map or an array of maps must not be the section itself.
  if (key.empty() && kind != qixSettingsValue::KindSingle && !arrayOfSingles)
    return false;
  try {
    // Everything below is one transaction: all of it is stored or none.
    reg::Batch batch;
    if (!batch.Begin(root).ok() || !reg::CreateKey(root, path).ok())
      return false;

    bool ok = true;
    if (value->IsNull()) {
      // An array of singles is a value, not a subkey: removing the subkey
      // would leave the old list in place.
      if (kind == qixSettingsValue::KindSingle)
        ok = reg::DeleteValue(root, path, key).ok();
      else if (arrayOfSingles)
        ok = Gone(reg::DeleteValue(root, path, key));
      else
        ok = Gone(reg::DeleteKeyTree(root, subkey));
    } else if (kind == qixSettingsValue::KindSingle) {
      const qixVariant text = value->IsSecret()
                                  ? value->GetSingleSecret(GetEncryptionKeyText(section, key))
                                  : value->GetSingle(qixVariant());
      ok = reg::SetValue(root, path, key, TextValue(text)).ok();
    } else if (kind == qixSettingsValue::KindMap) {
      ok = Gone(reg::DeleteKeyTree(root, subkey)) && Succeeded(reg::CreateKey(root, subkey));
      for (const auto& [name, entry] : value->GetMap())
        ok = ok && reg::SetValue(root, subkey, name, TextValue(entry)).ok();
    } else if (arrayOfSingles) {
      std::vector<std::string> texts;
      for (const qixVariant& entry : value->GetArray())
        texts.push_back(entry.GetString());
      std::optional<reg::Value> list = reg::Value::FromMultiString(texts);
      ok = list && reg::SetValue(root, path, key, *list).ok();
    } else if (value->GetSubType() == qixSettingsValue::KindMap) {
      ok = Gone(reg::DeleteKeyTree(root, subkey)) && Succeeded(reg::CreateKey(root, subkey));
      const qixString entryName = value->GetArrayEntryName();
      const std::vector<qixObjectMap<qixVariant>> maps = value->GetArrayOfObjects();
      for (std::size_t i = 0; ok && i < maps.size(); ++i) {
        const qixString item = Join(subkey, entryName + std::to_string(i + 1));
        ok = reg::CreateKey(root, item).ok();
        for (const auto& [name, entry] : maps[i])
          ok = ok && reg::SetValue(root, item, name, TextValue(entry)).ok();
      }
    } else {
      ok = false;
    }
    return ok && batch.Commit().ok();
  } catch (const qixException&) {
    return false;  // a value without a text form (binary), or no pass phrase; logged
  }
}

qixThumbnailSettingsManager::qixThumbnailSettingsManager(const qixString& applicationKey,
                                                         const qixString& section,
                                                         const qixString& keyPrefix, int rootFlag)
    : qixSettingsManagerWin32(applicationKey, rootFlag)
{
  qixSettingsDefinitionMap definitions;
  definitions[ThumbnailType] = {section, keyPrefix + "type",
                                qixSingleSettingsValue::Create(qixVariant("default")), false};
  definitions[ThumbnailRotation] = {section, keyPrefix + "rotation",
                                    qixSingleSettingsValue::Create(qixVariant(0)), false};
  RegisterSettings(definitions, {});
}

qixShellExSettingsManager::qixShellExSettingsManager()
    : qixThumbnailSettingsManager("qixShellEx", "thumbnails", "", CurrentUser)
{
}
