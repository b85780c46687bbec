// MRXS slides made by mrxs_writer.py: opening, levels placed at their camera
// positions or on a regular grid, associated images, fluorescence slides,
// drawing, and the index failures.
#include "formats/mrxs/qixMrxsImage.h"
#include "foundation/qixException.h"
#include "image/qixCompositeSlideImage.h"
#include "image/qixImageFormatRegistry.h"
#include "image/qixImageRegion.h"
#include "image/qixInterleavedMultiSpectralImage.h"
#include "image/qixMetadataKeys.h"
#include "image/qixPyramidImage.h"
#include "image/qixTiledImage.h"
#include "tests/formats/mrxs/MrxsTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace mrxstest;
namespace K = qixImageKeys;

// The writer's default slide: 8 x 8 level-0 tiles of 64 x 64 pixels, D = 4
// (2 x 2 camera fields of 256 x 256 pixels, 10 pixels apart), levels 0 to 3.
constexpr int kTile = 64;
constexpr int kFieldStep = 4 * kTile + 10;

// The level-0 position of tile (X, Y) in the default slide.
qixPoint TilePosition(int x, int y)
{
  return {(x / 4) * kFieldStep + (x % 4) * kTile, (y / 4) * kFieldStep + (y % 4) * kTile};
}

TEST(MrxsImage, OpensWithLevelsPlacedAtTheirCameraPositions)
{
  MRXS_REQUIRE_WRITER();
  const auto path = WriteSlide("mrxs-open", R"({"absent": [1]})");
  ASSERT_FALSE(path.empty());
  auto slide = OpenSlide(path);
  EXPECT_EQ(slide->GetClassName(), "qixMrxsImage");
  EXPECT_EQ(slide->GetFormatDescription().GetString(false), "Mirax Image (mrxs)");
  ASSERT_EQ(slide->GetLevelCount(), 4u);
  // Level 0 spans the fields present: field 1 (top right) is flagged absent
  // but field 3 below it reaches the full width.
  EXPECT_EQ(slide->GetRawPixelDimensions(), (qixSize{2 * kFieldStep - 10, 2 * kFieldStep - 10}));
  // 0.2325 um per pixel is 233 nm (232.5 rounded half away from zero).
  EXPECT_EQ(slide->GetPhysicalBounds(), (qixRect{0, 0, 522 * 233, 522 * 233}));
  EXPECT_EQ(slide->GetMetadata(K::Lens).GetString(false), "20");
  EXPECT_FLOAT_EQ(slide->GetMetadata(K::DefaultGamma).GetFloat(), 1.8f);
  EXPECT_EQ(slide->GetBaseLevel()->GetMetadata(K::Title).GetString(false), "synthetic");
  EXPECT_EQ(slide->GetBaseLevel()->GetMetadata(K::HardwareModel).GetString(false), "Synthetic camera");
  EXPECT_EQ(slide->GetBaseLevel()->GetMetadata(K::CreationDateTime).GetString(false).substr(0, 19),
            "2026-12-17T10:11:12");
  EXPECT_EQ(slide->GetBaseLevel()->GetMetadata(K::Orientation).GetInt64(), 90);
  // The data size is the data file's.
  EXPECT_EQ(slide->GetDataSize(), std::filesystem::file_size(DataFolder(path) / "Data0000.dat"));

  // Every level-0 tile of a present field shows its colour at its position;
  // the gap between fields and the absent field keep the destination's
  // pixels.
  qixImage& base = *slide->GetBaseLevel();
  auto canvas = Canvas(522, 522);
  base.ScaleFromROIToROI(*canvas, base.GetBounds(), canvas->GetBounds(), qixEmptyOptions);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      const qixPoint p = TilePosition(x, y);
      const bool absent = x >= 4 && y < 4;
      const auto expected = absent ? std::array<int, 3>{1, 2, 3} : TileColour(x, y);
      EXPECT_TRUE(Near(Pixel(*canvas, p.x + 32, p.y + 32), expected, 3))
          << x << "," << y << ": " << Text(Pixel(*canvas, p.x + 32, p.y + 32));
    }
  EXPECT_EQ(Pixel(*canvas, 260, 100), (std::array<int, 3>{1, 2, 3}));
  EXPECT_EQ(Pixel(*canvas, 100, 260), (std::array<int, 3>{1, 2, 3}));

  // The slide itself fills what no tile covers with its background.
  auto whole = Canvas(522, 522);
  slide->ScaleFromROIToROI(*whole, slide->GetBounds(), whole->GetBounds(), qixEmptyOptions);
  EXPECT_EQ(Pixel(*whole, 260, 100), (std::array<int, 3>{255, 255, 255}));
  EXPECT_TRUE(Near(Pixel(*whole, 32, 32), TileColour(0, 0), 3));
}

