// The JPEG library's interface: status texts, the checks before a read or
// write, record set-up and release, the image side (channels, padding,
// colour combinations) and the kernel versions.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>

#include "codecs/jpeg/primitives/JpegKernels.h"
#include "tests/codecs/JpegLibraryTestSupport.h"
#include "tests/common/TestData.h"

using namespace qixtest::jpeg;
namespace fs = std::filesystem;
namespace prim = qixjpeg::prim;

// Zero and the positive codes are successes and the negative ones errors. The codes 3 and -32 have
// no text of their own and must fall back to the unknown text instead of reading outside a table.
TEST(JpegLibraryInterface, StatusTexts)
{
  EXPECT_STREQ(vjlGetErrorString(0), "Success");
  EXPECT_STREQ(vjlGetErrorString(2), "ROI Success");
  EXPECT_STREQ(vjlGetErrorString(-21), "Data error");
  EXPECT_STREQ(vjlGetErrorString(-25), "Bad RST marker");
  EXPECT_STREQ(vjlGetErrorString(-99), "Reserved");
  EXPECT_STREQ(vjlGetErrorString(3), "Unknown error code");
  EXPECT_STREQ(vjlGetErrorString(-31), "Too many scans (more than 500)");
  EXPECT_STREQ(vjlGetErrorString(-32), "Unknown error code");
}

// One record runs through all the read checks and each step changes only a field or two, so every
// expectation depends on what the steps before it left behind. Moving a step changes which check
// answers.
TEST(JpegLibraryInterface, ChecksBeforeReadingAndWriting)
{
  std::vector<std::uint8_t> jpeg = EncodeRgb(TestImage(16, 16, 3), 80, 3, 0);
  std::uint8_t pixels[16 * 16 * 4];
  JPEG_PROPERTIES rec;
  ASSERT_EQ(vjlInit(&rec), vjl::kOk);
  rec.jpegBytes = jpeg.data();
  rec.jpegSize = static_cast<int>(jpeg.size());
  // The record already holds a valid stream here, so the type number alone has to cause the
  // refusal.
  for (int type : {-1, 4, 5, 10, 13, 20, 21, 22})
    EXPECT_EQ(vjlRead(&rec, type), vjl::kErrProperties) << type;
  EXPECT_EQ(vjlWrite(&rec, vjl::kReadMemory), vjl::kErrProperties);
  // Image reads need an image.
  EXPECT_EQ(vjlRead(&rec, vjl::kReadMemory), vjl::kErrProperties);
  rec.imageBytes = pixels;
  rec.imageWidth = rec.imageHeight = 16;
  // Negative padding is refused even with a valid image. It goes back to 0 right after, so that
  // the next refusal can only come from the colours.
  rec.imagePadBytes = -1;
  EXPECT_EQ(vjlRead(&rec, vjl::kReadMemory), vjl::kErrProperties);
  rec.imagePadBytes = 0;
  // A CMYK stream does not go into a three-channel BGR image.
  rec.jpegColor = vjl::kColorCmyk;
  // The stream itself is still the three-component one. The refusal comes from the colour and
  // channel fields of the record, which are set by hand here.
  rec.jpegChannels = 4;
  EXPECT_EQ(vjlRead(&rec, vjl::kReadMemory), vjl::kErrProperties);
  // A YCbCr stream into one grey channel is fine.
  rec.jpegColor = vjl::kColorYcc;
  rec.jpegChannels = 3;
  rec.imageColor = vjl::kColorGrey;
  rec.imageChannels = 1;
  // The first read on this record that passes its checks. No parameter read came before it, so
  // this one call has to parse the header as well as decode.
  EXPECT_EQ(vjlRead(&rec, vjl::kReadMemory), vjl::kOk);
  // Memory reads need bytes; file reads a name.
  rec.jpegSize = 0;
  // The byte pointer is still set, so a size of 0 is enough to be refused.
  EXPECT_EQ(vjlRead(&rec, vjl::kReadParamsMemory), vjl::kErrProperties);
  // No name has been given yet, which is a property error. A name that cannot be opened gives the
  // separate file name error below.
  EXPECT_EQ(vjlRead(&rec, vjl::kReadParamsFile), vjl::kErrProperties);
  const std::u16string missing = u"/nonexistent/folder/x.jpg";
  rec.jpegFile = missing.c_str();
  EXPECT_EQ(vjlRead(&rec, vjl::kReadParamsFile), vjl::kErrFileName);
  EXPECT_EQ(vjlFree(&rec), vjl::kOk);
  // A second release of the same record must find nothing left to free and still report success.
  EXPECT_EQ(vjlFree(&rec), vjl::kOk);

  // Writes: three components with sampling code 3 are refused; an RGB
  // image into a grey stream passes the checks.
  ASSERT_EQ(vjlInit(&rec), vjl::kOk);
  std::vector<std::uint8_t> out(4096);
  rec.jpegBytes = out.data();
  rec.jpegSize = static_cast<int>(out.size());
  rec.imageBytes = pixels;
  rec.imageWidth = rec.imageHeight = rec.jpegWidth = rec.jpegHeight = 16;
  rec.imageColor = vjl::kColorRgb;
  // The sampling argument of EncodeRgb has its own numbering: it takes 3 above, while this field
  // refuses 3 for three components.
  rec.jpegSubsampling = 3;
  EXPECT_EQ(vjlWrite(&rec, vjl::kWriteMemory), vjl::kErrSubsampling);
  rec.jpegSubsampling = 0;
  rec.jpegChannels = 1;
  rec.jpegColor = vjl::kColorGrey;
  // Only the two check errors are ruled out. What the coding itself returns is deliberately left
  // open by these expectations.
  const int st = vjlWrite(&rec, vjl::kWriteMemory);
  EXPECT_NE(st, vjl::kErrProperties);
  EXPECT_NE(st, vjl::kErrSubsampling);
  EXPECT_EQ(vjlFree(&rec), vjl::kOk);
}

