#pragma once
// qixUicBuffer: the input stream that the JPEG 2000 decoder reads - a whole
// code stream (or JP2 file) held in memory. Reads copy what is left; seeks
// and skips that would leave the buffer are refused and leave the position
// where it was, so a damaged stream can never make the decoder read outside
// the bytes it was given.
//
// Threads: one buffer serves one decode on one thread.
#include "foundation/qixBuffer.h"

#include <cstddef>
#include <cstdint>

class qixUicBuffer final {
 public:
  // Takes the buffer.
  explicit qixUicBuffer(qixBuffer buffer);

  std::uint64_t GetSize() const { return m_buffer.GetSize(); }
  // Bytes from the start to the current position.
  std::uint64_t GetPosition() const { return m_position; }
  const std::uint8_t* GetData() const { return m_buffer.GetData(); }

  // Copies min(count, bytes left) bytes and advances; returns the count.
  std::size_t Read(void* destination, std::size_t count);
  // Seek(offset, 0): relative to the current position.
  bool Skip(std::int64_t offset) { return Seek(offset, 0); }
  // origin 1: from the start, 2: from the end, any other: from the current
  // position. False (and no move) when the target lies outside 0 to size.
  bool Seek(std::int64_t offset, int origin);

 private:
  qixBuffer m_buffer;
  std::uint64_t m_position = 0;
};
