// VSI transparency masks: run-length codes, sections, and tiles drawn
// through their mask (covered pixels exact, the estimated background
// elsewhere).
#include "formats/vsi/qixVsiImage.h"
#include "formats/vsi/qixVsiImages.h"
#include "formats/vsi/qixVsiMask.h"
#include "formats/vsi/qixVsiMaskedImage.h"
#include "formats/vsi/qixVsiSparseImage.h"
#include "image/qixMetadataKeys.h"
#include "tests/common/TestData.h"
#include "tests/formats/vsi/VsiTestSupport.h"

#include <gtest/gtest.h>

using namespace vsitest;
using tifftest::MemoryFile;
using tifftest::Pixels;

namespace {

qixVsiTransparencyMask ReadMask(const Bytes& bytes)
{
  // The file and its accessor end with this function, so the mask returned must hold its decoded
  // data itself. Exceptions from Read pass through, which the test of hostile counts relies on.
  MemoryFile file(bytes);
  qixFileAccessor accessor = file.OpenRead(0, 0);
  qixVsiTransparencyMask mask;
  mask.Read(accessor, 0);
  return mask;
}

}  // namespace

TEST(VsiMask, RunLengthCodes)
{
  // A high byte of FF marks covered pixels, with their number in the low byte; other codes skip.
  // Here 10 are skipped, then 5 and 3 merge into one run of 8, and the trailing skip leaves no
  // run.
  EXPECT_EQ(DecodeVsiMaskCodes({0x000A, 0xFF05, 0xFF03, 0x0002}), (qixVsiMaskRuns{{10, 8}}));
  // A low byte of 0 stands for 256, a full tile row.
  EXPECT_EQ(DecodeVsiMaskCodes({0xFF00}), (qixVsiMaskRuns{{0, 256}}));
  // 0x0101 skips one pixel, not 257, so the second run starts at 2 + 1 = 3.
  EXPECT_EQ(DecodeVsiMaskCodes({0xFF02, 0x0101, 0xFF01}), (qixVsiMaskRuns{{0, 2}, {3, 1}}));
  EXPECT_TRUE(DecodeVsiMaskCodes({}).empty());
}

TEST(VsiMask, SectionsCoverBandsOfRows)
{
  // Tile (2, 3) has sections starting at rows 0, 40 and 100. A section stores only its first row;
  // the last row follows from the next section's start, or from the tile height of 256 for the
  // final one.
  const Bytes bytes = MakeMask(256, 256,
                               {{{2, 3, {{0, {0xFF04}}, {40, {0x0001, 0xFF01}}, {100, {}}}}, {0, 0, {}}}, {}});
  const qixVsiTransparencyMask mask = ReadMask(bytes);
  ASSERT_TRUE(mask.IsPresent());
  ASSERT_EQ(mask.GetLevels().size(), 2u);
  EXPECT_TRUE(mask.GetLevels()[1].tiles.empty());
  const qixVsiTransparencyMaskTile* tile = mask.FindTile(0, 2, 3);
  ASSERT_NE(tile, nullptr);
  ASSERT_EQ(tile->sections.size(), 3u);
  EXPECT_EQ(tile->sections[0].lastRow, 39);
  EXPECT_EQ(tile->sections[1].lastRow, 99);
  EXPECT_EQ(tile->sections[2].lastRow, 255);
  // Row 99 is the last row of the second section: one pixel skipped, one covered.
  EXPECT_EQ(tile->GetRuns(99), (qixVsiMaskRuns{{1, 1}}));
  EXPECT_EQ(tile->GetRuns(0), (qixVsiMaskRuns{{0, 4}}));
  EXPECT_TRUE(tile->GetRuns(200).empty());  // an RLE size of 4: no runs
  // A tile without sections covers nothing.
  EXPECT_TRUE(mask.FindTile(0, 0, 0)->GetRuns(5).empty());
  // Level 1 exists but has no tiles, so the lookup answers null and does not throw.
  EXPECT_EQ(mask.FindTile(1, 2, 3), nullptr);
  // The tile without runs counts with its far corner (256, 256).
  EXPECT_EQ(mask.GetLevels()[0].minX, 256);
  EXPECT_EQ(mask.GetLevels()[0].minY, 256);
  // The maximum is inclusive: the run of 4 in the first section ends at column 3 of tile column 2,
  // giving 515.
  EXPECT_EQ(mask.GetLevels()[0].maxX, 2 * 256 + 3);
  EXPECT_EQ(mask.GetLevels()[0].maxY, 3 * 256 + 99);  // the last band has no runs
}

TEST(VsiMask, HostileCountsFailBeforeAllocation)
{
  Bytes bytes = MakeMask(8, 8, {{{0, 0, {{0, {0xFF04}}}}}});
  // Level count at byte 21, tile count behind the headers.
  Bytes levels = bytes;
  SetU32(levels, 21, 0x7FFFFFFFu);
  Bytes tiles = bytes;
  SetU32(tiles, 25, 0x40000000u);
  Bytes codes = bytes;
  // The code count sits at byte 49. Each of the three copies has one count enlarged far beyond
  // what the few bytes of the mask could back.
  SetU32(codes, 25 + 4 + 16 + 4, 0x7FFFFFF0u);
  for (const Bytes& b : {levels, tiles, codes})
    EXPECT_EQ(tifftest::Thrown([&] { ReadMask(b); }).first, 1037);
}

