// Self-made VSI slides (formats/vsi): stacks, channels, planes, levels,
// tiles, masks, the macro and the document metadata, and a table of
// damaged slides that must fail with their error, never a crash.
#include "formats/vsi/qixVsiImage.h"
#include "formats/vsi/qixVsiImages.h"
#include "formats/vsi/qixVsiMaskedImage.h"
#include "formats/vsi/qixVsiSparseImage.h"
#include "formats/vsi/qixVsiTiles.h"
#include "image/qixMetadataKeys.h"
#include "tests/common/TestData.h"
#include "tests/formats/vsi/VsiTestSupport.h"

#include <gtest/gtest.h>

#include <random>

using namespace vsitest;
using tifftest::Pixels;
using tifftest::Thrown;

namespace {

std::unique_ptr<qixVsiImage> OpenSlide(const std::filesystem::path& path)
{
  // The file is moved into the slide, which owns it from here on. Errors in the slide's structure
  // come out of this call, so tests of damaged slides wrap it in Thrown.
  return std::make_unique<qixVsiImage>(std::make_unique<qixLocalFile>(qixFilename(path.string())));
}

// A focal-plane dimension of the size, spacing in micrometres.
DimensionSpec Planes(std::int32_t size, double step)
{
  // Kind 1 marks focal planes. One property volume carries the step for the whole dimension,
  // whatever its size, so Planes(3, 0.5) describes three planes 500 nm apart.
  return {size, {DimensionProperties(1, step, std::string("10^-6m^1"))}};
}

// A channel dimension with one fluorescence entry per name.
DimensionSpec Channels(const std::vector<std::pair<std::string, double>>& names)
{
  // Unlike planes, channels need one property volume per entry, so the size is taken from the list
  // and the two cannot disagree. Each entry has kind 4, no step, and code 2.
  DimensionSpec d{static_cast<std::int32_t>(names.size()), {}};
  for (const auto& [name, wavelength] : names)
    d.properties.push_back(DimensionProperties(4, {}, {}, wavelength, name, 2));
  return d;
}

// Raw 8 x 8 grey chunks of every tile, plane and channel on one level.
EtsSpec RawChunks(int columns, int rows, int planes, int channels)
{
  // The index order is column, row, plane, channel, which fits stacks whose dimensions are given
  // as planes first and channels second. The seed tells tiles apart: column 1 of plane 1 starts at
  // 10 + 3 = 13, and channel 1 adds 100. Values wrap at 256 in GreyTile. The channel index is
  // written even when a stack declares no channel dimension; surplus indices are accepted.
  EtsSpec ets;
  for (int z = 0; z < planes; ++z)
    for (int c = 0; c < channels; ++c)
      for (int r = 0; r < rows; ++r)
        for (int x = 0; x < columns; ++x)
          ets.chunks.push_back({{static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(r),
                                 static_cast<std::uint32_t>(z), static_cast<std::uint32_t>(c)},
                                0,
                                GreyTile(8, 8, 10 * x + 40 * r + 3 * z + 100 * c)});
  return ets;
}

// Gives each test a folder named after the test itself. Tests that need several slides put
// numbered subfolders below it, so that frame files of one case cannot be found by the next.
class VsiSlide : public ::testing::Test {
 protected:
  std::filesystem::path Folder() const
  {
    return qixtest::TempDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
  }
};

}  // namespace

