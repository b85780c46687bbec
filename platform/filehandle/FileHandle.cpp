/*
 * Puts POSIX descriptors behind the handle calls, with names converted from UTF-16 to UTF-8 first.
 * The handle carries only the descriptor, so the file position is the kernel's and copies of a
 * handle share it. Calls interrupted by a signal are repeated, except for close.
 */
#include "platform/filehandle/FileHandle.h"

#include "platform/base/Utf8.h"

#include <cerrno>
#include <string>

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

namespace platform::filehandle {

namespace {

// False for unpaired surrogates and embedded NULs, which no file name holds.
bool ToUtf8(std::u16string_view in, std::string& out)
{
  for (std::size_t i = 0; i < in.size(); ++i) {
    const char16_t u = in[i];
    if (u == 0)
      return false;
    // A high surrogate needs a low one after it: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
    // 0x1F600. The extra step of i skips the low half.
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (i + 1 >= in.size() || in[i + 1] < 0xDC00 || in[i + 1] > 0xDFFF)
        return false;
      const char32_t c = 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (in[i + 1] - 0xDC00);
      platform::AppendUtf8(out, c);
      ++i;
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      return false;
    } else {
      platform::AppendUtf8(out, u);
    }
  }
  return !out.empty();
}

}  // namespace

Handle Open(std::u16string_view path, Access access)
{
  std::string name;
  if (!ToUtf8(path, name))
    return {};
  const int flags = access == Access::Read ? O_RDONLY : (O_RDWR | O_CREAT | O_TRUNC);
  int fd;
  do {
    fd = ::open(name.c_str(), flags | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  return Handle{fd};
}

bool Read(Handle handle, void* buffer, std::size_t size, std::size_t& bytesRead)
{
  bytesRead = 0;
  if (!handle.IsOpen())
    return false;
  // Repeats only after an interruption; one successful read ends it, so fewer bytes than asked for
  // is no error.
  while (size > 0) {
    const ssize_t n = ::read(handle.fd, buffer, size);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    bytesRead = static_cast<std::size_t>(n);
    return true;
  }
  return true;
}

bool Write(Handle handle, const void* data, std::size_t size, std::size_t& written)
{
  written = 0;
  if (!handle.IsOpen())
    return false;
  const auto* p = static_cast<const unsigned char*>(data);
  // The system may take only part of the data, so the rest is offered again from where it stopped.
  while (written < size) {
    const ssize_t n = ::write(handle.fd, p + written, size - written);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    // No progress without an error would otherwise loop forever.
    if (n == 0)
      return false;
    written += static_cast<std::size_t>(n);
  }
  return true;
}

bool Seek(Handle handle, std::int64_t offset, Origin origin, std::int64_t* newPosition)
{
  if (!handle.IsOpen())
    return false;
  const off_t r = ::lseek(handle.fd, static_cast<off_t>(offset), origin == Origin::Begin ? SEEK_SET : SEEK_CUR);
  if (r < 0)
    return false;
  if (newPosition)
    *newPosition = static_cast<std::int64_t>(r);
  return true;
}

bool Close(Handle& handle)
{
  if (!handle.IsOpen())
    return true;
  const int fd = handle.fd;
  // Cleared first, so the handle is empty whatever close reports.
  handle.fd = -1;
  // A close interrupted by a signal has released the descriptor on Linux;
  // retrying could close a descriptor another thread has opened since.
  return ::close(fd) == 0 || errno == EINTR;
}

}  // namespace platform::filehandle
