/*
 * Holds one process-wide code and answers questions about codes from two constant tables. The
 * checks and the name lookup work on the codes passed in, not on the stored one.
 */
#include "foundation/qixMedicalRegulation.h"

#include "foundation/qixMap.h"

#include <set>

namespace {

qixString& ProgramRegulation()
{
  static qixString code;
  return code;
}

const qixObjectMap<qixString>& DisplayNames()
{
  static const qixObjectMap<qixString> names = {
      {"RUO", "research use only"},
      {"IVD", "CE-IVD"},
      {"IVR", "IVDR"},
      {"JPN", "Japan"},
      {"KOR", "Korea"},
      {"CMD", "Canada"},
      {"IDN", "Indonesia"},
      {"IND", "India"},
  };
  return names;
}

// Server codes compare exactly: only the program's side ignores case.
const qixObjectMap<std::set<qixString>>& CompatibleCodes()
{
  static const qixObjectMap<std::set<qixString>> compatible = {
      {"IVR", {"CMD", "IDN", "IND", "JPN", "KOR"}},
  };
  return compatible;
}

// Built before main so that later readers never race on first use.
[[maybe_unused]] const bool g_tablesBuilt = (DisplayNames(), CompatibleCodes(), true);

}  // namespace

const qixString& GetMedicalRegulation()
{
  // The reference is to the live string, so a later SetMedicalRegulation changes what its holder
  // sees.
  return ProgramRegulation();
}

void SetMedicalRegulation(const qixString& code)
{
  ProgramRegulation() = code;
}

bool IsClinicalRegulation(const qixString& code)
{
  return !code.empty() && !EqualsNoCase(code, "RUO");
}

bool IsRegulationCompatible(const qixString& programCode, const qixString& otherCode)
{
  if (programCode == otherCode)
    return true;
  const auto& compatible = CompatibleCodes();
  auto entry = compatible.find(programCode);
  // Acceptance runs one way: "IVR" accepts "JPN", but "JPN" has no entry here and so refuses
  // "IVR".
  return entry != compatible.end() && entry->second.count(otherCode) != 0;
}

qixString GetRegulationName(const qixString& code, const qixString& prefix, const qixString& suffix)
{
  const qixString name = DisplayNames().Get(code);
  // A code without a name must not leave bare affixes: with " (" and ")", "IVD" gives " (CE-IVD)"
  // and "XYZ" gives "".
  if (name.empty())
    return qixString();
  return prefix + name + suffix;
}
