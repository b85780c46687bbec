// The review path: strips, line order and sense, timing, wrap and rebuilds.
#include "viewer/documents/qixvReviewPath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <set>

// Allocations counted on this thread while a test asks for them, through
// the sanitizer runtime's allocation hooks (every build of the tests runs
// under AddressSanitizer or ThreadSanitizer): the per-frame query must not
// allocate.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QIX_REVIEW_COUNTS_ALLOCATIONS 1
// Checks the frame-by-frame tours that qixvReviewPath builds over an area: how many frames they
// last, where their lines and stops lie, and how a rebuild keeps the viewer's place. Many tests
// set the path's public fields through Fill, which ends in Build, and then read the segments or
// ask GetPositionAt for a frame. Line and CountOf tell the segment kinds apart by dynamic type,
// because stops, moving lines and transitions share one list. The last test counts heap
// allocations during position queries, through hooks in the sanitizer runtime and a thread-local
// counter.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, std::size_t),
                                                         void (*free_hook)(const volatile void*));
#endif

namespace {

// The hooks stay installed once set, so this flag limits the count to the measured stretch. Both
// variables are per thread: an allocation on another thread sees its own flag, still false, and
// leaves this count alone.
thread_local bool g_counting = false;
thread_local std::size_t g_allocations = 0;

#ifdef QIX_REVIEW_COUNTS_ALLOCATIONS
// Runs inside the allocator on the allocating thread, so it must not allocate itself or it would
// be entered again.
void CountAllocation(const volatile void*, std::size_t)
{
  if (g_counting) ++g_allocations;
}
// The hooks are installed as a pair. Frees leave the count as it is, so deleting the probe below
// does not disturb it.
void IgnoreFree(const volatile void*) {}
#endif

// The whole slide of 10000 x 5000 pixels, fields 1000 x 800, 8 frames per
// field, 67 transition frames.
void Fill(qixvReviewPath& path, std::int32_t direction, bool stepped, std::int32_t transitions = 67)
{
  path.area = qixPolygon(qixRect{-5000, -2500, 5000, 2500});
  path.angle = 0.0f;
  path.fieldWidth = 1000.0f;
  path.fieldHeight = 800.0f;
  path.scale = 4.0f;
  path.framesPerField = 8;
  path.transitionFrames = transitions;
  path.direction = direction;
  path.stepped = stepped;
  // Build takes the fields above as its input, so it runs last. Tests that change a field
  // afterwards build again before they look at the segments.
  path.Build();
}

// Finds the index-th moving line by counting only constant segments, so the opening stop and the
// transitions do not shift the index. The path keeps ownership of the result, and nullptr means
// there are not that many lines.
const qixvConstantSegment* Line(const qixvReviewPath& path, std::size_t index)
{
  std::size_t seen = 0;
  for (const auto& segment : path.GetSegments()) {
    if (const auto* line = dynamic_cast<const qixvConstantSegment*>(segment.get())) {
      if (seen++ == index) return line;
    }
  }
  return nullptr;
}

// With false this counts everything that is not a transition, stops and moving lines alike: the
// continuous vertical tour would give 11, its opening stop and 10 lines.
std::size_t CountOf(const qixvReviewPath& path, bool transitions)
{
  std::size_t n = 0;
  for (const auto& segment : path.GetSegments()) {
    const bool isTransition = dynamic_cast<const qixvTransitionSegment*>(segment.get()) != nullptr;
    if (isTransition == transitions) ++n;
  }
  return n;
}

TEST(ReviewPath, VerticalContinuousTour)
{
  qixvReviewPath path;
  Fill(path, qixvReviewPath::kVertical, false);
  // 8 frames of opening stop + 10 lines of 42 + 9 transitions of 67 = 1031.
  EXPECT_EQ(path.GetTotalFrames(), 1031);
  // An 8-frame stop, then 10 lines with 9 transitions.
  ASSERT_EQ(path.GetSegments().size(), 20u);
  EXPECT_EQ(path.GetSegments()[0]->GetFrameCount(), 8);
  for (std::size_t i = 0; i < 10; ++i) {
    const qixvConstantSegment* line = Line(path, i);
    ASSERT_NE(line, nullptr);
    // The view centre stays half a field inside the area, so it travels 5000 - 800 = 4200 pixels;
    // at 8 frames per 800 pixels that is 42 frames.
    EXPECT_EQ(line->GetFrameCount(), 42);
    const float x = -4500.0f + 1000.0f * static_cast<float>(i);
    // Even lines run towards larger y and odd ones back, so each line starts at the end where the
    // one before it stopped.
    const float down = (i % 2 == 0) ? 1.0f : -1.0f;
    EXPECT_FLOAT_EQ(line->GetStart().position.x, x) << i;
    EXPECT_FLOAT_EQ(line->GetStart().position.y, -2100.0f * down) << i;
    EXPECT_FLOAT_EQ(line->GetEnd().position.y, 2100.0f * down) << i;
    EXPECT_EQ(line->GetStart().position.angle, 0.0f);
    EXPECT_EQ(line->GetStart().position.scale, 4.0f);
  }
  EXPECT_EQ(path.GetPositionAt(0).x, -4500.0f);
  EXPECT_EQ(path.GetPositionAt(0).y, -2100.0f);
}

TEST(ReviewPath, VerticalSteppedTour)
{
  qixvReviewPath path;
  Fill(path, qixvReviewPath::kVertical, true);
  // 10 columns of 7 stops give 70 stops of 8 frames, and the 69 gaps between them last 67 frames:
  // 560 + 4623 = 5183.
  EXPECT_EQ(path.GetTotalFrames(), 5183);
  EXPECT_EQ(CountOf(path, false), 70u);
  EXPECT_EQ(CountOf(path, true), 69u);
  // Column 0 steps down from -2400 to 2400, column 1 up again.
  const auto& segments = path.GetSegments();
  for (std::size_t j = 0; j < 7; ++j) {
    // Stops and transitions alternate, so stop n is segment 2n; column 1 begins at stop 7, segment
    // 14.
    const qixPosition stop = segments[2 * j]->GetPositionAt(0);
    EXPECT_FLOAT_EQ(stop.x, -4500.0f);
    EXPECT_FLOAT_EQ(stop.y, -2400.0f + 800.0f * static_cast<float>(j)) << j;
    const qixPosition back = segments[2 * (7 + j)]->GetPositionAt(0);
    EXPECT_FLOAT_EQ(back.x, -3500.0f);
    EXPECT_FLOAT_EQ(back.y, 2400.0f - 800.0f * static_cast<float>(j)) << j;
  }
}

// The second line separates the directions: the same sense again for the scans, the opposite sense
// for the tours that go to and fro. secondAngle then tells a plain return (0) from one with the
// field turned by 180 degrees, where the motion seen within the field stays the same.
struct OrderCase {
  std::int32_t direction;
  float firstX0, firstY0, firstX1, firstY1;   // line 0, start and end
  float secondX0, secondY0, secondX1, secondY1;  // line 1
  float secondAngle;
};

TEST(ReviewPath, DirectionsOrderAndTurnTheLines)
{
  // Rows (fields 1000 wide along, 800 across): 5000 / 800 -> 7 rows, the
  // first centred at y = -2400; lines from x = -4500 to 4500.
  const OrderCase cases[] = {
      {qixvReviewPath::kScanDown, -4500, -2100, -4500, 2100, -3500, -2100, -3500, 2100, 0},
      {qixvReviewPath::kScanUp, -4500, 2100, -4500, -2100, -3500, 2100, -3500, -2100, 0},
      {qixvReviewPath::kScanRight, -4500, -2400, 4500, -2400, -4500, -1600, 4500, -1600, 0},
      {qixvReviewPath::kScanLeft, 4500, -2400, -4500, -2400, 4500, -1600, -4500, -1600, 0},
      {qixvReviewPath::kLeft, 4500, -2400, -4500, -2400, -4500, -1600, 4500, -1600, 180},
      {qixvReviewPath::kHorizontal, -4500, -2400, 4500, -2400, 4500, -1600, -4500, -1600, 0},
      {qixvReviewPath::kUp, -4500, 2100, -4500, -2100, -3500, -2100, -3500, 2100, 180},
  };
  // The direction is streamed with each check, because the loop would otherwise not show which
  // case failed.
  for (const OrderCase& c : cases) {
    qixvReviewPath path;
    Fill(path, c.direction, false);
    const qixvConstantSegment* first = Line(path, 0);
    const qixvConstantSegment* second = Line(path, 1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    const float tolerance = 0.01f;
    EXPECT_NEAR(first->GetStart().position.x, c.firstX0, tolerance) << c.direction;
    EXPECT_NEAR(first->GetStart().position.y, c.firstY0, tolerance) << c.direction;
    EXPECT_NEAR(first->GetEnd().position.x, c.firstX1, tolerance) << c.direction;
    EXPECT_NEAR(first->GetEnd().position.y, c.firstY1, tolerance) << c.direction;
    EXPECT_NEAR(second->GetStart().position.x, c.secondX0, tolerance) << c.direction;
    EXPECT_NEAR(second->GetStart().position.y, c.secondY0, tolerance) << c.direction;
    EXPECT_NEAR(second->GetEnd().position.x, c.secondX1, tolerance) << c.direction;
    EXPECT_NEAR(second->GetEnd().position.y, c.secondY1, tolerance) << c.direction;
    EXPECT_EQ(first->GetStart().position.angle, 0.0f) << c.direction;
    EXPECT_EQ(second->GetStart().position.angle, c.secondAngle) << c.direction;
  }
}

TEST(ReviewPath, FlyTiltsEveryPosition)
{
  qixvReviewPath fly;
  Fill(fly, qixvReviewPath::kFly, false);
  qixvReviewPath flat;
  Fill(flat, qixvReviewPath::kVertical, false);
  // A step of 37 frames is shorter than a line (42) or a transition (67), so every segment gets at
  // least one sample, frame 0 covering the opening stop.
  for (std::int32_t f = 0; f < fly.GetTotalFrames(); f += 37) {
    EXPECT_EQ(fly.GetPositionAt(f).elevation, -60.0f) << f;
    EXPECT_EQ(flat.GetPositionAt(f).elevation, 0.0f) << f;
  }
}

TEST(ReviewPath, NoTransitionsWithoutTransitionFrames)
{
  qixvReviewPath path;
  Fill(path, qixvReviewPath::kVertical, false, 0);
  EXPECT_EQ(CountOf(path, true), 0u);
  // Without transitions only the opening stop and 10 lines of 42 frames remain.
  EXPECT_EQ(path.GetTotalFrames(), 8 + 420);
  // The first stop lasts min(frames per field, 60).
  path.framesPerField = 91;
  path.Build();
  EXPECT_EQ(path.GetSegments()[0]->GetFrameCount(), 60);
}

TEST(ReviewPath, RandomOrderKeepsItsStopsThroughARebuild)
{
  // One row of 5 fields.
  qixvReviewPath path;
  path.area = qixPolygon(qixRect{-2500, -400, 2500, 400});
  path.fieldWidth = 1000.0f;
  path.fieldHeight = 800.0f;
  path.framesPerField = 8;
  path.transitionFrames = 30;
  path.direction = qixvReviewPath::kRandom;
  path.Build();
  // 5 stops with 4 transitions between them.
  ASSERT_EQ(path.GetSegments().size(), 9u);
  std::vector<float> order;
  std::set<float> xs;
  for (std::size_t i = 0; i < 9; ++i) {
    const bool transition = dynamic_cast<const qixvTransitionSegment*>(path.GetSegments()[i].get()) != nullptr;
    EXPECT_EQ(transition, i % 2 == 1) << i;
    if (!transition) {
      order.push_back(std::round(path.GetSegments()[i]->GetPositionAt(0).x));
      xs.insert(order.back());
    }
  }
  // The set proves that each field is visited exactly once whatever the order; rounding makes the
  // float positions comparable by equality.
  EXPECT_EQ(xs, (std::set<float>{-2000, -1000, 0, 1000, 2000}));

  path.framesPerField = 16;
  path.RebuildKeepingPlace(50);
  std::vector<float> after;
  // Even segments are the stops. Their sequence must equal the one drawn by the first Build, so a
  // change of timing must not shuffle the tour again.
  for (std::size_t i = 0; i < 9; i += 2) after.push_back(std::round(path.GetSegments()[i]->GetPositionAt(0).x));
  EXPECT_EQ(after, order);
}

TEST(ReviewPath, FramesWrapAtBothEnds)
{
  qixvReviewPath path;
  Fill(path, qixvReviewPath::kVertical, false);
  const std::int32_t total = path.GetTotalFrames();
  EXPECT_EQ(path.GetPositionAt(-1), path.GetPositionAt(total - 1));
  EXPECT_EQ(path.GetPositionAt(total), path.GetPositionAt(0));
  // Several tours below zero: with 1031 frames this asks for -3088. Adding the total once would
  // still leave a negative frame, so the wrap has to work by remainder.
  EXPECT_EQ(path.GetPositionAt(-3 * total + 5), path.GetPositionAt(5));
}

TEST(ReviewPath, RebuildKeepsThePlaceOnTheLine)
{
  qixvReviewPath path;
  Fill(path, qixvReviewPath::kVertical, false);
  // Line 0 occupies frames 8 to 49; frame 29 is its middle.
  const qixPosition before = path.GetPositionAt(29);
  path.framesPerField = 16;
  const std::int32_t frame = path.RebuildKeepingPlace(29);
  // Twice the frames per field doubles the line from 42 to 84 frames.
  EXPECT_EQ(path.GetSegments()[1]->GetFrameCount(), 84);
  // The first stop now lasts 16 frames; the old middle is near frame 42 of
  // the longer line.
  EXPECT_NEAR(frame - path.GetSegments()[0]->GetFrameCount(), 2 * 21, 1);
  // One frame of the longer line covers 4200 / 84 = 50 pixels, so the place may be off by about
  // one frame.
  EXPECT_NEAR(path.GetPositionAt(frame).y, before.y, 50.0f);
  EXPECT_NEAR(path.GetPositionAt(frame).x, before.x, 0.01f);
}

TEST(ReviewPath, UntourableAreasGiveNoPath)
{
  struct Case {
    const char* name;
    qixPolygon area;
    float width, height;
    std::int32_t framesPerField;
  };
  // The last case would need 100000 / 0.001, about 100 million, strips in one direction alone, so
  // it must be refused rather than built.
  const Case cases[] = {
      {"no points", qixPolygon(), 1000, 800, 8},
      {"one point", qixPolygon(std::vector<qixPointF>{{5, 5}}), 1000, 800, 8},
      {"zero field", qixPolygon(qixRect{0, 0, 100, 100}), 0, 800, 8},
      {"negative field", qixPolygon(qixRect{0, 0, 100, 100}), 1000, -1, 8},
      {"no frames per field", qixPolygon(qixRect{0, 0, 100, 100}), 1000, 800, 0},
      {"tiny field", qixPolygon(qixRect{-50000, -50000, 50000, 50000}), 0.001f, 0.001f, 8},
  };
  for (const Case& c : cases) {
    for (bool stepped : {false, true}) {
      qixvReviewPath path;
      path.area = c.area;
      path.fieldWidth = c.width;
      path.fieldHeight = c.height;
      path.framesPerField = c.framesPerField;
      path.stepped = stepped;
      path.Build();
      EXPECT_TRUE(path.IsEmpty()) << c.name;
      EXPECT_EQ(path.GetTotalFrames(), 0) << c.name;
      // An empty path has no frame to wrap to, so the query has to give a default position without
      // taking a remainder by zero.
      EXPECT_EQ(path.GetPositionAt(7).x, 0.0f) << c.name;
      EXPECT_EQ(path.RebuildKeepingPlace(7), 0) << c.name;
    }
  }
}

TEST(ReviewPath, NarrowStripsGiveOneStopAtTheirMiddle)
{
  qixvReviewPath path;
  path.area = qixPolygon(qixRect{-400, -100, 400, 100});  // shorter than a field
  path.fieldWidth = 1000.0f;
  path.fieldHeight = 800.0f;
  path.framesPerField = 8;
  path.direction = qixvReviewPath::kVertical;
  path.stepped = true;
  path.Build();
  // The area is smaller than one field both ways, so there is a single stop at its centre and
  // nothing to make a transition to.
  ASSERT_EQ(path.GetSegments().size(), 1u);
  EXPECT_EQ(path.GetPositionAt(0).x, 0.0f);
  EXPECT_EQ(path.GetPositionAt(0).y, 0.0f);
  path.stepped = false;
  path.Build();
  EXPECT_EQ(path.GetTotalFrames(), 8);  // the first stop; the line lasts 0 frames
}

TEST(ReviewPath, PositionQueriesDoNotAllocate)
{
#ifndef QIX_REVIEW_COUNTS_ALLOCATIONS
  GTEST_SKIP() << "allocations are counted through the sanitizer runtime";
#else
  // A static local installs the hooks once per process, even if the test is repeated; a second
  // installation would count each allocation twice.
  static const bool installed = __sanitizer_install_malloc_and_free_hooks(CountAllocation, IgnoreFree) != 0;
  ASSERT_TRUE(installed);
  qixvReviewPath path;
  Fill(path, qixvReviewPath::kVertical, true);
  float sum = 0.0f;
  g_allocations = 0;
  g_counting = true;
  // The volatile pointer keeps the compiler from removing the new and delete pair, so a count of
  // one proves that the hook runs.
  int* volatile probe = new int(1);  // the counter itself works
  delete probe;
  const std::size_t probed = g_allocations;
  g_allocations = 0;
  // Starts before frame 0 and runs past the end so that wrapped queries are measured too. The sum
  // gives the results a use, which keeps the loop from being optimised away.
  for (std::int32_t f = -10; f < path.GetTotalFrames() + 10; ++f) sum += path.GetPositionAt(f).x;
  // Counting stops before the checks, since the test framework may allocate in them.
  g_counting = false;
  EXPECT_EQ(probed, 1u);
  EXPECT_EQ(g_allocations, 0u);
  EXPECT_TRUE(std::isfinite(sum));
#endif
}

}  // namespace
