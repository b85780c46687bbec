/*
 * Tests a mosaic that draws several placed images as one picture. The placements are fakes, which
 * can log the drawing requests they get, or real raw buffers. They are moved into the mosaic, so
 * results are read from the log, the target or the mosaic itself. Placement rectangles are in
 * nanometres, while drawing regions are in the mosaic's own pixels, whose size follows the finest
 * placement unless pixel dimensions are given.
 */
#include "CompositeTestSupport.h"
#include "ImageTestSupport.h"
#include "image/qixSparseImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

using imagetest::DrawCall;
using imagetest::FakeImage;
using imagetest::Fill;
using imagetest::MakeFake;
using imagetest::Sample;
using imagetest::Thrown;

namespace {

// A fake image of the pixel size placed at the physical rectangle, with a
// black background (so that only drawing requests reach its log).
std::unique_ptr<FakeImage> Placed(std::string name, qixSize pixels, qixRect bounds, std::vector<DrawCall>* calls,
                                  int* deletions = nullptr)
{
  auto image = MakeFake(std::move(name), pixels, calls, deletions);
  image->SetBounds(bounds);
  image->Set(qixImageKeys::BackgroundColor, qixVariant(0u));
  return image;
}

// A fluorescence image with the named channels at the given bits.
std::unique_ptr<FakeImage> Channels(std::vector<std::pair<std::string, int>> channels, qixRect bounds)
{
  auto image = Placed("channels", {100, 100}, bounds, nullptr);
  image->Set(qixImageKeys::NoSubImages, qixVariant(static_cast<int>(channels.size())));
  // Values are stored under the channel's index within this image, which can differ from its index
  // in the mosaic. The wavelength shows which local index was read: 400 for channel 0, 410 for
  // channel 1.
  for (std::size_t k = 0; k < channels.size(); ++k) {
    image->Set(qixImageKeys::FilterSetName, qixVariant(channels[k].first), static_cast<int>(k));
    image->Set(qixImageKeys::BitsPerChannel, qixVariant(channels[k].second), static_cast<int>(k));
    image->Set(qixImageKeys::WaveLength, qixVariant(static_cast<int>(400 + 10 * k)), static_cast<int>(k));
  }
  return image;
}

std::vector<std::string> DisplayNames(const qixSparseImage& mosaic)
{
  std::vector<std::string> names;
  for (const auto& channel : mosaic.GetChannels())
    names.push_back(channel.displayName + "/" + channel.filterSetName);
  return names;
}

// For tests that build their placements in a loop. The order is kept, because a placement's index
// in the mosaic is its position in this list.
qixSparseImage::Images Images(std::vector<std::unique_ptr<FakeImage>> fakes)
{
  qixSparseImage::Images images;
  for (auto& fake : fakes)
    images.push_back(std::move(fake));
  return images;
}

// Unique pointers cannot be copied out of a braced list, so they are moved in one at a time. The
// comma fold runs left to right, which keeps the argument order as the placement order.
template <class... T>
qixSparseImage::Images Images(std::unique_ptr<T>... fakes)
{
  qixSparseImage::Images images;
  (images.push_back(std::move(fakes)), ...);
  return images;
}

TEST(SparseImage, ImagesAtTwoResolutionsSideBySide)
{
  std::vector<DrawCall> calls;
  qixSparseImage mosaic(Images(Placed("fine", {1000, 1000}, {0, 0, 1000, 1000}, &calls),
                               Placed("coarse", {500, 500}, {1000, 0, 2000, 1000}, &calls)),
                        {});
  // The finest placement sets the mosaic's pixel: 1000 nm over 1000 pixels is 1 nm for "fine",
  // against 2 nm for "coarse". At 1 nm a pixel, physical and pixel bounds are the same numbers.
  EXPECT_EQ(mosaic.GetPhysicalBounds(), (qixRect{0, 0, 2000, 1000}));
  EXPECT_EQ(mosaic.GetBounds(), (qixRect{0, 0, 2000, 1000}));
  EXPECT_DOUBLE_EQ(mosaic.GetFinestNmPerPixelX(), 1.0);

  qixRawBufferImage target(200, 100, qixPixelFormatDefault);
  mosaic.ScaleFromROIToROI(target, mosaic.GetBounds(), target.GetBounds(), qixEmptyOptions);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].image, "fine");
  EXPECT_EQ(calls[0].source, (qixRect{0, 0, 1000, 1000}));
  EXPECT_EQ(calls[0].destination, (qixRect{0, 0, 100, 100}));
  EXPECT_EQ(calls[1].image, "coarse");  // half the pixels for the same half of the target
  EXPECT_EQ(calls[1].source, (qixRect{0, 0, 500, 500}));
  EXPECT_EQ(calls[1].destination, (qixRect{100, 0, 200, 100}));

  // A region inside the coarse image only.
  calls.clear();
  qixRawBufferImage part(100, 100, qixPixelFormatDefault);
  // Columns 1200 to 1400 lie 200 to 400 nm into "coarse", which at 2 nm a pixel are its own
  // columns 100 to 200. "fine" ends at 1000 and must get no request.
  mosaic.ScaleFromROIToROI(part, {1200, 200, 1400, 400}, part.GetBounds(), qixEmptyOptions);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].source, (qixRect{100, 100, 200, 200}));

  qixSparseImage given(Images(Placed("a", {10, 10}, {0, 0, 100, 100}, nullptr)), {0, 500});
  EXPECT_EQ(given.GetRawPixelDimensions(), (qixSize{0, 500}));
}

