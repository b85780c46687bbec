// File-system queries and changes on qixFilename, folder listing and file
// dates (foundation/qixFilename.h).
#include "foundation/qixFilename.h"
#include "foundation/qixDesktopOpener.h"

#include "foundation/qixException.h"
#include "foundation/qixSystemError.h"
#include "foundation/qixThread.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <numeric>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

// "//server" or "//server/" with nothing after the server name.
bool IsNetworkServerName(const qixString& path)
{
  if (path.size() < 3 || (path[0] != '/' && path[0] != '\\') || (path[1] != '/' && path[1] != '\\'))
    return false;
  const size_t next = path.find_first_of("/\\", 2);
  return next == qixString::npos || next == path.size() - 1;
}

bool IsAbsolute(const qixString& path)
{
  return (!path.empty() && (path[0] == '/' || path[0] == '\\')) ||
         (path.size() >= 2 && path[1] == ':');
}

struct FileTimes {
  std::int64_t creation = 0;
  std::int64_t write = 0;
  std::int64_t size = 0;
};

// The birth time where the file system records one, else the last-write time.
bool ReadFileTimes(const char* path, FileTimes& out)
{
  struct statx info {};
  if (::statx(AT_FDCWD, path, 0, STATX_BASIC_STATS | STATX_BTIME, &info) != 0)
    return false;
  out.write = info.stx_mtime.tv_sec;
  out.creation = (info.stx_mask & STATX_BTIME) != 0 ? info.stx_btime.tv_sec : out.write;
  out.size = static_cast<std::int64_t>(info.stx_size);
  return true;
}

// Copies a regular file to a new target and flushes it to disk; the target
// must not exist.
bool CopyFileThrough(const qixFilename& source, const qixFilename& target)
{
  const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0)
    return false;
  struct stat info {};
  if (::fstat(in, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(in);
    errno = EISDIR;
    return false;
  }
  const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, info.st_mode & 07777);
  if (out < 0) {
    const int error = errno;
    ::close(in);
    errno = error;
    return false;
  }
  char buffer[1 << 16];
  bool ok = true;
  for (;;) {
    const ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    for (ssize_t done = 0; ok && done < n;) {
      const ssize_t w = ::write(out, buffer + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR)
        continue;
      ok = w > 0;
      done += w > 0 ? w : 0;
    }
    if (!ok)
      break;
  }
  ok = ok && ::fsync(out) == 0;
  const int error = errno;
  ::close(in);
  ::close(out);
  if (!ok) {
    ::unlink(target.c_str());
    errno = error;
  }
  return ok;
}

void SyncFolderOf(const qixFilename& name)
{
  const qixFilename folder = name.GetFolder();
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

}  // namespace

bool qixFilename::Exists() const
{
  struct stat info {};
  return !empty() && ::stat(c_str(), &info) == 0;
}

int qixFilename::GetPathKind() const
{
  if (IsNetworkServerName(*this))
    return PathIsFolder;
  struct stat info {};
  if (empty() || ::stat(c_str(), &info) != 0)
    return PathIsMissing;
  return S_ISDIR(info.st_mode) ? PathIsFolder : PathIsFile;
}

bool qixFilename::Delete() const
{
  return !empty() && ::unlink(c_str()) == 0;
}

