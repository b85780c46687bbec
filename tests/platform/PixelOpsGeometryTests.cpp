/*
 * Runs the geometric pixel operations on images of a few pixels and compares the destination with
 * values that can be worked out by hand. Most inputs sit in one table, where an entry holds its
 * source, destination, call and expected samples, and a parameterised test picks an entry by
 * index. Destinations start filled with a sentinel, so one comparison shows both what was written
 * and what was left alone. Separate tests after the table cover status codes, overlapping views,
 * extreme maps and the thread count.
 */
#include "PixelOpsTestImage.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using namespace platform::pixelops;
using pixelopstest::TestImage;

constexpr int S = 0x5A;  // sentinel for destination pixels an operation must not write

// One table entry. `run` is handed the images instead of capturing them, because a view points
// into the storage of its image and entries are copied; the call must see the copy that is
// compared afterwards.
struct GeometryCase {
  std::string name;
  TestImage src;
  TestImage dst;
  std::function<Status(TestImage&, TestImage&)> run;
  std::vector<int> expected;  // dst samples
};

class Geometry : public testing::TestWithParam<int> {};

// Builds the whole table anew on each call. Indexes stay valid between calls because the entries
// are pushed in the same order every time.
std::vector<GeometryCase> GeometryCases()
{
  std::vector<GeometryCase> cases;
  // Captures the kernel by value, since the returned lambda is stored in a case and outlives this
  // call.
  auto whole = [](Interpolation i) {
    return [i](TestImage& s, TestImage& d) { return Resize(s.View(), d.View(), i); };
  };
  // Copies and mirrors, with padded rows and 16-bit samples.
  cases.push_back({"copy-8u-c3-padded", TestImage(2, 2, 3, 8, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 3),
                   TestImage::Filled(2, 2, 3, 8, S, 1),
                   [](TestImage& s, TestImage& d) { return Copy(s.View(), d.View()); },
                   {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}});
  cases.push_back({"copy-16u-c1", TestImage(3, 1, 1, 16, {0, 40000, 65535}, 2), TestImage::Filled(3, 1, 1, 16, S),
                   [](TestImage& s, TestImage& d) { return Copy(s.View(), d.View()); },
                   {0, 40000, 65535}});
  // Resizing the whole image: the square-pixel mapping samples pixel centres.
  cases.push_back({"resize-nearest-shrink", TestImage(6, 1, 1, 8, {10, 20, 30, 40, 50, 60}),
                   TestImage::Filled(2, 1, 1, 8, S), whole(Interpolation::Nearest), {20, 50}});
  // Destination x reads source position (x + 0.5) / 2 - 0.5, that is -0.25, 0.25, 0.75 and 1.25,
  // whose nearest pixels are 0, 0, 1 and 1.
  cases.push_back({"resize-nearest-enlarge", TestImage(2, 1, 1, 8, {10, 20}), TestImage::Filled(4, 1, 1, 8, S),
                   whole(Interpolation::Nearest), {10, 10, 20, 20}});
  // The same four positions, now blended: the outer two repeat the edge, 0.25 gives 25 and 0.75
  // gives 75.
  cases.push_back({"resize-linear-enlarge", TestImage(2, 1, 1, 8, {0, 100}), TestImage::Filled(4, 1, 1, 8, S, 1),
                   whole(Interpolation::Linear), {0, 25, 75, 100}});
  cases.push_back({"resize-linear-shrink", TestImage(4, 1, 1, 8, {10, 30, 50, 70}),
                   TestImage::Filled(2, 1, 1, 8, S, 2), whole(Interpolation::Linear), {20, 60}});
  cases.push_back({"resize-super-8u", TestImage(4, 2, 1, 8, {0, 4, 8, 12, 2, 6, 10, 14}, 1),
                   TestImage::Filled(2, 1, 1, 8, S, 3), whole(Interpolation::Super), {3, 11}});
  // Channels average separately. The third sums to 240000 before the division, more than 16 bits
  // hold.
  cases.push_back({"resize-super-16u-c3",
                   TestImage(2, 2, 3, 16, {1000, 1, 60000, 2000, 3, 60000, 3000, 5, 60000, 4000, 7, 60000}, 4),
                   TestImage::Filled(1, 1, 3, 16, S, 2), whole(Interpolation::Super), {2500, 4, 60000}});
  // A uniform image stays uniform up to its edges with every kernel.
  for (auto [name, interpolation] : {std::pair{"linear", Interpolation::Linear},
                                     std::pair{"cubic", Interpolation::Cubic},
                                     std::pair{"lanczos", Interpolation::Lanczos}}) {
    // Enlarging 2 x 2 to 5 x 3 puts outer taps off the image; the result stays 40000 only if the
    // weights for each pixel, negative ones included, add up to one.
    cases.push_back({std::string("resize-uniform-16u-") + name, TestImage::Filled(2, 2, 1, 16, 40000, 2),
                     TestImage::Filled(5, 3, 1, 16, S), whole(interpolation), std::vector<int>(15, 40000)});
    cases.push_back({std::string("resize-uniform-8u-c3-") + name, TestImage::Filled(3, 3, 3, 8, 200, 1),
                     TestImage::Filled(2, 2, 3, 8, S, 1), whole(interpolation), std::vector<int>(12, 200)});
  }
  // A source rectangle scaled into a destination rectangle: the shift maps
  // the rectangle's corner onto the destination's, nothing else is written.
  cases.push_back({"resize-roi-to-roi", TestImage(4, 2, 1, 8, {0, 0, 10, 20, 0, 0, 30, 40}),
                   TestImage::Filled(3, 2, 1, 8, S),
                   [](TestImage& s, TestImage& d) {
                     // A coordinate maps to factor times coordinate plus shift, counted from the
                     // image origin: x = 2 x 0.5 + 0 = 1, y = 0 x 0.5 + 1 = 1. The pixel there is
                     // (10 + 20 + 30 + 40) / 4 = 25.
                     return Resize(s.View(), {2, 0, 2, 2}, d.View(), {1, 1, 1, 1}, {0.5, 0.5, 0.0, 1.0},
                                   Interpolation::Super);
                   },
                   {S, S, S, S, 25, S}});
  // The resized rectangle reaches past dstRoi: only dstRoi is written.
  cases.push_back({"resize-clipped-by-dst-roi", TestImage(2, 1, 1, 8, {10, 20}), TestImage::Filled(3, 1, 1, 8, S),
                   [](TestImage& s, TestImage& d) {
                     // Doubling the width covers columns 0 to 3, but the rectangle allows only 1
                     // and 2. Column 0 would have been 10 and keeps the sentinel.
                     return Resize(s.View(), {0, 0, 2, 1}, d.View(), {1, 0, 2, 1}, {2.0, 1.0, 0.0, 0.0},
                                   Interpolation::Nearest);
                   },
                   {S, 10, 20}});
  // A shift of a quarter pixel: written are the pixels whose centres fall on
  // the source's area; taps beyond it repeat the edge.
  cases.push_back({"resize-fractional-shift-nearest", TestImage(2, 1, 1, 8, {10, 20}),
                   TestImage::Filled(3, 1, 1, 8, S),
                   [](TestImage& s, TestImage& d) {
                     return Resize(s.View(), {0, 0, 2, 1}, d.View(), {0, 0, 3, 1}, {1.0, 1.0, 0.25, 0.0},
                                   Interpolation::Nearest);
                   },
                   {10, 20, S}});
  cases.push_back({"resize-fractional-shift-linear-16u", TestImage(2, 1, 1, 16, {100, 200}),
                   TestImage::Filled(3, 1, 1, 16, S),
                   [](TestImage& s, TestImage& d) {
                     // Column 0 reads position -0.25 and repeats the edge, 100; column 1 reads
                     // 0.75, which is 100 + 0.75 x 100 = 175.
                     return Resize(s.View(), {0, 0, 2, 1}, d.View(), {0, 0, 3, 1}, {1.0, 1.0, 0.25, 0.0},
                                   Interpolation::Linear);
                   },
                   {100, 175, S}});
  // A quarter turn of a 4 x 2 image into 2 x 4 with shifts (0, 3): the
  // source's top-left pixel lands at (0, 3). Whole-pixel positions give the
  // same pixels with every kernel, including the outermost rows and columns.
  for (auto [name, interpolation] : {std::pair{"nearest", Interpolation::Nearest},
                                     std::pair{"linear", Interpolation::Linear},
                                     std::pair{"cubic", Interpolation::Cubic},
                                     std::pair{"lanczos", Interpolation::Lanczos}}) {
    cases.push_back({std::string("rotate-90-") + name, TestImage(4, 2, 1, 8, {1, 2, 3, 4, 11, 12, 13, 14}, 1),
                     TestImage::Filled(2, 4, 1, 8, S, 3),
                     [interpolation](TestImage& s, TestImage& d) {
                       // At 90 degrees source (x, y) goes to (y, 3 - x): the 4 at (3, 0) lands at
                       // (0, 0) and the 11 at (0, 1) lands at (1, 3).
                       return Rotate(s.View(), {0, 0, 4, 2}, d.View(), {0, 0, 2, 4}, 90.0, 0.0, 3.0, interpolation);
                     },
                     {4, 14, 3, 13, 2, 12, 1, 11}});
  }
  cases.push_back({"rotate-180-16u-c3", TestImage(3, 1, 3, 16, {1, 2, 3, 4, 5, 6, 65535, 8, 9}),
                   TestImage::Filled(3, 1, 3, 16, S),
                   [](TestImage& s, TestImage& d) {
                     // Column x goes to 2 - x. Pixels swap places while the three channels inside
                     // each keep their order.
                     return Rotate(s.View(), {0, 0, 3, 1}, d.View(), {0, 0, 3, 1}, 180.0, 2.0, 0.0,
                                   Interpolation::Nearest);
                   },
                   {65535, 8, 9, 4, 5, 6, 1, 2, 3}});
  // Destination pixels that no source pixel reaches keep their values.
  cases.push_back({"rotate-leaves-uncovered", TestImage(2, 2, 1, 8, {1, 2, 3, 4}), TestImage::Filled(4, 2, 1, 8, S),
                   [](TestImage& s, TestImage& d) {
                     return Rotate(s.View(), {0, 0, 2, 2}, d.View(), {0, 0, 4, 2}, 0.0, 1.0, 0.0,
                                   Interpolation::Linear);
                   },
                   {S, 1, 2, S, S, 3, 4, S}});
  // Only srcRoi is read and only dstRoi written.
  cases.push_back({"rotate-rois", TestImage(3, 1, 1, 8, {7, 8, 9}), TestImage::Filled(3, 1, 1, 8, S),
                   [](TestImage& s, TestImage& d) {
                     // The shift counts from the image origin and not from srcRoi's corner, so
                     // column 1 needs -1 to reach column 0.
                     return Rotate(s.View(), {1, 0, 2, 1}, d.View(), {0, 0, 2, 1}, 0.0, -1.0, 0.0,
                                   Interpolation::Nearest);
                   },
                   {8, 9, S}});
  return cases;
}

