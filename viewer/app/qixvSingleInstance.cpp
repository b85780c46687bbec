/*
 * Uses a file lock to decide which start is the running instance, and a UNIX socket to carry later
 * starts' text to it. Start either keeps the lock or goes through Send, which waits for a one-byte
 * answer. The lock holder then calls Listen once and Poll repeatedly; Poll passes each connection
 * to ServeConnection, which checks the text before the callback sees it. The two descriptors carry
 * the state: Listen needs the lock's, Poll the socket's, and the destructor gives up both.
 */
#include "viewer/app/qixvSingleInstance.h"

#include "foundation/qixLogger.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

// One budget for the length and the text together, since serving a connection holds up the thread
// that calls Poll.
constexpr int kReadTimeoutMs = 1000;
// Longer than the read limit because the answer comes only after the listener has reached its next
// Poll and run its callback.
constexpr int kAnswerTimeoutMs = 10000;
constexpr int kConnectTries = 2;
constexpr auto kConnectPause = std::chrono::milliseconds(200);

// Reads errno, so call it straight after the failed call, before a close or another system call
// can change it.
void LogError(const char* what)
{
  LogMessage(FormatString("Single instance: %s failed (%s)", what, std::strerror(errno)));
}

bool FillAddress(const qixString& path, sockaddr_un& address)
{
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  // An equal size is refused too, as the zero byte that ends the path needs room. With Linux's
  // 108-byte sun_path the longest path is 107 bytes; the memset supplies its terminator.
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size());
  return true;
}

// Used at both ends of a connection. The kernel supplies the credentials, not the peer's message,
// and a failed query counts as a foreign user.
bool PeerIsUs(int fd)
{
  ucred cred{};
  socklen_t size = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0) return false;
  return cred.uid == getuid();
}

// Waits until fd is readable (or writable); false on time-out or error.
bool WaitFor(int fd, short events, int timeoutMs)
{
  pollfd p{fd, events, 0};
  for (;;) {
    const int r = ::poll(&p, 1, timeoutMs);
    if (r < 0 && errno == EINTR) continue;
    // poll can report POLLHUP or POLLERR unasked; without the wanted event they count as failure.
    return r > 0 && (p.revents & events) != 0;
  }
}

// Reads exactly n bytes within the deadline.
bool ReadExactly(int fd, char* out, std::size_t n, std::chrono::steady_clock::time_point deadline)
{
  std::size_t got = 0;
  while (got < n) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // The count is cut to whole milliseconds, so less than one left is a time-out. A negative
    // value must not reach poll, which would wait without limit. With n = 0 the loop is skipped
    // and the read succeeds.
    if (left.count() <= 0 || !WaitFor(fd, POLLIN, static_cast<int>(left.count()))) return false;
    const ssize_t r = ::recv(fd, out + got, n - got, 0);
    if (r < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    // Zero means that the peer closed before all n bytes came.
    if (r <= 0) return false;
    got += static_cast<std::size_t>(r);
  }
  return true;
}

bool WriteAll(int fd, const char* data, std::size_t n)
{
  std::size_t sent = 0;
  while (sent < n) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error return; otherwise SIGPIPE could
    // end the process.
    const ssize_t r = ::send(fd, data + sent, n - sent, MSG_NOSIGNAL);
    if (r < 0 && errno == EINTR) continue;
    // Arises on Send's non-blocking socket when its buffer is full; sending resumes at the first
    // unsent byte.
    if (r < 0 && errno == EAGAIN) {
      if (!WaitFor(fd, POLLOUT, kAnswerTimeoutMs)) return false;
      continue;
    }
    if (r <= 0) return false;
    sent += static_cast<std::size_t>(r);
  }
  return true;
}

}  // namespace

