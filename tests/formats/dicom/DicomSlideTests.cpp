// DICOM slides: series gathered from one file, a list of files and a name,
// their levels against the frames decoded independently (PIL / djpeg and
// pydicom, assembled here), optical paths as channels, and the series'
// edge cases.
#include "formats/dicom/qixDicomFileImage.h"
#include "formats/dicom/qixDicomFileSet.h"
#include "foundation/qixException.h"
#include "image/qixImageFormatRegistry.h"
#include "image/qixMetadataKeys.h"
#include "image/qixRawBufferImage.h"
#include "image/qixTiledImage.h"
#include "image/qixZStackImageLayers.h"
#include "image/qixZStackImage.h"
#include "tests/formats/dicom/DicomTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using dicomtest::Bytes;
using dicomtest::Sample;
using tifftest::Thrown;

namespace {

const char* const kCmu = "dicom/gcp-wsi2dcm-cmu1-small-region";

std::vector<std::filesystem::path> CmuFiles()
{
  std::vector<std::filesystem::path> files;
  for (int k = 0; k < 12; ++k) {
    // Only the series' files: the random walk draws on the samples it
    // links, and their side-cars stand beside them until it ends.
    for (const auto& entry : std::filesystem::directory_iterator(Sample(kCmu))) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("level-" + std::to_string(k) + "-", 0) == 0 && name.ends_with(".dcm")) files.push_back(entry.path());
    }
  }
  return files;
}

qixImageFileList OpenedList(const std::vector<std::filesystem::path>& paths)
{
  qixImageFileList files;
  for (const auto& path : paths)
    files.push_back(std::make_unique<qixLocalFile>(qixFilename(path.string())));
  return files;
}

std::unique_ptr<qixFileImage> OpenOne(const std::filesystem::path& path)
{
  return CreateDicomFileImage(std::make_unique<qixLocalFile>(qixFilename(path.string())), qixEmptyOptions);
}

// The frames of a file decoded by the oracle and laid out row by row into
// the total pixel matrix (frames of a grid of ceil(columns / frame width)).
Bytes Assembled(const std::filesystem::path& file, const qixSize& matrix, const qixSize& frame, int channels,
                int firstFrame = 1)
{
  const std::vector<Bytes> frames = dicomtest::OracleFrames(file, "pixels");
  const int across = (matrix.width + frame.width - 1) / frame.width;
  const int down = (matrix.height + frame.height - 1) / frame.height;
  Bytes out(static_cast<std::size_t>(matrix.width) * matrix.height * channels);
  for (int r = 0; r < down; ++r) {
    for (int c = 0; c < across; ++c) {
      const std::size_t index = static_cast<std::size_t>(firstFrame - 1 + r * across + c);
      if (index >= frames.size())
        return {};
      const Bytes& f = frames[index];
      for (int y = 0; y < frame.height && r * frame.height + y < matrix.height; ++y) {
        const int w = std::min(frame.width, matrix.width - c * frame.width);
        const auto* src = f.data() + static_cast<std::size_t>(y) * frame.width * channels;
        auto* dst = out.data() + (static_cast<std::size_t>(r * frame.height + y) * matrix.width + c * frame.width) * channels;
        std::copy(src, src + static_cast<std::size_t>(w) * channels, dst);
      }
    }
  }
  return out;
}

qixPyramidImage& Pyramid(qixImage& image)
{
  return ImageCast<qixPyramidImage>(image);
}

}  // namespace

