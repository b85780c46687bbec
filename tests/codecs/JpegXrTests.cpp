// JPEG XR images: the CZI tiles and samples, and streams made by JxrEncApp,
// decode like JxrDecApp decodes them - whole files, streams inside larger
// files and regions; broken streams give errors.
#include <gtest/gtest.h>

#include "codecs/jpegxr/qixJpegXrFileImage.h"
#include "codecs/jpegxr/qixJxrDecoderProcess.h"
#include "codecs/jpegxr/qixJxrStream.h"
#include "files/qixFileRegion.h"
#include "foundation/qixException.h"
#include "image/qixMetadataKeys.h"
#include "image/qixRawBufferImage.h"
#include "tests/codecs/CodecTestSupport.h"
#include "tests/common/DecoderProcesses.h"
#include "tests/common/TestData.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using namespace qixtest::codecs;

namespace {

std::unique_ptr<qixFile> LocalFile(const fs::path& path)
{
  return std::make_unique<qixLocalFile>(qixFilename(path.string()));
}

Picture Decode(qixImage& image)
{
  qixRawBufferImage raw;
  image.ConvertTo(raw, qixEmptyOptions);
  return FromRaw(raw);
}

// A 32-bit bitmap as JxrDecApp writes pictures with alpha: blue, green, red,
// alpha, bottom row first. The colour channels, red first.
Picture ReadBgraBitmap(const fs::path& path)
{
  const std::vector<std::uint8_t> b = ReadBytes(path);
  const auto u32 = [&](std::size_t at) { return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | b[at + 3] << 24; };
  Picture p{static_cast<int>(u32(18)), static_cast<int>(u32(22)), 3, 255, {}};
  const std::size_t offset = u32(10);
  for (int y = 0; y < p.height; ++y) {
    const std::size_t row = offset + static_cast<std::size_t>(p.height - 1 - y) * p.width * 4;
    for (int x = 0; x < p.width; ++x)
      for (int c = 2; c >= 0; --c)
        p.samples.push_back(b[row + static_cast<std::size_t>(x) * 4 + c]);
  }
  return p;
}

// What JxrDecApp makes of a stream: its PNM writer stores native
// little-endian words; pictures with alpha only go to a 32-bit bitmap.
Picture Oracle(const fs::path& stream, const fs::path& folder, bool alpha)
{
  const fs::path output = folder / (stream.stem().string() + (alpha ? ".bmp" : ".pnm"));
  EXPECT_TRUE(RunTool("JxrDecApp -i " + Quote(stream) + " -o " + Quote(output))) << stream;
  return alpha ? ReadBgraBitmap(output) : ReadPnm(output, true);
}

int ExceptionCode(const std::function<void()>& action, qixString* message = nullptr)
{
  try {
    action();
  } catch (const qixException& e) {
    if (message != nullptr)
      *message = e.GetMessage();
    return e.GetErrorCode();
  }
  return 0;
}

// Junk, the stream, junk; returns the stream's offset.
std::int64_t EmbedInLargerFile(const fs::path& stream, const fs::path& container)
{
  std::vector<std::uint8_t> bytes(4099, 0x49);  // "I", as a stream would begin
  const std::vector<std::uint8_t> inner = ReadBytes(stream);
  bytes.insert(bytes.end(), inner.begin(), inner.end());
  bytes.insert(bytes.end(), 333, 0xBC);
  WriteBytes(container, bytes);
  return 4099;
}

// A copy of a JPEG XR file (container and one image stream with a short
// header, as JxrEncApp writes small pictures) whose stream announces
// width x height: the header's size fields are widened to 32 bits, the
// container's byte count and size tags follow.
std::vector<std::uint8_t> AnnounceSize(const std::vector<std::uint8_t>& file, std::uint32_t width,
                                       std::uint32_t height)
{
  const std::string signature = "WMPHOTO";
  const auto at = static_cast<std::size_t>(
      std::search(file.begin(), file.end(), signature.begin(), signature.end()) - file.begin());
  EXPECT_LT(at + 16, file.size());
  EXPECT_NE(file[at + 10] & 0x80, 0) << "short header expected";
  std::vector<std::uint8_t> out(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(at + 10));
  out.push_back(static_cast<std::uint8_t>(file[at + 10] & 0x7F));
  out.push_back(file[at + 11]);
  for (const std::uint32_t side : {width - 1, height - 1})
    for (int shift = 24; shift >= 0; shift -= 8)
      out.push_back(static_cast<std::uint8_t>(side >> shift));
  out.insert(out.end(), file.begin() + static_cast<std::ptrdiff_t>(at + 16), file.end());
  const auto u16 = [&](std::size_t i) { return static_cast<std::uint32_t>(out[i] | out[i + 1] << 8); };
  const auto u32 = [&](std::size_t i) { return u16(i) | u16(i + 2) << 16; };
  const auto put32 = [&](std::size_t i, std::uint32_t v) {
    for (int b = 0; b < 4; ++b)
      out[i + b] = static_cast<std::uint8_t>(v >> (8 * b));
  };
  const std::size_t directory = u32(4);
  for (std::uint32_t entry = 0; entry < u16(directory); ++entry) {
    const std::size_t e = directory + 2 + 12 * entry;
    const std::uint32_t tag = u16(e);
    if (tag == 0xBC80)
      put32(e + 8, width);
    else if (tag == 0xBC81)
      put32(e + 8, height);
    else if (tag == 0xBCC1 || (tag == 0xBCC2 && u32(e + 8) != 0))  // image bytes, alpha offset
      put32(e + 8, u32(e + 8) + 4);
  }
  return out;
}

// A copy of a JPEG XR file whose container asks for the picture turned by
// a quarter (the transformation tag, 0xBC02, set to 5): jxrlib then reports
// the sides swapped and, asked to decode that rectangle, loops for ever.
std::vector<std::uint8_t> TurnedByAQuarter(std::vector<std::uint8_t> file)
{
  const auto u16 = [&](std::size_t i) { return static_cast<std::uint32_t>(file[i] | file[i + 1] << 8); };
  const std::size_t directory = u16(4) | u16(6) << 16;
  for (std::uint32_t entry = 0; entry < u16(directory); ++entry) {
    const std::size_t e = directory + 2 + 12 * entry;
    if (u16(e) == 0xBC02)
      file[e + 8] = 5;
  }
  return file;
}

}  // namespace

