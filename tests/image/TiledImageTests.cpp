/*
 * Checks that a grid of tiles behaves as one picture, whether the tiles are installed at once,
 * made on demand by a callback, or built from the frames of a DICOM level. Fake tiles record the
 * rectangles and options they are drawn with, which shows how a request is split; raw tiles cut
 * from one picture show that the split leaves no trace in the samples. Further tests count tiles
 * made and deleted, to pin down ownership and the rule that each tile is made once, also under
 * several threads. The DICOM tests build whole stacks and look at layers, bounds and tile order.
 */
#include "CompositeTestSupport.h"
#include "ImageTestSupport.h"
#include "image/qixColorProfile.h"
#include "image/qixDicomLevelImage.h"
#include "image/qixSparseImage.h"
#include "image/qixTiledImage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

using imagetest::DrawCall;
using imagetest::FakeImage;
using imagetest::Fill;
using imagetest::MakeFake;
using imagetest::Sample;
using imagetest::Thrown;

namespace {

// A grid of fake tiles; a size of {0, 0} leaves the entry missing. Tiles
// are named "row,column".
qixTiledImage::TileRows Grid(const std::vector<std::vector<qixSize>>& sizes, std::vector<DrawCall>* calls = nullptr,
                             int* deletions = nullptr)
{
  qixTiledImage::TileRows rows;
  // The outer index is the row and the inner one the column, so "1,2" is the third tile of the
  // second row. The calls and deletions pointers go to each fake and must outlive the grid.
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    rows.emplace_back();
    for (std::size_t j = 0; j < sizes[i].size(); ++j) {
      if (sizes[i][j] == qixSize{})
        rows.back().push_back(nullptr);
      else
        rows.back().push_back(MakeFake(std::to_string(i) + "," + std::to_string(j), sizes[i][j], calls, deletions));
    }
  }
  return rows;
}

constexpr qixSize T{256, 256};
constexpr qixSize None{};

// Takes the grid by value and moves it into a throwaway image, so each refused grid is tried on a
// fresh object.
std::pair<int, std::string> SetTilesError(qixTiledImage::TileRows rows)
{
  qixTiledImage image;
  return Thrown([&] { image.SetTiles(std::move(rows), {}); });
}

TEST(TiledImage, GridGeometry)
{
  qixTiledImage image;
  image.SetTiles(Grid({{T, T, T}, {T, T, T}}), {});
  EXPECT_EQ(image.GetBounds(), (qixRect{0, 0, 768, 512}));
  // A given level size replaces the sum of the tiles: 768 x 512 is cut to 700 x 500.
  image.SetTiles(Grid({{T, T, T}, {T, T, T}}), {700, 500});
  EXPECT_EQ(image.GetBounds(), (qixRect{0, 0, 700, 500}));

  // A column without tiles takes the first tile's width when the tiles seen
  // agree (the last column is exempt); likewise rows.
  image.SetTiles(Grid({{T, None, {100, 256}}, {T, None, {100, 256}}}), {});
  EXPECT_EQ(image.GetColumnWidths(), (std::vector<std::int32_t>{256, 256, 100}));
  EXPECT_EQ(image.GetBounds(), (qixRect{0, 0, 612, 512}));
  // The middle row has no tiles and takes the first tile's height, 256. The last row's 40 does not
  // count as a disagreement.
  image.SetTiles(Grid({{T, T}, {None, None}, {{256, 40}, {256, 40}}}), {});
  EXPECT_EQ(image.GetRowHeights(), (std::vector<std::int32_t>{256, 256, 40}));
  // Shorter rows are completed with missing tiles.
  image.SetTiles(Grid({{T, T, T}, {T}}), {});
  EXPECT_EQ(image.GetBounds(), (qixRect{0, 0, 768, 512}));
  EXPECT_EQ(image.GetTiles()[1].size(), 3u);

  // In the first case column 1 is empty while the columns before the last are 256 and 200 wide, so
  // its width can't be inferred. The second case is the same for rows. The last one has a second
  // row longer than the first, which is refused, whereas a shorter row is filled up.
  const std::pair<int, std::string> cases[] = {
      SetTilesError(Grid({{T, None, {200, 256}, T}})),
      SetTilesError(Grid({{T}, {None}, {{256, 200}}, {T}})),
      SetTilesError(Grid({{None, None}, {None, None}})),
      SetTilesError({}),
      SetTilesError(Grid({{T}, {T, T}})),
  };
  EXPECT_EQ(cases[0], (std::pair<int, std::string>{1037, "Empty tile column"}));
  EXPECT_EQ(cases[1], (std::pair<int, std::string>{1037, "Empty tile row"}));
  EXPECT_EQ(cases[2], (std::pair<int, std::string>{1037, "No tiles present"}));
  EXPECT_EQ(cases[3], (std::pair<int, std::string>{1037, "No tiles present"}));
  EXPECT_EQ(cases[4], (std::pair<int, std::string>{1037, "Tile row longer than the first row"}));

  // A refused grid leaves the image owning it, but not initialised.
  int deletions = 0;
  // Ownership passes even though the call throws: the three fakes stay alive until ClearTiles
  // deletes them. The grid held before was made without a counter, so it doesn't disturb the
  // count.
  EXPECT_EQ(Thrown([&] { image.SetTiles(Grid({{T, None, {200, 256}, T}}, nullptr, &deletions), {}); }).first, 1037);
  EXPECT_FALSE(image.IsInitialised());
  EXPECT_EQ(deletions, 0);
  image.ClearTiles();
  EXPECT_EQ(deletions, 3);
}

