// Writes the C++ source that holds the library's eight built-in ICC profiles
// (three gamma profiles, five factory profiles of which two share their
// bytes) as constant byte arrays. Run by the build; the output depends on
// nothing but this program.
//
//   qix_make_profiles <output.cpp>
//
// Every factory member is checked against the properties its data must have
// before anything is written; a failed check ends the program with status 1
// and the reason on stderr.
#include "Profiles.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

namespace {

using namespace profilegen;

// The exponents are 2.2 divided by the gamma in the entry's name in WriteSource: 2.2 / 1.0 = 2.2,
// 2.2 / 1.8 = 1.2222 and 2.2 / 2.2 = 1.0. As 16.16 patterns, 0x000138E3 is 80099 / 65536 =
// 1.22221. WriteSource names the arrays by position, so reordering these rows would put a profile
// under the wrong name.
const GammaSpec kGammaSpecs[3] = {
    {{2021, 4, 7, 14, 6, 7}, 0x00023333, "sRGB / g=2.200000 s=0.00000"},
    {{2021, 4, 7, 14, 2, 50}, 0x000138E3, "sRGB / g=1.222220 s=0.00000"},
    {{2021, 4, 7, 14, 5, 43}, 0x00010000, "sRGBLinear_g=1.0 / g=1.000000 s=0.00000"},
};

// The members in the order of the table; the last one serves two entries.
const FactorySpec kFactorySpecs[4] = {
    {{2020, 8, 24, 1, 35, 4},
     "MR21",
     "Device: K22317 (serial 000051) Slide: ec63 Date: 2020-08-24",
     {1.066767, 1.069733, 1.041215},
     {{{13994, 15926, 12600}, {29884, 31784, 26831}, {45539, 47751, 39587}, {19040, 3423, 0},
       {19528, 52709, 0}, {0, 1125, 50506}}},
     0, 0, 1, 226, 60480,
     {0, 0, -3000}, {0, 0, -3000}, {-2000, 0, 0}},
    {{2020, 8, 24, 2, 12, 19},
     "TQ32",
     "Device: K22418-01 (serial 000159) Slide: ec63 Date: 2020-08-24",
     {1.031961, 1.053951, 1.073019},
     {{{13645, 15834, 13780}, {29723, 31516, 26634}, {45498, 47447, 39414}, {0, 0, 0}, {20400, 65535, 14049},
       {4600, 0, 58482}}},
     57, 7, 351, 852, 65535,
     {-6000, -6000, -16000}, {0, 8000, 0}, {0, -3000, 0}},
    {{2020, 8, 24, 2, 15, 31},
     "SW43",
     "Device: K22216 (serial 000206) Slide: ec63 Date: 2020-08-24",
     {1.032505, 1.053594, 1.069311},
     {{{13684, 15921, 13848}, {29800, 31615, 26825}, {45632, 47630, 39555}, {0, 0, 0}, {23417, 65535, 14096},
       {2889, 0, 58207}}},
     62, 7, 357, 838, 65535,
     {-6500, -6500, -17000}, {0, 8000, 0}, {0, -3000, 0}},
    {{2021, 2, 5, 8, 2, 18},
     "VZ54",
     "Device: K22115 (serial 000003) Slide: ec63 Date: 2021-02-05",
     {1.083294, 1.093890, 1.100834},
     {{{14443, 16418, 14820}, {30062, 31611, 27369}, {45354, 47379, 39975}, {0, 0, 0}, {22842, 65535, 31037},
       {0, 0, 51382}}},
     62, 6, 356, 769, 65535,
     {-7000, -6500, -17000}, {0, 8000, 0}, {-3000, -3000, 0}},
};

// Callers build the message before the call, whether or not the condition holds. The exception
// ends all checking at the first failure and reaches the handler in main.
void Require(bool condition, const std::string& what)
{
  if (!condition)
    throw std::runtime_error(what);
}

// Needs exactly kCurveEntries entries: front and back are read unconditionally and the loop
// indexes up to 1023.
void CheckCurve(const std::vector<std::uint16_t>& curve)
{
  Require(curve.front() == 0 && curve.back() == 65535, "A curve must run from 0 to 65535");
  for (int i = 1; i < kCurveEntries; ++i) {
    // The subtraction is done in int, so a falling curve gives a negative step and fails the
    // range. A straight line would average 65535 / 1023 = 64.06 per step.
    const int step = curve[i] - curve[i - 1];
    Require(step >= 38 && step <= 71, "A curve step outside 38..71");
    // This is curve[i] / 65535 > i / 1023 multiplied out. Entry 1 must be at least 65 and entry
    // 512 at least 32800. The last entry lies exactly on the line, so the strict comparison has to
    // leave it out.
    if (i < kCurveEntries - 1)
      Require(curve[i] * 1023.0 > 65535.0 * i, "A curve entry on or below the straight line");
  }
}

// One pass over the grid tests each node and gathers counts and extremes; the totals are compared
// with the spec only after the pass. The others are the CLUTs of the members accepted earlier, so
// each pair of members is compared once.
void CheckClut(const FactorySpec& spec, const std::vector<Node>& clut,
               const std::vector<const std::vector<Node>*>& others)
{
  int zeros = 0, full = 0, outside = 0;
  // The extremes start at the opposite ends of the range, so the first node replaces them.
  std::array<int, 3> low{65535, 65535, 65535}, high{0, 0, 0};
  for (int r = 0; r < kGrid; ++r)
    for (int g = 0; g < kGrid; ++g)
      for (int b = 0; b < kGrid; ++b) {
        const Node& n = clut[NodeIndex(r, g, b)];
        for (int c = 0; c < 3; ++c) {
          low[c] = std::min<int>(low[c], n[c]);
          high[c] = std::max<int>(high[c], n[c]);
        }
        if (n == Node{0, 0, 0}) {
          ++zeros;
          // These bounds leave 11 x 2 x 5 = 110 places where a black node may lie.
          Require(r >= 6 && g <= 1 && b <= 4, "a black node outside the red corner");
        }
        // A node counts once even when several of its outputs are 65535.
        full += (n[0] == 65535 || n[1] == 65535 || n[2] == 65535) ? 1 : 0;
        const std::array<double, 3> lab = NodeToLab(n);
        outside += (lab[1] < -128 || lab[1] > 127 || lab[2] < -128 || lab[2] > 127) ? 1 : 0;
        Require(lab[0] >= 0.0 && lab[0] <= 100.0, "L* outside 0..100");
        // Together with the check of high[0] below, this makes (16, 16, 16) the one node that
        // holds the top X.
        Require(n[0] < 63189 || (r == 16 && g == 16 && b == 16), "X reaches its top away from white");
        // The black and white corners may agree between members, and so may any black node; every
        // other node must differ from the node at the same index in each earlier member.
        const bool shared = (r == 0 && g == 0 && b == 0) || (r == 16 && g == 16 && b == 16);
        for (const std::vector<Node>* other : others)
          Require(shared || n == Node{0, 0, 0} || (*other)[NodeIndex(r, g, b)] != n,
                  "a node equals another member's");
      }
  Require(zeros == spec.zeroNodes, "count of black nodes: " + std::to_string(zeros));
  Require(full == spec.fullNodes, "count of nodes with 65535: " + std::to_string(full));
  Require(outside == spec.outOfRangeNodes, "count of nodes out of the Lab range: " + std::to_string(outside));
  // Different nodes may supply the three zeros, so a member without black nodes can pass too.
  Require(low == std::array<int, 3>{0, 0, 0}, "a channel does not reach 0");
  Require(high[0] == 63189 && high[1] == 65535 && high[2] == spec.maxZ, "channel tops");
  // Members without black nodes skip this loop, because their start value of 0 would demand black
  // at every r. With a start of 7, nodes 1 to 6 must not be black and 7 to 16 must be.
  for (int r = 1; r < kGrid && spec.zeroNodes > 0; ++r)
    Require((clut[NodeIndex(r, 0, 0)] == Node{0, 0, 0}) == (r >= spec.zeroRedEdgeStart), "red edge");
  // X, Y and Z must each rise strictly at every step from (0, 0, 0) to (16, 16, 16).
  for (int k = 1; k < kGrid; ++k)
    for (int c = 0; c < 3; ++c)
      Require(clut[NodeIndex(k, k, k)][c] > clut[NodeIndex(k - 1, k - 1, k - 1)][c], "grey axis not rising");
}

void WriteArray(std::ostream& out, const std::string& name, const std::vector<std::uint8_t>& bytes)
{
  out << "const std::uint8_t " << name << "[" << bytes.size() << "] = {";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i % 24 == 0)
      out << "\n ";
    // Without the cast the stream would write the byte as a character instead of a number.
    out << ' ' << static_cast<int>(bytes[i]) << ',';
  }
  out << "\n};\n\n";
}

