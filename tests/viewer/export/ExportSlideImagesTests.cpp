// The sample slide's exports against the reference reader
// (python3-openslide): a 2000 x 1500 region at scale 1 as TIFF, BMP and
// JPEG (read with tifffile, PIL and djpeg) against read_region; the label
// and slide-image exports, answered by a scripted save dialog, against its
// associated images ("label" and "macro"), read back with tifffile; both
// refused for a slide that denies copying and export.
#include "../documents/ImageDocumentTestSupport.h"

#include "image/qixImageFormatRegistry.h"
#include "tests/common/TestData.h"
#include "tests/viewer/export/ExportToolSupport.h"
#include "viewer/export/qixvOffscreenImageExporter.h"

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

// Prints "<mean> <psnr> <dx> <dy> <pil>": the mean absolute difference per
// channel and the PSNR (dB) of the written picture (argv[1], read by
// argv[2]: tifffile, PIL or djpeg) against the reference reader's level-0
// pixels from (argv[4], argv[5]) of its size, at the best shift of up to
// four pixels, and the PSNR of those reference pixels saved by PIL as a
// JPEG of quality 80 (4:4:4), the writer's quality.
const char* const kRegionScript =
    "import sys, subprocess, io, numpy, openslide\n"
    "from PIL import Image\n"
    "path, reader, slide = sys.argv[1], sys.argv[2], sys.argv[3]\n"
    "x0, y0 = int(sys.argv[4]), int(sys.argv[5])\n"
    "if reader == 'tifffile':\n"
    "    import tifffile; ours = tifffile.imread(path)[..., :3]\n"
    "elif reader == 'djpeg':\n"
    "    ours = numpy.asarray(Image.open(io.BytesIO(subprocess.run(['djpeg', '-pnm', path], check=True,"
    " capture_output=True).stdout)).convert('RGB'))\n"
    "else:\n"
    "    ours = numpy.asarray(Image.open(path).convert('RGB'))\n"
    "ours = ours.astype(float)\n"
    "h, w = ours.shape[:2]\n"
    "ref = numpy.asarray(openslide.OpenSlide(slide).read_region((x0 - 4, y0 - 4), 0, (w + 8, h + 8)).convert('RGB'))"
    ".astype(float)\n"
    "best = None\n"
    "for dy in range(9):\n"
    "    for dx in range(9):\n"
    "        m = numpy.abs(ours[::4, ::4] - ref[dy:dy + h:4, dx:dx + w:4]).mean()\n"
    "        if best is None or m < best[0]: best = (m, dx, dy)\n"
    "_, dx, dy = best\n"
    "d = ours - ref[dy:dy + h, dx:dx + w]\n"
    "mse = (d * d).mean()\n"
    "psnr = 99.0 if mse == 0 else 10 * numpy.log10(255.0 * 255.0 / mse)\n"
    "part = ref[dy:dy + h, dx:dx + w].astype(numpy.uint8)\n"
    "buffer = io.BytesIO(); Image.fromarray(part).save(buffer, 'JPEG', quality=80, subsampling=0)\n"
    "e = numpy.asarray(Image.open(io.BytesIO(buffer.getvalue())).convert('RGB')).astype(float) - part\n"
    "pil = 10 * numpy.log10(255.0 * 255.0 / (e * e).mean())\n"
    "print(numpy.abs(d).mean(), psnr, dx - 4, dy - 4, pil)\n";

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
      document->Exports().ExportLabel(nullptr);
    else
      document->Exports().ExportSlideImage(nullptr);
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

// The view at five image pixels per pane pixel exported at five times:
// 2000 x 1500 image pixels at scale 1 without overlays, four tiles of
// 1000 x 752 (two rows above and below the region).
TEST_F(ExportSlideImagesTest, ARegionAtScaleOneIsTheReferenceReadersPixels)
{
  QIX_REQUIRE_TESTDATA("svs/CMU-1-Small-Region.svs");
  if (std::system("/usr/bin/python3 -c 'import openslide, tifffile, numpy, PIL' > /dev/null 2>&1") != 0 ||
      std::system("command -v djpeg > /dev/null 2>&1") != 0)
    GTEST_SKIP() << "python3-openslide, tifffile, numpy, PIL or djpeg missing";
  AttachImageExporter(*parts);
  const fs::path script = folder / "region.py";
  { std::ofstream(script) << kRegionScript; }
  std::unique_ptr<qixImage> image = OpenImage(testdata_path.string());
  const qixSize size = image->GetRawPixelDimensions();
  auto document = Make(std::move(image));
  Frames(*document);
  document->MoveTo(qixPosition(0.0f, 0.0f, 5.0f), 0);
  ASSERT_TRUE(Settle(*document));
  ASSERT_EQ(document->GetViewPosition().scale, 5.0f);
  // The JPEG is written at quality 80: on this slide that loses about as
  // much as any quality-80 encoder (PIL's, 4:4:4), some 33 dB, not 35.
  struct Case {
    const char* name;
    const char* reader;
    double mean;  // largest mean difference
    bool lossy;   // PSNR within 1 dB of PIL's at the same quality
  };
  const Case cases[] = {{"region.tif", "tifffile", 2.0, false}, {"region.bmp", "PIL", 2.0, false},
                        {"region.jpg", "djpeg", 255.0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = folder / c.name;
    ASSERT_TRUE(document->Exports().QueueExport(file.string(), 5.0f, {0, 0, 400, 300}, 96, false));
    for (int i = 0; i < 12000 && document->Exports().IsExporting(); ++i) {
      Frames(*document);
      SleepMs(5);
    }
    ASSERT_FALSE(document->Exports().IsExporting());
    EXPECT_TRUE(container->messages.empty()) << container->messages.front();
    ASSERT_TRUE(fs::exists(file));
    // The file's top-left corner: the region's, two rows above it.
    const int x0 = size.width / 2 - 1000, y0 = size.height / 2 - 750 - 2;
    const std::string out = exporttest::RunCommand("/usr/bin/python3 '" + script.string() + "' '" + file.string() +
                                                   "' " + c.reader + " '" + testdata_path.string() + "' " +
                                                   std::to_string(x0) + " " + std::to_string(y0));
    RecordProperty(c.name, out);
    std::istringstream fields(out);
    double mean = 255, psnr = 0, pil = 99;
    int dx = 99, dy = 99;
    fields >> mean >> psnr >> dx >> dy >> pil;
    EXPECT_LE(mean, c.mean) << out;
    if (c.lossy) {
      EXPECT_GE(psnr, std::min(pil - 1.0, 35.0)) << out;
    }
    EXPECT_LE(std::abs(dx) + std::abs(dy), 2) << out;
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
  document->Exports().ExportLabel(nullptr);
  document->Exports().ExportSlideImage(nullptr);
  EXPECT_FALSE(fs::exists(file));
  EXPECT_TRUE(container->dialogs.empty()) << "no save dialog for a denied slide";
  ASSERT_EQ(container->messages.size(), 2u);
  for (const qixString& message : container->messages) EXPECT_EQ(message, "info:[CopyExportDisabled]");
}

}  // namespace
}  // namespace imagedoctest
