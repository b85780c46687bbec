// The plain TIFF writer: file layout, resolution tags, grey sources, and the
// files checked by libtiff (tiffinfo -D) and read back by tifffile.
#include "files/qixFile.h"
#include "formats/tiff/qixTiffReader.h"
#include "formats/tiff/qixTiffWriter.h"
#include "image/qixRawBufferImage.h"
#include "tests/common/TestData.h"
#include "tests/formats/TiffTestSupport.h"

#include <gtest/gtest.h>

using namespace tifftest;

namespace {

// Gives each sample the value PatternSample(x, y, c, 8), so a test can work out the expected byte
// at a position without keeping a copy of the image. The format must have one byte per channel,
// because p moves on by one byte per sample. The row address is fetched anew for each y, so
// nothing depends on how the rows are spaced.
std::unique_ptr<qixRawBufferImage> Pattern(int width, int height, const qixPixelFormat& format)
{
  auto image = std::make_unique<qixRawBufferImage>(width, height, format);
  const int channels = format.channels;
  for (int y = 0; y < height; ++y) {
    std::uint8_t* p = image->GetPixelAddress({0, y}, true);
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < channels; ++c)
        *p++ = static_cast<std::uint8_t>(PatternSample(x, y, c, 8));
  }
  return image;
}

// The accessor and the file object are locals and are gone when this returns, before the tests
// read the path back.
qixSize Write(const std::filesystem::path& path, qixImage& source)
{
  qixLocalFile file(qixFilename(path.string()));
  qixFileAccessor accessor = file.OpenWrite();
  return WriteTiffFile(accessor, source, qixEmptyOptions);
}

TEST(TiffWriter, WritesOneRgbStripWithResolution)
{
  const auto dir = qixtest::TempDir("tiff-writer");
  const auto path = dir / "physical.tif";
  auto source = Pattern(1000, 500, qixPixelFormatRGB8);
  // 250000 units across 1000 pixels is 250 units a pixel. The 40000 pixels per centimetre expected
  // below follow with 10000000 units to the centimetre: 10000000 / 250.
  source->SetPhysicalBounds({-125000, -62500, 125000, 62500});
  EXPECT_EQ(Write(path, *source), (qixSize{1000, 500}));

  const Bytes bytes = ReadFile(path);
  // The terms follow the file's order. The 16 bytes hold two 8-byte rationals, the resolutions,
  // and are absent in the grey test. The directory is a 2-byte count, 13 entries of 12 bytes and a
  // 4-byte link.
  ASSERT_EQ(bytes.size(), 12u + 24 + 16 + 1000 * 500 * 3 + 2 + 13 * 12 + 4);
  EXPECT_EQ(bytes[0], 'I');
  EXPECT_EQ(bytes[2], 42);

  qixLocalFile file(qixFilename(path.string()));
  qixTiffReader reader(&file);
  std::int64_t offset = reader.GetFirstIfdOffset();
  EXPECT_EQ(offset, static_cast<std::int64_t>(12 + 24 + 16 + 1000 * 500 * 3));
  qixTiffTagBlock block;
  EXPECT_FALSE(reader.ReadDirectory(offset, block));
  ASSERT_EQ(block.GetCount(), 13);
  EXPECT_DOUBLE_EQ(reader.GetTagValue(block, qixTiffTag::XResolution).GetDouble(), 40000.0);
  EXPECT_DOUBLE_EQ(reader.GetTagValue(block, qixTiffTag::YResolution).GetDouble(), 40000.0);
  EXPECT_EQ(reader.GetTagValue(block, qixTiffTag::ResolutionUnit).GetInt(), 3);
  // 12 + 24 + 16 = 52 is where the pixels begin; the checks on single bytes below build on it.
  EXPECT_EQ(reader.GetTagValue(block, qixTiffTag::StripOffsets).GetInt(), 52);
  EXPECT_EQ(reader.GetTagValue(block, qixTiffTag::StripByteCounts).GetInt(), 1500000);
  EXPECT_EQ(reader.ReadTagIntegers(block, qixTiffTag::ReferenceBlackWhite),
            (std::vector<std::uint64_t>{0, 255, 0, 255, 0, 255}));
  // TIFF wants directory entries in ascending tag order; the strict comparison also rules out a
  // tag written twice.
  for (std::size_t i = 1; i < block.GetCount(); ++i)
    EXPECT_LT(block.GetEntry(i - 1).tag, block.GetEntry(i).tag);
  EXPECT_EQ(bytes[52], PatternSample(0, 0, 0, 8));
  // Pixel (1, 1), channel 2: one row of 3000 bytes, then 3 * 1 + 2 = 5.
  EXPECT_EQ(bytes[52 + 3 * 1000 + 5], PatternSample(1, 1, 2, 8));
}

