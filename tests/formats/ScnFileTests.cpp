// SCN files made here from XML in the maker's layout: a bright-field slide
// (overview and two regions of two levels each) compared with OpenSlide,
// and a fluorescence region of three channels, one of them in three focal
// planes.
#include "formats/scn/qixScnImage.h"
#include "formats/scn/qixSingleWavelengthImage.h"
#include "image/qixMetadataKeys.h"
#include "image/qixPyramidImage.h"
#include "image/qixSparseImage.h"
#include "image/qixZStackImageLayers.h"
#include "tests/common/TestData.h"
#include "tests/formats/SvsTestSupport.h"

#include <gtest/gtest.h>

using namespace svstest;
using tifftest::Thrown;

namespace {

// The scn element is left open here, so a well-formed description has to append its own closing
// tag. The "malformed" case further down leaves it out on purpose.
const char* const kHeader =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
    "<scn xmlns=\"http://www.leica-microsystems.com/scn/2010/10/01\">";

// An empty channels string leaves out the channelSettings element altogether instead of writing an
// empty one, so bright-field images carry no channel list.
std::string Settings(const char* objective, const char* source, const std::string& channels = "")
{
  return std::string("<scanSettings><objectiveSettings><objective>") + objective +
         "</objective></objectiveSettings><illuminationSettings><numericalAperture>0.7</numericalAperture>"
         "<illuminationSource>" + source + "</illuminationSource></illuminationSettings>" +
         (channels.empty() ? "" : "<channelSettings>" + channels + "</channelSettings>") + "</scanSettings>";
}

std::string Image(const std::string& name, const std::string& dimensions, const std::string& view,
                  const std::string& settings)
{
  return "<image name=\"" + name + "\"><creationDate>2012-01-25T10:05:45.49Z</creationDate>"
         "<device model=\"Leica SCN400;Leica SCN\" version=\"1.4.0.10000 2011/11/09\"/>"
         "<pixels>" + dimensions + "</pixels>" + view + settings + "</image>";
}

// Sizes are in pixels. r is the pyramid level, 0 being the largest, and ifd is the position of the
// directory in the list given to MakeFile, counted from 0. extra is pasted in as raw attributes
// and carries the c and z of fluorescence planes.
std::string Dimension(int w, int h, int r, int ifd, const char* extra = "")
{
  return "<dimension sizeX=\"" + std::to_string(w) + "\" sizeY=\"" + std::to_string(h) + "\" r=\"" +
         std::to_string(r) + "\" ifd=\"" + std::to_string(ifd) + "\" " + extra + "/>";
}

// Values are nanometres on the slide, unlike the pixels of Dimension. The position comes first in
// the parameters although the size is written first in the XML.
std::string View(int x, int y, int w, int h, int spacingZ = 0)
{
  return "<view sizeX=\"" + std::to_string(w) + "\" sizeY=\"" + std::to_string(h) + "\" offsetX=\"" +
         std::to_string(x) + "\" offsetY=\"" + std::to_string(y) + "\" spacingZ=\"" + std::to_string(spacingZ) +
         "\"/>";
}

// The seed shifts red and blue so that directories of the same file differ, and a level read from
// the wrong directory shows up in a pixel comparison; green depends on y alone. Sums wrap at 256:
// with seed 2, x = 100 and y = 0 give red 302 - 256 = 46, green 0 and blue 214.
Directory Colour(int w, int h, int seed)
{
  Directory d;
  d.width = w;
  d.height = h;
  // The seed is captured by value because the function object outlives this call inside the
  // returned Directory.
  d.pixel = [seed](int x, int y) {
    return std::array<std::uint8_t, 3>{static_cast<std::uint8_t>(x * 3 + seed), static_cast<std::uint8_t>(y * 5),
                                       static_cast<std::uint8_t>((x + y) * 2 + seed * 7)};
  };
  return d;
}

// Colour supplies the size and the remaining settings; the sample count and the pixel function are
// then replaced together, as one sample needs just the first array element. The ramp adds 0 to 15
// to value, so the largest value used here, 200, ends at 215 and does not wrap.
Directory Grey(int w, int h, int value)
{
  Directory d = Colour(w, h, 0);
  d.samples = 1;
  d.pixel = [value](int x, int) {
    return std::array<std::uint8_t, 3>{static_cast<std::uint8_t>(value + x % 16), 0, 0};
  };
  return d;
}

// Overview 400 x 150 of a 16 x 6 mm slide; region 1 (512 x 384 at 500 nm
// per pixel) at 1 mm, 1 mm; region 2 (384 x 256) at 2 mm, 1.5 mm; each with
// a half-size level; a small unreferenced label directory last.
std::filesystem::path MakeBrightfield(const std::filesystem::path& dir)
{
  // The ifd numbers 0 to 4 must match the order of the directories written below. View sizes
  // follow from the pixel counts: 512 pixels of 500 nm are 256000 nm, while an overview pixel
  // covers 16000000 / 400 = 40000 nm.
  const std::string xml =
      std::string(kHeader) +
      "<collection name=\"SCN_12345_A\" sizeX=\"16000000\" sizeY=\"6000000\"><barcode>QIX-SCN-0042</barcode>" +
      Image("overview", Dimension(400, 150, 0, 0), View(0, 0, 16000000, 6000000), Settings("0.625", "brightfield")) +
      Image("region1", Dimension(512, 384, 0, 1) + Dimension(256, 192, 1, 2), View(1000000, 1000000, 256000, 192000),
            Settings("20", "brightfield")) +
      Image("region2", Dimension(384, 256, 0, 3) + Dimension(192, 128, 1, 4), View(2000000, 1500000, 192000, 128000),
            Settings("20", "brightfield")) +
      "</collection></scn>";
  Directory overview = Colour(400, 150, 1);
  // The XML travels as the description of the first directory, which is also the overview's own.
  overview.description = xml;
  Directory label = Colour(100, 80, 9);
  label.tiled = false;
  const auto path = dir / "brightfield.scn";
  // The label comes sixth, as directory 5, which no dimension names. Inserting a directory before
  // it means renumbering the ifd values in the XML.
  tifftest::WriteFile(path, MakeFile({overview, Colour(512, 384, 2), Colour(256, 192, 3), Colour(384, 256, 4),
                                      Colour(192, 128, 5), label}));
  return path;
}

// The image takes ownership of the file. A description it cannot use makes this construction
// throw, which the refusal test relies on.
std::unique_ptr<qixScnImage> OpenScn(const std::filesystem::path& path)
{
  return std::make_unique<qixScnImage>(std::make_unique<qixLocalFile>(qixFilename(path.string())));
}

TEST(ScnFile, BrightfieldRegionsFormOneMosaicBesideTheOverview)
{
  const auto path = MakeBrightfield(qixtest::TempDir("scn-brightfield"));
  auto slide = OpenScn(path);
  using namespace qixImageKeys;
  ASSERT_EQ(slide->GetSubImageCount(), 1u);
  auto* mosaic = dynamic_cast<qixSparseImage*>(&slide->GetSubImage(0));
  ASSERT_NE(mosaic, nullptr);
  ASSERT_EQ(mosaic->GetPlacements().size(), 2u);
  // The bounds are left, top, right, bottom of the union of both regions, without the overview.
  // The right edge is 2000000 + 192000 and the bottom edge 1500000 + 128000, both from region 2;
  // region 1 gives the left and top.
  EXPECT_EQ(slide->GetPhysicalBounds(), (qixRect{1000000, 1000000, 2192000, 1628000}));
  // The slide does not count the mosaic's regions as sub-images.
  EXPECT_LE(slide->GetMetadata(NoSubImages).GetInt(), 1);
  EXPECT_EQ(slide->GetMetadata(Reference).GetString(), "QIX-SCN-0042");
  // The collection is named SCN_12345_A; the number is expected without the SCN_ prefix.
  EXPECT_EQ(slide->GetMetadata(qixScnImageKeys::CollectionNumber).GetString(), "12345_A");
  EXPECT_EQ(slide->GetMetadata(Orientation).GetInt(), 90);
  // The lens comes from the regions, not from the overview's 0.625.
  EXPECT_EQ(slide->GetMetadata(Lens).GetFloat(), 20.0f);
  EXPECT_EQ(slide->GetMetadata(HardwareMake).GetString(), "Leica");
  EXPECT_EQ(slide->GetFormatDescription().GetString(), "Leica SCN Image (scn)");

  qixImage* overview = slide->GetMetaImage(SlideImage);
  ASSERT_NE(overview, nullptr);
  EXPECT_EQ(overview->GetPhysicalBounds(), (qixRect{0, 0, 16000000, 6000000}));
  EXPECT_EQ(overview->GetMetadata(LabelTop).GetInt(), 100);
  EXPECT_EQ(overview->GetMetadata(LabelAngle).GetInt(), 90);
  qixImage* label = slide->GetMetaImage(LabelImage);
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->GetRawPixelDimensions(), (qixSize{100, 80}));

