/*
 * Pins down how qixRawBufferImage lays pixels out in memory and how it converts, clears and lends
 * them. The expected values are worked out by hand from row steps, channel weights and bit depths,
 * so a change in rounding or padding shows up as a different number. Formats written in braces
 * give bits, channels, bytes per sample, row alignment and colour model, in that order. The
 * default format stores blue first, so sample 0 is blue and sample 2 is red.
 */
#include "ImageTestSupport.h"
#include "image/qixMetadataKeys.h"
#include "image/qixRawBufferImage.h"

#include <gtest/gtest.h>

using imagetest::Fill;
using imagetest::Sample;
using imagetest::SetSample;
using imagetest::Thrown;

TEST(RawBufferImage, InitLaysOutRowsAndKeepsTheOldImageOnFailure)
{
  qixRawBufferImage image;
  // An empty format on an image that has none yet selects the default. Three pixels of 3 bytes
  // make 9, padded to a row step of 12, and two rows make 24 bytes.
  image.Init({3, 2}, qixPixelFormatEmpty);
  EXPECT_EQ(image.GetPixelFormat(), qixPixelFormatDefault);
  EXPECT_EQ(image.GetRowStep(), 12);
  EXPECT_EQ(image.GetBuffer().GetSize(), 24u);
  EXPECT_EQ(image.GetBuffer().GetName(), "");
  EXPECT_EQ(image.GetDataSize(), 24u);
  EXPECT_EQ(image.GetClassName(), "qixRawBufferImage");

  image.SetMetadata(qixImageKeys::Title, qixVariant("kept"));
  // Init must check its arguments before it touches the image, because the buffer and the title
  // set above have to survive each refusal.
  for (const qixSize& bad : {qixSize{0, 5}, qixSize{5, 0}, qixSize{-1, 1}}) {
    const auto [code, message] = Thrown([&] { image.Init(bad, qixPixelFormatGrey8); });
    EXPECT_EQ(code, 8);
    EXPECT_EQ(message, "qixRawBufferImage::Init");
  }
  // A width of 33554432 is refused even for a single grey row, so the limit applies to the side
  // length and not just to the bytes needed.
  EXPECT_EQ(Thrown([&] { image.Init({1 << 25, 1}, qixPixelFormatGrey8); }).first, 8);
  // The pixel count is 2 to the power of 32, which would wrap to 0 in 32-bit arithmetic.
  EXPECT_EQ(Thrown([&] { image.Init({1 << 16, 1 << 16}, qixPixelFormatDefault); }).first, 8);
  EXPECT_EQ(Thrown([&] { image.Init({2, 2}, {8, 3, 2, 0, 3}); }).second, "invalid pixel format");
  EXPECT_EQ(image.GetBuffer().GetSize(), 24u);
  EXPECT_EQ(image.GetMetadata(qixImageKeys::Title).GetString(), "kept");

  image.Init({5, 1}, qixPixelFormatEmpty);  // the current format stays
  EXPECT_EQ(image.GetPixelFormat(), qixPixelFormatDefault);
  // A successful Init starts a new image, so the old metadata goes, while a failed one keeps it.
  EXPECT_TRUE(image.GetMetadata(qixImageKeys::Title).IsNull());
  EXPECT_EQ(image.GetPadBytes(), 1);
  EXPECT_EQ(image.GetIPPImageSize().width, 5);
  EXPECT_EQ(image.GetIPPFullRoi().height, 1);
}