TEST(TiledImage, EachTileDrawsItsOwnPart)
{
  std::vector<DrawCall> calls;
  qixTiledImage image;
  image.SetTiles(Grid({{T, T, T}, {T, T, T}}, &calls), {});
  qixRawBufferImage target(240, 200, qixPixelFormatDefault);
  // The request lies wholly in tile (1, 2), whose origin is (512, 256). Hence 520 - 512 = 8 and
  // 300 - 256 = 44 in the tile's own coordinates, and no other tile is called.
  image.ScaleFromROIToROI(target, {520, 300, 760, 500}, target.GetBounds(), qixEmptyOptions);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].image, "1,2");
  EXPECT_EQ(calls[0].source, (qixRect{8, 44, 248, 244}));
  EXPECT_EQ(calls[0].destination, (qixRect{0, 0, 240, 200}));

  // Across a seam at 2:1, each tile fills its proportional half.
  calls.clear();
  qixRawBufferImage half(128, 128, qixPixelFormatDefault);
  // The seam at x = 256 halves the source range 128 to 384, so each tile gets 128 source pixels
  // and 64 target pixels. The tiles receive zindex but none of the three lut options given here.
  image.ScaleFromROIToROI(half, {128, 0, 384, 256}, half.GetBounds(),
                          {{"lutmin", qixVariant(10)}, {"lutmax", qixVariant(200)}, {"lutgamma", qixVariant(1.5)},
                           {"zindex", qixVariant(2)}});
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].image, "0,0");
  EXPECT_EQ(calls[0].source, (qixRect{128, 0, 256, 256}));
  EXPECT_EQ(calls[0].destination, (qixRect{0, 0, 64, 128}));
  EXPECT_EQ(calls[1].image, "0,1");
  EXPECT_EQ(calls[1].source, (qixRect{0, 0, 128, 256}));
  EXPECT_EQ(calls[1].destination, (qixRect{64, 0, 128, 128}));
  EXPECT_EQ(calls[0].options.size(), 1u);
  EXPECT_EQ(calls[0].options.Get("zindex").GetInt(), 2);

  calls.clear();
  // Here lutmax comes without the other two and the request lies inside one tile; it does reach
  // the tile.
  image.ScaleFromROIToROI(half, {0, 0, 10, 10}, half.GetBounds(), {{"lutmax", qixVariant(200)}});
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].options.Get("lutmax").GetInt(), 200);

  // A cut image: the bounds cut the last column and row.
  calls.clear();
  image.SetTiles(Grid({{T, T, T}, {T, T, T}}, &calls), {700, 500});
  qixRawBufferImage corner(100, 100, qixPixelFormatDefault);
  // Of the 200 source pixels asked for each way, only 100 lie inside the 700 x 500 level, so half
  // of the target is filled. In tile (1, 2) that is 600 - 512 = 88 to 700 - 512 = 188 across, and
  // 144 to 244 down.
  image.ScaleFromROIToROI(corner, {600, 400, 800, 600}, corner.GetBounds(), qixEmptyOptions);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].source, (qixRect{88, 144, 188, 244}));
  EXPECT_EQ(calls[0].destination, (qixRect{0, 0, 50, 50}));
}

// Six raw tiles cut from one picture put it back together.
TEST(TiledImage, AssembledGridEqualsTheWholeImage)
{
  qixRawBufferImage whole(768, 512, qixPixelFormatDefault);
  Fill(whole, [](int x, int y, int c) {
    return static_cast<unsigned>((x / 3 + y / 2 + c * 40 + ((x * y) % 7) * 3) & 0xFF);
  });
  qixTiledImage::TileRows rows(2);
  for (int i = 0; i < 2; ++i) {
    for (int j = 0; j < 3; ++j) {
      auto tile = std::make_unique<qixRawBufferImage>(256, 256, qixPixelFormatDefault);
      // Each tile is a 1:1 copy, with no resampling that could blur a later comparison.
      whole.ScaleFromROIToROI(*tile, {256 * j, 256 * i, 256 * j + 256, 256 * i + 256}, tile->GetBounds(),
                              qixEmptyOptions);
      rows[static_cast<std::size_t>(i)].push_back(std::move(tile));
    }
  }
  qixTiledImage tiled;
  tiled.SetTiles(std::move(rows), {});

  // At 1:1 the grid must match sample for sample. The reduced picture is only held to a difference
  // of 2 per sample.
  qixRawBufferImage same(768, 512, qixPixelFormatDefault);
  tiled.ScaleFromROIToROI(same, tiled.GetBounds(), same.GetBounds(), qixEmptyOptions);
  qixRawBufferImage reduced(384, 256, qixPixelFormatDefault);
  tiled.Resize(reduced, qixEmptyOptions);
  qixRawBufferImage expected(384, 256, qixPixelFormatDefault);
  whole.Resize(expected, qixEmptyOptions);
  int largest = 0;
  for (int y = 0; y < 512; ++y) {
    for (int x = 0; x < 768; ++x) {
      for (int c = 0; c < 3; ++c) {
        ASSERT_EQ(Sample(same, x, y, c), Sample(whole, x, y, c)) << x << "," << y;
        // The reduced images are half as large, so they are compared only where the loop is inside
        // them.
        if (x < 384 && y < 256)
          largest = std::max(largest, std::abs(static_cast<int>(Sample(reduced, x, y, c)) -
                                               static_cast<int>(Sample(expected, x, y, c))));
      }
    }
  }
  EXPECT_LE(largest, 2);

  // The 10 x 10 target is deliberately the wrong size: ConvertTo resizes it to the grid's pixel
  // size and passes on the physical bounds, which may start below zero.
  qixRawBufferImage converted(10, 10, qixPixelFormatDefault);
  tiled.SetPhysicalBounds({-100, -50, 668, 462});
  tiled.ConvertTo(converted, qixEmptyOptions);
  EXPECT_EQ(converted.GetRawPixelDimensions(), (qixSize{768, 512}));
  EXPECT_EQ(converted.GetPhysicalBounds(), (qixRect{-100, -50, 668, 462}));
  EXPECT_EQ(Sample(converted, 700, 500, 1), Sample(whole, 700, 500, 1));
}

