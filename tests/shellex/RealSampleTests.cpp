// Thumbnails of the real sample slides against independent readers:
// OpenSlide for the SVS's own thumbnail, macro and label images, pydicom
// with PIL for a DICOM series' coarse level (references made once per run
// by thumbnail_references.py), and the slide's own rendering turned and
// mirrored for a DICOM series that asks for both.
#include "tests/shellex/ShellExTestSupport.h"

#include "image/qixImageFormatRegistry.h"
#include "image/qixMetadataKeys.h"
#include "image/qixRawBufferImage.h"
#include "platform/com/Bitmap.h"
#include "platform/registry/Registry.h"
#include "tests/common/TestData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>

namespace reg = platform::registry;
namespace fs = std::filesystem;

namespace {

constexpr int kBox = 256;
constexpr double kLargestMeanDifference = 4.0;

struct RgbPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;  // rows top first
};

RgbPicture ReadReference(const fs::path& path)
{
  RgbPicture picture;
  std::ifstream in(path, std::ios::binary);
  in >> picture.width >> picture.height;
  in.get();
  picture.rgb.resize(static_cast<std::size_t>(picture.width) * picture.height * 3);
  in.read(reinterpret_cast<char*>(picture.rgb.data()), static_cast<std::streamsize>(picture.rgb.size()));
  if (!in)
    picture.width = picture.height = 0;
  return picture;
}

// A bitmap's pixels as R G B rows; the bitmap is freed.
RgbPicture TakeBitmap(HBITMAP bitmap)
{
  RgbPicture picture;
  BITMAPINFOHEADER header{};
  const std::uint8_t* pixels = nullptr;
  if (!platform::com::GetBitmapInfo(bitmap, header, pixels))
    return picture;
  EXPECT_EQ(header.biBitCount, 24);
  EXPECT_LT(header.biHeight, 0) << "rows run from the top";
  picture.width = header.biWidth;
  picture.height = -header.biHeight;
  const std::uint32_t row = DibRowBytes(header.biWidth, 24);
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const std::uint8_t* p = pixels + static_cast<std::size_t>(y) * row + 3 * x;
      picture.rgb.insert(picture.rgb.end(), {p[2], p[1], p[0]});
    }
  }
  DeleteObject(bitmap);
  return picture;
}

// Mean absolute difference per channel, the largest of the three.
double MeanDifference(const RgbPicture& a, const RgbPicture& b)
{
  double sums[3] = {0, 0, 0};
  for (std::size_t i = 0; i < a.rgb.size(); ++i)
    sums[i % 3] += std::abs(static_cast<int>(a.rgb[i]) - static_cast<int>(b.rgb[i]));
  const double pixels = static_cast<double>(a.rgb.size() / 3);
  return std::max({sums[0], sums[1], sums[2]}) / pixels;
}

class RealSamples : public shellextest::TempRegistry {
 protected:
  static void SetUpTestSuite()
  {
    s_references = qixtest::TempDir("thumbnail-references");
    if (qixtest::TestDataDir().empty())
      return;
    const fs::path script = fs::path(QIX_SHELLEX_TEST_SOURCE_DIR) / "thumbnail_references.py";
    const fs::path data = qixtest::TestDataDir();
    const std::string svs = "/usr/bin/python3 " + script.string() + " svs " +
                            (data / "svs/CMU-1-Small-Region.svs").string() + " 256 " +
                            (s_references / "svs").string();
    const std::string dicom = "/usr/bin/python3 " + script.string() + " dicom " +
                              (data / "dicom/gcp-wsi2dcm-cmu1-small-region/level-3-frames-0-1.dcm").string() +
                              " 256 " + (s_references / "dicom").string();
    fs::create_directories(s_references / "svs");
    fs::create_directories(s_references / "dicom");
    s_haveReferences = std::system((svs + " 2>&1 && " + dicom + " 2>&1").c_str()) == 0;
  }

  void SetUp() override
  {
    TempRegistry::SetUp();
    if (qixtest::TestDataDir().empty())
      GTEST_SKIP() << "sample files absent";
  }

  void SetType(const char* type)
  {
    const char* key = "Software\\Veltrane\\qixShellEx\\thumbnails";
    ASSERT_TRUE(reg::CreateKey(reg::Root::CurrentUser, key).ok());
    ASSERT_TRUE(reg::SetValue(reg::Root::CurrentUser, key, "type", reg::Value::FromString(type)).ok());
  }

  RgbPicture Extract(const fs::path& file, const char* type)
  {
    SetType(type);
    shellextest::OpenExtractor extractor;
    const std::string name = file.string();
    const std::u16string path(name.begin(), name.end());
    EXPECT_EQ(extractor.Load(path.c_str(), 0), S_OK);
    const SIZE size{kBox, kBox};
    DWORD flags = 0;
    EXPECT_EQ(extractor.GetLocation(nullptr, 0, nullptr, &size, 24, &flags), S_OK);
    HBITMAP bitmap = nullptr;
    EXPECT_EQ(extractor.Extract(&bitmap), S_OK);
    return bitmap != nullptr ? TakeBitmap(bitmap) : RgbPicture{};
  }

