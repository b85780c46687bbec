// Random-access JPEG: header parsing and writing, and region decoding
// through a restart index compared with djpeg.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "codecs/qixIndexedJpegDecoder.h"
#include "codecs/qixJpegHeader.h"
#include "files/qixFile.h"
#include "foundation/qixException.h"
#include "tests/codecs/JpegLibraryTestSupport.h"
#include "tests/common/TestData.h"

namespace fs = std::filesystem;
using namespace qixtest::jpeg;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Takes ints so that callers can mix literals with computed values in one list; only the low 8
// bits of a value are kept.
void Append(Bytes& b, std::initializer_list<int> v)
{
  for (int x : v) b.push_back(static_cast<std::uint8_t>(x));
}

// Writes 0xFF, the marker code, a big-endian length and the payload. The length counts its own two
// bytes but not the marker, so a payload of 65 bytes from Dqt gives 67, written 00 43.
void Segment(Bytes& b, int marker, const Bytes& payload)
{
  const std::size_t len = payload.size() + 2;
  Append(b, {0xFF, marker, static_cast<int>(len >> 8), static_cast<int>(len & 0xFF)});
  b.insert(b.end(), payload.begin(), payload.end());
}

// One identifier byte and 64 equal entries. The identifier holds the precision in its high half
// and the table number in its low half, so Dqt(0x10) announces 16-bit entries while carrying only
// 64 bytes of them.
Bytes Dqt(int id = 0, int fill = 1)
{
  Bytes p{static_cast<std::uint8_t>(id)};
  p.resize(65, static_cast<std::uint8_t>(fill));
  return p;
}

// A DHT with one table: two codes of length 1 (symbols 0 and 1).
Bytes Dht(int classIdent)
{
  // The identifier and the count for length 1 come first; growing to 17 bytes sets the counts of
  // lengths 2 to 16 to zero. With the two symbols the table takes 19 bytes, which lets tables be
  // joined in one segment.
  Bytes p{static_cast<std::uint8_t>(classIdent), 2};
  p.resize(17, 0);
  Append(p, {0, 1});
  return p;
}

// Height comes before width, both big-endian. Component i starts at byte 6 + 3i, with its sampling
// at 7 + 3i and its quantisation table at 8 + 3i; tests patch those bytes by index. Just the first
// component takes the sampling argument, the others stay 1x1.
Bytes Sof(int w, int h, int comps, int sampling = 0x11, int tq = 0)
{
  Bytes p{8, static_cast<std::uint8_t>(h >> 8), static_cast<std::uint8_t>(h), static_cast<std::uint8_t>(w >> 8),
          static_cast<std::uint8_t>(w), static_cast<std::uint8_t>(comps)};
  for (int i = 0; i < comps; ++i) Append(p, {i + 1, i == 0 ? sampling : 0x11, tq});
  return p;
}

// The table selector of component i is at byte 2 + 2i, DC table in the high half and AC table in
// the low half. The last three bytes state the full coefficient range 0 to 63 of a sequential
// scan.
Bytes Sos(int comps)
{
  Bytes p{static_cast<std::uint8_t>(comps)};
  for (int i = 0; i < comps; ++i) Append(p, {i + 1, 0x00});
  Append(p, {0, 63, 0});
  return p;
}

qixBuffer ToBuffer(const Bytes& b)
{
  qixBuffer buf;
  buf.Assign(b.data(), b.size(), "test header");
  return buf;
}

// Parses and gives the message of the fault, or "" on success.
std::string ParseError(const Bytes& b, qixJpegHeader& h)
{
  const qixBuffer buf = ToBuffer(b);
  try {
    qixJpegHeaderParser(buf, h).Parse();
  } catch (const qixException& e) {
    // The error code is checked here for each fault, so callers need to compare just the message.
    EXPECT_EQ(e.GetErrorCode(), 1025);
    return e.GetMessage();
  }
  return "";
}