// Two stacks share a filter set whose name differs only in case. They must land in one sub-image
// with two placements, while the second filter set of the first stack gets a sub-image of its own.
TEST_F(VsiSlide, FilterSetsBecomeChannelsAcrossStacks)
{
  const SlideFolder folder(Folder());
  SlideSpec spec;
  StackSpec first;
  first.index = 1;
  first.dimensions = {Planes(1, 1.0), Channels({{"DAPI", 455}, {"FITC", 518}})};
  // Two tiles of 8 pixels side by side, matching the two columns of RawChunks below.
  first.frame = {0, 0, 16, 8};
  // The copy keeps the frame and the pixel size; only index, channels and origin change.
  StackSpec second = first;
  second.index = 2;
  second.dimensions = {Planes(1, 1.0), Channels({{"dapi", 461}})};
  // In micrometres, so this stack starts at 100000 nm.
  second.origin = {100.0, 0.0};
  spec.stacks = {first, second};
  // The second word is the build number expected in the Creator text.
  spec.versionPair = U32Bytes({3, 1200});
  // The last of several references is the one reported.
  spec.references = {"old", "Slide 7"};
  folder.WriteVsi(spec);
  folder.WriteEts(1, RawChunks(2, 1, 1, 2));
  folder.WriteEts(2, RawChunks(2, 1, 1, 1));

  auto slide = OpenSlide(folder.Vsi());
  using namespace qixImageKeys;
  // "DAPI" and "dapi" count as one channel although their wavelengths are 455 and 461, so three
  // channel entries give two sub-images.
  ASSERT_EQ(slide->GetSubImageCount(), 2u);
  EXPECT_EQ(slide->GetMetadata(NoSubImages).GetInt(), 2);
  EXPECT_EQ(slide->GetNoChannels(), 3);
  auto& dapi = dynamic_cast<qixVsiSparseImage&>(slide->GetSubImage(0));
  auto& fitc = dynamic_cast<qixVsiSparseImage&>(slide->GetSubImage(1));
  ASSERT_EQ(dapi.GetPlacements().size(), 2u);
  ASSERT_EQ(fitc.GetPlacements().size(), 1u);
  // Merging does not rename anything: each placement's image keeps the spelling of its own stack.
  EXPECT_EQ(dapi.GetPlacements()[0].image->GetMetadata(FilterSetName).GetString(false), "DAPI");
  EXPECT_EQ(dapi.GetPlacements()[1].image->GetMetadata(FilterSetName).GetString(false), "dapi");
  EXPECT_EQ(fitc.GetPlacements()[0].image->GetMetadata(WaveLength).GetDouble(), 518.0);
  // The channel entries were written with code 2 and are expected as mode 1. A stack without
  // channels reports 0, see the next test.
  EXPECT_EQ(fitc.GetPlacements()[0].image->GetMetadata(IlluminationMode).GetInt(), 1);
  // Two 8-pixel columns at 500 nm, the second stack 100 um to the right.
  EXPECT_EQ(dapi.GetPlacements()[1].rectangle, (qixRect{100000, 0, 108000, 4000}));
  // One region per stack. The first is in pixels, 16 x 8, while the placement rectangles above are
  // in nanometres.
  const std::vector<qixRect> regions = dapi.GetSubRegions();
  ASSERT_EQ(regions.size(), 2u);
  EXPECT_EQ(regions[0], (qixRect{0, 0, 16, 8}));
  EXPECT_EQ(slide->GetSubRegions(), regions);
  EXPECT_EQ(slide->GetMetadata(Creator).GetString(false), "Scan 2.1 (Build 1200)");
  EXPECT_EQ(slide->GetMetadata(Reference).GetString(false), "Slide 7");
  EXPECT_TRUE(slide->GetMetadata(CreationDateTime).IsNull());
  // The data size is the slide file plus the frame file of each stack, so both stacks' files are
  // summed here.
  const auto etsBytes = std::filesystem::file_size(folder.Vsi().parent_path() / "_slide_/stack1/frame_t.ets") +
                        std::filesystem::file_size(folder.Vsi().parent_path() / "_slide_/stack2/frame_t.ets") +
                        std::filesystem::file_size(folder.Vsi());
  EXPECT_EQ(slide->GetDataSize(), etsBytes);
}

// One stack of three planes, where only the middle plane has a second level. Checks that levels
// are counted per plane and that the raw chunks come back as the expected pixels.
TEST_F(VsiSlide, PlanesLevelsAndRawPixels)
{
  const SlideFolder folder(Folder());
  SlideSpec spec;
  StackSpec stack;
  stack.dimensions = {Planes(3, 0.5)};
  stack.frame = {0, 0, 16, 8};
  stack.gamma = 2.2;
  stack.objective = 20.0;
  spec.stacks = {stack};
  folder.WriteVsi(spec);
  // The spec has no channel dimension, so the fourth index of these chunks is surplus.
  EtsSpec ets = RawChunks(2, 1, 3, 1);
  // Level 1: one 8 x 8 tile of the halved frame.
  ets.chunks.push_back({{0, 0, 1}, 1, GreyTile(8, 8, 77)});
  folder.WriteEts(1, ets);

  auto slide = OpenSlide(folder.Vsi());
  using namespace qixImageKeys;
  // Planes are centred on 0: with a step of 500 nm, index 0, 1, 2 gives -500, 0, 500.
  EXPECT_EQ(slide->GetLayers(), (std::vector<std::int32_t>{-500, 0, 500}));
  auto& mosaic = dynamic_cast<qixVsiSparseImage&>(slide->GetSubImage(0));
  auto& stackImage = dynamic_cast<qixVsiZStackImage&>(*mosaic.GetPlacements()[0].image);
  ASSERT_EQ(stackImage.GetLayerImages().size(), 3u);
  // 250 is exactly halfway between the planes at 0 and 500; the tie goes to 0.
  EXPECT_EQ(stackImage.FindNearestLayer(250).GetMetadata(PhysicalZ).GetInt(), 0);
  // The level 1 chunk above has plane index 1, so the other planes keep a single level.
  EXPECT_EQ(stackImage.GetLayerImages()[1]->GetLevels().size(), 2u);
  EXPECT_EQ(stackImage.GetLayerImages()[0]->GetLevels().size(), 1u);
  // The long constant is 1.8 as a float widened to double. A file gamma of 2.2 gives 1.8 / 2.2,
  // about 0.818.
  EXPECT_FLOAT_EQ(stackImage.GetMetadata(DefaultGamma).GetFloat(), static_cast<float>(1.7999999523162842 / 2.2));
  EXPECT_EQ(stackImage.GetMetadata(Lens).GetDouble(), 20.0);
  EXPECT_EQ(stackImage.GetMetadata(IlluminationMode).GetInt(), 0);

  // The middle plane's pixels: the two raw chunks side by side.
  Bytes want;
  // Seeds from RawChunks for plane 1: column 0 gives 3 * 1 = 3 and column 1 gives 10 + 3 = 13.
  const Bytes left = GreyTile(8, 8, 3);
  const Bytes right = GreyTile(8, 8, 13);
  // The tiles are joined row by row, 8 bytes from the left and then 8 from the right, to make rows
  // of the 16-pixel frame.
  for (int y = 0; y < 8; ++y) {
    want.insert(want.end(), left.begin() + y * 8, left.begin() + y * 8 + 8);
    want.insert(want.end(), right.begin() + y * 8, right.begin() + y * 8 + 8);
  }
  qixImage& level0 = *stackImage.GetLayerImages()[1]->GetLevels()[0];
  EXPECT_EQ(Pixels(level0, 8, 1), want);
  qixImageOptions middle;
  // The option takes a position in nanometres, not a plane index. 0 is the middle plane here, so
  // the stack must draw the same pixels as that plane's level 0.
  middle["physicalz"] = qixVariant(0);
  EXPECT_EQ(Pixels(stackImage, 8, 1, middle), want);
  // The chunk tiles: a template for the first, light tiles for the rest.
  const auto& row = dynamic_cast<qixTiledImage&>(level0).GetTiles()[0];
  // The first chunk sets up the image that later chunks of the same kind share, so the tile types
  // depend on the order in which tiles are made.
  EXPECT_NE(dynamic_cast<qixVsiTemplateTile*>(row[0].get()), nullptr);
  EXPECT_NE(dynamic_cast<qixRawTile*>(row[1].get()), nullptr);
}

