/*
 * Tests the image operations that are built on scaling: copies, background detection, intensity
 * readout, label extraction and blob outlines. PatternImage logs the rectangles of its scale
 * calls, and its pixels hold a value computed from position and channel, so a copied pixel tells
 * where it came from. Label and blob tests attach pictures to a host image, which then owns them,
 * and the functions under test find them there by key. Sizes and rectangles taken from such
 * pictures are also pushed past the limits, where a refusal must leave earlier results in place.
 */
#include "ImageOpsSupport.h"
#include "image/qixColorProfile.h"
#include "image/qixMetadataKeys.h"

#include <gtest/gtest.h>

using imagetest::Fill;
using imagetest::PatternImage;
using imagetest::PatternValue;
using imagetest::Sample;
using imagetest::Thrown;

namespace {

// Returns the image by unique_ptr so that a test can go on to hand it to a host as a meta image.
std::unique_ptr<PatternImage> MakePattern(const qixSize& size, const qixPixelFormat& format = qixPixelFormatDefault)
{
  auto image = std::make_unique<PatternImage>(size, format);
  Fill(image->pixels, PatternValue);
  return image;
}

// Expects the destination's rectangle at (dx, dy) to hold the pattern's
// pixels from (sx, sy).
void ExpectCopied(qixRawBufferImage& destination, int dx, int dy, int sx, int sy, int width, int height)
{
  // A failed ASSERT leaves only this helper, so the calling test carries on with its next
  // statement.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < destination.GetNoChannels(); ++c)
        ASSERT_EQ(Sample(destination, dx + x, dy + y, c), PatternValue(sx + x, sy + y, c))
            << "at " << dx + x << ", " << dy + y;
}

}  // namespace

TEST(RegionOps, CopiesAreScalesOfOneIntoTheRightRectangles)
{
  auto image = MakePattern({300, 200});
  qixRawBufferImage destination(120, 80, qixPixelFormatDefault);
  destination.Cls(qixColor());

  // A copy takes its size from the source rectangle, here 100 x 50, and only the top left corner
  // of the destination. Both logged rectangles must be equally large, otherwise the copy would be
  // resampled.
  image->CopyROIToROI(destination, {10, 20, 110, 70}, {5, 5}, qixEmptyOptions);
  EXPECT_EQ(image->scales.back().source, (qixRect{10, 20, 110, 70}));
  EXPECT_EQ(image->scales.back().destination, (qixRect{5, 5, 105, 55}));
  ExpectCopied(destination, 5, 5, 10, 20, 100, 50);
  EXPECT_EQ(Sample(destination, 4, 5, 0), 0u);

  qixRawBufferImage window(256, 128, qixPixelFormatDefault);
  // The size comes from the destination this time. The start lies far outside the 300 x 200 image,
  // yet the rectangle is passed on unclipped, so this part checks the rectangles and not the
  // pixels.
  image->CopyFromROI(window, {1000, 2000}, qixEmptyOptions);
  EXPECT_EQ(image->scales.back().source, (qixRect{1000, 2000, 1256, 2128}));
  EXPECT_EQ(image->scales.back().destination, (qixRect{0, 0, 256, 128}));

  // A copy that starts outside the destination is clipped on both sides.
  qixRawBufferImage small(16, 16, qixPixelFormatDefault);
  // The image's corner lands at {-3, -2}, so the destination's first pixel shows image pixel {3,
  // 2}.
  image->CopyToROI(small, {-3, -2}, qixEmptyOptions);
  ExpectCopied(small, 0, 0, 3, 2, 16, 16);

  qixRawBufferImage closed;
  EXPECT_EQ(Thrown([&] { image->CopyFromROI(closed, {0, 0}, qixEmptyOptions); }),
            (std::pair<int, std::string>{8, "PatternImage::CopyFromROI"}));
}

TEST(RegionOps, PhysicalCopyLandsWhereTheImageLies)
{
  auto image = MakePattern({20, 10});
  // The image covers 2000 x 1000 units with 20 x 10 pixels, and the destination has the same 100
  // units per pixel. The offset of 1000 and 500 units therefore becomes pixel {10, 5}, with no
  // change of scale.
  image->m_physicalBounds = {1000, 500, 3000, 1500};
  qixRawBufferImage destination(100, 50, qixPixelFormatDefault);
  destination.SetPhysicalBounds({0, 0, 10000, 5000});
  destination.Cls(qixColor());
  image->CopyImageToImagePhysicalROI(destination, qixEmptyOptions);
  EXPECT_EQ(image->scales.back().source, (qixRect{0, 0, 20, 10}));
  EXPECT_EQ(image->scales.back().destination, (qixRect{10, 5, 30, 15}));
  ExpectCopied(destination, 10, 5, 0, 0, 20, 10);
}

