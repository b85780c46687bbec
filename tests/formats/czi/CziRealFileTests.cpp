// The real CZI samples (written by the format's own software): sizes, pixel
// types, channels (and the channel count the slide reports) and focal
// planes, and every channel of every plane read at full resolution equal to
// the independent segment walker's mosaic (czi_walker.py), overlaps and
// negative starts included.
#include "formats/czi/qixCziImage.h"
#include "formats/czi/qixCziSceneImage.h"
#include "image/qixImageFormatRegistry.h"
#include "image/qixMetadataKeys.h"
#include "image/qixPyramidImage.h"
#include "image/qixRawBufferImage.h"
#include "tests/common/TestData.h"
#include "tests/formats/TiffTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

namespace {

using tifftest::Bytes;
using tifftest::Quote;
using tifftest::RunCommand;

// Each sample slide is opened through the image registry, its structure is checked against a table
// row, and its pixels are compared with a mosaic that a Python script builds from the same file.
// The test goes down from the slide to its layers, the single scene in each and that scene's
// channel images. ReadAll draws a channel at full size, WalkerMosaic runs the script for the same
// channel and plane, and only pixels the script marks as covered are compared. The structure
// checks come first, so they still run where numpy is absent.
struct Sample {
  const char* path;
  qixSize size;
  // Storage width of a sample, 8 or 16. A channel with 12 significant bits would count as 16 here.
  std::int32_t bits;
  std::int32_t channels;  // samples per pixel
  // Channel images per scene, which is not the same as samples per pixel: the RGB file has three
  // samples in one channel image, tiles.czi has one sample in each of two.
  std::size_t channelImages;
  std::size_t planes;
};

const Sample kSamples[] = {
    {"czi/aicspylibczi/RGB-8bit.czi", {924, 624}, 8, 3, 1, 1},
    {"czi/aicspylibczi/mosaic_test.czi", {1756, 624}, 16, 1, 1, 1},
    {"czi/aicspylibczi/s_1_t_1_c_1_z_1.czi", {475, 325}, 16, 1, 1, 1},
    {"czi/aicspylibczi/tiles.czi", {510, 512}, 8, 1, 2, 1},
    {"czi/aicspylibczi/tiles_z.czi", {510, 512}, 8, 1, 2, 2},
    {"czi/czicompress/mandelbrot.czi", {200, 200}, 16, 1, 1, 1},
};

std::string Walker()
{
  return std::string("/usr/bin/python3 ") + QIX_FORMATS_TEST_DIR + "/czi/czi_walker.py";
}

bool HasNumpy()
{
  return RunCommand("/usr/bin/python3 -c 'import numpy'") == 0;
}

// An all-zero Mosaic stands for a failed script run. The covered mask has one byte per pixel,
// whatever bytesPerPixel is, and zero there means that no tile reached the pixel.
struct Mosaic {
  int width = 0, height = 0, bytesPerPixel = 0;
  Bytes pixels, covered;
};

Mosaic WalkerMosaic(const std::filesystem::path& path, int channel, int plane)
{
  Bytes out;
  Mosaic m;
  if (RunCommand(Walker() + " mosaic " + Quote(path) + " " + std::to_string(channel) + " " + std::to_string(plane),
                 &out) != 0)
    return m;
  // The first newline ends the text header. The binary data after it may contain the same byte
  // value, so no later newline has a meaning.
  const auto newline = std::find(out.begin(), out.end(), '\n');
  std::istringstream header(std::string(out.begin(), newline));
  int left = 0, top = 0;
  header >> m.width >> m.height >> m.bytesPerPixel >> left >> top;
  const std::size_t n = static_cast<std::size_t>(m.width) * m.height;
  // Pixels come first and the mask takes the rest. For a 200 x 200 image of two bytes per pixel, n
  // is 40000, so 80000 bytes of pixels are followed by 40000 mask bytes.
  m.pixels.assign(newline + 1, newline + 1 + static_cast<std::ptrdiff_t>(n * m.bytesPerPixel));
  m.covered.assign(newline + 1 + static_cast<std::ptrdiff_t>(n * m.bytesPerPixel), out.end());
  return m;
}

// The channel image's full-resolution pixels in its own storage format.
Bytes ReadAll(qixImage& image, int bytesPerPixel)
{
  const qixSize size = image.GetRawPixelDimensions();
  qixPixelFormat format = image.GetPixelFormat();
  // Significant bits are widened to the storage width, for example 12 to 16, so that the samples
  // come out as they are stored and can match the script's bytes.
  format.bits = format.bits > 8 ? 16 : 8;
  format.rowAlignment = 0;
  qixRawBufferImage target(size, format);
  // Zeroing first gives pixels that the draw leaves untouched a fixed value instead of leftover
  // memory.
  std::memset(target.GetPixelAddress({0, 0}, true), 0, static_cast<std::size_t>(target.GetDataSize()));
  image.ScaleFromROIToROI(target, {0, 0, size.width, size.height}, {0, 0, size.width, size.height},
                          qixEmptyOptions);
  Bytes bytes(static_cast<std::size_t>(size.width) * size.height * bytesPerPixel);
  // Copying row by row through GetPixelAddress packs the result tightly whatever row stride the
  // target has, so pixel i starts at byte i * bytesPerPixel, as the comparison expects.
  for (int y = 0; y < size.height; ++y)
    std::memcpy(bytes.data() + static_cast<std::size_t>(y) * size.width * bytesPerPixel,
                target.GetPixelAddress({0, y}, true), static_cast<std::size_t>(size.width) * bytesPerPixel);
  return bytes;
}

class CziRealFile : public ::testing::TestWithParam<Sample> {};

TEST_P(CziRealFile, OpensWithTheWalkersSizesAndPixels)
{
  const Sample& sample = GetParam();
  QIX_REQUIRE_TESTDATA(sample.path);
  std::unique_ptr<qixFileImage> opened = OpenImage(qixString(testdata_path.string()));
  // The cast gives null if another reader took the file. The slide remains owned by opened, and
  // the layers and scenes below are reached through it.
  auto* slide = dynamic_cast<qixCziImage*>(opened.get());
  ASSERT_NE(slide, nullptr);
  EXPECT_EQ(slide->GetRawPixelDimensions(), sample.size);
  EXPECT_EQ(slide->GetFormatDescription().GetString(), "Zeiss (czi)");
  ASSERT_EQ(slide->GetLayerImages().size(), sample.planes);
  EXPECT_EQ(slide->GetLayerCount(), static_cast<int>(sample.planes));
  // The channel count the viewer lists (none counts as one image).
  const qixVariant count = slide->GetMetadata(qixImageKeys::NoSubImages);
  EXPECT_EQ(count.IsNull() ? 1 : count.GetInt(), static_cast<std::int64_t>(sample.channelImages));

  if (!HasNumpy())
    GTEST_SKIP() << "numpy is absent";
  std::size_t sampleNonZero = 0;  // some channels of the samples are wholly dark
  for (std::size_t z = 0; z < sample.planes; ++z) {
    qixCziLayerImage& layer = *slide->GetLayerImages()[z];
    ASSERT_EQ(layer.GetPlacements().size(), 1u);
    // A cast to a reference throws if the type is wrong, so no null check is needed before scene
    // is used.
    auto& scene = dynamic_cast<qixCziSceneImage&>(*layer.GetPlacements().front().image);
    ASSERT_EQ(scene.GetSubImageCount(), sample.channelImages);
    for (std::size_t c = 0; c < sample.channelImages; ++c) {
      qixImage& channel = scene.GetSubImage(c);
      EXPECT_EQ(channel.GetNoChannels(), sample.channels);
      EXPECT_EQ(channel.GetPixelFormat().bits > 8 ? 16 : 8, sample.bits);
      const Mosaic expected = WalkerMosaic(testdata_path, static_cast<int>(c), static_cast<int>(z));
      // A width of 0 is how WalkerMosaic reports that the script failed; stopping here also keeps
      // the divisions by width further down valid.
      ASSERT_GT(expected.width, 0);
      ASSERT_EQ(channel.GetRawPixelDimensions(), (qixSize{expected.width, expected.height}));
      const Bytes ours = ReadAll(channel, expected.bytesPerPixel);
      std::size_t differing = 0, first = 0, covered = 0, nonZero = 0;
      for (std::size_t i = 0; i < expected.covered.size(); ++i) {
        if (!expected.covered[i])
          continue;
        const std::size_t at = i * static_cast<std::size_t>(expected.bytesPerPixel);
        ++covered;
        nonZero += ours[at] != 0 ? 1 : 0;
        if (std::memcmp(&ours[at], &expected.pixels[at], static_cast<std::size_t>(expected.bytesPerPixel)) != 0) {
          // Only the first mismatch sets first, because the counter is still 0 at that moment. The
          // message turns the index back into a position: x is the remainder by the width, y the
          // quotient.
          if (differing++ == 0)
            first = i;
        }
      }
      // Without this bound an almost empty mask would let the comparison pass with hardly a pixel
      // checked.
      EXPECT_GT(covered, expected.covered.size() / 2);
      sampleNonZero += nonZero;
      EXPECT_EQ(differing, 0u) << sample.path << " channel " << c << " plane " << z << " first at x "
                               << first % expected.width << " y " << first / expected.width;
    }
  }
  EXPECT_GT(sampleNonZero, 0u);
}

INSTANTIATE_TEST_SUITE_P(Samples, CziRealFile, ::testing::ValuesIn(kSamples),
                         [](const ::testing::TestParamInfo<Sample>& info) {
                           // GoogleTest accepts only letters, digits and underscores in a
                           // parameter's name, so RGB-8bit becomes RGB_8bit. The stems have to
                           // stay distinct after the replacement.
                           std::string name = std::filesystem::path(info.param.path).stem().string();
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c)))
                               c = '_';
                           return name;
                         });

}  // namespace
