// Multi-spectral composites: channel options, pass-through, look-up tables,
// combining brightfield and fluorescence, and merged metadata.
#include "CompositeTestSupport.h"
#include "ImageTestSupport.h"
#include "image/qixLut.h"
#include "image/qixMultiSpectralImage.h"

#include <gtest/gtest.h>

using imagetest::DrawCall;
using imagetest::FakeImage;
using imagetest::Sample;
using imagetest::Thrown;

namespace {

// A channel that paints a colour and records the image it drew into.
class Channel final : public FakeImage {
 public:
  Channel(std::string name, qixSize size, std::vector<DrawCall>* calls = nullptr)
      : FakeImage(std::move(name), size, calls)
  {
  }
  // Pointers kept for identity checks only. They are not owned, and one that belonged to a working
  // image may outlive it, so they must not be dereferenced.
  std::vector<const qixWritableImage*> targets;
  void ScaleFromROIToROI(qixWritableImage& destination, const qixRect& source, const qixRect& target,
                         const qixImageOptions& options) override
  {
    targets.push_back(&destination);
    FakeImage::ScaleFromROIToROI(destination, source, target, options);
  }
};

constexpr int kBrightfield = 0;
constexpr int kFluorescence = 1;

// Builds an 8 x 6 channel with a black background and the given illumination mode. The paint
// colour keeps its own depth whatever bits says: the look-up table test gives 8-bit paint to a
// 16-bit channel.
std::unique_ptr<Channel> MakeChannel(const char* name, int mode, const qixColor& paint, int bits = 8,
                                     std::vector<DrawCall>* calls = nullptr)
{
  auto channel = std::make_unique<Channel>(name, qixSize{8, 6}, calls);
  channel->Set(qixImageKeys::IlluminationMode, mode);
  channel->Set(qixImageKeys::BackgroundColor, static_cast<std::uint32_t>(0));
  channel->bits = bits;
  channel->paint = paint;
  return channel;
}

// Hands the channels over as the list type that SetSubImages takes. Only the pointers move, not
// the objects, so a reference or raw pointer taken to a channel beforehand stays valid as long as
// the image keeps that channel.
qixMultiSpectralImage::SubImages List(std::vector<std::unique_ptr<Channel>> channels)
{
  qixMultiSpectralImage::SubImages list;
  for (auto& channel : channels)
    list.push_back(std::move(channel));
  return list;
}

// The target starts as mid grey, 128, so a pixel that was not drawn can be told from one drawn
// black. Its model is RGB, which is why Red, Green and Blue below read samples 0, 1 and 2; a BGR
// image needs 2, 1 and 0.
std::unique_ptr<qixRawBufferImage> RgbTarget(qixSize size = {8, 6})
{
  auto target = std::make_unique<qixRawBufferImage>(size, qixPixelFormat{8, 3, 2, 4, qixPixelFormat::ModelRGB});
  target->Cls(qixColor(128, 128, 128, 8));
  return target;
}

// The default pixel (3, 2) lies inside both the full 8 x 6 target and the smaller {2, 1, 6, 4}
// rectangle that one test draws into.
unsigned Red(qixRawBufferImage& image, int x = 3, int y = 2)
{
  return Sample(image, x, y, 0);
}
unsigned Green(qixRawBufferImage& image, int x = 3, int y = 2)
{
  return Sample(image, x, y, 1);
}
unsigned Blue(qixRawBufferImage& image, int x = 3, int y = 2)
{
  return Sample(image, x, y, 2);
}

}  // namespace

