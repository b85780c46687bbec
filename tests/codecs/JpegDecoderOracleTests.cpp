// The JPEG library's decoder against libjpeg-turbo's tools and
// ImageMagick: streams written by cjpeg decode within 2 of
// `djpeg -dct int -nosmooth`, reduced decodes within a stated tolerance of
// `djpeg -scale 1/N`, parameter reads report what `djpeg -verbose` reports,
// and an Adobe CMYK file decodes to the values ImageMagick reports;
// tables met again on a thread decode as when first built.
// Skipped when the tools are absent.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/codecs/JpegLibraryTestSupport.h"
#include "tests/common/TestData.h"

using namespace qixtest::jpeg;
namespace fs = std::filesystem;

namespace {

struct CjpegCase {
  const char* name;
  bool grey;
  const char* options;
  int sampling;  // expected sampling code
};

const CjpegCase kCases[] = {
    {"grey", true, "-grayscale -quality 85", 0},
    {"444", false, "-sample 1x1 -quality 90", 0},
    {"422", false, "-sample 2x1 -quality 75", 2},
    {"420", false, "-sample 2x2 -quality 80", 1},
    {"420-restart", false, "-quality 70 -restart 3B", 1},
    {"422-restart-rows", false, "-sample 2x1 -quality 60 -restart 1", 2},
    {"grey-restart", true, "-grayscale -restart 2B", 0},
    {"optimized", false, "-optimize -quality 95", 1},
    {"progressive-420", false, "-progressive -quality 85", 1},
    {"progressive-444-restart", false, "-progressive -sample 1x1 -restart 2B", 0},
    {"progressive-grey", true, "-progressive -grayscale -quality 90", 0},
    {"progressive-optimized-422", false, "-progressive -optimize -sample 2x1", 2},
};

// Writes the test image, compresses it with cjpeg, and returns the stream.
std::vector<std::uint8_t> Cjpeg(const fs::path& dir, const CjpegCase& c, const Image& src)
{
  const fs::path in = dir / (std::string(c.name) + (c.grey ? ".pgm" : ".ppm"));
  const fs::path out = dir / (std::string(c.name) + ".jpg");
  Image img = src;
  if (c.grey) {
    img.channels = 1;
    img.pixels.clear();
    for (std::size_t i = 0; i < src.pixels.size(); i += 3)
      img.pixels.push_back(static_cast<std::uint8_t>((src.pixels[i] + 2 * src.pixels[i + 1] + src.pixels[i + 2]) / 4));
  }
  if (!WritePnm(in.string(), img) ||
      !RunTool(FindTool("cjpeg") + " " + c.options + " -outfile " + out.string() + " " + in.string()))
    return {};
  return ReadBytes(out);
}

Image Djpeg(const fs::path& jpg, const std::string& options)
{
  const fs::path out = jpg.string() + ".pnm";
  Image img;
  if (RunTool(FindTool("djpeg") + " -dct int -nosmooth " + options + " -pnm -outfile " + out.string() + " " +
          jpg.string()))
    ReadPnm(out.string(), img);
  return img;
}

}  // namespace

TEST(JpegDecoderOracle, FullScaleMatchesDjpeg)
{
  if (!HaveJpegTools())
    GTEST_SKIP() << "cjpeg/djpeg not installed";
  const fs::path dir = qixtest::TempDir("jpeglib-full");
  const Image src = TestImage(83, 61, 3);
  for (const CjpegCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> jpeg = Cjpeg(dir, c, src);
    ASSERT_FALSE(jpeg.empty());
    const Image expect = Djpeg(dir / (std::string(c.name) + ".jpg"), "");
    ASSERT_EQ(expect.channels, c.grey ? 1 : 3);
    DecodeRequest req;
    req.imageColor = c.grey ? vjl::kColorGrey : vjl::kColorRgb;
    req.imageChannels = c.grey ? 1 : 3;
    const LibraryDecode got = DecodeWithLibrary(jpeg, req);
    ASSERT_EQ(got.status, vjl::kOk) << vjlGetErrorString(got.status);
    EXPECT_EQ(got.sampling, c.sampling);
    EXPECT_LE(MaxDiff(got, expect), 2);
    if (!c.grey) {
      // The same stream into BGR: the same pixels, bytes reversed.
      req.imageColor = vjl::kColorBgr;
      LibraryDecode bgr = DecodeWithLibrary(jpeg, req);
      ASSERT_EQ(bgr.status, vjl::kOk);
      for (std::size_t i = 0; i < bgr.pixels.size(); i += 3)
        std::swap(bgr.pixels[i], bgr.pixels[i + 2]);
      EXPECT_EQ(bgr.pixels, got.pixels);
    }
  }
}

