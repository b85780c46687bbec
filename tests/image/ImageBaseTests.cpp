/*
 * Checks the behaviour that the base image class gives to its subclasses: refusing work while
 * closed, computing metadata on request, owning attached images, converting coordinates and
 * supplying default region operations. A small grey TestImage supplies just the overrides it
 * needs, so what the tests observe comes largely from the base. Tests open it by hand, set
 * metadata or its grey level, and read the result back through the public calls. Several depend on
 * order, since some answers are cached and some values are filled in when another is stored.
 */
#include "ImageTestSupport.h"
#include "image/qixImage.h"
#include "image/qixMetadataKeys.h"
#include "image/qixRawBufferImage.h"

#include <gtest/gtest.h>

using imagetest::Thrown;

namespace {

// A minimal image of its own kind: an 8-bit grey picture of a given size
// whose pixels are all `level`.
class TestImage final : public qixImage {
 public:
  // The optional counter goes up once when this object is destroyed. It is borrowed, so it must
  // outlive the image.
  explicit TestImage(int* deletions = nullptr) : m_deletions(deletions) {}
  ~TestImage() override
  {
    if (m_deletions != nullptr)
      ++*m_deletions;
  }

  // Kept apart from the constructor so that a test can also use a TestImage that was never opened.
  // It leaves the physical bounds alone; tests that need them set them separately.
  void Open(int width, int height)
  {
    m_pixelWidth = width;
    m_pixelHeight = height;
    m_initialised = true;
  }

  std::int32_t GetNoChannels() const override { return 1; }
  std::uint64_t GetDataSize() const override { return 1234; }
  const qixString& GetClassName() const override
  {
    static const qixString name = "TestImage";
    return name;
  }
  qixPixelFormatRanges GetCompatiblePixelFormats() const override { return {qixPixelFormatRange::Single(qixPixelFormatGrey8)}; }
  qixPixelFormat GetPixelFormat() const override
  {
    // Throws while the image is closed. The uncompressed size test depends on this failure.
    CheckOperation("GetPixelFormat", true);
    return qixPixelFormatGrey8;
  }
  std::int32_t GetBitsPerChannel() const override
  {
    CheckOperation("GetBitsPerChannel", true);
    return 8;
  }
  void ConvertTo(qixWritableImage& destination, const qixImageOptions& options) override
  {
    // Goes through a grey raw image so that CopyFromImage does any change of format or size the
    // destination needs. The level is read at each call, so changing it affects later conversions.
    qixRawBufferImage raw(GetRawPixelDimensions(), qixPixelFormatGrey8);
    raw.Cls(qixColor(level, level, level, 8));
    destination.CopyFromImage(raw, options);
  }

  int level = 200;
  using qixImage::m_physicalBounds;

 private:
  int* m_deletions;
};

}  // namespace

TEST(ImageBase, RefusesOperationsUntilInitialised)
{
  qixRawBufferImage fresh;
  // Asking for the raw dimensions is allowed on a closed image and gives zeros, unlike the calls
  // in the table.
  EXPECT_EQ(fresh.GetRawPixelDimensions(), (qixSize{0, 0}));
  struct Case {
    const char* text;
    std::function<void()> call;
  };
  const Case cases[] = {
      {"qixRawBufferImage::GetBounds", [&] { fresh.GetBounds(); }},
      {"qixRawBufferImage::GetPixelWidth", [&] { fresh.GetPixelWidth(); }},
      {"qixRawBufferImage::GetPixelFormat", [&] { fresh.GetPixelFormat(); }},
      {"qixRawBufferImage::GetPhysicalBounds", [&] { fresh.GetPhysicalBounds(); }},
      {"qixRawBufferImage::Cls", [&] { fresh.Cls(qixColor()); }},
      {"qixRawBufferImage::CopyToClipboard", [&] { fresh.CopyToClipboard(qixEmptyOptions); }},
      {"qixRawBufferImage::GetBuffer", [&] { fresh.GetBuffer(); }},
  };
  for (const Case& c : cases) {
    // The message is the class name from GetClassName joined to the operation name, so renaming a
    // method's CheckOperation text changes what is expected here.
    const auto [code, message] = Thrown(c.call);
    EXPECT_EQ(code, 1029) << c.text;
    EXPECT_EQ(message, c.text);
  }
  qixRawBufferImage open(2, 2, qixPixelFormatGrey8);
  // On an open image a false second argument gives code 8. Code 1029 is for an image that is not
  // initialised, and closing brings it back.
  const auto [code, message] = Thrown([&] { open.CheckOperation("Anything", false); });
  EXPECT_EQ(code, 8);
  EXPECT_EQ(message, "qixRawBufferImage::Anything");
  open.Close();
  EXPECT_EQ(Thrown([&] { open.GetPixelFormat(); }).first, 1029);
}