TEST(TiffWriter, GreySourceWithoutPhysicalSizeOverwritesALongerFile)
{
  const auto dir = qixtest::TempDir("tiff-writer-grey");
  const auto path = dir / "grey.tif";
  // The old file is far longer than the 225 bytes to be written, so the size check fails if its
  // tail survives.
  WriteFile(path, Bytes(100000, 0xAB));
  auto source = Pattern(7, 3, qixPixelFormatGrey8);
  Write(path, *source);
  const Bytes bytes = ReadFile(path);
  ASSERT_EQ(bytes.size(), 12u + 24 + 7 * 3 * 3 + 2 + 10 * 12 + 4);
  for (int x = 0; x < 7; ++x) {
    // Without resolutions the pixels begin at 12 + 24 = 36, and a row takes 21 bytes because grey
    // is written as three equal channels.
    const std::uint8_t* p = &bytes[36 + 3 * 7 + 3 * x];  // row 1
    EXPECT_EQ(p[0], PatternSample(x, 1, 0, 8));
    EXPECT_EQ(p[1], p[0]);
    EXPECT_EQ(p[2], p[0]);
  }
  qixLocalFile file(qixFilename(path.string()));
  qixTiffReader reader(&file);
  std::int64_t offset = reader.GetFirstIfdOffset();
  qixTiffTagBlock block;
  reader.ReadDirectory(offset, block);
  EXPECT_EQ(block.GetCount(), 10);
  // The two resolutions and their unit account for the drop from 13 entries to 10.
  EXPECT_EQ(block.Find(qixTiffTag::XResolution), nullptr);
  EXPECT_EQ(block.Find(qixTiffTag::ResolutionUnit), nullptr);
}

TEST(TiffWriter, LibtiffAndTifffileReadTheFile)
{
  if (!HaveTool("tiffinfo") || !HaveTifffile())
    GTEST_SKIP() << "libtiff-tools or python3-tifffile absent";
  const auto dir = qixtest::TempDir("tiff-writer-oracle");
  const auto path = dir / "oracle.tif";
  auto source = Pattern(123, 45, qixPixelFormatRGB8);
  source->SetPhysicalBounds({0, 0, 123 * 250, 45 * 250});
  Write(path, *source);
  Bytes report;
  EXPECT_EQ(RunCommand("tiffinfo -D " + Quote(path), &report), 0);
  const std::string text(report.begin(), report.end());
  EXPECT_NE(text.find("Image Width: 123 Image Length: 45"), std::string::npos) << text;
  EXPECT_NE(text.find("Resolution: 40000, 40000 pixels/cm"), std::string::npos) << text;

  Bytes pixels;
  ASSERT_EQ(RunCommand(Oracle("pixels " + Quote(path)), &pixels), 0);
  // The size is asserted first, so the comparison runs over a complete picture.
  ASSERT_EQ(pixels.size(), 123u * 45 * 3);
  EXPECT_EQ(FirstDifference(pixels, PatternPixels(123, 45, 3, 8), 123, 3), "");

  // This skip comes after the tifffile checks, so a failure there still counts where ImageMagick
  // is not installed.
  if (!HaveTool("convert"))
    GTEST_SKIP() << "imagemagick absent";
  Bytes magick;
  ASSERT_EQ(RunCommand("convert " + Quote(path) + " -depth 8 rgb:-", &magick), 0);
  EXPECT_EQ(FirstDifference(magick, PatternPixels(123, 45, 3, 8), 123, 3), "");
}

TEST(TiffWriter, PixelsPerCentimetre)
{
  // Pixels * 10000000 / size: 1000 over 250000 gives 40000. 100000 over 3 would be about 3.3e11,
  // beyond 32 bits, and is held at the largest value instead of wrapping.
  EXPECT_EQ(TiffPixelsPerCentimetre(1000, 250000), 40000u);
  EXPECT_EQ(TiffPixelsPerCentimetre(100000, 3), 0xFFFFFFFFu);
  EXPECT_EQ(TiffPixelsPerCentimetre(3, 10000000), 3u);
}

}  // namespace
