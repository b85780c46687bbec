// The review playback of an image document: the player bar, the path it
// plays and the look-ahead of the tiles of the next step.
#include "viewer/documents/qixvDocumentReview.h"
#include "viewer/documents/qixvImageDocument.h"

#include "rocket/Core/Element.h"
#include "viewer/render/qixvSceneRenderer.h"

#include <algorithm>
#include <cmath>

namespace {

// The player bar while no GUI bar exists (tests, a pane without element):
// it shows nothing and keeps the speed.
class HeadlessPlayerView final : public qixvReviewPlayerView {
 public:
  explicit HeadlessPlayerView(std::int32_t speed) : m_speed(speed) {}
  void ShowTime(const qixString&) override {}
  void ShowScrubWidth(float) override {}
  void ShowPlayDirection(std::int32_t) override {}
  void ShowRepeat(bool) override {}
  // The one call that keeps its value: ReadSpeed then answers the speed last shown, or the
  // constructor's until one is.
  void ShowSpeed(std::int32_t speed) override { m_speed = speed; }
  std::int32_t ReadSpeed() const override { return m_speed; }
  void ShowPlacement(std::int32_t) override {}
  void SetDisplayed(bool) override {}
  void RefreshHover() override {}

 private:
  std::int32_t m_speed;
};

}  // namespace

qixvDocumentReview::qixvDocumentReview(qixvImageDocument& document) : m_document(document)
{
  m_player.SetListener(this);
}

qixvDocumentReview::qixvDocumentReview(qixvImageDocument& document, qixvDocumentReview& source)
    : m_document(document), m_player(source.m_player), m_reviewPath(std::move(source.m_reviewPath))
{
  // The copied player state is bound to this object here, so that direction and stop events reach
  // the clone's navigator and not the source's.
  m_player.SetListener(this);
  m_player.SetSettingsManager(source.m_player.GetSettingsManager());
  // No bar is built yet. The source's shown state is kept as a flag that BeginFrame acts on at the
  // clone's first frame.
  m_player.SetShowOnFirstRender(source.m_player.IsShown());
}

qixvDocumentReview::~qixvDocumentReview() { ReleaseBar(); }

void qixvDocumentReview::ReleaseBar()
{
  // The order matters: with the listener gone first, nothing done while detaching calls back into
  // this object, and the player lets go of the bar before the bar is destroyed.
  m_player.SetListener(nullptr);
  m_player.AttachView(nullptr);
  m_playerBar.reset();
}

void qixvDocumentReview::BeginFrame(qixvRenderDevice& device, bool newDevice, bool firstFrame)
{
  if (newDevice) m_player.SetFrameRate(device.GetRefreshRate());
  if (firstFrame && m_player.GetShowOnFirstRender()) {
    EnsurePlayerBar();
    m_player.SetCurrentFrameDirect(0);
    m_player.SetVisible(true);
    m_player.UpdateScrubBar(true);
  }
  // Runs after the bar's setup, so a clone's return to frame 0 is in place before the path's
  // position is looked up.
  Play();
}

void qixvDocumentReview::Stop()
{
  // A frame the player advanced to before the move is dropped too: the
  // next frame would otherwise jump back onto the tour. A stopped player
  // tells nobody: synchronised views are told of each other's stops, and
  // each telling again would never end.
  if (m_player.GetPlayDirection() != 0) m_player.SetPlayDirection(0);
  m_player.ClearFrameChanged();
}

void qixvDocumentReview::EnsurePlayerBar()
{
  if (m_player.IsBuilt()) return;
  Rocket::Core::Element* element = m_document.Frame().GetElement();
  if (m_document.GetParts()->makePlayerBar && element != nullptr)
    m_playerBar = m_document.GetParts()->makePlayerBar(m_player, element);
  // Reached without a factory, without a pane element, or when the factory returned null; the
  // player gets a view in each case.
  if (!m_playerBar) m_playerBar = std::make_unique<HeadlessPlayerView>(m_player.GetStoredSpeed());
  // The factory was handed the player and may have attached its bar already; a second attach is
  // avoided.
  if (!m_player.IsBuilt()) m_player.AttachView(m_playerBar.get());
}

