#include "foundation/qixSettingsManager.h"

#include "foundation/qixException.h"
#include "foundation/qixSecretText.h"

#include <algorithm>

void qixSettingsManager::RegisterSettings(const qixSettingsDefinitionMap& definitions,
                                          const qixSettingsTypeDetailsById& typeDetails)
{
  for (const auto& [id, definition] : definitions) {
    if (!definition.defaultValue)
      throw qixException(8, FormatString("setting ID %d has no default value", id));
  }
  for (const auto& [id, definition] : definitions)
    m_definitions.emplace(id, definition);
  for (const auto& [id, details] : typeDetails)
    m_typeDetails.emplace(id, details);
}

const qixSettingsDefinition& qixSettingsManager::DefinitionLocked(int id) const
{
  auto it = m_definitions.find(id);
  if (it == m_definitions.end())
    throw qixException(8, FormatString("setting ID %d", id));
  return it->second;
}

qixSettingsDefinition qixSettingsManager::GetDefinition(int id) const
{
  qixScopedLock lock(m_lock);
  return DefinitionLocked(id);
}

qixSettingsTypeDetailsMap qixSettingsManager::GetTypeDetails(int id) const
{
  qixScopedLock lock(m_lock);
  return m_typeDetails.Get(id);
}

int qixSettingsManager::FindSettingId(const qixString& section, const qixString& key,
                                      bool mustExist) const
{
  {
    qixScopedLock lock(m_lock);
    for (const auto& [id, definition] : m_definitions) {
      if (CompareNoCase(definition.section, section) == 0 && CompareNoCase(definition.key, key) == 0)
        return id;
    }
  }
  if (mustExist)
    throw qixException(8, FormatString("%s in section %s was not recognised as a valid setting",
                                       key.c_str(), section.c_str()));
  return -1;
}

qixSettingsValuePtr qixSettingsManager::GetValue(int id)
{
  qixScopedLock lock(m_lock);
  const qixSettingsDefinition& definition = DefinitionLocked(id);
  auto it = m_cache.find(id);
  if (it == m_cache.end()) {
    qixSettingsValuePtr stored =
        DoGetSetting(definition.section, definition.key, definition.defaultValue->CreateNull());
    it = m_cache.emplace(id, std::move(stored)).first;
  }
  if (it->second && !it->second->IsNull())
    return it->second;
  return definition.defaultValue;
}

qixVariant qixSettingsManager::GetSetting(int id)
{
  return GetValue(id)->GetSingle(qixVariant());
}

bool qixSettingsManager::SetSetting(int id, const qixVariant& value)
{
  return SetSettingValue(id, qixSingleSettingsValue::Create(value), 0);
}

bool qixSettingsManager::SetSettingValue(int id, const qixSettingsValuePtr& value, unsigned flags)
{
  if (!value)
    throw qixException(8, "qixSettingsManager::SetSettingValue");
  {
    qixScopedLock lock(m_lock);
    if (m_readOnly.count(id) != 0)
      return false;
  }
  const qixSettingsValuePtr previous = GetValue(id);
  qixScopedLock lock(m_lock);
  const qixSettingsDefinition definition = DefinitionLocked(id);
  m_cache[id] = value;
  if (*value != *previous)
    NotifyListeners(id, value);
  return SetSettingValueByName(definition.section, definition.key, value,
                               flags | qixSettingsDirect);
}

qixVariant qixSettingsManager::GetSettingByName(const qixString& section, const qixString& key,
                                                const qixVariant& defaultValue)
{
  return DoGetSetting(section, key, qixSingleSettingsValue::Create(defaultValue))
      ->GetSingle(qixVariant());
}

bool qixSettingsManager::SetSettingByName(const qixString& section, const qixString& key,
                                          const qixVariant& value, unsigned flags)
{
  return SetSettingValueByName(section, key, qixSingleSettingsValue::Create(value), flags);
}

bool qixSettingsManager::SetSettingValueByName(const qixString& section, const qixString& key,
                                               const qixSettingsValuePtr& value, unsigned flags)
{
  if (!value)
    throw qixException(8, "qixSettingsManager::SetSettingValueByName");
  if ((flags & qixSettingsDirect) == 0) {
    const int id = FindSettingId(section, key, (flags & qixSettingsMustExist) != 0);
    if (id != -1)
      return SetSettingValue(id, value, flags);
  }
  if ((flags & qixSettingsKeepSecretMark) == 0)
    value->SetSecret((flags & qixSettingsSecret) != 0);
  return DoSetSetting(section, key, value);
}