TEST(JpegDecoderOracle, ReducedScalesMatchDjpegOnSmoothImages)
{
  if (!HaveJpegTools())
    GTEST_SKIP() << "cjpeg/djpeg not installed";
  // The reduced decodes average the full-size inverse DCT over 2x2, 4x4 or
  // 8x8 samples; djpeg scales the DCT itself. On a smooth image the two
  // agree to within a few levels (the 1/8 value is the block's mean, where
  // djpeg rounds the DC term; colour adds the conversion's rounding);
  // edges would differ more.
  constexpr int kTolerance = 6;
  constexpr double kMeanTolerance = 2.0;
  const fs::path dir = qixtest::TempDir("jpeglib-scaled");
  const Image src = TestImage(101, 67, 3, true);
  for (const CjpegCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> jpeg = Cjpeg(dir, c, src);
    ASSERT_FALSE(jpeg.empty());
    for (int d : {2, 4, 8}) {
      SCOPED_TRACE(d);
      const Image expect = Djpeg(dir / (std::string(c.name) + ".jpg"), "-scale 1/" + std::to_string(d));
      DecodeRequest req;
      req.divisor = d;
      req.imageColor = c.grey ? vjl::kColorGrey : vjl::kColorRgb;
      req.imageChannels = c.grey ? 1 : 3;
      const LibraryDecode got = DecodeWithLibrary(jpeg, req);
      ASSERT_EQ(got.status, vjl::kOk) << vjlGetErrorString(got.status);
      EXPECT_LE(MaxDiff(got, expect), kTolerance);
      ASSERT_EQ(got.pixels.size(), expect.pixels.size());
      double sum = 0;
      for (std::size_t i = 0; i < expect.pixels.size(); ++i)
        sum += std::abs(got.pixels[i] - expect.pixels[i]);
      EXPECT_LE(sum / static_cast<double>(expect.pixels.size()), kMeanTolerance);
    }
  }
}

