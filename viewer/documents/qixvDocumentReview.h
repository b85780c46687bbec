#pragma once
// The review playback of an image document: the review path being played,
// the player bar's state (qixvReviewPlayback) and its GUI, built on demand
// in the pane's element. Each frame the playback may put the navigator on
// the path's position of the player's frame, and asks the tiles of the step
// ahead while it plays. The document owns one; the player bar's events come
// here. Main thread only.
#include "viewer/documents/qixvReviewPath.h"
#include "viewer/documents/qixvReviewPlayback.h"

#include <cstdint>
#include <memory>

class qixAnnotation;
class qixvImageDocument;
class qixvRenderDevice;

class qixvDocumentReview final : public qixvPlayerControlsListener {
 public:
  explicit qixvDocumentReview(qixvImageDocument& document);
  // A clone of the document: the path moves, the player's state is copied.
  qixvDocumentReview(qixvImageDocument& document, qixvDocumentReview& source);
  ~qixvDocumentReview() override;
  qixvDocumentReview(const qixvDocumentReview&) = delete;
  qixvDocumentReview& operator=(const qixvDocumentReview&) = delete;

  // The player bar at frame 0, shown; the play state stays.
  void StartReviewPlayback();
  // Takes the path (none drops the old one and leaves the bar as it is);
  // with a path the bar is shown at frame 0 and plays.
  void SetReviewPath(std::unique_ptr<qixvReviewPath> path);
  // The view's review settings for the document (the area may be null).
  void OpenReviewSettings(const qixAnnotation* area, bool startAtOnce);
  // Any navigation by the user or a tool stops a running review.
  void Stop();

  qixvReviewPlayback& GetPlayback() { return m_player; }
  const qixvReviewPlayback& GetPlayback() const { return m_player; }
  qixvReviewPath* GetReviewPath() const { return m_reviewPath.get(); }
  // This frame's position came from the review path.
  bool IsPlayerDriven() const { return m_playerDriven; }
  // The step of a review at the player's speed: int(8 x 1.5^(10 - speed)).
  static std::int32_t ReviewStep(std::int32_t speed);

  // qixvPlayerControlsListener: synchronised views follow the playing view.
  void OnPlayerControlsEvent(int code, std::int32_t value) override;

  // ---- The document's frame
  // A new device's refresh rate, the bar of a clone shown on the first
  // frame, then the path's position of the player's frame.
  void BeginFrame(qixvRenderDevice& device, bool newDevice, bool firstFrame);
  // The tiles of the step ahead while a path exists.
  void RequestLookAhead(qixvRenderDevice& device);

 private:
  friend class qixvImageDocument;

  void Play();
  void EnsurePlayerBar();
  // The bar's GUI goes and the player hears no more events (the document
  // is being destroyed).
  void ReleaseBar();

  qixvImageDocument& m_document;
  qixvReviewPlayback m_player;
  std::unique_ptr<qixvReviewPlayerView> m_playerBar;
  std::unique_ptr<qixvReviewPath> m_reviewPath;
  bool m_playerDriven = false;
};
