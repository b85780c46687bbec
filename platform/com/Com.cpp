/*
 * Compares identifiers, formats them as registry text and forwards module events to an optional
 * observer.
 */
#include "platform/com/Com.h"

#include <cstdio>
#include <cstring>

// Being weak, the symbol may stay undefined at link time; its address is then null, which
// NoteModuleEvent tests before calling.
extern "C" void qixComModuleEvent(const char* event) __attribute__((weak));

bool operator==(const GUID& a, const GUID& b)
{
  return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}

namespace platform::com {

std::string GuidToRegistryString(const GUID& guid)
{
  // Room for 38 characters and the closing NUL.
  char text[39];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned>(guid.Data1), static_cast<unsigned>(guid.Data2),
                static_cast<unsigned>(guid.Data3), guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3],
                guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
  return text;
}

void NoteModuleEvent(const char* event)
{
  if (qixComModuleEvent != nullptr)
    qixComModuleEvent(event);
}

}  // namespace platform::com
