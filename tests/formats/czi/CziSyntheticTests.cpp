// CZI files made by the test writer (CziTestWriter.h) for what the real
// samples do not show: masked mosaics, pyramids, scenes, focal planes,
// compressed, deleted and unsupported sub-blocks, attachments, and damaged
// or hostile files, which must give errors naming what failed.
#include "codecs/jpegxr/qixJpegXrFileImage.h"
#include "formats/czi/qixCziImage.h"
#include "formats/czi/qixCziSceneImage.h"
#include "formats/czi/qixCziSubBlockImage.h"
#include "foundation/qixException.h"
#include "foundation/qixXmlDocument.h"
#include "image/qixImageFormatRegistry.h"
#include "image/qixMetadataKeys.h"
#include "image/qixPyramidImage.h"
#include "image/qixRawBufferImage.h"
#include "tests/common/TestData.h"
#include "tests/formats/TiffTestSupport.h"
#include "tests/formats/czi/CziTestWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <random>
#include <thread>

namespace {

using namespace czitest;
using tifftest::Quote;
using tifftest::RunCommand;
using tifftest::Thrown;

// CZI files are composed in memory with the test writer, sometimes damaged on purpose, saved to a
// temporary folder and opened through the image registry. Open returns the slide, and Scene,
// Channel and FirstTile walk from it down to the parts a test looks at; the references they return
// belong to the slide and end with it. Expected pixels come from Pattern, called with the seed the
// tile was written with, so a test can compute any sample without a stored picture. Failures are
// caught by Thrown as a pair of error code and message.
std::filesystem::path SaveTemp(const Bytes& bytes, const std::string& name)
{
  const std::filesystem::path path = qixtest::TempDir("czi") / (name + ".czi");
  Save(path, bytes);
  return path;
}

// A reader's message as the registry passes it on for the file Open saves.
std::string Named(const std::string& name, const std::string& message)
{
  return "'" + (qixtest::TempDir("czi") / (name + ".czi")).string() + "' (Zeiss): " + message;
}

// Returns null when a reader other than the CZI one opened the file, which the tests check before
// use. A file that cannot be opened throws instead.
std::unique_ptr<qixCziImage> Open(const Bytes& bytes, const std::string& name = "slide")
{
  std::unique_ptr<qixFileImage> image = OpenImage(qixString(SaveTemp(bytes, name).string()));
  auto* czi = dynamic_cast<qixCziImage*>(image.get());
  if (!czi)
    return nullptr;
  // Ownership moves from the base pointer to the derived one. The first pointer has to let go
  // before the second takes over, or both would delete the image.
  image.release();
  return std::unique_ptr<qixCziImage>(czi);
}

qixCziSceneImage& Scene(qixCziImage& slide, std::size_t layer = 0, std::size_t scene = 0)
{
  return dynamic_cast<qixCziSceneImage&>(*slide.GetLayerImages().at(layer)->GetPlacements().at(scene).image);
}

qixPyramidImage& Channel(qixCziImage& slide, std::size_t channel = 0)
{
  return dynamic_cast<qixPyramidImage&>(Scene(slide).GetSubImage(channel));
}

// The front level is the one at full resolution, and its first placement holds the tile. With a
// single sub-block in the file, as in most callers, that is the block the test wrote.
qixCziSubBlockImage& FirstTile(qixCziImage& slide)
{
  auto& level = dynamic_cast<qixSparseImage&>(*Channel(slide).GetLevels().front());
  return dynamic_cast<qixCziSubBlockImage&>(*level.GetPlacements().front().image);
}

const qixPixelFormat kBgr{8, 3, qixPixelFormat::PackingBytes, 0, qixPixelFormat::ModelBGR};

// The fill value is a marker: wherever it survives a draw, the draw did not write.
std::unique_ptr<qixRawBufferImage> Filled(int w, int h, std::uint8_t value)
{
  auto image = std::make_unique<qixRawBufferImage>(w, h, kBgr);
  std::memset(image->GetPixelAddress({0, 0}, true), value, static_cast<std::size_t>(image->GetDataSize()));
  return image;
}

// Two Bgr24 tiles 40 x 30 side by side with a gap of 20 columns, and one
// 100 x 20 below them, overlapping the first by 5 rows.
File Mosaic()
{
  // The seeds 1, 2 and 3 differ from tile to tile, so a pixel taken from the wrong tile shows up
  // as a wrong value.
  File f;
  f.blocks = {Tile(3, 0, 0, 40, 30, 1, 0, 0, 0, 0), Tile(3, 60, 0, 40, 30, 2, 0, 0, 0, 1),
              Tile(3, 0, 25, 100, 20, 3, 0, 0, 0, 2)};
  return f;
}

// The expected full-resolution pixel (x, y) of Mosaic(), or false in a gap.
bool MosaicPixel(int x, int y, int k, std::uint8_t& value)
{
  // The wide tile is tested first because it wins where tiles overlap. Row 27 lies inside the
  // upper tiles, which reach down to row 29, yet at any x it must show row 27 - 25 = 2 of the wide
  // tile.
  if (y >= 25) {
    value = Pattern(x, y - 25, k, 3);
    return true;
  }
  if (x < 40) {
    value = Pattern(x, y, k, 1);
    return true;
  }
  if (x >= 60) {
    value = Pattern(x - 60, y, k, 2);
    return true;
  }
  // In a gap value is left as it was, so a caller can preset it with what it expects there.
  return false;
}

TEST(CziSynthetic, MaskedReadReproducesTilesAndKeepsGaps)
{
  auto slide = Open(Write(Mosaic()));
  ASSERT_TRUE(slide);
  EXPECT_EQ(slide->GetRawPixelDimensions(), (qixSize{100, 45}));
  // Physical units are nanometres: the default metadata gives 1000 per pixel, hence 100000 x 45000
  // for 100 x 45 pixels.
  EXPECT_EQ(slide->GetPhysicalBounds(), (qixRect{0, 0, 100000, 45000}));
  // The scene copies covered pixels only; the slide shows its background
  // colour in the gaps.
  const qixColor background(slide->GetMetadata(qixImageKeys::BackgroundColor).GetDWord());
  auto scene = Filled(100, 45, 77);
  Scene(*slide).ScaleFromROIToROI(*scene, {0, 0, 100, 45}, {0, 0, 100, 45}, qixEmptyOptions);
  auto whole = Filled(100, 45, 77);
  slide->ScaleFromROIToROI(*whole, {0, 0, 100, 45}, {0, 0, 100, 45}, qixEmptyOptions);
  // Clearing a single pixel turns the background colour into bytes in the same channel order as
  // the drawn images, so it can be compared byte by byte.
  auto gapColour = Filled(1, 1, 0);
  gapColour->Cls(background);
  int wrong = 0;
  for (int y = 0; y < 45; ++y)
    for (int x = 0; x < 100; ++x)
      for (int k = 0; k < 3; ++k) {
        // The preset 77 is the fill value of the scene's target and remains the expectation
        // wherever MosaicPixel reports a gap.
        std::uint8_t expected = 77;
        const bool covered = MosaicPixel(x, y, k, expected);
        const std::uint8_t inGap = gapColour->GetPixelAddress({0, 0}, true)[k];
        // The counter moves only after a mismatch, since the right side of the condition runs only
        // then. Every mismatch is counted, but no more than the first five, over both checks
        // together, print a message.
        if (scene->GetPixelAddress({x, y}, true)[k] != expected && wrong++ < 5)
          ADD_FAILURE() << "scene pixel " << x << "," << y << "," << k << " is "
                        << int(scene->GetPixelAddress({x, y}, true)[k]) << " not " << int(expected);
        if (whole->GetPixelAddress({x, y}, true)[k] != (covered ? expected : inGap) && wrong++ < 5)
          ADD_FAILURE() << "slide pixel " << x << "," << y << "," << k;
      }
  EXPECT_EQ(wrong, 0);

  // A shifted window into a larger destination: the same pixels, moved.
  auto shifted = Filled(50, 50, 9);
  // Source and destination are both 40 x 30, so nothing is scaled, and target pixel (x, y) shows
  // scene pixel (x + 25, y + 5). Column 20 therefore shows scene column 45, and (44, 34) shows
  // (69, 39).
  Scene(*slide).ScaleFromROIToROI(*shifted, {30, 10, 70, 40}, {5, 5, 45, 35}, qixEmptyOptions);
  std::uint8_t expected = 0;
  // The comma expression calls MosaicPixel for its side effect on expected and then yields that
  // value; the returned flag is dropped.
  EXPECT_EQ(shifted->GetPixelAddress({5, 5}, true)[0], (MosaicPixel(30, 10, 0, expected), expected));
  EXPECT_EQ(shifted->GetPixelAddress({20, 5}, true)[1], 9);  // scene column 45 is a gap
  EXPECT_EQ(shifted->GetPixelAddress({4, 5}, true)[0], 9);   // outside the destination rectangle
  EXPECT_EQ(shifted->GetPixelAddress({44, 34}, true)[2], (MosaicPixel(69, 39, 2, expected), expected));
}

TEST(CziSynthetic, ScenesDrawnFromEightThreads)
{
  auto slide = Open(Write(Mosaic()));
  ASSERT_TRUE(slide);
  // The reference is drawn by one thread before the others start, so they only read it.
  auto reference = Filled(100, 45, 0);
  slide->ScaleFromROIToROI(*reference, {0, 0, 100, 45}, {0, 0, 100, 45}, qixEmptyOptions);
  // Threads only raise this counter, and the one check is made after they have all been joined.
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      // Seeding with the thread's number gives each thread its own windows and makes them the same
      // on every run.
      std::mt19937 random(static_cast<unsigned>(t));
      for (int i = 0; i < 6; ++i) {
        // The ranges keep each window inside the 100 x 45 slide: x is at most 59 and the right
        // edge 99, y at most 19 and the bottom edge 44.
        const int x = static_cast<int>(random() % 60);
        const int y = static_cast<int>(random() % 20);
        auto target = Filled(40, 25, 0);
        slide->ScaleFromROIToROI(*target, {x, y, x + 40, y + 25}, {0, 0, 40, 25}, qixEmptyOptions);
        // A row is 40 pixels of three bytes, the 120 compared here. Gaps match as well, because
        // the slide paints its background in both images.
        for (int yy = 0; yy < 25; ++yy)
          if (std::memcmp(target->GetPixelAddress({0, yy}, true), reference->GetPixelAddress({x, y + yy}, true),
                          120) != 0)
            ++mismatches;
      }
    });
  }
  // The threads use slide, reference and mismatches by reference, so they must end before any of
  // these goes out of scope.
  for (std::thread& thread : threads)
    thread.join();
  EXPECT_EQ(mismatches.load(), 0);
}

