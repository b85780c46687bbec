#pragma once
// The program's settings, addressed by integer id. Each id is defined once
// with a section, a key and a default value; the manager caches each id's
// value, answers reads with the stored value or the default, writes changes
// through to a store and tells listeners of changes. The store is abstract:
// a subclass reads, writes and deletes by section and key
// (qixSettingsManagerWin32 keeps them in the registry).
//
// Threads: one re-entrant lock per manager guards the tables, the cache and
// the defaults; every public operation but RegisterSettings takes it.
// Listeners are told on the thread that sets a value, inside the lock: a
// listener may call back into the manager on that thread, and other threads
// wait until every listener has returned. The store operations run with the
// lock held when reached through GetValue and SetSettingValue, and without
// it through GetSettingByName, the direct writes of SetSettingValueByName
// and DeleteSection; stores must therefore be thread-safe on their own.
//
// Failures: an unknown id raises qixException code 8 "setting ID <id>";
// store failures are not raised (a read gives the default, a write returns
// false after the cache and the listeners have the new value). Exceptions
// raised by listeners pass through to the caller of the set operation.
#include "foundation/qixCriticalSection.h"
#include "foundation/qixSettingsValue.h"

#include <map>
#include <set>
#include <vector>

class qixSettingsChangeListener;

// One setting's definition. Registering code may use `flag` for its own
// purposes; the manager keeps it and never reads it.
struct qixSettingsDefinition {
  qixString section;
  qixString key;
  qixSettingsValuePtr defaultValue;  // a single value in this system
  bool flag = false;
};
using qixSettingsDefinitionMap = std::map<int, qixSettingsDefinition>;
using qixSettingsTypeDetailsById = qixBObjectMap<int, qixSettingsTypeDetailsMap>;

// Flags of the set operations.
enum qixSettingsSetFlags : unsigned {
  qixSettingsSecret = 0x02,           // store the value enciphered
  qixSettingsMustExist = 0x04,        // an unknown section and key raise
  qixSettingsDirect = 0x20,           // write under section and key, no id lookup
  qixSettingsKeepSecretMark = 0x80,   // leave the value's secret mark as it is
};

class qixSettingsManager {
 public:
  qixSettingsManager() = default;
  // Listeners are not told; they must be detached before the manager goes.
  virtual ~qixSettingsManager() = default;
  qixSettingsManager(const qixSettingsManager&) = delete;
  qixSettingsManager& operator=(const qixSettingsManager&) = delete;

  // Removes a section with everything below it from the store; the empty
  // section removes all the program's settings. The cache is not changed.
  virtual void DeleteSection(const qixString& section) = 0;

  // Adds every definition and type-details entry whose id has none yet.
  // Takes no lock: call it before the manager is shared (in constructors).
  // A definition without a default value raises code 8 and adds nothing.
  void RegisterSettings(const qixSettingsDefinitionMap& definitions,
                        const qixSettingsTypeDetailsById& typeDetails);

  // A copy of the id's definition. Unknown ids raise code 8 "setting ID %d".
  qixSettingsDefinition GetDefinition(int id) const;
  // The id's type details (empty when it has none).
  qixSettingsTypeDetailsMap GetTypeDetails(int id) const;

  // The lowest id whose section and key equal the names without case; -1
  // when none does, or with mustExist qixException code 8 "<key> in section
  // <section> was not recognised as a valid setting".
  int FindSettingId(const qixString& section, const qixString& key, bool mustExist) const;

  // The id's value: read from the store on first use and cached; later
  // changes by other programs are not seen. When nothing is stored the
  // definition's default object itself is returned.
  qixSettingsValuePtr GetValue(int id);
  // GetSingle of GetValue with a null default.
  qixVariant GetSetting(int id);

  // SetSettingValue with a new single value of the variant and no flags.
  bool SetSetting(int id, const qixVariant& value);
  // Caches the value, tells the id's listeners when it differs from the
  // previous one (before the store is written), then writes the store with
  // the section and key of the definition. Returns the store's result; false
  // without any change for an id marked read-only. The value becomes the
  // cached object; its secret mark is set from flag 0x02 (unless 0x80).
  bool SetSettingValue(int id, const qixSettingsValuePtr& value, unsigned flags = 0);

