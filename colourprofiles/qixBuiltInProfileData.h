#pragma once
// The constant bytes of the eight built-in ICC profiles, in the order in
// which the built-in table is filled. The array is generated at build time
// (tools/profilegen) and constant-initialised, so it is complete before any
// static initialiser runs.
#include <cstddef>
#include <cstdint>

struct qixBuiltInProfileData {
  const char* key;          // profile key, plain ASCII ("GAMMA_2_2")
  const char* displayName;  // "Gamma 2.2"; a factory profile's is its key
  const std::uint8_t* bytes;
  std::size_t size;         // equals the size in the profile's header
};

inline constexpr int kBuiltInProfileCount = 8;
extern const qixBuiltInProfileData kBuiltInProfileData[kBuiltInProfileCount];
