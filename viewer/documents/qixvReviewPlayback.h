#pragma once
// qixvReviewPlayback: the playback state of a guided review, the model of
// the review player bar. It holds the current frame of the tour, the number
// of frames, the direction of play (-1 backwards, 0 paused, +1 forwards),
// the repeat switch and the speed, advances the frame once per rendered
// frame, slides the bar in and out over 8 frames, and tells one listener
// (the image document that owns it) of what the user did.
//
// The bar on screen is a qixvReviewPlayerView (the GUI's player bar
// implements it); the playback is "built" while a view is attached, and
// every operation that the bar's controls drive does nothing before. The
// image document holds the playback by value, attaches the bar when a
// review first shows it, reads GetCurrentFrame, GetPlayDirection,
// TakeFrameChanged and GetSpeed, and calls Update every rendered frame; the
// path turns the frame into a position (qixvReviewPath).
//
// Frame counts are rendered frames; the time text divides them by the
// render device's refresh rate (SetFrameRate, 60 by default). Main thread
// only.
#include "foundation/qixString.h"

#include <cstdint>
#include <functional>

class qixSettingsManager;

// The events of the bar, with their values.
class qixvPlayerControlsListener {
 public:
  static constexpr int kSeek = 0;       // the frame asked for, before clamping
  static constexpr int kDirection = 1;  // -1, 0 or +1
  static constexpr int kRepeat = 2;     // 0 or 1
  static constexpr int kStopped = 3;    // 0

  virtual ~qixvPlayerControlsListener() = default;
  virtual void OnPlayerControlsEvent(int code, std::int32_t value) = 0;
};

// What the playback shows on the bar.
class qixvReviewPlayerView {
 public:
  virtual ~qixvReviewPlayerView() = default;
  // The elapsed and total time, "M:SS / M:SS".
  virtual void ShowTime(const qixString& text) = 0;
  // The filled part of the scrub bar, in dp (500 dp is the whole bar).
  virtual void ShowScrubWidth(float dp) = 0;
  // Swaps the play buttons for the pause buttons of the direction.
  virtual void ShowPlayDirection(std::int32_t direction) = 0;
  virtual void ShowRepeat(bool on) = 0;
  // The speed slider's value (0 to 10); ReadSpeed reads it back.
  virtual void ShowSpeed(std::int32_t speed) = 0;
  virtual std::int32_t ReadSpeed() const = 0;
  // The bar's offset from the pane's bottom edge, pixels, and whether it
  // is displayed at all.
  virtual void ShowPlacement(std::int32_t bottom) = 0;
  virtual void SetDisplayed(bool displayed) = 0;
  // Lets hover states follow buttons that were swapped under the pointer.
  virtual void RefreshHover() = 0;
};

class qixvReviewPlayback final {
 public:
  static constexpr std::int32_t kSlideFrames = 8;
  static constexpr std::int32_t kMaxSpeed = 10;
  static constexpr std::int32_t kDefaultSpeed = 4;
  static constexpr std::int32_t kDefaultTotalFrames = 200;
  // Width of the whole scrub bar, dp.
  static constexpr float kScrubBarWidth = 500.0f;
  // The section and key of the stored speed.
  static const char* const kSettingsSection;  // "player"
  static const char* const kSpeedKey;         // "speed"

  // The window's media commands that reach the bar.
  enum class MediaCommand { kPlayPause, kPlay, kPause, kStop, kNextTrack, kPreviousTrack };

  qixvReviewPlayback() = default;
  // A copy for a cloned document takes the state (frame, direction,
  // total, repeat, slide, frame-changed flag, settings) but neither the
  // bar nor the listener: the copy's own bar is built and shown on the
  // copy's first render when the source's bar was shown, and its frame rate
  // comes from its own device.
  qixvReviewPlayback(const qixvReviewPlayback& other);
  qixvReviewPlayback& operator=(const qixvReviewPlayback& other);