TEST(SparseImage, CompositingFollowsTheGridWalk)
{
  std::vector<DrawCall> calls;
  std::vector<std::unique_ptr<FakeImage>> fakes;
  fakes.push_back(Placed("right", {200, 100}, {1000, 0, 1200, 100}, &calls));
  fakes.push_back(Placed("wide", {1100, 100}, {0, 0, 1100, 100}, &calls));
  // The dots bring the mean placement down to 1340 / 6 = 223 wide and 240 / 6 = 40 high, which
  // gives two columns and two rows of cells. The dots lie in the second row of the first column.
  for (int i = 0; i < 4; ++i)
    fakes.push_back(Placed("dot", {10, 10}, {30 * i, 200, 30 * i + 10, 210}, &calls));
  fakes[0]->paint = qixColor(255, 0, 0, 8);
  fakes[1]->paint = qixColor(0, 0, 255, 8);
  qixSparseImage mosaic(Images(std::move(fakes)), {});
  // Cells are 4 x the mean placement size: 892 wide, so "wide" lies in two
  // columns and "right" in the second only.
  EXPECT_GT(mosaic.GetGrid().size(), 2u);
  // At 10 nm a target pixel, column 105 lies at 1050 nm, where "wide" and "right" overlap, and
  // column 50 at 500 nm, under "wide" alone.
  qixRawBufferImage target(120, 21, qixPixelFormatDefault);
  mosaic.ScaleFromROIToROI(target, mosaic.GetBounds(), target.GetBounds(), qixEmptyOptions);
  std::vector<std::string> order;
  for (const DrawCall& call : calls)
    order.push_back(call.image);
  // The walk goes down a column before it moves to the next; a walk along rows would reach "right"
  // before the dots. "wide" is met again in the second column but not drawn again.
  EXPECT_EQ(order, (std::vector<std::string>{"wide", "dot", "dot", "dot", "dot", "right"}));
  // "right" was listed first but met later: it covers "wide".
  EXPECT_EQ(Sample(target, 105, 5, 2), 255u);
  EXPECT_EQ(Sample(target, 50, 5, 0), 255u);  // blue-first: blue where only "wide" lies
}

