// The navigator's animation planners: given a target and n frames they set
// the first-frame rates and linear decays that the frame step (Tick)
// consumes, so that the view arrives after n rendered frames. They move
// nothing themselves.
#include "viewer/documents/qixvNavigator.h"

#include "annotations/qixAnnotationTransform.h"
#include "foundation/qixAngle.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

std::int32_t AtLeastOne(std::int32_t frames)
{
  return frames < 1 ? 1 : frames;
}

// The per-frame change of a zoom rate towards 1 over n frames.
float ZoomRateStep(float rate, float firstRate, std::int32_t frames)
{
  const float n = static_cast<float>(frames);
  return std::fabs(firstRate - 1.0f) / (rate > 1.0f ? -n : n);
}

float ZoomDecay(float rate, std::int32_t frames)
{
  return rate == 0.0f ? 0.0f : std::fabs(rate - 1.0f) / -static_cast<float>(frames);
}

// A solved rate of exactly 1 has nothing to zoom and a decay of 0 that would
// never end it: plan no zoom at all.
float PlannedZoomRate(float rate)
{
  return rate == 1.0f ? 0.0f : rate;
}

// Bisection of a monotone simulation: mid values until the simulation hits
// the target exactly or neither bound moves any more.
template <class Simulate>
float Bisect(float lo, float hi, float target, Simulate simulate)
{
  float previousLo = 0.0f;
  float previousHi = 0.0f;
  for (;;) {
    const float mid = (hi + lo) * 0.5f;
    const float result = simulate(mid);
    if (result == target)
      return mid;
    if (result > target)
      hi = mid;
    else
      lo = mid;
    if (hi == previousHi && lo == previousLo)
      return (hi + lo) * 0.5f;
    previousHi = hi;
    previousLo = lo;
  }
}

}  // namespace

float qixvNavigator::SolveZoomRate(float s0, float s1, std::int32_t frames)
{
  const std::int32_t n = AtLeastOne(frames);
  return Bisect(0.0f, 100.0f, s1, [s0, n](float first) {
    float scale = s0;
    float rate = first;
    const float step = std::fabs(first - 1.0f) / (first > 1.0f ? -static_cast<float>(n) : static_cast<float>(n));
    for (std::int32_t i = 0; i < n; ++i) {
      scale *= rate;
      rate += step;
    }
    return scale;
  });
}

float qixvNavigator::SolvePanVelocity(float s0, float rate, float distance, std::int32_t frames)
{
  const std::int32_t n = AtLeastOne(frames);
  // The velocity is in view pixels: below one image pixel per view pixel
  // the answer lies beyond |d|. The steps cover at least v times the
  // smallest scale passed, so |d| / that scale bounds the search.
  float smallest = s0;
  float scale = s0;
  float r = rate;
  const float step = ZoomRateStep(rate, rate, n);
  for (std::int32_t i = 0; i < n; ++i) {
    scale *= r;
    r += step;
    smallest = std::min(smallest, scale);
  }
  const float d = std::fabs(distance) * (smallest > 0.0f && smallest < 1.0f ? 1.0f / smallest : 1.0f);
  return Bisect(-d, d, distance, [s0, rate, n](float first) {
    float scale = s0;
    float r = rate;
    float v = first;
    float covered = 0.0f;
    const float zoomStep = ZoomRateStep(rate, rate, n);
    const float velocityStep = first / -static_cast<float>(n);
    for (std::int32_t i = 0; i < n; ++i) {
      scale *= r;
      r += zoomStep;
      covered += v * scale;
      v += velocityStep;
    }
    return covered;
  });
}

void qixvNavigator::ZoomTo(float scale, std::int32_t frames, bool stopFirst)
{
  if (m_locked)
    return;
  const std::int32_t n = AtLeastOne(frames);
  if (stopFirst)
    Stop(true);
  Announce();
  m_zoomRate = PlannedZoomRate(SolveZoomRate(m_position.scale, ClampScale(scale), n));
  m_zoomDecay = ZoomDecay(m_zoomRate, n);
  if (!m_destinationValid)
    m_destination = m_position;
  m_destination.scale = scale;
  m_destinationValid = true;
}

void qixvNavigator::ZoomAbout(float scale, std::int32_t frames, const qixPoint& anchorViewPoint)
{
  if (m_locked)
    return;
  const std::int32_t n = AtLeastOne(frames);
  Stop(true);
  m_zoomRate = PlannedZoomRate(SolveZoomRate(m_position.scale, ClampScale(scale), n));
  m_zoomDecay = ZoomDecay(m_zoomRate, n);
  SetAnchor(anchorViewPoint);
}