// ---------------------------------------------------------------------------
// The sample files

struct JxrSample {
  const char* path;
  int channels;
  int bits;
  bool alpha;
};

// Names the case in test output.
inline void PrintTo(const JxrSample& s, std::ostream* out)
{
  *out << s.path;
}

class JpegXrSampleTest : public testing::TestWithParam<JxrSample> {};

TEST_P(JpegXrSampleTest, DecodesLikeJxrDecApp)
{
  const JxrSample& sample = GetParam();
  QIX_REQUIRE_TESTDATA(fs::path("jxr") / sample.path);
  if (!HaveTool("JxrDecApp"))
    GTEST_SKIP() << "JxrDecApp is not installed";
  const fs::path folder = qixtest::TempDir("jxr-sample");
  qixJpegXrFileImage image(LocalFile(testdata_path), qixSize{});
  EXPECT_EQ(image.GetNoChannels(), sample.channels);
  EXPECT_EQ(image.GetBitsPerChannel(), sample.bits);
  EXPECT_EQ(image.GetDataSize(), fs::file_size(testdata_path));
  const Picture theirs = Oracle(testdata_path, folder, sample.alpha);
  EXPECT_EQ(image.GetRawPixelDimensions(), (qixSize{theirs.width, theirs.height}));
  const Picture ours = Decode(image);
  EXPECT_EQ(MaxDifference(ours, theirs), 0) << ours.width << "x" << ours.height << "x" << ours.channels << " "
                                            << theirs.width << "x" << theirs.height << "x" << theirs.channels;
}

