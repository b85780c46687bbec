/*
 * Checks the geometric and filter operations of qixRawBufferImage, and the pixel interfaces
 * beneath them, on small images whose results can be worked out by hand. A test fills a source by
 * formula, colour or seeded random numbers, runs one operation, and compares single samples or the
 * whole image. Several tests repeat this over kLayouts, so that a fault tied to one sample depth
 * or channel count shows. Refused calls are checked by code and message through Thrown.
 */
#include "ImageTestSupport.h"
#include "image/qixRawBufferImage.h"

#include <gtest/gtest.h>

#include <random>

using imagetest::Fill;
using imagetest::Sample;
using imagetest::SetSample;
using imagetest::Thrown;

namespace {

// The fixed seed gives the same pixels on every run, so a failure can be repeated. The modulus is
// 256 for 8-bit and 65536 for deeper samples, which covers the full range of both.
void FillRandom(qixRawBufferImage& image, unsigned seed)
{
  std::mt19937 random(seed);
  const unsigned top = image.GetBitsPerChannel() > 8 ? 65535u : 255u;
  Fill(image, [&](int, int, int) { return static_cast<unsigned>(random() % (top + 1)); });
}

// Size and channel count are taken from the first image, so the second must be at least as large.
// Reading through Sample leaves row padding out of the comparison.
bool SamePixels(qixRawBufferImage& a, qixRawBufferImage& b)
{
  const qixSize size = a.GetRawPixelDimensions();
  for (int y = 0; y < size.height; ++y)
    for (int x = 0; x < size.width; ++x)
      for (int c = 0; c < a.GetNoChannels(); ++c)
        if (Sample(a, x, y, c) != Sample(b, x, y, c))
          return false;
  return true;
}

// One and three channels, at 8 and at 16 bits.
const qixPixelFormat kLayouts[] = {qixPixelFormatGrey8, qixPixelFormatDefault, {16, 1, 2, 4, 3}, {16, 3, 2, 0, 2}};

}  // namespace

TEST(Geometry, ResizeToTheSameSizeIsTheIdentity)
{
  for (const qixPixelFormat& format : kLayouts) {
    qixRawBufferImage source(13, 7, format);
    FillRandom(source, 1);
    qixRawBufferImage destination(13, 7, format);
    source.Resize(destination, qixEmptyOptions);
    EXPECT_TRUE(SamePixels(source, destination)) << format.bits << " bits, " << format.channels << " channels";
  }
}

TEST(Geometry, ConstantImagesStayConstant)
{
  for (const qixPixelFormat& format : kLayouts) {
    for (int interpolation : {1, 2, 4, 8}) {
      qixRawBufferImage source(40, 30, format);
      source.Cls(qixColor(0.4f, 0.4f, 0.4f));
      // Read back from the source, because 0.4 becomes a different whole number at 8 and at 16
      // bits.
      const unsigned level = Sample(source, 0, 0, 0);
      qixImageOptions options;
      options["interpolation"] = interpolation;
      // The first size shrinks 40 x 30 and the second enlarges it. The corners are sampled as well
      // as the middle because there a filter reaches past the edge, and a wrong border would
      // darken or brighten them.
      for (const qixSize size : {qixSize{13, 11}, qixSize{57, 45}}) {
        qixRawBufferImage destination(size, format);
        source.Resize(destination, options);
        EXPECT_EQ(Sample(destination, 0, 0, 0), level);
        EXPECT_EQ(Sample(destination, size.width - 1, size.height - 1, 0), level);
        EXPECT_EQ(Sample(destination, size.width / 2, size.height / 2, 0), level)
            << "interpolation " << interpolation << ", " << format.bits << " bits";
      }
    }
  }
}

