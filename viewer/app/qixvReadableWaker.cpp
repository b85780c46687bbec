/*
 * Runs one thread that polls the descriptor and an eventfd, calls the wake function when the
 * descriptor is readable or hung up, and then sleeps until Served raises a counter. The destructor
 * has to end both kinds of wait: the eventfd breaks the poll, the stop flag with its notification
 * breaks the wait on the counter.
 */
#include "viewer/app/qixvReadableWaker.h"

#include "foundation/qixLogger.h"
#include "foundation/qixThread.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

qixvReadableWaker::qixvReadableWaker(int fd, std::function<void()> wake) : m_fd(fd), m_wake(std::move(wake))
{
  if (m_fd < 0) return;
  m_stopFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (m_stopFd < 0) {
    LogMessage(qixString("Loop waker: no eventfd: ") + std::strerror(errno));
    return;
  }
  try {
    m_thread = std::thread(&qixvReadableWaker::Run, this);
  } catch (const std::system_error& e) {
    LogMessage(qixString("Loop waker: no thread: ") + e.what());
  }
}

qixvReadableWaker::~qixvReadableWaker()
{
  {
    std::lock_guard<std::mutex> lock(m_lock);
    m_stop = true;
  }
  m_served.notify_all();
  if (m_stopFd >= 0) {
    const std::uint64_t one = 1;
    (void)!::write(m_stopFd, &one, sizeof one);
  }
  if (m_thread.joinable()) m_thread.join();
  // Closed only after the join, since the thread may be polling it until then.
  if (m_stopFd >= 0) ::close(m_stopFd);
}

void qixvReadableWaker::Served()
{
  {
    std::lock_guard<std::mutex> lock(m_lock);
    ++m_servedCount;
  }
  m_served.notify_all();
}

void qixvReadableWaker::Run()
{
  SetThreadName("Loop waker");
  for (;;) {
    pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_stopFd, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      LogMessage(qixString("Loop waker: poll failed: ") + std::strerror(errno));
      return;
    }
    if (fds[1].revents != 0) return;
    if ((fds[0].revents & (POLLERR | POLLNVAL)) != 0) {
      LogMessage("Loop waker: the descriptor failed; the loop is no longer woken for it");
      return;
    }
    if ((fds[0].revents & (POLLIN | POLLHUP)) == 0) continue;
    std::unique_lock<std::mutex> lock(m_lock);
    // Read before the wake call, so that a Served arriving while m_wake runs still counts: with
    // seen at 4 the count becomes 5 and the wait ends at once.
    const std::uint64_t seen = m_servedCount;
    lock.unlock();
    m_wake();
    lock.lock();
    m_served.wait(lock, [&] { return m_stop || m_servedCount != seen; });
    if (m_stop) return;
  }
}