TEST(CziSynthetic, PyramidLevelsFromTheCoarsestLevel)
{
  File f;
  SubBlock full = Tile(0, 0, 0, 1, 1, 0);
  // Each dimension gives a start, an extent in full-resolution pixels and the size stored in the
  // block. The ratio of the last two is the pyramid step: 4000 over 4000 is 1 here, 4000 over 2000
  // is 2 and 4000 over 1000 is 4 in the blocks below.
  full.dims = {{'X', 0, 4000, 4000}, {'Y', 0, 2000, 2000}, {'C', 0, 1, 1}};
  full.data.assign(16, 0);  // never read: the coarsest level serves the estimates
  SubBlock half = full;
  half.dims = {{'X', 0, 4000, 2000}, {'Y', 0, 2000, 1000}, {'C', 0, 1, 1}};
  // Only the coarsest block carries real pixels, 1000 x 500 of them.
  SubBlock quarter = Tile(0, 0, 0, 1000, 500, 4);
  quarter.dims = {{'X', 0, 4000, 1000}, {'Y', 0, 2000, 500}, {'C', 0, 1, 1}};
  f.blocks = {full, half, quarter};
  auto slide = Open(Write(f));
  ASSERT_TRUE(slide);
  const auto& levels = Channel(*slide).GetLevels();
  ASSERT_EQ(levels.size(), 3u);
  EXPECT_EQ(levels[0]->GetRawPixelDimensions(), (qixSize{4000, 2000}));
  EXPECT_EQ(levels[1]->GetRawPixelDimensions(), (qixSize{2000, 1000}));
  EXPECT_EQ(levels[2]->GetRawPixelDimensions(), (qixSize{1000, 500}));
  // Every level covers the same physical area, since it is the full-resolution extent that counts:
  // 4000 pixels at 1000 nm make 4000000, whether 4000 or 1000 columns are stored.
  for (const auto& level : levels)
    EXPECT_EQ(level->GetPhysicalBounds(), (qixRect{0, 0, 4000000, 2000000}));
  EXPECT_EQ(slide->GetRawPixelDimensions(), (qixSize{4000, 2000}));
}

