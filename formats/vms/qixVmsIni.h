#pragma once
// Reading the header files of VMS and VMU slides (INI text): the values both
// readers take, a whole number (0, or the fallback, when absent) and a text.
#include "files/qixIniFile.h"

#include <cstdint>

inline std::int64_t IniInt(const qixIniFile& ini, const char* key, std::int64_t fallback = 0)
{
  return ini.FindValue(key, fallback).GetInt64();
}

inline qixString IniText(const qixIniFile& ini, const qixString& key)
{
  return ini.FindValue(key).GetString(false);
}

// The focal depth in nanometres of the layer at the index (counted from the
// middle layer) of a VMS or VMU header: LayerSpacing x (LayerOffset +
// index). A depth that does not fit a 32-bit value is refused with
// qixImageException 1037 naming the header, rather than clamped: clamped
// depths of distinct layers could coincide.
std::int32_t VmsLayerDepth(std::int64_t spacing, std::int64_t offset, std::int64_t index, const qixString& file);