// After the segments come two bytes of pretend scan data and the end marker. When the SOS is the
// last segment, the scan data therefore starts exactly four bytes before the end.
Bytes Stream(const std::vector<std::pair<int, Bytes>>& segments)
{
  Bytes b{0xFF, 0xD8};
  for (const auto& [m, p] : segments) Segment(b, m, p);
  Append(b, {0x12, 0x34, 0xFF, 0xD9});
  return b;
}

}  // namespace

// Each refused stream carries one fault after whatever valid segments are needed to reach it. The
// messages are compared in full, so a stream refused for a different reason fails the test too.
TEST(JpegHeaderParser, AcceptAndRefuseTable)
{
  const Bytes dqt = Dqt();
  const Bytes dc = Dht(0x00);
  const Bytes ac = Dht(0x10);
  struct Case {
    const char* name;
    Bytes bytes;
    const char* error;  // "" accepted
  };
  // 0x31 means three horizontal samples to one vertical.
  Bytes sofThreeBadSampling = Sof(64, 64, 3, 0x31);
  // The frame asks for quantisation table 2, while its stream defines only table 0.
  Bytes sofMissingQuant = Sof(64, 64, 1, 0x11, 2);
  // Sixteen lengths with 16 codes each add up to 256, one more than allowed. The 256 symbols are
  // really there, so the segment length cannot be what gets refused.
  Bytes dhtSum256{0x00};
  for (int i = 0; i < 16; ++i) dhtSum256.push_back(16);
  dhtSum256.resize(17 + 256, 0);
  Bytes badCount = Sof(64, 64, 2);
  const std::vector<Case> cases = {
      {"two bytes", {0xFF, 0xD8}, "does not appear to be a JPEG image"},
      {"comment first", {0xFF, 0xD8, 0xFE, 0x00, 0x02}, "does not appear to be a JPEG image"},
      {"grey", Stream({{0xDB, dqt}, {0xC4, dc}, {0xC4, ac}, {0xC0, Sof(100, 60, 1)}, {0xDA, Sos(1)}}), ""},
      {"colour", Stream({{0xDB, dqt}, {0xC4, dc}, {0xC4, ac}, {0xC0, Sof(1000, 600, 3, 0x22)}, {0xDA, Sos(3)}}), ""},
      {"two components", Stream({{0xDB, dqt}, {0xC0, badCount}}), "only single or three channel JPEGs supported"},
      {"sampling 3x1", Stream({{0xDB, dqt}, {0xC0, sofThreeBadSampling}}), "invalid sub-sampling"},
      {"missing quant", Stream({{0xDB, dqt}, {0xC0, sofMissingQuant}}), "missing quantisation table"},
      {"zero size", Stream({{0xDB, dqt}, {0xC0, Sof(0, 0, 1)}}), "invalid size"},
      {"dht sum", Stream({{0xC4, dhtSum256}}), "Huffman table sum > 255"},
      {"dht class", Stream({{0xC4, Dht(0x20)}}), "invalid Huffman table type"},
      {"no sos", Stream({{0xDB, dqt}, {0xC4, dc}, {0xC4, ac}, {0xC0, Sof(64, 64, 1)}}), "missing SOS segment"},
      {"no frame", Stream({{0xDB, dqt}, {0xC4, dc}, {0xC4, ac}}), "invalid dimensions or missing frame segment"},
      {"sos too many", Stream({{0xDB, dqt}, {0xC4, dc}, {0xC4, ac}, {0xC0, Sof(64, 64, 1)}, {0xDA, Sos(3)}}),
       "invalid SOS"},
      {"sos before sof", Stream({{0xDB, dqt}, {0xC4, dc}, {0xC4, ac}, {0xDA, Sos(1)}}), "invalid SOS"},
      {"dri length", Stream({{0xDD, {0, 4, 0}}}), "DRI must be 4 bytes"},
      {"short dqt", Stream({{0xDB, Bytes(30, 0)}}), "quantisation table length"},
      {"16-bit dqt", Stream({{0xDB, Dqt(0x10)}}), "16-bit quantisation tables are unsupported"},
      {"progressive", Stream({{0xDB, dqt}, {0xC2, Sof(64, 64, 1)}}), "only baseline JPEGs supported"},
      {"segment past end", Bytes{0xFF, 0xD8, 0xFF, 0xE1, 0x40, 0x00, 0x00}, "header too short for tag length"},
  };
  for (const Case& c : cases) {
    // A new header for each case, because sizes already in a header can survive a frame that
    // states 0 x 0, and the "zero size" case depends on there being none.
    qixJpegHeader h;
    EXPECT_EQ(ParseError(c.bytes, h), c.error) << c.name;
  }
}

