// The generic TIFF image over files made in the test: pixels of every strip
// and tile layout, byte order, deflate with predictor, metadata, physical
// size, SubIFD pyramids, colour profiles, refusals and the written image.
#include "files/qixFileRegion.h"
#include "formats/tiff/qixTiffImage.h"
#include "formats/tiff/qixTiffReader.h"
#include "foundation/qixLogger.h"
#include "image/qixColorProfile.h"
#include "image/qixDeflateTile.h"
#include "image/qixMetadataKeys.h"
#include "image/qixPyramidImage.h"
#include "image/qixTiledImage.h"
#include "tests/common/TestData.h"
#include "tests/formats/TiffImageFiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <utility>
#include <vector>

using namespace tifftest;

namespace {

std::unique_ptr<qixTiffImage> Open(Bytes bytes, const char* name = "memory.tif")
{
  return std::make_unique<qixTiffImage>(std::make_unique<MemoryFile>(std::move(bytes), name), true);
}

struct PixelCase {
  const char* name;
  ImageSpec spec;
};

class TiffPixelTest : public ::testing::TestWithParam<PixelCase> {};

TEST_P(TiffPixelTest, ReadsThePattern)
{
  const ImageSpec& s = GetParam().spec;
  auto image = Open(MakeImageFile(s));
  EXPECT_EQ(image->GetRawPixelDimensions(), (qixSize{s.width, s.height}));
  EXPECT_EQ(image->GetNoChannels(), s.samples);
  EXPECT_EQ(image->GetBitsPerChannel(), s.bits);
  const Bytes got = Pixels(*image, s.bits, s.samples);
  const Bytes want = PatternPixels(s.width, s.height, s.samples, s.bits);
  EXPECT_EQ(FirstDifference(got, want, s.width, s.samples * s.bits / 8), "");
}

ImageSpec Spec(int w, int h, int samples, int bits, int compression)
{
  ImageSpec s;
  s.width = w;
  s.height = h;
  s.samples = samples;
  s.bits = bits;
  s.compression = compression;
  return s;
}

ImageSpec With(ImageSpec s, const std::function<void(ImageSpec&)>& change)
{
  change(s);
  return s;
}

const PixelCase kPixelCases[] = {
    {"raw_single_strip_rgb", Spec(23, 7, 3, 8, 1)},
    {"raw_strips_cut_last", With(Spec(9, 10, 3, 8, 1), [](ImageSpec& s) { s.rowsPerStrip = 4; })},
    {"raw_grey16_big_endian", With(Spec(17, 5, 1, 16, 1), [](ImageSpec& s) { s.little = false; })},
    {"raw_grey16_bigtiff_big_endian", With(Spec(17, 5, 1, 16, 1), [](ImageSpec& s) {
       s.little = false;
       s.big = true;
       s.rowsPerStrip = 3;
     })},
    {"raw_tiles_edge", With(Spec(40, 21, 3, 8, 1), [](ImageSpec& s) { s.tile = {16, 16}; })},
    {"deflate_strips_predictor", With(Spec(33, 19, 3, 8, 8), [](ImageSpec& s) {
       s.rowsPerStrip = 5;
       s.predictor = true;
     })},
    {"deflate_tiles_grey16_big_endian_predictor", With(Spec(50, 40, 1, 16, 8), [](ImageSpec& s) {
       s.tile = {16, 32};
       s.little = false;
       s.predictor = true;
     })},
    {"raw_planar_strips", With(Spec(21, 13, 3, 8, 1), [](ImageSpec& s) {
       s.planar = true;
       s.rowsPerStrip = 5;
     })},
    {"deflate_planar_tiles16", With(Spec(40, 20, 3, 16, 8), [](ImageSpec& s) {
       s.planar = true;
       s.tile = {16, 16};
       s.predictor = true;
     })},
    {"deflate_bigtiff_tiles", With(Spec(70, 30, 3, 8, 8), [](ImageSpec& s) {
       s.big = true;
       s.tile = {32, 16};
     })},
};

INSTANTIATE_TEST_SUITE_P(Layouts, TiffPixelTest, ::testing::ValuesIn(kPixelCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TiffImage, TilesShareOnePrototypePerSize)
{
  ImageSpec s = Spec(64, 40, 3, 8, 8);
  s.rowsPerStrip = 16;  // strips of 16, 16 and 8 rows
  auto image = Open(MakeImageFile(s));
  auto* tiled = dynamic_cast<qixTiledImage*>(image->GetInnerImage());
  ASSERT_NE(tiled, nullptr);
  ASSERT_EQ(tiled->GetTiles().size(), 3u);
  EXPECT_NE(dynamic_cast<qixDeflateFileImage*>(tiled->GetTile(0, 0)), nullptr);
  auto* light = dynamic_cast<qixDeflateTile*>(tiled->GetTile(1, 0));
  ASSERT_NE(light, nullptr);
  EXPECT_EQ(light->GetPrototype(), tiled->GetTile(0, 0));
  // The cut last strip has a size of its own and so a prototype of its own.
  EXPECT_NE(dynamic_cast<qixDeflateFileImage*>(tiled->GetTile(2, 0)), nullptr);
  EXPECT_EQ(tiled->GetRowHeights(), (std::vector<std::int32_t>{16, 16, 8}));
}

TEST(TiffImage, TilesBeyondPackableOffsetsGetImagesOfTheirOwn)
{
  // Two deflate tiles of one size; the second lies 2^40 bytes into the file,
  // beyond what a packed range holds.
  ImageSpec s = Spec(32, 16, 1, 8, 8);
  s.big = true;
  TiffBuilder b(true, true);
  const Bytes left = EncodeChunk(s, b, 0, 0, 16, 16, 0);
  const Bytes right = EncodeChunk(s, b, 16, 0, 16, 16, 0);
  const std::uint64_t far = (std::uint64_t{1} << 40) + 64;
  const int d = b.AddDirectory();
  b.Add(d, 256, TiffLong, {32});
  b.Add(d, 257, TiffLong, {16});
  b.Add(d, 259, TiffShort, {8});
  b.Add(d, 322, TiffLong, {16});
  b.Add(d, 323, TiffLong, {16});
  b.Add(d, 324, TiffLong8, {b.AddData(left), far});
  b.Add(d, 325, TiffLong, {left.size(), right.size()});
  auto file = std::make_unique<MemoryFile>(b.Build());
  file->Place(static_cast<std::int64_t>(far), right);
  qixTiffImage image(std::move(file), true);
  auto* tiled = dynamic_cast<qixTiledImage*>(image.GetInnerImage());
  ASSERT_NE(tiled, nullptr);
  EXPECT_NE(dynamic_cast<qixDeflateFileImage*>(tiled->GetTile(0, 1)), nullptr);
  EXPECT_EQ(FirstDifference(Pixels(image, 8, 1), PatternPixels(32, 16, 1, 8), 32, 1), "");
}

// The open makes no object per tile but the prototypes: a tile is made
// when a draw first needs it, once, also when several threads draw the
// level at once, and a missing first tile leaves the next one to answer
// for the level.
TEST(TiffImage, TilesAreMadeWhenFirstDrawn)
{
  ImageSpec s = Spec(100, 70, 3, 8, 8);
  s.tile = {16, 16};  // 7 x 5 tiles, stored whole: one size
  const Bytes file = MakeImageFile(s);
  auto image = Open(file);
  auto* tiled = dynamic_cast<qixTiledImage*>(image->GetInnerImage());
  ASSERT_NE(tiled, nullptr);
  const auto made = [&] {
    std::size_t n = 0;
    for (const auto& row : tiled->GetTiles())
      for (const auto& tile : row)
        n += tile != nullptr;
    return n;
  };
  EXPECT_EQ(made(), 1u);
  const Bytes want = PatternPixels(100, 70, 3, 8);
  qixRawBufferImage part(8, 8, qixPixelFormat{8, 3, qixPixelFormat::PackingBytes, 0, qixPixelFormat::ModelRGB});
  image->ScaleFromROIToROI(part, {50, 34, 58, 42}, part.GetBounds(), qixEmptyOptions);
  EXPECT_EQ(made(), 2u);
  EXPECT_NE(tiled->GetTiles()[2][3], nullptr);
  for (int y = 0; y < 8; ++y)
    EXPECT_EQ(Bytes(part.GetPixelAddress({0, y}, true), part.GetPixelAddress({0, y}, true) + 24),
              Bytes(want.begin() + ((34 + y) * 100 + 50) * 3, want.begin() + ((34 + y) * 100 + 58) * 3))
        << y;

  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] { wrong += FirstDifference(Pixels(*image, 8, 3), want, 100, 3) != ""; });
  for (std::thread& thread : threads)
    thread.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(made(), 35u);

