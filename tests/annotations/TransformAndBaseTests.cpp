// The coordinate transform, the rounding and geometry helpers, and the
// behaviour shared by every shape (hit testing, colours, bounds).
#include "annotations/qixAnnotation.h"
#include "annotations/qixFreehandAnnotation.h"
#include "annotations/qixRulerAnnotation.h"
#include "tests/annotations/AnnotationTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <random>
#include <thread>
#include <vector>

namespace {

using qixtest::ParsedXml;
using qixtest::Transform;

TEST(AnnotationTransform, RoundsHalfAwayFromZero)
{
  const qixAnnotationTransform unit = Transform(1.0f, 0.0f);
  const struct {
    float in;
    std::int32_t out;
  } cases[] = {{2.5f, 3}, {-2.5f, -3}, {0.49f, 0}, {-0.49f, 0}, {0.0f, 0}, {10.9f, 11}};
  for (const auto& c : cases)
    EXPECT_EQ(TransformPointRounded(unit, {c.in, c.in}), (qixPoint{c.out, c.out})) << c.in;
}

TEST(AnnotationTransform, ExtremeValuesSaturateInsteadOfOverflowing)
{
  const qixAnnotationTransform t{2000000000, -2000000000, 1000.0f, 1000.0f, 40.0f};
  EXPECT_EQ(TransformPointRounded(t, {1e9f, -1e9f}),
            (qixPoint{std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::min()}));
  EXPECT_EQ(TransformPointRounded(t, {std::nanf(""), 0.0f}).x, 0);
  // The difference X - origin does not fit in 32 bits here.
  EXPECT_FLOAT_EQ(InverseTransformX(t, -2000000000), -4000000.0f);
  EXPECT_EQ(RoundToInt32(1e300), std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(FloorToInt32(-1e300), std::numeric_limits<std::int32_t>::min());
}

TEST(AnnotationTransform, FileCoordinatesSurviveReadingAndWritingAgain)
{
  // A realistic slide: an origin in the tens of millions of nanometres, where
  // single precision would step by whole nanometres.
  const qixAnnotationTransform t{12345678, -23456789, 252.7f, 247.3f, 20.0f};
  std::mt19937 random(7);
  std::uniform_int_distribution<std::int32_t> offset(-8000000, 8000000);
  for (int i = 0; i < 20000; ++i) {
    const qixPoint file{t.originX + offset(random), t.originY + offset(random)};
    ASSERT_EQ(TransformPointRounded(t, InverseTransformPoint(t, file)), file) << i;
  }
}

TEST(AnnotationTransform, UncalibratedImagesNeverDivideByZero)
{
  const qixAnnotationTransform none = qixtest::PixelTransform();
  EXPECT_FALSE(none.IsCalibrated());
  EXPECT_FALSE(none.WritesNanometres());
  const qixPointF p = InverseTransformPoint(none, {1234, -56});
  EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
  // A lens alone does not make nanometres out of pixels.
  EXPECT_FALSE((qixAnnotationTransform{0, 0, 0.0f, 0.0f, 40.0f}).WritesNanometres());
  EXPECT_FALSE((qixAnnotationTransform{0, 0, 250.0f, std::nanf(""), 40.0f}).WritesNanometres());
  EXPECT_TRUE((qixAnnotationTransform{0, 0, 250.0f, 250.0f, 40.0f}).WritesNanometres());
}

TEST(AnnotationGeometry, InflateRectKeepsTheRoundedCentre)
{
  EXPECT_EQ(InflateRect({0, 0, 10, 10}, 4), (qixRect{-2, -2, 12, 12}));
  EXPECT_EQ(InflateRect({0, 0, 11, 5}, 0), (qixRect{0, 0, 11, 5}));
  EXPECT_EQ(InflateRect({-35, 0, 35, 100}, 10), (qixRect{-40, -5, 40, 105}));
  EXPECT_EQ(CentredRect({0, 0}, qixSize{3, 3}), (qixRect{-2, -2, 1, 1}));
}

TEST(AnnotationGeometry, RotatePointTurnsXTowardsY)
{
  const qixPointF p = RotatePoint({10.0f, 0.0f}, {}, 90.0);
  EXPECT_NEAR(p.x, 0.0f, 1e-5f);
  EXPECT_NEAR(p.y, 10.0f, 1e-5f);
  const qixPointF q = RotatePoint({2.0f, 1.0f}, {1.0f, 1.0f}, 180.0);
  EXPECT_NEAR(q.x, 0.0f, 1e-5f);
  EXPECT_NEAR(q.y, 1.0f, 1e-5f);
}

TEST(AnnotationHitHelpers, SegmentsPolylinesAndParallelograms)
{
  // A segment of length 0 measures the distance to its one point.
  EXPECT_TRUE(IsNearSegment({3.0f, 4.0f}, {0.0f, 0.0f}, {0.0f, 0.0f}, 10.0f));
  EXPECT_FALSE(IsNearSegment({3.0f, 4.1f}, {0.0f, 0.0f}, {0.0f, 0.0f}, 10.0f));
  // Beyond an end: the distance to the nearer end, not to the line.
  EXPECT_FALSE(IsNearSegment({13.0f, 0.0f}, {0.0f, 0.0f}, {10.0f, 0.0f}, 4.0f));
  EXPECT_TRUE(IsNearSegment({12.0f, 0.0f}, {0.0f, 0.0f}, {10.0f, 0.0f}, 4.0f));
  EXPECT_TRUE(IsNearSegment({5.0f, 2.0f}, {0.0f, 0.0f}, {10.0f, 0.0f}, 4.0f));
  EXPECT_FALSE(IsNearSegment({5.0f, 2.01f}, {0.0f, 0.0f}, {10.0f, 0.0f}, 4.0f));

  EXPECT_FALSE(IsNearPolyline({0.0f, 0.0f}, {{0.0f, 0.0f}}, 1.0f, true));
  const std::vector<qixPointF> square{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  // Only the closing edge passes near (-1, 5); the pick distance is 3.
  EXPECT_TRUE(IsNearPolyline({-1.0f, 5.0f}, square, 0.5f, true));
  EXPECT_FALSE(IsNearPolyline({-1.0f, 5.0f}, square, 0.5f, false));
  EXPECT_FALSE(IsNearPolyline({-4.0f, 5.0f}, square, 0.5f, true));

  EXPECT_TRUE(IsInParallelogram({0.0f, 0.0f}, {0, 0}, {10, 0}, {10, 5}));
  EXPECT_TRUE(IsInParallelogram({10.0f, 5.0f}, {0, 0}, {10, 0}, {10, 5}));
  EXPECT_FALSE(IsInParallelogram({10.1f, 5.0f}, {0, 0}, {10, 0}, {10, 5}));
  EXPECT_FALSE(IsInParallelogram({5.0f, -0.1f}, {0, 0}, {10, 0}, {10, 5}));
}

TEST(AnnotationHitHelpers, ResizeCursorSectors)
{
  const struct {
    double degrees;
    const char* cursor;
  } cases[] = {{0, "resizeh"},       {22.4, "resizeh"},     {22.5, "resizetlbr"}, {67.4, "resizetlbr"},
               {67.5, "resizev"},    {112.5, "resizebltr"}, {157.5, "resizeh"},   {202.5, "resizetlbr"},
               {247.5, "resizev"},   {292.5, "resizebltr"}, {337.5, "resizeh"},   {-10, "resizeh"},
               {-300, "resizetlbr"}, {405, "resizetlbr"},   {800, "resizeh"},     {-800, "resizeh"}};
  for (const auto& c : cases)
    EXPECT_EQ(GetResizeCursorClass(c.degrees), c.cursor) << c.degrees;
}

TEST(AnnotationBase, ColourAndOwnerAreReadFromTheElement)
{
  const struct {
    const char* attributes;
    unsigned red, green, blue;
  } cases[] = {
      {"color=\"#FF8000\"", 255, 128, 0}, {"color=\"Red\"", 0, 0, 0},   {"color=\"#ff80\"", 0, 0, 0},
      {"", 0, 0, 0},                      {"color=\"cyan\"", 0, 255, 255},
  };
  for (const auto& c : cases) {
    ParsedXml xml(std::string("<annotation type=\"linearmeasure\" owner=\"ann\" ") + c.attributes + "/>");
    qixRulerAnnotation ruler(xml.Element(), Transform(1.0f, 0.0f), true);
    EXPECT_EQ(ruler.GetColour().GetRed8(), c.red) << c.attributes;
    EXPECT_EQ(ruler.GetColour().GetGreen8(), c.green) << c.attributes;
    EXPECT_EQ(ruler.GetColour().GetBlue8(), c.blue) << c.attributes;
    EXPECT_EQ(ruler.GetOwner(), "ann");
  }
}

TEST(AnnotationBase, EveryEightBitColourSurvivesTheHexForm)
{
  for (unsigned v = 0; v < 256; ++v) {
    const qixString hex = FormatString("#%02x%02x%02x", v, 255 - v, v / 2);
    EXPECT_EQ(qixColor(hex).GetHexString(), hex);
  }
}

TEST(AnnotationBase, HitTestGrowsTheBoundsByEightViewPixels)
{
  qixFreehandAnnotation square(Transform(1.0f, 0.0f), 3, true);
  square.SetVertices({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
  // Scale 0.5: the bounds (0, 0, 10, 10) grow by 4 to (-2, -2, 12, 12), and
  // the outline is picked within 3.
  EXPECT_TRUE(square.HitTest({11.4f, 5.0f}, {}, 0.5f));
  EXPECT_FALSE(square.HitTest({11.6f, 5.0f}, {}, 0.5f));  // rounds onto the open right edge
  EXPECT_TRUE(square.HitTest({-2.0f, 5.0f}, {}, 0.5f));
  EXPECT_FALSE(square.HitTest({5.0f, 5.0f}, {}, 0.5f));  // inside, but far from every edge
}

TEST(AnnotationBase, BoundsAreaIsSixtyFourBit)
{
  qixRulerAnnotation ruler(Transform(1.0f, 0.0f), 1);
  ruler.SetEnds({0.0f, 0.0f}, {100000.0f, 100000.0f});
  EXPECT_EQ(ruler.GetBoundsArea(), 10000000000LL);
  ruler.SetEnds({-3.0e9f, -3.0e9f}, {3.0e9f, 3.0e9f});
  EXPECT_EQ(ruler.GetBoundsArea(), std::numeric_limits<std::int64_t>::max());
}

TEST(AnnotationBase, MoveToPlacesTheCentre)
{
  qixRulerAnnotation ruler(Transform(1.0f, 0.0f), 1);
  ruler.SetEnds({0.0f, 0.0f}, {4.0f, 2.0f});
  ruler.MoveTo({10.0f, 10.0f});
  EXPECT_EQ(ruler.GetCentre(), (qixPointF{10.0f, 10.0f}));
  EXPECT_EQ(ruler.GetFirstEnd(), (qixPointF{8.0f, 9.0f}));
}

}  // namespace

// Shapes are made on a loader's thread while a view's thread changes its
// own and compares the count with its last picture's: every change on
// every thread moves the count, so that no changed picture looks current.
TEST(AnnotationChangeCount, CountsEveryChangeOfEveryThread)
{
  constexpr int kThreads = 4;
  constexpr int kChanges = 100000;
  const std::uint64_t start = qixAnnotation::GetChangeCount();
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&go] {
      while (!go.load()) std::this_thread::yield();
      for (int i = 0; i < kChanges; ++i) qixAnnotation::NoteChange();
    });
  go.store(true);
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(qixAnnotation::GetChangeCount(), start + std::uint64_t{kThreads} * kChanges);
}