TEST(SparseImage, APlacementOverSeveralCellsIsDrawnOnce)
{
  std::vector<DrawCall> calls;
  std::vector<std::unique_ptr<FakeImage>> fakes;
  // The mean width is (1000 + 9 x 100) / 10 = 190, so cells are 760 wide and "big" reaches into
  // two columns and two rows.
  fakes.push_back(Placed("big", {100, 100}, {0, 0, 1000, 1000}, &calls));
  for (int i = 0; i < 9; ++i)
    fakes.push_back(Placed("small", {10, 10}, {1100 + 100 * i, 1100, 1200 + 100 * i, 1200}, &calls));
  qixSparseImage mosaic(Images(std::move(fakes)), {});
  // Index 0 is "big". Looking at the front alone is enough as long as a cell lists its placements
  // in rising order.
  std::size_t cellsWithBig = 0;
  for (const auto& cell : mosaic.GetGrid())
    cellsWithBig += !cell.placements.empty() && cell.placements.front() == 0 ? 1 : 0;
  EXPECT_GE(cellsWithBig, 4u);
  qixRawBufferImage target(100, 60, qixPixelFormatDefault);
  mosaic.ScaleFromROIToROI(target, mosaic.GetBounds(), target.GetBounds(), qixEmptyOptions);
  EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const DrawCall& c) { return c.image == "big"; }), 1);
  // One request for "big" and one for each of the nine small images, including the one from 1500
  // to 1600, which straddles the cell border at 1520.
  EXPECT_EQ(calls.size(), 10u);
}

// Two small images far apart would need millions of cells of 4 x their
// size: the grid grows its cells instead, and drawing still finds both.
TEST(SparseImage, GridStaysSmallForScatteredImages)
{
  std::vector<DrawCall> calls;
  // The given dimensions make a mosaic pixel about 100000 nm wide. The last pixel, drawn below,
  // therefore covers "far" and stays clear of "near".
  qixSparseImage mosaic(Images(Placed("near", {10, 10}, {0, 0, 10, 10}, &calls),
                               Placed("far", {10, 10}, {1000000000, 1000000000, 1000000010, 1000000010}, &calls)),
                        {10000, 10000});
  EXPECT_LE(mosaic.GetGrid().size(), 65536u);
  qixRawBufferImage target(10, 10, qixPixelFormatDefault);
  mosaic.ScaleFromROIToROI(target, {9999, 9999, 10000, 10000}, target.GetBounds(), qixEmptyOptions);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].image, "far");
  EXPECT_EQ(Thrown([] {
              qixSparseImage huge(Images(Placed("a", {100, 100}, {0, 0, 10, 10}, nullptr),
                                         Placed("b", {10, 10}, {2000000000, 0, 2000000010, 10}, nullptr)),
                                  {});
            }).first,
            1037);  // 2e10 pixels of 0.1 nm across do not fit
}

