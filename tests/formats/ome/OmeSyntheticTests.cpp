// OME-TIFF files made by tifffile in the test's folder from documents the
// tests compose: what no real sample has (associated images, time points as
// layers, z spacing, mosaics, composed macros, instruments, BigTIFF) and
// the documents and files the reader must refuse.
#include "foundation/qixXmlDocument.h"
#include "image/qixImageFormatRegistry.h"
#include "image/qixMetadataKeys.h"
#include "image/qixMultiSpectralImage.h"
#include "image/qixPyramidImage.h"
#include "image/qixRawBufferImage.h"
#include "image/qixSparseImage.h"
#include "tests/formats/ome/OmeTestSupport.h"

#include <cmath>
#include <functional>

using namespace ometest;
using tifftest::Thrown;

namespace {

namespace K = qixImageKeys;

class OmeSynthetic : public ::testing::Test {
 protected:
  void SetUp() override
  {
    if (!HaveTifffile())
      GTEST_SKIP() << "tifffile absent";
    m_dir = qixtest::TempDir("ome-synthetic");
  }

  // Writes the file and opens it.
  std::unique_ptr<qixOmeImage> Make(const std::string& xml, const std::vector<Page>& pages, bool bigTiff = false)
  {
    m_path = m_dir / ("slide" + std::to_string(m_count++) + ".ome.tif");
    MakeOme(m_path, xml, pages, bigTiff);
    return OpenOme(m_path);
  }
  // The code and message of opening the file.
  std::pair<int, std::string> Refusal(const std::string& xml, const std::vector<Page>& pages)
  {
    m_path = m_dir / ("bad" + std::to_string(m_count++) + ".ome.tif");
    MakeOme(m_path, xml, pages);
    return Thrown([&] { OpenOme(m_path); });
  }
  std::vector<Plane> Pages() const { return OraclePlanes("pages", m_path); }