TEST(MrxsImage, LowerLevelsCutStoredTilesPerTileOrPerCameraField)
{
  MRXS_REQUIRE_WRITER();
  const auto path = WriteSlide("mrxs-levels", R"({"origin": [1500, 1500]})");
  ASSERT_FALSE(path.empty());
  qixMrxsSlidedat slidedat;
  slidedat.Open(qixFilename(path.string()));
  qixMrxsIndex index;
  index.Open(slidedat);

  // Level 0 (F = 1, s = 1, m = 1): one placed tile per record, its cell its
  // own tile coordinates, at the field's position plus (X mod 4) tiles,
  // counted from the first field's position (1500, 1500).
  index.SetLevel(0);
  qixMrxsPlacement level0 = index.PlaceTiles();
  ASSERT_EQ(level0.placed.size(), 64u);
  EXPECT_EQ(level0.placed[1].destination, (qixRect{64, 0, 128, 64}));
  EXPECT_EQ(level0.placed[1].shiftX, 0.0);
  EXPECT_EQ(level0.grid[9].gx, 1);
  EXPECT_EQ(level0.grid[9].gy, 1);
  EXPECT_EQ(level0.levelRect, (qixRect{0, 0, 522, 522}));

  // Every level counts from the same stage position: level 1's rectangle
  // starts at 0 too, half as large.
  index.SetLevel(1);
  EXPECT_EQ(index.PlaceTiles().levelRect, (qixRect{0, 0, 261, 261}));

  // Level 2 (R = 4: F = 1, s = 4, m = 1): each stored tile becomes 4 x 4
  // pieces of 16 x 16, each at its level-0 tile's position / 4, the
  // fraction kept as the piece's shift.
  index.SetLevel(2);
  qixMrxsPlacement level2 = index.PlaceTiles();
  ASSERT_EQ(level2.placed.size(), 4u * 16u);
  const qixPlacedTile& piece = level2.placed[16 + 5];  // second record, v = 1, u = 1
  EXPECT_EQ(piece.source.GetRect(), (qixRect{16, 16, 32, 32}));
  const double pieceX = (kFieldStep + 64) / 4.0;
  EXPECT_EQ(piece.destination.left, std::floor(pieceX + 0.5));
  EXPECT_EQ(piece.shiftX, pieceX - std::floor(pieceX + 0.5));
  EXPECT_EQ(piece.destination.top, 64 / 4);
  EXPECT_EQ(piece.shiftY, 0.0);
  EXPECT_EQ(piece.destination.right - piece.destination.left, 16);
  EXPECT_EQ(level2.grid[16 + 5].gx, 5);
  EXPECT_EQ(level2.grid[16 + 5].gy, 1);

  // Level 3 (R = 8: F = 2, s = 1, m = 4): the one stored tile covers 2 x 2
  // camera fields, each a piece of 32 x 32 in its own cell.
  index.SetLevel(3);
  qixMrxsPlacement level3 = index.PlaceTiles();
  ASSERT_EQ(level3.placed.size(), 4u);
  EXPECT_EQ(level3.placed[1].source.GetRect(), (qixRect{32, 0, 64, 32}));
  const double fieldX = kFieldStep / 8.0;
  const auto fieldLeft = static_cast<std::int32_t>(std::floor(fieldX + 0.5));
  EXPECT_EQ(level3.placed[1].destination, (qixRect{fieldLeft, 0, fieldLeft + 32, 32}));
  EXPECT_EQ(level3.placed[1].shiftX, fieldX - fieldLeft);
  EXPECT_EQ(level3.grid[3].gx, 1);
  EXPECT_EQ(level3.grid[3].gy, 1);

  // The level image: the physical bounds start at the tiles' stage position.
  index.SetLevel(0);
  auto withOrigin = OpenSlide(path);
  EXPECT_EQ(withOrigin->GetPhysicalBounds().left, 1500 * 233);
  EXPECT_EQ(withOrigin->GetRawPixelDimensions(), (qixSize{522, 522}));
}

