#pragma once
// The wait cursor shown during long operations on the main thread. The
// library only counts and forwards: the GUI installs the hooks that change
// the system cursor, and until it does the calls change nothing on screen.
// Callers pair SetWaitCursor and RestoreCursor (or use qixWaitCursor) around
// an operation on the main thread.

// An opaque cursor of the GUI layer; null stands for "none".
using qixCursorHandle = void*;

struct qixCursorHooks {
  // Shows the wait cursor and returns the cursor shown before.
  qixCursorHandle (*showWait)() = nullptr;
  // Shows the given cursor again.
  void (*restore)(qixCursorHandle previous) = nullptr;
};

// Installs the GUI's hooks; empty hooks make the calls bookkeeping only.
// Thread-safe, but meant to be called once at start.
void SetCursorHooks(const qixCursorHooks& hooks);

// Shows the wait cursor; returns the cursor shown before (null without hooks).
qixCursorHandle SetWaitCursor();

// Shows the given cursor again.
void RestoreCursor(qixCursorHandle previous);

// How many SetWaitCursor calls are not yet matched by RestoreCursor.
int GetWaitCursorDepth();

// Shows the wait cursor for the lifetime of the object.
class qixWaitCursor final {
 public:
  qixWaitCursor() : m_previous(SetWaitCursor()) {}
  ~qixWaitCursor() { RestoreCursor(m_previous); }
  qixWaitCursor(const qixWaitCursor&) = delete;
  qixWaitCursor& operator=(const qixWaitCursor&) = delete;

 private:
  qixCursorHandle m_previous;
};
