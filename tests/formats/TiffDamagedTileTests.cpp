// Tiles whose data are damaged in a tiled JPEG 2000 TIFF (tiles made by
// opj_compress): the level opens even when the tile read at open (the first,
// whose header gives the level's pixel format) is zeroed - that tile is
// missing - and a tile that fails when drawn shows the level's background,
// while the others show their pixels.
#include "formats/tiff/qixTiffImage.h"
#include "foundation/qixException.h"
#include "image/qixMetadataKeys.h"
#include "image/qixRawBufferImage.h"
#include "tests/common/TestData.h"
#include "tests/formats/TiffTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using namespace tifftest;

constexpr int kTile = 32;
constexpr int kAcross = 3;
constexpr int kDown = 2;

// The pattern's tile (tx, ty) as a lossless JPEG 2000 code stream.
Bytes Jpeg2000Tile(const std::filesystem::path& folder, int tx, int ty)
{
  const std::string header = "P6\n" + std::to_string(kTile) + " " + std::to_string(kTile) + "\n255\n";
  Bytes ppm(header.begin(), header.end());
  for (int y = 0; y < kTile; ++y)
    for (int x = 0; x < kTile; ++x)
      for (int c = 0; c < 3; ++c)
        ppm.push_back(static_cast<std::uint8_t>(PatternSample(tx * kTile + x, ty * kTile + y, c, 8)));
  const auto in = folder / "tile.ppm";
  const auto out = folder / "tile.j2k";
  WriteFile(in, ppm);
  EXPECT_EQ(RunCommand("opj_compress -n 3 -i " + Quote(in) + " -o " + Quote(out)), 0);
  return ReadFile(out);
}

// The file, with the tiles' data changed by damage (tile index, bytes).
Bytes TiledJpeg2000File(const std::vector<Bytes>& tiles)
{
  TiffBuilder b(false, true);
  const int d = b.AddDirectory();
  b.Add(d, 256, TiffLong, {kTile * kAcross});
  b.Add(d, 257, TiffLong, {kTile * kDown});
  b.Add(d, 258, TiffShort, {8, 8, 8});
  b.Add(d, 259, TiffShort, {33005});
  b.Add(d, 262, TiffShort, {2});
  b.Add(d, 277, TiffShort, {3});
  b.Add(d, 322, TiffLong, {kTile});
  b.Add(d, 323, TiffLong, {kTile});
  std::vector<std::uint64_t> offsets;
  std::vector<std::uint64_t> counts;
  for (const Bytes& tile : tiles) {
    offsets.push_back(b.AddData(tile));
    counts.push_back(tile.size());
  }
  b.Add(d, 324, TiffLong, offsets);
  b.Add(d, 325, TiffLong, counts);
  return b.Build();
}

TEST(TiffDamagedTiles, OpenAndDrawDamagedTilesAsBackground)
{
  if (!HaveTool("opj_compress"))
    GTEST_SKIP() << "opj_compress absent";
  const auto folder = qixtest::TempDir("tiff-damaged-j2k-tiles");
  std::vector<Bytes> intact;
  for (int ty = 0; ty < kDown; ++ty)
    for (int tx = 0; tx < kAcross; ++tx)
      intact.push_back(Jpeg2000Tile(folder, tx, ty));
  // Tiles read at open (the first, and the next while they fail) that
  // cannot be are missing: the destination keeps its fill there. Tiles that
  // fail when drawn show the background.
  struct Case {
    const char* name;
    std::vector<int> missing;  // tile indices damaged and read at open
    std::vector<int> damaged;  // tile indices damaged and read when drawn
    std::uint8_t fill;         // the damaged tiles' bytes
  };
  const Case cases[] = {
      {"intact", {}, {}, 0},
      {"first-tile-zeroed", {0}, {}, 0x00},
      {"first-two-tiles-zeroed", {0, 1}, {}, 0x00},
      {"first-tile-zeroed-and-another-garbage", {0}, {3}, 0xFF},
      {"middle-tile-garbage", {}, {4}, 0xFF},
      {"last-tile-zeroed", {}, {5}, 0x00},
  };
  qixRawBufferImage fill(1, 1, qixPixelFormat{8, 3, qixPixelFormat::PackingBytes, 0, qixPixelFormat::ModelRGB});
  fill.Cls(qixColor(1, 2, 3, 8));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Bytes> tiles = intact;
    for (const std::vector<int>* list : {&c.missing, &c.damaged})
      for (const int k : *list)
        std::fill(tiles[static_cast<std::size_t>(k)].begin(), tiles[static_cast<std::size_t>(k)].end(), c.fill);
    std::unique_ptr<qixTiffImage> image;
    const auto opened = Thrown(
        [&] { image = std::make_unique<qixTiffImage>(std::make_unique<MemoryFile>(TiledJpeg2000File(tiles)), true); });
    ASSERT_EQ(opened.first, -1) << opened.second;
    const qixPixelFormat rgb{8, 3, qixPixelFormat::PackingBytes, 0, qixPixelFormat::ModelRGB};
    qixRawBufferImage out(kTile * kAcross, kTile * kDown, rgb);
    out.Cls(qixColor(1, 2, 3, 8));
    ASSERT_EQ(Thrown([&] { image->ScaleFromROIToROI(out, image->GetBounds(), out.GetBounds(), qixEmptyOptions); }).first,
              -1);
    // The level's background as a pixel of the output's format.
    qixRawBufferImage background(1, 1, rgb);
    background.Cls(qixColor(image->GetMetadata(qixImageKeys::BackgroundColor).GetDWord()));
    const std::uint8_t* paper = background.GetPixelAddress({0, 0}, true);
    for (int y = 0; y < kTile * kDown; ++y) {
      for (int x = 0; x < kTile * kAcross; ++x) {
        const int tile = (y / kTile) * kAcross + x / kTile;
        const bool missing = std::find(c.missing.begin(), c.missing.end(), tile) != c.missing.end();
        const bool damaged = std::find(c.damaged.begin(), c.damaged.end(), tile) != c.damaged.end();
        const std::uint8_t* p = out.GetPixelAddress({x, y}, true);
        for (int ch = 0; ch < 3; ++ch) {
          const unsigned want = missing   ? fill.GetPixelAddress({0, 0}, true)[ch]
                                : damaged ? paper[ch]
                                          : PatternSample(x, y, ch, 8);
          ASSERT_EQ(p[ch], want) << x << "," << y << " channel " << ch << (missing ? " (missing)" : "")
                                 << (damaged ? " (damaged)" : "");
        }
      }
    }
  }
}

}  // namespace