  // The skip ends the test here, so the checks above run on any machine and those below need both
  // tools.
  if (!HaveOpenSlide() || !tifftest::HaveTool("tiffcp"))
    GTEST_SKIP() << "python3-openslide or libtiff-tools absent";
  // OpenSlide's libtiff refuses uncompressed tiles of this size; the same
  // file with LZW tiles is what both read.
  const auto lzw = path.parent_path() / "brightfield-lzw.scn";
  ASSERT_EQ(tifftest::RunCommand("tiffcp -c lzw " + tifftest::Quote(path) + " " + tifftest::Quote(lzw)), 0);
  const auto props = OracleProps(lzw);
  ASSERT_FALSE(props.empty());
  EXPECT_EQ(props.at("vendor"), "leica");
  EXPECT_EQ(props.at("levels"), "2");
  EXPECT_EQ(props.at("level0"), "32000x12000");  // the whole collection at 500 nm per pixel
  EXPECT_EQ(std::stof(props.at("objective")), slide->GetMetadata(Lens).GetFloat());
  // Each region's levels at their place on OpenSlide's whole-slide levels.
  slide = OpenScn(lzw);
  // Assigning the new slide destroyed the first one, and the pointers taken from it dangle. The
  // mosaic and the overview are fetched again; label is not, and must not be used from here on.
  mosaic = dynamic_cast<qixSparseImage*>(&slide->GetSubImage(0));
  overview = slide->GetMetaImage(SlideImage);
  ASSERT_TRUE(mosaic && overview);
  for (const auto& placement : mosaic->GetPlacements()) {
    auto* pyramid = dynamic_cast<qixPyramidImage*>(placement.image.get());
    ASSERT_NE(pyramid, nullptr);
    for (std::size_t level = 0; level < pyramid->GetLevels().size(); ++level) {
      qixImage& image = *pyramid->GetLevels()[level];
      const int step = 1 << level;
      // Placements are in nanometres, so dividing by 500 gives level 0 pixels and dividing by step
      // gives pixels of the level at hand. Region 2 on level 1 lands at 2000000 / 500 / 2 = 2000
      // and 1500000 / 500 / 2 = 1500.
      const qixPoint at{placement.rectangle.left / 500 / step, placement.rectangle.top / 500 / step};
      const qixSize size = image.GetRawPixelDimensions();
      // LZW is lossless, so a difference of 0 can be demanded.
      EXPECT_EQ(MaxDifference(RegionPixels(image, {0, 0, size.width, size.height}),
                              OracleRegion(lzw, static_cast<int>(level),
                                           {at.x, at.y, at.x + size.width, at.y + size.height})),
                0)
          << "level " << level << " at " << at.x << "," << at.y;
    }
  }
  const auto [macroSize, macro] = OracleAssociated(lzw, "macro");
  EXPECT_EQ(macroSize, overview->GetRawPixelDimensions());
  EXPECT_EQ(MaxDifference(RegionPixels(*overview, overview->GetBounds()), macro), 0);
}

