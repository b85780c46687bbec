/*
 * Decodes sub-block directory entries from a byte buffer and files them in the nested index.
 * ReadCziDirectoryEntry copies the fixed 32 bytes, takes the dimension count from them and then
 * reads that many 20-byte records, moving the caller's cursor as it goes. The getters decode the
 * kept fixed bytes on each call, while dimension values are looked up by letter.
 * AddToCziDirectoryIndex takes its keys from those lookups, so an entry has to be parsed
 * completely before it is filed.
 */
#include "formats/czi/qixCziDirectory.h"

#include "foundation/qixException.h"

#include <cstring>

namespace {

const char* const kBeyondBuffer = "attempt to read beyond the end of a buffer, the CZi file is probably corrupt";
const char* const kTooManyDimensions = "CZi directory entry contains too many dimensions, the file is probably corrupt";

const CziDimensionEntry* Find(const CziDirectoryEntry& entry, char letter)
{
  const auto found = entry.dimensions.find(static_cast<signed char>(letter));
  return found == entry.dimensions.end() ? nullptr : &found->second;
}

}  // namespace

std::int32_t CziReadInt32(const std::uint8_t* bytes)
{
  // Each byte is widened to unsigned before the shift, so a top byte of 0x80 or more never shifts
  // into a sign bit.
  const std::uint32_t value = static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
                              (static_cast<std::uint32_t>(bytes[2]) << 16) |
                              (static_cast<std::uint32_t>(bytes[3]) << 24);
  return static_cast<std::int32_t>(value);
}

std::int64_t CziReadInt64(const std::uint8_t* bytes)
{
  // The low half passes through an unsigned 32-bit type so that it isn't sign-extended over the
  // high half: FF FF FF FF 00 00 00 00 reads as 4294967295, not -1.
  const std::uint64_t low = static_cast<std::uint32_t>(CziReadInt32(bytes));
  const std::uint64_t high = static_cast<std::uint32_t>(CziReadInt32(bytes + 4));
  return static_cast<std::int64_t>(low | (high << 32));
}

std::int32_t CziDirectoryEntry::GetPixelType() const
{
  return CziReadInt32(fixed.data() + 2);
}

std::int64_t CziDirectoryEntry::GetFilePosition() const
{
  return CziReadInt64(fixed.data() + 6);
}

std::int32_t CziDirectoryEntry::GetCompression() const
{
  return CziReadInt32(fixed.data() + 18);
}

std::int32_t CziDirectoryEntry::GetDimensionCount() const
{
  return CziReadInt32(fixed.data() + 28);
}

std::int32_t CziDirectoryEntry::GetStart(char letter) const
{
  const CziDimensionEntry* d = Find(*this, letter);
  return d ? d->start : 0;
}

std::int32_t CziDirectoryEntry::GetSize(char letter) const
{
  const CziDimensionEntry* d = Find(*this, letter);
  return d ? d->size : 0;
}

std::int32_t CziDirectoryEntry::GetStoredSize(char letter) const
{
  const CziDimensionEntry* d = Find(*this, letter);
  return d ? d->storedSize : 0;
}

float CziDirectoryEntry::GetScale() const
{
  // An entry without "X" would give 0 / 0, a NaN, which cannot be ordered as a key of the scale
  // map.
  return static_cast<float>(GetSize('X')) / static_cast<float>(GetStoredSize('X'));
}

CziDirectoryEntry ReadCziDirectoryEntry(const std::uint8_t*& cursor, const std::uint8_t* limit)
{
  // Sizes are compared, never pointers formed beyond the buffer.
  const auto remaining = [&]() { return static_cast<std::size_t>(limit - cursor); };
  // The order matters: remaining() is an unsigned difference and would be huge for a cursor behind
  // the limit.
  if (cursor > limit || remaining() < CziDirectoryEntry::kFixedSize)
    throw qixImageException(8, kBeyondBuffer);
  CziDirectoryEntry entry;
  std::memcpy(entry.fixed.data(), cursor, CziDirectoryEntry::kFixedSize);
  cursor += CziDirectoryEntry::kFixedSize;
  const std::int32_t count = entry.GetDimensionCount();
  if (count > CziDirectoryEntry::kMaxDimensions)
    throw qixImageException(8, kTooManyDimensions);
  for (std::int32_t k = 0; k < count; ++k) {
    if (remaining() < CziDirectoryEntry::kDimensionSize)
      throw qixImageException(8, kBeyondBuffer);
    CziDimensionEntry dimension;
    std::memcpy(dimension.name.data(), cursor, 4);
    dimension.start = CziReadInt32(cursor + 4);
    dimension.size = CziReadInt32(cursor + 8);
    std::memcpy(&dimension.startCoordinate, cursor + 12, 4);
    dimension.storedSize = CziReadInt32(cursor + 16);
    entry.dimensions[static_cast<signed char>(dimension.name[0])] = dimension;
    cursor += CziDirectoryEntry::kDimensionSize;
  }
  return entry;
}

void AddToCziDirectoryIndex(CziDirectoryIndex& index, CziDirectoryEntry entry)
{
  const std::int32_t m = entry.HasDimension('M') ? entry.GetStart('M') : 0;
  const float scale = entry.GetScale();
  // The scale is an exact float key: 1024 / 512 files under 2, but 1023 / 512 under about 1.998, a
  // group of its own. The keys are read before push_back moves the entry's contents away.
  index[entry.GetStart('Z')][entry.GetStart('S')][entry.GetStart('C')][scale][m].push_back(std::move(entry));
}
