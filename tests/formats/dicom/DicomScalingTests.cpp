// DICOM slides drawn at reduced sizes: a series whose levels are not exact
// whole-number reductions of the full image (its converter rounds each
// level's size down: 2220 x 2967 at full resolution, 277 x 370 at an
// eighth) against its own levels decoded independently (PIL / djpeg).
#include "formats/dicom/qixDicomFileImage.h"
#include "image/qixRawBufferImage.h"
#include "tests/formats/dicom/DicomTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

using dicomtest::Bytes;
using dicomtest::Sample;

namespace {

const std::string kCmuFolder = "dicom/gcp-wsi2dcm-cmu1-small-region/";

std::unique_ptr<qixFileImage> OpenCmu()
{
  const std::string level0 = Sample(kCmuFolder + "level-0-frames-0-30.dcm").string();
  return CreateDicomFileImage(std::make_unique<qixLocalFile>(qixFilename(level0)), qixEmptyOptions);
}

// The slide drawn whole into an RGB picture of the size, which starts out
// magenta.
Bytes Drawn(qixImage& slide, const qixSize& size)
{
  qixRawBufferImage out(size, qixPixelFormat{8, 3, qixPixelFormat::PackingBytes, 0, qixPixelFormat::ModelRGB});
  out.Cls(qixColor(255, 0, 255, 8));
  slide.Resize(out, qixEmptyOptions);
  Bytes bytes;
  for (int y = 0; y < size.height; ++y) {
    const std::uint8_t* p = out.GetPixelAddress({0, y}, true);
    bytes.insert(bytes.end(), p, p + static_cast<std::size_t>(size.width) * 3);
  }
  return bytes;
}

}  // namespace

// Drawn at a level's own size, the whole slide lands on the whole level,
// pixel for pixel: nothing is shifted, stretched or left unwritten.
TEST(DicomScaling, SlideDrawnAtALevelsSizeIsThatLevel)
{
  QIX_REQUIRE_TESTDATA(kCmuFolder + "level-0-frames-0-30.dcm");
  QIX_REQUIRE_PYDICOM();
  auto slide = OpenCmu();
  const struct {
    const char* file;
    qixSize size;
  } levels[] = {{"level-3-frames-0-1.dcm", {277, 370}},
                {"level-4-frames-0-1.dcm", {138, 185}},
                {"level-5-frames-0-1.dcm", {69, 92}},
                {"level-7-frames-0-1.dcm", {17, 23}}};
  for (const auto& level : levels) {
    SCOPED_TRACE(level.file);
    const auto want = dicomtest::OracleFrames(Sample(kCmuFolder + level.file), "pixels");
    ASSERT_EQ(want.size(), 1u);
    EXPECT_EQ(tifftest::FirstDifference(Drawn(*slide, level.size), want[0], level.size.width, 3, 2), "");
  }
}

// Between level sizes the picture is the nearest finer level reduced, as
// PIL's filtered resize reduces it (a level mapped by a whole-number ratio
// lands a pixel off and differs by about 11 on average), with the last row
// and column written like the rest.
TEST(DicomScaling, SlideDrawnBetweenLevelsIsAFilteredReduction)
{
  QIX_REQUIRE_TESTDATA(kCmuFolder + "level-0-frames-0-30.dcm");
  QIX_REQUIRE_PYDICOM();
  auto slide = OpenCmu();
  const struct {
    const char* file;
    qixSize size;
  } cases[] = {{"level-3-frames-0-1.dcm", {192, 256}}, {"level-4-frames-0-1.dcm", {100, 134}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const auto out = qixtest::TempDir("dicom-reduced") / (std::string(c.file) + ".rgb");
    ASSERT_EQ(dicomtest::Oracle("reduced " + tifftest::Quote(Sample(kCmuFolder + c.file)) + " " +
                                std::to_string(c.size.width) + " " + std::to_string(c.size.height) + " " +
                                tifftest::Quote(out)),
              0);
    const Bytes want = tifftest::ReadFile(out);
    const Bytes got = Drawn(*slide, c.size);
    EXPECT_LE(tifftest::MeanLumaDifference(got, want), 3.0);
    // The last row and column too (green, which the starting magenta has at
    // 0 and the slide's pale background near 255).
    const auto green = [&](const Bytes& b, int x, int y) {
      return static_cast<int>(b[(static_cast<std::size_t>(y) * c.size.width + x) * 3 + 1]);
    };
    int far = 0;
    for (int y = 0; y < c.size.height; ++y)
      far += std::abs(green(got, c.size.width - 1, y) - green(want, c.size.width - 1, y)) > 24 ? 1 : 0;
    for (int x = 0; x < c.size.width; ++x)
      far += std::abs(green(got, x, c.size.height - 1) - green(want, x, c.size.height - 1)) > 24 ? 1 : 0;
    EXPECT_EQ(far, 0);
  }
}
