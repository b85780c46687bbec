#pragma once
// Reading the built-in profiles' bytes in the tests: big-endian numbers,
// signatures, UTF-16BE texts and the tag table, and the MD5 profile ID
// computed independently with OpenSSL over a copy whose flags, rendering
// intent and ID are zero.
#include "colourprofiles/qixBuiltInColorProfiles.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace colourtest {

inline std::vector<std::uint8_t> BytesOf(const char* key)
{
  const qixColorProfilePtr profile = FindBuiltInColorProfile(key);
  if (!profile)
    return {};
  const qixBuffer& b = profile->GetBytes();
  return std::vector<std::uint8_t>(b.GetData(), b.GetData() + b.GetSize());
}

inline std::uint32_t U32(const std::vector<std::uint8_t>& p, std::size_t at)
{
  return (std::uint32_t{p.at(at)} << 24) | (std::uint32_t{p.at(at + 1)} << 16) | (std::uint32_t{p.at(at + 2)} << 8) |
         p.at(at + 3);
}

inline std::uint16_t U16(const std::vector<std::uint8_t>& p, std::size_t at)
{
  return static_cast<std::uint16_t>((p.at(at) << 8) | p.at(at + 1));
}

inline std::string Sig(const std::vector<std::uint8_t>& p, std::size_t at)
{
  return std::string(reinterpret_cast<const char*>(&p.at(at)), 4);
}

// UTF-16BE of ASCII text.
inline std::string Utf16Text(const std::vector<std::uint8_t>& p, std::size_t at, std::size_t bytes)
{
  std::string text;
  for (std::size_t i = 0; i < bytes; i += 2)
    text += static_cast<char>(U16(p, at + i));
  return text;
}

struct Tag {
  std::string signature;
  std::uint32_t offset;
  std::uint32_t size;
};

inline std::vector<Tag> TagTable(const std::vector<std::uint8_t>& p)
{
  std::vector<Tag> tags;
  for (std::uint32_t i = 0; i < U32(p, 128); ++i)
    tags.push_back({Sig(p, 132 + 12 * i), U32(p, 136 + 12 * i), U32(p, 140 + 12 * i)});
  return tags;
}

// The text of the one record of an "mluc" tag, with its language/country.
inline std::string MlucText(const std::vector<std::uint8_t>& p, const Tag& tag, std::string* locale = nullptr)
{
  if (locale)
    *locale = Sig(p, tag.offset + 16);
  return Utf16Text(p, tag.offset + U32(p, tag.offset + 24), U32(p, tag.offset + 20));
}

inline std::vector<std::uint8_t> IdOf(const std::vector<std::uint8_t>& p)
{
  std::vector<std::uint8_t> copy = p;
  std::memset(&copy[44], 0, 4);
  std::memset(&copy[64], 0, 4);
  std::memset(&copy[84], 0, 16);
  std::vector<std::uint8_t> digest(EVP_MAX_MD_SIZE);
  unsigned length = 0;
  EXPECT_EQ(EVP_Digest(copy.data(), copy.size(), digest.data(), &length, EVP_md5(), nullptr), 1);
  digest.resize(length);
  return digest;
}

inline std::vector<std::uint8_t> StoredId(const std::vector<std::uint8_t>& p)
{
  return std::vector<std::uint8_t>(p.begin() + 84, p.begin() + 100);
}

}  // namespace colourtest