TEST_F(VsiSlide, LevelSizesHalveTheFrameAndGridsKeepGaps)
{
  qixVsiFrameFile frames(std::make_shared<qixVsiTransparencyMask>());
  const SlideFolder folder(Folder());
  EtsSpec ets;
  // A tile of one pixel makes each raw chunk a single byte, which keeps the 10 x 5 grid small. The
  // tiles need not cover the frame for the sizes and the grid to be checked.
  ets.tileWidth = ets.tileHeight = 1;
  for (std::uint32_t level = 0; level < 3; ++level)
    ets.chunks.push_back({{0, 0, 0}, level, Bytes{static_cast<std::uint8_t>(level)}});
  // Level 3 gets 10 x 5 chunks except column 3 of row 2, so 49 are written.
  for (std::uint32_t r = 0; r < 5; ++r)
    for (std::uint32_t c = 0; c < 10; ++c)
      if (!(c == 3 && r == 2))
        ets.chunks.push_back({{c, r, 0}, 3, Bytes{1}});
  folder.WriteEts(1, ets);
  // An empty slide file is enough, as Open uses the slide's path to find the frame file and
  // nothing here parses the slide.
  tifftest::WriteFile(folder.Vsi(), Bytes{});
  frames.Open(qixFilename(folder.Vsi().string()), 1, {}, {0, 0, 1001, 1001});
  // Levels 0 to 3 are present.
  EXPECT_EQ(frames.GetLevelCount(), 4);
  // Holds the shared template between calls and is passed by reference, so each call can use or
  // replace what an earlier one left.
  std::shared_ptr<qixFileImage> slot;
  // Each level halves the frame and drops the remainder: 1001 / 2 = 500, then 250.
  const int sizes[] = {1001, 500, 250};
  for (int level = 0; level < 3; ++level) {
    auto image = CreateVsiLevelImage(frames, {0, 0, 1001, 1001}, 0.0f, 0, 0, level, 8, slot);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->GetRawPixelDimensions(), (qixSize{sizes[level], sizes[level]}));
  }
  auto grid = CreateVsiLevelImage(frames, {0, 0, 1001, 1001}, 0.0f, 0, 0, 3, 8, slot);
  ASSERT_TRUE(grid);
  ASSERT_EQ(grid->GetTiles().size(), 5u);
  ASSERT_EQ(grid->GetTiles()[2].size(), 10u);
  // The missing chunk stays a null entry at its own place. Were it left out instead, the tiles to
  // its right would move one column to the left.
  EXPECT_EQ(grid->GetTiles()[2][3], nullptr);
  EXPECT_NE(grid->GetTiles()[2][4], nullptr);
  // The frame file has chunks for index 0 only, so asking for index 1 gives a null image and no
  // exception.
  EXPECT_EQ(CreateVsiLevelImage(frames, {0, 0, 1001, 1001}, 0.0f, 1, 0, 0, 8, slot), nullptr);
}

