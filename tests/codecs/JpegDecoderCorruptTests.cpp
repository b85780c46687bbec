// Damaged and crafted streams: each named case gives its status code and
// never a crash; every truncation of a baseline and a progressive stream
// fails; byte flips anywhere decode or fail cleanly (the sanitizers watch
// every access).
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "tests/codecs/JpegLibraryTestSupport.h"
#include "tests/common/TestData.h"

using namespace qixtest::jpeg;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;
// The largest size_t value, which no offset into a real buffer can equal.
constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// Offset of the first segment with this marker before the scan data (its
// 0xFF byte), or kNone.
std::size_t FindSegment(const Bytes& s, int code)
{
  // Starts behind the two-byte SOI marker, which has no length field.
  std::size_t p = 2;
  // Four bytes must remain, because the marker and its length are both read; anything but 0xFF
  // here ends the walk as not found.
  while (p + 4 <= s.size() && s[p] == 0xFF) {
    if (s[p + 1] == code)
      return p;
    // Tested after the match, so that SOS itself can be looked up; beyond it comes entropy-coded
    // data, which has no segment lengths to follow.
    if (s[p + 1] == 0xDA)
      return kNone;
    // The big-endian length counts its own two bytes but not the marker, hence the extra 2: a
    // length of 17 moves on by 19.
    p += 2 + (s[p + 2] << 8 | s[p + 3]);
  }
  return kNone;
}

// One past the segment's last byte. The caller must pass a real offset, not kNone, with the length
// bytes inside the stream. For SOS this is where the scan data begins.
std::size_t SegmentEnd(const Bytes& s, std::size_t at) { return at + 2 + (s[at + 2] << 8 | s[at + 3]); }

// Offsets count from the marker's 0xFF: 1 is the marker code, 2 and 3 the length, 4 the first
// payload byte. A missing segment or an offset past the end leaves the copy unchanged. Once offset
// 1 is altered, the segment is no longer found under its old code.
Bytes WithByte(Bytes s, int marker, std::size_t offset, std::uint8_t value)
{
  const std::size_t at = FindSegment(s, marker);
  if (at != kNone && at + offset < s.size())
    s[at + offset] = value;
  return s;
}

Bytes Without(Bytes s, int marker)
{
  // Each erase shifts the bytes behind it, so the search starts afresh until no segment with this
  // marker is left before the scan data.
  for (std::size_t at = FindSegment(s, marker); at != kNone; at = FindSegment(s, marker))
    s.erase(s.begin() + static_cast<std::ptrdiff_t>(at), s.begin() + static_cast<std::ptrdiff_t>(SegmentEnd(s, at)));
  return s;
}

Bytes InsertedBefore(Bytes s, int marker, const Bytes& bytes)
{
  // The marker must be present: the offset is used without a test for kNone.
  const std::size_t at = FindSegment(s, marker);
  s.insert(s.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin(), bytes.end());
  return s;
}

Bytes Cut(Bytes s, std::size_t size)
{
  // The minimum keeps resize from lengthening a short stream with zero bytes.
  s.resize(std::min(size, s.size()));
  return s;
}

// Offset of the scan data's first restart marker.
std::size_t FirstRestart(const Bytes& s)
{
  // Only 0xFF followed by D0 to D7 counts, so a stuffed 0xFF 0x00 pair within the coded data is
  // passed over.
  for (std::size_t p = SegmentEnd(s, FindSegment(s, 0xDA)); p + 1 < s.size(); ++p)
    if (s[p] == 0xFF && s[p + 1] >= 0xD0 && s[p + 1] <= 0xD7)
      return p;
  return kNone;
}

Bytes Baseline() { return EncodeRgb(TestImage(40, 24, 3), 85, 3, 2); }