// Channels merge when both name and depth agree. The same name at two depths stays two channels,
// and the depth then joins the display name but not the filter set name. An empty name reads as
// "[Brightfield]". The merged list keeps the order in which channels are first met.
TEST(SparseImage, ChannelsMergeByFilterSetName)
{
  struct Case {
    std::vector<std::pair<std::string, int>> first;
    std::vector<std::pair<std::string, int>> second;
    std::vector<std::string> channels;
  };
  const Case cases[] = {
      {{{"DAPI", 8}}, {{"DAPI", 8}}, {"DAPI/DAPI"}},
      {{{"DAPI", 8}}, {{"DAPI", 16}}, {"DAPI-8/DAPI", "DAPI-16/DAPI"}},
      {{{"", 8}}, {{"", 16}}, {"[Brightfield]-8/[Brightfield]", "[Brightfield]-16/[Brightfield]"}},
      {{{"DAPI", 8}, {"FITC", 8}}, {{"FITC", 8}, {"TRITC", 8}}, {"DAPI/DAPI", "FITC/FITC", "TRITC/TRITC"}},
  };
  for (const Case& c : cases) {
    qixSparseImage mosaic(Images(Channels(c.first, {0, 0, 100, 100}), Channels(c.second, {100, 0, 200, 100})), {});
    EXPECT_EQ(DisplayNames(mosaic), c.channels);
    // The mosaic reports its merged channels, not the sum over its images: the last case has four
    // channels in two images but counts three, as FITC is shared.
    EXPECT_EQ(mosaic.GetMetadata(qixImageKeys::NoSubImages).GetInt(), static_cast<int>(c.channels.size()));
  }

  qixSparseImage mosaic(Images(Channels({{"DAPI", 8}, {"FITC", 8}}, {0, 0, 100, 100}),
                               Channels({{"TRITC", 16}}, {100, 0, 200, 100})),
                        {});
  qixMetadataKey key = qixImageKeys::FilterSetName;
  key.SetAttribute("SubImage", qixVariant(2));
  EXPECT_EQ(mosaic.GetMetadata(key).GetString(), "TRITC");
  EXPECT_EQ(mosaic.GetMetadata(qixImageKeys::FilterSetName).GetString(), "DAPI");  // no attribute reads as 0
  qixMetadataKey title = qixImageKeys::Title;
  title.SetAttribute("SubImage", qixVariant(1));
  EXPECT_EQ(mosaic.GetMetadata(title).GetString(), "FITC");
  // Other keys with the attribute go to the image that holds the channel,
  // with that image's own index.
  qixMetadataKey wavelength = qixImageKeys::WaveLength;
  // TRITC is channel 2 of the mosaic but channel 0 of its own image, hence 400. Passing the 2 on
  // unchanged would ask that image for a channel it does not have.
  wavelength.SetAttribute("SubImage", qixVariant(2));
  EXPECT_EQ(mosaic.GetMetadata(wavelength).GetInt(), 400);
  wavelength.SetAttribute("SubImage", qixVariant(1));
  EXPECT_EQ(mosaic.GetMetadata(wavelength).GetInt(), 410);
  // One past the last channel gives a null value, not an exception.
  wavelength.SetAttribute("SubImage", qixVariant(3));
  EXPECT_TRUE(mosaic.GetMetadata(wavelength).IsNull());
  EXPECT_EQ(mosaic.GetBitsPerChannel(), 8);  // the fakes' own depth
}

TEST(SparseImage, OptionsForTheSubImages)
{
  std::vector<DrawCall> calls;
  auto first = Channels({{"DAPI", 8}, {"FITC", 8}}, {0, 0, 100, 100});
  auto second = Placed("plain", {100, 100}, {100, 0, 200, 100}, &calls);
  // Both images have a layer at 0 and one of their own. The mosaic merges them into a sorted list
  // without repeats, and "zindex" counts in that list, not in an image's own layers.
  first->AddLayer(-1000);
  first->AddLayer(0);
  second->AddLayer(1000);
  second->AddLayer(0);
  qixSparseImage mosaic(Images(std::move(first), std::move(second)), {});
  EXPECT_EQ(mosaic.GetLayers(), (std::vector<std::int32_t>{-1000, 0, 1000}));

  // Indices mean different things in different sub-images, so they are rewritten into terms that
  // hold for all of them: channel 1 becomes the name FITC, and "zindex" 2 becomes the layer's
  // height, 1000.
  const qixImageOptions mapped =
      mosaic.MapSubImageOptions({{"subimagegamma1", qixVariant(2.2)}, {"zindex", qixVariant(2)}});
  EXPECT_EQ(mapped.size(), 2u);
  EXPECT_DOUBLE_EQ(mapped.Get("subimagegamma(FITC)").GetDouble(), 2.2);
  EXPECT_EQ(mapped.Get("physicalz").GetInt(), 1000);

  struct Case {
    const char* name;
    const char* mappedName;
  };
  // An index past the last channel, as in "subimage5", is left alone, and so are options that
  // already use a name or concern no channel. Mapped names come out in lower case, even from
  // "SubImage1".
  for (const Case c : {Case{"subimage5", "subimage5"}, Case{"subimage(DAPI)", "subimage(DAPI)"},
                       Case{"SubImage1", "subimage(FITC)"}, Case{"subimagelutmin0", "subimagelutmin(DAPI)"},
                       Case{"subimagelutmax1", "subimagelutmax(FITC)"},
                       Case{"subimagewavelength1", "subimagewavelength(FITC)"},
                       Case{"subimagepseudocolor0", "subimagepseudocolor(DAPI)"},
                       Case{"subimagegamma(DAPI)", "subimagegamma(DAPI)"},
                       Case{"subimagelutmin(FITC)", "subimagelutmin(FITC)"}, Case{"lutmin", "lutmin"}}) {
    const qixImageOptions result = mosaic.MapSubImageOptions({{c.name, qixVariant(7)}});
    ASSERT_EQ(result.size(), 1u) << c.name;
    EXPECT_EQ(result.begin()->first, c.mappedName) << c.name;
  }
  // A given "physicalz" wins; "zindex" goes either way.
  const qixImageOptions both = mosaic.MapSubImageOptions({{"zindex", qixVariant(0)}, {"physicalz", qixVariant(5)}});
  EXPECT_EQ(both.size(), 1u);
  EXPECT_EQ(both.Get("physicalz").GetInt(), 5);
  // An index too large for 32 bits throws, unlike "subimage5", which merely matches no channel.
  EXPECT_EQ(Thrown([&] { mosaic.MapSubImageOptions({{"subimage99999999999", qixVariant(1)}}); }).first, 9);

  // The sub-images draw with the mapped options.
  qixRawBufferImage target(20, 10, qixPixelFormatDefault);
  // Index 0 is the mosaic's lowest layer, -1000. The second image has no such layer but is still
  // asked for that height. The first image was made without a log, so one call is recorded.
  mosaic.ScaleFromROIToROI(target, mosaic.GetBounds(), target.GetBounds(), {{"zindex", qixVariant(0)}});
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].options.Get("physicalz").GetInt(), -1000);
  EXPECT_TRUE(calls[0].options.find("zindex") == calls[0].options.end());
}

