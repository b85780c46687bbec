// Frames of DICOM data sets: their bytes against pydicom, their pixels
// against PIL and the uncompressed copy, placement by organisation and
// optical path, the frame image and the JPEG 2000 buffer image, and damaged
// files.
#include "files/qixFile.h"
#include "formats/dicom/qixDicomDcmtk.h"
#include "formats/dicom/qixDicomFileImage.h"
#include "formats/dicom/qixDicomFrameImage.h"
#include "formats/dicom/qixDicomFrames.h"
#include "formats/dicom/qixJpeg2000BufferImage.h"
#include "foundation/qixException.h"
#include "image/qixDicomLevelImage.h"
#include "image/qixMetadataKeys.h"
#include "image/qixRawBufferImage.h"
#include "image/qixTiledImage.h"
#include "tests/formats/dicom/DicomTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>

using dicomtest::Bytes;
using dicomtest::Sample;
using tifftest::Thrown;

namespace {

// Frames are numbered from 1. The bytes are copied out, so the result outlives the buffer the data
// set returned.
Bytes FrameBytes(qixDicomDataSet& set, int k)
{
  const qixBuffer buffer = set.ReadFrameBytes(k);
  return Bytes(buffer.GetData(), buffer.GetData() + buffer.GetSize());
}

// Converts to 8 bits and the given number of channels, so frames of different compressions can be
// compared byte by byte.
Bytes Decoded(qixDicomDataSet& set, int k, int channels)
{
  const std::shared_ptr<qixImage> image = set.GetFrameImage(k);
  return tifftest::Pixels(*image, 8, channels);
}

std::vector<std::int32_t> FrameNumbers(const std::vector<std::unique_ptr<qixImage>>& frames)
{
  std::vector<std::int32_t> numbers;
  // The cast is to a reference, so an image of another kind throws std::bad_cast and fails the
  // test instead of being passed over. The list must have no empty places.
  for (const auto& frame : frames)
    numbers.push_back(dynamic_cast<const qixDicomFrameImage&>(*frame).GetFrameNumber());
  return numbers;
}

// Both ends are included: Range(13, 24) has twelve numbers.
std::vector<std::int32_t> Range(int first, int last)
{
  std::vector<std::int32_t> numbers;
  for (int k = first; k <= last; ++k)
    numbers.push_back(k);
  return numbers;
}

}  // namespace

TEST(DicomFrames, BytesEqualPydicomForEveryFile)
{
  QIX_REQUIRE_TESTDATA(dicomtest::kJpeg);
  QIX_REQUIRE_PYDICOM();
  std::vector<std::filesystem::path> files = dicomtest::AllSamples();
  for (const char* derived : {"twofrag.dcm", "twofrag_nobot.dcm", "frames24.dcm"})
    files.push_back(dicomtest::Derived() / derived);
  int compared = 0;
  for (const auto& file : files) {
    SCOPED_TRACE(file.string());
    qixDicomDataSet set(file.string(), false);
    // The first frame serves as a probe. Code 1028 is the refusal of a transfer syntax, which has
    // its own test; any other error fails at the assertion below, where -1 means that nothing was
    // thrown.
    const auto [code, message] = Thrown([&] { set.ReadFrameBytes(1); });
    if (code == 1028)
      continue;  // uncompressed or JPEG-LS: refused (see below)
    ASSERT_EQ(code, -1) << message;
    const std::vector<Bytes> want = dicomtest::OracleFrames(file, "frames");
    // The loop runs over pydicom's frames, so the counts must agree first; otherwise surplus
    // frames on our side would go unnoticed.
    ASSERT_EQ(static_cast<int>(want.size()), set.GetNumberOfFrames());
    for (int k = 1; k <= static_cast<int>(want.size()); ++k)
      ASSERT_EQ(FrameBytes(set, k), want[static_cast<std::size_t>(k) - 1]) << "frame " << k;
    ++compared;
  }
  // Refused files are skipped silently, so this keeps the test from passing when too many of them
  // are.
  EXPECT_GE(compared, 24);
}

TEST(DicomFrames, ExtendedOffsetTableJoinsFragments)
{
  QIX_REQUIRE_TESTDATA(dicomtest::kJpeg);
  QIX_REQUIRE_PYDICOM();
  // The expected bytes come from the sample whose frames were not split, so a frame put together
  // from its fragments must equal the frame before splitting, with nothing added at the joint.
  const std::vector<Bytes> want = dicomtest::OracleFrames(Sample(dicomtest::kJpeg), "frames");
  for (const char* name : {"twofrag_eot.dcm", "twofrag_nobot.dcm"}) {
    SCOPED_TRACE(name);
    qixDicomDataSet set((dicomtest::Derived() / name).string(), true);
    for (int k = 1; k <= 12; ++k)
      EXPECT_EQ(FrameBytes(set, k), want[static_cast<std::size_t>(k) - 1]) << "frame " << k;
  }
}