INSTANTIATE_TEST_SUITE_P(
    Files, JpegXrSampleTest,
    testing::Values(JxrSample{"czi-tiles/BF-1scene-nozstack-compression50pct.jxr", 3, 8, false},
                    JxrSample{"czi-tiles/BF-1scene-nozstack-compression85pct.jxr", 3, 8, false},
                    JxrSample{"czi-tiles/BF-1scene-nozstack-compressionlossless.jxr", 3, 8, false},
                    JxrSample{"czi-tiles/BF-1scene-zstack-EDF-compression85pct.jxr", 3, 8, false},
                    JxrSample{"czi-tiles/BF-2scenes-nozstack-compression85pct.jxr", 3, 8, false},
                    JxrSample{"czi-tiles/BF-2scenes-zstack-compression85pct.jxr", 3, 8, false},
                    JxrSample{"czi-tiles/FL_1channel_noZ_compression85pct.jxr", 1, 16, false},
                    JxrSample{"czi-tiles/FL_3channel_2scenes_Zstack_EDF_compression85pct.jxr", 1, 16, false},
                    JxrSample{"czi-tiles/FL_3channel_2scenes_Zstack_compression85pct.jxr", 1, 16, false},
                    JxrSample{"czi-tiles/FL_3channel_noZ_compression85pct.jxr", 1, 16, false},
                    JxrSample{"glencoe/blue.jxr", 3, 8, true}, JxrSample{"glencoe/red.jxr", 3, 8, true},
                    JxrSample{"glencoe/sample.jxr", 3, 8, true}),
    [](const testing::TestParamInfo<JxrSample>& info) {
      std::string name = fs::path(info.param.path).stem().string();
      for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
          c = '_';
      return name;
    });

// ---------------------------------------------------------------------------
// Streams made by JxrEncApp

struct MadeJxr {
  const char* name;
  int channels;
  int maxval;
  const char* input;  // the encoder takes its pixel format from this file
};

// Names the case in test output.
inline void PrintTo(const MadeJxr& s, std::ostream* out)
{
  *out << s.name;
}

class JpegXrMadeTest : public testing::TestWithParam<MadeJxr> {};

