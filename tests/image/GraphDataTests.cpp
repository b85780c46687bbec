/*
 * Checks the histogram and line profile calculations against images whose results can be worked
 * out by hand. An image of one colour logs how each calculation asks to be drawn, so the tests can
 * compare the requested region and raster size before reading bytes from the result buffer. The
 * first two tests pin down the raster sizes on their own, and the later ones rely on the same
 * rules. Shape coordinates have their origin at the image centre, so an expected region is the
 * shape's bounds shifted by half the image size.
 */
#include "ImageTestSupport.h"
#include "annotations/qixAnnotationGraphShape.h"
#include "annotations/qixFreehandAnnotation.h"
#include "annotations/qixRulerAnnotation.h"
#include "image/qixGraphData.h"
#include "image/qixLut.h"
#include "image/qixMetadataKeys.h"

#include <gtest/gtest.h>

#include <cstring>

using imagetest::Thrown;

namespace {

// An image of one colour that records its renderings and draws only where
// it lies, so that the rest of a raster keeps the background.
class SolidImage final : public qixImage {
 public:
  struct Call {
    qixRect source;
    qixSize rasterSize;
    qixVariant zIndex;
  };

  // The stored background (1, 2, 3) differs from kColour in every channel, which lets the profile
  // test tell background samples from drawn ones.
  SolidImage(const qixSize& size, const qixColor& colour) : m_colour(colour)
  {
    m_pixelWidth = size.width;
    m_pixelHeight = size.height;
    m_initialised = true;
    SetMetadata(qixImageKeys::BackgroundColor, qixVariant(qixColor(1, 2, 3, 8).GetPacked(false)));
  }

  std::int32_t GetNoChannels() const override { return 3; }
  std::uint64_t GetDataSize() const override { return 0; }
  const qixString& GetClassName() const override
  {
    static const qixString name = "SolidImage";
    return name;
  }
  qixPixelFormatRanges GetCompatiblePixelFormats() const override
  {
    return {qixPixelFormatRange::Single(qixPixelFormatDefault)};
  }
  qixPixelFormat GetPixelFormat() const override { return qixPixelFormatDefault; }
  std::int32_t GetBitsPerChannel() const override { return 8; }
  void ConvertTo(qixWritableImage& destination, const qixImageOptions&) override { destination.Cls(m_colour); }
  void ScaleFromROIToROI(qixWritableImage& destination, const qixRect& source, const qixRect& target,
                         const qixImageOptions& options) override
  {
    // Logged before the failure switch is tried, so a rendering that throws still leaves its entry
    // in calls.
    calls.push_back({source, destination.GetRawPixelDimensions(), options.Get("zindex")});
    if (fail)
      throw qixImageException(1030, "render");
    qixRect s = source;
    qixRect d = target;
    ClipRoiToRoi(s, GetBounds(), d, destination.GetBounds());
    if (d.right > d.left && d.bottom > d.top)
      destination.Cls(m_colour, d);
  }

  std::vector<Call> calls;
  bool fail = false;

 private:
  qixColor m_colour;
};

// A shape given by its parts: the left half of its rectangle is inside.
class TestShape final : public qixGraphShape {
 public:
  TestShape(const qixRect& bounds, std::vector<qixPointF> points) : m_bounds(bounds), m_points(std::move(points)) {}
  qixRect GetBoundingRect() const override { return m_bounds; }
  // Height and the third argument play no part. With bounds from -100 to 100 the limit is x < 0,
  // leaving 100 of 200 columns inside.
  bool Contains(float x, float, float) const override { return x < (m_bounds.left + m_bounds.right) / 2.0f; }
  std::vector<qixPointF> GetProfilePoints() const override { return m_points; }

 private:
  qixRect m_bounds;
  std::vector<qixPointF> m_points;
};

// Reads one 32-bit counter from consecutive tables of 256: table 1, value 100 starts at byte 4 *
// 356 = 1424. Copying the bytes makes no demand on the buffer's alignment. Check the buffer size
// before calling.
std::uint32_t Count(const qixBuffer& histograms, int table, int value)
{
  std::uint32_t count = 0;
  std::memcpy(&count, histograms.GetData() + 4 * (256 * table + value), 4);
  return count;
}

const qixColor kColour(200, 100, 50, 8);

}  // namespace

