/*
 * Drives qixPyramidImage, an image made of the same picture at several sizes, and checks which
 * level it draws, with which rectangles, and who owns the levels. Fake levels write their draws to
 * a shared call vector and their destruction to a shared counter, so a test reads the outcome from
 * those instead of from pixels. Levels go in with the full size first, and the pyramid owns them
 * from then on, even when it refuses the list. Where pixels matter, real Mandelbrot levels are
 * drawn through the pyramid and compared sample by sample with the level that should have been
 * chosen.
 */
#include "CompositeTestSupport.h"
#include "ImageTestSupport.h"
#include "image/qixMandelbrotImage.h"
#include "image/qixPyramidImage.h"

#include <gtest/gtest.h>

using imagetest::DrawCall;
using imagetest::FakeImage;
using imagetest::MakeFake;
using imagetest::Sample;
using imagetest::Thrown;

namespace {

// Names the fakes level0, level1 and so on in list order, which is how a logged call is traced
// back to its level. The calls and deletions pointers are shared by the whole list and must
// outlive the pyramid, because its levels may still count their deletion when it is destroyed.
qixPyramidImage::Levels Levels(std::initializer_list<qixSize> sizes, std::vector<DrawCall>* calls = nullptr,
                               int* deletions = nullptr)
{
  qixPyramidImage::Levels levels;
  int index = 0;
  for (const qixSize size : sizes)
    levels.push_back(MakeFake("level" + std::to_string(index++), size, calls, deletions));
  return levels;
}

// Reaches a fake after the pyramid has taken ownership, so its properties can be changed in place.
// The reference lasts only as long as the pyramid keeps that level, the index is not checked, and
// a level of another type throws std::bad_cast.
FakeImage& Level(qixPyramidImage& pyramid, std::size_t index)
{
  return dynamic_cast<FakeImage&>(*pyramid.GetLevels()[index]);
}

// A pyramid that exposes the empty state.
class EmptyPyramid final : public qixPyramidImage {
 public:
  EmptyPyramid() = default;
};

TEST(Pyramid, FindLevelAndRatio)
{
  // Each level has a quarter of the previous side length, so the levels stand at scales 1, 0.25
  // and 0.0625 and the reported ratio is 40000 / 10000 = 4.
  qixPyramidImage pyramid(Levels({{40000, 30000}, {10000, 7500}, {2500, 1875}}));
  EXPECT_EQ(pyramid.GetMetadata(qixImageKeys::PyramidRatio).GetInt(), 4);
  EXPECT_EQ(pyramid.GetBounds(), (qixRect{0, 0, 40000, 30000}));
  EXPECT_EQ(pyramid.GetPhysicalBounds(), (qixRect{0, 0, 40000, 30000}));
  struct Case {
    float scale;
    std::size_t level;
  };
  // The coarsest level that still has enough pixels wins: 0.24 fits level 1 at 0.25, while 0.3
  // needs level 0. A small shortfall is tolerated: 0.065 is 4% above 0.0625 and still takes level
  // 2, but 0.066 is 5.6% above and moves to level 1. Scale 0 takes the coarsest level, and scales
  // above 1 take the full one.
  for (const Case c : {Case{0.25f, 1}, Case{0.24f, 1}, Case{0.3f, 0}, Case{2.0f, 0}, Case{1.0f, 0}, Case{0.0f, 2},
                       Case{0.0625f, 2}, Case{0.065f, 2}, Case{0.066f, 1}}) {
    EXPECT_EQ(pyramid.FindLevel(c.scale), pyramid.GetLevels()[c.level].get()) << c.scale;
  }
}

TEST(Pyramid, RatiosOfLevelPairs)
{
  struct Case {
    qixSize full;
    qixSize second;
    int ratio;
  };
  // The ratio is one whole number for both axes: 4000 / 1000 = 4 and 4000 / 2000 = 2 give 3, and
  // 1001 / 500 = 2.002 gives 2. A second level larger than the first gives 0, which is still a set
  // value.
  for (const Case c : {Case{{4000, 4000}, {1000, 2000}, 3}, Case{{1001, 1001}, {500, 500}, 2},
                       Case{{100, 100}, {300, 300}, 0}}) {
    qixPyramidImage pyramid(Levels({c.full, c.second}));
    const qixVariant ratio = pyramid.GetMetadata(qixImageKeys::PyramidRatio);
    ASSERT_TRUE(ratio.IsSet());
    EXPECT_EQ(ratio.GetInt(), c.ratio) << c.second.width;
  }
  // With one level there is no pair to compare, so the ratio is null and not 0 or 1.
  qixPyramidImage single(Levels({{800, 600}}));
  EXPECT_TRUE(single.GetMetadata(qixImageKeys::PyramidRatio).IsNull());
}

TEST(Pyramid, RenderingPicksAndAddressesALevel)
{
  std::vector<DrawCall> calls;
  qixPyramidImage pyramid(Levels({{40000, 30000}, {10000, 7500}, {2500, 1875}}, &calls));
  qixRawBufferImage target(1000, 750, qixPixelFormatDefault);
  // The scale is 1000 / 40000 = 0.025, below even the coarsest level's 0.0625, so level2 is drawn.
  // Its source rectangle is the request divided by 16, since 40000 / 2500 = 16.
  pyramid.ScaleFromROIToROI(target, {0, 0, 40000, 30000}, {0, 0, 1000, 750}, qixEmptyOptions);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].image, "level2");
  EXPECT_EQ(calls[0].source, (qixRect{0, 0, 2500, 1875}));
  EXPECT_EQ(calls[0].destination, (qixRect{0, 0, 1000, 750}));

  // Clipped first: the source reaches past the image's right edge and the
  // destination past the target's bottom; each cut shrinks the partner in
  // proportion (scale 0.5 picks the full level).
  calls.clear();
  // Cutting the source at x = 40000 halves its width, so the destination width falls from 1000 to
  // 500. Cutting the destination at y = 750 keeps three quarters of its height, so the source
  // height falls from 2000 to 1500. The options must reach the level unchanged.
  pyramid.ScaleFromROIToROI(target, {39000, 0, 41000, 2000}, {0, 0, 1000, 1000}, {{"zindex", qixVariant(3)}});
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].image, "level0");
  EXPECT_EQ(calls[0].source, (qixRect{39000, 0, 40000, 1500}));
  EXPECT_EQ(calls[0].destination, (qixRect{0, 0, 500, 750}));
  EXPECT_EQ(calls[0].options.Get("zindex").GetInt(), 3);

  // Outside the image: nothing, no error.
  calls.clear();
  pyramid.ScaleFromROIToROI(target, {50000, 50000, 51000, 51000}, {0, 0, 100, 100}, qixEmptyOptions);
  // This source lies inside the image but has no width, and it is dropped just as quietly as the
  // one outside.
  pyramid.ScaleFromROIToROI(target, {10, 10, 10, 20}, {0, 0, 100, 100}, qixEmptyOptions);
  EXPECT_TRUE(calls.empty());

}

