#pragma once
// Files and file accessors: every byte the system reads or writes from a file
// goes through them.
//
//   qixFile              names a source of bytes and opens accessors on it:
//                        local files (here), cacheable files
//                        (files/qixCacheableFile.h), byte ranges of other
//                        files (files/qixFileRegion.h) and remote files.
//   qixFileAccessorBase  one open channel on a file, with a position.
//   qixFileAccessor      the handle through which callers hold an accessor:
//                        it owns the accessor (closed when the handle goes)
//                        and adds checked and whole-content reads.
//   qixSimpleFile        a local file that opens itself at construction and
//                        is its own handle.
//
// Failures are qixException with these codes, each written to the log when
// raised unless told otherwise:
//   3  a file that does not open (message: the file name; the log entry
//      "Failed to open file %s (%s)" with the system's error text is written
//      instead of the exception's own);
//   4  a short read: "Reading %s failed with error %i" (the file name, "#" and
//      the read's label; the system error number, 0 at the end of the file);
//   5  a short write: the file name, "#" and the label;
//   6  "attempt to access unopened file object", "Seek operation out of range";
//   7  "File is too large": a size or position beyond a 32-bit limit, with
//      the file name as message;
//   8  "invalid seek type";
//   13 "qixFile::GetFileDate" for files that know no date.
// FileNoThrow turns open, read and write failures into results: a closed
// accessor, or the short count transferred.
//
// Threads: an accessor is used by one thread at a time; files and accessors
// hold no locks. Several accessors on one local file are independent system
// handles, so threads that read in parallel open one accessor each.
#include "foundation/qixBuffer.h"
#include "foundation/qixDateTime.h"
#include "foundation/qixFilename.h"
#include "foundation/qixString.h"
#include "foundation/qixSystemError.h"

#include <cstdint>
#include <memory>

// Open flags.
enum qixFileOpenFlags : int {
  FileRead = 1,
  // Write access; the file is created when missing and an existing file is
  // opened without truncation (truncate with SetEof).
  FileWrite = 2,
  // Random-access hint; without it the system is told to expect sequential reads.
  FileRandomAccess = 4,
  // Sharing requests of the Windows build. POSIX files have no mandatory
  // share modes, so on Linux these change nothing.
  FileShareRead = 8,
  FileShareWrite = 16,
  // A failed open leaves the accessor closed and short reads and writes
  // return the short count, instead of raising errors.
  FileNoThrow = 32,
  FileExclusive = 64,
};

// Flag of GetFileDate: return an invalid date instead of raising errors.
inline constexpr int FileDateNoThrow = 0x20;

// Seek origins.
enum qixSeekOrigin : int { SeekBegin = 0, SeekCurrent = 1, SeekEnd = 2 };

class qixFileAccessor;

class qixFileAccessorBase {
 public:
  virtual ~qixFileAccessorBase() = default;
  virtual bool IsOpen() const = 0;
  // Whether the accessor was handed out again by a cache at an unknown
  // position. Every accessor of the system answers false while in use.
  virtual bool IsCached() const { return false; }
  // Transfer count bytes at the current position and advance by the count
  // transferred, which they return. The label names the transfer in errors.
  virtual std::uint32_t Read(void* buffer, std::uint32_t count, const qixString& label) = 0;
  virtual std::uint32_t Write(const void* buffer, std::uint32_t count, const qixString& label) = 0;
  // origin: 0 start, 1 current position, 2 end (qixSeekOrigin).
  virtual void Seek(std::int64_t offset, int origin) = 0;
  virtual std::int64_t Tell() = 0;
  virtual std::int64_t GetSize() = 0;
  // Ends the file at the current position.
  virtual void SetEof() = 0;
  virtual void Close() = 0;

 protected:
  qixFileAccessorBase() = default;
  qixFileAccessorBase(const qixFileAccessorBase&) = delete;
  qixFileAccessorBase& operator=(const qixFileAccessorBase&) = delete;
};

