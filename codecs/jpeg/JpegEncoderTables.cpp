// The default tables of an encode.
#include "codecs/jpeg/JpegEncoderInternal.h"
#include "codecs/jpeg/primitives/JpegTables.h"

namespace vjl::detail {

// Fills the raw table list, counts and selectors that the header writer and scan coder read later.
// It reads work.jpegChannels, so the caller fields must be copied first.
void SetDefaultTables(JPEG_PROPERTIES& rec)
{
  namespace prim = qixjpeg::prim;
  rec.rawQuantTables[0] = RawQuantTable{0, prim::kStdLuminanceQuantZigZag};
  rec.rawQuantTables[1] = RawQuantTable{1, prim::kStdChrominanceQuantZigZag};
  rec.rawQuantTables[2] = RawQuantTable{};
  rec.rawQuantTables[3] = RawQuantTable{};
  rec.quantTableCount = rec.quantSlotCount = 2;
  const prim::HuffmanSpec* specs[4] = {&prim::kStdDcLuminance, &prim::kStdAcLuminance,
                                       &prim::kStdDcChrominance, &prim::kStdAcChrominance};
  for (int i = 0; i < 8; ++i) {
    // Even entries are DC and odd ones AC, two per id: entry 3 gets class 1 and id 1.
    if (i < 4)
      rec.rawHuffmanTables[i] = RawHuffmanTable{i % 2, i / 2, specs[i]->counts, specs[i]->values};
    else
      rec.rawHuffmanTables[i] = RawHuffmanTable{};
  }
  // One component uses only the first pair, so the second is not written.
  const int pairs = rec.work.jpegChannels == 1 ? 1 : 2;
  rec.acTableCount = rec.dcTableCount = rec.huffmanSlotCount = pairs;
  for (int i = 0; i < 4; ++i) {
    rec.acSelectors[i] = i == 0 ? 0 : 1;
    rec.dcSelectors[i] = i == 0 ? 0 : 1;
  }
}

}  // namespace vjl::detail
