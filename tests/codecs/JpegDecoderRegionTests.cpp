// Region decodes equal crops of the whole decode, at every scale, through a
// fresh record, through a record that holds the stream's header state (the
// way the JPEG image classes decode tiles), from files and embedded file
// ranges, and from many threads sharing one image's header state.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <thread>

#include "tests/codecs/JpegLibraryTestSupport.h"
#include "tests/common/TestData.h"

using namespace qixtest::jpeg;
namespace fs = std::filesystem;

namespace {

struct Stream {
  std::string name;
  std::vector<std::uint8_t> bytes;
  bool grey = false;
};

// Baseline streams from the test encoder (4:4:4, 4:2:2, 4:2:0, with and
// without restart intervals), and cjpeg's progressive and non-interleaved
// streams when the tool is there.
std::vector<Stream> Streams(const fs::path& dir)
{
  const Image src = TestImage(150, 99, 3);
  std::vector<Stream> out = {
      {"444", EncodeRgb(src, 85, 1, 0)},
      {"422-restart-3", EncodeRgb(src, 75, 2, 3)},
      {"420", EncodeRgb(src, 80, 3, 0)},
      {"420-restart-1", EncodeRgb(src, 80, 3, 1)},
  };
  if (!HaveJpegTools())
    return out;
  const fs::path ppm = dir / "src.ppm";
  WritePnm(ppm.string(), src);
  const fs::path script = dir / "components.txt";
  {
    std::ofstream f(script);
    f << "2: 0-63, 0, 0;\n0: 0-63, 0, 0;\n1: 0-63, 0, 0;\n";
  }
  struct Tool {
    const char* name;
    std::string options;
    bool grey;
  };
  for (const Tool& t : {Tool{"progressive-420", "-progressive", false},
                        Tool{"progressive-422-restart", "-progressive -sample 2x1 -restart 1", false},
                        Tool{"progressive-grey", "-progressive -grayscale", true},
                        Tool{"separate-scans-420", "-scans " + script.string(), false},
                        Tool{"grey-restart", "-grayscale -restart 2B", true}}) {
    const fs::path jpg = dir / (std::string(t.name) + ".jpg");
    if (RunTool(FindTool("cjpeg") + " " + t.options + " -outfile " + jpg.string() + " " + ppm.string()))
      out.push_back({t.name, ReadBytes(jpg), t.grey});
  }
  return out;
}

const vjl::Rect kRegions[] = {
    {0, 0, 1, 1},     {3, 5, 41, 34},  {17, 16, 18, 17}, {60, 40, 150, 99},
    {0, 90, 150, 99}, {140, 0, 150, 8}, {33, 33, 34, 99}, {0, 0, 150, 99},
};

// The region at a reduced scale, kept inside the reduced image.
vjl::Rect Scaled(vjl::Rect r, int d, int w, int h)
{
  vjl::Rect s{r.left / d, r.top / d, (r.right + d - 1) / d, (r.bottom + d - 1) / d};
  s.right = std::min(std::max(s.right, s.left + 1), w);
  s.bottom = std::min(std::max(s.bottom, s.top + 1), h);
  return s;
}

DecodeRequest Request(const Stream& s, int d, vjl::Rect roi = {})
{
  DecodeRequest req;
  req.divisor = d;
  req.roi = roi;
  req.imageColor = s.grey ? vjl::kColorGrey : vjl::kColorBgr;
  req.imageChannels = s.grey ? 1 : 3;
  return req;
}

}  // namespace

