// The SVS reader on small files made here: description fields, lens from
// pixel size, which directory becomes what, level choice, and label
// barcodes through the run-time-loaded layer.
#include "formats/common/qixLensFromPixelSize.h"
#include "formats/scn/qixScnXmlReader.h"
#include "formats/svs/qixLabelBarcode.h"
#include "formats/svs/qixSvsImage.h"
#include "image/qixImageFormatRegistry.h"
#include "image/qixMetadataKeys.h"
#include "image/qixTiledImage.h"
#include "tests/common/TestData.h"
#include "tests/formats/QixiFixture.h"
#include "tests/formats/SvsTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace svstest;
using tifftest::Thrown;

namespace {

TEST(SvsDescription, FieldsKeysAndValues)
{
  auto map = ParseSvsDescription("AppMag = 20|=x|MPP = 0.5");
  EXPECT_EQ(map.size(), 2u);
  EXPECT_EQ(map.Get("appmag").GetString(), "20");
  EXPECT_EQ(map.Get("MPP").GetFloat(), 0.5f);
  map = ParseSvsDescription("Aperio Image Library v10\nlabel 300x400");
  EXPECT_EQ(map.Get("Aperio Image Library v10\nlabel 300x400").GetString(), "Aperio Image Library v10\nlabel 300x400");
  map = ParseSvsDescription("a|b||c|a=\t1 \r");
  EXPECT_EQ(map.size(), 4u);  // a, b, the empty field and c
  EXPECT_EQ(map.Get("c").GetString(), "c");
  EXPECT_EQ(map.Get("a").GetString(), "1");
}

TEST(LensFromPixelSize, NearestPreset)
{
  const std::pair<int, float> cases[] = {{0, 0.0f}, {-5, 0.0f}, {250, 40.0f}, {230, 40.0f}, {500, 20.0f},
                                         {460, 20.0f}, {146, 63.0f}, {9200, 1.0f}, {50000, 0.0f}, {40, 200.0f}};
  for (const auto& [size, lens] : cases)
    EXPECT_EQ(LensFromPixelSize(size), size == 40 ? 0.0f : lens) << size;  // 200 itself means none
}

Directory Dir(int w, int h, bool tiled, const std::string& description)
{
  Directory d;
  d.width = w;
  d.height = h;
  d.tiled = tiled;
  d.description = description;
  return d;
}

std::unique_ptr<qixSvsImage> Open(const std::vector<Directory>& dirs, const char* name)
{
  const auto path = qixtest::TempDir(name) / "slide.svs";
  tifftest::WriteFile(path, MakeFile(dirs));
  return OpenSvs(path);
}

// Converters write the description on the main image only: tiled reduced
// levels without one are levels when their size is the main image's over a
// whole or near-whole factor; a stripped thumbnail and other sizes are not.
TEST(SvsReader, ReducedLevelsWithoutDescriptionAreLevels)
{
  using namespace qixImageKeys;
  auto slide = Open({Dir(1000, 750, true, "Aperio\nmain|MPP = 0.2500|AppMag = 40"), Dir(500, 375, true, ""),
                     Dir(250, 187, true, ""),  // 750 / 4 = 187.5: near-whole
                     Dir(120, 90, false, ""),  // stripped thumbnail
                     Dir(300, 100, true, ""),  // wrong height
                     Dir(62, 46, true, "")},
                    "svs-no-descriptions");
  ASSERT_EQ(slide->GetLevels().size(), 4u);
  const qixSize sizes[] = {{1000, 750}, {500, 375}, {250, 187}, {62, 46}};
  for (std::size_t i = 0; i < 4; ++i)
    EXPECT_EQ(slide->GetLevels()[i]->GetRawPixelDimensions(), sizes[i]) << i;
  EXPECT_EQ(slide->GetLevels()[1]->GetMetadata(Lens).GetFloat(), 20.0f);
  EXPECT_EQ(slide->SelectLevel(0.25f), slide->GetLevels()[2].get());

  // Each axis is mapped by its own ratio: the whole slide drawn at that
  // level's size is the level row for row, not stretched by one row.
  qixRawBufferImage out(250, 187, qixPixelFormat{8, 3, qixPixelFormat::PackingBytes, 0, qixPixelFormat::ModelRGB});
  slide->ScaleFromROIToROI(out, {0, 0, 1000, 750}, {0, 0, 250, 187}, qixEmptyOptions);
  EXPECT_EQ(Bytes(out.GetPixelAddress({0, 0}, true), out.GetPixelAddress({0, 0}, true) + out.GetDataSize()),
            RegionPixels(*slide->GetLevels()[2], {0, 0, 250, 187}));
}

TEST(SvsReader, DirectoriesBecomeLevelsMacroAndLabel)
{
  using namespace qixImageKeys;
  auto slide = Open({Dir(64, 48, true, "Aperio\nmain|MPP = 0.2500|ScanScope ID = SS9"),
                     Dir(40, 30, false, "Aperio\nthumbnail|AppMag = 20"),  // stripped: not a level
                     Dir(32, 24, true, "Aperio\nreduced"),                  // no AppMag, still a level
                     Dir(20, 12, true, ""),  // no description, not main / a whole factor: dropped
                     Dir(36, 12, false, "Aperio\nmacro and label 36x12"), Dir(9, 12, false, "Aperio\nlabel 9x12")},
                    "svs-structure");
  ASSERT_EQ(slide->GetLevels().size(), 2u);
  EXPECT_EQ(slide->GetPhysicalBounds(), (qixRect{0, 0, 16000, 12000}));
  EXPECT_EQ(slide->GetMetadata(Lens).GetFloat(), 40.0f);  // 230 / 250 x 40 = 36.8
  EXPECT_EQ(slide->GetLevels()[1]->GetMetadata(Lens).GetFloat(), 20.0f);
  EXPECT_EQ(slide->GetLevels()[1]->GetPhysicalBounds(), slide->GetPhysicalBounds());
  EXPECT_EQ(slide->GetMetadata(HardwareSerial).GetString(), "SS9");
  EXPECT_EQ(slide->GetMetadata(HardwareMake).GetString(), "Aperio");
  EXPECT_EQ(slide->GetMetadata(DefaultGamma).GetFloat(), 1.8f);
  // A landscape macro with a label: the label scaled to the macro's height
  // beside it.
  qixImage* combined = slide->GetMetaImage(SlideImage);
  ASSERT_NE(combined, nullptr);
  EXPECT_EQ(combined->GetRawPixelDimensions(), (qixSize{45, 12}));
  EXPECT_EQ(combined->GetMetadata(LabelRight).GetInt(), 9);
  EXPECT_NE(slide->GetMetaImage(LabelImage), nullptr);
  EXPECT_TRUE(slide->GetMetadata(Reference).IsNull());  // a label without barcode

  EXPECT_EQ(slide->SelectLevel(1.0f), slide->GetLevels()[0].get());
  EXPECT_EQ(slide->SelectLevel(0.0f), slide->GetLevels()[1].get());
  EXPECT_EQ(slide->SelectLevel(0.52f), slide->GetLevels()[1].get());  // 0.52 <= 0.5 x 1.05
  EXPECT_EQ(slide->SelectLevel(0.53f), slide->GetLevels()[0].get());

  // A region at half scale is drawn from the reduced level, in place.
  const Bytes half = RegionPixels(*slide->GetLevels()[1], {4, 4, 12, 10});
  qixRawBufferImage out(8, 6, qixPixelFormat{8, 3, 2, 0, qixPixelFormat::ModelRGB});
  slide->ScaleFromROIToROI(out, {8, 8, 24, 20}, {0, 0, 8, 6}, qixEmptyOptions);
  EXPECT_EQ(Bytes(out.GetPixelAddress({0, 0}, true), out.GetPixelAddress({0, 0}, true) + out.GetDataSize()), half);

  slide->Close();
  EXPECT_EQ(Thrown([&] { slide->GetPixelFormat(); }).first, 1029);
}

TEST(SvsReader, PortraitMacroOnlyDirectoryAndNoLevels)
{
  using namespace qixImageKeys;
  auto portrait = Open({Dir(32, 32, true, "Aperio|AppMag = 10"), Dir(12, 36, false, "Aperio\nmacro")},
                       "svs-portrait");
  qixImage* macro = portrait->GetMetaImage(SlideImage);
  ASSERT_NE(macro, nullptr);
  EXPECT_EQ(macro->GetRawPixelDimensions(), (qixSize{12, 36}));
  EXPECT_EQ(macro->GetMetadata(LabelBottom).GetInt(), 12);
  EXPECT_EQ(macro->GetMetadata(LabelAngle).GetInt(), 270);
  EXPECT_EQ(portrait->GetMetadata(Orientation).GetInt(), 270);
  EXPECT_EQ(portrait->GetMetadata(Lens).GetFloat(), 10.0f);

  auto bare = Open({Dir(32, 16, false, "")}, "svs-bare");
  EXPECT_EQ(bare->GetLevels().size(), 1u);
  EXPECT_EQ(bare->GetPhysicalBounds(), (qixRect{0, 0, 0, 0}));
  EXPECT_TRUE(bare->GetMetadata(Lens).IsNull());

  const auto path = qixtest::TempDir("svs-none") / "none.svs";
  tifftest::WriteFile(path, MakeFile({Dir(32, 16, false, "Aperio\nlabel"), Dir(32, 16, false, "Aperio\nmacro")}));
  const auto thrown = Thrown([&] { OpenSvs(path); });
  EXPECT_EQ(thrown.first, 1037);
  EXPECT_NE(thrown.second.find("none.svs"), std::string::npos);
}

// A label picture made by zint and python3-qrcode, read through our PNG
// reader into a raw image.
std::unique_ptr<qixImage> LabelPicture(const std::filesystem::path& dir, const std::string& text,
                                       const std::string& kinds)
{
  const auto png = dir / ("label-" + kinds + ".png");
  const std::string command = std::string("/usr/bin/python3 ") + QIX_FORMATS_TEST_DIR + "/slide_pictures.py label " +
                              tifftest::Quote(png) + " " + text + " " + kinds;
  if (tifftest::RunCommand(command) != 0)
    return nullptr;
  return OpenImage(qixString(png.string()));
}

TEST(LabelBarcode, QrAndCode128AndTheLibrarysAbsence)
{
  if (!tifftest::HaveTool("zint") || tifftest::RunCommand("/usr/bin/python3 -c 'import qrcode, PIL'") != 0)
    GTEST_SKIP() << "zint or python3-qrcode absent";
  const auto dir = qixtest::TempDir("label-barcodes");
  const auto qr = LabelPicture(dir, "QR-000123", "qr");
  const auto code128 = LabelPicture(dir, "C128-4567", "code128");
  const auto blank = LabelPicture(dir, "none", "");
  ASSERT_TRUE(qr && code128 && blank);
  EXPECT_EQ(ReadLabelBarcode(*qr), "QR-000123");
  EXPECT_EQ(ReadLabelBarcode(*code128), "C128-4567");
  EXPECT_EQ(ReadLabelBarcode(*blank), "");

  // Two threads at once load the layer once and both read.
  SetBarcodeLibraryPath(GetBarcodeLibraryPath());
  qixString first;
  qixString second;
  std::thread a([&] { first = ReadLabelBarcode(*qr); });
  std::thread b([&] { second = ReadLabelBarcode(*code128); });
  a.join();
  b.join();
  EXPECT_EQ(first, "QR-000123");
  EXPECT_EQ(second, "C128-4567");

  // Without the layer: no barcode, and the next read tries again.
  const qixFilename layer = GetBarcodeLibraryPath();
  SetBarcodeLibraryPath(qixFilename((dir / "absent.so").string()));
  EXPECT_FALSE(LoadBarcodeLibrary());
  EXPECT_EQ(ReadLabelBarcode(*qr), "");
  // A bare name is never handed to the loader's search path.
  SetBarcodeLibraryPath(qixFilename("libz.so.1"));
  EXPECT_FALSE(LoadBarcodeLibrary());
  // A library without the function: code 6, again on the next read.
  SetBarcodeLibraryPath(qixFilename("/lib/x86_64-linux-gnu/libz.so.1"));
  if (std::filesystem::exists("/lib/x86_64-linux-gnu/libz.so.1")) {
    EXPECT_EQ(Thrown([&] { ReadLabelBarcode(*qr); }), std::make_pair(6, std::string("Missing functions in libqix_barcode.so")));
    EXPECT_EQ(Thrown([&] { ReadLabelBarcode(*qr); }).first, 6);
  }
  SetBarcodeLibraryPath(layer);
  EXPECT_EQ(ReadLabelBarcode(*qr), "QR-000123");
}

TEST(ScnXmlReader, EdgeCasesOfTheDocument)
{
  qixScnXmlReader xml;
  xml.Parse("<scn><collection name=\"SCN_12345_A\" barcode=\"ATTR\"><barcode></barcode>"
            "<image><pixels><dimension ifd=\"1\" c=\"0\" z=\"0\"/><dimension ifd=\"2\" c=\"1\" z=\"2\"/></pixels>"
            "<view offsetX=\"10\" offsetY=\"20\" sizeX=\"100\" sizeY=\"50\" spacingZ=\"500\"/>"
            "<scanSettings><channelSettings>"
            "<channel index=\"0\" rgb=\"#FF0000\"/>"
            "<channel index=\"0\" rgb=\"#00ff00\"><ccdGain>7</ccdGain><fluorescenceCube><name>DAPI</name>"
            "<suppressionFilter>filter</suppressionFilter></fluorescenceCube></channel>"
            "<channel index=\"1\" rgb=\"#0000ff\"><fluorescenceCube><suppressionFilter>ET 0605/70</suppressionFilter>"
            "</fluorescenceCube></channel>"
            "</channelSettings></scanSettings></image></collection></scn>");
  EXPECT_EQ(xml.GetCollectionNumber(), "12345_A");
  EXPECT_EQ(xml.GetBarcode().GetString(), "ATTR");
  ASSERT_TRUE(xml.NextImage());
  EXPECT_EQ(xml.GetChannelCount(), 2);
  EXPECT_EQ(xml.GetZCount(), 3);
  EXPECT_EQ(xml.GetViewRect(), (qixRect{10, 20, 110, 70}));
  EXPECT_EQ(xml.GetChannelColorOrder(), 0);  // two channels
  EXPECT_EQ(xml.GetCcdGain(0), 0);           // only the first match is read
  EXPECT_EQ(xml.GetFilterSetName(0), "DAPI");
  std::int32_t ifd = 0;
  ASSERT_TRUE(xml.NextDimension(ifd));
  EXPECT_EQ(xml.GetEmissionWavelength(), 0.0f);  // no digit
  ASSERT_TRUE(xml.NextDimension(ifd));
  EXPECT_EQ(ifd, 2);
  EXPECT_EQ(xml.GetEmissionWavelength(), 605.0f);
  EXPECT_FALSE(xml.NextDimension(ifd));
  EXPECT_FALSE(xml.NextImage());

  xml.Parse("<scn><collection name=\"12345\"/></scn>");
  EXPECT_EQ(xml.GetCollectionNumber(), "12345");
  EXPECT_TRUE(xml.GetBarcode().IsNull());
  xml.Parse("<scn><collection><image><view sizeX=\"3000000000\"/></image></collection></scn>");
  ASSERT_TRUE(xml.NextImage());
  EXPECT_EQ(Thrown([&] { xml.GetViewRect(); }).first, 9);
}

}  // namespace

