/*
 * Exercises the operations that change or measure the samples of a qixRawBufferImage: inverting,
 * colour replacement, shade correction, overlay, maximum, look-up tables, histograms and
 * background estimation. Most tests fill a tiny image through the support helpers, run one
 * operation and compare single samples with values worked out by hand. Sample indexes follow
 * storage order, so in the default format 0 is blue and 2 is red. Refused arguments are checked by
 * the exception's code, and in places by its message.
 */
#include "ImageTestSupport.h"
#include "image/qixBackgroundColor.h"
#include "image/qixLut.h"
#include "image/qixRawBufferImage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

using imagetest::Fill;
using imagetest::Sample;
using imagetest::SetSample;
using imagetest::Thrown;

TEST(PixelArithmetic, InvertTwiceRestores)
{
  for (const qixPixelFormat& format : {qixPixelFormatDefault, qixPixelFormat{12, 1, 2, 4, 3}}) {
    qixRawBufferImage image(5, 3, format);
    std::mt19937 random(7);
    // The fixed seed makes runs repeatable. Values up to 4095 do not fit 8-bit samples, so the
    // starting value is read back from the image and not taken from the generator.
    Fill(image, [&](int, int, int) { return static_cast<unsigned>(random() % 4096); });
    const unsigned before = Sample(image, 4, 2, 0);
    image.Invert();
    // 12-bit samples sit in 16-bit words and the whole word is inverted, so the result is 65535
    // minus the sample, not 4095 minus it.
    EXPECT_EQ(Sample(image, 4, 2, 0), (format.bits > 8 ? 65535u : 255u) - before);
    image.Invert();
    EXPECT_EQ(Sample(image, 4, 2, 0), before);
  }
}

TEST(PixelArithmetic, ReplaceColorFindsColoursByModel)
{
  qixRawBufferImage image(2, 1, qixPixelFormatDefault);
  Fill(image, [](int x, int, int c) { return x == 0 ? (c == 2 ? 255u : 0u) : (c == 0 ? 255u : 0u); });
  image.ReplaceColor(qixColor("red"), qixColor("white"));
  EXPECT_EQ(Sample(image, 0, 0, 0), 255u);  // stored 0, 0, 255: red, now white
  EXPECT_EQ(Sample(image, 0, 0, 1), 255u);
  EXPECT_EQ(Sample(image, 1, 0, 0), 255u);  // stored 255, 0, 0: blue, untouched
  EXPECT_EQ(Sample(image, 1, 0, 1), 0u);
  qixRawBufferImage grey(1, 1, qixPixelFormatGrey8);
  // A grey image has no separate colours to match and is refused.
  EXPECT_EQ(Thrown([&] { grey.ReplaceColor(qixColor("red"), qixColor("white")); }).first, 8);
}

TEST(PixelArithmetic, ShadeCorrectionAtBothDepths)
{
  struct Case {
    unsigned pixel, background, result;
  };
  // The result is pixel * 240 / background, capped at 255. So 100 over 200 gives 120, a background
  // of 240 changes nothing, and 120 over 50 would be 576 and becomes 255.
  const Case eight[] = {{120, 240, 120}, {120, 50, 255}, {250, 100, 255}, {100, 200, 120}, {0, 51, 0}};
  for (const Case& c : eight) {
    qixRawBufferImage image(1, 1, qixPixelFormatGrey8);
    SetSample(image, 0, 0, 0, c.pixel);
    qixRawBufferImage background(1, 1, qixPixelFormatGrey8);
    SetSample(background, 0, 0, 0, c.background);
    image.ShadeCorrect(background);
    EXPECT_EQ(Sample(image, 0, 0, 0), c.result) << c.pixel << " over " << c.background;
  }
  // 16-bit samples keep their range: the constants scale with the depth.
  const Case sixteen[] = {{30840, 61680, 30840}, {30840, 12850, 65535}, {30000, 65535, 28235}};
  for (const Case& c : sixteen) {
    qixRawBufferImage image(1, 1, {16, 1, 2, 0, 3});
    SetSample(image, 0, 0, 0, c.pixel);
    qixRawBufferImage background(1, 1, {16, 1, 2, 0, 3});
    SetSample(background, 0, 0, 0, c.background);
    image.ShadeCorrect(background);
    EXPECT_EQ(Sample(image, 0, 0, 0), c.result) << c.pixel << " over " << c.background;
  }
  // A background in another format is converted first; another size is refused.
  qixRawBufferImage image(2, 1, qixPixelFormatDefault);
  image.Cls(qixColor(120, 8));
  qixRawBufferImage grey(2, 1, qixPixelFormatGrey8);
  grey.Cls(qixColor(240, 8));
  image.ShadeCorrect(grey);
  EXPECT_EQ(Sample(image, 1, 0, 2), 120u);
  qixRawBufferImage other(3, 1, qixPixelFormatGrey8);
  const auto [code, message] = Thrown([&] { image.ShadeCorrect(other); });
  EXPECT_EQ(code, 8);
  EXPECT_EQ(message, "qixRawBufferImage::ShadeCorrect");
}