// Levels whose sizes were rounded down (not exact multiples, or reduced by
// different factors per axis) are addressed per axis by their real sizes:
// a reduced read of the whole image reaches the level's last row and
// column, which a whole-number ratio left undrawn.
TEST(Pyramid, UnevenLevelsAreMappedPerAxis)
{
  struct Case {
    qixSize full;
    qixSize level;
    qixRect request;
    qixRect mapped;
  };
  // Coordinates are multiplied by level size over full size for each axis. In the fourth case 501
  // x 500 / 1001 = 250.2 becomes 250 and 401 x 400 / 801 = 200.2 becomes 200. In the last case the
  // factors differ, 4 across and about 6 down, so a single ratio could not hit both edges.
  const Case cases[] = {
      {{1001, 1001}, {500, 500}, {0, 0, 1001, 1001}, {0, 0, 500, 500}},
      {{1003, 701}, {250, 175}, {0, 0, 1003, 701}, {0, 0, 250, 175}},
      {{40961, 30001}, {5120, 3750}, {0, 0, 40961, 30001}, {0, 0, 5120, 3750}},
      {{1001, 801}, {500, 400}, {501, 401, 1001, 801}, {250, 200, 500, 400}},
      {{4000, 3001}, {1000, 500}, {0, 0, 4000, 3001}, {0, 0, 1000, 500}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.full.width << "x" << c.full.height);
    std::vector<DrawCall> calls;
    qixPyramidImage pyramid(Levels({c.full, c.level}, &calls));
    // The target is exactly as large as the mapped rectangle, so the requested scale equals that
    // of level1 and the level is drawn one to one.
    const qixSize out{c.mapped.right - c.mapped.left, c.mapped.bottom - c.mapped.top};
    qixRawBufferImage target(out.width, out.height, qixPixelFormatDefault);
    pyramid.ScaleFromROIToROI(target, c.request, target.GetBounds(), qixEmptyOptions);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].image, "level1");
    EXPECT_EQ(calls[0].source, c.mapped);
    EXPECT_EQ(calls[0].destination, target.GetBounds());
  }
}

