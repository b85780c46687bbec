// The factory profiles: their common layout and fixed stages, and the
// calibration data of each member with the properties it must have.
#include "ProfileBytes.h"

#include <array>
#include <cmath>

using namespace colourtest;

namespace {

using Node = std::array<int, 3>;

// The expected values are literals, so a test compares the profile's bytes with numbers it did not
// compute from them. created runs year, month, day, hour, minute, second as the header stores
// them. nodes and lab are matched by index with kPlaces, so all three must keep the same order.
struct Member {
  const char* key;
  std::uint32_t size;
  int created[6];
  const char* model;
  const char* description;
  double slopes[3];
  int entries[3][4];  // entries 1, 256, 512, 768 of R, G, B
  Node nodes[6];      // (4,4,4), (8,8,8), (12,12,12), (16,0,0), (0,16,0), (0,0,16)
  double lab[6][3];
  // maxZ is the largest third output in the CLUT. zeros counts nodes whose three outputs are all
  // 0, and zeroEdge is the lowest r from which (r,0,0) is such a node; it is not used when zeros
  // is 0. full counts nodes with at least one output of 65535, outside those whose a* or b* leaves
  // -128..127.
  int maxZ, zeros, zeroEdge, full, outside;
};

const Member kMembers[] = {
    {"K22317_MI_00", 36416, {2020, 8, 24, 1, 35, 4}, "MR21",
     "Device: K22317 (serial 000051) Slide: ec63 Date: 2020-08-24", {1.066767, 1.069733, 1.041215},
     {{68, 17495, 34989, 52484}, {69, 17543, 35087, 52630}, {67, 17076, 34151, 51227}},
     {{{13994, 15926, 12600}}, {{29884, 31784, 26831}}, {{45539, 47751, 39587}}, {{19040, 3423, 0}},
      {{19528, 52709, 0}}, {{0, 1125, 50506}}},
     {{56.39, -9.51, 1.73}, {75.14, -3.28, -1.21}, {88.38, -1.64, -0.30}, {27.36, 148.31, 47.18},
      {91.88, -126.94, 158.41}, {13.92, -60.02, -143.92}},
     60480, 0, 0, 1, 226},
    {"K22418_MI_00", 36420, {2020, 8, 24, 2, 12, 19}, "TQ32",
     "Device: K22418-01 (serial 000159) Slide: ec63 Date: 2020-08-24", {1.031961, 1.053951, 1.073019},
     {{66, 16924, 33848, 50772}, {68, 17285, 34569, 51854}, {69, 17597, 35195, 52792}},
     {{{13645, 15834, 13780}}, {{29723, 31516, 26634}}, {{45498, 47447, 39414}}, {{0, 0, 0}},
      {{20400, 65535, 14049}}, {{4600, 0, 58482}}},
     {{56.25, -11.44, -2.24}, {74.88, -2.88, -1.27}, {88.16, -0.82, -0.42}, {0, 0, 0}, {100.00, -156.99, 72.37},
      {0.00, 139.81, -177.72}},
     65535, 57, 7, 351, 852},
    {"K22216_MI_00", 36416, {2020, 8, 24, 2, 15, 31}, "SW43",
     "Device: K22216 (serial 000206) Slide: ec63 Date: 2020-08-24", {1.032505, 1.053594, 1.069311},
     {{66, 16933, 33866, 50799}, {67, 17279, 34557, 51836}, {69, 17536, 35073, 52609}},
     {{{13684, 15921, 13848}}, {{29800, 31615, 26825}}, {{45632, 47630, 39555}}, {{0, 0, 0}},
      {{23417, 65535, 14096}}, {{2889, 0, 58207}}},
     {{56.38, -11.73, -2.22}, {74.98, -2.95, -1.48}, {88.29, -0.96, -0.40}, {0, 0, 0}, {100.00, -140.85, 72.23},
      {0.00, 109.83, -177.40}},
     65535, 62, 7, 357, 838},
    {"K22115_MI_00", 36416, {2021, 2, 5, 8, 2, 18}, "VZ54",
     "Device: K22115 (serial 000003) Slide: ec63 Date: 2021-02-05", {1.083294, 1.093890, 1.100834},
     {{69, 17766, 35532, 53297}, {70, 17940, 35879, 53819}, {71, 18053, 36107, 54160}},
     {{{14443, 16418, 14820}}, {{30062, 31611, 27369}}, {{45354, 47379, 39975}}, {{0, 0, 0}},
      {{22842, 65535, 31037}}, {{0, 0, 51382}}},
     {{57.13, -9.49, -3.84}, {74.97, -1.80, -2.55}, {88.11, -1.08, -1.35}, {0, 0, 0}, {100.00, -143.82, 33.78},
      {0.00, 0.00, -169.05}},
     65535, 62, 6, 356, 769},
};

// Grid indices of Member::nodes and Member::lab, from 0 to 16 per channel.
const std::array<std::array<int, 3>, 6> kPlaces{
    {{4, 4, 4}, {8, 8, 8}, {12, 12, 12}, {16, 0, 0}, {0, 16, 0}, {0, 0, 16}}};

// A signed 16.16 number. The cast to a signed type has to come before the division: 0xFFFE4F46 is
// then -110778 / 65536 = -1.69034 and not a large positive value.
double Fixed(std::uint32_t word)
{
  return static_cast<std::int32_t>(word) / 65536.0;
}

// Where the data of a member lies; K22418_MI_00 has everything from "cprt"
// on four bytes later.
struct Layout {
  explicit Layout(const std::vector<std::uint8_t>& p) : bytes(p), shift(p.size() == 36420 ? 4 : 0) {}
  // 488 is where the tag starts after a 59-character description: cprt at 340 plus 148.
  std::size_t A2B0() const { return 488 + shift; }
  // The CLUT element starts 248 bytes into the tag and has a 20-byte header before its first
  // entry: 488 + 248 + 20 = 756.
  std::size_t Clut() const { return 756 + shift; }
  // Each input curve takes 2060 bytes, a 12-byte header and 1024 entries of two bytes; the result
  // points at entry 0.
  std::size_t Curve(int c) const { return A2B0() + 29748 + 2060 * c + 12; }
  // Blue runs fastest, and a node is three 16-bit outputs, 6 bytes. Node (0,16,0) has index (0 *
  // 17 + 16) * 17 + 0 = 272, so it lies 1632 bytes into the table.
  Node At(int r, int g, int b) const
  {
    const std::size_t at = Clut() + 6 * ((r * 17 + g) * 17 + b);
    return {U16(bytes, at), U16(bytes, at + 2), U16(bytes, at + 4)};
  }
  int Entry(int c, int i) const { return U16(bytes, Curve(c) + 2 * i); }