class qixFile {
 public:
  virtual ~qixFile() = default;
  // A new accessor on the file. Throws code 3 (unless FileNoThrow) when the
  // file does not open. Thread-safe for every file of the system.
  virtual std::unique_ptr<qixFileAccessorBase> Open(int flags) = 0;
  virtual qixFilename GetFilename() const = 0;
  // Size in bytes. The default opens the file for reading, asks and closes.
  virtual std::int64_t GetSize();
  // selector: 0 creation, 1 last write, 2 the earlier, other the later of the
  // two. The default knows no date: with FileDateNoThrow an invalid date,
  // otherwise code 13 "qixFile::GetFileDate".
  virtual qixDateTime GetFileDate(int selector, int flags);

  // Open(flags) bound to this file; then a seek to offset when it is above 0,
  // or to 0 when it is 0 and the accessor IsCached(); a negative offset never
  // seeks.
  qixFileAccessor OpenAccessor(int flags, std::int64_t offset);
  qixFileAccessor OpenRead(int flags = 0, std::int64_t offset = 0);
  qixFileAccessor OpenWrite();

 protected:
  qixFile() = default;
  qixFile(const qixFile&) = default;
  qixFile& operator=(const qixFile&) = default;
};

// The handle of an open accessor. Owns the accessor; the file is borrowed and
// must outlive the handle. Operations on a handle without an accessor raise
// code 6 like those on a closed accessor (IsOpen is then false). Movable, not
// copyable; the destructor never raises.
class qixFileAccessor {
 public:
  qixFileAccessor() = default;
  qixFileAccessor(qixFile* file, std::unique_ptr<qixFileAccessorBase> accessor);
  qixFileAccessor(qixFileAccessor&& other) noexcept = default;
  qixFileAccessor& operator=(qixFileAccessor&& other) noexcept = default;
  virtual ~qixFileAccessor() = default;

  // Replaces the file and the accessor (the old accessor is deleted).
  void Bind(qixFile* file, std::unique_ptr<qixFileAccessorBase> accessor);
  qixFile* GetFile() const { return m_file; }
  qixFileAccessorBase* GetAccessor() const { return m_accessor.get(); }

  bool IsOpen() const { return m_accessor && m_accessor->IsOpen(); }
  std::uint32_t Read(void* buffer, std::uint32_t count, const qixString& label = qixString());
  std::uint32_t Write(const void* buffer, std::uint32_t count, const qixString& label = qixString());
  void Seek(std::int64_t offset);
  void Seek(std::int32_t offset, int origin);
  // Code 6 "Seek operation out of range" for a negative offset.
  void SeekChecked(std::int64_t offset);
  std::int64_t Tell();
  std::int64_t GetSize();
  void SetEof();
  void Close();

  std::uint32_t WriteBuffer(const qixBuffer& buffer, const qixString& label = qixString());
  std::uint32_t WriteString(const qixString& text, const qixString& label = qixString());

  std::int32_t Tell32() { return static_cast<std::int32_t>(CheckSize32(Tell())); }
  std::uint32_t TellU32() { return static_cast<std::uint32_t>(CheckSizeU32(Tell())); }
  std::int32_t GetSize32() { return static_cast<std::int32_t>(CheckSize32(GetSize())); }
  // The value when it is at most 2147483647 (CheckSizeU32: 4294967295),
  // else code 7 with the file's name.
  std::int64_t CheckSize32(std::int64_t value) const;
  std::int64_t CheckSizeU32(std::int64_t value) const;

  // The rest of the file from the current position as UTF-8 text. A UTF-8
  // byte-order mark is skipped; a UTF-16 mark (little- or big-endian) makes
  // the rest UTF-16 of that order, read whole. Without a mark, mode 0 takes
  // the bytes as they are, 1 reads the Windows-1252 code page and 2 UTF-16
  // little-endian; maxBytes above 0 limits the bytes read. Files shorter than
  // a mark read like any other. With requireOpen a closed accessor gives the
  // empty text. Throws code 7 for more than 2147483647 bytes, and the read
  // errors of the accessor.
  qixString ReadString(int mode = 0, std::int64_t maxBytes = 0, bool requireOpen = true);

