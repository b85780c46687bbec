// What one directory says about its pixels: strips and tiles, planes,
// locations, refusals, physical size and DateTime texts.
#include "formats/tiff/qixTiffLayout.h"
#include "tests/formats/TiffTestSupport.h"

#include <gtest/gtest.h>

using namespace tifftest;

namespace {

// A directory of an image with the given tags added by fill; the reader and
// its block stay alive for the test.
struct Directory {
  std::unique_ptr<MemoryFile> file;
  std::unique_ptr<qixTiffReader> reader;
  qixTiffTagBlock block;
};

template <class Reader = qixTiffReader>
Directory Make(bool big, bool little, const std::function<void(TiffBuilder&, int)>& fill)
{
  TiffBuilder b(big, little);
  const int d = b.AddDirectory();
  fill(b, d);
  Directory dir;
  dir.file = std::make_unique<MemoryFile>(b.Build());
  dir.reader = std::make_unique<Reader>(dir.file.get());
  std::int64_t offset = dir.reader->GetFirstIfdOffset();
  dir.reader->ReadDirectory(offset, dir.block);
  return dir;
}

// An uncompressed image of w x h with the strips of rows each, data present.
void Stripped(TiffBuilder& b, int d, int w, int h, int samples, std::uint64_t rows, std::uint16_t arrayType)
{
  b.Add(d, 256, TiffLong, {static_cast<std::uint64_t>(w)});
  b.Add(d, 257, TiffLong, {static_cast<std::uint64_t>(h)});
  b.Add(d, 259, TiffShort, {1});
  b.Add(d, 277, TiffShort, {static_cast<std::uint64_t>(samples)});
  b.Add(d, 278, TiffLong, {rows});
  const std::uint64_t perStrip = std::min<std::uint64_t>(rows, static_cast<std::uint64_t>(h));
  std::vector<std::uint64_t> offsets;
  std::vector<std::uint64_t> counts;
  for (std::uint64_t y = 0; y < static_cast<std::uint64_t>(h); y += perStrip) {
    const std::uint64_t n = std::min<std::uint64_t>(perStrip, static_cast<std::uint64_t>(h) - y) * w * samples;
    offsets.push_back(b.AddData(Bytes(n, 0x11)));
    counts.push_back(n);
  }
  b.Add(d, 273, arrayType, offsets);
  b.Add(d, 279, arrayType, counts);
}

TEST(TiffLayout, StripsOfEveryShape)
{
  // One strip of the whole height (RowsPerStrip 2^32 - 1), read from the
  // entries themselves.
  Directory one = Make(false, false, [](TiffBuilder& b, int d) { Stripped(b, d, 10, 7, 3, 0xFFFFFFFFu, TiffLong); });
  const auto single = ReadTiffLayout(*one.reader, one.block, true);
  ASSERT_TRUE(single);
  EXPECT_TRUE(single->IsSingle());
  EXPECT_FALSE(single->tiled);
  EXPECT_EQ(single->tileSize, (qixSize{10, 7}));
  EXPECT_EQ(single->locations[0][0].size, 210u);

  // Three strips of SHORT offsets (2 bytes each), the last one cut to the
  // two rows left.
  Directory three = Make(false, true, [](TiffBuilder& b, int d) { Stripped(b, d, 6, 10, 1, 4, TiffShort); });
  const auto strips = ReadTiffLayout(*three.reader, three.block, true);
  ASSERT_TRUE(strips);
  EXPECT_EQ(strips->tilesDown, 3);
  EXPECT_EQ(strips->GetTileSize(0), (qixSize{6, 4}));
  EXPECT_EQ(strips->GetTileSize(2), (qixSize{6, 2}));
  EXPECT_EQ(strips->locations[0][2].size, 12u);
  EXPECT_EQ(strips->locations[0][1].offset, strips->locations[0][0].offset + 24);

  // Two LONG strips of a big-endian BigTIFF fit its entries.
  Directory two = Make(true, false, [](TiffBuilder& b, int d) { Stripped(b, d, 5, 4, 1, 2, TiffLong); });
  const auto pair = ReadTiffLayout(*two.reader, two.block, true);
  ASSERT_TRUE(pair);
  EXPECT_EQ(pair->locations[0][1].offset, pair->locations[0][0].offset + 10);
  EXPECT_EQ(pair->locations[0][1].size, 10u);
}

TEST(TiffLayout, TilesPlanesAndSparseTiles)
{
  Directory dir = Make(false, true, [](TiffBuilder& b, int d) {
    b.Add(d, 256, TiffLong, {300});
    b.Add(d, 257, TiffLong, {1000});
    b.Add(d, 259, TiffShort, {8});
    b.Add(d, 277, TiffShort, {3});
    b.Add(d, 284, TiffShort, {2});
    b.Add(d, 317, TiffShort, {2});
    b.Add(d, 322, TiffShort, {256});
    b.Add(d, 323, TiffShort, {256});
    std::vector<std::uint64_t> offsets;
    std::vector<std::uint64_t> counts;
    for (int k = 0; k < 3 * 8; ++k) {
      offsets.push_back(k == 5 ? 0 : b.AddData(Bytes(static_cast<std::size_t>(10 + k), 0)));
      counts.push_back(k == 5 ? 0 : static_cast<std::uint64_t>(10 + k));
    }
    b.Add(d, 324, TiffLong, offsets);
    b.Add(d, 325, TiffLong, counts);
  });
  const auto layout = ReadTiffLayout(*dir.reader, dir.block, true);
  ASSERT_TRUE(layout);
  EXPECT_TRUE(layout->tiled);
  EXPECT_TRUE(layout->predictor);
  EXPECT_EQ(layout->planes, 3);
  EXPECT_EQ(layout->channelsPerPlane, 1);
  EXPECT_EQ(layout->tilesAcross, 2);
  EXPECT_EQ(layout->tilesDown, 4);
  EXPECT_EQ(layout->GetTileSize(3), (qixSize{256, 256}));  // tiles are stored whole
  ASSERT_EQ(layout->locations.size(), 3u);
  EXPECT_EQ(layout->locations[0][5].size, 0u);             // missing tile
  EXPECT_EQ(layout->locations[2][7].size, 10u + 23);
}

TEST(TiffLayout, HighWordsFromCompanionTags)
{
  struct CompanionReader final : qixTiffReader {
    using qixTiffReader::qixTiffReader;
    void GetOffsetHighWordTags(std::uint16_t& offsets, std::uint16_t& counts) const override
    {
      offsets = 65000;
      counts = 65001;
    }
  };
  Directory dir = Make<CompanionReader>(false, true, [](TiffBuilder& b, int d) {
    b.Add(d, 256, TiffLong, {64});
    b.Add(d, 257, TiffLong, {32});
    b.Add(d, 259, TiffShort, {8});
    b.Add(d, 322, TiffLong, {32});
    b.Add(d, 323, TiffLong, {32});
    b.Add(d, 324, TiffLong, {16, 16});
    b.Add(d, 325, TiffLong, {0, 0});
    b.Add(d, 65000, TiffLong, {0, 0});
    b.Add(d, 65001, TiffLong, {0, 0});
  });
  // The companion words are read: zero here, so the tiles are missing but
  // lie inside the file.
  const auto layout = ReadTiffLayout(*dir.reader, dir.block, true);
  ASSERT_TRUE(layout);
  EXPECT_EQ(layout->locations[0][1].offset, 16u);
}

struct RefusedCase {
  const char* name;
  std::function<void(TiffBuilder&, int)> fill;
  int code;
  const char* message;
};

class TiffLayoutRefusedTest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(TiffLayoutRefusedTest, IsRefused)
{
  const RefusedCase& c = GetParam();
  Directory dir = Make(false, true, c.fill);
  const auto thrown = Thrown([&] { ReadTiffLayout(*dir.reader, dir.block, true); });
  EXPECT_EQ(thrown.first, c.code) << thrown.second;
  if (c.message) {
    EXPECT_EQ(thrown.second, c.message);
  }
}

void Base(TiffBuilder& b, int d)
{
  Stripped(b, d, 8, 8, 1, 4, TiffLong);
}

const RefusedCase kRefused[] = {
    // Two samples are grey with an extra sample, which JPEG data cannot
    // leave out; five are no picture this reader shows.
    {"tiff-two-samples-jpeg",
     [](TiffBuilder& b, int d) {
       b.Add(d, 256, TiffLong, {8});
       b.Add(d, 257, TiffLong, {8});
       b.Add(d, 259, TiffShort, {7});
       b.Add(d, 277, TiffShort, {2});
       b.Add(d, 273, TiffLong, {b.AddData(Bytes(64, 0))});
       b.Add(d, 279, TiffLong, {64});
     },
     1028, "image must have 1 or 3 channels"},
    {"tiff-five-samples", [](TiffBuilder& b, int d) { Stripped(b, d, 8, 8, 5, 8, TiffLong); }, 1028,
     "image must have 1 or 3 channels"},
    {"tiff-zero-width",
     [](TiffBuilder& b, int d) {
       b.Add(d, 256, TiffLong, {0});
       b.Add(d, 257, TiffLong, {8});
       b.Add(d, 259, TiffShort, {1});
     },
     1037, "width and/or height not specified"},
    {"tiff-oversize",
     [](TiffBuilder& b, int d) {
       b.Add(d, 256, TiffLong, {1u << 25});
       b.Add(d, 257, TiffLong, {8});
       b.Add(d, 259, TiffShort, {1});
     },
     1037, nullptr},
    {"tiff-no-compression-tag-no-pixels",
     [](TiffBuilder& b, int d) {
       b.Add(d, 256, TiffLong, {8});
       b.Add(d, 257, TiffLong, {8});
     },
     1028, "unsupported compression scheme (0x0) found in TIFF file 'memory.tif'"},
    {"tiff-packbits",
     [](TiffBuilder& b, int d) {
       b.Add(d, 256, TiffLong, {8});
       b.Add(d, 257, TiffLong, {8});
       b.Add(d, 259, TiffShort, {32773});
     },
     1028, "unsupported compression scheme (0x8005) found in TIFF file 'memory.tif'"},
    {"tiff-predictor-3", [](TiffBuilder& b, int d) { Base(b, d); b.Add(d, 317, TiffShort, {3}); }, 1028,
     "Unsupported TIFF predictor (3)"},
    {"tiff-fill-order-2", [](TiffBuilder& b, int d) { Base(b, d); b.Add(d, 266, TiffShort, {2}); }, 1028,
     "Unsupported TIFF FillOrder (2) in TIFF file 'memory.tif': only bits filled most significant first are read"},
    {"tiff-bits-differ", [](TiffBuilder& b, int d) { Base(b, d); b.Add(d, 258, TiffShort, {8, 8, 16}); }, 1028,
     "Only TIFF images where all channels have the same bit depth are supported"},
    {"tiff-bits-ascii", [](TiffBuilder& b, int d) { Base(b, d); b.AddAscii(d, 258, "8"); }, 1028,
     "TIFF tag 258 (BitsPerSample) must be of type 'short'"},
    {"tiff-bits-count-2", [](TiffBuilder& b, int d) { Base(b, d); b.Add(d, 258, TiffShort, {8, 8}); }, 1028,
     "Unsupported TIFF tag 258 (BitsPerSample) count (2)"},
    {"tiff-tile-width-zero",
     [](TiffBuilder& b, int d) {
       b.Add(d, 256, TiffLong, {8});
       b.Add(d, 257, TiffLong, {8});
       b.Add(d, 259, TiffShort, {1});
       b.Add(d, 322, TiffLong, {0});
       b.Add(d, 323, TiffLong, {16});
     },
     1037, nullptr},
    {"tiff-strip-offsets-missing",
     [](TiffBuilder& b, int d) {
       b.Add(d, 256, TiffLong, {8});
       b.Add(d, 257, TiffLong, {8});
       b.Add(d, 259, TiffShort, {1});
       b.Add(d, 279, TiffLong, {64});
     },
     1027, "0x111"},
    {"tiff-strip-offset-past-end",
     [](TiffBuilder& b, int d) {
       b.Add(d, 256, TiffLong, {8});
       b.Add(d, 257, TiffLong, {8});
       b.Add(d, 259, TiffShort, {1});
       b.Add(d, 273, TiffLong, {100000});
       b.Add(d, 279, TiffLong, {64});
     },
     1037, nullptr},
    {"tiff-strip-count-past-end",
     [](TiffBuilder& b, int d) {
       b.Add(d, 256, TiffLong, {8});
       b.Add(d, 257, TiffLong, {8});
       b.Add(d, 259, TiffShort, {1});
       b.Add(d, 273, TiffLong, {16});
       b.Add(d, 279, TiffLong, {0xFFFFFFF0u});
     },
     1037, nullptr},
    {"tiff-single-strip-empty",
     [](TiffBuilder& b, int d) {
       b.Add(d, 256, TiffLong, {8});
       b.Add(d, 257, TiffLong, {8});
       b.Add(d, 259, TiffShort, {1});
       b.Add(d, 273, TiffLong, {16});
       b.Add(d, 279, TiffLong, {0});
     },
     1037, nullptr},
    {"tiff-too-few-strips",
     [](TiffBuilder& b, int d) {
       b.Add(d, 256, TiffLong, {8});
       b.Add(d, 257, TiffLong, {8});
       b.Add(d, 259, TiffShort, {1});
       b.Add(d, 278, TiffLong, {2});
       b.Add(d, 273, TiffLong, {16, 16, 16});
       b.Add(d, 279, TiffLong, {1, 1, 1});
     },
     1033, "incorrect number of elements in TIFF tag"},
    {"tiff-tile-grid-too-large",
     [](TiffBuilder& b, int d) {
       b.Add(d, 256, TiffLong, {1u << 24});
       b.Add(d, 257, TiffLong, {1u << 24});
       b.Add(d, 259, TiffShort, {1});
       b.Add(d, 322, TiffLong, {1});
       b.Add(d, 323, TiffLong, {1});
       b.Add(d, 324, TiffLong, {16});
       b.Add(d, 325, TiffLong, {1});
     },
     1037, nullptr},
};

INSTANTIATE_TEST_SUITE_P(Cases, TiffLayoutRefusedTest, ::testing::ValuesIn(kRefused), [](const auto& info) {
  std::string name = info.param.name;
  std::replace(name.begin(), name.end(), '-', '_');
  return name;
});

TEST(TiffLayout, UnsupportedCompressionWithoutThrowGivesNothing)
{
  Directory dir = Make(false, true, [](TiffBuilder& b, int d) {
    b.Add(d, 256, TiffLong, {8});
    b.Add(d, 257, TiffLong, {8});
    b.Add(d, 259, TiffShort, {32773});  // PackBits
  });
  EXPECT_FALSE(ReadTiffLayout(*dir.reader, dir.block, false));
}

TEST(TiffLayout, PhysicalBounds)
{
  const auto bounds = [](std::uint64_t w, std::uint64_t h, std::vector<std::uint64_t> x, std::vector<std::uint64_t> y,
                         int unit) {
    Directory dir = Make(false, true, [&](TiffBuilder& b, int d) {
      b.Add(d, 256, TiffLong, {w});
      b.Add(d, 257, TiffLong, {h});
      if (!x.empty())
        b.Add(d, 282, TiffRational, x);
      if (!y.empty())
        b.Add(d, 283, TiffRational, y);
      if (unit)
        b.Add(d, 296, TiffShort, {static_cast<std::uint64_t>(unit)});
    });
    return ReadTiffPhysicalBounds(*dir.reader, dir.block, {static_cast<int>(w), static_cast<int>(h)});
  };
  EXPECT_EQ(bounds(100000, 50000, {40000, 1}, {40000, 1}, 3),
            (qixRect{-12500000, -6250000, 12500000, 6250000}));
  // Inch by default: 254 pixels per inch are 100,000 nm a pixel.
  EXPECT_EQ(bounds(3, 2, {254, 1}, {254, 1}, 0), (qixRect{-150000, -100000, 150000, 100000}));
  // An odd size: half of 3 nm rounds away from zero.
  EXPECT_EQ(bounds(3, 1, {10000000, 1}, {10000000, 1}, 3), (qixRect{-2, -1, 1, 0}));
  EXPECT_FALSE(bounds(10, 10, {1, 1}, {1, 1}, 1));  // no unit
  EXPECT_FALSE(bounds(10, 10, {1, 1}, {}, 2));
  EXPECT_FALSE(bounds(10, 10, {0, 1}, {1, 1}, 2));
  EXPECT_FALSE(bounds(100000, 10, {1, 1000}, {1, 1}, 2));  // beyond 32 bits
}

TEST(TiffLayout, DateTimeTexts)
{
  const auto date = TryParseTiffDateTime("2021:03:04 05:06:07");
  ASSERT_TRUE(date);
  EXPECT_TRUE(date->IsLocal());
  EXPECT_EQ(date->Format(0, 1), "2021-03-04T05:06:07");
  for (const char* bad : {"2021:03:04 05:06:0", "2021:03:04 05:06:07Z", "2021:13:04 05:06:07", "20x1:03:04 05:06:07",
                          ""})
    EXPECT_FALSE(TryParseTiffDateTime(bad)) << bad;
}

}  // namespace
