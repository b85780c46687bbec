// The real sample files of ../shared/testdata/tiff open as their manifest
// describes - size, channels and the pixels tifffile reads - or are refused
// with the code for what this reader does not support or finds damaged.
#include "formats/tiff/qixTiffImage.h"
#include "image/qixPyramidImage.h"
#include "image/qixTiledImage.h"
#include "tests/common/TestData.h"
#include "tests/formats/TiffTestSupport.h"

#include <gtest/gtest.h>

#include <cctype>

using namespace tifftest;

namespace {

struct RealFile {
  const char* path;
  int width;
  int height;
  int channels;
  int bits;
  int code;  // 0: opens
  const char* why;
  // JPEG data: 1 RGB, compared within 2; 2 subsampled YCbCr, compared by
  // luma on average (libjpeg interpolates chroma, our decoder repeats it).
  int lossy = 0;
  int stored = 0;  // samples a pixel the reference holds when more than shown (alpha left out)
};

// The first `channels` of every `stored` samples (of bytes bytes each).
Bytes ShownSamples(const Bytes& all, int channels, int stored, int bytes)
{
  Bytes shown;
  for (std::size_t at = 0; at + static_cast<std::size_t>(stored * bytes) <= all.size();
       at += static_cast<std::size_t>(stored * bytes))
    shown.insert(shown.end(), all.begin() + static_cast<std::ptrdiff_t>(at),
                 all.begin() + static_cast<std::ptrdiff_t>(at + static_cast<std::size_t>(channels * bytes)));
  return shown;
}

class TiffRealFileTest : public ::testing::TestWithParam<RealFile> {};

TEST_P(TiffRealFileTest, OpensAsDescribed)
{
  const RealFile& c = GetParam();
  QIX_REQUIRE_TESTDATA(std::string("tiff/") + c.path);
  std::unique_ptr<qixTiffImage> image;
  const auto thrown = Thrown([&] {
    image = std::make_unique<qixTiffImage>(std::make_unique<qixLocalFile>(qixFilename(testdata_path.string())), true);
  });
  if (c.code != 0) {
    EXPECT_EQ(thrown.first, c.code) << c.why << ": " << thrown.second;
    return;
  }
  ASSERT_EQ(thrown.first, -1) << thrown.second;
  EXPECT_EQ(image->GetRawPixelDimensions(), (qixSize{c.width, c.height}));
  EXPECT_EQ(image->GetNoChannels(), c.channels);
  EXPECT_EQ(image->GetBitsPerChannel(), c.bits);
  EXPECT_EQ(image->GetDataSize(), std::filesystem::file_size(testdata_path));
  if (!HaveTifffile())
    GTEST_SKIP() << "python3-tifffile absent: pixels not compared";
  // tifffile decodes no LZW without imagecodecs: tiffcp unpacks first.
  Bytes want;
  if (RunCommand(Oracle("pixels " + Quote(testdata_path)), &want) != 0) {
    if (!HaveTool("tiffcp"))
      GTEST_SKIP() << "libtiff-tools absent: pixels not compared";
    const auto plain = qixtest::TempDir("tiff-real-plain") / "plain.tif";
    want.clear();
    // libtiff copies no subsampled old-style JPEG; its RGBA reading
    // converts it (the alpha sample is left out below).
    if (RunCommand("tiffcp -c none -p contig " + Quote(testdata_path) + " " + Quote(plain)) != 0) {
      ASSERT_TRUE(HaveTool("tiff2rgba"));
      ASSERT_EQ(RunCommand("tiff2rgba -c none " + Quote(testdata_path) + " " + Quote(plain)), 0);
      ASSERT_EQ(RunCommand(Oracle("pixels " + Quote(plain)), &want), 0);
      want = ShownSamples(want, c.channels, 4, c.bits / 8);
    }
    // libtiff leaves YCbCr JPEG tiles as YCbCr samples, which tifffile
    // does not read: such a file is only checked for opening.
    if (want.empty() && RunCommand(Oracle("pixels " + Quote(plain)), &want) != 0 && c.lossy == 2)
      GTEST_SKIP() << "no reference decoding of the YCbCr samples";
    ASSERT_FALSE(want.empty());
  }
  if (c.stored != 0)
    want = ShownSamples(want, c.channels, c.stored, c.bits / 8);
  const Bytes got = Pixels(*image, c.bits, c.channels);
  if (c.lossy == 2)
    EXPECT_LE(MeanLumaDifference(got, want), 1.0);
  else
    EXPECT_EQ(FirstDifference(got, want, c.width, c.channels * c.bits / 8, c.lossy ? 2 : 0), "");
}

const RealFile kRealFiles[] = {
    {"bigtiff/BigTIFF.tif", 64, 64, 3, 8, 0, ""},
    {"bigtiff/BigTIFFMotorola.tif", 64, 64, 3, 8, 0, ""},
    {"bigtiff/ScanImageBigTIFFv57.tif", 64, 64, 1, 16, 0, ""},
    {"bigtiff/image-tiff-seq-1c-8b-tiled-bigtiff.tiff", 16, 16, 1, 8, 0, ""},
    {"pyramidal/pathml-small_HE_levels.tiff", 300, 250, 3, 8, 0, ""},
    {"tiled/image-tiff-tiled-oversize-gray-i8.tif", 499, 374, 1, 8, 0, ""},
    {"tiled/image-tiff-tiled-rect-rgb-u8.tif", 490, 367, 3, 8, 0, ""},
    {"tiled/libtiffpic-quad-tile.tif", 512, 384, 3, 8, 0, ""},
    {"tiled/pillow-tiff_tiled_planar_lzw.tiff", 278, 374, 3, 8, 0, ""},
    {"tiled/pillow-tiff_tiled_raw.tif", 278, 374, 3, 8, 0, ""},
    {"tiled/image-tiff-tiled-jpeg-rgb-u8.tif", 374, 499, 3, 8, 0, "", 1},
    {"tiled/pillow-tiff_tiled_ycbcr_jpeg_2x2_sampling.tif", 480, 360, 3, 8, 0, "", 2},
    {"tiled/libvips-ojpeg-tile.tif", 234, 213, 3, 8, 0, "old-style JPEG, tables in tags", 2},
    {"subifd/subsubifds.tif", 32, 32, 1, 8, 0, "grey with alpha: the alpha left out", 0, 2},
    {"malformed/tifftools-bad_header1.tif", 0, 0, 0, 0, 6, "version 298"},
    {"malformed/tifftools-bad_ifd_offset.tif", 32, 32, 1, 8, 0, "the first directory is sound", 0, 2},
    {"malformed/tifftools-bad_subifd_offset.tif", 32, 32, 1, 8, 1037, "a SubIFD offset past the end of the file"},
};

INSTANTIATE_TEST_SUITE_P(Files, TiffRealFileTest, ::testing::ValuesIn(kRealFiles), [](const auto& info) {
  std::string name = info.param.path;
  for (char& ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch)))
      ch = '_';
  return name;
});