TEST(CziSynthetic, ScenesAndFocalPlanes)
{
  File scenes;
  // The scenes lie apart, and the slide spans both: the second starts at (100, 60) and is 30 x 20,
  // so the slide ends at 130 x 80.
  scenes.blocks = {Tile(3, 0, 0, 50, 40, 1, 0, 0, 0), Tile(3, 100, 60, 30, 20, 2, 0, 0, 1)};
  auto slide = Open(Write(scenes));
  ASSERT_TRUE(slide);
  const auto& placements = slide->GetLayerImages().front()->GetPlacements();
  ASSERT_EQ(placements.size(), 2u);
  EXPECT_EQ(placements[0].rectangle, (qixRect{0, 0, 50000, 40000}));
  EXPECT_EQ(placements[1].rectangle, (qixRect{100000, 60000, 130000, 80000}));
  EXPECT_EQ(slide->GetRawPixelDimensions(), (qixSize{130, 80}));

  File planes;
  // The planes are written in the order 1, -1, 0, yet the slide must list them sorted by depth.
  // After that a layer's index no longer matches the order of its block in the file.
  planes.blocks = {Tile(0, 0, 0, 8, 8, 1, 0, 1), Tile(0, 0, 0, 8, 8, 2, 0, -1), Tile(0, 0, 0, 8, 8, 3, 0, 0)};
  slide = Open(Write(planes));
  ASSERT_TRUE(slide);
  EXPECT_EQ(slide->GetLayers(), (std::vector<std::int32_t>{-1, 0, 1}));
  // A depth beyond the last plane falls back to the nearest one, here plane 1 at index 2.
  EXPECT_EQ(slide->FindNearestLayer(5), slide->GetLayerImages()[2].get());
  EXPECT_EQ(slide->GetLayerImages()[0]->GetMetadata(qixImageKeys::PhysicalZ).GetInt(), -1);
  // A request by physical depth reads that plane's tile.
  qixImageOptions options;
  // Depth -1 belongs to the second block, so the pixel must follow that block's seed, 2.
  options["physicalz"] = -1;
  auto target = std::make_unique<qixRawBufferImage>(8, 8, qixPixelFormat{8, 3, 2, 0, 2});
  slide->ScaleFromROIToROI(*target, {0, 0, 8, 8}, {0, 0, 8, 8}, options);
  EXPECT_EQ(target->GetPixelAddress({3, 2}, true)[0], Pattern(3, 2, 0, 2));

  File apart;
  apart.blocks = {Tile(0, 0, 0, 8, 8, 1, 0, 0), Tile(0, 0, 0, 8, 8, 2, 0, 2)};
  slide = Open(Write(apart));
  ASSERT_TRUE(slide);
  EXPECT_EQ(slide->FindNearestLayer(1), slide->GetLayerImages()[0].get());  // a tie goes to the earlier
}

// A time series shows its first time point in every plane and channel,
// whichever order the directory lists the points in.
TEST(CziSynthetic, TimeSeriesShowsTheFirstTimePoint)
{
  struct Plane {
    int z;
    int c;
    std::vector<int> times;  // in directory order
  };
  // The orders differ between planes and channels, so neither taking the first entry listed nor
  // taking the last gives the right tile for all of them.
  const std::vector<Plane> planes = {
      {0, 0, {2, 1, 0}},  // descending
      {1, 0, {0, 1, 2}},  // ascending
      {2, 0, {1, 0, 2}},  // first point in the middle
      {0, 1, {1, 0}},
      {1, 1, {0, 1}},
      {2, 1, {2, 0}},
  };
  // Every plane, channel and time gets its own seed: within a plane c * 7 + t * 3 gives 0, 3, 6,
  // 7, 10 or 13, less than the step of 20 to the next plane. Plane 1, channel 1 has seed 28 at
  // time 0 and 31 at time 1.
  const auto seed = [](int z, int c, int t) { return 1 + z * 20 + c * 7 + t * 3; };
  File file;
  for (const Plane& p : planes) {
    for (const int t : p.times) {
      SubBlock block = Tile(0, 0, 0, 8, 8, seed(p.z, p.c, t), p.c, p.z);
      block.dims.push_back({'T', t, 1, 1});
      file.blocks.push_back(block);
    }
  }
  auto slide = Open(Write(file), "time-series");
  ASSERT_TRUE(slide);
  EXPECT_EQ(slide->GetLayers(), (std::vector<std::int32_t>{0, 1, 2}));
  for (const Plane& p : planes) {
    SCOPED_TRACE(testing::Message() << "z " << p.z << " c " << p.c);
    // The plane number can serve as the layer index only because the layers were just found to be
    // 0, 1, 2.
    qixCziSceneImage& scene = Scene(*slide, static_cast<std::size_t>(p.z));
    // Two images, one for each channel: the additional time points must not appear as channels of
    // their own.
    ASSERT_EQ(scene.GetMetadata(qixImageKeys::NoSubImages).GetInt(), 2);
    qixImage& channel = scene.GetSubImage(static_cast<std::size_t>(p.c));
    auto target = std::make_unique<qixRawBufferImage>(8, 8, qixPixelFormat{8, 1, 2, 0, 3});
    channel.ScaleFromROIToROI(*target, {0, 0, 8, 8}, {0, 0, 8, 8}, qixEmptyOptions);
    EXPECT_EQ(target->GetPixelAddress({3, 2}, true)[0], Pattern(3, 2, 0, seed(p.z, p.c, 0)));
  }
}

