// The JPEG library's encoder: streams of every supported kind decode with
// libjpeg-turbo's djpeg and with our decoder, and the byte layout of the
// segments, tables and restart markers is the one this library writes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>

#include "codecs/jpeg/primitives/JpegDct.h"
#include "codecs/jpeg/primitives/JpegHuffman.h"
#include "codecs/jpeg/primitives/JpegKernels.h"
#include "codecs/jpeg/primitives/JpegTables.h"
#include "tests/codecs/JpegLibraryTestSupport.h"
#include "tests/common/TestData.h"

using namespace qixtest::jpeg;
namespace fs = std::filesystem;

namespace {

// A smooth picture with soft-edged blobs and mild noise, as slides look:
// lossy coding at ordinary qualities keeps it well above 35 dB.
Image SoftImage(int w, int h, int channels)
{
  Image img{w, h, channels, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * channels)};
  std::mt19937 rng(7);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double d = std::hypot(x - w * 0.4, y - h * 0.5) / (h * 0.3);
      const double blob = 1.0 / (1.0 + std::exp((d - 1.0) * 6.0));
      const int noise = static_cast<int>(rng() % 5) - 2;
      const int rgb[3] = {static_cast<int>(220 - 90 * blob + x * 20 / w), static_cast<int>(200 - 140 * blob),
                          static_cast<int>(230 - 40 * blob + y * 20 / h)};
      for (int c = 0; c < channels; ++c)
        img.pixels[(static_cast<std::size_t>(y) * w + x) * channels + c] =
            static_cast<std::uint8_t>(std::clamp(rgb[c] + noise, 0, 255));
    }
  return img;
}

double Psnr(const Image& a, const Image& b)
{
  if (a.pixels.size() != b.pixels.size() || a.pixels.empty())
    return 0.0;
  double sum = 0.0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i) {
    const double d = a.pixels[i] - b.pixels[i];
    sum += d * d;
  }
  const double mse = sum / static_cast<double>(a.pixels.size());
  return mse == 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// The grey stream's expected content of an RGB image: the library's luma.
Image LumaOf(const Image& rgb, bool bgr)
{
  Image g{rgb.width, rgb.height, 1, {}};
  for (std::size_t i = 0; i < rgb.pixels.size(); i += 3) {
    const int r = rgb.pixels[i + (bgr ? 2 : 0)];
    const int b = rgb.pixels[i + (bgr ? 0 : 2)];
    g.pixels.push_back(static_cast<std::uint8_t>(((77 * r + 150 * rgb.pixels[i + 1] + 29 * b - 32640) >> 8) + 128));
  }
  return g;
}

Image SwapRedBlue(Image img)
{
  for (std::size_t i = 0; i < img.pixels.size(); i += 3)
    std::swap(img.pixels[i], img.pixels[i + 2]);
  return img;
}

// djpeg's decode; its messages (warnings about the stream) in `messages`.
Image Djpeg(const fs::path& jpg, std::string& messages)
{
  const fs::path out = jpg.string() + ".pnm";
  Image img;
  messages = Capture(FindTool("djpeg") + " -dct int -nosmooth -pnm -outfile " + out.string() + " " + jpg.string());
  ReadPnm(out.string(), img);
  return img;
}

// One marker of a stream: its code, the offset of its 0xFF, and the
// segment length (0 for markers without one).
struct Marker {
  int code = 0;
  std::size_t offset = 0;
  int length = 0;
};

// Every marker in order: the segments up to and including SOS, then the
// markers inside and after the entropy-coded data (RSTn, EOI).
std::vector<Marker> Markers(const std::vector<std::uint8_t>& s)
{
  std::vector<Marker> out;
  std::size_t i = 0;
  bool inScan = false;
  while (i + 1 < s.size()) {
    if (s[i] != 0xFF || s[i + 1] == 0x00 || s[i + 1] == 0xFF) {
      ++i;
      continue;
    }
    Marker m{s[i + 1], i, 0};
    const bool standalone = m.code == 0xD8 || m.code == 0xD9 || (m.code >= 0xD0 && m.code <= 0xD7);
    if (!standalone && !inScan && i + 3 < s.size())
      m.length = s[i + 2] << 8 | s[i + 3];
    out.push_back(m);
    if (m.code == 0xDA)
      inScan = true;
    i += 2 + static_cast<std::size_t>(m.length);
  }
  return out;
}

std::vector<int> Codes(const std::vector<Marker>& markers)
{
  std::vector<int> codes;
  for (const Marker& m : markers)
    codes.push_back(m.code);
  return codes;
}

const Marker* Find(const std::vector<Marker>& markers, int code, int nth = 0)
{
  for (const Marker& m : markers)
    if (m.code == code && nth-- == 0)
      return &m;
  return nullptr;
}

struct Kind {
  const char* name;
  int channels;    // of the image
  int imageColor;  // RGB or BGR for colour images
  int jpegColor;
};