TEST(RegionOps, BackgroundWorksOnAtMost1024PixelsASide)
{
  struct Case {
    qixSize image;
    qixSize worked;
    bool resized;
  };
  // The longer side is brought down to 1024 and the other follows: 1000 x 1024 / 4000 = 256. In
  // the last case 10 x 1024 / 100000 is about 0.1, which has to be raised to 1. A side of exactly
  // 1024 is not resized.
  const Case cases[] = {
      {{4000, 1000}, {1024, 256}, true},
      {{1000, 4000}, {256, 1024}, true},
      {{1024, 600}, {1024, 600}, false},
      // A very thin image keeps one row instead of failing on an empty one.
      {{100000, 10}, {1024, 1}, true},
  };
  for (const Case& c : cases) {
    PatternImage image(c.image, qixPixelFormatDefault);
    // A uniform picture has the same background at whatever size it is worked on, so the colour
    // check does not depend on resampling.
    image.pixels.Cls(qixColor(200, 210, 220, 8));
    EXPECT_EQ(image.CalculateBackground(qixEmptyOptions), qixColor(200, 210, 220, 8));
    if (c.resized) {
      ASSERT_FALSE(image.scales.empty());
      EXPECT_EQ(image.scales.front().destinationSize, c.worked) << c.image.width;
    } else {
      // Without a resize there is no scale call to inspect, so the working size is read from the
      // last conversion instead.
      EXPECT_TRUE(image.scales.empty());
      EXPECT_EQ(image.lastConversionSize, c.worked);
    }
  }
}

TEST(RegionOps, ChannelIntensitiesInsideAndOutside)
{
  auto colour = MakePattern({4, 3});
  // Intensities come back red first although the buffer stores blue first, hence the channel order
  // 2, 1, 0.
  EXPECT_EQ(colour->GetChannelIntensities({2, 1}, qixEmptyOptions)[0].intensities,
            (std::vector<std::uint16_t>{static_cast<std::uint16_t>(PatternValue(2, 1, 2)),
                                        static_cast<std::uint16_t>(PatternValue(2, 1, 1)),
                                        static_cast<std::uint16_t>(PatternValue(2, 1, 0))}));
  // Sixteen-bit samples are reported at full depth and not reduced to 8 bits.
  PatternImage grey({4, 3}, {16, 1, 2, 4, 3});
  Fill(grey.pixels, [](int, int, int) { return 40000u; });
  EXPECT_EQ(grey.GetChannelIntensities({3, 2}, qixEmptyOptions)[0].intensities, std::vector<std::uint16_t>{40000});
  // Columns run from 0 to 3 and rows from 0 to 2, so 4 and 3 are the first positions outside. The
  // answer there is still one entry with as many zeros as the image has channels, so callers need
  // no special case.
  for (const qixPoint outside : {qixPoint{-1, 0}, qixPoint{4, 0}, qixPoint{0, 3}, qixPoint{-100, -100}}) {
    const auto c = colour->GetChannelIntensities(outside, qixEmptyOptions);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].intensities, (std::vector<std::uint16_t>{0, 0, 0}));
    EXPECT_EQ(grey.GetChannelIntensities(outside, qixEmptyOptions)[0].intensities, std::vector<std::uint16_t>{0});
  }
}

