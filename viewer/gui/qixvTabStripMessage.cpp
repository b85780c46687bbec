// The tab strip's vertical place, its auto-hide and the message line below
// it.
#include "viewer/gui/qixvTabStrip.h"

#include "foundation/qixSettingsManager.h"
#include "rocket/Core/Context.h"
#include "rocket/Core/ElementDocument.h"
#include "viewer/gui/qixvGuiWindow.h"
#include "viewer/gui/qixvTab.h"

#include <algorithm>

namespace {

constexpr int kSettingAutoHideTabs = 11;

// An element with no "display" property counts as displayed. The element must not be null, so
// callers test m_message first.
bool IsDisplayed(Rocket::Core::Element* element)
{
  const Rocket::Core::Property* display = element->GetProperty("display");
  return display == nullptr || !display->IsKeyword("none");
}

}  // namespace

// The setting is read afresh on each call, so a change takes effect at the next step. No settings
// object, a null value or a read that throws all mean auto-hide is on.
bool qixvTabStrip::AutoHide() const
{
  if (m_settings == nullptr) return true;
  try {
    const qixVariant value = m_settings->GetSetting(kSettingAutoHideTabs);
    return value.IsNull() || value.GetBool();
  } catch (const std::exception&) {
    return true;
  }
}

void qixvTabStrip::PlaceMessageLeft()
{
  SetDp(m_message, "left", static_cast<float>(m_owner.GetToolbarRight() + 4));
}

// With keepProgress false the strip jumps to one end without sliding: hidden if a visible pane of
// the current tab has an image document, else fully shown.
void qixvTabStrip::SetStripPosition(bool keepProgress)
{
  const float hidden = AutoHide() ? -static_cast<float>(m_height) : 0.0f;
  if (!keepProgress) {
    bool shows = false;
    if (qixvTab* tab = m_owner.GetCurrentTab())
      for (std::int32_t i = 0; i < tab->GetVisiblePaneCount() && !shows; ++i)
        shows = tab->GetDocument(i) != nullptr && tab->GetDocument(i)->GetImageDocument() != nullptr;
    m_progress = shows ? 0 : kSlideSteps;
  }
  // 0.125 is one step of kSlideSteps, so the two must change together. At height 32 and progress 6
  // the offset is 0.25 * -32 = -8, the bottom 24 and the message top 32 - 8 + 4 = 28. With
  // auto-hide off the offset is 0 at any progress.
  m_topOffset = (1.0f - static_cast<float>(m_progress) * 0.125f) * hidden;
  const auto top = static_cast<std::int32_t>(m_topOffset);
  SetDp(m_strip, "top", static_cast<float>(top));
  m_bottom = static_cast<float>(m_height) + m_topOffset;
  // The line follows the strip only while its time runs. After that StepMessage moves it, and
  // setting the top here would undo the rise.
  if (IsMessageOut() && m_message != nullptr) {
    m_messageTop = m_height + top + 4;
    SetDp(m_message, "top", static_cast<float>(m_messageTop));
    PlaceMessageLeft();
  }
}

std::int32_t qixvTabStrip::GetStripBottom(bool hotZone) const
{
  std::int32_t d = 0;
  if (AutoHide() && hotZone)
    d = m_maximised ? 2 : m_height / 2;
  else
    d = static_cast<std::int32_t>(m_bottom + 1.0f);
  return DpToPixels(static_cast<float>(d));
}

// The wish and what the documents are told differ: without images, or with auto-hide off, the
// strip is wanted shown, yet the tab is told true only when the mouse is near.
void qixvTabStrip::UpdateAutoHide(const qixPoint& mouse, bool modal, bool overlay, std::int32_t images)
{
  const bool near = mouse.y < GetStripBottom(true) && !modal && !overlay;
  qixvTab* tab = m_owner.GetCurrentTab();
  if (!AutoHide() || near || images == 0) {
    m_wantedShown = true;
    m_toldShown = near;
    if (tab != nullptr) tab->SetTabStripShown(near);
    return;
  }
  // Between the hot zone and 1.5 heights the last decision stands, so the strip does not flicker
  // at an edge. At height 32, not maximised, it comes in above 16 dp and goes only below 48 dp.
  if (mouse.y <= DpToPixels(static_cast<float>(m_height) * 1.5f) || overlay) return;
  m_wantedShown = false;
  m_toldShown = false;
  if (tab != nullptr) tab->SetTabStripShown(false);
}

// Repeats the tests of UpdateAutoHide without storing or telling anything; a change to the
// conditions there must be made here and in ChangesFor too.
bool qixvTabStrip::WantsShownFor(const qixPoint& mouse, bool modal, bool overlay, std::int32_t images) const
{
  const bool near = mouse.y < GetStripBottom(true) && !modal && !overlay;
  if (!AutoHide() || near || images == 0) return true;
  if (mouse.y <= DpToPixels(static_cast<float>(m_height) * 1.5f) || overlay) return m_wantedShown;
  return false;
}