  std::filesystem::path m_dir;
  std::filesystem::path m_path;
  int m_count = 0;
};

Page Sized(int w, int h, int seed)
{
  Page p;
  p.width = w;
  p.height = h;
  p.seed = seed;
  return p;
}

TEST_F(OmeSynthetic, NamedImagesBecomeTheAssociatedImages)
{
  const std::string xml = OmeXml({Single("slide", 0, 64, 48), Single("MACRO image", 1, 40, 20),
                                  Single("Overview", 2, 30, 20), Single("label", 3, 16, 16),
                                  Single("BlobMap", 4, 20, 10), Single("macro with label", 5, 42, 20)});
  std::unique_ptr<qixOmeImage> slide = Make(
      xml,
      {Sized(64, 48, 0), Sized(40, 20, 1), Sized(30, 20, 2), Sized(16, 16, 3), Sized(20, 10, 4), Sized(42, 20, 5)});
  EXPECT_EQ(slide->GetRawPixelDimensions(), (qixSize{64, 48}));
  // The later macro (macro and label in one name) replaced the first.
  ASSERT_NE(slide->GetMetaImage(K::SlideImage), nullptr);
  EXPECT_EQ(slide->GetMetaImage(K::SlideImage)->GetRawPixelDimensions(), (qixSize{42, 20}));
  ASSERT_NE(slide->GetMetaImage(K::LabelImage), nullptr);
  EXPECT_EQ(slide->GetMetaImage(K::LabelImage)->GetRawPixelDimensions(), (qixSize{16, 16}));
  ASSERT_NE(slide->GetMetaImage(K::BlobMap), nullptr);
  EXPECT_EQ(slide->GetMetaImage(K::BlobMap)->GetRawPixelDimensions(), (qixSize{20, 10}));
  const std::vector<Plane> pages = Pages();
  EXPECT_EQ(Difference(*slide, pages[0]), "");
  EXPECT_EQ(Difference(*slide->GetMetaImage(K::LabelImage), pages[3]), "");
}

TEST_F(OmeSynthetic, OfUnnamedImagesOfEqualAreaTheFirstIsTheSlide)
{
  std::unique_ptr<qixOmeImage> slide =
      Make(OmeXml({Single("", 0, 32, 24), Single("", 1, 24, 32)}), {Sized(32, 24, 0), Sized(24, 32, 1)});
  EXPECT_EQ(slide->GetRawPixelDimensions(), (qixSize{32, 24}));
  EXPECT_EQ(Difference(*slide, Pages()[0]), "");
}

struct LayerCase {
  const char* name;
  int sizeZ, sizeT;
  std::string extra;
  std::vector<std::int32_t> depths;
};

class OmeLayers : public OmeSynthetic, public ::testing::WithParamInterface<LayerCase> {};

TEST_P(OmeLayers, PlanesSitAtTheirDepths)
{
  const LayerCase& c = GetParam();
  OmeImage image;
  image.sizeZ = c.sizeZ;
  image.sizeT = c.sizeT;
  image.pixelsExtra = c.extra;
  image.tiffData.clear();
  std::vector<Page> pages;
  const int planes = std::max(c.sizeZ, c.sizeT);
  // Written last plane first, so that the document's order is what counts.
  for (int i = 0; i < planes; ++i) {
    const int plane = planes - 1 - i;
    image.tiffData.push_back({i, 0, c.sizeZ > 1 ? plane : 0, c.sizeZ > 1 ? 0 : plane});
    pages.push_back(Sized(32, 24, plane * 3));
  }
  std::unique_ptr<qixOmeImage> slide = Make(OmeXml({image}), pages);
  EXPECT_EQ(slide->GetLayers(), c.depths);
  const std::vector<Plane> oracle = Pages();
  for (int i = 0; i < planes; ++i) {
    qixImageOptions options;
    options["physicalz"] = c.depths[static_cast<std::size_t>(planes - 1 - i)];
    EXPECT_EQ(Difference(*slide, oracle[static_cast<std::size_t>(i)], options), "") << "page " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Spacing, OmeLayers,
    ::testing::Values(LayerCase{"TimePointsAsLayers", 1, 5, "", {-2, -1, 0, 1, 2}},
                      LayerCase{"HalfMicrometre", 3, 1, "PhysicalSizeZ=\"0.5\"", {-500, 0, 500}},
                      LayerCase{"BelowOneNanometre", 3, 1, "PhysicalSizeZ=\"0.001\"", {-1, 0, 1}},
                      LayerCase{"EvenCountKeepsDistinctDepths", 4, 1, "", {-2, -1, 0, 1}}),
    [](const ::testing::TestParamInfo<LayerCase>& info) { return std::string(info.param.name); });

TEST_F(OmeSynthetic, PositionedImagesFormAMosaic)
{
  const auto placed = [](int ifd, int x, int y) {
    OmeImage i = Single("", ifd, 32, 24, "PhysicalSizeX=\"1\" PhysicalSizeY=\"1\"");
    i.planes = "<Plane PositionX=\"" + std::to_string(x) + "\" PositionY=\"" + std::to_string(y) + "\"/>";
    return i;
  };
  std::unique_ptr<qixOmeImage> slide = Make(OmeXml({placed(0, 0, 0), placed(1, 32, 0), placed(2, 0, 24)}),
                                            {Sized(32, 24, 0), Sized(32, 24, 1), Sized(32, 24, 2)});
  auto* mosaic = dynamic_cast<qixSparseImage*>(slide->GetMainImage());
  ASSERT_NE(mosaic, nullptr);
  EXPECT_EQ(mosaic->GetPlacements().size(), 3u);
  EXPECT_EQ(slide->GetPhysicalBounds(), (qixRect{0, 0, 64000, 48000}));
  EXPECT_EQ(slide->GetRawPixelDimensions(), (qixSize{64, 48}));
  // Lens from 1000 nm per pixel: 230 / 1000 x 40 = 9.2, nearest preset 10.
  EXPECT_FLOAT_EQ(mosaic->GetPlacements()[0].image->GetMetadata(K::Lens).GetFloat(), 10.0f);

  // One positioned image beside a larger one without position: the
  // positioned one is the slide.
  OmeImage large = Single("", 1, 64, 48);
  slide = Make(OmeXml({placed(0, 5, 5), large}), {Sized(32, 24, 0), Sized(64, 48, 1)});
  EXPECT_EQ(slide->GetRawPixelDimensions(), (qixSize{32, 24}));
  EXPECT_EQ(slide->GetPhysicalBounds(), (qixRect{5000, 5000, 37000, 29000}));
}

TEST_F(OmeSynthetic, LabelAndOverviewComposeTheMacro)
{
  // Overview 40 x 20 (wider than high), label 20 x 10: the label is
  // scaled to the overview's height, 40 x 20, and put first.
  std::unique_ptr<qixOmeImage> slide =
      Make(OmeXml({Single("", 0), Single("label", 1, 20, 10), Single("overview", 2, 40, 20)}),
           {Sized(32, 24, 0), Sized(20, 10, 1), Sized(40, 20, 2)});
  qixImage* macro = slide->GetMetaImage(K::SlideImage);
  ASSERT_NE(macro, nullptr);
  EXPECT_EQ(macro->GetRawPixelDimensions(), (qixSize{80, 20}));
  EXPECT_EQ(macro->GetMetadata(K::LabelLeft).GetInt(), 0);
  EXPECT_EQ(macro->GetMetadata(K::LabelTop).GetInt(), 0);
  EXPECT_EQ(macro->GetMetadata(K::LabelRight).GetInt(), 40);
  EXPECT_EQ(macro->GetMetadata(K::LabelBottom).GetInt(), 20);
  // The overview's part is the overview itself, 1:1.
  const std::vector<Plane> pages = Pages();
  const Bytes grey = tifftest::Pixels(*macro, 8, 1);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 40; ++x)
      ASSERT_EQ(grey[static_cast<std::size_t>(y * 80 + 40 + x)], pages[2].data[static_cast<std::size_t>(y * 40 + x)])
          << x << ", " << y;
}

TEST_F(OmeSynthetic, PortraitMacroOfALeicaFileHasItsLabelAtTheBottom)
{
  const std::string vendor =
      "<StructuredAnnotations><XMLAnnotation><Value><OriginalMetadata><Key>Make</Key><Value>Leica "
      "Biosystems</Value></OriginalMetadata></Value></XMLAnnotation></StructuredAnnotations>";
  std::unique_ptr<qixOmeImage> slide =
      Make(OmeXml({Single("", 0), Single("macro", 1, 20, 60)}, "", vendor), {Sized(32, 24, 0), Sized(20, 60, 1)});
  qixImage* macro = slide->GetMetaImage(K::SlideImage);
  ASSERT_NE(macro, nullptr);
  EXPECT_EQ(macro->GetMetadata(K::LabelTop).GetInt(), 40);
  EXPECT_EQ(macro->GetMetadata(K::LabelBottom).GetInt(), 60);
  EXPECT_EQ(macro->GetMetadata(K::LabelRight).GetInt(), 20);
  EXPECT_EQ(macro->GetMetadata(K::LabelAngle).GetInt(), 90);
  EXPECT_EQ(slide->GetMetadata(K::Orientation).GetInt(), 90);
  EXPECT_EQ(slide->GetMetadata(K::DefaultViewingAngle).GetInt(), 90);
  EXPECT_NE(slide->GetMetaImage(K::LabelImage), nullptr);

  // Without the vendor: the top third, turned the other way.
  slide = Make(OmeXml({Single("", 0), Single("macro", 1, 20, 60)}), {Sized(32, 24, 0), Sized(20, 60, 1)});
  macro = slide->GetMetaImage(K::SlideImage);
  EXPECT_EQ(macro->GetMetadata(K::LabelTop).GetInt(), 0);
  EXPECT_EQ(macro->GetMetadata(K::LabelBottom).GetInt(), 20);
  EXPECT_EQ(macro->GetMetadata(K::LabelAngle).GetInt(), 270);
}

TEST_F(OmeSynthetic, LensFromTheImagesOwnInstrument)
{
  const std::string instruments =
      "<Instrument ID=\"Instrument:0\"><Objective ID=\"Objective:0\" NominalMagnification=\"20\"/></Instrument>"
      "<Instrument ID=\"Instrument:1\"><Objective ID=\"Objective:0\" NominalMagnification=\"63\"/></Instrument>";
  OmeImage image = Single("", 0, 32, 24, "PhysicalSizeX=\"0.23\" PhysicalSizeY=\"0.23\"");
  image.imageChildren = "<InstrumentRef ID=\"Instrument:1\"/><ObjectiveSettings ID=\"Objective:0\"/>";
  std::unique_ptr<qixOmeImage> slide = Make(OmeXml({image}, instruments), {Sized(32, 24, 0)});
  EXPECT_FLOAT_EQ(slide->GetMetadata(K::Lens).GetFloat(), 63.0f);

  // Only ObjectiveSettings with two instruments: the pixel size decides
  // (230 nm: 40x).
  image.imageChildren = "<ObjectiveSettings ID=\"Objective:0\"/>";
  slide = Make(OmeXml({image}, instruments), {Sized(32, 24, 0)});
  EXPECT_FLOAT_EQ(slide->GetMetadata(K::Lens).GetFloat(), 40.0f);

  // One pixel size alone: no lens, and the slide still opens.
  slide = Make(OmeXml({Single("", 0, 32, 24, "PhysicalSizeY=\"0.23\"")}), {Sized(32, 24, 0)});
  EXPECT_TRUE(slide->GetMetadata(K::Lens).IsNull());
}

TEST_F(OmeSynthetic, FluorescenceChannelsCarryWavelengthExposureAndName)
{
  OmeImage image;
  image.sizeC = 2;
  image.channels = {"Name=\"FITC\" EmissionWavelength=\"520\" IlluminationType=\"Epifluorescence\"",
                    "Name=\"Bright\" IlluminationType=\"Transmitted\""};
  image.tiffData = {{0, 0, 0, 0}, {1, 1, 0, 0}};
  image.planes = "<Plane TheC=\"0\" ExposureTime=\"20\" ExposureTimeUnit=\"ms\"/>";
  std::unique_ptr<qixOmeImage> slide = Make(OmeXml({image}), {Sized(32, 24, 0), Sized(32, 24, 1)});
  auto* composite = dynamic_cast<qixMultiSpectralImage*>(slide->GetMainImage());
  ASSERT_NE(composite, nullptr);
  qixImage& fitc = composite->GetSubImage(0);
  EXPECT_EQ(fitc.GetMetadata(K::WaveLength).GetInt(), 520);
  EXPECT_FLOAT_EQ(fitc.GetWavelength(), 520.0f);
  EXPECT_EQ(fitc.GetMetadata(K::IlluminationMode).GetInt(), 1);
  EXPECT_FLOAT_EQ(fitc.GetMetadata(K::ExposureTime).GetFloat(), 20000.0f);
  EXPECT_EQ(fitc.GetMetadata(K::FilterSetName).GetString(false), "FITC");
  qixImage& bright = composite->GetSubImage(1);
  EXPECT_TRUE(bright.GetMetadata(K::IlluminationMode).IsNull());
  EXPECT_EQ(bright.GetMetadata(K::FilterSetName).GetString(false), "Bright");
  const std::vector<Plane> pages = Pages();
  EXPECT_EQ(Difference(fitc, pages[0]), "");
  EXPECT_EQ(Difference(bright, pages[1]), "");
}

TEST_F(OmeSynthetic, BigTiffTiledDeflateWithSubIfds)
{
  Page page = Sized(100, 70, 4);
  page.tileSide = 32;
  page.deflate = true;
  page.subifds = 2;
  std::unique_ptr<qixOmeImage> slide = Make(OmeXml({Single("", 0, 100, 70)}), {page}, true);
  EXPECT_EQ(Difference(*slide, Pages()[0]), "");
  auto* pyramid = dynamic_cast<qixPyramidImage*>(slide->GetMainImage());
  ASSERT_NE(pyramid, nullptr);
  const std::vector<Plane> levels = OraclePlanes("levels", m_path);
  ASSERT_EQ(pyramid->GetLevels().size(), levels.size());
  for (std::size_t i = 0; i < levels.size(); ++i)
    EXPECT_EQ(Difference(*pyramid->GetLevels()[i], levels[i]), "") << "level " << i;
}

TEST_F(OmeSynthetic, FurtherTimePointsLeaveTheFirstPlane)
{
  OmeImage image;
  image.sizeT = 2;
  image.sizeZ = 2;
  image.tiffData = {{0, 0, 0, 0}, {1, 0, 1, 0}, {2, 0, 0, 1}, {3, 0, 1, 1}};
  std::unique_ptr<qixOmeImage> slide =
      Make(OmeXml({image}), {Sized(32, 24, 0), Sized(32, 24, 1), Sized(32, 24, 2), Sized(32, 24, 3)});
  EXPECT_EQ(slide->GetLayers(), (std::vector<std::int32_t>{-1, 0}));
  const std::vector<Plane> pages = Pages();
  qixImageOptions options;
  options["physicalz"] = 0;
  EXPECT_EQ(Difference(*slide, pages[1], options), "");
}

// tifffile's own OME writer describes a whole stack by one TiffData with a
// PlaneCount, the planes in its DimensionOrder: every channel and layer
// shows the page tifffile stored for it (the first time point where there
// are several).
TEST_F(OmeSynthetic, TifffileStacksWithPlaneCounts)
{
  struct Case {
    const char* axes;  // leading axes, before "YX"
    std::vector<int> sizes;
  };
  const Case cases[] = {
      {"C", {3}},
      {"Z", {3}},
      {"ZC", {3, 2}},
      {"CZ", {2, 3}},
      {"TZC", {2, 2, 2}},
      {"T", {3}},  // time points stand for the layers
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.axes);
    m_path = m_dir / ("tifffile-" + std::string(c.axes) + ".ome.tif");
    std::string command = "imwrite " + tifftest::Quote(m_path) + " " + c.axes + "YX";
    for (const int size : c.sizes)
      command += " " + std::to_string(size);
    ASSERT_EQ(tifftest::RunCommand(Oracle(command + " 24 32")), 0);
    std::unique_ptr<qixOmeImage> slide = OpenOme(m_path);
    ASSERT_NE(slide, nullptr);
    const std::string axes = c.axes;
    const auto sizeOf = [&](char letter) {
      const auto at = axes.find(letter);
      return at == std::string::npos ? 1 : c.sizes[at];
    };
    const bool timeLayers = sizeOf('Z') == 1 && sizeOf('T') > 1;
    const int channels = sizeOf('C');
    const int layers = timeLayers ? sizeOf('T') : sizeOf('Z');
    EXPECT_EQ(slide->GetLayers().size(), static_cast<std::size_t>(layers));
    const std::vector<Plane> pages = Pages();
    for (int ch = 0; ch < channels; ++ch) {
      for (int z = 0; z < layers; ++z) {
        // The page of (ch, z, first time point) in the stack's row-major order.
        int page = 0;
        for (std::size_t k = 0; k < axes.size(); ++k) {
          const char letter = axes[k];
          const int value = letter == 'C' ? ch : (letter == 'Z' || (letter == 'T' && timeLayers)) ? z : 0;
          page = page * c.sizes[k] + value;
        }
        qixImageOptions options;
        options["physicalz"] = static_cast<int>(std::floor(z - (layers - 1) / 2.0));
        auto* composite = dynamic_cast<qixMultiSpectralImage*>(slide->GetMainImage());
        qixImage& channel = composite ? composite->GetSubImage(static_cast<std::size_t>(ch)) : *slide;
        EXPECT_EQ(Difference(channel, pages[static_cast<std::size_t>(page)], options), "")
            << "channel " << ch << ", layer " << z << ", page " << page;
      }
    }
  }
}

