// The VMS reader on slides written here: JPEG tile grids per layer (our
// encoder), JPEG maps, a TIFF macro and the authentication code.
#include "formats/vms/qixVmsFileSets.h"
#include "formats/vms/qixVmsImage.h"
#include "image/qixImageFormatRegistry.h"
#include "image/qixMetadataKeys.h"
#include "tests/common/TestData.h"
#include "tests/formats/QixiFixture.h"
#include "tests/formats/TiffImageFiles.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace tifftest;
using namespace qixitest;
namespace fs = std::filesystem;

namespace {

namespace K = qixImageKeys;

// The documented code, computed here independently of the reader.
std::uint32_t AuthCodeOf(const Bytes& bytes)
{
  // An FNV-1a hash over eight sampled bytes: four fixed positions and four at fifths of the size.
  // Positions wrap at the end, so in 1000 bytes position 1024 reads byte 24. The input must not be
  // empty, as the size is the divisor. A result of 0 is turned into 1.
  const std::int64_t size = static_cast<std::int64_t>(bytes.size());
  std::uint32_t code = 0x811C9DC5u;
  for (const std::int64_t p : {std::int64_t{16}, std::int64_t{64}, std::int64_t{256}, std::int64_t{1024}, size / 5,
                               2 * size / 5, 3 * size / 5, 4 * size / 5})
    code = (code ^ bytes[static_cast<std::size_t>(p % size)]) * 16777619u;
  return code == 0 ? 1 : code;
}

// Both maps are keyed by file name. The pictures are kept from before the lossy encoding, so
// comparisons with them need a tolerance.
struct VmsSlide {
  fs::path header;
  std::map<std::string, Bytes> pictures;  // source RGB of every JPEG file
  std::map<std::string, Jpeg> streams;    // and its stream with the restart positions
};

// Two layers (n = 0, 1; spacing 2, offset 1: z 2 and 4), each 2 x 1 tiles
// of 32 x 16, and a 16 x 4 map per layer.
VmsSlide WriteVmsSlide(const char* name, const std::string& extra, bool goodCode = true, int restartInterval = 0)
{
  VmsSlide s;
  const fs::path dir = qixtest::TempDir(name);
  s.header = dir / "slide.vms";
  // Each file gets its own seed, so a tile or map taken from the wrong place shows up as a pixel
  // difference.
  auto writeJpeg = [&](const std::string& file, int w, int h, int seed) {
    Bytes picture = SmoothPicture(w, h, seed);
    const Jpeg jpeg = EncodeJpeg(picture, w, h, restartInterval);
    WriteFile(dir / file, jpeg.stream);
    s.pictures[file] = picture;
    s.streams[file] = jpeg;
  };
  writeJpeg("t00.jpg", 32, 16, 0);
  writeJpeg("t10.jpg", 32, 16, 1);
  writeJpeg("u00.jpg", 32, 16, 2);
  writeJpeg("u10.jpg", 32, 16, 3);
  writeJpeg("map0.jpg", 16, 4, 4);
  writeJpeg("map1.jpg", 16, 4, 5);
  ImageSpec macro;
  macro.width = 24;
  macro.height = 9;
  WriteFile(dir / "macro.tif", MakeImageFile(macro));
  // The code covers the first layer's map as it lies on disk, so it is worked out after that file
  // is written. Tests may then change tiles or other keys without upsetting it.
  const std::uint32_t code = AuthCodeOf(ReadFile(dir / "map0.jpg")) + (goodCode ? 0 : 1);
  // The z of layer n is (n + offset) * spacing: (0 + 1) * 2 = 2 and (1 + 1) * 2 = 4. The extra
  // text comes last and continues the same section, so it can simply hold further keys.
  std::ofstream(s.header) << "[Virtual Microscope Specimen]\nNoLayers=2\nLayerSpacing=2\nLayerOffset=1\n"
                             "NoJpegColumns=2\nNoJpegRows=1\nImageFile=t00.jpg\nImageFile(1,0)=t10.jpg\n"
                             "ImageFile(1,0,0)=u00.jpg\nImageFile(1,1,0)=u10.jpg\nMapFile=map0.jpg\nMapFile(1)=map1.jpg\n"
                             "PhysicalWidth=6401\nPhysicalHeight=1600\nMapPhysicalWidth=6400\nMapPhysicalHeight=1600\n"
                             "SourceLens=20\nReference=R-9\nMacroImage=macro.tif\n"
                          << "AuthCode=" << code << "\n"
                          << extra;
  return s;
}

std::unique_ptr<qixVmsImage> OpenVms(const VmsSlide& s)
{
  // The image takes over the file object. The slide structure need not outlive the call, as the
  // files stay on disk.
  return std::make_unique<qixVmsImage>(std::make_unique<qixLocalFile>(qixFilename(s.header.string())),
                                       qixEmptyOptions);
}

int MaxDifference(const Bytes& a, const Bytes& b)
{
  // 1000 is more than two bytes can differ by, so pictures of unequal size fail any tolerance used
  // here.
  if (a.size() != b.size())
    return 1000;
  int worst = 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    worst = std::max(worst, std::abs(static_cast<int>(a[i]) - static_cast<int>(b[i])));
  return worst;
}

// The left or right half of a 64 x 16 layer drawn as RGB.
Bytes Half(const Bytes& layer, int half)
{
  // Cuts 32 pixels from each 64-pixel row: for the right half, row 2 starts at (2 * 64 + 32) * 3 =
  // 480 and ends at 576.
  Bytes out;
  for (int y = 0; y < 16; ++y)
    out.insert(out.end(), layer.begin() + (y * 64 + half * 32) * 3, layer.begin() + (y * 64 + half * 32 + 32) * 3);
  return out;
}

}  // namespace

