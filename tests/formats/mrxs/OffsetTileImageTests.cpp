// The offset tile image over flat-coloured raw tiles: overlap order, gaps,
// bands, requests outside every band, the given size and metadata.
#include "formats/mrxs/qixOffsetTileImage.h"
#include "foundation/qixException.h"
#include "image/qixMetadataKeys.h"
#include "image/qixRawBufferImage.h"
#include "tests/formats/TiffTestSupport.h"

#include <gtest/gtest.h>

#include <array>

namespace {

using tifftest::Thrown;

std::array<int, 3> Pixel(qixRawBufferImage& image, int x, int y)
{
  const std::uint8_t* p = image.GetPixelAddress({x, y}, true);
  return {p[2], p[1], p[0]};
}

// Flat tiles of 20 x 20 pixels in their own colours; the placed tiles show
// them whole.
class OffsetTiles : public ::testing::Test {
 protected:
  qixRawBufferImage& Tile(int red)
  {
    auto tile = std::make_unique<qixRawBufferImage>(qixSize{20, 20}, qixPixelFormatDefault);
    tile->Cls(qixColor(red, 0, 0, 8));
    m_tiles.push_back(std::move(tile));
    return *m_tiles.back();
  }
  static qixPlacedTile Place(qixRawBufferImage& tile, int x, int y)
  {
    return {{x, y, x + 20, y + 20}, qixImageRegion16(&tile, 0, 0, 20, 20)};
  }
  static std::unique_ptr<qixRawBufferImage> Draw(qixOffsetTileImage& image, const qixRect& source,
                                                 const qixSize& size)
  {
    auto target = std::make_unique<qixRawBufferImage>(size, qixPixelFormatDefault);
    target->Cls(qixColor(1, 2, 3, 8));
    image.ScaleFromROIToROI(*target, source, target->GetBounds(), qixEmptyOptions);
    return target;
  }

