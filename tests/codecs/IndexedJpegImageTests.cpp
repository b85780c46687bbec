// The indexed JPEG image: restart-marker index loading, region requests
// through the index, and pass-through of MCU-aligned regions.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "codecs/qixIndexedJpegImage.h"
#include "codecs/qixJpegBufferImage.h"
#include "files/qixFile.h"
#include "foundation/qixException.h"
#include "image/qixMetadataKeys.h"
#include "image/qixRawBufferImage.h"
#include "tests/codecs/JpegLibraryTestSupport.h"
#include "tests/common/TestData.h"

namespace fs = std::filesystem;
using namespace qixtest::jpeg;

namespace {

using Bytes = std::vector<std::uint8_t>;

std::unique_ptr<qixFile> LocalFile(const fs::path& p) { return std::make_unique<qixLocalFile>(qixFilename(p.string())); }

// cjpeg of a smooth test image.
bool MakeJpeg(const fs::path& dir, const char* name, const char* args, int w, int h, fs::path& out)
{
  // The output path is set even on failure, so callers go by the result. cjpeg runs only once the
  // picture has been written.
  const fs::path ppm = dir / (std::string(name) + ".ppm");
  out = dir / (std::string(name) + ".jpg");
  return WritePnm(ppm.string(), TestImage(w, h, 3, true)) &&
         RunTool("cjpeg -quality 85 " + std::string(args) + " -outfile '" + out.string() + "' '" + ppm.string() + "'");
}

// A failed run gives an empty image, which the callers' checks of the width catch. Calls in one
// folder reuse the same output file, so the picture is read at once.
Image Djpeg(const fs::path& jpeg, const fs::path& dir, int scale = 1)
{
  const fs::path out = dir / "djpeg-ref.pnm";
  std::string cmd = "djpeg -dct int -nosmooth -pnm ";
  if (scale != 1) cmd += "-scale 1/" + std::to_string(scale) + " ";
  Image img;
  if (!RunTool(cmd + "-outfile '" + out.string() + "' '" + jpeg.string() + "'")) return img;
  ReadPnm(out.string(), img);
  return img;
}

// Writes the little-endian low words of the stream's restart offsets.
fs::path WriteLowWords(const fs::path& dir, const std::vector<std::int64_t>& offsets)
{
  // Four bytes for each offset, lowest first: 0x0263 becomes 63 02 00 00. The upper 32 bits are
  // dropped, which loses nothing for streams below 4 GiB.
  Bytes b;
  for (std::int64_t v : offsets) {
    for (int k = 0; k < 4; ++k) b.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
  }
  const fs::path p = dir / "index-low.bin";
  WriteBytes(p, b);
  return p;
}

std::vector<std::int64_t> OffsetsOf(const Bytes& stream)
{
  qixBuffer buf;
  buf.Assign(stream.data(), stream.size(), "test");
  qixJpegHeader h;
  qixJpegHeaderParser(buf, h).Parse();
  // The scan starts after the headers, so bytes inside marker segments are not taken for restart
  // markers.
  return ScanRestartOffsets(stream.data(), stream.size(), h.scanDataOffset);
}

// Both images must have three channels, red first, and the rectangle must lie inside the
// reference, as nothing here checks it. The address is asked for again on each row, so no row
// stride is assumed.
int MaxDiffRgb(qixRawBufferImage& got, const Image& ref, int sx, int sy, int w, int h)
{
  int worst = 0;
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* row = got.GetPixelAddress({0, y}, true);
    for (int x = 0; x < w; ++x) {
      for (int c = 0; c < 3; ++c) {
        const int a = row[x * 3 + c];
        const int b = ref.pixels[static_cast<std::size_t>(((sy + y) * ref.width + sx + x) * 3 + c)];
        worst = std::max(worst, std::abs(a - b));
      }
    }
  }
  return worst;
}

const qixPixelFormat kRgb{8, 3, qixPixelFormat::PackingBytes, 4, qixPixelFormat::ModelRGB};

}  // namespace

