#include "rocket/Core/Log.h"

#include "rocket/Core/Core.h"
#include "rocket/Core/SystemInterface.h"

#include <cstdarg>
#include <cstdio>

namespace Rocket::Core {
namespace {

String FormatArgs(const char* format, va_list args)
{
  va_list copy;
  va_copy(copy, args);
  const int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (length <= 0) return String();
  String text(static_cast<size_t>(length) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, args);
  text.resize(static_cast<size_t>(length));
  return text;
}

void Emit(Log::Type type, const String& message)
{
  if (SystemInterface* system = GetSystemInterface()) {
    system->LogMessage(type, message);
    return;
  }
  std::fprintf(stderr, "%s\n", message.c_str());
}

}  // namespace

void Log::Message(Type type, const char* format, ...)
{
  va_list args;
  va_start(args, format);
  const String text = FormatArgs(format, args);
  va_end(args);
  Emit(type, text);
}

void Log::ParseError(const String& filename, int line, const char* format, ...)
{
  va_list args;
  va_start(args, format);
  const String text = FormatArgs(format, args);
  va_end(args);
  String message = filename;
  if (line > 0) message += ":" + std::to_string(line);
  message += ": " + text;
  Emit(LT_ERROR, message);
}

}  // namespace Rocket::Core
