#include "formats/tiff/qixTiffTagBlock.h"

#include "foundation/qixException.h"

#include <algorithm>
#include <bit>
#include <cinttypes>
#include <cstring>
#include <numeric>

static_assert(std::endian::native == std::endian::little,
              "TIFF entries are kept in the machine's order, written as little-endian");

int TiffFieldWidth(std::uint16_t type)
{
  switch (type) {
    case TiffByte:
    case TiffAscii:
    case TiffSByte:
    case TiffUndefined:
      return 1;
    case TiffShort:
    case TiffSShort:
      return 2;
    case TiffRational:
    case TiffSRational:
    case TiffDouble:
    case TiffLong8:
    case TiffSLong8:
    case TiffIfd8:
      return 8;
    default:
      return 4;
  }
}

std::uint16_t TiffLoad16(const std::uint8_t* b, bool littleEndian)
{
  return littleEndian ? static_cast<std::uint16_t>(b[0] | (b[1] << 8))
                      : static_cast<std::uint16_t>((b[0] << 8) | b[1]);
}

std::uint32_t TiffLoad32(const std::uint8_t* b, bool littleEndian)
{
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i)
    v |= static_cast<std::uint32_t>(b[littleEndian ? i : 3 - i]) << (8 * i);
  return v;
}

std::uint64_t TiffLoad64(const std::uint8_t* b, bool littleEndian)
{
  std::uint64_t v = 0;
  for (int i = 0; i < 8; ++i)
    v |= static_cast<std::uint64_t>(b[littleEndian ? i : 7 - i]) << (8 * i);
  return v;
}

void TiffSwapElements(std::uint8_t* bytes, std::size_t count, int width, bool littleEndian)
{
  if (littleEndian || width <= 1)
    return;
  // RATIONAL pairs are two 32-bit numbers, not one 64-bit number.
  for (std::size_t i = 0; i < count; ++i)
    std::reverse(bytes + i * width, bytes + (i + 1) * width);
}

void TiffSwapValues(std::uint8_t* bytes, std::uint16_t type, std::size_t count, bool littleEndian)
{
  if (type == TiffRational || type == TiffSRational)
    TiffSwapElements(bytes, count * 2, 4, littleEndian);
  else
    TiffSwapElements(bytes, count, TiffFieldWidth(type), littleEndian);
}

namespace {

[[noreturn]] void ThrowPastEnd(std::int64_t offset, std::uint64_t entries, std::int64_t fileSize)
{
  throw qixImageException(1037, FormatString("TIFF directory at offset %" PRId64 " with %" PRIu64
                                             " entries runs past the end of the file (%" PRId64 " bytes)",
                                             offset, entries, fileSize));
}

}  // namespace

void qixTiffTagBlock::Reset(std::uint32_t capacity)
{
  m_entries.clear();
  m_highWords.clear();
  m_entries.reserve(capacity);
  m_highWords.reserve(capacity);
  m_capacity = capacity;
  m_bigTiff = false;
  m_littleEndian = true;
}

void qixTiffTagBlock::Grow()
{
  m_capacity = std::max<std::size_t>(1, m_capacity * 2);
  m_entries.reserve(m_capacity);
  m_highWords.reserve(m_capacity);
}

void qixTiffTagBlock::Add(const qixTiffEntry& entry)
{
  if (m_entries.size() >= m_capacity)
    Grow();
  m_entries.push_back(entry);
  m_highWords.push_back(0);
}

void qixTiffTagBlock::Sort()
{
  std::vector<std::size_t> order(m_entries.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [this](std::size_t a, std::size_t b) { return m_entries[a].tag < m_entries[b].tag; });
  std::vector<qixTiffEntry> entries;
  std::vector<std::uint32_t> highWords;
  entries.reserve(m_capacity);
  highWords.reserve(m_capacity);
  for (const std::size_t i : order) {
    entries.push_back(m_entries[i]);
    highWords.push_back(m_highWords[i]);
  }
  m_entries.swap(entries);
  m_highWords.swap(highWords);
}

