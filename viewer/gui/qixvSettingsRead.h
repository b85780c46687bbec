#pragma once
// Typed reads of settings stored by name, for the window code. A stored
// value that does not read as the type (text that is not a number, a number
// outside the type's range) counts as missing: the default is returned and
// the first such value of each section and key is written to the log.
#include "foundation/qixString.h"

#include <cstdint>

class qixSettingsManager;

std::int64_t qixvReadSettingInteger(qixSettingsManager& settings, const qixString& section,
                                    const qixString& key, std::int64_t defaultValue,
                                    std::int64_t minimum, std::int64_t maximum);
std::int32_t qixvReadSettingInt(qixSettingsManager& settings, const qixString& section,
                                const qixString& key, std::int32_t defaultValue);
bool qixvReadSettingBool(qixSettingsManager& settings, const qixString& section, const qixString& key,
                         bool defaultValue);
qixString qixvReadSettingText(qixSettingsManager& settings, const qixString& section,
                              const qixString& key, const qixString& defaultValue);
