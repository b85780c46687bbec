/*
 * Computes the camera tour over a review area and answers which position belongs to a frame. Build
 * has MakeLines lay out the scan lines, turns them into segments with AddMovingLine or AddStops,
 * and for random order lets Shuffle rearrange the stops and add the transitions. The segment list
 * and the frame total belong together: GetPositionAt and RebuildKeepingPlace find their segment
 * through Locate, which relies on both. A failed build leaves no segments and a total of 0.
 */
#include "viewer/documents/qixvReviewPath.h"

#include "annotations/qixAnnotationTransform.h"
#include "foundation/qixAngle.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace {

// Which lines run against their natural sense.
bool IsReversed(std::int32_t direction, std::size_t line)
{
  const bool odd = (line % 2) != 0;
  switch (direction) {
    case qixvReviewPath::kScanDown:
    case qixvReviewPath::kScanLeft:
      return false;
    case qixvReviewPath::kScanUp:
    case qixvReviewPath::kScanRight:
      return true;
    case qixvReviewPath::kHorizontal:
    case qixvReviewPath::kUp:
    case qixvReviewPath::kRight:
    case qixvReviewPath::kFly:
      return !odd;
    default:
      return odd;
  }
}

bool TurnsOnOddLines(std::int32_t direction)
{
  return direction == qixvReviewPath::kUp || direction == qixvReviewPath::kDown ||
         direction == qixvReviewPath::kLeft || direction == qixvReviewPath::kRight ||
         direction == qixvReviewPath::kFly;
}

// NaN fails the comparison, and infinity fails isfinite.
bool Positive(float value) { return value > 0.0f && std::isfinite(value); }

qixvSegmentDirection Between(const qixPosition& from, const qixPosition& to)
{
  return {to.x - from.x, to.y - from.y};
}

}  // namespace

bool qixvReviewPath::UsesRows(std::int32_t code)
{
  return code == kHorizontal || code == kLeft || code == kRight || code == kScanLeft || code == kScanRight ||
         code == kRandom;
}

void qixvReviewPath::Build() { Build(false); }

void qixvReviewPath::Build(bool keepOrder)
{
  m_segments.clear();
  m_totalFrames = 0;
  std::vector<Line> lines;
  float along = 0.0f;
  if (!MakeLines(lines, along)) return;

  const bool random = direction == kRandom;
  const bool stops = stepped || random;
  // The stops of every line, counted before anything is made.
  if (stops) {
    std::int64_t count = 0;
    for (const Line& line : lines) {
      const double dx = static_cast<double>(line.end.x) - line.start.x;
      const double dy = static_cast<double>(line.end.y) - line.start.y;
      const float length = static_cast<float>(std::sqrt(dx * dx + dy * dy));
      // The same formula as in AddStops, so that the limit is tested on the number of stops really
      // made. Leaving here keeps the path empty, as it was cleared above.
      count += static_cast<std::int64_t>(std::ceil((length + along) / along));
      if (count > kMaxFields) return;
    }
  }
  for (const Line& line : lines) {
    if (stops) {
      // Random stops get no transitions yet, because their neighbours are known only after
      // Shuffle.
      AddStops(line, along, !random);
    } else {
      AddMovingLine(line, along);
    }
  }
  if (random) Shuffle(keepOrder);

  // Summed in 64 bits, since many stops with many frames can exceed the 32-bit total.
  std::int64_t total = 0;
  for (const auto& segment : m_segments) total += segment->GetFrameCount();
  if (total <= 0 || total > INT32_MAX) {
    m_segments.clear();
    return;
  }
  m_totalFrames = static_cast<std::int32_t>(total);
}