void qixSettingsManager::SetDefault(int id, const qixVariant& value)
{
  qixScopedLock lock(m_lock);
  DefinitionLocked(id);  // unknown ids raise
  // The registered definitions may come from a table that other managers
  // share: this manager's new default is a value of its own.
  qixSettingsValuePtr& current = m_definitions.find(id)->second.defaultValue;
  qixSettingsValuePtr replacement = current->CreateNull();
  replacement->SetSecret(current->IsSecret());
  replacement->SetSingle(value);
  current = std::move(replacement);
}

void qixSettingsManager::AddReadOnlySetting(int id)
{
  qixScopedLock lock(m_lock);
  m_readOnly.insert(id);
}

qixBuffer qixSettingsManager::GetEncryptionKeyText(const qixString& section,
                                                   const qixString& key) const
{
  qixString passPhrase = DoGetPassPhrase();
  qixBuffer cipherKey = DeriveCipherKey(passPhrase, section, key);
  std::fill(passPhrase.begin(), passPhrase.end(), '\0');
  return cipherKey;
}

void qixSettingsManager::AddListener(qixSettingsChangeListener* listener, int id)
{
  qixScopedLock lock(m_lock);
  m_listeners[id].push_back(listener);
}

void qixSettingsManager::AddListener(qixSettingsChangeListener* listener, std::vector<int> ids)
{
  qixScopedLock lock(m_lock);
  for (int id : ids)
    m_listeners[id].push_back(listener);
}

void qixSettingsManager::RemoveListener(qixSettingsChangeListener* listener)
{
  qixScopedLock lock(m_lock);
  for (auto& [id, listeners] : m_listeners)
    std::erase(listeners, listener);
}

void qixSettingsManager::NotifyListeners(int id, const qixSettingsValuePtr& value)
{
  qixScopedLock lock(m_lock);
  auto it = m_listeners.find(id);
  if (it == m_listeners.end())
    return;
  // A listener may add or remove listeners (itself or others, even destroy
  // them) while it is told: walk a copy, and skip any listener that is no
  // longer listed by the time its turn comes.
  const std::vector<qixSettingsChangeListener*> listeners = it->second;
  for (qixSettingsChangeListener* listener : listeners) {
    const std::vector<qixSettingsChangeListener*>& now = m_listeners[id];
    if (std::find(now.begin(), now.end(), listener) != now.end())
      listener->OnSettingChanged(id, value);
  }
}

void qixSettingsManager::NotifyListener(qixSettingsChangeListener* listener)
{
  qixScopedLock lock(m_lock);
  std::vector<int> heard;
  for (const auto& [id, listeners] : m_listeners) {
    for (qixSettingsChangeListener* each : listeners) {
      if (each == listener)
        heard.push_back(id);
    }
  }
  for (int id : heard)
    listener->OnSettingVariantChanged(id, GetSetting(id));
}

qixSettingsChangeListener::qixSettingsChangeListener(qixSettingsManager* manager,
                                                     std::vector<int> ids)
    : m_manager(manager)
{
  ListenTo(std::move(ids));
}

qixSettingsChangeListener::qixSettingsChangeListener(qixSettingsManager* manager, int id)
    : m_manager(manager)
{
  ListenTo(id);
}

qixSettingsChangeListener::~qixSettingsChangeListener()
{
  if (!m_detached)
    Detach();
}

void qixSettingsChangeListener::OnSettingVariantChanged(int, const qixVariant&) {}

void qixSettingsChangeListener::OnSettingChanged(int id, const qixSettingsValuePtr& value)
{
  if (value && value->GetType() == qixSettingsValue::KindSingle)
    OnSettingVariantChanged(id, value->GetSingle(qixVariant()));
}

void qixSettingsChangeListener::ListenTo(int id)
{
  if (m_manager)
    m_manager->AddListener(this, id);
}

void qixSettingsChangeListener::ListenTo(std::vector<int> ids)
{
  if (m_manager && !ids.empty())
    m_manager->AddListener(this, std::move(ids));
}

void qixSettingsChangeListener::Detach()
{
  if (!m_manager)
    return;
  m_manager->RemoveListener(this);
  m_detached = true;
}

void qixSettingsChangeListener::Refresh()
{
  if (m_manager)
    m_manager->NotifyListener(this);
}
