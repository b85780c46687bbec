#pragma once
// The engine's log. Every message goes to the installed system interface's
// LogMessage; without one it goes to standard error.
#include "rocket/Core/Types.h"

namespace Rocket::Core {

class Log {
 public:
  enum Type { LT_ALWAYS = 0, LT_ERROR, LT_ASSERT, LT_WARNING, LT_INFO, LT_DEBUG, LT_MAX };

  // printf-style; user-supplied text must go through "%s", never as format.
  static void Message(Type type, const char* format, ...) __attribute__((format(printf, 2, 3)));
  // A message about a source file: "<file>:<line>: <text>".
  static void ParseError(const String& filename, int line, const char* format, ...)
      __attribute__((format(printf, 3, 4)));
};

}  // namespace Rocket::Core
