/*
 * Turns error numbers into text: the wide and errno forms all lead to GetErrorText, which takes
 * the system's description or formats the number.
 */
#include "foundation/qixSystemError.h"


#include <cerrno>
#include <cstring>

qixString GetErrorText(int code, const qixString& module)
{
  if (module.empty()) {
    if (const char* text = strerrordesc_np(code)) {
      qixString out = text;
      TrimLeft(out);
      TrimRight(out);
      if (!out.empty())
        return out;
    }
  }
  return FormatString("%s Error %d", module.empty() ? "System" : module.c_str(), code);
}

qixString GetLastErrorText(const qixString& module)
{
  return GetErrorText(errno, module);
}

qixWideString GetErrorTextW(int code, const qixWideString& module)
{
  return Utf8ToUtf16(GetErrorText(code, Utf16ToUtf8(module)));
}

qixWideString GetLastErrorTextW(const qixWideString& module)
{
  // errno is passed by value, so later conversions cannot change the reported code.
  return GetErrorTextW(errno, module);
}
