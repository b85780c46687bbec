#pragma once
// The segments of a guided review's path. A review path (qixvReviewPath) is
// an ordered chain of segments; each lasts a whole number of rendered frames
// and gives the view position to show at each of them. Time is counted in
// frames, never on the clock: the owner asks for frame n and shows it.
//
//   qixvStaticSegment      holds one position (a stop);
//   qixvConstantSegment    moves the centre along a straight line at one
//                          speed;
//   qixvTransitionSegment  carries the view smoothly from the end of the
//                          segment before it to the start of the one after,
//                          matching the per-frame step at both seams and
//                          turning the view by the shorter or the travel
//                          side.
//
// Positions are qixPosition values in the navigator's frame (image pixels
// from the image centre, scale in image pixels per view pixel, degrees).
// A segment never owns another: the path owns all of them, and a
// transition refers to its neighbours, which must outlive it.
//
// The per-frame queries (GetPositionAt, GetFrameCount, GetStart, GetEnd)
// are plain arithmetic on stored values: no allocation, no locks. Main
// thread only.
#include "viewer/render/qixPosition.h"

#include <cstdint>

// The state at one end of a segment: the position and the distance the
// centre moves per frame there (0, 0 for a segment that does not move).
struct qixvSegmentEnd {
  qixPosition position;
  float dx = 0.0f;
  float dy = 0.0f;
};

struct qixvSegmentDirection {
  float x = 0.0f;
  float y = 0.0f;
};

class qixvPathSegment {
 public:
  virtual ~qixvPathSegment() = default;

  // The position at the first frame and the step there.
  virtual qixvSegmentEnd GetStart() const = 0;
  // The position at which the segment hands over to the next, and the step
  // there.
  virtual qixvSegmentEnd GetEnd() const = 0;
  // The number of frames, never negative.
  virtual std::int32_t GetFrameCount() const = 0;
  // The position of frame f, 0 <= f < GetFrameCount().
  virtual qixPosition GetPositionAt(std::int32_t frame) const = 0;
  // The direction of travel, not normalised.
  virtual qixvSegmentDirection GetDirection() const = 0;
  // Re-derives the frame count for a new speed (frames per field length);
  // nothing here.
  virtual void Retime(float framesPerField);

  // How the kind reads its speed: a stop's hold in frames, a line's frames
  // per field as built, 0 for a transition.
  float GetTiming() const { return m_timing; }

 protected:
  explicit qixvPathSegment(float timing) : m_timing(timing) {}
  qixvPathSegment(const qixvPathSegment&) = default;
  qixvPathSegment& operator=(const qixvPathSegment&) = default;

 private:
  float m_timing;
};

// A stop: one position held for `hold` frames (rounded half away from zero,
// so 2.5 lasts 3 and 0.4 lasts 0). Frame 0 carries the keep flag, so that
// the start of every hold becomes a kept entry of the navigation history.
class qixvStaticSegment final : public qixvPathSegment {
 public:
  qixvStaticSegment(float hold, const qixPosition& position, qixvSegmentDirection direction);

  qixvSegmentEnd GetStart() const override;
  qixvSegmentEnd GetEnd() const override;
  std::int32_t GetFrameCount() const override { return m_frameCount; }
  qixPosition GetPositionAt(std::int32_t frame) const override;
  qixvSegmentDirection GetDirection() const override { return m_direction; }

 private:
  qixPosition m_position;
  qixvSegmentDirection m_direction;
  std::int32_t m_frameCount;
};

// A straight line at constant speed: the view covers `fieldExtent` (image
// pixels) every k frames, k the frames per field length, whatever the
// length. `end` differs from `start` only in x and y; frame
// frameCount - 1 lies one step short of `end`, where the next segment
// starts. The first and last frames carry the keep flag. A line of length
// 0, or a speed that gives no positive distance per frame, lasts 0 frames
// and reports the step (0, 0).
class qixvConstantSegment final : public qixvPathSegment {
 public:
  qixvConstantSegment(const qixPosition& start, const qixPosition& end, float fieldExtent,
                      std::int32_t framesPerField);

  qixvSegmentEnd GetStart() const override;
  qixvSegmentEnd GetEnd() const override;
  std::int32_t GetFrameCount() const override { return m_frameCount; }
  qixPosition GetPositionAt(std::int32_t frame) const override;
  qixvSegmentDirection GetDirection() const override;
  // Recomputes the frame count for k frames per field; the timing keeps the
  // value the segment was built with.
  void Retime(float framesPerField) override;

  float GetFieldExtent() const { return m_fieldExtent; }

 private:
  qixvSegmentEnd WithStep(const qixPosition& position) const;

  qixPosition m_start;
  qixPosition m_end;
  std::int32_t m_frameCount = 0;
  float m_fieldExtent;
};

// Carries the view from the previous segment's end to the next segment's
// start over n frames. x and y each move in two phases of constant
// acceleration of equal size and opposite sign, leaving with the previous
// step and arriving with the next; the angle turns by the difference in
// [0, 360), or that less 360 when the target lies on the negative side of
// the previous segment's direction, accelerating over the first half and
// braking over the second. Other fields come from the previous end.
//
// Neither neighbour may be a transition: GetStart, GetEnd and the
// construction throw qixViewException 8 ("no valid previous segment", "no
// valid next segment"), GetDirection always throws 8 ("GetDirection() is
// only valid for non-transitional segments"). Neighbours are borrowed.
class qixvTransitionSegment final : public qixvPathSegment {
 public:
  qixvTransitionSegment(const qixvPathSegment* previous, const qixvPathSegment* next, std::int32_t frames);

  qixvSegmentEnd GetStart() const override;
  qixvSegmentEnd GetEnd() const override;
  std::int32_t GetFrameCount() const override { return m_frameCount; }
  qixPosition GetPositionAt(std::int32_t frame) const override;
  qixvSegmentDirection GetDirection() const override;
  // Works the motion out again from the neighbours (the argument is not
  // used).
  void Retime(float framesPerField) override;

  // The motion: acceleration per axis, the frame at which each axis turns
  // from accelerating to braking, and the angular acceleration (degrees per
  // frame squared).
  float GetAccelerationX() const { return m_ax; }
  float GetAccelerationY() const { return m_ay; }
  float GetSwitchX() const { return m_tx; }
  float GetSwitchY() const { return m_ty; }
  float GetAngularAcceleration() const { return m_k; }

 private:
  void Prepare();

  const qixvPathSegment* m_previous;
  const qixvPathSegment* m_next;
  std::int32_t m_frameCount;
  float m_ax = 0.0f, m_ay = 0.0f;
  float m_tx = 0.0f, m_ty = 0.0f;
  float m_px = 0.0f, m_py = 0.0f;
  float m_sx = 0.0f, m_sy = 0.0f;
  float m_k = 0.0f;
  // Cached ends, so that the per-frame query does not ask the neighbours.
  qixvSegmentEnd m_startState;
  qixvSegmentEnd m_endState;
};

// The acceleration A and switch frame T with which accelerating by A until
// T and by -A from T to n takes a velocity from vs to ve while covering the
// displacement c in n frames. Exposed for the tests.
struct qixvEasing {
  float acceleration = 0.0f;
  float switchFrame = 0.0f;
};
qixvEasing qixvEase(float vs, float ve, float c, std::int32_t n);