// Gives an empty stream when the tools are absent or cjpeg fails; the tests that use it skip an
// empty stream, so they still run on the baseline one.
Bytes Progressive()
{
  if (!HaveJpegTools())
    return {};
  const fs::path dir = qixtest::TempDir("jpeglib-corrupt");
  WritePnm((dir / "src.ppm").string(), TestImage(40, 24, 3));
  if (!RunTool(FindTool("cjpeg") + " -progressive -restart 1 -outfile " + (dir / "p.jpg").string() + " " +
               (dir / "src.ppm").string()))
    return {};
  return ReadBytes(dir / "p.jpg");
}

int Status(const Bytes& s, vjl::Rect roi = {}, int divisor = 1)
{
  DecodeRequest req;
  req.roi = roi;
  req.divisor = divisor;
  return DecodeWithLibrary(s, req).status;
}

}  // namespace

TEST(JpegDecoderCorrupt, NamedCasesGiveTheirStatus)
{
  const Bytes b = Baseline();
  // The untouched stream must decode, otherwise the failures below would say nothing about the
  // damage done to it.
  ASSERT_EQ(Status(b), vjl::kOk);
  const std::size_t sos = FindSegment(b, 0xDA);
  const std::size_t rst = FirstRestart(b);
  ASSERT_NE(rst, kNone);
  Bytes noise(300);
  std::mt19937 rng(3);
  for (std::uint8_t& v : noise)
    v = static_cast<std::uint8_t>(rng() % 255);  // no 0xFF: no marker anywhere
  struct Case {
    // A length in a name is the payload without the two length bytes: writing 66 leaves 64 bytes,
    // one short of a table id and 64 steps, and 2, 7 is 519, which leaves 517. The 256-codes case
    // sets the last two of the 16 code counts to 200 each, 400 codes in all.
    const char* name;
    Bytes stream;
    int expect;
    vjl::Rect roi = {};
  };
  // In the frame header, offset 4 is the precision, 5 and 6 the height, 7 and 8 the width and 9
  // the component count; three bytes per component follow, so sampling factors sit at 11, 14 and
  // 17. In the scan header, 4 is the component count, with id and table pairs from 5; for three
  // components the spectral start, end and bit positions are at 11, 12 and 13.
  const Case cases[] = {
      {"jpeg-truncated-in-scan", Cut(b, (sos + b.size()) / 2), vjl::kErrData},
      {"jpeg-truncated-in-header", Cut(b, FindSegment(b, 0xC0) + 9), vjl::kErrData},
      {"jpeg-soi-only", Cut(b, 2), vjl::kErrData},
      {"jpeg-sof3-lossless", WithByte(b, 0xC0, 1, 0xC3), vjl::kErrUnsupportedFrame},
      {"jpeg-sof9-arithmetic", WithByte(b, 0xC0, 1, 0xC9), vjl::kErrUnsupportedFrame},
      {"jpeg-12-bit", WithByte(b, 0xC0, 4, 12), vjl::kErrUnsupportedFrame},
      {"jpeg-zero-lines", WithByte(WithByte(b, 0xC0, 5, 0), 0xC0, 6, 0), vjl::kErrDnl},
      {"jpeg-zero-components", WithByte(b, 0xC0, 9, 0), vjl::kErrComponents},
      {"jpeg-sampling-factor-5", WithByte(b, 0xC0, 11, 0x51), vjl::kErrSof},
      {"jpeg-fractional-sampling", WithByte(WithByte(b, 0xC0, 11, 0x31), 0xC0, 14, 0x21), vjl::kErrUnsupportedFrame},
      {"jpeg-mcu-over-10-blocks", WithByte(WithByte(b, 0xC0, 14, 0x22), 0xC0, 17, 0x22), vjl::kErrData},
      {"jpeg-dqt-id-4", WithByte(b, 0xDB, 4, 0x04), vjl::kErrQuantTable},
      {"jpeg-dqt-length-64", WithByte(b, 0xDB, 3, 66), vjl::kErrData},
      {"jpeg-dqt-length-517", WithByte(WithByte(b, 0xDB, 2, 2), 0xDB, 3, 7), vjl::kErrData},
      {"jpeg-dht-class-2", WithByte(b, 0xC4, 4, 0x20), vjl::kErrHuffmanTable},
      {"jpeg-dht-id-4", WithByte(b, 0xC4, 4, 0x04), vjl::kErrHuffmanTable},
      {"jpeg-dht-256-codes", WithByte(WithByte(b, 0xC4, 20, 200), 0xC4, 19, 200), vjl::kErrHuffmanTable},
      {"jpeg-no-huffman-table", Without(b, 0xC4), vjl::kErrNoHuffmanTable},
      {"jpeg-no-quantisation-table", Without(b, 0xDB), vjl::kErrNoQuantTable},
      {"jpeg-sos-before-sof", Without(b, 0xC0), vjl::kErrNoFrame},
      {"jpeg-sos-unknown-component", WithByte(b, 0xDA, 5, 9), vjl::kErrData},
      {"jpeg-sos-component-twice", WithByte(b, 0xDA, 7, 1), vjl::kErrData},
      {"jpeg-sos-no-components", WithByte(b, 0xDA, 4, 0), vjl::kErrMemory},
      {"jpeg-sos-five-components", WithByte(WithByte(b, 0xDA, 4, 5), 0xDA, 3, 16), vjl::kErrData},
      {"jpeg-sos-table-id-4", WithByte(b, 0xDA, 6, 0x40), vjl::kErrData},
      {"jpeg-sos-ss-64", WithByte(WithByte(b, 0xDA, 11, 64), 0xDA, 12, 64), vjl::kErrData},
      {"jpeg-sos-se-before-ss", WithByte(WithByte(b, 0xDA, 11, 9), 0xDA, 12, 5), vjl::kErrData},
      {"jpeg-sos-al-15", WithByte(b, 0xDA, 13, 0x0F), vjl::kErrData},
      {"jpeg-ac-scan-of-three-components", WithByte(b, 0xDA, 11, 1), vjl::kErrData},
      {"jpeg-dc-scan-with-ac-band", WithByte(b, 0xDA, 12, 5), vjl::kErrData},
      // A first scan of DC terms only makes a multi-scan stream; its
      // coefficient store for 65535 x 65535 pixels is far over the limit.
      {"jpeg-coefficient-store-over-limit",
       WithByte(WithByte(WithByte(WithByte(WithByte(b, 0xC0, 5, 0xFF), 0xC0, 6, 0xFF), 0xC0, 7, 0xFF), 0xC0, 8, 0xFF),
                0xDA, 12, 0),
       vjl::kErrMemory, vjl::Rect{0, 0, 8, 8}},
      {"jpeg-com-length-1", InsertedBefore(b, 0xC0, {0xFF, 0xFE, 0, 1}), vjl::kErrData},
      {"jpeg-second-frame-after-scan",
       [&] {
         // Drops the final two bytes, the EOI marker, so that the second frame header follows the
         // scan directly; a new EOI is added after it.
         Bytes s = Cut(b, b.size() - 2);
         // The header is copied from b, not from s, since growing s would invalidate iterators
         // into itself.
         s.insert(s.end(), b.begin() + static_cast<std::ptrdiff_t>(FindSegment(b, 0xC0)),
                  b.begin() + static_cast<std::ptrdiff_t>(SegmentEnd(b, FindSegment(b, 0xC0))));
         s.insert(s.end(), {0xFF, 0xD9});
         return s;
       }(),
       vjl::kErrMultipleFrames},
      {"jpeg-restart-missing-region", Cut(b, rst), vjl::kErrRestartMarker, vjl::Rect{0, 0, 39, 23}},
      {"jpeg-restart-missing-whole", Cut(b, rst), vjl::kErrData},
      {"not-jpeg-noise", noise, vjl::kErrData},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The message after the check is evaluated only on failure, so the second decode does not run
    // for a passing case.
    EXPECT_EQ(Status(c.stream, c.roi), c.expect) << vjlGetErrorString(Status(c.stream, c.roi));
  }
}