TEST(RstMarkerIndex, LoadsChecksAndVerifies)
{
  if (!HaveJpegTools()) GTEST_SKIP() << "cjpeg/djpeg not installed";
  const fs::path dir = qixtest::TempDir("rst-index");
  fs::path jpeg;
  ASSERT_TRUE(MakeJpeg(dir, "src", "-restart 4B", 160, 96, jpeg));
  const Bytes stream = ReadBytes(jpeg);
  const std::vector<std::int64_t> offsets = OffsetsOf(stream);
  ASSERT_GT(offsets.size(), 8u);
  auto streamFile = LocalFile(jpeg);

  // Computed from the correct offsets; flipping one bit of it below leaves the signature as the
  // only thing wrong.
  const std::uint32_t signature = qixRstMarkerIndex::ComputeSignature(offsets, *streamFile);
  {
    // A high-words region with fewer values is ignored.
    const fs::path high = dir / "high.bin";
    // Four bytes make one 32-bit value, against more than eight offsets.
    WriteBytes(high, Bytes(4, 0xFF));
    qixRstMarkerIndex index(LocalFile(WriteLowWords(dir, offsets)), LocalFile(high), *streamFile, signature, true);
    EXPECT_EQ(index.GetOffset(3), offsets[3]);
    // The position after the last entry gives the end of the stream, so the length of the last
    // interval can be found like the others.
    EXPECT_EQ(index.GetOffset(static_cast<int>(offsets.size())), static_cast<std::int64_t>(stream.size()));
    EXPECT_EQ(index.GetRestartInterval(4), 4);
    EXPECT_THROW(index.GetRestartInterval(0), qixImageException);
  }
  {
    qixRstMarkerIndex index(LocalFile(WriteLowWords(dir, offsets)), nullptr, *streamFile, signature ^ 1u, true);
    try {
      // The index is constructed outside the try block: a wrong signature is expected to show at
      // the first use, not at construction.
      index.GetOffset(0);
      FAIL() << "signature mismatch accepted";
    } catch (const qixException& e) {
      EXPECT_EQ(e.GetErrorCode(), 1032);
    }
  }
  for (int fault = 0; fault < 2; ++fault) {
    std::vector<std::int64_t> bad = offsets;
    // One fault breaks the ascending order, the other puts the last offset 10 bytes past the end
    // of the stream. Signature checking is switched off, so the offsets themselves must be found
    // wrong.
    if (fault == 0) std::swap(bad[2], bad[3]);
    else bad.back() = static_cast<std::int64_t>(stream.size()) + 10;
    qixRstMarkerIndex index(LocalFile(WriteLowWords(dir, bad)), nullptr, *streamFile, 0, false);
    EXPECT_THROW(index.GetOffset(0), qixImageException) << fault;
  }
}