  // Only a reference is kept, so the vector must outlive the Layout; a temporary must not be
  // passed to the constructor.
  const std::vector<std::uint8_t>& bytes;
  std::size_t shift;
};

// L*, a*, b* of a CLUT output through the stored M curves and matrix.
std::array<double, 3> Lab(const std::vector<std::uint8_t>& p, std::size_t a2b0, const Node& n)
{
  double l[3];
  for (int c = 0; c < 3; ++c) {
    // A curve is 40 bytes, a 12-byte header and seven parameters. The third and seventh are not
    // read here because both are 0, which PipelineStagesAreFixed checks.
    const std::size_t curve = a2b0 + 128 + 40 * c + 12;
    const double g = Fixed(U32(p, curve)), a = Fixed(U32(p, curve + 4)), cc = Fixed(U32(p, curve + 12));
    const double d = Fixed(U32(p, curve + 16)), e = Fixed(U32(p, curve + 20));
    const double x = n[c] / 65535.0;
    // At d and above the power part applies, below it the straight line through 0; without the
    // split, dark nodes would get wrong values.
    l[c] = x >= d ? std::pow(a * x, g) + e : cc * x;
  }
  double out[3];
  for (int row = 0; row < 3; ++row) {
    // The three offsets stand behind the nine matrix factors, hence 36 bytes further on.
    out[row] = Fixed(U32(p, a2b0 + 80 + 36 + 4 * row));
    for (int col = 0; col < 3; ++col)
      out[row] += Fixed(U32(p, a2b0 + 80 + 12 * row + 4 * col)) * l[col];
  }
  // From the 0..1 encoding to L* 0..100 and a*, b* -128..127. The matrix offset 0x8081 / 65536 =
  // 0.50197 alone gives 255 * 0.50197 - 128, about 0.002, which is why neutral colours come out
  // close to 0 but not exactly there. Nothing is clamped, so ClutBoundsAndCounts can count values
  // beyond the range.
  return {100 * out[0], 255 * out[1] - 128, 255 * out[2] - 128};
}

}  // namespace

