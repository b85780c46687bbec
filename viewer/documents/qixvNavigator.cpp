// The navigator's state, jumps, rate setters, limits and frame step. The
// history operations are in qixvNavigatorHistory.cpp, the animation planners
// in qixvNavigatorAnimation.cpp.
#include "viewer/documents/qixvNavigator.h"

#include "annotations/qixAnnotationTransform.h"
#include "foundation/qixAngle.h"
#include "foundation/qixRounding.h"
#include "viewer/render/qixvSceneView.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Moves a decaying rate one frame towards 0; true when it reached or crossed
// 0 (the caller then ends the motion).
bool DecayTowardsZero(float& rate, float decay)
{
  // The decay must carry the opposite sign of the rate: 3 with -1 gives 2, 1, 0 and reports the
  // end on the third frame. A decay of 0 leaves the rate running without end.
  if (rate > 0.0f) {
    rate += decay;
    return !(rate > 0.0f);
  }
  if (rate < 0.0f) {
    rate += decay;
    return !(rate < 0.0f);
  }
  // A rate already at 0 is not reported as an end. Otherwise Tick would set the destination angle
  // on its first frame, even while only the zoom is still running towards that destination.
  return false;
}

}  // namespace

qixvNavigator::qixvNavigator() : m_syncPoints{{0.0f, 0.0f}, {0.0f, 0.0f}}
{
  // Zooming multiplies the scale, so from 0 no rate can enlarge it; SetPosition has to place the
  // view first.
  m_position.scale = 0.0f;
  m_destination.scale = 0.0f;
}

bool qixvNavigator::IsMoving() const
{
  return m_vx != 0.0f || m_vy != 0.0f || m_zoomRate != 0.0f || m_zoomDecay != 0.0f || m_rotationRate != 0.0f ||
         m_elevationRate != 0.0f;
}

void qixvNavigator::Announce()
{
  if (m_synchroniser)
    m_synchroniser->OnNavigate(*this);
  if (m_listener)
    m_listener->OnNavigate();
}

// Does not check the lock, so callers do that first. m_sampledVelocity is not reset and keeps the
// value of the last Tick.
void qixvNavigator::StopMotion()
{
  m_vx = m_vy = m_dx = m_dy = 0.0f;
  m_zoomRate = m_zoomDecay = 0.0f;
  m_rotationRate = m_rotationDecay = 0.0f;
  m_elevationRate = m_elevationDecay = 0.0f;
  m_elevationTargetValid = false;
  m_anchored = false;
  m_destinationValid = false;
  m_panSamples.clear();
}

void qixvNavigator::Stop(bool notify)
{
  if (m_locked)
    return;
  if (notify) {
    if (IsMoving() && m_synchroniser)
      m_synchroniser->OnNavigate(*this);
    if (m_listener)
      m_listener->OnNavigate();
  }
  StopMotion();
}

void qixvNavigator::SetPosition(const qixPointF& centre, float scale, float angle, float elevation, bool mirror)
{
  if (m_locked)
    return;
  // Stop and OnJump both run before the first field is written, so the callbacks still see the old
  // position.
  Stop(true);
  if (m_synchroniser)
    m_synchroniser->OnJump();
  m_position.x = centre.x;
  m_position.y = centre.y;
  m_position.scale = scale;
  m_position.z = 0;
  m_position.angle = NormalizeAngle(angle);
  m_position.elevation = elevation;
  m_position.mirror = mirror ? 1 : 0;
}

void qixvNavigator::JumpTo(const qixPosition& position, bool record)
{
  if (m_locked)
    return;
  // StopMotion rather than Stop, so that neither OnNavigate is called for this jump.
  StopMotion();
  if (m_synchroniser)
    m_synchroniser->OnJump();
  m_position = position;
  if (!record)
    return;
  if (m_history.IsEmpty()) {
    RecordHistory();
    return;
  }
  const qixPosition& c = m_history.Current();
  if (c.x != position.x || c.y != position.y || c.z != position.z || c.scale != position.scale ||
      c.angle != position.angle || c.elevation != position.elevation || c.mirror != position.mirror)
    RecordHistory();
}