TEST(ImageBase, ComputedMetadataTexts)
{
  TestImage image;
  image.Open(4, 3);
  EXPECT_TRUE(image.GetMetadata(qixImageKeys::Exposure).IsNull());
  image.SetMetadata(qixImageKeys::ExposureRatio, qixVariant(2.5));
  EXPECT_EQ(image.GetMetadata(qixImageKeys::Exposure).GetString(), "2.5x");
  // The time is divided by 1000 for display, 12500 giving 12.5 ms. Once both values exist, the
  // ratio moves into brackets behind the time.
  image.SetMetadata(qixImageKeys::ExposureTime, qixVariant(12500));
  EXPECT_EQ(image.GetMetadata(qixImageKeys::Exposure).GetString(), "12.5 ms (2.5x)");

  TestImage timeOnly;
  timeOnly.Open(1, 1);
  timeOnly.SetMetadata(qixImageKeys::ExposureTime, qixVariant(40000));
  EXPECT_EQ(timeOnly.GetMetadata(qixImageKeys::Exposure).GetString(), "40 ms");

  EXPECT_TRUE(image.GetMetadata(qixImageKeys::ColorProfileFormatted).IsNull());
  image.SetMetadata(qixImageKeys::ColorProfileSourceDetails, qixVariant("Gamma 2.2"));
  // Source 1 shows the stored details as they are, 2 wraps them in a text key, and 0 ignores them.
  // A number outside the known ones, such as 7, gives a plain word and no error.
  const std::pair<int, const char*> sources[] = {
      {0, "[ColorProfilesEmbedded]"}, {1, "Gamma 2.2"}, {2, "[ColorProfilesDefault|Gamma 2.2]"}, {7, "Unknown"}};
  for (const auto& [source, text] : sources) {
    image.SetMetadata(qixImageKeys::ColorProfileSource, qixVariant(source));
    EXPECT_EQ(image.GetMetadata(qixImageKeys::ColorProfileFormatted).GetString(), text);
  }

  EXPECT_EQ(image.GetMetadata(qixImageKeys::BitsPerChannel).GetInt(), 8);
  EXPECT_EQ(image.GetMetadata(qixImageKeys::NoChannels).GetInt(), 1);
  EXPECT_EQ(image.GetMetadata(qixImageKeys::DataSize).GetInt64(), 1234);
  // 4 * 3 pixels with one 8-bit channel make 12 bytes, independent of the 1234 reported by
  // GetDataSize.
  EXPECT_EQ(image.GetMetadata(qixImageKeys::UncompressedDataSize).GetInt64(), 12);
  // Answers false and not null when no scan information is stored.
  EXPECT_FALSE(image.GetMetadata(qixImageKeys::HasScanInfo).GetBool());
  image.SetMetadata(qixImageKeys::ScanInfo, qixVariant("x"));
  EXPECT_TRUE(image.GetMetadata(qixImageKeys::HasScanInfo).GetBool());
  EXPECT_TRUE(image.GetMetadata(qixImageKeys::Format).IsNull());
  EXPECT_TRUE(image.GetMetadata(qixMetadataKey("other", "Exposure")).IsNull());

  // An image that cannot answer its format gives no uncompressed size.
  TestImage closed;
  // GetPixelFormat throws here, and the metadata call turns that into a null value instead of
  // passing the exception on.
  EXPECT_TRUE(closed.GetMetadata(qixImageKeys::UncompressedDataSize).IsNull());
}