TEST(RawBufferImage, AddressesPixelsPastRowPadding)
{
  qixRawBufferImage image(5, 3, qixPixelFormatDefault);  // 15 bytes of pixels in 16-byte rows
  std::uint8_t* base = image.GetBuffer().GetData();
  // The step from row to row is 16 and not 15. Pixel {4, 2} is therefore at 2 x 16 + 4 x 3 = 44.
  EXPECT_EQ(image.GetPixelAddress({0, 1}, true), base + 16);
  EXPECT_EQ(image.GetPixelAddress({4, 2}, true), base + 32 + 12);
  const auto [code, message] = Thrown([&] { image.GetPixelAddress({5, 0}, true); });
  EXPECT_EQ(code, 8);
  EXPECT_EQ(message, "qixRawBufferImage::GetPixelAddress");
  // With the check turned off the address is plain arithmetic: 5 x 3 = 15 is the pad byte of row
  // 0, not a pixel.
  EXPECT_EQ(image.GetPixelAddress({5, 0}, false), base + 15);

  // One-bit rows start on whole bytes: 10 pixels take 2 bytes, aligned 4.
  qixRawBufferImage bits(10, 3, {1, 1, 1, 0, 3});
  EXPECT_EQ(bits.GetRowStep(), 2);
  EXPECT_EQ(bits.GetBuffer().GetSize(), 6u);
  // Pixel 9 sits in the second byte of its row, so the offset is 1 x 2 + 9 / 8 = 3. The address
  // names the byte only, and the caller has to find the bit.
  EXPECT_EQ(bits.GetPixelAddress({9, 1}, true), bits.GetBuffer().GetData() + 3);
  qixRawBufferImage aligned(10, 3, {1, 1, 1, 4, 3});
  EXPECT_EQ(aligned.GetRowStep(), 4);
  EXPECT_EQ(aligned.GetPadBytes(), 3);
  // Two rows of 4 bytes plus 8 / 8 = 1 give offset 9.
  EXPECT_EQ(aligned.GetPixelAddress({8, 2}, true), aligned.GetBuffer().GetData() + 9);
}

TEST(RawBufferImage, PicksThePixelInterfaceOfItsFormat)
{
  // The choice depends on the channel count and on whether samples take one byte or two: 12-bit
  // grey shares the 16-bit interface, and neither channel order nor row alignment changes the
  // result.
  const std::pair<qixPixelFormat, const char*> cases[] = {
      {qixPixelFormatGrey8, "qixIppInterfaceMono8"},    {{16, 1, 2, 0, 3}, "qixIppInterfaceMono16"},
      {{12, 1, 2, 0, 3}, "qixIppInterfaceMono16"},      {qixPixelFormatDefault, "qixIppInterfaceColor8"},
      {{8, 3, 1, 0, 1}, "qixIppInterfaceColor8"},       {{16, 3, 2, 4, 2}, "qixIppInterfaceColor16"},
  };
  for (const auto& [format, name] : cases)
    EXPECT_EQ(qixRawBufferImage(1, 1, format).GetIppInterface().GetClassName(), name);
}

TEST(RawBufferImage, ConvertsColourModelsAndBitDepths)
{
  // 16-bit grey into 8-bit blue-first: floor(v / 256), grey repeated.
  qixRawBufferImage grey16(3, 1, {16, 1, 2, 0, 3});
  const unsigned values[] = {65535, 256, 255};
  Fill(grey16, [&](int x, int, int) { return values[x]; });
  // The target starts as 1 x 1. Copying without a rectangle resizes it to the source's 3 x 1 but
  // keeps its own pixel format, which is what makes the copy a conversion.
  qixRawBufferImage bgr(1, 1, qixPixelFormatDefault);
  bgr.CopyFromImage(grey16, qixEmptyOptions);
  EXPECT_EQ(bgr.GetRawPixelDimensions(), (qixSize{3, 1}));
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(Sample(bgr, 0, 0, c), 255u);
    EXPECT_EQ(Sample(bgr, 1, 0, c), 1u);
    EXPECT_EQ(Sample(bgr, 2, 0, c), 0u);
  }

  // 8-bit into 16-bit: v x 256.
  qixRawBufferImage deep(3, 1, {16, 3, 2, 0, 2});
  deep.CopyFromImage(bgr, qixEmptyOptions);
  // 255 x 256 = 65280, so white does not come back as 65535 after a trip through 8 bits.
  EXPECT_EQ(Sample(deep, 0, 0, 1), 65280u);

  // Red-first into blue-first reverses the samples.
  qixRawBufferImage rgb(1, 1, qixPixelFormatRGB8);
  // The samples are 10, 20 and 30 for red, green and blue.
  Fill(rgb, [](int, int, int c) { return 10u * (c + 1); });
  qixRawBufferImage swapped(1, 1, qixPixelFormatDefault);
  swapped.CopyFromImage(rgb, qixEmptyOptions);
  EXPECT_EQ(Sample(swapped, 0, 0, 0), 30u);
  EXPECT_EQ(Sample(swapped, 0, 0, 2), 10u);
}

