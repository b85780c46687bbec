#pragma once
// qixvNavigator: where one view of a slide looks, and how that changes frame
// by frame. Every view (an image document's pane, the map document, the
// magnifier, the overview-map widget) embeds one by value.
//
// The navigator holds the view's current qixPosition and changes it at once
// (jumps), over a number of rendered frames (pan, zoom, rotation and tilt,
// each a per-frame rate that decays linearly) or by a fling that keeps the
// last drag velocity and slows down. It keeps the scale and the centre
// inside limits, records every position it passes through in its history,
// and tells an attached synchroniser and a listener about changes made by
// the user or a tool. It draws nothing and never looks at the clock: the
// owner calls Tick once per rendered frame and reads the position after it.
//
// Units: x, y in full-resolution image pixels from the image centre; scale
// in image pixels per view pixel; angles and elevation in degrees (angle in
// [0, 360), elevation between the elevation minimum and 0); pan velocities
// in view pixels per frame; every rate per frame.
//
// Two steps recur below. "Locked check": a locked navigator (the view
// follows a conference presenter) returns at once without effect or notice.
// "Announce": the synchroniser's OnNavigate(this), then the listener's
// OnNavigate.
//
// Threads: main thread only; no locks. Copyable: a cloned document copies
// its navigator whole (history and pan samples entry by entry), then sets
// itself as listener and calls the synchroniser's ReplaceNavigator.
#include "foundation/qixGeometry.h"
#include "viewer/render/qixPosition.h"
#include "viewer/documents/qixvPositionHistory.h"
#include "viewer/render/qixvRenderDevice.h"

#include <cstdint>
#include <deque>
#include <vector>

class qixvNavigator;

// Told before the user or a tool changes the view through the navigator;
// the image document stops its review playback.
class qixvNavigatorListener {
 public:
  virtual ~qixvNavigatorListener() = default;
  virtual void OnNavigate() = 0;
};

// What keeps several navigators together: the local synchroniser of a tab
// or a conference client. A synchroniser attaches itself to its navigators
// (SetSynchroniser) and detaches them, emptying their sync points, when it
// goes.
class qixvSynchroniser {
 public:
  virtual ~qixvSynchroniser() = default;
  // Once per frame by the synchroniser's owner: advances the lead view
  // (Tick(true)) and places the others.
  virtual void Update() = 0;
  // The navigator is about to be changed by the user or a tool.
  virtual void OnNavigate(qixvNavigator& navigator) = 0;
  // The lead view marked its current history entry.
  virtual void OnHistoryMarked() = 0;
  // Scale limits for the navigator; a minimum of 0 imposes none, and the
  // maximum is asked only when the minimum is not 0.
  virtual float GetMinimumScale(const qixvNavigator& navigator) = 0;
  virtual float GetMaximumScale(const qixvNavigator& navigator) = 0;
  // A position was set at once rather than animated.
  virtual void OnJump() {}
  // A document was cloned: follow the new navigator instead of the old.
  virtual void ReplaceNavigator(qixvNavigator& oldNavigator, qixvNavigator& newNavigator) = 0;
};

class qixvNavigator {
 public:
  // Everything zero (scale 0 too), bounce on, nothing moving, empty
  // history, two sync points (0, 0), unlocked, no synchroniser or listener.
  // The owner then sets the image extent, the lens magnification and the
  // elevation minimum (-60) and places the view with SetPosition.
  qixvNavigator();

  // ---- Owner's settings -------------------------------------------------
  void SetViewRect(const qixvRect& rect) { m_view = rect; }
  const qixvRect& GetViewRect() const { return m_view; }
  void SetImageExtent(const qixvSize& extent) { m_imageExtent = extent; }
  const qixvSize& GetImageExtent() const { return m_imageExtent; }
  // The slide's objective magnification; 0 when unknown.
  void SetLensMagnification(float lens) { m_lensMagnification = lens; }
  float GetLensMagnification() const { return m_lensMagnification; }
  void SetElevationMinimum(float degrees) { m_elevationMinimum = degrees; }
  float GetElevationMinimum() const { return m_elevationMinimum; }
  // The smallest scale allowed (greatest magnification).
  void SetMinimumScale(float scale) { m_minimumScale = scale; }
  float GetMinimumScale() const { return m_minimumScale; }
  // Deceleration of a fling in view pixels per frame per frame: above 0
  // switches flings off, 0 glides on for ever.
  void SetInertiaDecay(float decay) { m_inertiaDecay = decay; }
  float GetInertiaDecay() const { return m_inertiaDecay; }
  // Reflecting a pan at the image edge; the 3D mouse switches it off.
  void SetBounce(bool on) { m_bounce = on; }
  bool GetBounce() const { return m_bounce; }
  // Set by the conference while the view follows a presenter.
  void SetLocked(bool locked) { m_locked = locked; }
  bool IsLocked() const { return m_locked; }
  // Borrowed; null for none.
  void SetListener(qixvNavigatorListener* listener) { m_listener = listener; }
  qixvNavigatorListener* GetListener() const { return m_listener; }
  // Called by synchronisers only (they attach and detach themselves).
  void SetSynchroniser(qixvSynchroniser* synchroniser) { m_synchroniser = synchroniser; }
  qixvSynchroniser* GetSynchroniser() const { return m_synchroniser; }

