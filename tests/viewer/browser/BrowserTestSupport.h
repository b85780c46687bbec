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

// The viewer's settings by section and key in memory, with their defaults
// (ids 78 to 87 are "recent"/"0"..."9", the browser's own 44 to 52), and the
// thumbnail kind (1000), which the program's store adds to the table.
class RecentSettings final : public qixtest::MemorySettings {
 public:
  RecentSettings() : MemorySettings(ViewerTable{})
  {
    RegisterSettings({{1000, Row("browser", "thumbnailtype", qixVariant("default"))}}, {});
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