  // The first tile's bytes blanked: the second answers for the level.
  MemoryFile probe(file);
  qixTiffReader reader(&probe);
  std::int64_t offset = reader.GetFirstIfdOffset();
  qixTiffTagBlock block;
  reader.ReadDirectory(offset, block);
  Bytes sparse = file;
  const std::size_t at = block.Find(325)->value;
  std::fill(sparse.begin() + static_cast<std::ptrdiff_t>(at), sparse.begin() + static_cast<std::ptrdiff_t>(at + 4), 0);
  auto gap = Open(sparse);
  auto* gapTiles = dynamic_cast<qixTiledImage*>(gap->GetInnerImage());
  ASSERT_NE(gapTiles, nullptr);
  EXPECT_EQ(gap->GetNoChannels(), 3);
  EXPECT_EQ(gapTiles->GetTile(0, 0), nullptr);
  EXPECT_NE(gapTiles->GetTiles()[0][1], nullptr);
  const Bytes got = Pixels(*gap, 8, 3);
  int differing = 0;
  for (int y = 0; y < 70; ++y)
    for (int x = y < 16 ? 16 : 0; x < 100; ++x)
      for (int c = 0; c < 3; ++c)
        differing += got[static_cast<std::size_t>((y * 100 + x) * 3 + c)] !=
                     want[static_cast<std::size_t>((y * 100 + x) * 3 + c)];
  EXPECT_EQ(differing, 0);
}

