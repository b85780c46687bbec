#include "foundation/qixLogger.h"

#include "foundation/qixProgramPaths.h"
#include "foundation/qixException.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdarg>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Entries nested deeper than one level (an exception raised while an
// exception's own entry is written) are dropped.
constexpr int kMaxEntryDepth = 2;

// Creates every missing folder of the path with mode 0700; existing ones
// are left as they are.
void CreatePrivateFolders(const qixString& folder)
{
  for (std::size_t slash = folder.find('/', 1); ; slash = folder.find('/', slash + 1)) {
    qixString part = folder.substr(0, slash);
    if (!part.empty() && ::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
      return;
    if (slash == qixString::npos)
      return;
  }
}

// Opens the log file without following a symbolic link and without blocking
// on a FIFO; only a regular file is kept. -1 when it cannot be used.
int OpenLogFile(const qixString& path, int flags)
{
  int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
  if (fd < 0)
    return -1;
  struct stat info;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return -1;
  }
  // A log that another user made first (in a shared folder such as /tmp),
  // or that others may write, does not receive this user's lines.
  if (info.st_uid != ::geteuid() || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    static std::atomic<bool> told{false};
    if (!told.exchange(true))
      std::fprintf(stderr, "log file %s not used: it belongs to another user or others may write it\n",
                   path.c_str());
    ::close(fd);
    return -1;
  }
  // Other processes that write the same log take the same advisory lock.
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) {
      ::close(fd);
      return -1;
    }
  }
  return fd;
}

bool WriteAll(int fd, const char* data, std::size_t size, off_t offset, bool positioned)
{
  while (size > 0) {
    ssize_t n = positioned ? ::pwrite(fd, data, size, offset) : ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
    offset += n;
  }
  return true;
}

bool ReadAt(int fd, char* data, std::size_t size, off_t offset)
{
  while (size > 0) {
    ssize_t n = ::pread(fd, data, size, offset);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    data += n;
    size -= static_cast<std::size_t>(n);
    offset += n;
  }
  return true;
}

// Set while this thread builds the process logger: an exception raised
// then (finding the log's path) cannot be logged yet.
thread_local bool t_creatingLogger = false;

void LogExceptionText(const qixString& text)
{
  if (!t_creatingLogger)
    LogMessage(text);
}

// Exceptions raised before the first entry are logged too: the hook creates
// the process logger on first use.
[[maybe_unused]] const bool g_exceptionHookInstalled =
    (SetExceptionLogHook(&LogExceptionText), true);

qixString GetEnvironment(const char* name)
{
  const char* value = std::getenv(name);
  return value ? qixString(value) : qixString();
}