// Scaled regions across seams look as the same region of one picture:
// enlargements, shrinks above 1/2 (which no tile can decode smaller), and
// regions cut by the level's edge, against the whole image's own scaling.
TEST(TiledImage, ScaledRegionsAcrossSeamsEqualOnePicture)
{
  qixRawBufferImage whole(200, 150, qixPixelFormatDefault);
  Fill(whole, [](int x, int y, int c) { return static_cast<unsigned>((x * 7 + y * 13 + c * 50 + x * y) & 0xFF); });
  qixTiledImage::TileRows rows;
  // Steps of 40 and 48 give 4 rows of 5 tiles, together 240 x 160. They reach past the 200 x 150
  // picture, so the level size passed to SetTiles has to cut them.
  for (int y = 0; y < 150; y += 40) {
    rows.emplace_back();
    for (int x = 0; x < 200; x += 48) {
      auto tile = std::make_unique<qixRawBufferImage>(48, 40, qixPixelFormatDefault);
      whole.ScaleFromROIToROI(*tile, {x, y, x + 48, y + 40}, tile->GetBounds(), qixEmptyOptions);
      rows.back().push_back(std::move(tile));
    }
  }
  qixTiledImage tiled;
  tiled.SetTiles(std::move(rows), {200, 150});

  struct Case {
    qixRect source;
    qixRect destination;
    int interpolation;  // 0: the default
  };
  // The first shrinks 150 pixels to 100, and the second 153 to 77, just above one half. The fourth
  // asks for columns up to 260 in a level 200 wide. The last enlarges the 2 x 2 pixels around (48,
  // 40), where four tiles meet, so each of them supplies one pixel.
  const Case cases[] = {
      {{0, 0, 150, 150}, {0, 0, 100, 100}, 0},     {{17, 9, 170, 131}, {3, 2, 80, 70}, 0},
      {{40, 30, 100, 90}, {0, 0, 100, 100}, 0},    {{150, 100, 260, 190}, {0, 0, 90, 70}, 0},
      {{10, 10, 130, 110}, {5, 5, 95, 85}, 2},     {{47, 39, 49, 41}, {0, 0, 7, 7}, 4},
  };
  for (const Case& c : cases) {
    const qixImageOptions options =
        c.interpolation ? qixImageOptions{{"interpolation", qixVariant(c.interpolation)}} : qixEmptyOptions;
    qixRawBufferImage got(100, 100, qixPixelFormatDefault);
    qixRawBufferImage expected(100, 100, qixPixelFormatDefault);
    // Both targets start with the same colour, so the comparison also covers pixels outside the
    // destination and beyond the level's edge: a draw that strays there counts as a difference.
    got.Cls(qixColor(0.2f, 0.4f, 0.6f));
    expected.Cls(qixColor(0.2f, 0.4f, 0.6f));
    tiled.ScaleFromROIToROI(got, c.source, c.destination, options);
    whole.ScaleFromROIToROI(expected, c.source, c.destination, options);
    // Differences are counted instead of asserted one by one, which gives a single message per
    // case.
    int differing = 0;
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 100; ++x)
        for (int k = 0; k < 3; ++k)
          differing += Sample(got, x, y, k) != Sample(expected, x, y, k);
    EXPECT_EQ(differing, 0) << c.source.left << "," << c.source.top << " -> " << c.destination.right;
  }
}