// On real levels the reduced read's last row and column are drawn.
TEST(Pyramid, ReducedReadReachesTheLastRowAndColumn)
{
  for (const qixSize full : {qixSize{1001, 751}, qixSize{1023, 767}, qixSize{1003, 701}}) {
    SCOPED_TRACE(full.width);
    qixPyramidImage::Levels levels;
    // Integer division drops the remainder: 1003 / 4 gives 250, though 4 x 250 is only 1000. The
    // full sizes are chosen so that the coarsest level loses such a remainder on both axes.
    const qixSize sizes[] = {full, {full.width / 2, full.height / 2}, {full.width / 4, full.height / 4}};
    for (const qixSize size : sizes) {
      auto level = std::make_unique<qixRawBufferImage>(size.width, size.height, qixPixelFormatDefault);
      qixMandelbrotImage(full.width, full.height).Resize(*level, qixEmptyOptions);
      level->SetPhysicalBounds({0, 0, full.width * 100, full.height * 100});
      levels.push_back(std::move(level));
    }
    // The pointer is taken before the levels move into the pyramid. It stays valid because the
    // move transfers ownership without moving the image itself.
    auto* coarsest = dynamic_cast<qixRawBufferImage*>(levels[2].get());
    qixPyramidImage pyramid(std::move(levels));
    const qixSize small = coarsest->GetRawPixelDimensions();
    qixRawBufferImage viaPyramid(small.width, small.height, qixPixelFormatDefault);
    // A pixel the draw misses keeps this colour and shows up as a mismatch, unless the level
    // happens to hold the same values there.
    viaPyramid.Cls(qixColor(1, 2, 3, 8));
    pyramid.Resize(viaPyramid, qixEmptyOptions);
    for (int y = 0; y < small.height; ++y)
      for (int c = 0; c < 3; ++c)
        ASSERT_EQ(Sample(viaPyramid, small.width - 1, y, c), Sample(*coarsest, small.width - 1, y, c)) << y;
    for (int x = 0; x < small.width; ++x)
      for (int c = 0; c < 3; ++c)
        ASSERT_EQ(Sample(viaPyramid, x, small.height - 1, c), Sample(*coarsest, x, small.height - 1, c)) << x;
  }
}

