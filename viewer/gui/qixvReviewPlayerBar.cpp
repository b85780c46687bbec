/*
 * Links a playback model to a bar of on-screen controls in both directions. Build creates the
 * element tree, binds the events and attaches the bar to the playback as its view. From then on
 * ProcessEvent turns clicks, slider changes and drags into playback calls, while the Show methods
 * write state into the elements. Those methods test their element for null, so calling them before
 * Build does nothing. The element pointers are set once in Build and also serve to tell which
 * control an event belongs to.
 */
#include "viewer/gui/qixvReviewPlayerBar.h"

#include "foundation/qixException.h"
#include "viewer/gui/qixvElementHelpers.h"
#include "viewer/gui/qixvGuiWindow.h"

#include "rocket/Core/Context.h"
#include "rocket/Core/Element.h"
#include "rocket/Core/Event.h"

#include <SDL_keycode.h>

#include <cmath>

namespace {

Rocket::Core::Element* MakeDiv(Rocket::Core::Element* parent, const char* id, const char* classNames = "")
{
  return CreateChildElement(parent, id, classNames, "div");
}

// A transport button: its glyph and its tooltip (a translation key).
Rocket::Core::Element* MakeButton(Rocket::Core::Element* parent, const char* id, const char* classNames,
                                  const char* glyph, const char* tooltip, bool hidden = false)
{
  Rocket::Core::Element* button = MakeDiv(parent, id, classNames);
  // The glyph is parsed as markup, so "<" and ">" have to be passed as entities.
  button->SetInnerRML(glyph);
  button->SetAttribute("tooltip", Rocket::Core::String(tooltip));
  if (hidden) button->SetProperty("display", "none");
  return button;
}

// Sets the display property on the element itself, the same one MakeButton uses for a button that
// starts hidden, so "block" brings such a button back.
void SetShown(Rocket::Core::Element* element, bool shown)
{
  if (element != nullptr) element->SetProperty("display", shown ? "block" : "none");
}

}  // namespace

// For any other key the command is left untouched, so the caller may use it only when the result
// is true.
bool qixvReviewMediaCommandForKey(std::int32_t sdlKey, qixvReviewPlayback::MediaCommand& command)
{
  using Command = qixvReviewPlayback::MediaCommand;
  switch (sdlKey) {
    case SDLK_AUDIOPLAY:
      command = Command::kPlayPause;
      return true;
    case SDLK_AUDIOSTOP:
      command = Command::kStop;
      return true;
    case SDLK_AUDIONEXT:
      command = Command::kNextTrack;
      return true;
    case SDLK_AUDIOPREV:
      command = Command::kPreviousTrack;
      return true;
    default:
      return false;
  }
}

qixvReviewPlayerBar::qixvReviewPlayerBar(qixvReviewPlayback& playback) : m_playback(playback) {}

qixvReviewPlayerBar::~qixvReviewPlayerBar()
{
  RemoveAllEventBindings(m_bindings);
  // Only Build attaches the bar, so a bar that was never built must not clear the playback's view.
  if (IsBuilt()) m_playback.AttachView(nullptr);
}