void qixvNavigator::SetCentre(const qixPointF& point, bool jump)
{
  if (m_locked)
    return;
  Announce();
  if (jump && m_synchroniser)
    m_synchroniser->OnJump();
  const qixPointF c = ClampCentre(point);
  m_position.x = c.x;
  m_position.y = c.y;
  // A destination left valid would make Tick turn the view to its angle when a running rotation
  // ends.
  m_destinationValid = false;
}

void qixvNavigator::SetScale(float scale)
{
  if (m_locked)
    return;
  Announce();
  m_position.scale = ClampScale(scale);
  m_destinationValid = false;
}

void qixvNavigator::SetPanVelocity(const qixPointF& velocity, const qixPointF& decay)
{
  if (m_locked)
    return;
  Announce();
  // Tick moves first and decays afterwards: velocity 12 with decay -3 covers 12 + 9 + 6 + 3 = 30
  // view pixels, which is 60 image pixels at scale 2.
  m_vx = velocity.x;
  m_vy = velocity.y;
  m_dx = decay.x;
  m_dy = decay.y;
  m_destinationValid = false;
}

void qixvNavigator::SetZoomRate(float rate, float decay, bool anchored, const qixPoint& anchorViewPoint)
{
  if (m_locked)
    return;
  Announce();
  // The rate is a factor on the scale per frame, with 0 meaning no zoom: 1.1 shows more of the
  // slide, 0.9 magnifies. A negative decay brings either kind back towards 1.
  m_zoomRate = rate;
  m_zoomDecay = decay;
  m_destinationValid = false;
  if (anchored)
    SetAnchor(anchorViewPoint);
}

void qixvNavigator::SetRotationRate(float rate, float decay)
{
  if (m_locked)
    return;
  Announce();
  m_rotationRate = rate;
  m_rotationDecay = decay;
  m_destinationValid = false;
}

void qixvNavigator::SetElevationRate(float rate, float decay)
{
  if (m_locked)
    return;
  Announce();
  m_elevationRate = rate;
  m_elevationDecay = decay;
  // Otherwise Tick would go on counting down the frames of an earlier planned tilt and put the
  // view on that tilt's target.
  m_elevationTargetValid = false;
  m_destinationValid = false;
}

void qixvNavigator::ToggleMirror()
{
  if (m_locked)
    return;
  SetMirror(!m_position.mirror);
}

void qixvNavigator::SetMirror(bool mirror)
{
  if (m_locked)
    return;
  Announce();
  Stop(true);
  // Has to come before the flip, so that the stop is marked while the view still has its old
  // orientation.
  ReleaseHold();
  m_position.mirror = mirror ? 1 : 0;
}

void qixvNavigator::SetSyncPoint(const qixPointF& point, std::int32_t index)
{
  Announce();
  // The sign is tested before the cast, since a negative index would become a huge unsigned one.
  // Any index without an existing point appends: index 2 on {A, B} gives {B, C}, and index 1 on an
  // empty list stores the point as the first.
  if (index >= 0 && static_cast<std::size_t>(index) + 1 <= m_syncPoints.size()) {
    m_syncPoints[static_cast<std::size_t>(index)] = point;
    return;
  }
  m_syncPoints.push_back(point);
  if (m_syncPoints.size() > 2)
    m_syncPoints.erase(m_syncPoints.begin());
}

float qixvNavigator::ClampScale(float scale) const
{
  if (m_synchroniser) {
    const float minimum = m_synchroniser->GetMinimumScale(*this);
    if (minimum != 0.0f)
      return std::min(m_synchroniser->GetMaximumScale(*this), std::max(minimum, scale));
  }
  // The fit scale is applied last: with a minimum of 0.5 and a fit of 0.2 the result is 0.2. With
  // an empty view the fit is infinite and only the minimum acts.
  return std::min(ImageFitScale(), std::max(m_minimumScale, scale));
}

