#pragma once
// The shell's runner of command-line words: a queue of commands (see
// qixvCommand.h) run in order during the main loop's passes against one
// slide view. It knows the words
//   open PATH        open a slide (or "Mandelbrot"); later words wait until
//                    the view reports the opening ended
//   setx, sety, setscale VALUE
//                    change the pending position (world pixels from the
//                    slide's centre; scale in slide pixels per screen pixel);
//                    the position starts from the view's current one
//   go FRAMES        move the view to the pending position, at once for 0,
//                    else over that many frames, waiting as many frames
//   wait N | Ns | Nms
//                    skip N passes, or wait N seconds or milliseconds
//   exportscreen FILE
//                    write the next frame to FILE; waits two passes
//   exit             end the program
// Any other word that begins with "set" or "move" only loads the pending
// position; any other word does nothing. Every word but the position words
// first applies a pending position at once (or animated, for "go"), and a
// pending position is applied when the queue runs empty.
//
// Failures: a value that is not a 32-bit integer where one is read raises
// qixException code 9 out of Step; the command is already off the queue.
// Main thread only.
#include "foundation/qixTimer.h"
#include "viewer/app/qixvCommand.h"
#include "viewer/documents/qixPosition.h"

#include <cstdint>
#include <deque>

// What the runner drives: the shell's one slide view and its window.
class qixvShellTarget {
 public:
  virtual ~qixvShellTarget() = default;
  // Starts opening the slide at the path; the target sets *loadDone to 1
  // once the slide is shown, or 2 when opening failed. The flag outlives the
  // opening (it belongs to the runner).
  virtual void Open(const qixString& path, std::int32_t* loadDone) = 0;
  // True while a slide is shown.
  virtual bool HasSlide() const = 0;
  virtual qixPosition GetPosition() const = 0;
  virtual void JumpTo(const qixPosition& position) = 0;
  // Moves to the position over `frames` rendered frames (frames > 0).
  virtual void AnimateTo(const qixPosition& position, int frames) = 0;
  // Writes the next rendered frame to the file; an empty name does nothing.
  virtual void ExportScreen(const qixString& file) = 0;
  // Ends the main loop; the program exits with 0.
  virtual void Exit() = 0;
};

class qixvShellRunner final {
 public:
  qixvShellRunner() = default;
  // A runner whose millisecond waits read the given clock (tests).
  explicit qixvShellRunner(const qixTimer::Clock& clock) : m_waitTimer(clock) {}

  // Appends the commands of the text.
  void Queue(const qixString& text);
  void Queue(qixvCommand command);
  bool IsEmpty() const { return m_queue.empty(); }

  // One pass: honours the waits, then runs commands until one makes the
  // runner wait or the queue is empty; then applies a pending position.
  void Step(qixvShellTarget& target);

 private:
  bool IsWaiting();
  void Execute(const qixvCommand& command, qixvShellTarget& target);
  void ExecutePosition(const qixvCommand& command, qixvShellTarget& target);
  void ApplyPosition(qixvShellTarget& target, int frames);
  void StartWait(const qixString& value);

  std::deque<qixvCommand> m_queue;
  std::int32_t m_loadDone = 0;
  bool m_waitingForLoad = false;
  std::int32_t m_framesToWait = 0;
  std::int32_t m_msToWait = 0;
  qixTimer m_waitTimer;
  bool m_positionPending = false;
  qixPosition m_position;
};
