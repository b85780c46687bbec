/*
 * Works through queued commands against a target, stopping at the first one that makes it wait and
 * picking up there in a later Step. Three waits exist: for a slide to load, for a number of passes
 * and for a time. Position words collect in one pending position, which reaches the target as a
 * single move when another word comes or the queue runs empty.
 */
#include "viewer/app/qixvShellRunner.h"

#include "foundation/qixLogger.h"

#include <algorithm>
#include <limits>

namespace {

// Limits instead of wrapping: -5 becomes 0, and 3000000 seconds, 3000000000 ms, become 2147483647
// ms.
std::int32_t NotNegative(std::int64_t value)
{
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(value, 0, std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

void qixvShellRunner::Queue(const qixString& text)
{
  for (qixvCommand& command : ParseCommandText(text))
    Queue(std::move(command));
}

void qixvShellRunner::Queue(qixvCommand command)
{
  m_queue.push_back(std::move(command));
}

bool qixvShellRunner::IsWaiting()
{
  if (m_waitingForLoad) {
    if (m_loadDone == 0)
      return true;
    m_waitingForLoad = false;
  }
  if (m_framesToWait != 0) {
    // The pass that sets the count uses up the first unit, since Step checks again right after
    // Execute. With 2, this pass and the next one end here and the following word runs in the one
    // after.
    --m_framesToWait;
    return true;
  }
  if (m_msToWait != 0) {
    if (m_waitTimer.GetElapsed() < m_msToWait)
      return true;
    m_msToWait = 0;
  }
  return false;
}

void qixvShellRunner::Step(qixvShellTarget& target)
{
  for (;;) {
    if (IsWaiting())
      return;
    if (m_queue.empty())
      break;
    const qixvCommand command = std::move(m_queue.front());
    m_queue.pop_front();
    Execute(command, target);
  }
  // Reached only with an empty queue and no wait. Without a slide the pending position is dropped.
  if (m_positionPending) {
    if (target.HasSlide())
      target.JumpTo(m_position);
    m_positionPending = false;
  }
}

void qixvShellRunner::Execute(const qixvCommand& command, qixvShellTarget& target)
{
  const qixString& word = command.word;
  // Position words leave before ApplyPosition below; otherwise "setx 5 sety 7" would become two
  // moves instead of one.
  if (StartsWith(word, "set", true) || StartsWith(word, "move", true)) {
    ExecutePosition(command, target);
    return;
  }
  ApplyPosition(target, word == "go" ? command.value.GetInt() : 0);

  const qixString value = command.value.GetString();
  if (word == "open") {
    // Cleared before Open, because a value left from an earlier opening would end the new wait at
    // once.
    m_loadDone = 0;
    m_waitingForLoad = true;
    target.Open(value, &m_loadDone);
  } else if (word == "wait") {
    StartWait(value);
  } else if (word == "exportscreen") {
    if (value.empty())
      LogMessage("exportscreen without a file name: nothing is written");
    target.ExportScreen(value);
    m_framesToWait = 2;
  } else if (word == "exit") {
    target.Exit();
  }
}

void qixvShellRunner::StartWait(const qixString& value)
{
  const std::int64_t number = qixVariant(value).GetInt();
  // Tested before "s", since "250ms" ends in "s" too and would become 250 seconds.
  if (EndsWithNoCase(value, "ms")) {
    m_msToWait = NotNegative(number);
    m_waitTimer.Restart();
  } else if (EndsWithNoCase(value, "s")) {
    m_msToWait = NotNegative(number * 1000);
    m_waitTimer.Restart();
  } else {
    m_framesToWait = NotNegative(number);
  }
}

void qixvShellRunner::ExecutePosition(const qixvCommand& command, qixvShellTarget& target)
{
  if (!target.HasSlide())
    return;
  // Only the first position word reads the target; later ones change the same copy, so x, y and
  // scale add up.
  if (!m_positionPending) {
    m_position = target.GetPosition();
    m_positionPending = true;
  }
  const qixString& word = command.word;
  if (word == "setx")
    m_position.x = command.value.GetFloat();
  else if (word == "sety")
    m_position.y = command.value.GetFloat();
  else if (word == "setscale")
    m_position.scale = command.value.GetFloat();
}

void qixvShellRunner::ApplyPosition(qixvShellTarget& target, int frames)
{
  if (!m_positionPending)
    return;
  frames = std::max(frames, 0);
  if (target.HasSlide()) {
    if (frames == 0) {
      target.JumpTo(m_position);
    } else {
      target.AnimateTo(m_position, frames);
      // Waits as long as the animation runs, so the next word finds the view at its goal.
      m_framesToWait = frames;
    }
  }
  m_positionPending = false;
}
