/*
 * Turns the player's speed and frame into a position on the review path. StepReview consumes the
 * playback's frame-changed flag and retimes the path when the speed has changed; ReviewLookAhead
 * gives the position one field further on. Both count in the path's frames, whose number depends
 * on framesPerField.
 */
#include "viewer/documents/qixvReviewStep.h"

#include "viewer/documents/qixvReviewPath.h"
#include "viewer/documents/qixvReviewPlayback.h"

#include <algorithm>
#include <cmath>

std::int32_t ReviewFramesPerField(std::int32_t speed)
{
  const std::int32_t s = std::clamp(speed, 0, qixvReviewPlayback::kMaxSpeed);
  return static_cast<std::int32_t>(std::floor(8.0 * std::pow(1.5, 10 - s)));
}

bool StepReview(qixvReviewPath& path, qixvReviewPlayback& playback, qixPosition& position)
{
  if (!playback.IsFrameChanged()) return false;
  playback.ClearFrameChanged();
  const std::int32_t framesPerField = ReviewFramesPerField(playback.GetSpeed());
  if (framesPerField != path.framesPerField) {
    path.framesPerField = framesPerField;
    const std::int32_t frame = path.RebuildKeepingPlace(playback.GetCurrentFrame());
    // The total goes in first because SetFrame's time text and the scrub bar use it. SetFrame may
    // raise the flag again, so the next call can return a position too.
    playback.SetTotalFrames(path.GetTotalFrames());
    if (frame < 0) {
      playback.SetFrame(0);
    } else if (frame >= path.GetTotalFrames()) {
      playback.SetFrame(std::max(path.GetTotalFrames() - 1, 0));
    } else {
      playback.SetFrame(frame);
      playback.UpdateScrubBar(true);
    }
  }
  if (path.GetTotalFrames() <= 0) return false;
  position = path.GetPositionAt(playback.GetCurrentFrame());
  return true;
}

qixPosition ReviewLookAhead(const qixvReviewPath& path, const qixvReviewPlayback& playback)
{
  const std::int64_t ahead = static_cast<std::int64_t>(playback.GetCurrentFrame()) +
                             static_cast<std::int64_t>(playback.GetPlayDirection()) * path.framesPerField;
  const std::int64_t total = path.GetTotalFrames();
  if (total <= 0) return path.GetPositionAt(0);
  std::int64_t wrapped = ahead % total;
  // The remainder keeps the sign: frame 10 of 200, backwards by 91, gives -81, and adding 200
  // makes it 119.
  if (wrapped < 0) wrapped += total;
  return path.GetPositionAt(static_cast<std::int32_t>(wrapped));
}
