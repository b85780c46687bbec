/*
 * Calls the image operations with one spoilt argument at a time and checks the returned status and
 * that the destinations keep their fill. BadCases builds the table, and the test parameter is an
 * index into it. The table is built anew for each lookup, so its order must not change between
 * calls. A separate test checks that the status texts are distinct.
 */
#include "PixelOpsTestImage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <string>

namespace {

using namespace platform::pixelops;
using pixelopstest::TestImage;

// Differs from the 9 that fills the sources, so samples copied by mistake would show.
constexpr int S = 0x5A;

// A good 4 x 4 source and destination of each depth; each case spoils one
// thing and expects its status, with the destination left untouched.
struct Images {
  TestImage src8 = TestImage::Filled(4, 4, 3, 8, 9, 1);
  TestImage dst8 = TestImage::Filled(4, 4, 3, 8, S, 1);
  TestImage grey8 = TestImage::Filled(4, 4, 1, 8, 9);
  TestImage grey16 = TestImage::Filled(4, 4, 1, 16, S);
};

// The function receives its images when run, so the table owns none and cases cannot affect each
// other. The name also becomes part of the test's name.
struct BadCase {
  std::string name;
  std::function<Status(Images&)> run;
  Status expected;
};

// Changes a copy of the view: the image keeps its own description, while the copy still points at
// the same pixels unless the change replaces data.
ImageView With(ImageView v, std::function<void(ImageView&)> change)
{
  change(v);
  return v;
}

std::vector<BadCase> BadCases()
{
  // The lambdas capture these two by value because they outlive this function.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  return {
      // Views.
      {"null-source", [](Images& i) { return Copy(With(i.src8.View(), [](ImageView& v) { v.data = nullptr; }), i.dst8.View()); },
       Status::NullPointer},
      {"zero-width", [](Images& i) { return Copy(With(i.src8.View(), [](ImageView& v) { v.width = 0; }), i.dst8.View()); },
       Status::BadSize},
      {"negative-height",
       [](Images& i) { return Mirror(With(i.dst8.View(), [](ImageView& v) { v.height = -4; }), Axis::Both); },
       Status::BadSize},
      {"huge-width",
       [](Images& i) { return Mirror(With(i.dst8.View(), [](ImageView& v) { v.width = kMaxDimension + 1; }), Axis::Both); },
       Status::BadSize},
      {"stride-shorter-than-row",
       [](Images& i) { return Copy(i.src8.View(), With(i.dst8.View(), [](ImageView& v) { v.stride = 11; })); },
       Status::BadStride},
      {"negative-stride",
       [](Images& i) { return Mirror(With(i.dst8.View(), [](ImageView& v) { v.stride = -13; }), Axis::Both); },
       Status::BadStride},
      {"stride-above-32-bits",
       [](Images& i) { return Mirror(With(i.dst8.View(), [](ImageView& v) { v.stride = 1LL << 32; }), Axis::Both); },
       Status::BadStride},
      {"odd-stride-16-bit",
       [](Images& i) {
         // A row of four 16-bit samples takes 8 bytes, so 9 is long enough and only its oddness
         // can be refused.
         return Mirror(With(i.grey16.View(), [](ImageView& v) { v.stride = 9; v.height = 1; }), Axis::Both);
       },
       Status::BadStride},
      {"odd-address-16-bit",
       [](Images& i) {
         // Three samples from the second byte end at byte 7 of the 8-byte row, so the view stays
         // inside the image and only its address is wrong.
         return Mirror(With(i.grey16.View(), [](ImageView& v) { v.data = static_cast<char*>(v.data) + 1; v.width = 3; }),
                       Axis::Both);
       },
       Status::BadAlignment},
      {"two-channels",
       [](Images& i) { return Mirror(With(i.grey8.View(), [](ImageView& v) { v.channels = 2; v.width = 2; }), Axis::Both); },
       Status::BadFormat},
      {"depth-12", [](Images& i) { return Mirror(With(i.grey16.View(), [](ImageView& v) { v.depth = 12; }), Axis::Both); },
       Status::BadFormat},
      {"bad-axis", [](Images& i) { return Mirror(i.dst8.View(), static_cast<Axis>(7)); }, Status::BadArgument},
      // Pairs of views.
      {"copy-size-mismatch",
       [](Images& i) { return Copy(i.src8.View(), With(i.dst8.View(), [](ImageView& v) { v.width = 3; })); },
       Status::SizeMismatch},
      {"copy-depth-mismatch",
       [](Images& i) { return Copy(i.grey8.View(), i.grey16.View()); }, Status::FormatMismatch},
      {"subview-outside", [](Images& i) { return Copy(SubView(i.src8.View(), {2, 2, 3, 1}), i.dst8.View()); },
       Status::NullPointer},
      // Resizing and rotation.
      {"resize-src-roi-outside",
       [](Images& i) {
         // Columns 1 to 4 are asked for, but the last one is 3.
         return Resize(i.src8.View(), {1, 0, 4, 4}, i.dst8.View(), {0, 0, 4, 4}, {}, Interpolation::Linear);
       },
       Status::BadRoi},
      {"resize-empty-dst-roi",
       [](Images& i) {
         // A rectangle without area is refused, not treated as nothing to do.
         return Resize(i.src8.View(), {0, 0, 4, 4}, i.dst8.View(), {0, 0, 0, 4}, {}, Interpolation::Linear);
       },
       Status::BadRoi},
      {"resize-negative-roi",
       [](Images& i) {
         // The right edge, -1 + 2 = 1, is inside; only the negative start is wrong.
         return Resize(i.src8.View(), {-1, 0, 2, 2}, i.dst8.View(), {0, 0, 4, 4}, {}, Interpolation::Linear);
       },
       Status::BadRoi},
      {"resize-zero-factor",
       [](Images& i) {
         // One bad factor is enough: the other is a valid 1.0 here and in the next case.
         return Resize(i.src8.View(), {0, 0, 4, 4}, i.dst8.View(), {0, 0, 4, 4}, {0.0, 1.0, 0, 0}, Interpolation::Linear);
       },
       Status::BadFactor},
      {"resize-nan-factor",
       [nan](Images& i) {
         return Resize(i.src8.View(), {0, 0, 4, 4}, i.dst8.View(), {0, 0, 4, 4}, {1.0, nan, 0, 0}, Interpolation::Cubic);
       },
       Status::BadFactor},
      {"resize-infinite-shift",
       [inf](Images& i) {
         // The factors are good, so an infinite shift gives BadArgument where a bad factor gives
         // BadFactor.
         return Resize(i.src8.View(), {0, 0, 4, 4}, i.dst8.View(), {0, 0, 4, 4}, {1.0, 1.0, inf, 0}, Interpolation::Cubic);
       },
       Status::BadArgument},
      {"resize-unknown-interpolation",
       [](Images& i) { return Resize(i.src8.View(), i.dst8.View(), static_cast<Interpolation>(3)); },
       Status::BadInterpolation},
      {"resize-channel-mismatch",
       [](Images& i) { return Resize(i.grey8.View(), i.dst8.View(), Interpolation::Linear); }, Status::FormatMismatch},
      {"rotate-nan-angle",
       [nan](Images& i) {
         // The rectangles are valid, which leaves the angle as the only reason to refuse.
         return Rotate(i.src8.View(), {0, 0, 4, 4}, i.dst8.View(), {0, 0, 4, 4}, nan, 0, 0, Interpolation::Linear);
       },
       Status::BadArgument},
      {"rotate-dst-roi-outside",
       [](Images& i) {
         // Rows 1 to 4 are asked for, one past the last row. The angle of 0 is valid.
         return Rotate(i.src8.View(), {0, 0, 4, 4}, i.dst8.View(), {0, 1, 4, 4}, 0, 0, 0, Interpolation::Linear);
       },
       Status::BadRoi},
      // Filters.
      {"sharpen-roi-outside",
       [](Images& i) { return Sharpen(i.src8.View(), {3, 3, 2, 2}, SubView(i.dst8.View(), {0, 0, 2, 2})); },
       Status::BadRoi},
      {"sharpen-dst-not-roi-size",
       [](Images& i) { return Sharpen(i.src8.View(), {1, 1, 2, 2}, i.dst8.View()); }, Status::SizeMismatch},
      {"sharpen-empty-roi",
       [](Images& i) { return Sharpen(i.src8.View(), {1, 1, 0, 2}, i.dst8.View()); }, Status::BadRoi},
      {"box-zero-mask", [](Images& i) { return BoxFilter(i.src8.View(), i.dst8.View(), {0, 3}); }, Status::BadMask},
      {"box-huge-mask", [](Images& i) { return BoxFilter(i.src8.View(), i.dst8.View(), {3, 256}); }, Status::BadMask},
      {"sobel-colour-source",
       [](Images& i) { return Sobel(i.src8.View(), {0, 0, 4, 4}, i.grey16.View(), SobelMask::Mask3x3); },
       Status::BadFormat},
      {"sobel-8-bit-destination",
       [](Images& i) { return Sobel(i.grey8.View(), {0, 0, 4, 4}, i.grey8.View(), SobelMask::Mask3x3); },
       Status::BadFormat},
      {"sobel-unknown-mask",
       [](Images& i) { return Sobel(i.grey8.View(), {0, 0, 4, 4}, i.grey16.View(), static_cast<SobelMask>(44)); },
       Status::BadMask},
      // Depth and tables.
      {"shift-too-far", [](Images& i) { return ConvertDepth(i.grey8.View(), i.grey16.View(), 17); }, Status::BadArgument},
      {"lut-without-tables", [](Images& i) { return ApplyLut(i.src8.View(), i.dst8.View(), Lut{}); }, Status::NullPointer},
      // Statistics.
      {"mean-null-output", [](Images& i) { return Mean(i.src8.View(), nullptr); }, Status::NullPointer},
      {"histogram-empty-span", [](Images& i) { return Histogram(i.src8.View(), {}); }, Status::BadArgument},
  };
}

