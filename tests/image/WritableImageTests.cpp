// The writable-image operations of images that keep their pixels in a form
// of their own: each runs on a raw copy and is written back whole; and the
// colour-conversion contexts through which pixels are delivered.
#include "ImageTestSupport.h"
#include "image/qixColorConversion.h"
#include "image/qixColorProfile.h"
#include "image/qixRawBufferImage.h"

#include <gtest/gtest.h>

using imagetest::Fill;
using imagetest::Sample;
using imagetest::Thrown;

namespace {

// Keeps its pixels in a private store, as a compressed or file image would,
// and counts its write-backs. With failWrites set, writing throws.
class StoredImage final : public qixWritableImage {
 public:
  StoredImage() = default;
  StoredImage(int width, int height, const qixPixelFormat& format) { Open(width, height, format); }

  void Open(int width, int height, const qixPixelFormat& format)
  {
    m_store.Init({width, height}, format);
    m_pixelWidth = width;
    m_pixelHeight = height;
    m_initialised = true;
  }

  std::int32_t GetNoChannels() const override { return m_store.GetNoChannels(); }
  std::uint64_t GetDataSize() const override { return m_store.GetDataSize(); }
  const qixString& GetClassName() const override
  {
    static const qixString name = "StoredImage";
    return name;
  }
  qixPixelFormatRanges GetCompatiblePixelFormats() const override
  {
    return {qixPixelFormatRange::Single(m_store.GetStoredPixelFormat())};
  }
  qixPixelFormat GetPixelFormat() const override { return m_store.GetStoredPixelFormat(); }
  std::int32_t GetBitsPerChannel() const override { return m_store.GetStoredPixelFormat().bits; }
  void ConvertTo(qixWritableImage& destination, const qixImageOptions& options) override
  {
    CheckOperation("ConvertTo", true);
    destination.CopyFromImage(m_store, options);
  }
  using qixWritableImage::CopyFromImage;
  // The source's pixels, in this image's format, over the rectangle at the
  // same coordinates.
  void CopyFromImage(qixImage& source, const qixRect& rect, const qixImageOptions&) override
  {
    ++writes;
    if (failWrites)
      throw qixImageException(5, "write failed");
    qixRawBufferImage converted(source.GetRawPixelDimensions(), m_store.GetStoredPixelFormat());
    source.ConvertTo(converted, qixEmptyOptions);
    const int bytes = m_store.GetStoredPixelFormat().GetBytesPerPixelExact();
    for (int y = std::max(rect.top, 0); y < std::min({rect.bottom, m_pixelHeight, converted.GetPixelHeight()}); ++y)
      for (int x = std::max(rect.left, 0); x < std::min({rect.right, m_pixelWidth, converted.GetPixelWidth()}); ++x)
        std::memcpy(m_store.GetPixelAddress({x, y}, true), converted.GetPixelAddress({x, y}, true), bytes);
  }

  qixRawBufferImage& Store() { return m_store; }
  int writes = 0;
  bool failWrites = false;

 private:
  qixRawBufferImage m_store;
};

}  // namespace

TEST(WritableImage, OperationsRunOnACopyAndWriteBackOnce)
{
  StoredImage image(3, 2, qixPixelFormatGrey8);
  Fill(image.Store(), [](int x, int y, int) { return 10u * (x + 3 * y); });
  image.Invert();
  EXPECT_EQ(image.writes, 1);
  EXPECT_EQ(Sample(image.Store(), 2, 1, 0), 255u - 50u);
  image.Flip();
  EXPECT_EQ(Sample(image.Store(), 2, 0, 0), 255u - 50u);
  image.Cls(qixColor(7, 8), {0, 0, 1, 1});
  EXPECT_EQ(Sample(image.Store(), 0, 0, 0), 7u);
  EXPECT_EQ(Sample(image.Store(), 1, 0, 0), 255u - 40u);
  EXPECT_EQ(image.writes, 3);

  // A failing operation leaves the pixels and writes nothing back.
  qixRawBufferImage wrongSize(2, 2, qixPixelFormatGrey8);
  EXPECT_EQ(Thrown([&] { image.ShadeCorrect(wrongSize); }).first, 8);
  EXPECT_EQ(image.writes, 3);
  EXPECT_EQ(Sample(image.Store(), 0, 0, 0), 7u);

  StoredImage closed;
  const auto [code, message] = Thrown([&] { closed.Invert(); });
  EXPECT_EQ(code, 1029);
  EXPECT_EQ(message, "StoredImage::Invert");
}

