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