TEST(FactoryProfiles, HeaderAndTagTable)
{
  for (const Member& m : kMembers) {
    SCOPED_TRACE(m.key);
    const std::vector<std::uint8_t> p = BytesOf(m.key);
    // BytesOf gives an empty vector for an unknown key, so the test stops here before reading by
    // offset.
    ASSERT_EQ(p.size(), m.size);
    EXPECT_EQ(U32(p, 0), m.size);
    EXPECT_EQ(Sig(p, 4), "ADBE");
    EXPECT_EQ(Sig(p, 12) + Sig(p, 16) + Sig(p, 20), "scnrRGB Lab ");
    for (int i = 0; i < 6; ++i)
      EXPECT_EQ(U16(p, 24 + 2 * i), m.created[i]);
    EXPECT_EQ(Sig(p, 48), "VLT ");
    EXPECT_EQ(Sig(p, 52), m.model);
    EXPECT_EQ(U32(p, 56), 0u);
    EXPECT_EQ(U32(p, 60), 1u);  // transparency
    EXPECT_EQ(U32(p, 64), 1u);  // media-relative colorimetric
    EXPECT_EQ(U32(p, 76), 0x0000D32Cu);
    EXPECT_EQ(Sig(p, 80), "VLT ");

    const std::vector<Tag> tags = TagTable(p);
    ASSERT_EQ(tags.size(), 5u);
    const std::size_t n = std::strlen(m.description);
    // The description starts at 192 and takes 28 bytes plus two per character; the next tag starts
    // at the following multiple of 4. For 59 characters, 220 + 118 = 338 becomes 340.
    const std::uint32_t cprt = (220 + 2 * n + 3) / 4 * 4;
    EXPECT_EQ(tags[0].offset, 192u);
    EXPECT_EQ(tags[0].size, 28 + 2 * n);
    EXPECT_EQ(tags[1].offset, cprt);
    EXPECT_EQ(tags[1].size, 82u);
    EXPECT_EQ(tags[2].offset, cprt + 84);
    EXPECT_EQ(tags[3].offset, cprt + 104);
    EXPECT_EQ(tags[4].offset, cprt + 148);
    EXPECT_EQ(tags[4].size, 35928u);
    EXPECT_EQ(tags[4].offset + tags[4].size, m.size);
    std::string locale;
    EXPECT_EQ(MlucText(p, tags[0], &locale), m.description);
    EXPECT_EQ(locale, "enGB");
    EXPECT_EQ(MlucText(p, tags[1], &locale).size(), 27u);
    EXPECT_EQ(locale, "enGB");
    EXPECT_EQ(U32(p, tags[2].offset + 16), 0x0000D32Cu);
    // Indices 0, 4 and 8 are the diagonal, so the matrix must be the identity.
    for (int i = 0; i < 9; ++i)
      EXPECT_EQ(U32(p, tags[3].offset + 8 + 4 * i), i % 4 == 0 ? 0x10000u : 0u);
  }
  // The 62-character description leaves no fill; the 59-character one two.
  EXPECT_EQ(TagTable(BytesOf("K22418_MI_00"))[1].offset, 344u);
  EXPECT_EQ(TagTable(BytesOf("K22317_MI_00"))[1].offset, 340u);
}

TEST(FactoryProfiles, PipelineStagesAreFixed)
{
  for (const Member& m : kMembers) {
    SCOPED_TRACE(m.key);
    const std::vector<std::uint8_t> p = BytesOf(m.key);
    const Layout at(p);
    const std::size_t t = at.A2B0();
    EXPECT_EQ(Sig(p, t), "mAB ");
    EXPECT_EQ(U16(p, t + 8), 0x0303);
    // The elements follow each other without gaps: three 16-byte curves from 32, twelve matrix
    // words from 80, three 40-byte curves from 128, then the CLUT and the input curves.
    const std::uint32_t offsets[5] = {32, 80, 128, 248, 29748};
    for (int i = 0; i < 5; ++i)
      EXPECT_EQ(U32(p, t + 12 + 4 * i), offsets[i]);
    for (int c = 0; c < 3; ++c) {
      // A two-entry table from 0 to 65535 is a straight line, so these curves change nothing and
      // Lab can leave them out.
      EXPECT_EQ(U32(p, t + 32 + 16 * c + 8), 2u);
      EXPECT_EQ(U32(p, t + 32 + 16 * c + 12), 0x0000FFFFu);
    }
    // Row by row, then the offsets. L* takes the second curve alone, a* is 1.69034 times first
    // minus second, b* 0.67613 times second minus third; equal curve results therefore give a
    // neutral colour.
    const std::uint32_t matrix[12] = {0, 0x10000, 0, 0x1B0BA, 0xFFFE4F46, 0, 0, 0xAD17, 0xFFFF52E9, 0, 0x8081, 0x8081};
    for (int i = 0; i < 12; ++i)
      EXPECT_EQ(U32(p, t + 80 + 4 * i), matrix[i]) << i;
    const std::uint32_t curves[3][7] = {{0x5555, 0x19E6D, 0, 0x95E4C, 0x230, 0xFFFFD70A, 0},
                                        {0x5555, 0x18F97, 0, 0x90870, 0x244, 0xFFFFD70A, 0},
                                        {0x5555, 0x1E469, 0, 0xAF34C, 0x1DF, 0xFFFFD70A, 0}};
    for (int c = 0; c < 3; ++c) {
      EXPECT_EQ(U16(p, t + 128 + 40 * c + 8), 4);
      for (int i = 0; i < 7; ++i)
        EXPECT_EQ(U32(p, t + 128 + 40 * c + 12 + 4 * i), curves[c][i]);
    }
    EXPECT_EQ(p[t + 248], 17);
    EXPECT_EQ(p[t + 250], 17);
    EXPECT_EQ(p[t + 264], 2);  // 16-bit entries
    // The table ends at 268 + 4913 * 6 = 29746, and two zero bytes fill it up to the curves at
    // 29748.
    EXPECT_EQ(U16(p, t + 29746), 0);
    for (int c = 0; c < 3; ++c)
      EXPECT_EQ(U32(p, t + 29748 + 2060 * c + 8), 1024u);
  }
}