// The data size of a level whose tiles are made on demand is told without
// making a tile, and is what the tiles answer once all are made: full-size
// tiles and a lower last strip (two prototypes), uncompressed and deflate,
// a missing tile, and a real slide's JPEG and JPEG 2000 levels.
TEST(TiffImage, DataSizeMakesNoTile)
{
  const auto madeOf = [](const qixTiledImage& tiled) {
    std::size_t n = 0;
    for (const auto& row : tiled.GetTiles())
      for (const auto& tile : row)
        n += tile != nullptr;
    return n;
  };
  // What the level answered when every tile was made to ask it.
  const auto sumOfTiles = [](qixTiledImage& tiled) {
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < tiled.GetTiles().size(); ++i)
      for (std::size_t j = 0; j < tiled.GetTiles()[i].size(); ++j)
        if (qixLightweightImage* tile = tiled.GetTile(i, j))
          sum += tile->GetDataSize();
    return sum;
  };
  const auto check = [&](qixTiledImage& tiled, const std::string& name) {
    SCOPED_TRACE(name);
    const std::size_t made = madeOf(tiled);
    const std::uint64_t told = tiled.GetDataSize();
    EXPECT_EQ(madeOf(tiled), made) << "asking the data size made tiles";
    EXPECT_EQ(told, sumOfTiles(tiled));
    EXPECT_EQ(tiled.GetDataSize(), told);
  };

  struct Case {
    const char* name;
    int compression;
    qixSize tile;
    int rowsPerStrip;
    bool blankSecond;  // the second chunk's byte count 0: missing
  };
  const Case cases[] = {
      {"deflate tiles", 8, {16, 16}, 0, false},
      {"uncompressed tiles", 1, {16, 16}, 0, false},
      {"deflate strips, lower last", 8, {}, 16, false},
      {"uncompressed strips, lower last", 1, {}, 16, false},
      {"deflate tiles, one missing", 8, {16, 16}, 0, true},
  };
  for (const Case& c : cases) {
    ImageSpec s = Spec(100, 70, 3, 8, c.compression);
    s.tile = c.tile;
    s.rowsPerStrip = c.rowsPerStrip;
    Bytes file = MakeImageFile(s);
    if (c.blankSecond) {
      MemoryFile probe(file);
      qixTiffReader reader(&probe);
      std::int64_t offset = reader.GetFirstIfdOffset();
      qixTiffTagBlock block;
      reader.ReadDirectory(offset, block);
      const std::size_t at = block.Find(325)->value + 4;
      std::fill(file.begin() + static_cast<std::ptrdiff_t>(at), file.begin() + static_cast<std::ptrdiff_t>(at + 4), 0);
    }
    auto image = Open(file);
    auto* tiled = dynamic_cast<qixTiledImage*>(image->GetInnerImage());
    ASSERT_NE(tiled, nullptr) << c.name;
    check(*tiled, c.name);
    if (c.blankSecond) {
      EXPECT_EQ(tiled->GetTile(0, 1), nullptr);
    }
  }

  const std::filesystem::path slide = qixtest::TestDataDir() / "svs/tcga-cr-7395-01a-01-ts1.svs";
  if (qixtest::TestDataDir().empty() || !std::filesystem::exists(slide))
    return;
  qixLocalFile svs{qixFilename(slide.string())};
  qixTiffReader reader(&svs);
  std::int64_t offset = reader.GetFirstIfdOffset();
  int tiledLevels = 0;
  for (int d = 0; offset != 0; ++d) {
    qixTiffTagBlock block;
    if (!reader.ReadDirectory(offset, block, true))
      break;
    std::unique_ptr<qixImage> image = reader.CreateImage(block, true);
    if (auto* tiled = dynamic_cast<qixTiledImage*>(image.get())) {
      check(*tiled, "svs directory " + std::to_string(d));
      ++tiledLevels;
    }
  }
  EXPECT_GE(tiledLevels, 2);
}