bool qixvTabStrip::ChangesFor(const qixPoint& mouse, bool modal, bool overlay, std::int32_t images) const
{
  // What UpdateAutoHide would decide and tell the documents (nothing within
  // the zone where the strip keeps its state).
  const bool near = mouse.y < GetStripBottom(true) && !modal && !overlay;
  bool wanted = m_wantedShown;
  std::optional<bool> told;
  if (!AutoHide() || near || images == 0) {
    wanted = true;
    told = near;
  } else if (mouse.y > DpToPixels(static_cast<float>(m_height) * 1.5f) && !overlay) {
    wanted = false;
    told = false;
  }
  // A different strip state for the documents needs a frame even if the strip itself stays where
  // it is.
  if (told && *told != m_toldShown) return true;
  if (wanted == m_wantedShown) return false;
  // What counts is whether the strip still has a way to go. If the wish turns false while the
  // strip is kept shown at progress 8, nothing moves; without the keep-shown time it would start
  // to slide out.
  return (wanted || IsKeptShown()) ? m_progress < kSlideSteps : m_progress > 0;
}

void qixvTabStrip::BeginFrame()
{
  // A slide under way gets its steps after each frame; another one here would move it twice per
  // frame.
  if (m_document == nullptr || m_sliding) return;
  m_sliding = StepSlide();
}

// A count of 0 or less only sets the wish, which the next UpdateAutoHide may clear. A shorter
// request never cuts a longer one that is still running.
void qixvTabStrip::KeepShown(std::int32_t frames)
{
  m_wantedShown = true;
  if (frames <= 0) return;
  const Clock::time_point until = Now() + std::chrono::duration_cast<Clock::duration>(kKeepShownFrame * frames);
  if (!m_keepShownUntil || *m_keepShownUntil < until) m_keepShownUntil = until;
}

bool qixvTabStrip::IsKeptShown() const { return m_keepShownUntil && Now() < *m_keepShownUntil; }

std::int32_t qixvTabStrip::GetKeepShown() const
{
  if (!IsKeptShown()) return 0;
  const auto left = *m_keepShownUntil - Now();
  // Adding one frame less a clock tick rounds the division up: 16667 microseconds left give 1,
  // 16668 give 2.
  return static_cast<std::int32_t>((left + kKeepShownFrame - Clock::duration(1)) / kKeepShownFrame);
}

namespace {

// Milliseconds from now until when, rounded up; -1 for none or a time
// already past.
int WaitMs(const std::optional<qixvTabStrip::Clock::time_point>& when, qixvTabStrip::Clock::time_point now)
{
  if (!when || !(now < *when)) return -1;
  // Rounding down could wake the view just before the end, with the time still running. A running
  // time therefore gives at least 1, never 0.
  return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(*when - now).count());
}

}  // namespace

int qixvTabStrip::GetKeepShownWaitMs() const { return WaitMs(m_keepShownUntil, Now()); }

int qixvTabStrip::GetMessageWaitMs() const { return WaitMs(m_messageUntil, Now()); }

int qixvTabStrip::GetWaitMs() const
{
  const int keep = GetKeepShownWaitMs();
  const int message = GetMessageWaitMs();
  // The -1 results are sorted out before std::min, which would otherwise prefer them to a running
  // time.
  if (keep < 0) return message;
  if (message < 0) return keep;
  return std::min(keep, message);
}

bool qixvTabStrip::IsMessageOut() const { return m_messageUntil && Now() < *m_messageUntil; }

std::int32_t qixvTabStrip::GetMessageTimer() const
{
  if (!IsMessageOut()) return 0;
  const auto left = *m_messageUntil - Now();
  return static_cast<std::int32_t>((left + kKeepShownFrame - Clock::duration(1)) / kKeepShownFrame);
}

// An empty function brings back the steady clock. End times already stored belong to the clock
// they were taken from, so set it before KeepShown or ShowMessage.
void qixvTabStrip::SetClock(std::function<Clock::time_point()> now) { m_now = std::move(now); }

// Moves one step towards the end that IsToBeShown asks for, so a change of mind half way turns the
// slide round from where it is.
bool qixvTabStrip::StepSlide()
{
  bool moved = false;
  if (IsToBeShown()) {
    if (m_progress < kSlideSteps) {
      ++m_progress;
      SetStripPosition(true);
      moved = true;
    }
  } else if (m_progress > 0) {
    --m_progress;
    SetStripPosition(true);
    moved = true;
  }
  if (m_keepShownUntil && !IsKeptShown()) m_keepShownUntil.reset();
  return moved;
}