// One fluorescence region: channel 0 in planes z = 0, 1, 2 (spacing 500
// nm), channels 1 and 2 in plane 0 only, each plane of two levels.
std::filesystem::path MakeFluorescence(const std::filesystem::path& dir)
{
  std::string channels;
  // Three spellings of a filter: centre and width, a leading zero, and a long-pass without a
  // width. The wavelengths expected from them are 461, 519 and 603.
  const char* filters[] = {"BP 461/50", "ET 0519/30", "LP 603"};
  // Channel 2, the 603 nm one, has #0000ff here, yet the test expects it drawn with more red than
  // blue.
  const char* colours[] = {"#ff0000", "#00ff00", "#0000ff"};
  for (int c = 0; c < 3; ++c)
    channels += "<channel index=\"" + std::to_string(c) + "\" rgb=\"" + colours[c] +
                "\"><fluorescenceCube><name>Cube" + std::to_string(c) + "</name><suppressionFilter>" + filters[c] +
                "</suppressionFilter></fluorescenceCube><ccdGain>" + std::to_string(10 + c) +
                "</ccdGain><exposureTime>" + std::to_string(1000 * (c + 1)) + "</exposureTime></channel>";
  std::string dimensions;
  // Directory 0 is the overview. Channel 0 then takes 1 to 6 (three planes of two levels),
  // channels 1 and 2 take 7 to 10, and the skipped dimension gets 11.
  int ifd = 1;
  for (int z = 0; z < 3; ++z)
    for (int r = 0; r < 2; ++r) {
      const std::string cz = "c=\"0\" z=\"" + std::to_string(z) + "\"";
      dimensions += Dimension(128 >> r, 96 >> r, r, ifd++, cz.c_str());
    }
  for (int c = 1; c < 3; ++c)
    for (int r = 0; r < 2; ++r) {
      const std::string cz = "c=\"" + std::to_string(c) + "\" z=\"0\"";
      dimensions += Dimension(128 >> r, 96 >> r, r, ifd++, cz.c_str());
    }
  // A dimension with a negative channel is skipped.
  dimensions += Dimension(128, 96, 0, ifd, "c=\"-1\" z=\"0\"");
  // The barcode is an attribute of the collection here and an element in the bright-field file, so
  // both places are covered.
  const std::string xml = std::string(kHeader) +
                          "<collection name=\"77\" sizeX=\"16000000\" sizeY=\"6000000\" barcode=\"FL-9\">" +
                          Image("overview", Dimension(400, 150, 0, 0), View(0, 0, 16000000, 6000000),
                                Settings("0.625", "brightfield")) +
                          Image("fl", dimensions, View(500000, 500000, 64000, 48000, 500),
                                Settings("40", "Fluorescence", channels)) +
                          "</collection></scn>";
  Directory overview = Colour(400, 150, 1);
  overview.tiled = false;
  overview.description = xml;
  std::vector<Directory> dirs{overview};
  // One pair of full and half size for each plane, in the order the ifd numbers were given out: i
  // = 0 to 2 are the planes of channel 0, 3 is channel 1 and 4 is channel 2, whose pixels start at
  // 160.
  for (int i = 0; i < 5; ++i) {
    dirs.push_back(Grey(128, 96, 40 * i));
    dirs.push_back(Grey(64, 48, 40 * i));
  }
  // Directory 11 exists, so the dimension with channel -1 is dropped for its channel and not for a
  // missing directory.
  dirs.push_back(Grey(128, 96, 200));
  const auto path = dir / "fluorescence.scn";
  tifftest::WriteFile(path, MakeFile(dirs));
  return path;
}