float qixvNavigator::FitScale(const qixvSize& extent) const
{
  const double viewWidth = m_view.Width();
  const double viewHeight = m_view.Height();
  // Without a view nothing fits: no upper limit rather than 0 / 0.
  if (viewWidth <= 0.0 || viewHeight <= 0.0)
    return std::numeric_limits<float>::infinity();
  const qixPointF origin{0.0f, 0.0f};
  const auto w = static_cast<float>(extent.width);
  const auto h = static_cast<float>(extent.height);
  float minX = 0.0f;
  float maxX = 0.0f;
  float minY = 0.0f;
  float maxY = 0.0f;
  // The fourth corner is the origin itself, which rotation leaves at (0, 0); the zero start values
  // of the minima and maxima account for it.
  for (const qixPointF& corner : {qixPointF{0.0f, h}, qixPointF{w, 0.0f}, qixPointF{w, h}}) {
    const qixPointF p = RotatePoint(corner, origin, m_position.angle);
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y);
    maxY = std::max(maxY, p.y);
  }
  const double boxWidth = static_cast<double>(maxX) - minX;
  const double boxHeight = static_cast<double>(maxY) - minY;
  // The larger ratio makes both sides fit. An extent of 4000 x 1000 in a view of 800 x 500 gives
  // max(5, 2) = 5 unrotated, and max(1.25, 8) = 8 at 90 degrees.
  return static_cast<float>(std::max(boxWidth / viewWidth, boxHeight / viewHeight));
}

qixPointF qixvNavigator::ClampCentre(const qixPointF& point) const
{
  // Rounding half away from zero keeps the bounds symmetric: a width of 101 gives -51 and 51.
  const auto ux = static_cast<float>(qixRounding::RoundHalfAway(m_imageExtent.width * 0.5));
  const auto uy = static_cast<float>(qixRounding::RoundHalfAway(m_imageExtent.height * 0.5));
  const auto lx = static_cast<float>(qixRounding::RoundHalfAway(m_imageExtent.width * -0.5));
  const auto ly = static_cast<float>(qixRounding::RoundHalfAway(m_imageExtent.height * -0.5));
  return {std::max(lx, std::min(point.x, ux)), std::max(ly, std::min(point.y, uy))};
}

qixPointF qixvNavigator::ViewPointToImage(const qixPosition& position, const qixPoint& viewPoint) const
{
  const qixvSceneView view(position, {m_view.Width(), m_view.Height()});
  return view.ScreenToImage(viewPoint);
}

void qixvNavigator::SetAnchor(const qixPoint& viewPoint)
{
  m_anchorView = viewPoint;
  // The image point is fixed once, at the position before the zoom starts. Tick measures each
  // frame against it, so rounding errors do not add up over the animation.
  if (m_view.Width() > 0 && m_view.Height() > 0)
    m_anchorImage = ViewPointToImage(m_position, viewPoint);
  else
    m_anchorImage = {m_position.x, m_position.y};
  m_anchored = true;
}

