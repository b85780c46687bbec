#include "rocket/Core/FileInterface.h"

#include "rocket/Core/Log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace Rocket::Core {

FileInterface::FileInterface() : ReferenceCountable(0) {}

FileInterface::~FileInterface() = default;

size_t FileInterface::Length(FileHandle file)
{
  const size_t current = Tell(file);
  if (!Seek(file, 0, SEEK_END)) return 0;
  const size_t length = Tell(file);
  Seek(file, static_cast<long>(current), SEEK_SET);
  return length;
}

void FileInterface::Release() {}

void FileInterface::OnReferenceDeactivate()
{
  Release();
}

FileHandle FileInterfaceDefault::Open(const String& path)
{
  // Opened without blocking, so that a FIFO without a writer cannot stall
  // the caller; only regular files are read (a device such as /dev/zero
  // has no end, a FIFO no length).
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return 0;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    Log::Message(Log::LT_ERROR, "'%s' is not a regular file; not opened.", path.c_str());
    ::close(fd);
    return 0;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  FILE* file = ::fdopen(fd, "rb");
  if (file == nullptr) {
    Log::Message(Log::LT_ERROR, "Cannot open '%s': %s.", path.c_str(), std::strerror(errno));
    ::close(fd);
    return 0;
  }
  return reinterpret_cast<FileHandle>(file);
}

void FileInterfaceDefault::Close(FileHandle file)
{
  if (file != 0) std::fclose(reinterpret_cast<FILE*>(file));
}

size_t FileInterfaceDefault::Read(void* buffer, size_t size, FileHandle file)
{
  return file == 0 ? 0 : std::fread(buffer, 1, size, reinterpret_cast<FILE*>(file));
}

bool FileInterfaceDefault::Seek(FileHandle file, long offset, int origin)
{
  return file != 0 && std::fseek(reinterpret_cast<FILE*>(file), offset, origin) == 0;
}

size_t FileInterfaceDefault::Tell(FileHandle file)
{
  if (file == 0) return 0;
  const long position = std::ftell(reinterpret_cast<FILE*>(file));
  return position < 0 ? 0 : static_cast<size_t>(position);
}

}  // namespace Rocket::Core
