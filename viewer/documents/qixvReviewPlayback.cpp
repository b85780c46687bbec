/*
 * Drives a frame counter through a tour and mirrors it onto an attached bar. Update moves
 * m_currentFrame by m_playDirection and then slides the bar, while the seek, play and stop calls
 * change the same state between updates. Both paths set the frame through SetFrame, which needs a
 * view and raises m_frameChanged until the consumer clears it. What the user did goes to the
 * listener through Tell.
 */
#include "viewer/documents/qixvReviewPlayback.h"

#include "foundation/qixDateTime.h"
#include "foundation/qixSettingsManager.h"
#include "foundation/qixVariant.h"

#include <cmath>

const char* const qixvReviewPlayback::kSettingsSection = "player";
const char* const qixvReviewPlayback::kSpeedKey = "speed";

// m_clock and m_nextStep are not assigned, so a new copy starts without a clock and an existing
// target keeps its own.
qixvReviewPlayback::qixvReviewPlayback(const qixvReviewPlayback& other) { *this = other; }

qixvReviewPlayback& qixvReviewPlayback::operator=(const qixvReviewPlayback& other)
{
  if (this == &other) return *this;
  m_view = nullptr;
  m_listener = nullptr;
  m_shown = false;
  m_slide = other.m_slide;
  m_currentFrame = other.m_currentFrame;
  m_playDirection = other.m_playDirection;
  m_totalFrames = other.m_totalFrames;
  m_repeat = other.m_repeat;
  m_frameChanged = other.m_frameChanged;
  m_frameRate = 60.0f;
  m_showOnFirstRender = other.m_shown;
  m_settings = other.m_settings;
  return *this;
}

void qixvReviewPlayback::HandleMediaCommand(MediaCommand command)
{
  switch (command) {
    case MediaCommand::kPlayPause:
      SetPlayDirection(m_playDirection == 0 ? 1 : 0);
      break;
    case MediaCommand::kPlay:
      SetPlayDirection(1);
      break;
    case MediaCommand::kPause:
      SetPlayDirection(0);
      break;
    case MediaCommand::kStop:
      Stop();
      break;
    case MediaCommand::kNextTrack:
      // Asks for one past the end: with 200 frames Seek lands on 199 and tells the listener 200.
      Seek(m_totalFrames, true);
      break;
    case MediaCommand::kPreviousTrack:
      Seek(0, true);
      break;
  }
}

std::int32_t qixvReviewPlayback::GetStoredSpeed() const
{
  if (m_settings == nullptr) return kDefaultSpeed;
  const qixVariant stored = m_settings->GetSettingByName(kSettingsSection, kSpeedKey, qixVariant(kDefaultSpeed));
  const std::int64_t speed = stored.IsSet() && stored.GetType() != qixVariant::TypeBinary ? stored.GetInt64() : kDefaultSpeed;
  // Checked as 64 bits before narrowing, so a huge stored number gives the default instead of
  // wrapping into range.
  return speed >= 0 && speed <= kMaxSpeed ? static_cast<std::int32_t>(speed) : kDefaultSpeed;
}

void qixvReviewPlayback::AttachView(qixvReviewPlayerView* view)
{
  m_view = view;
  if (m_view == nullptr) return;
  m_view->ShowPlayDirection(m_playDirection);
  m_view->ShowRepeat(m_repeat);
  m_view->ShowPlacement(BottomForSlide(m_slide));
  // A bar halfway through sliding out has m_shown false but m_slide above 0, and must stay
  // displayed.
  m_view->SetDisplayed(m_shown || m_slide > 0);
}

void qixvReviewPlayback::Tell(int code, std::int32_t value)
{
  if (m_listener != nullptr) m_listener->OnPlayerControlsEvent(code, value);
}

std::int32_t qixvReviewPlayback::BottomForSlide(std::int32_t slide)
{
  // trunc drops the half pixel towards zero: slide 3 gives -37.5, cut to -37, so the offset is
  // -63; slide 8 gives exactly 0.
  return -100 - static_cast<std::int32_t>(std::trunc(-12.5 * slide));
}

qixString qixvReviewPlayback::FormatTime(std::int32_t frame) const
{
  const auto elapsed = static_cast<std::int64_t>(static_cast<float>(frame) / m_frameRate);
  const auto total = static_cast<std::int64_t>(static_cast<float>(m_totalFrames) / m_frameRate);
  return qixTimeSpan(elapsed).Format(true) + " / " + qixTimeSpan(total).Format(true);
}

void qixvReviewPlayback::SetFrame(std::int32_t frame)
{
  if (m_view == nullptr || frame == m_currentFrame) return;
  m_view->ShowTime(FormatTime(frame));
  m_frameChanged = true;
  m_currentFrame = frame;
}