TEST(DicomSlide, CmuSeriesFromOneFileAListAndAName)
{
  QIX_REQUIRE_TESTDATA(kCmu);
  const std::vector<std::filesystem::path> files = CmuFiles();
  ASSERT_EQ(files.size(), 12u);
  const auto links = qixtest::TempDir("dicom-cmu-links");
  for (std::size_t k = 0; k < files.size(); ++k)
    std::filesystem::create_symlink(files[k], links / ("slide." + std::to_string(k + 1) + ".dcm"));

  std::vector<std::unique_ptr<qixFileImage>> opened;
  opened.push_back(OpenOne(files[5]));
  opened.push_back(CreateDicomFileImageFromList(OpenedList(files), qixEmptyOptions));
  opened.push_back(CreateDicomFileImageFromName(qixFilename((links / "slide.dcm").string()), qixEmptyOptions));
  for (auto& image : opened) {
    SCOPED_TRACE(image->GetFilename());
    ASSERT_EQ(image->GetClassName(), "qixDicomFileImage");
    qixPyramidImage& pyramid = Pyramid(*image);
    ASSERT_EQ(pyramid.GetLevels().size(), 12u);
    EXPECT_EQ(image->GetRawPixelDimensions(), (qixSize{2220, 2967}));
    EXPECT_EQ(pyramid.GetLevels()[2]->GetRawPixelDimensions(), (qixSize{555, 741}));
    EXPECT_EQ(pyramid.GetLevels()[11]->GetRawPixelDimensions(), (qixSize{1, 1}));
    EXPECT_EQ(ImageCast<qixZStackImageBase>(*image).GetLayers().size(), 1u);
    EXPECT_EQ(image->GetFormatDescription().GetString(false), "DICOM Image (dcm)");
    EXPECT_GT(image->GetDataSize(), 1000000u);
  }
  const auto& series = dynamic_cast<qixDicomFileImage&>(*opened[0]).GetSeries();
  EXPECT_EQ(series.GetFiles().size(), 12u);
  EXPECT_EQ(series.GetLevels().begin()->first, 499);  // 0.000499 mm

  // Levels 0, 2 and 4 against the assembled frames.
  qixPyramidImage& pyramid = Pyramid(*opened[1]);
  for (const int level : {0, 2, 4}) {
    SCOPED_TRACE(level);
    qixImage& image = *pyramid.GetLevels()[static_cast<std::size_t>(level)];
    const qixSize size = image.GetRawPixelDimensions();
    qixDicomDataSet set(files[static_cast<std::size_t>(level)].string(), false);
    const Bytes want = Assembled(files[static_cast<std::size_t>(level)], size, set.GetFrameSize(), 3);
    EXPECT_EQ(tifftest::FirstDifference(tifftest::Pixels(image, 8, 3), want, size.width, 3, 2), "");
  }
}

TEST(DicomSlide, Jpeg2000LevelEqualsTheUncompressedPixels)
{
  QIX_REQUIRE_TESTDATA(dicomtest::kJpeg2000);
  QIX_REQUIRE_PYDICOM();
  const auto dir = qixtest::TempDir("dicom-j2k-alone");
  std::filesystem::create_symlink(Sample(dicomtest::kJpeg2000), dir / "jpeg2000.dcm");
  auto image = OpenOne(dir / "jpeg2000.dcm");
  ASSERT_EQ(image->GetRawPixelDimensions(), (qixSize{957, 715}));
  const Bytes want = Assembled(Sample(dicomtest::kRaw), {957, 715}, {256, 256}, 3);
  EXPECT_EQ(tifftest::FirstDifference(tifftest::Pixels(*Pyramid(*image).GetLevels()[0], 8, 3), want, 957, 3), "");
  EXPECT_EQ(image->GetMetadata(qixImageKeys::DefaultViewingAngle).GetInt(), 0);
}