TEST(TiledImage, DescriptionBackgroundAndClearing)
{
  int deletions = 0;
  auto rows = Grid({{None, T}, {T, T}}, nullptr, &deletions);
  // Position (0, 0) is missing, so the first tile present is (0, 1). The reference stays valid
  // when the rows are moved into the image, since only the owning pointers move, but it dangles
  // once ClearTiles has run.
  auto& first = dynamic_cast<FakeImage&>(*rows[0][1]);
  first.bits = 12;
  first.dataSize = 10;
  first.paint = qixColor(200, 210, 220, 8);
  for (auto& row : rows)
    for (auto& tile : row)
      if (tile)
        dynamic_cast<FakeImage&>(*tile).paint = qixColor(200, 210, 220, 8);
  first.Set(qixImageKeys::Description, qixVariant("first tile"));
  qixTiledImage image;
  image.SetTiles(std::move(rows), {});
  // The depth comes from the first tile present, and so does the description until the image is
  // given its own.
  EXPECT_EQ(image.GetBitsPerChannel(), 12);
  EXPECT_EQ(image.GetDataSize(), 10u);
  EXPECT_EQ(image.GetMetadata(qixImageKeys::Description).GetString(), "first tile");
  image.SetMetadata(qixImageKeys::Description, qixVariant("own"));
  EXPECT_EQ(image.GetMetadata(qixImageKeys::Description).GetString(), "own");
  EXPECT_EQ(image.CalculateBackground(qixEmptyOptions), qixColor(200, 210, 220, 8));

  const auto profile = std::make_shared<const qixColorProfile>("p", std::vector<std::uint8_t>{1});
  qixRawBufferImage source(1, 1, qixPixelFormatDefault);
  source.SetColorProfile(profile);
  // Profile and wavelength are handed down to the tiles already installed, not just kept by the
  // grid.
  image.ShareColorProfile(source);
  EXPECT_EQ(image.GetColorProfile(), profile);
  EXPECT_EQ(first.GetColorProfile(), profile);
  image.SetWavelength(500.0f);
  EXPECT_FLOAT_EQ(first.GetWavelength(), 500.0f);

  qixRawBufferImage closed;
  EXPECT_EQ(Thrown([&] { image.Resize(closed, qixEmptyOptions); }),
            (std::pair<int, std::string>{8, "qixTiledImage::Resize"}));

  // Clearing deletes the three tiles but keeps the geometry, so the bounds still answer. Questions
  // that need a tile, such as the number of channels, throw instead.
  image.ClearTiles();
  EXPECT_EQ(deletions, 3);
  EXPECT_EQ(image.GetBounds(), (qixRect{0, 0, 512, 512}));
  EXPECT_EQ(Thrown([&] { image.GetNoChannels(); }), (std::pair<int, std::string>{1029, "qixTiledImage::GetNoChannels"}));

  // An image that was never given tiles refuses the same kind of question with the same error
  // number.
  qixTiledImage never;
  EXPECT_EQ(Thrown([&] { never.GetPixelFormat(); }), (std::pair<int, std::string>{1029, "qixTiledImage::GetPixelFormat"}));
  EXPECT_EQ(Thrown([&] { never.GetDataSize(); }).first, 1029);
}