TEST(JpegHeaderParser, GeometryPresetSizeAndRetry)
{
  const Bytes ok = Stream({{0xDD, {0, 4}}, {0xDB, Dqt()}, {0xC4, Dht(0)}, {0xC4, Dht(0x10)},
                           {0xC0, Sof(1000, 600, 3, 0x22)}, {0xDA, Sos(3)}});
  qixJpegHeader h;
  ASSERT_EQ(ParseError(ok, h), "");
  EXPECT_EQ(h.mcuWidth, 16);
  EXPECT_EQ(h.mcuHeight, 16);
  // Sampling 2x2 makes MCUs of 16 x 16 pixels. 1000 / 16 = 62.5 and 600 / 16 = 37.5 both round up,
  // since partial MCUs at the edges are coded whole.
  EXPECT_EQ(h.mcusPerRow, 63u);
  EXPECT_EQ(h.mcuRows, 38u);
  EXPECT_EQ(h.restartInterval, 4u);
  EXPECT_EQ(h.scanDataOffset, ok.size() - 4);
  ASSERT_EQ(h.components.size(), 3u);
  // Sos gives selector 0x00 to each component, so the second one must resolve to DC table 0 as
  // well.
  EXPECT_EQ(h.components[1].dcTable, h.dcTables.at(0));
  // Parsing again starts from an empty header.
  ASSERT_EQ(ParseError(ok, h), "");
  EXPECT_EQ(h.components.size(), 3u);

  // Sizes of 0 in the SOF keep the owner's preset size.
  qixJpegHeader preset;
  // Larger than the 65535 that the 16-bit fields of an SOF can state, so such a size has to come
  // from outside the stream.
  preset.width = 100000;
  preset.height = 80000;
  const Bytes zero = Stream({{0xDB, Dqt()}, {0xC4, Dht(0)}, {0xC4, Dht(0x10)}, {0xC0, Sof(0, 0, 1)}, {0xDA, Sos(1)}});
  ASSERT_EQ(ParseError(zero, preset), "");
  EXPECT_EQ(preset.width, 100000u);
  // One component at 1x1 has MCUs 8 pixels wide: 100000 / 8 = 12500. The MCU counts must follow
  // the preset size and not the zeros of the frame.
  EXPECT_EQ(preset.mcusPerRow, 12500u);
}

TEST(JpegHeaderParser, ThumbnailTablesInAppSegmentsAreSkipped)
{
  // An APP1 segment holding a whole thumbnail stream with other tables.
  Bytes thumb{'E', 'x', 'i', 'f', 0, 0, 0xFF, 0xD8};
  Segment(thumb, 0xDB, Dqt(0, 99));
  Segment(thumb, 0xDD, {0, 9});
  const Bytes s = Stream({{0xE1, thumb}, {0xDB, Dqt(0, 7)}, {0xC4, Dht(0)}, {0xC4, Dht(0x10)},
                          {0xC0, Sof(64, 64, 1)}, {0xDA, Sos(1)}});
  qixJpegHeader h;
  ASSERT_EQ(ParseError(s, h), "");
  // The table's 64 entries are equal, so the check does not depend on the order in which the
  // parser stores them.
  EXPECT_EQ(h.quantTables.at(0).raw[5], 7);
  // The stronger of the two checks: the outer DQT could overwrite a leaked table 0, but the outer
  // stream has no DRI, so a leaked interval of 9 would remain visible.
  EXPECT_EQ(h.restartInterval, 0u);
}