// A decoding thread keeps the Huffman tables it built lately and copies
// one met again: every stream of the table (every sampling, restart
// intervals, progressive scans, per-image tables, and a stream whose DC
// table differs from another's only in the order of two symbols), decoded
// over and over on one thread in changing orders, gives exactly the bytes
// and status of its decode on a thread of its own.
TEST(JpegDecoderOracle, TablesMetAgainDecodeAsWhenFirstBuilt)
{
  if (!HaveJpegTools())
    GTEST_SKIP() << "cjpeg/djpeg not installed";
  const fs::path dir = qixtest::TempDir("jpeglib-tables");
  std::vector<std::vector<std::uint8_t>> streams;
  std::vector<bool> grey;
  for (const Image& src : {TestImage(83, 61, 3), TestImage(40, 72, 3, true)}) {
    for (const CjpegCase& c : kCases) {
      streams.push_back(Cjpeg(dir, c, src));
      ASSERT_FALSE(streams.back().empty()) << c.name;
      grey.push_back(c.grey);
    }
  }
  // The 4:2:0 stream with DC symbols 1 and 2 (both coded in three bits)
  // swapped in its first table.
  std::vector<std::uint8_t> swapped = streams[3];
  std::size_t at = 2;
  while (at + 1 < swapped.size() && !(swapped[at] == 0xFF && swapped[at + 1] == 0xC4))
    ++at;
  ASSERT_LT(at + 24, swapped.size());
  ASSERT_EQ(swapped[at + 4], 0x00);  // DC table 0
  ASSERT_EQ(swapped[at + 6], 1);     // one code of two bits, then those of three
  ASSERT_GE(swapped[at + 7], 2);
  std::swap(swapped[at + 22], swapped[at + 23]);
  ASSERT_NE(swapped, streams[3]);
  streams.push_back(swapped);
  grey.push_back(false);

  const auto decode = [&](std::size_t i) {
    DecodeRequest req;
    req.imageColor = grey[i] ? vjl::kColorGrey : vjl::kColorRgb;
    req.imageChannels = grey[i] ? 1 : 3;
    return DecodeWithLibrary(streams[i], req);
  };
  std::vector<LibraryDecode> alone(streams.size());
  for (std::size_t i = 0; i < streams.size(); ++i)
    std::thread([&, i] { alone[i] = decode(i); }).join();
  ASSERT_EQ(alone[3].status, vjl::kOk);
  EXPECT_NE(alone.back().pixels, alone[3].pixels);
  for (int round = 0; round < 3; ++round) {
    for (std::size_t k = 0; k < streams.size(); ++k) {
      const std::size_t i = round == 1 ? streams.size() - 1 - k : round == 2 ? (k * 7) % streams.size() : k;
      SCOPED_TRACE("stream " + std::to_string(i) + " round " + std::to_string(round));
      const LibraryDecode got = decode(i);
      EXPECT_EQ(got.status, alone[i].status);
      EXPECT_EQ(got.pixels, alone[i].pixels);
    }
  }
}

TEST(JpegDecoderOracle, ParametersMatchDjpegVerbose)
{
  if (!HaveJpegTools())
    GTEST_SKIP() << "cjpeg/djpeg not installed";
  const fs::path dir = qixtest::TempDir("jpeglib-params");
  const Image src = TestImage(70, 33, 3);
  for (const CjpegCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> jpeg = Cjpeg(dir, c, src);
    const std::string verbose =
        Capture(FindTool("djpeg") + " -verbose -outfile /dev/null " + (dir / (std::string(c.name) + ".jpg")).string());
    const std::size_t at = verbose.find("width=");
    ASSERT_NE(at, std::string::npos) << verbose;
    int width = 0, height = 0, components = 0;
    ASSERT_EQ(std::sscanf(verbose.c_str() + at, "width=%d, height=%d, components=%d", &width, &height, &components), 3);
    const LibraryDecode got = DecodeWithLibrary(jpeg);
    EXPECT_EQ(got.jpegWidth, width);
    EXPECT_EQ(got.jpegHeight, height);
    EXPECT_EQ(got.jpegChannels, components);
    // The frame's sampling factors as djpeg lists them give the code.
    std::string factors;
    for (std::size_t p = verbose.find("hx"); p != std::string::npos && p > 0; p = verbose.find("hx", p + 1))
      factors += verbose.substr(p - 1, 1) + verbose.substr(p + 2, 1) + " ";
    const int expectSampling = factors == "22 11 11 " ? 1 : factors == "21 11 11 " ? 2 : 0;
    EXPECT_EQ(got.sampling, expectSampling) << factors;
    EXPECT_EQ(got.jpegColor, c.grey ? vjl::kColorGrey : vjl::kColorYcc);
    EXPECT_NE(verbose.find("JFIF"), std::string::npos);
  }
}