void qixvNavigator::QuickZoomAbout(const qixPoint& anchorViewPoint, float scale)
{
  if (m_locked)
    return;
  Announce();
  m_zoomRate = PlannedZoomRate(SolveZoomRate(m_position.scale, ClampScale(scale), 5));
  m_zoomDecay = ZoomDecay(m_zoomRate, 5);
  SetAnchor(anchorViewPoint);
  m_destinationValid = false;
}

void qixvNavigator::MoveAndZoomTo(const qixPointF& centre, float scale, std::int32_t frames)
{
  if (m_locked)
    return;
  const std::int32_t n = AtLeastOne(frames);
  Announce();
  const qixPointF target = ClampCentre(centre);
  const float s0 = m_position.scale;
  const float rate = SolveZoomRate(s0, ClampScale(scale), n);
  m_vx = SolvePanVelocity(s0, rate, target.x - m_position.x, n);
  m_vy = SolvePanVelocity(s0, rate, target.y - m_position.y, n);
  m_zoomRate = PlannedZoomRate(rate);
  m_zoomDecay = ZoomDecay(m_zoomRate, n);
  m_dx = m_vx / -static_cast<float>(n);
  m_dy = m_vy / -static_cast<float>(n);
  if (!m_destinationValid)
    m_destination = m_position;
  m_destination.x = target.x;
  m_destination.y = target.y;
  m_destination.scale = scale;
  m_destinationValid = true;
}

void qixvNavigator::MoveTo(const qixPointF& centre, float scale, float elevation, std::int32_t frames)
{
  if (m_locked)
    return;
  MoveAndZoomTo(centre, scale, frames);
  AnimateElevation(elevation, frames);
  if (!m_destinationValid)
    m_destination = m_position;
  m_destination.x = centre.x;
  m_destination.y = centre.y;
  m_destination.scale = scale;
  m_destination.elevation = elevation;
  m_destinationValid = true;
}

void qixvNavigator::AnimateTo(const qixPosition& position, std::int32_t frames)
{
  if (m_locked)
    return;
  MoveAndZoomTo({position.x, position.y}, position.scale, frames);
  AnimateElevation(position.elevation, frames);
  RotateTo(position.angle, frames, 0);
  m_position.mirror = position.mirror;
  m_position.z = position.z;
  m_destination = position;
  m_destinationValid = true;
}

void qixvNavigator::RotateTo(float angle, std::int32_t frames, std::int32_t direction)
{
  if (m_locked)
    return;
  const std::int32_t n = AtLeastOne(frames);
  const float a = NormalizeAngle(angle);
  float d = a - m_position.angle;
  if (d > 180.0f)
    d -= 360.0f;
  else if (d < -180.0f)
    d += 360.0f;
  if (direction == -1 && d > 0.0f)
    d -= 360.0f;
  if (direction == 1 && d < 0.0f)
    d += 360.0f;
  if (n == 1) {
    // The linear decay below needs two frames (it divides by 1 - n): one
    // frame turns at once.
    SetRotationRate(0.0f, 0.0f);
    m_position.angle = a;
  } else {
    const float rate = 2.0f * d / static_cast<float>(n);
    SetRotationRate(rate, rate / static_cast<float>(1 - n));
  }
  m_destination = m_position;
  m_destination.angle = a;
  m_destinationValid = true;
}

void qixvNavigator::AnimateElevation(float elevation, std::int32_t frames)
{
  if (m_locked)
    return;
  const std::int32_t n = AtLeastOne(frames);
  Announce();
  // The rates of n frames falling linearly to 0 sum to rate * (n + 1) / 2:
  // this first rate covers exactly the difference, and the last frame lands
  // on the target.
  m_elevationRate = 2.0f * (elevation - m_position.elevation) / static_cast<float>(n + 1);
  m_elevationDecay = -m_elevationRate / static_cast<float>(n);
  m_elevationTarget = elevation;
  m_elevationFramesLeft = n;
  m_elevationTargetValid = m_elevationRate != 0.0f;
  if (!m_destinationValid)
    m_destination = m_position;
  m_destination.elevation = elevation;
  m_destinationValid = true;
}

void qixvNavigator::ApplyInertia()
{
  if (m_inertiaDecay > 0.0f) {
    Stop(true);
    return;
  }
  const qixPointF v = m_vx != 0.0f || m_vy != 0.0f ? qixPointF{m_vx, m_vy} : m_sampledVelocity;
  const double theta = std::atan2(static_cast<double>(v.y), static_cast<double>(v.x)) * 180.0 / std::numbers::pi;
  const qixPointF decay = RotatePoint({m_inertiaDecay, 0.0f}, {0.0f, 0.0f}, theta);
  if (m_locked)
    return;
  Announce();
  m_vx = v.x;
  m_vy = v.y;
  m_dx = decay.x;
  m_dy = decay.y;
  m_destinationValid = false;
}