TEST(DicomSlide, BpaecChannelsLabelAndLocalizer)
{
  QIX_REQUIRE_TESTDATA(dicomtest::kBpaec);
  QIX_REQUIRE_PYDICOM();
  std::vector<std::filesystem::path> all;
  for (const auto& entry : std::filesystem::directory_iterator(Sample("dicom/wg26-BPAEC")))
    all.push_back(entry.path());
  std::vector<std::unique_ptr<qixFileImage>> opened;
  opened.push_back(OpenOne(Sample(dicomtest::kBpaec)));
  opened.push_back(CreateDicomFileImageFromList(OpenedList(all), qixEmptyOptions));
  for (auto& image : opened) {
    ASSERT_EQ(image->GetClassName(), "qixDicomChannelsImage");
    auto& channels = ImageCast<qixMultiSpectralImage>(*image);
    ASSERT_EQ(channels.GetSubImageCount(), 3u);
    const char* names[] = {"Green", "Blue", "Red"};
    // No wavelength in the file (0): the colours of the paths' palettes.
    const float wavelengths[] = {510.0f, 440.0f, 645.0f};
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(channels.GetSubImage(i).GetMetadata(qixImageKeys::FilterSetName).GetString(false), names[i]);
      EXPECT_EQ(channels.GetSubImage(i).GetMetadata(qixImageKeys::WaveLength).GetFloat(), wavelengths[i]) << i;
      EXPECT_EQ(channels.GetSubImage(i).GetWavelength(), wavelengths[i]) << i;
      EXPECT_EQ(Pyramid(channels.GetSubImage(i)).GetLevels().size(), 8u);
    }
    EXPECT_EQ(image->GetRawPixelDimensions(), (qixSize{3072, 2304}));
    EXPECT_EQ(image->GetMetadata(qixImageKeys::DefaultViewingAngle).GetInt(), 90);
    EXPECT_TRUE(image->GetMetadata(qixImageKeys::DefaultMirror).GetBool());
    ASSERT_NE(image->GetMetaImage(qixImageKeys::SlideImage), nullptr);
    EXPECT_EQ(image->GetMetaImage(qixImageKeys::SlideImage)->GetRawPixelDimensions(), (qixSize{579, 441}));
    EXPECT_EQ(image->GetMetaImage(qixImageKeys::LabelImage), nullptr);
    const auto& series = dynamic_cast<qixDicomChannelsImage&>(*image).GetSeries();
    EXPECT_EQ(series.GetFiles().size(), 10u);  // 1_Map stays in the file list
  }
  // Each channel's level 0 against that optical path's frames.
  auto& channels = ImageCast<qixMultiSpectralImage>(*opened[0]);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const Bytes want = Assembled(Sample(dicomtest::kBpaec), {3072, 2304}, {1024, 1024}, 1, 9 * i + 1);
    qixImage& level = *Pyramid(channels.GetSubImage(static_cast<std::size_t>(i))).GetLevels()[0];
    EXPECT_EQ(tifftest::FirstDifference(tifftest::Pixels(level, 8, 1), want, 3072, 1, 2), "");
  }
}