TEST(Geometry, IntegerFactorShrinksGiveBlockMeans)
{
  for (const qixPixelFormat& format : kLayouts) {
    for (int factor : {2, 3, 4}) {
      qixRawBufferImage source(4 * factor, 3 * factor, format);
      // Each block holds the values base + 0 ... base + factor^2 - 1 spread
      // symmetrically, so its mean is a whole number.
      Fill(source, [&](int x, int y, int c) {
        // For factor 2, block (1, 0) and channel 0 the base is 40, the samples are 42, 40, 40, 42
        // and the mean is 41.
        const unsigned base = 40u * ((x / factor) + 3 * (y / factor)) + 10u * c;
        return base + ((x % factor + y % factor) % 2 == 0 ? 2u : 0u) * (format.bits > 8 ? 100u : 1u);
      });
      qixRawBufferImage destination(4, 3, format);
      source.Resize(destination, qixEmptyOptions);  // super-sampling
      for (int by = 0; by < 3; ++by) {
        for (int bx = 0; bx < 4; ++bx) {
          for (int c = 0; c < source.GetNoChannels(); ++c) {
            // The mean is taken from the stored samples, not from the formula: the base reaches 40
            // x (3 + 3 x 2) = 360 in the last block, more than 8 bits hold. The tolerance of 0.5
            // allows for rounding to a whole sample.
            unsigned sum = 0;
            for (int y = 0; y < factor; ++y)
              for (int x = 0; x < factor; ++x)
                sum += Sample(source, bx * factor + x, by * factor + y, c);
            const double mean = static_cast<double>(sum) / (factor * factor);
            EXPECT_NEAR(Sample(destination, bx, by, c), mean, 0.5)
                << "factor " << factor << ", " << format.bits << " bits, block " << bx << "," << by;
          }
        }
      }
    }
  }
}

TEST(Geometry, EnlargingFallsBackFromSuperSampling)
{
  qixRawBufferImage source(10, 10, qixPixelFormatDefault);
  FillRandom(source, 2);
  // Doubles the width alone; the 3 x 7 image below is smaller than the source, but by no whole
  // factor. Neither size divides into whole blocks of source pixels.
  qixRawBufferImage wide(20, 10, qixPixelFormatDefault);
  EXPECT_NO_THROW(source.Resize(wide, qixEmptyOptions));
  qixRawBufferImage odd(3, 7, qixPixelFormatDefault);
  EXPECT_NO_THROW(source.Resize(odd, qixEmptyOptions));
}

TEST(Geometry, ResizeCarriesBoundsWavelengthAndPseudoColour)
{
  qixRawBufferImage source(8, 8, qixPixelFormatDefault);
  source.Cls(qixColor(100, 8));
  source.SetPhysicalBounds({0, 0, 800, 800});
  source.SetWavelength(510.0f);  // green
  qixRawBufferImage destination(4, 4, qixPixelFormatDefault);
  source.Resize(destination, qixEmptyOptions);
  // The bounds stay the same although the pixel count is halved in both directions: the image
  // still covers the same area.
  EXPECT_EQ(destination.GetPhysicalBounds(), (qixRect{0, 0, 800, 800}));
  EXPECT_FLOAT_EQ(destination.GetWavelength(), 510.0f);
  EXPECT_EQ(Sample(destination, 1, 1, 0), 0u);    // blue
  EXPECT_EQ(Sample(destination, 1, 1, 1), 100u);  // green
  EXPECT_EQ(Sample(destination, 1, 1, 2), 0u);    // red

  // A grey fluorescence channel resized into a grey destination keeps its grey.
  qixRawBufferImage grey(8, 8, qixPixelFormatGrey8);
  grey.Cls(qixColor(100, 8));
  grey.SetWavelength(510.0f);
  qixRawBufferImage small(4, 4, qixPixelFormatGrey8);
  EXPECT_NO_THROW(grey.Resize(small, qixEmptyOptions));
  EXPECT_EQ(Sample(small, 0, 0, 0), 100u);
}

