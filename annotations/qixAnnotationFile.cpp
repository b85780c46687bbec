#include "annotations/qixAnnotationFile.h"

#include "annotations/qixAnnotationMerge.h"
#include "annotations/qixAnnotationXml.h"
#include "files/qixFile.h"
#include "foundation/qixException.h"
#include "foundation/qixLogger.h"
#include "image/qixFileImage.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <cstring>

#include <ctime>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* const kNoRootMessage = "Invalid annotation XML (no annotations base tag found)";
// How often a change starts again because another program changed the file
// while it was being written.
constexpr int kMaxAttempts = 50;

enum Source { kNoFile = 0, kPrimaryFile = 1, kFallbackFile = 2 };

std::atomic<unsigned> g_temporaryCounter{0};

[[noreturn]] void ThrowSystemError(int code, const qixString& name, const char* what, int error)
{
  throw qixException(code, FormatString("%s: %s (%s)", name.c_str(), what, GetErrorText(error).c_str()));
}

class FileDescriptor final {
 public:
  explicit FileDescriptor(int fd = -1) : m_fd(fd) {}
  ~FileDescriptor() { Reset(); }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int Get() const { return m_fd; }
  void Reset(int fd = -1)
  {
    if (m_fd >= 0)
      ::close(m_fd);
    m_fd = fd;
  }
  int Release()
  {
    const int fd = m_fd;
    m_fd = -1;
    return fd;
  }

 private:
  int m_fd;
};

// 64-bit FNV-1a, continued over chunks: a fingerprint of a file's bytes
// that tells whether another program changed it.
std::uint64_t HashBytes(const char* data, std::size_t n, std::uint64_t hash = 14695981039346656037ULL)
{
  for (std::size_t i = 0; i < n; ++i) {
    hash ^= static_cast<unsigned char>(data[i]);
    hash *= 1099511628211ULL;
  }
  return hash;
}

[[noreturn]] void ThrowTooLarge(const qixString& name, std::int64_t size, std::int64_t maxBytes)
{
  throw qixException(7, FormatString("%s: %" PRId64 " bytes or more, at most %" PRId64 " accepted",
                                     name.c_str(), size, maxBytes));
}