// A multi-file set: TiffData whose UUID names another file of the folder
// take their planes from that file's directories; tifffile assembles the
// same set from the same document. A missing file, a name with a folder
// part and a link out of the folder are refused, naming the file.
TEST_F(OmeSynthetic, MultiFileSetsTakePlanesFromTheNamedFiles)
{
  const std::filesystem::path dir = qixtest::TempDir("ome-multifile");
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string uuid = "urn:uuid:6f1e2c44-0000-4000-8000-00000000000";
  // Channel c, layer z of a 2 x 3 image lies in file f at directory ifd.
  struct Place {
    int c, z, f, ifd;
  };
  const std::vector<Place> places = {{0, 0, 0, 0}, {0, 1, 1, 1}, {0, 2, 2, 0},
                                     {1, 0, 1, 0}, {1, 1, 2, 2}, {1, 2, 2, 1}};
  const std::vector<std::string> names = {"set.ome.tif", "set_1.ome.tif", "set_2.ome.tif"};
  const auto document = [&](const std::vector<std::string>& fileNames) {
    OmeImage image;
    image.sizeC = 2;
    image.sizeZ = 3;
    image.channels = {"", ""};
    image.tiffData.clear();
    for (const Place& p : places) {
      image.tiffData.push_back({p.ifd, p.c, p.z, 0});
      image.files.push_back({fileNames[static_cast<std::size_t>(p.f)], uuid + std::to_string(p.f)});
    }
    std::string xml = OmeXml({image});
    xml.replace(xml.find("<OME "), 5, "<OME UUID=\"" + uuid + "0\" ");
    return xml;
  };
  // Every file's pages carry seeds of their own (10 f + ifd).
  const auto writeSet = [&](const std::filesystem::path& folder, const std::string& xml) {
    for (std::size_t f = 0; f < names.size(); ++f) {
      std::vector<Page> pages;
      for (int k = 0; k < (f == 0 ? 1 : static_cast<int>(f) + 1); ++k)
        pages.push_back(Sized(32, 24, 10 * static_cast<int>(f) + k));
      MakeOme(folder / names[f], f == 0 ? xml : "companion " + std::to_string(f), pages);
    }
  };
  writeSet(dir, document(names));
  std::unique_ptr<qixOmeImage> slide = OpenOme(dir / names[0]);
  ASSERT_NE(slide, nullptr);
  const std::vector<Plane> planes = OraclePlanes("series", dir / names[0]);
  ASSERT_EQ(planes.size(), 6u);
  auto* composite = dynamic_cast<qixMultiSpectralImage*>(slide->GetMainImage());
  ASSERT_NE(composite, nullptr);
  for (int c = 0; c < 2; ++c)
    for (int z = 0; z < 3; ++z) {
      qixImageOptions options;
      options["physicalz"] = z - 1;
      EXPECT_EQ(Difference(composite->GetSubImage(static_cast<std::size_t>(c)),
                           planes[static_cast<std::size_t>(c * 3 + z)], options),
                "")
          << "channel " << c << ", layer " << z;
    }
  // tifffile's planes are the pages named, not some other page.
  const std::vector<Plane> companion = OraclePlanes("pages", dir / names[2]);
  EXPECT_EQ(planes[4].data, companion[2].data);
  slide.reset();

  struct Refusal {
    const char* name;
    std::function<void(const std::filesystem::path&)> spoil;  // on the written set
    std::string secondName;                                   // the document's name of set_1
    std::string text;
  };
  const std::filesystem::path outside = dir / "outside";
  std::filesystem::create_directories(outside);
  MakeOme(outside / "away.ome.tif", "elsewhere", {Sized(32, 24, 1), Sized(32, 24, 2)});
  const Refusal refusals[] = {
      {"missing file", [](const std::filesystem::path& d) { std::filesystem::remove(d / "set_1.ome.tif"); },
       "set_1.ome.tif", "set_1.ome.tif, which holds some of its planes, is missing"},
      {"a folder part", nullptr, "../outside/away.ome.tif", "names \"../outside/away.ome.tif\" for planes, which is "
                                                            "not a file in its folder"},
      {"a link out of the folder",
       [&](const std::filesystem::path& d) { std::filesystem::create_symlink(outside / "away.ome.tif", d / "away.ome.tif"); },
       "away.ome.tif", "names the file \"away.ome.tif\" for planes, which leads outside its folder"},
  };
  int n = 0;
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.name);
    const std::filesystem::path folder = dir / ("refused" + std::to_string(n++));
    std::filesystem::create_directories(folder);
    writeSet(folder, document({names[0], r.secondName, names[2]}));
    if (r.spoil)
      r.spoil(folder);
    const auto [code, message] = Thrown([&] { OpenOme(folder / names[0]); });
    EXPECT_EQ(code, 1037) << message;
    EXPECT_NE(message.find(r.text), std::string::npos) << message;
  }
}