TEST(ScnFile, FluorescenceChannelsBecomeColouredSubImagesInWavelengthOrder)
{
  auto slide = OpenScn(MakeFluorescence(qixtest::TempDir("scn-fluorescence")));
  using namespace qixImageKeys;
  // Neither the extra planes of channel 0 nor the channel numbered -1 add a sub-image.
  ASSERT_EQ(slide->GetSubImageCount(), 3u);
  EXPECT_EQ(slide->GetMetadata(NoSubImages).GetInt(), 3);
  EXPECT_EQ(slide->GetMetadata(Reference).GetString(), "FL-9");
  // Layers are offsets in nanometres from the middle plane: (z - 1) * 500 for z = 0, 1, 2.
  EXPECT_EQ(slide->GetLayers(), (std::vector<std::int32_t>{-500, 0, 500}));
  const float wavelengths[] = {461.0f, 519.0f, 603.0f};
  for (std::size_t i = 0; i < 3; ++i) {
    auto* channel = dynamic_cast<qixSingleWavelengthImage*>(&slide->GetSubImage(i));
    ASSERT_NE(channel, nullptr) << i;
    EXPECT_EQ(channel->GetMetadata(WaveLength).GetFloat(), wavelengths[i]);
    EXPECT_EQ(channel->GetMetadata(FilterSetName).GetString(), "Cube" + std::to_string(i));
    EXPECT_EQ(channel->GetMetadata(ExposureTime).GetInt64(), 1000 * static_cast<int>(i + 1));
    EXPECT_EQ(channel->GetMetadata(IlluminationMode).GetInt(), 1);
    // Every channel reports the gains of the whole set, not just its own: red is the 10 of channel
    // 0 and blue the 12 of channel 2.
    EXPECT_EQ(channel->GetMetadata(GainRed).GetInt(), 10);  // red, green, blue order
    EXPECT_EQ(channel->GetMetadata(GainBlue).GetInt(), 12);
    EXPECT_EQ(channel->GetMetadata(Lens).GetFloat(), 40.0f);
    EXPECT_EQ(channel->GetPhysicalBounds(), (qixRect{500000, 500000, 564000, 548000}));
  }
  // Channel 0 is a stack of three planes; the empty planes of the others
  // are left out.
  auto* stack = dynamic_cast<qixZStackImage*>(
      dynamic_cast<qixSingleWavelengthImage&>(slide->GetSubImage(0)).GetInnerImage());
  ASSERT_NE(stack, nullptr);
  EXPECT_EQ(stack->GetLayerImages().size(), 3u);
  EXPECT_NE(dynamic_cast<qixPyramidImage*>(
                dynamic_cast<qixSingleWavelengthImage&>(slide->GetSubImage(1)).GetInnerImage()),
            nullptr);

  // The 603 nm channel is drawn in red; drawing only a part of the
  // destination leaves the rest as it was.
  qixImage& red = slide->GetSubImage(2);
  // This layout puts red in byte 0 and blue in byte 2, which the checks below index directly.
  qixRawBufferImage out(64, 48, qixPixelFormat{8, 3, 2, 0, qixPixelFormat::ModelRGB});
  out.Cls(qixColor(0.0f, 0.0f, 1.0f));
  // The left half of the 128 x 96 channel goes into the left half of the buffer at half scale.
  // Columns from 32 on lie outside the destination, so x = 10 is drawn and x = 50 must keep the
  // blue of Cls.
  red.ScaleFromROIToROI(out, {0, 0, 64, 96}, {0, 0, 32, 48}, qixEmptyOptions);
  const std::uint8_t* inside = out.GetPixelAddress({10, 10}, true);
  EXPECT_GT(inside[0], inside[2]);
  const std::uint8_t* outside = out.GetPixelAddress({50, 10}, true);
  EXPECT_EQ(outside[2], 255);
  EXPECT_EQ(outside[0], 0);

  slide->Close();
  // A closed slide answers with an exception, code 1029. This has to stay last, as the slide is of
  // no use to the checks above once closed.
  EXPECT_EQ(Thrown([&] { slide->GetPixelFormat(); }).first, 1029);
}