TEST(Pyramid, DescriptionFromTheLevels)
{
  qixPyramidImage pyramid(Levels({{400, 300}, {200, 150}, {100, 75}}));
  // The levels are given different values so that the source of each answer can be told: the 12
  // bits come from level 1, the single channel from level 0, and the data size is the sum 100 + 25
  // + 6 = 131.
  Level(pyramid, 1).bits = 12;
  Level(pyramid, 0).dataSize = 100;
  Level(pyramid, 1).dataSize = 25;
  Level(pyramid, 2).dataSize = 6;
  Level(pyramid, 0).channels = 1;
  // Shifting by two bits per level divides by four and rounds down, giving 100, 25 and 6.
  for (std::size_t i = 0; i < 3; ++i)
    Level(pyramid, i).Set(qixImageKeys::UncompressedDataSize, qixVariant(std::int64_t{100} >> (2 * i)));
  // Only the last level has a background colour, so the lookup must go on past the levels that
  // lack the key.
  Level(pyramid, 2).Set(qixImageKeys::BackgroundColor, qixVariant(0x00112233u));
  Level(pyramid, 0).Set(qixImageKeys::Description, qixVariant("level zero"));
  EXPECT_EQ(pyramid.GetBitsPerChannel(), 12);
  EXPECT_EQ(pyramid.GetNoChannels(), 1);
  EXPECT_EQ(pyramid.GetDataSize(), 131u);
  EXPECT_EQ(pyramid.GetMetadata(qixImageKeys::UncompressedDataSize).GetInt64(), 100 + 25 + 6);
  EXPECT_EQ(pyramid.GetMetadata(qixImageKeys::BackgroundColor).GetInt64(), 0x00112233);
  EXPECT_EQ(pyramid.GetMetadata(qixImageKeys::Description).GetString(), "level zero");
  // A value set on the pyramid itself takes precedence over the one found in a level.
  pyramid.SetMetadata(qixImageKeys::Description, qixVariant("own"));
  EXPECT_EQ(pyramid.GetMetadata(qixImageKeys::Description).GetString(), "own");
  // The wavelength is passed down to the levels, unlike the description, which the pyramid answers
  // itself.
  pyramid.SetWavelength(520.0f);
  for (std::size_t i = 0; i < 3; ++i)
    EXPECT_FLOAT_EQ(Level(pyramid, i).GetWavelength(), 520.0f);

  // Without levels the simple queries fall back to defaults and FindLevel returns null, but asking
  // for the compatible formats throws 1029.
  EmptyPyramid empty;
  EXPECT_EQ(empty.GetNoChannels(), 3);
  EXPECT_EQ(empty.GetBitsPerChannel(), 8);
  EXPECT_EQ(empty.GetPixelFormat(), qixPixelFormatDefault);
  EXPECT_EQ(empty.FindLevel(1.0f), nullptr);
  EXPECT_TRUE(empty.GetMetadata(qixImageKeys::BackgroundColor).IsNull());
  EXPECT_EQ(Thrown([&] { empty.GetCompatiblePixelFormats(); }).first, 1029);
}