TEST(GraphData, HistogramRasterSizes)
{
  struct Case {
    qixSize region;
    qixSize raster;
  };
  // The longer side is limited to 1024 and the other follows in proportion: 3000 * 1024 / 5000 =
  // 614.4 gives 614. Smaller regions are not enlarged, and 10000 x 1 shows that a side does not
  // shrink to 0.
  const Case cases[] = {
      {{300, 200}, {300, 200}},   {{5000, 3000}, {1024, 614}}, {{2000, 500}, {1024, 256}},
      {{3000, 5000}, {614, 1024}}, {{200, 300}, {200, 300}},   {{1024, 1024}, {1024, 1024}},
      {{10000, 1}, {1024, 1}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(qixHistogramData::RasterSize(c.region.width, c.region.height), c.raster) << c.region.width;
}

TEST(GraphData, LineProfileRasterSizes)
{
  struct Case {
    qixSize region;
    int graphWidth;
    qixSize raster;
  };
  // The raster's diagonal aims at four times the graph width, here 1024. For 300 x 400 the
  // diagonal is 500 and the factor 2.048, so the sides round to 614 and 819. A region already
  // longer than that keeps its size.
  const Case cases[] = {
      {{11, 1}, 256, {1020, 93}},
      {{300, 400}, 256, {614, 819}},
      {{100000, 1}, 256, {100000, 1}},
      {{6, 1}, 256, {1010, 168}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(qixLineProfileData::RasterSize(c.region.width, c.region.height, c.graphWidth), c.raster)
        << c.region.width;
}

TEST(GraphData, LookUpTablesComeTo8Bits)
{
  struct Case {
    int inputBits, low, high;
    int expectedLow, expectedHigh;
  };
  // Limits scale by 255 over the input maximum and drop the fraction: 3000 * 255 / 4095 = 186.8
  // gives 186, where dividing by 16 would give 187.
  const Case cases[] = {{16, 0, 65535, 0, 255}, {12, 1000, 3000, 62, 186}, {8, 10, 20, 10, 20}};
  for (const Case& c : cases) {
    qixLutSettings luts;
    luts.inputBits = c.inputBits;
    luts.low = c.low;
    luts.high = c.high;
    const qixLutSettings result = qixGraphData::LutsFor8Bits(luts);
    EXPECT_EQ(result.inputBits, 8);
    EXPECT_EQ(result.low, c.expectedLow) << c.inputBits;
    EXPECT_EQ(result.high, c.expectedHigh) << c.inputBits;
  }
}

TEST(GraphData, HistogramOfTheWholeImageOrOfAShape)
{
  SolidImage image({5000, 3000}, kColour);
  qixLutSettings window;
  window.low = 0;
  window.high = 100;
  qixBuffer result;
  qixImageOptions options;
  options["usecolorprofile"] = true;

  qixHistogramData().Calculate(result, image, nullptr, window, options, 2, {256, 128});
  EXPECT_EQ(result.GetName(), "RGB histograms");
  ASSERT_EQ(result.GetSize(), 3072u);
  EXPECT_EQ(image.calls.back().rasterSize, (qixSize{1024, 614}));
  EXPECT_EQ(image.calls.back().zIndex.GetInt(), 2);
  // Blue, green, red; no look-up tables without a shape.
  EXPECT_EQ(Count(result, 0, 50), 1024u * 614u);
  EXPECT_EQ(Count(result, 1, 100), 1024u * 614u);
  EXPECT_EQ(Count(result, 2, 200), 1024u * 614u);

  // A shape: its region of the image, at full size, its inside pixels only,
  // through the look-up tables (100 and 200 reach the top of the window).
  const TestShape shape({-100, -50, 100, 50}, {});
  qixHistogramData().Calculate(result, image, &shape, window, options, 0, {256, 128});
  // The image centre is (2500, 1500), so left -100 becomes 2400 and bottom 50 becomes 1550. The
  // 200 x 100 region is below the size limit and is not scaled.
  EXPECT_EQ(image.calls.back().source, (qixRect{2400, 1450, 2600, 1550}));
  EXPECT_EQ(image.calls.back().rasterSize, (qixSize{200, 100}));
  EXPECT_EQ(Count(result, 1, 255), 100u * 100u);
  EXPECT_EQ(Count(result, 2, 255), 100u * 100u);
  // Green was raised to 255 before counting, so its raw value must not appear.
  EXPECT_EQ(Count(result, 1, 100), 0u);

  // A failed rendering leaves the result as it was.
  image.fail = true;
  EXPECT_EQ(Thrown([&] { qixHistogramData().Calculate(result, image, &shape, window, options, 0, {256, 128}); })
                .first,
            1030);
  EXPECT_EQ(Count(result, 1, 255), 100u * 100u);
}

TEST(GraphData, LineProfileOfARuler)
{
  SolidImage image({20, 20}, kColour);
  const qixAnnotationTransform transform{0, 0, 1.0f, 1.0f, 0.0f};
  qixRulerAnnotation ruler(transform, 1);
  ruler.SetEnds({0.5f, 0.5f}, {10.5f, 0.5f});
  // Built once, the shape keeps following the ruler: later SetEnds calls change what it reports,
  // so the ruler must outlive it.
  const qixAnnotationGraphShape shape(ruler);
  qixBuffer result;
  qixLineProfileData().Calculate(result, image, &shape, qixLutSettings(), qixEmptyOptions, 1, {256, 100});
  EXPECT_EQ(image.calls.back().source, (qixRect{10, 10, 21, 11}));
  EXPECT_EQ(image.calls.back().rasterSize, (qixSize{1020, 93}));
  // The ends fall in raster columns 46 and 973 (0.5 and 10.5 times 1020 / 11). Both are sampled,
  // which makes 928 samples of 3 bytes.
  ASSERT_EQ(result.GetSize(), 2784u);
  EXPECT_EQ(result.GetData()[0], 200);
  EXPECT_EQ(result.GetData()[1], 100);
  EXPECT_EQ(result.GetData()[2], 50);

  // A ruler lying exactly on a pixel row still has a row of pixels.
  ruler.SetEnds({2.0f, 3.0f}, {8.0f, 3.0f});
  qixLineProfileData().Calculate(result, image, &shape, qixLutSettings(), qixEmptyOptions, 1, {256, 100});
  EXPECT_EQ(image.calls.back().source, (qixRect{12, 13, 18, 14}));
  EXPECT_EQ(image.calls.back().rasterSize, (qixSize{1010, 168}));
  EXPECT_EQ(result.GetSize(), 3u * 1010u);

  // Parts of the line beyond the image show the background.
  ruler.SetEnds({-15.0f, 0.0f}, {15.0f, 0.0f});
  qixLineProfileData().Calculate(result, image, &shape, qixLutSettings(), qixEmptyOptions, 1, {256, 100});
  // The line runs from x = -5 to 25 across an image 20 wide. Sample 511 is near the middle and
  // shows the image; samples 0 and 1022 lie outside it.
  ASSERT_EQ(result.GetSize(), 3u * 1023u);
  EXPECT_EQ(result.GetData()[0], 1);
  EXPECT_EQ(result.GetData()[2], 3);
  EXPECT_EQ(result.GetData()[3 * 511], 200);
  EXPECT_EQ(result.GetData()[3 * 1022 + 2], 3);
}

TEST(GraphData, LineProfileOfAPolylineSamplesEachVertexOnce)
{
  SolidImage image({20, 20}, kColour);
  const qixAnnotationTransform transform{0, 0, 1.0f, 1.0f, 0.0f};
  qixFreehandAnnotation line(transform, 1, false);
  line.SetVertices({{0.0f, 0.0f}, {5.0f, 0.0f}, {5.0f, 5.0f}});
  const qixAnnotationGraphShape shape(line);
  ASSERT_EQ(shape.GetBoundingRect(), (qixRect{0, 0, 5, 5}));
  qixBuffer result;
  qixLineProfileData().Calculate(result, image, &shape, qixLutSettings(), qixEmptyOptions, 0, {256, 100});
  // The 5 x 5 region has a diagonal of about 7.07, and 5 * 1024 / 7.07 gives 724.
  EXPECT_EQ(image.calls.back().rasterSize, (qixSize{724, 724}));
  // 723 samples per segment, the middle vertex being the second's first,
  // and one for the last vertex.
  EXPECT_EQ(result.GetSize(), 3u * 1447u);

  // Shapes without profile points, and no shape, give an empty result.
  const TestShape closed({0, 0, 5, 5}, {});
  qixLineProfileData().Calculate(result, image, &closed, qixLutSettings(), qixEmptyOptions, 0, {256, 100});
  EXPECT_EQ(result.GetSize(), 0u);
  // Filled first, because the previous call left the buffer empty and the check below would
  // otherwise prove nothing. A null shape means the whole image to the histogram but no line here.
  result.Allocate(6, "x");
  qixLineProfileData().Calculate(result, image, nullptr, qixLutSettings(), qixEmptyOptions, 0, {256, 100});
  EXPECT_EQ(result.GetSize(), 0u);
}