TEST(ImageBase, LutTextsOfAWavelength)
{
  TestImage image;
  image.Open(2, 2);
  EXPECT_TRUE(image.GetMetadata(qixImageKeys::LutGreen).IsNull());
  image.SetWavelength(510.0f);  // green
  const qixString green = image.GetMetadata(qixImageKeys::LutGreen).GetString();
  // 256 entries have 255 commas between them. At this wavelength green runs the full ramp from 0
  // to 255, while red stays at 0 for its first entries.
  EXPECT_EQ(std::count(green.begin(), green.end(), ','), 255);
  EXPECT_EQ(green.substr(0, 6), "0,1,2,");
  EXPECT_EQ(green.substr(green.size() - 4), ",255");
  const qixString red = image.GetMetadata(qixImageKeys::LutRed).GetString();
  EXPECT_EQ(red.substr(0, 6), "0,0,0,");
  qixImageOptions noWavelength;
  // An option takes precedence over the image's own 510, and a wavelength of 0 means there is no
  // table to give.
  noWavelength["wavelength"] = 0.0;
  EXPECT_TRUE(image.GetMetadata(qixImageKeys::LutBlue, noWavelength).IsNull());
}

TEST(ImageBase, BackgroundColourIsComputedOnceAndPacked)
{
  TestImage image;
  image.Open(8, 8);
  image.level = 240;
  // Level 240 is 0xF0 in all three channels, so this value does not depend on the packing order.
  EXPECT_EQ(image.GetMetadata(qixImageKeys::BackgroundColor).GetInt64(), 0xF0F0F0);
  image.level = 10;  // cached: the first answer stays
  EXPECT_EQ(image.GetMetadata(qixImageKeys::BackgroundColor).GetInt64(), 0xF0F0F0);
  // An explicitly stored colour replaces the cached one.
  image.SetMetadata(qixImageKeys::BackgroundColor, qixVariant(0x123456));
  EXPECT_EQ(image.GetMetadata(qixImageKeys::BackgroundColor).GetInt64(), 0x123456);
}

TEST(ImageBase, HardwareModelFillsGammaAndName)
{
  TestImage image;
  image.Open(1, 1);
  // Storing the model also fills the default gamma and the readable name, while the model code
  // itself is kept as given.
  image.SetMetadata(qixImageKeys::HardwareModel, qixVariant("K22317-01MD"));
  EXPECT_FLOAT_EQ(image.GetMetadata(qixImageKeys::DefaultGamma).GetFloat(), 2.2f);
  EXPECT_EQ(image.GetMetadata(qixImageKeys::HardwareModelName).GetString(), "Ostrel A4MD");
  EXPECT_EQ(image.GetMetadata(qixImageKeys::HardwareModel).GetString(), "K22317-01MD");

  TestImage stored;
  stored.Open(1, 1);
  // The gamma has to be stored before the model to show that filling does not overwrite an
  // existing value: 1.0 survives, yet the name is still added.
  stored.SetMetadata(qixImageKeys::DefaultGamma, qixVariant(1.0));
  stored.SetMetadata(qixImageKeys::HardwareModel, qixVariant("K23519"));
  EXPECT_FLOAT_EQ(stored.GetMetadata(qixImageKeys::DefaultGamma).GetFloat(), 1.0f);
  EXPECT_EQ(stored.GetMetadata(qixImageKeys::HardwareModelName).GetString(), "Ostrel A5");

  TestImage unknown;
  unknown.Open(1, 1);
  unknown.SetMetadata(qixImageKeys::HardwareModel, qixVariant("Z1"));
  EXPECT_TRUE(unknown.GetMetadata(qixImageKeys::DefaultGamma).IsNull());
  EXPECT_TRUE(unknown.GetMetadata(qixImageKeys::HardwareModelName).IsNull());

  // A null value neither stores nor removes.
  unknown.SetMetadata(qixImageKeys::Title, qixVariant("slide"));
  unknown.SetMetadata(qixImageKeys::Title, qixVariant());
  // The key matches although both its parts are written in a different case from the usual one.
  EXPECT_EQ(unknown.GetMetadata(qixMetadataKey("QIXIMAGE", "title")).GetString(), "slide");
}