TEST(VmsImage, OpensLayerGridsMapsAndMacro)
{
  const VmsSlide s = WriteVmsSlide("vms-open", "");
  auto image = OpenVms(s);
  // Two tiles of 32 pixels side by side and one row of 16.
  EXPECT_EQ(image->GetRawPixelDimensions(), (qixSize{64, 16}));
  EXPECT_EQ(image->GetLayers(), (std::vector<std::int32_t>{2, 4}));
  ASSERT_EQ(image->GetLayerImages().size(), 2u);
  EXPECT_EQ(image->GetPhysicalBounds(), (qixRect{-1, 0, 6400, 1600}));  // odd width starts at -1
  EXPECT_EQ(image->GetMetadata(K::Reference).GetString(false), "R-9");
  // The layer is 64 pixels wide and the map 16, hence 4.
  EXPECT_EQ(image->GetMetadata(K::PyramidRatio).GetInt64(), 4);
  EXPECT_DOUBLE_EQ(image->GetMetadata(K::DefaultGamma).GetDouble(), 1.8);
  const char* tiles[2][2] = {{"t00.jpg", "t10.jpg"}, {"u00.jpg", "u10.jpg"}};
  for (int layer = 0; layer < 2; ++layer) {
    // Each layer is drawn whole and then cut at the tile border, which checks both the place and
    // the content of its tiles. The limit of 3 allows for JPEG loss.
    const Bytes drawn = Pixels(*image->GetLayerImages()[static_cast<std::size_t>(layer)], 8, 3);
    for (int half = 0; half < 2; ++half)
      EXPECT_LE(MaxDifference(Half(drawn, half), s.pictures.at(tiles[layer][half])), 3) << layer << half;
  }
  EXPECT_LE(MaxDifference(Pixels(*image->GetMapImages()[1], 8, 3), s.pictures.at("map1.jpg")), 3);
  ASSERT_NE(image->GetMetaImage(K::SlideImage), nullptr);
  // A third of the 24-pixel macro width is taken as the label.
  EXPECT_EQ(image->GetMetaImage(K::SlideImage)->GetMetadata(K::LabelRight).GetInt64(), 8);
  EXPECT_NE(image->GetMetaImage(K::LabelImage), nullptr);
  // ConvertTo draws the layer nearest z 0 rather than leaving the target untouched.
  EXPECT_LE(MaxDifference(Half(Pixels(*image, 8, 3), 0), s.pictures.at("t00.jpg")), 3);
}