void qixTiffTagBlock::Write(qixFileAccessor& accessor)
{
  if (m_entries.size() > 0xFFFF)
    throw qixException(8, FormatString("a TIFF directory holds at most 65535 entries, not %zu", m_entries.size()));
  Sort();
  const std::size_t count = m_entries.size();
  std::vector<std::uint8_t> bytes(2 + 12 * count + 4, 0);
  const auto n = static_cast<std::uint16_t>(count);
  std::memcpy(bytes.data(), &n, 2);
  if (count != 0)
    std::memcpy(bytes.data() + 2, m_entries.data(), 12 * count);
  accessor.Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

std::uint64_t qixTiffTagBlock::Read(qixFileAccessor& accessor, bool littleEndian, bool bigTiff,
                                    std::int64_t directoryOffset, std::int64_t fileSize)
{
  Reset(0);
  m_bigTiff = bigTiff;
  m_littleEndian = littleEndian;
  const int countBytes = bigTiff ? 8 : 2;
  if (directoryOffset < 0 || directoryOffset > fileSize - countBytes)
    ThrowPastEnd(directoryOffset, 0, fileSize);

  std::uint8_t head[8] = {};
  accessor.Read(head, static_cast<std::uint32_t>(countBytes), "No Tags");
  std::uint64_t count = bigTiff ? TiffLoad64(head, littleEndian) : TiffLoad16(head, littleEndian);
  if (count > 0xFFFF)
    throw qixException(1037, "too many tags");

  const std::uint64_t entryBytes = bigTiff ? 20 : 12;
  const bool extension = !bigTiff && fileSize >= (std::int64_t{1} << 32);
  const std::uint64_t tail = (bigTiff ? 8 : 4) + (extension ? 4 + 4 * count : 0);
  if (count * entryBytes + tail > static_cast<std::uint64_t>(fileSize - directoryOffset - countBytes))
    ThrowPastEnd(directoryOffset, count, fileSize);

  std::vector<std::uint8_t> raw(count * entryBytes);
  if (count != 0)
    accessor.Read(raw.data(), static_cast<std::uint32_t>(raw.size()), "Tag Block");

  std::uint64_t next = 0;
  std::vector<std::uint32_t> highWords(count, 0);
  std::uint8_t word[8] = {};
  if (bigTiff) {
    accessor.Read(word, 4, "IFD Offset");
    accessor.Read(word + 4, 4, "Tag Block High");
    next = TiffLoad64(word, littleEndian);
  } else {
    accessor.Read(word, 4, "IFD Offset");
    next = TiffLoad32(word, littleEndian);
    if (extension) {
      accessor.Read(word + 4, 4, "Tag Block High");
      next |= static_cast<std::uint64_t>(TiffLoad32(word + 4, littleEndian)) << 32;
      std::vector<std::uint8_t> high(4 * count);
      if (count != 0)
        accessor.Read(high.data(), static_cast<std::uint32_t>(high.size()), "Tag Values High");
      for (std::uint64_t i = 0; i < count; ++i)
        highWords[i] = TiffLoad32(high.data() + 4 * i, littleEndian);
    }
  }

  m_entries.reserve(count);
  m_highWords.reserve(count);
  m_capacity = count;
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint8_t* e = raw.data() + i * entryBytes;
    qixTiffEntry entry;
    entry.tag = TiffLoad16(e, littleEndian);
    entry.type = TiffLoad16(e + 2, littleEndian);
    std::uint64_t values = bigTiff ? TiffLoad64(e + 4, littleEndian) : TiffLoad32(e + 4, littleEndian);
    if (values > 0xFFFFFFFFull)
      throw qixException(1037, "too many values for tag");
    entry.count = static_cast<std::uint32_t>(values);

    std::uint8_t bytes[8] = {};
    std::memcpy(bytes, e + (bigTiff ? 12 : 8), bigTiff ? 8 : 4);
    std::uint32_t high = highWords[i];
    if (IsInline(entry)) {
      TiffSwapValues(bytes, entry.type, entry.count, littleEndian);
      std::memcpy(&entry.value, bytes, 4);
      if (bigTiff)
        std::memcpy(&high, bytes + 4, 4);
    } else if (bigTiff) {
      const std::uint64_t offset = TiffLoad64(bytes, littleEndian);
      entry.value = static_cast<std::uint32_t>(offset);
      high = static_cast<std::uint32_t>(offset >> 32);
    } else {
      entry.value = TiffLoad32(bytes, littleEndian);
    }
    m_entries.push_back(entry);
    m_highWords.push_back(high);
  }
  return next;
}

bool qixTiffTagBlock::IsInline(const qixTiffEntry& entry) const
{
  return std::uint64_t{entry.count} * static_cast<std::uint64_t>(TiffFieldWidth(entry.type)) <= GetInlineCapacity();
}

void qixTiffTagBlock::GetInlineBytes(std::size_t index, std::uint8_t bytes[8]) const
{
  const std::uint32_t value = m_entries.at(index).value;
  const std::uint32_t high = m_highWords.at(index);
  std::memcpy(bytes, &value, 4);
  std::memcpy(bytes + 4, &high, 4);
}

int qixTiffTagBlock::IndexOf(std::uint16_t tag) const
{
  for (std::size_t i = 0; i < m_entries.size(); ++i)
    if (m_entries[i].tag == tag)
      return static_cast<int>(i);
  return -1;
}

const qixTiffEntry* qixTiffTagBlock::Find(std::uint16_t tag, std::uint32_t* highWord, bool throwIfMissing) const
{
  const int index = IndexOf(tag);
  if (index < 0) {
    if (throwIfMissing)
      throw qixImageException(1027, FormatString("0x%x", tag));
    return nullptr;
  }
  if (highWord)
    *highWord = m_highWords[static_cast<std::size_t>(index)];
  return &m_entries[static_cast<std::size_t>(index)];
}