TEST(TiffImage, SparseTilesAreMissing)
{
  ImageSpec s = Spec(32, 32, 1, 8, 1);
  s.tile = {16, 16};
  Bytes file = MakeImageFile(s);
  // Blank the byte count of the second tile.
  MemoryFile probe(file);
  qixTiffReader reader(&probe);
  std::int64_t offset = reader.GetFirstIfdOffset();
  qixTiffTagBlock block;
  reader.ReadDirectory(offset, block);
  const qixTiffEntry* counts = block.Find(325);
  const std::size_t at = counts->value + 4;
  std::fill(file.begin() + static_cast<std::ptrdiff_t>(at), file.begin() + static_cast<std::ptrdiff_t>(at + 4), 0);
  auto image = Open(file);
  auto* tiled = dynamic_cast<qixTiledImage*>(image->GetInnerImage());
  ASSERT_NE(tiled, nullptr);
  EXPECT_EQ(tiled->GetTile(0, 1), nullptr);
  EXPECT_NE(tiled->GetTile(1, 1), nullptr);
}

TEST(TiffImage, MetadataPhysicalSizeAndProfile)
{
  const std::vector<std::uint8_t> icc(200, 0x42);
  const Bytes file = MakeImageFile(Spec(100, 50, 3, 8, 1), [&](TiffBuilder& b, int d) {
    b.AddAscii(d, 271, "Veltranex");
    b.AddAscii(d, 272, "Scanner 9");
    b.AddAscii(d, 305, "writer 1.0");
    b.AddAscii(d, 33432, "(c) nobody");
    b.AddAscii(d, 270, "a description");
    b.AddAscii(d, 306, "2022:11:30 23:59:58");
    b.Add(d, 282, TiffRational, {40000, 1});
    b.Add(d, 283, TiffRational, {20000, 1});
    b.Add(d, 296, TiffShort, {3});
    b.AddRaw(d, 34675, TiffUndefined, icc.size(), icc);
  });
  auto image = Open(file);
  EXPECT_EQ(image->GetMetadata(qixImageKeys::HardwareMake).GetString(), "Veltranex");
  EXPECT_EQ(image->GetMetadata(qixImageKeys::HardwareModel).GetString(), "Scanner 9");
  EXPECT_EQ(image->GetMetadata(qixImageKeys::Creator).GetString(), "writer 1.0");
  EXPECT_EQ(image->GetMetadata(qixImageKeys::Copyright).GetString(), "(c) nobody");
  EXPECT_EQ(image->GetMetadata(qixImageKeys::Description).GetString(), "a description");
  EXPECT_EQ(image->GetMetadata(qixImageKeys::CreationDateTime).GetString(), "2022-11-30T23:59:58");
  // 40,000 and 20,000 pixels per centimetre: 250 and 500 nm a pixel.
  EXPECT_EQ(image->GetPhysicalBounds(), (qixRect{-12500, -12500, 12500, 12500}));
  const qixColorProfilePtr profile = image->GetInnerImage()->GetColorProfile();
  ASSERT_NE(profile, nullptr);
  EXPECT_EQ(profile->GetBytes().GetSize(), 200u);
  EXPECT_EQ(image->GetMetadata(qixImageKeys::ColorProfileSource).GetInt(), profile->GetSourceKind());

  // Metadata stored on the TIFF image itself wins over the inner image's.
  image->SetMetadata(qixImageKeys::Description, qixVariant("mine"));
  EXPECT_EQ(image->GetMetadata(qixImageKeys::Description).GetString(), "mine");
}

