// The navigator's history: recording per frame step, marks, and stepping
// back and forward one entry per frame. Holding a control for more than 20
// frames steps on through the marks.
#include "viewer/documents/qixvNavigator.h"

namespace {

// The step counters hold kIdle, kStepToMark, or, from 0 up, the number of frames the control has
// been held.
constexpr std::int32_t kIdle = -2;
constexpr std::int32_t kStepToMark = -1;
constexpr std::int32_t kHoldFrames = 20;

}  // namespace

void qixvNavigator::RecordHistory()
{
  qixPosition compare;
  // With an empty history the scale of 0 makes the comparison fail for a position of nonzero
  // scale, so the first view is recorded.
  compare.scale = 0.0f;
  if (!m_history.IsEmpty()) {
    compare = m_history.Current();
    compare.scale = ClampScale(compare.scale);
    // A change of focal plane alone records nothing.
    compare.z = m_position.z;
  }
  const qixPosition& p = m_position;
  if (p.x == compare.x && p.y == compare.y && p.z == compare.z && p.scale == compare.scale &&
      p.angle == compare.angle && p.elevation == compare.elevation && p.mirror == compare.mirror)
    return;
  m_history.Push(p);
}

// Ends stepping in both directions, then marks the entry under the cursor; no new entry is pushed.
void qixvNavigator::MarkHistory()
{
  m_backStep = m_forwardStep = kIdle;
  if (!m_history.IsEmpty())
    m_history.Current().keep = 1;
}

void qixvNavigator::ReleaseHold()
{
  MarkHistory();
  if (m_synchroniser)
    m_synchroniser->OnHistoryMarked();
}

void qixvNavigator::BeginHistoryBack()
{
  Announce();
  m_forwardStep = kIdle;
  // A repeated call during a hold finds a count of 0 or more and leaves it running. Idle or
  // stepping to a mark, the count starts afresh.
  if (m_backStep < 0) {
    m_stopReached = false;
    m_backStep = 0;
  }
}

void qixvNavigator::BeginHistoryForward()
{
  Announce();
  m_backStep = kIdle;
  if (m_forwardStep < 0) {
    m_stopReached = false;
    m_forwardStep = 0;
  }
}

void qixvNavigator::EndHistoryBack()
{
  // Released after 5 frames with no mark met, StepHistoryBack walks on to the next mark; released
  // after 25 frames, it stops at once.
  m_backStep = m_stopReached || m_backStep > kHoldFrames ? kIdle : kStepToMark;
}

void qixvNavigator::EndHistoryForward()
{
  m_forwardStep = m_stopReached || m_forwardStep > kHoldFrames ? kIdle : kStepToMark;
}

void qixvNavigator::HistoryBackToMark()
{
  m_backStep = m_forwardStep = kIdle;
  Stop(true);
  if (!m_history.IsEmpty() && !m_history.IsCursorFirst()) {
    // Moving before testing leaves a mark the cursor already stands on. Without a further mark the
    // walk ends at the first entry.
    do
      m_history.MoveBack();
    while (!m_history.Current().keep && !m_history.IsCursorFirst());
  }
  GoToCursor();
}

void qixvNavigator::HistoryForwardToMark()
{
  m_backStep = m_forwardStep = kIdle;
  Stop(true);
  if (!m_history.IsEmpty() && !m_history.IsCursorLast()) {
    do
      m_history.MoveForward();
    while (!m_history.Current().keep && !m_history.IsCursorLast());
  }
  GoToCursor();
}

void qixvNavigator::GoToCursor()
{
  if (m_history.IsEmpty())
    return;
  qixPosition entry = m_history.Current();
  if (entry.keep && m_synchroniser)
    m_synchroniser->OnHistoryMarked();
  // Cleared on the local copy; the entry in the history keeps its mark.
  entry.keep = 0;
  JumpTo(entry, false);
}

bool qixvNavigator::StepHistoryBack()
{
  bool moved = false;
  if (m_backStep < kStepToMark)
    return moved;
  // A hold counts 1, 2, 3 and so on, moving one entry each time until a mark sets m_stopReached.
  // It then rests there until the count reaches 21.
  ++m_backStep;
  if (m_backStep > kHoldFrames || !m_stopReached) {
    Stop(true);
    if (m_history.IsEmpty() || m_history.IsCursorFirst()) {
      m_backStep = kIdle;
    } else {
      m_history.MoveBack();
      moved = true;
      if (m_history.Current().keep)
        m_stopReached = true;
      GoToCursor();
    }
  }
  // A count of 0 here means it came in as kStepToMark, so it is put back until a mark is reached.
  if (m_backStep == 0)
    m_backStep = m_stopReached ? kIdle : kStepToMark;
  return moved;
}

bool qixvNavigator::StepHistoryForward()
{
  bool moved = false;
  if (m_forwardStep < kStepToMark)
    return moved;
  ++m_forwardStep;
  if (m_forwardStep > kHoldFrames || !m_stopReached) {
    Stop(true);
    // Running out of entries also ends the stepping, since kIdle fails the test for 0 below.
    if (m_history.IsEmpty() || m_history.IsCursorLast()) {
      m_forwardStep = kIdle;
    } else {
      m_history.MoveForward();
      moved = true;
      if (m_history.Current().keep)
        m_stopReached = true;
      GoToCursor();
    }
  }
  if (m_forwardStep == 0)
    m_forwardStep = m_stopReached ? kIdle : kStepToMark;
  return moved;
}
