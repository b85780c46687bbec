/*
 * Serves a block of memory through the qixFile interface without copying it. Each Open returns a
 * new accessor with its own position, starting at 0, while bytes, size and name stay in the file
 * object. Accessors refer back to that object, so it must outlive them.
 */
#pragma once
// An input of a fuzz target held in memory as a read-only qixFile under a
// name of the target's choosing (its extension chooses the reader).
#include "files/qixFile.h"
#include "foundation/qixException.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace qixfuzz {

class FuzzFile final : public qixFile {
 public:
  FuzzFile(const std::uint8_t* data, std::size_t size, const char* name = "fuzz.tif")
      : m_data(data), m_size(static_cast<std::int64_t>(size)), m_name(name)
  {
  }
  std::unique_ptr<qixFileAccessorBase> Open(int flags) override;
  qixFilename GetFilename() const override { return qixFilename(m_name); }
  std::int64_t GetSize() override { return m_size; }

  // Borrowed, like m_name: the caller keeps both alive while the file is in use.
  const std::uint8_t* m_data;
  std::int64_t m_size;
  const char* m_name;
};

class FuzzAccessor final : public qixFileAccessorBase {
 public:
  FuzzAccessor(const FuzzFile& file, int flags) : m_file(file), m_flags(flags) {}
  bool IsOpen() const override { return true; }
  std::uint32_t Read(void* buffer, std::uint32_t count, const qixString& label) override
  {
    // Seek accepts positions past the end; the clamp makes those 0 bytes available, not a negative
    // count.
    const std::int64_t available = std::max<std::int64_t>(0, m_file.m_size - m_position);
    const auto done = static_cast<std::uint32_t>(std::min<std::int64_t>(count, available));
    if (done > 0)
      std::memcpy(buffer, m_file.m_data + m_position, done);
    m_position += done;
    // Comes after the copy: with size 10, position 8 and count 4, 2 bytes are delivered and the
    // position is 10 before the throw; with FileNoThrow, 2 is returned.
    if (done < count && !(m_flags & FileNoThrow))
      throw qixException(4, qixString("Reading ") + m_file.m_name + "#" + label + " failed", false);
    return done;
  }
  std::uint32_t Write(const void*, std::uint32_t, const qixString&) override { return 0; }
  void Seek(std::int64_t offset, int origin) override
  {
    const std::int64_t base = origin == SeekBegin ? 0 : origin == SeekCurrent ? m_position : m_file.m_size;
    // A target before the start leaves the position unchanged.
    if (base + offset >= 0)
      m_position = base + offset;
  }
  std::int64_t Tell() override { return m_position; }
  std::int64_t GetSize() override { return m_file.m_size; }
  void SetEof() override {}
  void Close() override {}

 private:
  const FuzzFile& m_file;
  int m_flags;
  std::int64_t m_position = 0;
};

// Defined down here because make_unique needs FuzzAccessor complete.
inline std::unique_ptr<qixFileAccessorBase> FuzzFile::Open(int flags)
{
  return std::make_unique<FuzzAccessor>(*this, flags);
}

}  // namespace qixfuzz
