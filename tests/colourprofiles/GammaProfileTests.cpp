// The three gamma profiles, byte for byte where their layout fixes them.
#include "ProfileBytes.h"

using namespace colourtest;

namespace {

// The exponent is a 16.16 number, 2.2 divided by the number in the key: 2.2 / 1.8 = 1.2222 is
// stored as 0x138E3, and GAMMA_1_0 therefore holds 2.2. Only minutes and seconds are kept because
// the three share date and hour.
struct Gamma {
  const char* key;
  std::uint32_t size;
  int minutes, seconds;
  std::uint32_t exponent;
  const char* description;
};

const Gamma kGammas[] = {
    {"GAMMA_1_0", 728, 6, 7, 0x00023333, "sRGB / g=2.200000 s=0.00000"},
    {"GAMMA_1_8", 728, 2, 50, 0x000138E3, "sRGB / g=1.222220 s=0.00000"},
    {"GAMMA_2_2", 752, 5, 43, 0x00010000, "sRGBLinear_g=1.0 / g=1.000000 s=0.00000"},
};

}  // namespace

TEST(GammaProfiles, HeaderFields)
{
  for (const Gamma& g : kGammas) {
    SCOPED_TRACE(g.key);
    const std::vector<std::uint8_t> p = BytesOf(g.key);
    ASSERT_EQ(p.size(), g.size);
    EXPECT_EQ(Sig(p, 4), "lcms");
    EXPECT_EQ(U32(p, 8), 0x04300000u);
    EXPECT_EQ(Sig(p, 12), "scnr");
    EXPECT_EQ(Sig(p, 16), "RGB ");
    EXPECT_EQ(Sig(p, 20), "XYZ ");
    const int created[6] = {2021, 4, 7, 14, g.minutes, g.seconds};
    for (int i = 0; i < 6; ++i)
      EXPECT_EQ(U16(p, 24 + 2 * i), created[i]);
    EXPECT_EQ(Sig(p, 36), "acsp");
    EXPECT_EQ(Sig(p, 40), "MSFT");
    // Flags, manufacturer, model, both halves of the attributes and the rendering intent are all
    // zero.
    for (std::size_t at : {44u, 48u, 52u, 56u, 60u, 64u})
      EXPECT_EQ(U32(p, at), 0u) << at;
    EXPECT_EQ(U32(p, 68), 0x0000F6D6u);
    EXPECT_EQ(U32(p, 72), 0x00010000u);
    EXPECT_EQ(U32(p, 76), 0x0000D32Du);
    EXPECT_EQ(Sig(p, 80), "lcms");
    // The reserved bytes behind the profile ID, which itself takes 84 to 99 and is not checked
    // here.
    for (std::size_t at = 100; at < 128; ++at)
      EXPECT_EQ(p[at], 0) << at;
  }
}

TEST(GammaProfiles, TagTableAndLayout)
{
  const char* order[12] = {"desc", "cprt", "wtpt", "chad", "rXYZ", "bXYZ",
                           "gXYZ", "rTRC", "gTRC", "bTRC", "chrm", "dmnd"};
  const std::uint32_t sizes[12] = {82, 108, 20, 44, 20, 20, 20, 16, 16, 16, 36, 50};
  // The first tag follows the table, 132 + 12 * 12 = 276. Each later offset is the end of the tag
  // before it, rounded up to a multiple of 4: 276 + 82 = 358 becomes 360.
  const std::uint32_t offsets[12] = {276, 360, 468, 488, 532, 552, 572, 592, 608, 624, 640, 676};
  for (const Gamma& g : kGammas) {
    SCOPED_TRACE(g.key);
    const std::vector<std::uint8_t> p = BytesOf(g.key);
    const std::vector<Tag> tags = TagTable(p);
    ASSERT_EQ(tags.size(), 12u);
    // The longer profile's description has 39 characters instead of 27, which is 24 bytes more.
    // The description keeps its offset and grows; the tags behind it keep their sizes and move.
    const std::uint32_t shift = g.size == 752 ? 24 : 0;
    for (int i = 0; i < 12; ++i) {
      EXPECT_EQ(tags[i].signature, order[i]);
      EXPECT_EQ(tags[i].offset, offsets[i] + (i > 0 ? shift : 0));
      EXPECT_EQ(tags[i].size, sizes[i] + (i == 0 ? shift : 0));
    }
    // Two fill bytes behind desc and two at the end.
    EXPECT_EQ(p[tags[0].offset + tags[0].size], 0);
    EXPECT_EQ(p[tags[0].offset + tags[0].size + 1], 0);
    EXPECT_EQ(p[p.size() - 1], 0);
    EXPECT_EQ(p[p.size() - 2], 0);

    std::string locale;
    EXPECT_EQ(MlucText(p, tags[0], &locale), g.description);
    EXPECT_EQ(locale, "enUS");
    EXPECT_EQ(U32(p, tags[0].offset + 20), 2 * std::strlen(g.description));  // no terminator
    EXPECT_EQ(MlucText(p, tags[1]).size(), 40u);
    EXPECT_EQ(MlucText(p, tags[11]).size(), 11u);
    // The three curves are of function type 0, a pure power with the exponent as its one
    // parameter.
    for (int c = 7; c <= 9; ++c) {
      EXPECT_EQ(Sig(p, tags[c].offset), "para");
      EXPECT_EQ(U16(p, tags[c].offset + 8), 0);
      EXPECT_EQ(U32(p, tags[c].offset + 12), g.exponent);
    }
  }
}