TEST(Pyramid, RefusalsAndOwnership)
{
  int deletions = 0;
  // Refused lists: none of their levels is the caller's afterwards.
  EXPECT_EQ(Thrown([&] { qixPyramidImage p{qixPyramidImage::Levels{}}; }),
            (std::pair<int, std::string>{8, "qixPyramidImage::SetLevels"}));
  {
    // The closed level raises its own error while the pyramid is being constructed, and that error
    // reaches the caller unchanged. The levels were already moved in, so both must be deleted
    // although no pyramid came into being.
    auto levels = Levels({{100, 100}, {50, 50}}, nullptr, &deletions);
    dynamic_cast<FakeImage&>(*levels[0]).SetOpen(false);
    EXPECT_EQ(Thrown([&] { qixPyramidImage p(std::move(levels)); }),
              (std::pair<int, std::string>{1029, "FakeImage::GetPhysicalBounds"}));
    EXPECT_EQ(deletions, 2);
  }
  {
    // One zero side is enough to refuse the whole list. The counter runs on from the block before,
    // hence 4.
    auto levels = Levels({{100, 100}, {0, 50}}, nullptr, &deletions);
    EXPECT_EQ(Thrown([&] { qixPyramidImage p(std::move(levels)); }).first, 8);
    EXPECT_EQ(deletions, 4);
  }

  deletions = 0;
  qixPyramidImage pyramid(Levels({{100, 100}, {50, 50}}, nullptr, &deletions));
  // This target was never given a size, so code 8 reports a bad argument. The closed pyramid
  // further down reports 1029 instead.
  qixRawBufferImage closedTarget;
  EXPECT_EQ(Thrown([&] { pyramid.ScaleFromROIToROI(closedTarget, {0, 0, 1, 1}, {0, 0, 1, 1}, qixEmptyOptions); }),
            (std::pair<int, std::string>{8, "qixPyramidImage::ScaleFromROIToROI"}));
  EXPECT_EQ(Thrown([&] { pyramid.Resize(closedTarget, qixEmptyOptions); }).first, 8);

  // A refused replacement leaves the old levels installed.
  EXPECT_EQ(Thrown([&] { pyramid.SetLevels({}, true); }).first, 8);
  EXPECT_EQ(pyramid.GetLevels().size(), 2u);
  // Without open, the old levels come back to the caller.
  auto old = pyramid.SetLevels(Levels({{80, 60}}, nullptr, &deletions), false);
  EXPECT_EQ(old.size(), 2u);
  EXPECT_EQ(deletions, 0);
  // The returned vector was the sole owner, so clearing it is what deletes the two old levels.
  old.clear();
  EXPECT_EQ(deletions, 2);
  EXPECT_EQ(pyramid.GetBounds(), (qixRect{0, 0, 80, 60}));
  // With open, they are deleted.
  EXPECT_TRUE(pyramid.SetLevels(Levels({{40, 30}}, nullptr, &deletions), true).empty());
  // The 80 x 60 level is the third deletion. The returned vector is empty because nothing is left
  // to hand back.
  EXPECT_EQ(deletions, 3);

  // Close deletes the levels; drawing then refuses instead of failing.
  pyramid.Close();
  EXPECT_EQ(deletions, 4);
  // The target is valid here, so the 1029 can only come from the pyramid having no levels.
  qixRawBufferImage target(10, 10, qixPixelFormatDefault);
  EXPECT_EQ(Thrown([&] { pyramid.ScaleFromROIToROI(target, {0, 0, 10, 10}, {0, 0, 10, 10}, qixEmptyOptions); }),
            (std::pair<int, std::string>{1029, "qixPyramidImage::ScaleFromROIToROI"}));
}

// A pyramid of real pictures: each level is the Mandelbrot picture at its
// size, so drawing the pyramid at a scale equals drawing the chosen level.
TEST(Pyramid, DrawsRealLevels)
{
  qixPyramidImage::Levels levels;
  for (const int width : {256, 128, 64}) {
    auto level = std::make_unique<qixRawBufferImage>(width, width * 3 / 4, qixPixelFormatDefault);
    qixMandelbrotImage(width * 4, width * 3).Resize(*level, qixEmptyOptions);
    level->SetPhysicalBounds({0, 0, 1000, 750});
    levels.push_back(std::move(level));
  }
  auto* middle = dynamic_cast<qixRawBufferImage*>(levels[1].get());
  qixPyramidImage pyramid(std::move(levels));
  qixRawBufferImage viaPyramid(64, 48, qixPixelFormatDefault);
  // The source of 128 x 96 full pixels goes into 64 x 48, which is scale 0.5 and selects the
  // 128-wide level. Halving the source corners gives {32, 24, 96, 72}, the rectangle used for the
  // direct draw.
  pyramid.ScaleFromROIToROI(viaPyramid, {64, 48, 192, 144}, viaPyramid.GetBounds(), qixEmptyOptions);
  qixRawBufferImage direct(64, 48, qixPixelFormatDefault);
  middle->ScaleFromROIToROI(direct, {32, 24, 96, 72}, direct.GetBounds(), qixEmptyOptions);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x)
      for (int c = 0; c < 3; ++c)
        ASSERT_EQ(Sample(viaPyramid, x, y, c), Sample(direct, x, y, c)) << x << "," << y;

  qixRawBufferImage whole;
  // The unsized destination takes the size of the full level, 256 x 192.
  pyramid.ConvertTo(whole, qixEmptyOptions);
  EXPECT_EQ(whole.GetRawPixelDimensions(), (qixSize{256, 192}));
}

}  // namespace