TEST(DicomFrames, RefusedSyntaxesAndFrameNumbers)
{
  QIX_REQUIRE_TESTDATA(dicomtest::kRaw);
  // Refusals name the syntax as the standard does (pydicom's name too).
  struct Refused {
    const char* rel;
    const char* name;
  };
  const Refused refused[] = {
      {dicomtest::kRaw, "Explicit VR Little Endian"},
      {"dicom/highdicom/sm_image.dcm", "Explicit VR Little Endian"},
      {"dicom/highdicom/sm_image_grayscale.dcm", "Explicit VR Little Endian"},
      {"dicom/highdicom/sm_image_jpegls.dcm", "JPEG-LS Lossless Image Compression"},
  };
  const bool pydicom = dicomtest::HavePydicom();
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.rel);
    const std::string file = Sample(r.rel).string();
    qixDicomDataSet set(file, false);
    // The data set itself opens without complaint; the refusal comes when a frame is asked for,
    // and names the syntax and the file.
    EXPECT_EQ(Thrown([&] { set.GetFrameImage(1); }),
              dicomtest::Error(1028, FormatString("Unsupported transfer syntax (%s) in file (%s)", r.name, file.c_str())));
    // Only this cross-check needs pydicom, so the refusals above are still tested where it is not
    // installed.
    if (pydicom) {
      Bytes named;
      tifftest::RunCommand("/usr/bin/python3 -c 'import sys, pydicom; "
                           "print(pydicom.dcmread(sys.argv[1], stop_before_pixels=True).file_meta.TransferSyntaxUID.name, "
                           "end=\"\")' " + tifftest::Quote(file),
                           &named);
      EXPECT_EQ(std::string(named.begin(), named.end()), r.name);
    }
  }
  const std::string file = Sample(dicomtest::kJpeg).string();
  qixDicomDataSet set(file, true);
  // A frame number is also the index of its item, because item 0 is the offset table. Twelve
  // frames therefore make a sequence of length 13. Index 0 exists but is no frame, 13 is the first
  // past the end, and -1 must not wrap round.
  for (const int k : {0, 13, -1}) {
    EXPECT_EQ(Thrown([&] { set.GetFrame(k); }),
              dicomtest::Error(1037, FormatString("Failed to load pixel data with index %d (sequence has length 13) in %s",
                                                k, file.c_str())));
  }
}

TEST(DicomFrames, Jpeg2000FramesEqualTheUncompressedPixels)
{
  QIX_REQUIRE_TESTDATA(dicomtest::kJpeg2000);
  QIX_REQUIRE_PYDICOM();
  const std::vector<Bytes> want = dicomtest::OracleFrames(Sample(dicomtest::kRaw), "pixels");
  ASSERT_EQ(want.size(), 12u);
  // The same stream under another transfer syntax UID: both must lead to the JPEG 2000 decoder and
  // give the same pixels.
  const auto relabelled = dicomtest::Edited(dicomtest::kJpeg2000, "j2k91.dcm", R"([["syntax","1.2.840.10008.1.2.4.91"]])");
  for (const auto& file : {Sample(dicomtest::kJpeg2000), relabelled}) {
    SCOPED_TRACE(file.string());
    qixDicomDataSet set(file.string(), true);
    for (int k = 1; k <= 12; ++k) {
      const std::shared_ptr<qixImage> frame = set.GetFrameImage(k);
      EXPECT_EQ(frame->GetClassName(), "qixJpeg2000BufferImage");
      EXPECT_EQ(frame->GetRawPixelDimensions(), (qixSize{256, 256}));
      // The expected pixels come from the uncompressed copy of the slide, so every byte has to
      // agree.
      EXPECT_EQ(tifftest::FirstDifference(Decoded(set, k, 3), want[static_cast<std::size_t>(k) - 1], 256, 3), "")
          << "frame " << k;
    }
  }
}

