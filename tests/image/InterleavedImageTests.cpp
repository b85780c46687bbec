// Interleaved multi-spectral images (filter sets as colour channels) and
// composite slide pictures (macro above label).
#include "CompositeTestSupport.h"
#include "ImageTestSupport.h"
#include "image/qixCompositeSlideImage.h"
#include "image/qixInterleavedMultiSpectralImage.h"

#include <gtest/gtest.h>

using imagetest::Sample;
using imagetest::SetSample;
using imagetest::Thrown;

namespace {

// The three factors say how strongly the channel shows in red, green and blue of the display;
// filter sets belong to channels by their position in the list.
qixFilterSet Set(const char* name, float red, float green, float blue)
{
  qixFilterSet set;
  set.name = name;
  set.red = red;
  set.green = green;
  set.blue = blue;
  return set;
}

// One pixel of an RGB image holding the channel values, mixed.
std::array<unsigned, 3> Mix(const std::vector<qixFilterSet>& sets, std::array<unsigned, 3> values,
                            const qixImageOptions& options = qixEmptyOptions)
{
  // Calls MixChannels directly on a one-pixel buffer, which is both input and output. The fake
  // source is there so that the filter sets can be installed; the values to mix are the ones
  // written into the buffer.
  qixInterleavedMultiSpectralImage image;
  std::unique_ptr<qixImage> source = imagetest::MakeFake("source", {1, 1});
  image.SetSourceImage(std::move(source), sets);
  qixRawBufferImage pixel({1, 1}, qixPixelFormat{8, 3, 2, 4, qixPixelFormat::ModelRGB});
  for (int c = 0; c < 3; ++c)
    SetSample(pixel, 0, 0, c, values[static_cast<std::size_t>(c)]);
  image.MixChannels(pixel, pixel.GetBounds(), options);
  return {Sample(pixel, 0, 0, 0), Sample(pixel, 0, 0, 1), Sample(pixel, 0, 0, 2)};
}

}  // namespace

// In the second case green receives 200 + 100 = 300 and is clamped to 255, while blue receives 100
// * 0.5 = 50. A channel without a filter set adds nothing, so an empty list gives black.
TEST(InterleavedMultiSpectral, FilterSetsMixIntoTheirDisplayColours)
{
  using Rgb = std::array<unsigned, 3>;
  EXPECT_EQ(Mix({Set("A", 1, 0, 0)}, {123, 50, 60}), (Rgb{123, 0, 0}));
  EXPECT_EQ(Mix({Set("A", 0, 1, 0), Set("B", 0, 1, 0.5f)}, {200, 100, 0}), (Rgb{0, 255, 50}));
  EXPECT_EQ(Mix({}, {10, 20, 30}), (Rgb{0, 0, 0}));

  struct Case {
    const char* name;
    std::vector<std::pair<const char*, qixVariant>> options;
    unsigned value;
    unsigned expected;
  };
  // Results are cut off, not rounded: (75 - 50) / (100 - 50) * 255 = 127.5 gives 127, and gamma 2
  // turns 64 into 255 * sqrt(64 / 255) = 127.75, also 127. Equal window ends act as a threshold
  // instead of dividing by zero: 80 gives 255 and 79 gives 0.
  const Case cases[] = {
      {"window-low", {{"subimagelutmin0", 50}, {"subimagelutmax0", 100}}, 50, 0},
      {"window-middle", {{"subimagelutmin0", 50}, {"subimagelutmax0", 100}}, 75, 127},
      {"window-high", {{"subimagelutmin0", 50}, {"subimagelutmax0", 100}}, 100, 255},
      {"gamma-2", {{"subimagegamma0", 2.0}}, 64, 127},
      {"weight", {{"subimage0", 0.5}}, 255, 127},
      {"equal-ends-at", {{"subimagelutmin0", 80}, {"subimagelutmax0", 80}}, 80, 255},
      {"equal-ends-below", {{"subimagelutmin0", 80}, {"subimagelutmax0", 80}}, 79, 0},
  };
  for (const Case& c : cases) {
    qixImageOptions options;
    for (const auto& [name, value] : c.options)
      options[name] = value;
    // Only the red result is compared, since the single filter set shows channel 0 in pure red.
    EXPECT_EQ(Mix({Set("A", 1, 0, 0)}, {c.value, 0, 0}, options)[0], c.expected) << c.name;
  }
}

