/*
 * Covers writes that pass through a colour conversion context and the bitmaps that raw images put
 * on the clipboard. FailingImage serves as the destination in both context tests: one lets its
 * write error travel back through Resize, the other asks it for contexts and looks at the format
 * and size of their intermediate image. The clipboard test fills an image, copies it and reads the
 * pixels back through the platform layer.
 */
#include "ImageTestSupport.h"
#include "image/qixRawBufferImage.h"
#include "platform/clipboard/Clipboard.h"

#include <gtest/gtest.h>

using imagetest::Sample;
using imagetest::Thrown;

namespace {

// A writable image that stores nothing: every write into it fails as a full
// disk would.
class FailingImage final : public qixWritableImage {
 public:
  FailingImage()
  {
    // There is no pixel buffer to take a size from, so the size and the open flag are set by hand.
    m_pixelWidth = 4;
    m_pixelHeight = 4;
    m_initialised = true;
  }
  std::int32_t GetNoChannels() const override { return 3; }
  std::uint64_t GetDataSize() const override { return 0; }
  qixPixelFormatRanges GetCompatiblePixelFormats() const override
  {
    return {qixPixelFormatRange::Single(qixPixelFormatDefault)};
  }
  qixPixelFormat GetPixelFormat() const override { return qixPixelFormatDefault; }
  std::int32_t GetBitsPerChannel() const override { return 8; }
  void ConvertTo(qixWritableImage&, const qixImageOptions&) override {}
  using qixWritableImage::CopyFromImage;
  void CopyFromImage(qixImage&, const qixRect&, const qixImageOptions&) override
  {
    // The test expects exactly this code and text to come out of Resize, so a wrapper that
    // replaced the exception would be noticed.
    throw qixException(5, "disk full");
  }
};

}  // namespace

TEST(ColorConversion, CopyBackFailuresReachTheWriter)
{
  // Twice the destination's width and height, so Resize has to scale.
  qixRawBufferImage source(8, 8, qixPixelFormatDefault);
  source.Cls(qixColor("red"));
  FailingImage destination;
  const auto [code, message] = Thrown([&] { source.Resize(destination, qixEmptyOptions); });
  EXPECT_EQ(code, 5);
  EXPECT_EQ(message, "disk full");
}

TEST(ColorConversion, DefaultContextPicksTheRangeOfTheImageModel)
{
  FailingImage destination;
  // The destination's own format stands second, so simply taking the first entry would not pass.
  const qixPixelFormatRanges ranges = {qixPixelFormatRange::Single(qixPixelFormatRGB8),
                                       qixPixelFormatRange::Single(qixPixelFormatDefault),
                                       qixPixelFormatRange::Single(qixPixelFormatGrey8)};
  // The empty size makes the intermediate image as large as the rectangle, 4 x 4. Further down,
  // {2, 3} overrides the same rectangle.
  auto context = destination.CreateColorConversion(ranges, {0, 0, 4, 4}, nullptr, {}, qixEmptyOptions);
  EXPECT_EQ(context->GetImage().GetPixelFormat(), qixPixelFormatDefault);
  EXPECT_EQ(context->GetImage().GetRawPixelDimensions(), (qixSize{4, 4}));
  // No entry equals the destination's format here, and the last one is expected.
  const qixPixelFormatRanges others = {qixPixelFormatRange::Single(qixPixelFormatGrey8),
                                       qixPixelFormatRange::Single(qixPixelFormatRGB8),
                                       qixPixelFormatRange::Single({16, 3, 2, 0, 1})};
  auto last = destination.CreateColorConversion(others, {0, 0, 4, 4}, nullptr, {2, 3}, qixEmptyOptions);
  EXPECT_EQ(last->GetImage().GetPixelFormat(), (qixPixelFormat{16, 3, 2, 0, 1}));
  EXPECT_EQ(last->GetImage().GetRawPixelDimensions(), (qixSize{2, 3}));
  // Never released: the destructor keeps its failure to itself.
}

TEST(Clipboard, RawImagesReachTheClipboardAsBitmaps)
{
  for (const qixPixelFormat& format : {qixPixelFormatDefault, qixPixelFormatRGB8, qixPixelFormat{16, 1, 2, 0, 3}}) {
    // Otherwise a copy that did nothing could pass on the bitmap left by the previous format.
    platform::clipboard::Clear();
    qixRawBufferImage image(3, 2, format);
    image.Cls(qixColor(0.5f, 0.5f, 0.5f));
    // Red tells the first channel from the third, which grey cannot. A single-channel image has no
    // such order to check.
    if (format.channels == 3)
      image.Cls(qixColor("red"), {0, 0, 1, 1});
    image.CopyToClipboard(qixEmptyOptions);
    const auto pasted = platform::clipboard::GetImage();
    ASSERT_TRUE(pasted.has_value()) << "model " << format.colourModel;
    EXPECT_EQ(pasted->width, 3);
    EXPECT_EQ(pasted->height, 2);
    ASSERT_GE(pasted->channels, 3);
    // Steps by the pasted channel count, so a bitmap with a fourth channel is indexed correctly
    // too.
    const auto at = [&](int x, int y, int c) { return pasted->pixels[(y * 3 + x) * pasted->channels + c]; };
    // Pixel (2, 1) lies outside the red square. Half of 255 is 127.5 and 127 is expected, also
    // from the 16-bit format.
    EXPECT_EQ(at(2, 1, 0), 127);
    if (format.channels == 3) {
      EXPECT_EQ(at(0, 0, 0), 255);  // red first on the clipboard
      EXPECT_EQ(at(0, 0, 2), 0);
    }
  }
}