// Parses a colour header with separate luminance and chroma tables, writes it at a new size and
// parses the result. With the single flag the output must hold one component and just the tables
// which that component uses.
TEST(JpegHeaderWriter, SingleChannelFromColourSource)
{
  Bytes dqt2 = Dqt(0, 3);
  const Bytes q1 = Dqt(1, 5);
  // A segment may hold several tables one after another, so both quantisation tables share one DQT
  // and the four Huffman tables below share one DHT.
  dqt2.insert(dqt2.end(), q1.begin(), q1.end());
  Bytes dht = Dht(0x00);
  for (int cls : {0x01, 0x10, 0x11}) {
    const Bytes t = Dht(cls);
    dht.insert(dht.end(), t.begin(), t.end());
  }
  Bytes sof = Sof(640, 480, 3);
  sof[11] = 1;  // chroma: table 1
  sof[14] = 1;
  Bytes sos = Sos(3);
  // Second and third component: DC table 1 and AC table 1. Without these selectors the chroma
  // Huffman tables would be defined but unused.
  sos[4] = 0x11;
  sos[6] = 0x11;
  qixJpegHeader h;
  ASSERT_EQ(ParseError(Stream({{0xDB, dqt2}, {0xC4, dht}, {0xC0, sof}, {0xDA, sos}}), h), "");

  for (bool single : {true, false}) {
    qixJpegHeaderWriter w;
    w.Write(h, 512, 256, single);
    const qixBuffer& out = w.GetBuffer();
    Bytes bytes(out.GetData(), out.GetData() + out.GetSize());
    // The written header ends with its SOS segment; one more byte makes the scan offset point
    // inside the buffer.
    bytes.push_back(0x12);
    qixJpegHeader back;
    ASSERT_EQ(ParseError(bytes, back), "") << single;
    EXPECT_EQ(back.width, 512u);
    EXPECT_EQ(back.height, 256u);
    EXPECT_EQ(back.components.size(), single ? 1u : 3u);
    EXPECT_EQ(back.quantTables.size(), single ? 1u : 2u);
    EXPECT_EQ(back.dcTables.size(), single ? 1u : 2u);
    EXPECT_EQ(back.acTables.size(), single ? 1u : 2u);
    EXPECT_EQ(back.restartInterval, 0u);
    EXPECT_EQ(back.quantTables.at(0).raw[3], 3);
    // SOS length 6 + 2n.
    const std::size_t sosAt = back.scanDataOffset - (6 + 2 * back.components.size()) - 2;
    EXPECT_EQ(bytes[sosAt], 0xFF);
    EXPECT_EQ(bytes[sosAt + 1], 0xDA);
    // Low byte of the length. With one component the length is 8 and the marker starts 10 bytes
    // before the scan data; with three it is 12 and 14 bytes.
    EXPECT_EQ(bytes[sosAt + 3], single ? 8 : 12);
    // Offset 4 is past the start marker and the APP0 marker. The literal begins with a zero byte,
    // which would end a string comparison at once, hence memcmp with a length.
    EXPECT_EQ(std::memcmp(bytes.data() + 4, "\x00\x10JFIF", 6), 0);
  }
}