bool qixvReviewPath::MakeLines(std::vector<Line>& lines, float& along) const
{
  if (area.IsEmpty() || framesPerField < 1 || !Positive(fieldWidth) || !Positive(fieldHeight)) return false;
  const bool rows = UsesRows(direction);
  const float across = rows ? fieldHeight : fieldWidth;
  along = rows ? fieldWidth : fieldHeight;
  // Rows are handled as columns in a frame turned by a further 90 degrees, so the loop below only
  // ever lays vertical strips.
  const double working = rows ? static_cast<double>(angle) + 90.0 : static_cast<double>(angle);

  qixPolygon turned = area;
  turned.Rotate(-working);
  const qixRectF box = turned.GetBoundingBox();
  // A box 100 wide with fields 30 across gives 4 columns. The negated test below also refuses a
  // NaN, and the limit is checked before the cast to an integer.
  const float columns = std::ceil((box.right - box.left) / across);
  if (!(columns >= 1.0f) || columns > static_cast<float>(kMaxFields)) return false;
  const std::int32_t n = static_cast<std::int32_t>(columns);

  // Centres the strips on the box, sharing the overhang between both sides: 4 strips of 30 over a
  // width of 100 reach 10 beyond each edge.
  const float x0 = static_cast<float>((static_cast<double>(box.left) + box.right) / 2.0) -
                   static_cast<float>(n - 1) * across / 2.0f;
  const auto turnBack = [working](float x, float y) { return RotatePoint({x, y}, {0.0f, 0.0f}, working); };

  qixPosition base;
  base.scale = scale;
  base.z = 0;
  base.mirror = 0;
  base.keep = 0;
  base.elevation = direction == kFly ? kFlyElevation : 0.0f;
  const float straight = NormalizeAngle(angle);
  const float turnedAngle = NormalizeAngle(angle + 180.0f);

  lines.reserve(static_cast<std::size_t>(n));
  for (std::int32_t i = 0; i < n; ++i) {
    const float x = x0 + static_cast<float>(i) * across;
    float yMin = 0.0f, yMax = 0.0f;
    // The strip's own extent is used rather than the box's, so lines are shorter where the area is
    // narrow. Without an extent the line falls back to the middle of the box.
    if (!turned.GetVerticalExtent(x - across / 2.0f, x + across / 2.0f, yMin, yMax)) {
      yMin = yMax = (box.top + box.bottom) / 2.0f;
    }
    // A strip shorter than one field is widened to exactly one, which makes start and end coincide
    // instead of crossing over.
    if (along > yMax - yMin) {
      const float middle = (yMin + yMax) / 2.0f;
      yMin = middle - along / 2.0f;
      yMax = middle + along / 2.0f;
    }
    const qixPointF from = turnBack(x, yMin + along / 2.0f);
    const qixPointF to = turnBack(x, yMax - along / 2.0f);
    Line line{base, base};
    line.start.x = from.x;
    line.start.y = from.y;
    line.end.x = to.x;
    line.end.y = to.y;
    if (IsReversed(direction, static_cast<std::size_t>(i))) std::swap(line.start, line.end);
    const bool turn = TurnsOnOddLines(direction) && (i % 2) != 0;
    line.start.angle = line.end.angle = turn ? turnedAngle : straight;
    lines.push_back(line);
  }
  return true;
}

void qixvReviewPath::Append(std::unique_ptr<qixvPathSegment> segment) { m_segments.push_back(std::move(segment)); }

void qixvReviewPath::AddMovingLine(const Line& line, float along)
{
  auto moving = std::make_unique<qixvConstantSegment>(line.start, line.end, along, framesPerField);
  if (m_segments.empty()) {
    // Only the very first line gets this opening stop, and it runs into the line without a
    // transition. Three lines with transitions therefore make 6 segments: stop, line, transition,
    // line, transition, line.
    Append(std::make_unique<qixvStaticSegment>(static_cast<float>(std::min(framesPerField, kMaxFirstStop)),
                                               line.start, Between(line.start, line.end)));
  } else if (transitionFrames > 0) {
    Append(std::make_unique<qixvTransitionSegment>(m_segments.back().get(), moving.get(), transitionFrames));
  }
  Append(std::move(moving));
}

void qixvReviewPath::AddStops(const Line& line, float along, bool withTransitions)
{
  const double dx = static_cast<double>(line.end.x) - line.start.x;
  const double dy = static_cast<double>(line.end.y) - line.start.y;
  const float length = static_cast<float>(std::sqrt(dx * dx + dy * dy));
  // A line of length 50 with fields of 20 gives ceil(70 / 20) = 4 stops. A line of length 0 gives
  // one stop, and its step stays zero, which avoids dividing by the length.
  const std::int32_t k = static_cast<std::int32_t>(std::ceil((length + along) / along));
  qixvSegmentDirection step;
  if (length > 0.0f) {
    step.x = static_cast<float>(along * dx / length);
    step.y = static_cast<float>(along * dy / length);
  }
  // Stops stay exactly one field apart and are centred on the line, so any excess is shared by
  // both ends. On a line from 0 to 50 with a step of 20, the 4 stops lie at -5, 15, 35 and 55.
  const float firstX = ((line.start.x + line.end.x) - step.x * static_cast<float>(k - 1)) / 2.0f;
  const float firstY = ((line.start.y + line.end.y) - step.y * static_cast<float>(k - 1)) / 2.0f;
  for (std::int32_t j = 0; j < k; ++j) {
    qixPosition stop = line.start;
    stop.x = firstX + static_cast<float>(j) * step.x;
    stop.y = firstY + static_cast<float>(j) * step.y;
    auto segment = std::make_unique<qixvStaticSegment>(static_cast<float>(framesPerField), stop, step);
    if (withTransitions && !m_segments.empty() && transitionFrames > 0) {
      Append(std::make_unique<qixvTransitionSegment>(m_segments.back().get(), segment.get(), transitionFrames));
    }
    Append(std::move(segment));
  }
}