  // Borrowed; either may be null.
  void SetSettingsManager(qixSettingsManager* settings) { m_settings = settings; }
  qixSettingsManager* GetSettingsManager() const { return m_settings; }
  void SetListener(qixvPlayerControlsListener* listener) { m_listener = listener; }
  // The stored speed ("speed" in "player", 4 when absent or without
  // settings), for the bar's slider when it is built.
  std::int32_t GetStoredSpeed() const;

  // Attaches the bar (borrowed; null detaches). The bar shows the present
  // direction and repeat state.
  void AttachView(qixvReviewPlayerView* view);
  bool IsBuilt() const { return m_view != nullptr; }

  // Starts sliding the bar in (true) or out.
  void SetVisible(bool show);
  // The per-frame step: advances the frame by the direction (pausing or
  // wrapping at the ends), then slides the bar.
  void Update();
  // Sets the frame and the time text (not the scrub bar); marks the frame
  // changed. Nothing before the bar is built or for the present frame.
  void SetFrame(std::int32_t frame);
  // Moves to a frame for the user, clamped to the tour, and tells the
  // listener the frame as asked for. Nothing for the present frame.
  void Seek(std::int32_t frame, bool updateBar);
  // Seek on the scrub bar: the fraction of its width (0 to 1).
  void SeekFraction(float fraction);
  void UpdateScrubBar(bool update);
  void SetPlayDirection(std::int32_t direction);
  void SetRepeat(bool on);
  // Pauses, slides the bar out and tells the listener.
  void Stop();
  // A media command: play/pause toggles between paused and forwards, play
  // and pause set the direction, stop stops, next and previous track seek
  // to the end and the start.
  void HandleMediaCommand(MediaCommand command);
  // The slider's speed, 0 before the bar is built.
  std::int32_t GetSpeed() const;
  // Speeds outside 0 to 10 are ignored; stores the speed.
  void SetSpeed(std::int32_t speed, bool updateSlider);

  // The owner's direct setters (no notification).
  void SetTotalFrames(std::int32_t total) { m_totalFrames = total; }
  void SetCurrentFrameDirect(std::int32_t frame) { m_currentFrame = frame; }
  void SetFrameRate(float rate) { m_frameRate = rate > 0.0f ? rate : 60.0f; }
  void SetShowOnFirstRender(bool show) { m_showOnFirstRender = show; }
  // Paces the tour by a clock (seconds, steadily rising): a frame advances
  // at most once per refresh interval, so a display that does not wait for
  // its refresh (no vertical sync) does not hurry the tour. Without a clock
  // every Update advances.
  void SetClock(std::function<double()> clock)
  {
    m_clock = std::move(clock);
    m_nextStep = 0.0;
  }

  std::int32_t GetCurrentFrame() const { return m_currentFrame; }
  std::int32_t GetPlayDirection() const { return m_playDirection; }
  std::int32_t GetTotalFrames() const { return m_totalFrames; }
  bool GetRepeat() const { return m_repeat; }
  bool IsShown() const { return m_shown; }
  std::int32_t GetSlide() const { return m_slide; }
  bool IsFrameChanged() const { return m_frameChanged; }
  void ClearFrameChanged() { m_frameChanged = false; }
  float GetFrameRate() const { return m_frameRate; }
  bool GetShowOnFirstRender() const { return m_showOnFirstRender; }
  // The bar's bottom offset for the slide step, pixels: -100 out of view,
  // 0 fully in.
  static std::int32_t BottomForSlide(std::int32_t slide);
  // "elapsed / total" for a frame, at the frame rate.
  qixString FormatTime(std::int32_t frame) const;

 private:
  void Tell(int code, std::int32_t value);

  qixvReviewPlayerView* m_view = nullptr;
  bool m_shown = false;
  std::int32_t m_slide = 0;
  std::int32_t m_currentFrame = 0;
  std::int32_t m_playDirection = 0;
  std::int32_t m_totalFrames = kDefaultTotalFrames;
  bool m_repeat = false;
  bool m_frameChanged = false;
  float m_frameRate = 60.0f;
  std::function<double()> m_clock;
  double m_nextStep = 0.0;
  bool m_showOnFirstRender = false;
  qixSettingsManager* m_settings = nullptr;
  qixvPlayerControlsListener* m_listener = nullptr;
};