TEST(PixelArithmetic, OverlayAndMaxOverTheCommonArea)
{
  struct Case {
    unsigned blend, pixel, result;
  };
  // A layer value of 128 keeps the pixel, 0 turns it black and 255 white. Values between move it
  // part of the way: 200 lifts 100 to 156, and 64 lowers 200 to 173.
  const Case cases[] = {{128, 100, 100}, {0, 100, 0}, {255, 200, 255}, {200, 100, 156}, {64, 200, 173}};
  for (const Case& c : cases) {
    qixRawBufferImage image(1, 1, qixPixelFormatGrey8);
    SetSample(image, 0, 0, 0, c.pixel);
    qixRawBufferImage layer(1, 1, qixPixelFormatGrey8);
    SetSample(layer, 0, 0, 0, c.blend);
    image.Overlay(layer, qixEmptyOptions);
    EXPECT_EQ(Sample(image, 0, 0, 0), c.result) << c.blend << " over " << c.pixel;
  }
  qixRawBufferImage deep(1, 1, {16, 1, 2, 0, 3});
  SetSample(deep, 0, 0, 0, 1000);
  qixRawBufferImage middle(1, 1, {16, 1, 2, 0, 3});
  SetSample(middle, 0, 0, 0, 32768);  // just above the middle: c stays
  deep.Overlay(middle, qixEmptyOptions);
  EXPECT_EQ(Sample(deep, 0, 0, 0), 1000u);
  SetSample(middle, 0, 0, 0, 32767);  // the middle itself takes the darkening half
  deep.Overlay(middle, qixEmptyOptions);
  // The two halves do not meet exactly: rounding in the darkening half turns 1000 into 1001. The
  // second overlay works on the result of the first, which was still 1000.
  EXPECT_EQ(Sample(deep, 0, 0, 0), 1001u);

  qixRawBufferImage image(3, 2, qixPixelFormatGrey8);
  image.Cls(qixColor(50, 8));
  qixRawBufferImage small(2, 1, qixPixelFormatGrey8);
  Fill(small, [](int x, int, int) { return x == 0 ? 10u : 90u; });
  // The layer covers only pixels (0, 0) and (1, 0). The first keeps its 50 against 10, the second
  // rises to 90, and those outside the layer stay as they were.
  image.Max(small, qixEmptyOptions);
  EXPECT_EQ(Sample(image, 0, 0, 0), 50u);
  EXPECT_EQ(Sample(image, 1, 0, 0), 90u);
  EXPECT_EQ(Sample(image, 2, 0, 0), 50u);
  EXPECT_EQ(Sample(image, 1, 1, 0), 50u);
}