TEST(MrxsImage, LevelsDrawTheirPieces)
{
  MRXS_REQUIRE_WRITER();
  const auto path = WriteSlide("mrxs-level-pixels");
  ASSERT_FALSE(path.empty());
  auto slide = OpenSlide(path);
  auto& pyramid = dynamic_cast<qixPyramidImage&>(*slide->GetSlideImage());
  for (int level : {2, 3}) {
    SCOPED_TRACE(level);
    qixImage& image = *pyramid.GetLevels()[static_cast<std::size_t>(level)];
    const int r = 1 << level;
    auto canvas = Canvas(image.GetPixelWidth(), image.GetPixelHeight());
    image.ScaleFromROIToROI(*canvas, image.GetBounds(), canvas->GetBounds(), qixEmptyOptions);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        const qixPoint p = TilePosition(x, y);
        const int cx = (p.x + 32) / r;
        const int cy = (p.y + 32) / r;
        EXPECT_TRUE(Near(Pixel(*canvas, cx, cy), TileColour(x, y), 6))
            << x << "," << y << ": " << Text(Pixel(*canvas, cx, cy));
      }
  }
}

TEST(MrxsImage, SlideWithoutCameraPositionsOpensAsRegularGrids)
{
  MRXS_REQUIRE_WRITER();
  const auto path = WriteSlide("mrxs-tiled", R"({"positions": "none", "nx": 6, "ny": 5})");
  ASSERT_FALSE(path.empty());
  auto slide = OpenSlide(path);
  EXPECT_EQ(slide->GetRawPixelDimensions(), (qixSize{6 * kTile, 5 * kTile}));
  auto& pyramid = dynamic_cast<qixPyramidImage&>(*slide->GetSlideImage());
  ASSERT_EQ(pyramid.GetLevels().size(), 4u);
  EXPECT_NE(dynamic_cast<qixImageRegion32*>(pyramid.GetLevels()[1].get()), nullptr);
  EXPECT_EQ(pyramid.GetLevels()[1]->GetRawPixelDimensions(), (qixSize{3 * kTile, 5 * kTile / 2}));
  auto canvas = Canvas(6 * kTile, 5 * kTile);
  slide->ScaleFromROIToROI(*canvas, slide->GetBounds(), canvas->GetBounds(), qixEmptyOptions);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x)
      EXPECT_TRUE(Near(Pixel(*canvas, x * kTile + 32, y * kTile + 32), TileColour(x, y), 3)) << x << "," << y;
}

