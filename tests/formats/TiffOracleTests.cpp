// Files made at test time by independent tools - libtiff's tiffcp, libvips
// and tifffile - open with the right layout and pixels, or are refused with
// the code for what this reader does not support. Each case skips when its
// tool is absent (the oracle packages of scripts/setup.sh).
#include "formats/tiff/qixTiffImage.h"
#include "formats/tiff/qixTiffLayout.h"
#include "image/qixLZWTile.h"
#include "image/qixPyramidImage.h"
#include "image/qixTiledImage.h"
#include "tests/common/TestData.h"
#include "tests/formats/TiffTestSupport.h"

#include <gtest/gtest.h>

using namespace tifftest;

namespace {

struct OracleCase {
  const char* name;
  const char* tool;      // "tiffcp", "vips" or "tifffile"
  const char* base;      // oracle "make" arguments after the path: W H SAMPLES BITS [options]
  const char* command;   // {in} and {out} replaced; empty: the base is the file
  int code;              // 0: opens and shows the pattern; else the refusal
  bool tiled;
  qixSize chunk;         // tile size, or {width, rows per strip}
  int planes;
  // Lossy compression: the pixels are compared with the tool's own
  // decoding (tiffcp -c none) instead of the pattern, within 2 for RGB
  // JPEG data. Subsampled YCbCr data are compared by their luma on average:
  // libjpeg interpolates the chroma samples where our decoder repeats them
  // (as djpeg -nosmooth does), which moves colours at the pattern's sharp
  // edges by up to a hundred while the luma stays.
  bool lossy = false;
  bool subsampled = false;
};

std::string Replace(std::string text, const std::string& from, const std::string& to)
{
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

class TiffOracleTest : public ::testing::TestWithParam<OracleCase> {};

TEST_P(TiffOracleTest, OpensAsTheToolWroteIt)
{
  const OracleCase& c = GetParam();
  if (!HaveTifffile())
    GTEST_SKIP() << "python3-tifffile absent";
  if (std::string(c.tool) != "tifffile" && !HaveTool(c.tool))
    GTEST_SKIP() << c.tool << " absent";
  const auto dir = qixtest::TempDir((std::string("tiff-oracle-") + c.name).c_str());
  const auto base = dir / "base.tif";
  const auto out = dir / "out.tif";
  ASSERT_EQ(RunCommand(Oracle("make " + Quote(base) + " " + c.base)), 0) << c.base;
  std::filesystem::path file = base;
  if (*c.command) {
    const std::string command = Replace(Replace(c.command, "{in}", Quote(base)), "{out}", Quote(out));
    ASSERT_EQ(RunCommand(command), 0) << command;
    file = out;
  }
  int width = 0;
  int height = 0;
  int samples = 0;
  int bits = 0;
  ASSERT_EQ(std::sscanf(c.base, "%d %d %d %d", &width, &height, &samples, &bits), 4);

  // The directory as this reader lays it out.
  qixLocalFile local(qixFilename(file.string()));
  {
    qixTiffReader reader(&local);
    std::int64_t offset = reader.GetFirstIfdOffset();
    qixTiffTagBlock block;
    reader.ReadDirectory(offset, block);
    std::optional<qixTiffLayout> layout;
    const auto thrown = Thrown([&] { layout = ReadTiffLayout(reader, block, true); });
    if (thrown.first == -1) {
      EXPECT_EQ(layout->imageSize, (qixSize{width, height}));
      EXPECT_EQ(layout->tiled, c.tiled);
      EXPECT_EQ(layout->tileSize, c.chunk);
      EXPECT_EQ(layout->planes, c.planes);
    }
  }

  std::unique_ptr<qixTiffImage> image;
  const auto thrown = Thrown([&] {
    image = std::make_unique<qixTiffImage>(std::make_unique<qixLocalFile>(qixFilename(file.string())), true);
  });
  if (c.code != 0) {
    EXPECT_EQ(thrown.first, c.code) << thrown.second;
    return;
  }
  ASSERT_EQ(thrown.first, -1) << thrown.second;
  EXPECT_EQ(image->GetRawPixelDimensions(), (qixSize{width, height}));
  EXPECT_EQ(image->GetNoChannels(), samples);
  // A pyramid converts through an 8-bit image of its own; level 0 holds the
  // file's samples.
  auto* pyramid = dynamic_cast<qixPyramidImage*>(image->GetInnerImage());
  Bytes got;
  const auto drawn = Thrown(
      [&] { got = Pixels(pyramid ? *pyramid->GetLevels().front() : static_cast<qixImage&>(*image), bits, samples); });
  ASSERT_EQ(drawn.first, -1) << drawn.second;
  if (c.lossy) {
    if (!HaveTool("tiffcp"))
      GTEST_SKIP() << "tiffcp absent";
    const auto decoded = dir / "decoded.tif";
    ASSERT_EQ(RunCommand("tiffcp -c none " + Quote(file) + " " + Quote(decoded)), 0);
    qixTiffImage reference(std::make_unique<qixLocalFile>(qixFilename(decoded.string())), true);
    const Bytes want = Pixels(reference, bits, samples);
    if (c.subsampled)
      EXPECT_LE(MeanLumaDifference(got, want), 1.0);
    else
      EXPECT_EQ(FirstDifference(got, want, width, samples * bits / 8, 2), "");
  } else {
    EXPECT_EQ(FirstDifference(got, PatternPixels(width, height, samples, bits), width, samples * bits / 8), "");
  }

  // Pyramids: the levels the oracle sees, in its order.
  Bytes listing;
  ASSERT_EQ(RunCommand(Oracle("levels " + Quote(file)), &listing), 0);
  std::vector<std::string> want;
  std::string line;
  for (const std::uint8_t ch : listing) {
    if (ch == '\n') {
      want.push_back(line);
      line.clear();
    } else {
      line += static_cast<char>(ch);
    }
  }
  std::vector<std::string> have;
  if (pyramid) {
    for (const auto& level : pyramid->GetLevels()) {
      const qixSize size = level->GetRawPixelDimensions();
      have.push_back(std::to_string(size.width) + "x" + std::to_string(size.height));
    }
  } else {
    have.push_back(std::to_string(width) + "x" + std::to_string(height));
  }
  // SubIFD pyramids and page pyramids (reduced images in the main chain)
  // alike.
  EXPECT_EQ(have, want);

  // A page pyramid's coarsest level draws a reduced read of the whole image,
  // as the oracle reads that page.
  const bool pages = std::string(c.command).find("--subifd") == std::string::npos &&
                     std::string(c.base).find("subifds") == std::string::npos;
  if (pyramid && pages && !c.lossy) {
    const std::size_t last = pyramid->GetLevels().size() - 1;
    const qixSize small = pyramid->GetLevels()[last]->GetRawPixelDimensions();
    qixRawBufferImage reduced(small, qixPixelFormat{bits, samples, qixPixelFormat::PackingBytes, 0,
                                                    samples == 3 ? qixPixelFormat::ModelRGB : qixPixelFormat::ModelGrey});
    image->Resize(reduced, qixEmptyOptions);
    Bytes oracle;
    ASSERT_EQ(RunCommand(Oracle("pixels " + Quote(file) + " " + std::to_string(last)), &oracle), 0);
    EXPECT_EQ(FirstDifference(Pixels(reduced, bits, samples), oracle, small.width, samples * bits / 8), "");
  }
}

const OracleCase kOracleCases[] = {
    {"tiffcp_none_strips", "tiffcp", "157 93 3 8", "tiffcp -c none -r 16 {in} {out}", 0, false, {157, 16}, 1},
    {"tiffcp_lzw_strips", "tiffcp", "157 93 3 8", "tiffcp -c lzw -r 10 {in} {out}", 0, false, {157, 10}, 1},
    {"tiffcp_lzw_predictor_tiles", "tiffcp", "157 93 3 8", "tiffcp -c lzw:2 -t -w 32 -l 32 {in} {out}", 0, true,
     {32, 32}, 1},
    {"tiffcp_zip_tiles", "tiffcp", "157 93 3 8", "tiffcp -c zip -t -w 64 -l 32 {in} {out}", 0, true, {64, 32}, 1},
    {"tiffcp_zip_predictor_big_endian", "tiffcp", "157 93 3 8", "tiffcp -c zip:2 -B -r 8 {in} {out}", 0, false,
     {157, 8}, 1},
    {"tiffcp_none_bigtiff_tiles", "tiffcp", "157 93 3 8", "tiffcp -8 -t -w 16 -l 16 {in} {out}", 0, true, {16, 16}, 1},
    {"tiffcp_lzw_bigtiff_big_endian", "tiffcp", "157 93 1 8", "tiffcp -8 -B -c lzw -r 20 {in} {out}", 0, false,
     {157, 20}, 1},
    {"tiffcp_zip_grey16_big_endian", "tiffcp", "61 37 1 16", "tiffcp -c zip:2 -B -r 7 {in} {out}", 0, false, {61, 7},
     1},
    {"tiffcp_lzw_grey16_big_endian_predictor", "tiffcp", "61 37 1 16", "tiffcp -c lzw:2 -B -r 7 {in} {out}", 0, false,
     {61, 7}, 1},
    {"tiffcp_lzw_fill_order_2", "tiffcp", "157 93 3 8", "tiffcp -f lsb2msb -c lzw -r 16 {in} {out}", 1028, false,
     {157, 16}, 1},
    {"tiffcp_none_grey16_big_endian_tiles", "tiffcp", "61 37 1 16", "tiffcp -B -t -w 16 -l 16 {in} {out}", 0, true,
     {16, 16}, 1},
    {"tiffcp_separate_zip", "tiffcp", "157 93 3 8", "tiffcp -p separate -c zip -r 16 {in} {out}", 0, false, {157, 16},
     3},
    {"tiffcp_separate_lzw_tiles", "tiffcp", "157 93 3 8", "tiffcp -p separate -c lzw -t -w 32 -l 32 {in} {out}", 0,
     true, {32, 32}, 3},
    {"tiffcp_jpeg_ycbcr_strips", "tiffcp", "157 93 3 8", "tiffcp -c jpeg -r 16 {in} {out}", 0, false, {157, 16}, 1,
     true, true},
    {"tiffcp_jpeg_rgb_strips", "tiffcp", "157 93 3 8", "tiffcp -c jpeg:r -r 16 {in} {out}", 0, false, {157, 16}, 1,
     true},
    {"tiffcp_jpeg_grey_strips", "tiffcp", "157 93 1 8", "tiffcp -c jpeg -r 24 {in} {out}", 0, false, {157, 24}, 1,
     true},
    {"tiffcp_jpeg_rgb_separate", "tiffcp", "157 93 3 8", "tiffcp -c jpeg:r -p separate -r 16 {in} {out}", 0, false,
     {157, 16}, 3, true},
    {"tiffcp_jpeg_ycbcr_separate", "tiffcp", "157 93 3 8", "tiffcp -c jpeg -p separate -r 16 {in} {out}", 1028, false,
     {157, 16}, 3},
    {"tiffcp_jpeg_rgb_tiles", "tiffcp", "157 93 3 8", "tiffcp -c jpeg:r -t -w 64 -l 64 {in} {out}", 0, true, {64, 64},
     1, true},
    {"tiffcp_jpeg_ycbcr_tiles", "tiffcp", "157 93 3 8", "tiffcp -c jpeg -t -w 64 -l 64 {in} {out}", 0, true,
     {64, 64}, 1, true, true},
    {"tiffcp_packbits", "tiffcp", "157 93 3 8", "tiffcp -c packbits {in} {out}", 1028, false, {157, 93}, 1},
    {"vips_deflate_subifd_pyramid", "vips", "157 93 3 8",
     "vips tiffsave {in} {out} --tile --pyramid --subifd --compression deflate --tile-width 64 --tile-height 64", 0,
     true, {64, 64}, 1},
    {"vips_deflate_page_pyramid_bigtiff", "vips", "157 93 3 8",
     "vips tiffsave {in} {out} --tile --pyramid --bigtiff --compression deflate --predictor horizontal", 0, true,
     {128, 128}, 1},
    {"vips_jpeg_subifd_pyramid", "vips", "157 93 3 8",
     "vips tiffsave {in} {out} --tile --pyramid --subifd --compression jpeg --tile-width 64 --tile-height 64", 0,
     true, {64, 64}, 1, true, true},
    {"tifffile_zlib_tiles_bigtiff_big_endian", "tifffile",
     "97 75 3 8 compression=zlib tile=32x16 bigtiff=1 byteorder=big", "", 0, true, {32, 16}, 1},
    {"tifffile_zlib_predictor_grey16_strips", "tifffile", "97 75 1 16 compression=zlib predictor=2 rowsperstrip=9", "",
     0, false, {97, 9}, 1},
    {"tifffile_subifd_pyramid_grey16", "tifffile", "64 48 1 16 subifds=2 byteorder=big", "", 0, false, {64, 48}, 1},
    // Reduced images in the main chain are levels (GeoTIFF overviews); a
    // reduced page of another shape is not.
    {"tifffile_strip_overviews", "tifffile", "157 93 3 8 rowsperstrip=16 overviews=4", "", 0, false, {157, 16}, 1},
    {"tifffile_overviews_grey16_zlib_tiles", "tifffile", "97 75 1 16 compression=zlib tile=16x16 overviews=2", "", 0,
     true, {16, 16}, 1},
    {"tifffile_overviews_then_thumbnail", "tifffile", "157 93 1 8 rowsperstrip=16 overviews=2 thumbnail=1", "", 0,
     false, {157, 16}, 1},
    {"tifffile_planar_zlib_tiles", "tifffile", "70 50 3 8 planar=1 compression=zlib tile=32x32", "", 0, true, {32, 32},
     3},
    // Signed samples show offset into the unsigned range, MinIsWhite grey
    // inverted: either way the pattern that the oracle stored.
    {"tifffile_signed_grey8_strips", "tifffile", "61 37 1 8 signed=1 rowsperstrip=8", "", 0, false, {61, 8}, 1},
    {"tifffile_signed_grey16_zlib_predictor_big_endian_tiles", "tifffile",
     "61 37 1 16 signed=1 compression=zlib predictor=2 tile=16x16 byteorder=big", "", 0, true, {16, 16}, 1},
    {"tiffcp_signed_rgb8_lzw_predictor", "tiffcp", "57 33 3 8 signed=1", "tiffcp -c lzw:2 -r 5 {in} {out}", 0, false,
     {57, 5}, 1},
    {"tiffcp_signed_grey16_none_big_endian", "tiffcp", "61 37 1 16 signed=1", "tiffcp -c none -B -r 9 {in} {out}", 0,
     false, {61, 9}, 1},
    {"tifffile_miniswhite_grey8_strips", "tifffile", "61 37 1 8 photometric=miniswhite rowsperstrip=10", "", 0,
     false, {61, 10}, 1},
    {"tiffcp_miniswhite_grey16_lzw_big_endian", "tiffcp", "61 37 1 16 photometric=miniswhite",
     "tiffcp -c lzw -B -r 7 {in} {out}", 0, false, {61, 7}, 1},
    {"tiffcp_miniswhite_grey8_zip_tiles", "tiffcp", "61 37 1 8 photometric=miniswhite",
     "tiffcp -c zip -t -w 16 -l 16 {in} {out}", 0, true, {16, 16}, 1},
    {"tifffile_float16_refused", "tifffile", "61 37 1 16 sampleformat=float", "", 1028, false, {61, 37}, 1},
    // An extra (alpha) sample a pixel is left out, stored with each pixel
    // or as a plane of its own.
    {"tifffile_rgba_none_strips", "tifffile", "57 33 3 8 alpha=1 rowsperstrip=8", "", 0, false, {57, 8}, 1},
    {"tiffcp_grey_alpha_lzw_predictor_tiles", "tiffcp", "61 37 1 8 alpha=1",
     "tiffcp -c lzw:2 -t -w 16 -l 16 {in} {out}", 0, true, {16, 16}, 1},
    {"tiffcp_rgba16_lzw_big_endian", "tiffcp", "61 37 3 16 alpha=1", "tiffcp -c lzw -B -r 7 {in} {out}", 0, false,
     {61, 7}, 1},
    {"tiffcp_grey16_alpha_none_big_endian_tiles", "tiffcp", "61 37 1 16 alpha=1", "tiffcp -B -t -w 16 -l 16 {in} {out}",
     0, true, {16, 16}, 1},
    {"tiffcp_rgba_separate_lzw", "tiffcp", "57 33 3 8 alpha=1", "tiffcp -p separate -c lzw -r 16 {in} {out}", 0, false,
     {57, 16}, 3},
    {"tiffcp_rgba_separate_none_tiles", "tiffcp", "57 33 3 8 alpha=1", "tiffcp -p separate -t -w 16 -l 16 {in} {out}",
     0, true, {16, 16}, 3},
    {"tiffcp_rgba_jpeg_refused", "tiffcp", "57 33 3 8 alpha=1", "tiffcp -c jpeg:r -r 16 {in} {out}", 1028, false,
     {57, 16}, 1},
};

INSTANTIATE_TEST_SUITE_P(Tools, TiffOracleTest, ::testing::ValuesIn(kOracleCases),
                         [](const auto& info) { return std::string(info.param.name); });

// libtiff's own rendering of MinIsWhite grey (tiff2rgba: RGBA, white where
// the file stores 0) equals the grey this reader shows, at both depths it
// reads losslessly.
TEST(TiffOracle, MinIsWhiteShowsAsLibtiffRendersIt)
{
  if (!HaveTifffile() || !HaveTool("tiff2rgba"))
    GTEST_SKIP() << "python3-tifffile or tiff2rgba absent";
  const auto dir = qixtest::TempDir("tiff-oracle-miniswhite-rgba");
  const auto file = dir / "grey.tif";
  const auto rgba = dir / "rgba.tif";
  ASSERT_EQ(RunCommand(Oracle("make " + Quote(file) + " 45 29 1 8 photometric=miniswhite compression=zlib tile=16x16")),
            0);
  ASSERT_EQ(RunCommand("tiff2rgba -c none " + Quote(file) + " " + Quote(rgba)), 0);
  Bytes rendered;
  ASSERT_EQ(RunCommand(Oracle("pixels " + Quote(rgba)), &rendered), 0);
  ASSERT_EQ(rendered.size(), std::size_t{45} * 29 * 4);
  Bytes want;
  for (std::size_t i = 0; i < rendered.size(); i += 4)
    want.push_back(rendered[i]);
  qixTiffImage image(std::make_unique<qixLocalFile>(qixFilename(file.string())), true);
  EXPECT_EQ(FirstDifference(Pixels(image, 8, 1), want, 45, 1), "");
  // Drawn small into colour, as a thumbnail is, it is the thumbnail of the
  // same picture stored black-is-zero.
  const auto plain = dir / "plain.tif";
  ASSERT_EQ(RunCommand(Oracle("make " + Quote(plain) + " 45 29 1 8 compression=zlib tile=16x16")), 0);
  qixTiffImage reference(std::make_unique<qixLocalFile>(qixFilename(plain.string())), true);
  const auto thumbnail = [](qixImage& from) {
    qixRawBufferImage small(15, 10, qixPixelFormat{8, 3, qixPixelFormat::PackingBytes, 0, qixPixelFormat::ModelRGB});
    from.ScaleFromROIToROI(small, from.GetBounds(), small.GetBounds(), qixEmptyOptions);
    Bytes bytes;
    for (int y = 0; y < 10; ++y)
      bytes.insert(bytes.end(), small.GetPixelAddress({0, y}, true), small.GetPixelAddress({0, y}, true) + 45);
    return bytes;
  };
  EXPECT_EQ(FirstDifference(thumbnail(image), thumbnail(reference), 15, 3), "");
}

TEST(TiffOracle, LzwStripsShareOnePrototypePerSize)
{
  if (!HaveTifffile() || !HaveTool("tiffcp"))
    GTEST_SKIP() << "python3-tifffile or tiffcp absent";
  const auto dir = qixtest::TempDir("tiff-oracle-lzw-prototypes");
  const auto base = dir / "base.tif";
  const auto out = dir / "out.tif";
  ASSERT_EQ(RunCommand(Oracle("make " + Quote(base) + " 40 25 3 8")), 0);
  ASSERT_EQ(RunCommand("tiffcp -c lzw -r 10 " + Quote(base) + " " + Quote(out)), 0);
  qixTiffImage image(std::make_unique<qixLocalFile>(qixFilename(out.string())), true);
  auto* tiled = dynamic_cast<qixTiledImage*>(image.GetInnerImage());
  ASSERT_NE(tiled, nullptr);
  ASSERT_EQ(tiled->GetTiles().size(), 3u);
  // Strips of 10, 10 and 5 rows: the second borrows the first's
  // description, the cut last strip is a prototype of its own size.
  auto* second = dynamic_cast<qixLZWTile*>(tiled->GetTile(1, 0));
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->GetPrototype(), tiled->GetTile(0, 0));
  EXPECT_NE(dynamic_cast<qixLZWFileImage*>(tiled->GetTile(2, 0)), nullptr);
  EXPECT_EQ(tiled->GetTile(2, 0)->GetRawPixelDimensions(), (qixSize{40, 5}));
  EXPECT_EQ(FirstDifference(Pixels(image, 8, 3), PatternPixels(40, 25, 3, 8), 40, 3), "");
}

TEST(TiffOracle, ResolutionGivesThePhysicalSize)
{
  if (!HaveTifffile())
    GTEST_SKIP() << "python3-tifffile absent";
  const auto dir = qixtest::TempDir("tiff-oracle-resolution");
  const auto path = dir / "res.tif";
  ASSERT_EQ(RunCommand(Oracle("make " + Quote(path) + " 100 60 3 8 resolution=40000")), 0);
  qixTiffImage image(std::make_unique<qixLocalFile>(qixFilename(path.string())), true);
  EXPECT_EQ(image.GetPhysicalBounds(), (qixRect{-12500, -7500, 12500, 7500}));
}

}  // namespace