TEST(Geometry, QuarterTurnsAndHalfTurnsPermutePixels)
{
  for (const qixPixelFormat& format : kLayouts) {
    qixRawBufferImage source(4, 2, format);
    // Steps of 10 per pixel leave room for the channel number, so each sample is unique and a
    // swapped pixel or channel shows. The largest, 10 x 7 + 2 + 1 = 73, fits 8 bits.
    Fill(source, [](int x, int y, int c) { return 10u * (x + 4 * y) + c + 1; });
    qixRawBufferImage turned(2, 4, format);
    source.Rotate(turned, 90.0, qixEmptyOptions);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 4; ++x)
        for (int c = 0; c < source.GetNoChannels(); ++c)
          EXPECT_EQ(Sample(turned, y, 3 - x, c), Sample(source, x, y, c)) << "pixel " << x << "," << y;

    qixRawBufferImage half(4, 2, format);
    source.Rotate(half, 180.0, qixEmptyOptions);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 4; ++x)
        EXPECT_EQ(Sample(half, 3 - x, 1 - y, 0), Sample(source, x, y, 0));
  }
}

TEST(Geometry, ArbitraryRotationKeepsTheCentreAndFillsTheBackground)
{
  qixRawBufferImage source(21, 21, qixPixelFormatDefault);
  source.Cls(qixColor(240, 8));
  source.Cls(qixColor("red"), {8, 8, 13, 13});
  qixRawBufferImage destination(41, 41, qixPixelFormatDefault);
  // Black beforehand, so the 240 found in the corners must have been written by Rotate. The
  // corners lie about 28 pixels from the centre and the turned source reaches only about 15, so
  // they are background and not image.
  destination.Cls(qixColor("black"));
  source.Rotate(destination, 30.0, qixEmptyOptions);
  EXPECT_EQ(Sample(destination, 20, 20, 2), 255u);  // the red centre lands on the centre
  EXPECT_EQ(Sample(destination, 20, 20, 0), 0u);
  for (const qixPoint corner : {qixPoint{0, 0}, qixPoint{40, 0}, qixPoint{0, 40}, qixPoint{40, 40}})
    for (int c = 0; c < 3; ++c)
      EXPECT_EQ(Sample(destination, corner.x, corner.y, c), 240u) << "corner " << corner.x << "," << corner.y;
}

