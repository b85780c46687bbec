#include "ImageTestSupport.h"
#include "image/qixColorProfile.h"
#include "image/qixImageRegion.h"
#include "image/qixImageTile.h"
#include "image/qixMetadataKeys.h"

#include <gtest/gtest.h>

#include <vector>

using imagetest::Fill;
using imagetest::Sample;
using imagetest::Thrown;

namespace {

// A tile whose decoder image is a raw picture of the prototype's size,
// every sample the low byte of the tile's byte offset. The images it made
// are kept for inspection.
class ByteTile final : public qixImageTile<qixRawBufferImage> {
 public:
  // The made list is borrowed, and a copied tile carries the same pointer, so the list must
  // outlive the tile and its copies.
  ByteTile(qixRawBufferImage* prototype, const qixFileRange& range, std::vector<std::shared_ptr<qixImage>>* made)
      : qixImageTile(prototype, range), m_made(made)
  {
  }
  std::shared_ptr<qixImage> CreateImage() const override
  {
    auto image = std::make_shared<qixRawBufferImage>(GetRawPixelDimensions(), qixPixelFormatDefault);
    // An offset of 0x1234 gives 0x34, so a drawn sample shows that the tile's own range reached
    // the decoder image.
    const auto value = static_cast<unsigned>(GetRange().GetOffset() & 0xFF);
    Fill(*image, [&](int, int, int) { return value; });
    // The list shares ownership, which lets a test look at the image's profile and wavelength
    // after the draw has returned.
    m_made->push_back(image);
    return image;
  }

 private:
  std::vector<std::shared_ptr<qixImage>>* m_made;
};

void FillPattern(qixRawBufferImage& image)
{
  // The factors 7 and 13 are odd, so samples along a row or column repeat only after 256 pixels,
  // and a read shifted by a single pixel shows up as a difference.
  Fill(image, [](int x, int y, int c) { return static_cast<unsigned>((x * 7 + y * 13 + c * 50) & 0xFF); });
}

bool SamePixels(qixRawBufferImage& a, qixRawBufferImage& b)
{
  // The sizes are compared first, so the loops below stay inside both images.
  if (a.GetRawPixelDimensions() != b.GetRawPixelDimensions())
    return false;
  const qixSize size = a.GetRawPixelDimensions();
  for (int y = 0; y < size.height; ++y)
    for (int x = 0; x < size.width; ++x)
      for (int c = 0; c < 3; ++c)
        if (Sample(a, x, y, c) != Sample(b, x, y, c))
          return false;
  return true;
}

TEST(ImageTile, DescribesItselfThroughThePrototype)
{
  qixRawBufferImage prototype(256, 128, qixPixelFormatRGB8);
  std::vector<std::shared_ptr<qixImage>> made;
  std::vector<ByteTile> tiles;
  for (int i = 0; i < 3; ++i)
    tiles.emplace_back(&prototype, qixFileRange(1000 * i + 5, 900), &made);  // kept by value, copied as it grows
  // Taken only after the loop, because a growing vector moves its elements and would leave an
  // earlier reference dangling. With i = 2 the offset is 1000 * 2 + 5 = 2005.
  const ByteTile& tile = tiles[2];
  EXPECT_EQ(tile.GetRawPixelDimensions(), (qixSize{256, 128}));
  EXPECT_EQ(tile.GetBounds(), (qixRect{0, 0, 256, 128}));
  EXPECT_EQ(tile.GetPixelFormat(), qixPixelFormatRGB8);
  EXPECT_EQ(tile.GetNoChannels(), 3);
  EXPECT_EQ(tile.GetClassName(), "qixRawBufferImage");
  EXPECT_EQ(tile.GetDataSize(), prototype.GetDataSize());
  EXPECT_EQ(tile.GetRange().GetOffset(), 2005);

  // Title and wavelength live in the prototype: what is set through one tile is read back through
  // another.
  tiles[0].SetMetadata(qixImageKeys::Title, qixVariant("shared"));
  tiles[1].SetWavelength(470.0f);
  EXPECT_EQ(tiles[2].GetMetadata(qixImageKeys::Title).GetString(), "shared");
  EXPECT_FLOAT_EQ(tiles[2].GetWavelength(), 470.0f);
  EXPECT_EQ(tiles[2].GetMetaImage(qixImageKeys::LabelImage), nullptr);
  // A meta image given to a tile is dropped, and neither the tile nor the prototype returns it
  // afterwards.
  tiles[2].SetMetaImage(qixImageKeys::LabelImage, std::make_unique<qixRawBufferImage>(4, 4, qixPixelFormatDefault));
  EXPECT_EQ(tiles[2].GetMetaImage(qixImageKeys::LabelImage), nullptr);
  EXPECT_EQ(prototype.GetMetaImage(qixImageKeys::LabelImage), nullptr);
}

TEST(ImageTile, DrawsThroughAFreshDecoderImage)
{
  qixRawBufferImage prototype(64, 64, qixPixelFormatDefault);
  const auto profile = std::make_shared<const qixColorProfile>("test", std::vector<std::uint8_t>{1, 2, 3});
  prototype.SetColorProfile(profile);
  std::vector<std::shared_ptr<qixImage>> made;
  ByteTile tile(&prototype, qixFileRange(0x1234, 10), &made);

  qixRawBufferImage target(32, 32, qixPixelFormatDefault);
  // The 9s mark what the draw must leave alone. Right and bottom edges are exclusive, so with a
  // destination of 8 to 24, pixel 23 is the last one drawn, while 7 and 24 keep their 9.
  Fill(target, [](int, int, int) { return 9u; });
  tile.ScaleFromROIToROI(target, {0, 0, 64, 64}, {8, 8, 24, 24}, qixEmptyOptions);
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0]->GetColorProfile(), profile);
  EXPECT_EQ(Sample(target, 8, 8, 0), 0x34u);
  EXPECT_EQ(Sample(target, 23, 23, 2), 0x34u);
  EXPECT_EQ(Sample(target, 7, 8, 0), 9u);
  EXPECT_EQ(Sample(target, 24, 24, 0), 9u);

  // Each draw makes a new image; the wavelength comes from the prototype,
  // and ConvertTo does not share the profile.
  prototype.SetWavelength(550.0f);
  qixRawBufferImage converted(64, 64, qixPixelFormatDefault);
  tile.ConvertTo(converted, qixEmptyOptions);
  ASSERT_EQ(made.size(), 2u);
  EXPECT_FLOAT_EQ(made[1]->GetWavelength(), 550.0f);
  EXPECT_EQ(made[1]->GetColorProfile(), nullptr);
}