  std::vector<std::unique_ptr<qixRawBufferImage>> m_tiles;
};

TEST_F(OffsetTiles, LaterTilesCoverEarlierOnesAndGapsKeepTheTarget)
{
  // Row 0: tiles at x 100 and 110 (overlapping by 10); row 1: one tile at
  // y 130, leaving a gap of 10 rows below row 0.
  std::vector<qixPlacedTile> placed = {Place(Tile(10), 100, 100), Place(Tile(20), 110, 100),
                                       Place(Tile(30), 100, 130)};
  qixOffsetTileImage image;
  image.Init(std::move(placed), {{{1}, {2}}, {{3}, {}}}, {0, 0});
  EXPECT_EQ(image.GetRawPixelDimensions(), (qixSize{30, 50}));
  EXPECT_EQ(image.GetOrigin(), (qixPoint{100, 100}));
  EXPECT_EQ(image.GetRowBands()[0], std::make_pair(90, 130));
  EXPECT_EQ(image.GetColumnBands()[1], std::make_pair(100, 140));
  auto target = Draw(image, image.GetBounds(), {30, 50});
  EXPECT_EQ(Pixel(*target, 5, 5)[0], 10);
  EXPECT_EQ(Pixel(*target, 15, 5)[0], 20);  // the overlap shows the later tile
  EXPECT_EQ(Pixel(*target, 5, 25), (std::array<int, 3>{1, 2, 3}));  // the gap
  EXPECT_EQ(Pixel(*target, 5, 35)[0], 30);
}

TEST_F(OffsetTiles, RequestsAtTheBands)
{
  std::vector<qixPlacedTile> placed = {Place(Tile(10), 0, 0), Place(Tile(20), 20, 0), Place(Tile(30), 0, 20),
                                       Place(Tile(40), 20, 20)};
  qixOffsetTileImage image;
  image.Init(std::move(placed), {{{1}, {2}}, {{3}, {4}}}, {100, 100});
  struct Case {
    const char* name;
    qixRect source;
    int red;  // at the target's centre; -1: the target is untouched
  };
  const Case cases[] = {
      {"inside-one-tile", {22, 22, 38, 38}, 40},
      {"across-tiles", {10, 10, 30, 30}, 40},
      {"beyond-tiles-inside-size", {60, 60, 90, 90}, -1},
      {"below-last-row-band", {0, 80, 20, 100}, -1},
      {"right-of-last-column-band", {80, 0, 100, 20}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto target = Draw(image, c.source, {8, 8});
    if (c.red < 0)
      EXPECT_EQ(Pixel(*target, 4, 4), (std::array<int, 3>{1, 2, 3}));
    else
      EXPECT_EQ(Pixel(*target, 4, 4)[0], c.red);
  }
}

// A tile truly lying half a pixel left of its destination corner is
// resampled: its step from 0 to 200 at its column 10 lands in the middle of
// pixel 9 (the mean of the two), also when the request halves the size;
// its edge pixels show the tile, not the target's fill.
TEST_F(OffsetTiles, FractionalShiftsResampleTheTile)
{
  qixRawBufferImage& tile = Tile(0);
  tile.Cls(qixColor(200, 0, 0, 8), {10, 0, 20, 20});
  std::vector<qixPlacedTile> placed = {Place(tile, 0, 0)};
  placed.front().shiftX = -0.5;
  placed.front().shiftY = 0.25;
  qixOffsetTileImage image;
  image.Init(std::move(placed), {{{1}}}, {20, 20}, qixPoint{0, 0});
  auto full = Draw(image, {0, 0, 20, 20}, {20, 20});
  EXPECT_EQ(Pixel(*full, 8, 5)[0], 0);
  EXPECT_EQ(Pixel(*full, 9, 5)[0], 100);
  EXPECT_EQ(Pixel(*full, 10, 5)[0], 200);
  for (const int y : {0, 19}) {
    EXPECT_EQ(Pixel(*full, 0, y), (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(Pixel(*full, 19, y), (std::array<int, 3>{200, 0, 0}));
  }
  // Level pixels 8 and 9 (0 and 100) make pixel 4 of the half size.
  auto half = Draw(image, {0, 0, 20, 20}, {10, 10});
  EXPECT_NEAR(Pixel(*half, 4, 2)[0], 50, 2);
  EXPECT_EQ(Pixel(*half, 2, 2)[0], 0);
  EXPECT_EQ(Pixel(*half, 5, 2)[0], 200);
}

TEST_F(OffsetTiles, SizeTableCellsAndMetadata)
{
  // The given size wins over the tiles' extent.
  {
    std::vector<qixPlacedTile> placed = {Place(Tile(10), 0, 0), Place(Tile(20), 30, 0)};
    qixOffsetTileImage image;
    image.Init(std::move(placed), {{{1}, {2}}}, {40, 10});
    EXPECT_EQ(image.GetRawPixelDimensions(), (qixSize{40, 10}));
  }
  // A cell holding two tiles draws both, in placement order.
  {
    std::vector<qixPlacedTile> placed = {Place(Tile(10), 0, 0), Place(Tile(20), 10, 0)};
    qixOffsetTileImage image;
    image.Init(std::move(placed), {{{1, 2}}}, {0, 0});
    auto target = Draw(image, image.GetBounds(), {30, 20});
    EXPECT_EQ(Pixel(*target, 5, 5)[0], 10);
    EXPECT_EQ(Pixel(*target, 25, 5)[0], 20);
  }
  // Metadata the image does not hold comes from the first tile.
  {
    qixRawBufferImage& tile = Tile(10);
    tile.SetMetadata(qixImageKeys::Lens, 40);
    std::vector<qixPlacedTile> placed = {Place(tile, 0, 0)};
    qixOffsetTileImage image;
    image.Init(std::move(placed), {{{}, {1}}}, {0, 0});
    EXPECT_EQ(image.GetMetadata(qixImageKeys::Lens).GetInt64(), 40);
    EXPECT_EQ(image.GetNoChannels(), 3);
    EXPECT_EQ(image.GetDataSize(), tile.GetDataSize());
  }
  // No tile, or a number without a tile: refused.
  qixOffsetTileImage empty;
  EXPECT_EQ(Thrown([&] { empty.Init({}, {{{}, {}}}, {0, 0}); }),
            std::make_pair(1037, std::string("Image contains no tiles")));
  EXPECT_EQ(Thrown([&] { empty.Init({}, {{{3}}}, {0, 0}); }).first, 1037);
  EXPECT_EQ(Thrown([&] { empty.GetNoChannels(); }).first, 1029);
}

}  // namespace