TEST(FactoryProfiles, InputCurvesFollowTheirSlopes)
{
  for (const Member& m : kMembers) {
    const std::vector<std::uint8_t> p = BytesOf(m.key);
    const Layout at(p);
    for (int c = 0; c < 3; ++c) {
      SCOPED_TRACE(std::string(m.key) + " channel " + std::to_string(c));
      EXPECT_EQ(at.Entry(c, 0), 0);
      EXPECT_EQ(at.Entry(c, 1023), 65535);
      const int reference[4] = {1, 256, 512, 768};
      for (int k = 0; k < 4; ++k)
        EXPECT_EQ(at.Entry(c, reference[k]), m.entries[c][k]);
      const double g = m.slopes[c];
      for (int i = 1; i < 1024; ++i) {
        const int step = at.Entry(c, i) - at.Entry(c, i - 1);
        // One index is worth 65535 / 1023 = 64.06. The steepest slope, 1.100834, gives steps of
        // about 70.5, and its flatter upper part, with slope 0.607, about 38.9.
        ASSERT_TRUE(step >= 38 && step <= 71) << i;
        const double x = i / 1023.0;
        // The curve rises with slope g until it reaches 0.87618, then runs straight to (1, 1). For
        // g = 1.066767 the bend is at x = 0.82134; entry 768 lies below it and is 65535 * 1.066767
        // * 768 / 1023 = 52484.
        const double y = g * x <= 0.87618 ? g * x : 0.87618 + (x - 0.87618 / g) * (1 - 0.87618) / (1 - 0.87618 / g);
        ASSERT_LE(std::abs(at.Entry(c, i) - 65535 * y), 1.0) << i;
        // Inside the range the curve stays above the identity line; the last entry meets it at
        // 65535 and is left out.
        if (i < 1023) {
          ASSERT_GT(at.Entry(c, i) * 1023.0, 65535.0 * i) << i;
        }
      }
    }
  }
}

TEST(FactoryProfiles, ReferenceNodesAndTheirLab)
{
  for (const Member& m : kMembers) {
    SCOPED_TRACE(m.key);
    const std::vector<std::uint8_t> p = BytesOf(m.key);
    const Layout at(p);
    EXPECT_EQ(at.At(0, 0, 0), (Node{26, 16, 70}));
    EXPECT_EQ(at.At(16, 16, 16), (Node{63189, 65535, 54060}));
    for (int i = 0; i < 6; ++i) {
      const auto& [r, g, b] = kPlaces[i];
      EXPECT_EQ(at.At(r, g, b), m.nodes[i]) << r << "," << g << "," << b;
      const std::array<double, 3> lab = Lab(p, at.A2B0(), at.At(r, g, b));
      // The listed values have two decimals, so rounding alone accounts for up to 0.005.
      for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(lab[c], m.lab[i][c], 0.0051) << r << "," << g << "," << b << " component " << c;
    }
    const std::array<double, 3> white = Lab(p, at.A2B0(), at.At(16, 16, 16));
    EXPECT_NEAR(white[0], 99.9994, 0.0001);
    EXPECT_NEAR(white[1], 0.0021, 0.0001);
    const std::array<double, 3> black = Lab(p, at.A2B0(), at.At(0, 0, 0));
    // The second output, 16, lies in the linear part of its curve: 16 / 65535 * 9.03296 =
    // 0.002205, which is L* 0.2205.
    EXPECT_NEAR(black[0], 0.2205, 0.0001);
    EXPECT_NEAR(black[2], -1.6345, 0.0001);
  }
  // Found where the layout puts it in the longer member.
  const std::vector<std::uint8_t> p = BytesOf("K22418_MI_00");
  // Node (0,16,0) by its plain byte position, 760 + 1632, which checks the shift without using
  // Layout.
  EXPECT_EQ(U16(p, 2392), 20400);
  EXPECT_EQ(U16(p, 2394), 65535);
  EXPECT_EQ(U16(p, 2396), 14049);
}