// Directories of the maker's files carry the offset of their centre from
// the slide's centre (private tags 65422 and 65423, applied by the TIFF
// reader) and focus points (65439); the planes are then placed around that
// centre, and the points follow the slide's new centre.
TEST_F(OmeSynthetic, MakerTagsPlaceThePlanesAndMoveTheFocusPoints)
{
  const auto makerPage = [](int w, int h, int seed, int dx, int dy, const std::string& points) {
    Page p = Sized(w, h, seed);
    p.extraTags = "[[271, 2, 0, \"Veltrane\"], [65422, 9, 1, " + std::to_string(dx) + "], [65423, 9, 1, " +
                  std::to_string(dy) + "]" + (points.empty() ? "" : ", [65439, 9, 6, " + points + "]") + "]";
    return p;
  };
  const auto placed = [](int ifd, int w, int h) {
    OmeImage i = Single("", ifd, w, h, "PhysicalSizeX=\"1\" PhysicalSizeY=\"1\"");
    i.planes = "<Plane PositionX=\"0\" PositionY=\"0\"/>";
    return i;
  };
  std::unique_ptr<qixOmeImage> slide =
      Make(OmeXml({placed(0, 32, 24), placed(1, 16, 12)}),
           {makerPage(32, 24, 0, 0, 0, "[100, 200, 7, -50, 0, 3]"), makerPage(16, 12, 1, 40000, 0, "")});
  auto* mosaic = dynamic_cast<qixSparseImage*>(slide->GetMainImage());
  ASSERT_NE(mosaic, nullptr);
  EXPECT_EQ(mosaic->GetPlacements()[0].image->GetPhysicalBounds(), (qixRect{-16000, -12000, 16000, 12000}));
  EXPECT_EQ(mosaic->GetPlacements()[1].image->GetPhysicalBounds(), (qixRect{32000, -6000, 48000, 6000}));
  EXPECT_EQ(slide->GetPhysicalBounds(), (qixRect{-16000, -12000, 48000, 12000}));
  // The largest image (centre 0, 0) was the slide; the mosaic's centre is
  // (16000, 0).
  const auto point = [&](int number, int axis) {
    qixMetadataKey key = K::FocusPoint;
    key.SetAttribute("PointNo", number);
    key.SetAttribute("Axis", axis);
    return slide->GetMetadata(key).GetInt();
  };
  EXPECT_EQ(point(0, 0), 16100);
  EXPECT_EQ(point(0, 1), 200);
  EXPECT_EQ(point(0, 2), 7);
  EXPECT_EQ(point(1, 0), 15950);
}