TEST(DicomFrames, JpegFramesMatchPil)
{
  QIX_REQUIRE_TESTDATA(dicomtest::kBpaec);
  QIX_REQUIRE_PYDICOM();
  const std::pair<const char*, int> files[] = {{dicomtest::kJpeg, 3}, {dicomtest::kBpaec, 1},
                                               {"dicom/wg26-BPAEC/2.dcm", 3}};
  for (const auto& [rel, channels] : files) {
    SCOPED_TRACE(rel);
    qixDicomDataSet set(Sample(rel).string(), true);
    const std::vector<Bytes> want = dicomtest::OracleFrames(Sample(rel), "pixels");
    ASSERT_EQ(static_cast<int>(want.size()), set.GetNumberOfFrames());
    // Every fourth frame is enough to compare decoders: 1, 5 and 9 of a file with twelve.
    for (int k = 1; k <= static_cast<int>(want.size()); k += 4) {
      const qixSize size = set.GetFrameSize();
      EXPECT_EQ(tifftest::FirstDifference(Decoded(set, k, channels), want[static_cast<std::size_t>(k) - 1], size.width,
                                          channels, 2),
                "")
          << "frame " << k;
    }
  }
}

TEST(DicomPlacement, TiledFullPlanesAndConcatenation)
{
  QIX_REQUIRE_TESTDATA(dicomtest::kJpeg);
  QIX_REQUIRE_PYDICOM();
  qixDicomDataSet frames24((dicomtest::Derived() / "frames24.dcm").string(), false);
  qixDicomFrameMap map;
  // The grid is the matrix in whole tiles: 957 / 256 rounds up to 4 and 715 / 256 to 3. A plane
  // thus holds 12 frames, and 24 frames fill two.
  CreateDicomFrames(frames24, {4, 3}, map);
  ASSERT_EQ(map.Paths().size(), 1u);
  auto& planes = map.Paths()[0].planes;
  ASSERT_EQ(planes.size(), 2u);
  EXPECT_EQ(FrameNumbers(planes[0]), Range(1, 12));
  EXPECT_EQ(FrameNumbers(planes[1]), Range(13, 24));
  const auto& first = dynamic_cast<qixDicomFrameImage&>(*planes[0][0]);
  EXPECT_EQ(first.GetRawPixelDimensions(), (qixSize{256, 256}));
  // Bounds are in nanometres: 256 pixels of 16783 each make 4296448.
  EXPECT_EQ(first.GetPhysicalBounds(), (qixRect{0, 0, 4296448, 4296448}));
  EXPECT_EQ(first.GetZ(), 0);

  // The frames in the map point back to their data set, as the check on part2 shows, so both data
  // sets must live as long as the map.
  qixDicomDataSet part1(Sample(dicomtest::kJpeg).string(), true);
  qixDicomDataSet part2((dicomtest::Derived() / "concat_b.dcm").string(), true);
  qixDicomFrameMap concatenated;
  CreateDicomFrames(part1, {4, 3}, concatenated);
  // Adding a second instance to the same map opens the next plane instead of filling the first
  // again. Frame numbers start at 1 in each instance, so it is the data set that tells the frames
  // of the two planes apart.
  CreateDicomFrames(part2, {4, 3}, concatenated);
  auto& parts = concatenated.Paths().at(0).planes;
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(FrameNumbers(parts[1]), Range(1, 12));
  EXPECT_EQ(dynamic_cast<qixDicomFrameImage&>(*parts[1][0]).GetDataSet(), &part2);

  // Recorded instead of made: the same frames, at the same places, with
  // the same size, bounds and data set.
  const auto made = [](const qixDicomFrameMap& map, const qixDicomRecordedPlane& plane) {
    std::vector<std::unique_ptr<qixImage>> frames;
    for (std::size_t place = 0; place < plane.frames; ++place)
      frames.push_back(MakeDicomFrame(map.Sources(), plane, place));
    // A place just past the last frame gives null, so a caller can ask without checking the count
    // first.
    EXPECT_EQ(MakeDicomFrame(map.Sources(), plane, plane.frames), nullptr);
    return frames;
  };
  qixDicomFrameMap recorded;
  // Fills the recorded runs and leaves the planes empty, so no frame image exists until
  // MakeDicomFrame is called for its place.
  CollectDicomFrames(frames24, {4, 3}, recorded);
  ASSERT_EQ(recorded.Paths().size(), 1u);
  EXPECT_TRUE(recorded.Paths()[0].planes.empty());
  const auto& runs = recorded.Paths()[0].recorded;
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(FrameNumbers(made(recorded, runs.at(0))), Range(1, 12));
  EXPECT_EQ(FrameNumbers(made(recorded, runs.at(1))), Range(13, 24));
  const auto again = made(recorded, runs.at(0));
  const auto& remade = dynamic_cast<qixDicomFrameImage&>(*again[0]);
  EXPECT_EQ(remade.GetRawPixelDimensions(), (qixSize{256, 256}));
  EXPECT_EQ(remade.GetPhysicalBounds(), (qixRect{0, 0, 4296448, 4296448}));
  // The record holds no data set of its own: the remade frame points to the very object that was
  // passed in.
  EXPECT_EQ(remade.GetDataSet(), &frames24);
  qixDicomFrameMap recordedParts;
  CollectDicomFrames(part1, {4, 3}, recordedParts);
  CollectDicomFrames(part2, {4, 3}, recordedParts);
  const auto& partRuns = recordedParts.Paths().at(0).recorded;
  ASSERT_EQ(partRuns.size(), 2u);
  // The second run must find its way to part2 through the map's sources; taking the first source
  // for every run would give the right numbers but the wrong file.
  const auto second = made(recordedParts, partRuns.at(1));
  EXPECT_EQ(FrameNumbers(second), Range(1, 12));
  EXPECT_EQ(dynamic_cast<qixDicomFrameImage&>(*second[0]).GetDataSet(), &part2);
}

