#include "files/qixFile.h"

#include "files/qixFileSystem.h"
#include "foundation/qixException.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::int64_t kMaxInt32 = 2147483647;
constexpr std::int64_t kMaxUInt32 = 4294967295LL;

[[noreturn]] void ThrowUnopened()
{
  throw qixException(6, "attempt to access unopened file object");
}

}  // namespace

void LogFileMessage(const qixString& text)
{
  if (qixExceptionLogHook hook = GetExceptionLogHook())
    hook(text);
}

// ---- qixFile ---------------------------------------------------------------

std::int64_t qixFile::GetSize()
{
  qixFileAccessor accessor = OpenRead(0, 0);
  const std::int64_t size = accessor.GetSize();
  accessor.Close();
  return size;
}

qixDateTime qixFile::GetFileDate(int /*selector*/, int flags)
{
  if ((flags & FileDateNoThrow) != 0)
    return qixDateTime::Invalid();
  throw qixException(13, "qixFile::GetFileDate");
}

qixFileAccessor qixFile::OpenAccessor(int flags, std::int64_t offset)
{
  qixFileAccessor handle(this, Open(flags));
  if (handle.IsOpen()) {
    if (offset > 0)
      handle.Seek(offset);
    else if (offset == 0 && handle.GetAccessor()->IsCached())
      handle.Seek(0);
  }
  return handle;
}

qixFileAccessor qixFile::OpenRead(int flags, std::int64_t offset)
{
  return OpenAccessor(flags | FileRead, offset);
}

qixFileAccessor qixFile::OpenWrite()
{
  return OpenAccessor(FileWrite, 0);
}

// ---- qixFileAccessor -------------------------------------------------------

qixFileAccessor::qixFileAccessor(qixFile* file, std::unique_ptr<qixFileAccessorBase> accessor)
    : m_file(file), m_accessor(std::move(accessor))
{
}

void qixFileAccessor::Bind(qixFile* file, std::unique_ptr<qixFileAccessorBase> accessor)
{
  m_file = file;
  m_accessor = std::move(accessor);
}

qixFileAccessorBase& qixFileAccessor::Checked() const
{
  if (!m_accessor)
    ThrowUnopened();
  return *m_accessor;
}

std::uint32_t qixFileAccessor::Read(void* buffer, std::uint32_t count, const qixString& label)
{
  return Checked().Read(buffer, count, label);
}

std::uint32_t qixFileAccessor::Write(const void* buffer, std::uint32_t count, const qixString& label)
{
  return Checked().Write(buffer, count, label);
}

void qixFileAccessor::Seek(std::int64_t offset)
{
  Checked().Seek(offset, SeekBegin);
}

void qixFileAccessor::Seek(std::int32_t offset, int origin)
{
  Checked().Seek(offset, origin);
}

void qixFileAccessor::SeekChecked(std::int64_t offset)
{
  if (offset < 0)
    throw qixException(6, "Seek operation out of range");
  Seek(offset);
}

std::int64_t qixFileAccessor::Tell()
{
  return Checked().Tell();
}

std::int64_t qixFileAccessor::GetSize()
{
  return Checked().GetSize();
}

void qixFileAccessor::SetEof()
{
  Checked().SetEof();
}

void qixFileAccessor::Close()
{
  if (m_accessor)
    m_accessor->Close();
}

std::uint32_t qixFileAccessor::WriteBuffer(const qixBuffer& buffer, const qixString& label)
{
  if (buffer.GetSize() == 0)
    return 0;
  return Write(buffer.GetData(), buffer.GetSize(), label);
}

std::uint32_t qixFileAccessor::WriteString(const qixString& text, const qixString& label)
{
  const std::int64_t size = CheckSizeU32(static_cast<std::int64_t>(text.size()));
  if (size == 0)
    return 0;
  return Write(text.data(), static_cast<std::uint32_t>(size), label);
}

std::int64_t qixFileAccessor::CheckSize32(std::int64_t value) const
{
  if (value > kMaxInt32)
    throw qixException(7, m_file ? qixString(m_file->GetFilename()) : qixString());
  return value;
}

std::int64_t qixFileAccessor::CheckSizeU32(std::int64_t value) const
{
  if (value > kMaxUInt32)
    throw qixException(7, m_file ? qixString(m_file->GetFilename()) : qixString());
  return value;
}