TEST(ImageRegion, SixteenBitFormIsAPlainValue)
{
  qixRawBufferImage source(100, 80, qixPixelFormatDefault);
  source.SetMetadata(qixImageKeys::Title, qixVariant("source"));
  std::vector<qixImageRegion16> regions;
  regions.emplace_back(&source, 10, 20, 60, 50);
  regions.emplace_back(&source, 10, 20, 10, 50);
  // The right edge lies left of the left edge: 5 - 10 = -5, which wraps to 65536 - 5 = 65531.
  regions.emplace_back(&source, 10, 20, 5, 50);
  regions.push_back(regions[0]);
  EXPECT_EQ(regions[3].GetRawPixelDimensions(), (qixSize{50, 30}));
  EXPECT_EQ(regions[1].GetPixelWidth(), 0);
  EXPECT_EQ(regions[2].GetPixelWidth(), 65531);  // taken in 16 bits
  EXPECT_EQ(regions[0].GetClassName(), "qixRawBufferImage");
  // Metadata is neither read from the source nor written to it by this form, whereas the
  // wavelength set further down does pass through to the source.
  EXPECT_TRUE(regions[0].GetMetadata(qixImageKeys::Title).IsNull());
  regions[0].SetMetadata(qixImageKeys::Title, qixVariant("ignored"));
  EXPECT_EQ(source.GetMetadata(qixImageKeys::Title).GetString(), "source");
  EXPECT_EQ(regions[0].GetMetaImage(qixImageKeys::LabelImage), nullptr);
  regions[0].SetWavelength(600.0f);
  EXPECT_FLOAT_EQ(source.GetWavelength(), 600.0f);
}

TEST(ImageRegion, ThirtyTwoBitFormHasItsOwnState)
{
  qixRawBufferImage source(100, 80, qixPixelFormatDefault);
  qixImageRegion32 region(&source, 10, 20, 60, 50);
  EXPECT_TRUE(region.IsInitialised());
  EXPECT_EQ(region.GetBounds(), (qixRect{0, 0, 50, 30}));
  region.SetMetadata(qixImageKeys::Title, qixVariant("region"));
  EXPECT_EQ(region.GetMetadata(qixImageKeys::Title).GetString(), "region");
  EXPECT_TRUE(source.GetMetadata(qixImageKeys::Title).IsNull());
  // A default-constructed raw image has no pixels. Drawing into it fails with error 8, and the
  // message names the target's class, not the region's.
  qixRawBufferImage closed;
  EXPECT_EQ(Thrown([&] { region.ScaleFromROIToROI(closed, {0, 0, 5, 5}, {0, 0, 5, 5}, qixEmptyOptions); }),
            (std::pair<int, std::string>{8, "qixRawBufferImage::ScaleFromROIToROI"}));
  // After Close the region itself is what refuses the draw, even with a valid target, hence a
  // different error number.
  region.Close();
  qixRawBufferImage target(5, 5, qixPixelFormatDefault);
  EXPECT_EQ(Thrown([&] { region.ScaleFromROIToROI(target, {0, 0, 5, 5}, {0, 0, 5, 5}, qixEmptyOptions); }).first,
            1029);
}