TEST(MultiSpectral, OneSelectedPlainChannelIsDrawnStraightIntoTheTarget)
{
  std::vector<std::unique_ptr<Channel>> channels;
  channels.push_back(MakeChannel("a", kFluorescence, qixColor(40, 40, 40, 8)));
  channels.push_back(MakeChannel("b", kFluorescence, qixColor(90, 90, 90, 8)));
  // The references must be taken before the list is moved into the image, as the vector's pointers
  // are null afterwards.
  Channel& a = *channels[0];
  Channel& b = *channels[1];
  qixMultiSpectralImage image;
  image.SetSubImages(List(std::move(channels)));
  qixImageOptions options;
  // Options named "subimage" plus an index are weights: 0 switches a channel off, so only the
  // first one is left to draw.
  options["subimage0"] = 1;
  options["subimage1"] = 0;
  qixRawBufferImage grey({8, 6}, qixPixelFormat{8, 1, 2, 4, qixPixelFormat::ModelGrey});
  image.ScaleFromROIToROI(grey, image.GetBounds(), grey.GetBounds(), options);
  ASSERT_EQ(a.targets.size(), 1u);
  // Same address, so no working image came between the channel and the target. The switched-off
  // channel must not be asked to draw at all.
  EXPECT_EQ(a.targets[0], &grey);
  EXPECT_TRUE(b.targets.empty());
  EXPECT_EQ(Sample(grey, 7, 5, 0), 40u);

  // Without options both channels count (two weights of 1): the maximum of
  // the two, drawn through a working image.
  const auto owner = RgbTarget();
  qixRawBufferImage& target = *owner;
  image.ScaleFromROIToROI(target, image.GetBounds(), {2, 1, 6, 4}, qixEmptyOptions);
  EXPECT_NE(a.targets.back(), &target);
  EXPECT_EQ(Red(target), 90u);
  EXPECT_EQ(Red(target, 0, 0), 128u);  // outside the drawn rectangle
}

TEST(MultiSpectral, ChannelLookUpTablesFollowTheOptionsAtTheTargetsDepth)
{
  struct Case {
    const char* name;
    int bits;
    qixColor paint;
    std::vector<std::pair<const char*, qixVariant>> options;
    unsigned expected;
  };
  // Expected values by hand. Window: 10 of 15 at 8 bits is 10 / 15 * 255 = 170. Weight: 200 * 0.5
  // = 100. Gamma 2 raises to the power 1 / 2: 255 * sqrt(64 / 255) is about 127.7, so 128. An
  // option with the channel's number beats one with its filter set, so gamma 1 leaves 64 as it
  // was. With both window ends at 100, a sample of 100 becomes 255 and one of 99 becomes 0.
  const Case cases[] = {
      // A 16-bit channel's window of 0 .. 4095 is 0 .. 15 at 8 bits.
      {"16-bit-window", 16, qixColor(10, 10, 10, 8), {{"subimagelutmax0", 4095}}, 170},
      {"weight-half", 8, qixColor(200, 200, 200, 8), {{"subimage0", 0.5}, {"subimage1", 0}}, 100},
      {"gamma-by-filter-set", 8, qixColor(64, 64, 64, 8), {{"subimagegamma(DAPI)", 2.0}}, 128},
      {"numbered-wins", 8, qixColor(64, 64, 64, 8), {{"subimagegamma(DAPI)", 2.0}, {"subimagegamma0", 1.0}}, 64},
      // Equal window ends: a threshold, never a division by zero.
      {"threshold-at", 8, qixColor(100, 100, 100, 8), {{"subimagelutmin0", 100}, {"subimagelutmax0", 100}}, 255},
      {"threshold-below", 8, qixColor(99, 99, 99, 8), {{"subimagelutmin0", 100}, {"subimagelutmax0", 100}}, 0},
  };
  for (const Case& c : cases) {
    auto channel = MakeChannel("c", kFluorescence, c.paint, c.bits);
    channel->Set(qixImageKeys::FilterSetName, "DAPI");
    // The second channel is black and has weight 0, so the result depends on the first channel's
    // table alone.
    auto other = MakeChannel("o", kFluorescence, qixColor(0, 0, 0, 8));
    std::vector<std::unique_ptr<Channel>> channels;
    channels.push_back(std::move(channel));
    channels.push_back(std::move(other));
    qixMultiSpectralImage image;
    image.SetSubImages(List(std::move(channels)));
    qixImageOptions options;
    options["subimage1"] = 0;
    // The case's options go in after the default weight, so a case can override it.
    for (const auto& [name, value] : c.options)
      options[name] = value;
    const auto owner = RgbTarget();
  qixRawBufferImage& target = *owner;
    image.ScaleFromROIToROI(target, image.GetBounds(), target.GetBounds(), options);
    // The paints are grey, so one sample stands for all three; green also sits at index 1 in both
    // RGB and BGR.
    EXPECT_EQ(Green(target), c.expected) << c.name;
  }
}