// A grid made on demand makes a tile when a draw first needs it, once, and
// draws exactly what the same tiles installed at once draw; tiles made
// after a wavelength or profile was given take it; the sum of the sizes
// makes the rest; a draw from several threads makes each tile once.
TEST(TiledImage, GridMadeOnDemandDrawsAsTheSameTilesInstalledAtOnce)
{
  qixRawBufferImage whole(200, 150, qixPixelFormatDefault);
  Fill(whole, [](int x, int y, int c) { return static_cast<unsigned>((x * 5 + y * 11 + c * 70 + x * y) & 0xFF); });
  // Cuts one tile from the picture, addressed by row first and column second. It refers to the
  // picture by reference, so the picture has to outlive the images whose makers call this.
  const auto cut = [&](std::size_t row, std::size_t column) {
    auto tile = std::make_unique<qixRawBufferImage>(48, 40, qixPixelFormatDefault);
    const int x = static_cast<int>(column) * 48;
    const int y = static_cast<int>(row) * 40;
    whole.ScaleFromROIToROI(*tile, {x, y, x + 48, y + 40}, tile->GetBounds(), qixEmptyOptions);
    return tile;
  };
  qixTiledImage::TileRows rows(4);
  for (std::size_t i = 0; i < 4; ++i)
    for (std::size_t j = 0; j < 5; ++j)
      rows[i].push_back(cut(i, j));
  qixTiledImage installed;
  installed.SetTiles(std::move(rows), {200, 150});

  std::mutex made;
  std::map<std::pair<std::size_t, std::size_t>, int> makes;
  qixTiledImage lazy;
  // The counts are given as columns, then rows, while the maker is called with row, then column.
  // Swapping either pair would ask for places outside this 5 by 4 grid.
  lazy.SetTileMaker(5, 4, {48, 40}, {200, 150}, [&](std::size_t row, std::size_t column) {
    std::lock_guard lock(made);
    ++makes[{row, column}];
    return std::unique_ptr<qixLightweightImage>(cut(row, column));
  });
  // One tile is made at once, before anything is drawn. The bounds, widths, heights and channel
  // count that follow make no more, as the count of 2 after the first draw shows.
  EXPECT_EQ(makes.size(), 1u);
  EXPECT_EQ(lazy.GetBounds(), installed.GetBounds());
  EXPECT_EQ(lazy.GetColumnWidths(), installed.GetColumnWidths());
  EXPECT_EQ(lazy.GetRowHeights(), installed.GetRowHeights());
  EXPECT_EQ(lazy.GetNoChannels(), 3);
  qixRawBufferImage one(40, 30, qixPixelFormatDefault);
  // The rectangle lies within columns 48 to 96 and rows 40 to 80, so tile (1, 1) alone is needed.
  lazy.ScaleFromROIToROI(one, {50, 45, 90, 75}, one.GetBounds(), qixEmptyOptions);
  EXPECT_EQ(makes.size(), 2u);
  EXPECT_EQ(makes.count({1, 1}), 1u);
  // GetTiles shows the grid as it stands without making anything, so a place not yet drawn reads
  // as null.
  EXPECT_NE(lazy.GetTiles()[1][1], nullptr);
  EXPECT_EQ(lazy.GetTiles()[2][2], nullptr);

  struct Case {
    qixRect source;
    qixRect destination;
  };
  const Case cases[] = {
      {{0, 0, 100, 100}, {0, 0, 100, 100}},  {{17, 9, 170, 131}, {3, 2, 80, 70}},
      {{0, 0, 150, 150}, {0, 0, 100, 100}},  {{40, 30, 100, 90}, {0, 0, 100, 100}},
      {{150, 100, 260, 190}, {0, 0, 90, 70}}, {{47, 39, 49, 41}, {0, 0, 7, 7}},
  };
  // The draws share one lazy grid, so later cases meet a mix of tiles already made and tiles still
  // to make. The counts after the loop prove that none was made twice.
  for (const Case& c : cases) {
    qixRawBufferImage got(100, 100, qixPixelFormatDefault);
    qixRawBufferImage expected(100, 100, qixPixelFormatDefault);
    got.Cls(qixColor(0.2f, 0.4f, 0.6f));
    expected.Cls(qixColor(0.2f, 0.4f, 0.6f));
    lazy.ScaleFromROIToROI(got, c.source, c.destination, qixEmptyOptions);
    installed.ScaleFromROIToROI(expected, c.source, c.destination, qixEmptyOptions);
    int differing = 0;
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 100; ++x)
        for (int k = 0; k < 3; ++k)
          differing += Sample(got, x, y, k) != Sample(expected, x, y, k);
    EXPECT_EQ(differing, 0) << c.source.left << "," << c.source.top << " -> " << c.destination.right;
  }
  for (const auto& [place, count] : makes)
    EXPECT_EQ(count, 1) << place.first << "," << place.second;

  // Given before they are made: the wavelength and the shared profile.
  qixTiledImage fakes;
  // With an empty level size the bounds are the sum of the tiles, 3 * 256 by 2 * 256.
  fakes.SetTileMaker(3, 2, T, {}, [](std::size_t row, std::size_t column) {
    auto tile = MakeFake(std::to_string(row) + "," + std::to_string(column), T);
    tile->dataSize = 7;
    return tile;
  });
  EXPECT_EQ(fakes.GetBounds(), (qixRect{0, 0, 768, 512}));
  const auto profile = std::make_shared<const qixColorProfile>("p", std::vector<std::uint8_t>{1});
  qixRawBufferImage source(1, 1, qixPixelFormatDefault);
  source.SetColorProfile(profile);
  fakes.ShareColorProfile(source);
  fakes.SetWavelength(500.0f);
  qixRawBufferImage target(10, 10, qixPixelFormatDefault);
  // Column 600 / 256 = 2 and row 300 / 256 = 1, so the draw makes tile (1, 2), after the profile
  // and wavelength were set.
  fakes.ScaleFromROIToROI(target, {600, 300, 610, 310}, target.GetBounds(), qixEmptyOptions);
  auto* later = dynamic_cast<FakeImage*>(fakes.GetTiles()[1][2].get());
  ASSERT_NE(later, nullptr);
  EXPECT_FLOAT_EQ(later->GetWavelength(), 500.0f);
  EXPECT_EQ(later->GetColorProfile(), profile);
  EXPECT_EQ(fakes.GetTiles()[1][0], nullptr);
  // The shape carries no sizes here, so the sum has to make the remaining tiles: 6 * 7 = 42.
  // Asking for the data size can therefore be costly on a large grid.
  EXPECT_EQ(fakes.GetDataSize(), 42u);
  EXPECT_NE(fakes.GetTiles()[1][0], nullptr);

  // With the tiles' data sizes in the shape, the sum makes none: made tiles
  // answer for themselves, the others through the shape.
  qixTiledImage told;
  qixTiledImage::TileGridShape toldShape;
  toldShape.columns = 3;
  toldShape.rows = 2;
  toldShape.tileSize = T;
  std::vector<std::pair<std::size_t, std::size_t>> sized;
  // Answers for a tile without making it; a missing place counts as 0 bytes. Each question is
  // logged, so the test can tell which places were asked about.
  toldShape.dataSize = [&](std::size_t row, std::size_t column) {
    sized.emplace_back(row, column);
    return row == 1 && column == 1 ? 0u : 7u;  // (1, 1) missing
  };
  told.SetTileMaker(toldShape, {}, [](std::size_t row, std::size_t column) -> std::unique_ptr<qixLightweightImage> {
    if (row == 1 && column == 1)
      return nullptr;
    auto tile = MakeFake(std::to_string(row) + "," + std::to_string(column), T);
    tile->dataSize = 7;
    return tile;
  });
  // The tile already made gives its own 7, and the shape gives 7 for four places and 0 for the
  // missing one: 7 + 28 + 0 = 35.
  EXPECT_EQ(told.GetDataSize(), 35u);
  EXPECT_EQ(sized.size(), 5u);  // all but the first tile, made at once
  for (std::size_t i = 0; i < 2; ++i)
    for (std::size_t j = 0; j < 3; ++j)
      EXPECT_EQ(told.GetTiles()[i][j] != nullptr, i == 0 && j == 0) << i << "," << j;
  fakes.ClearTiles();
  // After clearing, the grid throws instead of calling the maker for a new tile.
  EXPECT_EQ(Thrown([&] { fakes.GetNoChannels(); }), (std::pair<int, std::string>{1029, "qixTiledImage::GetNoChannels"}));

  // Eight threads drawing the whole grid at once make each tile once.
  makes.clear();
  qixTiledImage shared;
  shared.SetTileMaker(5, 4, {48, 40}, {200, 150}, [&](std::size_t row, std::size_t column) {
    // The maker can be called from several threads at once and the map is shared, so the lock is
    // required. It is held until the tile has been cut, which also keeps the cuts from
    // overlapping.
    std::lock_guard lock(made);
    ++makes[{row, column}];
    return std::unique_ptr<qixLightweightImage>(cut(row, column));
  });
  std::vector<std::thread> threads;
  std::atomic<int> differing{0};
  qixRawBufferImage reference(200, 150, qixPixelFormatDefault);
  // The reference is drawn before the threads start, and they only read it.
  installed.ScaleFromROIToROI(reference, reference.GetBounds(), reference.GetBounds(), qixEmptyOptions);
  for (int t = 0; t < 8; ++t) {
    // Each thread draws into its own target, so the grid, the reference and the atomic counter are
    // all they share. The results are checked after the join, when the map can be read without the
    // lock.
    threads.emplace_back([&] {
      qixRawBufferImage got(200, 150, qixPixelFormatDefault);
      shared.ScaleFromROIToROI(got, got.GetBounds(), got.GetBounds(), qixEmptyOptions);
      for (int y = 0; y < 150; ++y)
        for (int x = 0; x < 200; ++x)
          differing += Sample(got, x, y, 0) != Sample(reference, x, y, 0);
    });
  }
  for (std::thread& thread : threads)
    thread.join();
  EXPECT_EQ(differing.load(), 0);
  // 5 columns by 4 rows make 20 tiles; 160 would mean that each thread had made its own set.
  EXPECT_EQ(makes.size(), 20u);
  for (const auto& [place, count] : makes)
    EXPECT_EQ(count, 1) << place.first << "," << place.second;

  // Tries one bad grid on a fresh image, and also checks that the refused image doesn't count as
  // initialised.
  const auto error = [](std::size_t columns, std::size_t rowCount, qixSize size, qixTiledImage::TileMaker maker) {
    qixTiledImage image;
    const auto thrown = Thrown([&] { image.SetTileMaker(columns, rowCount, size, {}, std::move(maker)); });
    EXPECT_FALSE(image.IsInitialised());
    return thrown;
  };
  const auto fake = [](std::size_t, std::size_t) { return std::unique_ptr<qixLightweightImage>(MakeFake("t", T)); };
  EXPECT_EQ(error(0, 2, T, fake), (std::pair<int, std::string>{1037, "No tiles present"}));
  EXPECT_EQ(error(2, 2, T, nullptr), (std::pair<int, std::string>{1037, "No tiles present"}));
  // A maker that returns nothing for the first tile leads to refusal, although the same answer for
  // a later place just means a missing tile.
  EXPECT_EQ(error(2, 2, T, [](std::size_t, std::size_t) { return std::unique_ptr<qixLightweightImage>(); }),
            (std::pair<int, std::string>{1037, "No tiles present"}));
  EXPECT_EQ(error(2, 2, {0, 256}, fake), (std::pair<int, std::string>{1037, "Invalid tile size"}));
  EXPECT_EQ(error(1000000, 1, T, fake), (std::pair<int, std::string>{1037, "Tile grid too large"}));

  // A lower last row and a first tile elsewhere than (0, 0): the place
  // before it stays missing, the row heights sum to the level.
  std::vector<std::pair<std::size_t, std::size_t>> asked;
  // Place (0, 0) has no tile and the tiles of row 2 are 100 high, in keeping with the shape below.
  // The maker has to agree with the shape it is used with.
  const auto shaped = [&asked](std::size_t row, std::size_t column) {
    asked.emplace_back(row, column);
    if (row == 0 && column == 0)
      return std::unique_ptr<qixLightweightImage>();
    return std::unique_ptr<qixLightweightImage>(MakeFake("t", {256, row == 2 ? 100 : 256}));
  };
  qixTiledImage::TileGridShape shape;
  shape.columns = 3;
  shape.rows = 3;
  shape.tileSize = T;
  shape.lastRowHeight = 100;
  // Names the place of the first tile present. Only (0, 1) is asked for at the start, not (0, 0).
  shape.firstColumn = 1;
  qixTiledImage lower;
  lower.SetTileMaker(shape, {}, shaped);
  EXPECT_EQ(asked, (std::vector<std::pair<std::size_t, std::size_t>>{{0, 1}}));
  // The height is 256 + 256 + 100 = 612.
  EXPECT_EQ(lower.GetBounds(), (qixRect{0, 0, 768, 612}));
  EXPECT_EQ(lower.GetRowHeights(), (std::vector<std::int32_t>{256, 256, 100}));
  EXPECT_EQ(lower.GetTile(0, 0), nullptr);
  // Row 3 is outside the three rows; the answer is null, not an error.
  EXPECT_EQ(lower.GetTile(3, 0), nullptr);
  // GetTile makes the tile if need be, unlike GetTiles, which only shows what is there.
  EXPECT_NE(lower.GetTile(2, 2), nullptr);
  EXPECT_EQ(lower.GetTile(2, 2)->GetRawPixelDimensions(), (qixSize{256, 100}));
  const auto shapeError = [&](const qixTiledImage::TileGridShape& bad) {
    qixTiledImage image;
    const auto thrown = Thrown([&] { image.SetTileMaker(bad, {}, fake); });
    EXPECT_FALSE(image.IsInitialised());
    return thrown;
  };
  qixTiledImage::TileGridShape higher = shape;
  // The last row may be lower than the others but not higher: 257 exceeds the tile height of 256.
  higher.lastRowHeight = 257;
  EXPECT_EQ(shapeError(higher), (std::pair<int, std::string>{1037, "Invalid tile size"}));
  qixTiledImage::TileGridShape outside = shape;
  // Valid rows are 0 to 2, so the first tile would lie outside the grid.
  outside.firstRow = 3;
  EXPECT_EQ(shapeError(outside), (std::pair<int, std::string>{1037, "No tiles present"}));
}