namespace {

// The name is also the stem of the fixture's files, so it must be unique within a test's folder.
// The arguments go into the cjpeg command line as they are.
struct Sampled {
  const char* name;
  const char* cjpegArgs;
  int channels;
};

const Sampled kSamplings[] = {
    {"444", "-sample 1x1", 3},
    {"422", "-sample 2x1", 3},
    {"420", "-sample 2x2", 3},
    {"grey", "-grayscale", 1},
};

// Rows are packed without padding and samples are interleaved. Djpeg returns this with a width of
// 0 when the tool or the reading fails.
struct Decoded {
  int width = 0;
  int height = 0;
  int channels = 0;
  Bytes pixels;
};

// A restart-coded stream from cjpeg and what djpeg makes of it.
struct Fixture {
  fs::path jpegPath;
  Bytes stream;
  qixJpegHeader header;
  std::unique_ptr<qixFile> file;
  std::unique_ptr<qixListedJpegIndex> index;
};

// Returns null when the picture cannot be written or cjpeg fails; a header that does not parse
// throws instead. The source is always colour, and the grey kind gets its single channel through
// cjpeg's own conversion.
std::unique_ptr<Fixture> MakeFixture(const fs::path& dir, const Sampled& s, int w, int h, bool smooth = false)
{
  auto f = std::make_unique<Fixture>();
  const fs::path ppm = dir / (std::string(s.name) + ".ppm");
  f->jpegPath = dir / (std::string(s.name) + ".jpg");
  if (!WritePnm(ppm.string(), TestImage(w, h, 3, smooth))) return nullptr;
  // The B makes the interval count MCUs instead of MCU rows, so restart points also fall in the
  // middle of a row.
  if (!RunTool("cjpeg -quality 85 -restart 4B " + std::string(s.cjpegArgs) + " -outfile '" + f->jpegPath.string() +
               "' '" + ppm.string() + "'")) {
    return nullptr;
  }
  f->stream = ReadBytes(f->jpegPath);
  const qixBuffer buf = ToBuffer(f->stream);
  qixJpegHeaderParser(buf, f->header).Parse();
  f->file = std::make_unique<qixLocalFile>(qixFilename(f->jpegPath.string()));
  // The stream size goes with the offsets because the last interval has no restart marker after it
  // to show where it ends.
  f->index = std::make_unique<qixListedJpegIndex>(
      ScanRestartOffsets(f->stream.data(), f->stream.size(), f->header.scanDataOffset),
      static_cast<std::int64_t>(f->stream.size()));
  return f;
}

Decoded Djpeg(const fs::path& jpeg, const fs::path& dir, int scale)
{
  const fs::path out = dir / "djpeg.pnm";
  // Plain chroma replication and the accurate integer transform; djpeg's default smoothing of
  // chroma would give differences that have nothing to do with the decoder under test.
  std::string cmd = "djpeg -dct int -nosmooth -pnm ";
  if (scale != 1) cmd += "-scale 1/" + std::to_string(scale) + " ";
  cmd += "-outfile '" + out.string() + "' '" + jpeg.string() + "'";
  Decoded d;
  Image img;
  if (!RunTool(cmd) || !ReadPnm(out.string(), img)) return d;
  return {img.width, img.height, img.channels, img.pixels};
}

// Decodes the full-scale rectangle; the result holds the scaled rectangle.
Decoded DecodeRect(Fixture& f, qixJpegIndex& index, int scale, int x0, int y0, int x1, int y1, int model)
{
  qixIndexedJpegDecoder dec(f.header, index, *f.file);
  const int channels = model == kJpegDestGrey ? 1 : 3;
  // The scale is set before the region, and both before the getters below are read, since the size
  // of the buffer comes from the scaled rectangle.
  dec.SetScale(scale, channels);
  dec.SetRegion(x0, y0, x1, y1);
  Decoded d;
  d.width = dec.GetScaledX1() - dec.GetScaledX0();
  d.height = dec.GetScaledY1() - dec.GetScaledY0();
  d.channels = channels;
  d.pixels.assign(static_cast<std::size_t>(d.width * d.height * channels), 0);
  const std::ptrdiff_t stride = d.width * channels;
  // The destination address belongs to the corner of the MCU rectangle, while the buffer starts at
  // the corner of the scaled rectangle; the distance between them is applied in rows and then in
  // pixels.
  std::uint8_t* origin = d.pixels.data() + (dec.GetMcuRectY() - dec.GetScaledY0()) * stride +
                         (dec.GetMcuRectX() - dec.GetScaledX0()) * channels;
  dec.SetDestination(origin, stride, model);
  dec.DecodeRows();
  return d;
}

// Largest difference between a decoded rectangle and the same rectangle of
// a whole reference image, comparing the reference's channels (a grey
// reference against every channel of a colour result).
int MaxDiffCrop(const Decoded& got, const Decoded& ref, int sx, int sy)
{
  int worst = 0;
  for (int y = 0; y < got.height; ++y) {
    for (int x = 0; x < got.width; ++x) {
      for (int c = 0; c < got.channels; ++c) {
        const int rc = ref.channels == 1 ? 0 : c;
        // Pixels outside the reference are left out of the comparison, and an empty result gives
        // 0, so callers have to check the reference's size themselves.
        if (sx + x >= ref.width || sy + y >= ref.height) continue;
        const int a = got.pixels[static_cast<std::size_t>((y * got.width + x) * got.channels + c)];
        const int b = ref.pixels[static_cast<std::size_t>(((sy + y) * ref.width + sx + x) * ref.channels + rc)];
        worst = std::max(worst, std::abs(a - b));
      }
    }
  }
  return worst;
}

}  // namespace

