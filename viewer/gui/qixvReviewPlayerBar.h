#pragma once
// qixvReviewPlayerBar: the review player bar on screen. It builds the bar's
// elements at the bottom of an image pane's UI document, shows what the
// playback (qixvReviewPlayback, the model the image document owns) tells
// it, and turns the user's clicks, drags and slider changes into playback
// operations.
//
// Element tree made by Build under the pane element (ids; every element a
// "div" but the slider):
//   playerControlsContainer
//     playerControls
//       playerLeftControls: playerSlow, playerSpeed (range 0..10), playerFast
//       playerCentreControls (class playerButton each): playerBegin,
//         playerReverse, playerPause (hidden), playerStop, playerForward,
//         playerPause (hidden), playerEnd
//       playerRightControls: playerTime, playerRepeatOff, playerRepeatOn
//         (hidden)
//       scrubBar holding scrubBarInner
// gui/reviewplayer.rcss styles these ids and classes; the pane's document
// links it. Buttons carry translation keys as tooltips.
//
// The bar borrows the playback and the elements (the pane's document owns
// them and keeps them when the bar goes); the destructor detaches its
// listeners from the elements and itself from the playback, so the owner
// destroys the bar before the pane's document.
// Main thread only.
#include "viewer/documents/qixvReviewPlayback.h"
#include "viewer/gui/qixvEventBinding.h"

#include "rocket/Core/EventListener.h"

#include <cstdint>

namespace Rocket::Core {
class Element;
class Event;
}  // namespace Rocket::Core

// The media command of an SDL key (play/pause, stop, next and previous
// track); false for any other key. The view hands the command to the
// active document's playback.
bool qixvReviewMediaCommandForKey(std::int32_t sdlKey, qixvReviewPlayback::MediaCommand& command);

class qixvReviewPlayerBar final : public qixvReviewPlayerView, public Rocket::Core::EventListener {
 public:
  explicit qixvReviewPlayerBar(qixvReviewPlayback& playback);
  ~qixvReviewPlayerBar() override;
  qixvReviewPlayerBar(const qixvReviewPlayerBar&) = delete;
  qixvReviewPlayerBar& operator=(const qixvReviewPlayerBar&) = delete;

  // Makes the element tree under the pane, binds the bar's events and
  // attaches itself to the playback. Throws qixViewException 8 for a null
  // pane or a second build.
  void Build(Rocket::Core::Element* pane);
  bool IsBuilt() const { return m_container != nullptr; }

  // qixvReviewPlayerView
  void ShowTime(const qixString& text) override;
  void ShowScrubWidth(float dp) override;
  void ShowPlayDirection(std::int32_t direction) override;
  void ShowRepeat(bool on) override;
  void ShowSpeed(std::int32_t speed) override;
  std::int32_t ReadSpeed() const override;
  void ShowPlacement(std::int32_t bottom) override;
  void SetDisplayed(bool displayed) override;
  void RefreshHover() override;

  // Rocket::Core::EventListener: clicks on the buttons and the scrub bar,
  // the slider's "change", drags on the scrub bar.
  void ProcessEvent(Rocket::Core::Event& event) override;

  // Elements, for the owner and the tests (null before Build).
  Rocket::Core::Element* GetContainer() const { return m_container; }
  Rocket::Core::Element* GetScrubBar() const { return m_scrubBar; }
  Rocket::Core::Element* GetScrubBarInner() const { return m_scrubBarInner; }
  Rocket::Core::Element* GetSpeedInput() const { return m_speedInput; }
  Rocket::Core::Element* GetTimeText() const { return m_timeText; }

 private:
  void SeekOnBar(Rocket::Core::Event& event);

  qixvReviewPlayback& m_playback;
  qixvEventBindingList m_bindings;
  Rocket::Core::Element* m_container = nullptr;
  Rocket::Core::Element* m_controls = nullptr;
  Rocket::Core::Element* m_leftGroup = nullptr;
  Rocket::Core::Element* m_centreGroup = nullptr;
  Rocket::Core::Element* m_rightGroup = nullptr;
  Rocket::Core::Element* m_scrubBar = nullptr;
  Rocket::Core::Element* m_scrubBarInner = nullptr;
  Rocket::Core::Element* m_speedInput = nullptr;
  Rocket::Core::Element* m_fasterButton = nullptr;
  Rocket::Core::Element* m_slowerButton = nullptr;
  Rocket::Core::Element* m_timeText = nullptr;
  Rocket::Core::Element* m_beginButton = nullptr;
  Rocket::Core::Element* m_reverseButton = nullptr;
  Rocket::Core::Element* m_reversePauseButton = nullptr;
  Rocket::Core::Element* m_stopButton = nullptr;
  Rocket::Core::Element* m_forwardButton = nullptr;
  Rocket::Core::Element* m_forwardPauseButton = nullptr;
  Rocket::Core::Element* m_endButton = nullptr;
  Rocket::Core::Element* m_repeatOnButton = nullptr;
  Rocket::Core::Element* m_repeatOffButton = nullptr;
};