// Without palettes the paths' names colour them; without names too, each
// grey channel takes a colour of its own.
TEST(DicomSlide, BpaecChannelsTakeTheirColoursFromNamesElseOneEach)
{
  QIX_REQUIRE_TESTDATA(dicomtest::kBpaec);
  QIX_REQUIRE_PYDICOM();
  struct Case {
    const char* file;
    const char* edits;
    std::vector<float> wavelengths;
  };
  const std::vector<Case> cases = {
      {"bpaec-names.dcm", R"([["nopalette"]])", {510.0f, 440.0f, 645.0f}},
      {"bpaec-dyes.dcm", R"([["nopalette"],["descriptions",["DAPI","FITC","Rhodamine"]]])", {461.0f, 519.0f, 576.0f}},
      {"bpaec-nothing.dcm", R"([["nopalette"],["descriptions",[null,null,null]]])", {440.0f, 510.0f, 645.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::unique_ptr<qixFileImage> image = OpenOne(dicomtest::Edited(dicomtest::kBpaec, c.file, c.edits));
    auto& channels = ImageCast<qixMultiSpectralImage>(*image);
    ASSERT_EQ(channels.GetSubImageCount(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
      EXPECT_EQ(channels.GetSubImage(i).GetMetadata(qixImageKeys::WaveLength).GetFloat(), c.wavelengths[i]) << i;
  }
}

// A series of several optical paths with wavelengths passes them to its
// levels; a damaged frame of it no longer refuses the opening (every frame
// was read then) but fails when drawn, as its data set does, while the
// other frames read as the intact file's.
TEST(DicomSlide, ADamagedFrameOfAChannelSeriesFailsWhenDrawnNotAtOpening)
{
  QIX_REQUIRE_TESTDATA(dicomtest::kBpaec);
  QIX_REQUIRE_PYDICOM();
  const auto edited = dicomtest::Edited(dicomtest::kBpaec, "bpaec-wavelengths.dcm", R"([["wavelength","520"]])");
  Bytes bytes = tifftest::ReadFile(edited);
  // Frame 5's item (one item a frame, after the Basic Offset Table) is
  // zeroed.
  static const std::uint8_t header[] = {0xE0, 0x7F, 0x10, 0x00, 'O', 'B', 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
  std::size_t at = static_cast<std::size_t>(std::search(bytes.begin(), bytes.end(), std::begin(header), std::end(header)) -
                                            bytes.begin()) + sizeof header;
  const auto length = [&](std::size_t item) {
    return static_cast<std::size_t>(bytes[item + 4] | (bytes[item + 5] << 8) | (bytes[item + 6] << 16) |
                                    (static_cast<std::size_t>(bytes[item + 7]) << 24));
  };
  for (int item = 0; item < 5; ++item)
    at += 8 + length(at);
  ASSERT_EQ(bytes[at + 8], 0xFF);
  ASSERT_EQ(bytes[at + 9], 0xD8);
  std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(at + 8),
            bytes.begin() + static_cast<std::ptrdiff_t>(at + 8 + length(at)), std::uint8_t{0});
  const auto dir = qixtest::TempDir("dicom-damaged-channel");
  const auto path = dir / "5_0.dcm";
  tifftest::WriteFile(path, bytes);

  const std::unique_ptr<qixFileImage> image = OpenOne(path);
  auto& channels = ImageCast<qixMultiSpectralImage>(*image);
  ASSERT_EQ(channels.GetSubImageCount(), 3u);
  EXPECT_FLOAT_EQ(channels.GetSubImage(0).GetMetadata(qixImageKeys::WaveLength).GetFloat(), 520.0f);
  auto& level = dynamic_cast<qixZStackImage&>(*Pyramid(channels.GetSubImage(0)).GetLevels()[0]);
  auto& grid = dynamic_cast<qixTiledImage&>(*level.GetLayerImages()[0]);
  qixRawBufferImage drawn(3072, 2304, qixPixelFormatDefault);
  grid.ScaleFromROIToROI(drawn, grid.GetBounds(), drawn.GetBounds(), qixEmptyOptions);
  qixDicomDataSet fresh(path.string(), true);
  qixDicomDataSet intact(Sample(dicomtest::kBpaec).string(), true);
  for (int k = 1; k <= 9; ++k) {
    auto* tile = dynamic_cast<qixImage*>(
        grid.GetTiles()[static_cast<std::size_t>(k - 1) / 3][static_cast<std::size_t>(k - 1) % 3].get());
    ASSERT_NE(tile, nullptr) << "frame " << k;
    if (k == 5) {
      const auto failure = Thrown([&] { tifftest::Pixels(*tile, 8, 1); });
      EXPECT_NE(failure.first, -1);
      EXPECT_EQ(failure, Thrown([&] { tifftest::Pixels(*fresh.GetFrameImage(5), 8, 1); }));
      // Already fetching the frame fails: giving every frame the wavelength
      // at the opening met it.
      EXPECT_EQ(failure, Thrown([&] { fresh.GetFrameImage(5); }));
    } else {
      EXPECT_EQ(tifftest::Pixels(*tile, 8, 1), tifftest::Pixels(*intact.GetFrameImage(k), 8, 1)) << "frame " << k;
    }
  }
}

TEST(DicomSlide, SeriesEdgeCases)
{
  QIX_REQUIRE_TESTDATA(dicomtest::kBpaec);
  QIX_REQUIRE_PYDICOM();
  // A list mixing two series.
  EXPECT_EQ(Thrown([] {
              CreateDicomFileImageFromList(OpenedList({Sample(dicomtest::kBpaec), Sample(dicomtest::kJpeg)}),
                                           qixEmptyOptions);
            }),
            dicomtest::Error(1037, "Series Instance UID mismatch"));
  // Label and localizer only.
  EXPECT_EQ(Thrown([] {
              CreateDicomFileImageFromList(
                  OpenedList({Sample("dicom/wg26-BPAEC/2.dcm"), Sample("dicom/wg26-BPAEC/1_Map.dcm")}),
                  qixEmptyOptions);
            }),
            dicomtest::Error(1037, "No valid objects in series"));
  // The same instance twice is taken once.
  const auto dir = qixtest::TempDir("dicom-duplicates");
  std::filesystem::create_symlink(Sample(dicomtest::kJpeg), dir / "a.dcm");
  std::filesystem::create_symlink(Sample(dicomtest::kJpeg), dir / "b.dcm");
  auto twice = CreateDicomFileImageFromList(OpenedList({dir / "a.dcm", dir / "b.dcm"}), qixEmptyOptions);
  EXPECT_EQ(dynamic_cast<qixDicomFileImage&>(*twice).GetSeries().GetFiles().size(), 1u);
  // A file without Series Instance UID fails a list; beside an opened file
  // it is left out, as are unreadable files and files of another series.
  const auto noUid = dicomtest::Edited(dicomtest::kJpeg, "no-uid.dcm", R"([["del","0020,000E"]])");
  EXPECT_EQ(Thrown([&] { CreateDicomFileImageFromList(OpenedList({noUid}), qixEmptyOptions); }).first, 1028);
  const auto beside = qixtest::TempDir("dicom-beside");
  std::filesystem::create_symlink(Sample(dicomtest::kJpeg), beside / "jpeg.dcm");
  std::filesystem::copy_file(noUid, beside / "jpeg_broken.dcm");
  tifftest::WriteFile(beside / "jpeg_text.dcm", Bytes(100, 'x'));
  std::filesystem::create_symlink(Sample("dicom/wg26-BPAEC/10_0.dcm"), beside / "other-series.dcm");
  auto opened = OpenOne(beside / "jpeg.dcm");
  EXPECT_EQ(dynamic_cast<qixDicomFileImage&>(*opened).GetSeries().GetFiles().size(), 1u);
}

// A FIFO beside a slide's file is no file to read: it is left out at once
// instead of the series waiting for a writer for ever.
TEST(DicomSlide, FifoBesideTheSlideIsLeftOut)
{
  QIX_REQUIRE_TESTDATA(dicomtest::kJpeg);
  const auto dir = qixtest::TempDir("dicom-fifo-beside");
  std::filesystem::create_symlink(Sample(dicomtest::kJpeg), dir / "jpeg.dcm");
  ASSERT_EQ(::mkfifo((dir / "pipe.dcm").c_str(), 0600), 0);
  auto opened = OpenOne(dir / "jpeg.dcm");
  EXPECT_EQ(dynamic_cast<qixDicomFileImage&>(*opened).GetSeries().GetFiles().size(), 1u);
}

// A slide whose frames cannot be read is refused at open: channels and depth
// come from its first frame, and nothing may fail on asking them later.
TEST(DicomSlide, UnreadableFramesRefuseTheOpening)
{
  QIX_REQUIRE_TESTDATA(dicomtest::kJpeg);
  QIX_REQUIRE_PYDICOM();
  const auto file = dicomtest::Edited(dicomtest::kJpeg, "no-pixels.dcm", R"([["del","7FE0,0010"]])");
  EXPECT_EQ(Thrown([&] { OpenOne(file); }).first, 1037);
}

TEST(DicomSlide, MainNamesAndPool)
{
  QIX_REQUIRE_TESTDATA(dicomtest::kJpeg);
  QIX_REQUIRE_PYDICOM();
  const auto dir = qixtest::TempDir("dicom-main-names");
  for (const int number : {2, 3, 4}) {
    const auto file = dicomtest::Edited(dicomtest::kJpeg, "in" + std::to_string(number) + ".dcm",
                                        R"([["set","0020,0013","IS",")" + std::to_string(number) + "\"]]");
    const auto named = dir / std::to_string(number) / "scan.3.dcm";
    std::filesystem::create_directories(named.parent_path());
    std::filesystem::copy_file(file, named);
    EXPECT_EQ(qixDicomInstance(qixFilename(named.string()), false).GetMainName(), number < 3 ? "scan.3" : "scan") << number;
  }
  EXPECT_EQ(DicomLoadPoolSize(0), 1u);
  EXPECT_EQ(DicomLoadPoolSize(1), 1u);
  EXPECT_LE(DicomLoadPoolSize(200), 8u);
  EXPECT_GE(DicomLoadPoolSize(200), 1u);
}

TEST(DicomSlide, RegistryOpensTheDcmRow)
{
  QIX_REQUIRE_TESTDATA(dicomtest::kJpeg);
  EnableImageFormat("dcm");
  const auto dir = qixtest::TempDir("dicom-registry");
  std::filesystem::create_symlink(Sample(dicomtest::kJpeg), dir / "jpeg.dcm");
  auto image = OpenImage((dir / "jpeg.dcm").string());
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->GetClassName(), "qixDicomFileImage");
  EXPECT_EQ(image->GetRawPixelDimensions(), (qixSize{957, 715}));
}

// Identifying UIDs only group files: one longer than the 64 characters the
// standard allows (as some writers make) opens, alone, in a list and in a
// folder's listing, with the UID pydicom reads.
TEST(DicomSlide, OverlongIdentifyingUidsOpen)
{
  QIX_REQUIRE_TESTDATA(dicomtest::kJpeg);
  QIX_REQUIRE_PYDICOM();
  struct Case {
    const char* name;
    const char* tag;
    std::size_t length;
  };
  const Case cases[] = {
      {"series64", "0020,000E", 64},
      {"series65", "0020,000E", 65},
      {"series80", "0020,000E", 80},
      {"sop65", "0008,0018", 65},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string uid = "1.2.826.0.1.3680043.8.498.";
    while (uid.size() < c.length)
      uid += std::to_string(uid.size() % 10);
    if (uid.back() == '.')
      uid.back() = '1';
    const auto edited = dicomtest::Edited(dicomtest::kJpeg, std::string(c.name) + ".dcm",
                                          std::string(R"([["set",")") + c.tag + R"(","UI",")" + uid + "\"]]");
    const auto dir = qixtest::TempDir((std::string("dicom-long-uid-") + c.name).c_str());
    std::filesystem::copy_file(edited, dir / "slide.dcm");
    auto one = OpenOne(dir / "slide.dcm");
    EXPECT_EQ(one->GetRawPixelDimensions(), (qixSize{957, 715}));
    auto listed = CreateDicomFileImageFromList(OpenedList(std::vector<std::filesystem::path>{dir / "slide.dcm"}),
                                               qixEmptyOptions);
    EXPECT_EQ(dynamic_cast<qixDicomFileImage&>(*listed).GetSeries().GetFiles().size(), 1u);
    const std::vector<qixFolderSlide> slides = FindFolderSlides(qixFilename(dir.string()), {"dcm"});
    ASSERT_EQ(slides.size(), 1u);
    EXPECT_TRUE(slides[0].file.empty()) << "listed as a lone file, not as a series";
    if (std::string(c.tag) == "0020,000E") {
      EXPECT_EQ(dynamic_cast<qixDicomFileImage&>(*one).GetSeries().GetUid(), uid);
      EXPECT_EQ(slides[0].key, uid);
    }
  }
}

// A file of a converted pyramid opens its whole series, down to a level of
// 1 x 1 pixels; the background colour is still that of the glass, as the
// original slide's own reader finds it.
TEST(DicomSlide, PyramidFileHasTheBackgroundOfTheOriginalSlide)
{
  QIX_REQUIRE_TESTDATA(kCmu);
  const std::filesystem::path svs = qixtest::TestDataDir() / "svs/CMU-1-Small-Region.svs";
  if (!std::filesystem::exists(svs))
    GTEST_SKIP() << "sample file absent: " << svs;
  EnableImageFormat("dcm");
  auto slide = OpenImage(svs.string());
  auto level0 = OpenOne(Sample(kCmu) / "level-0-frames-0-30.dcm");
  ASSERT_NE(slide, nullptr);
  ASSERT_EQ(Pyramid(*level0).GetLevels().size(), 12u);
  const qixColor want(slide->GetMetadata(qixImageKeys::BackgroundColor).GetDWord());
  const qixColor got(level0->GetMetadata(qixImageKeys::BackgroundColor).GetDWord());
  SCOPED_TRACE(::testing::Message() << "slide " << want.GetRed8() << "," << want.GetGreen8() << ","
                                    << want.GetBlue8() << "; DICOM " << got.GetRed8() << "," << got.GetGreen8()
                                    << "," << got.GetBlue8());
  EXPECT_GT(want.GetRed8() + want.GetGreen8() + want.GetBlue8(), 3u * 230u);  // off-white glass
  EXPECT_NEAR(static_cast<int>(got.GetRed8()), static_cast<int>(want.GetRed8()), 3);
  EXPECT_NEAR(static_cast<int>(got.GetGreen8()), static_cast<int>(want.GetGreen8()), 3);
  EXPECT_NEAR(static_cast<int>(got.GetBlue8()), static_cast<int>(want.GetBlue8()), 3);
}