// The slide reports the scaling's own pixel size, not one rounded to whole
// nanometres; the tiles keep their pixels and places.
TEST(CziSynthetic, PixelSizeKeepsTheScalingsPrecision)
{
  struct Case {
    const char* x;
    const char* y;
  };
  const Case cases[] = {
      {"2.201E-07", "2.201E-07"},   // 220.1 nm
      {"9.058E-08", "9.058E-08"},   // 90.58 nm, rounded up by a whole nanometre it was +0.47 %
      {"3.4567E-07", "1.2345E-07"}, // different axes
      {"5E-07", "5E-07"},           // whole nanometres stay exact
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << " x " << c.y);
    File file;
    file.xml = "<ImageDocument><Metadata><Scaling><Items><Distance Id=\"X\"><Value>" + std::string(c.x) +
               "</Value></Distance><Distance Id=\"Y\"><Value>" + c.y +
               "</Value></Distance></Items></Scaling></Metadata></ImageDocument>";
    // The first tile covers columns -300 to 700 and rows 40 to 44, the second columns 700 to 1700
    // and rows 44 to 644. Their union is 2000 x 604 with its corner at (-300, 40), so the test
    // also covers a negative start and an offset that differs by axis.
    file.blocks = {Tile(0, -300, 40, 1000, 4, 5), Tile(0, 700, 44, 1000, 600, 6)};
    auto slide = Open(Write(file), "scaling");
    ASSERT_TRUE(slide);
    EXPECT_EQ(slide->GetRawPixelDimensions(), (qixSize{2000, 604}));
    const double nmX = std::stod(c.x) * 1e9;
    const double nmY = std::stod(c.y) * 1e9;
    // The bounds are whole nanometres: the size is exact to a nanometre
    // over the image's extent.
    const qixDefaultView view = slide->GetDefaultView();
    // One nanometre of rounding spread over 2000 columns is 0.0005 nm per pixel, and over 604 rows
    // about 0.0017.
    EXPECT_NEAR(view.nmPerPixelX, nmX, 1.0 / 2000);
    EXPECT_NEAR(view.nmPerPixelY, nmY, 1.0 / 604);
    const qixRect bounds = slide->GetPhysicalBounds();
    // Half a nanometre is the most that rounding to a whole one can add. At 220.1 nm the left edge
    // is -300 * 220.1 = -66030.
    EXPECT_NEAR(bounds.left, -300 * nmX, 0.5);
    EXPECT_NEAR(bounds.top, 40 * nmY, 0.5);
    EXPECT_NEAR(bounds.right, 1700 * nmX, 0.5);
    // A pixel far from the origin is where the scaling puts it.
    const qixPoint far = slide->PixelToPhysical({1999, 603});
    EXPECT_NEAR(far.x, (1999 - 300) * nmX, 1.5);
    EXPECT_NEAR(far.y, (603 + 40) * nmY, 1.5);
    auto target = std::make_unique<qixRawBufferImage>(4, 4, qixPixelFormat{8, 1, 2, 0, 3});
    slide->ScaleFromROIToROI(*target, {1500, 300, 1504, 304}, {0, 0, 4, 4}, qixEmptyOptions);
    // Target pixel (1, 2) is slide pixel (1501, 302). Adding the slide's corner gives scene pixel
    // (1201, 342), and taking off the second tile's start at (700, 44) leaves (501, 298) in that
    // tile.
    EXPECT_EQ(target->GetPixelAddress({1, 2}, true)[0], Pattern(1501 - 300 - 700, 302 + 40 - 44, 0, 6));
  }
}

TEST(CziSynthetic, DeletedSegmentsDrawNothing)
{
  File f = Mosaic();
  // Block 1 is the upper right tile. Replacing its segment id is the only change, so its directory
  // entry still places it in the level.
  f.blocks[1].id = "DELETED";
  auto slide = Open(Write(f));
  ASSERT_TRUE(slide);
  auto& level = dynamic_cast<qixSparseImage&>(*Channel(*slide).GetLevels().front());
  auto& deleted = dynamic_cast<qixCziSubBlockImage&>(*level.GetPlacements()[1].image);
  auto target = Filled(40, 30, 5);
  deleted.ScaleFromROIToROI(*target, {0, 0, 40, 30}, {0, 0, 40, 30}, qixEmptyOptions);
  // Drawing a deleted tile leaves the target's 5 in place and raises no error. The size and format
  // queries below do throw, as there are no data to describe.
  EXPECT_EQ(target->GetPixelAddress({10, 10}, true)[0], 5);
  EXPECT_TRUE(deleted.IsDeleted());
  EXPECT_EQ(Thrown([&] { deleted.GetDataSize(); }),
            (std::pair<int, std::string>{1024, "GetDataSize on deleted CZI sub-block image"}));
  EXPECT_EQ(Thrown([&] { deleted.GetCompatiblePixelFormats(); }).first, 1024);

  f.blocks[1].id = "DELETEDX";  // only the exact id marks a deleted segment
  slide = Open(Write(f));
  ASSERT_TRUE(slide);
  auto& kept = dynamic_cast<qixSparseImage&>(*Channel(*slide).GetLevels().front());
  EXPECT_GT(kept.GetPlacements()[1].image->GetDataSize(), 0u);
}

TEST(CziSynthetic, UnsupportedCompressionsFailAtTheFirstDraw)
{
  for (const auto& [compression, message] :
       {std::pair<int, const char*>{2, "LZW compression not supported"}, {5, "unknown compression scheme"}}) {
    File f;
    f.blocks = {Tile(0, 0, 0, 8, 8, 1)};
    f.blocks[0].compression = compression;
    const Bytes bytes = Write(f);
    // The tile image itself is made without reading; its first draw refuses.
    CziDirectoryEntry entry;
    // The directory entry is made from the writer's bytes and parsed by the reader's own function.
    // Going through an opened slide would not work here, because the open already throws for these
    // compressions.
    std::vector<std::uint8_t> raw = EntryBytes(f.blocks[0], 0);
    const std::uint8_t* cursor = raw.data();
    entry = ReadCziDirectoryEntry(cursor, raw.data() + raw.size());
    // The tile is given this file's address. Being declared first, the file is destroyed after the
    // tile.
    qixLocalFile file(qixFilename(SaveTemp(bytes, "compression").string()));
    qixCziSubBlockImage tile(&file, entry, nullptr, -1, {0, 0, 8000, 8000});
    EXPECT_EQ(tile.GetRawPixelDimensions(), (qixSize{8, 8}));
    auto target = Filled(8, 8, 0);
    EXPECT_EQ(Thrown([&] { tile.ScaleFromROIToROI(*target, {0, 0, 8, 8}, {0, 0, 8, 8}, qixEmptyOptions); }),
              (std::pair<int, std::string>{1028, message}));
    // The slide's open draws its background estimate and so reports it,
    // through the registry naming the file and the format.
    EXPECT_EQ(Thrown([&] { Open(bytes); }), (std::pair<int, std::string>{1028, Named("slide", message)}));
  }
}

Bytes ReadFileBytes(const std::filesystem::path& path)
{
  return qixtest::ReadFileBytes(path);
}

// The decoded pixels of an image in its own format, rows packed.
Bytes Pixels(qixImage& image, qixPixelFormat format = qixPixelFormatEmpty)
{
  const qixSize size = image.GetRawPixelDimensions();
  if (format.IsEmpty())
    format = image.GetPixelFormat();
  // Without row padding the buffer holds pixels only, so equal pictures give equal byte vectors.
  format.rowAlignment = 0;
  qixRawBufferImage target(size, format);
  image.ScaleFromROIToROI(target, {0, 0, size.width, size.height}, {0, 0, size.width, size.height},
                          qixEmptyOptions);
  const auto* data = target.GetPixelAddress({0, 0}, true);
  return Bytes(data, data + target.GetDataSize());
}