// Reads the whole file behind the descriptor, refused above maxBytes: into
// bytes when given, else only fingerprinted. Sets size and hash.
void ReadWhole(int fd, const qixString& name, std::int64_t maxBytes, qixString* bytes,
               std::int64_t& size, std::uint64_t& hash)
{
  struct stat info {};
  if (::fstat(fd, &info) != 0)
    ThrowSystemError(4, name, "cannot read", errno);
  if (info.st_size > maxBytes)
    ThrowTooLarge(name, info.st_size, maxBytes);
  if (bytes) {
    bytes->clear();
    // One more than the size, for the terminator the parser adds.
    bytes->reserve(static_cast<std::size_t>(info.st_size) + 1);
  }
  hash = HashBytes(nullptr, 0);
  char probe[65536];
  std::int64_t offset = 0;
  for (;;) {
    // Straight into the text while it has room; a file that grew since
    // fstat goes on through the probe buffer.
    const std::size_t room = bytes ? bytes->capacity() - bytes->size() : 0;
    const bool direct = room > 1;
    char* into = probe;
    std::size_t want = sizeof probe;
    if (direct) {
      const std::size_t at = bytes->size();
      want = room - 1;
      bytes->resize(at + want);
      into = bytes->data() + at;
    }
    ssize_t got;
    do {
      got = ::pread(fd, into, want, offset);
    } while (got < 0 && errno == EINTR);
    if (direct)
      bytes->resize(bytes->size() - want + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
    if (got < 0)
      ThrowSystemError(4, name, "cannot read", errno);
    if (got == 0)
      break;
    hash = HashBytes(into, static_cast<std::size_t>(got), hash);
    if (bytes && !direct)
      bytes->append(probe, static_cast<std::size_t>(got));
    offset += got;
    if (offset > maxBytes)
      ThrowTooLarge(name, offset, maxBytes);
  }
  size = offset;
}

// Opens without blocking (a FIFO would wait for a writer) and refuses what
// is not a regular file with the open error, code 3. flags: O_RDONLY or
// O_RDWR. A missing file gives -1 with errno set.
int OpenRegular(const qixString& name, int flags)
{
  int fd;
  do {
    fd = ::open(name.c_str(), flags | O_CLOEXEC | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0)
    return fd;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    LogMessage(FormatString("Failed to open file %s (not a regular file)", name.c_str()));
    throw qixException(3, name, false);
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// The file's fingerprint (and bytes) when it exists; false when it does
// not. Other failures throw: a file that is there but cannot be read must
// never be taken for a missing one and overwritten.
bool ReadIfPresent(const qixString& name, std::int64_t maxBytes, qixString* bytes,
                   std::int64_t& size, std::uint64_t& hash)
{
  FileDescriptor fd(OpenRegular(name, O_RDONLY));
  if (fd.Get() < 0) {
    // A name too long for a folder entry names no file (the fallback name
    // of a slide whose own side-car name just fits).
    if (errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG)
      return false;
    ThrowSystemError(3, name, "cannot open", errno);
  }
  ReadWhole(fd.Get(), name, maxBytes, bytes, size, hash);
  return true;
}

// The encoding named by the XML declaration at the start of the text, or
// the empty text when there is none.
qixString DeclaredEncoding(const qixString& text)
{
  std::size_t at = 0;
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
    at = 3;
  if (text.compare(at, 5, "<?xml") != 0 || text.size() < at + 6 ||
      !(text[at + 5] == ' ' || text[at + 5] == '\t' || text[at + 5] == '\n' || text[at + 5] == '\r'))
    return qixString();
  const std::size_t close = text.find("?>", at);
  const std::size_t key = text.find("encoding", at);
  if (key == qixString::npos || (close != qixString::npos && key > close))
    return qixString();
  std::size_t p = key + 8;
  while (p < text.size() && (text[p] == ' ' || text[p] == '\t' || text[p] == '\n' || text[p] == '\r'))
    ++p;
  if (p >= text.size() || text[p] != '=')
    return qixString();
  ++p;
  while (p < text.size() && (text[p] == ' ' || text[p] == '\t' || text[p] == '\n' || text[p] == '\r'))
    ++p;
  if (p >= text.size() || (text[p] != '"' && text[p] != '\''))
    return qixString();
  const std::size_t end = text.find(text[p], p + 1);
  if (end == qixString::npos)
    return qixString();
  return text.substr(p + 1, end - p - 1);
}

void AppendUtf8(qixString& out, char32_t c)
{
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Windows-1252's characters for the bytes 0x80 to 0x9F; its five unassigned
// bytes keep their C1 code points.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

qixString SingleByteToUtf8(const qixString& bytes, bool windows1252)
{
  qixString out;
  out.reserve(bytes.size() + bytes.size() / 8 + 1);
  for (char b : bytes) {
    const unsigned char u = static_cast<unsigned char>(b);
    char32_t c = u;
    if (windows1252 && u >= 0x80 && u < 0xA0)
      c = kWindows1252High[u - 0x80];
    AppendUtf8(out, c);
  }
  return out;
}

enum class Encoding { kUtf8, kLatin1, kWindows1252, kOther };

Encoding ClassifyEncoding(const qixString& name)
{
  for (const char* utf8 : {"utf-8", "utf8", "us-ascii", "ascii"})
    if (CompareNoCase(name, utf8) == 0)
      return Encoding::kUtf8;
  for (const char* latin1 : {"iso-8859-1", "iso8859-1", "iso_8859-1", "latin1", "latin-1", "l1"})
    if (CompareNoCase(name, latin1) == 0)
      return Encoding::kLatin1;
  for (const char* cp1252 : {"windows-1252", "cp1252", "x-cp1252"})
    if (CompareNoCase(name, cp1252) == 0)
      return Encoding::kWindows1252;
  return name.empty() ? Encoding::kUtf8 : Encoding::kOther;
}

// UTF-8 text of the file's bytes: a UTF-16 byte-order mark makes the rest
// UTF-16 of that order; otherwise the encoding the declaration names
// (UTF-8 when it names none; ISO-8859-1 and Windows-1252 are converted;
// others are refused with kXmlErrorCode). UTF-8 is taken over as it is
// (the parser skips a UTF-8 mark).
qixString DecodeText(qixString&& bytes, const qixString& name)
{
  const bool little = bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
                      static_cast<unsigned char>(bytes[1]) == 0xFE;
  const bool big = bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE &&
                   static_cast<unsigned char>(bytes[1]) == 0xFF;
  if (little || big) {
    qixWideString wide;
    wide.reserve(bytes.size() / 2);
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
      const unsigned lo = static_cast<unsigned char>(bytes[little ? i : i + 1]);
      const unsigned hi = static_cast<unsigned char>(bytes[little ? i + 1 : i]);
      wide.push_back(static_cast<char16_t>(lo | (hi << 8)));
    }
    return Utf16ToUtf8(wide);
  }
  const bool utf8Mark = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0;
  const qixString declared = DeclaredEncoding(bytes);
  switch (utf8Mark ? Encoding::kUtf8 : ClassifyEncoding(declared)) {
    case Encoding::kUtf8:
      return std::move(bytes);
    case Encoding::kLatin1:
      return SingleByteToUtf8(bytes, false);
    case Encoding::kWindows1252:
      return SingleByteToUtf8(bytes, true);
    case Encoding::kOther:
      break;
  }
  throw qixException(kXmlErrorCode, FormatString("%s: unsupported encoding \"%s\"", name.c_str(),
                                                 declared.c_str()));
}

// A side-car's text whose document would pass kMaxSideCarNodes: refused
// (code 7) before it is built or written.
void RefuseTooManyNodes(const qixString& name, const qixString& text, const char* verb)
{
  const std::int64_t nodes = CountXmlNodes(text);
  if (nodes > kMaxSideCarNodes)
    throw qixException(7, FormatString("%s: the annotations %s %" PRId64 " elements and attributes, at most %" PRId64
                                       " are kept",
                                       name.c_str(), verb, nodes, kMaxSideCarNodes));
}

// The document of a side-car file's bytes; an empty file (left by a
// program that died while creating one) holds no annotations yet.
std::unique_ptr<qixXmlDocument> ParseSideCar(int source, qixString&& bytes, const qixString& name,
                                             std::int64_t maxBytes)
{
  if (source == kNoFile || bytes.empty())
    return std::make_unique<qixXmlDocument>("annotations");
  auto document = std::make_unique<qixXmlDocument>();
  try {
    qixString text = DecodeText(std::move(bytes), name);
    RefuseTooManyNodes(name, text, "hold");
    ParseAnnotationXml(*document, std::move(text), maxBytes);
  } catch (const qixException& e) {
    if (e.GetErrorCode() != kXmlErrorCode || StartsWith(e.GetMessage(), name.c_str(), true))
      throw;
    throw qixException(kXmlErrorCode, name + ": " + e.GetMessage());
  }
  if (!GetAnnotationRoot(document.get()))
    throw qixImageException(1, kNoRootMessage);
  return document;
}

bool HasElementChild(const qixXmlNode* node)
{
  return FindXmlElement(node, qixString()) != nullptr;
}

// The printed document; a declaration naming another encoding (a file that
// was read as UTF-16) is made to say what is written.
qixString PrintForFile(qixXmlDocument& document)
{
  for (qixXmlNode* node = document.first_node(); node; node = node->next_sibling()) {
    if (node->type() != rapidxml::node_declaration)
      continue;
    const qixXmlAttribute* encoding = FindXmlAttribute(node, "encoding");
    if (encoding && CompareNoCase(qixString(encoding->value(), encoding->value_size()), "utf-8") != 0)
      SetXmlAttribute(node, "encoding", qixVariant("utf-8"), &document);
  }
  return PrintXmlNode(&document);
}

void WriteAll(int fd, const qixString& text, const qixString& name)
{
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
    if (wrote < 0 && errno == EINTR)
      continue;
    if (wrote <= 0)
      ThrowSystemError(5, name, "cannot write", wrote < 0 ? errno : ENOSPC);
    done += static_cast<std::size_t>(wrote);
  }
}

void SyncFolder(const qixFilename& file)
{
  FileDescriptor folder(::open(file.GetFolder().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.Get() >= 0)
    ::fsync(folder.Get());
}

// The host's name, as it appears in names of temporary files.
const qixString& HostName()
{
  static const qixString name = [] {
    char buffer[256] = {};
    if (::gethostname(buffer, sizeof buffer - 1) != 0 || buffer[0] == '\0')
      return qixString("localhost");
    qixString host(buffer);
    std::replace(host.begin(), host.end(), '/', '_');
    return host;
  }();
  return name;
}

// The longest name of one folder entry on the file systems we write to.
constexpr std::size_t kMaxNameBytes = 255;

// The last part of a path (the name inside its folder).
qixString BaseName(const qixString& path)
{
  const std::size_t slash = path.rfind('/');
  return slash == qixString::npos ? path : qixString(path.substr(slash + 1));
}

// The first part of the temporary files' names of the target: its own name
// and "." while "<name>.<host>.<pid>.<n>.tmp" fits in one folder entry;
// for a longer name (a slide named with 235 bytes or more), "." and the
// 64-bit FNV-1a hash of the name in hexadecimal and ".", so that the name
// stays short, is hidden from listings and is still the target's alone.
qixString TemporaryPrefix(const qixFilename& target)
{
  const qixString name = BaseName(target);
  // Host, a pid and a counter of up to ten digits each, three dots, ".tmp".
  const std::size_t tail = HostName().size() + 10 + 10 + 3 + 4;
  if (name.size() + 1 + tail <= kMaxNameBytes)
    return name + ".";
  std::uint64_t hash = 14695981039346656037ull;
  for (const char c : name) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  return FormatString(".%016" PRIx64 ".", hash);
}

// A temporary file next to the target, named "<prefix><host>.<pid>.<n>.tmp"
// (TemporaryPrefix) so that later saves can tell whether its writer still
// runs; removed again unless kept.
class TemporaryFile final {
 public:
  explicit TemporaryFile(const qixFilename& target)
  {
    const std::size_t slash = target.rfind('/');
    const qixString prefix = target.substr(0, slash == qixString::npos ? 0 : slash + 1) + TemporaryPrefix(target);
    for (int attempt = 0; attempt < 1000; ++attempt) {
      m_name = FormatString("%s%s.%d.%u.tmp", prefix.c_str(), HostName().c_str(), static_cast<int>(::getpid()),
                            g_temporaryCounter.fetch_add(1));
      const int fd = ::open(m_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd >= 0) {
        m_fd.Reset(fd);
        return;
      }
      if (errno != EEXIST && errno != EINTR)
        ThrowSystemError(3, m_name, "cannot create", errno);
    }
    ThrowSystemError(3, target, "cannot create a temporary file", EEXIST);
  }
  ~TemporaryFile()
  {
    m_fd.Reset();
    if (!m_kept)
      ::unlink(m_name.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  const qixFilename& GetName() const { return m_name; }
  int Get() const { return m_fd.Get(); }
  // Flushes the text to the disk and closes the file.
  void Finish()
  {
    if (::fsync(m_fd.Get()) != 0)
      ThrowSystemError(5, m_name, "cannot flush", errno);
    if (::close(m_fd.Release()) != 0)
      ThrowSystemError(5, m_name, "cannot close", errno);
  }
  void Keep() { m_kept = true; }

 private:
  qixFilename m_name;
  FileDescriptor m_fd;
  bool m_kept = false;
};

// Removes the temporary files of the target that writers left behind when
// they were killed: those of this host whose process no longer runs, and
// any older than a day (whatever host wrote them).
void RemoveStaleTemporaryFiles(const qixFilename& target)
{
  const qixString folder = target.GetFolder();
  const qixString prefix = TemporaryPrefix(target);
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir)
    return;
  const std::time_t now = std::time(nullptr);
  while (const dirent* entry = ::readdir(dir)) {
    const qixString name = entry->d_name;
    if (name.size() <= prefix.size() + 4 || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - 4, 4, ".tmp") != 0)
      continue;
    // "<host>.<pid>.<n>" between the prefix and ".tmp"; host names may
    // hold dots, so the numbers are taken from the end.
    const qixString middle = name.substr(prefix.size(), name.size() - prefix.size() - 4);
    const std::size_t lastDot = middle.rfind('.');
    const std::size_t pidDot = lastDot == qixString::npos || lastDot == 0 ? qixString::npos
                                                                          : middle.rfind('.', lastDot - 1);
    const auto allDigits = [](const qixString& t) {
      return !t.empty() && t.size() < 10 &&
             std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (lastDot == qixString::npos || !allDigits(middle.substr(lastDot + 1)))
      continue;
    const qixString path = folder + "/" + name;
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
      continue;
    bool stale = now - info.st_mtime > 24 * 60 * 60;
    if (!stale && pidDot != qixString::npos) {
      const qixString pidText = middle.substr(pidDot + 1, lastDot - pidDot - 1);
      const qixString host = middle.substr(0, pidDot);
      if (allDigits(pidText) && host == HostName()) {
        const pid_t pid = static_cast<pid_t>(std::atol(pidText.c_str()));
        stale = pid > 0 && pid != ::getpid() && ::kill(pid, 0) != 0 && errno == ESRCH;
      }
    }
    if (stale)
      ::unlink(path.c_str());
  }
  ::closedir(dir);
}

// The file a side-car name finally leads to through symbolic links, so
// that saving replaces the link's target and the link stays. A link whose
// target is missing gives that target's name.
qixFilename ResolveLinks(const qixFilename& name)
{
  qixString current = name;
  for (int depth = 0; depth < 40; ++depth) {
    struct stat info {};
    if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
      return qixFilename(current);
    std::vector<char> buffer(static_cast<std::size_t>(std::max<off_t>(info.st_size, 255)) + 1);
    const ssize_t n = ::readlink(current.c_str(), buffer.data(), buffer.size() - 1);
    if (n <= 0)
      return qixFilename(current);
    const qixString target(buffer.data(), static_cast<std::size_t>(n));
    if (target[0] == '/') {
      current = target;
    } else {
      const std::size_t slash = current.rfind('/');
      current = (slash == qixString::npos ? qixString() : current.substr(0, slash + 1)) + target;
    }
  }
  ThrowSystemError(3, name, "cannot open", ELOOP);
}

}  // namespace

// The exclusive lock of the side-car file ("qixa", its link target) that
// writers hold from reading it to replacing it. A writer that replaces the
// file renames a new one over it, so a lock taken on the old file is
// useless afterwards: after locking, the name must still lead to the locked
// file, or the lock is taken again on the new one. Without a file there is
// nothing to lock; creating one then fails when another writer created it
// first (see ReplaceFile).
class qixAnnotationFile::Lock final {
 public:
  explicit Lock(const qixFilename& name)
  {
    for (int attempt = 0; attempt < 1000; ++attempt) {
      // Read and write access where allowed: locks over NFS are emulated
      // with byte-range locks, which need a descriptor open for writing. A
      // file that cannot be written is still locked, for reading, and
      // refused when the change is to be written.
      bool writable = true;
      FileDescriptor fd(OpenRegular(name, O_RDWR));
      if (fd.Get() < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
        m_openError = errno;
        writable = false;
        fd.Reset(OpenRegular(name, O_RDONLY));
      }
      if (fd.Get() < 0) {
        if (errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG)
          return;
        ThrowSystemError(3, name, "cannot open", errno);
      }
      int locked;
      do {
        locked = ::flock(fd.Get(), LOCK_EX);
      } while (locked != 0 && errno == EINTR);
      // File systems without locks still get the check before renaming.
      struct stat held {}, named {};
      if (::fstat(fd.Get(), &held) != 0)
        ThrowSystemError(4, name, "cannot read", errno);
      if (::stat(name.c_str(), &named) == 0 && named.st_dev == held.st_dev &&
          named.st_ino == held.st_ino) {
        m_mode = held.st_mode & 07777;
        m_writable = writable;
        m_fd.Reset(fd.Release());
        return;
      }
    }
    ThrowSystemError(5, name, "keeps being replaced", EBUSY);
  }

  bool Exists() const { return m_fd.Get() >= 0; }
  int Get() const { return m_fd.Get(); }
  mode_t GetMode() const { return m_mode; }
  // The open error when the file exists but cannot be written.
  void RequireWritable(const qixFilename& name) const
  {
    if (Exists() && !m_writable) {
      LogMessage(FormatString("Failed to open file %s (%s)", name.c_str(),
                              GetErrorText(m_openError).c_str()));
      throw qixException(3, name, false);
    }
  }

 private:
  FileDescriptor m_fd;
  mode_t m_mode = 0;
  bool m_writable = true;
  int m_openError = 0;
};

qixAnnotationFile::qixAnnotationFile(const qixFilename& imageFilename) : m_imageFilename(imageFilename)
{
}

qixAnnotationFile::~qixAnnotationFile() = default;

qixFilename qixAnnotationFile::GetAnnotationFilename(const qixString& extension) const
{
  return qixFilename(m_imageFilename + "." + extension);
}

bool qixAnnotationFile::IsLocal() const
{
  return !m_imageFilename.empty() && m_imageFilename[0] == '/';
}

qixAnnotationFile::DiskVersion qixAnnotationFile::ReadDisk(const Lock* lock, qixString* bytes) const
{
  const qixFilename primary = GetAnnotationFilename(kAnnotationFileExtensions[0]);
  DiskVersion version;
  if (lock && lock->Exists()) {
    version.source = kPrimaryFile;
    ReadWhole(lock->Get(), primary, m_maxBytes, bytes, version.size, version.hash);
    return version;
  }
  if (!lock && ReadIfPresent(primary, m_maxBytes, bytes, version.size, version.hash)) {
    version.source = kPrimaryFile;
    return version;
  }
  if (ReadIfPresent(GetAnnotationFilename(kAnnotationFileExtensions[1]), m_maxBytes, bytes,
                    version.size, version.hash)) {
    version.source = kFallbackFile;
    return version;
  }
  if (bytes)
    bytes->clear();
  return DiskVersion();
}

void qixAnnotationFile::SyncWith(const DiskVersion& disk, qixString&& bytes)
{
  // The document in memory is always the last version read or written, so
  // a changed file simply replaces it; changes are applied to the file's
  // current version under its lock (Mutate).
  if (m_document && disk == m_base)
    return;
  const qixFilename name = GetAnnotationFilename(
      kAnnotationFileExtensions[disk.source == kFallbackFile ? 1 : 0]);
  m_document = ParseSideCar(disk.source, std::move(bytes), name, m_maxBytes);
  m_base = disk;
}

qixAnnotationFile::DiskVersion qixAnnotationFile::SyncWithDisk(const Lock* lock)
{
  // Fingerprinted first, so that an unchanged file is not held in memory
  // a second time.
  DiskVersion disk = ReadDisk(lock, nullptr);
  if (m_document && disk == m_base)
    return disk;
  qixString bytes;
  disk = ReadDisk(lock, &bytes);
  SyncWith(disk, std::move(bytes));
  return disk;
}

qixAnnotationStateList qixAnnotationFile::LoadAnnotations(const qixAnnotationTransform& transform)
{
  if (!IsLocal())
    return {};
  // A writer killed before it renamed left its temporary file; the first
  // open removes it, as every save does.
  if (!m_staleRemoved) {
    m_staleRemoved = true;
    try {
      RemoveStaleTemporaryFiles(ResolveLinks(GetAnnotationFilename(kAnnotationFileExtensions[0])));
    } catch (const qixException&) {
      // A loop of links: reading the file says so.
    }
  }
  SyncWithDisk(nullptr);
  // State by state, so that one that cannot be read costs only itself.
  qixAnnotationStateList states;
  qixString refused;
  int refusedCount = 0;
  int place = 0;
  const qixXmlNode* root = GetAnnotationRoot(m_document.get());
  for (const qixXmlNode* child = FindXmlElement(root, "qixviewstate"); child;
       child = FindXmlNextSibling(child, "qixviewstate")) {
    ++place;
    try {
      auto state = std::make_shared<qixAnnotationState>(child, transform);
      if (state->GetAnnotation())
        states.push_back(std::move(state));
    } catch (const qixException& e) {
      const qixString title = ReadXmlChildText(child, "title");
      const qixString which = FormatString("shape %d (id \"%s\"%s%s%s): %s", place,
                                           ReadXmlAttributeText(child, "id").c_str(), title.empty() ? "" : ", \"",
                                           title.c_str(), title.empty() ? "" : "\"", e.GetMessage().c_str());
      LogMessage("Side-car " + which + " not loaded");
      // The message line names the first few.
      if (++refusedCount <= 3)
        refused += (refused.empty() ? "" : "; ") + which;
    }
  }
  if (refusedCount == 0)
    return states;
  if (refusedCount > 3)
    refused += FormatString("; and %d more", refusedCount - 3);
  throw qixAnnotationsPartlyReadException(
      FormatString("%d of the %d stored annotations not loaded: ", refusedCount, place) + refused, std::move(states));
}

qixString qixAnnotationFile::SaveAnnotation(const qixAnnotationState& state)
{
  return Mutate([&state](qixXmlDocument& document, bool& changed) {
    qixXmlNode* root = GetAnnotationRoot(&document);
    const std::optional<std::int32_t> id = ParseAnnotationId(state.GetIdentifier());
    qixXmlNode* stored = id ? FindAnnotationElement(root, *id) : nullptr;
    // Chosen before the new element, which carries the state's own
    // identifier until it gets its new one, joins the root.
    const std::int32_t newId = GetNextAnnotationId(root);
    qixXmlNode* element = state.WriteXml(root, &document, true, 0.0f);
    changed = true;
    if (stored) {
      root->remove_node(element);
      root->insert_node(stored, element);
      root->remove_node(stored);
      SetXmlAttribute(element, "id", qixVariant(*id), &document);
      return FormatString("%" PRId32, *id);
    }
    if (qixXmlAttribute* old = FindXmlAttribute(element, "id"))
      element->remove_attribute(old);
    AppendXmlAttribute(element, "id", qixVariant(newId), &document);
    return FormatString("%" PRId32, newId);
  });
}

void qixAnnotationFile::DeleteAnnotation(const qixString& identifier)
{
  DeleteAnnotations(std::vector<qixString>{identifier});
}

void qixAnnotationFile::DeleteAnnotationObject(const qixAnnotationState& state)
{
  DeleteAnnotation(state.GetIdentifier());
}

void qixAnnotationFile::DeleteAnnotations(const qixAnnotationStateList& states)
{
  std::vector<qixString> identifiers;
  for (const auto& state : states)
    if (state)
      identifiers.push_back(state->GetIdentifier());
  DeleteAnnotations(identifiers);
}

void qixAnnotationFile::DeleteAnnotations(const std::vector<qixString>& identifiers)
{
  Mutate([&identifiers](qixXmlDocument& document, bool& changed) {
    qixXmlNode* root = GetAnnotationRoot(&document);
    for (const qixString& identifier : identifiers) {
      const std::optional<std::int32_t> id = ParseAnnotationId(identifier);
      if (qixXmlNode* stored = id ? FindAnnotationElement(root, *id) : nullptr) {
        root->remove_node(stored);
        changed = true;
      }
    }
    return qixString();
  });
}

qixString qixAnnotationFile::Mutate(const Change& change)
{
  if (!IsLocal())
    throw qixImageException(1036, FormatString("no local file to keep annotations beside: %s",
                                               m_imageFilename.c_str()));
  const qixFilename target = ResolveLinks(GetAnnotationFilename(kAnnotationFileExtensions[0]));
  for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
    const Lock lock(target);
    const DiskVersion disk = SyncWithDisk(&lock);
    bool changed = false;
    const qixString result = change(*m_document, changed);
    if (!changed)
      return result;
    // The change is made in the document itself rather than in a copy, which
    // would double the memory of large files. Until the file holds it, the
    // document is handed to the writer; when the write fails, or the file
    // changed meanwhile, the next operation reads the file again.
    DiskVersion written;
    std::unique_ptr<qixXmlDocument> stored;
    bool replaced = false;
    try {
      lock.RequireWritable(target);
      replaced = WriteDocument(std::move(m_document), target, lock, disk, written, stored);
    } catch (...) {
      m_document.reset();
      m_base = DiskVersion();
      throw;
    }
    if (!replaced) {
      m_document.reset();
      m_base = DiskVersion();
      continue;
    }
    m_document = std::move(stored);
    m_base = written;
    return result;
  }
  throw qixException(5, FormatString("%s: changed by other programs throughout %d attempts to save",
                                     target.c_str(), kMaxAttempts));
}

bool qixAnnotationFile::WriteDocument(std::unique_ptr<qixXmlDocument> document,
                                      const qixFilename& target, const Lock& lock,
                                      const DiskVersion& seen, DiskVersion& written,
                                      std::unique_ptr<qixXmlDocument>& stored)
{
  // Removing the file would let the fallback's annotations come back, and
  // would lose elements that this program does not know.
  const bool keepFile = HasElementChild(GetAnnotationRoot(document.get())) ||
                        GetAnnotationFilename(kAnnotationFileExtensions[1]).Exists();
  if (!keepFile) {
    switch (RemoveFile(target, lock, seen)) {
      case Removal::kRemoved:
        written = DiskVersion();
        stored = ParseSideCar(kNoFile, qixString(), target, m_maxBytes);
        return true;
      case Removal::kChangedOnDisk:
        return false;
      case Removal::kFailed:
        // An empty document in its place keeps memory and file in
        // agreement.
        break;
    }
  }
  qixString text = PrintForFile(*document);
  document.reset();
  // Every check that could refuse the text runs before it replaces the
  // file: a save never leaves a file that its own reader refuses.
  if (static_cast<std::int64_t>(text.size()) > m_maxBytes)
    throw qixException(7, FormatString("%s: the annotations take %zu bytes, at most %" PRId64
                                       " can be saved",
                                       target.c_str(), text.size(), m_maxBytes));
  RefuseTooManyNodes(target, text, "would hold");
  return ReplaceFile(std::move(text), target, lock, seen, written, stored);
}

qixAnnotationFile::Removal qixAnnotationFile::RemoveFile(const qixFilename& target, const Lock& lock,
                                                         const DiskVersion& seen)
{
  if (!(ReadDisk(nullptr, nullptr) == seen))
    return Removal::kChangedOnDisk;
  if (!lock.Exists())
    return Removal::kRemoved;
  if (::unlink(target.c_str()) != 0 && errno != ENOENT)
    return Removal::kFailed;
  SyncFolder(target);
  return Removal::kRemoved;
}

bool qixAnnotationFile::ReplaceFile(qixString&& text, const qixFilename& target, const Lock& lock,
                                    const DiskVersion& seen, DiskVersion& written,
                                    std::unique_ptr<qixXmlDocument>& stored)
{
  RemoveStaleTemporaryFiles(target);
  TemporaryFile temporary(target);
  WriteAll(temporary.Get(), text, temporary.GetName());
  if (lock.Exists())
    ::fchmod(temporary.Get(), lock.GetMode());
  temporary.Finish();
  DiskVersion version;
  version.source = kPrimaryFile;
  version.size = static_cast<std::int64_t>(text.size());
  version.hash = HashBytes(text.data(), text.size());
  // Read back as the next load will read it; the parse takes the text over.
  std::unique_ptr<qixXmlDocument> reread = ParseSideCar(kPrimaryFile, std::move(text), target,
                                                        m_maxBytes);
  if (m_beforeReplace)
    m_beforeReplace(temporary.GetName());
  // Programs that do not take the lock may still have written meanwhile.
  if (!(ReadDisk(nullptr, nullptr) == seen))
    return false;
  if (lock.Exists()) {
    if (::rename(temporary.GetName().c_str(), target.c_str()) != 0)
      ThrowSystemError(5, target, "cannot replace", errno);
    temporary.Keep();
  } else if (::link(temporary.GetName().c_str(), target.c_str()) != 0) {
    // Creating: a link fails when another writer created the file first.
    // File systems without hard links fall back to renaming.
    if (errno == EEXIST)
      return false;
    if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP && errno != ENOSYS && errno != EMLINK)
      ThrowSystemError(5, target, "cannot create", errno);
    if (::rename(temporary.GetName().c_str(), target.c_str()) != 0)
      ThrowSystemError(5, target, "cannot create", errno);
    temporary.Keep();
  }
  SyncFolder(target);
  written = version;
  stored = std::move(reread);
  return true;
}

// ---------------------------------------------------------------------------
// The side-car file of a file image (image/qixFileImage.h)

namespace {

class SideCarAnnotations final : public qixSideCarAnnotations {
 public:
  explicit SideCarAnnotations(const qixFilename& imageFilename) : m_file(imageFilename) {}
  qixAnnotationStateList Load(const qixDefaultView& view) override
  {
    return m_file.LoadAnnotations(
        {view.centreX, view.centreY, view.nmPerPixelX, view.nmPerPixelY, view.magnification});
  }
  qixString Save(const qixAnnotationState& state) override { return m_file.SaveAnnotation(state); }
  void Delete(const qixString& identifier) override { m_file.DeleteAnnotation(identifier); }
  void DeleteObject(const qixAnnotationState& state) override { m_file.DeleteAnnotationObject(state); }
  void DeleteAll(const qixAnnotationStateList& states) override { m_file.DeleteAnnotations(states); }

 private:
  qixAnnotationFile m_file;
};

}  // namespace

std::unique_ptr<qixSideCarAnnotations> OpenSideCarAnnotations(const qixFilename& imageFilename)
{
  return std::make_unique<SideCarAnnotations>(imageFilename);
}