TEST(VsiMask, FillPixelFormats)
{
  const qixColor colour(10, 20, 30, 8);
  struct Case {
    qixPixelFormat format;
    Bytes want;
  };
  const Case cases[] = {
      {{8, 1, 2, 0, qixPixelFormat::ModelGrey}, {10}},
      {{8, 3, 2, 0, qixPixelFormat::ModelRGB}, {10, 20, 30}},
      {{8, 3, 2, 0, qixPixelFormat::ModelBGR}, {30, 20, 10}},
      {{16, 1, 2, 0, qixPixelFormat::ModelGrey}, {static_cast<std::uint8_t>(10 * 257), 10}},
  };
  for (const Case& c : cases) {
    // Longer than the largest pixel in the table, which takes three bytes.
    Bytes out(8, 0xEE);
    std::uint8_t* p = out.data();
    // The pointer is advanced past the pixel written, so its distance from the start is the pixel
    // size.
    MakeVsiFillPixel(p, c.format, colour);
    // In the 16-bit case 10 is widened by 257 to 2570, or 0x0A0A, so both bytes are 10.
    EXPECT_EQ(static_cast<std::size_t>(p - out.data()), c.want.size());
    EXPECT_EQ(Bytes(out.data(), p), c.want);
  }
}

TEST(VsiMask, MaskedSlideKeepsCoveredPixelsAndDropsUnmaskedLevels)
{
  const SlideFolder folder(qixtest::TempDir("VsiMaskedSlide"));
  SlideSpec spec;
  StackSpec stack;
  stack.dimensions = {{1, {DimensionProperties(1, 1.0, std::string("10^-6m^1"))}}};
  stack.frame = {0, 0, 8, 8};
  // Level 0: columns 2 to 5 of rows 0 to 3 covered, nothing below; level 1
  // has no mask tile, so it is dropped.
  stack.mask = MakeMask(8, 8, {{{0, 0, {{0, {0x0002, 0xFF04, 0x0002}}, {4, {}}}}}, {}});
  spec.stacks = {stack};
  folder.WriteVsi(spec);
  EtsSpec ets;
  Bytes tile(64, 200);
  // The covered pixels alternate between 200 and 201, so a flat fill cannot pass for a copy of the
  // tile.
  for (int y = 0; y < 4; ++y)
    for (int x = 2; x < 6; ++x)
      tile[static_cast<std::size_t>(y * 8 + x)] = static_cast<std::uint8_t>(200 + (x + y) % 2);
  ets.chunks.push_back({{0, 0, 0}, 0, tile});
  // Level 1 has pixel data but no mask tile, and the single level asserted below shows that it is
  // dropped.
  ets.chunks.push_back({{0, 0, 0}, 1, Bytes(64, 5)});
  folder.WriteEts(1, ets);

  qixVsiImage slide(std::make_unique<qixLocalFile>(qixFilename(folder.Vsi().string())));
  auto& mosaic = dynamic_cast<qixVsiSparseImage&>(slide.GetSubImage(0));
  auto& stackImage = dynamic_cast<qixVsiZStackImage&>(*mosaic.GetPlacements()[0].image);
  const auto& levels = stackImage.GetLayerImages()[0]->GetLevels();
  ASSERT_EQ(levels.size(), 1u);
  auto& level = dynamic_cast<qixTiledImage&>(*levels[0]);
  // The pointer form of the cast yields null for an unmasked tile, which the assertion then
  // reports.
  auto* masked = dynamic_cast<qixVsiMaskedImage*>(level.GetTiles()[0][0].get());
  ASSERT_NE(masked, nullptr);
  // The background is estimated from the covered pixels (200 and 201).
  const qixColor background(static_cast<std::uint32_t>(masked->GetMetadata(qixImageKeys::BackgroundColor).GetDWord()));
  const unsigned grey = background.GetRed8();
  // Eight covered pixels are 200 and eight are 201, a mean of 200.5, so either neighbour is
  // accepted.
  EXPECT_GE(grey, 200u);
  EXPECT_LE(grey, 201u);
  const Bytes got = Pixels(*levels[0], 8, 1);
  ASSERT_EQ(got.size(), 64u);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      const std::size_t i = static_cast<std::size_t>(y * 8 + x);
      const bool covered = y < 4 && x >= 2 && x < 6;
      EXPECT_EQ(got[i], covered ? tile[i] : grey) << x << "," << y;
    }
  // Half size: mask row 2i and halved runs (columns 1 and 2 of rows 0, 1).
  qixRawBufferImage half(4, 4, qixPixelFormat{8, 1, 2, 0, qixPixelFormat::ModelGrey});
  masked->ScaleFromROIToROI(half, {0, 0, 8, 8}, {0, 0, 4, 4}, qixEmptyOptions);
  EXPECT_EQ(*half.GetPixelAddress({0, 0}, true), grey);
  EXPECT_GE(*half.GetPixelAddress({1, 0}, true), 200);
  // Row 2 of the half-size image reads mask row 4, which lies in the section without runs.
  EXPECT_EQ(*half.GetPixelAddress({1, 2}, true), grey);
  // The histograms count one byte per grey pixel: 16 covered samples in
  // the 32 x 32 copy... all at 200 or 201.
  qixBuffer histograms;
  masked->ComputeHistograms(histograms, qixEmptyOptions);
  // 3072 bytes hold 768 counters of 32 bits; the loop below reads the first 256.
  ASSERT_EQ(histograms.GetSize(), 256u * 12u);
  const auto* counts = reinterpret_cast<const std::uint32_t*>(histograms.GetData());
  std::uint64_t total = 0, near200 = 0;
  for (int i = 0; i < 256; ++i) {
    total += counts[i];
    if (i == 200 || i == 201)
      near200 += counts[i];
  }
  // Without this check an empty histogram would satisfy the comparison that follows.
  EXPECT_GT(total, 0u);
  EXPECT_EQ(near200, total);
}