// The parameter is the case's position in BadCases, not the case itself.
class BadArguments : public testing::TestWithParam<int> {};

TEST_P(BadArguments, GiveAStatusAndWriteNothing)
{
  // Copied, because the vector returned by BadCases is gone after this statement.
  const BadCase c = BadCases()[GetParam()];
  // Fresh images for each case, so nothing written by one can hide in another.
  Images images;
  EXPECT_EQ(c.run(images), c.expected) << StatusText(c.expected);
  // 4 x 4 pixels of 3 channels make 48 samples; the grey image below has 16. Both are checked
  // whichever one the case used, which also covers operations that work in place.
  EXPECT_EQ(images.dst8.Samples(), std::vector<int>(48, S));
  EXPECT_EQ(images.grey16.Samples(), std::vector<int>(16, S));
  EXPECT_TRUE(images.dst8.PaddingIntact());
}

// Range leaves out its end, so the indices run from 0 to the last case, and a case added to the
// table is picked up without a change here.
INSTANTIATE_TEST_SUITE_P(PixelOps, BadArguments, testing::Range(0, static_cast<int>(BadCases().size())),
                         [](const testing::TestParamInfo<int>& info) {
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names, so "zero-width" becomes "zero_width". Names must stay unique
                           // after this change.
                           std::string name = BadCases()[info.param].name;
                           for (char& ch : name)
                             if (ch == '-')
                               ch = '_';
                           return name;
                         });

TEST(PixelOpsStatus, EveryStatusHasItsOwnText)
{
  std::set<std::string> texts;
  // Relies on the codes being consecutive from Ok to Internal. A status added after Internal would
  // not be visited.
  for (int s = static_cast<int>(Status::Ok); s <= static_cast<int>(Status::Internal); ++s) {
    const std::string text = StatusText(static_cast<Status>(s));
    EXPECT_FALSE(text.empty());
    // insert reports false when an earlier status already had this text.
    EXPECT_TRUE(texts.insert(text).second) << text;
  }
  EXPECT_STREQ(StatusText(Status::Ok), "Ok");
}

}  // namespace