// Tiles that carry their own JPEG tables (no JPEGTables tag), as some
// converters write them: the colour comes from the interpretation, and every
// tile reads as its own stream decodes.
TEST(SvsReader, JpegTilesWithTheirOwnTables)
{
  using namespace tifftest;
  constexpr int kSide = 32;
  constexpr int kTile = 16;
  const Bytes picture = qixitest::SmoothPicture(kSide, kSide, 1);
  TiffBuilder b(false, true);
  const int d = b.AddDirectory();
  b.Add(d, 256, TiffLong, {kSide});
  b.Add(d, 257, TiffLong, {kSide});
  b.Add(d, 258, TiffShort, {8, 8, 8});
  b.Add(d, 259, TiffShort, {7});
  b.Add(d, 262, TiffShort, {6});
  b.Add(d, 277, TiffShort, {3});
  b.AddAscii(d, 270, "Aperio\nmain|MPP = 0.2500|AppMag = 40");
  b.Add(d, 322, TiffLong, {kTile});
  b.Add(d, 323, TiffLong, {kTile});
  std::vector<std::uint64_t> offsets;
  std::vector<std::uint64_t> counts;
  std::vector<Bytes> streams;
  for (int ty = 0; ty < kSide; ty += kTile)
    for (int tx = 0; tx < kSide; tx += kTile) {
      Bytes tile;
      for (int y = ty; y < ty + kTile; ++y)
        tile.insert(tile.end(), picture.begin() + (y * kSide + tx) * 3, picture.begin() + (y * kSide + tx + kTile) * 3);
      streams.push_back(qixitest::EncodeJpeg(tile, kTile, kTile, 0).stream);
      offsets.push_back(b.AddData(streams.back()));
      counts.push_back(streams.back().size());
    }
  b.Add(d, 324, TiffLong, offsets);
  b.Add(d, 325, TiffLong, counts);
  const auto path = qixtest::TempDir("svs-own-tables") / "slide.svs";
  WriteFile(path, b.Build());
  auto slide = OpenSvs(path);

  const Bytes whole = RegionPixels(*slide, {0, 0, kSide, kSide});
  for (int t = 0; t < 4; ++t) {
    const qixBuffer buffer = [&] {
      qixBuffer data;
      data.Assign(streams[static_cast<std::size_t>(t)].data(), streams[static_cast<std::size_t>(t)].size(), "tile");
      return data;
    }();
    qixJpegBufferImage own(buffer, qixJpegParameters{});
    const Bytes expected = RegionPixels(own, {0, 0, kTile, kTile});
    const int tx = (t % 2) * kTile;
    const int ty = (t / 2) * kTile;
    for (int y = 0; y < kTile; ++y)
      EXPECT_EQ(Bytes(whole.begin() + ((ty + y) * kSide + tx) * 3, whole.begin() + ((ty + y) * kSide + tx + kTile) * 3),
                Bytes(expected.begin() + y * kTile * 3, expected.begin() + (y + 1) * kTile * 3))
          << "tile " << t << " row " << y;
  }
}