// ---------------------------------------------------------------------------
// DICOM levels

qixDicomLevel FullLevel(const std::vector<int>& keys, std::size_t framesPerPlane)
{
  qixDicomLevel level;
  // 10000 / 512 and 7000 / 512 round up to 20 and 14, so a complete plane has 280 frames. The
  // offset and volume size are in physical units, apart from the pixel sizes.
  level.matrixSize = {10000, 7000};
  level.frameSize = {512, 512};
  level.originOffset = {1000, 2000};
  level.volumeSize = {5000000, 3500000};
  level.tiledFull = true;
  for (const int key : keys) {
    // Looking up the key creates the plane even when no frames follow. A plane without frames and
    // a level without planes are therefore different inputs, and they fail with different errors.
    auto& frames = level.planes[key];
    for (std::size_t i = 0; i < framesPerPlane; ++i)
      frames.push_back(MakeFake("frame", {512, 512}));
  }
  return level;
}

TEST(DicomLevel, TiledFullPlanes)
{
  EXPECT_EQ(DicomTileCounts({10000, 7000}, {512, 512}), (qixSize{20, 14}));
  EXPECT_EQ(DicomTileCounts({512, 512}, {512, 512}), (qixSize{1, 1}));
  EXPECT_EQ(Thrown([] { DicomTileCounts({10000, 7000}, {0, 512}); }).first, 1037);

  // One frame short of 20 * 14 = 280; a full plane has to be complete.
  EXPECT_EQ(Thrown([] { BuildDicomLevelImage(FullLevel({0}, 279)); }),
            (std::pair<int, std::string>{1037, "Number of tiles mismatch"}));
  EXPECT_EQ(Thrown([] { BuildDicomLevelImage(FullLevel({0}, 0)); }),
            (std::pair<int, std::string>{1037, "No frames in pyramid level"}));
  EXPECT_EQ(Thrown([] { BuildDicomLevelImage(FullLevel({}, 0)); }),
            (std::pair<int, std::string>{8, "no images in Z-stack"}));

  qixDicomLevel level = FullLevel({0, 1, 2}, 280);
  // The layers are centred on the middle plane and spaced by this value: keys 0, 1, 2 become
  // -2000, 0 and 2000. Without a spacing the step is 1, as further down.
  level.sliceSpacing = 2000;
  qixBuffer bytes(16, "profile bytes");
  level.profile = std::make_shared<const qixColorProfile>(bytes);  // embedded in the file: kind 0, no name
  const auto stack = BuildDicomLevelImage(std::move(level));
  EXPECT_EQ(stack->GetLayers(), (std::vector<std::int32_t>{-2000, 0, 2000}));
  // The tiles cover 20 * 512 = 10240 by 14 * 512 = 7168 pixels, cut to the matrix size. The
  // physical bounds are the offset plus the volume size, 1000 + 5000000 = 5001000 across.
  EXPECT_EQ(stack->GetBounds(), (qixRect{0, 0, 10000, 7000}));
  EXPECT_EQ(stack->GetPhysicalBounds(), (qixRect{1000, 2000, 5001000, 3502000}));
  EXPECT_EQ(stack->GetMetadata(qixImageKeys::ColorProfileSource).GetInt(), 0);
  EXPECT_TRUE(stack->GetMetadata(qixImageKeys::ColorProfileSourceDetails).IsNull());
  EXPECT_NE(stack->GetColorProfile(), nullptr);
  const auto* layer = dynamic_cast<const qixTiledImage*>(stack->GetLayerImages()[0].get());
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->GetTiles().size(), 14u);
  EXPECT_EQ(layer->GetTiles()[0].size(), 20u);

  const auto unspaced = BuildDicomLevelImage(FullLevel({0, 1, 2}, 280));
  EXPECT_EQ(unspaced->GetLayers(), (std::vector<std::int32_t>{-1, 0, 1}));

  // Planes whose frames are made on demand: the same checks and layers, the
  // frame of a place made when first drawn.
  std::vector<std::size_t> made;
  const auto lazyLevel = [&made](const std::vector<int>& keys, std::size_t frames) {
    qixDicomLevel lazy = FullLevel({}, 0);
    // Each plane gets its frame count along with a maker, so the number of tiles can be checked
    // without making them all.
    for (const int key : keys)
      lazy.lazyPlanes[key] = {frames, [&made](std::size_t place) {
                                made.push_back(place);
                                return std::unique_ptr<qixImage>(MakeFake("frame", {512, 512}));
                              }};
    return lazy;
  };
  EXPECT_EQ(Thrown([&] { BuildDicomLevelImage(lazyLevel({0}, 279)); }),
            (std::pair<int, std::string>{1037, "Number of tiles mismatch"}));
  EXPECT_EQ(Thrown([&] { BuildDicomLevelImage(lazyLevel({0}, 0)); }),
            (std::pair<int, std::string>{1037, "No frames in pyramid level"}));
  // Forgets the places logged by the refused levels, so the next check sees this build alone.
  made.clear();
  const auto lazy = BuildDicomLevelImage(lazyLevel({0, 1, 2}, 280));
  EXPECT_EQ(lazy->GetLayers(), (std::vector<std::int32_t>{-1, 0, 1}));
  EXPECT_EQ(lazy->GetBounds(), (qixRect{0, 0, 10000, 7000}));
  // Building makes one frame per plane, the one at place 0, so three planes log three zeros.
  EXPECT_EQ(made, (std::vector<std::size_t>{0, 0, 0}));
  auto* lazyLayer = dynamic_cast<qixTiledImage*>(lazy->GetLayerImages()[1].get());
  ASSERT_NE(lazyLayer, nullptr);
  qixRawBufferImage target(8, 8, qixPixelFormatDefault);
  // The origin is that of the tile in row 2, column 3. Frames are numbered row by row with 20 to a
  // row, hence place 2 * 20 + 3 = 43.
  lazyLayer->ScaleFromROIToROI(target, {3 * 512, 2 * 512, 3 * 512 + 8, 2 * 512 + 8}, target.GetBounds(),
                               qixEmptyOptions);
  EXPECT_EQ(made.back(), 2u * 20 + 3);
  EXPECT_NE(lazyLayer->GetTiles()[2][3], nullptr);
}

