#include "codecs/jpegxr/qixJxrDecoderProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

extern char** environ;

namespace qixJxrDecoderProcess {
namespace {

namespace fs = std::filesystem;
using namespace qixJxrProtocol;

constexpr const char* kProgramName = "qixjxrdecode";
// No request waits longer than an hour (the limit of a picture near the
// size limits).
constexpr std::int64_t kLongestReplySeconds = 3600;
// Idle processes kept for later requests; more are ended after use.
constexpr std::size_t kMaxIdle = 16;

struct Child {
  pid_t pid = -1;
  int fd = -1;
};

// Ends a process: closes its socket, kills it and reaps it.
void End(Child& child, bool kill)
{
  if (child.fd >= 0)
    close(child.fd);
  if (child.pid > 0) {
    if (kill)
      ::kill(child.pid, SIGKILL);
    int status = 0;
    while (waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  child = Child{};
}

// Why a process ended: its exit status once reaped, or "did not answer".
qixString DescribeEnd(Child& child)
{
  if (child.fd >= 0) {
    close(child.fd);
    child.fd = -1;
  }
  int status = 0;
  pid_t done = 0;
  // The process is closing or gone: give it a moment to be reaped.
  for (int i = 0; i < 50 && (done = waitpid(child.pid, &status, WNOHANG)) == 0; ++i)
    usleep(10000);
  if (done == 0) {
    ::kill(child.pid, SIGKILL);
    while (waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  child.pid = -1;
  // Out of its address space, jxrlib may crash on an allocation it did not
  // check: the limit is named with the signal.
  if (done > 0 && WIFSIGNALED(status))
    return FormatString("the decoder process ended by signal %d (%s) under its memory limit of %llu MiB",
                        WTERMSIG(status), strsignal(WTERMSIG(status)),
                        static_cast<unsigned long long>(kAddressSpaceBytes >> 20));
  if (done > 0 && WIFEXITED(status) && WEXITSTATUS(status) == kExitOutOfMemory)
    return FormatString("the decoder process ran out of its memory limit of %llu MiB",
                        static_cast<unsigned long long>(kAddressSpaceBytes >> 20));
  if (done > 0 && WIFEXITED(status))
    return FormatString("the decoder process ended with exit code %d", WEXITSTATUS(status));
  return "the decoder process ended";
}

class Pool {
 public:
  ~Pool()
  {
    // Closing the sockets ends the idle processes; they are reaped here.
    std::lock_guard lock(m_mutex);
    for (Child& child : m_idle)
      End(child, false);
  }

  bool Acquire(Child& child, qixString& failure)
  {
    {
      std::lock_guard lock(m_mutex);
      if (!m_idle.empty()) {
        child = m_idle.back();
        m_idle.pop_back();
        return true;
      }
    }
    return Start(child, failure);
  }

  void Release(Child& child)
  {
    {
      std::lock_guard lock(m_mutex);
      if (m_idle.size() < kMaxIdle) {
        m_idle.push_back(child);
        child = Child{};
        return;
      }
    }
    End(child, false);
  }

  std::int64_t starts() const { return m_starts.load(); }

 private:
  bool Start(Child& child, qixString& failure)
  {
    const qixString program = FindProgram();
    if (program.empty()) {
      failure = FormatString("the decoder program \"%s\" was not found", kProgramName);
      return false;
    }
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
      failure = FormatString("the decoder process could not be started (%s)", std::strerror(errno));
      return false;
    }
    // The child only calls async-signal-safe functions between fork and
    // exec: it is a copy of a process with many threads.
    char* argv[] = {const_cast<char*>(kProgramName), nullptr};
    const std::string path = program;
    const pid_t pid = fork();
    if (pid == 0) {
      const rlimit memory{kAddressSpaceBytes, kAddressSpaceBytes};
      const rlimit noCore{0, 0};
      if (dup2(fds[1], STDIN_FILENO) < 0 || dup2(fds[1], STDOUT_FILENO) < 0 || setrlimit(RLIMIT_AS, &memory) != 0)
        _exit(127);
      // dup2 onto itself keeps the close-on-exec flag: cleared either way.
      fcntl(STDIN_FILENO, F_SETFD, 0);
      fcntl(STDOUT_FILENO, F_SETFD, 0);
      setrlimit(RLIMIT_CORE, &noCore);
      execve(path.c_str(), argv, environ);
      _exit(127);
    }
    const int error = pid < 0 ? errno : 0;
    close(fds[1]);
    if (error != 0) {
      close(fds[0]);
      failure = FormatString("the decoder program \"%s\" could not be started (%s)", program.c_str(),
                             std::strerror(error));
      return false;
    }
    // A process that stops reading must not block a sender for ever.
    const timeval timeout{kStallSeconds, 0};
    setsockopt(fds[0], SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    ++m_starts;
    child = Child{pid, fds[0]};
    return true;
  }

  std::mutex m_mutex;
  std::vector<Child> m_idle;
  std::atomic<std::int64_t> m_starts{0};
};

Pool& GetPool()
{
  static Pool pool;
  return pool;
}

// The streams whose process died, stalled or answered nonsense, by a hash
// of their bytes, with the reason; the oldest are forgotten first.
class FailedStreams {
 public:
  static std::uint64_t KeyOf(const std::vector<std::uint8_t>& stream)
  {
    const std::string_view bytes(reinterpret_cast<const char*>(stream.data()), stream.size());
    return std::hash<std::string_view>{}(bytes) ^ (static_cast<std::uint64_t>(stream.size()) * 0x9E3779B97F4A7C15ULL);
  }

  // Whether any stream is remembered: until one is, no request's bytes
  // need hashing.
  bool Any() const { return m_any.load(std::memory_order_acquire); }

  bool Find(std::uint64_t key, qixString& failure)
  {
    std::lock_guard lock(m_mutex);
    const auto at = std::find_if(m_failed.begin(), m_failed.end(), [key](const auto& f) { return f.first == key; });
    if (at == m_failed.end())
      return false;
    failure = at->second;
    return true;
  }

  void Add(std::uint64_t key, const qixString& failure)
  {
    std::lock_guard lock(m_mutex);
    m_failed.emplace_back(key, failure);
    if (m_failed.size() > kRememberedFailures)
      m_failed.pop_front();
    m_any.store(true, std::memory_order_release);
  }

 private:
  std::mutex m_mutex;
  std::deque<std::pair<std::uint64_t, qixString>> m_failed;
  std::atomic<bool> m_any{false};
};

FailedStreams& GetFailedStreams()
{
  static FailedStreams failed;
  return failed;
}

std::atomic<std::int64_t> g_requests{0};

bool IsExecutable(const fs::path& path)
{
  std::error_code error;
  return fs::is_regular_file(path, error) && access(path.c_str(), X_OK) == 0;
}

}  // namespace

qixString FindProgram()
{
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (!error) {
    const fs::path folder = self.parent_path();
    if (IsExecutable(folder / kProgramName))
      return (folder / kProgramName).string();
#ifdef QIX_JXR_DECODER_RELATIVE
    // An installed program (<prefix>/bin, or <prefix>/lib/qix for the
    // thumbnailer) finds it in the libexec folder of its own prefix, wherever
    // that prefix was installed to.
    for (const fs::path& prefix : {folder.parent_path(), folder.parent_path().parent_path()}) {
      const fs::path installed = prefix / QIX_JXR_DECODER_RELATIVE;
      if (IsExecutable(installed))
        return installed.string();
    }
#endif
  }
#ifdef QIX_JXR_DECODER_INSTALLED
  if (IsExecutable(QIX_JXR_DECODER_INSTALLED))
    return QIX_JXR_DECODER_INSTALLED;
#endif
#ifdef QIX_JXR_DECODER_BUILT
  if (IsExecutable(QIX_JXR_DECODER_BUILT))
    return QIX_JXR_DECODER_BUILT;
#endif
  return qixString();
}

std::int64_t ReplyTimeoutMs(const Request& request, std::uint64_t streamBytes, std::int64_t pictureWidth)
{
  std::int64_t rowPixels = 0;
  if (request.operation == OperationDecode && request.bottom > 0)
    rowPixels = std::max<std::int64_t>({pictureWidth, request.right, 1}) * request.bottom;
  const auto bytes = static_cast<std::int64_t>(std::min<std::uint64_t>(streamBytes, kMaxStreamBytes));
  const std::int64_t seconds = kStallSeconds + rowPixels / kPixelsPerSecond + bytes / kBytesPerSecond;
  return std::min<std::int64_t>(seconds, kLongestReplySeconds) * 1000;
}

bool Run(const Request& request, const std::vector<std::uint8_t>& stream, Result& result, qixString& failure,
         std::int64_t pictureWidth)
{
  FailedStreams& failed = GetFailedStreams();
  // Hashing the stream costs as much as the rest of a small request: it is
  // done only when some stream is remembered, or to remember this one.
  std::optional<std::uint64_t> key;
  if (failed.Any()) {
    key = FailedStreams::KeyOf(stream);
    if (failed.Find(*key, failure)) {
      failure += " (an earlier request of this stream; it is not decoded again)";
      return false;
    }
  }
  Pool& pool = GetPool();
  Child child;
  if (!pool.Acquire(child, failure))
    return false;
  Request sent = request;
  sent.magic = kRequestMagic;
  sent.streamBytes = stream.size();
  bool timedOut = false;
  result.pixels.clear();
  ++g_requests;
  // The limit runs from the request's end: the process decodes once it
  // holds the whole stream.
  const std::int64_t timeoutMs = ReplyTimeoutMs(request, stream.size(), pictureWidth);
  const auto Forget = [&](const qixString& why) {
    failure = why;
    failed.Add(key ? *key : FailedStreams::KeyOf(stream), why);
    return false;
  };
  // A process gone before it took the request says nothing of the stream:
  // that failure is not remembered.
  if (!SendAll(child.fd, &sent, sizeof sent) || !SendAll(child.fd, stream.data(), stream.size())) {
    failure = DescribeEnd(child);
    return false;
  }
  bool ok = ReceiveAll(child.fd, &result.reply, sizeof result.reply, static_cast<int>(timeoutMs), &timedOut);
  if (ok && (result.reply.magic != kReplyMagic ||
             (result.reply.pixelBytes != 0 &&
              (request.operation != OperationDecode ||
               result.reply.pixelBytes != std::uint64_t{result.reply.stride} * result.reply.rows)))) {
    End(child, true);
    return Forget("the decoder process sent a malformed reply");
  }
  if (ok && result.reply.pixelBytes > 0) {
    try {
      result.pixels.resize(result.reply.pixelBytes);
    } catch (const std::bad_alloc&) {
      End(child, true);
      failure = "the decoded picture does not fit into memory";
      return false;
    }
    ok = ReceiveAll(child.fd, result.pixels.data(), result.pixels.size(), static_cast<int>(timeoutMs), &timedOut);
  }
  if (!ok) {
    if (timedOut) {
      End(child, true);
      return Forget(FormatString("the decoder process did not answer within %lld seconds",
                                 static_cast<long long>(timeoutMs / 1000)));
    }
    return Forget(DescribeEnd(child));
  }
  // A process that refused the request itself ends after answering.
  if (result.reply.step == StepRequest)
    End(child, true);
  else
    pool.Release(child);
  return true;
}

std::int64_t GetStartCount()
{
  return GetPool().starts();
}

std::int64_t GetRequestCount()
{
  return g_requests.load();
}

}  // namespace qixJxrDecoderProcess