// Expects three gamma and four factory profiles. The arrays come before the table that refers to
// them, and they are arrays rather than pointers, so sizeof yields the byte count. Naming
// kFactory3 twice lets two entries share one copy.
void WriteSource(std::ostream& out, const std::vector<std::vector<std::uint8_t>>& gamma,
                 const std::vector<std::vector<std::uint8_t>>& factory)
{
  out << "// Generated by tools/profilegen: the bytes of the built-in ICC profiles.\n"
         "#include \"colourprofiles/qixBuiltInProfileData.h\"\n\n"
         "namespace {\n\n";
  for (int i = 0; i < 3; ++i)
    WriteArray(out, "kGamma" + std::to_string(i), gamma[i]);
  for (int i = 0; i < 4; ++i)
    WriteArray(out, "kFactory" + std::to_string(i), factory[i]);
  out << "}  // namespace\n\n"
         "const qixBuiltInProfileData kBuiltInProfileData[kBuiltInProfileCount] = {\n"
         "    {\"GAMMA_1_0\", \"Gamma 1.0\", kGamma0, sizeof kGamma0},\n"
         "    {\"GAMMA_1_8\", \"Gamma 1.8\", kGamma1, sizeof kGamma1},\n"
         "    {\"GAMMA_2_2\", \"Gamma 2.2\", kGamma2, sizeof kGamma2},\n"
         "    {\"K22317_MI_00\", \"K22317_MI_00\", kFactory0, sizeof kFactory0},\n"
         "    {\"K22418_MI_00\", \"K22418_MI_00\", kFactory1, sizeof kFactory1},\n"
         "    {\"K22216_MI_00\", \"K22216_MI_00\", kFactory2, sizeof kFactory2},\n"
         "    {\"K21714_MI_00\", \"K21714_MI_00\", kFactory3, sizeof kFactory3},\n"
         "    {\"K22115_MI_00\", \"K22115_MI_00\", kFactory3, sizeof kFactory3},\n"
         "};\n";
}

}  // namespace

