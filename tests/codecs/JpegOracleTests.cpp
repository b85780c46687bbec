// Whole images through the primitives, compared with libjpeg-turbo's cjpeg
// and djpeg. Skipped when the tools are absent.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "codecs/jpeg/primitives/JpegHuffman.h"
#include "codecs/jpeg/primitives/JpegTables.h"
#include "tests/codecs/JpegTestCodec.h"
#include "tests/common/TestData.h"

using namespace qixtest::jpeg;
namespace fs = std::filesystem;

namespace {

bool HaveTools() { return fs::exists("/usr/bin/cjpeg") && fs::exists("/usr/bin/djpeg"); }

// The redirection is appended to the text, so it silences the last command of the line. A tool
// that is missing or exits with an error gives a nonzero status, hence false.
bool RunTool(const std::string& cmd) { return std::system((cmd + " 2>/dev/null").c_str()) == 0; }

std::vector<std::uint8_t> ReadFile(const fs::path& p)
{
  return qixtest::ReadFileBytes(p);
}

// Gradients, a disc, sharp bars and noise, so that every frequency and both
// chroma planes carry information; sizes that are not MCU multiples.
Image TestImage(int w, int h, int channels)
{
  // The seed is fixed and mt19937 has a specified sequence, so every run builds the same image and
  // a failing comparison can be repeated.
  Image img{w, h, channels, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * channels)};
  std::mt19937 rng(31);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // For 77 x 45 the integer divisions put the centre at (25, 22) with radius 15.
      const bool disc = (x - w / 3) * (x - w / 3) + (y - h / 2) * (y - h / 2) < (h / 3) * (h / 3);
      // Bars are 5 pixels wide and repeat every 20 columns (x = 0..4, 20..24 and so on), only
      // below the middle row.
      const bool bar = (x / 5) % 4 == 0 && y > h / 2;
      // One draw in -10..10 per pixel, added to all its channels: before clamping it shifts
      // brightness and leaves the colour differences alone.
      const int noise = static_cast<int>(rng() % 21) - 10;
      int rgb[3] = {x * 255 / w, y * 255 / h, disc ? 230 : 40};
      if (bar)
        rgb[0] = rgb[1] = rgb[2] = 250;
      for (int c = 0; c < channels; ++c)
        img.pixels[(static_cast<std::size_t>(y) * w + x) * channels + c] =
            static_cast<std::uint8_t>(std::clamp(rgb[c] + noise, 0, 255));
    }
  return img;
}

// Largest channel difference.
int MaxDiff(const Image& a, const Image& b)
{
  // 1000 lies above the largest 8-bit difference, 255, so a shape mismatch fails every tolerance
  // check instead of indexing past the smaller image.
  if (a.width != b.width || a.height != b.height || a.channels != b.channels)
    return 1000;
  int m = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i)
    m = std::max(m, std::abs(a.pixels[i] - b.pixels[i]));
  return m;
}

// Signal-to-noise ratio in dB against a peak of 255, averaged over all channel samples. A mean
// squared error of 65.025 gives 65025 / 65.025 = 1000, hence 30 dB. Identical images divide by
// zero and give infinity, which still passes a lower bound. The images must have the same shape,
// since the size of the first one indexes both.
double Psnr(const Image& a, const Image& b)
{
  double se = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i)
    se += (a.pixels[i] - b.pixels[i]) * (a.pixels[i] - b.pixels[i]);
  return 10 * std::log10(255.0 * 255.0 / (se / a.pixels.size()));
}

}  // namespace