TEST(SparseImage, MetadataAndBackground)
{
  const std::uint32_t colours[] = {0x1E140A, 0x281E14, 0xC8C8C8, 0x32281E};  // (10,20,30) (20,30,40) ...
  std::vector<std::unique_ptr<FakeImage>> fakes;
  for (int i = 0; i < 4; ++i) {
    fakes.push_back(Placed("tile", {100, 100}, {100 * i, 0, 100 * i + 100, 100}, nullptr));
    fakes.back()->Set(qixImageKeys::BackgroundColor, qixVariant(colours[i]));
    fakes.back()->Set(qixImageKeys::UncompressedDataSize, qixVariant(std::int64_t{1000 + i}));
    fakes.back()->Set(qixImageKeys::Description, qixVariant("tile " + std::to_string(i)));
  }
  fakes[1]->Set(qixImageKeys::Lens, qixVariant(40.0f));
  fakes[2]->Set(qixImageKeys::Lens, qixVariant(20.0f));
  fakes[3]->bits = 16;
  qixSparseImage mosaic(Images(std::move(fakes)), {});
  // The median is taken per channel. Red, in the low byte, has 10, 20, 30 and 200, and the mean of
  // the middle two is 25; green gives 35 and blue 45. A plain mean would let the bright tile pull
  // red up to 65.
  EXPECT_EQ(mosaic.CalculateBackground(qixEmptyOptions), qixColor(25, 35, 45, 8));
  EXPECT_EQ(mosaic.GetMetadata(qixImageKeys::BackgroundColor).GetInt64(), 0x2D2319);
  EXPECT_FLOAT_EQ(mosaic.GetMetadata(qixImageKeys::Lens).GetFloat(), 40.0f);
  EXPECT_EQ(mosaic.GetMetadata(qixImageKeys::NoSubImages).GetInt(), 0);
  // Sizes add up, 1000 + 1001 + 1002 + 1003, while the description is that of the first tile.
  EXPECT_EQ(mosaic.GetMetadata(qixImageKeys::UncompressedDataSize).GetInt64(), 4006);
  EXPECT_EQ(mosaic.GetMetadata(qixImageKeys::Description).GetString(), "tile 0");
  EXPECT_EQ(mosaic.JoinSubImageMetadata(qixImageKeys::Description, {}).GetString(), "tile 0, tile 1, tile 2 & tile 3");
  // The fallback "mixed" stands for values that differ. When no image has the key, the answer is
  // null and not the fallback.
  EXPECT_EQ(mosaic.GetCommonSubImageMetadata(qixImageKeys::Description, qixVariant("mixed"), {}).GetString(), "mixed");
  EXPECT_EQ(mosaic.GetCommonSubImageMetadata(qixImageKeys::Title, qixVariant("mixed"), {}).IsNull(), true);
  EXPECT_EQ(mosaic.GetBitsPerChannel(), 16);

  qixSparseImage plain(Images(Placed("a", {10, 10}, {0, 0, 10, 10}, nullptr)), {});
  EXPECT_TRUE(plain.GetMetadata(qixImageKeys::Lens).IsNull());
  EXPECT_EQ(plain.GetBitsPerChannel(), 8);
}

