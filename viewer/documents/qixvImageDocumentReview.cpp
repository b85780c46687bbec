// The image document's review playback, track-map reset and the three
// listeners (settings, navigator, player bar).
#include "viewer/documents/qixvImageDocument.h"

#include "rocket/Core/Element.h"
#include "viewer/documents/qixvDocumentServices.h"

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
  void ShowSpeed(std::int32_t speed) override { m_speed = speed; }
  std::int32_t ReadSpeed() const override { return m_speed; }
  void ShowPlacement(std::int32_t) override {}
  void SetDisplayed(bool) override {}
  void RefreshHover() override {}

 private:
  std::int32_t m_speed;
};

}  // namespace

void qixvImageDocument::EnsurePlayerBar()
{
  if (m_player.IsBuilt()) return;
  if (m_parts->makePlayerBar && m_element != nullptr) m_playerBar = m_parts->makePlayerBar(m_player, m_element);
  if (!m_playerBar) m_playerBar = std::make_unique<HeadlessPlayerView>(m_player.GetStoredSpeed());
  if (!m_player.IsBuilt()) m_player.AttachView(m_playerBar.get());
}

void qixvImageDocument::StartReviewPlayback()
{
  EnsurePlayerBar();
  m_player.SetCurrentFrameDirect(0);
  m_player.UpdateScrubBar(true);
  m_player.SetVisible(true);
}

void qixvImageDocument::SetReviewPath(std::unique_ptr<qixvReviewPath> path)
{
  m_reviewPath = std::move(path);
  if (!m_reviewPath) return;
  if (m_element != nullptr) m_element->Focus();
  m_player.SetTotalFrames(m_reviewPath->GetTotalFrames());
  EnsurePlayerBar();
  m_player.SetCurrentFrameDirect(0);
  m_player.UpdateScrubBar(true);
  m_player.SetVisible(true);
  m_player.SetPlayDirection(1);
}

void qixvImageDocument::OpenReviewSettings(const qixAnnotation* area, bool startAtOnce)
{
  if (m_parts->openReviewSettings) m_parts->openReviewSettings(*this, area, startAtOnce);
}

void qixvImageDocument::ResetTrackMap()
{
  m_trackMap.Reset();
  // Tiles drawn from now on are recorded again.
  for (auto& [number, loader] : m_tileLoaders) loader->ClearTracked(nullptr);
}

float qixvImageDocument::InertiaDecay(std::int32_t value)
{
  switch (value) {
    case 0: return 1.0f;
    case 1: return -1.0f;
    case 2: return -0.5f;
    case 3: return -0.25f;
    case 4: return 0.0f;
    default: return -0.5f;
  }
}

void qixvImageDocument::OnSettingVariantChanged(int id, const qixVariant& value)
{
  switch (id) {
    case kInertia: m_navigator.SetInertiaDecay(InertiaDecay(static_cast<std::int32_t>(value.GetInt64()))); break;
    case kMinimumScale: m_navigator.SetMinimumScale(value.GetFloat()); break;
    case kAnnotationsShown:
      // The tags are built again when next drawn.
      m_annotationsShown = value.GetBool();
      ReleaseStateTags(m_annotations, m_annotationsShown, m_hiddenStates);
      break;
    default: break;
  }
}

void qixvImageDocument::OnNavigate()
{
  // Any navigation by the user or a tool stops a running review. A frame
  // the player advanced to before the move is dropped too: the next frame
  // would otherwise jump back onto the tour.
  m_player.SetPlayDirection(0);
  m_player.ClearFrameChanged();
}

void qixvImageDocument::OnPlayerControlsEvent(int code, std::int32_t value)
{
  if (code == qixvPlayerControlsListener::kDirection || code == qixvPlayerControlsListener::kStopped)
    if (qixvSynchroniser* synchroniser = m_navigator.GetSynchroniser()) synchroniser->OnNavigate(m_navigator);
  (void)value;
}