TEST(Geometry, FlipSharpenBlur)
{
  qixRawBufferImage image(3, 4, qixPixelFormatDefault);
  Fill(image, [](int x, int y, int c) { return 20u * y + x + c; });
  image.Flip();
  // Flip swaps rows: row 0 now holds the old row 3, 20 x 3 + 1 = 61.
  EXPECT_EQ(Sample(image, 1, 0, 0), 61u);
  EXPECT_EQ(Sample(image, 1, 3, 0), 1u);

  // Sharpening keeps the outermost pixels and a flat 16-bit area above
  // 32767 flat: samples are unsigned.
  qixRawBufferImage deep(6, 5, {16, 1, 2, 0, 3});
  // Taken as signed, 50000 would be -15536, and the flat area would not survive the sharpening.
  Fill(deep, [](int x, int y, int) { return x == 0 || y == 0 ? 1000u : 50000u; });
  deep.Sharpen();
  EXPECT_EQ(Sample(deep, 0, 2, 0), 1000u);
  EXPECT_EQ(Sample(deep, 3, 0, 0), 1000u);
  EXPECT_EQ(Sample(deep, 3, 3, 0), 50000u);
  EXPECT_EQ(Sample(deep, 5, 4, 0), 50000u);
  qixRawBufferImage spike(5, 5, qixPixelFormatGrey8);
  spike.Cls(qixColor(80, 8));
  SetSample(spike, 2, 2, 0, 160);
  spike.Sharpen();
  EXPECT_EQ(Sample(spike, 2, 2, 0), 240u);  // 2 x 160 - 8 x 80 / 8
  EXPECT_EQ(Sample(spike, 1, 1, 0), 70u);   // 2 x 80 - (7 x 80 + 160) / 8

  // Box blur: 9 x 9 for grey, 3 x 3 for colour, nothing for 16 bits.
  qixRawBufferImage grey(21, 21, qixPixelFormatGrey8);
  grey.Cls(qixColor(0, 8));
  SetSample(grey, 10, 10, 0, 243);
  grey.Blur();
  // 243 spread over 81 pixels gives 3. Column 14 is 4 away from the spike and still inside the 9 x
  // 9 window, column 15 is not. For colour, 225 / 9 = 25 in the same way.
  EXPECT_EQ(Sample(grey, 10, 10, 0), 3u);
  EXPECT_EQ(Sample(grey, 14, 10, 0), 3u);
  EXPECT_EQ(Sample(grey, 15, 10, 0), 0u);
  qixRawBufferImage colour(9, 9, qixPixelFormatDefault);
  colour.Cls(qixColor(0, 8));
  SetSample(colour, 4, 4, 1, 225);
  colour.Blur();
  EXPECT_EQ(Sample(colour, 5, 5, 1), 25u);
  EXPECT_EQ(Sample(colour, 6, 4, 1), 0u);
  qixRawBufferImage flat(9, 9, qixPixelFormatGrey8);
  flat.Cls(qixColor(123, 8));
  flat.Blur();
  EXPECT_EQ(Sample(flat, 0, 0, 0), 123u);
  EXPECT_EQ(Sample(flat, 8, 4, 0), 123u);
  qixRawBufferImage sixteen(5, 5, {16, 1, 2, 0, 3});
  FillRandom(sixteen, 3);
  qixRawBufferImage copy(5, 5, {16, 1, 2, 0, 3});
  // Blur works in place, so the comparison needs a copy made before it.
  copy.CopyFromImage(sixteen, qixEmptyOptions);
  sixteen.Blur();
  EXPECT_TRUE(SamePixels(sixteen, copy));
}

TEST(Geometry, SobelReadsACentredWindowWithEvenMargins)
{
  qixRawBufferImage source(12, 12, qixPixelFormatGrey8);
  Fill(source, [](int x, int, int) { return x >= 6 ? 100u : 0u; });
  qixRawBufferImage small(10, 10, {16, 1, 2, 0, 3});
  source.Sobel(small, false);  // window from (1, 1)
  // Column x here is source column x + 1. The 3 x 3 mask meets the step between source columns 5
  // and 6 when centred on either, and gives (1 + 2 + 1) x 100 = 400 there.
  for (int x = 0; x < 10; ++x)
    EXPECT_EQ(Sample(small, x, 5, 0), x == 4 || x == 5 ? 400u : 0u) << "column " << x;

  qixRawBufferImage large(8, 8, {16, 1, 2, 0, 3});
  source.Sobel(large, true);  // window from (2, 2)
  EXPECT_EQ(Sample(large, 1, 4, 0), 0u);
  EXPECT_EQ(Sample(large, 6, 4, 0), 0u);
  // The larger mask reaches two columns each way, so source columns 4 to 7, here 2 to 5, see the
  // step, with equal values on its two sides.
  EXPECT_GT(Sample(large, 2, 4, 0), 0u);
  EXPECT_EQ(Sample(large, 2, 4, 0), Sample(large, 5, 4, 0));
  EXPECT_EQ(Sample(large, 3, 4, 0), Sample(large, 4, 4, 0));

  qixRawBufferImage odd(9, 9, {16, 1, 2, 0, 3});
  qixRawBufferImage margin2(10, 10, {16, 1, 2, 0, 3});
  qixRawBufferImage eightBit(8, 8, qixPixelFormatGrey8);
  // 12 - 9 leaves an odd margin that cannot be centred, 10 x 10 leaves one pixel per side where
  // the large mask needs two, and the last destination has 8-bit samples.
  const std::pair<qixRawBufferImage*, bool> refused[] = {{&odd, false}, {&margin2, true}, {&eightBit, false}};
  for (const auto& [destination, largeMask] : refused) {
    const auto [code, message] = Thrown([&] { source.Sobel(*destination, largeMask); });
    EXPECT_EQ(code, 8);
    EXPECT_EQ(message, "qixRawBufferImage::Sobel");
  }
}