TEST(TiffRealFiles, OversizeTileIsCutToTheImage)
{
  QIX_REQUIRE_TESTDATA("tiff/tiled/image-tiff-tiled-oversize-gray-i8.tif");
  qixTiffImage image(std::make_unique<qixLocalFile>(qixFilename(testdata_path.string())), true);
  auto* tiled = dynamic_cast<qixTiledImage*>(image.GetInnerImage());
  ASSERT_NE(tiled, nullptr);
  EXPECT_EQ(tiled->GetColumnWidths(), (std::vector<std::int32_t>{512}));
  EXPECT_EQ(image.GetRawPixelDimensions(), (qixSize{499, 374}));
}

TEST(TiffRealFiles, ResolutionGivesThePhysicalSize)
{
  QIX_REQUIRE_TESTDATA("tiff/pyramidal/pathml-small_HE_levels.tiff");
  // 28.34 pixels per centimetre (72 per inch): 352,858 nm a pixel.
  qixTiffImage image(std::make_unique<qixLocalFile>(qixFilename(testdata_path.string())), true);
  const qixRect bounds = image.GetPhysicalBounds();
  EXPECT_NEAR(bounds.right - bounds.left, 300 * 352778, 300 * 300);
  EXPECT_NEAR(bounds.bottom - bounds.top, 250 * 352778, 250 * 300);
  EXPECT_EQ(bounds.left, -(bounds.right - bounds.left + 1) / 2);
}

// Old-style JPEG is read in the layouts libtiff reads (tables in the tags,
// baseline coding; or a complete interchange stream); the rest is refused
// naming why.
TEST(TiffRealFiles, OldStyleJpegOfOtherLayoutsIsRefused)
{
  struct Case {
    const char* why;
    std::function<void(TiffBuilder&, int)> extra;
  };
  const Case cases[] = {
      {"in an interchange stream", [](TiffBuilder& b, int d) { b.Add(d, 513, TiffLong, {8}); }},
      {"with an interchange stream outside the file", [](TiffBuilder& b, int d) { b.Add(d, 513, TiffLong, {1u << 30}); }},
      {"other than baseline", [](TiffBuilder& b, int d) { b.Add(d, 512, TiffShort, {14}); }},
      {"without its tables", [](TiffBuilder&, int) {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    TiffBuilder b(false, false);
    const int d = b.AddDirectory();
    b.Add(d, 256, TiffLong, {16});
    b.Add(d, 257, TiffLong, {16});
    b.Add(d, 259, TiffShort, {6});
    b.Add(d, 262, TiffShort, {6});
    b.Add(d, 277, TiffShort, {3});
    b.Add(d, 278, TiffLong, {16});
    b.Add(d, 273, TiffLong, {b.AddData(Bytes(64, 0))});
    b.Add(d, 279, TiffLong, {64});
    c.extra(b, d);
    const auto thrown = Thrown([&] { qixTiffImage image(std::make_unique<MemoryFile>(b.Build()), true); });
    EXPECT_EQ(thrown.first, 1028) << thrown.second;
    EXPECT_NE(thrown.second.find(c.why), std::string::npos) << thrown.second;
  }
}

}  // namespace