const Kind kKinds[] = {
    {"grey", 1, vjl::kColorGrey, vjl::kColorGrey},
    {"rgb-to-grey", 3, vjl::kColorRgb, vjl::kColorGrey},
    {"rgb", 3, vjl::kColorRgb, vjl::kColorYcc},
    {"bgr", 3, vjl::kColorBgr, vjl::kColorYcc},
};

}  // namespace

TEST(JpegEncoder, EveryKindDecodesWithDjpegAndOurDecoder)
{
  if (!HaveJpegTools())
    GTEST_SKIP() << "cjpeg/djpeg not installed";
  const fs::path dir = qixtest::TempDir("jpegenc-roundtrip");
  const Image rgb = SoftImage(61, 45, 3);
  Image grey{rgb.width, rgb.height, 1, {}};
  for (std::size_t i = 0; i < rgb.pixels.size(); i += 3)
    grey.pixels.push_back(rgb.pixels[i + 1]);
  int cases = 0;
  for (const Kind& kind : kKinds)
    for (int sampling : {0, 1, 2})
      for (int quality : {1, 50, 75, 100})
        for (int restart : {0, 3})
          for (bool jfif : {true, false})
            for (bool toFile : {false, true}) {
              if (kind.jpegColor == vjl::kColorGrey && sampling != 0)
                continue;
              const std::string name = std::string(kind.name) + "-s" + std::to_string(sampling) + "-q" +
                                        std::to_string(quality) + "-r" + std::to_string(restart) +
                                        (jfif ? "-jfif" : "") + (toFile ? "-file" : "-mem");
              SCOPED_TRACE(name);
              ++cases;
              // The image as the encoder receives it, and what a decode
              // should approach.
              Image source = kind.channels == 1 ? grey : rgb;
              if (kind.imageColor == vjl::kColorBgr)
                source = SwapRedBlue(rgb);
              const Image expect = kind.jpegColor == vjl::kColorGrey && kind.channels == 3 ? LumaOf(rgb, false)
                                   : kind.channels == 1                                    ? grey
                                                                                           : rgb;
              EncodeRequest req;
              req.imageColor = kind.imageColor;
              req.jpegColor = kind.jpegColor;
              req.sampling = sampling;
              req.quality = quality;
              req.restartInterval = restart;
              req.jfif = jfif;
              req.padBytes = toFile ? 3 : 0;
              const fs::path jpg = dir / (name + ".jpg");
              if (toFile)
                req.file = jpg;
              const LibraryEncode enc = EncodeWithLibrary(source, req);
              ASSERT_EQ(enc.status, vjl::kOk) << vjlGetErrorString(enc.status);
              ASSERT_EQ(static_cast<std::size_t>(enc.jpegSize), enc.bytes.size());
              if (!toFile)
                WriteBytes(jpg, enc.bytes);

              std::string messages;
              const Image theirs = Djpeg(jpg, messages);
              EXPECT_EQ(messages, "");
              ASSERT_EQ(theirs.channels, expect.channels);
              DecodeRequest dr;
              dr.imageColor = expect.channels == 1 ? vjl::kColorGrey : vjl::kColorRgb;
              dr.imageChannels = expect.channels;
              const LibraryDecode ours = DecodeWithLibrary(enc.bytes, dr);
              ASSERT_EQ(ours.status, vjl::kOk) << vjlGetErrorString(ours.status);
              EXPECT_EQ(ours.sampling, sampling);
              EXPECT_LE(MaxDiff(ours, theirs), 2);
              const double psnr = Psnr(theirs, expect);
              if (quality >= 75)
                EXPECT_GE(psnr, quality == 100 ? 42.0 : 35.0);
              else
                EXPECT_GE(psnr, quality == 50 ? 32.0 : 18.0);
              const std::vector<Marker> markers = Markers(enc.bytes);
              EXPECT_EQ(Find(markers, 0xE0) != nullptr, jfif);
              EXPECT_EQ(Find(markers, 0xDD) != nullptr, restart != 0);
            }
  EXPECT_EQ(cases, 2 * 4 * 8 + 2 * 3 * 4 * 8);
}

