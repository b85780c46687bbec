// The decoded JPEG 2000 tiles of a VSI slide in the slide's cache, shared by
// the levels, planes and channels: a region read again gives the same
// pixels without decoding again, and the pixels of the road without the
// cache; the slide that goes takes its entries with it.
#include "formats/vsi/qixVsiImage.h"
#include "image/qixRawBufferImage.h"
#include "image/qixTileCache.h"
#include "tests/common/TestData.h"
#include "tests/formats/RegionDrawing.h"

#include <gtest/gtest.h>

#include <cstring>

// The one real sample: two channels of one 1645 x 1682 JPEG 2000 tile per
// plane and level. Regions in slide pixels at 1:1, scaled down (a coarser
// level's chunks: light tiles of the plane's template) and scaled up.
TEST(VsiTileCache, Jpeg2000RegionReadAgainDecodesNoTile)
{
  QIX_REQUIRE_TESTDATA("vsi/vsi-ets-test-jpg2k.vsi");
  auto slide = std::make_unique<qixVsiImage>(std::make_unique<qixLocalFile>(qixFilename(testdata_path.string())));
  const std::shared_ptr<qixTileCache> cache = slide->GetTileCache();
  ASSERT_TRUE(cache);
  EXPECT_EQ(cache->GetDecodedCapacity(), kSlideDecodedTileBytes);
  struct Region {
    qixRect source;
    qixSize size;
  };
  const Region regions[] = {
      {{100, 200, 612, 712}, {512, 512}},
      {{0, 0, 1645, 1682}, {200, 205}},
      {{800, 800, 860, 860}, {240, 240}},
  };
  for (const Region& r : regions) {
    SCOPED_TRACE(testing::Message() << "region " << r.source.left << "," << r.source.top);
    // A level's first draw also estimates its background, on grey copies
    // of its tiles that push the colour copies of both channels (16.6 MB
    // each) out of the 32 MiB; from the next draw on both stay.
    const std::uint64_t before = cache->GetDecodeCount();
    qixtest::DrawRegion(*slide, r.source, r.size);
    if (&r == &regions[0]) {
      EXPECT_GT(cache->GetDecodeCount(), before);
    }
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
  EXPECT_LE(cache->GetDecodedBytes(), kSlideDecodedTileBytes);
  slide.reset();
  EXPECT_EQ(cache->GetDecodedSize(), 0u);
  EXPECT_EQ(cache->GetDecodedBytes(), 0u);
}