TEST(IndexedJpegDecoder, MatchesDjpegAtEveryScale)
{
  if (!HaveJpegTools()) GTEST_SKIP() << "cjpeg/djpeg not installed";
  const fs::path dir = qixtest::TempDir("indexed-jpeg");
  // Neither side is a multiple of 8, so the last MCU column and row are partial. At 4:4:4 a row
  // has 26 MCUs, which four does not divide, so restart intervals run across row ends.
  const int w = 203;
  const int h = 150;
  // Reduced scales average the full transform where djpeg runs a reduced
  // one (and, for 4:2:2, a square chroma grid); on smooth content the two
  // stay within 8 levels.
  const int tolerance[9] = {0, 1, 8, 0, 8, 0, 0, 0, 8};
  for (const Sampled& s : kSamplings) {
    auto f = MakeFixture(dir, s, w, h, true);
    ASSERT_TRUE(f) << s.name;
    ASSERT_GT(f->index->GetCount(), 4u) << s.name;
    for (int scale : {1, 2, 4, 8}) {
      const Decoded ref = Djpeg(f->jpegPath, dir, scale);
      ASSERT_GT(ref.width, 0);
      // The whole image, a rectangle that cuts MCUs on every side, and one
      // inside a single MCU row.
      const int rects[][4] = {{0, 0, w, h}, {21, 13, 187, 141}, {40, 33, 120, 38}};
      for (const auto& r : rects) {
        for (int model : {kJpegDestRgb, kJpegDestBgr, kJpegDestGrey}) {
          // The reference of a colour stream has no grey channel; a grey result would be compared
          // with its red samples.
          if (model == kJpegDestGrey && s.channels == 3) continue;
          const Decoded got = DecodeRect(*f, *f->index, scale, r[0], r[1], r[2], r[3], model);
          Decoded refView = ref;
          if (model == kJpegDestBgr && ref.channels == 3) {
            for (std::size_t i = 0; i < refView.pixels.size(); i += 3) std::swap(refView.pixels[i], refView.pixels[i + 2]);
          }
          // Rounds half up, as 21 / 2 = 10.5 gives 11. The corner must match the decoder's own
          // scaled corner, or the comparison is off by a pixel.
          const int sx = static_cast<int>(r[0] / static_cast<double>(scale) + 0.5);
          const int sy = static_cast<int>(r[1] / static_cast<double>(scale) + 0.5);
          // The table is indexed by the scale itself: 1 level at full size and 8 at scales 2, 4
          // and 8. The other entries are unused.
          EXPECT_LE(MaxDiffCrop(got, refView, sx, sy), tolerance[scale])
              << s.name << " scale " << scale << " rect " << r[0] << "," << r[1] << " model " << model;
        }
      }
    }
  }
}

