// The indexed decoder runs the codec's transforms and colour conversion: on
// streams of every sampling, with and without restart intervals and with
// sides that cut the last blocks, its output at every scale equals the JPEG
// library's decode of the same stream (where both sample the chroma alike),
// and its reduced luma stays within 1 of its own full-scale decode averaged
// over the same boxes (the bottom edge's partial blocks repeating their last row). The
// images keep clear of 0 and 255 so that no sample is clamped before
// averaging.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "codecs/qixIndexedJpegDecoder.h"
#include "codecs/qixJpegHeader.h"
#include "files/qixFile.h"
#include "tests/codecs/JpegLibraryTestSupport.h"
#include "tests/common/TestData.h"

namespace fs = std::filesystem;
using namespace qixtest::jpeg;

namespace {

struct TileCase {
  const char* name;
  int sampling;  // test encoder: 1 4:4:4, 2 4:2:2, 3 4:2:0; 0 grey
  int restart;   // MCUs; 0: no restart markers (the whole stream is one interval)
  int width;
  int height;
};

const TileCase kTiles[] = {
    {"444-restart-2", 1, 2, 96, 64},  {"422-restart-3", 2, 3, 101, 67}, {"420", 3, 0, 99, 70},
    {"420-restart-1", 3, 1, 64, 45},  {"420-restart-7", 3, 7, 203, 150}, {"grey-restart-2", 0, 2, 77, 53},
};

Image MidRange(int w, int h)
{
  Image img = TestImage(w, h, 3, true);
  for (std::uint8_t& v : img.pixels)
    v = static_cast<std::uint8_t>(56 + v * 144 / 255);
  return img;
}

std::vector<std::uint8_t> Encode(const TileCase& c)
{
  const Image src = MidRange(c.width, c.height);
  if (c.sampling != 0)
    return EncodeRgb(src, 90, c.sampling, c.restart);
  Image grey{src.width, src.height, 1, {}};
  for (std::size_t i = 0; i < src.pixels.size(); i += 3)
    grey.pixels.push_back(src.pixels[i + 1]);
  EncodeRequest req;
  req.imageColor = vjl::kColorGrey;
  req.jpegColor = vjl::kColorGrey;
  req.quality = 90;
  req.restartInterval = c.restart;
  return EncodeWithLibrary(grey, req).bytes;
}

struct Indexed {
  fs::path path;
  qixJpegHeader header;
  std::unique_ptr<qixFile> file;
  std::unique_ptr<qixJpegIndex> index;
};

std::unique_ptr<Indexed> Open(const fs::path& path, const std::vector<std::uint8_t>& stream)
{
  auto f = std::make_unique<Indexed>();
  f->path = path;
  WriteBytes(path, stream);
  qixBuffer buf;
  buf.Allocate(stream.size(), "test stream");
  std::copy(stream.begin(), stream.end(), buf.GetData());
  qixJpegHeaderParser(buf, f->header).Parse();
  f->file = std::make_unique<qixLocalFile>(qixFilename(path.string()));
  if (f->header.restartInterval > 0) {
    f->index = std::make_unique<qixListedJpegIndex>(
        ScanRestartOffsets(stream.data(), stream.size(), f->header.scanDataOffset),
        static_cast<std::int64_t>(stream.size()));
  } else {
    f->index = std::make_unique<qixWholeJpegIndex>(f->header.scanDataOffset, static_cast<std::uint32_t>(stream.size()),
                                                   static_cast<int>(f->header.mcusPerRow * f->header.mcuRows));
  }
  return f;
}

// The whole image at a scale: rows of width x channels bytes.
LibraryDecode DecodeIndexed(Indexed& f, int scale, int model)
{
  qixIndexedJpegDecoder dec(f.header, *f.index, *f.file);
  const int channels = model == kJpegDestGrey ? 1 : 3;
  dec.SetScale(scale, channels);
  dec.SetRegion(0, 0, static_cast<int>(f.header.width), static_cast<int>(f.header.height));
  LibraryDecode d;
  d.width = dec.GetScaledX1() - dec.GetScaledX0();
  d.height = dec.GetScaledY1() - dec.GetScaledY0();
  d.channels = channels;
  d.pixels.assign(static_cast<std::size_t>(d.width) * d.height * channels, 0);
  dec.SetDestination(d.pixels.data(), static_cast<std::ptrdiff_t>(d.width) * channels, model);
  dec.DecodeRows();
  return d;
}

// Largest difference over the area both images cover.
int MaxDiffOverlap(const LibraryDecode& a, const LibraryDecode& b)
{
  if (a.channels != b.channels)
    return 1000;
  int worst = 0;
  for (int y = 0; y < std::min(a.height, b.height); ++y)
    for (int x = 0; x < std::min(a.width, b.width) * a.channels; ++x)
      worst = std::max(worst, std::abs(a.pixels[static_cast<std::size_t>(y) * a.width * a.channels + x] -
                                       b.pixels[static_cast<std::size_t>(y) * b.width * b.channels + x]));
  return worst;
}

}  // namespace