  // The text stored under section and key, read straight from the store
  // (no definition, no cache), or `defaultValue` when nothing is stored.
  qixVariant GetSettingByName(const qixString& section, const qixString& key,
                              const qixVariant& defaultValue);
  bool SetSettingByName(const qixString& section, const qixString& key, const qixVariant& value,
                        unsigned flags = 0);
  // A registered section and key (found without case) go through
  // SetSettingValue. Otherwise (or with flag 0x20) the value's secret mark
  // is set from flag 0x02 (unless 0x80) and it is written straight to the
  // store, with no cache and no listener; with flag 0x04 an unknown name
  // raises as FindSettingId does.
  bool SetSettingValueByName(const qixString& section, const qixString& key,
                             const qixSettingsValuePtr& value, unsigned flags = 0);

  // Changes the id's default value for this manager (values read as absent
  // follow); the registered table and other managers keep theirs. Unknown
  // ids raise as GetDefinition.
  void SetDefault(int id, const qixVariant& value);

  // Refuses every later SetSettingValue of the id.
  void AddReadOnlySetting(int id);

  // The cipher key of one setting's enciphered form, from this manager's
  // pass phrase (DoGetPassPhrase). Section and key are taken as given: their
  // case matters here. Throws what DoGetPassPhrase throws.
  qixBuffer GetEncryptionKeyText(const qixString& section, const qixString& key) const;

  // Listener lists, in registration order; one listener may be listed more
  // than once for an id. The manager never deletes a listener.
  void AddListener(qixSettingsChangeListener* listener, int id);
  void AddListener(qixSettingsChangeListener* listener, std::vector<int> ids);
  void RemoveListener(qixSettingsChangeListener* listener);
  // OnSettingChanged of each listener of the id, in list order.
  void NotifyListeners(int id, const qixSettingsValuePtr& value);
  // For every id in ascending order and every listing of the listener
  // there, its OnSettingVariantChanged with the id's current GetSetting.
  void NotifyListener(qixSettingsChangeListener* listener);

 protected:
  // The store. DoGetSetting returns the value read, or `defaultValue` itself
  // when the store holds nothing; DoSetSetting writes (a null value
  // removes) and returns true on success. Neither raises for store failures.
  virtual qixSettingsValuePtr DoGetSetting(const qixString& section, const qixString& key,
                                           const qixSettingsValuePtr& defaultValue) = 0;
  virtual bool DoSetSetting(const qixString& section, const qixString& key,
                            const qixSettingsValuePtr& value) = 0;
  // The pass phrase from which the cipher keys of this store are derived.
  // May raise qixException when it cannot be had.
  virtual qixString DoGetPassPhrase() const = 0;

 private:
  const qixSettingsDefinition& DefinitionLocked(int id) const;

  std::map<int, std::vector<qixSettingsChangeListener*>> m_listeners;
  qixSettingsDefinitionMap m_definitions;
  qixSettingsTypeDetailsById m_typeDetails;
  std::map<int, qixSettingsValuePtr> m_cache;
  std::set<int> m_readOnly;
  mutable qixCriticalSection m_lock;
};

// The observer of settings: names a manager and ids in its constructor and
// overrides OnSettingVariantChanged. It removes itself from the manager when
// destroyed (unless detached before); it must not outlive the manager.
class qixSettingsChangeListener {
 public:
  // A null manager makes a listener that hears nothing.
  qixSettingsChangeListener(qixSettingsManager* manager, std::vector<int> ids);
  qixSettingsChangeListener(qixSettingsManager* manager, int id);
  virtual ~qixSettingsChangeListener();
  qixSettingsChangeListener(const qixSettingsChangeListener&) = delete;
  qixSettingsChangeListener& operator=(const qixSettingsChangeListener&) = delete;

  // The change of one id to a variant. The base does nothing.
  virtual void OnSettingVariantChanged(int id, const qixVariant& value);
  // A single value goes on to OnSettingVariantChanged with its variant;
  // other kinds are ignored.
  virtual void OnSettingChanged(int id, const qixSettingsValuePtr& value);

  void ListenTo(int id);
  void ListenTo(std::vector<int> ids);
  // Removes every registration; later changes are not heard.
  void Detach();
  // Hears the current value of every id it listens to.
  void Refresh();

 protected:
  qixSettingsManager* GetManager() const { return m_manager; }

 private:
  qixSettingsManager* m_manager;
  bool m_detached = false;
};
