// The export layer on the CPU device: the tile grid of an export, the
// tiled writers' files (read back by the library and checked with identify
// and tiffinfo when installed), the size limits, and an image document
// exporting its view through the real exporter, compared with its frame,
// with the overlays the view draws over it.
#include "tests/common/TestData.h"
#include "../documents/ImageDocumentTestSupport.h"

#include "annotations/qixCircleAnnotation.h"

#include "foundation/qixThread.h"
#include "image/qixImageFormatRegistry.h"
#include "image/qixRawBufferImage.h"
#include "tests/viewer/export/ExportToolSupport.h"
#include "viewer/export/qixTiledImageBuilder.h"
#include "viewer/export/qixvOffscreenImageExporter.h"
#include "viewer/render/qixvSceneRenderer.h"
#include "viewer/render/qixvSceneView.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace imagedoctest {
namespace {

namespace fs = std::filesystem;

bool HaveTool(const char* name) { return std::system((std::string("command -v ") + name + " > /dev/null 2>&1").c_str()) == 0; }

std::vector<std::uint8_t> ReadBytes(const fs::path& path)
{
  return qixtest::ReadFileBytes(path);
}

std::uint32_t Le32(const std::vector<std::uint8_t>& b, std::size_t at)
{
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

void WaitForWriter(const qixTiledImageBuilder& builder)
{
  for (int i = 0; i < 20000 && builder.IsWriterRunning(); ++i) SleepMs(1);
}

class ExportFolder : public ::testing::Test {
 protected:
  void SetUp() override
  {
    folder = fs::temp_directory_path() / ("qix-exporter-" + std::to_string(::getpid()));
    fs::create_directories(folder);
  }
  void TearDown() override { fs::remove_all(folder); }
  fs::path folder;
};

using TiledBuilders = ExportFolder;

// 2 x 2 tiles of 16 x 16 in four colours, written in each form and read
// back: size, colours, and the forms' own fields.
TEST_F(TiledBuilders, WriteTheirTilesInRowOrderInEachForm)
{
  struct Case {
    const char* name;
    const char* identify;  // identify's format word (prefix)
    int tolerance;
  };
  const Case cases[] = {{"out.bmp", "BMP", 0}, {"out.TIFF", "TIFF", 0}, {"out.png", "PNG", 0}, {"out.jpg", "JPEG", 12}};
  const std::uint8_t colours[4][3] = {{250, 10, 10}, {10, 250, 10}, {10, 10, 250}, {240, 240, 240}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = folder / c.name;
    std::unique_ptr<qixTiledImageBuilder> builder = MakeTiledImageBuilder(file.string(), nullptr);
    ASSERT_NE(builder, nullptr);
    builder->filename = qixFilename(file.string());
    builder->tilesAcross = builder->tilesDown = 2;
    builder->tileWidth = builder->tileHeight = 16;
    builder->dpi = 300;
    builder->Start();
    for (const auto& colour : colours) {
      auto tile = std::make_unique<qixRawBufferImage>(16, 16, qixPixelFormatRGB8);
      for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) std::memcpy(tile->GetPixelAddress({x, y}, true), colour, 3);
      builder->Queue(std::move(tile));
    }
    WaitForWriter(*builder);
    ASSERT_FALSE(builder->HasFailed()) << builder->GetErrorText();
    builder.reset();

    const std::unique_ptr<qixRawBufferImage> picture = exporttest::ReadWrittenPicture(file);
    ASSERT_EQ(picture->GetRawPixelDimensions(), (qixSize{32, 32}));
    for (int t = 0; t < 4; ++t) {
      const std::uint8_t* p = picture->GetPixelAddress({(t % 2) * 16 + 8, (t / 2) * 16 + 8}, true);
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(p[k], colours[t][k], c.tolerance) << "tile " << t << " channel " << k;
    }
    const std::vector<std::uint8_t> bytes = ReadBytes(file);
    if (std::string(c.identify) == "BMP") {
      EXPECT_EQ(Le32(bytes, 2), 54u + 3 * 32 * 32);
      EXPECT_EQ(static_cast<std::int32_t>(Le32(bytes, 22)), -32);
      EXPECT_EQ(Le32(bytes, 38), 11811u);  // 300 dpi in pixels per metre
      EXPECT_EQ(bytes[54], 10);            // blue first
    } else if (std::string(c.identify) == "TIFF") {
      EXPECT_EQ(Le32(bytes, 4), 76u + 3 * 32 * 32);
      EXPECT_EQ(bytes[76 + 3 * 32 * 32], 13);  // entries in the directory
      if (HaveTool("tiffinfo")) {
        const std::string info = qixtest::CommandOutput("tiffinfo '" + file.string() + "' 2>&1");
        EXPECT_NE(info.find("Image Width: 32 Image Length: 32"), std::string::npos) << info;
        EXPECT_NE(info.find("Resolution: 300, 300 pixels/inch"), std::string::npos) << info;
      }
    } else if (std::string(c.identify) == "JPEG") {
      // The last marker is the end of the image; restart markers in between.
      EXPECT_EQ(bytes[bytes.size() - 2], 0xFF);
      EXPECT_EQ(bytes[bytes.size() - 1], 0xD9);
    }
    if (HaveTool("identify")) {
      const std::string format = qixtest::CommandOutput("identify -format '%m %wx%h' '" + file.string() + "' 2>&1");
      EXPECT_EQ(format.rfind(c.identify, 0), 0u) << format;
      EXPECT_NE(format.find("32x32"), std::string::npos) << format;
    }
  }
}

TEST_F(TiledBuilders, RefuseWhatTheirFormCannotHoldAndLeaveNoFile)
{
  struct Case {
    const char* name;
    std::int32_t across, down, width, height;
  };
  const Case cases[] = {
      {"wide.jpg", 8192, 1, 8, 8},          // 65536 pixels wide
      {"big.tif", 1, 1, 40000, 40000},      // 4.8 GB of pixels
      {"big.bmp", 1, 1, 40000, 40000},      // beyond the 32-bit size field
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = folder / c.name;
    std::unique_ptr<qixTiledImageBuilder> builder = MakeTiledImageBuilder(file.string(), nullptr);
    builder->filename = qixFilename(file.string());
    builder->tilesAcross = c.across;
    builder->tilesDown = c.down;
    builder->tileWidth = c.width;
    builder->tileHeight = c.height;
    builder->Start();
    WaitForWriter(*builder);
    EXPECT_TRUE(builder->HasFailed());
    EXPECT_EQ(builder->GetErrorText(), "[ExportProgressTooLarge]");
    builder.reset();
    EXPECT_FALSE(fs::exists(file));
  }
  EXPECT_EQ(MakeTiledImageBuilder("x.xyz", nullptr), nullptr);
  EXPECT_EQ(MakeTiledImageBuilder("x", nullptr), nullptr);
}

class ImageExporterTest : public ImageDocumentTest {
 protected:
  void SetUp() override
  {
    ImageDocumentTest::SetUp();
    AttachImageExporter(*parts);
    folder = fs::temp_directory_path() / ("qix-exporter-doc-" + std::to_string(::getpid()));
    fs::create_directories(folder);
  }
  void TearDown() override
  {
    fs::remove_all(folder);
    ImageDocumentTest::TearDown();
  }
  // Frames until the export queue has run out; false after too many.
  bool RunExport(qixvImageDocument& document)
  {
    for (int i = 0; i < 4000 && document.Exports().IsExporting(); ++i) {
      Frames(document);
      SleepMs(1);
    }
    return !document.Exports().IsExporting();
  }
  fs::path folder;
};

TEST_F(ImageExporterTest, SplitsTheRegionIntoCentredTilesOfWholeBlocks)
{
  struct Case {
    qixSize output;
    qixRect region;
    std::vector<qixRect> tiles;
  };
  const Case cases[] = {
      {{1000, 700}, {0, 0, 1000, 700}, {{0, -2, 1000, 702}}},
      {{3000, 2500},
       {0, 0, 3000, 2500},
       {{-4, -10, 1500, 830}, {1500, -10, 3004, 830}, {-4, 830, 1500, 1670}, {1500, 830, 3004, 1670},
        {-4, 1670, 1500, 2510}, {1500, 1670, 3004, 2510}}},
      {{640, 480}, {}, {{0, 0, 640, 480}}},
  };
  auto document = Make(SmallSlide());
  for (const Case& c : cases) {
    qixvOffscreenImageExporter exporter(*document, nullptr);
    exporter.Start((folder / "grid.bmp").string(), {}, c.output, 96, c.region);
    EXPECT_EQ(exporter.GetTiles(), c.tiles);
    EXPECT_EQ(exporter.GetProgressText(), "[ExportProgressRenderingTile|1|" + std::to_string(c.tiles.size()) + "]");
  }
}

// Handed-over states are drawn from copies of the job's own: the caller's
// states may go before the first tile.
TEST_F(ImageExporterTest, HandedOverStatesAreCopiesThatOutliveTheirSources)
{
  auto document = Make(SmallSlide());
  qixvOffscreenImageExporter exporter(*document, nullptr);
  exporter.Start((folder / "copies.bmp").string(), {}, {640, 480}, 96, {});
  {
    const qixAnnotationTransform t = document->Annotations().GetAnnotationTransform();
    qixCircleAnnotation model(t, 0);
    model.SetCircle({120.0f, -40.0f}, 25.0f);
    auto circle = std::make_unique<qixvState>(qixPointF{120.0f, -40.0f}, 2.0f, t, WrapAnnotation(model));
    circle->SetTitle("Kept, \"quoted\"");
    exporter.SetAnnotationStates({circle.get(), nullptr});
  }
  const auto* drawn = exporter.GetAnnotations();
  ASSERT_NE(drawn, nullptr);
  ASSERT_EQ(drawn->size(), 1u);
  const qixvState& copy = *drawn->front();
  EXPECT_EQ(copy.GetTitle(), "Kept, \"quoted\"");
  ASSERT_NE(copy.GetAnnotation(), nullptr);
  EXPECT_EQ(copy.GetAnnotation()->GetTypeName(), "circle");
  EXPECT_NEAR(copy.GetAnnotation()->GetCentre().x, 120.0f, 0.01f);
  EXPECT_NEAR(copy.GetAnnotation()->GetCentre().y, -40.0f, 0.01f);
  exporter.SetAnnotationStates({});
  EXPECT_TRUE(exporter.GetAnnotations()->empty()) << "a second hand-over replaces the first";
}

// The view exported at scale 1 shows what the pane shows: the file's
// centred 400 x 304 tile holds the frame two rows down, also with a circle
// and the grid drawn over both (the frame's grid a line every 68 pixels).
TEST_F(ImageExporterTest, TheViewExportedAtScaleOneIsTheFrame)
{
  const struct {
    const char* name;
    bool overlays;
  } cases[] = {{"view.png", false}, {"view.tif", false}, {"overlays.png", true}};
  services.settings.SetSetting(4, qixVariant(100));
  services.settings.SetSetting(5, qixVariant("#ff00ff"));
  auto document = Make(SmallSlide());
  Frames(*document);
  document->MoveTo(qixPosition(100.0f, -50.0f, 1.0f), 0);
  ASSERT_TRUE(Settle(*document));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.overlays) {
      services.settings.SetSetting(3, qixVariant(true));
      qixCircleAnnotation model(document->Annotations().GetAnnotationTransform(), 0);
      model.SetCircle({100.0f, -50.0f}, 80.0f);
      model.SetColour(qixColor(0.0f, 1.0f, 0.0f));
      document->Annotations().AddStoredAnnotation(std::make_unique<qixvState>(qixPointF{100.0f, -50.0f}, 1.0f,
                                                                document->Annotations().GetAnnotationTransform(),
                                                                WrapAnnotation(model)));
      ASSERT_TRUE(Settle(*document));
    }
    const std::unique_ptr<qixRawBufferImage> frame = device.inner.ReadBack({});
    if (c.overlays) {
      int lines = 0;
      for (int x = 0; x < 400; ++x) {
        const std::uint8_t* p = frame->GetPixelAddress({x, 10}, true);
        lines += p[0] > 170 && p[1] < 90 && p[2] > 170;
      }
      EXPECT_GE(lines, 5) << "vertical grid lines in the frame";
    }
    const fs::path file = folder / c.name;
    ASSERT_TRUE(document->Exports().QueueExport(file.string(), 1.0f, {0, 0, 400, 300}, 96, false));
    ASSERT_TRUE(RunExport(*document));
    ASSERT_TRUE(fs::exists(file));
    const std::unique_ptr<qixRawBufferImage> picture = exporttest::ReadWrittenPicture(file);
    ASSERT_EQ(picture->GetRawPixelDimensions(), (qixSize{400, 304}));
    int worst = 0;
    for (int y = 0; y < 300; ++y)
      for (int x = 0; x < 400; ++x)
        for (int k = 0; k < 3; ++k)
          worst = std::max(worst, std::abs(picture->GetPixelAddress({x, y + 2}, true)[k] -
                                           frame->GetPixelAddress({x, y}, true)[k]));
    EXPECT_LE(worst, 3);
  }
  EXPECT_TRUE(container->messages.empty());
}