// A scaled region of a JPEG-tiled level is decoded at the coarsest scale the
// tiles allow and resized once: it equals the level decoded tile by tile at
// that scale into one picture and that picture's region resized, across
// seams and to the level's cut edge. A region off that scale's grid is
// resized from its exact place in the picture (a fraction of a pixel in),
// unless it shrinks by twice the scale or more; drawn again (from the tiles
// kept at 1/4 and 1/8) every region is the same.
TEST(SvsReader, ScaledRegionsOfJpegTilesHaveNoSeams)
{
  using namespace tifftest;
  constexpr int kWidth = 296;  // the last column of tiles is cut to 40
  constexpr int kHeight = 192;
  constexpr int kTile = 64;
  Bytes picture;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      for (int c = 0; c < 3; ++c)
        picture.push_back(static_cast<std::uint8_t>(x * 3 + y * (c + 1) + ((x * 31 + y * 17 + c * 7) % 23) * 4));
  TiffBuilder b(false, true);
  const int d = b.AddDirectory();
  b.Add(d, 256, TiffLong, {kWidth});
  b.Add(d, 257, TiffLong, {kHeight});
  b.Add(d, 258, TiffShort, {8, 8, 8});
  b.Add(d, 259, TiffShort, {7});
  b.Add(d, 262, TiffShort, {6});
  b.Add(d, 277, TiffShort, {3});
  b.AddAscii(d, 270, "Aperio\nmain|MPP = 0.2500|AppMag = 40");
  b.Add(d, 322, TiffLong, {kTile});
  b.Add(d, 323, TiffLong, {kTile});
  std::vector<std::uint64_t> offsets;
  std::vector<std::uint64_t> counts;
  for (int ty = 0; ty < kHeight; ty += kTile)
    for (int tx = 0; tx < kWidth; tx += kTile) {
      Bytes tile;
      for (int y = ty; y < ty + kTile; ++y)
        for (int x = tx; x < tx + kTile; ++x)
          for (int c = 0; c < 3; ++c)
            tile.push_back(x < kWidth ? picture[static_cast<std::size_t>((y * kWidth + x) * 3 + c)] : 0);
      const Bytes stream = qixitest::EncodeJpeg(tile, kTile, kTile, 0).stream;
      offsets.push_back(b.AddData(stream));
      counts.push_back(stream.size());
    }
  b.Add(d, 324, TiffLong, offsets);
  b.Add(d, 325, TiffLong, counts);
  const auto path = qixtest::TempDir("svs-scaled-seams") / "slide.svs";
  WriteFile(path, b.Build());
  auto slide = OpenSvs(path);
  auto* level = dynamic_cast<qixTiledImage*>(slide->SelectLevel(1.0f));
  ASSERT_NE(level, nullptr);

  // The level at 1/factor, every tile decoded at that scale on its own.
  const auto reduced = [&](int factor) {
    auto image = std::make_unique<qixRawBufferImage>((kWidth + factor - 1) / factor, (kHeight + factor - 1) / factor,
                                                     qixPixelFormatDefault);
    for (std::size_t i = 0; i < level->GetTiles().size(); ++i)
      for (std::size_t j = 0; j < level->GetTiles()[i].size(); ++j) {
        const int x = static_cast<int>(j) * kTile;
        const int y = static_cast<int>(i) * kTile;
        const int w = std::min(kTile, kWidth - x);
        level->GetTile(i, j)->ScaleFromROIToROI(
            *image, {0, 0, w, kTile},
            {x / factor, y / factor, x / factor + (w + factor - 1) / factor, (y + kTile) / factor}, qixEmptyOptions);
      }
    return image;
  };
  struct Case {
    qixRect source;
    qixSize size;
    int factor;  // the scale the region is decoded at
  };
  const Case cases[] = {
      {{0, 0, 256, 192}, {64, 48}, 4},   {{64, 64, 192, 192}, {60, 60}, 2},  {{32, 16, 224, 176}, {90, 70}, 2},
      {{128, 64, kWidth, 192}, {42, 32}, 4}, {{0, 0, kWidth, kHeight}, {36, 24}, 8}, {{30, 10, 230, 170}, {90, 70}, 2},
      {{3, 5, 150, 131}, {100, 90}, 1},  {{5, 7, 260, 190}, {100, 80}, 2},  {{5, 3, 293, 187}, {70, 46}, 4},
      {{9, 5, kWidth, 192}, {35, 23}, 8},    {{5, 7, kWidth, 192}, {17, 11}, 1},
  };
  for (int pass = 0; pass < 2; ++pass)
    for (const Case& c : cases) {
      qixRawBufferImage got(c.size, qixPixelFormatDefault);
      slide->ScaleFromROIToROI(got, c.source, got.GetBounds(), qixEmptyOptions);
      const auto whole = reduced(c.factor);
      qixRawBufferImage expected(c.size, qixPixelFormatDefault);
      const int f = c.factor;
      const qixRect& r = c.source;
      const bool onGrid = [&] {
        for (int v : {r.left, r.top, r.right, r.bottom})
          if (v % f != 0 && v != kWidth && v != kHeight)
            return false;
        return true;
      }();
      if (onGrid) {
        whole->ScaleFromROIToROI(expected, {r.left / f, r.top / f, (r.right + f - 1) / f, (r.bottom + f - 1) / f},
                                 expected.GetBounds(), qixEmptyOptions);
      } else {
        // The reduced picture's pixel x covers the level's [x f, (x + 1) f).
        const double xFactor = f * static_cast<double>(c.size.width) / (r.right - r.left);
        const double yFactor = f * static_cast<double>(c.size.height) / (r.bottom - r.top);
        whole->ResizeInto(expected, whole->GetBounds(), expected.GetBounds(), xFactor, yFactor, -r.left * xFactor / f,
                          -r.top * yFactor / f, qixEmptyOptions);
      }
      // Off the grid the weights of the two resizes may round apart by one.
      EXPECT_GE(onGrid ? 0 : 1, MaxDifference(PixelRows(got), PixelRows(expected)))
          << r.left << "," << r.top << " at 1/" << f << ", pass " << pass;
    }
}