TEST(CziSynthetic, JpegXrSubBlocksEqualTheReferenceDecoder)
{
  QIX_REQUIRE_TESTDATA("jxr/czi-tiles");
  if (!tifftest::HaveTool("JxrDecApp"))
    GTEST_SKIP() << "JxrDecApp is absent";
  struct Case {
    const char* tile;
    int pixelType;
  } cases[] = {{"BF-1scene-nozstack-compression85pct.jxr", 3}, {"FL_3channel_2scenes_Zstack_compression85pct.jxr", 1}};
  for (const Case& c : cases) {
    const std::filesystem::path jxr = testdata_path / c.tile;
    // The JPEG XR stream itself is asked for its size, because the sub-block's dimensions have to
    // state the size of the picture it contains.
    const qixSize size =
        qixJpegXrFileImage(std::make_unique<qixLocalFile>(qixFilename(jxr.string())), {0, 0}).GetRawPixelDimensions();
    File f;
    SubBlock block;
    block.pixelType = c.pixelType;
    block.compression = 4;
    block.dims = {{'X', 0, size.width, size.width}, {'Y', 0, size.height, size.height}, {'C', 0, 1, 1}};
    block.data = ReadFileBytes(jxr);
    f.blocks = {block};
    auto slide = Open(Write(f));
    ASSERT_TRUE(slide) << c.tile;
    qixCziSubBlockImage& tile = FirstTile(*slide);
    ASSERT_EQ(tile.GetRawPixelDimensions(), size);
    const Bytes ours = Pixels(tile);

    // The expected pixels come from the external decoder, by way of a TIFF file that the registry
    // then opens.
    const std::filesystem::path decoded = qixtest::TempDir("czi-jxr") / "reference.tif";
    ASSERT_EQ(RunCommand("JxrDecApp -i " + Quote(jxr) + " -o " + Quote(decoded)), 0);
    std::unique_ptr<qixFileImage> reference = OpenImage(qixString(decoded.string()));
    ASSERT_EQ(reference->GetRawPixelDimensions(), size);
    // The target takes the layout of the tile's own pixels, three 8-bit channels or one of 16
    // bits. With any other layout the byte comparison below could not succeed.
    qixRawBufferImage target(size, tile.GetPixelFormat().channels == 3
                                       ? qixPixelFormat{8, 3, 2, 0, 2}
                                       : qixPixelFormat{16, 1, 2, 0, 3});
    reference->ScaleFromROIToROI(target, {0, 0, size.width, size.height}, {0, 0, size.width, size.height},
                                 qixEmptyOptions);
    const auto* data = target.GetPixelAddress({0, 0}, true);
    EXPECT_TRUE(ours == Bytes(data, data + target.GetDataSize())) << c.tile;
  }
}

TEST(CziSynthetic, SubsampledJpegDecodesAtItsStoredSize)
{
  const std::filesystem::path jpeg = qixtest::TempDir("czi-jpeg") / "tile.jpg";
  {
    qixRawBufferImage picture(32, 24, kBgr);
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 32; ++x)
        for (int k = 0; k < 3; ++k)
          picture.GetPixelAddress({x, y}, true)[k] = Pattern(x * 4, y * 4, k, 0);
    // JPEG loses detail, so the later comparison is with the saved file opened on its own and not
    // with this picture.
    picture.SaveAs(qixString(jpeg.string()));
  }
  File f;
  SubBlock block;
  block.pixelType = 3;
  block.compression = 1;
  // The block covers 64 x 48 slide pixels but stores 32 x 24, a step of 2. The tile reports the
  // stored size and the slide the covered one, which is why the two size checks differ.
  block.dims = {{'X', 0, 64, 32}, {'Y', 0, 48, 24}, {'C', 0, 1, 1}};
  block.data = ReadFileBytes(jpeg);
  f.blocks = {block};
  auto slide = Open(Write(f));
  ASSERT_TRUE(slide);
  qixCziSubBlockImage& tile = FirstTile(*slide);
  EXPECT_EQ(tile.GetRawPixelDimensions(), (qixSize{32, 24}));
  std::unique_ptr<qixFileImage> alone = OpenImage(qixString(jpeg.string()));
  EXPECT_TRUE(Pixels(tile, kBgr) == Pixels(*alone, kBgr));
  EXPECT_EQ(slide->GetRawPixelDimensions(), (qixSize{64, 48}));
}

TEST(CziSynthetic, ChannelsFromTheMetadata)
{
  const std::string channels =
      "<Information><Image><Dimensions><Channels>"
      "<Channel Name=\"DAPI\"><ContrastMethod>Fluorescence</ContrastMethod><EmissionWavelength>465"
      "</EmissionWavelength><ComponentBitCount>12</ComponentBitCount></Channel>"
      "<Channel Name=\"FITC\"><ContrastMethod>Fluorescence</ContrastMethod><EmissionWavelength>525"
      "</EmissionWavelength></Channel>"
      "<Channel Name=\"Cy5\"><ContrastMethod>Fluorescence</ContrastMethod><EmissionWavelength>670"
      "</EmissionWavelength></Channel>"
      "</Channels></Dimensions></Image></Information>";
  File f;
  f.xml = DefaultXml(channels);
  for (int c = 0; c < 3; ++c) {
    SubBlock tile = Tile(0, 0, 0, 16, 16, c, c);
    if (c == 0) {
      // The 8-bit pattern is spread into 16-bit samples: the buffer doubles, each even byte stays
      // as the low half and its lower four bits become the high half. A low byte of 0xA7 gives
      // 0x07A7, and no sample can exceed 0x0FFF, the 12-bit maximum. The bytes added by the resize
      // are zero, so the second half of the picture is zero too.
      tile.pixelType = 1;  // Gray16 holding 12 significant bits
      tile.data.resize(tile.data.size() * 2);
      for (std::size_t i = 0; i < tile.data.size(); i += 2)
        tile.data[i + 1] = static_cast<std::uint8_t>(tile.data[i] & 0x0F);
    }
    f.blocks.push_back(tile);
  }
  f.blocks.push_back(Tile(0, 0, 0, 16, 16, 9, 5, 0, 1));  // a channel without a record, in a second scene
  auto slide = Open(Write(f));
  ASSERT_TRUE(slide);
  qixCziSceneImage& scene = Scene(*slide);
  // Only the channels in this scene count; the one added in the second scene does not raise the
  // number to 4.
  EXPECT_EQ(scene.GetMetadata(qixImageKeys::NoSubImages).GetInt(), 3);
  auto tileOf = [&](qixCziSceneImage& s, std::size_t c) -> qixCziSubBlockImage& {
    auto& pyramid = dynamic_cast<qixPyramidImage&>(s.GetSubImage(c));
    auto& level = dynamic_cast<qixSparseImage&>(*pyramid.GetLevels().front());
    return dynamic_cast<qixCziSubBlockImage&>(*level.GetPlacements().front().image);
  };
  qixCziSubBlockImage& dapi = tileOf(scene, 0);
  EXPECT_EQ(dapi.GetBitsPerChannel(), 12);
  EXPECT_EQ(dapi.GetMetadata(qixImageKeys::FilterSetName).GetString(), "DAPI");
  EXPECT_EQ(dapi.GetMetadata(qixImageKeys::IlluminationMode).GetInt(), 1);
  EXPECT_EQ(tileOf(scene, 2).GetMetadata(qixImageKeys::WaveLength).GetFloat(), 670.0f);
  // The block has channel number 5 but is sub-image 0 of its scene, as sub-images are counted over
  // the channels the scene contains. Number 5 is beyond the three metadata records, so the tile
  // falls back to an empty name and illumination mode 0.
  qixCziSubBlockImage& orphan = tileOf(Scene(*slide, 0, 1), 0);
  EXPECT_EQ(orphan.GetMetadata(qixImageKeys::FilterSetName).GetString(), "");
  EXPECT_EQ(orphan.GetMetadata(qixImageKeys::IlluminationMode).GetInt(), 0);
}