std::int64_t qixFileAccessor::Remaining(std::int64_t maxBytes)
{
  const std::int64_t rest = std::max<std::int64_t>(0, GetSize() - Tell());
  const std::int64_t n = CheckSize32(rest);
  return maxBytes > 0 ? std::min(n, maxBytes) : n;
}

qixString qixFileAccessor::ReadRaw(std::int64_t maxBytes)
{
  const std::int64_t n = Remaining(maxBytes);
  qixString text(static_cast<size_t>(n), '\0');
  const std::uint32_t got = n > 0 ? Read(text.data(), static_cast<std::uint32_t>(n), qixString()) : 0;
  text.resize(got);
  return text;
}

qixString qixFileAccessor::ReadUtf16(bool bigEndian, std::int64_t maxBytes)
{
  const qixString bytes = ReadRaw(maxBytes);
  qixWideString wide(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < wide.size(); ++i) {
    const unsigned a = static_cast<unsigned char>(bytes[2 * i]);
    const unsigned b = static_cast<unsigned char>(bytes[2 * i + 1]);
    wide[i] = static_cast<char16_t>(bigEndian ? (a << 8 | b) : (b << 8 | a));
  }
  return Utf16ToUtf8(wide);
}

qixString qixFileAccessor::ReadString(int mode, std::int64_t maxBytes, bool requireOpen)
{
  if (requireOpen && !IsOpen())
    return qixString();
  // Only the bytes that are there are tested for a mark, so that files of
  // fewer than three bytes read like any other.
  const std::int64_t start = Tell();
  const std::int64_t available = std::max<std::int64_t>(0, GetSize() - start);
  unsigned char mark[3] = {0, 0, 0};
  const std::uint32_t got =
      Read(mark, static_cast<std::uint32_t>(std::min<std::int64_t>(3, available)),
           "qixFileToString BOM check");
  if (got >= 3 && mark[0] == 0xEF && mark[1] == 0xBB && mark[2] == 0xBF)
    return ReadRaw(maxBytes);
  if (got >= 2 && ((mark[0] == 0xFF && mark[1] == 0xFE) || (mark[0] == 0xFE && mark[1] == 0xFF))) {
    Seek(start + 2);
    return ReadUtf16(mark[0] == 0xFE, 0);
  }
  Seek(start);
  switch (mode) {
    case 1:
      return AnsiToUtf8(ReadRaw(maxBytes));
    case 2:
      return ReadUtf16(false, maxBytes);
    default:
      return ReadRaw(maxBytes);
  }
}

qixBuffer qixFileAccessor::ReadBuffer(const qixString& label, std::int64_t maxBytes)
{
  const std::int64_t n = Remaining(maxBytes);
  qixBuffer buffer(static_cast<std::uint64_t>(n), label);
  buffer.SetName(label);
  const std::uint32_t got = n > 0 ? Read(buffer.GetData(), static_cast<std::uint32_t>(n), label) : 0;
  if (got < n)
    buffer.Resize(got);
  return buffer;
}

// ---- qixPosixFileAccessor --------------------------------------------------

qixPosixFileAccessor::qixPosixFileAccessor(const qixFilename& name, int flags)
    : qixLocalFileAccessor(name, flags)
{
  int oflags = O_CLOEXEC;
  if ((flags & FileWrite) != 0)
    oflags |= ((flags & FileRead) != 0 ? O_RDWR : O_WRONLY) | O_CREAT;
  else
    oflags |= O_RDONLY;

  // Opened without blocking: opening a FIFO for reading would otherwise wait
  // for a writer for ever. Only a regular file is kept, then made blocking.
  int fd;
  do {
    fd = ::open(name.c_str(), oflags | O_NONBLOCK, 0666);
  } while (fd < 0 && errno == EINTR);
  int error = errno;
  bool irregular = false;
  struct stat named {};
  if (fd < 0 && error == ENXIO && ::stat(name.c_str(), &named) == 0 && !S_ISREG(named.st_mode))
    irregular = true;  // a FIFO without a reader, opened for writing
  if (fd >= 0) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
      error = errno;
    } else if (S_ISDIR(info.st_mode)) {
      error = EISDIR;
    } else if (!S_ISREG(info.st_mode)) {
      irregular = true;
    } else if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0) {
      error = 0;
    } else {
      error = errno;
    }
    if (error != 0 || irregular) {
      ::close(fd);
      fd = -1;
    }
  }
  if (fd < 0) {
    m_name.clear();
    if ((flags & FileNoThrow) != 0)
      return;
    LogFileMessage(FormatString("Failed to open file %s (%s)", name.c_str(),
                                irregular ? "not a regular file" : GetErrorText(error).c_str()));
    throw qixException(3, name, false);
  }
  ::posix_fadvise(fd, 0, 0,
                  (flags & FileRandomAccess) != 0 ? POSIX_FADV_RANDOM : POSIX_FADV_SEQUENTIAL);
  m_fd = fd;
}