TEST(Geometry, RegionCopiesAndScalesClipToTheirImages)
{
  qixRawBufferImage source(10, 10, qixPixelFormatGrey8);
  Fill(source, [](int x, int y, int) { return static_cast<unsigned>(10 * y + x); });
  qixRawBufferImage destination(6, 6, qixPixelFormatGrey8);
  destination.Cls(qixColor(255, 8));
  // The source rectangle lies wholly outside the 10 x 10 image, so nothing is written and the 255
  // stays.
  source.ScaleFromROIToROI(destination, {20, 20, 30, 30}, {0, 0, 6, 6}, qixEmptyOptions);
  EXPECT_EQ(Sample(destination, 3, 3, 0), 255u);

  // The rectangle is 3 x 2 pixels but only two columns fit to the right of x = 4, so the third is
  // cut off. The values encode their origin: 32 is column 2 of row 3, and 43 is column 3 of row 4.
  source.CopyROIToROI(destination, {2, 3, 5, 5}, {4, 4}, qixEmptyOptions);
  EXPECT_EQ(Sample(destination, 4, 4, 0), 32u);
  EXPECT_EQ(Sample(destination, 5, 5, 0), 43u);
  EXPECT_EQ(Sample(destination, 3, 4, 0), 255u);

  qixImageOptions pseudo;
  pseudo["pseudocolor"] = "#00ff00";
  const auto [code, message] = Thrown([&] { source.CopyROIToROI(destination, {0, 0, 2, 2}, {0, 0}, pseudo); });
  EXPECT_EQ(code, 8);
  EXPECT_EQ(message, "not a colour image");

  // A default-constructed image has no pixels to resize into, and the call is refused with code 8.
  qixRawBufferImage closed;
  EXPECT_EQ(Thrown([&] { source.Resize(closed, qixEmptyOptions); }).first, 8);
}

TEST(Geometry, PixelInterfacesReportRefusalsWithTheirTexts)
{
  std::uint8_t pixels[12] = {};
  const auto [code, message] = Thrown([&] {
    qixIppInterface::Color8().IppResize(pixels, {2, 2}, 6, {0, 0, 2, 2}, pixels, 6, {0, 0, 2, 2}, 1.0, 1.0, 0, 0, 3,
                                        nullptr);
  });
  EXPECT_EQ(code, 1030);
  // Only the start and the end are compared; the text between the quotes is left open.
  EXPECT_EQ(message.rfind("qixIppInterfaceColor8::IppResize(ippiResizeSqrPixel_8u_C3R) generated an '", 0), 0u);
  EXPECT_EQ(message.substr(message.size() - 7), "' error");
  // A step of 1 byte is too short for a row of two 16-bit samples, which takes 4.
  EXPECT_EQ(Thrown([&] { qixIppInterface::Mono16().Flip(pixels, 1, {2, 2}, 0); }).second.rfind(
                "qixIppInterfaceMono16::Flip(ippiMirror_16u_C1IR)", 0),
            0u);

  std::uint8_t row[3] = {1, 2, 3};
  // With 1 as the last argument the samples are mirrored within the row.
  qixIppInterface::Mono8().Flip(row, 3, {3, 1}, 1);
  EXPECT_EQ(row[0], 3);
  EXPECT_EQ(row[2], 1);
  std::uint16_t deep[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  std::uint16_t out[9] = {};
  qixIppInterface::Mono16().IppBlur(deep, 6, out, 6, {3, 3});
  qixIppInterface::Color16().IppSobel(deep, 6, out, 6, {1, 1}, 33);
  // Neither call writes the middle sample, although the input there is 5, which agrees with Blur
  // leaving a 16-bit image as it was.
  EXPECT_EQ(out[4], 0);
}