bool IsValidUtf8(const std::string& text)
{
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n;) {
    const unsigned char c = s[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    int extra = 0;
    char32_t cp = 0, min = 0;
    // The lead byte gives the number of continuation bytes, the first payload bits and the
    // smallest value allowed at that length. For C3 A9, extra is 1 and cp starts at 3; the next
    // byte makes it (3 << 6) | 0x29 = 0xE9.
    if ((c & 0xE0) == 0xC0) extra = 1, cp = c & 0x1F, min = 0x80;
    else if ((c & 0xF0) == 0xE0) extra = 2, cp = c & 0x0F, min = 0x800;
    else if ((c & 0xF8) == 0xF0) extra = 3, cp = c & 0x07, min = 0x10000;
    else return false;
    // The last continuation byte lies at i + extra, so a sequence cut off by the end of the text
    // fails before it is read.
    if (i + static_cast<std::size_t>(extra) >= n) return false;
    for (int k = 1; k <= extra; ++k) {
      if ((s[i + static_cast<std::size_t>(k)] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (s[i + static_cast<std::size_t>(k)] & 0x3F);
    }
    // The bytes C0 80 decode to 0, below the two-byte minimum of 0x80, and are refused as
    // overlong.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += static_cast<std::size_t>(extra) + 1;
  }
  return true;
}

qixvSingleInstance::qixvSingleInstance(const qixString& version, qixString folder)
    : m_folder(folder.empty() ? DefaultFolder(version) : std::move(folder))
{
}

qixvSingleInstance::~qixvSingleInstance()
{
  // The socket goes while the lock is still held. In the other order a new first instance could
  // already be listening at this path, and its socket would be removed.
  if (m_listenFd >= 0) {
    ::close(m_listenFd);
    ::unlink(GetSocketPath().c_str());
  }
  if (m_lockFd >= 0) ::close(m_lockFd);  // releases the flock
}

qixString qixvSingleInstance::DefaultFolder(const qixString& version)
{
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') return qixString(runtime) + "/QIX.view" + version;
  const char* temp = std::getenv("TMPDIR");
  const qixString base = temp != nullptr && temp[0] == '/' ? qixString(temp) : qixString("/tmp");
  return FormatString("%s/QIX.view%s-%u", base.c_str(), version.c_str(), static_cast<unsigned>(getuid()));
}

bool qixvSingleInstance::PrepareFolder()
{
  // An existing folder is accepted here and judged below. Parent folders are not created.
  if (::mkdir(m_folder.c_str(), 0700) != 0 && errno != EEXIST) {
    LogError("mkdir");
    return false;
  }
  struct stat st {};
  // lstat does not follow a symbolic link, so a link fails the directory test below. Mode 0755
  // fails as well, since 0755 & 077 leaves 055.
  if (::lstat(m_folder.c_str(), &st) != 0) {
    LogError("lstat");
    return false;
  }
  if (!S_ISDIR(st.st_mode) || st.st_uid != getuid() || (st.st_mode & 077) != 0) {
    LogMessage("Single instance: " + m_folder + " is not a private folder of this user; running on our own");
    return false;
  }
  return true;
}

qixvSingleInstance::Role qixvSingleInstance::Start(const std::string& message, const qixString& logText)
{
  if (!PrepareFolder()) return Role::kAlone;
  // O_CLOEXEC matters for the lock: a program started from here would otherwise inherit the
  // descriptor and could keep the flock after this instance ended.
  m_lockFd = ::open(GetLockPath().c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (m_lockFd < 0) {
    LogError("open of the lock file");
    return Role::kAlone;
  }
  if (::flock(m_lockFd, LOCK_EX | LOCK_NB) == 0) {
    LogMessage("No previous instance found");
    return Role::kFirst;
  }
  ::close(m_lockFd);
  m_lockFd = -1;
  if (errno != EWOULDBLOCK) {
    LogError("flock");
    return Role::kAlone;
  }
  // The pause before the second try gives time to an instance that has the lock but does not
  // listen yet.
  for (int attempt = 0; attempt < kConnectTries; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(kConnectPause);
    const qixString socketPath = GetSocketPath();
    // Connect first: the answer tells whether the hand-over happened.
    const int answer = Send(socketPath, message, logText);
    if (answer == 1) return Role::kHandedOver;
    if (answer == 0) return Role::kRefused;
    if (answer == -2) break;  // connected, but to a peer of another user
  }
  LogMessage(
      "A previous instance seems to already exists but couldn't find its main window, possibly it's crashed, we'll "
      "continue as if it's not there...");
  return Role::kAlone;
}

// Besides the answer, 1 or 0, and -1, it returns -2 when the listener belongs to another user,
// which ends Start's tries.
int qixvSingleInstance::Send(const qixString& socketPath, const std::string& message, const qixString& logText)
{
  sockaddr_un address{};
  if (!FillAddress(socketPath, address)) return -1;
  // Non-blocking: a listener that no longer accepts (its queue full) makes
  // the connect fail at once instead of holding this start for good.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  int result = -1;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    if (!PeerIsUs(fd)) {
      LogMessage("Single instance: the listener runs as another user; not handing over");
      result = -2;
    } else {
      LogMessage("Previous instance found, bringing it to the foreground...");
      LogMessage("Telling previous instance to open '" + logText + "'");
      const auto size = static_cast<std::uint32_t>(message.size());
      // Lowest byte first, whatever the machine's byte order: 300 is sent as 44, 1, 0, 0.
      const char length[4] = {static_cast<char>(size & 0xFF), static_cast<char>((size >> 8) & 0xFF),
                              static_cast<char>((size >> 16) & 0xFF), static_cast<char>((size >> 24) & 0xFF)};
      char answer = 0;
      // A failure at any step leaves the result at -1; an answer byte other than 1 counts as a
      // refusal.
      if (WriteAll(fd, length, 4) && WriteAll(fd, message.data(), message.size()) &&
          WaitFor(fd, POLLIN, kAnswerTimeoutMs) && ::recv(fd, &answer, 1, 0) == 1)
        result = answer == 1 ? 1 : 0;
    }
  }
  ::close(fd);
  return result;
}

bool qixvSingleInstance::Listen()
{
  // Without the lock, the unlink below could remove the socket of a running instance.
  if (m_lockFd < 0) return false;
  if (m_listenFd >= 0) return true;
  sockaddr_un address{};
  const qixString path = GetSocketPath();
  if (!FillAddress(path, address)) {
    LogMessage("Single instance: socket path too long: " + path);
    return false;
  }
  // A socket left by an instance that ended without removing it; the lock
  // says that no instance serves it any more.
  ::unlink(path.c_str());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    LogError("socket");
    return false;
  }
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 8) != 0) {
    LogError("bind");
    ::close(fd);
    return false;
  }
  // Stored only once bind and listen have both succeeded, so Poll and the destructor never see a
  // half-made socket.
  m_listenFd = fd;
  return true;
}

