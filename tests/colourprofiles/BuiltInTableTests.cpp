// The built-in profile table: its eight entries, exact-key lookup, and that
// every profile is a valid ICC profile with its MD5 profile ID.
#include "ProfileBytes.h"

#include <lcms2.h>

#include <numeric>

using namespace colourtest;

namespace {

// Checks the compiled-in colour profiles against a list of expected keys, names and sizes, then
// against the ICC format itself. The list drives the size test and the Little CMS test, while
// lookup and ID rules are tried on chosen keys. BytesOf supplies a profile's bytes by key, and
// IdOf recomputes the ID that StoredId reads from them.
struct Entry {
  const char* key;
  const char* displayName;
  std::uint32_t size;
};

const Entry kEntries[] = {
    {"GAMMA_1_0", "Gamma 1.0", 728},        {"GAMMA_1_8", "Gamma 1.8", 728},
    {"GAMMA_2_2", "Gamma 2.2", 752},        {"K22317_MI_00", "K22317_MI_00", 36416},
    {"K22418_MI_00", "K22418_MI_00", 36420}, {"K22216_MI_00", "K22216_MI_00", 36416},
    {"K21714_MI_00", "K21714_MI_00", 36416}, {"K22115_MI_00", "K22115_MI_00", 36416},
};

}  // namespace

TEST(BuiltInTable, HoldsEightProfilesWithTheirNamesAndSizes)
{
  // With the count fixed at eight, finding each of the eight distinct keys below leaves no room
  // for an unlisted entry.
  ASSERT_EQ(builtInColorProfiles.size(), 8u);
  std::uint64_t total = 0;
  for (const Entry& e : kEntries) {
    SCOPED_TRACE(e.key);
    const qixColorProfilePtr profile = FindBuiltInColorProfile(e.key);
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->GetName(), e.displayName);
    EXPECT_EQ(profile->GetSourceKind(), qixColorProfile::SourceBuiltIn);
    EXPECT_EQ(profile->GetBytes().GetSize(), e.size);
    // An ICC profile begins with its own size, so the header must agree with the length of the
    // buffer.
    EXPECT_EQ(U32(BytesOf(e.key), 0), e.size);
    EXPECT_EQ(profile->GetSourceDetails(), e.displayName);
    total += e.size;
  }
  // 2 * 728 + 752 + 4 * 36416 + 36420 = 184292. Changing a size in the list means changing this
  // sum too.
  EXPECT_EQ(total, 184292u);
}

TEST(BuiltInTable, LooksUpExactKeysOnly)
{
  // Pointers are compared: repeated lookups must return the same object, not an equal copy.
  EXPECT_EQ(FindBuiltInColorProfile("GAMMA_2_2").get(), FindBuiltInColorProfile("GAMMA_2_2").get());
  // Equal bytes, separate objects.
  const qixColorProfilePtr a = FindBuiltInColorProfile("K21714_MI_00");
  const qixColorProfilePtr b = FindBuiltInColorProfile("K22115_MI_00");
  ASSERT_TRUE(a && b);
  EXPECT_NE(a.get(), b.get());
  EXPECT_EQ(BytesOf("K21714_MI_00"), BytesOf("K22115_MI_00"));
  EXPECT_NE(a->GetName(), b->GetName());
  // A display name finds an entry only where it is also a key.
  EXPECT_TRUE(FindBuiltInColorProfile("K22317_MI_00"));
  // The misses cover wrong case, a display name, a trailing space, a key one character too short
  // or too long, and an empty key, so neither prefixes nor trimmed text may match.
  for (const char* miss : {"gamma_2_2", "Gamma 2.2", "GAMMA_2_2 ", "GAMMA_2_", "GAMMA_2_22", "", "k22317_MI_00",
                           "K22317_MA_00", "K22317_LA_00", "K22317MD_MI_00", "K23519_MI_00", "K22418_MA_01"})
    EXPECT_FALSE(FindBuiltInColorProfile(miss)) << '"' << miss << '"';
  // The case-less lookup for typed names: same objects, still whole keys.
  EXPECT_EQ(FindBuiltInColorProfileNoCase("gamma_2_2"), FindBuiltInColorProfile("GAMMA_2_2"));
  EXPECT_EQ(FindBuiltInColorProfileNoCase("k22317_mi_00"), FindBuiltInColorProfile("K22317_MI_00"));
  for (const char* miss : {"Gamma 2.2", "gamma_2_", "", "k22317_ma_00"})
    EXPECT_FALSE(FindBuiltInColorProfileNoCase(miss)) << '"' << miss << '"';
}

TEST(BuiltInTable, ProfilesOpenInLittleCmsAndCarryTheirMd5Id)
{
  for (const Entry& e : kEntries) {
    SCOPED_TRACE(e.key);
    const std::vector<std::uint8_t> bytes = BytesOf(e.key);
    cmsHPROFILE profile = cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
    ASSERT_NE(profile, nullptr);
    // The version is packed by digits: 0x04300000 stands for 4.3.
    EXPECT_EQ(cmsGetEncodedICCversion(profile), 0x04300000u);
    EXPECT_EQ(cmsGetDeviceClass(profile), cmsSigInputClass);
    EXPECT_EQ(cmsGetColorSpace(profile), cmsSigRgbData);
    EXPECT_TRUE(cmsIsIntentSupported(profile, INTENT_PERCEPTUAL, LCMS_USED_AS_INPUT));
    cmsCloseProfile(profile);
    EXPECT_EQ(StoredId(bytes), IdOf(bytes));
  }
}

TEST(BuiltInTable, IdIgnoresFlagsAndIntentButNoOtherByte)
{
  std::vector<std::uint8_t> bytes = BytesOf("K22317_MI_00");
  const std::vector<std::uint8_t> id = IdOf(bytes);
  // Header fields are big-endian, so bytes 67 and 47 are the lowest bytes of the intent (64 to 67)
  // and the flags (44 to 47).
  bytes[67] = 3;  // rendering intent
  bytes[47] = 1;  // flags
  EXPECT_EQ(IdOf(bytes), id);
  // Flipping one bit is enough. The earlier edits are still in place, but they were just shown not
  // to matter, so the new ID comes from this byte alone.
  bytes[30248 + 100] ^= 1;  // an A-curve entry
  EXPECT_NE(IdOf(bytes), id);
}
