#pragma once
// Doubles and a standard view for the navigator tests: frames are stepped
// by hand, nothing waits for a clock.
#include "viewer/documents/qixvNavigator.h"

#include <string>
#include <vector>

namespace navtest {

// Records every notice in order ("sync", "listener", "jump", "marked").
struct Journal {
  std::vector<std::string> entries;
  int Count(const std::string& what) const
  {
    int n = 0;
    for (const std::string& e : entries)
      n += e == what ? 1 : 0;
    return n;
  }
};

class RecordingListener final : public qixvNavigatorListener {
 public:
  explicit RecordingListener(Journal& journal) : m_journal(journal) {}
  void OnNavigate() override { m_journal.entries.push_back("listener"); }

 private:
  Journal& m_journal;
};

// A synchroniser that only records and answers fixed scale limits.
class FakeSynchroniser final : public qixvSynchroniser {
 public:
  explicit FakeSynchroniser(Journal& journal) : m_journal(journal) {}
  void Update() override {}
  void OnNavigate(qixvNavigator&) override { m_journal.entries.push_back("sync"); }
  void OnHistoryMarked() override { m_journal.entries.push_back("marked"); }
  float GetMinimumScale(const qixvNavigator&) override { return minimum; }
  float GetMaximumScale(const qixvNavigator&) override { return maximum; }
  void OnJump() override { m_journal.entries.push_back("jump"); }
  void ReplaceNavigator(qixvNavigator&, qixvNavigator&) override {}

  float minimum = 0.0f;
  float maximum = 0.0f;

 private:
  Journal& m_journal;
};

// An 800 x 600 view of a 100000 x 80000 slide at 40x: fit scale 133.33,
// minimum scale 0.25, fling decay -0.5, centred at scale 16.
inline void SetUpView(qixvNavigator& navigator, const qixvSize& image = {100000, 80000})
{
  navigator.SetViewRect({0, 0, 800, 600});
  navigator.SetImageExtent(image);
  navigator.SetLensMagnification(40.0f);
  navigator.SetElevationMinimum(-60.0f);
  navigator.SetMinimumScale(0.25f);
  navigator.SetInertiaDecay(-0.5f);
  navigator.SetPosition({0.0f, 0.0f}, 16.0f, 0.0f, 0.0f, false);
}

inline void Ticks(qixvNavigator& navigator, int frames, bool force = false)
{
  for (int i = 0; i < frames; ++i)
    navigator.Tick(force);
}

}  // namespace navtest
