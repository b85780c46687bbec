#include "files/qixLocalFileState.h"

#include "foundation/qixSystemError.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

qixLocalFileState GetLocalFileState(const qixFilename& name)
{
  struct stat info {};
  if (::stat(name.c_str(), &info) != 0) {
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR)
      return {qixLocalFileState::Missing, error};
    return {qixLocalFileState::NotReadable, error};
  }
  if (S_ISDIR(info.st_mode))
    return {qixLocalFileState::Folder, 0};
  if (!S_ISREG(info.st_mode))
    return {qixLocalFileState::NotRegular, 0};
  // The mode bits alone do not tell (access control lists, the superuser,
  // read-only mounts): ask the system by opening.
  int fd;
  do {
    fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0)
    return {qixLocalFileState::NotReadable, errno};
  ::close(fd);
  return {info.st_size == 0 ? qixLocalFileState::Empty : qixLocalFileState::Readable, 0};
}

qixString DescribeLocalFileState(const qixString& name, const qixLocalFileState& state)
{
  const qixString quoted = "'" + name + "'";
  switch (state.kind) {
    case qixLocalFileState::Readable: return qixString();
    case qixLocalFileState::Empty: return quoted + " is empty";
    case qixLocalFileState::Missing: return quoted + " does not exist";
    case qixLocalFileState::Folder: return quoted + " is a folder, not a file";
    case qixLocalFileState::NotRegular: return quoted + " is not a regular file";
    case qixLocalFileState::NotReadable: return quoted + " cannot be read: " + GetErrorText(state.error);
  }
  return qixString();
}