TEST(JpegDecoderOracle, AdobeCmykMatchesImageMagick)
{
  const std::string convert = FindTool("convert");
  if (convert.empty())
    GTEST_SKIP() << "ImageMagick not installed";
  const fs::path dir = qixtest::TempDir("jpeglib-cmyk");
  const Image src = TestImage(45, 29, 3, true);
  const fs::path ppm = dir / "src.ppm";
  ASSERT_TRUE(WritePnm(ppm.string(), src));
  struct Case {
    const char* name;
    const char* options;
  };
  for (const Case& c : {Case{"ycck", "-quality 92"}, Case{"ycck-420", "-quality 85 -sampling-factor 2x2"}}) {
    SCOPED_TRACE(c.name);
    const fs::path jpg = dir / (std::string(c.name) + ".jpg");
    const fs::path raw = dir / (std::string(c.name) + ".cmyk");
    ASSERT_TRUE(RunTool(convert + " " + ppm.string() + " -colorspace CMYK " + c.options + " " + jpg.string()));
    // Replicated chroma and the accurate integer DCT, as ours.
    ASSERT_TRUE(RunTool(convert + " -define jpeg:fancy-upsampling=off -define jpeg:dct-method=islow " +
                        jpg.string() + " -depth 8 " + raw.string()));
    const std::vector<std::uint8_t> expect = ReadBytes(raw);
    const std::vector<std::uint8_t> jpeg = ReadBytes(jpg);
    // Parameters first: four components, Adobe colour, a CMYK image side.
    JPEG_PROPERTIES rec;
    ASSERT_EQ(vjlInit(&rec), vjl::kOk);
    std::vector<std::uint8_t> stream = jpeg;
    rec.jpegBytes = stream.data();
    rec.jpegSize = static_cast<int>(stream.size());
    ASSERT_EQ(vjlRead(&rec, vjl::kReadParamsMemory), vjl::kOk);
    EXPECT_EQ(rec.jpegChannels, 4);
    // djpeg names the Adobe transform and the sampling factors.
    if (HaveJpegTools()) {
      const std::string verbose = Capture(FindTool("djpeg") + " -verbose -outfile /dev/null " + jpg.string());
      const bool ycck = verbose.find("transform 2") != std::string::npos;
      ASSERT_TRUE(ycck || verbose.find("transform 0") != std::string::npos) << verbose;
      EXPECT_EQ(rec.jpegColor, ycck ? vjl::kColorYcck : vjl::kColorCmyk);
      const bool allOne = verbose.find("2hx") == std::string::npos && verbose.find("x2v") == std::string::npos;
      EXPECT_EQ(rec.jpegSubsampling, allOne ? 0 : vjl::kSamplingOther);
    }
    EXPECT_EQ(rec.imageColor, vjl::kColorCmyk);
    EXPECT_EQ(rec.imageChannels, 4);
    vjlFree(&rec);

    DecodeRequest req;
    req.imageColor = vjl::kColorCmyk;
    req.imageChannels = 4;
    const LibraryDecode got = DecodeWithLibrary(jpeg, req);
    ASSERT_EQ(got.status, vjl::kOk) << vjlGetErrorString(got.status);
    ASSERT_EQ(got.pixels.size(), expect.size());
    int worst = 0;
    for (std::size_t i = 0; i < expect.size(); ++i)
      worst = std::max(worst, std::abs(got.pixels[i] - expect[i]));
    EXPECT_LE(worst, 2);
  }
}