TEST(RawBufferImage, GreyWeightsFollowTheSourceChannelOrder)
{
  // Pure red is 0.3 of white and pure blue 0.1, whichever order holds them.
  for (const qixPixelFormat& format : {qixPixelFormatRGB8, qixPixelFormatDefault}) {
    qixRawBufferImage colour(3, 1, format);
    colour.Cls(qixColor("red"), {0, 0, 1, 1});
    colour.Cls(qixColor("blue"), {1, 0, 2, 1});
    colour.Cls(qixColor("white"), {2, 0, 3, 1});
    qixRawBufferImage grey(1, 1, qixPixelFormatGrey8);
    grey.CopyFromImage(colour, qixEmptyOptions);
    // The products are cut off and not rounded: 0.3 x 255 = 76.5 gives 76 and 0.1 x 255 = 25.5
    // gives 25. White must still reach 255, so the three weights may not lose anything in their
    // sum.
    EXPECT_EQ(Sample(grey, 0, 0, 0), 76u) << "model " << format.colourModel;
    EXPECT_EQ(Sample(grey, 1, 0, 0), 25u) << "model " << format.colourModel;
    EXPECT_EQ(Sample(grey, 2, 0, 0), 255u) << "model " << format.colourModel;
  }
  // Both differences at once: 16-bit red-first into 8-bit grey.
  qixRawBufferImage deep(1, 1, {16, 3, 2, 0, 1});
  // Green weighs 0.6, and 0.6 x 65535 = 39321.
  deep.Cls(qixColor("green"));
  qixRawBufferImage grey(1, 1, qixPixelFormatGrey8);
  grey.CopyFromImage(deep, qixEmptyOptions);
  EXPECT_EQ(Sample(grey, 0, 0, 0), 153u);  // floor(39321 / 256)
}

TEST(RawBufferImage, CopyIntoARectLeavesTheRestAlone)
{
  qixRawBufferImage source(4, 4, qixPixelFormatGrey8);
  source.Cls(qixColor(100, 8));
  qixRawBufferImage target(4, 4, qixPixelFormatDefault);
  target.Cls(qixColor("red"));
  // With a rectangle the target keeps its size as well as its format. The right and bottom edges
  // are exclusive, so pixel {3, 3} is already outside and stays red.
  target.CopyFromImage(source, {1, 1, 3, 3}, qixEmptyOptions);
  EXPECT_EQ(Sample(target, 1, 1, 0), 100u);
  EXPECT_EQ(Sample(target, 0, 0, 2), 255u);  // still red outside
  EXPECT_EQ(Sample(target, 3, 3, 0), 0u);
}