TEST(JpegDecoderRegion, RegionsEqualCropsOfTheWholeDecode)
{
  const fs::path dir = qixtest::TempDir("jpeglib-regions");
  for (const Stream& s : Streams(dir)) {
    SCOPED_TRACE(s.name);
    for (int d : {1, 2, 4, 8}) {
      SCOPED_TRACE(d);
      const LibraryDecode whole = DecodeWithLibrary(s.bytes, Request(s, d));
      ASSERT_EQ(whole.status, vjl::kOk) << vjlGetErrorString(whole.status);
      CachedHeader cached;
      ASSERT_GE(cached.Read(s.bytes), 0);
      for (const vjl::Rect& r : kRegions) {
        const vjl::Rect roi = Scaled(r, d, whole.width, whole.height);
        SCOPED_TRACE(testing::Message() << roi.left << "," << roi.top << "," << roi.right << "," << roi.bottom);
        const LibraryDecode fresh = DecodeWithLibrary(s.bytes, Request(s, d, roi));
        ASSERT_GE(fresh.status, 0) << vjlGetErrorString(fresh.status);
        EXPECT_EQ(fresh.pixels, Crop(whole, roi));
        const LibraryDecode again = cached.Decode(s.bytes, Request(s, d, roi));
        ASSERT_GE(again.status, 0) << vjlGetErrorString(again.status);
        EXPECT_EQ(again.pixels, Crop(whole, roi));
      }
      // A whole decode through the cached state reads the markers again.
      const LibraryDecode viaCache = cached.Decode(s.bytes, Request(s, d));
      ASSERT_EQ(viaCache.status, vjl::kOk);
      EXPECT_EQ(viaCache.pixels, whole.pixels);
    }
  }
}

TEST(JpegDecoderRegion, RowTableFillsOnFirstPassageAndIsReused)
{
  const Image src = TestImage(64, 160, 3);
  const std::vector<std::uint8_t> jpeg = EncodeRgb(src, 80, 3, 0);  // 10 MCU rows
  CachedHeader cached;
  ASSERT_EQ(cached.Read(jpeg), vjl::kRoiDone);
  const vjl::RowOffsetTable* rows = cached.Rows();
  ASSERT_NE(rows, nullptr);
  ASSERT_EQ(rows->rowCount, 10);
  // The 1x1 region of the position pass saves row 0 and the row after it.
  vjl::RowOffsetEntry e;
  EXPECT_TRUE(vjl::ReadRowOffset(*rows, 0, e));
  EXPECT_TRUE(vjl::ReadRowOffset(*rows, 1, e));
  EXPECT_FALSE(vjl::ReadRowOffset(*rows, 2, e));
  // Rows 6 and 7: every row above is passed once and saved, and the row
  // after the region too.
  const LibraryDecode whole = DecodeWithLibrary(jpeg, Request({}, 1));
  const vjl::Rect roi{10, 100, 30, 120};
  EXPECT_EQ(cached.Decode(jpeg, Request({}, 1, roi)).pixels, Crop(whole, roi));
  for (int row = 0; row <= 8; ++row)
    EXPECT_TRUE(vjl::ReadRowOffset(*rows, row, e)) << row;
  EXPECT_FALSE(vjl::ReadRowOffset(*rows, 9, e));
  // Saved positions climb with the rows.
  std::int64_t last = -1;
  for (int row = 0; row <= 8; ++row) {
    ASSERT_TRUE(vjl::ReadRowOffset(*rows, row, e));
    EXPECT_GT(e.position, last);
    last = e.position;
  }
  const vjl::Rect lower{0, 130, 64, 160};
  EXPECT_EQ(cached.Decode(jpeg, Request({}, 1, lower)).pixels, Crop(whole, lower));
}