TEST(JpegIndexedReduced, MatchesTheLibraryAndTheAveragedFullDecode)
{
  const fs::path dir = qixtest::TempDir("jpeg-indexed-reduced");
  for (const TileCase& c : kTiles) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> jpeg = Encode(c);
    ASSERT_FALSE(jpeg.empty());
    auto f = Open(dir / (std::string(c.name) + ".jpg"), jpeg);
    const LibraryDecode full = DecodeIndexed(*f, 1, kJpegDestGrey);
    ASSERT_EQ(full.width, c.width);
    ASSERT_EQ(full.height, c.height);
    ASSERT_GT(*std::min_element(full.pixels.begin(), full.pixels.end()), 0);
    ASSERT_LT(*std::max_element(full.pixels.begin(), full.pixels.end()), 255);
    for (int d : {1, 2, 4, 8}) {
      SCOPED_TRACE(d);
      // Luma against the full decode averaged, rounding up; at 1/8 the
      // value is the DC term divided by 8, rounded down.
      const LibraryDecode luma = DecodeIndexed(*f, d, kJpegDestGrey);
      int compared = 0;
      for (int y = 0; y < luma.height && d > 1; ++y)
        for (int x = 0; x < luma.width; ++x) {
          if ((x + 1) * d > c.width)
            continue;  // the box reaches past the right edge, into samples no decode shows
          int sum = 0;
          for (int by = 0; by < d; ++by)
            for (int bx = 0; bx < d; ++bx)
              sum += full.pixels[static_cast<std::size_t>(std::min(y * d + by, c.height - 1)) * c.width + x * d + bx];
          const int expect = d == 8 ? sum / 64 : (sum + d * d - 1) / (d * d);
          ASSERT_LE(std::abs(luma.pixels[static_cast<std::size_t>(y) * luma.width + x] - expect), 1)
              << x << "," << y;
          ++compared;
        }
      if (d > 1) {
        EXPECT_GT(compared, luma.width * (luma.height - 1) / 2);
      }

      // The same pixels as the library's decode: the luma always, the colour
      // pixels where both sample the chroma alike (the library replicates
      // 4:2:2 chroma at reduced scales where the indexed decoder keeps its
      // full horizontal resolution).
      const int tolerance = 0;
      DecodeRequest req;
      req.divisor = d;
      req.imageColor = vjl::kColorGrey;
      req.imageChannels = 1;
      const LibraryDecode libLuma = DecodeWithLibrary(jpeg, req);
      ASSERT_EQ(libLuma.status, vjl::kOk) << vjlGetErrorString(libLuma.status);
      EXPECT_LE(MaxDiffOverlap(luma, libLuma), tolerance);
      if (c.sampling == 1 || c.sampling == 3 || (c.sampling == 2 && d == 1)) {
        for (int model : {kJpegDestRgb, kJpegDestBgr}) {
          req.imageColor = model == kJpegDestBgr ? vjl::kColorBgr : vjl::kColorRgb;
          req.imageChannels = 3;
          const LibraryDecode lib = DecodeWithLibrary(jpeg, req);
          ASSERT_EQ(lib.status, vjl::kOk) << vjlGetErrorString(lib.status);
          EXPECT_LE(MaxDiffOverlap(DecodeIndexed(*f, d, model), lib), tolerance) << model;
        }
      }
    }
  }
}
