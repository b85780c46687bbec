/*
 * Turns stops, straight lines and the eased moves between them into one view position per frame.
 * Stops and lines work from their own values, while a transition asks its two neighbours for their
 * end states and solves its motion once in Prepare, so that GetPositionAt just evaluates it. A
 * line's step depends on its frame count, so after a change of speed the lines must be retimed
 * before the transitions beside them. Frame arguments are not range checked.
 */
#include "viewer/documents/qixvPathSegment.h"

#include "foundation/qixAngle.h"
#include "foundation/qixException.h"

#include <cmath>
#include <limits>

namespace {

// Frame counts are kept well inside 32 bits so that a tour's sum of them
// cannot overflow.
constexpr double kMaxSegmentFrames = 1 << 26;

std::int32_t RoundFrames(double frames)
{
  // Written as a negated test so that NaN also gives 0. The limit is applied before the cast
  // because converting an infinite or too large double to an integer is undefined.
  if (!(frames > 0.0)) return 0;
  const double rounded = std::round(frames);
  return rounded > kMaxSegmentFrames ? static_cast<std::int32_t>(kMaxSegmentFrames)
                                     : static_cast<std::int32_t>(rounded);
}

bool IsTransition(const qixvPathSegment* segment)
{
  // Null gives false, so callers test for null separately.
  return dynamic_cast<const qixvTransitionSegment*>(segment) != nullptr;
}

}  // namespace

void qixvPathSegment::Retime(float) {}

// ---- Static segment ----------------------------------------------------

qixvStaticSegment::qixvStaticSegment(float hold, const qixPosition& position, qixvSegmentDirection direction)
    : qixvPathSegment(hold), m_position(position), m_direction(direction), m_frameCount(RoundFrames(hold))
{
}

qixvSegmentEnd qixvStaticSegment::GetStart() const { return {m_position, 0.0f, 0.0f}; }

qixvSegmentEnd qixvStaticSegment::GetEnd() const { return {m_position, 0.0f, 0.0f}; }

qixPosition qixvStaticSegment::GetPositionAt(std::int32_t frame) const
{
  qixPosition position = m_position;
  if (frame == 0) position.keep = 1;
  return position;
}

// ---- Constant segment --------------------------------------------------

qixvConstantSegment::qixvConstantSegment(const qixPosition& start, const qixPosition& end, float fieldExtent,
                                         std::int32_t framesPerField)
    : qixvPathSegment(static_cast<float>(framesPerField)), m_start(start), m_end(end), m_fieldExtent(fieldExtent)
{
  // The members must be set before this call, which derives the frame count from them.
  Retime(static_cast<float>(framesPerField));
}

void qixvConstantSegment::Retime(float framesPerField)
{
  const double ex = static_cast<double>(m_end.x) - m_start.x;
  const double ey = static_cast<double>(m_end.y) - m_start.y;
  const float length = static_cast<float>(std::sqrt(ex * ex + ey * ey));
  const float perFrame = m_fieldExtent / framesPerField;
  // A field without extent or a speed without frames moves nowhere: no
  // frames rather than a division by zero.
  if (!(perFrame > 0.0f) || !std::isfinite(perFrame)) {
    m_frameCount = 0;
    return;
  }
  // A line of (300, 400) is 500 long; with an extent of 1000 and 60 frames per field, the view
  // covers 16.67 per frame and the line lasts 30 frames. A line shorter than half a frame's
  // distance rounds to 0 frames.
  m_frameCount = RoundFrames(static_cast<double>(length / perFrame));
}

qixvSegmentEnd qixvConstantSegment::WithStep(const qixPosition& position) const
{
  qixvSegmentEnd state{position, 0.0f, 0.0f};
  if (m_frameCount > 0) {
    // Divides by the rounded frame count rather than using the nominal speed, so the reported step
    // agrees with GetPositionAt: 300 over 30 frames is 10 per frame, and frame 29 stands at 290.
    state.dx = static_cast<float>(static_cast<double>(m_end.x - m_start.x) / m_frameCount);
    state.dy = static_cast<float>(static_cast<double>(m_end.y - m_start.y) / m_frameCount);
  }
  return state;
}