// A small file of thousands of empty scans is refused at the scan limit, at
// every scale, quickly: each scan of a progressive stream walks the whole
// image. A stream of exactly the limit still decodes (grey 128: every
// coefficient 0).
TEST(JpegDecoderCorrupt, ScanFloodsStopAtTheScanLimit)
{
  struct Case {
    const char* name;
    int scans;
    int expect;
  };
  for (const Case& c : {Case{"at-the-limit", vjl::kMaxScans, vjl::kOk},
                        Case{"one-over-the-limit", vjl::kMaxScans + 1, vjl::kErrTooManyScans},
                        Case{"twenty-thousand", 20000, vjl::kErrTooManyScans}}) {
    SCOPED_TRACE(c.name);
    // One stream serves both divisors, so the limit is shown to hold at full and at one-eighth
    // scale alike.
    const Bytes flood = EmptyScanFlood(512, c.scans);
    for (const int divisor : {1, 8}) {
      DecodeRequest req;
      req.divisor = divisor;
      req.imageColor = vjl::kColorGrey;
      req.imageChannels = 1;
      const LibraryDecode d = DecodeWithLibrary(flood, req);
      EXPECT_EQ(d.status, c.expect) << divisor << ": " << vjlGetErrorString(d.status);
      if (c.expect == vjl::kOk) {
        // The size is asserted first, because the minimum and maximum below are dereferenced and
        // need a non-empty buffer. At divisor 8 it is 64 * 64 = 4096 pixels.
        ASSERT_EQ(d.pixels.size(), static_cast<std::size_t>(512 / divisor) * (512 / divisor));
        // A minimum and a maximum of 128 together prove that every pixel is 128.
        EXPECT_EQ(*std::min_element(d.pixels.begin(), d.pixels.end()), 128);
        EXPECT_EQ(*std::max_element(d.pixels.begin(), d.pixels.end()), 128);
      }
    }
  }
}