void qixvReviewPath::Shuffle(bool keepOrder)
{
  // Relies on the list holding stops only, so that an index in the drawn order means a stop.
  const std::size_t count = m_segments.size();
  // A rebuild for a new speed keeps the drawn order, so that the tour does
  // not jump to another place when the speed changes.
  if (!keepOrder || m_randomOrder.size() != count) {
    m_randomOrder.resize(count);
    for (std::size_t i = 0; i < count; ++i) m_randomOrder[i] = i;
    std::random_device source;
    std::mt19937 generator(source());
    // A Fisher-Yates shuffle: place i swaps with a random place from 0 to i. The loop ends after i
    // = 1 and does not run for 0 or 1 stops.
    for (std::size_t i = count; i-- > 1;) {
      std::uniform_int_distribution<std::size_t> pick(0, i);
      std::swap(m_randomOrder[i], m_randomOrder[pick(generator)]);
    }
  }
  std::vector<std::unique_ptr<qixvPathSegment>> stops = std::move(m_segments);
  m_segments.clear();
  // Three stops with transitions need 5 places. The test for a count above 0 keeps 2 * count - 1
  // from wrapping.
  m_segments.reserve(transitionFrames > 0 && count > 0 ? 2 * count - 1 : count);
  for (std::size_t place = 0; place < count; ++place) {
    std::unique_ptr<qixvPathSegment> stop = std::move(stops[m_randomOrder[place]]);
    if (place > 0 && transitionFrames > 0) {
      Append(std::make_unique<qixvTransitionSegment>(m_segments.back().get(), stop.get(), transitionFrames));
    }
    Append(std::move(stop));
  }
}

bool qixvReviewPath::Locate(std::int32_t frame, Place& place) const
{
  if (m_totalFrames <= 0) return false;
  std::int32_t index = frame % m_totalFrames;
  // The remainder keeps the sign of the frame: with 100 frames, -1 gives -1 and becomes 99.
  if (index < 0) index += m_totalFrames;
  for (std::size_t i = 0; i < m_segments.size(); ++i) {
    const std::int32_t count = m_segments[i]->GetFrameCount();
    // With segments of 60 and 100 frames, frame 75 fails here once, drops to 15 and lands in the
    // second segment. A segment without frames is passed over.
    if (index < count) {
      place.segment = i;
      place.frame = index;
      return true;
    }
    index -= count;
  }
  return false;
}

qixPosition qixvReviewPath::GetPositionAt(std::int32_t frame) const
{
  Place place;
  if (!Locate(frame, place)) return {};
  return m_segments[place.segment]->GetPositionAt(place.frame);
}

std::int32_t qixvReviewPath::RebuildKeepingPlace(std::int32_t frame)
{
  Place place;
  const bool found = Locate(frame, place);
  float fraction = 0.0f;
  qixPosition old;
  if (found) {
    const qixvPathSegment& segment = *m_segments[place.segment];
    // The divisor is not 0: Locate only picks a segment with more frames than the index it
    // returns.
    fraction = static_cast<float>(place.frame) / static_cast<float>(segment.GetFrameCount());
    old = segment.GetPositionAt(place.frame);
  }
  // Destroys the old segments, so the fraction and the old position had to be taken before. The
  // segment index stays meaningful as long as only the speed changed, because the number of
  // segments does not depend on framesPerField.
  Build(true);
  if (!found || place.segment >= m_segments.size()) return 0;

  const qixvPathSegment& segment = *m_segments[place.segment];
  const std::int32_t count = segment.GetFrameCount();
  // First guess by proportion: frame 30 of 100 becomes frame 15 of 50. The clamp below keeps it
  // inside the segment.
  std::int32_t best = static_cast<std::int32_t>(static_cast<float>(count) * fraction);
  if (count > 0) {
    if (best >= count) best = count - 1;
    const auto distance = [&](std::int32_t k) {
      const qixPosition p = segment.GetPositionAt(k);
      const double dx = static_cast<double>(p.x) - old.x;
      const double dy = static_cast<double>(p.y) - old.y;
      return dx * dx + dy * dy;
    };
    double bestDistance = distance(best);
    for (std::int32_t k = 0; k < count; ++k) {
      const double d = distance(k);
      // Only a strictly nearer frame replaces the guess. At a stop, where the frames share one
      // position, the proportional guess therefore survives and the time already spent there is
      // kept.
      if (d < bestDistance) {
        best = k;
        bestDistance = d;
      }
    }
  } else {
    best = 0;
  }
  // Turns the frame within the segment into a frame of the whole tour.
  for (std::size_t i = 0; i < place.segment; ++i) best += m_segments[i]->GetFrameCount();
  return best;
}