TEST(InterleavedMultiSpectral, RefusesWhatItCannotMix)
{
  qixInterleavedMultiSpectralImage image;
  // Held as a pointer to the base class from the start. A pointer to the derived class would be
  // converted into a temporary by the call, and the picture would be lost even when the call
  // refuses it.
  std::unique_ptr<qixImage> source = imagetest::MakeFake("source", {4, 4});
  const std::vector<qixFilterSet> four{Set("A", 1, 0, 0), Set("B", 0, 1, 0), Set("C", 0, 0, 1), Set("D", 1, 1, 1)};
  EXPECT_EQ(Thrown([&] { image.SetSourceImage(std::move(source), four); }),
            (std::pair<int, std::string>{
                8, "The number of wavelengths provided (4) is greater than the number of image channels (3)"}));
  ASSERT_NE(source, nullptr);  // still the caller's
  // The refused call installed nothing, so the image still has no source and cannot name a pixel
  // format.
  EXPECT_EQ(Thrown([&] { image.GetPixelFormat(); }).first, 1029);

  // The same source is accepted with two filter sets, fewer than its three channels. The sub-image
  // count then follows the filter sets, and the name without a SubImage attribute joins them all;
  // the attribute counts from 0.
  image.SetSourceImage(std::move(source), {Set("DAPI", 0, 0, 1), Set("FITC", 0, 1, 0)});
  EXPECT_EQ(image.GetMetadata(qixImageKeys::FilterSetName).GetString(), "DAPI & FITC");
  qixMetadataKey second = qixImageKeys::FilterSetName;
  second.SetAttribute("SubImage", 1);
  EXPECT_EQ(image.GetMetadata(second).GetString(), "FITC");
  EXPECT_EQ(image.GetMetadata(qixImageKeys::NoSubImages).GetInt(), 2);
  qixRawBufferImage deep({2, 2}, qixPixelFormat{16, 3, 2, 4, qixPixelFormat::ModelRGB});
  EXPECT_EQ(Thrown([&] { image.MixChannels(deep, deep.GetBounds(), qixEmptyOptions); }),
            (std::pair<int, std::string>{1028, "Unsupported bit-depth (16)"}));
}

TEST(InterleavedMultiSpectral, MixesOnlyTheRegionItDraws)
{
  auto source = imagetest::MakeFake("source", {8, 8});
  // The colour has to be set before the move below, which leaves this pointer empty.
  source->paint = qixColor(200, 0, 0, 8);
  std::unique_ptr<qixImage> owned = std::move(source);
  qixInterleavedMultiSpectralImage image;
  image.SetSourceImage(std::move(owned), {Set("A", 0, 0, 1)});
  // The destination is the working image itself (blue first, as the source
  // offers): pixels beside the drawn rectangle must not be mixed again.
  qixRawBufferImage target({8, 8}, qixPixelFormatDefault);
  target.Cls(qixColor(200, 0, 0, 8));
  // Only columns 0 to 3 are drawn. There the red 200 of channel 0 moves to blue; mixing the whole
  // target would do the same to column 6, which must keep its red.
  image.ScaleFromROIToROI(target, {0, 0, 8, 8}, {0, 0, 4, 8}, qixEmptyOptions);
  EXPECT_EQ(Sample(target, 1, 1, 0), 200u);  // channel 0 shown in blue
  EXPECT_EQ(Sample(target, 1, 1, 2), 0u);
  EXPECT_EQ(Sample(target, 6, 1, 2), 200u);  // beside it: untouched
  EXPECT_EQ(Sample(target, 6, 1, 0), 0u);
}

TEST(CompositeSlideImage, PutsTheScaledLabelBelowTheMacro)
{
  // The composite gets the label as a plain pointer and the macro as an owned one, so the label
  // has to outlive the composite.
  auto label = imagetest::MakeFake("label", {50, 60});
  label->paint = qixColor(0, 0, 255, 8);
  auto macro = imagetest::MakeFake("macro", {100, 40});
  macro->paint = qixColor(255, 0, 0, 8);
  std::unique_ptr<qixImage> ownedMacro = std::move(macro);
  qixCompositeSlideImage composite(label.get(), std::move(ownedMacro));
  // The label is scaled to the width of the macro: 100 / 50 = 2 makes it 100 x 120, and 40 + 120
  // gives the height of 160.
  EXPECT_EQ(composite.GetRawPixelDimensions(), (qixSize{100, 160}));
  EXPECT_EQ(composite.GetMetadata(qixImageKeys::LabelTop).GetInt(), 40);
  EXPECT_EQ(composite.GetMetadata(qixImageKeys::LabelBottom).GetInt(), 160);
  EXPECT_EQ(composite.GetMetadata(qixImageKeys::LabelRight).GetInt(), 100);
  EXPECT_EQ(composite.GetMetadata(qixImageKeys::LabelAngle).GetInt(), 90);

  qixRawBufferImage out;
  composite.ConvertTo(out, qixEmptyOptions);
  // The samples below reach row 100, so a smaller picture has to end the test before they are
  // read.
  ASSERT_EQ(out.GetRawPixelDimensions(), (qixSize{100, 160}));
  EXPECT_EQ(Sample(out, 50, 20, 2), 255u);   // macro, red (blue-first)
  EXPECT_EQ(Sample(out, 50, 100, 0), 255u);  // label, blue
  EXPECT_EQ(Sample(out, 50, 100, 2), 0u);

  std::unique_ptr<qixImage> another = imagetest::MakeFake("macro", {1000, 400});
  auto tall = imagetest::MakeFake("label", {500, 600});
  const qixCompositeSlideImage big(tall.get(), std::move(another));
  EXPECT_EQ(big.GetRawPixelDimensions(), (qixSize{1000, 1600}));
  // A label of width 0 has no scale factor that could bring it to the macro's width, so the
  // constructor refuses it with code 8.
  auto empty = imagetest::MakeFake("label", {0, 10});
  std::unique_ptr<qixImage> third = imagetest::MakeFake("macro", {10, 10});
  EXPECT_EQ(Thrown([&] { qixCompositeSlideImage(empty.get(), std::move(third)); }).first, 8);
}