TEST(IndexedJpegDecoder, RandomRectanglesEqualWholeStreamDecode)
{
  if (!HaveJpegTools()) GTEST_SKIP() << "cjpeg/djpeg not installed";
  const fs::path dir = qixtest::TempDir("indexed-jpeg-random");
  const int w = 190;
  const int h = 170;
  // A fixed seed, so a failing rectangle comes back on the next run.
  std::mt19937 rng(7);
  for (const Sampled& s : kSamplings) {
    auto f = MakeFixture(dir, s, w, h);
    ASSERT_TRUE(f) << s.name;
    // Describes the scan as a single interval holding all MCUs of the image, 12 x 11 = 132 for
    // 4:2:0. Both decodes then use the same arithmetic and differ only in where they enter the
    // stream, so they must agree exactly.
    qixWholeJpegIndex whole(f->header.scanDataOffset, static_cast<std::uint32_t>(f->stream.size()),
                            static_cast<int>(f->header.mcusPerRow * f->header.mcuRows));
    for (int scale : {1, 2, 4, 8}) {
      Decoded full;
      try {
        full = DecodeRect(*f, whole, scale, 0, 0, w, h, kJpegDestRgb);
      } catch (const qixException& e) {
        FAIL() << e.GetMessage() << " " << s.name << " whole-stream decode at scale " << scale;
      }
      for (int i = 0; i < 6; ++i) {
        const int x0 = static_cast<int>(rng() % (w - 1));
        const int y0 = static_cast<int>(rng() % (h - 1));
        // The far edge lies between x0 + 1 and w: for x0 = 188 the remainder is 0 or 1, giving 189
        // or 190. A rectangle is thus at least one pixel wide and stays inside the image.
        const int x1 = x0 + 1 + static_cast<int>(rng() % (w - x0));
        const int y1 = y0 + 1 + static_cast<int>(rng() % (h - y0));
        Decoded got;
        try {
          got = DecodeRect(*f, *f->index, scale, x0, y0, x1, y1, kJpegDestRgb);
        } catch (const qixException& e) {
          ADD_FAILURE() << e.GetMessage() << " " << s.name << " scale " << scale << " " << x0 << "," << y0 << "," << x1 << "," << y1;
          continue;
        }
        const int sx = static_cast<int>(x0 / static_cast<double>(scale) + 0.5);
        const int sy = static_cast<int>(y0 / static_cast<double>(scale) + 0.5);
        EXPECT_EQ(MaxDiffCrop(got, full, sx, sy), 0) << s.name << " scale " << scale << " " << x0 << "," << y0;
      }
    }
  }
}

TEST(IndexedJpegDecoder, RefusesFramesItCannotDecode)
{
  // Three 2x2 components: 12 blocks per MCU.
  Bytes sof = Sof(64, 64, 3, 0x22);
  // Bytes 10 and 13 are the sampling of the second and third component. Four blocks for each of
  // three components make 12, above the 10 that the JPEG standard allows in one MCU.
  sof[10] = 0x22;
  sof[13] = 0x22;
  const Bytes big = Stream({{0xDB, Dqt()}, {0xC4, Dht(0)}, {0xC4, Dht(0x10)}, {0xC0, sof}, {0xDA, Sos(3)}});
  // Luminance 1x1 with chroma 2x2: no whole-block converter at full scale.
  Bytes odd = Sof(64, 64, 3, 0x11);
  // Just the second component is raised to 2x2; the first and the third stay at 1x1.
  odd[10] = 0x22;
  const Bytes oddStream = Stream({{0xDB, Dqt()}, {0xC4, Dht(0)}, {0xC4, Dht(0x10)}, {0xC0, odd}, {0xDA, Sos(3)}});
  const fs::path dir = qixtest::TempDir("indexed-jpeg-refuse");
  WriteBytes(dir / "x.jpg", big);
  // Both cases share the file with the first stream, as the refusal is expected from SetScale,
  // before rows are decoded.
  qixLocalFile file(qixFilename((dir / "x.jpg").string()));
  for (const Bytes* b : {&big, &oddStream}) {
    qixJpegHeader h;
    // The parser accepts both headers; refusing them is left to the decoder.
    ASSERT_EQ(ParseError(*b, h), "");
    qixListedJpegIndex index({h.scanDataOffset}, static_cast<std::int64_t>(b->size()));
    qixIndexedJpegDecoder dec(h, index, file);
    EXPECT_THROW(dec.SetScale(1, 3), qixImageException);
  }
}