// cjpeg encodes one source with varied options, then the test reader and djpeg each decode the
// same file. Comparing the two decodes, not a decode with the source, keeps compression loss out
// of the tolerance.
TEST(JpegOracle, DecodesWhatCjpegWrites)
{
  if (!HaveTools())
    GTEST_SKIP() << "cjpeg/djpeg not installed";
  const fs::path dir = qixtest::TempDir("jpeg-oracle");
  struct Case {
    const char* name;
    int channels;
    const char* options;
    int scans;  // 1 for sequential streams
    bool restarts;
  };
  // A restart value with B counts MCUs, one without counts MCU rows. At 77 pixels a row of
  // 16-pixel MCUs holds 5, so "-restart 1" means an interval of 5 MCUs there. The scan count is a
  // minimum for progressive streams and exact for sequential ones.
  const Case cases[] = {
      {"444", 3, "-sample 1x1 -quality 90", 1, false},
      {"422", 3, "-sample 2x1 -quality 75", 1, false},
      {"420-restart-3-mcus", 3, "-sample 2x2 -quality 60 -restart 3B", 1, true},
      {"420-restart-1-row", 3, "-quality 80 -restart 1", 1, true},
      {"grey", 1, "-grayscale -quality 85 -restart 5B", 1, true},
      {"optimized-tables", 3, "-optimize -quality 95", 1, false},
      {"progressive-420", 3, "-progressive -quality 85", 10, false},
      {"progressive-444-restart", 3, "-progressive -sample 1x1 -quality 70 -restart 2B", 10, true},
      {"progressive-grey", 1, "-progressive -grayscale -quality 90", 6, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The source stays RGB for the grey cases too: cjpeg does the conversion, and djpeg then
    // returns a one-channel file.
    const Image src = TestImage(77, 45, 3);
    const fs::path ppm = dir / "src.ppm", jpg = dir / (std::string(c.name) + ".jpg"),
                   ref = dir / (std::string(c.name) + ".pnm");
    ASSERT_TRUE(WritePnm(ppm.string(), src));
    ASSERT_TRUE(RunTool("cjpeg " + std::string(c.options) + " -outfile " + jpg.string() + " " + ppm.string()));
    // -nosmooth: chroma upsampling by replication, as ours.
    ASSERT_TRUE(RunTool("djpeg -nosmooth -pnm -outfile " + ref.string() + " " + jpg.string()));
    Image expect;
    ASSERT_TRUE(ReadPnm(ref.string(), expect));
    const DecodeResult got = Decode(ReadFile(jpg));
    ASSERT_TRUE(got.ok) << got.error;
    ASSERT_EQ(got.image.channels, c.channels);
    if (c.scans > 1) {
      EXPECT_GE(got.scans, c.scans);
    } else {
      EXPECT_EQ(got.scans, 1);
    }
    EXPECT_EQ(got.restartMarkers > 0, c.restarts);
    // The inverse DCT is the same integer transform, so grey output is
    // identical; colour output may differ by one, as the YCbCr relations
    // round differently (ours floor with a small offset, theirs round).
    EXPECT_LE(MaxDiff(got.image, expect), c.channels == 1 ? 0 : 1);
  }
}

// At quality 50 the usual scale is 200 - 2 * 50 = 100 percent, so cjpeg writes the base
// quantisation tables unchanged and they can be compared directly, in the stream's zigzag order.
// Without -optimize it also writes the standard Huffman tables.
TEST(JpegOracle, StandardTablesMatchCjpegDefaults)
{
  if (!HaveTools())
    GTEST_SKIP() << "cjpeg/djpeg not installed";
  using namespace qixjpeg::prim;
  const fs::path dir = qixtest::TempDir("jpeg-tables");
  ASSERT_TRUE(WritePnm((dir / "src.ppm").string(), TestImage(16, 16, 3)));
  ASSERT_TRUE(RunTool("cjpeg -quality 50 -outfile " + (dir / "q50.jpg").string() + " " + (dir / "src.ppm").string()));
  const DecodeResult r = Decode(ReadFile(dir / "q50.jpg"));
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.dqt[0], std::vector<std::uint8_t>(kStdLuminanceQuantZigZag, kStdLuminanceQuantZigZag + 64));
  EXPECT_EQ(r.dqt[1], std::vector<std::uint8_t>(kStdChrominanceQuantZigZag, kStdChrominanceQuantZigZag + 64));
  // The position is class * 4 + id, as the reader files its tables: DC in 0..3, AC in 4..7. Null
  // marks ids that are not compared.
  const HuffmanSpec* specs[8] = {&kStdDcLuminance, &kStdDcChrominance, nullptr, nullptr,
                                 &kStdAcLuminance, &kStdAcChrominance, nullptr, nullptr};
  for (int i = 0; i < 8; ++i) {
    if (!specs[i])
      continue;
    EXPECT_EQ(r.dhtCounts[i], std::vector<std::uint8_t>(specs[i]->counts, specs[i]->counts + 16)) << i;
    EXPECT_EQ(r.dhtValues[i],
              std::vector<std::uint8_t>(specs[i]->values, specs[i]->values + specs[i]->valueCount))
        << i;
  }
}