// Pads the two necessary axes with copies of an extra dimension until count is reached. For a
// count below 2 both axes would still be there.
SubBlock WithDimensions(int count)
{
  SubBlock b = Tile(0, 0, 0, 8, 8, 1);
  b.dims = {{'X', 0, 8, 8}, {'Y', 0, 8, 8}};
  while (static_cast<int>(b.dims.size()) < count)
    b.dims.push_back({'Q', 0, 1, 1});
  return b;
}

TEST(CziSynthetic, DimensionCountLimit)
{
  File f;
  // 255 is the largest count accepted and 256 the first refused, so the two cases pin the limit
  // from both sides.
  f.blocks = {WithDimensions(255)};
  EXPECT_TRUE(Open(Write(f)));
  f.blocks = {WithDimensions(256)};
  EXPECT_EQ(Thrown([&] { Open(Write(f)); }),
            (std::pair<int, std::string>{8, Named("slide", "CZi directory entry contains too many dimensions, the "
                                                           "file is probably corrupt")}));
}

// Nested CZI files of a Bgr24 picture.
Bytes Picture(int w, int h, int seed)
{
  File f;
  f.blocks = {Tile(3, 0, 0, w, h, seed)};
  return Write(f);
}

TEST(CziSynthetic, LabelAndPreviewAttachments)
{
  File f = Mosaic();
  f.attachments = {{"Label", Picture(200, 100, 1)}, {"Thumbnail", Picture(10, 10, 2)},
                   {"SlidePreview", Picture(300, 150, 3)}};
  auto slide = Open(Write(f));
  ASSERT_TRUE(slide);
  qixImage* label = slide->GetMetaImage(qixImageKeys::LabelImage);
  qixImage* composite = slide->GetMetaImage(qixImageKeys::SlideImage);
  ASSERT_TRUE(label && composite);
  EXPECT_EQ(label->GetRawPixelDimensions(), (qixSize{200, 100}));
  // The label takes 75 columns to the left of the 300 wide preview, and 75 + 300 = 375. Its area
  // of 75 x 150 has the shape of the 200 x 100 label laid on its side. The 10 x 10 thumbnail plays
  // no part in the size.
  EXPECT_EQ(composite->GetRawPixelDimensions(), (qixSize{375, 150}));
  EXPECT_EQ(composite->GetMetadata(qixImageKeys::LabelRight).GetInt(), 75);
  EXPECT_EQ(composite->GetMetadata(qixImageKeys::LabelBottom).GetInt(), 150);
  // The preview's part is the preview itself.
  auto* raw = dynamic_cast<qixRawBufferImage*>(composite);
  ASSERT_NE(raw, nullptr);
  // Preview pixels start after the label's 75 columns, so composite column 85 is preview column
  // 10, drawn with seed 3.
  EXPECT_EQ(raw->GetPixelAddress({75 + 10, 20}, true)[1], Pattern(10, 20, 1, 3));

  // A deleted preview is skipped; a label alone is no composite.
  f.attachments = {{"Label", Picture(20, 10, 1)}, {"SlidePreview", Picture(30, 15, 3), "DELETED"}};
  slide = Open(Write(f));
  ASSERT_TRUE(slide);
  EXPECT_EQ(slide->GetMetaImage(qixImageKeys::SlideImage), nullptr);
  ASSERT_NE(slide->GetMetaImage(qixImageKeys::LabelImage), nullptr);

  // A label that fails to open is logged and left out; the slide opens.
  File broken;
  // With 300 dimensions the nested file goes over the limit tested in DimensionCountLimit, so
  // opening it fails for a reason that is already known.
  broken.blocks = {WithDimensions(300)};
  f.attachments = {{"Label", Write(broken)}};
  slide = Open(Write(f));
  ASSERT_TRUE(slide);
  EXPECT_EQ(slide->GetMetaImage(qixImageKeys::LabelImage), nullptr);

  // Attachments of an attachment are not read.
  File inner = Mosaic();
  // The label sits one level deeper, inside the file that serves as the preview. The preview must
  // still appear, without a label of its own; this also keeps nested files from being opened
  // without end.
  inner.attachments = {{"Label", Picture(20, 10, 1)}};
  f.attachments = {{"SlidePreview", Write(inner)}};
  slide = Open(Write(f));
  ASSERT_TRUE(slide);
  ASSERT_NE(slide->GetMetaImage(qixImageKeys::SlideImage), nullptr);
  EXPECT_EQ(slide->GetMetaImage(qixImageKeys::SlideImage)->GetMetaImage(qixImageKeys::LabelImage), nullptr);
}

// --- Damaged and hostile files ------------------------------------------

struct Defect {
  const char* name;
  // Changes the finished bytes in place. The Layout holds the offsets the writer noted, so a
  // defect reaches its field without searching, and the file keeps its length unless the defect
  // resizes it.
  std::function<void(Bytes&, const Layout&)> mutate;
  int code;  // 0: the file opens
  // Text that must occur somewhere in the message. An empty string is found in any message, so
  // such a row checks the code alone.
  const char* text;
};

void At32(Bytes& b, std::int64_t at, std::int32_t v)
{
  Put32(b, static_cast<std::size_t>(at), v);
}

void At64(Bytes& b, std::int64_t at, std::int64_t v)
{
  Put64(b, static_cast<std::size_t>(at), v);
}