TEST(DicomLevel, OrientationAndSparsePlanes)
{
  qixDicomLevel level;
  level.originOffset = {100, 200};
  level.volumeSize = {30, 40};
  level.exchangeAxes = true;
  level.negateX = true;
  // The offset (100, 200) is swapped to (200, 100), then x is negated to -200. The volume size is
  // neither swapped nor negated: it is added as it stands, giving -200 + 30 = -170 and 100 + 40 =
  // 140.
  EXPECT_EQ(DicomLevelBounds(level), (qixRect{-200, 100, -170, 140}));
  level.exchangeAxes = false;
  level.negateX = false;
  level.negateY = true;
  EXPECT_EQ(DicomLevelBounds(level), (qixRect{100, -200, 130, -160}));

  qixDicomLevel sparse;
  sparse.matrixSize = {2000, 1000};
  sparse.frameSize = {1000, 1000};
  sparse.volumeSize = {2000, 1000};
  // These keys come back unchanged as the layers, neither centred nor renumbered as for the full
  // planes above.
  for (const int key : {-3, 5}) {
    for (int i = 0; i < 2; ++i) {
      auto frame = MakeFake("frame", {1000, 1000});
      // The frames of a sparse plane are placed by their own bounds, here side by side at x = 0
      // and x = 1000, not by their order in the list.
      frame->SetBounds({1000 * i, 0, 1000 * i + 1000, 1000});
      sparse.planes[key].push_back(std::move(frame));
    }
  }
  const auto stack = BuildDicomLevelImage(std::move(sparse));
  EXPECT_EQ(stack->GetLayers(), (std::vector<std::int32_t>{-3, 5}));
  // A level not marked as fully tiled gets sparse layers, which keep a placement per frame instead
  // of a grid.
  const auto* layer = dynamic_cast<const qixSparseImage*>(stack->GetLayerImages()[1].get());
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->GetPlacements().size(), 2u);
  EXPECT_EQ(layer->GetBounds(), (qixRect{0, 0, 2000, 1000}));
  // No profile was given to this level, so the stack doesn't name a source for one; the full level
  // above, with an embedded profile, reports 0.
  EXPECT_TRUE(stack->GetMetadata(qixImageKeys::ColorProfileSource).IsNull());
}

}  // namespace