TEST(JpegEncoder, SegmentLayoutOfAGreyAndAColourStream)
{
  const Image grey8 = SoftImage(8, 8, 1);
  EncodeRequest req;
  req.jpegColor = vjl::kColorGrey;
  const LibraryEncode enc = EncodeWithLibrary(grey8, req);
  ASSERT_EQ(enc.status, vjl::kOk);
  ASSERT_EQ(static_cast<std::size_t>(enc.jpegSize), enc.bytes.size());
  const std::vector<Marker> m = Markers(enc.bytes);
  EXPECT_EQ(Codes(m), (std::vector<int>{0xD8, 0xE0, 0xFE, 0xDB, 0xDB, 0xC4, 0xC0, 0xDA, 0xD9}));
  // JFIF 1.1, no units, density 1 x 1, no thumbnail.
  const std::uint8_t jfif[] = {0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};
  EXPECT_EQ(std::memcmp(enc.bytes.data() + 2, jfif, sizeof jfif), 0);
  // The comment with its terminating zero.
  const Marker* com = Find(m, 0xFE);
  ASSERT_NE(com, nullptr);
  EXPECT_EQ(com->length, 45);
  const std::string text(reinterpret_cast<const char*>(enc.bytes.data() + com->offset + 4), 43);
  EXPECT_EQ(text, std::string("Veltrane JPEG Library, version [2.0.18.50]") + '\0');
  // Two quantisation tables (ids 0 and 1) and one DC and one AC table.
  EXPECT_EQ(enc.bytes[Find(m, 0xDB, 0)->offset + 4], 0);
  EXPECT_EQ(enc.bytes[Find(m, 0xDB, 1)->offset + 4], 1);
  EXPECT_EQ(Find(m, 0xC4)->length, 2 + 2 * 17 + 12 + 162);
  const std::uint8_t sof[] = {0xFF, 0xC0, 0, 11, 8, 0, 8, 0, 8, 1, 1, 0x11, 0};
  EXPECT_EQ(std::memcmp(enc.bytes.data() + Find(m, 0xC0)->offset, sof, sizeof sof), 0);
  const std::uint8_t sos[] = {0xFF, 0xDA, 0, 8, 1, 1, 0x00, 0, 63, 0};
  EXPECT_EQ(std::memcmp(enc.bytes.data() + Find(m, 0xDA)->offset, sos, sizeof sos), 0);
  EXPECT_EQ(enc.bytes.back(), 0xD9);

  // Colour at 4:2:2 without JFIF: SOI is followed by the comment; four
  // Huffman tables; components 1, 2, 3 with 2x1, 1x1, 1x1 and tables 0, 1, 1.
  req.jpegColor = vjl::kColorYcc;
  req.sampling = 2;
  req.jfif = false;
  const LibraryEncode colour = EncodeWithLibrary(SoftImage(20, 10, 3), req);
  ASSERT_EQ(colour.status, vjl::kOk);
  const std::vector<Marker> cm = Markers(colour.bytes);
  EXPECT_EQ(Codes(cm), (std::vector<int>{0xD8, 0xFE, 0xDB, 0xDB, 0xC4, 0xC0, 0xDA, 0xD9}));
  EXPECT_EQ(Find(cm, 0xC4)->length, 2 + 4 * 17 + 2 * (12 + 162));
  const std::uint8_t csof[] = {0xFF, 0xC0, 0, 17, 8, 0, 10, 0, 20, 3, 1, 0x21, 0, 2, 0x11, 1, 3, 0x11, 1};
  EXPECT_EQ(std::memcmp(colour.bytes.data() + Find(cm, 0xC0)->offset, csof, sizeof csof), 0);
  const std::uint8_t csos[] = {0xFF, 0xDA, 0, 12, 3, 1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0};
  EXPECT_EQ(std::memcmp(colour.bytes.data() + Find(cm, 0xDA)->offset, csos, sizeof csos), 0);
}

TEST(JpegEncoder, QuantisationTablesFollowTheQuality)
{
  namespace prim = qixjpeg::prim;
  const Image img = SoftImage(16, 16, 3);
  struct Case {
    int quality;
    int lumaFirst;    // zig-zag entry 0 of table 0 (Annex K: 16)
    int chromaLast;   // entry 63 of table 1 (Annex K: 99)
  };
  // 75: (16 x 50 + 50) / 100 = 8 and (99 x 50 + 50) / 100 = 50; 1 limits
  // every entry to 255; 100 gives all ones; 50 keeps Annex K.
  for (const Case c : {Case{75, 8, 50}, Case{50, 16, 99}, Case{100, 1, 1}, Case{1, 255, 255}}) {
    SCOPED_TRACE(c.quality);
    EncodeRequest req;
    req.quality = c.quality;
    const LibraryEncode enc = EncodeWithLibrary(img, req);
    ASSERT_EQ(enc.status, vjl::kOk);
    const std::vector<Marker> m = Markers(enc.bytes);
    const std::uint8_t* luma = enc.bytes.data() + Find(m, 0xDB, 0)->offset + 5;
    const std::uint8_t* chroma = enc.bytes.data() + Find(m, 0xDB, 1)->offset + 5;
    EXPECT_EQ(Find(m, 0xDB, 0)->length, 67);
    EXPECT_EQ(luma[0], c.lumaFirst);
    EXPECT_EQ(chroma[63], c.chromaLast);
    for (int i = 0; i < 64; ++i) {
      int expect = prim::kStdLuminanceQuantZigZag[i];
      if (c.quality != 50) {
        const int s = c.quality < 50 ? 5000 / c.quality : 200 - 2 * c.quality;
        expect = std::clamp((expect * s + 50) / 100, 1, 255);
      }
      EXPECT_EQ(luma[i], expect) << i;
    }
  }
}