// Segments begin with a 32-byte header, so + 32 reaches the first field of the content and + 24
// the used size in the header. The last two tile rows change where the first tile starts. Start
// 2000000000 still fits an int with 40 columns added, but not once multiplied by 1000 nm per
// pixel. Start 2147483640 fails earlier, as 40 more passes 2147483647. Names have to be unique,
// since they become both test names and file names.
const Defect kDefects[] = {
    {"czi-truncated-header", [](Bytes& b, const Layout&) { b.resize(50); }, 1037, "CziFileSegment"},
    {"czi-text-file", [](Bytes& b, const Layout&) { b.assign(19, 'x'); }, 1037, "Not a CZI file: it has 19 bytes"},
    {"czi-other-format",
     [](Bytes& b, const Layout&) {
       // Only the 16 signature bytes are replaced. The length stays right, so the refusal has to
       // come from the signature and not from the size check that the 19-byte file meets.
       for (std::size_t i = 0; i < 16; ++i) b[i] = static_cast<std::uint8_t>("II*\0 some TIFF  "[i]);
     },
     1037, "does not begin with the CZI file header"},
    {"czi-directory-outside", [](Bytes& b, const Layout&) { At64(b, 32 + 52, 1 << 30); }, 1037,
     "sub-block directory segment"},
    {"czi-metadata-negative", [](Bytes& b, const Layout&) { At64(b, 32 + 60, -5); }, 1037, "metadata segment"},
    {"czi-xml-size-beyond-file", [](Bytes& b, const Layout& l) { At32(b, l.metadata + 32, 0x7FFFFFF0); }, 1037,
     "metadata XML"},
    {"czi-xml-malformed", [](Bytes& b, const Layout& l) { b[static_cast<std::size_t>(l.metadata) + 32 + 256] = 'x'; },
     kXmlErrorCode, ""},
    {"czi-entry-count-huge",
     [](Bytes& b, const Layout& l) {
       // A million entries are announced where three exist. Reading has to stop at the end of the
       // directory's buffer, whatever the count says.
       At32(b, l.directory + 32, 1000000);
       At64(b, l.directory + 24, l.entries.back() + 152 - l.firstEntry);  // the buffer ends with the entries
     },
     8,
     "beyond the end of a buffer"},
    {"czi-entry-count-zero", [](Bytes& b, const Layout& l) { At32(b, l.directory + 32, 0); }, 1037,
     "No sub images present"},
    {"czi-entry-count-negative", [](Bytes& b, const Layout& l) { At32(b, l.directory + 32, -3); }, 1037,
     "No sub images present"},
    {"czi-directory-size-short", [](Bytes& b, const Layout& l) { At64(b, l.directory + 24, 128 + 40); }, 8,
     "beyond the end of a buffer"},
    {"czi-subblock-outside", [](Bytes& b, const Layout& l) { At64(b, l.entries[0] + 6, std::int64_t{1} << 40); },
     1037, "lies beyond the end of the file"},
    {"czi-subblock-data-size-huge", [](Bytes& b, const Layout& l) { At64(b, l.blocks[0] + 40, 1LL << 50); }, 1037,
     "do not fit"},
    {"czi-subblock-metadata-negative", [](Bytes& b, const Layout& l) { At32(b, l.blocks[0] + 32, -100000); }, 1037,
     "do not fit"},
    {"czi-stored-size-zero", [](Bytes& b, const Layout& l) { At32(b, l.entries[0] + 32 + 16, 0); }, 1037,
     "no stored size"},
    {"czi-pixel-type-7", [](Bytes& b, const Layout& l) { At32(b, l.entries[0] + 2, 7); }, 1028,
     "Pixel type 7 not supported"},
    {"czi-tile-beyond-nanometres", [](Bytes& b, const Layout& l) { At32(b, l.entries[0] + 32 + 4, 2000000000); },
     1037, "nanometre"},
    {"czi-size-overflow", [](Bytes& b, const Layout& l) { At32(b, l.entries[0] + 32 + 4, 2147483640); }, 1037,
     "unusable size"},
    {"czi-attachment-count-huge", [](Bytes& b, const Layout& l) { At32(b, l.attachmentDirectory + 32, 1 << 30); }, 0,
     ""},
    {"czi-attachment-directory-outside", [](Bytes& b, const Layout&) { At64(b, 32 + 72, -1); }, 1037,
     "attachment directory"},
};

class CziDefect : public ::testing::TestWithParam<Defect> {};

TEST_P(CziDefect, GivesAnErrorNamingWhatFailed)
{
  const Defect& defect = GetParam();
  Layout layout;
  // Each case writes its own copy of an intact mosaic, so its one defect is the only reason left
  // for an error.
  Bytes bytes = Write(Mosaic(), &layout);
  defect.mutate(bytes, layout);
  const auto [code, message] = Thrown([&] { Open(bytes, defect.name); });
  if (defect.code == 0) {
    // Thrown gives code -1 when nothing was thrown. The row that expects 0 therefore means the
    // slide opened, and its text is not looked at.
    EXPECT_EQ(code, -1) << message;
    return;
  }
  EXPECT_EQ(code, defect.code) << message;
  EXPECT_NE(message.find(defect.text), std::string::npos) << message;
}

INSTANTIATE_TEST_SUITE_P(Files, CziDefect, ::testing::ValuesIn(kDefects),
                         [](const ::testing::TestParamInfo<Defect>& info) {
                           // Hyphens are not allowed in GoogleTest names, so they become
                           // underscores here, while the saved file keeps the hyphens.
                           std::string name = info.param.name;
                           for (char& c : name)
                             if (c == '-')
                               c = '_';
                           return name;
                         });

TEST(CziSynthetic, TruncatedAndBitFlippedCopiesNeverCrash)
{
  File f = Mosaic();
  f.attachments = {{"Label", Picture(20, 10, 1)}};
  const Bytes original = Write(f);
  // A qixException is an accepted outcome for a damaged file, and so is success. Any other
  // exception type escapes and fails the test.
  const auto tryOpen = [](const Bytes& bytes) {
    try {
      auto slide = Open(bytes, "damaged");
      if (!slide)
        return;
      auto target = Filled(32, 32, 0);
      // Drawing the whole slide scaled down goes on to the tile data, which damage to the
      // sub-blocks may affect even when the open succeeds.
      slide->ScaleFromROIToROI(*target, slide->GetBounds(), {0, 0, 32, 32}, qixEmptyOptions);
    } catch (const qixException&) {
    }
  };
  // The added 1 keeps the step above zero and the number of cuts at 37 or fewer, the first being
  // an empty file. At 37000 bytes the step is 1001 and the last cut falls at 36036.
  for (std::size_t cut = 0; cut < original.size(); cut += original.size() / 37 + 1)
    tryOpen(Bytes(original.begin(), original.begin() + static_cast<std::ptrdiff_t>(cut)));
  // A fixed seed repeats the same damage on every run, so a failure can be reproduced.
  std::mt19937 random(52);
  for (int i = 0; i < 150; ++i) {
    Bytes damaged = original;
    // Up to four single bits are flipped in each copy. Two flips may hit the same bit and cancel
    // out, which only makes that copy less damaged.
    for (int k = 0; k < 4; ++k)
      damaged[random() % damaged.size()] ^= static_cast<std::uint8_t>(1u << (random() % 8));
    tryOpen(damaged);
  }
  SUCCEED();
}

}  // namespace