TEST_P(Geometry, GivesKnownPixels)
{
  // A private copy from a fresh table, so writing to its destination cannot affect another case.
  GeometryCase c = GeometryCases()[GetParam()];
  SCOPED_TRACE(c.name);
  ASSERT_EQ(c.run(c.src, c.dst), Status::Ok);
  EXPECT_EQ(c.dst.Samples(), c.expected);
  EXPECT_TRUE(c.dst.PaddingIntact());
  EXPECT_TRUE(c.src.PaddingIntact());
}

// The table is also built while tests are registered, for its size and for the names. Range()
// leaves out its upper bound, so the last index is size - 1.
INSTANTIATE_TEST_SUITE_P(PixelOps, Geometry, testing::Range(0, static_cast<int>(GeometryCases().size())),
                         [](const testing::TestParamInfo<int>& info) {
                           std::string name = GeometryCases()[info.param].name;
                           // GoogleTest accepts only letters, digits and underscores in parameter
                           // names, and they must be unique, so two cases must not differ only in
                           // '-' against '_'.
                           for (char& ch : name)
                             if (ch == '-')
                               ch = '_';
                           return name;
                         });

// Axis::Horizontal swaps the rows and Axis::Vertical swaps the columns. With three columns the
// middle one stays in place under Vertical, as 4, 5, 6 does in the first row.
TEST(PixelOpsMirror, AxesInPlace)
{
  struct Case {
    Axis axis;
    std::vector<int> expected;
  };
  // 3 x 2 (odd width), 8-bit colour and 16-bit grey.
  const std::vector<Case> colour = {
      {Axis::Horizontal, {10, 11, 12, 13, 14, 15, 16, 17, 18, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {Axis::Vertical, {7, 8, 9, 4, 5, 6, 1, 2, 3, 16, 17, 18, 13, 14, 15, 10, 11, 12}},
      {Axis::Both, {16, 17, 18, 13, 14, 15, 10, 11, 12, 7, 8, 9, 4, 5, 6, 1, 2, 3}},
  };
  for (const Case& c : colour) {
    TestImage image(3, 2, 3, 8, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}, 3);
    ASSERT_EQ(Mirror(image.View(), c.axis), Status::Ok);
    EXPECT_EQ(image.Samples(), c.expected) << static_cast<int>(c.axis);
    EXPECT_TRUE(image.PaddingIntact());
  }
  const std::vector<Case> grey = {
      {Axis::Horizontal, {4, 5, 65535, 1, 2, 3}},
      {Axis::Vertical, {3, 2, 1, 65535, 5, 4}},
      {Axis::Both, {65535, 5, 4, 3, 2, 1}},
  };
  for (const Case& c : grey) {
    TestImage image(3, 2, 1, 16, {1, 2, 3, 4, 5, 65535}, 2);
    ASSERT_EQ(Mirror(image.View(), c.axis), Status::Ok);
    EXPECT_EQ(image.Samples(), c.expected) << static_cast<int>(c.axis);
    EXPECT_TRUE(image.PaddingIntact());
  }
}

TEST(PixelOpsResize, SuperSamplingOnlyShrinks)
{
  TestImage src = TestImage::Filled(4, 4, 1, 8, 9);
  TestImage dst = TestImage::Filled(8, 2, 1, 8, S);
  EXPECT_EQ(Resize(src.View(), dst.View(), Interpolation::Super), Status::BadFactor);
  // One direction unchanged is still shrinking.
  TestImage narrow = TestImage::Filled(2, 4, 1, 8, S);
  EXPECT_EQ(Resize(src.View(), narrow.View(), Interpolation::Super), Status::Ok);
  EXPECT_EQ(narrow.Samples(), std::vector<int>(8, 9));
  // A source rectangle that lands between destination pixels cannot be
  // averaged into whole pixels.
  EXPECT_EQ(Resize(src.View(), {0, 0, 4, 4}, dst.View(), {0, 0, 8, 2}, {0.5, 0.5, 0.25, 0.0}, Interpolation::Super),
            Status::NotSupported);
  EXPECT_EQ(dst.Samples(), std::vector<int>(16, S));
}

TEST(PixelOpsResize, AdjacentTilesMatchTheWholeImage)
{
  // Scaling each half of a source separately writes the same pixels as
  // scaling the whole: tiles meet without seams.
  std::vector<int> samples;
  for (int i = 0; i < 8 * 4; ++i)
    samples.push_back((i * 37) % 251);
  TestImage src(8, 4, 1, 8, samples);
  TestImage whole = TestImage::Filled(4, 2, 1, 8, S);
  TestImage tiled = TestImage::Filled(4, 2, 1, 8, S);
  ASSERT_EQ(Resize(src.View(), whole.View(), Interpolation::Super), Status::Ok);
  // The shift is -4 x 0.5 + 2 = 0 for the right half as well: its left column 4 already scales to
  // 2, the corner of its destination rectangle.
  for (int half = 0; half < 2; ++half)
    ASSERT_EQ(Resize(src.View(), {half * 4, 0, 4, 4}, tiled.View(), {half * 2, 0, 2, 2},
                     {0.5, 0.5, -half * 4 * 0.5 + half * 2, 0.0}, Interpolation::Super),
              Status::Ok);
  EXPECT_EQ(tiled.Samples(), whole.Samples());
}

TEST(PixelOpsRotate, OddAngleWritesOnlyCoveredPixels)
{
  TestImage src = TestImage::Filled(4, 4, 3, 8, 100);
  TestImage dst = TestImage::Filled(8, 8, 3, 8, S, 1);
  // 45 degrees about the source centre (1.5, 1.5) onto the destination
  // centre (3.5, 3.5).
  const double c = 0.70710678118654752;
  // Sine and cosine are equal here, so before shifting the source centre maps to (2 x 1.5 x c, 0),
  // about (2.12, 0). That makes the shifts about 1.38 and 3.5.
  ASSERT_EQ(Rotate(src.View(), {0, 0, 4, 4}, dst.View(), {0, 0, 8, 8}, 45.0, 3.5 - (c * 1.5 + c * 1.5),
                   3.5 - (-c * 1.5 + c * 1.5), Interpolation::Linear),
            Status::Ok);
  // The source's 4 x 4 area becomes a diamond reaching 2 x sqrt(2) = 2.83 from the centre. Pixels
  // (3, 3) and (4, 4) are 0.71 away, the tested corners 4.95.
  EXPECT_EQ(dst.At(3, 3, 0), 100);
  EXPECT_EQ(dst.At(4, 4, 2), 100);
  EXPECT_EQ(dst.At(0, 0, 0), S);
  EXPECT_EQ(dst.At(7, 7, 1), S);
  EXPECT_EQ(dst.At(7, 0, 0), S);
  EXPECT_TRUE(dst.PaddingIntact());
}

TEST(PixelOpsRotate, RefusesSuperSampling)
{
  TestImage src = TestImage::Filled(2, 2, 1, 8, 1);
  TestImage dst = TestImage::Filled(2, 2, 1, 8, S);
  EXPECT_EQ(Rotate(src.View(), {0, 0, 2, 2}, dst.View(), {0, 0, 2, 2}, 90, 0, 1, Interpolation::Super),
            Status::BadInterpolation);
  EXPECT_EQ(dst.Samples(), std::vector<int>(4, S));
}

TEST(PixelOpsInterpolation, ParsesOptionNumbers)
{
  // Codes 4 to 7 all mean Cubic. Code 1 with the top bit set is still Nearest, yet -1, which has
  // that bit too, is refused below.
  const std::vector<std::pair<int, Interpolation>> known = {
      {1, Interpolation::Nearest}, {2, Interpolation::Linear}, {4, Interpolation::Cubic},
      {5, Interpolation::Cubic},   {6, Interpolation::Cubic},  {7, Interpolation::Cubic},
      {8, Interpolation::Super},   {16, Interpolation::Lanczos},
      {static_cast<int>(0x80000001u), Interpolation::Nearest}};
  for (auto [code, expected] : known) {
    Interpolation parsed = Interpolation::Linear;
    ASSERT_TRUE(ParseInterpolation(code, &parsed)) << code;
    EXPECT_EQ(parsed, expected) << code;
  }
  for (int code : {0, 3, 9, 32, -1}) {
    Interpolation parsed;
    EXPECT_FALSE(ParseInterpolation(code, &parsed)) << code;
  }
}

TEST(PixelOpsCopy, OverlappingViewsActAsSeparateOnes)
{
  TestImage row(5, 1, 1, 8, {1, 2, 3, 4, 5});
  ImageView all = row.View();
  ImageView left = SubView(all, {0, 0, 4, 1});
  ImageView right = SubView(all, {1, 0, 4, 1});
  // Source and destination share columns 1 to 3. A plain forward pixel loop would reread what it
  // just wrote and give 1, 1, 1, 1, 1.
  ASSERT_EQ(Copy(left, right), Status::Ok);
  EXPECT_EQ(row.Samples(), (std::vector<int>{1, 1, 2, 3, 4}));
}

TEST(PixelOpsGeometry, ExtremeFactorsAndShiftsStayInsideDstRoi)
{
  TestImage src = TestImage::Filled(8, 8, 3, 8, 9, 1);
  // These maps give sizes and positions from far below one pixel to far beyond the range of int,
  // where converting a double unchecked is undefined behaviour.
  const std::vector<ResizeMap> maps = {
      {1e-9, 1e-9, 0.3, 0.3}, {1e9, 1e9, 0.0, 0.0}, {1e9, 3.0, -1e12, 0.5}, {1.0, 1.0, 1e12, -1e12}, {3.7, 0.01, 2.5, 0.5}};
  for (const ResizeMap& map : maps) {
    for (Interpolation interpolation : {Interpolation::Nearest, Interpolation::Linear, Interpolation::Lanczos}) {
      TestImage dst = TestImage::Filled(6, 6, 3, 8, S, 1);
      const Status status = Resize(src.View(), {1, 1, 6, 6}, dst.View(), {1, 1, 4, 4}, map, interpolation);
      EXPECT_TRUE(status == Status::Ok || status == Status::NoMemory) << StatusText(status);
      for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
          if (x < 1 || x > 4 || y < 1 || y > 4) {
            EXPECT_EQ(dst.At(x, y, 1), S) << x << "," << y;
          }
      EXPECT_TRUE(dst.PaddingIntact());
    }
  }
  // So large a shift moves the image clear of the destination, which counts as a success that
  // writes nothing: 6 x 6 x 3 = 108 sentinels.
  for (double shift : {1e300, -1e300}) {
    TestImage dst = TestImage::Filled(6, 6, 3, 8, S, 1);
    EXPECT_EQ(Rotate(src.View(), {0, 0, 8, 8}, dst.View(), {0, 0, 6, 6}, 33.0, shift, 0.0, Interpolation::Cubic),
              Status::Ok);
    EXPECT_EQ(dst.Samples(), std::vector<int>(108, S));
  }
}

TEST(PixelOpsResize, SameResultOnOneThreadOrMany)
{
  std::vector<int> samples;
  for (int i = 0; i < 64 * 48 * 3; ++i)
    samples.push_back((i * 7919) % 256);
  TestImage src(64, 48, 3, 8, samples, 1);
  // Both directions scale by 0.625, so a destination pixel spans 1.6 source pixels and its average
  // needs fractional weights.
  TestImage many = TestImage::Filled(40, 30, 3, 8, S, 1);
  TestImage one = TestImage::Filled(40, 30, 3, 8, S, 1);
  ASSERT_EQ(Resize(src.View(), many.View(), Interpolation::Super), Status::Ok);
  SetWorkerThreads(1);
  const Status status = Resize(src.View(), one.View(), Interpolation::Super);
  // Reset before the assertion, which leaves the test on failure and would otherwise keep later
  // tests in this process on one thread.
  SetWorkerThreads(0);
  ASSERT_EQ(status, Status::Ok);
  EXPECT_EQ(one.Samples(), many.Samples());
}

}  // namespace