void qixvReviewPlayerBar::Build(Rocket::Core::Element* pane)
{
  if (pane == nullptr) throw qixViewException(8, "qixvReviewPlayerBar::Build - no pane");
  if (IsBuilt()) throw qixViewException(8, "qixvReviewPlayerBar::Build - built already");
  // From here on IsBuilt is true, since it tests this pointer.
  m_container = MakeDiv(pane, "playerControlsContainer");
  m_controls = MakeDiv(m_container, "playerControls");

  m_leftGroup = MakeDiv(m_controls, "playerLeftControls");
  m_slowerButton = MakeButton(m_leftGroup, "playerSlow", "", "-", "[ReviewSlower]");
  m_speedInput = CreateInputElement(m_leftGroup, "playerSpeed", "", "range",
                                    qixString(std::to_string(m_playback.GetStoredSpeed())), "", "", 0);
  m_speedInput->SetAttribute("orientation", Rocket::Core::String("horizontal"));
  m_speedInput->SetAttribute("min", 0);
  m_speedInput->SetAttribute("max", qixvReviewPlayback::kMaxSpeed);
  m_speedInput->SetAttribute("value", Rocket::Core::String(std::to_string(m_playback.GetStoredSpeed())));
  m_fasterButton = MakeButton(m_leftGroup, "playerFast", "", "+", "[ReviewFaster]");

  m_centreGroup = MakeDiv(m_controls, "playerCentreControls");
  m_beginButton = MakeButton(m_centreGroup, "playerBegin", "playerButton", "|&lt;", "[ReviewGoToStart]");
  m_reverseButton = MakeButton(m_centreGroup, "playerReverse", "playerButton", "&lt;", "[ReviewPlayBackwards]");
  // Both pause buttons carry the id "playerPause", so a lookup by id can't tell them apart; the
  // code compares the stored pointers instead. Each one takes the place of the play button beside
  // it.
  m_reversePauseButton = MakeButton(m_centreGroup, "playerPause", "playerButton", "||", "[ReviewPause]", true);
  m_stopButton = MakeButton(m_centreGroup, "playerStop", "playerButton", "&#9632;", "[ReviewStop]");
  m_forwardButton = MakeButton(m_centreGroup, "playerForward", "playerButton", "&gt;", "[ReviewPlayForwards]");
  m_forwardPauseButton = MakeButton(m_centreGroup, "playerPause", "playerButton", "||", "[ReviewPause]", true);
  m_endButton = MakeButton(m_centreGroup, "playerEnd", "playerButton", "&gt;|", "[ReviewGoToEnd]");

  m_rightGroup = MakeDiv(m_controls, "playerRightControls");
  m_timeText = MakeDiv(m_rightGroup, "playerTime");
  m_timeText->SetInnerRML("0:27 / 3:46");
  m_repeatOffButton = MakeButton(m_rightGroup, "playerRepeatOff", "playerButton", "R", "[ReviewEnableRepeat]");
  m_repeatOnButton = MakeButton(m_rightGroup, "playerRepeatOn", "playerButton", "R", "[ReviewDisableRepeat]", true);

  m_scrubBar = MakeDiv(m_controls, "scrubBar");
  m_scrubBarInner = MakeDiv(m_scrubBar, "scrubBarInner");

  // The hidden buttons are bound here as well, so swapping them later only changes their display
  // and needs no new bindings.
  for (Rocket::Core::Element* button : {m_slowerButton, m_fasterButton, m_beginButton, m_reverseButton,
                                        m_reversePauseButton, m_stopButton, m_forwardButton, m_forwardPauseButton,
                                        m_endButton, m_repeatOffButton, m_repeatOnButton, m_scrubBar})
    AddEventBinding(m_bindings, button, "click", this, false);
  AddEventBinding(m_bindings, m_speedInput, "change", this, false);
  AddEventBinding(m_bindings, m_scrubBar, "drag", this, false);
  // Attached last, so that any call the playback makes on its view finds all elements in place.
  m_playback.AttachView(this);
}

void qixvReviewPlayerBar::ShowTime(const qixString& text)
{
  if (m_timeText != nullptr) m_timeText->SetInnerRML(Rocket::Core::String(text));
}

void qixvReviewPlayerBar::ShowScrubWidth(float dp)
{
  if (m_scrubBarInner != nullptr) m_scrubBarInner->SetProperty("width", Rocket::Core::String(qixvGui::Length(dp, "dp")));
}

// In each pair of play and pause exactly one button is shown. Direction -1 shows the pause button
// for reverse and the play button for forward, 1 does the opposite, and any other value, such as 0
// for paused, shows both play buttons.
void qixvReviewPlayerBar::ShowPlayDirection(std::int32_t direction)
{
  SetShown(m_reversePauseButton, direction == -1);
  SetShown(m_reverseButton, direction != -1);
  SetShown(m_forwardPauseButton, direction == 1);
  SetShown(m_forwardButton, direction != 1);
}

void qixvReviewPlayerBar::ShowRepeat(bool on)
{
  SetShown(m_repeatOnButton, on);
  SetShown(m_repeatOffButton, !on);
}

void qixvReviewPlayerBar::ShowSpeed(std::int32_t speed)
{
  if (m_speedInput != nullptr) m_speedInput->SetAttribute("value", Rocket::Core::String(std::to_string(speed)));
}