TEST(ImageBase, MetaImagesAreOwned)
{
  int deletions = 0;
  {
    // The inner block ends the image's life before the last count is read. The image itself has no
    // counter, so only its attached images are counted.
    TestImage image;
    image.Open(1, 1);
    auto first = std::make_unique<TestImage>(&deletions);
    TestImage* firstPtr = first.get();
    image.SetMetaImage(qixImageKeys::SlideImage, std::move(first));
    EXPECT_EQ(image.GetMetaImage(qixMetadataKey("qiximage.slideimage")), firstPtr);
    image.SetMetaImage(qixImageKeys::SlideImage, std::make_unique<TestImage>(&deletions));
    // Replacing an entry destroys the old image at once, and firstPtr must not be used from here
    // on.
    EXPECT_EQ(deletions, 1);
    image.AddMetaImage(qixImageKeys::LabelImage, std::make_unique<TestImage>(&deletions));
    EXPECT_EQ(image.GetMetaImage(qixImageKeys::BlobMap), nullptr);
    image.Close();
    // Close destroyed the second slide image and the label image, taking the count from 1 to 3.
    EXPECT_EQ(deletions, 3);
    EXPECT_FALSE(image.IsInitialised());
    // Attaching works on a closed image too, and the destructor then frees this one as the fourth.
    image.SetMetaImage(qixImageKeys::SlideImage, std::make_unique<TestImage>(&deletions));
  }
  EXPECT_EQ(deletions, 4);
}

TEST(ImageBase, CoordinatesAndViews)
{
  TestImage image;
  image.Open(100, 50);
  image.m_physicalBounds = {-1000, 0, 1000, 500};
  image.SetMetadata(qixImageKeys::Lens, qixVariant(20));
  // The bounds are 2000 wide for 100 pixels and 500 high for 50, so a pixel is 20 by 10 units.
  // Pixel (99, 49) gives -1000 + 99 * 20 = 980 and 49 * 10 = 490.
  EXPECT_EQ(image.PixelToPhysical({0, 0}), (qixPoint{-1000, 0}));
  EXPECT_EQ(image.PixelToPhysical({50, 25}), (qixPoint{0, 250}));
  EXPECT_EQ(image.PixelToPhysical({99, 49}), (qixPoint{980, 490}));
  const qixDefaultView view = image.GetDefaultView();
  EXPECT_EQ(view.centreX, 0);
  EXPECT_EQ(view.centreY, 250);
  EXPECT_FLOAT_EQ(view.nmPerPixelX, 20.0f);
  EXPECT_FLOAT_EQ(view.nmPerPixelY, 10.0f);
  EXPECT_FLOAT_EQ(view.magnification, 20.0f);
  // 5 * 100 / 1000 = 0.5 rounds up to 1. The right edge gives 100, one past the last pixel, so the
  // result is not clamped to the image.
  EXPECT_EQ(PhysicalToPixel({5, 500}, {0, 0, 1000, 1000}, {100, 100}), (qixPoint{1, 50}));
  EXPECT_EQ(PhysicalToPixel({1000, 500}, {0, 0, 1000, 1000}, {100, 100}), (qixPoint{100, 50}));
}

TEST(ImageBase, JoinsTextsAndCasts)
{
  EXPECT_TRUE(qixImage::JoinMetadataTexts({}).IsNull());
  EXPECT_EQ(qixImage::JoinMetadataTexts({"A"}).GetString(), "A");
  EXPECT_EQ(qixImage::JoinMetadataTexts({"A", "B"}).GetString(), "A & B");
  EXPECT_EQ(qixImage::JoinMetadataTexts({"A", "B", "C"}).GetString(), "A, B & C");

  qixRawBufferImage raw(1, 1, qixPixelFormatGrey8);
  qixImage& asImage = raw;
  EXPECT_EQ(&ImageCast<qixRawBufferImage>(asImage), &raw);
  TestImage other;
  // The message names the actual class first and the wanted one second. The cast does not need an
  // opened image.
  const auto [code, message] = Thrown([&] { ImageCast<qixRawBufferImage>(other); });
  EXPECT_EQ(code, 1031);
  EXPECT_EQ(message, "attempt to cast between TestImage and qixRawBufferImage");
}