TEST(JpegDecoderCorrupt, EveryTruncationFails)
{
  for (const Bytes& good : {Baseline(), Progressive()}) {
    if (good.empty())
      continue;
    ASSERT_EQ(Status(good), vjl::kOk);
    // Tries the lengths 0, 3, 6 and so on, up to at most two bytes short of the whole, so even the
    // longest cut has lost its EOI marker.
    for (std::size_t cut = 0; cut + 1 < good.size(); cut += 3) {
      const Bytes bad = Cut(good, cut);
      // Error codes are negative, so this accepts any of them; which one it is depends on where
      // the cut falls.
      EXPECT_LT(Status(bad), 0) << cut;
      // A region decode stops after its rows and may not meet the cut.
      (void)Status(bad, vjl::Rect{8, 8, 30, 20}, 2);
    }
  }
}

TEST(JpegDecoderCorrupt, ByteFlipsNeverCrash)
{
  std::mt19937 rng(11);
  for (const Bytes& good : {Baseline(), Progressive()}) {
    if (good.empty())
      continue;
    for (int n = 0; n < 400; ++n) {
      Bytes bad = good;
      // One to three bytes change per round. With the four divisors below, the pairings repeat
      // every 12 rounds, so each count of flips meets each divisor.
      const int flips = 1 + n % 3;
      for (int f = 0; f < flips; ++f)
        bad[2 + rng() % (bad.size() - 2)] = static_cast<std::uint8_t>(rng());
      // Cycles through the divisors 1, 2, 4 and 8.
      const int d = 1 << (n % 4);
      (void)Status(bad, {}, d);
      (void)Status(bad, vjl::Rect{5, 3, 17, 11}, d);
    }
  }
}