TEST_F(VsiSlide, ChunkBeyondPackableRangeBecomesTheNewTemplate)
{
  // Only 64 bytes are backed by memory. The reported size is raised to 2^40 + 64 so that the far
  // chunk, 64 bytes at offset 2^40, ends exactly at the end of the file.
  auto file = std::make_shared<tifftest::MemoryFile>(Bytes(64, 0));
  file->SetSize((std::int64_t{1} << 40) + 64);
  qixVsiEtsHeader ets;
  ets.channels = 1;
  ets.compression = 0;
  std::shared_ptr<qixFileImage> slot;
  // 64 bytes are one raw 8 x 8 tile with one channel of 8 bits.
  qixVsiChunk near{0, 64, 0, {}};
  // With an empty slot the tile becomes a template and its image is left in the slot.
  auto first = CreateVsiChunkTile(near, ets, file, 8, {8, 8}, slot);
  EXPECT_NE(dynamic_cast<qixVsiTemplateTile*>(first.get()), nullptr);
  const std::shared_ptr<qixFileImage> firstTemplate = slot;
  // The same chunk again now finds a template, so it gets the light tile and the slot is
  // unchanged.
  auto light = CreateVsiChunkTile(near, ets, file, 8, {8, 8}, slot);
  EXPECT_NE(dynamic_cast<qixRawTile*>(light.get()), nullptr);
  EXPECT_EQ(slot, firstTemplate);
  qixVsiChunk far{std::uint64_t{1} << 40, 64, 0, {}};
  // An offset of 2^40 does not fit the light tile. The chunk gets a full tile, and the slot moves
  // on to its image for the chunks that follow.
  auto full = CreateVsiChunkTile(far, ets, file, 8, {8, 8}, slot);
  EXPECT_NE(dynamic_cast<qixVsiTemplateTile*>(full.get()), nullptr);
  EXPECT_NE(slot, firstTemplate);
  ets.compression = 7;
  // The slot is filled at this point, so the compression is checked even when a template could be
  // reused.
  EXPECT_EQ(Thrown([&] { CreateVsiChunkTile(near, ets, file, 8, {8, 8}, slot); }),
            std::make_pair(1028, std::string("Unexpected compression format in chunk (7)")));
}

TEST_F(VsiSlide, FrameFileLocations)
{
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, const char*>> files;  // folder, file
    const char* found;
  };
  // The cases fix the search order: the folder with underscores goes before the bare one, and
  // within a folder frame_t goes before frame_t_0. The last case shows that the folder outranks
  // the file name, since frame_t_0 in "_slide_" beats frame_t in "slide".
  const Case cases[] = {
      {"only frame_t_0", {{"_slide_", "frame_t_0.ets"}}, "_slide_/stack1/frame_t_0.ets"},
      {"frame_t wins", {{"_slide_", "frame_t_0.ets"}, {"_slide_", "frame_t.ets"}}, "_slide_/stack1/frame_t.ets"},
      {"bare base name", {{"slide", "frame_t_0.ets"}}, "slide/stack1/frame_t_0.ets"},
      {"underscored folder first", {{"slide", "frame_t.ets"}, {"_slide_", "frame_t_0.ets"}},
       "_slide_/stack1/frame_t_0.ets"},
  };
  int n = 0;
  for (const Case& c : cases) {
    // A fresh folder per case; otherwise a file written by an earlier case could win the search.
    const std::filesystem::path dir = Folder() / std::to_string(n++);
    std::filesystem::create_directories(dir);
    const SlideFolder folder(dir);
    for (const auto& [sub, file] : c.files)
      folder.WriteEts(1, RawChunks(1, 1, 1, 1), sub, file);
    qixVsiFrameFile frames(std::make_shared<qixVsiTransparencyMask>());
    // No slide file is written here. The frame file is looked up from the path alone.
    frames.Open(qixFilename(folder.Vsi().string()), 1, {}, {0, 0, 8, 8});
    EXPECT_EQ(frames.GetPath(), qixFilename((dir / c.found).string())) << c.name;
  }
  qixVsiFrameFile missing(std::make_shared<qixVsiTransparencyMask>());
  // Without any candidate file the error is 1037.
  EXPECT_EQ(Thrown([&] { missing.Open(qixFilename((Folder() / "none.vsi").string()), 1, {}, {}); }),
            std::make_pair(1037, std::string("External data not present")));
  // A frame folder that is a link out of the slide's folder is refused.
  const std::filesystem::path elsewhere = Folder() / "elsewhere";
  const std::filesystem::path linked = Folder() / "linked";
  std::filesystem::create_directories(elsewhere);
  std::filesystem::create_directories(linked);
  // The frame file behind the link is a good one, so its location alone causes the refusal.
  SlideFolder(elsewhere).WriteEts(1, RawChunks(1, 1, 1, 1), "_slide_", "frame_t.ets");
  std::filesystem::create_directory_symlink(elsewhere / "_slide_", linked / "_slide_");
  qixVsiFrameFile outside(std::make_shared<qixVsiTransparencyMask>());
  const auto refused = Thrown([&] { outside.Open(qixFilename((linked / "slide.vsi").string()), 1, {}, {0, 0, 8, 8}); });
  EXPECT_EQ(refused.first, 1037);
  EXPECT_NE(refused.second.find("outside the slide's folder"), std::string::npos) << refused.second;
}