// The registry keeps the format disabled until a program enables it; then
// a path opens as a slide, and regions beyond its edges are clipped.
TEST_F(OmeSynthetic, OpensThroughTheRegistryOnceEnabled)
{
  m_path = m_dir / "registry.ome.tiff";
  MakeOme(m_path, OmeXml({Single("", 0, 32, 24)}), {Sized(32, 24, 3)});
  EnableImageFormat("ome.tiff");
  std::unique_ptr<qixFileImage> image = OpenImage(qixString(m_path.string()));
  auto* slide = dynamic_cast<qixOmeImage*>(image.get());
  ASSERT_NE(slide, nullptr);
  const std::vector<Plane> pages = Pages();
  EXPECT_EQ(Difference(*slide, pages[0]), "");

  qixRawBufferImage target(32, 24, qixPixelFormat{8, 1, qixPixelFormat::PackingBytes, 0, qixPixelFormat::ModelGrey});
  slide->ScaleFromROIToROI(target, {-16, -12, 16, 12}, {0, 0, 32, 24}, qixEmptyOptions);
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 16; ++x)
      ASSERT_EQ(*target.GetPixelAddress({16 + x, 12 + y}, true), pages[0].data[static_cast<std::size_t>(y * 32 + x)])
          << x << ", " << y;
  slide->ScaleFromROIToROI(target, {40, 0, 60, 10}, {0, 0, 32, 24}, qixEmptyOptions);  // wholly outside: nothing
  slide->Close();
  EXPECT_EQ(Thrown([&] { slide->GetPixelFormat(); }).first, 1029);
}