TEST(RegionOps, LabelIsCutOutOfTheSlidePicture)
{
  using namespace qixImageKeys;
  struct Case {
    const char* name;
    qixRect rect;
    bool obscured;
    bool expectLabel;
  };
  // The rectangles are in pixels of the slide picture. Empty and inverted ones are skipped without
  // an error, as is a valid one when the host marks the label as obscured.
  const Case cases[] = {
      {"inside", {150, 10, 190, 60}, false, true},
      {"obscured", {150, 10, 190, 60}, true, false},
      {"empty", {150, 10, 150, 60}, false, false},
      {"inverted", {190, 60, 150, 10}, false, false},
  };
  for (const Case& c : cases) {
    PatternImage host({10, 10}, qixPixelFormatDefault);
    auto slide = MakePattern({200, 100});
    // 20000 units over 200 pixels make 100 units per pixel on both axes.
    slide->m_physicalBounds = {1000, 2000, 21000, 12000};
    slide->SetMetadata(LabelLeft, c.rect.left);
    slide->SetMetadata(LabelTop, c.rect.top);
    slide->SetMetadata(LabelRight, c.rect.right);
    slide->SetMetadata(LabelBottom, c.rect.bottom);
    slide->SetMetadata(DefaultGamma, 1.8);
    slide->SetMetadata(ColorProfileSource, 2);
    host.SetMetaImage(SlideImage, std::move(slide));
    host.SetMetadata(LabelObscured, c.obscured);
    // A label is installed beforehand so that a skipped extraction can be told from a replaced
    // label: the pointer must still be the same. After a replacement oldLabel dangles, so it is
    // compared only in the cases that skip.
    auto old = std::make_unique<qixRawBufferImage>(1, 1, qixPixelFormatDefault);
    qixImage* const oldLabel = old.get();
    host.SetMetaImage(LabelImage, std::move(old));

    ExtractLabelImage(host, nullptr);
    auto* label = dynamic_cast<qixRawBufferImage*>(host.GetMetaImage(LabelImage));
    ASSERT_NE(label, nullptr) << c.name;
    if (!c.expectLabel) {
      EXPECT_EQ(label, oldLabel) << c.name;
      continue;
    }
    EXPECT_EQ(label->GetRawPixelDimensions(), (qixSize{40, 50}));
    // The label keeps the slide's top left corner and its pixel size: 40 x 100 = 4000 units across
    // and 50 x 100 = 5000 down, added to {1000, 2000}.
    EXPECT_EQ(label->GetPhysicalBounds(), (qixRect{1000, 2000, 5000, 7000}));
    ExpectCopied(*label, 0, 0, 150, 10, 40, 50);
    EXPECT_DOUBLE_EQ(label->GetMetadata(DefaultGamma).GetDouble(), 1.8);
    EXPECT_EQ(label->GetMetadata(ColorProfileSource).GetInt(), 2);
    // The slide has no such entry, so the label must not gain one either.
    EXPECT_TRUE(label->GetMetadata(ColorProfileSourceDetails).IsNull());
  }
}

TEST(RegionOps, LabelRectanglesFromTheFileAreBounded)
{
  using namespace qixImageKeys;
  PatternImage host({10, 10}, qixPixelFormatDefault);
  auto slide = MakePattern({200, 100});
  slide->m_physicalBounds = {0, 0, 2000, 1000};
  // The slide is owned by the host from the next line on, and this pointer lets the test change
  // its label rectangle between extractions.
  qixImage* slidePicture = slide.get();
  host.SetMetaImage(SlideImage, std::move(slide));
  const auto profile = std::make_shared<const qixColorProfile>("given", std::vector<std::uint8_t>{1, 2, 3});

  // Reaching past the slide picture: the part beyond it stays black.
  slidePicture->SetMetadata(LabelLeft, 180);
  slidePicture->SetMetadata(LabelTop, 0);
  slidePicture->SetMetadata(LabelRight, 220);
  slidePicture->SetMetadata(LabelBottom, 10);
  ExtractLabelImage(host, profile);
  auto* label = dynamic_cast<qixRawBufferImage*>(host.GetMetaImage(LabelImage));
  ASSERT_NE(label, nullptr);
  // A profile passed by the caller is attached to the label as the same shared object.
  EXPECT_EQ(label->GetColorProfile(), profile);
  // Label column 19 is slide column 180 + 19 = 199, the last one. Column 20 would be slide column
  // 200, which does not exist and so reads as black.
  EXPECT_EQ(Sample(*label, 19, 0, 1), PatternValue(199, 0, 1));
  EXPECT_EQ(Sample(*label, 20, 5, 1), 0u);

  // A rectangle beyond the central limits is refused before allocation, and
  // the label extracted before stays.
  slidePicture->SetMetadata(LabelRight, 180 + 20000000);
  EXPECT_EQ(Thrown([&] { ExtractLabelImage(host, nullptr); }).first, 1037);
  // The new label may be installed only once it is complete, so the failed call leaves the very
  // same object in place.
  EXPECT_EQ(host.GetMetaImage(LabelImage), label);
}

namespace {

// A host of 5 x 5 pixels over 500 x 500 nm, with a blob map of the same
// extent: outline points are the walk's positions minus 2.5.
struct BlobFixture {
  PatternImage host{{5, 5}, qixPixelFormatGrey8};
  qixRawBufferImage* map = nullptr;