void qixvReviewPlayback::UpdateScrubBar(bool update)
{
  if (m_view == nullptr || !update) return;
  const float width = m_totalFrames > 0 ? static_cast<float>(m_currentFrame) / static_cast<float>(m_totalFrames) *
                                              kScrubBarWidth
                                        : 0.0f;
  m_view->ShowScrubWidth(width);
}

void qixvReviewPlayback::Seek(std::int32_t frame, bool updateBar)
{
  if (frame == m_currentFrame) return;
  if (frame < 0) {
    SetFrame(0);
  } else if (frame < m_totalFrames) {
    SetFrame(frame);
    UpdateScrubBar(true);
  } else {
    SetFrame(m_totalFrames > 0 ? m_totalFrames - 1 : 0);
  }
  UpdateScrubBar(updateBar);
  Tell(qixvPlayerControlsListener::kSeek, frame);
}

void qixvReviewPlayback::SeekFraction(float fraction)
{
  if (!std::isfinite(fraction)) return;
  const double frame = std::trunc(static_cast<double>(m_totalFrames) * fraction);
  // Limited to the range from -1 to the total so that the cast fits while Seek still sees a
  // request beyond an end: fraction 1 of 200 frames asks for 200 and lands on 199.
  const double limited = frame < -1.0 ? -1.0 : (frame > m_totalFrames ? m_totalFrames : frame);
  Seek(static_cast<std::int32_t>(limited), true);
}

void qixvReviewPlayback::SetPlayDirection(std::int32_t direction)
{
  // The view hears only of changes, the listener of every call.
  if (m_view != nullptr && direction != m_playDirection) m_view->ShowPlayDirection(direction);
  m_playDirection = direction;
  Tell(qixvPlayerControlsListener::kDirection, direction);
}

void qixvReviewPlayback::SetRepeat(bool on)
{
  if (m_view != nullptr) m_view->ShowRepeat(on);
  m_repeat = on;
  Tell(qixvPlayerControlsListener::kRepeat, on ? 1 : 0);
}

void qixvReviewPlayback::Stop()
{
  if (m_view == nullptr) return;
  SetPlayDirection(0);
  m_view->RefreshHover();
  if (m_shown) {
    m_shown = false;
    // Starts the slide from fully in; later Updates count it down and hide the bar at 0.
    m_slide = kSlideFrames;
  }
  Tell(qixvPlayerControlsListener::kStopped, 0);
}

void qixvReviewPlayback::SetVisible(bool show)
{
  if (show == m_shown) return;
  m_shown = show;
  m_slide = show ? 0 : kSlideFrames;
  if (show && m_view != nullptr) m_view->SetDisplayed(true);
}

std::int32_t qixvReviewPlayback::GetSpeed() const { return m_view != nullptr ? m_view->ReadSpeed() : 0; }

void qixvReviewPlayback::SetSpeed(std::int32_t speed, bool updateSlider)
{
  if (m_view == nullptr || speed < 0 || speed > kMaxSpeed) return;
  if (updateSlider) m_view->ShowSpeed(speed);
  if (m_settings != nullptr) m_settings->SetSettingByName(kSettingsSection, kSpeedKey, qixVariant(speed));
}

void qixvReviewPlayback::Update()
{
  if (m_view == nullptr) return;
  bool step = m_playDirection != 0;
  if (step && m_clock) {
    // A frame that comes a little early (a refresh's jitter) still steps.
    const double now = m_clock();
    const double interval = 1.0 / m_frameRate;
    // At 60 frames a second the interval is 16.7 ms, so a call up to 4.2 ms early still steps. A
    // step at most one interval late moves the schedule on by exactly one interval, which prevents
    // drift; a later one restarts the schedule from now, so a stall is not made up by hurried
    // steps.
    if (now < m_nextStep - 0.25 * interval)
      step = false;
    else
      m_nextStep = now - m_nextStep > interval ? now + interval : m_nextStep + interval;
  }
  if (step) {
    const std::int64_t next = static_cast<std::int64_t>(m_currentFrame) + m_playDirection;
    if (next >= 0 && next < m_totalFrames) {
      SetFrame(static_cast<std::int32_t>(next));
      UpdateScrubBar(true);
    } else {
      SetFrame(next < 0 || m_totalFrames <= 0 ? 0 : m_totalFrames - 1);
      if (m_repeat) {
        if (m_totalFrames <= 0) {
          SetFrame(0);
        } else {
          // The frame is already clamped to an end here. Forwards from 199 of 200 it stays 199 and
          // wraps to 0; backwards from 0 it stays 0 and wraps to 199.
          SetFrame(m_currentFrame == 0 ? m_totalFrames - 1 : 0);
          UpdateScrubBar(true);
        }
      } else {
        SetPlayDirection(0);
        m_view->RefreshHover();
      }
    }
  }
  if (m_shown) {
    if (m_slide < kSlideFrames) ++m_slide;
  } else {
    if (m_slide > 0) --m_slide;
    if (m_slide == 0) m_view->SetDisplayed(false);
  }
  m_view->ShowPlacement(BottomForSlide(m_slide));
}