TEST_F(VsiSlide, ChunkTableRules)
{
  const SlideFolder folder(Folder());
  tifftest::WriteFile(folder.Vsi(), Bytes{});
  // Kind 4 is the channel and kind 1 the plane dimension, in the opposite order to the other
  // tests. The meaning of the third and fourth index must therefore come from the dimension list,
  // not from a fixed position.
  const qixVsiDimensions dims = {{4, 2, {}}, {1, 3, {}}};  // channel second: index 2; planes index 3
  EtsSpec ets;
  ets.chunks.push_back({{0, 0, 1, 2}, 0, Bytes{1}});
  ets.chunks.push_back({{0, 0, 1, 2}, 0, Bytes{2, 2}});  // the same key: dropped
  ets.chunks.push_back({{0, 0, 0, 0}, 0, Bytes{3}});
  folder.WriteEts(1, ets);
  qixVsiFrameFile frames(std::make_shared<qixVsiTransparencyMask>());
  frames.Open(qixFilename(folder.Vsi().string()), 1, dims, {0, 0, 8, 8});
  ASSERT_EQ(frames.GetChunks().size(), 2u);
  // The key is column, row, plane, channel, level. The stored indices {0, 0, 1, 2} mean channel 1
  // and plane 2 here, so the key has 2 before 1.
  const qixVsiChunk& chunk = frames.GetChunks().at({0, 0, 2, 1, 0});
  // The duplicate had two bytes; a size of 1 shows that the first entry was kept.
  EXPECT_EQ(chunk.size, 1u);
  EXPECT_EQ(chunk.key.channel, 1);
  EXPECT_EQ(chunk.key.z, 2);
  EXPECT_EQ(frames.GetChannelCount(), 2);
  EXPECT_EQ(frames.GetZCount(), 3);

  // A frame file without chunks still opens. The counts fall back to 1 even though the dimensions
  // announce two channels and three planes.
  folder.WriteEts(1, EtsSpec{});
  qixVsiFrameFile empty(std::make_shared<qixVsiTransparencyMask>());
  empty.Open(qixFilename(folder.Vsi().string()), 1, dims, {0, 0, 8, 8});
  EXPECT_TRUE(empty.GetChunks().empty());
  EXPECT_EQ(empty.GetChannelCount(), 1);
  EXPECT_EQ(empty.GetZCount(), 1);
  EXPECT_EQ(empty.GetLevelCount(), 1);
}

