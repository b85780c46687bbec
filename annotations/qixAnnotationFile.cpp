#include "annotations/qixAnnotationFile.h"

#include "annotations/qixAnnotationMerge.h"
#include "annotations/qixAnnotationXml.h"
#include "files/qixFile.h"
#include "foundation/qixException.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <cstring>

#include <fcntl.h>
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

int OpenForReading(const qixString& name)
{
  int fd;
  do {
    fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Read and write access where allowed: locks over NFS are emulated with
// byte-range locks, which need a descriptor open for writing. A read-only
// file is still opened, for reading.
int OpenForLocking(const qixString& name)
{
  int fd;
  do {
    fd = ::open(name.c_str(), O_RDWR | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM || errno == EISDIR))
    return OpenForReading(name);
  return fd;
}

// The whole file behind the descriptor, refused above the size limit.
qixString ReadWhole(int fd, const qixString& name)
{
  struct stat info {};
  if (::fstat(fd, &info) != 0)
    ThrowSystemError(4, name, "cannot read", errno);
  if (info.st_size > kMaxAnnotationXmlBytes)
    throw qixException(7, FormatString("%s: %" PRId64 " bytes, at most %" PRId64 " accepted",
                                       name.c_str(), static_cast<std::int64_t>(info.st_size),
                                       kMaxAnnotationXmlBytes));
  qixString bytes;
  char chunk[65536];
  std::int64_t offset = 0;
  for (;;) {
    const ssize_t got = ::pread(fd, chunk, sizeof chunk, offset);
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0)
      ThrowSystemError(4, name, "cannot read", errno);
    if (got == 0)
      break;
    offset += got;
    if (offset > kMaxAnnotationXmlBytes)
      throw qixException(7, FormatString("%s: more than %" PRId64 " bytes", name.c_str(),
                                         kMaxAnnotationXmlBytes));
    bytes.append(chunk, static_cast<std::size_t>(got));
  }
  return bytes;
}

// The file's bytes when it exists; kNoFile when it does not. Other failures
// throw: a file that is there but cannot be read must never be taken for a
// missing one and overwritten.
bool ReadIfPresent(const qixString& name, qixString& bytes)
{
  FileDescriptor fd(OpenForReading(name));
  if (fd.Get() < 0) {
    if (errno == ENOENT || errno == ENOTDIR)
      return false;
    ThrowSystemError(3, name, "cannot open", errno);
  }
  bytes = ReadWhole(fd.Get(), name);
  return true;
}

// UTF-8 text of the file's bytes: a UTF-16 byte-order mark makes the rest
// UTF-16 of that order; everything else is taken as UTF-8 (the parser skips
// a UTF-8 mark).
qixString DecodeText(const qixString& bytes)
{
  const bool little = bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
                      static_cast<unsigned char>(bytes[1]) == 0xFE;
  const bool big = bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE &&
                   static_cast<unsigned char>(bytes[1]) == 0xFF;
  if (!little && !big)
    return bytes;
  qixWideString wide;
  wide.reserve(bytes.size() / 2);
  for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
    const unsigned lo = static_cast<unsigned char>(bytes[little ? i : i + 1]);
    const unsigned hi = static_cast<unsigned char>(bytes[little ? i + 1 : i]);
    wide.push_back(static_cast<char16_t>(lo | (hi << 8)));
  }
  return Utf16ToUtf8(wide);
}

