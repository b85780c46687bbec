#pragma once
// Worker threads: naming a thread, sleeping, waiting on a flag, and the named
// worker-thread record with its cooperative stop flag.
#include "foundation/qixException.h"
#include "foundation/qixString.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>

// Names the calling thread for debuggers and system tools ("Main Thread",
// "Tile loader thread 3"). Linux keeps 15 bytes of a thread name, so longer
// names are cut there, never inside a UTF-8 character. Never fails.
void SetThreadName(const qixString& name);

// The calling thread sleeps for the given milliseconds (0 yields).
void SleepMs(std::uint32_t milliseconds);

// How WaitForFlag sleeps; tests pass one that only counts.
using qixSleepFunction = std::function<void(std::uint32_t milliseconds)>;

// Waits until the flag is set, testing it every 100 ms, for at most 3500 ms
// of sleep. Returns false when the flag was (or became) set and true when the
// time ran out. Another thread may set the flag; the wait then ends within
// one 100 ms slice. An empty sleep function means SleepMs.
bool WaitForFlag(const std::atomic<bool>& flag, const qixSleepFunction& sleep = {});

// The named worker-thread record. Its owner (often the object that derives
// from it) supplies a work method, which runs on a new thread each time the
// record is started and must end soon after the stop flag it is given turns
// true. The work method must not let exceptions escape.
//
// Start, RequestStop, Stop and the destructor are called by the controlling
// thread; IsRunning and IsStopRequested may be read from any thread.
template <class Owner>
class qixThread {
 public:
  using WorkMethod = void (Owner::*)(const std::atomic<bool>& stopRequested);

  // Nothing runs until Start. The owner must outlive every run.
  qixThread(Owner* owner, WorkMethod work, const qixString& name = "qixThread")
      : m_owner(owner), m_work(work), m_name(name)
  {
  }

  // Stops and waits for a run still going. An owner that derives from this
  // record must call Stop in its own destructor, before its members go.
  ~qixThread() { Stop(); }

  qixThread(const qixThread&) = delete;
  qixThread& operator=(const qixThread&) = delete;

  // The name the next run gives its thread.
  const qixString& GetName() const { return m_name; }
  void SetName(const qixString& name) { m_name = name; }

  // Runs the work method on a new thread. A run still going is first asked to
  // stop and waited for; the new run starts with its stop flag clear.
  // Throws qixException code 1 when the system cannot start a thread; the
  // record is then idle.
  void Start()
  {
    Stop();
    auto flags = std::make_shared<Flags>();
    flags->running = true;
    Owner* owner = m_owner;
    WorkMethod work = m_work;
    try {
      // The thread keeps its own share of the flags, so it never touches the
      // record, which its work may destroy.
      m_thread = std::thread([flags, owner, work, name = m_name] {
        SetThreadName(name);
        (owner->*work)(flags->stopRequested);
        flags->running = false;
      });
    } catch (const std::system_error& e) {
      throw qixException(1, FormatString("qixThread::Start - cannot start thread \"%s\": %s",
                                         m_name.c_str(), e.what()));
    }
    m_flags = std::move(flags);
  }

  // Sets the stop flag of the current run without waiting.
  void RequestStop()
  {
    if (m_flags)
      m_flags->stopRequested = true;
  }

  // Sets the stop flag and waits until the run has ended. Called on the
  // record's own thread (by its work), it only sets the flag: a thread cannot
  // wait for itself.
  void Stop()
  {
    RequestStop();
    if (!m_thread.joinable())
      return;
    if (m_thread.get_id() == std::this_thread::get_id())
      m_thread.detach();
    else
      m_thread.join();
  }

  // True from Start until the work method of that run has returned.
  bool IsRunning() const { return m_flags && m_flags->running; }
  bool IsStopRequested() const { return m_flags && m_flags->stopRequested; }

 private:
  struct Flags {
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> running{false};
  };

  Owner* m_owner;
  WorkMethod m_work;
  qixString m_name;
  std::shared_ptr<Flags> m_flags;  // of the latest run; none before the first
  std::thread m_thread;
};
