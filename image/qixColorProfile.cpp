// Colour profiles: construction, the profile folder, and the choice of a
// slide's default profile from its scanner model, illumination and gamma.
// The colour engine is in qixColorTransform.cpp.
#include "image/qixColorProfile.h"

#include "files/qixFile.h"
#include "foundation/qixException.h"
#include "foundation/qixLanguageManager.h"
#include "foundation/qixLimits.h"
#include "image/qixColorProfileEngine.h"
#include "image/qixIllumination.h"
#include "image/qixScannerModel.h"

qixColorProfile::qixColorProfile() : m_engine(std::make_unique<Engine>()) {}

qixColorProfile::qixColorProfile(const qixString& name, const std::vector<std::uint8_t>& bytes)
    : m_sourceKind(SourceBuiltIn), m_name(name), m_engine(std::make_unique<Engine>())
{
  // An empty vector may have a null data(), so Assign is skipped and the profile simply holds zero
  // bytes.
  if (!bytes.empty())
    m_bytes.Assign(bytes.data(), bytes.size(), "embedded color profile");
}

qixColorProfile::qixColorProfile(const qixBuffer& bytes) : m_engine(std::make_unique<Engine>())
{
  m_bytes.CopyFrom(bytes);
}

void qixColorProfile::LoadFromFile(const qixString& key)
{
  // The check comes before the path is built, so a key such as "../x" never reaches the file
  // system.
  if (!IsValidColorProfileKey(key))
    return;
  const qixString name = key + ".icc";
  qixLocalFile file(GetResourceFolder("icc").Join(name));
  // With FileNoThrow a file that cannot be opened shows up as a closed accessor, and the early
  // return leaves the profile at zero bytes, which MakeColorProfile takes as "no file".
  qixFileAccessor accessor = file.OpenRead(FileNoThrow);
  if (!accessor.IsOpen())
    return;
  // Read first: if this throws, the source kind and name still have their old values.
  m_bytes = ReadColorProfileFile(accessor, "ICC profile from file", file.GetFilename());
  m_sourceKind = SourceFile;
  m_name = name;
}

qixString qixColorProfile::GetSourceDetails() const
{
  if (m_sourceKind == SourceBuiltIn)
    return qixScannerModelCode(m_name).GetDisplayName();
  return m_name;
}

qixBuffer ReadColorProfileFile(qixFileAccessor& accessor, const qixString& label, const qixFilename& name)
{
  // The size is tested before ReadBuffer, so an oversized file is refused before its contents are
  // read; a file of exactly the limit still passes.
  const std::int64_t size = accessor.GetSize();
  if (size > qixLimits::kMaxTileBytes)
    throw qixImageException(1043, FormatString("Failed to load colour profiles - %s holds %lld bytes, at most %lld "
                                               "are read",
                                               name.c_str(), static_cast<long long>(size),
                                               static_cast<long long>(qixLimits::kMaxTileBytes)));
  return accessor.ReadBuffer(label);
}

bool IsValidColorProfileKey(const qixString& key)
{
  if (key.empty() || key.size() > 64)
    return false;
  for (const char c : key) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                       c == '-';
    if (!plain)
      return false;
  }
  return true;
}

qixColorProfilePtr FindBuiltInColorProfile(const qixString& key)
{
  auto it = builtInColorProfiles.find(key);
  return it == builtInColorProfiles.end() ? qixColorProfilePtr() : it->second;
}

qixColorProfilePtr FindBuiltInColorProfileNoCase(const qixString& key)
{
  if (qixColorProfilePtr exact = FindBuiltInColorProfile(key))
    return exact;
  // Reached only without an exact match. If several keys differ only in case, the first in the
  // map's order wins.
  for (const auto& [name, profile] : builtInColorProfiles)
    if (EqualsNoCase(name, key))
      return profile;
  return {};
}

qixColorProfilePtr MakeColorProfile(const qixString& key)
{
  auto profile = std::make_shared<qixColorProfile>();
  profile->LoadFromFile(key);
  // A file takes precedence over a built-in profile of the same key, while an empty file counts as
  // absent and falls through to the table.
  if (profile->GetBytes().GetSize() > 0)
    return profile;
  return FindBuiltInColorProfile(key);
}

qixColorProfileChoice SelectBuiltInColorProfile(const qixString& modelCode, int part, int illumination,
                                                int serialNumber, bool useGammaProfiles, float gamma)
{
  const qixScannerModelCode model(modelCode);
  const qixString modelKey = model.GetProfileKey();
  const float defaultGamma = model.GetDefaultGamma();
  // Zero is replaced before the comparison below, so it always selects the model's own profile,
  // and the gamma names further down also see the replaced value.
  if (gamma == 0.0f)
    gamma = defaultGamma;
  const bool modelApplies = gamma == defaultGamma;
  if (!IsBrightfieldIllumination(illumination) || modelKey.empty())
    return {};
  const char* parts[3] = {"MI", "MA", "LA"};
  // This also keeps the index into parts within its three entries.
  if (part < 0 || part > 2)
    return {};
  // Serial number 157 still gives "K22418_MA_00"; 158 gives "K22418_MA_01".
  const bool laterMacro = modelKey == "K22418" && part == ColorProfileMacro && serialNumber >= 158;
  qixColorProfileChoice choice;
  if (modelApplies)
    choice.primary = modelKey + "_" + parts[part] + "_" + (laterMacro ? "01" : "00");
  // Starting from the primary key means a non-empty primary always comes with a non-empty
  // fallback; GetDefaultColorProfile relies on this.
  choice.fallback = choice.primary;
  if (useGammaProfiles) {
    if (gamma == 1.0f)
      choice.fallback = "GAMMA_1_0";
    else if (gamma == 1.8f)
      choice.fallback = "GAMMA_1_8";
    else if (gamma == 2.2f)
      choice.fallback = "GAMMA_2_2";
  }
  return choice;
}

qixColorProfilePtr GetDefaultColorProfile(const qixString& modelCode, int part, int illumination, int serialNumber,
                                          bool useGammaProfiles, float gamma)
{
  if (!IsBrightfieldIllumination(illumination))
    return nullptr;
  const qixColorProfileChoice choice =
      SelectBuiltInColorProfile(modelCode, part, illumination, serialNumber, useGammaProfiles, gamma);
  // An empty fallback implies an empty primary, so this one test covers both keys.
  if (choice.fallback.empty())
    return nullptr;
  if (!choice.primary.empty()) {
    if (qixColorProfilePtr profile = MakeColorProfile(choice.primary))
      return profile;
  }
  // Reached when there is no primary key or it has neither a file nor a table entry; the result
  // may still be empty.
  return MakeColorProfile(choice.fallback);
}