std::unique_ptr<qixXmlDocument> ParseVersion(const qixAnnotationFile::DiskVersion& version)
{
  if (version.source == kNoFile)
    return std::make_unique<qixXmlDocument>("annotations");
  auto document = std::make_unique<qixXmlDocument>();
  ParseAnnotationXml(*document, DecodeText(version.bytes));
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

// A temporary file next to the target, removed again unless kept.
class TemporaryFile final {
 public:
  explicit TemporaryFile(const qixFilename& target)
  {
    for (int attempt = 0; attempt < 1000; ++attempt) {
      m_name = FormatString("%s.%d.%u.tmp", target.c_str(), static_cast<int>(::getpid()),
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

}  // namespace

// The exclusive lock of the side-car file ("qixa") that writers hold from
// reading it to replacing it. A writer that replaces the file renames a new
// one over it, so a lock taken on the old file is useless afterwards: after
// locking, the name must still lead to the locked file, or the lock is taken
// again on the new one. Without a file there is nothing to lock; creating
// one then fails when another writer created it first (see ReplaceFile).
class qixAnnotationFile::Lock final {
 public:
  explicit Lock(const qixFilename& name)
  {
    for (int attempt = 0; attempt < 1000; ++attempt) {
      FileDescriptor fd(OpenForLocking(name));
      if (fd.Get() < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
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
        m_fd.Reset(fd.Release());
        return;
      }
    }
    ThrowSystemError(5, name, "keeps being replaced", EBUSY);
  }

  bool Exists() const { return m_fd.Get() >= 0; }
  int Get() const { return m_fd.Get(); }
  mode_t GetMode() const { return m_mode; }

 private:
  FileDescriptor m_fd;
  mode_t m_mode = 0;
};

qixAnnotationFile::qixAnnotationFile(const qixFilename& imageFilename) : m_imageFilename(imageFilename)
{
}

qixAnnotationFile::~qixAnnotationFile()
{
  std::fill(m_base.bytes.begin(), m_base.bytes.end(), '\0');
}

qixFilename qixAnnotationFile::GetAnnotationFilename(const qixString& extension) const
{
  return qixFilename(m_imageFilename + "." + extension);
}

bool qixAnnotationFile::IsLocal() const
{
  return !m_imageFilename.empty() && m_imageFilename[0] == '/';
}

qixAnnotationFile::DiskVersion qixAnnotationFile::ReadDisk(const Lock* lock) const
{
  const qixFilename primary = GetAnnotationFilename(kAnnotationFileExtensions[0]);
  DiskVersion version;
  if (lock && lock->Exists()) {
    version.source = kPrimaryFile;
    version.bytes = ReadWhole(lock->Get(), primary);
    return version;
  }
  if (!lock && ReadIfPresent(primary, version.bytes)) {
    version.source = kPrimaryFile;
    return version;
  }
  if (ReadIfPresent(GetAnnotationFilename(kAnnotationFileExtensions[1]), version.bytes)) {
    version.source = kFallbackFile;
    return version;
  }
  return DiskVersion();
}

void qixAnnotationFile::SyncWith(const DiskVersion& disk)
{
  if (m_document && disk == m_base)
    return;
  std::unique_ptr<qixXmlDocument> theirs = ParseVersion(disk);
  if (m_document && GetAnnotationRoot(m_document.get())) {
    const std::unique_ptr<qixXmlDocument> base = ParseVersion(m_base);
    theirs = std::make_unique<qixXmlDocument>(MergeAnnotationDocuments(base.get(), *m_document, *theirs));
  }
  m_document = std::move(theirs);
  m_base = disk;
}

qixAnnotationStateList qixAnnotationFile::LoadAnnotations(const qixAnnotationTransform& transform)
{
  if (!IsLocal())
    return {};
  SyncWith(ReadDisk(nullptr));
  return ReadAnnotationStates(GetAnnotationRoot(m_document.get()), transform);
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
  const qixFilename primary = GetAnnotationFilename(kAnnotationFileExtensions[0]);
  for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
    const Lock lock(primary);
    const DiskVersion disk = ReadDisk(&lock);
    SyncWith(disk);
    qixXmlDocument candidate(*m_document);
    bool changed = false;
    const qixString result = change(candidate, changed);
    if (!changed)
      return result;
    DiskVersion written;
    if (!WriteDocument(candidate, lock, disk, written))
      continue;
    m_document = ParseVersion(written);
    m_base = written;
    return result;
  }
  throw qixException(5, FormatString("%s: changed by other programs throughout %d attempts to save",
                                     primary.c_str(), kMaxAttempts));
}

bool qixAnnotationFile::WriteDocument(qixXmlDocument& document, const Lock& lock,
                                      const DiskVersion& seen, DiskVersion& written)
{
  // Removing the file would let the fallback's annotations come back, and
  // would lose elements that this program does not know.
  const bool keepFile = HasElementChild(GetAnnotationRoot(&document)) ||
                        GetAnnotationFilename(kAnnotationFileExtensions[1]).Exists();
  if (!keepFile) {
    switch (RemoveFile(lock, seen)) {
      case Removal::kRemoved:
        written = DiskVersion();
        return true;
      case Removal::kChangedOnDisk:
        return false;
      case Removal::kFailed:
        // An empty document in its place keeps memory and file in
        // agreement.
        break;
    }
  }
  const qixString text = PrintForFile(document);
  if (!ReplaceFile(text, lock, seen))
    return false;
  written = {kPrimaryFile, text};
  return true;
}

qixAnnotationFile::Removal qixAnnotationFile::RemoveFile(const Lock& lock, const DiskVersion& seen)
{
  if (!(ReadDisk(nullptr) == seen))
    return Removal::kChangedOnDisk;
  if (!lock.Exists())
    return Removal::kRemoved;
  const qixFilename primary = GetAnnotationFilename(kAnnotationFileExtensions[0]);
  if (::unlink(primary.c_str()) != 0 && errno != ENOENT)
    return Removal::kFailed;
  SyncFolder(primary);
  return Removal::kRemoved;
}

bool qixAnnotationFile::ReplaceFile(const qixString& text, const Lock& lock, const DiskVersion& seen)
{
  const qixFilename primary = GetAnnotationFilename(kAnnotationFileExtensions[0]);
  TemporaryFile temporary(primary);
  WriteAll(temporary.Get(), text, temporary.GetName());
  if (lock.Exists())
    ::fchmod(temporary.Get(), lock.GetMode());
  temporary.Finish();
  if (m_beforeReplace)
    m_beforeReplace(temporary.GetName());
  // Programs that do not take the lock may still have written meanwhile.
  if (!(ReadDisk(nullptr) == seen))
    return false;
  if (lock.Exists()) {
    if (::rename(temporary.GetName().c_str(), primary.c_str()) != 0)
      ThrowSystemError(5, primary, "cannot replace", errno);
    temporary.Keep();
  } else if (::link(temporary.GetName().c_str(), primary.c_str()) != 0) {
    // Creating: a link fails when another writer created the file first.
    // File systems without hard links fall back to renaming.
    if (errno == EEXIST)
      return false;
    if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP && errno != ENOSYS && errno != EMLINK)
      ThrowSystemError(5, primary, "cannot create", errno);
    if (::rename(temporary.GetName().c_str(), primary.c_str()) != 0)
      ThrowSystemError(5, primary, "cannot create", errno);
    temporary.Keep();
  }
  SyncFolder(primary);
  return true;
}
