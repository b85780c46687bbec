/*
 * Looks up a setting by section and key and converts it to the wanted type, or gives back the
 * caller's default. Each reader first asks Stored whether there is a value at all, then goes by
 * the variant's type; text is parsed as a number or, for bools, matched against words first. An
 * absent value yields the default silently, while one that fails goes through LogOnce, whose
 * record is shared by the whole process.
 */
#include "viewer/gui/qixvSettingsRead.h"

#include "foundation/qixLogger.h"
#include "foundation/qixSettingsManager.h"

#include <cerrno>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <optional>
#include <set>

namespace {

void LogOnce(const qixString& section, const qixString& key, const qixString& text, const char* type)
{
  // Shared by callers on all threads. The lock covers only the set and is released before the log
  // is written.
  static std::mutex mutex;
  static std::set<qixString> logged;
  {
    std::lock_guard lock(mutex);
    // The type is not part of the record: a setting reported as a bad number stays silent when it
    // later fails as a bool.
    if (!logged.insert(section + "\\" + key).second) return;
  }
  LogFormat("Setting %s\\%s: \"%s\" is not a valid %s; the default is used", section.c_str(), key.c_str(),
            text.c_str(), type);
}

// The whole text as a decimal integer (spaces around it allowed).
std::optional<std::int64_t> ParseInteger(const qixString& text)
{
  const char* begin = text.c_str();
  char* end = nullptr;
  // strtoll sets errno on overflow but never clears it, so an older ERANGE would reject a good
  // number.
  errno = 0;
  const long long value = std::strtoll(begin, &end, 10);
  if (end == begin || errno == ERANGE) return std::nullopt;
  while (*end == ' ' || *end == '\t') ++end;
  // "12 " gives 12, while "12px" stops at the p and is refused.
  if (*end != '\0') return std::nullopt;
  return value;
}

std::optional<qixVariant> Stored(qixSettingsManager& settings, const qixString& section, const qixString& key)
{
  // The null default marks an absent setting; a stored null counts as absent too.
  qixVariant v = settings.GetSettingByName(section, key, qixVariant());
  if (v.IsNull()) return std::nullopt;
  return v;
}

}  // namespace

std::int64_t qixvReadSettingInteger(qixSettingsManager& settings, const qixString& section,
                                    const qixString& key, std::int64_t defaultValue,
                                    std::int64_t minimum, std::int64_t maximum)
{
  const std::optional<qixVariant> v = Stored(settings, section, key);
  if (!v) return defaultValue;
  std::optional<std::int64_t> value;
  switch (v->GetType()) {
    case qixVariant::TypeBool:
    case qixVariant::TypeInteger: value = v->GetInt64(); break;
    case qixVariant::TypeString: value = ParseInteger(v->GetString()); break;
    default: break;
  }
  // Both limits are allowed values. Nothing is clamped: with limits 0 and 100, a stored 101 gives
  // the default, not 100.
  if (!value || *value < minimum || *value > maximum) {
    LogOnce(section, key, v->GetType() == qixVariant::TypeBinary ? qixString("<binary>") : v->GetString(),
            "number");
    return defaultValue;
  }
  return *value;
}

std::int32_t qixvReadSettingInt(qixSettingsManager& settings, const qixString& section,
                                const qixString& key, std::int32_t defaultValue)
{
  return static_cast<std::int32_t>(qixvReadSettingInteger(settings, section, key, defaultValue,
                                                          std::numeric_limits<std::int32_t>::min(),
                                                          std::numeric_limits<std::int32_t>::max()));
}

bool qixvReadSettingBool(qixSettingsManager& settings, const qixString& section, const qixString& key,
                         bool defaultValue)
{
  const std::optional<qixVariant> v = Stored(settings, section, key);
  if (!v) return defaultValue;
  if (v->GetType() == qixVariant::TypeBool || v->GetType() == qixVariant::TypeInteger) return v->GetBool();
  if (v->GetType() == qixVariant::TypeString) {
    const qixString text = v->GetString();
    for (const char* t : {"true", "yes", "on"})
      if (CompareNoCase(text.c_str(), t) == 0) return true;
    for (const char* f : {"false", "no", "off"})
      if (CompareNoCase(text.c_str(), f) == 0) return false;
    // Any number but 0 is true, so "2" reads as true and "0" as false.
    if (const std::optional<std::int64_t> n = ParseInteger(text)) return *n != 0;
  }
  LogOnce(section, key, v->GetType() == qixVariant::TypeBinary ? qixString("<binary>") : v->GetString(), "bool");
  return defaultValue;
}

qixString qixvReadSettingText(qixSettingsManager& settings, const qixString& section, const qixString& key,
                              const qixString& defaultValue)
{
  const std::optional<qixVariant> v = Stored(settings, section, key);
  if (!v) return defaultValue;
  if (v->GetType() == qixVariant::TypeBinary) {
    LogOnce(section, key, "<binary>", "text");
    return defaultValue;
  }
  return v->GetString(false);
}
