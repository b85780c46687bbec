// Reduced decodes (1/2, 1/4) against the full-scale decode averaged over the
// same boxes: the luma of baseline streams of every sampling, with restart
// intervals and sides that are not MCU multiples, stays within 1 of the
// average (the bottom edge's partial blocks average their last row
// repeated, as the reference does). The image keeps clear of 0 and 255 so
// that no full-scale sample is clamped before averaging.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "tests/codecs/JpegLibraryTestSupport.h"

using namespace qixtest::jpeg;

namespace {

Image MidRange(int w, int h)
{
  Image img = TestImage(w, h, 3, true);
  for (std::uint8_t& v : img.pixels)
    v = static_cast<std::uint8_t>(56 + v * 144 / 255);
  return img;
}

Image GreyOf(const Image& rgb)
{
  Image g{rgb.width, rgb.height, 1, {}};
  for (std::size_t i = 0; i < rgb.pixels.size(); i += 3)
    g.pixels.push_back(static_cast<std::uint8_t>((rgb.pixels[i] + 2 * rgb.pixels[i + 1] + rgb.pixels[i + 2]) / 4));
  return g;
}

struct StreamCase {
  const char* name;
  int sampling;  // test encoder: 1 4:4:4, 2 4:2:2, 3 4:2:0; 0 grey
  int restart;
  int width;
  int height;
};

const StreamCase kStreams[] = {
    {"444", 1, 0, 96, 64},          {"422-restart-3", 2, 3, 101, 67}, {"420", 3, 0, 99, 70},
    {"420-restart-1", 3, 1, 64, 48}, {"grey", 0, 0, 77, 53},           {"grey-restart-2", 0, 2, 64, 64},
};

std::vector<std::uint8_t> Encode(const StreamCase& c)
{
  const Image src = MidRange(c.width, c.height);
  if (c.sampling != 0)
    return EncodeRgb(src, 90, c.sampling, c.restart);
  EncodeRequest req;
  req.imageColor = vjl::kColorGrey;
  req.jpegColor = vjl::kColorGrey;
  req.quality = 90;
  req.restartInterval = c.restart;
  return EncodeWithLibrary(GreyOf(src), req).bytes;
}

}  // namespace

TEST(JpegDecoderReduced, LumaStaysWithinOneOfTheFullDecodeAveraged)
{
  for (const StreamCase& c : kStreams) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> jpeg = Encode(c);
    ASSERT_FALSE(jpeg.empty());
    DecodeRequest req;
    req.imageColor = vjl::kColorGrey;
    req.imageChannels = 1;
    const LibraryDecode full = DecodeWithLibrary(jpeg, req);
    ASSERT_EQ(full.status, vjl::kOk) << vjlGetErrorString(full.status);
    ASSERT_GT(*std::min_element(full.pixels.begin(), full.pixels.end()), 0);
    ASSERT_LT(*std::max_element(full.pixels.begin(), full.pixels.end()), 255);
    for (int d : {2, 4}) {
      SCOPED_TRACE(d);
      req.divisor = d;
      const LibraryDecode got = DecodeWithLibrary(jpeg, req);
      ASSERT_EQ(got.status, vjl::kOk) << vjlGetErrorString(got.status);
      ASSERT_EQ(got.width, (c.width + d - 1) / d);
      ASSERT_EQ(got.height, (c.height + d - 1) / d);
      int compared = 0;
      for (int y = 0; y < got.height; ++y)
        for (int x = 0; x < got.width; ++x) {
          if ((x + 1) * d > c.width)
            continue;  // the box reaches past the right edge, into samples no decode shows
          int sum = 0;
          for (int by = 0; by < d; ++by)
            for (int bx = 0; bx < d; ++bx) {
              const int sy = std::min(y * d + by, c.height - 1);
              sum += full.pixels[static_cast<std::size_t>(sy) * c.width + x * d + bx];
            }
          const int n = d * d;
          const int expect = (sum + n - 1) / n;
          ASSERT_LE(std::abs(got.pixels[static_cast<std::size_t>(y) * got.width + x] - expect), 1)
              << x << "," << y;
          ++compared;
        }
      EXPECT_GT(compared, got.width * (got.height - 1) / 2);
    }
  }
}

// Whole 4:2:0 and 4:4:4 colour images at 1/2, 1/4 and 1/8 go out a row of
// MCUs at a time; a region read of the whole picture goes MCU by MCU. Both
// give the same pixels, whole and cut anywhere in the scan (a cut row
// keeps the MCUs decoded before the cut), with and without restart
// intervals, in both channel orders and with row padding. (Their statuses
// may differ: a region read ends after its last MCU, before the end of the
// stream.)
TEST(JpegDecoderReduced, ColourRowsMatchMcuByMcuOutput)
{
  const StreamCase kCases[] = {{"420", 3, 0, 99, 70},       {"420-restart-1", 3, 1, 64, 48},
                               {"420-restart-5", 3, 5, 150, 90}, {"444", 1, 0, 93, 61},
                               {"444-restart-4", 1, 4, 64, 40}};
  for (const StreamCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> jpeg = Encode(c);
    ASSERT_FALSE(jpeg.empty());
    for (int d : {2, 4, 8}) {
      SCOPED_TRACE(d);
      for (std::size_t cut = jpeg.size() / 3; cut <= jpeg.size(); cut += cut + 17 < jpeg.size() ? 17 : 1) {
        SCOPED_TRACE(cut);
        const std::vector<std::uint8_t> part(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(cut));
        DecodeRequest rows;
        rows.divisor = d;
        rows.imageColor = cut % 2 ? vjl::kColorBgr : vjl::kColorRgb;
        rows.padBytes = cut % 3;
        DecodeRequest mcus = rows;
        mcus.roi = vjl::Rect{0, 0, (c.width + d - 1) / d, (c.height + d - 1) / d};
        const LibraryDecode a = DecodeWithLibrary(part, rows);
        const LibraryDecode b = DecodeWithLibrary(part, mcus);
        ASSERT_EQ(a.pixels, b.pixels) << a.status << " " << b.status;
      }
    }
  }
}