// Decodes one stream twice, once to grey and once without any colour conversion, and expects the
// grey bytes to be the first raw component unchanged. The sides 37 and 29 are no multiples of 8,
// so cut edge blocks are covered too.
TEST(JpegLibraryInterface, GreyOutputIsTheLumaOfTheRawComponents)
{
  const std::vector<std::uint8_t> jpeg = EncodeRgb(TestImage(37, 29, 3), 90, 2, 0);
  DecodeRequest grey;
  grey.imageColor = vjl::kColorGrey;
  grey.imageChannels = 1;
  const LibraryDecode g = DecodeWithLibrary(jpeg, grey);
  ASSERT_EQ(g.status, vjl::kOk);
  // The same stream read as "other" colour: Y, Cb, Cr as they are.
  std::vector<std::uint8_t> stream = jpeg;
  JPEG_PROPERTIES rec;
  vjlInit(&rec);
  rec.jpegBytes = stream.data();
  rec.jpegSize = static_cast<int>(stream.size());
  // With both sides set to the same "other" colour nothing is converted. It must be set before the
  // parameter read, which would otherwise choose the colour, and the check below shows that the
  // read keeps it.
  rec.jpegColor = vjl::kColorOther;
  rec.imageColor = vjl::kColorOther;
  ASSERT_EQ(vjlRead(&rec, vjl::kReadParamsMemory), vjl::kOk);
  EXPECT_EQ(rec.jpegColor, vjl::kColorOther);
  std::vector<std::uint8_t> raw(37 * 29 * 3);
  rec.imageBytes = raw.data();
  rec.imageWidth = 37;
  rec.imageHeight = 29;
  rec.imageChannels = 3;
  ASSERT_EQ(vjlRead(&rec, vjl::kReadMemory), vjl::kOk);
  vjlFree(&rec);
  // Grey has one byte per pixel and raw has three, so grey pixel 5 is compared with raw byte 15.
  for (std::size_t i = 0; i < g.pixels.size(); ++i)
    ASSERT_EQ(g.pixels[i], raw[i * 3]) << i;
}

