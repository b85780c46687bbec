#pragma once
// qixvLocalSynchroniser: keeps the views of one tab together. Panning,
// zooming, rotating or mirroring one view moves the others the same way.
//
// Each view carries two sync points, landmarks in its own image. The leading
// view's position is mapped onto every other view through the two-point
// correspondence: the leader's first landmark corresponds to each
// follower's first landmark; the offset of the leader's centre from it is
// scaled by the ratio of the landmark distances, turned by the difference
// of the landmark directions and mirrored as needed. So views of
// differently scanned, shifted, rotated or mirrored slides of the same
// tissue stay registered. Without usable second landmarks every follower
// takes the leader's scale and keeps its own start angle plus the leader's
// turning since the start.
//
// The synchroniser attaches itself to every navigator it is given and
// detaches them (clearing their sync points) when it goes; the navigators
// must outlive it or be swapped out with ReplaceNavigator. Main thread only.
#include "viewer/documents/qixvNavigator.h"

#include <memory>
#include <optional>
#include <vector>

class qixvLocalSynchroniser final : public qixvSynchroniser {
 public:
  // One entry per navigator, in list order. Each start position is the
  // navigator's position with its scale made (lens ÷ reference lens) ×
  // reference scale, or the reference scale when either lens is unknown.
  // Then ResetSyncPoints; the first entry leads.
  qixvLocalSynchroniser(const std::vector<qixvNavigator*>& navigators, const qixvNavigator& reference);
  ~qixvLocalSynchroniser() override;
  qixvLocalSynchroniser(const qixvLocalSynchroniser&) = delete;
  qixvLocalSynchroniser& operator=(const qixvLocalSynchroniser&) = delete;

  // Sets every view's scale and sync points from the start positions: the
  // first point on the view's start centre, the second a quarter of the
  // narrowest view's width to the right of it on screen.
  void ResetSyncPoints();

  // Advances the leader one frame (Tick(true)) and jumps every other view
  // (recording history) to the position derived from the leader.
  void Update() override;
  // That navigator leads from now on; the listeners of the others are told.
  void OnNavigate(qixvNavigator& navigator) override;
  // The next Update marks every follower's history.
  void OnHistoryMarked() override;
  // The smallest of the navigator's minimum scale ÷ lens ratio over all
  // views (100000 with none).
  float GetMinimumScale(const qixvNavigator& navigator) override;
  // The largest of each view's own image fit scale ÷ lens ratio (0 with
  // none).
  float GetMaximumScale(const qixvNavigator& navigator) override;
  void ReplaceNavigator(qixvNavigator& oldNavigator, qixvNavigator& newNavigator) override;

  std::size_t GetCount() const { return m_entries.size(); }
  // The leading navigator; null only without entries.
  qixvNavigator* GetLeader() const;

 private:
  struct Entry {
    qixvNavigator* navigator = nullptr;
    float startAngle = 0.0f;
    bool startMirror = false;
    qixPosition startPosition;
  };

  std::vector<Entry> m_entries;
  std::size_t m_leader = 0;
  bool m_releaseHolds = false;
};

// One pane of a tab as synchronisation sees it.
struct qixvSyncPane {
  qixvNavigator* navigator = nullptr;  // null: the document has none
  bool isMap = false;                  // the overview map is never synchronised
};

// The tab's synchronise command: the navigators of the panes that have one,
// maps left out; with at least two, a synchroniser over them relative to the
// active pane's navigator (or the first when the active one has none).
// Null when fewer than two remain.
std::unique_ptr<qixvLocalSynchroniser> SynchronisePanes(const std::vector<qixvSyncPane>& panes,
                                                        std::int32_t activePane);