TEST(SparseImage, RefusedSetUpsTakeTheImagesAlong)
{
  // The counter goes up when a fake is destroyed. The images have already been moved to the mosaic
  // when its constructor throws, so they must be freed on the way out.
  int deletions = 0;
  // The second rectangle has equal left and right edges and so no physical width. One such image
  // refuses the whole set.
  EXPECT_EQ(Thrown([&] {
              qixSparseImage m(Images(Placed("a", {10, 10}, {0, 0, 10, 10}, nullptr, &deletions),
                                      Placed("b", {10, 10}, {10, 0, 10, 10}, nullptr, &deletions)),
                               {});
            }),
            (std::pair<int, std::string>{8, "all images in a case view must contain physical size data"}));
  EXPECT_EQ(deletions, 2);
  EXPECT_EQ(Thrown([&] { qixSparseImage m(qixSparseImage::Images{}, {}); }).first, 8);
  auto closed = Placed("closed", {10, 10}, {0, 0, 10, 10}, nullptr, &deletions);
  closed->SetOpen(false);
  EXPECT_EQ(Thrown([&] { qixSparseImage m(Images(std::move(closed)), {}); }).first, 1029);
  EXPECT_EQ(deletions, 3);
  auto noPixels = Placed("empty", {0, 10}, {0, 0, 10, 10}, nullptr, &deletions);
  EXPECT_EQ(Thrown([&] { qixSparseImage m(Images(std::move(noPixels)), {}); }).first, 8);
  EXPECT_EQ(deletions, 4);

  qixSparseImage mosaic(Images(Placed("a", {10, 10}, {0, 0, 10, 10}, nullptr, &deletions)), {});
  // Close frees the images while the mosaic object lives on. Drawing and metadata then throw 1029,
  // the code also used for an image that is closed on arrival.
  mosaic.Close();
  EXPECT_EQ(deletions, 5);
  qixRawBufferImage target(5, 5, qixPixelFormatDefault);
  EXPECT_EQ(Thrown([&] { mosaic.ScaleFromROIToROI(target, {0, 0, 5, 5}, {0, 0, 5, 5}, {}); }).first, 1029);
  EXPECT_EQ(Thrown([&] { mosaic.GetMetadata(qixImageKeys::Title); }).first, 1029);
}

// Two real pictures with a gap between them: the gap shows the mosaic's
// background, the median of the pictures' own backgrounds.
TEST(SparseImage, DrawsRealPictures)
{
  auto red = std::make_unique<qixRawBufferImage>(100, 100, qixPixelFormatDefault);
  red->Cls(qixColor(255, 0, 0, 8));
  red->SetPhysicalBounds({0, 0, 100, 100});
  // Green has 2 nm a pixel against red's 1 nm, so it is drawn at twice its size while red maps one
  // to one.
  auto green = std::make_unique<qixRawBufferImage>(50, 50, qixPixelFormatDefault);
  green->Cls(qixColor(0, 255, 0, 8));
  green->SetPhysicalBounds({150, 0, 250, 100});
  qixSparseImage::Images images;
  images.push_back(std::move(red));
  images.push_back(std::move(green));
  qixSparseImage mosaic(std::move(images), {});
  EXPECT_EQ(mosaic.GetBounds(), (qixRect{0, 0, 250, 100}));
  qixRawBufferImage target(250, 100, qixPixelFormatDefault);
  mosaic.Resize(target, qixEmptyOptions);
  const auto rgb = [&](int x, int y) {
    return std::array<unsigned, 3>{Sample(target, x, y, 2), Sample(target, x, y, 1), Sample(target, x, y, 0)};
  };
  EXPECT_EQ(rgb(50, 50), (std::array<unsigned, 3>{255, 0, 0}));
  EXPECT_EQ(rgb(200, 50), (std::array<unsigned, 3>{0, 255, 0}));
  // The median of two is their mean, per channel.
  const auto own = [&](std::size_t i) {
    return mosaic.GetPlacements()[i].image->GetMetadata(qixImageKeys::BackgroundColor).GetDWord();
  };
  std::array<unsigned, 3> expected{};
  // Byte c is red, green or blue for c = 0, 1, 2, the order in which rgb returns them. The halving
  // drops any remainder.
  for (int c = 0; c < 3; ++c)
    expected[static_cast<std::size_t>(c)] = (((own(0) >> (8 * c)) & 0xFF) + ((own(1) >> (8 * c)) & 0xFF)) / 2;
  EXPECT_EQ(rgb(125, 50), expected);
  EXPECT_EQ(mosaic.GetMetadata(qixImageKeys::BackgroundColor).GetDWord(),
            expected[0] | (expected[1] << 8) | (expected[2] << 16));
}

}  // namespace

