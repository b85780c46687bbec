#pragma once
// qixVersion: a four-part version number (major, minor, patch, build) parsed
// from text such as the program's product version or a version a server
// reports, printed and compared. A plain value; thread-safe as such.
#include "foundation/qixString.h"

#include <compare>
#include <cstdint>

class qixVersion final {
 public:
  constexpr qixVersion() = default;
  constexpr qixVersion(std::int32_t major, std::int32_t minor, std::int32_t patch,
                       std::int32_t build)
      : m_major(major), m_minor(minor), m_patch(patch), m_build(build)
  {
  }
  // Parse(text, strict = true).
  explicit qixVersion(const qixString& text) { Parse(text, true); }

  // Every character that is not a digit 0-9 separates numbers; the first four
  // numbers become major, minor, patch and build, missing ones are 0 and
  // later ones are ignored ("release 2.10 build 7" is 2.10.7.0).
  // Throws qixException code 9 for a number beyond 32 bits, and with strict
  // code 17 ("Invalid version number") when all four parts are 0, with the
  // digits-and-blanks text as message; both are logged. The fields are then
  // left as parsed so far.
  void Parse(const qixString& text, bool strict);

  struct Parts {
    std::int32_t major, minor, patch, build;
  };
  constexpr Parts GetParts() const { return {m_major, m_minor, m_patch, m_build}; }

  // Mode 1 "%d.%d.%d.%d"; mode 0 the same when build is not 0, else
  // "%d.%d.%d"; any other mode "%d.%d.%d".
  qixString ToString(int mode = 0) const;

  // The format with major, minor, patch and build as its arguments, in that
  // order ("%d.%d.%d"). The format must consume at most four ints.
  qixString Format(const char* format) const;

  // Lexicographic over (major, minor, patch, build): 1.0.9 < 1.0.10, and
  // 1.0.10.0 == 1.0.10.
  constexpr auto operator<=>(const qixVersion&) const = default;

 private:
  std::int32_t m_major = 0;
  std::int32_t m_minor = 0;
  std::int32_t m_patch = 0;
  std::int32_t m_build = 0;
};