TEST(ImageRegion, ClipsToItselfAndNeverReadsOutside)
{
  qixRawBufferImage source(100, 80, qixPixelFormatDefault);
  FillPattern(source);
  qixImageRegion32 region(&source, 10, 10, 30, 30);
  qixRawBufferImage target(40, 40, qixPixelFormatDefault);
  Fill(target, [](int, int, int) { return 77u; });
  // The source rectangle reaches 10 pixels past the region on every side:
  // only the region's 20 x 20 pixels arrive, in the middle.
  region.ScaleFromROIToROI(target, {-10, -10, 30, 30}, {0, 0, 40, 40}, qixEmptyOptions);
  // The region starts at source pixel (10, 10) and is drawn 10 pixels into the target. The two
  // offsets cancel, so target (x, y) must equal source (x, y) inside the middle square.
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 40; ++x) {
      const bool inside = x >= 10 && x < 30 && y >= 10 && y < 30;
      for (int c = 0; c < 3; ++c)
        ASSERT_EQ(Sample(target, x, y, c), inside ? Sample(source, x, y, c) : 77u) << x << "," << y;
    }
  }

  // ConvertTo delivers the region at 1:1 in its own size.
  qixRawBufferImage converted;
  // The target starts out empty; ConvertTo gives it its size, 30 - 10 = 20 pixels each way.
  region.ConvertTo(converted, qixEmptyOptions);
  ASSERT_EQ(converted.GetRawPixelDimensions(), (qixSize{20, 20}));
  EXPECT_EQ(Sample(converted, 0, 0, 1), Sample(source, 10, 10, 1));
  EXPECT_EQ(Sample(converted, 19, 19, 2), Sample(source, 29, 29, 2));
}

TEST(ImageRegion, RegionOfRegionEqualsDirectRead)
{
  qixRawBufferImage source(200, 150, qixPixelFormatDefault);
  FillPattern(source);
  // Offsets add up through nested regions: 20 + 30 = 50 across and 10 + 20 = 30 down, which leaves
  // an inner region of 100 x 80.
  qixImageRegion32 outer(&source, 20, 10, 180, 140);
  qixImageRegion32 inner(&outer, 30, 20, 130, 100);  // source pixels (50, 30) - (150, 110)
  qixImageRegion16 outer16(&source, 20, 10, 180, 140);
  qixImageRegion16 inner16(&outer16, 30, 20, 130, 100);
  struct Case {
    qixRect source;
    qixSize size;
  };
  // The cases are a 1:1 copy, a reduction to half, and a 20 x 20 part enlarged to 40 x 40.
  for (const Case& c : {Case{{0, 0, 100, 80}, {100, 80}}, Case{{0, 0, 100, 80}, {50, 40}},
                        Case{{10, 20, 30, 40}, {40, 40}}}) {
    qixRawBufferImage direct(c.size, qixPixelFormatDefault);
    // The direct read shifts the same rectangle by (50, 30) by hand, so both region forms must
    // give identical samples, scaling included.
    source.ScaleFromROIToROI(direct,
                             {c.source.left + 50, c.source.top + 30, c.source.right + 50, c.source.bottom + 30},
                             direct.GetBounds(), qixEmptyOptions);
    qixRawBufferImage viaRegions(c.size, qixPixelFormatDefault);
    inner.ScaleFromROIToROI(viaRegions, c.source, viaRegions.GetBounds(), qixEmptyOptions);
    EXPECT_TRUE(SamePixels(direct, viaRegions)) << c.size.width;
    qixRawBufferImage viaRegions16(c.size, qixPixelFormatDefault);
    inner16.ScaleFromROIToROI(viaRegions16, c.source, viaRegions16.GetBounds(), qixEmptyOptions);
    EXPECT_TRUE(SamePixels(direct, viaRegions16)) << c.size.width;
  }
  qixRawBufferImage whole;
  inner.ConvertTo(whole, qixEmptyOptions);
  qixRawBufferImage direct(100, 80, qixPixelFormatDefault);
  source.ScaleFromROIToROI(direct, {50, 30, 150, 110}, direct.GetBounds(), qixEmptyOptions);
  EXPECT_TRUE(SamePixels(direct, whole));
}

}  // namespace
