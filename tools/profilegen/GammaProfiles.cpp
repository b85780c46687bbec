// The three gamma profiles: version 4.3 RGB input profiles with the BT.709
// primaries adapted to D50 and one power-law curve shared by the channels.
// Every number below is the stored 32-bit pattern; nothing is computed but
// the layout and the profile ID.
#include "Profiles.h"

#include <stdexcept>

namespace profilegen {

namespace {

// Neutral texts of fixed lengths: with 40 and 11 characters every tag offset
// and profile size of the layout holds.
const std::string kNotice = "No copyright, free to use and distribute";
const std::string kGenerator = "Built-in v4";

void WriteMluc(IccWriter& w, const std::string& text)
{
  w.Sig("mluc");
  w.U32(0);
  w.U32(1);   // records
  w.U32(12);  // record size
  w.Sig("enUS");
  w.U32(static_cast<std::uint32_t>(2 * text.size()));
  w.U32(28);
  w.Utf16(text);
}

void WriteXyz(IccWriter& w, std::uint32_t x, std::uint32_t y, std::uint32_t z)
{
  w.Sig("XYZ ");
  w.U32(0);
  w.U32(x);
  w.U32(y);
  w.U32(z);
}

}  // namespace

std::vector<std::uint8_t> MakeGammaProfile(const GammaSpec& spec)
{
  if (kNotice.size() != 40 || kGenerator.size() != 11)
    throw std::logic_error("gamma profile texts must be 40 and 11 characters");
  IccWriter w;
  w.U32(0);  // size, patched below
  w.Sig("lcms");
  w.U32(0x04300000);
  w.Sig("scnr");
  w.Sig("RGB ");
  w.Sig("XYZ ");
  for (int v : spec.created)
    w.U16(static_cast<std::uint32_t>(v));
  w.Sig("acsp");
  w.Sig("MSFT");
  w.U32(0);  // flags
  w.U32(0);  // manufacturer
  w.U32(0);  // model
  w.Zeros(8);
  w.U32(0);  // perceptual
  w.U32(0x0000F6D6);
  w.U32(0x00010000);
  w.U32(0x0000D32D);
  w.Sig("lcms");
  w.Zeros(16);  // ID
  w.Zeros(28);

  IccTagTable tags(w, {"desc", "cprt", "wtpt", "chad", "rXYZ", "bXYZ",
                       "gXYZ", "rTRC", "gTRC", "bTRC", "chrm", "dmnd"});
  tags.Add([&] { WriteMluc(w, spec.description); });
  tags.Add([&] { WriteMluc(w, kNotice); });
  tags.Add([&] { WriteXyz(w, 0x0000F6D6, 0x00010000, 0x0000D32D); });
  tags.Add([&] {
    w.Sig("sf32");
    w.U32(0);
    // Bradford adaptation from D65 to D50.
    for (std::uint32_t v : {0x00010C42u, 0x000005DEu, 0xFFFFF325u, 0x00000793u, 0x0000FD90u, 0xFFFFFBA1u,
                            0xFFFFFDA2u, 0x000003DCu, 0x0000C06Eu})
      w.U32(v);
  });
  tags.Add([&] { WriteXyz(w, 0x00006FA0, 0x000038F5, 0x00000390); });  // red
  tags.Add([&] { WriteXyz(w, 0x0000249F, 0x00000F84, 0x0000B6C3); });  // blue
  tags.Add([&] { WriteXyz(w, 0x00006297, 0x0000B787, 0x000018D9); });  // green
  for (int channel = 0; channel < 3; ++channel) {
    tags.Add([&] {
      w.Sig("para");
      w.U32(0);
      w.U16(0);  // Y = X^g
      w.U16(0);
      w.U32(spec.exponent);
    });
  }
  tags.Add([&] {
    w.Sig("chrm");
    w.U32(0);
    w.U16(3);
    w.U16(0);
    for (std::uint32_t v : {0x0000A3D7u, 0x0000547Bu, 0x00004CCDu, 0x0000999Au, 0x00002666u, 0x00000F5Cu})
      w.U32(v);
  });
  tags.Add([&] { WriteMluc(w, kGenerator); });
  w.AlignTo4();
  w.PatchU32(0, static_cast<std::uint32_t>(w.Size()));
  std::vector<std::uint8_t> bytes = w.Bytes();
  StoreProfileId(bytes);
  return bytes;
}

}  // namespace profilegen