TEST(RawBufferImage, ClsFillsPixelsAndOnlyWholeGreyFillsPads)
{
  qixRawBufferImage image(3, 2, qixPixelFormatDefault);
  // A row has 9 bytes of pixels and 3 of padding, so data[8] is the last pixel byte of row 0 and
  // data[9] its first pad byte.
  std::uint8_t* data = image.GetBuffer().GetData();
  image.Cls(qixColor(50, 8));
  EXPECT_EQ(data[9], 50);  // pad byte of row 0
  // Even a rectangle as wide as the image leaves the padding alone, so the pad byte keeps the 50
  // from the clear before.
  image.Cls(qixColor(7, 8), {0, 0, 3, 1});
  EXPECT_EQ(data[9], 50);
  EXPECT_EQ(data[8], 7);
  image.Cls(qixColor("red"), {1, 1, 9, 9});  // clipped to the image
  EXPECT_EQ(Sample(image, 1, 1, 2), 255u);
  EXPECT_EQ(Sample(image, 1, 1, 0), 0u);
  EXPECT_EQ(Sample(image, 0, 1, 0), 50u);

  // This format is red-first, so yellow is full in samples 0 and 1 and empty in sample 2.
  qixRawBufferImage deep(2, 1, {16, 3, 2, 0, 1});
  deep.Cls(qixColor("yellow"));
  EXPECT_EQ(Sample(deep, 1, 0, 0), 65535u);
  EXPECT_EQ(Sample(deep, 1, 0, 2), 0u);
}

TEST(RawBufferImage, RawCopiesBorrowWhenTheFormatIsAccepted)
{
  qixRawBufferImage image(4, 2, qixPixelFormatDefault);
  image.Cls(qixColor(90, 8));
  // The image's own format is among the accepted ones, so the result refers to the image itself
  // and must not outlive it.
  const qixRawImageRef same = image.CreateRawCopy(image.GetCompatiblePixelFormats(), qixEmptyOptions);
  EXPECT_TRUE(same.IsBorrowed());
  EXPECT_EQ(&same.Get(), &image);
  // Only grey is accepted here, so the result owns a converted copy.
  const qixRawImageRef grey = image.CreateRawCopy({qixPixelFormatRange::Single(qixPixelFormatGrey8)}, qixEmptyOptions);
  EXPECT_FALSE(grey.IsBorrowed());
  EXPECT_EQ(grey.Get().GetPixelFormat(), qixPixelFormatGrey8);
  EXPECT_EQ(Sample(grey.Get(), 3, 1, 0), 90u);  // 0.6, 0.1 and 0.3 of 90
  const qixPixelFormatRanges ranges = image.GetCompatiblePixelFormats();
  ASSERT_EQ(ranges.size(), 6u);
  EXPECT_FALSE(std::any_of(ranges.begin(), ranges.end(),
                           [](const qixPixelFormatRange& r) { return r.Contains({8, 3, 2, 0, 4}); }));
}

TEST(RawBufferImage, ConversionContextsWriteStraightOrThroughATemporary)
{
  qixRawBufferImage destination(4, 4, qixPixelFormatDefault);
  // The destination already has an accepted format, so the caller draws straight into it and no
  // temporary is made.
  auto direct = destination.CreateColorConversion({qixPixelFormatRange::Single(qixPixelFormatDefault)},
                                                  {0, 0, 4, 4}, nullptr, {}, qixEmptyOptions);
  EXPECT_EQ(&direct->GetImage(), &destination);
  EXPECT_FALSE(direct->HasTemporary());
  direct->Release();

  destination.Cls(qixColor("blue"));
  // The temporary has the full size of the destination and not that of the rectangle, so drawing
  // code uses the same coordinates either way.
  auto grey = destination.CreateColorConversion({qixPixelFormatRange::Single(qixPixelFormatGrey8)}, {1, 1, 2, 2},
                                                nullptr, {}, qixEmptyOptions);
  ASSERT_TRUE(grey->HasTemporary());
  EXPECT_EQ(grey->GetImage().GetPixelFormat(), qixPixelFormatGrey8);
  EXPECT_EQ(grey->GetImage().GetRawPixelDimensions(), (qixSize{4, 4}));
  grey->GetImage().Cls(qixColor(200, 8), {1, 1, 2, 2});
  // Release converts the temporary back into the destination, limited to the rectangle given at
  // creation. The results may be read only after it.
  grey->Release();
  EXPECT_EQ(Sample(destination, 1, 1, 1), 200u);
  EXPECT_EQ(Sample(destination, 0, 0, 0), 255u);  // blue outside the rect
}