TEST(DicomPlacement, TiledSparseByPosition)
{
  QIX_REQUIRE_TESTDATA(dicomtest::kJpeg);
  QIX_REQUIRE_PYDICOM();
  qixDicomDataSet sparse((dicomtest::Derived() / "sparse.dcm").string(), false);
  qixDicomFrameMap map;
  CreateDicomFrames(sparse, {4, 3}, map);
  ASSERT_EQ(map.Paths().size(), 1u);
  auto& planes = map.Paths()[0].planes;
  ASSERT_EQ(planes.size(), 2u);
  // Planes are keyed by their z position, not by a running number, so 1500 and 3000 are keys here.
  // The second plane goes on with frame 7, since the numbers run through the file.
  EXPECT_EQ(FrameNumbers(planes.at(1500)), Range(1, 6));
  EXPECT_EQ(FrameNumbers(planes.at(3000)), Range(7, 12));
  const auto& first = dynamic_cast<qixDicomFrameImage&>(*planes.at(1500)[0]);
  // A tile is 64000 wide, which is 256 pixels of 250 nanometres, and starts at the position
  // recorded for the frame, not at zero.
  EXPECT_EQ(first.GetPhysicalBounds(), (qixRect{12500000, 3250000, 12564000, 3314000}));
  EXPECT_EQ(first.GetZ(), 1500);
  const auto& sixth = dynamic_cast<qixDicomFrameImage&>(*planes.at(1500)[5]);
  // Frame 6 lies one tile to the right and one down from frame 1: 12500000 + 64000 = 12564000 and
  // 3250000 + 64000 = 3314000.
  EXPECT_EQ(sixth.GetPhysicalBounds(), (qixRect{12564000, 3314000, 12628000, 3378000}));

  const auto file = dicomtest::Derived() / "sparse_nogroups.dcm";
  qixDicomDataSet bare(file.string(), false);
  qixDicomFrameMap none;
  // In the sparse organisation the positions come from the per-frame groups. Without them there is
  // no place to put a frame, so the file is refused instead of being laid out in file order.
  EXPECT_EQ(Thrown([&] { CreateDicomFrames(bare, {4, 3}, none); }),
            dicomtest::Error(1037, std::string("Tiled sparse but Per Frame Functional Groups Sequence not present")));
}

TEST(DicomPlacement, OpticalPathsOfOneInstance)
{
  QIX_REQUIRE_TESTDATA(dicomtest::kBpaec);
  qixDicomDataSet set(Sample(dicomtest::kBpaec).string(), false);
  qixDicomFrameMap map;
  CreateDicomFrames(set, {3, 3}, map);
  ASSERT_EQ(map.Paths().size(), 3u);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const qixDicomPathFrames& path = map.Paths()[static_cast<std::size_t>(i)];
    EXPECT_EQ(path.identifier, std::to_string(i));
    ASSERT_EQ(path.planes.size(), 1u);
    // Each path takes nine frames in a row of the same instance: path 0 has 1 to 9, path 1 has 10
    // to 18 and path 2 has 19 to 27.
    EXPECT_EQ(FrameNumbers(path.planes.at(0)), Range(9 * i + 1, 9 * i + 9));
  }
}

