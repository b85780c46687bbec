// Damaged TIFF files give errors, never a crash (these tests run under
// AddressSanitizer): a table of named defects with the refusal each gives,
// then truncated and bit-flipped copies of made and real files.
#include "formats/tiff/qixTiffImage.h"
#include "formats/tiff/qixTiffReader.h"
#include "image/qixFileImage.h"
#include "image/qixImageFormatRegistry.h"
#include "image/qixMetadataKeys.h"
#include "tests/common/TestData.h"
#include "tests/formats/QixiFixture.h"
#include "tests/formats/TiffImageFiles.h"

#include <gtest/gtest.h>

#include <random>

#include <sys/stat.h>
#include <unistd.h>

using namespace tifftest;

namespace {

// Opens the file as a TIFF image and draws it (whole when small, and into
// 64 x 64 pixels), then walks the whole directory chain building and drawing
// every directory's image. Returns the code of the qixException that stopped
// the opening, else that of the walk, -1 when neither was stopped. Any other
// exception fails the test.
int Exercise(const Bytes& bytes)
{
  const int open = Thrown([&] {
                     qixTiffImage image(std::make_unique<MemoryFile>(bytes), true);
                     const qixSize size = image.GetRawPixelDimensions();
                     qixRawBufferImage small(64, 64, qixPixelFormatDefault);
                     image.ScaleFromROIToROI(small, image.GetBounds(), small.GetBounds(), qixEmptyOptions);
                     if (std::int64_t{size.width} * size.height <= 1 << 20)
                       Pixels(image, 8, 3);
                   }).first;
  const int walk = Thrown([&] {
                     MemoryFile file(bytes);
                     qixTiffReader reader(&file);
                     std::int64_t offset = reader.GetFirstIfdOffset();
                     bool more = true;
                     while (more) {
                       qixTiffTagBlock block;
                       more = reader.ReadDirectory(offset, block);
                       std::unique_ptr<qixImage> page = reader.CreateImage(block, false);
                       if (page) {
                         qixRawBufferImage small(32, 32, qixPixelFormatDefault);
                         page->ScaleFromROIToROI(small, page->GetBounds(), small.GetBounds(), qixEmptyOptions);
                       }
                     }
                   }).first;
  return open != -1 ? open : walk;
}

ImageSpec Small(int compression, bool tiled)
{
  ImageSpec s;
  s.width = 40;
  s.height = 24;
  s.compression = compression;
  if (tiled)
    s.tile = {16, 16};
  else
    s.rowsPerStrip = 10;
  return s;
}

// The offset of a tag's entry value in the first directory of a classic
// little-endian file.
std::size_t ValueAt(const Bytes& file, std::uint16_t tag)
{
  MemoryFile probe(file);
  qixTiffReader reader(&probe);
  std::int64_t offset = reader.GetFirstIfdOffset();
  qixTiffTagBlock block;
  reader.ReadDirectory(offset, block);
  const int index = block.IndexOf(tag);
  return static_cast<std::size_t>(reader.GetFirstIfdOffset()) + 2 + 12 * static_cast<std::size_t>(index) + 8;
}

void Store32(Bytes& file, std::size_t at, std::uint32_t v)
{
  for (int i = 0; i < 4; ++i)
    file[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The offset of the data of strip or tile k (classic little-endian, LONG
// offsets stored out of line).
std::size_t DataAt(const Bytes& file, std::uint16_t offsetsTag, int k)
{
  const std::size_t array = ValueAt(file, offsetsTag);
  std::uint32_t where = 0;
  std::memcpy(&where, &file[array], 4);
  std::uint32_t data = 0;
  std::memcpy(&data, &file[where + 4 * static_cast<std::uint32_t>(k)], 4);
  return data;
}

struct CorruptCase {
  const char* name;
  std::function<Bytes()> make;
  int code;
};

class TiffCorruptTest : public ::testing::TestWithParam<CorruptCase> {};

TEST_P(TiffCorruptTest, GivesItsError)
{
  EXPECT_EQ(Exercise(GetParam().make()), GetParam().code);
}

const CorruptCase kCorrupt[] = {
    {"tiff-intact-raw-strips", [] { return MakeImageFile(Small(1, false)); }, -1},
    {"tiff-header-truncated", [] { return Bytes{'I', 'I', 42, 0, 8, 0}; }, 4},
    {"tiff-directory-loop",
     [] {
       Bytes f = MakeImageFile(Small(1, false));
       MemoryFile probe(f);
       qixTiffReader reader(&probe);
       const auto first = static_cast<std::size_t>(reader.GetFirstIfdOffset());
       std::uint16_t entries = 0;
       std::memcpy(&entries, &f[first], 2);
       Store32(f, first + 2 + 12 * entries, static_cast<std::uint32_t>(first));
       return f;
     },
     1033},
    {"tiff-subifd-loop",
     [] {
       TiffBuilder b(false, true);
       const int d = b.AddDirectory();
       Bytes pixels(64, 7);
       b.Add(d, 256, TiffLong, {8});
       b.Add(d, 257, TiffLong, {8});
       b.Add(d, 273, TiffLong, {b.AddData(pixels)});
       b.Add(d, 279, TiffLong, {64});
       b.AddDirRefs(d, 330, TiffLong, {d});
       return b.Build();
     },
     1033},
    {"tiff-subifd-nested-too-deep",
     [] {
       TiffBuilder b(false, true);
       const std::uint64_t pixels = b.AddData(Bytes(4, 1));
       std::vector<int> dirs;
       for (int i = 0; i < 20; ++i)
         dirs.push_back(b.AddDirectory(i == 0));
       for (int i = 0; i < 20; ++i) {
         b.Add(dirs[static_cast<std::size_t>(i)], 256, TiffLong, {2});
         b.Add(dirs[static_cast<std::size_t>(i)], 257, TiffLong, {2});
         b.Add(dirs[static_cast<std::size_t>(i)], 273, TiffLong, {pixels});
         b.Add(dirs[static_cast<std::size_t>(i)], 279, TiffLong, {4});
         if (i + 1 < 20)
           b.AddDirRefs(dirs[static_cast<std::size_t>(i)], 330, TiffLong, {dirs[static_cast<std::size_t>(i) + 1]});
       }
       return b.Build();
     },
     1037},
    {"tiff-subifd-offset-past-end",
     [] {
       return MakeImageFile(Small(1, false), [](TiffBuilder& b, int d) { b.Add(d, 330, TiffLong, {0x7FFFFFF0}); });
     },
     1037},
    {"tiff-strip-offset-past-end",
     [] {
       Bytes f = MakeImageFile(Small(1, false));
       const std::size_t array = ValueAt(f, 273);
       std::uint32_t where = 0;
       std::memcpy(&where, &f[array], 4);
       Store32(f, where + 4, 0x7FFFFFF0);
       return f;
     },
     1037},
    {"tiff-strip-count-past-end",
     [] {
       Bytes f = MakeImageFile(Small(8, false));
       const std::size_t array = ValueAt(f, 279);
       std::uint32_t where = 0;
       std::memcpy(&where, &f[array], 4);
       Store32(f, where, 0x7FFFFFF0);
       return f;
     },
     1037},
    {"tiff-strip-too-short-for-its-rows",
     [] {
       Bytes f = MakeImageFile(Small(1, false));
       const std::size_t array = ValueAt(f, 279);
       std::uint32_t where = 0;
       std::memcpy(&where, &f[array], 4);
       Store32(f, where + 8, 100);  // the last strip needs 4 x 40 x 3 bytes
       return f;
     },
     1037},
    {"tiff-tile-offsets-too-few",
     [] {
       Bytes f = MakeImageFile(Small(1, true));
       const std::size_t count = ValueAt(f, 324) - 4;
       Store32(f, count, 3);
       return f;
     },
     1033},
    {"tiff-tile-size-zero",
     [] {
       Bytes f = MakeImageFile(Small(1, true));
       Store32(f, ValueAt(f, 322), 0);
       return f;
     },
     1037},
    {"tiff-width-beyond-limit",
     [] {
       Bytes f = MakeImageFile(Small(1, false));
       Store32(f, ValueAt(f, 256), 0x7FFFFFFF);
       return f;
     },
     1037},
    {"tiff-rows-per-strip-zero",
     [] {
       ImageSpec s = Small(1, false);
       s.rowsPerStrip = 0;
       Bytes f = MakeImageFile(s);
       Store32(f, ValueAt(f, 278), 0);
       return f;
     },
     -1},
    {"tiff-deflate-not-zlib",
     [] {
       Bytes f = MakeImageFile(Small(8, true));
       const std::size_t data = DataAt(f, 324, 1);
       for (std::size_t i = 0; i < 8; ++i)
         f[data + i] = 0xFF;
       return f;
     },
     -1},  // a damaged tile is drawn as missing (DamagedTilesAreDrawnAsMissing)
    {"tiff-deflate-inflates-short",
     [] {
       ImageSpec s = Small(8, false);
       s.rowsPerStrip = 0;  // one strip of 24 rows, stored as 12
       s.height = 12;
       Bytes f = MakeImageFile(s);
       Store32(f, ValueAt(f, 257), 24);
       Store32(f, ValueAt(f, 278), 24);
       return f;
     },
     1037},
    {"tiff-lzw-code-beyond-table",
     [] {
       TiffBuilder b(false, true);
       const int d = b.AddDirectory();
       // Clear, then code 300 at 9 bits: 100000000 100101100.
       b.Add(d, 256, TiffLong, {4});
       b.Add(d, 257, TiffLong, {4});
       b.Add(d, 259, TiffShort, {5});
       b.Add(d, 273, TiffLong, {b.AddData({0x80, 0x4B, 0x00, 0x00})});
       b.Add(d, 279, TiffLong, {4});
       return b.Build();
     },
     1037},
    {"tiff-raw-32-bit-samples",
     [] {
       ImageSpec s = Small(1, false);
       s.bits = 32;
       s.samples = 1;
       return MakeImageFile(s);
     },
     1028},
    {"bigtiff-directory-count-huge",
     [] {
       ImageSpec s = Small(1, false);
       s.big = true;
       Bytes f = MakeImageFile(s);
       std::uint64_t first = 0;
       std::memcpy(&first, &f[8], 8);
       f[first + 7] = 0x40;
       return f;
     },
     1037},
};

INSTANTIATE_TEST_SUITE_P(Cases, TiffCorruptTest, ::testing::ValuesIn(kCorrupt), [](const auto& info) {
  std::string name = info.param.name;
  std::replace(name.begin(), name.end(), '-', '_');
  return name;
});

// A tile is decoded whole before it is cut to its image: a tile size far
// beyond the image, or one whose decoded pixels exceed the tile limit, is
// refused at open, the message naming it, before a draw allocates the tile;
// tiles that writers pad beyond small images still open and draw.
TEST(TiffCorrupt, TileSizesAreCheckedAgainstTheImageAndTheTileLimit)
{
  struct TileCase {
    const char* name;
    std::uint32_t imageWidth;
    std::uint32_t imageHeight;
    std::uint32_t tileWidth;
    std::uint32_t tileHeight;
    const char* refusal;  // nullptr: opens and draws
  };
  const TileCase cases[] = {
      {"width-far-beyond-the-image", 40, 24, 0xFFFFFF, 16, "tile size 16777215x16"},
      {"height-far-beyond-the-image", 40, 24, 16, 0xFFFFFF, "tile size 16x16777215"},
      {"over-the-tile-limit", 20000, 20000, 16384, 16384, "tile size 16384x16384"},
      {"padded-beyond-a-small-image", 40, 24, 512, 512, nullptr},
  };
  for (const TileCase& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes f = MakeImageFile(Small(8, true));
    Store32(f, ValueAt(f, 256), c.imageWidth);
    Store32(f, ValueAt(f, 257), c.imageHeight);
    Store32(f, ValueAt(f, 322), c.tileWidth);
    Store32(f, ValueAt(f, 323), c.tileHeight);
    const auto [code, message] = Thrown([&] {
      qixTiffImage image(std::make_unique<MemoryFile>(f), true);
      qixRawBufferImage small(64, 64, qixPixelFormatDefault);
      image.ScaleFromROIToROI(small, image.GetBounds(), small.GetBounds(), qixEmptyOptions);
    });
    if (c.refusal) {
      EXPECT_EQ(code, 1037) << message;
      EXPECT_NE(message.find(c.refusal), std::string::npos) << message;
    } else {
      EXPECT_EQ(code, -1) << message;
    }
  }
}

// Truncated and bit-flipped copies: any outcome but a crash or an exception
// of another family.
void Mutate(const Bytes& original, int flips, std::uint32_t seed, const char* what)
{
  std::mt19937 random(seed);
  for (std::size_t cut = 0; cut < original.size(); cut += std::max<std::size_t>(1, original.size() / 48)) {
    const Bytes truncated(original.begin(), original.begin() + static_cast<std::ptrdiff_t>(cut));
    EXPECT_NO_FATAL_FAILURE(Exercise(truncated)) << what << " cut at " << cut;
  }
  for (int i = 0; i < flips; ++i) {
    Bytes flipped = original;
    const int bits = 1 + static_cast<int>(random() % 4);
    for (int b = 0; b < bits; ++b) {
      const std::size_t at = random() % flipped.size();
      flipped[at] ^= static_cast<std::uint8_t>(1u << (random() % 8));
    }
    EXPECT_NO_FATAL_FAILURE(Exercise(flipped)) << what << " flip " << i;
  }
}

TEST(TiffCorruptCopies, MadeFiles)
{
  ImageSpec planar = Small(8, true);
  planar.planar = true;
  planar.predictor = true;
  ImageSpec big = Small(1, false);
  big.big = true;
  big.little = false;
  big.bits = 16;
  big.samples = 1;
  std::uint32_t seed = 1;
  for (const ImageSpec& s : {Small(1, false), Small(8, true), planar, big})
    Mutate(MakeImageFile(s), 150, seed++, "made");
}

TEST(TiffCorruptCopies, RealFiles)
{
  if (qixtest::TestDataDir().empty())
    GTEST_SKIP() << "sample files absent";
  std::uint32_t seed = 100;
  for (const char* path : {"tiff/bigtiff/BigTIFFMotorola.tif", "tiff/bigtiff/image-tiff-seq-1c-8b-tiled-bigtiff.tiff",
                           "tiff/pyramidal/pathml-small_HE_levels.tiff", "tiff/subifd/subsubifds.tif",
                           "tiff/tiled/libtiffpic-quad-tile.tif",
                           "tiff/malformed/tifftools-bad_subifd_offset.tif", "tiff/tiled/libvips-ojpeg-tile.tif"}) {
    const auto file = qixtest::TestDataDir() / path;
    if (std::filesystem::exists(file))
      Mutate(ReadFile(file), 60, seed++, path);
  }
}

}  // namespace

// A tile that cannot be decoded is a missing tile: the region is drawn
// without it, every other pixel as in the intact file, the destination left
// as it was where the tile would be.
TEST(TiffCorrupt, DamagedTilesAreDrawnAsMissing)
{
  for (const int compression : {8}) {
    SCOPED_TRACE(compression);
    const Bytes intact = MakeImageFile(Small(compression, true));
    Bytes damaged = intact;
    const std::size_t data = DataAt(damaged, 324, 1);
    for (std::size_t i = 0; i < 8; ++i)
      damaged[data + i] = 0xFF;
    const auto draw = [](const Bytes& bytes) {
      qixTiffImage image(std::make_unique<MemoryFile>(bytes), true);
      qixRawBufferImage out(40, 24, qixPixelFormat{8, 3, qixPixelFormat::PackingBytes, 0, qixPixelFormat::ModelRGB});
      out.Cls(qixColor(0x00123456u));
      image.ScaleFromROIToROI(out, image.GetBounds(), out.GetBounds(), qixEmptyOptions);
      return out.GetPixelAddress({0, 0}, true) == nullptr
                 ? Bytes()
                 : Bytes(out.GetPixelAddress({0, 0}, true), out.GetPixelAddress({0, 0}, true) + out.GetDataSize());
    };
    const Bytes want = draw(intact);
    Bytes got;
    ASSERT_EQ(Thrown([&] { got = draw(damaged); }).first, -1);
    ASSERT_EQ(got.size(), want.size());
    const std::size_t step = got.size() / 24;
    int differing = 0;
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 40; ++x) {
        const std::size_t at = static_cast<std::size_t>(y) * step + static_cast<std::size_t>(x) * 3;
        const bool inTile1 = x >= 16 && x < 32 && y < 16;
        if (inTile1)
          differing += got[at] != want[at] || got[at + 1] != want[at + 1] || got[at + 2] != want[at + 2];
        else
          ASSERT_TRUE(got[at] == want[at] && got[at + 1] == want[at + 1] && got[at + 2] == want[at + 2])
              << x << "," << y;
      }
    EXPECT_GT(differing, 0);
  }
}

// The corrupt-file table of the readers behind the format registry: each
// row a reader and a defect, the file written under the row's name and
// opened by path as a user names a slide, then drawn small. Its outcome is
// either a refusal at open - the code, with the message naming the file and
// the format - or an image whose damaged tiles are drawn as missing while
// everything else is drawn. Hostile rows (huge declared sizes and counts)
// must end under the central limits; their times go into bench/, not here.
namespace {

struct RegistryCorruptCase {
  const char* name;
  const char* file;    // the name the file is written under (its extension picks the reader)
  const char* format;  // the format's description, expected in the message
  std::function<Bytes()> make;
  int code;  // -1: opens and draws
  int drawCode = -1;  // opens, then the draw fails with this code naming the file (a single picture's damage)
  // Whether the slide's label is left out, its macro made (the associated
  // pictures are then asked for after the draw).
  bool labelLeftOut = false;
};

// The bytes of a row of the TIFF table above.
Bytes Made(const char* row)
{
  for (const CorruptCase& c : kCorrupt)
    if (std::string(c.name) == row)
      return c.make();
  ADD_FAILURE() << "no row " << row;
  return {};
}

Bytes CaseFile(const char* path)
{
  return ReadFile(std::filesystem::path(QIX_FORMATS_TEST_DIR) / ".." / "fuzz" / "cases" / path);
}

// A file of the test pattern with its bytes cut at half.
Bytes Half(Bytes bytes)
{
  bytes.resize(bytes.size() / 2);
  return bytes;
}

Bytes BitmapHeader(std::int32_t width, std::int32_t height)
{
  Bytes b(54, 0);
  b[0] = 'B';
  b[1] = 'M';
  Store32(b, 2, 54 + 12);
  Store32(b, 10, 54);
  Store32(b, 14, 40);
  Store32(b, 18, static_cast<std::uint32_t>(width));
  Store32(b, 22, static_cast<std::uint32_t>(height));
  b[26] = 1;
  b[28] = 24;
  b.resize(54 + 12, 0x80);
  return b;
}

// A grey JPEG whose frame header declares width x height pixels over
// `dataBytes` bytes of zero-filled coded data. The tables hold one code
// each: the DC table's codes a zero difference and the AC table's an end
// of block, each in one bit, so every block takes one bit of a progressive
// stream's DC scan and two of a baseline scan.
// A bare JPEG 2000 codestream of one grey component declaring the size in
// one tile, with 12 KB of zero data after its main header.
Bytes BareCodestream(std::uint32_t width, std::uint32_t height)
{
  Bytes b;
  auto u8 = [&](unsigned v) { b.push_back(static_cast<std::uint8_t>(v)); };
  auto u16 = [&](unsigned v) { u8(v >> 8); u8(v); };
  auto u32 = [&](std::uint32_t v) { u16(v >> 16); u16(v & 0xFFFF); };
  u16(0xFF4F);                                            // SOC
  u16(0xFF51); u16(41); u16(0);                           // SIZ, Rsiz
  u32(width); u32(height); u32(0); u32(0);                // picture and its origin
  u32(width); u32(height); u32(0); u32(0);                // one tile
  u16(1); u8(7); u8(1); u8(1);                            // one 8-bit component
  u16(0xFF52); u16(12); u8(0); u8(0); u16(1); u8(0);      // COD: LRCP, one layer
  u8(5); u8(4); u8(4); u8(0); u8(1);                      // five levels, 64 x 64 blocks, 5-3
  u16(0xFF5C); u16(19); u8(0x40);                         // QCD: no quantisation
  for (int i = 0; i < 16; ++i)
    u8(0x40);
  u16(0xFF90); u16(10); u16(0); u32(0); u8(0); u8(1);     // SOT, to the end
  u16(0xFF93);                                            // SOD
  b.resize(b.size() + 12 * 1024, 0);
  u16(0xFFD9);                                            // EOC
  return b;
}

Bytes OneCodeJpeg(int width, int height, bool progressive, int dataBytes)
{
  Bytes b{0xFF, 0xD8};
  const auto segment = [&b](std::uint8_t marker, const Bytes& body) {
    b.insert(b.end(), {0xFF, marker, static_cast<std::uint8_t>((body.size() + 2) >> 8),
                       static_cast<std::uint8_t>(body.size() + 2)});
    b.insert(b.end(), body.begin(), body.end());
  };
  Bytes dqt(65, 1);
  dqt[0] = 0;
  segment(0xDB, dqt);
  for (const std::uint8_t tableClass : {0x00, 0x10}) {
    Bytes dht(18, 0);
    dht[0] = tableClass;
    dht[1] = 1;  // one code of one bit, for symbol 0
    segment(0xC4, dht);
  }
  segment(progressive ? 0xC2 : 0xC0,
          {8, static_cast<std::uint8_t>(height >> 8), static_cast<std::uint8_t>(height),
           static_cast<std::uint8_t>(width >> 8), static_cast<std::uint8_t>(width), 1, 1, 0x11, 0});
  segment(0xDA, {1, 1, 0x00, 0, static_cast<std::uint8_t>(progressive ? 0 : 63), 0});
  b.resize(b.size() + static_cast<std::size_t>(dataBytes), 0);
  b.insert(b.end(), {0xFF, 0xD9});
  return b;
}

// A single-file slide of one 64 x 48 level at 0.1 mm a pixel whose
// placement moves it by 1.8 km: its physical bounds lie near the end of
// the 32-bit range on both sides.
Bytes QixiPlacedFarOff()
{
  qixitest::Directory level{64, 48, 3, true, 2, 40.0, 0, 0, {}};
  TiffBuilder b(false, true);
  qixitest::AddSlideDirectory(b, level, [](TiffBuilder& tb, int d) {
    tb.Add(d, 282, TiffRational, {1, 1});
    tb.Add(d, 283, TiffRational, {1, 1});
    tb.Add(d, 296, TiffShort, {3});
    tb.Add(d, 65422, TiffSLong, {1800000000});
    tb.Add(d, 65423, TiffSLong, {1800000000});
  });
  return b.Build();
}

// A JPEG XR sample of the shared folder changed by `change` (nothing when
// the folder is absent: the row is skipped).
Bytes JxrSample(const std::function<void(Bytes&)>& change)
{
  const auto dir = qixtest::TestDataDir();
  const auto path = dir / "jxr" / "czi-tiles" / "BF-1scene-nozstack-compression50pct.jxr";
  if (dir.empty() || !std::filesystem::exists(path))
    return {};
  Bytes bytes = ReadFile(path);
  change(bytes);
  return bytes;
}

// The shared SVS slide (nothing when the folder is absent: the row is
// skipped) with its label directory's width (a 16-bit ImageWidth in the
// classic little-endian TIFF) changed: the strips stay as they are.
Bytes SvsWithLabelWidth(std::uint16_t width)
{
  const auto dir = qixtest::TestDataDir();
  const auto path = dir / "svs" / "CMU-1-Small-Region.svs";
  if (dir.empty() || !std::filesystem::exists(path))
    return {};
  Bytes b = ReadFile(path);
  const auto u16 = [&](std::size_t at) { return static_cast<std::uint32_t>(b[at] | b[at + 1] << 8); };
  const auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
  bool changed = false;
  for (std::size_t ifd = u32(4); ifd != 0 && !changed; ifd = u32(ifd + 2 + 12 * u16(ifd))) {
    std::size_t widthEntry = 0;
    bool label = false;
    for (std::uint32_t k = 0; k < u16(ifd); ++k) {
      const std::size_t e = ifd + 2 + 12 * k;
      if (u16(e) == 256 && u16(e + 2) == 3)
        widthEntry = e;
      if (u16(e) == 270 && u32(e + 4) > 4)
        label = std::string(b.begin() + u32(e + 8), b.begin() + u32(e + 8) + u32(e + 4)).find("label") !=
                std::string::npos;
    }
    if (label && widthEntry != 0) {
      b[widthEntry + 8] = static_cast<std::uint8_t>(width);
      b[widthEntry + 9] = static_cast<std::uint8_t>(width >> 8);
      changed = true;
    }
  }
  EXPECT_TRUE(changed) << "no label directory";
  return b;
}

// The image header's width and height (less one) of a JPEG XR stream made
// 0xFFFF... : after the signature "WMPHOTO", a byte of version, two of flags
// and one of the output format, then 16-bit sizes in short headers and
// 32-bit ones in long headers (flag 0x80 of the third byte).
void JxrHugeSize(Bytes& b)
{
  const std::string signature = "WMPHOTO";
  const auto at = std::search(b.begin(), b.end(), signature.begin(), signature.end());
  ASSERT_NE(at, b.end());
  const std::size_t header = static_cast<std::size_t>(at - b.begin());
  const bool shortHeader = (b[header + 10] & 0x80) != 0;
  const std::size_t fieldBytes = shortHeader ? 2 : 4;
  for (std::size_t i = 0; i < 2 * fieldBytes; ++i)
    b[header + 12 + i] = 0xFF;
}

class RegistryCorruptTest : public ::testing::TestWithParam<RegistryCorruptCase> {};

TEST_P(RegistryCorruptTest, RefusedNamingFileAndFormatOrDrawnWithTilesMissing)
{
  const RegistryCorruptCase& c = GetParam();
  const auto folder = qixtest::TempDir((std::string("registry-corrupt-") + c.name).c_str());
  const auto path = folder / c.file;
  const Bytes bytes = c.make();
  if (bytes.empty())
    GTEST_SKIP() << "sample absent";
  WriteFile(path, bytes);
  std::unique_ptr<qixFileImage> image;
  const auto opened = Thrown([&] { image = OpenImage(qixString(path.string()), 0, qixEmptyOptions); });
  if (c.code != -1) {
    EXPECT_EQ(opened.first, c.code) << opened.second;
    EXPECT_NE(opened.second.find(path.string()), std::string::npos) << opened.second;
    EXPECT_NE(opened.second.find(c.format), std::string::npos) << opened.second;
    return;
  }
  ASSERT_EQ(opened.first, -1) << opened.second;
  ASSERT_NE(image, nullptr);
  qixRawBufferImage small(32, 32, qixPixelFormatDefault);
  const auto drawn =
      Thrown([&] { image->ScaleFromROIToROI(small, image->GetBounds(), small.GetBounds(), qixEmptyOptions); });
  EXPECT_EQ(drawn.first, c.drawCode) << drawn.second;
  if (c.drawCode != -1) {
    EXPECT_NE(drawn.second.find(path.string()), std::string::npos) << drawn.second;
  }
  if (c.labelLeftOut) {
    EXPECT_EQ(image->GetMetaImage(qixImageKeys::LabelImage), nullptr);
    EXPECT_NE(image->GetMetaImage(qixImageKeys::SlideImage), nullptr);
  }
}

const RegistryCorruptCase kRegistryCorrupt[] = {
    {"tif-truncated-at-half", "half.tif", "Tagged Image File Format",
     [] { return Half(MakeImageFile(Small(8, true))); }, 1037},
    {"tif-strip-offset-past-end", "offset.tif", "Tagged Image File Format", [] { return Made("tiff-strip-offset-past-end"); }, 1037},
    {"tif-strip-byte-count-wrong", "count.tif", "Tagged Image File Format", [] { return Made("tiff-strip-too-short-for-its-rows"); }, 1037},
    {"tif-width-huge", "wide.tif", "Tagged Image File Format", [] { return Made("tiff-width-beyond-limit"); }, 1037},
    {"tif-deflate-tile-damaged", "tile.tif", "Tagged Image File Format", [] { return Made("tiff-deflate-not-zlib"); }, -1},
    {"svs-jpegtables-count-huge", "tables.svs", "ScanScope Virtual Slide",
     [] { return CaseFile("svs_reader_fuzzer/jpegtables-count-huge"); }, 1033},
    // The label's width 387 made 65411 (its strips unchanged): decoding,
    // combining and scanning a 65411 x 463 label took minutes.
    {"svs-label-width-damaged", "label.svs", "ScanScope Virtual Slide", [] { return SvsWithLabelWidth(65411); }, -1,
     -1, true},
    {"ngr-strip-count-huge", "strips.ngr", "Ostrel Generic Raw",
     [] { return CaseFile("ngr_reader_fuzzer/huge-strip-count"); }, 1037},
    {"vms-layer-spacing-huge", "layers.vms", "Virtual Microscope Specimen",
     [] { return CaseFile("vms_reader_fuzzer/layer-spacing-huge"); }, 1037},
    {"vmu-layer-spacing-huge", "layers.vmu", "Uncompressed Virtual Microscope Specimen",
     [] { return CaseFile("vmu_reader_fuzzer/layer-spacing-huge"); }, 1037},
    {"bmp-width-huge", "wide.bmp", "Windows Bitmap", [] { return BitmapHeader(0x7FFFFFFF, 1); }, 8},
    {"bmp-truncated-at-half", "half.bmp", "Windows Bitmap", [] { return Half(BitmapHeader(2, 2)); }, 4},
    // 13 KB of data under frame headers of 32768 x 65000 (baseline) and
    // 32768 x 32768 (progressive, a 2 GiB coefficient store): refused at
    // open, before the picture's work or memory is spent.
    {"jpg-frame-huge", "frame.jpg", "JPEG Image", [] { return OneCodeJpeg(32768, 65000, false, 13000); }, 1037},
    {"jpg-progressive-frame-huge", "frame.jpg", "JPEG Image",
     [] { return OneCodeJpeg(32768, 32768, true, 13000); }, 1037},
    // A frame past the tile limit whose data codes every block opens.
    {"jpg-frame-large-with-its-data", "large.jpg", "JPEG Image",
     [] { return OneCodeJpeg(16384, 16400, false, 16384 * 16400 / 64 / 4 + 64); }, -1},
    {"qixi-placed-far-off", "far.qixi", "Ostrel Digital Pathology Image", [] { return QixiPlacedFarOff(); }, -1},
    {"jxr-truncated-at-half", "half.jxr", "JPEG XR Image", [] { return JxrSample([](Bytes& b) { b = Half(b); }); }, -1, 1045},
    {"jxr-size-huge", "huge.jxr", "JPEG XR Image", [] { return JxrSample(JxrHugeSize); }, 1037},
    // 12 KB declaring 30000 x 30000: refused at open, as the decoder would
    // need gigabytes for it.
    {"j2k-bare-codestream-huge", "bomb.j2k", "JPEG 2000 Image", [] { return BareCodestream(30000, 30000); }, 1037},
    // 12 KB declaring one grey 20000 x 20000 tile: within the allocation
    // limit, but its decode would take 2.4 GB and many seconds; refused at
    // open by the decode limit.
    {"j2k-bare-codestream-large", "large.j2k", "JPEG 2000 Image", [] { return BareCodestream(20000, 20000); }, 1037},
};

INSTANTIATE_TEST_SUITE_P(Rows, RegistryCorruptTest, ::testing::ValuesIn(kRegistryCorrupt), [](const auto& info) {
  std::string name = info.param.name;
  std::replace(name.begin(), name.end(), '-', '_');
  return name;
});

}  // namespace

// Files made by an independent encoder whose headers are then made to
// declare huge pictures (a 60000 x 60000 JPEG 2000 codestream of 16 x 16
// tiles): they open, or are refused naming the file and the format, and a
// thumbnail of them ends under the central limits. Skipped without the
// encoder.
TEST(RegistryCorrupt, HugeDeclaredPictureStaysUnderTheLimits)
{
  if (!HaveTool("opj_compress"))
    GTEST_SKIP() << "opj_compress absent";
  const auto folder = qixtest::TempDir("registry-corrupt-huge");
  const auto ppm = folder / "small.ppm";
  {
    std::ofstream out(ppm, std::ios::binary);
    out << "P6\n16 16\n255\n";
    for (int i = 0; i < 16 * 16 * 3; ++i)
      out.put(static_cast<char>(i * 7));
  }
  const char* const format = "JPEG 2000 Image";
  const auto path = folder / "huge.j2k";
  ASSERT_EQ(RunCommand("opj_compress -n 2 -i " + Quote(ppm) + " -o " + Quote(path)), 0);
  Bytes bytes = ReadFile(path);
  // The SIZ segment: marker 0xFF51, its length, capabilities, then the
  // picture's width and height as 32-bit big-endian numbers.
  std::size_t at = 0;
  while (at + 1 < bytes.size() && !(bytes[at] == 0xFF && bytes[at + 1] == 0x51))
    ++at;
  ASSERT_LT(at + 14, bytes.size());
  for (const std::size_t offset : {std::size_t{6}, std::size_t{10}}) {
    const std::uint32_t huge = 60000;
    for (std::size_t i = 0; i < 4; ++i)
      bytes[at + offset + i] = static_cast<std::uint8_t>(huge >> (8 * (3 - i)));
  }
  WriteFile(path, bytes);
  std::unique_ptr<qixFileImage> image;
  const auto opened = Thrown([&] { image = OpenImage(qixString(path.string()), 0, qixEmptyOptions); });
  if (opened.first != -1) {
    EXPECT_NE(opened.second.find(path.string()), std::string::npos) << opened.second;
    EXPECT_NE(opened.second.find(format), std::string::npos) << opened.second;
    return;
  }
  qixRawBufferImage small(32, 32, qixPixelFormatDefault);
  const auto drawn =
      Thrown([&] { image->ScaleFromROIToROI(small, image->GetBounds(), small.GetBounds(), qixEmptyOptions); });
  EXPECT_TRUE(drawn.first == -1 || drawn.first == 1037 || drawn.first == 1030) << drawn.first << " " << drawn.second;
}

// A FIFO or a device named as a slide (here through a link to /dev/zero)
// is refused at open, at once, naming it.
TEST(RegistryCorrupt, FifosAndDevicesNamedAsSlidesAreRefused)
{
  const auto folder = qixtest::TempDir("registry-corrupt-fifo");
  const auto fifo = folder / "pipe.svs";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The DICOM reader hands names to its decoder library, which reads them itself.
  const auto dicomFifo = folder / "pipe.dcm";
  ASSERT_EQ(::mkfifo(dicomFifo.c_str(), 0600), 0);
  const auto zero = folder / "zero.tif";
  std::filesystem::create_symlink("/dev/zero", zero);
  for (const auto& path : {fifo, dicomFifo, zero}) {
    SCOPED_TRACE(path.string());
    ::alarm(60);  // a blocking open or an endless read ends the program instead of hanging it
    const auto opened = Thrown([&] { OpenImage(qixString(path.string()), 0, qixEmptyOptions); });
    ::alarm(0);
    EXPECT_NE(opened.first, -1);
    EXPECT_NE(opened.second.find(path.string()), std::string::npos) << opened.second;
  }
}
