/*
 * Keeps one cursor within 0 to the buffer's size, both ends included; Read's unsigned subtraction
 * depends on that range, which Seek checks before it moves.
 */
#include "codecs/jpeg2000/qixUicBuffer.h"

#include <algorithm>
#include <cstring>

qixUicBuffer::qixUicBuffer(qixBuffer buffer) : m_buffer(std::move(buffer)) {}

std::size_t qixUicBuffer::Read(void* destination, std::size_t count)
{
  const std::uint64_t left = GetSize() - m_position;
  const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, left));
  // At the end n is 0, so an empty buffer's data pointer is not used.
  if (n > 0)
    std::memcpy(destination, m_buffer.GetData() + m_position, n);
  m_position += n;
  return n;
}

bool qixUicBuffer::Seek(std::int64_t offset, int origin)
{
  const auto size = static_cast<std::int64_t>(GetSize());
  const std::int64_t base = origin == 1 ? 0 : origin == 2 ? size : static_cast<std::int64_t>(m_position);
  // Offsets beyond any buffer size cannot overflow the sum below.
  if (offset > size || offset < -size)
    return false;
  const std::int64_t target = base + offset;
  // With size 100 and position 90, Seek(20, 0) gives 110 and is refused; Seek(0, 2) gives 100,
  // where the next Read returns 0.
  if (target < 0 || target > size)
    return false;
  m_position = static_cast<std::uint64_t>(target);
  return true;
}