TEST(DicomFrameImage, ForwardsWithoutKeepingAnything)
{
  QIX_REQUIRE_TESTDATA(dicomtest::kJpeg);
  const auto dir = qixtest::TempDir("dicom-frame-image");
  const auto copy = dir / "copy.dcm";
  std::filesystem::copy_file(Sample(dicomtest::kJpeg), copy);
  qixDicomDataSet set(copy.string(), false);
  // The bounds are arbitrary numbers unrelated to the file, so getting them back shows that they
  // come from the constructor.
  qixDicomFrameImage frame(&set, 3, {256, 256}, 0, {1, 2, 3, 4});
  std::filesystem::remove(copy);
  // Answered from what the frame holds: the file is gone and untouched.
  EXPECT_EQ(frame.GetRawPixelDimensions(), (qixSize{256, 256}));
  EXPECT_EQ(frame.GetPhysicalBounds(), (qixRect{1, 2, 3, 4}));
  EXPECT_TRUE(frame.GetMetadata(qixImageKeys::Title).IsNull());
  EXPECT_FALSE(set.IsFullyLoaded());
  // The pixel format has to be read from the file, so this is the first call to notice that it is
  // gone. It has to come after the check that nothing was loaded.
  EXPECT_EQ(Thrown([&] { frame.GetPixelFormat(); }).first, 1037);

  qixDicomDataSet whole(Sample(dicomtest::kJpeg).string(), true);
  qixDicomFrameImage live(&whole, 3, {256, 256}, 0, {0, 0, 1, 1});
  EXPECT_EQ(live.GetNoChannels(), 3);
  EXPECT_EQ(live.GetMetadata(qixImageKeys::CompressionType).IsNull(), false);
  live.SetWavelength(520.0f);
  // The frame ignores the wavelength it is given and still reports 0, as it keeps no state of its
  // own for it.
  EXPECT_EQ(live.GetWavelength(), 0.0f);
  EXPECT_FALSE(live.GetMetadata(qixImageKeys::BackgroundColor).IsNull());
}

TEST(DicomFrameImage, BackgroundCopySizes)
{
  // There is a copy only when both sides reach 1024, so 1024 x 1023 gives none. Its longer side is
  // then brought to 1024 and the other in proportion: 1024 x 4096 is divided by 4 and becomes 256
  // x 1024.
  EXPECT_EQ(DicomBackgroundCopySize({512, 512}), (qixSize{0, 0}));
  EXPECT_EQ(DicomBackgroundCopySize({1024, 1023}), (qixSize{0, 0}));
  EXPECT_EQ(DicomBackgroundCopySize({1024, 1024}), (qixSize{1024, 1024}));
  EXPECT_EQ(DicomBackgroundCopySize({2048, 1024}), (qixSize{1024, 512}));
  EXPECT_EQ(DicomBackgroundCopySize({1024, 4096}), (qixSize{256, 1024}));
}

TEST(DicomJpeg2000BufferImage, ConvertsTwiceFromCopies)
{
  QIX_REQUIRE_TESTDATA(dicomtest::kJpeg2000);
  qixDicomDataSet set(Sample(dicomtest::kJpeg2000).string(), true);
  qixBuffer stream = set.ReadFrameBytes(5);
  // Copied before the stream is moved into the image, because the later checks compare against it.
  const Bytes original(stream.GetData(), stream.GetData() + stream.GetSize());
  qixJpeg2000BufferImage image(std::move(stream), {256, 256}, 33005);
  image.SetPhysicalBounds({10, 20, 30, 40});
  EXPECT_EQ(image.GetDataSize(), original.size());
  const Bytes first = tifftest::Pixels(image, 8, 3);
  // Decoding must work on a copy of the stream. If the first conversion used it up or changed it,
  // the second would differ or fail, and so would the comparison of the stream below.
  const Bytes second = tifftest::Pixels(image, 8, 3);
  EXPECT_EQ(first, second);
  EXPECT_EQ(Bytes(image.GetStream().GetData(), image.GetStream().GetData() + image.GetStream().GetSize()), original);
  qixRawBufferImage target;
  image.ConvertTo(target, qixEmptyOptions);
  // A conversion also carries the physical bounds over to its target.
  EXPECT_EQ(target.GetPhysicalBounds(), (qixRect{10, 20, 30, 40}));

  image.Close();
  // Closing gives up the stream; both the size and a conversion then fail with code 1029.
  EXPECT_EQ(Thrown([&] { image.GetDataSize(); }).first, 1029);
  EXPECT_EQ(Thrown([&] { image.ConvertTo(target, qixEmptyOptions); }).first, 1029);
  // The stream is looked at on construction, so data that is not JPEG 2000 is refused there and
  // not at the first conversion.
  EXPECT_EQ(Thrown([] { qixJpeg2000BufferImage(qixBuffer(16, "x"), {8, 8}, 33005); }).first, 1037);
}