TEST(MultiSpectral, ChannelOptionsAreFoundByNumberFilterSetAndDepth)
{
  std::vector<std::unique_ptr<Channel>> channels;
  channels.push_back(MakeChannel("a", kBrightfield, qixColor(0, 0, 0, 8)));
  channels.push_back(MakeChannel("b", kFluorescence, qixColor(0, 0, 0, 8), 16));
  channels[1]->Set(qixImageKeys::FilterSetName, "DAPI");
  qixMultiSpectralImage image;
  image.SetSubImages(List(std::move(channels)));
  qixImageOptions options;
  // Besides the index, an option can be addressed by "(name-depth)". The first channel has no
  // filter set, so the bracketed text of its illumination mode takes the name's place; the second
  // is found by its filter set and its 16 bits.
  options["subimagelutmax([Brightfield]-8)"] = 77;
  options["subimagelutmax(DAPI-16)"] = 99;
  std::int32_t value = 0;
  EXPECT_TRUE(image.FindChannelOption(0, "subimagelutmax", 255, options, value));
  EXPECT_EQ(value, 77);
  EXPECT_TRUE(image.FindChannelOption(1, "subimagelutmax", 255, options, value));
  EXPECT_EQ(value, 99);
  // When no option matches, the result is false and the output is still written: it takes the
  // default, 3, in place of the 99 left by the call before.
  EXPECT_FALSE(image.FindChannelOption(1, "subimagegamma", 3, options, value));
  EXPECT_EQ(value, 3);

  qixImageOptions channelOptions;
  channelOptions["pseudocolor"] = "#123456";
  options["subimagewavelength1"] = 520.0;
  // The channel's numbered options are copied under their plain names, so "subimagewavelength1"
  // arrives as "wavelength". The pseudocolor already in the target options is dropped because this
  // channel has none, so a colour set for one channel cannot leak into the next.
  image.SetChannelRenderOptions(1, options, channelOptions);
  EXPECT_TRUE(channelOptions.Get("pseudocolor").IsNull());
  EXPECT_FLOAT_EQ(channelOptions.Get("wavelength").GetFloat(), 520.0f);
}

TEST(MultiSpectral, FluorescenceIsOverlaidOnBrightfieldAndNoActiveChannelGivesBlack)
{
  std::vector<std::unique_ptr<Channel>> channels;
  channels.push_back(MakeChannel("bright", kBrightfield, qixColor(200, 200, 200, 8)));
  channels.push_back(MakeChannel("fluo", kFluorescence, qixColor(0, 255, 0, 8)));
  qixMultiSpectralImage image;
  image.SetSubImages(List(std::move(channels)));
  const auto owner = RgbTarget();
  qixRawBufferImage& target = *owner;
  image.ScaleFromROIToROI(target, image.GetBounds(), target.GetBounds(), qixEmptyOptions);

  // The same blend made directly.
  qixRawBufferImage base({1, 1}, qixPixelFormat{8, 3, 2, 4, qixPixelFormat::ModelBGR});
  base.Cls(qixColor(200, 200, 200, 8));
  qixRawBufferImage overlay({1, 1}, qixPixelFormat{8, 3, 2, 4, qixPixelFormat::ModelBGR});
  overlay.Cls(qixColor(0, 255, 0, 8));
  base.Overlay(overlay, qixEmptyOptions);
  EXPECT_EQ(Red(target), Sample(base, 0, 0, 2));
  EXPECT_EQ(Green(target), Sample(base, 0, 0, 1));
  // The grey brightfield alone would give equal red and green; a difference proves that the
  // fluorescence had an effect.
  EXPECT_NE(Red(target), Green(target));

  qixImageOptions off;
  off["subimage0"] = 0;
  off["subimage1"] = 0;
  // The target still holds the blend from the first draw, so zeros show that it was painted black
  // and not merely left alone. The samples are unsigned, so their sum is 0 only if each of them
  // is.
  image.ScaleFromROIToROI(target, image.GetBounds(), target.GetBounds(), off);
  EXPECT_EQ(Red(target) + Green(target) + Blue(target), 0u);
}

