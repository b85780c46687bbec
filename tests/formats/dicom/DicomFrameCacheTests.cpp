// The decoded JPEG 2000 frames of a DICOM slide in the slide's cache: a
// region read again gives the same pixels without decoding a frame again,
// and the pixels of the road without the cache; JPEG frames are not kept;
// the slide that goes takes its entries with it.
#include "formats/dicom/qixDicomFileImage.h"
#include "image/qixRawBufferImage.h"
#include "image/qixTileCache.h"
#include "tests/formats/dicom/DicomTestSupport.h"
#include "tests/formats/RegionDrawing.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

std::unique_ptr<qixDicomFileImage> OpenDicomSlide(const std::filesystem::path& path)
{
  std::unique_ptr<qixFileImage> image =
      CreateDicomFileImage(std::make_unique<qixLocalFile>(qixFilename(path.string())), qixEmptyOptions);
  auto* slide = dynamic_cast<qixDicomFileImage*>(image.get());
  if (slide == nullptr)
    return nullptr;
  image.release();
  return std::unique_ptr<qixDicomFileImage>(slide);
}

}  // namespace

// The 957 x 715 sample of twelve 256 x 256 frames: regions at 1:1 across
// frame edges, scaled down over the whole slide, scaled up inside a frame.
TEST(DicomFrameCache, Jpeg2000RegionReadAgainDecodesNoFrame)
{
  QIX_REQUIRE_TESTDATA(dicomtest::kJpeg2000);
  auto slide = OpenDicomSlide(testdata_path);
  ASSERT_NE(slide, nullptr);
  const std::shared_ptr<qixTileCache> cache = slide->GetSeries().GetFrameCache();
  ASSERT_TRUE(cache);
  EXPECT_EQ(cache->GetDecodedCapacity(), kSlideDecodedTileBytes);
  struct Region {
    qixRect source;
    qixSize size;
  };
  const Region regions[] = {
      {{0, 0, 600, 500}, {600, 500}},
      {{200, 150, 700, 600}, {500, 450}},
      {{0, 0, 957, 715}, {320, 240}},
      {{700, 500, 760, 560}, {240, 240}},
  };
  for (const Region& r : regions) {
    SCOPED_TRACE(testing::Message() << "region " << r.source.left << "," << r.source.top);
    const auto first = qixtest::DrawRegion(*slide, r.source, r.size);
    const std::uint64_t decodes = cache->GetDecodeCount();
    const std::uint64_t hits = cache->GetDecodedHits();
    const auto second = qixtest::DrawRegion(*slide, r.source, r.size);
    EXPECT_TRUE(qixtest::SamePixels(*first, *second));
    EXPECT_EQ(cache->GetDecodeCount(), decodes) << "the second read decoded again";
    EXPECT_GT(cache->GetDecodedHits(), hits);
    cache->SetDecodedCapacity(0);
    const auto uncached = qixtest::DrawRegion(*slide, r.source, r.size);
    cache->SetDecodedCapacity(kSlideDecodedTileBytes);
    EXPECT_TRUE(qixtest::SamePixels(*first, *uncached));
  }
  EXPECT_GT(cache->GetDecodeCount(), 0u);
  EXPECT_GT(cache->GetDecodedSize(), 0u);
  slide.reset();
  EXPECT_EQ(cache->GetDecodedSize(), 0u);
  EXPECT_EQ(cache->GetDecodedBytes(), 0u);
}

// JPEG frames decode fast enough to be drawn each time: none is kept.
TEST(DicomFrameCache, JpegFramesAreNotKept)
{
  QIX_REQUIRE_TESTDATA(dicomtest::kJpeg);
  auto slide = OpenDicomSlide(testdata_path);
  ASSERT_NE(slide, nullptr);
  const std::shared_ptr<qixTileCache> cache = slide->GetSeries().GetFrameCache();
  ASSERT_TRUE(cache);
  qixtest::DrawRegion(*slide, {0, 0, 600, 500}, {600, 500});
  qixtest::DrawRegion(*slide, {0, 0, 600, 500}, {600, 500});
  EXPECT_EQ(cache->GetDecodeCount(), 0u);
  EXPECT_EQ(cache->GetDecodedSize(), 0u);
}