TEST(ImageBase, RootDefaults)
{
  TestImage image;
  image.Open(1, 1);
  qixAnnotationStateList states(2);
  // The default empties the caller's list, here from two entries to none.
  image.DeleteAnnotations(states);
  EXPECT_TRUE(states.empty());
  EXPECT_TRUE(image.LoadAnnotations().empty());
  EXPECT_EQ(image.GetSubImages(), std::vector<qixImage*>{&image});
  EXPECT_EQ(image.GetSubImageAt({0, 0}), &image);
  qixImageOptions options;
  options["wavelength"] = 488;
  EXPECT_FLOAT_EQ(image.GetWavelength(options), 488.0f);
  EXPECT_FLOAT_EQ(image.GetWavelength(), 0.0f);
}

TEST(ImageBase, ClipsRegionPairsInProportion)
{
  qixRect s{-10, 0, 90, 100};
  qixRect d{0, 0, 50, 50};
  // Both rectangles are changed in place. The source is twice as wide as the target, so cutting 10
  // from its left moves the target's left edge by 5.
  ClipRoiToRoi(s, {0, 0, 1000, 1000}, d, {0, 0, 50, 50});
  EXPECT_EQ(s, (qixRect{0, 0, 90, 100}));
  EXPECT_EQ(d, (qixRect{5, 0, 50, 50}));

  qixRect s2{0, 0, 100, 100};
  qixRect d2{-20, 10, 80, 110};
  // Here the target is what sticks out, at a scale of 1 to 1: 20 is lost on the left, 20 on the
  // right and 50 at the bottom, and the source loses the same.
  ClipRoiToRoi(s2, {0, 0, 100, 100}, d2, {0, 0, 60, 60});
  EXPECT_EQ(s2, (qixRect{20, 0, 80, 50}));
  EXPECT_EQ(d2, (qixRect{0, 10, 60, 60}));
}

TEST(ImageBase, PseudoColourChoice)
{
  TestImage image;
  image.Open(1, 1);
  image.SetWavelength(510.0f);
  qixColor colour;
  qixImageOptions options;
  EXPECT_TRUE(GetPseudoColor(image, options, colour));
  EXPECT_EQ(colour, qixColor::FromWavelength(510.0f));
  // "0" turns the pseudo colour off even though the image has a wavelength. A colour text replaces
  // the one from the wavelength.
  options["pseudocolor"] = "0";
  EXPECT_FALSE(GetPseudoColor(image, options, colour));
  options["pseudocolor"] = "#ff0000";
  EXPECT_TRUE(GetPseudoColor(image, options, colour));
  EXPECT_EQ(colour, qixColor("red"));
}

TEST(ImageBase, RegionDefaultsGoThroughARawCopy)
{
  TestImage image;
  image.Open(64, 32);
  image.level = 77;
  qixRawBufferImage destination(16, 8, qixPixelFormatDefault);
  image.Resize(destination, qixEmptyOptions);
  // TestImage has no Resize of its own, so the pixels come through ConvertTo. A uniform level
  // stays exact under any scaling, and channel 2 shows that grey was spread over the colour
  // channels.
  EXPECT_EQ(imagetest::Sample(destination, 15, 7, 0), 77u);
  EXPECT_EQ(imagetest::Sample(destination, 0, 0, 2), 77u);
  qixRawBufferImage closed;
  // A closed destination is reported with code 8, not with the 1029 of a closed image that is
  // asked directly.
  EXPECT_EQ(Thrown([&] { image.CopyToROI(closed, {0, 0}, qixEmptyOptions); }).first, 8);
  const auto intensities = image.GetChannelIntensities({3, 3}, qixEmptyOptions);
  ASSERT_EQ(intensities.size(), 1u);
  EXPECT_EQ(intensities[0].intensities, std::vector<std::uint16_t>{77});
  // A point outside the image still gives one entry per channel, with intensity 0, and does not
  // throw.
  EXPECT_EQ(image.GetChannelIntensities({-5, 3}, qixEmptyOptions)[0].intensities, std::vector<std::uint16_t>{0});
}
