// The segments of a review path: frame counts, positions and seams.
#include "viewer/documents/qixvPathSegment.h"

#include "foundation/qixException.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Every test position has scale 4, which lets a test see that a segment carries the scale along.
qixPosition At(float x, float y, float angle = 0.0f)
{
  qixPosition p(x, y, 4.0f, angle);
  return p;
}

struct FrameCountCase {
  float length;  // in field extents
  std::int32_t framesPerField;
  std::int32_t frames;
};

TEST(PathSegment, ConstantSegmentFrameCounts)
{
  // 1 field at 8 frames: 8; 2.5 fields: 20; a length of 2.5 frames: 3 (half
  // away from zero); nothing: 0.
  const FrameCountCase cases[] = {{1.0f, 8, 8}, {2.5f, 8, 20}, {2.5f / 8.0f, 8, 3}, {0.0f, 8, 0}};
  for (const FrameCountCase& c : cases) {
    // The count is length / extent * frames per field: 2000 / 800 * 8 = 20, and 250 / 800 * 8 =
    // 2.5, which rounds to 3.
    const qixvConstantSegment segment(At(0, 0), At(0, 800.0f * c.length), 800.0f, c.framesPerField);
    EXPECT_EQ(segment.GetFrameCount(), c.frames) << c.length;
    EXPECT_EQ(segment.GetTiming(), static_cast<float>(c.framesPerField));
  }
}

TEST(PathSegment, ConstantSegmentPositionsAndKeepFlags)
{
  // 200 units in fields of 25, one frame each, make 8 frames with a step of 25.
  const qixvConstantSegment segment(At(-100, 0), At(100, 0), 25.0f, 1);
  ASSERT_EQ(segment.GetFrameCount(), 8);
  const qixPosition first = segment.GetPositionAt(0);
  EXPECT_EQ(first.x, -100.0f);
  EXPECT_EQ(first.keep, 1);
  EXPECT_EQ(segment.GetPositionAt(3).keep, 0);
  // Frame 7 lies at -100 + 7 * 25 = 75. The end point at 100 is not a frame of this segment;
  // GetEnd reports it.
  const qixPosition last = segment.GetPositionAt(7);
  EXPECT_EQ(last.keep, 1);
  EXPECT_FLOAT_EQ(last.x, 100.0f - 200.0f / 8.0f);  // one step short of the end
  EXPECT_EQ(last.scale, 4.0f);

  const qixvSegmentEnd start = segment.GetStart();
  const qixvSegmentEnd end = segment.GetEnd();
  // The dx of an end is the step per frame, while GetDirection gives the whole way, 200, without
  // scaling it to length 1.
  EXPECT_FLOAT_EQ(start.dx, 25.0f);
  EXPECT_FLOAT_EQ(end.dx, 25.0f);
  EXPECT_EQ(end.position.x, 100.0f);
  EXPECT_EQ(segment.GetDirection().x, 200.0f);

  // A single frame is first and last at once and must still be marked.
  const qixvConstantSegment single(At(0, 0), At(0, 10), 10.0f, 1);
  ASSERT_EQ(single.GetFrameCount(), 1);
  EXPECT_EQ(single.GetPositionAt(0).keep, 1);

  const qixvConstantSegment still(At(5, 5), At(5, 5), 10.0f, 8);
  EXPECT_EQ(still.GetFrameCount(), 0);
  // Without frames there is no step to divide out; the result has to be 0 and not NaN, which would
  // fail this comparison.
  EXPECT_EQ(still.GetStart().dx, 0.0f);
  EXPECT_EQ(still.GetEnd().dy, 0.0f);
}