  void ExpectMatches(const RgbPicture& made, const char* reference)
  {
    if (!s_haveReferences)
      GTEST_SKIP() << "the reference readers (python3-openslide, pydicom, PIL, numpy) are not installed";
    const RgbPicture expected = ReadReference(s_references / reference);
    ASSERT_GT(expected.width, 0) << reference;
    ASSERT_EQ(made.width, expected.width);
    ASSERT_EQ(made.height, expected.height);
    EXPECT_LE(MeanDifference(made, expected), kLargestMeanDifference) << reference;
  }

  static inline fs::path s_references;
  static inline bool s_haveReferences = false;
};

TEST_F(RealSamples, SvsThumbnailsMatchTheSlidesOwnPictures)
{
  const fs::path slide = qixtest::TestDataDir() / "svs/CMU-1-Small-Region.svs";
  struct Case {
    const char* type;
    const char* reference;
  };
  const Case cases[] = {
      {"default", "svs/default.rgb"}, {"macro", "svs/macro.rgb"},   {"MACRO", "svs/macro.rgb"},
      {"label", "svs/label.rgb"},     {"", "svs/default.rgb"},      {"overview", "svs/default.rgb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    const RgbPicture made = Extract(slide, c.type);
    if (std::string(c.type) == "default") {
      EXPECT_EQ(made.width, 192);
      EXPECT_EQ(made.height, 256);
    }
    ExpectMatches(made, c.reference);
  }
}

// The series' levels are rounded down from whole-number reductions (277 x
// 370 for an eighth of 2220 x 2967); the thumbnail still matches the
// coarse level reduced independently.
TEST_F(RealSamples, DicomThumbnailMatchesTheCoarseLevel)
{
  const RgbPicture made =
      Extract(qixtest::TestDataDir() / "dicom/gcp-wsi2dcm-cmu1-small-region/level-0-frames-0-30.dcm", "default");
  ExpectMatches(made, "dicom/default.rgb");
}

// The series asks for a quarter turn and a mirror: the thumbnail is the
// slide's own rendering at the fitted size, turned a quarter clockwise and
// mirrored left to right.
TEST_F(RealSamples, DicomSeriesTurnedAndMirroredAsItAsks)
{
  const fs::path file = qixtest::TestDataDir() / "dicom/wg26-BPAEC/10_0.dcm";
  if (!fs::exists(file))
    GTEST_SKIP() << "sample file absent";
  const RgbPicture made = Extract(file, "default");

  auto slide = OpenImage(file.string());
  ASSERT_TRUE(slide);
  ASSERT_EQ(slide->GetMetadata(qixImageKeys::DefaultViewingAngle).GetFloat(), 90.0f);
  ASSERT_TRUE(slide->GetMetadata(qixImageKeys::DefaultMirror).GetBool());
  const qixSize fitted = FitSize(slide->GetRawPixelDimensions(), {kBox, kBox});
  qixRawBufferImage own(fitted, {8, 3, qixPixelFormat::PackingBytes, 4, qixPixelFormat::ModelBGR});
  slide->Resize(own, qixEmptyOptions);
  const float gamma = slide->GetMetadata(qixImageKeys::DefaultGamma);
  ASSERT_TRUE(gamma == 0.0f || gamma == 1.0f) << "this series has no gamma of its own";

  ASSERT_EQ(made.width, fitted.height);
  ASSERT_EQ(made.height, fitted.width);
  // Clockwise: turned (x, y) = own (y, H - 1 - x); mirrored: x -> W' - 1 - x.
  int differing = 0;
  for (int y = 0; y < made.height; ++y) {
    for (int x = 0; x < made.width; ++x) {
      const int mirroredX = made.width - 1 - x;
      const std::uint8_t* p = own.GetPixelAddress({y, fitted.height - 1 - mirroredX}, true);
      const std::uint8_t* q = &made.rgb[(static_cast<std::size_t>(y) * made.width + x) * 3];
      if (q[0] != p[2] || q[1] != p[1] || q[2] != p[0])
        ++differing;
    }
  }
  EXPECT_EQ(differing, 0);
}

}  // namespace

namespace {

// Plain TIFF and OME-TIFF files have no thumbnailer entry of their own, but
// Extract draws them as well (OME-TIFF once its reader is part of the build).
TEST_F(RealSamples, TiffAndOmeTiffSamplesAreDrawn)
{
  const bool ome = FindImageFormat("ome.tiff", -1, 0, qixString(), true) != nullptr;
  for (const char* rel : {"tiff/pyramidal/pathml-small_HE_levels.tiff", "tiff/tiled/image-tiff-tiled-rect-rgb-u8.tif",
                          "ome-tiff/s_1_t_1_c_1_z_1.ome.tiff", "ome-tiff/test_pyramid.ome.tif"}) {
    SCOPED_TRACE(rel);
    if (std::string(rel).find(".ome.") != std::string::npos && !ome) {
      std::cout << "[ NOTE ] no OME-TIFF reader in this build: " << rel << " not drawn\n";
      continue;
    }
    const RgbPicture made = Extract(qixtest::TestDataDir() / rel, "default");
    EXPECT_EQ(std::max(made.width, made.height), kBox);
    EXPECT_LE(std::min(made.width, made.height), kBox);
  }
}

}  // namespace