TEST(VmsImage, ChoosesMapOrLayerByScaleAndPlane)
{
  auto image = OpenVms(WriteVmsSlide("vms-choose", ""));
  const auto& layers = image->GetLayerImages();
  const auto& maps = image->GetMapImages();
  EXPECT_EQ(image->ChooseImage(0.25, 0), maps[0].get());  // exactly the map ratio
  // The plane chooses among the maps as well: z 4 belongs to the second layer.
  EXPECT_EQ(image->ChooseImage(0.25, 4), maps[1].get());
  // Just above the ratio 1/4 the map would have to be enlarged, so the layer is used.
  EXPECT_EQ(image->ChooseImage(0.3, 0), layers[0].get());
  EXPECT_EQ(image->ChooseImage(1.0, 3), layers[0].get());  // equally near: the earlier
  // A plane outside the range is no error; the outermost layer is the nearest.
  EXPECT_EQ(image->ChooseImage(1.0, 100), layers[1].get());
}

TEST(VmsImage, ScannerModelFillsModelNameAndGamma)
{
  // The model comes in through the extra header text; without it the slide has the default gamma
  // of 1.8 seen in the first test.
  auto image = OpenVms(WriteVmsSlide("vms-model", "HardwareModel=K23519-01\n"));
  EXPECT_EQ(image->GetMetadata(K::HardwareModel).GetString(false), "K23519-01");
  EXPECT_EQ(image->GetMetadata(K::HardwareModelName).GetString(false), "Ostrel A5");
  EXPECT_FLOAT_EQ(image->GetMetadata(K::DefaultGamma).GetFloat(), 2.2f);  // the model's, not the 1.8 default
}

