// The real OME-TIFF samples against tifffile: every channel and layer the
// reader assembles equals the page that the document assigns to it, and
// the SubIFD levels equal tifffile's levels. All samples are lossless, so
// the comparison is exact; signed samples (int8) compare as the TIFF
// reader presents them: tifffile's stored bytes are mapped through the
// presentation that the generic TIFF reader gives a page holding every
// int8 value.
#include "formats/tiff/qixTiffImage.h"
#include "image/qixMetadataKeys.h"
#include "image/qixMultiSpectralImage.h"
#include "image/qixPyramidImage.h"
#include "image/qixZStackImageLayers.h"
#include "tests/formats/ome/OmeTestSupport.h"

#include <array>
#include <functional>

using namespace ometest;

namespace {

namespace K = qixImageKeys;

struct RealCase {
  const char* file;
  bool signedSamples;
  int channels;
  int layers;
  std::vector<std::int32_t> depths;       // the slide's layer list
  std::function<int(int c, int z)> ifd;   // the page the document assigns
};

// The channel images of the slide, in channel order.
std::vector<qixImage*> Channels(qixOmeImage& slide, int count)
{
  if (count == 1)
    return {slide.GetMainImage()};
  auto* composite = dynamic_cast<qixMultiSpectralImage*>(slide.GetMainImage());
  EXPECT_NE(composite, nullptr);
  std::vector<qixImage*> channels;
  if (composite)
    for (std::size_t i = 0; i < composite->GetSubImageCount(); ++i)
      channels.push_back(&composite->GetSubImage(i));
  return channels;
}

// For each stored int8 byte, the 8-bit grey value the generic TIFF reader
// gives it: a 256 x 1 page whose pattern holds every byte value once.
std::array<std::uint8_t, 256> SignedPresentation()
{
  const std::filesystem::path path = qixtest::TempDir("ome-signed") / "int8.ome.tif";
  Page page;
  page.width = 256;
  page.height = 1;
  page.dtype = "int8";
  MakeOme(path, "<OME/>", {page});
  const Plane stored = OraclePlanes("pages", path).at(0);
  qixTiffImage image(std::make_unique<qixLocalFile>(qixFilename(path.string())), true);
  const Bytes presented = tifftest::Pixels(image, 8, 1);
  std::array<std::uint8_t, 256> map{};
  for (std::size_t i = 0; i < 256 && i < presented.size(); ++i)
    map[stored.data[i]] = presented[i];
  return map;
}

class OmeRealFile : public ::testing::TestWithParam<RealCase> {};

TEST_P(OmeRealFile, EveryChannelAndLayerEqualsTheOraclePage)
{
  const RealCase& c = GetParam();
  QIX_REQUIRE_TESTDATA(std::string("ome-tiff/") + c.file);
  if (!HaveTifffile())
    GTEST_SKIP() << "tifffile absent";
  std::vector<Plane> pages = OraclePlanes("pages", testdata_path);
  if (c.signedSamples) {
    const std::array<std::uint8_t, 256> map = SignedPresentation();
    for (Plane& p : pages)
      for (std::uint8_t& b : p.data)
        b = map[b];
  }
  std::unique_ptr<qixOmeImage> slide = OpenOme(testdata_path);
  ASSERT_TRUE(slide);
  EXPECT_EQ(slide->GetLayers(), c.depths);
  const std::vector<qixImage*> channels = Channels(*slide, c.channels);
  ASSERT_EQ(static_cast<int>(channels.size()), c.channels);
  for (int ch = 0; ch < c.channels; ++ch) {
    auto* stack = dynamic_cast<qixZStackImage*>(channels[static_cast<std::size_t>(ch)]);
    ASSERT_EQ(stack != nullptr, c.layers > 1) << "channel " << ch;
    for (int z = 0; z < c.layers; ++z) {
      const auto page = static_cast<std::size_t>(c.ifd(ch, z));
      ASSERT_LT(page, pages.size());
      qixImageOptions options;
      options["physicalz"] = c.depths[static_cast<std::size_t>(z)];
      EXPECT_EQ(Difference(*channels[static_cast<std::size_t>(ch)], pages[page], options), "")
          << c.file << " channel " << ch << " layer " << z;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Samples, OmeRealFile,
    ::testing::Values(
        // Big-endian, no PhysicalSizeZ: 1 nm between layers.
        RealCase{"multi-channel-z-series.ome.tif", true, 3, 5, {-2, -1, 0, 1, 2},
                 [](int c, int z) { return c * 5 + z; }},
        // 12 time points of 2 x 8 planes: the first time point stays.
        RealCase{"mini-spim-moduloZ.ome.tiff", false, 2, 8, {-4, -3, -2, -1, 0, 1, 2, 3},
                 [](int c, int z) { return c + 2 * z; }},
        RealCase{"mini-flim-moduloC.ome.tiff", true, 16, 1, {0}, [](int c, int) { return c; }},
        RealCase{"s_1_t_1_c_1_z_1.ome.tiff", false, 1, 1, {0}, [](int, int) { return 0; }}),
    [](const ::testing::TestParamInfo<RealCase>& info) {
      std::string name = info.param.file;
      for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
          ch = '_';
      return name;
    });

TEST(OmeRealFileMetadata, ObjectiveAndExposureComeFromTheDocument)
{
  QIX_REQUIRE_TESTDATA("ome-tiff/s_1_t_1_c_1_z_1.ome.tiff");
  std::unique_ptr<qixOmeImage> slide = OpenOme(testdata_path);
  // Instrument:0 / Objective:1 of NominalMagnification 20.
  EXPECT_FLOAT_EQ(slide->GetMetadata(K::Lens).GetFloat(), 20.0f);
  // ExposureTime 10 s; the channel's Color -1 makes it a fluorescence channel.
  EXPECT_FLOAT_EQ(slide->GetMetadata(K::ExposureTime).GetFloat(), 10000000.0f);
  EXPECT_EQ(slide->GetMetadata(K::FilterSetName).GetString(false), "Bright");
  // 475 x 325 pixels of 1.0833 um, at the plane's position in the stage's
  // own frame (taken as nanometres).
  const qixRect bounds = slide->GetPhysicalBounds();
  EXPECT_EQ(bounds.left, 43428);
  EXPECT_EQ(bounds.top, 42720);
  EXPECT_EQ(bounds.right - bounds.left, 475 * 1083);
  EXPECT_EQ(slide->GetFormatName(), "OME-TIFF");
  EXPECT_EQ(slide->GetClassName(), "qixOmeImage");
}

TEST(OmeRealFileMetadata, SamplesWithoutPhysicalSizeOpenWithoutLens)
{
  QIX_REQUIRE_TESTDATA("ome-tiff/multi-channel-z-series.ome.tif");
  std::unique_ptr<qixOmeImage> slide = OpenOme(testdata_path);
  EXPECT_TRUE(slide->GetMetadata(K::Lens).IsNull());
  EXPECT_EQ(slide->GetRawPixelDimensions(), (qixSize{439, 167}));
  EXPECT_EQ(slide->GetMetadata(K::NoSubImages).GetInt(), 3);
}

TEST(OmeRealFilePyramid, SubIfdLevelsEqualTheOracleLevels)
{
  QIX_REQUIRE_TESTDATA("ome-tiff/test_pyramid.ome.tif");
  if (!HaveTifffile())
    GTEST_SKIP() << "tifffile absent";
  const std::vector<Plane> levels = OraclePlanes("levels", testdata_path);
  ASSERT_EQ(levels.size(), 3u);
  std::unique_ptr<qixOmeImage> slide = OpenOme(testdata_path);
  auto* pyramid = dynamic_cast<qixPyramidImage*>(slide->GetMainImage());
  ASSERT_NE(pyramid, nullptr);
  ASSERT_EQ(pyramid->GetLevels().size(), 3u);
  const int sides[] = {16, 8, 4};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(levels[i].width, sides[i]);
    EXPECT_EQ(Difference(*pyramid->GetLevels()[i], levels[i]), "") << "level " << i;
  }
}

}  // namespace
