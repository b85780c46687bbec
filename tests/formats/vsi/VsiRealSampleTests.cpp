// The one real VSI slide of the sample folder: two fluorescence channels,
// eleven focal planes, one 16-bit JPEG 2000 tile per plane and channel.
#include "formats/vsi/qixVsiImage.h"
#include "formats/vsi/qixVsiSparseImage.h"
#include "image/qixImageFormatRegistry.h"
#include "image/qixMetadataKeys.h"
#include "image/qixRawBufferImage.h"
#include "tests/common/TestData.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Path handed to QIX_REQUIRE_TESTDATA. The tests read testdata_path, which they never declare
// themselves, so the macro has to come first in each body.
constexpr const char* kSample = "vsi/vsi-ets-test-jpg2k.vsi";

std::unique_ptr<qixVsiImage> OpenSample(const std::filesystem::path& path)
{
  // The slide takes ownership of the file object, so a test has only the slide to keep alive.
  return std::make_unique<qixVsiImage>(std::make_unique<qixLocalFile>(qixFilename(path.string())));
}

}  // namespace

TEST(VsiRealSample, OpensWithChannelsPlanesSizeAndMetadata)
{
  QIX_REQUIRE_TESTDATA(kSample);
  auto slide = OpenSample(testdata_path);
  using namespace qixImageKeys;
  ASSERT_EQ(slide->GetSubImageCount(), 2u);
  EXPECT_EQ(slide->GetSubImage(0).GetMetadata(FilterSetName).GetString(false), "C405");
  EXPECT_EQ(slide->GetSubImage(1).GetMetadata(FilterSetName).GetString(false), "C488");
  EXPECT_EQ(slide->GetSubImage(0).GetMetadata(WaveLength).GetDouble(), 455.0);
  EXPECT_EQ(slide->GetSubImage(1).GetMetadata(WaveLength).GetDouble(), 518.0);
  EXPECT_EQ(slide->GetLayerCount(), 11);
  // Layer positions are nanometres around 0. Eleven evenly spaced planes from -5000 to 5000 lie
  // (5000 + 5000) / 10 = 1000 apart.
  EXPECT_EQ(slide->GetLayers().front(), -5000);
  EXPECT_EQ(slide->GetLayers().back(), 5000);
  EXPECT_EQ(slide->GetRawPixelDimensions(), (qixSize{1645, 1682}));
  const qixRect bounds = slide->GetPhysicalBounds();
  // Physical bounds are in nanometres at 108 nm per pixel: 108 * 1645 = 177660 wide.
  EXPECT_EQ(bounds.right - bounds.left, 108 * 1645);
  EXPECT_EQ(bounds.bottom - bounds.top, 108 * 1682);
  EXPECT_EQ(slide->GetBitsPerChannel(), 16);
  // Three counts the colour channels of the composed picture, not the two filter sets, which are
  // the sub-images.
  EXPECT_EQ(slide->GetNoChannels(), 3);
  const qixString creator = slide->GetMetadata(Creator).GetString(false);
  // Only the end of the text is pinned. The build number is the second word of the version pair
  // that DocumentRecord checks.
  EXPECT_TRUE(creator.ends_with("3.1 (Build 21199)")) << creator;
  EXPECT_EQ(slide->GetMetadata(CreationDateTime).GetString(false), "2021-05-31T14:58:55Z");
  EXPECT_EQ(slide->GetMetadata(NoSubImages).GetInt(), 2);
  EXPECT_EQ(slide->GetMetaImage(SlideImage), nullptr);
}

TEST(VsiRealSample, DocumentRecord)
{
  QIX_REQUIRE_TESTDATA(kSample);
  qixLocalFile file{qixFilename(testdata_path.string())};
  qixFileAccessor accessor = file.OpenRead(0, 8);
  // The root volume starts right behind the 8-byte TIFF header.
  const qixVsiVolume root(accessor, 8);
  // Must stop the test on failure, because the result of Find is dereferenced below.
  ASSERT_NE(root.Find(2000), nullptr);
  qixVsiDocument document;
  ReadVsiImageCollection(document, accessor, root.Find(2000)->dataPosition);
  EXPECT_EQ(document.properties.document.creationTime.GetTime(), 1622473135);
  EXPECT_EQ(document.properties.document.creationTime.Format(0, qixDateTime::FlagUtcFields), "2021-05-31T14:58:55Z");
  ASSERT_EQ(document.stacks.size(), 1u);
  // One chunk per tile, plane and channel: 1 * 11 * 2 = 22.
  EXPECT_EQ(document.stacks[0]->frames->frameFile.GetChunks().size(), 22u);
  EXPECT_EQ(document.version[1], 21199);
}

TEST(VsiRealSample, OpensThroughTheRegistry)
{
  QIX_REQUIRE_TESTDATA(kSample);
  std::unique_ptr<qixFileImage> image = OpenImage(testdata_path.string());
  ASSERT_TRUE(image);
  EXPECT_EQ(image->GetClassName(), "qixVsiImage");
  EXPECT_EQ(image->GetFormatDescription().GetString(false), "Olympus VSI (vsi)");
  EXPECT_EQ(image->GetRawPixelDimensions(), (qixSize{1645, 1682}));
  // The two channels drawn together, small, from the middle plane.
  qixRawBufferImage small(64, 64, qixPixelFormatDefault);
  image->ScaleFromROIToROI(small, image->GetBounds(), small.GetBounds(), qixEmptyOptions);
  EXPECT_FALSE(image->GetMetadata(qixImageKeys::BackgroundColor).IsNull());
}