TEST(TiffImage, EmbeddedProfileIsAppliedOnceWhicheverWayTheImageIsDrawn)
{
  const qixColorProfilePtr gamma = FindBuiltInColorProfile("GAMMA_1_0");
  ASSERT_NE(gamma, nullptr);
  const qixBuffer& bytes = gamma->GetBytes();
  const std::vector<std::uint8_t> icc(bytes.GetData(), bytes.GetData() + bytes.GetSize());
  qixImageOptions useProfile;
  useProfile["usecolorprofile"] = qixVariant(true);
  Bytes single;
  // One strip of the whole image, then strips of 5 rows in a tiled image
  // whose strips carry the profile as well; raw and deflate.
  for (const int compression : {1, 8}) {
    for (const int rows : {30, 5}) {
      ImageSpec s = Spec(20, 30, 3, 8, compression);
      s.rowsPerStrip = rows;
      auto image = Open(MakeImageFile(s, [&](TiffBuilder& b, int d) {
        b.AddRaw(d, 34675, TiffUndefined, icc.size(), icc);
      }));
      const Bytes converted = Pixels(*image, 8, 3, useProfile);
      qixRawBufferImage scaled(image->GetRawPixelDimensions(), qixPixelFormat{8, 3, 2, 0, qixPixelFormat::ModelRGB});
      image->ScaleFromROIToROI(scaled, image->GetBounds(), scaled.GetBounds(), useProfile);
      const Bytes viaScale(scaled.GetBuffer().GetData(), scaled.GetBuffer().GetData() + converted.size());
      EXPECT_NE(converted, Pixels(*image, 8, 3)) << compression << " " << rows;
      EXPECT_EQ(converted, viaScale) << compression << " " << rows;
      if (single.empty())
        single = converted;
      EXPECT_EQ(converted, single) << compression << " " << rows;
    }
  }
}

TEST(TiffImage, MakerDirectoriesGetTheirPrivateTags)
{
  struct MakerReader final : qixTiffReader {
    using qixTiffReader::qixTiffReader;
    void ReadPrivateTags(const qixTiffTagBlock& block, qixImage& image) override
    {
      image.SetMetadata(qixImageKeys::Reference, GetTagValue(block, 65000));
    }
  };
  for (const char* make : {"VELTRANE", "Veltranes"}) {
    MemoryFile file(MakeImageFile(Spec(4, 4, 1, 8, 1), [&](TiffBuilder& b, int d) {
      b.AddAscii(d, 271, make);
      b.AddAscii(d, 65000, "private");
    }));
    MakerReader reader(&file);
    std::int64_t offset = reader.GetFirstIfdOffset();
    qixTiffTagBlock block;
    reader.ReadDirectory(offset, block);
    EXPECT_EQ(reader.IsMakerFile(block), std::string(make) == "VELTRANE");
    auto image = reader.CreateImage(block, true);
    EXPECT_EQ(image->GetMetadata(qixImageKeys::Reference).GetString(),
              std::string(make) == "VELTRANE" ? "private" : "") << make;
  }
}