TEST(MultiSpectral, MergedMetadata)
{
  std::vector<std::unique_ptr<Channel>> channels;
  channels.push_back(MakeChannel("a", kBrightfield, qixColor(0, 0, 0, 8)));
  channels.push_back(MakeChannel("b", kFluorescence, qixColor(0, 0, 0, 8)));
  channels.push_back(MakeChannel("c", kFluorescence, qixColor(0, 0, 0, 8)));
  channels[0]->Set(qixImageKeys::FilterSetName, "DAPI");
  channels[1]->Set(qixImageKeys::FilterSetName, "FITC&TRITC");
  channels[0]->Set(qixImageKeys::BackgroundColor, static_cast<std::uint32_t>(0xFFFFFF));
  channels[1]->Set(qixImageKeys::BackgroundColor, static_cast<std::uint32_t>(0x0000FF));
  for (auto& channel : channels) {
    channel->Set(qixImageKeys::ScanTime, 10);
    channel->Set(qixImageKeys::FocusTime, 10);
    channel->Set(qixImageKeys::UncompressedDataSize, std::int64_t{1000});
  }
  // The second channel has no write time and the first no creation date, so the merge has to cope
  // with missing values.
  channels[2]->Set(qixImageKeys::WriteTime, 12);
  channels[0]->Set(qixImageKeys::WriteTime, 10);
  channels[1]->Set(qixImageKeys::CreationDateTime, "2021-03-01");
  channels[2]->Set(qixImageKeys::CreationDateTime, "2021-02-28");
  channels[1]->Set(qixImageKeys::Title, "from channel 1");
  qixMultiSpectralImage image;
  image.SetSubImages(List(std::move(channels)));

  // The names are joined in channel order, the "&" gains spaces around it and the channel without
  // a filter set leaves no gap.
  EXPECT_EQ(image.GetMetadata(qixImageKeys::FilterSetName).GetString(), "DAPI, FITC & TRITC");
  // Scan times add up, 3 * 10 = 30, but focus time stays at 10. Write times add to 10 + 12 = 22
  // with the missing one counting as nothing, and the earliest creation date wins although it
  // belongs to the last channel.
  EXPECT_EQ(image.GetMetadata(qixImageKeys::ScanTime).GetInt(), 30);
  EXPECT_EQ(image.GetMetadata(qixImageKeys::FocusTime).GetInt(), 10);
  EXPECT_EQ(image.GetMetadata(qixImageKeys::WriteTime).GetInt(), 22);
  EXPECT_EQ(image.GetMetadata(qixImageKeys::UncompressedDataSize).GetInt64(), 3000);
  EXPECT_EQ(image.GetMetadata(qixImageKeys::CreationDateTime).GetString(), "2021-02-28");
  EXPECT_EQ(image.GetMetadata(qixImageKeys::NoSubImages).GetInt(), 3);

  // White brightfield at weight 1 under red fluorescence at weight 0.5.
  qixImageOptions options;
  options["subimage1"] = 0.5;
  options["subimage2"] = 0;
  // Red is the low byte. The result keeps the white's red at 255 and loses its green and blue,
  // where the fluorescence colour has 0.
  EXPECT_EQ(image.GetMetadata(qixImageKeys::BackgroundColor, options).GetInt64(), 0x0000FF);

  // A copy, so that the attribute is not set on the shared key constant.
  qixMetadataKey perChannel = qixImageKeys::Title;
  perChannel.SetAttribute("SubImage", 1);
  EXPECT_EQ(image.GetMetadata(perChannel).GetString(), "from channel 1");
  perChannel.SetAttribute("SubImage", 5);
  // A channel index out of range gives a null value when it comes through a key, but an exception
  // when it comes through the options, as below.
  EXPECT_TRUE(image.GetMetadata(perChannel).IsNull());
  qixImageOptions outside;
  outside["SubImage"] = 5;
  EXPECT_EQ(Thrown([&] { image.GetColorProfile(outside); }),
            (std::pair<int, std::string>{8, "subimage index out of range"}));
  EXPECT_TRUE(image.GetChannelIntensities({0, 0}, qixEmptyOptions).empty());
}