namespace {

// A damaged slide: a mutation of a good one-stack slide and the error.
struct Corrupt {
  // Used for both the temporary folder and the test name, so it must be unique and made of
  // letters, digits and underscores.
  const char* name;
  // Runs on the specs before either file is written, so a case can damage the slide, the frame
  // file or both.
  std::function<void(SlideSpec&, EtsSpec&)> mutate;
  int code;
  const char* message;  // a part of the message
};

// The smallest slide that opens: one stack with two planes and one channel, to be paired with
// RawChunks(1, 1, 2, 1). Its 8 x 8 tile fills the default frame.
SlideSpec GoodSpec()
{
  SlideSpec spec;
  StackSpec stack;
  stack.dimensions = {Planes(2, 1.0), Channels({{"A", 500}})};
  spec.stacks = {stack};
  return spec;
}

// The mutations reach into the specs by position. properties[0].fields[0] is the dimension's kind,
// because DimensionProperties writes it first, and indices 0 and 2 of a chunk are its column and
// plane. Cutting a chunk to three indices leaves none for the channel dimension. The overrides d,
// count, size and offset change only that word in the file and leave the rest well formed, so each
// case reaches its own check.
const Corrupt kCorrupt[] = {
    {"vsi_no_display_flow", [](SlideSpec& s, EtsSpec&) { s.displayFlow = false; }, 1037,
     "Display process flow not present"},
    {"vsi_no_stacks", [](SlideSpec& s, EtsSpec&) { s.stacks.clear(); }, 1037, "No stacks present"},
    {"vsi_only_slide_stack", [](SlideSpec& s, EtsSpec&) { s.stacks[0].kind = 256; }, 1028, "No usable stacks"},
    {"vsi_stack_kind_1", [](SlideSpec& s, EtsSpec&) { s.stacks[0].kind = 1; }, 1028, "No usable stacks"},
    {"vsi_time_stack", [](SlideSpec& s, EtsSpec&) { s.stacks[0].dimensions[0].properties[0].fields[0].value = 2; },
     1028, "Time-stack images are not supported"},
    {"vsi_wavelength_stack",
     [](SlideSpec& s, EtsSpec&) { s.stacks[0].dimensions[0].properties[0].fields[0].value = 3; }, 1028,
     "Wavelength images are not supported"},
    {"vsi_phase_stack", [](SlideSpec& s, EtsSpec&) { s.stacks[0].dimensions[0].properties[0].fields[0].value = 9; },
     1028, "Phase images are not supported"},
    {"vsi_unexpected_dimension",
     [](SlideSpec& s, EtsSpec&) { s.stacks[0].dimensions[0].properties[0].fields[0].value = 5; }, 1037,
     "Unexpected dimension (5)"},
    {"vsi_no_frames", [](SlideSpec& s, EtsSpec&) { s.stacks[0].withFrames = false; }, 1037, "No frames present"},
    {"vsi_no_property_set", [](SlideSpec& s, EtsSpec&) { s.propertySet = false; }, 1037,
     "Image collection property set not present"},
    {"vsi_frame_compression_1", [](SlideSpec& s, EtsSpec&) { s.stacks[0].frameCompression = 1; }, 1037,
     "Invalid frame compression format (1)"},
    {"vsi_frame_compression_lead", [](SlideSpec& s, EtsSpec&) { s.stacks[0].frameCompression = 5; }, 1028,
     "JPEG lossless Lead Tools not supported"},
    {"vsi_ets_component_type", [](SlideSpec&, EtsSpec& e) { e.componentType = 3; }, 1028,
     "Unsupported component type (3)"},
    {"vsi_chunk_d_3", [](SlideSpec&, EtsSpec& e) { e.chunks[0].indices.resize(2); }, 1037, "Too few dimensions (2)"},
    {"vsi_chunk_fewer_indices_than_dimensions", [](SlideSpec&, EtsSpec& e) { e.chunks[0].indices.resize(3); }, 1037,
     "indices"},
    {"vsi_chunk_index_2_31", [](SlideSpec&, EtsSpec& e) { e.chunks[0].indices[0] = 0x80000000u; }, 1037,
     "out of range"},
    {"vsi_chunk_plane_huge", [](SlideSpec&, EtsSpec& e) { e.chunks[0].indices[2] = 100000; }, 1037, "out of range"},
    {"vsi_chunk_level_huge", [](SlideSpec&, EtsSpec& e) { e.chunks[0].level = 40; }, 1037, "out of range"},
    {"vsi_chunk_beyond_file", [](SlideSpec&, EtsSpec& e) { e.chunks[0].size = 0x7FFFFFFFu; }, 1037,
     "beyond the end"},
    {"vsi_chunk_offset_2_40", [](SlideSpec&, EtsSpec& e) { e.chunks[0].offset = std::uint64_t{1} << 40; }, 1037,
     "beyond the end"},
    {"vsi_chunk_count_absurd", [](SlideSpec&, EtsSpec& e) { e.count = 0xFFFFFFFFu; }, 1037, "does not fit"},
    {"vsi_chunk_d_absurd", [](SlideSpec&, EtsSpec& e) { e.chunks[0].d = 0x40000000u; }, 1037, "does not fit"},
    {"vsi_no_chunks", [](SlideSpec&, EtsSpec& e) { e.chunks.clear(); }, 1028, "No image data in stacks"},
    {"vsi_unsupported_unit", [](SlideSpec& s, EtsSpec&) { s.stacks[0].unit = "10^-6m"; }, 1028,
     "Unsupported unit"},
    {"vsi_bits_0", [](SlideSpec& s, EtsSpec&) { s.stacks[0].bits = 0; }, 1037, "Unsupported bits per sample (0)"},
    {"vsi_bits_17", [](SlideSpec& s, EtsSpec&) { s.stacks[0].bits = 17; }, 1037, "Unsupported bits per sample (17)"},
    {"vsi_bits_32", [](SlideSpec& s, EtsSpec&) { s.stacks[0].bits = 32; }, 1037, "Unsupported bits per sample (32)"},
    {"vsi_bits_negative", [](SlideSpec& s, EtsSpec&) { s.stacks[0].bits = -8; }, 1037, "Unsupported bits per sample"},
};

class VsiCorrupt : public ::testing::TestWithParam<Corrupt> {};

}  // namespace

TEST_P(VsiCorrupt, GivesItsError)
{
  const Corrupt& c = GetParam();
  const SlideFolder folder(qixtest::TempDir(c.name));
  SlideSpec spec = GoodSpec();
  EtsSpec ets = RawChunks(1, 1, 2, 1);
  c.mutate(spec, ets);
  folder.WriteVsi(spec);
  folder.WriteEts(1, ets);
  // Opening and drawing are both inside, so an error counts whether it is raised while parsing or
  // only when pixels are needed.
  const auto [code, message] = Thrown([&] {
    auto slide = OpenSlide(folder.Vsi());
    qixRawBufferImage small(16, 16, qixPixelFormatDefault);
    slide->ScaleFromROIToROI(small, slide->GetBounds(), small.GetBounds(), qixEmptyOptions);
  });
  EXPECT_EQ(code, c.code) << message;
  // Messages may hold values that vary, so a part of the text is enough; the code must match
  // exactly.
  EXPECT_NE(message.find(c.message), std::string::npos) << message;
}

