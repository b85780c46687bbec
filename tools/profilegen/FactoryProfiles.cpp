// The layout of the factory profiles: version 4.3 input profiles from RGB to
// Lab with one lutAToBType tag (A curves, a 17-point CLUT of CIE XYZ, M
// curves that turn XYZ into L*, a*, b* terms, a matrix and identity B
// curves). The fixed words are the stored patterns; the member's data comes
// from FactoryData.cpp.
#include "Profiles.h"

#include <cmath>
#include <stdexcept>

namespace profilegen {

namespace {

// A neutral notice of 27 characters, the same in every member.
const std::string kNotice = "Factory calibration profile";

struct MCurve {
  std::uint32_t a, c, d;
};

// X, Y and Z curves: y = (a x)^g + e from d on, c x below it.
constexpr MCurve kMCurves[3] = {{0x00019E6D, 0x00095E4C, 0x00000230},
                                {0x00018F97, 0x00090870, 0x00000244},
                                {0x0001E469, 0x000AF34C, 0x000001DF}};
constexpr std::uint32_t kMGamma = 0x00005555;
constexpr std::uint32_t kMOffset = 0xFFFFD70A;

// The matrix row by row, then its three offsets.
constexpr std::uint32_t kMatrix[12] = {0x00000000, 0x00010000, 0x00000000, 0x0001B0BA,
                                       0xFFFE4F46, 0x00000000, 0x00000000, 0x0000AD17,
                                       0xFFFF52E9, 0x00000000, 0x00008081, 0x00008081};

double Fixed(std::uint32_t word)
{
  return static_cast<std::int32_t>(word) / 65536.0;
}

void WriteMluc(IccWriter& w, const std::string& text)
{
  w.Sig("mluc");
  w.U32(0);
  w.U32(1);
  w.U32(12);
  w.Sig("enGB");
  w.U32(static_cast<std::uint32_t>(2 * text.size()));
  w.U32(28);
  w.Utf16(text);
}

void WriteLutAToB(IccWriter& w, const FactoryData& data)
{
  const std::size_t start = w.Size();
  w.Sig("mAB ");
  w.U32(0);
  w.U8(3);
  w.U8(3);
  w.U16(0);
  for (std::uint32_t offset : {32u, 80u, 128u, 248u, 29748u})
    w.U32(offset);
  for (int i = 0; i < 3; ++i) {  // B curves: two-point identity
    w.Sig("curv");
    w.U32(0);
    w.U32(2);
    w.U16(0x0000);
    w.U16(0xFFFF);
  }
  for (std::uint32_t v : kMatrix)
    w.U32(v);
  for (const MCurve& m : kMCurves) {
    w.Sig("para");
    w.U32(0);
    w.U16(4);
    w.U16(0);
    for (std::uint32_t v : {kMGamma, m.a, 0u, m.c, m.d, kMOffset, 0u})
      w.U32(v);
  }
  for (int i = 0; i < 3; ++i)
    w.U8(kGrid);
  w.Zeros(13);
  w.U8(2);  // 16-bit entries
  w.Zeros(3);
  for (const Node& node : data.clut)
    for (std::uint16_t v : node)
      w.U16(v);
  w.Zeros(2);
  for (const std::vector<std::uint16_t>& curve : data.curves) {
    w.Sig("curv");
    w.U32(0);
    w.U32(kCurveEntries);
    for (std::uint16_t v : curve)
      w.U16(v);
  }
  if (w.Size() - start != 35928)
    throw std::logic_error("A2B0 tag is not 35928 bytes");
}

}  // namespace

std::array<double, 3> NodeToLab(const Node& node)
{
  double l[3];
  for (int c = 0; c < 3; ++c) {
    const double x = node[c] / 65535.0;
    const MCurve& m = kMCurves[c];
    l[c] = x >= Fixed(m.d) ? std::pow(Fixed(m.a) * x, Fixed(kMGamma)) + Fixed(kMOffset) : Fixed(m.c) * x;
  }
  double out[3];
  for (int row = 0; row < 3; ++row)
    out[row] = Fixed(kMatrix[3 * row]) * l[0] + Fixed(kMatrix[3 * row + 1]) * l[1] +
               Fixed(kMatrix[3 * row + 2]) * l[2] + Fixed(kMatrix[9 + row]);
  return {100.0 * out[0], 255.0 * out[1] - 128.0, 255.0 * out[2] - 128.0};
}

std::vector<std::uint8_t> MakeFactoryProfile(const FactorySpec& spec, const FactoryData& data)
{
  if (kNotice.size() != 27)
    throw std::logic_error("factory notice must be 27 characters");
  IccWriter w;
  w.U32(0);
  w.Sig("ADBE");
  w.U32(0x04300000);
  w.Sig("scnr");
  w.Sig("RGB ");
  w.Sig("Lab ");
  for (int v : spec.created)
    w.U16(static_cast<std::uint32_t>(v));
  w.Sig("acsp");
  w.Sig("MSFT");
  w.U32(0);
  w.Sig("VLT ");
  w.Sig(spec.deviceModel);
  w.U32(0);
  w.U32(1);  // transparency
  w.U32(1);  // media-relative colorimetric
  w.U32(0x0000F6D6);
  w.U32(0x00010000);
  w.U32(0x0000D32C);
  w.Sig("VLT ");
  w.Zeros(16);
  w.Zeros(28);

  IccTagTable tags(w, {"desc", "cprt", "wtpt", "chad", "A2B0"});
  tags.Add([&] { WriteMluc(w, spec.description); });
  tags.Add([&] { WriteMluc(w, kNotice); });
  tags.Add([&] {
    w.Sig("XYZ ");
    w.U32(0);
    w.U32(0x0000F6D6);
    w.U32(0x00010000);
    w.U32(0x0000D32C);
  });
  tags.Add([&] {
    w.Sig("sf32");
    w.U32(0);
    for (int i = 0; i < 9; ++i)
      w.U32(i % 4 == 0 ? 0x00010000 : 0);
  });
  tags.Add([&] { WriteLutAToB(w, data); });
  w.PatchU32(0, static_cast<std::uint32_t>(w.Size()));
  std::vector<std::uint8_t> bytes = w.Bytes();
  StoreProfileId(bytes);
  return bytes;
}

}  // namespace profilegen