namespace {

// Above 8 bits two bytes form a sample with the low one first: 0x34, 0x12 gives 0x1234, or 4660.
// The loop bound leaves out an odd byte at the end, and an empty buffer gives 0 instead of a
// division by zero.
double MeanSample(const Bytes& bytes, int bits)
{
  double sum = 0;
  std::size_t n = 0;
  for (std::size_t i = 0; i + (bits > 8 ? 1 : 0) < bytes.size(); i += bits > 8 ? 2 : 1, ++n)
    sum += bits > 8 ? bytes[i] | bytes[i + 1] << 8 : bytes[i];
  return n == 0 ? 0.0 : sum / static_cast<double>(n);
}

// A 16-bit channel of fewer significant bits (ComponentBitCount) is windowed
// by them whether its sub-blocks are JPEG XR or uncompressed: the same
// samples draw alike into 8-bit destinations at full size and scaled down
// (as thumbnails and overviews are), and into 16-bit ones.
TEST(CziSynthetic, JpegXrSubBlocksAreWindowedByTheChannelsBits)
{
  QIX_REQUIRE_TESTDATA("jxr/czi-tiles/FL_3channel_2scenes_Zstack_compression85pct.jxr");
  const Bytes stream = ReadFileBytes(testdata_path);
  const qixSize size = qixJpegXrFileImage(std::make_unique<qixLocalFile>(qixFilename(testdata_path.string())), {0, 0})
                           .GetRawPixelDimensions();
  // The reference: the stream's samples as this decoder gives them, stored
  // uncompressed.
  Bytes samples;
  {
    // This decoder is used on purpose in place of an external one. Any decoding difference is
    // ruled out that way, and only the treatment of the 14 significant bits can make the two
    // slides draw differently.
    qixJpegXrFileImage alone(std::make_unique<qixLocalFile>(qixFilename(testdata_path.string())), {0, 0});
    samples = Pixels(alone, qixPixelFormat{16, 1, qixPixelFormat::PackingBytes, 0, qixPixelFormat::ModelGrey});
  }
  const std::string channels =
      "<Information><Image><Dimensions><Channels><Channel Name=\"DAPI\"><ContrastMethod>Fluorescence"
      "</ContrastMethod><ComponentBitCount>14</ComponentBitCount></Channel></Channels></Dimensions></Image>"
      "</Information>";
  // Both files in one folder (each fresh folder replaces the last).
  const std::filesystem::path dir = qixtest::TempDir("czi-significant-bits");
  // Both slides share metadata, dimensions and pixel type; only the compression and the data
  // differ. The file names differ as well, because both slides stay open side by side.
  const auto slideOf = [&](int compression, const Bytes& data) -> std::unique_ptr<qixFileImage> {
    File f;
    f.xml = DefaultXml(channels);
    SubBlock block;
    block.pixelType = 1;
    block.compression = compression;
    block.dims = {{'X', 0, size.width, size.width}, {'Y', 0, size.height, size.height}, {'C', 0, 1, 1}};
    block.data = data;
    f.blocks = {block};
    const std::filesystem::path path = dir / (compression == 0 ? "raw.czi" : "jxr.czi");
    Save(path, Write(f));
    return OpenImage(qixString(path.string()));
  };
  auto jxr = slideOf(4, stream);
  auto raw = slideOf(0, samples);
  // These pointers only look at the slides, while jxr and raw go on owning them to the end of the
  // test.
  auto* jxrSlide = dynamic_cast<qixCziImage*>(jxr.get());
  auto* rawSlide = dynamic_cast<qixCziImage*>(raw.get());
  ASSERT_TRUE(jxrSlide && rawSlide);
  qixCziSubBlockImage& coded = FirstTile(*jxrSlide);
  qixCziSubBlockImage& plain = FirstTile(*rawSlide);
  // The 14 comes from the channel's metadata. The JPEG XR tile has to take it over although its
  // pixel type is 16-bit.
  ASSERT_EQ(coded.GetBitsPerChannel(), 14);

  const qixPixelFormat grey8{8, 1, qixPixelFormat::PackingBytes, 0, qixPixelFormat::ModelGrey};
  const qixPixelFormat grey16{16, 1, qixPixelFormat::PackingBytes, 0, qixPixelFormat::ModelGrey};
  for (const int divisor : {1, 3, 8}) {
    for (const qixPixelFormat& format : {grey8, grey16}) {
      SCOPED_TRACE(std::to_string(divisor) + " " + std::to_string(format.bits));
      // Integer division drops the remainder, so the scale is only roughly the divisor: 1000
      // columns by 3 give 333.
      const qixSize small{size.width / divisor, size.height / divisor};
      const auto draw = [&](qixImage& image) {
        qixRawBufferImage target(small, format);
        // The source rectangle remains the full image for each divisor, so a smaller target means
        // scaling down and not cropping.
        image.ScaleFromROIToROI(target, {0, 0, size.width, size.height}, target.GetBounds(), qixEmptyOptions);
        const auto* data = target.GetPixelAddress({0, 0}, true);
        return Bytes(data, data + target.GetDataSize());
      };
      const Bytes want = draw(plain);
      const Bytes got = draw(coded);
      // At full size each target pixel has exactly one source pixel, so the bytes must be equal.
      // For the scaled draws the tolerance is one 8-bit step, which in 16 bits is 65535 / 255 =
      // 257.
      if (divisor == 1) {
        EXPECT_TRUE(got == want);
      } else {
        // Scaled down, the two kinds sample their pixels each its own way:
        // the same window shows as the same mean brightness.
        EXPECT_NEAR(MeanSample(got, format.bits), MeanSample(want, format.bits), format.bits == 8 ? 1.0 : 257.0);
      }
      if (format.bits == 8) {
        // Windowed: the brightest samples (above 4096 of 16383) reach
        // beyond a quarter of the 8-bit range.
        EXPECT_GT(*std::max_element(want.begin(), want.end()), 64);
      }
    }
  }
}

}  // namespace