qixvSegmentEnd qixvConstantSegment::GetStart() const { return WithStep(m_start); }

qixvSegmentEnd qixvConstantSegment::GetEnd() const { return WithStep(m_end); }

qixPosition qixvConstantSegment::GetPositionAt(std::int32_t frame) const
{
  qixPosition position = m_start;
  // Avoids dividing by zero; the start is returned with its keep flag as it was.
  if (m_frameCount <= 0) return position;
  const float t = static_cast<float>(frame) / static_cast<float>(m_frameCount);
  position.x = m_start.x + static_cast<float>(static_cast<double>(m_end.x - m_start.x) * t);
  position.y = m_start.y + static_cast<float>(static_cast<double>(m_end.y - m_start.y) * t);
  if (frame == 0 || frame == m_frameCount - 1) position.keep = 1;
  return position;
}

qixvSegmentDirection qixvConstantSegment::GetDirection() const
{
  return {m_end.x - m_start.x, m_end.y - m_start.y};
}

// ---- Transition segment ------------------------------------------------

qixvEasing qixvEase(float vs, float ve, float c, std::int32_t n)
{
  if ((vs == 0.0f && ve == 0.0f && c == 0.0f) || n <= 0) return {};
  const double dn = n;
  const double g = 2.0 * c * c - 2.0 * c * dn * (vs + ve) + dn * dn * (static_cast<double>(vs) * vs + static_cast<double>(ve) * ve);
  const double r = std::sqrt(2.0) * std::sqrt(g);  // NaN for g < 0: no acceleration below
  double a1 = 0.0, a2 = 0.0;
  const double p = r + 2.0 * c - dn * vs - dn * ve;
  const double t1 = (r + 2.0 * c - 2.0 * dn * vs) * dn / (2.0 * p);
  // A root counts only if its switch lies within the frames. When p is 0, t1 is not finite or NaN,
  // the test fails and a1 stays 0.
  if (t1 >= 0.0 && t1 < dn) a1 = p / (dn * dn);
  const double q = r - 2.0 * c + dn * vs + dn * ve;
  const double t2 = (r - 2.0 * c + 2.0 * dn * vs) * dn / (2.0 * q);
  if (t2 >= 0.0 && t2 < dn) a2 = -q / (dn * dn);
  // The usable root of larger size wins. For vs = ve = 2, c = 20 and n = 10 both roots are 0, and
  // the axis simply keeps its velocity.
  if (std::fabs(a1) > std::fabs(a2)) return {static_cast<float>(a1), static_cast<float>(t1)};
  // An unusable candidate (NaN or outside the frames) brings no switch
  // frame either: the axis then keeps its start velocity.
  if (a2 == 0.0) return {0.0f, std::isfinite(t2) && t2 >= 0.0 && t2 < dn ? static_cast<float>(t2) : 0.0f};
  return {static_cast<float>(a2), static_cast<float>(t2)};
}

qixvTransitionSegment::qixvTransitionSegment(const qixvPathSegment* previous, const qixvPathSegment* next,
                                             std::int32_t frames)
    : qixvPathSegment(0.0f), m_previous(previous), m_next(next), m_frameCount(frames < 0 ? 0 : frames)
{
  Prepare();
}

qixvSegmentEnd qixvTransitionSegment::GetStart() const
{
  if (m_previous == nullptr || IsTransition(m_previous)) throw qixViewException(8, "no valid previous segment");
  return m_previous->GetEnd();
}

qixvSegmentEnd qixvTransitionSegment::GetEnd() const
{
  if (m_next == nullptr || IsTransition(m_next)) throw qixViewException(8, "no valid next segment");
  return m_next->GetStart();
}

qixvSegmentDirection qixvTransitionSegment::GetDirection() const
{
  throw qixViewException(8, "GetDirection() is only valid for non-transitional segments");
}