// Old-style JPEG in the layouts that libtiff reads - strips each coded on
// their own (joined by restart markers in libtiff's reading), and one
// complete stream named by JPEGInterchangeFormat - reads as libtiff's RGBA
// rendering (tiff2rgba) shows it; strips that libtiff cannot join (not
// ending on a block row) are refused.
namespace {

struct OldJpegCase {
  const char* name;
  const char* arguments;  // ojpeg_maker.py arguments after the path: W H SAMPLES ROWS [options]
  int code;               // 0: reads as libtiff renders it; else the refusal
  int tolerance;          // per sample against libtiff's rendering
};

class TiffOldJpegTest : public ::testing::TestWithParam<OldJpegCase> {};

TEST_P(TiffOldJpegTest, ReadsAsLibtiffRendersIt)
{
  const OldJpegCase& c = GetParam();
  if (RunCommand("/usr/bin/python3 -c 'import PIL, numpy'") != 0 || !HaveTifffile() || !HaveTool("tiff2rgba"))
    GTEST_SKIP() << "python3-pil, python3-tifffile or tiff2rgba absent";
  const auto dir = qixtest::TempDir((std::string("tiff-ojpeg-") + c.name).c_str());
  const auto file = dir / "ojpeg.tif";
  ASSERT_EQ(RunCommand(std::string("/usr/bin/python3 ") + QIX_FORMATS_TEST_DIR + "/ojpeg_maker.py " + Quote(file) +
                       " " + c.arguments),
            0);
  int width = 0;
  int height = 0;
  int samples = 0;
  ASSERT_EQ(std::sscanf(c.arguments, "%d %d %d", &width, &height, &samples), 3);

  std::unique_ptr<qixTiffImage> image;
  const auto thrown = Thrown(
      [&] { image = std::make_unique<qixTiffImage>(std::make_unique<qixLocalFile>(qixFilename(file.string())), true); });
  if (c.code != 0) {
    EXPECT_EQ(thrown.first, c.code) << thrown.second;
    EXPECT_NE(thrown.second.find("old-style JPEG"), std::string::npos) << thrown.second;
    return;
  }
  ASSERT_EQ(thrown.first, -1) << thrown.second;
  ASSERT_EQ(image->GetRawPixelDimensions(), (qixSize{width, height}));

  const auto rgba = dir / "rgba.tif";
  ASSERT_EQ(RunCommand("tiff2rgba -c none " + Quote(file) + " " + Quote(rgba)), 0);
  Bytes rendered;
  ASSERT_EQ(RunCommand(Oracle("pixels " + Quote(rgba)), &rendered), 0);
  ASSERT_EQ(rendered.size(), static_cast<std::size_t>(width) * height * 4);
  Bytes want;
  for (std::size_t i = 0; i < rendered.size(); i += 4)
    want.insert(want.end(), rendered.begin() + static_cast<std::ptrdiff_t>(i),
                rendered.begin() + static_cast<std::ptrdiff_t>(i) + samples);
  Bytes got;
  const auto drawn = Thrown([&] { got = Pixels(*image, 8, samples); });
  ASSERT_EQ(drawn.first, -1) << drawn.second;
  EXPECT_EQ(FirstDifference(got, want, width, samples, c.tolerance), "");
}

const OldJpegCase kOldJpegCases[] = {
    {"grey_strips_short_last", "70 45 1 16", 0, 1},
    {"ycbcr420_strips_short_last", "70 45 3 16", 0, 2},
    {"ycbcr444_strips_of_one_block_row", "70 45 3 8 subsampling=444", 0, 2},
    {"ycbcr420_strips_even_heights", "64 48 3 16", 0, 2},
    {"ycbcr420_interchange_stream", "70 45 3 45 interchange=1", 0, 2},
    {"grey_interchange_stream", "70 45 1 45 interchange=1", 0, 1},
    {"ycbcr420_strips_off_the_block_rows", "70 45 3 8", 1028, 0},
};

INSTANTIATE_TEST_SUITE_P(Layouts, TiffOldJpegTest, ::testing::ValuesIn(kOldJpegCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