bool qixFilename::MoveTo(const qixFilename& target, qixString* errorText) const
{
  // Like the Windows move: an existing target is never replaced.
  int result = ::renameat2(AT_FDCWD, c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
  if (result != 0 && errno == EINVAL) {
    // The file system cannot refuse a replacement itself.
    struct stat info {};
    if (::lstat(target.c_str(), &info) == 0) {
      errno = EEXIST;
    } else {
      result = ::rename(c_str(), target.c_str());
    }
  }
  if (result != 0 && errno == EXDEV && CopyFileThrough(*this, target)) {
    ::unlink(c_str());
    result = 0;
  }
  if (result != 0) {
    if (errorText)
      *errorText = GetLastErrorText();
    return false;
  }
  SyncFolderOf(target);
  return true;
}

bool qixFilename::RetryMove(const qixFilename& target, int attempts, std::uint32_t delayMs,
                            qixString* errorText) const
{
  for (int i = 0; i < attempts; ++i) {
    if (MoveTo(target, errorText))
      return true;
    SleepMs(delayMs);
  }
  return false;
}

bool qixFilename::MakeFolder() const
{
  return !empty() && ::mkdir(c_str(), 0777) == 0;
}

bool qixFilename::CreateFolder() const
{
  if (empty())
    return false;
  // The nearest existing folder; for a relative path the current folder
  // stands above the first part.
  qixFilename existing = *this;
  while (!existing.empty() && existing.GetPathKind() != PathIsFolder)
    existing = existing.GetFolder();
  if (existing.empty() && IsAbsolute(*this))
    return false;
  if (existing == *this)
    return true;

  const qixString rest = existing.empty() ? qixString(*this) : qixString(substr(existing.size()));
  qixFilename path = existing;
  for (const qixString& part : qixString::Split(rest, "/\\", false)) {
    if (part.empty())
      continue;
    path.Append(part);
    if (!path.MakeFolder())
      return false;
  }
  return true;
}

bool qixFilename::DeleteFolder() const
{
  if (empty())
    return false;
  std::error_code error;
  std::filesystem::remove_all(std::filesystem::path(c_str()), error);
  return !error && !Exists();
}

bool qixFilename::Run() const
{
  if (!Exists())
    return false;
  // The path is one argument of the opener, never a command line; a leading
  // "-" would read as an option.
  const qixString argument = (*this)[0] == '-' ? "./" + *this : qixString(*this);
  return StartDesktopOpener(argument);
}

bool StartDesktopOpener(const qixString& argument)
{
  char program[] = "xdg-open";
  std::vector<char> text(argument.begin(), argument.end());
  text.push_back('\0');
  char* argv[] = {program, text.data(), nullptr};
  pid_t child = 0;
  if (::posix_spawnp(&child, program, nullptr, nullptr, argv, environ) != 0)
    return false;
  // The opener may run for as long as the opened program; reap it aside.
  std::thread([child] {
    int status = 0;
    ::waitpid(child, &status, 0);
  }).detach();
  return true;
}

std::vector<qixFilename> qixFilename::GetFolderContents(int flags,
                                                        std::vector<qixFolderEntryInfo>* details) const
{
  std::vector<qixFilename> names;
  std::vector<qixFolderEntryInfo> infos;
  DIR* folder = ::opendir(c_str());
  if (!folder) {
    if ((flags & FolderNoError) != 0) {
      if (details)
        details->clear();
      return names;
    }
    throw qixException(6, FormatString("Error opening folder %s - %s", c_str(), GetLastErrorText().c_str()));
  }
  const bool wantFolders = (flags & FolderListFolders) != 0;
  const bool wantFiles = !wantFolders || (flags & FolderListBoth) != 0;
  int readError = 0;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(folder);
    if (!entry) {
      readError = errno;
      break;
    }
    const qixString name = entry->d_name;
    if (name.empty() || name[0] == '.')  // ".", ".." and hidden entries
      continue;
    const qixFilename full = Join(name);
    struct stat info {};
    if (::stat(full.c_str(), &info) != 0)
      continue;  // a dangling link names nothing
    const bool isFolder = S_ISDIR(info.st_mode);
    if (!isFolder && EqualsNoCase(full.GetExtension(true), "lnk"))
      continue;
    if (isFolder ? !wantFolders : !wantFiles)
      continue;
    names.push_back(full);
    if (details) {
      FileTimes times;
      if (!ReadFileTimes(full.c_str(), times))
        times = FileTimes{info.st_mtime, info.st_mtime, static_cast<std::int64_t>(info.st_size)};
      infos.push_back({times.size, times.creation, times.write});
    }
  }
  ::closedir(folder);
  if (readError != 0) {
    throw qixException(6, FormatString("Error reading folder %s - %s", c_str(),
                                       GetErrorText(readError).c_str()));
  }

  std::vector<size_t> order(names.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return names[a] < names[b]; });
  std::vector<qixFilename> sorted;
  sorted.reserve(names.size());
  for (size_t i : order)
    sorted.push_back(std::move(names[i]));
  if (details) {
    details->clear();
    for (size_t i : order)
      details->push_back(infos[i]);
  }
  return sorted;
}

qixDateTime GetFileDate(const qixFilename& name, int selector, bool raiseErrors)
{
  FileTimes times;
  if (name.empty() || !ReadFileTimes(name.c_str(), times)) {
    if (!raiseErrors)
      return qixDateTime::Invalid();
    throw qixException(6, FormatString("Error reading date from file %s - %s", name.c_str(),
                                       GetLastErrorText().c_str()),
                       false);
  }
  switch (selector) {
    case FileTimeCreation:
      return qixDateTime(times.creation);
    case FileTimeLastWrite:
      return qixDateTime(times.write);
    case FileTimeEarlier:
      return qixDateTime(std::min(times.creation, times.write));
    default:
      return qixDateTime(std::max(times.creation, times.write));
  }
}
