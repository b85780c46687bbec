#pragma once
// Bounds that keep hostile or broken markup from exhausting memory or stack.
#include <cstddef>

namespace Rocket::Core::Limits {

// Largest RML text read from a stream or parsed from a string.
inline constexpr std::size_t kMaxRmlBytes = 32u * 1024u * 1024u;
// Deepest element nesting inside one piece of markup.
inline constexpr int kMaxRmlDepth = 256;
// Deepest element tree that markup may build, counting from the top of the
// tree it is inserted into.
inline constexpr int kMaxTreeDepth = 512;
// How often translated text may itself turn into markup that is parsed
// again (a translation that yields its own key would loop forever).
inline constexpr int kMaxMarkupReentry = 16;

}  // namespace Rocket::Core::Limits
