#include "foundation/qixBuffer.h"

#include "foundation/qixColor.h"
#include "foundation/qixException.h"
#include "foundation/qixUnits.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string.h>  // explicit_bzero

namespace {

[[noreturn]] void ThrowAllocationFailure(const qixString& name, std::uint64_t size)
{
  throw qixException(2, name + " - requested buffer size " + FormatByteSize(size), true);
}

// malloc of a size already known to fit in 32 bits; a size of 0 still gives
// a block so that IsAllocated tells success from failure.
std::uint8_t* AllocateBufferBlock(std::uint64_t size)
{
  return static_cast<std::uint8_t*>(std::malloc(size == 0 ? 1 : static_cast<std::size_t>(size)));
}

}  // namespace

qixBuffer::qixBuffer(std::uint64_t size, const qixString& name)
{
  Allocate(size, name, true);
}

qixBuffer::qixBuffer(const qixBuffer& other) : m_name(other.m_name)
{
  if (other.m_data && other.m_size > 0) {
    m_data = AllocateBufferBlock(other.m_size);
    if (!m_data)
      ThrowAllocationFailure(other.m_name, other.m_size);
    std::memcpy(m_data, other.m_data, other.m_size);
    m_size = other.m_size;
  }
}

qixBuffer& qixBuffer::operator=(const qixBuffer& other)
{
  CopyFrom(other, other.m_name);
  return *this;
}

qixBuffer::qixBuffer(qixBuffer&& other) noexcept
    : m_data(other.m_data), m_size(other.m_size), m_name(std::move(other.m_name))
{
  other.m_data = nullptr;
  other.m_size = 0;
  other.m_name.clear();
}

qixBuffer& qixBuffer::operator=(qixBuffer&& other) noexcept
{
  if (this != &other)
    TakeFrom(other);
  return *this;
}

qixBuffer::~qixBuffer()
{
  std::free(m_data);
}

bool qixBuffer::Allocate(std::uint64_t size, const qixString& name, bool throwOnFailure)
{
  Free();
  if (size > kMaxSize)
    ThrowAllocationFailure(name, size);
  m_data = AllocateBufferBlock(size);
  if (!m_data) {
    if (throwOnFailure)
      ThrowAllocationFailure(name, size);
    return false;
  }
  m_size = static_cast<std::uint32_t>(size);
  return true;
}

bool qixBuffer::Resize(std::uint64_t newSize, bool throwOnFailure)
{
  if (newSize == m_size && (m_data || newSize == 0))
    return true;
  if (newSize > kMaxSize)
    ThrowAllocationFailure(m_name, newSize);
  // realloc keeps the old block when it fails.
  void* block = std::realloc(m_data, newSize == 0 ? 1 : static_cast<std::size_t>(newSize));
  if (!block) {
    if (throwOnFailure)
      ThrowAllocationFailure(m_name, newSize);
    return false;
  }
  m_data = static_cast<std::uint8_t*>(block);
  m_size = static_cast<std::uint32_t>(newSize);
  return true;
}

std::uint8_t* qixBuffer::Assign(const void* bytes, std::uint64_t size, const qixString& name)
{
  if (size == 0) {
    Free();
    return m_data;
  }
  if (size > kMaxSize) {
    Free();
    ThrowAllocationFailure(name, size);
  }
  // The new block is filled before the old one is freed, so the source may
  // lie inside this buffer.
  std::uint8_t* block = AllocateBufferBlock(size);
  if (!block) {
    Free();
    ThrowAllocationFailure(name, size);
  }
  std::memcpy(block, bytes, static_cast<std::size_t>(size));
  std::free(m_data);
  m_data = block;
  m_size = static_cast<std::uint32_t>(size);
  m_name = name;
  return m_data;
}

std::uint8_t* qixBuffer::CopyFrom(const qixBuffer& other, const qixString& name)
{
  if (&other == this) {
    if (!name.empty())
      m_name = name;
    return m_data;
  }
  return Assign(other.m_data, other.m_size, name.empty() ? other.m_name : name);
}

bool qixBuffer::AssignText(const qixString& text, const qixString& name, bool throwOnFailure)
{
  if (!Allocate(text.size(), name, throwOnFailure))
    return false;
  if (!text.empty())
    std::memcpy(m_data, text.data(), text.size());
  return true;
}

void qixBuffer::TakeFrom(qixBuffer& other) noexcept
{
  if (&other == this)
    return;
  std::free(m_data);
  m_data = other.m_data;
  m_size = other.m_size;
  m_name = std::move(other.m_name);
  other.m_data = nullptr;
  other.m_size = 0;
  other.m_name.clear();
}

void qixBuffer::Free() noexcept
{
  std::free(m_data);
  m_data = nullptr;
  m_size = 0;
}

void qixBuffer::ZeroFill() noexcept
{
  if (m_data && m_size > 0)
    explicit_bzero(m_data, m_size);
}

void qixBuffer::FillBGRA(const qixColor& colour, std::uint8_t alpha)
{
  const std::uint8_t pixel[4] = {static_cast<std::uint8_t>(colour.GetBlue8()),
                                 static_cast<std::uint8_t>(colour.GetGreen8()),
                                 static_cast<std::uint8_t>(colour.GetRed8()), alpha};
  const std::uint32_t groups = m_size / 4;
  for (std::uint32_t i = 0; i < groups; ++i)
    std::memcpy(m_data + 4 * static_cast<std::size_t>(i), pixel, 4);
}

std::uint8_t* qixBuffer::GetPointer(std::int64_t offset, bool check)
{
  return const_cast<std::uint8_t*>(static_cast<const qixBuffer*>(this)->GetPointer(offset, check));
}

const std::uint8_t* qixBuffer::GetPointer(std::int64_t offset, bool check) const
{
  if (check && (offset < 0 || offset >= static_cast<std::int64_t>(m_size)))
    throw qixException(8, "qixBuffer::GetPointer", true);
  return m_data + offset;
}

qixBuffer::BitPointer qixBuffer::GetBitPointer(std::int64_t byteOffset, std::int32_t bitOffset)
{
  return BitPointer{GetPointer(byteOffset, true), bitOffset};
}

std::uint8_t* MakeMultiStringBuffer(qixBuffer& buffer, const std::vector<qixString>& strings,
                                    const qixString& name)
{
  std::vector<qixWideString> wide;
  wide.reserve(strings.size());
  std::uint64_t units = strings.size() + 1;
  for (const qixString& s : strings) {
    wide.push_back(Utf8ToUtf16(s));
    units += wide.back().size();
  }
  const std::uint64_t bytes = units * sizeof(char16_t);
  if (bytes > qixBuffer::kMaxSize || !buffer.Allocate(bytes, name, false)) {
    buffer.Free();
    return nullptr;
  }
  std::uint8_t* out = buffer.GetData();
  const char16_t zero = 0;
  for (const qixWideString& w : wide) {
    std::memcpy(out, w.data(), w.size() * sizeof(char16_t));
    out += w.size() * sizeof(char16_t);
    std::memcpy(out, &zero, sizeof zero);
    out += sizeof zero;
  }
  std::memcpy(out, &zero, sizeof zero);
  return buffer.GetData();
}