INSTANTIATE_TEST_SUITE_P(Cases, VsiCorrupt, ::testing::ValuesIn(kCorrupt),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(VsiSlide, RootWithoutCollectionAndLoopingRoot)
{
  const SlideFolder folder(Folder());
  Volume root;
  // One harmless inline field and no field 2000, so the root itself reads well and only the
  // collection is missing.
  root.Inline(2, 0);
  tifftest::WriteFile(folder.Vsi(), MakeVsiFile(root));
  EXPECT_EQ(Thrown([&] { OpenSlide(folder.Vsi()); }),
            std::make_pair(1037, std::string("Image collection not present")));
  Volume loop;
  loop.Inline(2, 0).Inline(3, 0);
  // Field offsets count from the volume's start. The first field sits behind the 24-byte volume
  // header, so 24 sends the second field back to the first. Reading must end with an error instead
  // of going round.
  loop.fields[1].next = 24;
  tifftest::WriteFile(folder.Vsi(), MakeVsiFile(loop));
  EXPECT_EQ(Thrown([&] { OpenSlide(folder.Vsi()); }).first, 1037);
}

TEST_F(VsiSlide, MacroOfTheSlideStack)
{
  struct Case {
    qixSize size;
    qixRect label;
    std::int32_t angle;  // 0: none
  };
  // The label is the square at the top left with the macro's shorter side as its edge, 30 here.
  // The tall macro also gets an angle of 270; the wide one gets none.
  const Case cases[] = {{{30, 90}, {0, 0, 30, 30}, 270}, {{90, 30}, {0, 0, 30, 30}, 0}};
  int n = 0;
  for (const Case& c : cases) {
    const std::filesystem::path dir = Folder() / std::to_string(n++);
    std::filesystem::create_directories(dir);
    const SlideFolder folder(dir);
    SlideSpec spec = GoodSpec();
    // A copy of the good stack with kind 256, the slide stack whose presence lets the macro show.
    // It needs its own index, and so its own frame file.
    StackSpec overview = spec.stacks[0];
    overview.index = 2;
    overview.kind = 256;
    spec.stacks.push_back(overview);
    folder.WriteVsi(spec, c.size);
    folder.WriteEts(1, RawChunks(1, 1, 2, 1));
    folder.WriteEts(2, RawChunks(1, 1, 2, 1));
    auto slide = OpenSlide(folder.Vsi());
    using namespace qixImageKeys;
    qixImage* macro = slide->GetMetaImage(SlideImage);
    ASSERT_NE(macro, nullptr);
    EXPECT_EQ(macro->GetRawPixelDimensions(), c.size);
    EXPECT_EQ((qixRect{macro->GetMetadata(LabelLeft).GetInt(), macro->GetMetadata(LabelTop).GetInt(),
                       macro->GetMetadata(LabelRight).GetInt(), macro->GetMetadata(LabelBottom).GetInt()}),
              c.label);
    // No angle means the entry is absent, not that it is 0.
    EXPECT_EQ(macro->GetMetadata(LabelAngle).IsNull(), c.angle == 0);
    EXPECT_EQ(slide->GetMetadata(DefaultViewingAngle).IsNull(), c.angle == 0);
    if (c.angle) {
      EXPECT_EQ(slide->GetMetadata(Orientation).GetInt(), 270);
    }
    // Both stacks' frame files count in the data size.
    EXPECT_EQ(slide->GetDataSize(), std::filesystem::file_size(folder.Vsi()) +
                                        2 * std::filesystem::file_size(dir / "_slide_/stack1/frame_t.ets"));
  }
  // Without a slide stack the macro is not shown.
  const SlideFolder folder(Folder());
  folder.WriteVsi(GoodSpec(), qixSize{30, 90});
  folder.WriteEts(1, RawChunks(1, 1, 2, 1));
  EXPECT_EQ(OpenSlide(folder.Vsi())->GetMetaImage(qixImageKeys::SlideImage), nullptr);
}

TEST_F(VsiSlide, DocumentRecordRules)
{
  const std::filesystem::path dir = Folder();
  const SlideFolder folder(dir);
  SlideSpec spec = GoodSpec();
  // Five planes with a step of 0.25 micrometres, 250 nm: positions -500 to 500.
  spec.stacks[0].dimensions[0] = Planes(5, 0.25);
  StackSpec dropped = spec.stacks[0];
  dropped.index = 2;
  // A kind that is not kept: the record below has one stack, yet the file of this one still counts
  // in frameTotal.
  dropped.kind = 5;
  // A time dimension of size 1 is accepted.
  dropped.dimensions.push_back({1, {DimensionProperties(2)}});
  spec.stacks.push_back(dropped);
  // Three words instead of two, to show that the length must match exactly.
  spec.versionPair = U32Bytes({3, 1200, 0});
  spec.creatorName = "";
  spec.created = 1622473135;
  folder.WriteVsi(spec);
  folder.WriteEts(1, RawChunks(1, 1, 5, 1));
  EtsSpec third = RawChunks(1, 1, 5, 1);
  // The time dimension makes three, so each chunk needs a fifth index besides column, row, plane
  // and channel.
  for (Chunk& chunk : third.chunks)
    chunk.indices.push_back(0);
  folder.WriteEts(2, third);
  qixLocalFile file{qixFilename(folder.Vsi().string())};
  qixFileAccessor accessor = file.OpenRead(0, 0);
  const qixVsiVolume root(accessor, 8);
  qixVsiDocument document;
  ReadVsiImageCollection(document, accessor, root.Find(2000)->dataPosition);
  ASSERT_EQ(document.stacks.size(), 1u);
  EXPECT_EQ(document.stacks[0]->zStep, 250);
  EXPECT_EQ(document.stacks[0]->dimensions.size(), 2u);
  EXPECT_EQ(document.stacks[0]->dimensions[1].values[0].name, "A");
  // Covers the dropped stack's frame file as well.
  EXPECT_EQ(document.frameTotal, std::filesystem::file_size(dir / "_slide_/stack1/frame_t.ets") +
                                     std::filesystem::file_size(dir / "_slide_/stack2/frame_t.ets"));
  EXPECT_EQ(document.version[1], 0);  // a pair of 12 bytes is not read
  EXPECT_EQ(document.GetVersionText(), "");
  EXPECT_EQ(document.GetReferenceText(), "");
  EXPECT_EQ(document.displayLayers.size(), 1u);
  EXPECT_EQ(document.properties.document.creationTime.GetTime(), 1622473135);
  // The spec sets no bits; 8 is the default.
  EXPECT_EQ(document.stacks[0]->properties.GetBitsPerChannel(), 8);
  // StackVolume writes no such field, so this is the value for an absent one.
  EXPECT_EQ(document.stacks[0]->properties.value2031, 0xFFFFFFFFu);
  auto slide = OpenSlide(folder.Vsi());
  EXPECT_EQ(slide->GetMetadata(qixImageKeys::CreationDateTime).GetString(false), "2021-05-31T14:58:55Z");
  EXPECT_TRUE(slide->GetMetadata(qixImageKeys::Creator).IsNull());
  EXPECT_EQ(slide->GetLayers(), (std::vector<std::int32_t>{-500, -250, 0, 250, 500}));
}

TEST_F(VsiSlide, DamagedCopiesFailCleanly)
{
  // Random bytes of a good slide and of its frame file changed, one file at
  // a time: every outcome is the slide or a qixException, never a crash
  // (these tests run under AddressSanitizer).
  const std::filesystem::path dir = Folder();
  const SlideFolder folder(dir);
  SlideSpec spec = GoodSpec();
  // A mask and, below, a macro are included so that the damage can also hit the data read for
  // them.
  spec.stacks[0].mask = MakeMask(8, 8, {{{0, 0, {{0, {0x0002, 0xFF04}}}}}});
  const Bytes vsi = MakeVsiFile(RootVolume(spec), qixSize{6, 9});
  const Bytes ets = MakeEtsFile(RawChunks(1, 1, 2, 1));
  // The fixed seed makes a failing round repeatable with the same standard library.
  std::mt19937 random(55);
  for (int round = 0; round < 160; ++round) {
    // Each round starts from the intact bytes, so damage does not add up. Even rounds hit the
    // slide and odd rounds the frame file, 80 of each.
    Bytes v = vsi, e = ets;
    Bytes& target = round % 2 ? e : v;
    for (int k = 0; k < 4; ++k) {
      const std::size_t at = std::uniform_int_distribution<std::size_t>(0, target.size() - 1)(random);
      target[at] = static_cast<std::uint8_t>(random());
    }
    // Both files are written each round, which also replaces the file damaged in the round before.
    tifftest::WriteFile(folder.Vsi(), v);
    std::filesystem::create_directories(dir / "_slide_/stack1");
    tifftest::WriteFile(dir / "_slide_/stack1/frame_t.ets", e);
    // The result is dropped on purpose, since a slide that still opens is as good an outcome as an
    // exception.
    Thrown([&] {
      auto slide = OpenSlide(folder.Vsi());
      qixRawBufferImage small(16, 16, qixPixelFormatDefault);
      slide->ScaleFromROIToROI(small, slide->GetBounds(), small.GetBounds(), qixEmptyOptions);
    });
  }
}

TEST_F(VsiSlide, SizesOfTenBytesGiveNoDimensions)
{
  const std::filesystem::path dir = Folder();
  const SlideFolder folder(dir);
  SlideSpec spec = GoodSpec();
  // Sizes are 4 bytes each and 10 is no multiple of 4. The whole list is then ignored, although
  // the dimension volumes are still in the file.
  spec.stacks[0].sizes = Bytes(10, 1);
  folder.WriteVsi(spec);
  folder.WriteEts(1, RawChunks(1, 1, 1, 1));
  qixLocalFile file{qixFilename(folder.Vsi().string())};
  qixFileAccessor accessor = file.OpenRead(0, 0);
  const qixVsiVolume root(accessor, 8);
  qixVsiDocument document;
  ReadVsiImageCollection(document, accessor, root.Find(2000)->dataPosition);
  ASSERT_EQ(document.stacks.size(), 1u);
  EXPECT_TRUE(document.stacks[0]->dimensions.empty());
  // Without a plane dimension the step keeps its default of 1.
  EXPECT_EQ(document.stacks[0]->zStep, 1);
}