TEST_P(JpegXrMadeTest, DecodesLikeJxrDecAppAlsoAtAnOffset)
{
  const MadeJxr& made = GetParam();
  if (!HaveTool("JxrEncApp") || !HaveTool("JxrDecApp"))
    GTEST_SKIP() << "JxrEncApp / JxrDecApp are not installed";
  const fs::path folder = qixtest::TempDir("jxr-made");
  // Not a multiple of 16 either way, so that partial macroblocks are read.
  const Picture source = MakePicture(37, 21, made.channels, made.maxval);
  const fs::path input = folder / made.input;
  if (input.extension() == ".bmp") {
    // A bottom-up 24-bit bitmap: blue, green, red, rows padded to four bytes.
    const int row = (37 * 3 + 3) / 4 * 4;
    std::vector<std::uint8_t> b(54 + static_cast<std::size_t>(row) * 21, 0);
    const auto put32 = [&](std::size_t at, std::uint32_t v) {
      for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, static_cast<std::uint32_t>(b.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, 37);
    put32(22, 21);
    b[26] = 1;
    b[28] = 24;
    for (int y = 0; y < 21; ++y)
      for (int x = 0; x < 37; ++x)
        for (int c = 0; c < 3; ++c)
          b[54 + static_cast<std::size_t>(20 - y) * row + x * 3 + c] = static_cast<std::uint8_t>(source.At(x, y, 2 - c));
    WriteBytes(input, b);
  } else {
    WritePnm(input, source, true);  // jxrlib reads native words
  }
  const fs::path stream = folder / "made.jxr";
  ASSERT_TRUE(RunTool("JxrEncApp -i " + Quote(input) + " -o " + Quote(stream) + " -q 1"));
  const Picture theirs = Oracle(stream, folder, false);

  qixJpegXrFileImage whole(LocalFile(stream), qixSize{});
  EXPECT_EQ(whole.GetNoChannels(), made.channels);
  const Picture ours = Decode(whole);
  EXPECT_EQ(MaxDifference(ours, theirs), 0);
  EXPECT_EQ(MaxDifference(ours, source), 0) << "lossless";

  const fs::path container = folder / "container.bin";
  const std::int64_t offset = EmbedInLargerFile(stream, container);
  qixLocalFile outer{qixFilename(container.string())};
  qixJpegXrFileImage tile(std::make_unique<qixFileRegion>(&outer, offset, fs::file_size(stream)), qixSize{});
  EXPECT_EQ(tile.GetStreamOffset(), static_cast<std::uint64_t>(offset));
  EXPECT_EQ(MaxDifference(Decode(tile), theirs), 0);
  // The adapter on its own: the stream's bytes from the offset of the outer
  // file, whatever follows it.
  qixJxrStream adapter(outer, offset);
  EXPECT_EQ(adapter.GetSize(), static_cast<std::int64_t>(fs::file_size(container)) - offset);
}

INSTANTIATE_TEST_SUITE_P(Streams, JpegXrMadeTest,
                         testing::Values(MadeJxr{"BGR24", 3, 255, "in.bmp"}, MadeJxr{"Gray8", 1, 255, "in.pgm"},
                                         MadeJxr{"Gray16", 1, 65535, "in.pgm"}),
                         [](const testing::TestParamInfo<MadeJxr>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Regions, metadata and failures on one made stream

class JpegXrStreamTest : public testing::Test {
 protected:
  void SetUp() override
  {
    if (!HaveTool("JxrEncApp"))
      GTEST_SKIP() << "JxrEncApp is not installed";
    folder = qixtest::TempDir("jxr-stream");
    source = MakePicture(40, 24, 1, 65535);
    WritePnm(folder / "in.pgm", source, true);
    stream = folder / "grey16.jxr";
    ASSERT_TRUE(RunTool("JxrEncApp -i " + Quote(folder / "in.pgm") + " -o " + Quote(stream) + " -q 1"));
  }

  fs::path folder;
  fs::path stream;
  Picture source;
};

TEST_F(JpegXrStreamTest, RegionsDecodeOnlyTheirRectangle)
{
  qixJpegXrFileImage image(LocalFile(stream), qixSize{});
  // 1:1 regions, including one row and rectangles clipped at the edges.
  for (const qixRect& r : {qixRect{5, 3, 21, 11}, qixRect{0, 7, 40, 8}, qixRect{30, 20, 50, 30}}) {
    const qixRect inside{r.left, r.top, std::min(r.right, 40), std::min(r.bottom, 24)};
    qixRawBufferImage region(inside.right - inside.left, inside.bottom - inside.top, {16, 1, 2, 4, 3});
    image.ScaleFromROIToROI(region, inside, region.GetBounds(), qixEmptyOptions);
    const Picture got = FromRaw(region);
    for (int y = inside.top; y < inside.bottom; ++y)
      for (int x = inside.left; x < inside.right; ++x)
        ASSERT_EQ(got.At(x - inside.left, y - inside.top, 0), source.At(x, y, 0)) << x << "," << y;
  }
  // Halving into an 8-bit colour destination: grey in every channel.
  qixRawBufferImage half(20, 12, qixPixelFormatDefault);
  image.Resize(half, qixEmptyOptions);
  const Picture small = FromRaw(half);
  EXPECT_EQ(small.At(3, 4, 0), small.At(3, 4, 2));
  EXPECT_NEAR(small.At(3, 4, 1), source.At(7, 9, 0) >> 8, 12);
}

TEST_F(JpegXrStreamTest, ReportsFormatMetadataAndBackground)
{
  qixJpegXrFileImage image(LocalFile(stream), qixSize{});
  EXPECT_EQ(image.GetPixelFormat(), (qixPixelFormat{16, 1, 2, 4, 3}));
  EXPECT_EQ(image.GetMetadata(qixImageKeys::CompressionType).GetString(), "JPEG XR");
  EXPECT_EQ(image.GetFormatDescription().GetString(), "JPEG XR Image (jxr)");
  EXPECT_TRUE(image.GetMetadata(qixImageKeys::BackgroundColor).IsSet());
  image.Close();
  qixString message;
  EXPECT_EQ(ExceptionCode([&] { image.GetPixelFormat(); }, &message), 1029);
  EXPECT_EQ(message, "qixJpegXrFileImage::GetPixelFormat");
}

TEST_F(JpegXrStreamTest, BrokenStreamsGiveErrorsNamingStepAndFile)
{
  const std::vector<std::uint8_t> good = ReadBytes(stream);
  struct Case {
    const char* name;
    std::function<std::vector<std::uint8_t>()> bytes;
    bool failsOnOpen;
  };
  const Case cases[] = {
      {"jxr-not-a-stream", [] { return std::vector<std::uint8_t>(64, 0x42); }, true},
      {"jxr-empty", [] { return std::vector<std::uint8_t>{}; }, true},
      {"jxr-header-only", [&] { return std::vector<std::uint8_t>(good.begin(), good.begin() + 40); }, true},
      {"jxr-cut-in-half",
       [&] { return std::vector<std::uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2)); },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = folder / (std::string(c.name) + ".jxr");
    WriteBytes(path, c.bytes());
    qixString message;
    const int code = ExceptionCode([&] { Decode(*CreateJpegXrFileImage(LocalFile(path), qixEmptyOptions)); },
                                   &message);
    EXPECT_EQ(code, 1045);
    EXPECT_NE(message.find(c.failsOnOpen ? "qixJpegXrFileImage::InitExisting(" : "qixJpegXrFileImage::ConvertTo("),
              qixString::npos)
        << message;
    EXPECT_NE(message.find("' error from file '" + path.string() + "'"), qixString::npos) << message;
  }
}

// A container that asks for the picture turned by a quarter: the stream
// decodes as stored, as JxrDecApp decodes it. jxrlib reported the sides
// swapped, and decoding that rectangle looped for ever.
TEST_F(JpegXrStreamTest, AQuarterTurnInTheContainerDecodesAsStored)
{
  const std::vector<std::uint8_t> turned = TurnedByAQuarter(ReadBytes(stream));
  ASSERT_NE(turned, ReadBytes(stream)) << "no transformation tag";
  const fs::path path = folder / "turned.jxr";
  WriteBytes(path, turned);
  std::unique_ptr<qixFileImage> image = CreateJpegXrFileImage(LocalFile(path), qixEmptyOptions);
  EXPECT_EQ(image->GetRawPixelDimensions(), (qixSize{40, 24}));
  EXPECT_EQ(MaxDifference(Decode(*image), source), 0);
}

// A decoder process that stops answering (here: stopped by a signal, as a
// stream that makes jxrlib loop leaves it) is given up after its request's
// time limit, a few seconds for a small picture (it used to be waited for
// 120 s at every draw): the decode fails naming the wait, the stream is
// remembered, and later requests of it fail at once without a process;
// other streams decode as before.
TEST_F(JpegXrStreamTest, AStalledDecodeFailsOnceAndItsStreamIsNotDecodedAgain)
{
  // A stream of its own (junk after the end changes nothing), so that no
  // other test meets it remembered.
  std::vector<std::uint8_t> bytes = ReadBytes(stream);
  bytes.insert(bytes.end(), 16, 0x5A);
  const fs::path path = folder / "stalled.jxr";
  WriteBytes(path, bytes);
  std::unique_ptr<qixFileImage> image = CreateJpegXrFileImage(LocalFile(path), qixEmptyOptions);
  // The open left its process idle: every idle decoder process stops.
  const std::vector<pid_t> stopped = qixtest::StopIdleDecoderProcesses();
  ASSERT_FALSE(stopped.empty());

  const auto started = std::chrono::steady_clock::now();
  qixString message;
  EXPECT_EQ(ExceptionCode([&] { Decode(*image); }, &message), 1045);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
  qixtest::ResumeDecoderProcesses(stopped);  // those the decode did not take (and kill)
  EXPECT_NE(message.find("qixJpegXrFileImage::ConvertTo failed for file '" + path.string() + "'"), qixString::npos)
      << message;
  EXPECT_NE(message.find(FormatString("did not answer within %d seconds", qixJxrDecoderProcess::kStallSeconds)),
            qixString::npos)
      << message;

  const std::int64_t requests = qixJxrDecoderProcess::GetRequestCount();
  for (const bool again : {true, false}) {
    SCOPED_TRACE(again ? "the same image" : "a new image of the same file");
    qixString second;
    EXPECT_EQ(ExceptionCode([&] {
                if (again)
                  Decode(*image);
                else
                  Decode(*CreateJpegXrFileImage(LocalFile(path), qixEmptyOptions));
              },
                            &second),
              1045);
    EXPECT_NE(second.find("not decoded again"), qixString::npos) << second;
  }
  EXPECT_EQ(qixJxrDecoderProcess::GetRequestCount(), requests);
  EXPECT_EQ(MaxDifference(Decode(*CreateJpegXrFileImage(LocalFile(stream), qixEmptyOptions)), source), 0);
}

// A stream of a few hundred bytes can announce a picture millions of pixels
// wide, for which jxrlib would allocate gigabytes of row buffers (1.4 GB and
// most of a minute for a 10 x 10 rectangle of the wide case). The decoder
// process refuses such a size itself, before decoding, and the image says
// so at open.
TEST_F(JpegXrStreamTest, AnnouncedSizesBeyondTheDecodersLimitsAreRefusedBeforeDecoding)
{
  const std::vector<std::uint8_t> good = ReadBytes(stream);
  // The rewrite keeps a stream whole: announcing its own size decodes it.
  const fs::path same = folder / "same-size.jxr";
  WriteBytes(same, AnnounceSize(good, 40, 24));
  EXPECT_EQ(MaxDifference(Decode(*CreateJpegXrFileImage(LocalFile(same), qixEmptyOptions)), source), 0);

  struct Case {
    const char* name;
    std::uint32_t width;
    std::uint32_t height;
  };
  for (const Case& c : {Case{"ten-million-wide", 10'000'000, 16}, Case{"twenty-million-high", 40, 20'000'000},
                        Case{"both-sides-large", 3'000'000, 3'000'000}}) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> bytes = AnnounceSize(good, c.width, c.height);
    // Asked directly for a small rectangle, the process refuses the picture.
    qixJxrProtocol::Request request;
    request.operation = qixJxrProtocol::OperationDecode;
    request.right = 8;
    request.bottom = 8;
    qixJxrDecoderProcess::Result result;
    qixString failure;
    ASSERT_TRUE(qixJxrDecoderProcess::Run(request, bytes, result, failure)) << failure;
    EXPECT_EQ(result.reply.step, qixJxrProtocol::StepTooLarge);
    EXPECT_NE(result.reply.status, 0);
    EXPECT_EQ(result.reply.pixelBytes, 0u);
    EXPECT_EQ(static_cast<std::uint32_t>(result.reply.width), c.width);
    EXPECT_EQ(static_cast<std::uint32_t>(result.reply.height), c.height);
    // Through the image: refused at open, naming the file and the size.
    const fs::path path = folder / (std::string(c.name) + ".jxr");
    WriteBytes(path, bytes);
    qixString message;
    EXPECT_EQ(ExceptionCode([&] { CreateJpegXrFileImage(LocalFile(path), qixEmptyOptions); }, &message), 1037);
    EXPECT_NE(message.find(path.string()), qixString::npos) << message;
    EXPECT_NE(message.find(std::to_string(c.width) + " x " + std::to_string(c.height)), qixString::npos) << message;
  }
}

// A stream announcing a picture within the decoder's size limits but whose
// decode needs more memory than a real picture (20000 x 20000 16-bit grey:
// 800 MB of rows for a thumbnail) fails in the decoder process, held by its
// address-space limit, and the reader names that limit; the next decode
// works.
TEST_F(JpegXrStreamTest, DecodesBeyondTheDecoderProcessMemoryLimitFailNamingIt)
{
  const std::vector<std::uint8_t> good = ReadBytes(stream);
  const fs::path large = folder / "large.jxr";
  WriteBytes(large, AnnounceSize(good, 20000, 20000));
  std::unique_ptr<qixFileImage> image = CreateJpegXrFileImage(LocalFile(large), qixEmptyOptions);
  ASSERT_EQ(image->GetRawPixelDimensions(), (qixSize{20000, 20000}));
  qixRawBufferImage thumbnail(32, 32, qixPixelFormatDefault);
  qixString message;
  EXPECT_EQ(ExceptionCode([&] { image->ScaleFromROIToROI(thumbnail, image->GetBounds(), thumbnail.GetBounds(),
                                                          qixEmptyOptions); },
                          &message),
            1045);
  EXPECT_NE(message.find("Out of memory"), qixString::npos) << message;
  EXPECT_NE(message.find(FormatString("memory limit is %llu MiB", static_cast<unsigned long long>(
                                                                       qixJxrDecoderProcess::kAddressSpaceBytes >> 20))),
            qixString::npos)
      << message;
  EXPECT_EQ(MaxDifference(Decode(*CreateJpegXrFileImage(LocalFile(stream), qixEmptyOptions)), source), 0);
}

TEST_F(JpegXrStreamTest, ThreadsDecodeOneImageTogether)
{
  qixJpegXrFileImage image(LocalFile(stream), qixSize{});
  const Picture expected = Decode(image);
  std::vector<int> differences(4, -2);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      int worst = 0;
      for (int round = 0; round < 3; ++round) {
        const int d = MaxDifference(Decode(image), expected);
        worst = d < 0 ? d : std::max(worst, d);
      }
      differences[t] = worst;
    });
  }
  for (std::thread& thread : threads)
    thread.join();
  EXPECT_EQ(differences, std::vector<int>(4, 0));
}