void qixvNavigator::Tick(bool force)
{
  if (m_synchroniser && !force)
    return;

  // A frame that steps through the history records nothing: a locked view
  // does not follow its cursor, and recording would cut the entries ahead.
  const bool steppedBack = StepHistoryBack();
  const bool steppedForward = StepHistoryForward();

  // Rotation.
  m_position.angle = NormalizeAngle(m_position.angle + m_rotationRate);
  if (DecayTowardsZero(m_rotationRate, m_rotationDecay)) {
    // Summed rate steps rarely hit the planned angle exactly, so the end of the rotation takes it
    // from the destination.
    m_rotationRate = m_rotationDecay = 0.0f;
    if (m_destinationValid)
      m_position.angle = NormalizeAngle(m_destination.angle);
  }

  // Zoom.
  const float s0 = m_position.scale;
  // A resting scale is clamped too, because the fit limit changes with the angle and the view
  // size.
  if (m_zoomRate == 0.0f) {
    m_position.scale = ClampScale(s0);
  } else {
    m_position.scale = ClampScale(m_zoomRate * s0);
    if (m_anchored && m_position.scale != s0 && m_view.Width() > 0 && m_view.Height() > 0) {
      // Example without rotation, tilt or mirror: the anchor lies 100 view pixels right of the
      // centre and the scale goes from 4 to 2. The point under it moves from centre + 400 to
      // centre + 200, so the centre is shifted by +200 to bring the anchored point back.
      const qixPointF p = ViewPointToImage(m_position, m_anchorView);
      m_position.x -= p.x - m_anchorImage.x;
      m_position.y -= p.y - m_anchorImage.y;
    }
    bool ended = false;
    const float rate = m_zoomRate;
    // With decay -0.1, a rate of 1.2 falls and one of 0.8 rises; the zoom ends once the rate has
    // passed 1. A rate of exactly 1 takes the second branch and ends one frame later.
    if (m_zoomRate > 1.0f) {
      m_zoomRate += m_zoomDecay;
      ended = m_zoomRate < 1.0f;
    } else {
      m_zoomRate -= m_zoomDecay;
      ended = m_zoomRate > 1.0f;
    }
    // A rate a rounding step from 1 with a decay too small to move it would
    // zoom by a factor of 1 for ever and the view never come to rest.
    if (m_zoomDecay != 0.0f && m_zoomRate == rate)
      ended = true;
    if (ended) {
      m_zoomRate = m_zoomDecay = 0.0f;
      m_anchored = false;
      // Removes the residue of repeated multiplication: 1.99996 becomes 2.
      m_position.scale = static_cast<float>(qixRounding::RoundHalfAway(static_cast<double>(m_position.scale) * 10000.0) / 10000.0);
    }
  }

  // Pan, clamped to the image.
  const double scale = m_position.scale;
  // Velocities are in view pixels, so they are multiplied by the scale this frame's zoom has just
  // produced.
  const qixPointF moved = ClampCentre({static_cast<float>(m_position.x + m_vx * scale),
                                       static_cast<float>(m_position.y + m_vy * scale)});
  m_position.x = moved.x;
  m_position.y = moved.y;

  // Bounce, only when the clamped centre lies exactly on the edge.
  if (m_bounce) {
    if (m_vx != 0.0f && 2.0 * std::fabs(m_position.x) == static_cast<double>(m_imageExtent.width)) {
      // The decay changes sign along with the reflected velocity, or it would speed the motion up:
      // 8 with -1 becomes -4 with +1. The other axis is halved but keeps its direction, and so its
      // decay. In a corner both blocks run, and each velocity ends at a quarter.
      m_vx *= -0.5f;
      m_vy *= 0.5f;
      m_dx = -m_dx;
    }
    if (m_vy != 0.0f && 2.0 * std::fabs(m_position.y) == static_cast<double>(m_imageExtent.height)) {
      m_vx *= 0.5f;
      m_vy *= -0.5f;
      m_dy = -m_dy;
    }
  }

  // Pan decay.
  if (DecayTowardsZero(m_vx, m_dx))
    m_vx = m_dx = 0.0f;
  if (DecayTowardsZero(m_vy, m_dy))
    m_vy = m_dy = 0.0f;

  // Tilt.
  m_position.elevation = std::max(m_elevationMinimum, std::min(m_position.elevation + m_elevationRate, 0.0f));
  // The counter goes down only while a target is valid. Whichever comes first, the rate reaching 0
  // or the last planned frame, ends the tilt on the target.
  const bool lastPlannedFrame = m_elevationTargetValid && --m_elevationFramesLeft <= 0;
  if (DecayTowardsZero(m_elevationRate, m_elevationDecay) || lastPlannedFrame) {
    m_elevationRate = m_elevationDecay = 0.0f;
    if (m_elevationTargetValid)
      m_position.elevation = std::max(m_elevationMinimum, std::min(m_elevationTarget, 0.0f));
    m_elevationTargetValid = false;
  }

  // Pan samples and the velocity they give.
  if (m_panSamples.size() >= 5)
    m_panSamples.pop_back();
  m_panSamples.push_front({m_position.x, m_position.y});
  // Dividing by the scale turns image pixels into view pixels: five samples spanning 40 image
  // pixels at scale 2 give 40 / 10 = 4. A single sample gives 0, being both newest and oldest.
  const double divisor = static_cast<double>(m_panSamples.size()) * m_position.scale;
  if (divisor != 0.0) {
    const qixPointF& newest = m_panSamples.front();
    const qixPointF& oldest = m_panSamples.back();
    m_sampledVelocity = {static_cast<float>((static_cast<double>(newest.x) - oldest.x) / divisor),
                         static_cast<float>((static_cast<double>(newest.y) - oldest.y) / divisor)};
  } else {
    m_sampledVelocity = {0.0f, 0.0f};
  }

  if (!steppedBack && !steppedForward)
    RecordHistory();
}

qixPointF DividePointBySize(const qixPointF& point, const qixvSize& size)
{
  // Neither side of the size may be 0: the floating-point division would not stop the program but
  // return infinity or NaN.
  return {static_cast<float>(static_cast<double>(point.x) / size.width),
          static_cast<float>(static_cast<double>(point.y) / size.height)};
}