// Damaged copies of the samples: every read either works or throws a
// qixException; nothing crashes (the tests run under AddressSanitizer).
TEST(DicomDamagedFiles, TruncatedAndBitFlippedCopies)
{
  QIX_REQUIRE_TESTDATA(dicomtest::kJpeg2000);
  const auto dir = qixtest::TempDir("dicom-damaged");
  struct Case {
    std::string name;
    Bytes bytes;
  };
  std::vector<Case> cases;
  for (const char* rel : {dicomtest::kJpeg, dicomtest::kJpeg2000, "dicom/wg26-BPAEC/10_0.dcm"}) {
    const Bytes original = tifftest::ReadFile(Sample(rel));
    const std::string stem = Sample(rel).stem().string();
    // The cuts fall inside the 128-byte preamble, shortly after it, a third of the way through and
    // just before the end, so each stops the reader at a different stage.
    for (const std::size_t cut : {std::size_t{100}, std::size_t{700}, original.size() / 3, original.size() - 9})
      cases.push_back({"dicom-" + stem + "-truncated-" + std::to_string(cut), Bytes(original.begin(), original.begin() + static_cast<std::ptrdiff_t>(cut))});
    // The seed is fixed and this generator gives the same numbers on every platform, so a case
    // name in a failure stands for the same damage in each run.
    std::mt19937 random(7);
    for (int i = 0; i < 24; ++i) {
      Bytes flipped = original;
      // Header and item tags lie in the first kilobytes; flip there mostly.
      const std::size_t span = i % 3 == 0 ? flipped.size() : std::min<std::size_t>(flipped.size(), 2048);
      for (int n = 0; n < 4; ++n)
        flipped[random() % span] ^= static_cast<std::uint8_t>(1u << (random() % 8));
      cases.push_back({"dicom-" + stem + "-bitflip-" + std::to_string(i), std::move(flipped)});
    }
  }
  int failures = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = dir / (c.name + ".dcm");
    tifftest::WriteFile(path, c.bytes);
    try {
      qixDicomDataSet set(path.string(), true);
      qixDicomFrameMap map;
      // The grid is worked out from sizes that may be damaged too, so this stays inside the outer
      // try.
      const qixSize grid = DicomTileCounts(set.GetTotalPixelMatrixSize(), set.GetFrameSize());
      CreateDicomFrames(set, grid, map);
      for (int k = 1; k <= set.GetNumberOfFrames(); ++k) {
        // Caught frame by frame, so that one unreadable frame does not keep the rest of the file
        // from being tried.
        try {
          const std::shared_ptr<qixImage> frame = set.GetFrameImage(k);
          qixRawBufferImage pixels;
          frame->ConvertTo(pixels, qixEmptyOptions);
        } catch (const qixException&) {
          ++failures;
        }
      }
    } catch (const qixException&) {
      ++failures;
    }
  }
  // Shows that the damage reached the readers; with no failure at all the test would have tried
  // nothing but healthy files.
  EXPECT_GT(failures, 0);
}

