// The built-in profile table: each entry copies its constant bytes into a
// profile object of its own. A failed allocation here ends start-up with
// qixException 2 ("embedded color profile").
#include "colourprofiles/qixBuiltInColorProfiles.h"

#include "colourprofiles/qixBuiltInProfileData.h"

#include <utility>
#include <vector>

namespace {

qixBuiltInColorProfileMap BuildBuiltInColorProfiles()
{
  std::vector<std::pair<qixString, qixColorProfilePtr>> pairs;
  pairs.reserve(kBuiltInProfileCount);
  for (const qixBuiltInProfileData& data : kBuiltInProfileData) {
    std::vector<std::uint8_t> bytes(data.bytes, data.bytes + data.size);
    auto profile = std::make_shared<const qixColorProfile>(qixString(data.displayName), bytes);
    pairs.emplace_back(qixString(data.key), std::move(profile));
  }
  // Of two pairs with one key the first stays.
  return qixBuiltInColorProfileMap(pairs.begin(), pairs.end());
}

}  // namespace

const qixBuiltInColorProfileMap builtInColorProfiles = BuildBuiltInColorProfiles();
