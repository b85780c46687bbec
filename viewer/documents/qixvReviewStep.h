#pragma once
// The image document's per-frame step of a guided review: what it does
// with its review path and its playback after the playback's Update.
//
//   playback.Update();
//   qixPosition position;
//   if (path && StepReview(*path, playback, position))
//     navigator.JumpTo(position, true);
//   ... request the tiles of ReviewLookAhead(*path, playback) as well.
//
// Main thread only.
#include "viewer/render/qixPosition.h"

#include <cstdint>

class qixvReviewPath;
class qixvReviewPlayback;

// The frames per field length of a player speed (0 slowest to 10 fastest):
// floor(8 * 1.5^(10 - speed)), so 461, 307, 205, 136, 91, 60, 40, 27, 18,
// 12, 8.
std::int32_t ReviewFramesPerField(std::int32_t speed);

// When the playback's frame changed: clears the flag; when the speed asks
// for other frames per field, retimes the path in place (RebuildKeepingPlace)
// and moves the playback to the matching frame of the new tour (clamped to
// it); then gives the position of the playback's frame and returns true.
// Returns false (position untouched) when the frame did not change or the
// path has no frames.
bool StepReview(qixvReviewPath& path, qixvReviewPlayback& playback, qixPosition& position);

// The position one field ahead in the direction of play (wrapped around
// the tour), whose tiles the document requests in advance.
qixPosition ReviewLookAhead(const qixvReviewPath& path, const qixvReviewPlayback& playback);