qixPosixFileAccessor::~qixPosixFileAccessor()
{
  Close();
}

void qixPosixFileAccessor::CheckOpen() const
{
  if (m_fd < 0)
    ThrowUnopened();
}

qixString qixPosixFileAccessor::Describe(const qixString& label) const
{
  return label.empty() ? qixString(m_name) : m_name + "#" + label;
}

std::uint32_t qixPosixFileAccessor::Read(void* buffer, std::uint32_t count, const qixString& label)
{
  CheckOpen();
  auto* bytes = static_cast<unsigned char*>(buffer);
  std::uint32_t done = 0;
  int error = 0;
  while (done < count) {
    const ssize_t n = ::pread(m_fd, bytes + done, count - done, m_position + done);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      error = errno;
    if (n <= 0)
      break;
    done += static_cast<std::uint32_t>(n);
  }
  m_position += done;
  if (done < count && !HasFlag(FileNoThrow))
    throw qixException(4, FormatString("Reading %s failed with error %i", Describe(label).c_str(), error));
  return done;
}

std::uint32_t qixPosixFileAccessor::Write(const void* buffer, std::uint32_t count,
                                          const qixString& label)
{
  CheckOpen();
  const auto* bytes = static_cast<const unsigned char*>(buffer);
  std::uint32_t done = 0;
  while (done < count) {
    const ssize_t n = ::pwrite(m_fd, bytes + done, count - done, m_position + done);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      break;
    done += static_cast<std::uint32_t>(n);
  }
  m_position += done;
  if (done < count && !HasFlag(FileNoThrow))
    throw qixException(5, Describe(label));
  return done;
}

void qixPosixFileAccessor::Seek(std::int64_t offset, int origin)
{
  CheckOpen();
  std::int64_t base;
  switch (origin) {
    case SeekBegin:
      base = 0;
      break;
    case SeekCurrent:
      base = m_position;
      break;
    case SeekEnd:
      base = GetSize();
      break;
    default:
      throw qixException(8, "invalid seek type");
  }
  std::int64_t target;
  if (__builtin_add_overflow(base, offset, &target) || target < 0)
    return;
  m_position = target;
}

std::int64_t qixPosixFileAccessor::Tell()
{
  CheckOpen();
  return m_position;
}

std::int64_t qixPosixFileAccessor::GetSize()
{
  CheckOpen();
  struct stat info {};
  if (::fstat(m_fd, &info) != 0)
    throw qixException(6, m_name + " - " + GetLastErrorText());
  return static_cast<std::int64_t>(info.st_size);
}

void qixPosixFileAccessor::SetEof()
{
  CheckOpen();
  if (::ftruncate(m_fd, m_position) != 0 && !HasFlag(FileNoThrow))
    throw qixException(5, Describe("SetEof"));
}

void qixPosixFileAccessor::Close()
{
  if (m_fd >= 0) {
    ::close(m_fd);
    m_fd = -1;
  }
  m_name.clear();
}

// ---- files -----------------------------------------------------------------

std::unique_ptr<qixFileAccessorBase> qixPosixFile::Open(int flags)
{
  return std::make_unique<qixPosixFileAccessor>(m_name, flags);
}

qixDateTime qixLocalFile::GetFileDate(int selector, int flags)
{
  return ::GetFileDate(GetFilename(), selector, (flags & FileDateNoThrow) == 0);
}

qixSimpleFile::qixSimpleFile(const qixFilename& name, int flags) : qixLocalFile(name)
{
  Bind(this, Open(flags));
}