// The tile loader's threads read one slide's tiles at once: the squares of
// a view's quadtree (centred on the slide, so off the JPEG grids), at 1/8,
// 1/4 and 1/2, beside the background estimate. Each thread draws what one
// thread alone draws on a freshly opened slide.
TEST(SvsReader, ThreadsReadingTheViewsScaledTilesDrawWhatOneThreadDraws)
{
  QIX_REQUIRE_TESTDATA("svs/CMU-1-Small-Region.svs");
  std::vector<qixRect> squares;
  {
    auto slide = OpenSvs(testdata_path);
    const qixSize size = slide->GetRawPixelDimensions();
    const int cx = size.width / 2;
    const int cy = size.height / 2;
    for (int span : {4096, 2048, 1024})
      for (int y = cy - 2048; y < cy + 2048; y += span)
        for (int x = cx - 2048; x < cx + 2048; x += span)
          squares.push_back({x, y, x + span, y + span});
  }
  const auto draw = [](qixSvsImage& slide, const qixRect& square) {
    qixRawBufferImage tile(512, 512, qixPixelFormatDefault);
    tile.Cls(qixColor(0.1f, 0.2f, 0.3f));
    slide.ScaleFromROIToROI(tile, square, tile.GetBounds(), qixEmptyOptions);
    return PixelRows(tile);
  };
  std::vector<Bytes> alone;
  {
    auto slide = OpenSvs(testdata_path);
    for (const qixRect& square : squares)
      alone.push_back(draw(*slide, square));
  }
  auto shared = OpenSvs(testdata_path);
  std::atomic<int> differing{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      shared->GetMetadata(qixImageKeys::BackgroundColor);
      for (std::size_t k = 0; k < squares.size(); ++k) {
        const std::size_t i = (k + static_cast<std::size_t>(t) * 5) % squares.size();
        if (MaxDifference(draw(*shared, squares[i]), alone[i]) != 0)
          ++differing;
      }
    });
  for (std::thread& thread : threads)
    thread.join();
  EXPECT_EQ(differing.load(), 0);
}