// Reads the slider's text as a number and cuts it toward zero, so "3.7" gives 3. Text that doesn't
// start with a number gives 0, as do infinity, NaN and a bar that isn't built.
std::int32_t qixvReviewPlayerBar::ReadSpeed() const
{
  if (m_speedInput == nullptr) return 0;
  const qixString value = GetFormControlValue(m_speedInput);
  char* end = nullptr;
  const double number = std::strtod(value.c_str(), &end);
  return std::isfinite(number) ? static_cast<std::int32_t>(std::trunc(number)) : 0;
}

void qixvReviewPlayerBar::ShowPlacement(std::int32_t bottom)
{
  if (m_container != nullptr)
    m_container->SetProperty("bottom", Rocket::Core::String(qixvGui::Length(static_cast<float>(bottom), "px")));
}

// Only the container's display changes, so the buttons inside keep their own shown or hidden state
// for when the bar comes back.
void qixvReviewPlayerBar::SetDisplayed(bool displayed) { SetShown(m_container, displayed); }

// Feeds the current mouse position back into the context, so that it works out the hovered element
// again although the mouse hasn't moved. This matters after a play and a pause button have changed
// places under a resting pointer.
void qixvReviewPlayerBar::RefreshHover()
{
  Rocket::Core::Context* context = m_container != nullptr ? m_container->GetContext() : nullptr;
  if (context == nullptr) return;
  const Rocket::Core::Vector2i mouse = context->GetMousePosition();
  context->ProcessMouseMove(mouse.x, mouse.y, 0);
}

void qixvReviewPlayerBar::SeekOnBar(Rocket::Core::Event& event)
{
  const float width = m_scrubBar->GetClientWidth();
  // Written as a negated comparison so that NaN is turned away along with zero and negative
  // widths, before the division below.
  if (!(width > 0.0f)) return;
  const int mouseX = event.GetParameter<int>("mouse_x", 0);
  const float left = m_scrubBar->GetAbsoluteOffset(Rocket::Core::Box::BORDER).x;
  // With the bar's left edge at 100 and a width of 400, a mouse at 300 gives 0.5. The fraction
  // isn't clamped here: a mouse at 60 gives -0.1.
  m_playback.SeekFraction((static_cast<float>(mouseX) - left) / width);
}

void qixvReviewPlayerBar::ProcessEvent(Rocket::Core::Event& event)
{
  if (!IsBuilt()) return;
  // The element the bar listens on: the buttons hold glyph text, which may
  // be the event's target.
  Rocket::Core::Element* element = event.GetCurrentElement();
  const Rocket::Core::String& type = event.GetType();
  if (type == "click") {
    if (element == m_beginButton) {
      m_playback.Seek(0, true);
    } else if (element == m_endButton) {
      m_playback.Seek(m_playback.GetTotalFrames(), true);
    } else if (element == m_reverseButton || element == m_forwardButton || element == m_reversePauseButton ||
               element == m_forwardPauseButton) {
      // Either pause button yields direction 0. The swap of buttons that follows is why the hover
      // state is refreshed next.
      m_playback.SetPlayDirection(element == m_reverseButton ? -1 : (element == m_forwardButton ? 1 : 0));
      RefreshHover();
    } else if (element == m_stopButton) {
      m_playback.Stop();
    } else if (element == m_repeatOnButton) {
      // The "on" button is the one visible while repeat is on, so a click on it turns repeat off.
      m_playback.SetRepeat(false);
    } else if (element == m_repeatOffButton) {
      m_playback.SetRepeat(true);
    } else if (element == m_slowerButton) {
      // Steps by one from the playback's current speed, not from the slider's value.
      m_playback.SetSpeed(m_playback.GetSpeed() - 1, true);
    } else if (element == m_fasterButton) {
      m_playback.SetSpeed(m_playback.GetSpeed() + 1, true);
    } else if (element == m_scrubBar) {
      SeekOnBar(event);
    }
  } else if (type == "change" && element == m_speedInput) {
    m_playback.SetSpeed(ReadSpeed(), false);
  } else if (type == "drag" && element == m_scrubBar) {
    // A drag seeks at every event, through the same calculation as a click on the bar.
    SeekOnBar(event);
  }
}
