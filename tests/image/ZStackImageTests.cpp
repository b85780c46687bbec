/*
 * Checks how a z-stack built from separate images picks the layer that draws, and how it reports
 * and releases its layers. The tests put fake images labelled "depth#position" into the stack;
 * each draw lands in a shared call list, so the recorded label tells which layer was chosen. Layer
 * choice, construction with equal, null or closed layers, merged metadata and closing are covered
 * in turn. The last test asks a single image for its depth list and for the depth that a set of
 * options resolves to, with no stack involved.
 */
#include "CompositeTestSupport.h"
#include "ImageTestSupport.h"
#include "image/qixZStackImageLayers.h"

#include <gtest/gtest.h>

using imagetest::DrawCall;
using imagetest::FakeImage;
using imagetest::MakeFake;
using imagetest::Thrown;

namespace {

// Layers named by their depths, in the given order.
qixZStackImage::Layers Layers(std::initializer_list<int> depths, std::vector<DrawCall>* calls = nullptr,
                              int* deletions = nullptr)
{
  qixZStackImage::Layers layers;
  int index = 0;
  for (const int depth : depths) {
    // The running index keeps labels distinct when two layers share a depth: {500, 500} becomes
    // "500#0" and "500#1".
    auto layer = MakeFake(std::to_string(depth) + "#" + std::to_string(index++), {100, 80}, calls, deletions);
    layer->Set(qixImageKeys::PhysicalZ, qixVariant(depth));
    layers.push_back(std::move(layer));
  }
  return layers;
}

// The label of the layer that draws for the options.
std::string Drawn(qixZStackImage& stack, std::vector<DrawCall>& calls, const qixImageOptions& options)
{
  // Draws left from an earlier request would spoil the count below. A result of "?" means that no
  // layer or more than one drew.
  calls.clear();
  qixRawBufferImage target(10, 10, qixPixelFormatDefault);
  stack.ScaleFromROIToROI(target, {0, 0, 10, 10}, {0, 0, 10, 10}, options);
  return calls.size() == 1 ? calls[0].image : "?";
}

TEST(ZStackImage, LayerChoice)
{
  // Declared before the stacks because their layers record through this pointer and must not
  // outlive it.
  std::vector<DrawCall> calls;
  qixZStackImage stack(Layers({-2000, 0, 2000}, &calls));
  struct Case {
    qixImageOptions options;
    const char* layer;
  };
  // The nearest depth wins. For -1000 both -2000 and 0 are 1000 away, so the later one, 0, draws.
  // An explicit "physicalz" beats an ordinary "zindex". The last request becomes the depth
  // -2147483647, whose distance to 2000 does not fit in 32 bits, so distances need a wider type.
  const Case cases[] = {
      {{}, "0#1"},  // the depth nearest to 0
      {{{"physicalz", qixVariant(900)}}, "0#1"},
      {{{"physicalz", qixVariant(1000)}}, "2000#2"},  // equally near: the later layer wins
      {{{"physicalz", qixVariant(-1000)}}, "0#1"},
      {{{"zindex", qixVariant(2)}}, "2000#2"},
      {{{"zindex", qixVariant(7)}}, "0#1"},  // outside the list: depth 0
      {{{"zindex", qixVariant(2)}, {"physicalz", qixVariant(-5000)}}, "-2000#0"},
      {{{"zindex", qixVariant(-2147483647)}}, "-2000#0"},  // a special request: no overflow
  };
  for (const Case& c : cases)
    EXPECT_EQ(Drawn(stack, calls, c.options), c.layer);

  // "zindex" counts in the ascending depth list, whatever the layer order.
  qixZStackImage shuffled(Layers({2000, -2000, 0}, &calls));
  EXPECT_EQ(shuffled.GetLayers(), (std::vector<std::int32_t>{-2000, 0, 2000}));
  // Index 0 is the lowest depth, -2000, although that layer was passed second and so carries the
  // label "#1".
  EXPECT_EQ(Drawn(shuffled, calls, {{"zindex", qixVariant(0)}}), "-2000#1");
  EXPECT_EQ(Drawn(shuffled, calls, {{"physicalz", qixVariant(1000)}}), "0#2");  // list order decides

  // With no layer at depth 0, the default falls to the nearest one: 1000 rather than 2000.
  qixZStackImage pair(Layers({1000, 2000}, &calls));
  EXPECT_EQ(Drawn(pair, calls, {{"physicalz", qixVariant(400)}}), "1000#0");
  EXPECT_EQ(Drawn(pair, calls, {}), "1000#0");
}

TEST(ZStackImage, EqualDepthsAndNullLayers)
{
  std::vector<DrawCall> calls;
  auto layers = Layers({500, 500});
  layers.insert(layers.begin() + 1, nullptr);
  qixZStackImage stack(std::move(layers));
  stack.ScaleFromROIToROI(*std::make_unique<qixRawBufferImage>(4, 4, qixPixelFormatDefault), {0, 0, 4, 4},
                          {0, 0, 4, 4}, {});
  EXPECT_EQ(stack.GetLayers(), (std::vector<std::int32_t>{500}));
  // The null entry is dropped while both images stay, although their shared depth is listed once.
  EXPECT_EQ(stack.GetLayerImages().size(), 2u);
  // Of two layers at the same depth, the later one is found, the same rule as for equal distances.
  EXPECT_EQ(dynamic_cast<FakeImage*>(stack.FindLayer(500))->Label(), "500#1");

  int deletions = 0;
  // Three null pointers leave nothing once nulls are dropped, so construction fails just as for an
  // empty list.
  qixZStackImage::Layers nulls(3);
  EXPECT_EQ(Thrown([&] { qixZStackImage bad(std::move(nulls)); }),
            (std::pair<int, std::string>{8, "no images in Z-stack"}));
  {
    auto refused = Layers({1, 2}, nullptr, &deletions);
    dynamic_cast<FakeImage&>(*refused[0]).SetOpen(false);
    EXPECT_EQ(Thrown([&] { qixZStackImage bad(std::move(refused)); }).first, 1029);
  }
  // Read after the block has ended, so the count covers both layers: the open one must be
  // destroyed along with the closed one that caused the refusal.
  EXPECT_EQ(deletions, 2);  // none stays the caller's
}

TEST(ZStackImage, DescriptionMetadataAndClose)
{
  int deletions = 0;
  std::vector<DrawCall> calls;
  auto layers = Layers({0, 1000}, &calls, &deletions);
  // Moving the vector later moves the pointers, not the images, so these references stay valid
  // until Close deletes the layers.
  auto& first = dynamic_cast<FakeImage&>(*layers[0]);
  auto& second = dynamic_cast<FakeImage&>(*layers[1]);
  first.SetBounds({-50, -40, 50, 40});
  first.dataSize = 10;
  second.dataSize = 5;
  first.bits = 12;
  first.Set(qixImageKeys::UncompressedDataSize, qixVariant(std::int64_t{300}));
  second.Set(qixImageKeys::UncompressedDataSize, qixVariant(std::int64_t{200}));
  first.Set(qixImageKeys::Title, qixVariant("first"));
  second.Set(qixImageKeys::Description, qixVariant("only the second"));
  qixZStackImage stack(std::move(layers));
  EXPECT_EQ(stack.GetPhysicalBounds(), (qixRect{-50, -40, 50, 40}));
  EXPECT_EQ(stack.GetBounds(), (qixRect{0, 0, 100, 80}));
  EXPECT_EQ(stack.GetBitsPerChannel(), 12);
  EXPECT_EQ(stack.GetDataSize(), 15u);
  // Sizes are summed over the layers: 10 + 5 above, 300 + 200 here. Other keys, such as the title,
  // come from the first layer, and one that only the second layer has reads as null.
  EXPECT_EQ(stack.GetMetadata(qixImageKeys::UncompressedDataSize).GetInt64(), 500);
  EXPECT_EQ(stack.GetMetadata(qixImageKeys::Title).GetString(), "first");
  EXPECT_TRUE(stack.GetMetadata(qixImageKeys::Description).IsNull());
  stack.SetWavelength(488.0f);
  EXPECT_FLOAT_EQ(second.GetWavelength(), 488.0f);

  qixRawBufferImage converted(4, 4, qixPixelFormatDefault);
  stack.ConvertTo(converted, {{"physicalz", qixVariant(900)}});
  ASSERT_EQ(calls.size(), 1u);
  // 900 is 100 away from 1000 but 900 away from 0, so conversion follows the same choice as
  // drawing.
  EXPECT_EQ(calls[0].image, "1000#1");

  stack.Close();
  EXPECT_EQ(deletions, 2);
  EXPECT_TRUE(stack.GetLayers().empty());
  qixRawBufferImage target(4, 4, qixPixelFormatDefault);
  EXPECT_EQ(Thrown([&] { stack.ScaleFromROIToROI(target, {0, 0, 4, 4}, {0, 0, 4, 4}, {}); }),
            (std::pair<int, std::string>{1029, "qixZStackImage::ScaleFromROIToROI"}));
  EXPECT_EQ(Thrown([&] { stack.ConvertTo(target, {}); }).second, "qixZStackImage::ConvertTo");
  EXPECT_EQ(Thrown([&] { stack.GetNoChannels(); }).first, 1029);
}

TEST(ZStackPlanes, DefaultLayerAndRequests)
{
  imagetest::FakeImage image("layers", {10, 10});
  EXPECT_EQ(image.GetDefaultLayerIndex(), 0);
  EXPECT_EQ(image.GetPhysicalZ({}), 0);
  for (const int depth : {300, -300, -100, 100, 300})
    image.AddLayer(depth);
  EXPECT_EQ(image.GetLayers(), (std::vector<std::int32_t>{-300, -100, 100, 300}));
  // A tie goes to the first depth here, whereas the stack's own choice among layer images goes to
  // the later one.
  EXPECT_EQ(image.GetDefaultLayerIndex(), 1);  // -100 and 100 equally near: the first
  EXPECT_EQ(image.GetPhysicalZ({}), -100);
  EXPECT_EQ(image.GetPhysicalZ({{"zindex", qixVariant(3)}}), 300);
  // An index outside the list gives depth 0, not the default layer's -100, even though no layer
  // lies at 0.
  EXPECT_EQ(image.GetPhysicalZ({{"zindex", qixVariant(-1)}}), 0);
  // This value passes through as a special request and later overrides "physicalz" too; the next
  // higher one is an ordinary index outside the list and gives 0.
  EXPECT_EQ(image.GetPhysicalZ({{"zindex", qixVariant(-2147483645)}}), -2147483645);
  EXPECT_EQ(image.GetPhysicalZ({{"zindex", qixVariant(-2147483644)}}), 0);
  EXPECT_EQ(image.GetPhysicalZ({{"physicalz", qixVariant(77)}, {"zindex", qixVariant(2)}}), 77);
  EXPECT_EQ(image.GetPhysicalZ({{"physicalz", qixVariant(77)}, {"zindex", qixVariant(-2147483645)}}), -2147483645);
  EXPECT_EQ(image.GetLayerIndex(100), 2);
  EXPECT_EQ(image.GetLayerIndex(101), -1);
  // The text is a valid number but too large for 32 bits, so it is refused with code 9 rather than
  // cut down.
  EXPECT_EQ(Thrown([&] { image.GetPhysicalZ({{"zindex", qixVariant("99999999999")}}); }).first, 9);
  image.Close();
  EXPECT_TRUE(image.GetLayers().empty());
  EXPECT_FALSE(image.IsInitialised());
}

}  // namespace