TEST(MultiSpectral, SubImagesAreInstalledWithTheirLayersAndEmptyListsRefused)
{
  qixMultiSpectralImage image;
  qixMultiSpectralImage::SubImages none;
  // A list holding only a null pointer counts as empty. The refused call leaves the image
  // uninitialised but usable, as the later SetSubImages on the same object shows.
  none.push_back(nullptr);
  EXPECT_EQ(Thrown([&] { image.SetSubImages(std::move(none)); }),
            (std::pair<int, std::string>{8, "sub images is empty"}));
  EXPECT_FALSE(image.IsInitialised());

  std::vector<std::unique_ptr<Channel>> channels;
  channels.push_back(MakeChannel("a", kBrightfield, qixColor(0, 0, 0, 8), 12));
  channels.push_back(MakeChannel("b", kBrightfield, qixColor(0, 0, 0, 8)));
  channels[0]->AddLayer(-500);
  channels[0]->AddLayer(0);
  channels[1]->AddLayer(0);
  channels[1]->AddLayer(700);
  channels[0]->SetBounds({100, 200, 900, 800});
  image.SetSubImages(List(std::move(channels)));
  // The layers of both channels are merged in ascending order, and 0, which both have, appears
  // once.
  EXPECT_EQ(image.GetLayers(), (std::vector<std::int32_t>{-500, 0, 700}));
  EXPECT_EQ(image.GetPhysicalBounds(), (qixRect{100, 200, 900, 800}));
  // The channels have 12 and 8 bits; the composite reports the deeper, so no samples of the first
  // are cut short.
  EXPECT_EQ(image.GetBitsPerChannel(), 12);
  EXPECT_EQ(image.GetPixelFormat().colourModel, qixPixelFormat::ModelBGR);
  EXPECT_EQ(image.GetSubImages().size(), 2u);
}

TEST(MultiSpectral, ResizeCombinesWeightedChannelsAndMetaImagesFollowSubImage)
{
  std::vector<std::unique_ptr<Channel>> channels;
  channels.push_back(MakeChannel("a", kFluorescence, qixColor(40, 40, 40, 8)));
  channels.push_back(MakeChannel("b", kFluorescence, qixColor(90, 90, 90, 8)));
  auto label = std::make_unique<qixRawBufferImage>(qixSize{2, 2}, qixPixelFormatDefault);
  // Kept before ownership moves to the channel, to check below that the very same object comes
  // back.
  qixImage* labelImage = label.get();
  channels[1]->SetMetaImage(qixImageKeys::LabelImage, std::move(label));
  qixMultiSpectralImage image;
  image.SetSubImages(List(std::move(channels)));
  qixImageOptions options;
  options["subimage1"] = 0.5;
  const auto owner = RgbTarget({4, 3});
  image.Resize(*owner, options);
  // Weights apply before the maximum is taken: 40 * 1 against 90 * 0.5 = 45. Without the weight it
  // would be 90.
  EXPECT_EQ(Red(*owner, 1, 1), 45u);

  EXPECT_EQ(image.GetMetaImage(qixImageKeys::LabelImage), nullptr);  // the first channel has none
  qixMetadataKey second = qixImageKeys::LabelImage;
  second.SetAttribute("SubImage", 1);
  EXPECT_EQ(image.GetMetaImage(second), labelImage);
  // The first index past the two channels gives null, not an exception.
  second.SetAttribute("SubImage", 2);
  EXPECT_EQ(image.GetMetaImage(second), nullptr);
}
