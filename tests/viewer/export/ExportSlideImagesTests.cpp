// The label and slide-image exports of the sample slide, answered by a
// scripted save dialog, against the reference reader's associated images
// ("label" and "macro", python3-openslide), read back with tifffile; both
// refused for a slide that denies copying and export.
#include "../documents/ImageDocumentTestSupport.h"

#include "image/qixImageFormatRegistry.h"
#include "tests/common/TestData.h"
#include "tests/viewer/export/ExportToolSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace imagedoctest {
namespace {

namespace fs = std::filesystem;

// Prints "<width> <height> <mean> <largest>": the written TIFF's size, and
// the mean and the largest absolute difference per channel of its right
// part as wide as the reference reader's associated image (the whole
// picture when as wide) and that image; "-1 -1" when the heights differ or
// the picture is narrower.
const char* const kCompareScript =
    "import sys, numpy, tifffile, openslide\n"
    "ours = tifffile.imread(sys.argv[1])[..., :3].astype(int)\n"
    "ref = numpy.asarray(openslide.OpenSlide(sys.argv[2]).associated_images[sys.argv[3]].convert('RGB')).astype(int)\n"
    "if ours.shape[0] != ref.shape[0] or ours.shape[1] < ref.shape[1]:\n"
    "    print(-1, -1, 255, 255, ours.shape, ref.shape); sys.exit(0)\n"
    "d = numpy.abs(ours[:, ours.shape[1] - ref.shape[1]:] - ref)\n"
    "print(ours.shape[1], ours.shape[0], d.mean(), d.max())\n";

class ExportSlideImagesTest : public ImageDocumentTest {
 protected:
  void SetUp() override
  {
    ImageDocumentTest::SetUp();
    folder = fs::temp_directory_path() / ("qix-slide-images-" + std::to_string(::getpid()));
    fs::create_directories(folder);
  }
  void TearDown() override
  {
    fs::remove_all(folder);
    ImageDocumentTest::TearDown();
  }
  fs::path folder;
};

TEST_F(ExportSlideImagesTest, LabelAndSlideImageAreTheReferenceReadersAssociatedImages)
{
  QIX_REQUIRE_TESTDATA("svs/CMU-1-Small-Region.svs");
  if (std::system("/usr/bin/python3 -c 'import openslide, tifffile, numpy' > /dev/null 2>&1") != 0)
    GTEST_SKIP() << "python3-openslide, python3-tifffile or numpy missing";
  const fs::path script = folder / "compare.py";
  { std::ofstream(script) << kCompareScript; }
  // The reader shows a landscape macro with the label beside it on the
  // left, scaled to the macro's height (387 x 463 to 360 x 431): the
  // slide image is 1640 wide, its right 1280 columns the macro.
  struct Case {
    const char* name;
    bool label;
    const char* associated;
    int width, height;
  };
  const Case cases[] = {{"label.tif", true, "label", 387, 463}, {"slide.tif", false, "macro", 1640, 431}};
  auto document = Make(OpenImage(testdata_path.string()));
  Frames(*document);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = folder / c.name;
    container->fileAnswer = file.string();
    if (c.label)
      document->ExportLabel(nullptr);
    else
      document->ExportSlideImage(nullptr);
    EXPECT_TRUE(container->messages.empty()) << container->messages.front();
    ASSERT_TRUE(fs::exists(file));
    const std::string out = exporttest::RunCommand("/usr/bin/python3 '" + script.string() + "' '" + file.string() +
                                                   "' '" + testdata_path.string() + "' " + c.associated);
    std::istringstream fields(out);
    int width = 0, height = 0;
    double mean = 255, largest = 255;
    fields >> width >> height >> mean >> largest;
    RecordProperty(c.associated, out);
    ASSERT_EQ(width, c.width) << out;
    ASSERT_EQ(height, c.height) << out;
    // Both decode the same stored JPEG: the decoders' rounding only.
    EXPECT_LE(largest, 2.0) << out;
    EXPECT_LT(mean, 0.5) << out;
  }
}

TEST_F(ExportSlideImagesTest, ASlideDenyingExportWritesNeither)
{
  QIX_REQUIRE_TESTDATA("svs/CMU-1-Small-Region.svs");
  std::unique_ptr<qixImage> image = OpenImage(testdata_path.string());
  SetMeta(*image, "DenyCopyAndExport", qixVariant(true));
  auto document = Make(std::move(image));
  Frames(*document);
  const fs::path file = folder / "denied.tif";
  container->fileAnswer = file.string();
  document->ExportLabel(nullptr);
  document->ExportSlideImage(nullptr);
  EXPECT_FALSE(fs::exists(file));
  EXPECT_TRUE(container->dialogs.empty()) << "no save dialog for a denied slide";
  ASSERT_EQ(container->messages.size(), 2u);
  for (const qixString& message : container->messages) EXPECT_EQ(message, "info:[CopyExportDisabled]");
}

}  // namespace
}  // namespace imagedoctest