// A green circle and a magenta grid over the slide, exported at five times
// the view into a tall region that is cut into two tiles: the circle's
// outline and the grid's lines show in both tiles and on either side of
// the seam, each only while shown (the scale bar: ExportJobTests.cpp).
TEST_F(ImageExporterTest, TheOverlaysOfTheViewAreDrawnAcrossTheTiles)
{
  struct Case {
    const char* name;
    bool annotations, grid;
  };
  const Case cases[] = {
      {"all", true, true},
      {"annotations hidden", false, true},
      {"grid hidden", true, false},
  };
  services.settings.SetSetting(4, qixVariant(100));  // micrometres: cells of 68.27 pixels
  services.settings.SetSetting(5, qixVariant("#ff00ff"));
  auto document = Make(SmallSlide());
  Frames(*document);
  document->MoveTo(qixPosition(0.0f, 0.0f, 5.0f), 0);
  ASSERT_TRUE(Settle(*document));
  const qixPosition view = document->GetViewPosition();
  ASSERT_FLOAT_EQ(view.scale, 5.0f);

  const qixPointF centre{0.0f, 10.0f};
  qixCircleAnnotation model(document->Annotations().GetAnnotationTransform(), 0);
  model.SetCircle(centre, 40.0f);
  model.SetColour(qixColor(0.0f, 1.0f, 0.0f));
  document->Annotations().AddStoredAnnotation(
      std::make_unique<qixvState>(centre, 1.0f, document->Annotations().GetAnnotationTransform(), WrapAnnotation(model)));

  // Output 2000 x 1500, one output pixel a slide pixel; the region
  // 300 x 1300 becomes two tiles of 304 x 656 meeting at row 750 (file
  // row 656), the row of the slide's centre line.
  qixPosition exported = view;
  exported.scale = 1.0f;
  const qixvSceneView camera(exported, {2000, 1500});
  const qixPoint origin{848, 94};
  auto at = [&](const qixPointF& world) {
    const qixPoint p = camera.ImageToScreen(world);
    return qixPoint{p.x - origin.x, p.y - origin.y};
  };
  auto green = [](const std::uint8_t* p) { return p[1] > 170 && p[0] < 90 && p[2] < 90; };
  auto magenta = [](const std::uint8_t* p) { return p[0] > 170 && p[1] < 90 && p[2] > 170; };
  auto near = [](qixRawBufferImage& picture, qixPoint p, int radius, auto test) {
    for (int y = p.y - radius; y <= p.y + radius; ++y)
      for (int x = p.x - radius; x <= p.x + radius; ++x)
        if (test(picture.GetPixelAddress({x, y}, true))) return true;
    return false;
  };

  const qixvImageGrid& grid = document->GetGrid();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    services.settings.SetSetting(72, qixVariant(c.annotations));
    services.settings.SetSetting(3, qixVariant(c.grid));
    Frames(*document);
    const fs::path file = folder / "overlays.png";
    ASSERT_TRUE(document->Exports().QueueExport(file.string(), 5.0f, {170, 20, 230, 280}, 96, false));
    ASSERT_TRUE(RunExport(*document));
    std::unique_ptr<qixRawBufferImage> picture = exporttest::ReadWrittenPicture(file);
    ASSERT_EQ(picture->GetRawPixelDimensions(), (qixSize{304, 1312}));

    // The outline every 15 degrees (345 and 195 degrees lie on the seam),
    // and rows 655 and 656 (the two tiles' edges) crossing it on both sides.
    for (int degrees = 0; degrees < 360; degrees += 15) {
      const double a = degrees * 3.141592653589793 / 180.0;
      const qixPoint p = at({centre.x + 40.0f * static_cast<float>(std::cos(a)),
                             centre.y + 40.0f * static_cast<float>(std::sin(a))});
      EXPECT_EQ(near(*picture, p, 2, green), c.annotations) << degrees << " degrees at " << p.x << "," << p.y;
    }
    const qixPoint middle = at(centre);
    for (const int row : {655, 656})
      for (const int side : {-1, 1}) {
        bool found = false;
        for (int d = 30; d <= 45 && !found; ++d) found = green(picture->GetPixelAddress({middle.x + side * d, row}, true));
        EXPECT_EQ(found, c.annotations) << "row " << row << " side " << side;
      }

    // Lines through the grid's origin every cell (29 columns: the origin
    // half a cell right of the centre; 22 rows): a vertical line in each
    // tile, horizontal lines above and below the seam and on it.
    ASSERT_GT(grid.GetCellWidth(), 60.0f);
    const float cell = grid.GetCellHeight();
    for (const qixPointF& world : {qixPointF{cell / 2, -400.0f}, qixPointF{cell / 2, 500.0f}})
      EXPECT_EQ(near(*picture, at(world), 1, magenta), c.grid) << "vertical at " << world.y;
    for (const int k : {-4, 0, 5})
      EXPECT_EQ(near(*picture, at({-120.0f, k * cell}), 1, magenta), c.grid) << "horizontal " << k;

  }
}

TEST_F(ImageExporterTest, AFailedExportIsReportedAndLeavesNoFile)
{
  auto document = Make(SmallSlide());
  Frames(*document);
  const struct {
    fs::path file;
    const char* message;
  } cases[] = {{folder / "missing" / "x.png", "error:"}, {folder / "x.xyz", "error:[ExportUnknownFileType|"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.string());
    container->messages.clear();
    ASSERT_TRUE(document->Exports().QueueExport(c.file.string(), 1.0f, {}, 96, false));
    ASSERT_TRUE(RunExport(*document));
    ASSERT_EQ(container->messages.size(), 1u);
    EXPECT_EQ(container->messages[0].rfind(c.message, 0), 0u) << container->messages[0];
    EXPECT_FALSE(fs::exists(c.file));
  }
}

}  // namespace
}  // namespace imagedoctest