TEST(JpegEncoder, RestartMarkersCountEightAndEndBeforeEoi)
{
  struct Case {
    int width, height, interval;
    std::vector<int> expect;  // RSTn numbers in stream order
  };
  // 4:2:0 MCUs are 16 x 16: 64 x 64 gives 16 MCUs, 48 x 48 gives 9.
  const Case cases[] = {
      {64, 64, 2, {0, 1, 2, 3, 4, 5, 6, 7}},
      {48, 48, 1, {0, 1, 2, 3, 4, 5, 6, 7, 0}},
      {48, 48, 4, {0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.interval);
    EncodeRequest req;
    req.sampling = 1;
    req.restartInterval = c.interval;
    const LibraryEncode enc = EncodeWithLibrary(SoftImage(c.width, c.height, 3), req);
    ASSERT_EQ(enc.status, vjl::kOk);
    const std::vector<Marker> m = Markers(enc.bytes);
    const Marker* dri = Find(m, 0xDD);
    ASSERT_NE(dri, nullptr);
    EXPECT_EQ(dri->length, 4);
    EXPECT_EQ(enc.bytes[dri->offset + 4] << 8 | enc.bytes[dri->offset + 5], c.interval);
    std::vector<int> rst;
    for (const Marker& k : m)
      if (k.code >= 0xD0 && k.code <= 0xD7)
        rst.push_back(k.code - 0xD0);
    EXPECT_EQ(rst, c.expect);
    const bool lastBeforeEoi = c.width * c.height / 256 % c.interval == 0;
    ASSERT_GE(m.size(), 2u);
    const Marker& beforeEoi = m[m.size() - 2];
    EXPECT_EQ(m.back().code, 0xD9);
    EXPECT_EQ(beforeEoi.code >= 0xD0 && beforeEoi.code <= 0xD7 && m.back().offset == beforeEoi.offset + 2,
              lastBeforeEoi);
    // The stream decodes with its restart intervals.
    const LibraryDecode d = DecodeWithLibrary(enc.bytes);
    EXPECT_EQ(d.status, vjl::kOk);
  }
}

TEST(JpegEncoder, FullMemoryBufferIsReportedAndKeepsItsSize)
{
  const Image img = SoftImage(40, 24, 3);
  const LibraryEncode whole = EncodeWithLibrary(img);
  ASSERT_EQ(whole.status, vjl::kOk);
  const int size = whole.jpegSize;

  EncodeRequest req;
  // A buffer that ends inside the headers, and one that is one byte short.
  for (int capacity : {100, size - 1}) {
    req.capacity = capacity;
    const LibraryEncode enc = EncodeWithLibrary(img, req);
    EXPECT_EQ(enc.status, vjl::kErrOutputTooSmall) << capacity;
    EXPECT_EQ(enc.jpegSize, capacity);
    // What was written is the complete stream's beginning.
    const std::size_t prefix = std::min<std::size_t>(100, static_cast<std::size_t>(capacity));
    EXPECT_TRUE(std::equal(enc.bytes.begin(), enc.bytes.begin() + static_cast<std::ptrdiff_t>(prefix),
                           whole.bytes.begin()));
  }
  // A block is coded only with more than 128 bytes of room, so a buffer of
  // exactly the stream's size is too small, and one that leaves 128 bytes
  // after the scan header fails before the first block.
  EncodeRequest greyReq;
  greyReq.jpegColor = vjl::kColorGrey;
  const Image grey8 = SoftImage(8, 8, 1);
  const LibraryEncode tiny = EncodeWithLibrary(grey8, greyReq);
  ASSERT_EQ(tiny.status, vjl::kOk);
  const std::vector<Marker> tinyMarkers = Markers(tiny.bytes);
  const std::size_t header = Find(tinyMarkers, 0xDA)->offset + 10;
  for (const auto& [capacity, status] : {std::pair{static_cast<int>(header) + 128, vjl::kErrOutputTooSmall},
                                          std::pair{tiny.jpegSize, vjl::kErrOutputTooSmall},
                                          std::pair{tiny.jpegSize + 128, vjl::kOk}}) {
    EncodeRequest tight = greyReq;
    tight.capacity = capacity;
    EXPECT_EQ(EncodeWithLibrary(grey8, tight).status, status) << capacity;
  }
}

TEST(JpegEncoder, FrameSidesUpTo65535AreWrittenLargerAreRefused)
{
  const fs::path dir = qixtest::TempDir("jpegenc-sides");
  // A one-pixel-wide grey column 65535 rows high keeps its height.
  Image column{1, 65535, 1, std::vector<std::uint8_t>(65535)};
  for (int y = 0; y < column.height; ++y)
    column.pixels[static_cast<std::size_t>(y)] = static_cast<std::uint8_t>(y * 7);
  EncodeRequest req;
  req.jpegColor = vjl::kColorGrey;
  req.quality = 100;
  req.capacity = 1 << 21;
  const LibraryEncode enc = EncodeWithLibrary(column, req);
  ASSERT_EQ(enc.status, vjl::kOk);
  const std::vector<Marker> markers = Markers(enc.bytes);
  const Marker* sof = Find(markers, 0xC0);
  ASSERT_NE(sof, nullptr);
  EXPECT_EQ(enc.bytes[sof->offset + 5] << 8 | enc.bytes[sof->offset + 6], 65535);
  DecodeRequest dr;
  dr.imageColor = vjl::kColorGrey;
  dr.imageChannels = 1;
  const LibraryDecode d = DecodeWithLibrary(enc.bytes, dr);
  ASSERT_EQ(d.status, vjl::kOk);
  EXPECT_EQ(d.height, 65535);
  EXPECT_LE(MaxDiff(d, column), 8);

  // 70000 rows do not fit the 16-bit field: refused before any byte or
  // file is written.
  Image tall{1, 70000, 1, std::vector<std::uint8_t>(70000, 100)};
  const LibraryEncode refused = EncodeWithLibrary(tall, req);
  EXPECT_EQ(refused.status, vjl::kErrProperties);
  req.file = dir / "tall.jpg";
  EXPECT_EQ(EncodeWithLibrary(tall, req).status, vjl::kErrProperties);
  EXPECT_FALSE(fs::exists(req.file));
}

TEST(JpegEncoder, PartialMcusRepeatTheLastColumnAndRow)
{
  // 17 x 9 at 4:2:0 is one row of two 16 x 16 MCUs. Read back through a
  // frame header that claims 32 x 16, the padding shows what the encoder
  // filled in: column 16 repeated to the right, row 8 repeated downwards.
  Image img{17, 9, 3, std::vector<std::uint8_t>(17 * 9 * 3, 60)};
  for (int y = 0; y < 9; ++y)
    for (int c = 0; c < 3; ++c)
      img.pixels[(static_cast<std::size_t>(y) * 17 + 16) * 3 + c] = static_cast<std::uint8_t>(200 - c * 40);
  for (int x = 0; x < 17; ++x)
    img.pixels[(8 * 17 + static_cast<std::size_t>(x)) * 3 + 1] = 180;
  EncodeRequest req;
  req.sampling = 1;
  req.quality = 100;
  LibraryEncode enc = EncodeWithLibrary(img, req);
  ASSERT_EQ(enc.status, vjl::kOk);
  const std::vector<Marker> markers = Markers(enc.bytes);
  const Marker* sof = Find(markers, 0xC0);
  ASSERT_NE(sof, nullptr);
  enc.bytes[sof->offset + 6] = 16;  // height
  enc.bytes[sof->offset + 8] = 32;  // width
  const LibraryDecode d = DecodeWithLibrary(enc.bytes);
  ASSERT_EQ(d.status, vjl::kOk);
  ASSERT_EQ(d.width, 32);
  auto at = [&](int x, int y, int c) { return static_cast<int>(d.pixels[(static_cast<std::size_t>(y) * 32 + x) * 3 + c]); };
  for (int y = 0; y < 9; ++y)
    for (int x = 17; x < 32; ++x)
      for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(at(x, y, c), at(16, y, c), 12) << x << "," << y;
  for (int y = 9; y < 16; ++y)
    for (int x = 0; x < 32; ++x)
      EXPECT_NEAR(at(x, y, 1), at(x, 8, 1), 12) << x << "," << y;
}

TEST(JpegEncoder, GreyFromColourUsesTheFixedPointLuma)
{
  // White gives the level-shifted sample 127, black -128: after a quality
  // 100 round trip exactly 255 and 0; a mid colour its luma.
  struct Case {
    std::uint8_t r, g, b;
    int expect;
  };
  for (const Case c : {Case{255, 255, 255, 255}, Case{0, 0, 0, 0}, Case{200, 100, 50, (77 * 200 + 150 * 100 + 29 * 50 - 32640) / 256 + 128}}) {
    Image img{16, 16, 3, {}};
    for (int i = 0; i < 256; ++i)
      img.pixels.insert(img.pixels.end(), {c.r, c.g, c.b});
    for (int colour : {vjl::kColorRgb, vjl::kColorBgr}) {
      EncodeRequest req;
      req.imageColor = colour;
      req.jpegColor = vjl::kColorGrey;
      req.quality = 100;
      const LibraryEncode enc = EncodeWithLibrary(colour == vjl::kColorRgb ? img : SwapRedBlue(img), req);
      ASSERT_EQ(enc.status, vjl::kOk);
      DecodeRequest dr;
      dr.imageColor = vjl::kColorGrey;
      dr.imageChannels = 1;
      const LibraryDecode d = DecodeWithLibrary(enc.bytes, dr);
      ASSERT_EQ(d.status, vjl::kOk);
      EXPECT_EQ(d.jpegChannels, 1);
      for (std::uint8_t v : d.pixels)
        ASSERT_NEAR(v, c.expect, 1) << int(c.r) << " " << colour;
    }
  }
}

TEST(JpegEncoder, FastKernelsAgreeWithTheReferencePaths)
{
  namespace prim = qixjpeg::prim;
  std::mt19937 rng(3);
  // The fast forward transform: within 1 of the reference quantised DCT,
  // nearly always equal; the AVX2 and portable versions give the same.
  std::uint16_t q[64];
  prim::ForwardQuantTable table;
  int equal = 0, total = 0;
  for (int n = 0; n < 2000; ++n) {
    for (std::uint16_t& v : q)
      v = static_cast<std::uint16_t>(n % 3 == 0 ? 1 : 1 + rng() % 120);
    prim::ForwardQuantTableInit(q, table);
    std::int16_t samples[64], exact[64], fast[64], portable[64];
    const int range = n % 4 == 0 ? 128 : 20;
    const int base = static_cast<int>(rng() % 200) - 100;
    for (std::int16_t& v : samples)
      v = static_cast<std::int16_t>(std::clamp(base + static_cast<int>(rng() % (2 * range)) - range, -128, 127));
    prim::ForwardDctQuantize8x8(samples, exact, q);
    prim::ForwardDctQuantizeFast8x8(samples, fast, table);
    prim::ForwardDctQuantizeFast8x8Portable(samples, portable, table);
    for (int i = 0; i < 64; ++i) {
      ASSERT_LE(std::abs(exact[i] - fast[i]), 1) << n << " " << i;
      equal += exact[i] == fast[i];
      ++total;
    }
    ASSERT_TRUE(std::equal(fast, fast + 64, portable)) << n;
    // The transposed form (what the encoder codes) holds the same values,
    // and Huffman-codes to the same bytes as the natural block.
    std::int16_t transposed[64];
    prim::ForwardDctQuantizeFast8x8Transposed(samples, transposed, table);
    for (int i = 0; i < 64; ++i)
      ASSERT_EQ(transposed[(i % 8) * 8 + i / 8], fast[i]) << n << " " << i;
    {
      prim::HuffmanEncodeTable dc, ac;
      ASSERT_EQ(prim::BuildHuffmanEncodeTable(prim::kStdDcLuminance, dc), prim::Status::Ok);
      ASSERT_EQ(prim::BuildHuffmanEncodeTable(prim::kStdAcLuminance, ac), prim::Status::Ok);
      std::uint8_t bytesNatural[prim::kMaxEncodedBlockBytes], bytesTransposed[prim::kMaxEncodedBlockBytes];
      prim::HuffmanOutput natural{bytesNatural, sizeof bytesNatural, 0};
      prim::HuffmanOutput other{bytesTransposed, sizeof bytesTransposed, 0};
      prim::HuffmanEncodeState s1, s2;
      std::int16_t p1 = 5, p2 = 5;
      ASSERT_EQ(prim::EncodeBlock(natural, s1, dc, ac, p1, fast), prim::Status::Ok);
      ASSERT_EQ(prim::EncodeBlockTransposed(other, s2, dc, ac, p2, transposed), prim::Status::Ok);
      ASSERT_EQ(std::vector<std::uint8_t>(bytesNatural, bytesNatural + natural.pos),
                std::vector<std::uint8_t>(bytesTransposed, bytesTransposed + other.pos))
          << n;
      ASSERT_EQ(s1.bitBuffer, s2.bitBuffer);
      ASSERT_EQ(s1.bitCount, s2.bitCount);
      ASSERT_EQ(p1, p2);
    }
    // In place gives the same.
    prim::ForwardDctQuantizeFast8x8(samples, samples, table);
    ASSERT_TRUE(std::equal(fast, fast + 64, samples)) << n;
  }
  EXPECT_GT(equal, total * 999 / 1000);

  // Colour conversion of MCUs in every sampling and order.
  if (prim::SupportedKernelLevel() == prim::KernelLevel::Avx2) {
    std::uint8_t pixels[16 * 48];
    for (int n = 0; n < 200; ++n) {
      for (std::uint8_t& v : pixels)
        v = static_cast<std::uint8_t>(n == 0 ? 255 : n == 1 ? 0 : rng());
      for (prim::RgbOrder order : {prim::RgbOrder::Rgb, prim::RgbOrder::Bgr}) {
        std::int16_t a[6 * 64], b[6 * 64];
        prim::McuRgbToYcc420Portable(pixels, 48, order, a);
        prim::McuRgbToYcc420Avx2(pixels, 48, order, b);
        ASSERT_TRUE(std::equal(a, a + 6 * 64, b)) << n;
        prim::McuRgbToYcc422Portable(pixels, 48, order, a);
        prim::McuRgbToYcc422Avx2(pixels, 48, order, b);
        ASSERT_TRUE(std::equal(a, a + 4 * 64, b)) << n;
        prim::McuRgbToYcc444Portable(pixels, 24, order, a);
        prim::McuRgbToYcc444Avx2(pixels, 24, order, b);
        ASSERT_TRUE(std::equal(a, a + 3 * 64, b)) << n;
      }
    }
  }

  // The Huffman coder: a chain of blocks through one bit state codes to
  // the same bytes, state, predictor and status at every kernel level.
  // Blocks range from empty to full, with zero runs past 16, values of
  // every category up to -32768, and tables that lack codes; outputs from
  // plenty of room down to too little.
  {
    prim::HuffmanEncodeTable dc[2], ac[2];
    ASSERT_EQ(prim::BuildHuffmanEncodeTable(prim::kStdDcLuminance, dc[0]), prim::Status::Ok);
    ASSERT_EQ(prim::BuildHuffmanEncodeTable(prim::kStdAcLuminance, ac[0]), prim::Status::Ok);
    // A table of a few short codes: most symbols, the end of block among
    // them, have none.
    const std::uint8_t counts[16] = {0, 2, 2};
    const std::uint8_t values[] = {0x01, 0x02, 0x11, 0xF0};
    ASSERT_EQ(prim::BuildHuffmanEncodeTable(counts, values, 4, ac[1]), prim::Status::Ok);
    ASSERT_EQ(prim::BuildHuffmanEncodeTable(prim::kStdDcChrominance, dc[1]), prim::Status::Ok);
    struct Coder {
      std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(4096, 0xAA);
      prim::HuffmanEncodeState state;
      std::int16_t predictor = 0;
      std::size_t pos = 0;
    };
    Coder fastCoder, referenceCoder;
    int ok = 0, missing = 0, full = 0;
    for (int n = 0; n < 6000; ++n) {
      std::int16_t block[64] = {};
      const int shape = n % 8;
      block[0] = static_cast<std::int16_t>(shape == 7 ? (rng() % 2 ? 32767 : -32768) : static_cast<int>(rng() % 2048) - 1024);
      for (int i = 1; i < 64; ++i) {
        const unsigned roll = rng() % 100;
        int v = 0;
        if (shape <= 2)
          v = roll < 12u >> shape ? static_cast<int>(rng() % 7) - 3 : 0;  // sparse, small
        else if (shape == 3)
          v = roll < 4 ? static_cast<int>(rng() % 61) - 30 : 0;  // long runs
        else if (shape == 4)
          v = static_cast<int>(rng() % 2047) - 1023;  // full
        else if (shape == 5)
          v = roll < 30 ? static_cast<int>(rng() % 4095) - 2047 : 0;  // some of category 11
        else
          v = roll < 3 ? (rng() % 2 ? 32767 : -32768) : (roll < 20 ? 1 : 0);
        block[i] = static_cast<std::int16_t>(v);
      }
      const int table = n % 11 == 10 ? 1 : 0;
      const std::size_t room = n % 13 == 12 ? rng() % 48 : 600;
      prim::Status status[2];
      Coder* coders[2] = {&fastCoder, &referenceCoder};
      for (int c = 0; c < 2; ++c) {
        prim::SetKernelLevel(c == 0 ? prim::KernelLevel::Avx2 : prim::KernelLevel::Portable);
        Coder& k = *coders[c];
        if (k.pos + 600 > k.bytes.size())
          k.pos = 0;  // the bytes so far are compared below; start over
        prim::HuffmanOutput out{k.bytes.data(), k.pos + room, k.pos};
        status[c] = n % 2 ? prim::EncodeBlockTransposed(out, k.state, dc[table], ac[table], k.predictor, block)
                          : prim::EncodeBlock(out, k.state, dc[table], ac[table], k.predictor, block);
        k.pos = out.pos;
      }
      prim::SetKernelLevel(prim::KernelLevel::Avx2);
      ASSERT_EQ(status[0], status[1]) << n;
      ASSERT_EQ(fastCoder.pos, referenceCoder.pos) << n;
      ASSERT_TRUE(std::equal(fastCoder.bytes.begin(), fastCoder.bytes.begin() + static_cast<std::ptrdiff_t>(fastCoder.pos),
                             referenceCoder.bytes.begin()))
          << n;
      ASSERT_EQ(fastCoder.state.bitBuffer, referenceCoder.state.bitBuffer) << n;
      ASSERT_EQ(fastCoder.state.bitCount, referenceCoder.state.bitCount) << n;
      ASSERT_EQ(fastCoder.predictor, referenceCoder.predictor) << n;
      ok += status[0] == prim::Status::Ok;
      missing += status[0] == prim::Status::MissingCode;
      full += status[0] == prim::Status::OutputFull;
    }
    EXPECT_GT(ok, 3000);
    EXPECT_GT(missing, 300);
    EXPECT_GT(full, 100);
  }

  // Whole encodes give the same stream at every kernel level.
  const Image img = SoftImage(45, 37, 3);
  for (int sampling : {0, 1, 2}) {
    EncodeRequest req;
    req.sampling = sampling;
    const LibraryEncode best = EncodeWithLibrary(img, req);
    prim::SetKernelLevel(prim::KernelLevel::Portable);
    const LibraryEncode portable = EncodeWithLibrary(img, req);
    prim::SetKernelLevel(prim::KernelLevel::Avx2);
    EXPECT_EQ(portable.bytes, best.bytes) << sampling;
  }
  EXPECT_EQ(prim::ActiveKernelLevel(), prim::SupportedKernelLevel());
}

namespace {

// FNV-1a over a stream's bytes: a short fingerprint of a whole encode.
std::uint64_t Fingerprint(const std::vector<std::uint8_t>& bytes)
{
  std::uint64_t h = 14695981039346656037ull;
  for (std::uint8_t b : bytes)
    h = (h ^ b) * 1099511628211ull;
  return h;
}

// Pictures that reach every corner of the coder: uniform noise (large
// categories, many 0xFF bytes to stuff), a smooth picture (long zero runs
// and end-of-block codes) and hard-edged stripes with noise between.
Image FingerprintImage(int kind, int w, int h, int channels)
{
  if (kind == 1)
    return SoftImage(w, h, channels);
  Image img{w, h, channels, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * channels)};
  std::mt19937 rng(static_cast<unsigned>(w * 131 + h * 7 + channels));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < channels; ++c) {
        std::uint8_t& v = img.pixels[(static_cast<std::size_t>(y) * w + x) * channels + c];
        if (kind == 0)
          v = static_cast<std::uint8_t>(rng());
        else
          v = static_cast<std::uint8_t>(((x / 5 + y / 3 + c) % 3 == 0) ? 250 - c * 30 : 20 + rng() % 12);
      }
  return img;
}

}  // namespace