TEST(FactoryProfiles, ClutBoundsAndCounts)
{
  for (const Member& m : kMembers) {
    SCOPED_TRACE(m.key);
    const std::vector<std::uint8_t> p = BytesOf(m.key);
    const Layout at(p);
    // Each output has its own minimum and maximum. K22317_MI_00 reaches 0 in all three outputs
    // although it has no all-zero node.
    Node low{65535, 65535, 65535}, high{0, 0, 0};
    int zeros = 0, full = 0, outside = 0, xTop = 0;
    for (int r = 0; r < 17; ++r)
      for (int g = 0; g < 17; ++g)
        for (int b = 0; b < 17; ++b) {
          const Node n = at.At(r, g, b);
          for (int c = 0; c < 3; ++c) {
            low[c] = std::min(low[c], n[c]);
            high[c] = std::max(high[c], n[c]);
          }
          xTop += n[0] == 63189 ? 1 : 0;
          if (n == Node{0, 0, 0}) {
            ++zeros;
            EXPECT_TRUE(r >= 6 && g <= 1 && b <= 4) << r << "," << g << "," << b;
          }
          // A node counts once, however many of its outputs are full.
          full += (n[0] == 65535 || n[1] == 65535 || n[2] == 65535) ? 1 : 0;
          const std::array<double, 3> lab = Lab(p, at.A2B0(), n);
          outside += (lab[1] < -128 || lab[1] > 127 || lab[2] < -128 || lab[2] > 127) ? 1 : 0;
          ASSERT_TRUE(lab[0] >= 0 && lab[0] <= 100) << r << "," << g << "," << b;
        }
    EXPECT_EQ(low, (Node{0, 0, 0}));
    EXPECT_EQ(high, (Node{63189, 65535, m.maxZ}));
    EXPECT_EQ(xTop, 1);  // at the white node alone
    EXPECT_EQ(zeros, m.zeros);
    EXPECT_EQ(full, m.full);
    EXPECT_EQ(outside, m.outside);
    // The loop does not run for a member without all-zero nodes. For zeroEdge 7, (6,0,0) must
    // still hold a value and (7,0,0) to (16,0,0) must be zero.
    for (int r = 1; r < 17 && m.zeros > 0; ++r)
      EXPECT_EQ(at.At(r, 0, 0) == (Node{0, 0, 0}), r >= m.zeroEdge) << r;
    // Along the grey diagonal all three outputs must rise strictly, so no two grey steps fall
    // together.
    for (int k = 1; k < 17; ++k)
      for (int c = 0; c < 3; ++c)
        EXPECT_GT(at.At(k, k, k)[c], at.At(k - 1, k - 1, k - 1)[c]) << k;
  }
}

TEST(FactoryProfiles, MembersShareOnlyTheFixedAndTheBlackNodes)
{
  // The vector is filled before any Layout refers to its elements; a later push_back could move
  // them.
  std::vector<std::vector<std::uint8_t>> bytes;
  for (const Member& m : kMembers)
    bytes.push_back(BytesOf(m.key));
  for (std::size_t i = 0; i < bytes.size(); ++i)
    for (std::size_t j = i + 1; j < bytes.size(); ++j) {
      const Layout a(bytes[i]), b(bytes[j]);
      int shared = 0;
      for (int r = 0; r < 17; ++r)
        for (int g = 0; g < 17; ++g)
          for (int bl = 0; bl < 17; ++bl) {
            const Node n = a.At(r, g, bl);
            // All-zero nodes are left out, since several members have them at the same places. The
            // two matches left are the black node (0,0,0) and the white node (16,16,16).
            if (n == b.At(r, g, bl) && n != Node{0, 0, 0})
              ++shared;
          }
      EXPECT_EQ(shared, 2) << kMembers[i].key << " and " << kMembers[j].key;
    }
}
