#pragma once
// Shared pieces of the browser tests: settings in memory with the recent
// slides' ids, waiting for a job, and finding entries of a listing.
#include "foundation/qixSettingsManager.h"
#include "tests/common/MemorySettings.h"
#include "viewer/browser/qixvBrowserJob.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace browsertest {

// Settings by section and key in memory; ids 78 to 87 are "recent"/"0"..."9",
// and the browser's own ids (44 to 51, 1000) have their defaults.
class RecentSettings final : public qixtest::MemorySettings {
 public:
  RecentSettings()
  {
    qixSettingsDefinitionMap d;
    const auto row = [&](int id, const char* section, const std::string& key, const qixVariant& value) {
      d[id] = {section, key, qixSingleSettingsValue::Create(value), false};
    };
    for (int i = 0; i < 10; ++i)
      row(78 + i, "recent", std::to_string(i), qixVariant(""));
    row(44, "browser", "shownetwork", qixVariant(false));
    row(45, "browser", "autoclose", qixVariant(false));
    row(46, "browser", "style", qixVariant(1));
    row(47, "browser", "sortby", qixVariant("default"));
    row(48, "browser", "sortasc", qixVariant(true));
    row(49, "browser", "filetypes", qixVariant("qixi,vmu,vms,dcm,qixis,svs,scn,czi,mrxs"));
    row(50, "browser", "loadparent", qixVariant(true));
    row(51, "browser", "reloadonstartup", qixVariant(true));
    row(1000, "browser", "thumbnailtype", qixVariant("default"));
    RegisterSettings(d, {});
  }
};

// Polls until the condition holds, at most 60 s; false on time-out.
template <class Condition>
bool WaitUntil(Condition condition)
{
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// The names of every entry of the listing, in order.
inline std::vector<std::string> Names(const qixvBrowserGroups& groups)
{
  std::vector<std::string> names;
  for (const auto& group : groups)
    for (const auto& entry : group.Entries)
      names.push_back(entry.Name);
  return names;
}

inline const qixvBrowserEntry* FindEntry(const qixvBrowserGroups& groups, const std::string& name)
{
  for (const auto& group : groups)
    for (const auto& entry : group.Entries)
      if (entry.Name == name)
        return &entry;
  return nullptr;
}

}  // namespace browsertest