TEST(PixelArithmetic, LookUpTablesBetweenDepthsAndChannels)
{
  qixLutSettings invert;
  invert.contrast = -1.0f;
  // Grey into blue-first colour: the green table feeds all three samples.
  qixRawBufferImage grey(2, 1, qixPixelFormatGrey8);
  Fill(grey, [](int x, int, int) { return x == 0 ? 0u : 200u; });
  qixLutSettings noRed;
  // Only the red table is zeroed. If grey input went through all three tables, the red sample
  // below would be 0 and not 200.
  noRed.red = 0.0f;
  const qixLut lut(noRed);
  qixRawBufferImage colour(2, 1, qixPixelFormatDefault);
  grey.ApplyLuts(colour, lut);
  for (int c = 0; c < 3; ++c)
    EXPECT_EQ(Sample(colour, 1, 0, c), 200u);

  // Colour in place: red and blue tables meet their own samples in either order.
  for (const qixPixelFormat& format : {qixPixelFormatDefault, qixPixelFormatRGB8}) {
    qixRawBufferImage image(1, 1, format);
    image.Cls(qixColor("white"));
    image.ApplyLuts(lut);
    // Colour model 2 stores blue first, which puts red at index 2; 2 - redAt is then the index of
    // blue in either order.
    const int redAt = format.colourModel == 2 ? 2 : 0;
    EXPECT_EQ(Sample(image, 0, 0, redAt), 0u);
    EXPECT_EQ(Sample(image, 0, 0, 1), 255u);
    EXPECT_EQ(Sample(image, 0, 0, 2 - redAt), 255u);
  }

  // 16-bit grey into 8-bit grey through a 16-bit-input table.
  qixLutSettings wide;
  wide.inputBits = 16;
  wide.high = 65535;
  qixLut down(wide);
  down.SetBitDepths(16, 8);
  qixRawBufferImage deep(2, 1, {16, 1, 2, 0, 3});
  Fill(deep, [](int x, int, int) { return x == 0 ? 32768u : 65535u; });
  qixRawBufferImage eight(2, 1, qixPixelFormatGrey8);
  deep.ApplyLuts(eight, down);
  // 32768 * 255 / 65535 is just over 127.5 and rounds to 128.
  EXPECT_EQ(Sample(eight, 0, 0, 0), 128u);
  EXPECT_EQ(Sample(eight, 1, 0, 0), 255u);

  // A table that cannot be indexed by every sample value is refused before
  // anything is read: 256 entries for 16-bit samples.
  const auto [code, message] = Thrown([&] { deep.ApplyLuts(eight, lut); });
  EXPECT_EQ(code, 1030);
  EXPECT_EQ(message, "insufficient LUT size (256 bytes, for data type of size 16)");
  // Even a 12-bit source needs the full table, as its stored words index it.
  qixRawBufferImage twelve(1, 1, {12, 1, 2, 0, 3});
  qixLut small(qixLutSettings{});
  // The 16-bit output fits the stored words, so it is the 256-entry input side that causes the
  // refusal.
  small.SetBitDepths(8, 16);
  EXPECT_EQ(Thrown([&] { twelve.ApplyLuts(small); }).first, 1030);
  // A destination whose size differs from the source is refused with the argument error, though
  // the table itself fits.
  qixRawBufferImage tooSmall(1, 1, qixPixelFormatGrey8);
  EXPECT_EQ(Thrown([&] { grey.ApplyLuts(tooSmall, lut); }).first, 8);
}

TEST(PixelArithmetic, LookUpTablesOnBitPackedRows)
{
  // Four 2-bit grey pixels in one byte, through a table that inverts them.
  qixRawBufferImage packed(4, 1, {2, 1, 1, 0, 3});
  packed.GetBuffer().GetData()[0] = 0b00011011;  // 0, 1, 2, 3
  qixLutSettings settings;
  // Two input bits and a top of 3 make the window span all four pixel values, so the negative
  // contrast maps v to 3 - v.
  settings.inputBits = 2;
  settings.high = 3;
  settings.contrast = -1.0f;
  qixLut lut(settings);
  packed.ApplyLuts(lut);
  EXPECT_EQ(packed.GetBuffer().GetData()[0], 0b11100100);  // 3, 2, 1, 0
}

TEST(PixelArithmetic, ApplyLutSettingsUsesTheImageDepth)
{
  qixRawBufferImage image(1, 1, {16, 1, 2, 0, 3});
  SetSample(image, 0, 0, 0, 4095);
  qixLutSettings settings;
  settings.inputBits = 12;
  settings.high = 4095;
  image.ApplyLutSettings(settings);
  // The output range comes from the image's 16 bits, not from the 12 bits in the settings: a
  // sample at the window's top, 4095, becomes 65535.
  EXPECT_EQ(Sample(image, 0, 0, 0), 65535u);
}

TEST(PixelArithmetic, HistogramsCountSamples)
{
  qixRawBufferImage image(3, 1, qixPixelFormatGrey8);
  Fill(image, [](int x, int, int) { return x == 2 ? 7u : 0u; });
  qixBuffer histograms;
  image.CalculateHistograms(histograms, nullptr, false);
  // Without merging there are three tables, one after another, with 256 counters of 4 bytes each.
  // A grey image fills all three with the same counts; passing true leaves a single table.
  ASSERT_EQ(histograms.GetSize(), 3u * 256 * 4);
  const auto* counts = reinterpret_cast<const std::uint32_t*>(histograms.GetData());
  for (int a = 0; a < 3; ++a) {
    EXPECT_EQ(counts[a * 256 + 0], 2u);
    EXPECT_EQ(counts[a * 256 + 7], 1u);
  }
  image.CalculateHistograms(histograms, nullptr, true);
  EXPECT_EQ(histograms.GetSize(), 256u * 4);

  qixRawBufferImage deep(2, 1, {12, 3, 2, 0, 2});
  deep.Cls(qixColor(4095, 4095, 0, 12));
  deep.CalculateHistograms(histograms, nullptr, false);
  ASSERT_EQ(histograms.GetSize(), 3u * 4096 * 4);
  // The pointer is fetched again because the buffer was resized by the calls in between and its
  // old address may no longer hold.
  counts = reinterpret_cast<const std::uint32_t*>(histograms.GetData());
  EXPECT_EQ(counts[0], 2u);            // blue 0
  EXPECT_EQ(counts[4096 + 4095], 2u);  // green
}

