/*
 * Implements an auto-reset event on one mutex and condition variable: a flag carries the signal,
 * and a generation counter tells waiters that the event was closed under them. Nothing can be
 * signalled before Create.
 */
#include "foundation/qixEvent.h"

void qixEvent::Create()
{
  std::lock_guard<std::mutex> lock(m_mutex);
  m_created = true;
  m_signalled = false;
}

bool qixEvent::Set()
{
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_created)
      return false;
    m_signalled = true;
  }
  m_changed.notify_one();
  return true;
}

bool qixEvent::Wait()
{
  std::unique_lock<std::mutex> lock(m_mutex);
  if (!m_created)
    return false;
  // A Close during the wait ends it, even when Create follows at once.
  const unsigned generation = m_generation;
  m_changed.wait(lock, [&] { return m_signalled || m_generation != generation; });
  // Tested before the signal is consumed: after Close, Create and Set, the signal belongs to the
  // new event and stays pending.
  if (m_generation != generation)
    return false;
  m_signalled = false;
  return true;
}

bool qixEvent::TryWait()
{
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_created || !m_signalled)
    return false;
  m_signalled = false;
  return true;
}

void qixEvent::Close()
{
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_created)
      return;
    m_created = false;
    m_signalled = false;
    ++m_generation;
  }
  m_changed.notify_all();
}