void qixvTransitionSegment::Retime(float) { Prepare(); }

void qixvTransitionSegment::Prepare()
{
  // These calls throw on a missing or transition neighbour, so m_previous can be used below
  // without a check.
  m_startState = GetStart();
  m_endState = GetEnd();
  const qixvSegmentEnd& s = m_startState;
  const qixvSegmentEnd& e = m_endState;

  float d = NormalizeAngle(e.position.angle - s.position.angle);
  if (d >= 360.0f) d = 0.0f;  // a whole turn is no turn
  if (d != 0.0f) {
    const qixvSegmentDirection dir = m_previous->GetDirection();
    // The sign tells on which side of the travel direction the target lies. With direction (1, 0),
    // a target 10 lower in y and d = 90, cross is -10 and the turn becomes -270. A cross of 0
    // keeps the positive turn.
    const float cross = dir.x * (e.position.y - s.position.y) - dir.y * (e.position.x - s.position.x);
    if (cross < 0.0f) d -= 360.0f;
  }

  const std::int32_t n = m_frameCount;
  const qixvEasing ex = qixvEase(s.dx, e.dx, e.position.x - s.position.x, n);
  const qixvEasing ey = qixvEase(s.dy, e.dy, e.position.y - s.position.y, n);
  m_ax = ex.acceleration;
  m_tx = ex.switchFrame;
  m_ay = ey.acceleration;
  m_ty = ey.switchFrame;
  // Offset and velocity at the switch frame, from which the braking phase continues. In the
  // example of qixvEase they are 50 and 20.
  m_px = m_ax * m_tx * m_tx * 0.5f + s.dx * m_tx;
  m_py = m_ay * m_ty * m_ty * 0.5f + s.dy * m_ty;
  m_sx = m_ax * m_tx + s.dx;
  m_sy = m_ay * m_ty + s.dy;
  // 64 bits, because n * n overflows 32 bits above 46340 frames. The factor 4 makes each half
  // cover d / 2: d = 90 over 30 frames gives 0.4, and 0.2 * 15 * 15 = 45 at the middle.
  const std::int64_t nn = static_cast<std::int64_t>(n) * n;
  m_k = nn > 0 ? d * 4.0f / static_cast<float>(nn) : 0.0f;
}

qixPosition qixvTransitionSegment::GetPositionAt(std::int32_t frame) const
{
  const qixvSegmentEnd& s = m_startState;
  qixPosition position = s.position;
  const float f = static_cast<float>(frame);
  const float f2 = static_cast<float>(static_cast<std::int64_t>(frame) * frame);
  if (m_tx >= f) {
    position.x = s.position.x + f * s.dx + f2 * m_ax * 0.5f;
  } else {
    const float u = f - m_tx;
    // Braking phase: with offset 50, velocity 20 and acceleration 4, frame 7 is two frames past
    // the switch and gives 50 + 40 - 8 = 82.
    position.x = s.position.x + m_px + u * m_sx - u * u * m_ax * 0.5f;
  }
  if (m_ty >= f) {
    position.y = s.position.y + f * s.dy + f2 * m_ay * 0.5f;
  } else {
    const float u = f - m_ty;
    position.y = s.position.y + m_py + u * m_sy - u * u * m_ay * 0.5f;
  }
  const float n = static_cast<float>(m_frameCount);
  float angle;
  if (f <= n * 0.5f) {
    angle = s.position.angle + m_k * 0.5f * f2;
  } else {
    const float rest = n - f;
    // Counts back from the target angle, so the turn runs into it without accumulated error. For a
    // turn of -270 from 0 to 90 the halves meet at -135 and 225, the same angle once normalised.
    angle = m_endState.position.angle - rest * rest * m_k * 0.5f;
  }
  angle = NormalizeAngle(angle);
  // Keeps the angle below 360 should the normalised value come out as a whole turn.
  position.angle = angle >= 360.0f ? 0.0f : angle;
  return position;
}
