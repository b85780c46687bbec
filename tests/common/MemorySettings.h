#pragma once
// A settings manager whose store is a map in memory, for tests and
// benchmarks: the definitions given (if any) are registered, values written
// are kept under "section/key" (without case, as the registry keeps them)
// and read back, a null value removes its entry, and DeleteSection removes
// the section's entries. Header only, so that any program can use it; the
// store with the viewer's rows (ViewerTable) needs the viewer's settings
// library (qixv_settings).
#include "foundation/qixMap.h"
#include "foundation/qixSettingsManager.h"
#include "foundation/qixSettingsValue.h"
#include "foundation/qixString.h"
#include "foundation/qixStringHelpers.h"
#include "foundation/qixVariant.h"
#include "viewer/settings/qixvSettingsTable.h"

#include <iterator>
#include <utility>

namespace qixtest {

class MemorySettings : public qixSettingsManager {
 public:
  MemorySettings() = default;
  explicit MemorySettings(const qixSettingsDefinitionMap& definitions) { RegisterSettings(definitions, {}); }
  // The viewer's whole table registered as the program registers it
  // (RegisterViewerSettings): its ids, sections, keys and defaults. A test
  // that needs another value sets it in its set-up.
  struct ViewerTable {};
  explicit MemorySettings(ViewerTable) { RegisterViewerSettings(*this); }

  // A single value's definition: section, key and default, not read-only.
  static qixSettingsDefinition Row(const qixString& section, const qixString& key, const qixVariant& value)
  {
    return qixSettingsDefinition{section, key, qixSingleSettingsValue::Create(value), false};
  }

  void DeleteSection(const qixString& section) override
  {
    const qixString prefix = section + "/";
    for (auto it = stored.begin(); it != stored.end();)
      it = StartsWithNoCase(it->first, prefix) ? stored.erase(it) : std::next(it);
  }

  bool Has(const qixString& section, const qixString& key) const { return stored.count(section + "/" + key) != 0; }
  qixVariant Get(const qixString& section, const qixString& key) const
  {
    auto it = stored.find(section + "/" + key);
    return it == stored.end() ? qixVariant() : it->second;
  }
  void Put(const qixString& section, const qixString& key, const qixVariant& value)
  {
    stored[section + "/" + key] = value;
  }

  qixObjectMap<qixVariant> stored;  // "section/key"
  int writes = 0;                   // DoSetSetting calls

 protected:
  qixSettingsValuePtr DoGetSetting(const qixString& section, const qixString& key,
                                   const qixSettingsValuePtr& defaultValue) override
  {
    auto it = stored.find(section + "/" + key);
    return it == stored.end() ? defaultValue : qixSingleSettingsValue::Create(it->second);
  }
  bool DoSetSetting(const qixString& section, const qixString& key, const qixSettingsValuePtr& value) override
  {
    ++writes;
    if (value == nullptr || value->IsNull())
      stored.erase(section + "/" + key);
    else
      stored[section + "/" + key] = value->GetSingle(qixVariant());
    return true;
  }
  qixString DoGetPassPhrase() const override { return "memory settings of the tests"; }
};

}  // namespace qixtest