int main(int argc, char** argv)
{
  if (argc != 2) {
    std::cerr << "usage: qix_make_profiles <output.cpp>\n";
    return 2;
  }
  try {
    std::vector<std::vector<std::uint8_t>> gamma;
    for (const GammaSpec& spec : kGammaSpecs)
      gamma.push_back(MakeGammaProfile(spec));
    std::vector<std::vector<std::uint8_t>> factory;
    std::vector<std::vector<Node>> cluts;
    cluts.reserve(4);
    for (const FactorySpec& spec : kFactorySpecs) {
      // The pointers are collected afresh for each member and last used before the push_back
      // below, which adds this member for the next round.
      std::vector<const std::vector<Node>*> others;
      for (const std::vector<Node>& clut : cluts)
        others.push_back(&clut);
      const FactoryData data = MakeFactoryData(spec, others);
      for (const std::vector<std::uint16_t>& curve : data.curves)
        CheckCurve(curve);
      CheckClut(spec, data.clut, others);
      cluts.push_back(data.clut);
      factory.push_back(MakeFactoryProfile(spec, data));
    }
    // The whole text is built in memory first, so a failed check leaves an existing output file
    // untouched.
    std::ostringstream text;
    WriteSource(text, gamma, factory);
    // Leave an unchanged file alone so that nothing recompiles needlessly.
    std::ifstream existing(argv[1], std::ios::binary);
    std::ostringstream old;
    // A file that cannot be opened leaves old empty, which differs from the text and so leads to a
    // write. Both streams are binary, so line ends compare byte for byte.
    old << existing.rdbuf();
    if (old.str() != text.str()) {
      std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
      out << text.str();
      if (!out)
        throw std::runtime_error(std::string("cannot write ") + argv[1]);
    }
  } catch (const std::exception& e) {
    std::cerr << "qix_make_profiles: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