// Whether a folder may hold this user's log: a real folder (not a link to
// one) of this user that neither its group nor others may write.
bool IsPrivateFolder(const qixString& folder)
{
  struct stat info;
  return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
         (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The log's folder without a home: "<company>-<user id>" in the temporary
// folder, made by mkdir with mode 0700. A name that exists but is not this
// user's private folder (another user may have made it first, or made it
// a link) is not used: a fresh folder "<company>-<user id>-XXXXXX" is made
// (mkdtemp, which creates it exclusively) and the reason goes to the
// standard error. Empty when neither can be had (no log then).
qixString PrivateTemporaryFolder()
{
  const qixString base = GetTemporaryFolder()
                             .Join(FormatString("%s-%u", GetShortCompanyName().c_str(),
                                                static_cast<unsigned>(::geteuid())),
                                   true);
  if ((::mkdir(base.c_str(), 0700) == 0 || errno == EEXIST) && IsPrivateFolder(base))
    return base;
  std::fprintf(stderr, "log folder %s not used: it is not a private folder of this user\n", base.c_str());
  std::string pattern = base + "-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr)
    return qixString();
  return qixString(pattern);
}

}  // namespace

// --- qixLogger -----------------------------------------------------------

void qixLogger::SetClock(std::function<qixDateTime()> clock)
{
  qixScopedLock lock(m_lock);
  m_clock = std::move(clock);
}

qixString qixLogger::MakePrefix() const
{
  if (!m_timeStamps)
    return qixString();
  qixDateTime now = m_clock ? m_clock() : qixDateTime::Now();
  // Format 17 is "%Y-%m-%d %H:%M:%S%%z", format 2 "%H:%M:%S%%z".
  return now.Format(m_timeOnly ? 2 : 17, qixDateTime::FlagNumericZone) + " ";
}

void qixLogger::WriteBannerLocked(const qixString& prefix)
{
  qixString version;
  try {
    version = GetProductVersion(GetModuleFilename()).ToString(0);
  } catch (...) {
    version = "unknown version";
  }
  WriteLine(prefix + GetProductName() + " process start (" + version + ")", qixString());
}

void qixLogger::WriteEntry(const qixString& text)
{
  try {
    qixScopedLock lock(m_lock);
    if (m_depth >= kMaxEntryDepth)
      return;
    const qixString prefix = MakePrefix();
    ++m_depth;
    struct DepthGuard {
      int& depth;
      ~DepthGuard() { --depth; }
    } guard{m_depth};

    if (m_bannerPending) {
      m_bannerPending = false;
      if (m_banner)
        WriteBannerLocked(prefix);
    }
    if (!m_foldRepeats) {
      WriteLine(prefix + text, qixString());
      return;
    }
    if (m_repeatCount > 0 && text == m_lastText) {
      ++m_repeatCount;
      qixString until = prefix.empty() ? prefix : qixString(prefix.substr(0, prefix.size() - 1));
      WriteLine(prefix + text, m_lastPrefix + text + FormatString(" [%dx until %s]",
                                                                  m_repeatCount, until.c_str()));
      return;
    }
    m_repeatCount = 1;
    m_lastPrefix = prefix;
    m_lastText = text;
    WriteLine(prefix + text, qixString());
  } catch (...) {
    // A log entry that cannot be written is lost; logging never fails.
  }
}

// --- qixFileLogger -------------------------------------------------------

qixFileLogger::qixFileLogger(const qixString& path)
{
  SetFoldRepeats(true);
  if (!path.empty())
    SetFilename(path);
}

void qixFileLogger::SetFilename(const qixString& path)
{
  qixScopedLock lock(GetLock());
  m_path = path;
  m_lastWritten.clear();
  std::size_t slash = path.rfind('/');
  if (slash != qixString::npos && slash > 0)
    CreatePrivateFolders(path.substr(0, slash));
}

qixString qixFileLogger::GetFilename()
{
  qixScopedLock lock(GetLock());
  return m_path;
}

void qixFileLogger::WriteLine(const qixString& line, const qixString& replacement)
{
  if (m_path.empty())
    return;
  // When the file lost its last line (deleted, or another process wrote
  // after us), the repetition becomes a new plain line.
  if (!replacement.empty() && RewriteLastLine(replacement))
    return;
  AppendLine(line);
}

bool qixFileLogger::RewriteLastLine(const qixString& replacement)
{
  int fd = OpenLogFile(m_path, O_RDWR);
  if (fd < 0)
    return false;
  bool done = false;
  const qixString expected = m_lastWritten + "\n";
  struct stat info;
  if (!m_lastWritten.empty() && ::fstat(fd, &info) == 0 &&
      info.st_size >= static_cast<off_t>(expected.size())) {
    const off_t start = info.st_size - static_cast<off_t>(expected.size());
    qixString tail(expected.size(), '\0');
    char before = '\n';
    if (ReadAt(fd, tail.data(), tail.size(), start) && tail == expected &&
        (start == 0 || ReadAt(fd, &before, 1, start - 1)) && before == '\n') {
      const qixString text = replacement + "\n";
      done = WriteAll(fd, text.data(), text.size(), start, true) &&
             ::ftruncate(fd, start + static_cast<off_t>(text.size())) == 0;
      if (done)
        m_lastWritten = replacement;
    }
  }
  ::close(fd);
  return done;
}

void qixFileLogger::AppendLine(const qixString& line)
{
  m_lastWritten.clear();
  int fd = OpenLogFile(m_path, O_WRONLY | O_APPEND | O_CREAT);
  if (fd < 0)
    return;
  const qixString text = line + "\n";
  if (WriteAll(fd, text.data(), text.size(), 0, false))
    m_lastWritten = line;
  ::close(fd);
}

// --- The process logger --------------------------------------------------

qixString GetLogFilePath()
{
  qixString folder = GetEnvironment("QIX_LOG_DIR");
  if (folder.empty()) {
    qixString state = GetEnvironment("XDG_STATE_HOME");
    // Relative values are invalid and ignored, as the XDG rules say.
    if (state.empty() || state[0] != '/') {
      qixString home = GetEnvironment("HOME");
      if (home.empty() || home[0] != '/') {
        // Never a fixed name in a shared folder, which another user could
        // have made first.
        const qixString folder = PrivateTemporaryFolder();
        if (folder.empty())
          return qixString();
        return qixFilename(folder).Join(GetModuleFilename().GetNameWithoutExtension() + ".log", true);
      }
      state = home + "/.local/state";
    }
    folder = qixFilename(state).Join(GetShortCompanyName(), true);
  }
  return qixFilename(folder).Join(GetModuleFilename().GetNameWithoutExtension() + ".log", true);
}

qixLogger& GetLogger()
{
  static qixFileLogger* const logger = [] {
    t_creatingLogger = true;
    qixString path;
    try {
      path = GetLogFilePath();
    } catch (...) {
      // No fixed name in a shared folder instead: without a place the log
      // is not written.
      path.clear();
    }
    auto* created = new qixFileLogger(path);
    t_creatingLogger = false;
    SetExceptionLogHook(&LogExceptionText);
    return created;
  }();
  // A hook taken away (by a test's capture that ended) is put back.
  if (GetExceptionLogHook() == nullptr)
    SetExceptionLogHook(&LogExceptionText);
  return *logger;
}

void LogMessage(const qixString& text)
{
  GetLogger().WriteEntry(text);
}

void LogFormat(const char* format, ...)
{
  qixString text;
  va_list args;
  va_start(args, format);
  FormatStringV(text, format, args);
  va_end(args);
  LogMessage(text);
}