// Frames of real slides (the JPEG streams that DICOM slides carry, taken
// from the files by their SOI and EOI markers): grey, 4:2:0 with sides that
// are and are not multiples of the MCU, and 4:2:2. At full scale within 2
// of djpeg, at one eighth (where only the luma's DC terms are decoded)
// within the reduced scales' tolerance of `djpeg -scale 1/8` (inside whole
// MCUs; on average everywhere); and a region
// of the one-eighth picture (its rows and columns before the region passed
// over, their DC terms alone decoded) is exactly that part of the whole.
TEST(JpegDecoderOracle, SlideFramesMatchDjpegAtFullAndEighthScale)
{
  if (!HaveJpegTools())
    GTEST_SKIP() << "cjpeg/djpeg not installed";
  const fs::path data = qixtest::TestDataDir();
  if (data.empty())
    GTEST_SKIP() << "sample files absent";
  struct Sample {
    const char* file;
    bool grey;
  };
  const Sample kSamples[] = {
      {"dicom/wg26-BPAEC/5_0.dcm", true},
      {"dicom/wg26-BPAEC/9_0.dcm", true},
      {"dicom/gcp-wsi2dcm-cmu1-small-region/level-0-frames-0-30.dcm", false},
      {"dicom/gcp-wsi2dcm-cmu1-small-region/level-3-frames-0-1.dcm", false},
      {"dicom/wg26-BPAEC/2.dcm", false},
  };
  const fs::path dir = qixtest::TempDir("jpeglib-slides");
  for (const Sample& s : kSamples) {
    SCOPED_TRACE(s.file);
    const std::vector<std::uint8_t> file = ReadBytes(data / s.file);
    ASSERT_FALSE(file.empty());
    const std::uint8_t soi[] = {0xFF, 0xD8, 0xFF};
    const std::uint8_t eoi[] = {0xFF, 0xD9};
    const auto first = std::search(file.begin(), file.end(), std::begin(soi), std::end(soi));
    ASSERT_NE(first, file.end());
    const auto last = std::search(first, file.end(), std::begin(eoi), std::end(eoi));
    ASSERT_NE(last, file.end());
    const std::vector<std::uint8_t> jpeg(first, last + 2);
    const fs::path jpg = dir / (fs::path(s.file).stem().string() + ".jpg");
    WriteBytes(jpg, jpeg);
    DecodeRequest req;
    req.imageColor = s.grey ? vjl::kColorGrey : vjl::kColorRgb;
    req.imageChannels = s.grey ? 1 : 3;
    const LibraryDecode full = DecodeWithLibrary(jpeg, req);
    ASSERT_EQ(full.status, vjl::kOk) << vjlGetErrorString(full.status);
    EXPECT_LE(MaxDiff(full, Djpeg(jpg, "")), 2);

    req.divisor = 8;
    const LibraryDecode eighth = DecodeWithLibrary(jpeg, req);
    ASSERT_EQ(eighth.status, vjl::kOk) << vjlGetErrorString(eighth.status);
    const Image expect = Djpeg(jpg, "-scale 1/8");
    ASSERT_EQ(eighth.pixels.size(), expect.pixels.size());
    // Within whole MCUs: at the bottom and right edges a block partly
    // outside the picture is the mean of its rows inside, where djpeg
    // takes its DC term (rows the encoder padded count there).
    const int ch = s.grey ? 1 : 3;
    const int mcu = s.grey ? 8 : 16;
    const int wholeCols = eighth.jpegWidth / mcu * (mcu / 8);
    const int wholeRows = eighth.jpegHeight / mcu * (mcu / 8);
    const int outW = (eighth.jpegWidth + 7) / 8;
    int worst = 0;
    for (int y = 0; y < wholeRows; ++y)
      for (int x = 0; x < wholeCols * ch; ++x) {
        const std::size_t i = static_cast<std::size_t>(y) * outW * ch + x;
        worst = std::max(worst, std::abs(eighth.pixels[i] - expect.pixels[i]));
      }
    EXPECT_LE(worst, 6);
    double sum = 0;
    for (std::size_t i = 0; i < expect.pixels.size(); ++i)
      sum += std::abs(eighth.pixels[i] - expect.pixels[i]);
    EXPECT_LE(sum / static_cast<double>(expect.pixels.size()), 2.0);

    const int w = (eighth.jpegWidth + 7) / 8;
    const int h = (eighth.jpegHeight + 7) / 8;
    const vjl::Rect region{w / 3, h / 3, w - 1, h};
    req.roi = region;
    const LibraryDecode part = DecodeWithLibrary(jpeg, req);
    ASSERT_EQ(part.status, vjl::kRoiDone) << vjlGetErrorString(part.status);
    EXPECT_EQ(part.pixels, Crop(eighth, region));
  }
}