TEST(PathSegment, RetimeDoublesTheFramesAndKeepsTheTiming)
{
  qixvConstantSegment segment(At(0, 0), At(0, 4200), 800.0f, 8);
  EXPECT_EQ(segment.GetFrameCount(), 42);
  // Retime takes a new number of frames per field: 4200 / 800 * 16 = 84 instead of 42. The timing
  // reported stays the 8 from construction.
  segment.Retime(16.0f);
  EXPECT_EQ(segment.GetFrameCount(), 84);
  EXPECT_EQ(segment.GetTiming(), 8.0f);
  // A speed without distance per frame gives no frames, not a division by
  // zero.
  segment.Retime(0.0f);
  EXPECT_EQ(segment.GetFrameCount(), 0);
  const qixvConstantSegment empty(At(0, 0), At(0, 100), 0.0f, 8);
  EXPECT_EQ(empty.GetFrameCount(), 0);
}

TEST(PathSegment, StaticSegmentHoldsAndMarksItsFirstFrame)
{
  // The duration is in frames and rounds to the nearest: 2.5 gives 3 and 0.4 gives 0. The last
  // argument is the direction, which GetDirection returns although the segment does not move.
  const qixvStaticSegment hold(2.5f, At(3, 4, 90), {1, 0});
  EXPECT_EQ(hold.GetFrameCount(), 3);
  EXPECT_EQ(qixvStaticSegment(0.4f, At(0, 0), {}).GetFrameCount(), 0);
  EXPECT_EQ(hold.GetPositionAt(0).keep, 1);
  EXPECT_EQ(hold.GetPositionAt(1).keep, 0);
  EXPECT_EQ(hold.GetPositionAt(2).x, 3.0f);
  EXPECT_EQ(hold.GetStart().dx, 0.0f);
  EXPECT_EQ(hold.GetEnd().position.angle, 90.0f);
  EXPECT_EQ(hold.GetDirection().x, 1.0f);
}

// Neighbours at the same place and at rest leave nothing to accelerate, so the values are compared
// exactly.
TEST(PathSegment, TransitionBetweenEqualStillPositionsStaysPut)
{
  const qixvStaticSegment a(8, At(10, 20), {1, 0});
  const qixvStaticSegment b(8, At(10, 20), {1, 0});
  const qixvTransitionSegment t(&a, &b, 30);
  EXPECT_EQ(t.GetFrameCount(), 30);
  EXPECT_EQ(t.GetAccelerationX(), 0.0f);
  EXPECT_EQ(t.GetAccelerationY(), 0.0f);
  EXPECT_EQ(t.GetAngularAcceleration(), 0.0f);
  for (std::int32_t f = 0; f < 30; ++f) {
    const qixPosition p = t.GetPositionAt(f);
    EXPECT_EQ(p.x, 10.0f);
    EXPECT_EQ(p.y, 20.0f);
    EXPECT_EQ(p.angle, 0.0f);
  }
}

TEST(PathSegment, TransitionFromRestAcceleratesAndBrakes)
{
  const qixvStaticSegment a(8, At(0, 0), {1, 0});
  const qixvStaticSegment b(8, At(1000, 0), {1, 0});
  const std::int32_t n = 40;
  // With a constant acceleration of 4 * 1000 / 40² = 2.5 for one half and the reverse for the
  // other, frame 1 lies at 1.25, frame 20 at 500 and frame 39 at 998.75, all inside the bounds
  // below. Steps 20 and 21 are then equally long, hence the tolerance of one frame for the
  // fastest.
  const qixvTransitionSegment t(&a, &b, n);
  float previous = 0.0f;
  float previousStep = 0.0f;
  float biggestStep = 0.0f;
  std::int32_t fastest = 0;
  for (std::int32_t f = 1; f < n; ++f) {
    const float x = t.GetPositionAt(f).x;
    const float step = x - previous;
    EXPECT_GT(step, 0.0f) << f;
    if (step > biggestStep) {
      biggestStep = step;
      fastest = f;
    }
    previous = x;
    // After the loop this holds the final step, which has to be as small as the first.
    previousStep = step;
  }
  // Fastest around the middle, slow at both ends, arriving at the end.
  EXPECT_NEAR(fastest, n / 2, 1);
  EXPECT_LT(t.GetPositionAt(1).x, 5.0f);
  EXPECT_LT(previousStep, 5.0f);
  EXPECT_NEAR(previous, 1000.0f, 2.0f);
  EXPECT_NEAR(t.GetPositionAt(n / 2).x, 500.0f, 1.0f);
}