namespace {

// The file offset of the Basic Offset Table's entries (after the item
// header that follows the Pixel Data element's header).
std::size_t OffsetTableAt(const Bytes& bytes)
{
  static const std::uint8_t header[] = {0xE0, 0x7F, 0x10, 0x00, 'O', 'B', 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
  // The place of the pixel data varies with the header before it, so it is searched for. The match
  // plus its 12 bytes and the 8 of the item header is 20 bytes from the start of the match to the
  // first entry.
  const auto at = std::search(bytes.begin(), bytes.end(), std::begin(header), std::end(header));
  return static_cast<std::size_t>(at - bytes.begin()) + sizeof header + 8;
}

std::uint32_t Word(const Bytes& bytes, std::size_t at)
{
  // Little-endian: the bytes 01 02 00 00 give 513. The top byte is cast before the shift because a
  // value of 128 or more moved up by 24 bits does not fit a signed int.
  return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
}

// The reverse of Word: overwrites four bytes in place, lowest first, so the file keeps its length
// and the other offsets stay valid.
void SetWord(Bytes& bytes, std::size_t at, std::uint32_t value)
{
  for (int i = 0; i < 4; ++i)
    bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Pixel items read from the file: each kind of offset table and none give
// pydicom's frames; a table that cannot be right (not rising, beyond the
// file) is passed over for the items themselves; one that points between
// items fails on the frames it misplaces with a message naming it; an item
// whose length runs past the file fails cleanly.
TEST(DicomFrames, OffsetTablesAndDamagedItems)
{
  QIX_REQUIRE_TESTDATA(dicomtest::kJpeg);
  QIX_REQUIRE_PYDICOM();
  const std::vector<Bytes> want = dicomtest::OracleFrames(Sample(dicomtest::kJpeg), "frames");
  ASSERT_EQ(want.size(), 12u);
  const Bytes withTable = tifftest::ReadFile(dicomtest::Derived() / "twofrag.dcm");
  const Bytes withoutTable = tifftest::ReadFile(dicomtest::Derived() / "twofrag_nobot.dcm");
  const std::size_t table = OffsetTableAt(withTable);
  // The offsets count from the first item after the table, so the first entry is 0. This also
  // checks that the search found the table before the cases write into it.
  ASSERT_EQ(Word(withTable, table), 0u);
  struct Case {
    const char* name;
    // A reference to one of the two files read above, copied for each case before it is changed,
    // so no damage leaks into the next one.
    const Bytes& base;
    std::function<void(Bytes&)> mutate;
    std::vector<int> failing;  // frames that fail with the message; the others equal pydicom's
    const char* message;       // with the file name and the frame number
  };
  // Entries have four bytes, so frame k is at table + 4 * (k - 1). Offset 44 is frame 12, the
  // last. Offset 20 is frame 6: moved by 2 it starts between items, and as frame 5 ends where 6
  // begins, both fail. Without a table the first item follows directly, and its length lies 4
  // bytes in, after the tag; every frame then fails on item 1.
  const Case cases[] = {
      {"dicom-basic-offset-table", withTable, [](Bytes&) {}, {}, ""},
      {"dicom-no-offset-table", withoutTable, [](Bytes&) {}, {}, ""},
      {"dicom-offset-table-not-rising", withTable,
       [&](Bytes& b) {
         // Swaps the entries of frames 3 and 4, so the offsets fall once. Every value is still a
         // real item start, so the order alone gives the damage away.
         const std::uint32_t third = Word(b, table + 8);
         SetWord(b, table + 8, Word(b, table + 12));
         SetWord(b, table + 12, third);
       },
       {}, ""},
      {"dicom-offset-table-beyond-file", withTable, [&](Bytes& b) { SetWord(b, table + 44, 0x7FFFFFF0u); }, {}, ""},
      {"dicom-offset-table-between-items", withTable,
       [&](Bytes& b) { SetWord(b, table + 20, Word(b, table + 20) + 2); }, {5, 6},
       "Offset table of %s does not match its pixel items (frame %d)"},
      {"dicom-item-length-past-file", withoutTable,
       [&](Bytes& b) { SetWord(b, OffsetTableAt(b) + 4, 0xFFFFFF00u); }, Range(1, 12),
       "Failed to read pixel item with index 1 in %s"},
  };
  const auto dir = qixtest::TempDir("dicom-offset-tables");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bytes = c.base;
    c.mutate(bytes);
    const std::string path = (dir / (std::string(c.name) + ".dcm")).string();
    tifftest::WriteFile(path, bytes);
    qixDicomDataSet set(path, true);
    EXPECT_TRUE(set.ReadsPixelItemsItself());
    for (int k = 1; k <= 12; ++k) {
      // Both messages are formatted with the same two arguments; the one without a frame number
      // leaves the second unused. Cases with an empty message have no failing frames and never get
      // here.
      if (std::find(c.failing.begin(), c.failing.end(), k) != c.failing.end())
        EXPECT_EQ(Thrown([&] { set.ReadFrameBytes(k); }),
                  dicomtest::Error(1037, FormatString(c.message, path.c_str(), k)));
      else
        EXPECT_EQ(FrameBytes(set, k), want[static_cast<std::size_t>(k) - 1]) << "frame " << k;
    }
  }
}

// Opened as a slide, a level's frames are made when first drawn: with an
// offset table, without one, with one that misplaces frames 5 and 6 and
// with the last item cut short, every frame that reads decodes to the bytes
// of the intact sample's frame and every one that does not gives the error
// its data set gives; without a table a cut item refuses the opening with
// that error, since the first frame read walks every item.
TEST(DicomFrames, SlideFramesMadeWhenDrawnReadAsTheirDataSet)
{
  QIX_REQUIRE_TESTDATA(dicomtest::kJpeg);
  QIX_REQUIRE_PYDICOM();
  std::vector<Bytes> want;
  {
    // The inner block closes the intact file as soon as its twelve frames are decoded; only their
    // pixels are needed from here on.
    qixDicomDataSet intact(Sample(dicomtest::kJpeg).string(), true);
    for (int k = 1; k <= 12; ++k)
      want.push_back(Decoded(intact, k, 3));
  }
  const Bytes withTable = tifftest::ReadFile(dicomtest::Derived() / "twofrag.dcm");
  const Bytes withoutTable = tifftest::ReadFile(dicomtest::Derived() / "twofrag_nobot.dcm");
  const std::size_t table = OffsetTableAt(withTable);
  // The last 100 bytes belong to the end of frame 12, so with a table the other eleven frames can
  // still be found and read.
  const auto cutLastItem = [](Bytes& b) { b.resize(b.size() - 100); };
  struct Case {
    const char* name;
    const Bytes& base;
    std::function<void(Bytes&)> mutate;
    std::vector<int> failing;
    bool opens;
  };
  const Case cases[] = {
      {"with-table", withTable, [](Bytes&) {}, {}, true},
      {"without-table", withoutTable, [](Bytes&) {}, {}, true},
      {"table-between-items", withTable, [&](Bytes& b) { SetWord(b, table + 20, Word(b, table + 20) + 2); }, {5, 6},
       true},
      {"last-item-cut", withTable, cutLastItem, {12}, true},
      {"last-item-cut-without-table", withoutTable, cutLastItem, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bytes = c.base;
    c.mutate(bytes);
    // A folder for each case, so the slide is opened with no files of another case beside it that
    // might be taken for its companions.
    const auto dir = qixtest::TempDir((std::string("dicom-lazy-") + c.name).c_str());
    const std::string path = (dir / "slide.dcm").string();
    tifftest::WriteFile(path, bytes);
    // A second reader of the same file, apart from the slide. Its errors are what the slide's are
    // compared with, and as the path is the same, the whole message can be compared and not just
    // the code.
    qixDicomDataSet fresh(path, true);
    const auto open = [&] { return CreateDicomFileImage(std::make_unique<qixLocalFile>(qixFilename(path)), qixEmptyOptions); };
    if (!c.opens) {
      const auto refused = Thrown([&] { open(); });
      EXPECT_EQ(refused.first, 1037);
      EXPECT_EQ(refused, Thrown([&] { fresh.ReadFrameBytes(1); }));
      continue;
    }
    const std::unique_ptr<qixFileImage> slide = open();
    // Goes down from the slide to its first level, the first layer of that level's z stack and the
    // grid of tiles in it. Each cast is to a reference, so another structure throws instead of
    // giving a null pointer.
    auto& level = dynamic_cast<qixZStackImage&>(*dynamic_cast<qixPyramidImage&>(*slide).GetLevels()[0]);
    auto& grid = dynamic_cast<qixTiledImage&>(*level.GetLayerImages()[0]);
    // Counted before anything is drawn. An empty place is a frame not made yet, and opening is
    // expected to make exactly one of the twelve.
    std::size_t made = 0;
    for (const auto& row : grid.GetTiles())
      made += static_cast<std::size_t>(std::count_if(row.begin(), row.end(), [](const auto& t) { return t != nullptr; }));
    EXPECT_EQ(made, 1u);
    ASSERT_EQ(grid.GetTiles().size(), 3u);
    for (int k = 1; k <= 12; ++k) {
      // Frames fill the grid of four columns row by row: frame 6 is at row 5 / 4 = 1 and column 5
      // % 4 = 1.
      const int row = (k - 1) / 4;
      const int column = (k - 1) % 4;
      qixRawBufferImage drawn(256, 256, qixPixelFormatDefault);
      // Drawing exactly this tile's square is what makes its frame. The call must not throw even
      // for a frame that cannot be read; that error is asked of the frame itself below.
      grid.ScaleFromROIToROI(drawn, {column * 256, row * 256, column * 256 + 256, row * 256 + 256}, drawn.GetBounds(),
                             qixEmptyOptions);
      // Fetched after the drawing, because the place may have been empty until then.
      qixLightweightImage* tile = grid.GetTiles()[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)].get();
      ASSERT_NE(tile, nullptr) << "frame " << k;
      auto& frame = dynamic_cast<qixDicomFrameImage&>(*tile);
      EXPECT_EQ(frame.GetFrameNumber(), k);
      if (std::find(c.failing.begin(), c.failing.end(), k) != c.failing.end()) {
        const auto failure = Thrown([&] { tifftest::Pixels(frame, 8, 3); });
        EXPECT_EQ(failure.first, 1037) << "frame " << k;
        // Code and message must both equal those of the plain data set, so making frames late
        // neither hides nor rewords an error.
        EXPECT_EQ(failure, Thrown([&] { fresh.ReadFrameBytes(k); })) << "frame " << k;
      } else {
        EXPECT_EQ(tifftest::Pixels(frame, 8, 3), want[static_cast<std::size_t>(k) - 1]) << "frame " << k;
      }
    }
  }
}

}  // namespace