bool qixvTabStrip::IsMoving() const
{
  const bool sliding = IsToBeShown() ? m_progress < kSlideSteps : m_progress > 0;
  // A message out for its time rests: the loop wakes when the time is up
  // (GetWaitMs), and the line then rises over the following frames.
  const bool message =
      m_message != nullptr && (m_messageChanged || (IsDisplayed(m_message) && !IsMessageOut()));
  return sliding || message || !m_pendingCloses.empty() || m_changedAfterDrawing;
}

// The displayed flag is needed beside the top: the last message step only takes the line off
// display and leaves its top alone.
qixvTabStrip::MovingState qixvTabStrip::GetMovingState() const
{
  return {m_progress, m_messageTop, m_message != nullptr && IsDisplayed(m_message), m_pendingCloses.size()};
}

void qixvTabStrip::ShowMessage(const qixString& kind, const qixString& text)
{
  if (m_document == nullptr || m_message == nullptr || m_messageText == nullptr) return;
  // The end time is set first because LayoutMessage does nothing unless a message is out. A second
  // message replaces the first and starts the full time again.
  m_messageUntil = Now() + std::chrono::duration_cast<Clock::duration>(kKeepShownFrame * kMessageFrames);
  m_messageChanged = true;
  m_messageTop = 61;
  m_messageText->SetInnerRML(qixvTabStripMetrics::MessageMarkup(text));
  if (m_messageIcon != nullptr) m_messageIcon->SetClassNames(kind);
  SetDp(m_message, "top", 61);
  PlaceMessageLeft();
  // Above the GUI windows while the line is out, so that an open window
  // never hides it; back among them once it is gone.
  m_document->SetProperty("z-index", "1");
  LayoutMessage();
}

void qixvTabStrip::LayoutMessage()
{
  if (m_document == nullptr || m_message == nullptr || m_messageText == nullptr || !IsMessageOut()) return;
  m_message->SetProperty("display", "block");
  m_message->SetProperty("width", "100%");
  m_messageText->SetProperty("display", "inline");
  m_messageText->SetProperty("padding-left", "0");
  m_messageText->SetProperty("white-space", "nowrap");
  // Replaces the provisional top from ShowMessage with the place just below the strip's current
  // position.
  SetStripPosition(true);
  // The inline, unwrapped style must be laid out before measuring, or the width would come from
  // the previous layout.
  m_document->UpdateLayout();
  // The text's own width, measured while it is inline, plus room for the
  // icon; a text wider than the window right of the line's left edge (a
  // long path) wraps within it instead of running past the window.
  const auto textWidth = qixvGui::Truncate(qixvGui::WidestLine(*m_messageText));
  std::int32_t width = textWidth + DpToPixels(32.0f);
  bool wraps = false;
  if (Rocket::Core::Context* context = m_document->GetContext()) {
    // At UI scale 1, a window 800 wide and a toolbar right edge of 40 leave 800 - 52 = 748 pixels;
    // a text of 900 needs 932 and so wraps at 748. With room of 64 dp or less the text keeps its
    // own width.
    const std::int32_t room =
        context->GetDimensions().x - DpToPixels(static_cast<float>(m_owner.GetToolbarRight() + 4 + 8));
    if (room > DpToPixels(64.0f) && width > room) {
      width = room;
      wraps = true;
    }
  }
  m_message->SetProperty("width", qixvGui::Length(static_cast<float>(width), "px"));
  m_messageText->SetProperty("white-space", wraps ? "normal" : "nowrap");
  m_messageText->SetProperty("display", "block");
  // This padding takes up the 32 dp added to the measured width, which leaves the text exactly the
  // width it needs.
  m_messageText->SetProperty("padding-left", "32dp");
}

void qixvTabStrip::StepMessage()
{
  if (m_message == nullptr) return;
  // The frame just drawn showed the message as ShowMessage left it.
  m_messageChanged = false;
  if (!IsMessageOut()) {
    m_messageUntil.reset();
    // From top 36 at height 32 the line takes 23 steps to reach -33; the step after that takes it
    // off display and lowers the document again.
    if (m_messageTop > -m_height) {
      m_messageTop -= 3;
      SetDp(m_message, "top", static_cast<float>(m_messageTop));
    } else if (IsDisplayed(m_message)) {
      m_message->SetProperty("display", "none");
      if (m_document != nullptr) m_document->SetProperty("z-index", "0");
    }
  }
  PlaceMessageLeft();
}

// With auto-hide off the strip stays in the picture and only the message is taken out. Afterwards
// the message returns only if its time is still running.
void qixvTabStrip::SetCapturing(bool capturing)
{
  if (m_document == nullptr) return;
  if (AutoHide()) {
    if (capturing)
      m_document->Hide();
    else
      m_document->Show(Rocket::Core::ElementDocument::NONE);
  }
  if (m_message == nullptr) return;
  if (capturing) {
    if (IsDisplayed(m_message)) m_message->SetProperty("display", "none");
  } else if (IsMessageOut()) {
    m_message->SetProperty("display", "block");
  }
}
