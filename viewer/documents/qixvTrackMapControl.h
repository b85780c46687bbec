#pragma once
// What an overview map asks of the slide document it shows, beyond the
// plain document interface: the switches of its tracking and of its track
// map, the track map itself, and keeping the slide's own small map hidden
// while the overview shows the slide. A slide document answers it through
// qixvDocument::GetTrackMapControl; documents without one answer none and
// their map offers no track-map entries.
//
// Main thread only.
#include <cstdint>

class qixvTrackMap;

class qixvTrackMapControl {
 public:
  virtual bool IsTracking() = 0;
  virtual void SetTracking(bool on) = 0;
  virtual bool IsTrackMapShown() = 0;
  virtual void SetTrackMapShown(bool shown) = 0;
  virtual void ResetTrackMap() = 0;
  virtual void ExportTrackMap() = 0;
  // The track map to draw while it is shown (borrowed), or null.
  virtual qixvTrackMap* GetTrackMap() = 0;
  // Keeps the slide's own small map hidden for the next frames.
  virtual void SuppressSmallMap(std::int32_t frames) = 0;

 protected:
  qixvTrackMapControl() = default;
  qixvTrackMapControl(const qixvTrackMapControl&) = default;
  qixvTrackMapControl& operator=(const qixvTrackMapControl&) = default;
  ~qixvTrackMapControl() = default;
};