namespace {

// The left half of its bounds.
class LeftHalf final : public qixHistogramArea {
 public:
  explicit LeftHalf(qixRect bounds) : m_bounds(bounds) {}
  qixRect GetBounds() const override { return m_bounds; }
  // Works in source coordinates and excludes the middle itself; the vertical position and the last
  // argument play no part.
  bool Contains(float x, float, float) const override { return x < (m_bounds.left + m_bounds.right) / 2.0f; }

 private:
  qixRect m_bounds;
};

}  // namespace

TEST(PixelArithmetic, HistogramAreasStepFractionally)
{
  // A region 1200 pixels wide shown as 1024 pixels: the area's left half
  // covers 512 of them, not the 600 that whole-pixel steps would count.
  qixRawBufferImage image(1024, 1, qixPixelFormatGrey8);
  image.Cls(qixColor(9, 8));
  // Each shown pixel stands for 1200 / 1024 = 1.171875 source pixels. The middle is 5600, 600 past
  // the left edge, and 600 / 1.171875 = 512.
  const LeftHalf area({5000, 0, 6200, 1});
  qixBuffer histograms;
  image.CalculateHistograms(histograms, &area, true);
  const auto* counts = reinterpret_cast<const std::uint32_t*>(histograms.GetData());
  EXPECT_EQ(counts[9], 512u);
}

TEST(PixelArithmetic, BackgroundEstimateAndVariance)
{
  const auto histograms = [](int a, int b, int c, std::uint32_t countA = 10, std::uint32_t countB = 10,
                             std::uint32_t countC = 10) {
    qixBuffer buffer(3 * 256 * 4, "test");
    // Must come before the counters are set: the counts are sparse, and the += below adds to
    // whatever is there.
    std::memset(buffer.GetData(), 0, buffer.GetSize());
    auto* counts = reinterpret_cast<std::uint32_t*>(buffer.GetData());
    counts[a] = countA;
    counts[256 + b] = countB;
    counts[512 + c] = countC;
    // A second, smaller peak near the others' centre.
    counts[242] += 5;
    counts[256 + 242] += 5;
    counts[512 + 242] += 5;
    return buffer;
  };
  const qixPixelFormat rgb{8, 3, 2, 0, 1};
  // The three peaks lie close together, so each is kept although every table also has the small
  // peak at 242.
  EXPECT_EQ(EstimateBackgroundColor(histograms(240, 242, 236), rgb, 0), qixColor(240, 242, 236, 8));
  // 10 is far from 240 and 245: the search around 242 finds 242 for it.
  EXPECT_EQ(EstimateBackgroundColor(histograms(10, 240, 245), rgb, 0), qixColor(242, 240, 245, 8));
  // No two peaks close: the centre is the strongest histogram's peak.
  EXPECT_EQ(EstimateBackgroundColor(histograms(10, 128, 245, 10, 10, 50), rgb, 0), qixColor(242, 242, 245, 8));
  // The tables follow storage order. In the blue-first format the first one is blue, so the same
  // counts give red and blue swapped.
  EXPECT_EQ(EstimateBackgroundColor(histograms(240, 242, 236), qixPixelFormatDefault, 0), qixColor(236, 242, 240, 8));

  qixRawBufferImage image(2, 2, qixPixelFormatDefault);
  Fill(image, [](int x, int, int c) { return c == 1 ? (x == 0 ? 10u : 20u) : 200u; });
  // Only green varies, with two samples of 10 and two of 20: the mean is 15 and each is 5 away, so
  // the variance is 25. The constant 200s in blue and red must not enter it.
  EXPECT_DOUBLE_EQ(image.Variance(), 25.0);
  image.Cls(qixColor(230, 8));
  EXPECT_EQ(image.CalculateBackground(), qixColor(230, 230, 230, 8));
}