namespace {

// A request that reaches past the image paints the background only over the
// image's own part of the destination (a gap between placements); outside
// the image the destination keeps its fill.
TEST(SparseImage, BackgroundStaysInsideTheImage)
{
  auto a = Placed("a", {10, 10}, {0, 0, 100, 100}, nullptr);
  auto b = Placed("b", {10, 10}, {200, 0, 300, 100}, nullptr);
  a->Set(qixImageKeys::BackgroundColor, qixVariant(0x1E140Au));
  b->Set(qixImageKeys::BackgroundColor, qixVariant(0x1E140Au));
  qixSparseImage mosaic(Images(std::move(a), std::move(b)), {});
  // Both placements have 10 nm a pixel, so the gap from 100 to 200 nm is mosaic columns 10 to 20.
  // The positions in the cases rest on this size.
  ASSERT_EQ(mosaic.GetRawPixelDimensions(), (qixSize{30, 10}));
  // One-pixel images filled with the two colours supply the values to compare with, so both sides
  // of a comparison have gone through the same storing of samples.
  qixRawBufferImage paper(1, 1, qixPixelFormatDefault);
  paper.Cls(qixColor(mosaic.GetMetadata(qixImageKeys::BackgroundColor).GetDWord()));
  qixRawBufferImage fill(1, 1, qixPixelFormatDefault);
  fill.Cls(qixColor(1, 2, 3, 8));
  struct Case {
    const char* name;
    qixRect source;
    qixPoint gap;      // a destination pixel over the gap between the placements
    qixPoint outside;  // one beyond the image
  };
  // Drawing is one to one, so a destination pixel plus the source corner gives the mosaic pixel.
  // For "left", 25 - 10 = 15 lies in the gap and 5 - 10 = -5 lies outside; for "around", (20, 10)
  // is (15, 5) and (2, 2) is (-3, -3).
  const Case cases[] = {
      {"left", {-10, 0, 30, 10}, {25, 5}, {5, 5}},
      {"right", {0, 0, 40, 10}, {15, 5}, {35, 5}},
      {"above", {0, -10, 40, 10}, {15, 15}, {15, 5}},
      {"around", {-5, -5, 35, 15}, {20, 10}, {2, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qixRawBufferImage out(40, c.source.bottom - c.source.top, qixPixelFormatDefault);
    out.Cls(qixColor(1, 2, 3, 8));
    mosaic.ScaleFromROIToROI(out, c.source, out.GetBounds(), qixEmptyOptions);
    for (int ch = 0; ch < 3; ++ch) {
      EXPECT_EQ(Sample(out, c.gap.x, c.gap.y, ch), Sample(paper, 0, 0, ch)) << "gap, channel " << ch;
      EXPECT_EQ(Sample(out, c.outside.x, c.outside.y, ch), Sample(fill, 0, 0, ch)) << "outside, channel " << ch;
    }
  }
}

}  // namespace