  // A new buffer named label with the rest of the file, or at most maxBytes
  // bytes when maxBytes is above 0. Code 7 beyond 2147483647 bytes, code 2
  // when the buffer cannot be allocated, and the read errors of the accessor;
  // through a FileNoThrow accessor a short read gives a shorter buffer.
  qixBuffer ReadBuffer(const qixString& label, std::int64_t maxBytes = 0);

 private:
  qixFileAccessorBase& Checked() const;
  std::int64_t Remaining(std::int64_t maxBytes);
  qixString ReadRaw(std::int64_t maxBytes);
  qixString ReadUtf16(bool bigEndian, std::int64_t maxBytes);

  qixFile* m_file = nullptr;
  std::unique_ptr<qixFileAccessorBase> m_accessor;
};

// An accessor of a local file: its name and open flags.
class qixLocalFileAccessor : public qixFileAccessorBase {
 public:
  const qixFilename& GetFilename() const { return m_name; }
  int GetFlags() const { return m_flags; }
  // True when every bit of mask is set.
  bool HasFlag(int mask) const { return (m_flags & mask) == mask; }

 protected:
  qixLocalFileAccessor(const qixFilename& name, int flags) : m_name(name), m_flags(flags) {}

  qixFilename m_name;
  int m_flags;
};

// A local file opened through POSIX open/pread/pwrite. The Windows build
// names it qixWin32FileAccessor.
class qixPosixFileAccessor final : public qixLocalFileAccessor {
 public:
  // Opens at once; see the failure list at the top. Folders do not open.
  qixPosixFileAccessor(const qixFilename& name, int flags);
  ~qixPosixFileAccessor() override;

  bool IsOpen() const override { return m_fd >= 0; }
  std::uint32_t Read(void* buffer, std::uint32_t count, const qixString& label) override;
  std::uint32_t Write(const void* buffer, std::uint32_t count, const qixString& label) override;
  // A target before the start of the file is refused: the position stays.
  void Seek(std::int64_t offset, int origin) override;
  std::int64_t Tell() override;
  std::int64_t GetSize() override;
  void SetEof() override;
  // Closes when open; always empties the stored name.
  void Close() override;

 private:
  void CheckOpen() const;
  qixString Describe(const qixString& label) const;

  int m_fd = -1;
  std::int64_t m_position = 0;
};
using qixWin32FileAccessor = qixPosixFileAccessor;

// A local file named by a qixFilename; opening gives a qixPosixFileAccessor.
class qixPosixFile : public virtual qixFile {
 public:
  explicit qixPosixFile(const qixFilename& name) : m_name(name) {}
  std::unique_ptr<qixFileAccessorBase> Open(int flags) override;
  qixFilename GetFilename() const override { return m_name; }

 private:
  qixFilename m_name;
};
using qixWin32File = qixPosixFile;

// The ordinary way to name a local file: also knows its dates from the file
// system (GetFileDate of files/qixFileSystem.h; errors unless FileDateNoThrow).
class qixLocalFile : public qixPosixFile {
 public:
  explicit qixLocalFile(const qixFilename& name) : qixPosixFile(name) {}
  qixDateTime GetFileDate(int selector, int flags) override;
};

// A local file that opens itself at construction (throwing as Open does
// unless FileNoThrow) and is its own accessor handle. Neither copyable nor
// movable: the handle points at the object itself.
class qixSimpleFile final : public qixFileAccessor, public qixLocalFile {
 public:
  qixSimpleFile(const qixFilename& name, int flags);
  qixSimpleFile(const qixSimpleFile&) = delete;
  qixSimpleFile& operator=(const qixSimpleFile&) = delete;

  // The size of the open file, asked of the accessor.
  std::int64_t GetSize() override { return qixFileAccessor::GetSize(); }
};

// Writes one entry to the process log through the exception log hook, where
// the process logger installs itself before main (tests capture it there).
// Never throws.
void LogFileMessage(const qixString& text);