TEST(MrxsImage, ThumbnailAndBarcodeMakeTheSlideAndLabelImages)
{
  MRXS_REQUIRE_WRITER();
  struct Case {
    const char* name;
    const char* json;
    bool composite;
    bool thumbnailOnly;
    bool label;
  };
  const Case cases[] = {
      {"both", "{}", true, false, true},
      {"thumbnail-only", R"({"barcode": false})", false, true, false},
      {"barcode-only", R"({"thumbnail": false})", false, false, true},
      {"jpeg-lower-case", R"({"thumbnail_type": "jpeg", "barcode_type": "Jpeg"})", true, false, true},
      {"png-thumbnail", R"({"thumbnail_type": "PNG"})", false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = WriteSlide((std::string("mrxs-meta-") + c.name).c_str(), c.json);
    ASSERT_FALSE(path.empty());
    auto slide = OpenSlide(path);
    qixImage* slideImage = slide->GetMetaImage(K::SlideImage);
    qixImage* label = slide->GetMetaImage(K::LabelImage);
    EXPECT_EQ(dynamic_cast<qixCompositeSlideImage*>(slideImage) != nullptr, c.composite);
    EXPECT_EQ(slideImage != nullptr && !c.composite, c.thumbnailOnly);
    EXPECT_EQ(label != nullptr, c.label);
    if (label) {
      auto canvas = Canvas(40, 40);
      label->ConvertTo(*canvas, qixEmptyOptions);
      EXPECT_TRUE(Near(Pixel(*canvas, 20, 20), {20, 20, 200}, 4)) << Text(Pixel(*canvas, 20, 20));
    }
    if (c.thumbnailOnly) {
      EXPECT_EQ(slideImage->GetRawPixelDimensions(), (qixSize{80, 40}));
    }
  }
}

TEST(MrxsImage, FluorescenceSlideRendersThroughTheInterleavedImage)
{
  MRXS_REQUIRE_WRITER();
  const auto path = WriteSlide("mrxs-fluo", R"({"fluorescence": true, "positions": "zlib"})");
  ASSERT_FALSE(path.empty());
  auto slide = OpenSlide(path);
  auto* interleaved = dynamic_cast<qixInterleavedMultiSpectralImage*>(slide->GetSlideImage());
  ASSERT_NE(interleaved, nullptr);
  const auto& sets = interleaved->GetFilterSets();
  ASSERT_EQ(sets.size(), 3u);
  EXPECT_EQ(sets[0].name, "DAPI");
  EXPECT_FLOAT_EQ(sets[0].blue, 1.0f);
  EXPECT_FLOAT_EQ(sets[2].red, 1.0f);
  EXPECT_EQ(sets[1].exposureTime, 101);
  EXPECT_EQ(sets[1].digitalGain, 3);
  qixImage& base = *slide->GetBaseLevel();
  EXPECT_EQ(base.GetMetadata(K::IlluminationMode).GetInt64(), 1);
  EXPECT_EQ(base.GetMetadata(K::FilterSetName).GetString(false), "DAPI, FITC, TRITC");
  EXPECT_EQ(base.GetMetadata(K::GainRed).GetInt64(), 4);  // the last filter's, TRITC (red)
  EXPECT_EQ(base.GetMetadata(K::GainBlue).GetInt64(), 0);
  EXPECT_EQ(slide->GetMetadata(K::DefaultGamma).GetInt64(), 1);

  // Channel k of a pixel is the intensity of filter k, shown in its colour:
  // red from channel 2 (TRITC), green from 1 (FITC), blue from 0 (DAPI).
  auto canvas = Canvas(64, 64);
  slide->ScaleFromROIToROI(*canvas, {0, 0, 64, 64}, canvas->GetBounds(), qixEmptyOptions);
  const auto raw = TileColour(0, 0);
  const auto shown = Pixel(*canvas, 32, 32);
  EXPECT_TRUE(Near(shown, {raw[2], raw[1], raw[0]}, 4)) << Text(shown) << " from " << Text(raw);
  // Later tiles (through the cache) decode like the first.
  auto later = Canvas(64, 64);
  slide->ScaleFromROIToROI(*later, {64, 64, 128, 128}, later->GetBounds(), qixEmptyOptions);
  const auto laterRaw = TileColour(1, 1);
  EXPECT_TRUE(Near(Pixel(*later, 32, 32), {laterRaw[2], laterRaw[1], laterRaw[0]}, 4)) << Text(Pixel(*later, 32, 32));
  EXPECT_GT(slide->GetTileCache().GetLoadCount(), 0u);
}

TEST(MrxsImage, SmallRequestsGoThroughTheLastLevelsScale)
{
  MRXS_REQUIRE_WRITER();
  const auto path = WriteSlide("mrxs-thumbnail", R"({"gap": 0})");
  ASSERT_FALSE(path.empty());
  auto slide = OpenSlide(path);
  ASSERT_EQ(slide->GetRawPixelDimensions(), (qixSize{512, 512}));
  // 512 / 16 = 1/32, below the last level's 1/8: drawn at 1/8, then resized.
  auto small = Canvas(16, 16);
  slide->ScaleFromROIToROI(*small, slide->GetBounds(), small->GetBounds(), qixEmptyOptions);
  EXPECT_TRUE(Near(Pixel(*small, 1, 1), TileColour(0, 0), 8)) << Text(Pixel(*small, 1, 1));
  EXPECT_TRUE(Near(Pixel(*small, 15, 15), TileColour(7, 7), 8)) << Text(Pixel(*small, 15, 15));
  auto resized = Canvas(32, 32);
  slide->Resize(*resized, qixEmptyOptions);
  EXPECT_TRUE(Near(Pixel(*resized, 2, 2), TileColour(0, 0), 8)) << Text(Pixel(*resized, 2, 2));
  // BackgroundColor comes from the slide image even when set here.
  slide->SetMetadata(K::BackgroundColor, 0x123456);
  EXPECT_EQ(slide->GetMetadata(K::BackgroundColor).GetInt64(), 16777215);
}

TEST(MrxsImage, OpensThroughTheFormatRegistry)
{
  MRXS_REQUIRE_WRITER();
  const auto path = WriteSlide("mrxs-registry");
  ASSERT_FALSE(path.empty());
  std::unique_ptr<qixFileImage> image = OpenImage(qixString(path.string()), 0, qixEmptyOptions);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->GetClassName(), "qixMrxsImage");
  const auto set = GetImageFileSet(qixFilename(path.string()));
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->GetFurtherNames().size(), 3u);
}

