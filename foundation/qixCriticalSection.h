#pragma once
// The one lock of the library and the viewer, and its scoped guard.
//
// A qixCriticalSection is re-entrant: the thread that holds it may enter it
// again (an exception logs itself while the logger already holds its lock)
// and must leave it as often as it entered. Objects embed it by value; it can
// be neither copied nor moved. A process-wide section may be a static object.
#include <mutex>

class qixCriticalSection final {
 public:
  qixCriticalSection() = default;
  qixCriticalSection(const qixCriticalSection&) = delete;
  qixCriticalSection& operator=(const qixCriticalSection&) = delete;

  // Blocks until the calling thread holds the section (at once when it
  // already does). Never throws.
  void Enter() { m_mutex.lock(); }

  // Takes the section when that is possible without waiting; true when the
  // calling thread now holds it (one more level when it already did).
  bool TryEnter() { return m_mutex.try_lock(); }

  // Leaves one level. Only the holding thread may call it.
  void Leave() { m_mutex.unlock(); }

 private:
  std::recursive_mutex m_mutex;
};

// Holds a qixCriticalSection for a scope. The guard enters the section at
// most once however often Lock is called, Unlock leaves it only when the
// guard holds it, and the destructor leaves it when still held. A guard
// belongs to one thread; the section must outlive it.
class qixScopedLock final {
 public:
  explicit qixScopedLock(qixCriticalSection& section, bool lockNow = true) : m_section(&section)
  {
    if (lockNow)
      Lock();
  }
  ~qixScopedLock() { Unlock(); }
  qixScopedLock(const qixScopedLock&) = delete;
  qixScopedLock& operator=(const qixScopedLock&) = delete;

  void Lock()
  {
    if (!m_held) {
      m_section->Enter();
      m_held = true;
    }
  }

  void Unlock()
  {
    if (m_held) {
      m_section->Leave();
      m_held = false;
    }
  }

  bool IsLocked() const { return m_held; }

 private:
  qixCriticalSection* m_section;
  bool m_held = false;
};