// Sets the Compression (259) of directory `index` of a little-endian
// classic TIFF.
void SetCompression(Bytes& file, int index, std::uint16_t value)
{
  const auto u16 = [&](std::size_t at) { return static_cast<std::size_t>(file[at] | file[at + 1] << 8); };
  const auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
  std::size_t ifd = u32(4);
  for (int i = 0; i < index; ++i)
    ifd = u32(ifd + 2 + 12 * u16(ifd));
  for (std::size_t e = 0; e < u16(ifd); ++e) {
    const std::size_t entry = ifd + 2 + 12 * e;
    if (u16(entry) == 259) {
      file[entry + 8] = static_cast<std::uint8_t>(value);
      file[entry + 9] = static_cast<std::uint8_t>(value >> 8);
    }
  }
}

// A directory of an unsupported compression gives no image but keeps its
// number: the document's IFD 2 is still the file's third directory.
TEST_F(OmeSynthetic, DirectoriesWithoutImageKeepTheirNumbers)
{
  m_path = m_dir / "gap.ome.tif";
  MakeOme(m_path, OmeXml({Single("macro", 0, 32, 24), Single("", 2, 40, 30)}),
          {Sized(32, 24, 0), Sized(16, 16, 1), Sized(40, 30, 2)});
  const std::vector<Plane> pages = Pages();
  Bytes file = tifftest::ReadFile(m_path);
  SetCompression(file, 1, 50000);
  tifftest::WriteFile(m_path, file);
  std::unique_ptr<qixOmeImage> slide = OpenOme(m_path);
  EXPECT_EQ(Difference(*slide, pages[2]), "");

  // Naming that directory is refused.
  MakeOme(m_path, OmeXml({Single("", 1, 16, 16)}), {Sized(32, 24, 0), Sized(16, 16, 1)});
  file = tifftest::ReadFile(m_path);
  SetCompression(file, 1, 50000);
  tifftest::WriteFile(m_path, file);
  const auto [code, message] = Thrown([&] { OpenOme(m_path); });
  EXPECT_EQ(code, 1037);
  EXPECT_NE(message.find("IFD 1 names a directory without image"), std::string::npos) << message;
}