  // Each digit is the blob number of one map pixel, with 0 for no blob. The rows must cover the
  // given size, as neither their number nor their length is checked.
  explicit BlobFixture(const std::vector<const char*>& rows, qixSize size = {5, 5})
  {
    host.m_physicalBounds = {0, 0, 500, 500};
    auto blobs = std::make_unique<qixRawBufferImage>(size, qixPixelFormatGrey8);
    blobs->SetPhysicalBounds({0, 0, 500, 500});
    for (int y = 0; y < size.height; ++y)
      for (int x = 0; x < size.width; ++x)
        imagetest::SetSample(*blobs, x, y, 0, static_cast<unsigned>(rows[y][x] - '0'));
    // Taken before the move, as the host owns the map afterwards.
    map = blobs.get();
    host.SetMetaImage(qixImageKeys::BlobMap, std::move(blobs));
  }
};

// Turns map positions into expected outline points. Positions may be negative or past the edge,
// and 2.5 is half the side of the 5 x 5 map.
qixBlobOutline Walk(const std::vector<qixPoint>& positions)
{
  qixBlobOutline outline;
  for (const qixPoint& p : positions)
    outline.push_back({static_cast<float>(p.x) - 2.5f, static_cast<float>(p.y) - 2.5f});
  return outline;
}

}  // namespace

TEST(RegionOps, BlobOutlinesWalkAroundEachBlob)
{
  {
    BlobFixture single({"00000", "00000", "00100", "00000", "00000"});
    // The outline runs over the pixels around the blob and not over the blob itself. It starts
    // just below the blob at {2, 3}, goes left, up, right and down through the eight neighbours,
    // and repeats the start to close.
    EXPECT_EQ(GetBlobOutlines(single.host),
              std::vector<qixBlobOutline>{Walk({{2, 3}, {1, 3}, {1, 2}, {1, 1}, {2, 1}, {3, 1}, {3, 2}, {3, 3}, {2, 3}})});
  }
  {
    // At the corner the walk steps outside the map, which is never blob.
    BlobFixture corner({"10000", "00000", "00000", "00000", "00000"});
    EXPECT_EQ(GetBlobOutlines(corner.host),
              std::vector<qixBlobOutline>{
                  Walk({{0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}})});
  }
  {
    // A ring: its hole is found first (a start below the top row) and
    // traced as a single position; the outer walk strikes off the other
    // starts of the bottom row, so there are two outlines.
    BlobFixture ring({"00000", "01110", "01010", "01110", "00000"});
    const auto outlines = GetBlobOutlines(ring.host);
    ASSERT_EQ(outlines.size(), 2u);
    EXPECT_EQ(outlines[0], Walk({{2, 2}, {2, 2}}));
    // The outer walk follows the border of a 5 x 5 square, which has 16 positions, and the
    // repeated start makes 17.
    EXPECT_EQ(outlines[1].size(), 17u);
    EXPECT_EQ(outlines[1].front(), outlines[1].back());
  }
  {
    // Blob numbers in ascending order, whatever their place.
    BlobFixture two({"00000", "02000", "00000", "00010", "00000"});
    const auto outlines = GetBlobOutlines(two.host);
    ASSERT_EQ(outlines.size(), 2u);
    // Blob 1 lies at {3, 3} and blob 2 at {1, 1}, so a scan from the top would meet blob 2 first.
    // Each outline starts one row below its blob.
    EXPECT_EQ(outlines[0].front(), (qixPointF{3 - 2.5f, 4 - 2.5f}));
    EXPECT_EQ(outlines[1].front(), (qixPointF{1 - 2.5f, 2 - 2.5f}));
  }
}

TEST(RegionOps, BlobMapsAreOptionalAndBounded)
{
  PatternImage host({5, 5}, qixPixelFormatGrey8);
  // A host without a blob map gives an empty list and not an error.
  EXPECT_TRUE(GetBlobOutlines(host).empty());

  // A blob map that claims more pixels than the limits allow is refused
  // before its copy is allocated.
  class ClaimingImage final : public PatternImage {
   public:
    // Only the claimed size is changed and the pixels stay 1 x 1, so the limit has to be applied
    // to the claim before pixels are read or memory is reserved.
    ClaimingImage() : PatternImage({1, 1}, qixPixelFormatGrey8) { m_pixelWidth = m_pixelHeight = 20000000; }
  };
  host.SetMetaImage(qixImageKeys::BlobMap, std::make_unique<ClaimingImage>());
  // The code is the same 1037 as for an oversized label rectangle.
  EXPECT_EQ(Thrown([&] { GetBlobOutlines(host); }).first, 1037);
}
