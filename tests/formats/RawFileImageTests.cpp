// Raw file images: rows sampled straight from a file in every layout - row
// padding, bottom-up rows, channel repetition and exchange, 16-bit samples,
// clipping and pseudo-colour.
#include <gtest/gtest.h>

#include "formats/raw/qixRawFileImage.h"
#include "files/qixFileRegion.h"
#include "foundation/qixException.h"
#include "image/qixRawBufferImage.h"
#include "tests/common/TestData.h"

#include <fstream>
#include <functional>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct RawFile {
  fs::path path;
  qixLocalFile file;
  explicit RawFile(const fs::path& p, const std::vector<std::uint8_t>& bytes)
      : path(p), file(qixFilename(p.string()))
  {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  std::unique_ptr<qixFile> Whole() { return std::make_unique<qixFileRegion>(&file, 0, 0); }
};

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

// Rows of `step` bytes where byte (x, y, c) = 10 y + 3 x + c + 1 and the
// padding holds 0xEE.
std::vector<std::uint8_t> Rows(int width, int height, int channels, int step)
{
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(step) * height, 0xEE);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < channels; ++c)
        bytes[static_cast<std::size_t>(y) * step + x * channels + c] = static_cast<std::uint8_t>(10 * y + 3 * x + c + 1);
  return bytes;
}

}  // namespace

TEST(RawFileImage, PaddedRowsBottomUpOrderAndChannelExchange)
{
  const fs::path folder = qixtest::TempDir("raw-layout");
  // Five pixels of three bytes with rows aligned to four: 16-byte rows.
  RawFile f(folder / "bgr.raw", Rows(5, 3, 3, 16));
  const qixPixelFormat bgr{8, 3, 2, 4, 2};
  qixRawFileImage topDown(f.Whole(), {5, 3}, bgr);
  EXPECT_EQ(topDown.GetFileRowStep(), 16);
  EXPECT_EQ(topDown.GetDataSize(), 48u);
  qixRawBufferImage same(5, 3, bgr);
  topDown.ConvertTo(same, qixEmptyOptions);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x)
      ASSERT_EQ(same.GetPixelAddress({x, y}, true)[0], 10 * y + 3 * x + 1);

  // A negative height: the last stored row is image row 0.
  qixRawFileImage bottomUp(f.Whole(), {5, -3}, bgr);
  EXPECT_TRUE(bottomUp.IsBottomUp());
  qixRawBufferImage flipped(5, 3, bgr);
  bottomUp.ConvertTo(flipped, qixEmptyOptions);
  EXPECT_EQ(flipped.GetPixelAddress({0, 0}, true)[0], 10 * 2 + 1);
  EXPECT_EQ(flipped.GetPixelAddress({4, 2}, true)[2], 3 * 4 + 2 + 1);

  // Into a red-first destination the first and third samples swap.
  qixRawBufferImage rgb(5, 3, {8, 3, 2, 0, 1});
  topDown.ConvertTo(rgb, qixEmptyOptions);
  const std::uint8_t* p = rgb.GetPixelAddress({2, 1}, true);
  EXPECT_EQ(p[0], 10 + 6 + 2 + 1);
  EXPECT_EQ(p[1], 10 + 6 + 1 + 1);
  EXPECT_EQ(p[2], 10 + 6 + 0 + 1);
}

TEST(RawFileImage, GreyRepeatsIntoColourAndSixteenBitSamplesStayWhole)
{
  const fs::path folder = qixtest::TempDir("raw-grey");
  RawFile grey(folder / "grey.raw", Rows(4, 2, 1, 4));
  qixRawFileImage image(grey.Whole(), {4, 2}, {8, 1, 2, 0, 3});
  qixRawBufferImage colour(4, 2, qixPixelFormatDefault);
  image.ConvertTo(colour, qixEmptyOptions);
  const std::uint8_t* p = colour.GetPixelAddress({3, 1}, true);
  EXPECT_EQ(p[0], 10 + 9 + 1);
  EXPECT_EQ(p[1], p[0]);
  EXPECT_EQ(p[2], p[0]);
  // An empty destination takes the image's own grey layout.
  qixRawBufferImage empty;
  image.ConvertTo(empty, qixEmptyOptions);
  EXPECT_EQ(empty.GetStoredPixelFormat().channels, 1);

  // 16-bit grey: two bytes a sample, little-endian.
  std::vector<std::uint8_t> words;
  for (int i = 0; i < 6; ++i) {
    words.push_back(static_cast<std::uint8_t>(i));
    words.push_back(static_cast<std::uint8_t>(0x80 + i));
  }
  RawFile wide(folder / "grey16.raw", words);
  qixRawFileImage image16(wide.Whole(), {3, 2}, {16, 1, 2, 0, 3});
  qixRawBufferImage out16(3, 2, {16, 1, 2, 4, 3});
  image16.ConvertTo(out16, qixEmptyOptions);
  const std::uint8_t* q = out16.GetPixelAddress({1, 1}, true);
  EXPECT_EQ(q[0], 4);
  EXPECT_EQ(q[1], 0x84);
}

