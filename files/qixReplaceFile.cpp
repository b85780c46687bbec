#include "files/qixReplaceFile.h"

#include "files/qixFile.h"
#include "foundation/qixException.h"
#include "foundation/qixSystemError.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::atomic<unsigned> g_counter{0};

[[noreturn]] void Fail(const qixFilename& target, const qixFilename& temporary, int fd, const char* what, int error)
{
  if (fd >= 0) ::close(fd);
  if (!temporary.empty()) ::unlink(temporary.c_str());
  throw qixException(5, FormatString("%s#%s (%s)", target.c_str(), what, GetErrorText(error).c_str()));
}

}  // namespace

void ReplaceFileContents(const qixFilename& target, const void* data, std::size_t size)
{
  qixFilename temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temporary = qixFilename(FormatString("%s.~%d.%u.tmp", target.c_str(), static_cast<int>(::getpid()),
                                         g_counter.fetch_add(1)));
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST && errno != EINTR) break;
  }
  if (fd < 0) {
    const int error = errno;
    LogFileMessage(FormatString("Failed to open file %s (%s)", target.c_str(), GetErrorText(error).c_str()));
    throw qixException(3, target, false);
  }
  struct stat existing {};
  if (::stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode))
    ::fchmod(fd, existing.st_mode & 07777);
  const char* at = static_cast<const char*>(data);
  std::size_t left = size;
  while (left > 0) {
    const ssize_t written = ::write(fd, at, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      Fail(target, temporary, fd, "write", errno);
    }
    at += written;
    left -= static_cast<std::size_t>(written);
  }
  if (::fsync(fd) != 0) Fail(target, temporary, fd, "flush", errno);
  const int closed = ::close(fd);
  if (closed != 0) Fail(target, temporary, -1, "close", errno);
  if (::rename(temporary.c_str(), target.c_str()) != 0) Fail(target, temporary, -1, "replace", errno);
}

void ReplaceFileContents(const qixFilename& target, const qixString& bytes)
{
  ReplaceFileContents(target, bytes.data(), bytes.size());
}