// ---------------------------------------------------------------------------
// Streams that crash jxrlib end only the decoder process

TEST(JpegXrDecoderProcess, DamagedStreamsFailAloneAndTheNextStreamDecodes)
{
  QIX_REQUIRE_TESTDATA(fs::path("jxr") / "czi-tiles" / "FL_1channel_noZ_compression85pct.jxr");
  const fs::path sample = testdata_path;
  ASSERT_FALSE(qixJxrDecoderProcess::FindProgram().empty());
  const std::vector<std::uint8_t> good = ReadBytes(sample);
  const Picture expected = Decode(*CreateJpegXrFileImage(LocalFile(sample), qixEmptyOptions));

  // Cut and overwritten copies of a 16-bit stream: jxrlib reads past its
  // buffers on these (the process dies by a signal or a sanitizer's abort).
  const fs::path folder = qixtest::TempDir("jxr-damaged");
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> damaged;
  for (const double cut : {0.2, 0.5, 0.9})
    damaged.emplace_back("cut" + std::to_string(static_cast<int>(cut * 100)),
                         std::vector<std::uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() * cut)));
  std::vector<std::uint8_t> overwritten = good;
  for (std::size_t i = 400; i < overwritten.size(); i += overwritten.size() / 12)
    overwritten[i] ^= 0xA5;
  damaged.emplace_back("overwritten", overwritten);

  const std::int64_t startsBefore = qixJxrDecoderProcess::GetStartCount();
  for (const auto& [name, bytes] : damaged) {
    SCOPED_TRACE(name);
    const fs::path path = folder / (name + ".jxr");
    WriteBytes(path, bytes);
    qixString message;
    const int code = ExceptionCode([&] { Decode(*CreateJpegXrFileImage(LocalFile(path), qixEmptyOptions)); },
                                   &message);
    EXPECT_EQ(code, 1045) << message;
    EXPECT_NE(message.find("qixJpegXrFileImage::"), qixString::npos) << message;
    EXPECT_NE(message.find(path.string()), qixString::npos) << message;
  }
  // They ended their processes; new ones serve the next streams exactly.
  for (int round = 0; round < 2; ++round)
    EXPECT_EQ(MaxDifference(Decode(*CreateJpegXrFileImage(LocalFile(sample), qixEmptyOptions)), expected), 0);
  EXPECT_GT(qixJxrDecoderProcess::GetStartCount(), startsBefore);
}

TEST(JpegXrDecoderProcess, StreamsAtAnOffsetOfALargerFileReadOnlyTheirBytes)
{
  const fs::path folder = qixtest::TempDir("jxr-offset-bytes");
  const fs::path container = folder / "container.bin";
  std::vector<std::uint8_t> bytes(100);
  for (std::size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<std::uint8_t>(i);
  WriteBytes(container, bytes);
  qixLocalFile outer{qixFilename(container.string())};
  qixJxrStream stream(outer, 60);
  EXPECT_EQ(stream.GetSize(), 40);
  const std::vector<std::uint8_t> read = stream.ReadAll();
  EXPECT_EQ(read, std::vector<std::uint8_t>(bytes.begin() + 60, bytes.end()));
  EXPECT_EQ(qixJxrStream(outer, 200).ReadAll().size(), 0u);
}