TEST(ScnFile, DescriptionsWithoutImagesAreRefused)
{
  const auto dir = qixtest::TempDir("scn-refused");
  struct Case {
    const char* name;
    std::string description;
    int code;
  };
  // Well-formed XML that yields no image gives code 6, and so does an empty description; XML with
  // unclosed elements gives 3077. In the last case the file has a single directory, so ifd 5 lies
  // past the end and -1 before the start, which leaves the image without a dimension.
  const Case cases[] = {
      {"empty", "", 6},
      {"no-collection", std::string(kHeader) + "</scn>", 6},
      {"malformed", std::string(kHeader) + "<collection>", 3077},
      {"ifd-out-of-range",
       std::string(kHeader) + "<collection sizeX=\"1\" sizeY=\"1\">" +
           Image("a", Dimension(8, 8, 0, 5) + Dimension(8, 8, 0, -1), View(0, 0, 1, 1), Settings("20", "brightfield")) +
           "</collection></scn>",
       6},
  };
  for (const Case& c : cases) {
    // The directory itself is an ordinary 32 x 16 image, so the refusal depends on the description
    // alone.
    Directory d = Colour(32, 16, 1);
    d.description = c.description;
    const auto path = dir / (std::string(c.name) + ".scn");
    tifftest::WriteFile(path, MakeFile({d}));
    EXPECT_EQ(Thrown([&] { OpenScn(path); }).first, c.code) << c.name;
  }
}

}  // namespace