// One fixture per failure of the index and its items. Mutations change the
// written Index.dat; an expected code of -1 means the slide opens.
TEST(MrxsImage, DamagedAndHostileIndexes)
{
  MRXS_REQUIRE_WRITER();
  using Mutation = std::function<void(Bytes&)>;
  // The offsets of level 0's list head and first page in the default index.
  auto head = [](const Bytes& b) { return static_cast<std::size_t>(Word(b, static_cast<std::size_t>(Word(b, 37)))); };
  auto page = [&](const Bytes& b) { return static_cast<std::size_t>(Word(b, head(b) + 4)); };
  struct Case {
    const char* name;
    const char* json;
    Mutation mutate;
    int code;
    const char* message;
  };
  const Case cases[] = {
      {"mrxs-wide-index-id", R"({"wide_id": true, "data_wide_id": false})", nullptr, 8,
       "Mirax slide ID does not match"},
      {"mrxs-wide-data-id", R"({"data_wide_id": true, "slide_id": "0123456789ABCDEF0123456789abcdef"})", nullptr,
       -1, ""},
      {"mrxs-other-id", R"({"data_id": "ffffffffffffffffffffffffffffffff"})", nullptr, 8,
       "Mirax slide ID does not match"},
      {"mrxs-version-mismatch", R"({"data_version": "01.03"})", nullptr, -1, ""},
      {"mrxs-zlib-corrupt", R"({"positions": "zlib", "zlib_corrupt": true})", nullptr, 1, "Inflate"},
      {"mrxs-slot-out-of-range", R"({"fluorescence": true, "filters": [["A", 0, 0, 255, 0], ["B", 0, 255, 0, 5]]})",
       nullptr, 8, "Invalid value for STORING_CHANNEL_NUMBER (5)"},
      {"mrxs-no-divisions", R"({"divisions_key": false})", nullptr, 1037, "CameraImageDivisionsPerSide"},
      {"mrxs-index-parent", R"({"indexfile": "../x"})", nullptr, 1037, "INDEXFILE"},
      {"mrxs-not-jpeg", R"({"image_format": "JPEG2000"})", nullptr, 1028, "unsupported compression scheme (JPEG2000)"},
      {"mrxs-camera-page-count", R"({"position_records": 2})", nullptr, -1, ""},
      {"mrxs-camera-pages", R"({"position_pages": 2})", nullptr, -1, ""},
      {"mrxs-split-pages", R"({"pages_per_level": 3})", nullptr, -1, ""},
      {"mrxs-two-tiles-one-cell", R"({"first_tile_twice": true})", nullptr, -1, ""},
      {"mrxs-index-truncated", "{}", [](Bytes& b) { b.resize(40); }, 1037, "Mirax"},
      {"mrxs-root-outside", "{}", [](Bytes& b) { SetWord(b, 37, 1 << 30); }, 8, "outside the index"},
      {"mrxs-list-head-word", "{}", [&](Bytes& b) { SetWord(b, head(b), 7); }, 1, "Unexpected file structure"},
      {"mrxs-page-outside", "{}", [&](Bytes& b) { SetWord(b, head(b) + 4, 1 << 30); }, 1037, "outside the index"},
      {"mrxs-page-negative", "{}", [&](Bytes& b) { SetWord(b, head(b) + 4, -8); }, 1037, "outside the index"},
      {"mrxs-page-loop", "{}", [&](Bytes& b) { SetWord(b, page(b) + 4, static_cast<std::int32_t>(page(b))); }, 1037,
       "loops back"},
      {"mrxs-absurd-count", "{}", [&](Bytes& b) { SetWord(b, page(b), 1 << 28); }, 1037, "record count"},
      {"mrxs-negative-count", "{}", [&](Bytes& b) { SetWord(b, page(b), -1); }, 1037, "record count"},
      {"mrxs-tile-outside-data", "{}", [&](Bytes& b) { SetWord(b, page(b) + 8 + 4, 1 << 30); }, 1037,
       "outside data file"},
      {"mrxs-tile-negative-length", "{}", [&](Bytes& b) { SetWord(b, page(b) + 8 + 8, -5); }, 1037,
       "outside data file"},
      {"mrxs-tile-data-file", "{}", [&](Bytes& b) { SetWord(b, page(b) + 8 + 12, 99); }, 1037, "data file 99"},
      {"mrxs-negative-image-number", "{}", [&](Bytes& b) { SetWord(b, page(b) + 8, -3); }, 1037,
       "negative image number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = WriteSlide(c.name, c.json);
    ASSERT_FALSE(path.empty());
    if (c.mutate) {
      const auto index = DataFolder(path) / "Index.dat";
      Bytes bytes = ReadFile(index);
      c.mutate(bytes);
      WriteFile(index, bytes);
    }
    const auto thrown = Thrown([&] { OpenSlide(path); });
    EXPECT_EQ(thrown.first, c.code) << thrown.second;
    EXPECT_NE(thrown.second.find(c.message), std::string::npos) << thrown.second;
  }
}

TEST(MrxsImage, TwoTilesInOneCellAreBothKept)
{
  MRXS_REQUIRE_WRITER();
  const auto path = WriteSlide("mrxs-cell-twice", R"({"first_tile_twice": true})");
  ASSERT_FALSE(path.empty());
  auto slide = OpenSlide(path);
  auto& pyramid = dynamic_cast<qixPyramidImage&>(*slide->GetSlideImage());
  auto& level0 = dynamic_cast<qixOffsetTileImage&>(*pyramid.GetLevels()[0]);
  EXPECT_EQ(level0.GetTable()[0][0].size(), 2u);
  EXPECT_EQ(level0.GetPlacements().size(), 65u);
}

}  // namespace