TEST(PathSegment, TransitionMatchesTheStepsOfMovingNeighbours)
{
  const qixvConstantSegment a(At(0, 0), At(0, 1000), 100.0f, 10);  // 10 per frame down
  const qixvConstantSegment b(At(500, 1000), At(500, 0), 100.0f, 10);
  // The transition has to leave at +10 per frame in y and arrive at -10, the steps of its
  // neighbours, while it crosses 500 in x. Otherwise the speed would jump at the seams.
  const qixvTransitionSegment t(&a, &b, 60);
  EXPECT_NEAR(t.GetPositionAt(1).y - t.GetPositionAt(0).y, 10.0f, 1.0f);
  EXPECT_NEAR(t.GetPositionAt(59).y - t.GetPositionAt(58).y, -10.0f, 1.0f);
  EXPECT_NEAR(t.GetPositionAt(59).x, 500.0f, 10.0f);
}

TEST(PathSegment, TransitionTurnsBySideOfTravel)
{
  // 270 degrees to go: +270 when the next start lies on the positive side
  // of the previous direction, -90 (through 359) on the negative side.
  const qixvStaticSegment from(8, At(0, 0, 0), {1, 0});
  const qixvStaticSegment below(8, At(0, 100, 270), {1, 0});
  const qixvStaticSegment above(8, At(0, -100, 270), {1, 0});
  // Over 20 frames the accelerations are 270 * 4 / 400 = 2.7 and -90 * 4 / 400 = -0.9. Half of
  // that times 5² puts frame 5 at about 33.75 and -11.25 degrees, the latter reported as 348.75.
  const qixvTransitionSegment positive(&from, &below, 20);
  const qixvTransitionSegment negative(&from, &above, 20);
  EXPECT_FLOAT_EQ(positive.GetAngularAcceleration(), 270.0f * 4 / 400);
  EXPECT_FLOAT_EQ(negative.GetAngularAcceleration(), -90.0f * 4 / 400);
  EXPECT_GT(positive.GetPositionAt(5).angle, 0.0f);
  EXPECT_LT(positive.GetPositionAt(5).angle, 90.0f);
  EXPECT_GT(negative.GetPositionAt(5).angle, 300.0f);
  EXPECT_NEAR(positive.GetPositionAt(19).angle, 270.0f, 2.0f);
  EXPECT_NEAR(negative.GetPositionAt(19).angle, 270.0f, 1.0f);
}

TEST(PathSegment, TransitionsNeedNonTransitionNeighbours)
{
  const qixvStaticSegment a(8, At(0, 0), {1, 0});
  const qixvStaticSegment b(8, At(100, 0), {1, 0});
  const qixvTransitionSegment t(&a, &b, 10);
  // Gives the message as text, so that a call which does not throw fails the comparison with "no
  // exception". Exceptions of another type pass through to gtest.
  const auto message = [](auto make) -> std::string {
    try {
      make();
    } catch (const qixViewException& e) {
      EXPECT_EQ(e.GetErrorCode(), 8);
      return e.GetMessage().c_str();
    }
    return "no exception";
  };
  // The side of a turn depends on the previous segment's direction, which a transition refuses to
  // give, as the last check shows. A null neighbour is refused with the same message.
  EXPECT_EQ(message([&] { qixvTransitionSegment(&t, &b, 10); }), "no valid previous segment");
  EXPECT_EQ(message([&] { qixvTransitionSegment(&a, &t, 10); }), "no valid next segment");
  EXPECT_EQ(message([&] { qixvTransitionSegment(nullptr, &b, 10); }), "no valid previous segment");
  EXPECT_EQ(message([&] { t.GetDirection(); }), "GetDirection() is only valid for non-transitional segments");
}

}  // namespace