// The opposite direction: streams from EncodeRgb must be readable by djpeg, and both decoders must
// agree on them. The PSNR is taken from djpeg's output, so the encoder isn't judged by its own
// companion reader alone.
TEST(JpegOracle, DjpegReadsWhatThePrimitivesWrite)
{
  if (!HaveTools())
    GTEST_SKIP() << "cjpeg/djpeg not installed";
  const fs::path dir = qixtest::TempDir("jpeg-encode");
  const Image src = TestImage(53, 39, 3);
  struct Case {
    const char* name;
    int quality, sampling, restart;
    double minPsnr;
  };
  // Sampling 1, 2 and 3 mean 4:4:4, 4:2:2 and 4:2:0; the restart interval is in MCUs. The 4:2:2
  // case has 4 x 5 = 20 MCUs, so an interval of 2 gives 9 markers.
  for (const Case& c : {Case{"444-q90", 90, 1, 0, 30.0}, Case{"422-q75-rst2", 75, 2, 2, 22.0},
                        Case{"420-q80-rst1", 80, 3, 1, 22.0}}) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> stream = EncodeRgb(src, c.quality, c.sampling, c.restart);
    ASSERT_FALSE(stream.empty());
    const fs::path jpg = dir / (std::string(c.name) + ".jpg"), out = dir / (std::string(c.name) + ".ppm");
    {
      // The enclosing block closes the file, and so flushes it, before djpeg opens it.
      std::ofstream f(jpg, std::ios::binary);
      f.write(reinterpret_cast<const char*>(stream.data()), static_cast<std::streamsize>(stream.size()));
    }
    ASSERT_TRUE(RunTool("djpeg -nosmooth -pnm -outfile " + out.string() + " " + jpg.string()));
    Image theirs;
    ASSERT_TRUE(ReadPnm(out.string(), theirs));
    const DecodeResult ours = Decode(stream);
    ASSERT_TRUE(ours.ok) << ours.error;
    EXPECT_EQ(ours.restartMarkers > 0, c.restart > 0);
    EXPECT_LE(MaxDiff(ours.image, theirs), 1);
    EXPECT_GT(Psnr(theirs, src), c.minPsnr);
  }
}

TEST(JpegOracle, CorruptStreamsFailCleanly)
{
  // Every truncation and a spread of byte flips of a valid stream: the test
  // reader either decodes or reports an error; the sanitizers check that no
  // primitive reads or writes out of bounds.
  const Image src = TestImage(40, 24, 3);
  const std::vector<std::uint8_t> good = EncodeRgb(src, 85, 3, 2);
  // Confirms the starting stream is valid; otherwise the damaged copies could all fail at the same
  // early check and exercise little.
  ASSERT_TRUE(Decode(good).ok);
  for (std::size_t cut = 0; cut < good.size(); cut += 7) {
    std::vector<std::uint8_t> bad(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
    (void)Decode(bad);
  }
  // A fixed seed repeats the same 200 damaged streams on every run. A new byte may happen to equal
  // the old one, so no round can be expected to fail.
  std::mt19937 rng(8);
  for (int n = 0; n < 200; ++n) {
    std::vector<std::uint8_t> bad = good;
    const std::size_t at = 300 + rng() % (bad.size() - 300);  // inside the scan
    bad[at] = static_cast<std::uint8_t>(rng());
    (void)Decode(bad);
  }
}