TEST(JpegEncoder, StreamsKeepTheirBytesAcrossKindsSamplingsQualitiesAndRestarts)
{
  // Each row encodes one picture at qualities 10, 50, 80, 95 and 100, with
  // and without restart intervals, at every kernel level, and compares the
  // fingerprint of all those streams with the one this encoder has always
  // written. A change in the coder that alters a single bit shows here.
  struct Case {
    int picture;  // FingerprintImage kind
    int width, height;
    int kind;      // kKinds index
    int sampling;  // library sampling code (colour only)
    int padBytes;
    std::uint64_t expect;
  };
  const Case cases[] = {
      {0, 37, 29, 0, 0, 0, 11810564862077598343ull},
      {1, 61, 45, 0, 0, 3, 3211461218240703151ull},
      {2, 130, 7, 0, 0, 0, 11977871435041083495ull},
      {0, 37, 29, 1, 0, 0, 17893290414981155190ull},
      {1, 61, 45, 1, 0, 0, 8808185716880278949ull},
      {0, 37, 29, 2, 0, 0, 4951185632720774095ull},
      {0, 37, 29, 3, 1, 0, 13423779717528078801ull},
      {0, 37, 29, 2, 2, 0, 15151000081962676164ull},
      {1, 61, 45, 2, 0, 5, 4479301762062486974ull},
      {1, 61, 45, 3, 1, 0, 12248250949186953178ull},
      {1, 61, 45, 2, 2, 0, 6217931251406675171ull},
      {2, 130, 7, 3, 0, 0, 13545345549584385519ull},
      {2, 130, 7, 2, 1, 0, 7728970231969732440ull},
      {2, 17, 83, 3, 2, 1, 3998441105168064508ull},
      {0, 17, 83, 2, 1, 0, 8025834991301580737ull},
  };
  for (const Case& c : cases) {
    const Kind& kind = kKinds[c.kind];
    const Image img = FingerprintImage(c.picture, c.width, c.height, kind.channels);
    std::vector<std::uint8_t> all;
    for (int quality : {10, 50, 80, 95, 100})
      for (int interval : {0, 1, 3}) {
        EncodeRequest req;
        req.imageColor = kind.imageColor;
        req.jpegColor = kind.jpegColor;
        req.sampling = kind.jpegColor == vjl::kColorYcc ? c.sampling : 0;
        req.quality = quality;
        req.restartInterval = interval;
        req.padBytes = c.padBytes;
        const LibraryEncode best = EncodeWithLibrary(img, req);
        ASSERT_EQ(best.status, vjl::kOk) << kind.name << " " << quality;
        qixjpeg::prim::SetKernelLevel(qixjpeg::prim::KernelLevel::Portable);
        const LibraryEncode portable = EncodeWithLibrary(img, req);
        qixjpeg::prim::SetKernelLevel(qixjpeg::prim::KernelLevel::Avx2);
        ASSERT_EQ(portable.bytes, best.bytes) << kind.name << " " << quality << " " << interval;
        all.insert(all.end(), best.bytes.begin(), best.bytes.end());
      }
    EXPECT_EQ(Fingerprint(all), c.expect) << "picture " << c.picture << ", " << c.width << " x " << c.height << ", "
                                          << kind.name << ", sampling " << c.sampling;
  }
  EXPECT_EQ(qixjpeg::prim::ActiveKernelLevel(), qixjpeg::prim::SupportedKernelLevel());
}