  // ---- State ------------------------------------------------------------
  const qixPosition& GetPosition() const { return m_position; }
  // Where the running animation ends, while valid; callers composing a
  // follow-up step start from it.
  bool IsDestinationValid() const { return m_destinationValid; }
  const qixPosition& GetDestination() const { return m_destination; }
  qixPointF GetPanVelocity() const { return {m_vx, m_vy}; }
  qixPointF GetPanDecay() const { return {m_dx, m_dy}; }
  float GetZoomRate() const { return m_zoomRate; }
  float GetZoomDecay() const { return m_zoomDecay; }
  float GetRotationRate() const { return m_rotationRate; }
  float GetRotationDecay() const { return m_rotationDecay; }
  float GetElevationRate() const { return m_elevationRate; }
  float GetElevationDecay() const { return m_elevationDecay; }
  bool IsAnchored() const { return m_anchored; }
  // True while any velocity or rate is not 0.
  bool IsMoving() const;
  // The centre after each of the last frame steps, newest first (at most 5).
  const std::deque<qixPointF>& GetPanSamples() const { return m_panSamples; }
  // View pixels per frame, from the pan samples of the last frame step.
  qixPointF GetSampledVelocity() const { return m_sampledVelocity; }
  // At most two image points through which synchronisers relate views.
  const std::vector<qixPointF>& GetSyncPoints() const { return m_syncPoints; }
  void ClearSyncPoints() { m_syncPoints.clear(); }
  const qixvPositionHistory& GetHistory() const { return m_history; }

  // ---- Jumps and rates --------------------------------------------------
  // Locked check; Stop(true); synchroniser OnJump; sets the centre, the
  // scale (not clamped), z = 0, the normalised angle, the elevation and
  // mirror. Mark and history stay.
  void SetPosition(const qixPointF& centre, float scale, float angle, float elevation, bool mirror);
  // Locked check; ends all motion without notice; synchroniser OnJump;
  // takes all eight fields. With record, adds a history entry unless the
  // history's cursor entry already equals the position.
  void JumpTo(const qixPosition& position, bool record);
  // Locked check. With notify: the synchroniser's OnNavigate when anything
  // moved, then the listener's OnNavigate in any case. Then every velocity,
  // rate and decay is 0, anchor, destination and pan samples are cleared.
  void Stop(bool notify);
  // Locked check; announce; with jump the synchroniser's OnJump. Sets the
  // centre clamped to the image; running motion goes on. No history entry.
  void SetCentre(const qixPointF& point, bool jump);
  // Locked check; announce; sets the scale to ClampScale(scale) and clears
  // the destination.
  void SetScale(float scale);
  // Locked check; announce; sets the pair(s); clears the destination.
  void SetPanVelocity(const qixPointF& velocity, const qixPointF& decay);
  // With anchored, the image point under the view point stays there while
  // the zoom runs.
  void SetZoomRate(float rate, float decay, bool anchored, const qixPoint& anchorViewPoint);
  void SetRotationRate(float rate, float decay);
  void SetElevationRate(float rate, float decay);
  // Locked check; announce; Stop(true); marks the history (and tells the
  // synchroniser); then flips or sets the horizontal mirror.
  void ToggleMirror();
  void SetMirror(bool mirror);
  // Announce (even when locked). Replaces sync point index when it exists,
  // else appends the point keeping the last two.
  void SetSyncPoint(const qixPointF& point, std::int32_t index);

  // ---- Limits -----------------------------------------------------------
  // The synchroniser's limits when it gives a minimum, else
  // [minimum scale, ImageFitScale]; the fit scale wins over the minimum.
  float ClampScale(float scale) const;
  // The scale at which the extent, turned by the current angle, fits the
  // view (elevation ignored). With an empty view there is no fit: infinity.
  float FitScale(const qixvSize& extent) const;
  float ImageFitScale() const { return FitScale(m_imageExtent); }
  // The centre clamped to +-half the image extent, bounds rounded half away
  // from zero.
  qixPointF ClampCentre(const qixPointF& point) const;

  // ---- Frame step -------------------------------------------------------
  // One rendered frame: history stepping, rotation, zoom, pan, bounce, pan
  // decay, tilt, pan samples, history record. With a synchroniser attached
  // only Tick(true) (by the synchroniser) advances.
  void Tick(bool force);