TEST(JpegLibraryInterface, PadBytesStayUntouched)
{
  const std::vector<std::uint8_t> src = EncodeRgb(TestImage(21, 18, 3), 85, 3, 0);
  std::vector<std::uint8_t> jpeg = src;
  for (int d : {1, 2}) {
    // The sizes round up. At divisor 2 the 21 x 18 picture becomes 11 x 9 with rows of 11 * 3 + 7
    // = 40 bytes; at 1 the rows take 70.
    const int w = (21 + d - 1) / d, h = (18 + d - 1) / d, line = w * 3 + 7;
    // The filler marks every byte the read must leave alone: 7 at the end of each row and 16 after
    // the last row, which catch a write past the image.
    std::vector<std::uint8_t> buf(static_cast<std::size_t>(line) * h + 16, 0xA5);
    JPEG_PROPERTIES rec;
    vjlInit(&rec);
    rec.jpegBytes = jpeg.data();
    rec.jpegSize = static_cast<int>(jpeg.size());
    rec.imageBytes = buf.data();
    rec.imageWidth = w;
    rec.imageHeight = h;
    rec.imagePadBytes = 7;
    ASSERT_EQ(vjlRead(&rec, ReadType(d, false)), vjl::kOk);
    vjlFree(&rec);
    DecodeRequest req;
    req.divisor = d;
    // The record above kept the image colour vjlInit gave it, and the byte comparison needs the
    // reference in the same order, so BGR is asked for here.
    req.imageColor = vjl::kColorBgr;
    const LibraryDecode ref = DecodeWithLibrary(src, req);
    for (int y = 0; y < h; ++y) {
      // The reference rows come without padding, so they advance by w * 3 while the buffer
      // advances by line.
      EXPECT_TRUE(std::equal(buf.begin() + y * line, buf.begin() + y * line + w * 3,
                             ref.pixels.begin() + y * w * 3));
      for (int i = w * 3; i < line; ++i)
        EXPECT_EQ(buf[static_cast<std::size_t>(y) * line + i], 0xA5);
    }
    for (std::size_t i = static_cast<std::size_t>(line) * h; i < buf.size(); ++i)
      EXPECT_EQ(buf[i], 0xA5);
  }
}

TEST(JpegLibraryInterface, GreyStreamsFillColourChannelsAndNonInterleavedStreamsConvertOnce)
{
  if (!HaveJpegTools())
    GTEST_SKIP() << "cjpeg not installed";
  const fs::path dir = qixtest::TempDir("jpeglib-interface");
  const Image src = TestImage(35, 27, 3);
  WritePnm((dir / "src.ppm").string(), src);
  {
    std::ofstream f(dir / "scans.txt");
    // Each line is one scan with all 64 coefficients of one component: both chroma components
    // first, the luma last. The inner block closes the file before cjpeg reads it.
    f << "1: 0-63, 0, 0;\n2: 0-63, 0, 0;\n0: 0-63, 0, 0;\n";
  }
  ASSERT_TRUE(RunTool(FindTool("cjpeg") + " -grayscale -outfile " + (dir / "g.jpg").string() + " " +
                      (dir / "src.ppm").string()));
  ASSERT_TRUE(RunTool(FindTool("cjpeg") + " -scans " + (dir / "scans.txt").string() + " -outfile " +
                      (dir / "s.jpg").string() + " " + (dir / "src.ppm").string()));
  // The reference uses the integer DCT and plain chroma replication, without smoothing, so that
  // only small rounding differences remain for the tolerance of 2 below.
  ASSERT_TRUE(RunTool(FindTool("djpeg") + " -dct int -nosmooth -pnm -outfile " + (dir / "s.ppm").string() + " " +
                      (dir / "s.jpg").string()));
  DecodeRequest rgb;
  const LibraryDecode g = DecodeWithLibrary(ReadBytes(dir / "g.jpg"), rgb);
  ASSERT_EQ(g.status, vjl::kOk);
  // A grey stream read into three channels must repeat the luma in each of them.
  for (std::size_t i = 0; i < g.pixels.size(); i += 3) {
    ASSERT_EQ(g.pixels[i], g.pixels[i + 1]);
    ASSERT_EQ(g.pixels[i], g.pixels[i + 2]);
  }
  // Components in their own scans, out of order: each written into its
  // channel, the colours converted once at the end.
  Image expect;
  ASSERT_TRUE(ReadPnm((dir / "s.ppm").string(), expect));
  for (int d : {1}) {
    rgb.divisor = d;
    const LibraryDecode s = DecodeWithLibrary(ReadBytes(dir / "s.jpg"), rgb);
    ASSERT_EQ(s.status, vjl::kOk);
    EXPECT_LE(MaxDiff(s, expect), 2);
    DecodeRequest region = rgb;
    // Right and bottom are exclusive, so this is 25 x 11 pixels. None of its edges lies on a
    // multiple of 8, so blocks are cut on all four sides.
    region.roi = vjl::Rect{5, 9, 30, 20};
    const LibraryDecode r = DecodeWithLibrary(ReadBytes(dir / "s.jpg"), region);
    // A region read may end with the positive code 2, "ROI Success", so the test is for any
    // non-negative status rather than kOk.
    ASSERT_GE(r.status, 0);
    EXPECT_EQ(r.pixels, Crop(s, region.roi));
  }
}