bool qixvSingleInstance::Poll(const std::function<void(const std::string&)>& onMessage)
{
  if (m_listenFd < 0) return false;
  bool accepted = false;
  for (;;) {
    // The listener is non-blocking, so an empty queue ends the loop with EAGAIN. The accepted
    // socket itself is blocking, which is why reads wait with poll first.
    const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) LogError("accept");
      break;
    }
    ServeConnection(fd, onMessage, accepted);
    ::close(fd);
  }
  return accepted;
}

void qixvSingleInstance::ServeConnection(int fd, const std::function<void(const std::string&)>& onMessage,
                                         bool& accepted)
{
  const char refused = 0, queued = 1;
  // Checked before any byte is read; a foreign peer gets no answer byte.
  if (!PeerIsUs(fd)) {
    ucred cred{};
    socklen_t size = sizeof cred;
    getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size);
    LogMessage(FormatString("Single instance: refused a connection of user %u", static_cast<unsigned>(cred.uid)));
    return;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReadTimeoutMs);
  unsigned char length[4] = {};
  if (!ReadExactly(fd, reinterpret_cast<char*>(length), 4, deadline)) {
    LogMessage("Single instance: refused a message without its length");
    WriteAll(fd, &refused, 1);
    return;
  }
  // The top byte is widened to unsigned before its shift, as 0x80 << 24 does not fit a signed int.
  const std::uint32_t size = length[0] | (length[1] << 8) | (length[2] << 16) | (static_cast<std::uint32_t>(length[3]) << 24);
  // Tested before the string is allocated, so the announced length cannot demand more than 1048576
  // bytes; exactly that many still pass.
  if (size > kMaxMessage) {
    LogMessage(FormatString("Single instance: refused a message of %u bytes (at most %u)", size, kMaxMessage));
    WriteAll(fd, &refused, 1);
    return;
  }
  std::string text(size, '\0');
  if (!ReadExactly(fd, text.data(), size, deadline)) {
    LogMessage("Single instance: refused an incomplete message");
    WriteAll(fd, &refused, 1);
    return;
  }
  if (!IsValidUtf8(text)) {
    LogMessage("Single instance: refused a message that is not UTF-8");
    WriteAll(fd, &refused, 1);
    return;
  }
  // Runs before the answer, so the sender hears 1 only once the callback has returned. An empty
  // text gets here too.
  onMessage(text);
  accepted = true;
  WriteAll(fd, &queued, 1);
}