struct RefusalCase {
  const char* name;
  std::vector<OmeImage> images;
  int pages;
  const char* text;
};

class OmeRefusals : public OmeSynthetic, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(OmeRefusals, DocumentsThatDoNotMatchTheFile)
{
  const RefusalCase& c = GetParam();
  std::vector<Page> pages;
  for (int i = 0; i < c.pages; ++i)
    pages.push_back(Sized(32, 24, i));
  const auto [code, message] = Refusal(OmeXml(c.images), pages);
  EXPECT_EQ(code, 1037) << message;
  EXPECT_NE(message.find(c.text), std::string::npos) << message;
}

OmeImage TwoChannels(std::vector<TiffData> tiffData)
{
  OmeImage i;
  i.sizeC = 2;
  i.channels = {"", ""};
  i.tiffData = std::move(tiffData);
  return i;
}

INSTANTIATE_TEST_SUITE_P(
    Table, OmeRefusals,
    ::testing::Values(
        RefusalCase{"IfdOutsideTheFile", {Single("", 5)}, 2, "IFD 5 is outside"},
        RefusalCase{"IfdNegative", {Single("", -1)}, 1, "IFD -1 is outside"},
        RefusalCase{"IfdTakenTwice", {Single("", 0), Single("", 0)}, 2, "IFD 0 is taken"},
        RefusalCase{"ChannelWithoutPlane", {TwoChannels({{0, 0, 0, 0}, {1, 0, 0, 0}})}, 2,
                    "channel 1, layer 0 is in no TIFF"},
        RefusalCase{"MorePlanesThanDirectories", {TwoChannels({{0, 0, 0, 0}, {0, 1, 0, 0}})}, 1,
                    "2 channels x 1 layers"},
        RefusalCase{"MorePlanesThanTiffData", {TwoChannels({{0, 0, 0, 0}})}, 2, "and 1 TiffData"},
        RefusalCase{"OnlyAssociatedImages", {Single("label", 0)}, 1, "no image in OME TIFF"}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

TEST_F(OmeSynthetic, BrokenDocumentsFailInTheXmlLayer)
{
  EXPECT_EQ(Refusal("<OME><Image><Pixels>", {Sized(8, 8, 0)}).first, kXmlErrorCode);
  EXPECT_EQ(Refusal("<Plain/>", {Sized(8, 8, 0)}).second, "OME tag not found");
}

TEST_F(OmeSynthetic, TruncatedFilesFailWithoutCrashing)
{
  Page page = Sized(64, 64, 1);
  page.tileSide = 16;
  page.deflate = true;
  m_path = m_dir / "whole.ome.tif";
  MakeOme(m_path, OmeXml({Single("", 0, 64, 64)}), {page, Sized(32, 24, 2)});
  const Bytes whole = tifftest::ReadFile(m_path);
  for (const std::size_t size : {std::size_t{4}, std::size_t{16}, whole.size() / 3, whole.size() / 2,
                                 whole.size() - 40, whole.size() - 1}) {
    const std::filesystem::path cut = m_dir / ("cut" + std::to_string(size) + ".ome.tif");
    tifftest::WriteFile(cut, Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size)));
    try {
      std::unique_ptr<qixOmeImage> slide = OpenOme(cut);
      tifftest::Pixels(*slide, 8, 1);
    } catch (const qixException&) {
      continue;  // refused with our error: fine
    }
  }
}

}  // namespace