// The macro and label are made when first asked for; one whose pixels do
// not decode, or whose size no photograph of a slide has (a damaged size
// field: decoding, combining and scanning it took minutes), is left out
// (and logged) while the slide opens and reads, and the other is still
// made - the label alone, or the macro uncombined.
TEST(SvsReader, DamagedLabelOrMacroIsLeftOutAndTheSlideOpens)
{
  using namespace qixImageKeys;
  using namespace tifftest;
  const auto file = [](bool damagedLabel, bool damagedMacro, qixSize labelSize) {
    TiffBuilder b(false, true);
    const auto strip = [&](int width, int height, const std::string& description, bool damaged) {
      const int d = b.AddDirectory();
      b.Add(d, 256, TiffLong, {static_cast<std::uint64_t>(width)});
      b.Add(d, 257, TiffLong, {static_cast<std::uint64_t>(height)});
      b.Add(d, 258, TiffShort, {8, 8, 8});
      b.Add(d, 262, TiffShort, {damaged ? 6u : 2u});
      b.Add(d, 277, TiffShort, {3});
      b.AddAscii(d, 270, description);
      Bytes data(static_cast<std::size_t>(width * height * 3), 120);
      if (damaged)
        data = Bytes{'n', 'o', 't', ' ', 'J', 'P', 'E', 'G'};
      b.Add(d, 259, TiffShort, {damaged ? 7u : 1u});
      b.Add(d, 278, TiffLong, {static_cast<std::uint64_t>(height)});
      b.Add(d, 273, TiffLong, {b.AddData(data)});
      b.Add(d, 279, TiffLong, {data.size()});
    };
    strip(32, 16, "Aperio\nmain|MPP = 0.5|AppMag = 20", false);
    strip(labelSize.width, labelSize.height, "Aperio\nlabel", damagedLabel);
    strip(48, 16, "Aperio\nmacro 48x16", damagedMacro);
    return b.Build();
  };
  struct Case {
    bool damagedLabel, damagedMacro;
    bool label;           // a label image is made
    qixSize slideImage;   // {0, 0}: none
    qixSize labelSize = {24, 16};
  };
  const Case cases[] = {
      {false, false, true, {72, 16}},  // the label beside the macro
      {true, false, false, {48, 16}},  // the macro alone
      {false, true, true, {}},
      {true, true, false, {}},
      // Whole pixels, but a label 16400 pixels wide: the macro alone.
      {false, false, false, {48, 16}, {16400, 2}},
  };
  for (const Case& c : cases) {
    const auto path = qixtest::TempDir("svs-damaged-associated") / "slide.svs";
    WriteFile(path, file(c.damagedLabel, c.damagedMacro, c.labelSize));
    std::unique_ptr<qixSvsImage> slide;
    ASSERT_NO_THROW(slide = OpenSvs(path)) << c.damagedLabel << c.damagedMacro;
    EXPECT_EQ(RegionPixels(*slide, {0, 0, 4, 4}), Bytes(48, 120));
    EXPECT_EQ(slide->GetMetaImage(LabelImage) != nullptr, c.label);
    qixImage* macro = slide->GetMetaImage(SlideImage);
    EXPECT_EQ(macro ? macro->GetRawPixelDimensions() : qixSize{}, c.slideImage);
    EXPECT_TRUE(slide->GetMetadata(Reference).IsNull());
    // Asked again, the same images.
    EXPECT_EQ(slide->GetMetaImage(SlideImage), macro);
  }
}
