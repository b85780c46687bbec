// Writing a read-back frame: the writer follows the end of the file name,
// and a lossless file gives back the frame's pixels.
#include "viewer/app/qixvScreenExport.h"

#include "image/qixImageFormatRegistry.h"
#include "image/qixRawBufferImage.h"
#include "tests/common/TestData.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

// A 6 x 4 frame as the device reads it back: 8-bit red, green, blue.
std::unique_ptr<qixRawBufferImage> Frame()
{
  auto image = std::make_unique<qixRawBufferImage>(6, 4, qixPixelFormatRGB8);
  // Red tells the column and green the row, so swapped axes or channels change the pixels. The
  // largest values, 40 * 5 = 200 and 60 * 3 = 180, still fit in a byte; pixel (2, 1) is 80, 60,
  // 200.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) {
      std::uint8_t* p = image->GetPixelAddress({x, y}, true);
      p[0] = static_cast<std::uint8_t>(40 * x);
      p[1] = static_cast<std::uint8_t>(60 * y);
      p[2] = 200;
    }
  return image;
}

// Returns up to n bytes from the start of the file. The cut to gcount() drops the zero padding, so
// a short file yields a short string and a missing one an empty string.
std::string Head(const std::filesystem::path& path, size_t n)
{
  std::ifstream in(path, std::ios::binary);
  std::string bytes(n, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(n));
  return bytes.substr(0, static_cast<size_t>(in.gcount()));
}

struct EndingCase {
  const char* name;
  const char* file;
  // A std::string because the TIFF magic ends in a zero byte, which a C string would lose. Its
  // size also tells Head how much to read.
  std::string magic;
};

class ScreenExport : public testing::TestWithParam<EndingCase> {};

TEST_P(ScreenExport, TheNameChoosesTheWriter)
{
  const std::filesystem::path path = qixtest::TempDir("ScreenExport") / GetParam().file;
  WriteScreenImage(*Frame(), path.string());
  EXPECT_EQ(Head(path, GetParam().magic.size()), GetParam().magic);
}

const EndingCase kEndings[] = {
    {"bmp", "shot.BMP", "BM"},
    {"tif", "shot.tif", std::string("II*\0", 4)},
    {"tiff", "shot.Tiff", std::string("II*\0", 4)},
    {"png", "shot.png", "\x89PNG"},
    {"jpg", "shot.jpg", "\xFF\xD8\xFF"},
    {"other_ending_is_jpeg", "shot.xyz", "\xFF\xD8\xFF"},
};

// The case name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Table, ScreenExport, testing::ValuesIn(kEndings),
                         [](const testing::TestParamInfo<EndingCase>& info) { return info.param.name; });

TEST(ScreenExportPixels, APngHoldsTheFramesPixels)
{
  const std::filesystem::path path = qixtest::TempDir("ScreenExportPixels") / "shot.png";
  std::unique_ptr<qixRawBufferImage> frame = Frame();
  WriteScreenImage(*frame, path.string());
  std::unique_ptr<qixFileImage> read = OpenImage(path.string());
  qixRawBufferImage pixels(6, 4, qixPixelFormatRGB8);
  // Source and target regions are both the whole 6 x 4 frame, so no scaling alters the bytes
  // compared below.
  read->ScaleFromROIToROI(pixels, {0, 0, 6, 4}, {0, 0, 6, 4}, qixEmptyOptions);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x)
      for (int c = 0; c < 3; ++c)
        ASSERT_EQ(pixels.GetPixelAddress({x, y}, true)[c], frame->GetPixelAddress({x, y}, true)[c])
            << x << "," << y << " channel " << c;
}

TEST(ScreenExportPixels, AnUnwritableFileRaises)
{
  EXPECT_ANY_THROW(WriteScreenImage(*Frame(), "/nonexistent-folder/shot.png"));
}

}  // namespace