TEST(JpegDecoderRegion, FileStreamsAndFileRanges)
{
  const fs::path dir = qixtest::TempDir("jpeglib-files");
  const Image src = TestImage(90, 70, 3);
  const std::vector<std::uint8_t> jpeg = EncodeRgb(src, 85, 3, 2);
  const LibraryDecode whole = DecodeWithLibrary(jpeg, Request({}, 1));
  ASSERT_EQ(whole.status, vjl::kOk);
  // The stream alone, and the stream 777 bytes into a larger file.
  std::vector<std::uint8_t> embedded(777 + jpeg.size() + 100, 0xD9);
  std::fill_n(embedded.begin(), 777, std::uint8_t{0xFF});
  std::copy(jpeg.begin(), jpeg.end(), embedded.begin() + 777);
  WriteBytes(dir / "plain.jpg", jpeg);
  WriteBytes(dir / "embedded.bin", embedded);
  struct Case {
    const char* file;
    std::int64_t offset;
  };
  for (const Case& c : {Case{"plain.jpg", 0}, Case{"embedded.bin", 777}}) {
    SCOPED_TRACE(c.file);
    const std::string utf8 = (dir / c.file).string();
    const std::u16string name(utf8.begin(), utf8.end());
    for (int d : {1, 2}) {
      const LibraryDecode ref = DecodeWithLibrary(jpeg, Request({}, d));
      const vjl::Rect roi = Scaled(vjl::Rect{20, 30, 71, 61}, d, ref.width, ref.height);
      JPEG_PROPERTIES rec;
      ASSERT_EQ(vjlInit(&rec), vjl::kOk);
      rec.jpegFile = name.c_str();
      rec.fileOffset = c.offset;
      // A parameter read keeps the file open on the scan header; the
      // region read goes on from there and keeps it open.
      ASSERT_EQ(vjlRead(&rec, vjl::kReadParamsFile), vjl::kOk);
      EXPECT_EQ(rec.jpegWidth, 90);
      EXPECT_TRUE(rec.stream.file.IsOpen());
      std::vector<std::uint8_t> out(static_cast<std::size_t>(roi.right - roi.left) * (roi.bottom - roi.top) * 3);
      rec.imageBytes = out.data();
      rec.imageWidth = roi.right - roi.left;
      rec.imageHeight = roi.bottom - roi.top;
      rec.imageChannels = 3;
      rec.imageColor = vjl::kColorBgr;
      rec.work.roi = roi;
      EXPECT_EQ(vjlRead(&rec, ReadType(d, true)), vjl::kRoiDone);
      EXPECT_TRUE(rec.stream.file.IsOpen());
      EXPECT_EQ(out, Crop(ref, roi));
      // A second region on the same record reaches its rows through the
      // held scan and the row table.
      const vjl::Rect other = Scaled(vjl::Rect{0, 0, 31, 21}, d, ref.width, ref.height);
      out.assign(static_cast<std::size_t>(other.right - other.left) * (other.bottom - other.top) * 3, 0);
      rec.imageBytes = out.data();
      rec.imageWidth = other.right - other.left;
      rec.imageHeight = other.bottom - other.top;
      rec.work.roi = other;
      EXPECT_EQ(vjlRead(&rec, ReadType(d, true)), vjl::kRoiDone);
      EXPECT_EQ(out, Crop(ref, other));
      // The whole image; the file is closed afterwards.
      out.assign(static_cast<std::size_t>(ref.width) * ref.height * 3, 0);
      rec.imageBytes = out.data();
      rec.imageWidth = ref.width;
      rec.imageHeight = ref.height;
      rec.work.roi = vjl::Rect{};
      EXPECT_EQ(vjlRead(&rec, ReadType(d, true)), vjl::kOk);
      EXPECT_FALSE(rec.stream.file.IsOpen());
      EXPECT_EQ(out, ref.pixels);
      EXPECT_EQ(vjlFree(&rec), vjl::kOk);
    }
  }
}

TEST(JpegDecoderRegion, ThreadsShareOneImagesHeaderState)
{
  // Tiles of one image decoded at the same time: every thread's record
  // holds the same frame component array and the same row table, which
  // the decodes fill as they pass new rows.
  const fs::path dir = qixtest::TempDir("jpeglib-threads");
  for (const Stream& s : Streams(dir)) {
    SCOPED_TRACE(s.name);
    CachedHeader cached;
    ASSERT_GE(cached.Read(s.bytes), 0);
    const LibraryDecode whole = DecodeWithLibrary(s.bytes, Request(s, 1));
    ASSERT_EQ(whole.status, vjl::kOk);
    constexpr int kThreads = 6;
    std::vector<int> mismatches(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        for (int i = 0; i < 6; ++i) {
          const int top = ((t * 7 + i * 13) % 9) * 10;
          const vjl::Rect roi{(i * 17) % 100, top, (i * 17) % 100 + 50, top + 9};
          const LibraryDecode got = cached.Decode(s.bytes, Request(s, 1, i == 5 ? vjl::Rect{} : roi));
          if (got.status < 0 || got.pixels != (i == 5 ? whole.pixels : Crop(whole, roi)))
            ++mismatches[t];
        }
      });
    for (std::thread& th : threads)
      th.join();
    for (int t = 0; t < kThreads; ++t)
      EXPECT_EQ(mismatches[t], 0) << t;
  }
}