void qixvDocumentReview::StartReviewPlayback()
{
  EnsurePlayerBar();
  m_player.SetCurrentFrameDirect(0);
  m_player.UpdateScrubBar(true);
  m_player.SetVisible(true);
}

void qixvDocumentReview::SetReviewPath(std::unique_ptr<qixvReviewPath> path)
{
  m_reviewPath = std::move(path);
  if (!m_reviewPath) return;
  if (Rocket::Core::Element* element = m_document.Frame().GetElement()) element->Focus();
  // The length is set before the return to frame 0 and the scrub bar's update, which would
  // otherwise work with the previous path's length.
  m_player.SetTotalFrames(m_reviewPath->GetTotalFrames());
  EnsurePlayerBar();
  m_player.SetCurrentFrameDirect(0);
  m_player.UpdateScrubBar(true);
  m_player.SetVisible(true);
  m_player.SetPlayDirection(1);
}

void qixvDocumentReview::OpenReviewSettings(const qixAnnotation* area, bool startAtOnce)
{
  const qixvImageDocumentParts* parts = m_document.GetParts();
  if (parts->openReviewSettings) parts->openReviewSettings(m_document, area, startAtOnce);
}

// Moves the navigator only when the player has a new frame. The driven flag is cleared first, so a
// frame without a jump reports false even while a path is loaded.
void qixvDocumentReview::Play()
{
  m_playerDriven = false;
  if (!m_reviewPath || !m_player.IsFrameChanged()) return;
  m_player.ClearFrameChanged();
  std::int32_t frame = m_player.GetCurrentFrame();
  const std::int32_t step = ReviewStep(m_player.GetSpeed());
  if (step != m_reviewPath->framesPerField) {
    m_reviewPath->framesPerField = step;
    // A changed speed changes the path's frame count, so the old frame number no longer means the
    // same place and is translated before use.
    frame = m_reviewPath->RebuildKeepingPlace(frame);
    const std::int32_t total = m_reviewPath->GetTotalFrames();
    m_player.SetTotalFrames(total);
    const bool inside = frame >= 0 && frame < total;
    // With 50 frames, 60 becomes 49 and -3 becomes 0; an empty path gives 0. The scrub bar is
    // updated only when no clamping was needed.
    frame = std::max(0, std::min(frame, total - 1));
    m_player.SetCurrentFrameDirect(frame);
    if (inside) m_player.UpdateScrubBar(true);
  }
  m_document.GetNavigator().JumpTo(m_reviewPath->GetPositionAt(frame), true);
  m_playerDriven = true;
}

std::int32_t qixvDocumentReview::ReviewStep(std::int32_t speed)
{
  // Lower speeds give more frames per field: speed 10 gives 8, 9 gives 12, 8 gives 18, and 5 gives
  // 60 (60.75 truncated).
  return static_cast<std::int32_t>(8.0 * std::pow(1.5, 10 - speed));
}

void qixvDocumentReview::RequestLookAhead(qixvRenderDevice& device)
{
  if (!m_reviewPath || m_reviewPath->IsEmpty()) return;
  qixvDocumentFrame& documentFrame = m_document.Frame();
  qixvSceneRenderer ahead(documentFrame.GetCurrentTileLoader(), documentFrame.GetCurrentSceneAssets());
  ahead.viewport = device.GetViewport();
  // One field further in the playing direction: from frame 100 at speed 10, 108 forwards, 92
  // backwards, and 100 itself when stopped.
  const std::int32_t frame =
      m_player.GetCurrentFrame() + m_player.GetPlayDirection() * ReviewStep(m_player.GetSpeed());
  ahead.position = m_reviewPath->GetPositionAt(frame);
  ahead.Render(device, nullptr, qixvSceneRenderer::kRequestsOnly);
  documentFrame.GetCurrentTileLoader()->SetRequests(ahead.nowRequests, ahead.laterRequests);
}

void qixvDocumentReview::OnPlayerControlsEvent(int code, std::int32_t value)
{
  if (code == qixvPlayerControlsListener::kDirection || code == qixvPlayerControlsListener::kStopped)
    if (qixvSynchroniser* synchroniser = m_document.GetNavigator().GetSynchroniser())
      synchroniser->OnNavigate(m_document.GetNavigator());
  (void)value;
}