TEST(WritableImage, CopyingASmallerImageWritesOnlyItsBounds)
{
  StoredImage image(4, 4, qixPixelFormatGrey8);
  image.Store().Cls(qixColor(1, 8));
  qixRawBufferImage small(2, 3, qixPixelFormatGrey8);
  small.Cls(qixColor(200, 8));
  image.CopyFromImage(small, qixEmptyOptions);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(Sample(image.Store(), x, y, 0), x < 2 && y < 3 ? 200u : 1u) << x << "," << y;
}

TEST(WritableImage, ConversionContextsChooseTheirWorkingFormat)
{
  const qixPixelFormatRange rgb{{8, 3, 2, 0, 1}, {8, 3, 2, 2147483647, 1}};
  const qixPixelFormatRange bgr{{8, 3, 2, 0, 2}, {8, 3, 2, 2147483647, 2}};
  const qixPixelFormatRange grey{{8, 1, 2, 8, 3}, {8, 1, 2, 16, 3}};
  const qixPixelFormatRange grey16{{16, 1, 2, 0, 3}, {16, 1, 2, 2, 3}};
  struct Case {
    qixPixelFormat own;
    qixPixelFormatRanges offered;
    qixPixelFormat expected;
  };
  const Case cases[] = {
      {qixPixelFormatDefault, {rgb, bgr, grey}, {8, 3, 2, 4, 2}},   // the image's model
      {{8, 3, 2, 0, 4}, {rgb, grey, bgr, grey16}, {8, 3, 2, 4, 2}},  // last range that is not grey
      {{16, 1, 2, 0, 3}, {rgb, grey, bgr}, {8, 1, 2, 8, 3}},         // grey itself
      {{8, 3, 2, 0, 4}, {grey, grey16}, {8, 1, 2, 8, 3}},            // no match: the first
      {{16, 1, 2, 0, 3}, {grey16, grey}, {16, 1, 2, 2, 3}},          // alignment capped by the highest
  };
  for (const Case& c : cases) {
    StoredImage image(5, 3, c.own);
    auto context = image.CreateColorConversion(c.offered, {0, 0, 5, 3}, nullptr, {}, qixEmptyOptions);
    EXPECT_EQ(context->GetImage().GetPixelFormat(), c.expected) << c.own.colourModel << " " << c.offered.size();
    EXPECT_EQ(context->GetImage().GetRawPixelDimensions(), (qixSize{5, 3}));
    context->Release();
  }
  StoredImage image(5, 3, qixPixelFormatDefault);
  EXPECT_EQ(image.CreateColorConversion({bgr}, {0, 0, 2, 2}, nullptr, {2, 2}, qixEmptyOptions)
                ->GetImage()
                .GetRawPixelDimensions(),
            (qixSize{2, 2}));
}

TEST(WritableImage, ProfilesApplyOnlyWhenAsked)
{
  const qixColorProfilePtr profile = FindBuiltInColorProfile("GAMMA_2_2");
  StoredImage image(4, 2, qixPixelFormatDefault);
  const qixPixelFormatRanges ranges = {qixPixelFormatRange::Single(qixPixelFormatDefault)};
  qixImageOptions off;
  off["usecolorprofile"] = false;
  qixImageOptions on;
  on["usecolorprofile"] = true;
  EXPECT_FALSE(image.CreateColorConversion(ranges, {0, 0, 4, 2}, profile, {}, qixEmptyOptions)->GetProfile());
  EXPECT_FALSE(image.CreateColorConversion(ranges, {0, 0, 4, 2}, profile, {}, off)->GetProfile());
  auto context = image.CreateColorConversion(ranges, {0, 0, 4, 2}, profile, {}, on);
  EXPECT_EQ(context->GetProfile(), profile);
  context->GetImage().Cls(qixColor(128, 128, 128, 8));
  context->Release();
  EXPECT_GT(Sample(image.Store(), 0, 0, 0), 150u);  // linear 0.5 shown as sRGB
}