  // ---- History ----------------------------------------------------------
  // Adds the current position unless it equals the cursor entry (scale
  // clamped, z plane ignored); drops the entries ahead of the cursor first.
  void RecordHistory();
  // Ends any history stepping and marks the cursor entry as a stop. Callers
  // follow it with the synchroniser's OnHistoryMarked.
  void MarkHistory();
  // MarkHistory, then the synchroniser's OnHistoryMarked.
  void ReleaseHold();
  // The back and forward controls: pressed, released, and pressed with Ctrl.
  void BeginHistoryBack();
  void BeginHistoryForward();
  void EndHistoryBack();
  void EndHistoryForward();
  void HistoryBackToMark();
  void HistoryForwardToMark();
  // Jumps to the cursor entry without recording (a marked entry tells the
  // synchroniser OnHistoryMarked).
  void GoToCursor();
  std::int32_t GetBackStep() const { return m_backStep; }
  std::int32_t GetForwardStep() const { return m_forwardStep; }

  // ---- Animations over n frames (n below 1 counts as 1) ------------------
  // Zooms to the scale (the rate is solved for the clamped scale; the
  // destination records the requested one).
  void ZoomTo(float scale, std::int32_t frames, bool stopFirst);
  // Stops, then zooms keeping the image point under the view point.
  void ZoomAbout(float scale, std::int32_t frames, const qixPoint& anchorViewPoint);
  // A five-frame anchored zoom on top of running motion.
  void QuickZoomAbout(const qixPoint& anchorViewPoint, float scale);
  // Centre (clamped) and scale arrive together after n frames.
  void MoveAndZoomTo(const qixPointF& centre, float scale, std::int32_t frames);
  // MoveAndZoomTo plus AnimateElevation. Fitting the whole slide is
  // MoveTo((0, 0), ImageFitScale(), 0, 30).
  void MoveTo(const qixPointF& centre, float scale, float elevation, std::int32_t frames);
  // Centre, scale, elevation and angle together; mirror and z at once.
  void AnimateTo(const qixPosition& position, std::int32_t frames);
  // Turns to the angle by the shorter way (direction 0; a difference of
  // exactly 180 is not folded), or always negatively (-1) or positively
  // (+1). One frame sets the angle at once.
  void RotateTo(float angle, std::int32_t frames, std::int32_t direction);
  // Tilts to the elevation, ending exactly on it after n frames.
  void AnimateElevation(float elevation, std::int32_t frames);
  // A fling with the last pan velocity, or the sampled one; with an inertia
  // decay above 0 only stops the view.
  void ApplyInertia();

  // The first-frame zoom rate that takes s0 to s1 in n frames of the frame
  // step's linear decay (bisection over [0, 100], single precision).
  static float SolveZoomRate(float s0, float s1, std::int32_t frames);
  // The first-frame velocity that covers the distance in n frames while the
  // zoom runs with first rate r (bisection over [-|d|, |d|]).
  static float SolvePanVelocity(float s0, float rate, float distance, std::int32_t frames);

 private:
  void Announce();
  void StopMotion();
  void SetAnchor(const qixPoint& viewPoint);
  // The image point under a view point for the position and this view.
  qixPointF ViewPointToImage(const qixPosition& position, const qixPoint& viewPoint) const;
  // One frame of history stepping; true when the cursor moved.
  bool StepHistoryBack();
  bool StepHistoryForward();

  // In this order: the 21 parts of the navigator's state.
  qixPosition m_position;
  bool m_bounce = true;
  float m_vx = 0.0f;
  float m_vy = 0.0f;
  float m_dx = 0.0f;
  float m_dy = 0.0f;
  float m_zoomRate = 0.0f;
  float m_zoomDecay = 0.0f;
  float m_rotationRate = 0.0f;
  float m_rotationDecay = 0.0f;
  float m_elevationRate = 0.0f;
  float m_elevationDecay = 0.0f;
  float m_elevationMinimum = 0.0f;
  bool m_destinationValid = false;
  qixPosition m_destination;
  qixvRect m_view;
  qixvSize m_imageExtent;
  float m_lensMagnification = 0.0f;
  bool m_anchored = false;
  qixPoint m_anchorView;
  qixPointF m_anchorImage;
  std::deque<qixPointF> m_panSamples;
  qixPointF m_sampledVelocity;
  qixvPositionHistory m_history;
  std::int32_t m_backStep = -2;     // -2 idle, -1 on to the next stop, else frames held
  std::int32_t m_forwardStep = -2;
  bool m_stopReached = false;
  float m_minimumScale = 0.0f;
  float m_inertiaDecay = 1.0f;
  qixvSynchroniser* m_synchroniser = nullptr;
  std::vector<qixPointF> m_syncPoints;
  bool m_locked = false;
  qixvNavigatorListener* m_listener = nullptr;
  // The elevation a running AnimateElevation ends on and the frames it has
  // left, so that the tilt lands on the target exactly on its last frame
  // whatever the rounding of the decaying rate.
  bool m_elevationTargetValid = false;
  float m_elevationTarget = 0.0f;
  std::int32_t m_elevationFramesLeft = 0;
};

// (point.x / size.width, point.y / size.height), in double precision.
qixPointF DividePointBySize(const qixPointF& point, const qixvSize& size);