TEST(GammaProfiles, ColourantsWhiteAndAdaptation)
{
  const std::vector<std::uint8_t> p = BytesOf("GAMMA_1_8");
  const std::vector<Tag> tags = TagTable(p);
  // Component i (X, Y, Z) of a tag, given by its place in the tag table: 2 is the white, 4, 5 and
  // 6 are red, blue and green.
  const auto xyz = [&](int tag, int i) { return static_cast<std::int32_t>(U32(p, tags[tag].offset + 8 + 4 * i)); };
  EXPECT_EQ(xyz(2, 0), 0xF6D6);
  EXPECT_EQ(xyz(2, 2), 0xD32D);
  // The columns add up to the white in X and Y, one step below it in Z.
  EXPECT_EQ(xyz(4, 0) + xyz(5, 0) + xyz(6, 0), 0xF6D6);
  EXPECT_EQ(xyz(4, 1) + xyz(5, 1) + xyz(6, 1), 0x10000);
  EXPECT_EQ(xyz(4, 2) + xyz(5, 2) + xyz(6, 2), 0xD32C);
  EXPECT_EQ(xyz(5, 2), 0xB6C3);  // blue stands before green
  const std::uint32_t chad[9] = {0x00010C42, 0x000005DE, 0xFFFFF325, 0x00000793, 0x0000FD90,
                                 0xFFFFFBA1, 0xFFFFFDA2, 0x000003DC, 0x0000C06E};
  for (int i = 0; i < 9; ++i)
    EXPECT_EQ(U32(p, tags[3].offset + 8 + 4 * i), chad[i]);
  // The x and y of red, green and blue in 16.16: 0.64, 0.33, 0.30, 0.60, 0.15, 0.06. Here green
  // comes before blue, unlike in the tag table.
  const std::uint32_t chrm[6] = {0x0000A3D7, 0x0000547B, 0x00004CCD, 0x0000999A, 0x00002666, 0x00000F5C};
  EXPECT_EQ(U16(p, tags[10].offset + 8), 3);
  EXPECT_EQ(U16(p, tags[10].offset + 10), 0);
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(U32(p, tags[10].offset + 12 + 4 * i), chrm[i]);
}

TEST(GammaProfiles, OneAndEighteenDifferOnlyInTimeTextCurvesAndId)
{
  const std::vector<std::uint8_t> a = BytesOf("GAMMA_1_0");
  const std::vector<std::uint8_t> b = BytesOf("GAMMA_1_8");
  // The loop below indexes both vectors up to the size of the first.
  ASSERT_EQ(a.size(), b.size());
  // One tag table serves both profiles because TagTableAndLayout holds them to the same offsets
  // and sizes.
  const std::vector<Tag> tags = TagTable(a);
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] == b[i])
      continue;
    // Minutes and seconds are the last two of the six 16-bit date numbers that start at 24.
    const bool time = i >= 32 && i < 36;
    const bool id = i >= 84 && i < 100;
    // The text starts 28 bytes into the tag, and "sRGB / g=" takes nine characters of two bytes.
    const bool text = i >= tags[0].offset + 28 + 2 * 9 && i < tags[0].offset + tags[0].size;  // after "g="
    bool curve = false;
    for (int c = 7; c <= 9; ++c)
      curve = curve || (i >= tags[c].offset + 12 && i < tags[c].offset + 16);
    // This works one way only: a difference must lie in one of the four places, but equal bytes
    // there are accepted too.
    EXPECT_TRUE(time || id || text || curve) << "byte " << i;
  }
}