TEST(WritableImage, ARawTargetCorrectsOnlyTheWrittenRegion)
{
  qixRawBufferImage target(4, 4, qixPixelFormatDefault);
  target.Cls(qixColor(128, 128, 128, 8));
  qixImageOptions on;
  on["usecolorprofile"] = true;
  auto context = target.CreateColorConversion({qixPixelFormatRange::Single(qixPixelFormatDefault)}, {1, 1, 3, 3},
                                              FindBuiltInColorProfile("GAMMA_2_2"), {}, on);
  ASSERT_TRUE(context->HasTemporary());
  context->Release();
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      const bool inside = x >= 1 && x < 3 && y >= 1 && y < 3;
      EXPECT_EQ(Sample(target, x, y, 1) > 150u, inside) << x << "," << y;
    }
}

// A raw destination of another format gets a temporary that carries the
// rectangle's own pixels (only they go back): a writer that leaves part of
// the rectangle untouched leaves those pixels as they were, and nothing
// outside the rectangle changes. Strips drawn one by one into a large
// destination convert only their own rows.
TEST(WritableImage, AContextOfAnotherFormatCarriesItsRectangle)
{
  qixRawBufferImage target(6, 4, qixPixelFormatDefault);  // blue first
  Fill(target, [](int x, int y, int c) { return static_cast<unsigned>(40 * c + 10 * y + x); });
  const qixPixelFormatRange rgb{{8, 3, 2, 0, 1}, {8, 3, 2, 2147483647, 1}};
  auto context = target.CreateColorConversion({rgb}, {1, 1, 5, 3}, nullptr, {}, qixEmptyOptions);
  ASSERT_TRUE(context->HasTemporary());
  qixRawBufferImage& working = context->GetImage();
  ASSERT_EQ(working.GetPixelFormat().colourModel, qixPixelFormat::ModelRGB);
  for (int y = 1; y < 3; ++y)
    for (int x = 1; x < 5; ++x)
      EXPECT_EQ(Sample(working, x, y, 0), Sample(target, x, y, 2)) << x << "," << y;  // red
  imagetest::SetSample(working, 2, 1, 0, 255);
  context->Release();
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x)
      for (int c = 0; c < 3; ++c) {
        const unsigned expected = x == 2 && y == 1 && c == 2 ? 255u : static_cast<unsigned>(40 * c + 10 * y + x);
        EXPECT_EQ(Sample(target, x, y, c), expected) << x << "," << y << "," << c;
      }
}

TEST(WritableImage, AFailedWriteBackIsReportedByRelease)
{
  StoredImage image(3, 3, qixPixelFormatDefault);
  const qixPixelFormatRanges ranges = {qixPixelFormatRange::Single(qixPixelFormatDefault)};
  auto context = image.CreateColorConversion(ranges, {0, 0, 3, 3}, nullptr, {}, qixEmptyOptions);
  image.failWrites = true;
  EXPECT_EQ(Thrown([&] { context->Release(); }).second, "write failed");
  EXPECT_NO_THROW(context->Release());  // once only
  // Without Release, the destructor tries, and keeps its failure to itself.
  auto abandoned = image.CreateColorConversion(ranges, {0, 0, 3, 3}, nullptr, {}, qixEmptyOptions);
  const int writes = image.writes;
  EXPECT_NO_THROW(abandoned.reset());
  EXPECT_EQ(image.writes, writes + 1);
}