TEST(RawFileImage, SamplingClipsAndLeavesTheRestAlone)
{
  const fs::path folder = qixtest::TempDir("raw-clip");
  RawFile f(folder / "grey.raw", Rows(8, 8, 1, 8));
  qixRawFileImage image(f.Whole(), {8, 8}, {8, 1, 2, 0, 3});
  qixRawBufferImage out(4, 4, qixPixelFormatGrey8);
  out.Cls(qixColor(0x777777));
  // Wholly outside the image: untouched.
  image.ScaleFromROIToROI(out, {20, 20, 28, 28}, {0, 0, 4, 4}, qixEmptyOptions);
  EXPECT_EQ(out.GetPixelAddress({2, 2}, true)[0], 0x77);
  // Halving: nearest neighbours at even positions.
  image.ScaleFromROIToROI(out, {0, 0, 8, 8}, {0, 0, 4, 4}, qixEmptyOptions);
  EXPECT_EQ(out.GetPixelAddress({3, 2}, true)[0], 10 * 4 + 3 * 6 + 1);
  // A source rectangle hanging over the right edge draws only its inside
  // into the left part of the destination rectangle.
  out.Cls(qixColor(0x777777));
  image.ScaleFromROIToROI(out, {6, 0, 10, 4}, {0, 0, 4, 4}, qixEmptyOptions);
  EXPECT_EQ(out.GetPixelAddress({1, 3}, true)[0], 10 * 3 + 3 * 7 + 1);
  EXPECT_EQ(out.GetPixelAddress({2, 3}, true)[0], 0x77);
}

TEST(RawFileImage, PseudoColourPaintsGreyIntoColour)
{
  const fs::path folder = qixtest::TempDir("raw-pseudo");
  std::vector<std::uint8_t> levels = {0, 255, 128, 64};
  RawFile f(folder / "grey.raw", levels);
  qixRawFileImage image(f.Whole(), {4, 1}, {8, 1, 2, 0, 3});
  qixRawBufferImage out(4, 1, qixPixelFormatDefault);
  qixImageOptions options;
  options["pseudocolor"] = qixVariant("#ff0000");
  image.ScaleFromROIToROI(out, {0, 0, 4, 1}, {0, 0, 4, 1}, options);
  const std::uint8_t* bright = out.GetPixelAddress({1, 0}, true);
  EXPECT_EQ(bright[2], 255);  // red
  EXPECT_EQ(bright[1], 0);
  EXPECT_EQ(bright[0], 0);
  EXPECT_EQ(out.GetPixelAddress({0, 0}, true)[2], 0);
}

TEST(RawFileImage, RefusesBadSizesFormatsShortFilesAndWriting)
{
  const fs::path folder = qixtest::TempDir("raw-refuse");
  RawFile f(folder / "x.raw", Rows(4, 2, 3, 12));
  struct Case {
    qixSize size;
    qixPixelFormat format;
    int code;
    const char* message;
  };
  for (const Case& c : {Case{{0, 2}, {8, 3, 2, 0, 2}, 8, "qixRawFileImage::Init"},
                        Case{{-4, 2}, {8, 3, 2, 0, 2}, 8, "qixRawFileImage::Init"},
                        Case{{4, 0}, {8, 3, 2, 0, 2}, 8, "qixRawFileImage::Init"},
                        Case{{4, 2}, {8, 1, 2, 0, 2}, 8, "invalid pixel format"}}) {
    qixString message;
    EXPECT_EQ(ExceptionCode([&] { qixRawFileImage(f.Whole(), c.size, c.format); }, &message), c.code);
    EXPECT_EQ(message, c.message);
  }
  // Rows promised beyond the end of the file fail as reads.
  qixRawFileImage tooTall(f.Whole(), {4, 5}, {8, 3, 2, 0, 2});
  qixRawBufferImage out(4, 5, qixPixelFormatDefault);
  EXPECT_EQ(ExceptionCode([&] { tooTall.ConvertTo(out, qixEmptyOptions); }), 4);
  qixString message;
  EXPECT_EQ(ExceptionCode([&] { tooTall.CopyFromImage(out, qixEmptyOptions); }, &message), 1029);
  EXPECT_EQ(message, "qixRawFileImage::ConvertFrom");
  tooTall.Close();
  EXPECT_EQ(ExceptionCode([&] { tooTall.ConvertTo(out, qixEmptyOptions); }), 1029);
}