// The process log goes to a file of the test's own while it lives, so that
// what the test reads back is only what it logged: the program's shared log
// is written by every test process running beside it, and an entry equal to
// the one before it is folded into that line.
class OwnLogFile final {
 public:
  explicit OwnLogFile(std::filesystem::path path)
      : m_path(std::move(path)), m_logger(dynamic_cast<qixFileLogger&>(GetLogger())),
        m_saved(m_logger.GetFilename())
  {
    m_logger.SetFilename(m_path.string());
  }
  ~OwnLogFile() { m_logger.SetFilename(m_saved); }
  OwnLogFile(const OwnLogFile&) = delete;
  OwnLogFile& operator=(const OwnLogFile&) = delete;
  const std::filesystem::path& GetPath() const { return m_path; }

 private:
  std::filesystem::path m_path;
  qixFileLogger& m_logger;
  qixString m_saved;
};

// A directory of more than 1024 strips or tiles a plane reads a row's
// locations when a tile of the row is first needed. A location that cannot
// be a tile (outside the file, or an uncompressed strip too short) is then
// found when drawn: that tile is missing with a log line, the others show
// their pixels. In a directory small enough to be read at once, the same
// damage refuses the open.
TEST(TiffImage, LargeDirectoriesCheckTheirLocationsRowByRow)
{
  // Element k of the directory's array under the tag set to value.
  const auto patch = [](Bytes& file, std::uint16_t tag, std::size_t k, std::uint32_t value) {
    MemoryFile probe(file);
    qixTiffReader reader(&probe);
    std::int64_t offset = reader.GetFirstIfdOffset();
    qixTiffTagBlock block;
    reader.ReadDirectory(offset, block);
    const std::size_t at = block.Find(tag)->value + 4 * k;
    for (int i = 0; i < 4; ++i)
      file[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
  };
  struct Case {
    const char* name;
    ImageSpec spec;
    std::uint16_t tag;  // the array damaged
    std::size_t index;  // its element (of all planes)
    bool outside;       // the offset past the end, else the byte count 1
    qixRect damaged;    // the pixels of the missing tile or strip
    const char* logged;
  };
  const Case cases[] = {
      {"deflate tiles", With(Spec(160, 120, 3, 8, 8), [](ImageSpec& s) { s.tile = {4, 4}; }), 324, 20 * 40 + 7,
       true, {28, 80, 32, 84}, "Tile 807 of TIFF file 'big.tif' (offset "},
      {"separate planes", With(Spec(144, 120, 3, 8, 8), [](ImageSpec& s) {
         s.tile = {4, 4};
         s.planar = true;
       }),
       324, 2 * 36 * 30 + 36 * 13 + 5, true, {20, 52, 24, 56}, "Tile 2633 of TIFF file 'big.tif' (offset "},
      {"uncompressed strips", With(Spec(3, 1100, 1, 8, 1), [](ImageSpec& s) { s.rowsPerStrip = 1; }), 279, 900,
       false, {0, 900, 3, 901}, "strip 900 of TIFF file 'big.tif' holds 1 bytes where 3 are needed and is drawn as "
                                "missing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes file = MakeImageFile(c.spec);
    patch(file, c.tag, c.index, c.outside ? static_cast<std::uint32_t>(file.size() + 16) : 1u);
    const OwnLogFile ownLog(qixtest::TempDir(("LargeDirectoriesRowByRow-" + std::to_string(c.index)).c_str()) / "process.log");
    auto image = Open(file, "big.tif");
    const auto logged = [&] {
      const Bytes log = ReadFile(ownLog.GetPath());
      return std::string(log.begin(), log.end());
    };
    EXPECT_EQ(logged().find(c.logged), std::string::npos);  // not read yet
    // Drawn from several threads at once, each reading rows as it needs.
    const int channels = c.spec.samples;
    std::vector<Bytes> drawn(4);
    std::vector<int> toldMissing(4, 0);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < drawn.size(); ++t)
      threads.emplace_back([&, t] {
        drawn[t] = Pixels(*image, 8, channels);
        toldMissing[t] = qixTiledImage::TakeMissingTileOfThisThread().has_value() ? 1 : 0;
      });
    for (std::thread& thread : threads)
      thread.join();
    // Every thread that drew a tile as missing may say so, not only the
    // first (the log names each tile once).
    for (int told : toldMissing)
      EXPECT_EQ(told, toldMissing.front());
    EXPECT_FALSE(qixTiledImage::TakeMissingTileOfThisThread()) << "another thread's draw";
    for (const Bytes& pixels : drawn)
      EXPECT_EQ(pixels, drawn.front());
    const Bytes& got = drawn.front();
    const Bytes want = PatternPixels(c.spec.width, c.spec.height, channels, 8);
    ASSERT_EQ(got.size(), want.size());
    int differing = 0;
    int differingInside = 0;
    for (int y = 0; y < c.spec.height; ++y)
      for (int x = 0; x < c.spec.width; ++x) {
        const bool inside = x >= c.damaged.left && x < c.damaged.right && y >= c.damaged.top && y < c.damaged.bottom;
        const std::size_t at = static_cast<std::size_t>((y * c.spec.width + x) * channels);
        const bool same = std::equal(got.begin() + static_cast<std::ptrdiff_t>(at),
                                     got.begin() + static_cast<std::ptrdiff_t>(at) + channels,
                                     want.begin() + static_cast<std::ptrdiff_t>(at));
        (inside ? differingInside : differing) += same ? 0 : 1;
      }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(differingInside, 0);
    const std::string text = logged();
    EXPECT_NE(text.find(c.logged), std::string::npos) << text;
    if (c.outside) {
      EXPECT_NE(text.find("and is drawn as missing"), std::string::npos) << text;
    }
    EXPECT_EQ(toldMissing.front() == 1, text.find("cannot be decoded and is drawn as missing") != std::string::npos)
        << text;
  }

  // Read at once, the same damage refuses the open.
  ImageSpec small = Spec(32, 32, 3, 8, 8);
  small.tile = {4, 4};
  Bytes file = MakeImageFile(small);
  patch(file, 324, 40, static_cast<std::uint32_t>(file.size() + 16));
  EXPECT_EQ(Thrown([&] { Open(file, "small.tif"); }).first, 1037);
}

TEST(TiffImage, MalformedDescriptiveTagsAreSkippedAndLogged)
{
  const OwnLogFile ownLog(qixtest::TempDir("MalformedDescriptiveTags") / "process.log");
  const Bytes file = MakeImageFile(Spec(4, 4, 1, 8, 1), [](TiffBuilder& b, int d) {
    b.AddAscii(d, 306, "30.11.2022 23:59");
    b.Add(d, 271, TiffShort, {1, 2});  // a Make of two numbers
  });
  auto image = Open(file, "bad-date-tag.tif");
  EXPECT_TRUE(image->GetMetadata(qixImageKeys::CreationDateTime).IsNull());
  EXPECT_TRUE(image->GetMetadata(qixImageKeys::HardwareMake).IsNull());
  const Bytes log = ReadFile(ownLog.GetPath());
  const std::string text(log.begin(), log.end());
  EXPECT_NE(text.find("Skipped malformed TIFF DateTime '30.11.2022 23:59' of 'bad-date-tag.tif'"), std::string::npos);
}

TEST(TiffImage, SubIfdsBecomePyramidLevels)
{
  TiffBuilder b(true, true);
  const int main = b.AddDirectory();
  std::vector<int> levels;
  for (int level = 0; level < 3; ++level) {
    const int d = level == 0 ? main : b.AddDirectory(false);
    if (level > 0)
      levels.push_back(d);
    const int w = 64 >> level;
    const int h = 48 >> level;
    b.Add(d, 256, TiffLong, {static_cast<std::uint64_t>(w)});
    b.Add(d, 257, TiffLong, {static_cast<std::uint64_t>(h)});
    b.Add(d, 259, TiffShort, {1});
    b.Add(d, 273, TiffLong8, {b.AddData(Bytes(static_cast<std::size_t>(w * h), static_cast<std::uint8_t>(level)))});
    b.Add(d, 279, TiffLong, {static_cast<std::uint64_t>(w * h)});
  }
  b.AddDirRefs(main, 330, TiffIfd8, levels);
  // A second page, not read.
  const int page = b.AddDirectory();
  b.Add(page, 256, TiffLong, {1});
  auto image = Open(b.Build());
  auto* pyramid = dynamic_cast<qixPyramidImage*>(image->GetInnerImage());
  ASSERT_NE(pyramid, nullptr);
  ASSERT_EQ(pyramid->GetLevels().size(), 3u);
  EXPECT_EQ(pyramid->GetLevels()[2]->GetRawPixelDimensions(), (qixSize{16, 12}));
  EXPECT_EQ(image->GetRawPixelDimensions(), (qixSize{64, 48}));
  EXPECT_EQ(Pixels(*pyramid->GetLevels()[1], 8, 1), Bytes(32 * 24, 1));
}

TEST(TiffImage, RefusalsOfTheFirstDirectory)
{
  const auto thrown = [](const Bytes& file) { return Thrown([&] { Open(file, "refused.tif"); }); };
  ImageSpec packbits = Spec(8, 8, 1, 8, 32773);
  EXPECT_EQ(thrown(MakeImageFile(packbits)),
            std::make_pair(1028, std::string("unsupported compression scheme (0x8005) found in TIFF file 'refused.tif'")));
  EXPECT_EQ(thrown(MakeImageFile(Spec(8, 8, 1, 8, 6))).first, 1028);   // old-style JPEG
  EXPECT_EQ(thrown(MakeImageFile(Spec(8, 8, 1, 4, 1))).first, 1028);   // 4-bit samples
}

TEST(TiffImage, WrittenImageWithoutInnerImageRefusesOperations)
{
  const auto dir = qixtest::TempDir("tiff-image-written");
  const auto path = dir / "written.tif";
  qixRawBufferImage source(20, 10, qixPixelFormatRGB8);
  source.Cls(qixColor(0x00336699));
  source.SetPhysicalBounds({0, 0, 5000, 2500});
  source.SetWavelength(520.0f);
  qixTiffImage target(std::make_unique<qixLocalFile>(qixFilename(path.string())), false);
  EXPECT_EQ(Thrown([&] { target.GetPixelFormat(); }),
            std::make_pair(1029, std::string("qixTiffImage::GetPixelFormat")));
  target.CopyFromImage(source, qixEmptyOptions);
  EXPECT_EQ(target.GetRawPixelDimensions(), (qixSize{20, 10}));
  EXPECT_EQ(target.GetPhysicalBounds(), (qixRect{0, 0, 5000, 2500}));
  EXPECT_FLOAT_EQ(target.GetWavelength(), 520.0f);
  for (const auto& operation : std::vector<std::function<void()>>{
           [&] { target.GetPixelFormat(); }, [&] { target.GetNoChannels(); },
           [&] { target.GetMetadata(qixImageKeys::Description); },
           [&] { Pixels(target, 8, 3); }})
    EXPECT_EQ(Thrown(operation).first, 8);

  // Read back: the same size, pixels and physical size.
  qixTiffImage back(std::make_unique<qixLocalFile>(qixFilename(path.string())), true);
  EXPECT_EQ(back.GetPhysicalBounds(), (qixRect{-2500, -1250, 2500, 1250}));
  const Bytes pixels = Pixels(back, 8, 3);
  EXPECT_EQ(pixels[0], 0x99);
  EXPECT_EQ(pixels[1], 0x66);
  EXPECT_EQ(pixels[2], 0x33);
  back.Close();
  EXPECT_EQ(Thrown([&] { back.GetNoChannels(); }).first, 1029);
}

}  // namespace