TEST(IndexedJpegImage, RegionsMatchDjpegAndPassThroughIsExact)
{
  if (!HaveJpegTools()) GTEST_SKIP() << "cjpeg/djpeg not installed";
  const fs::path dir = qixtest::TempDir("indexed-jpeg-image");
  const struct {
    const char* name;
    const char* args;
  } kinds[] = {{"444", "-restart 4B -sample 1x1"}, {"420", "-restart 4B -sample 2x2"}, {"grey", "-restart 4B -grayscale"}};
  for (const auto& k : kinds) {
    fs::path jpeg;
    // 560 x 544 is a whole number of MCUs for both sizes in use: 70 x 68 of 8 pixels, or 35 x 34
    // of 16.
    ASSERT_TRUE(MakeJpeg(dir, k.name, k.args, 560, 544, jpeg));
    const Bytes stream = ReadBytes(jpeg);
    const Image ref = Djpeg(jpeg, dir);
    ASSERT_EQ(ref.width, 560);
    const bool grey = std::string(k.name) == "grey";
    // The index borrows a stream file, which outlives the image.
    auto indexStream = LocalFile(jpeg);
    auto index = std::make_unique<qixRstMarkerIndex>(LocalFile(WriteLowWords(dir, OffsetsOf(stream))), nullptr,
                                                     *indexStream, 0, false);
    qixIndexedJpegImage image(LocalFile(jpeg), std::move(index), {0, 0});
    EXPECT_EQ(image.GetMetadata(qixImageKeys::CompressionType).GetString(), "JPEG");

    // A decoded region, cut through MCUs.
    qixRawBufferImage target(101, 77, kRgb);
    // The source is 101 x 77 like the target, so nothing is scaled. Its corner 37, 29 is no
    // multiple of 8, which forces cuts inside MCUs.
    image.ScaleFromROIToROI(target, {37, 29, 138, 106}, {0, 0, 101, 77}, qixEmptyOptions);
    const Image refRgb = grey ? Image{ref.width, ref.height, 3, {}} : ref;
    Image expanded = refRgb;
    if (grey) {
      // The target is RGB, so each grey sample of the reference is repeated three times to compare
      // with it.
      for (std::uint8_t v : ref.pixels) expanded.pixels.insert(expanded.pixels.end(), {v, v, v});
    }
    EXPECT_LE(MaxDiffRgb(target, expanded, 37, 29, 101, 77), 1) << k.name;

    // Half size: scale 2 against djpeg's 1/2.
    const Image half = Djpeg(jpeg, dir, 2);
    qixRawBufferImage small(280, 272, kRgb);
    // The whole 560 x 544 image into half the size makes a scale of 2. The looser limit of 8
    // levels allows for the different reduced transforms.
    image.ScaleFromROIToROI(small, image.GetBounds(), small.GetBounds(), qixEmptyOptions);
    Image halfRgb = half;
    if (grey) {
      halfRgb.channels = 3;
      halfRgb.pixels.clear();
      for (std::uint8_t v : half.pixels) halfRgb.pixels.insert(halfRgb.pixels.end(), {v, v, v});
    }
    EXPECT_LE(MaxDiffRgb(small, halfRgb, 0, 0, 280, 272), 8) << k.name;

    // Pass-through of an MCU-aligned 512 x 512 region into a JPEG buffer.
    Bytes seed;
    {
      fs::path seedJpeg;
      // The seed gives the output buffer its size and its number of channels, both of which fit
      // the region to be passed through; its picture is replaced.
      ASSERT_TRUE(MakeJpeg(dir, "seed", grey ? "-grayscale" : "", 512, 512, seedJpeg));
      seed = ReadBytes(seedJpeg);
    }
    qixBuffer seedBuffer;
    seedBuffer.Assign(seed.data(), seed.size(), "seed");
    qixJpegBufferImage out(seedBuffer, qixJpegParameters{});
    // The corner 32, 16 and the size 512 are multiples of 16, so the region starts and ends on MCU
    // borders for 8- and 16-pixel MCUs alike.
    image.ScaleFromROIToROI(out, {32, 16, 544, 528}, {0, 0, 512, 512}, qixEmptyOptions);
    const qixBuffer& coded = out.GetBuffer();
    const fs::path passed = dir / "passed.jpg";
    WriteBytes(passed, Bytes(coded.GetData(), coded.GetData() + coded.GetSize()));
    const Image got = Djpeg(passed, dir);
    ASSERT_EQ(got.width, 512) << k.name;
    ASSERT_EQ(got.height, 512) << k.name;
    int worst = 0;
    for (int y = 0; y < 512; ++y) {
      for (int x = 0; x < 512 * ref.channels; ++x) {
        const int a = got.pixels[static_cast<std::size_t>(y * 512 * got.channels + x)];
        // The region's first sample is 16 rows down and 32 pixels in. Equality can be exact
        // because coded blocks are copied, and because djpeg runs without chroma smoothing, which
        // would mix in neighbours from outside the region.
        const int b = ref.pixels[static_cast<std::size_t>((16 + y) * ref.width * ref.channels + 32 * ref.channels + x)];
        worst = std::max(worst, std::abs(a - b));
      }
    }
    EXPECT_EQ(worst, 0) << k.name;
  }
}

TEST(IndexedJpegImage, WithoutIndexDecodesWholeStreamAndConvertsByCopy)
{
  if (!HaveJpegTools()) GTEST_SKIP() << "cjpeg/djpeg not installed";
  const fs::path dir = qixtest::TempDir("indexed-jpeg-noindex");
  fs::path jpeg;
  // No restart option here, so the stream offers no entry points besides its start.
  ASSERT_TRUE(MakeJpeg(dir, "plain", "-sample 2x1", 150, 90, jpeg));
  const Image ref = Djpeg(jpeg, dir);
  qixIndexedJpegImage image(LocalFile(jpeg), nullptr, {0, 0});
  qixRawBufferImage target(150, 90, kRgb);
  image.ScaleFromROIToROI(target, {0, 0, 150, 90}, {0, 0, 150, 90}, qixEmptyOptions);
  EXPECT_EQ(image.GetRawPixelDimensions(), (qixSize{150, 90}));
  EXPECT_LE(MaxDiffRgb(target, ref, 0, 0, 150, 90), 1);

  qixJpegBufferImage copy;
  const Bytes original = ReadBytes(jpeg);
  // The bytes must equal the file: the coded stream is handed over as it is, where decoding and
  // encoding again would change it.
  image.ConvertTo(copy, qixEmptyOptions);
  const qixBuffer& bytes = copy.GetBuffer();
  EXPECT_EQ(Bytes(bytes.GetData(), bytes.GetData() + bytes.GetSize()), original);
}