TEST(VmsImage, OptimisationRecordsGoToTheTilesInOrder)
{
  // Tiles with a restart marker after every MCU row (4 MCUs of 8 x 8), so
  // that decoding can start at any row; the records list each tile's row
  // starts, 40 bytes a row, layer by layer, row by row, column by column.
  VmsSlide s = WriteVmsSlide("vms-opt", "OptimisationFile=slide.opt\n", true, 4);
  auto writeRecords = [&](const std::vector<std::string>& order) {
    Bytes records;
    for (const std::string& file : order)
      for (int row = 0; row < 2; ++row) {
        // Only the first four bytes of a record carry the position, low byte first. The rest is
        // filled with a value other than zero, so a reader that took it for part of the position
        // would land in the wrong place.
        Bytes record(40, 0xEE);
        // These are positions in the JPEG stream noted by the encoder, one for each of the two MCU
        // rows, counted from the start of that tile's own file.
        const auto position = static_cast<std::uint32_t>(s.streams.at(file).restartOffsets.at(row));
        for (int k = 0; k < 4; ++k)
          record[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(position >> (8 * k));
        records.insert(records.end(), record.begin(), record.end());
      }
    WriteFile(s.header.parent_path() / "slide.opt", records);
  };
  // The lower MCU row of each tile, decoded on its own.
  auto lowerRowDifference = [&](qixImage& layer, int column, const std::string& file) {
    const qixPixelFormat rgb{8, 3, qixPixelFormat::PackingBytes, 0, qixPixelFormat::ModelRGB};
    qixRawBufferImage out({32, 8}, rgb);
    // Rows 8 to 16 are requested at full size, so nothing above them is asked for and no scaling
    // blurs the comparison.
    layer.ScaleFromROIToROI(out, {column * 32, 8, column * 32 + 32, 16}, {0, 0, 32, 8}, qixEmptyOptions);
    Bytes got;
    for (int y = 0; y < 8; ++y)
      got.insert(got.end(), out.GetPixelAddress({0, y}, true), out.GetPixelAddress({0, y}, true) + 32 * 3);
    // The first 8 rows, 8 * 32 * 3 = 768 bytes, are left out to match the part drawn.
    const Bytes& picture = s.pictures.at(file);
    return MaxDifference(got, Bytes(picture.begin() + 8 * 32 * 3, picture.end()));
  };
  const char* tiles[2][2] = {{"t00.jpg", "t10.jpg"}, {"u00.jpg", "u10.jpg"}};
  // The second half of the test rests on this: if both tiles of a layer had their lower row at the
  // same position, swapping the records would change nothing.
  for (int layer = 0; layer < 2; ++layer)
    ASSERT_NE(s.streams.at(tiles[layer][0]).restartOffsets.at(1), s.streams.at(tiles[layer][1]).restartOffsets.at(1));

  writeRecords({"t00.jpg", "t10.jpg", "u00.jpg", "u10.jpg"});
  {
    // The scope ends this image before slide.opt is written again; the next one is opened
    // afterwards and reads the new records.
    auto image = OpenVms(s);
    for (int layer = 0; layer < 2; ++layer)
      for (int column = 0; column < 2; ++column)
        EXPECT_LE(lowerRowDifference(*image->GetLayerImages()[static_cast<std::size_t>(layer)], column,
                                     tiles[layer][column]),
                  3)
            << layer << column;
  }
  // Records in another order start the rows at the wrong bytes: the tiles
  // really decode from the positions given.
  writeRecords({"t10.jpg", "t00.jpg", "u00.jpg", "u10.jpg"});
  {
    auto image = OpenVms(s);
    // The start value counts as a mismatch. Decoding from a wrong position may throw or give wrong
    // pixels, and both outcomes satisfy the check below.
    int difference = 1000;
    try {
      difference = lowerRowDifference(*image->GetLayerImages()[0], 0, "t00.jpg");
    } catch (const qixException&) {
    }
    EXPECT_GT(difference, 3);
  }
}

TEST(VmsImage, BadSlidesGiveErrors)
{
  // Thrown gives the error code first; 1032 is expected for a wrong code and, next, for an absent
  // one.
  EXPECT_EQ(Thrown([] { OpenVms(WriteVmsSlide("vms-code", "", false)); }).first, 1032);
  EXPECT_EQ(Thrown([] {
              const VmsSlide s = WriteVmsSlide("vms-nocode", "");
              std::ofstream(s.header, std::ios::app) << "[Other]\n";
              std::string text;
              {
                // The inner scope closes the reading stream before the same header is opened for
                // writing.
                std::ifstream in(s.header);
                text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
              }
              // Renaming the key keeps the correct number in the text, so the slide is refused for
              // lacking the key and not for a wrong value.
              text.replace(text.find("AuthCode="), 9, "AuthCodeX=");
              std::ofstream(s.header) << text;
              OpenVms(s);
            }).first,
            1032);
  const VmsSlide outside = WriteVmsSlide("vms-outside", "");
  {
    std::ofstream(outside.header, std::ios::app) << "[Z]\n";
    std::string text;
    std::ifstream in(outside.header);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // The text is in memory by now; the file is closed before it is overwritten.
    in.close();
    // 17 is the length of the text replaced. The map and its code stay as they were, so error 1037
    // comes from the path that leaves the folder.
    text.replace(text.find("ImageFile=t00.jpg"), 17, "ImageFile=../vms-open/t00.jpg");
    std::ofstream(outside.header) << text;
  }
  EXPECT_EQ(Thrown([&] { OpenVms(outside); }).first, 1037);
  // A truncated tile fails when drawn or opened, never crashes.
  const VmsSlide cut = WriteVmsSlide("vms-cut", "");
  const fs::path tile = cut.header.parent_path() / "t10.jpg";
  Bytes bytes = ReadFile(tile);
  // Half a JPEG stream still has a valid start, so the damage may show only when the pixels are
  // decoded.
  bytes.resize(bytes.size() / 2);
  WriteFile(tile, bytes);
  // The result is dropped on purpose: an exception while opening, one while drawing, or none at
  // all is accepted.
  Thrown([&] {
    auto image = OpenVms(cut);
    Pixels(*image, 8, 3);
  });
}

TEST(VmsImage, RegisteredByExtension)
{
  // The functions are compared by address, so the entry must lead to this very reader and file
  // set. Should the extension occur twice, the last entry decides.
  bool found = false;
  for (const qixImageFormatEntry& entry : KnownImageFormats())
    if (qixString(entry.extensions) == "vms")
      found = entry.fromFile == &CreateVmsImage && entry.fileSet == &CreateVmsFileSet && entry.flags == 0x41;
  EXPECT_TRUE(found);
}
