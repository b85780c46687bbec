#pragma once
// File regions: one byte range of another file exposed as a file of its own,
// so that a codec or sub-reader that expects a whole file can read a tile or
// an embedded image without knowing where it lies. qixFileRange is the packed
// form (40-bit offset, 24-bit size) kept in the index tables of tiled
// formats. InflateBuffer is the one routine that inflates zlib blocks.
//
// Failures are qixException: code 8 ("Invalid parameter") for a range that
// does not pack or a bad seek origin; the read errors of the underlying file
// when a region reaches beyond it; code 1 for zlib failures.
#include "files/qixFile.h"
#include "foundation/qixBuffer.h"

#include <cstdint>
#include <memory>

class qixFileRegion;

// A packed byte range: offset below 2^40 and size below 2^24, in 8 bytes.
// Copied freely by value.
#pragma pack(push, 1)
class qixFileRange final {
 public:
  static constexpr std::int64_t kMaxOffset = (std::int64_t{1} << 40) - 1;
  static constexpr std::int64_t kMaxSize = (std::int64_t{1} << 24) - 1;

  constexpr qixFileRange() = default;
  // Code 8 "Offset and/or size out of range, offset = %lld, size = %lld"
  // (logged) unless IsValid(offset, size).
  qixFileRange(std::int64_t offset, std::int64_t size);
  // The range of a region (its offset and size).
  explicit qixFileRange(const qixFileRegion& region);

  // 0 <= offset <= kMaxOffset and 0 <= size <= kMaxSize.
  static constexpr bool IsValid(std::int64_t offset, std::int64_t size)
  {
    return offset >= 0 && offset <= kMaxOffset && size >= 0 && size <= kMaxSize;
  }

  constexpr std::int64_t GetOffset() const
  {
    return static_cast<std::int64_t>(m_offsetLow) | (static_cast<std::int64_t>(m_offsetHigh) << 32);
  }
  constexpr std::int64_t GetSize() const
  {
    return static_cast<std::int64_t>(m_sizeLow) | (static_cast<std::int64_t>(m_sizeHigh) << 16);
  }

 private:
  std::uint32_t m_offsetLow = 0;  // offset bits 0-31
  std::uint8_t m_offsetHigh = 0;  // offset bits 32-39
  std::uint16_t m_sizeLow = 0;    // size bits 0-15
  std::uint8_t m_sizeHigh = 0;    // size bits 16-23
};
#pragma pack(pop)
static_assert(sizeof(qixFileRange) == 8);

// A byte range of another file. The underlying file is borrowed and must
// outlive the region and its accessors. A size of zero or less means no upper
// bound (the rest of the underlying file). Opening is thread-safe when the
// underlying file's is.
class qixFileRegion : public virtual qixFile {
 public:
  qixFileRegion(qixFile* file, std::int64_t offset, std::int64_t size)
      : m_file(file), m_offset(offset), m_size(size)
  {
  }
  qixFileRegion(qixFile* file, const qixFileRange& range)
      : qixFileRegion(file, range.GetOffset(), range.GetSize())
  {
  }

  std::unique_ptr<qixFileRegion> Clone() const
  {
    return std::make_unique<qixFileRegion>(m_file, m_offset, m_size);
  }
  void SetSize(std::int64_t size) { m_size = size; }
  std::int64_t GetOffset() const { return m_offset; }
  std::int64_t GetRangeSize() const { return m_size; }
  qixFile* GetUnderlyingFile() const { return m_file; }

  // Opens the underlying file with the same flags; the accessor starts at the
  // region's start, and its offset 0 is the region's start.
  std::unique_ptr<qixFileAccessorBase> Open(int flags) override;
  qixFilename GetFilename() const override { return m_file->GetFilename(); }
  // The region's size field (0 or less for an unbounded region).
  std::int64_t GetSize() override { return m_size; }

 private:
  qixFile* m_file;
  std::int64_t m_offset;
  std::int64_t m_size;
};

// The accessor of a region; owns the accessor of the underlying file.
// Positions are relative to the region's start. Reads and writes stop at the
// region's end; seeks are clamped to the region (an unbounded region has only
// its start as bound), and origin 2 counts from the region's end (from the
// underlying file's end for an unbounded region).
class qixFileRegionAccessor final : public qixFileAccessorBase {
 public:
  // Takes the accessor and seeks it to the region's start.
  qixFileRegionAccessor(std::unique_ptr<qixFileAccessorBase> accessor, std::int64_t offset,
                        std::int64_t size);

  bool IsOpen() const override { return m_accessor->IsOpen(); }
  std::uint32_t Read(void* buffer, std::uint32_t count, const qixString& label) override;
  std::uint32_t Write(const void* buffer, std::uint32_t count, const qixString& label) override;
  // Code 8 "Invalid seek type %d" for an origin other than 0, 1, 2.
  void Seek(std::int64_t offset, int origin) override;
  std::int64_t Tell() override { return m_accessor->Tell() - m_offset; }
  // The region's size; for an unbounded region the bytes of the underlying
  // file after its start.
  std::int64_t GetSize() override;
  void SetEof() override { m_accessor->SetEof(); }
  void Close() override { m_accessor->Close(); }

 private:
  std::uint32_t Clamp(std::uint32_t count) const;

  std::unique_ptr<qixFileAccessorBase> m_accessor;
  std::int64_t m_offset;
  std::int64_t m_size;
  std::int64_t m_position;  // absolute, in the underlying file
};

// The largest output InflateBuffer produces unless a smaller limit is given.
inline constexpr std::int64_t kMaxInflatedBytes = std::int64_t{1} << 30;  // 1 GiB

// Inflates a zlib stream (header, deflate data, trailer) into a new buffer
// named "zlib output buffer", exactly as long as the output. maxOutputBytes
// above 0 (at most kMaxInflatedBytes) bounds the output, as callers that know
// the tile size should pass. Throws code 1 "InflateInit failed", "Inflate
// failed" or "InflateEnd failed" + " - zlib returned error code %i" (a
// truncated stream gives -5, bytes that are not a zlib stream -3), code 1
// "Inflate failed - output exceeds %lld bytes" past the limit, and code 2
// when the buffer cannot be allocated; all logged. Thread-safe.
qixBuffer InflateBuffer(const qixBuffer& input, std::int64_t maxOutputBytes = 0);

// Inflates a zlib stream into the caller's memory: its first outputBytes
// bytes are written there, the rest is inflated to the end of the stream
// (so that its check value is verified) and dropped. Returns the length of
// the whole output (more than outputBytes when the stream is longer).
// maxOutputBytes bounds the whole output as for InflateBuffer. Throws the
// errors of InflateBuffer. Thread-safe.
std::uint64_t InflateInto(const qixBuffer& input, std::uint8_t* output, std::uint64_t outputBytes,
                          std::int64_t maxOutputBytes);
// The same over the caller's input bytes.
std::uint64_t InflateInto(const std::uint8_t* input, std::uint32_t inputBytes, std::uint8_t* output,
                          std::uint64_t outputBytes, std::int64_t maxOutputBytes);