// The portable kernels are the reference: every faster version must give the same bytes, with no
// tolerance. Kernels are called directly first, then whole decodes are repeated with the kernel
// level switched.
TEST(JpegLibraryInterface, KernelVersionsAgree)
{
  std::mt19937 rng(5);
  // The inverse DCT on blocks as photographs give them, and on extreme ones
  // (which take the portable path inside the fast version). The last few
  // blocks, flat, extreme and plain mixed, also go through the AVX2 code
  // that pairs an MCU's blocks.
  constexpr int kGroup = 5;
  // Blocks are kept in a ring of five, so that the multi-block kernels can be run over the last
  // five once the ring has been refilled.
  alignas(32) std::int16_t group[kGroup][64];
  std::uint16_t groupQ[kGroup][64];
  for (int n = 0; n < 3000; ++n) {
    std::int16_t(&coef)[64] = group[n % kGroup];
    std::fill(coef, coef + 64, std::int16_t{0});
    std::uint16_t(&q)[64] = groupQ[n % kGroup];
    // Every seventh block has a DC term only, which makes it flat.
    const int terms = n % 7 == 0 ? 0 : 1 + static_cast<int>(rng() % 30);
    // Every fiftieth block draws from -2000 to 2000 instead of -60 to 60. As 50 is a multiple of
    // kGroup, these extreme blocks always land in slot 0 of the ring.
    const int range = n % 50 == 0 ? 2000 : 60;
    coef[0] = static_cast<std::int16_t>(static_cast<int>(rng() % 256) - 128);
    for (int t = 0; t < terms; ++t)
      coef[rng() % 64] = static_cast<std::int16_t>(static_cast<int>(rng() % (2 * range + 1)) - range);
    for (std::uint16_t& v : q)
      v = static_cast<std::uint16_t>(1 + rng() % 24);
    std::uint8_t a[64], b[64];
    prim::InverseDct8x8To8uPortable(coef, q, a, 8);
    prim::InverseDct8x8To8uSse2(coef, q, b, 8);
    ASSERT_TRUE(std::equal(a, a + 64, b)) << n;
    // Without a table the coefficients count as already dequantised.
    prim::InverseDct8x8To8uPortable(coef, nullptr, a, 8);
    prim::InverseDct8x8To8uSse2(coef, nullptr, b, 8);
    ASSERT_TRUE(std::equal(a, a + 64, b)) << n;
    for (int size : {1, 2, 4}) {
      const int valid = 1 + n % 8;
      // A reduced block fills only part of the 64 bytes. Clearing both buffers lets the whole of
      // them be compared, so a write outside the small block shows up as well.
      std::fill(a, a + 64, 0);
      std::fill(b, b + 64, 0);
      prim::InverseDctReduce8uPortable(coef, q, size, valid, a, 8);
      prim::InverseDctReduce8uSse2(coef, q, size, valid, b, 8);
      ASSERT_TRUE(std::equal(a, a + 64, b)) << n << " " << size << " " << valid;
    }
    // Runs only where the processor has AVX2, and only after slot 4 was written, when all five
    // slots hold new blocks.
    if (prim::SupportedKernelLevel() == prim::KernelLevel::Avx2 && n % kGroup == kGroup - 1) {
      for (int count = 1; count <= kGroup; ++count) {
        // The outputs need 80 bytes because odd blocks are written with a row step of 10: 8 rows *
        // 10.
        std::uint8_t want[kGroup][64], got[kGroup][80];
        const std::int16_t* coefs[kGroup];
        const std::uint16_t* quants[kGroup];
        std::uint8_t* dsts[kGroup];
        std::ptrdiff_t steps[kGroup];
        for (int i = 0; i < count; ++i) {
          // One block handed over already dequantised (no table).
          quants[i] = i == 2 ? nullptr : groupQ[i];
          prim::InverseDct8x8To8uPortable(group[i], quants[i], want[i], 8);
          coefs[i] = group[i];
          dsts[i] = got[i];
          // Neighbouring blocks get different row steps, so a kernel that applied one step to both
          // blocks of a pair would fail.
          steps[i] = i % 2 ? 10 : 8;
        }
        prim::InverseDct8x8To8uBlocksAvx2(count, coefs, quants, dsts, steps);
        // The result is read through its own step: k = 13 is row 1, column 5, byte 15 of got at
        // step 10 but byte 13 of want.
        for (int i = 0; i < count; ++i)
          for (int k = 0; k < 64; ++k)
            ASSERT_EQ(got[i][(k / 8) * steps[i] + k % 8], want[i][k]) << n << " " << count << " " << i;
        for (int size : {4, 2}) {
          int valid[kGroup];
          for (int i = 0; i < count; ++i) {
            valid[i] = i == 3 ? 5 : 8;
            // The wanted block keeps a step of 8 at every size, hence the 8 in the index of the
            // comparison below.
            prim::InverseDctReduce8uPortable(group[i], quants[i], size, valid[i], want[i], 8);
          }
          prim::InverseDctReduce8uBlocksAvx2(count, coefs, quants, size, valid, dsts, steps);
          for (int i = 0; i < count; ++i)
            for (int k = 0; k < size * size; ++k)
              ASSERT_EQ(got[i][(k / size) * steps[i] + k % size], want[i][(k / size) * 8 + k % size])
                  << n << " " << count << " " << i << " size " << size;
        }
      }
    }
  }
  // Colour conversion of planes, every order and sampling; every pair of
  // chroma values once.
  if (prim::SupportedKernelLevel() == prim::KernelLevel::Avx2) {
    std::uint8_t luma[256], cbAll[256], crAll[256], a[256 * 3], b[256 * 3];
    // Since 37 is odd, i * 37 modulo 256 takes every luma value once; i = 7 gives 259 and so 3.
    // The 256 pixels of a row carry all Cb values, and the loop below adds each Cr.
    for (int i = 0; i < 256; ++i) {
      cbAll[i] = static_cast<std::uint8_t>(i);
      luma[i] = static_cast<std::uint8_t>(i * 37);
    }
    for (int cr = 0; cr < 256; ++cr) {
      std::fill(crAll, crAll + 256, static_cast<std::uint8_t>(cr));
      prim::YccRow8ToRgbPortable(luma, cbAll, crAll, a, 256, prim::RgbOrder::Rgb);
      prim::YccRow8ToRgbAvx2(luma, cbAll, crAll, b, 256, prim::RgbOrder::Rgb);
      ASSERT_TRUE(std::equal(a, a + 256 * 3, b)) << cr;
    }
  }
  if (prim::SupportedKernelLevel() == prim::KernelLevel::Avx2) {
    std::uint8_t y[256], cb[64], cr[64], row[3][64];
    for (int n = 0; n < 50; ++n) {
      for (std::uint8_t& v : y)
        v = static_cast<std::uint8_t>(rng());
      for (int i = 0; i < 64; ++i) {
        // The first round uses opposite ramps, Cb from 0 to 252 against Cr from 255 down to 3, to
        // reach strong colours that must be clamped. Later rounds are random.
        cb[i] = static_cast<std::uint8_t>(n == 0 ? (i * 4) : rng());
        cr[i] = static_cast<std::uint8_t>(n == 0 ? 255 - i * 4 : rng());
        row[0][i] = static_cast<std::uint8_t>(rng());
        row[1][i] = static_cast<std::uint8_t>(rng());
        row[2][i] = static_cast<std::uint8_t>(rng());
      }
      for (prim::RgbOrder order : {prim::RgbOrder::Rgb, prim::RgbOrder::Bgr}) {
        std::uint8_t a[16 * 16 * 3 + 8], b[16 * 16 * 3 + 8];
        // The compared lengths follow the MCU sizes: 16 x 16 pixels are 768 bytes, 16 x 8 are 384
        // and 8 x 8 are 192. The 8 spare bytes of the buffers are not compared.
        prim::McuPlanes420ToRgbPortable(y, cb, cr, a, 48, order);
        prim::McuPlanes420ToRgbAvx2(y, cb, cr, b, 48, order);
        ASSERT_TRUE(std::equal(a, a + 768, b));
        prim::McuPlanes422ToRgbPortable(y, cb, cr, a, 48, order);
        prim::McuPlanes422ToRgbAvx2(y, cb, cr, b, 48, order);
        ASSERT_TRUE(std::equal(a, a + 384, b));
        prim::McuPlanes444ToRgbPortable(y, cb, cr, a, 24, order);
        prim::McuPlanes444ToRgbAvx2(y, cb, cr, b, 24, order);
        ASSERT_TRUE(std::equal(a, a + 192, b));
        prim::YccRow8ToRgbPortable(row[0], row[1], row[2], a, 16, order);
        prim::YccPixels16ToRgbAvx2(row[0], row[1], row[2], b, order);
        ASSERT_TRUE(std::equal(a, a + 48, b));
        // Counts below, at and just above 16, and 40 = 2 * 16 + 8, exercise the pixels left over
        // after whole groups of 16.
        for (int count : {1, 15, 16, 17, 40}) {
          prim::YccRow8ToRgbPortable(row[0], row[1], row[2], a, count, order);
          prim::YccRow8ToRgbAvx2(row[0], row[1], row[2], b, count, order);
          ASSERT_TRUE(std::equal(a, a + count * 3, b)) << count;
        }
      }
    }
  }
  // Whole decodes at every level give the same pixels.
  const std::vector<std::uint8_t> jpeg = EncodeRgb(TestImage(64, 48, 3), 90, 3, 0);
  DecodeRequest req;
  req.imageColor = vjl::kColorBgr;
  // Decoded before any level is set, so this uses the level the process was already running at.
  const LibraryDecode best = DecodeWithLibrary(jpeg, req);
  for (prim::KernelLevel level : {prim::KernelLevel::Portable, prim::KernelLevel::Sse2}) {
    prim::SetKernelLevel(level);
    EXPECT_EQ(DecodeWithLibrary(jpeg, req).pixels, best.pixels);
  }
  for (int d : {2, 4, 8}) {
    req.divisor = d;
    // The level has to be set again on each pass, because the loop above and the end of each pass
    // leave a lower one active.
    prim::SetKernelLevel(prim::KernelLevel::Avx2);
    const LibraryDecode fast = DecodeWithLibrary(jpeg, req);
    prim::SetKernelLevel(prim::KernelLevel::Portable);
    EXPECT_EQ(DecodeWithLibrary(jpeg, req).pixels, fast.pixels) << d;
  }
  // The level is shared by the whole process, so it is raised again for the tests that follow. The
  // check shows that asking for more than the processor has ends at the supported level.
  prim::SetKernelLevel(prim::KernelLevel::Avx2);
  EXPECT_EQ(prim::ActiveKernelLevel(), prim::SupportedKernelLevel());
}
