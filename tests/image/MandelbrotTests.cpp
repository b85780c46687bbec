#include "ImageTestSupport.h"
#include "image/qixMandelbrotImage.h"
#include "image/qixMetadataKeys.h"
#include "image/qixRawBufferImage.h"
#include "tests/common/TestData.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>
#include <thread>
#include <vector>

using imagetest::Fill;
using imagetest::Sample;
using imagetest::Thrown;

namespace {

constexpr int kMax = qixMandelbrotImage::kMaxIterations;

qixImageOptions Layer(int layer)
{
  return {{"zindex", qixVariant(layer)}};
}

// Red, green and blue of one pixel of a blue-first image.
std::array<unsigned, 3> Rgb(qixRawBufferImage& image, int x, int y)
{
  return {Sample(image, x, y, 2), Sample(image, x, y, 1), Sample(image, x, y, 0)};
}

std::array<unsigned, 3> Rgb(const qixColor& colour)
{
  std::uint8_t r = 0, g = 0, b = 0;
  colour.GetRGB8(r, g, b);
  return {r, g, b};
}

// The point of column x and row y of an image of w x h pixels.
double Re(double x, int w)
{
  return x * (3.0 / (w - 1)) - 2.0;
}

double Im(double y, int w, int h)
{
  return 1.5 * h / w - y * (3.0 * h / w / (h - 1));
}

TEST(Mandelbrot, SlideBoundsMetadataAndLayers)
{
  qixMandelbrotImage slide(qixMandelbrotImage::kSlideWidth, qixMandelbrotImage::kSlideHeight);
  EXPECT_EQ(slide.GetPhysicalBounds(), (qixRect{-1500000, -1125000, 1500000, 1125000}));
  EXPECT_EQ(slide.GetBounds(), (qixRect{0, 0, 1048576, 786432}));
  EXPECT_EQ(slide.GetLayers(), (std::vector<std::int32_t>{0, 1000, 2000, 3000, 4000, 5000}));
  EXPECT_EQ(slide.GetMetadata(qixImageKeys::Title).GetString(), "Mandelbrot Set");
  EXPECT_FLOAT_EQ(slide.GetMetadata(qixImageKeys::Lens).GetFloat(), 160.0f);
  EXPECT_EQ(slide.GetMetadata(qixImageKeys::HardwareSerial).GetString(), "Z = z\xC2\xB2 + c");
  EXPECT_EQ(slide.GetMetadata(qixImageKeys::CompressionType).GetString(), "Fractal");
  EXPECT_EQ(slide.GetMetadata(qixImageKeys::Creator).GetString(), "QIX.view 2");
  EXPECT_EQ(slide.GetMetadata(qixImageKeys::BackgroundColor).GetInt(), 0);
  EXPECT_EQ(slide.GetPixelFormat(), (qixPixelFormat{8, 3, 2, 0, 2}));
  EXPECT_EQ(slide.GetDataSize(), 0u);
  EXPECT_TRUE(qixMandelbrotImage::IsMandelbrotName("MandelBrot"));
  EXPECT_FALSE(qixMandelbrotImage::IsMandelbrotName("mandelbrot.svs"));

  for (const qixSize size : {qixSize{0, 10}, qixSize{10, 0}, qixSize{-5, 10}}) {
    const auto [code, message] = Thrown([&] { qixMandelbrotImage bad(size); });
    EXPECT_EQ(code, 8);
    EXPECT_EQ(message, "qixMandelbrotImage::qixMandelbrotImage");
  }
}

TEST(Mandelbrot, EscapeCounts)
{
  EXPECT_EQ(qixMandelbrotImage::EscapeCount(1.0, 0.0), 2);  // z = 2 after one step: |z|² = 4 is not above 4
  EXPECT_EQ(qixMandelbrotImage::EscapeCount(-2.0, 1.125), 0);
  EXPECT_EQ(qixMandelbrotImage::EscapeCount(-0.5, 0.0), kMax);
  EXPECT_EQ(qixMandelbrotImage::EscapeCount(0.25, 0.0), kMax);
}

TEST(Mandelbrot, TopLeftPixelInEveryLayer)
{
  // H / W = 0.75: c = (-2.0, 1.125) escapes at once (n = 0).
  qixMandelbrotImage image(400, 300);
  const auto topLeft = [&](int layer) {
    qixRawBufferImage out(1, 1, qixPixelFormatDefault);
    out.Cls(qixColor(0.5f, 0.5f, 0.5f));
    image.ScaleFromROIToROI(out, {0, 0, 1, 1}, {0, 0, 1, 1}, Layer(layer));
    return Rgb(out, 0, 0);
  };
  EXPECT_EQ(topLeft(0), Rgb(qixColor::FromWavelength(630.0f)));
  EXPECT_EQ(topLeft(1), Rgb(qixColor::FromWavelength(380.0f)));
  EXPECT_EQ(topLeft(-3), Rgb(qixColor::FromWavelength(380.0f)));
  EXPECT_EQ(topLeft(2), (std::array<unsigned, 3>{1, 1, 1}));
  EXPECT_EQ(topLeft(3), (std::array<unsigned, 3>{0, 0, 1}));
  EXPECT_EQ(topLeft(4), (std::array<unsigned, 3>{0, 1, 0}));
  EXPECT_EQ(topLeft(5), (std::array<unsigned, 3>{1, 0, 0}));
  EXPECT_EQ(topLeft(6), (std::array<unsigned, 3>{127, 127, 127}));  // left unwritten
  // Without options: the layer nearest depth 0, layer 0.
  qixRawBufferImage out(1, 1, qixPixelFormatDefault);
  image.ScaleFromROIToROI(out, {0, 0, 1, 1}, {0, 0, 1, 1}, qixEmptyOptions);
  EXPECT_EQ(Rgb(out, 0, 0), Rgb(qixColor::FromWavelength(630.0f)));
}

// Every pixel of a render in the grey layer is the escape count of the plain
// loop plus one, or black: the vector loop and its shortcuts change nothing.
void ExpectEscapeCounts(const qixMandelbrotImage& image, qixRawBufferImage& out, const qixRect& source)
{
  const qixSize full = image.GetRawPixelDimensions();
  const qixSize size = out.GetRawPixelDimensions();
  const double xStep = static_cast<double>(source.right - source.left) / size.width;
  const double yStep = static_cast<double>(source.bottom - source.top) / size.height;
  int mismatches = 0;
  for (int y = 0; y < size.height; ++y) {
    for (int x = 0; x < size.width; ++x) {
      const int n = qixMandelbrotImage::EscapeCount(Re(source.left + x * xStep, full.width),
                                                    Im(source.top + y * yStep, full.width, full.height));
      const unsigned expected = n == kMax ? 0u : static_cast<unsigned>(n + 1);
      if (Rgb(out, x, y) != std::array<unsigned, 3>{expected, expected, expected} && ++mismatches < 5)
        ADD_FAILURE() << "pixel " << x << "," << y << " expected grey " << expected;
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(Mandelbrot, RendersTheEscapeCountsExactly)
{
  // The whole picture, odd width (a partial group of four at each row end).
  qixMandelbrotImage small(203, 151);
  qixRawBufferImage whole(203, 151, qixPixelFormatDefault);
  small.ScaleFromROIToROI(whole, small.GetBounds(), whole.GetBounds(), Layer(2));
  ExpectEscapeCounts(small, whole, small.GetBounds());

  // Regions of the slide at 128:1 where many orbits settle on an exact
  // cycle (inside the period-3 bulb around c = (-0.12, 0.80)) or converge
  // slowly, next to escaping points and the cardioid (the neck at c =
  // (-0.75, 0.1)).
  qixMandelbrotImage slide(qixMandelbrotImage::kSlideWidth, qixMandelbrotImage::kSlideHeight);
  const qixRect bulb{648006, 105403, 648006 + 16384, 105403 + 16384};
  const qixRect neck{428714, 350071, 428714 + 16384, 350071 + 16384};
  for (const qixRect& source : {bulb, neck}) {
    qixRawBufferImage out(128, 128, qixPixelFormatDefault);
    slide.ScaleFromROIToROI(out, source, out.GetBounds(), Layer(2));
    ExpectEscapeCounts(slide, out, source);
  }
}

TEST(Mandelbrot, SixLayersColourTheSamePicture)
{
  qixMandelbrotImage image(120, 90);
  std::vector<std::unique_ptr<qixRawBufferImage>> layers;
  for (int layer = 0; layer < 6; ++layer) {
    layers.push_back(std::make_unique<qixRawBufferImage>(120, 90, qixPixelFormatDefault));
    image.Resize(*layers.back(), Layer(layer));
  }
  const auto isBlack = [](qixRawBufferImage& im, int x, int y) { return Rgb(im, x, y) == std::array<unsigned, 3>{}; };
  int black = 0;
  for (int y = 0; y < 90; ++y) {
    for (int x = 0; x < 120; ++x) {
      const bool inside = qixMandelbrotImage::EscapeCount(Re(x, 120), Im(y, 120, 90)) == kMax;
      black += inside ? 1 : 0;
      for (auto& layer : layers)
        ASSERT_EQ(isBlack(*layer, x, y), inside) << x << "," << y;
      // Layers 3, 4 and 5 are the grey layer's value in one channel.
      const unsigned grey = Sample(*layers[2], x, y, 0);
      EXPECT_EQ(Rgb(*layers[3], x, y), (std::array<unsigned, 3>{0, 0, grey}));
      EXPECT_EQ(Rgb(*layers[4], x, y), (std::array<unsigned, 3>{0, grey, 0}));
      EXPECT_EQ(Rgb(*layers[5], x, y), (std::array<unsigned, 3>{grey, 0, 0}));
    }
  }
  EXPECT_GT(black, 500);  // the set's body is there
  // The two spectral layers run opposite ways.
  EXPECT_NE(Rgb(*layers[0], 0, 0), Rgb(*layers[1], 0, 0));
}

TEST(Mandelbrot, ReductionSamplesEverySecondPixel)
{
  qixMandelbrotImage slide(qixMandelbrotImage::kSlideWidth, qixMandelbrotImage::kSlideHeight);
  const qixRect source{400000, 300000, 400512, 300512};
  qixRawBufferImage full(512, 512, qixPixelFormatDefault);
  slide.ScaleFromROIToROI(full, source, full.GetBounds(), Layer(0));
  qixRawBufferImage half(256, 256, qixPixelFormatDefault);
  slide.ScaleFromROIToROI(half, source, half.GetBounds(), Layer(0));
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x)
      ASSERT_EQ(Rgb(half, x, y), Rgb(full, 2 * x, 2 * y)) << x << "," << y;
}

TEST(Mandelbrot, EnlargingAndUnevenRatiosWriteOnlyTheDestination)
{
  // A 2 x 2 source into 20 x 20 pixels, and 3 x 3 into 2 x 2: both end and
  // touch nothing outside the destination rectangle.
  qixMandelbrotImage image(64, 48);
  struct Case {
    qixRect source;
    qixRect destination;
  };
  for (const Case& c : {Case{{30, 20, 32, 22}, {10, 10, 30, 30}}, Case{{0, 0, 3, 3}, {5, 5, 7, 7}},
                        Case{{-8, -8, 8, 8}, {-4, -4, 4, 4}}}) {
    qixRawBufferImage out(40, 40, qixPixelFormatDefault);
    Fill(out, [](int, int, int) { return 77u; });
    image.ScaleFromROIToROI(out, c.source, c.destination, Layer(2));
    for (int y = 0; y < 40; ++y) {
      for (int x = 0; x < 40; ++x) {
        const bool inside = x >= std::max(c.destination.left, 0) && x < c.destination.right &&
                            y >= std::max(c.destination.top, 0) && y < c.destination.bottom;
        if (!inside)
          ASSERT_EQ(Sample(out, x, y, 0), 77u) << x << "," << y;
        else
          ASSERT_NE(Sample(out, x, y, 0), 77u) << x << "," << y;
      }
    }
  }
  // Enlarging shows the picture between the source pixels, not copies.
  qixRawBufferImage big(64, 64, qixPixelFormatDefault);
  image.ScaleFromROIToROI(big, {20, 10, 24, 14}, big.GetBounds(), Layer(2));
  ExpectEscapeCounts(image, big, {20, 10, 24, 14});
}

TEST(Mandelbrot, ResizeAndConvert)
{
  qixMandelbrotImage image(256, 192);
  qixRawBufferImage quarter(64, 48, qixPixelFormatDefault);
  image.Resize(quarter, Layer(2));
  ExpectEscapeCounts(image, quarter, image.GetBounds());

  // ConvertTo renders 1:1 into an empty image, which takes the size.
  qixRawBufferImage converted;
  image.ConvertTo(converted, Layer(2));
  ASSERT_EQ(converted.GetRawPixelDimensions(), (qixSize{256, 192}));
  ExpectEscapeCounts(image, converted, image.GetBounds());

  // A grey destination receives the picture converted to grey.
  qixRawBufferImage grey(64, 48, qixPixelFormatGrey8);
  image.Resize(grey, Layer(2));
  EXPECT_EQ(Sample(grey, 0, 0, 0), 1u);

  const auto [code, message] = Thrown([&] { image.Resize(quarter, {{"zindex", qixVariant(std::int64_t{1} << 40)}}); });
  EXPECT_EQ(code, 9);
}

// Tile loaders render regions of one slide at the same time; the first
// renders also race to build the shared colour tables.
TEST(Mandelbrot, ConcurrentTilesMatchSerialOnes)
{
  qixMandelbrotImage image(4096, 3072);
  constexpr int kThreads = 4;
  std::vector<std::unique_ptr<qixRawBufferImage>> parallel;
  for (int t = 0; t < kThreads; ++t)
    parallel.push_back(std::make_unique<qixRawBufferImage>(64, 64, qixPixelFormatDefault));
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      image.ScaleFromROIToROI(*parallel[static_cast<std::size_t>(t)], {t * 1024, 1024, t * 1024 + 1024, 2048},
                              {0, 0, 64, 64}, Layer(t % 2));
    });
  }
  for (std::thread& thread : threads)
    thread.join();
  for (int t = 0; t < kThreads; ++t) {
    qixRawBufferImage serial(64, 64, qixPixelFormatDefault);
    image.ScaleFromROIToROI(serial, {t * 1024, 1024, t * 1024 + 1024, 2048}, {0, 0, 64, 64}, Layer(t % 2));
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x)
        ASSERT_EQ(Rgb(serial, x, y), Rgb(*parallel[static_cast<std::size_t>(t)], x, y)) << t;
  }
}

// The overview the viewer shows first, written as a PPM file (open it to
// look at the picture).
TEST(Mandelbrot, OverviewPicture)
{
  qixMandelbrotImage slide(qixMandelbrotImage::kSlideWidth, qixMandelbrotImage::kSlideHeight);
  qixRawBufferImage overview(1024, 768, qixPixelFormatDefault);
  slide.Resize(overview, qixEmptyOptions);
  // The main body (c = -0.25) is black; the top-left corner escapes at once.
  const int centreX = static_cast<int>(std::round((-0.25 + 2.0) / 3.0 * 1023));
  EXPECT_EQ(Rgb(overview, centreX, 384), (std::array<unsigned, 3>{0, 0, 0}));
  EXPECT_EQ(Rgb(overview, 0, 0), Rgb(qixColor::FromWavelength(630.0f)));

  const auto path = qixtest::TempDir("mandelbrot") / "overview.ppm";
  std::ofstream file(path, std::ios::binary);
  file << "P6\n1024 768\n255\n";
  for (int y = 0; y < 768; ++y) {
    for (int x = 0; x < 1024; ++x) {
      const auto rgb = Rgb(overview, x, y);
      for (const unsigned v : rgb)
        file.put(static_cast<char>(v));
    }
  }
  file.close();
  ASSERT_TRUE(file.good());
  RecordProperty("overview", path.string());
}

}  // namespace
