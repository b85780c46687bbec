/*
 * Loads a property volume from the file and decodes the data of its fields. qixVsiVolume::Read
 * takes the header and optional name through the caller's accessor, then lets a qixVsiFieldReader
 * follow the chain of field headers and stores them with an index by tag. Field data is not loaded
 * then: the typed getters of qixVsiDataField seek to dataPosition on demand, so they need an
 * accessor on the same file and move its position. Numbers are assembled byte by byte, which makes
 * the result independent of the machine's byte order.
 */
#include "formats/vsi/qixVsiVolume.h"

#include "foundation/qixException.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::uint32_t kVolumeHeaderBytes = 24;
constexpr std::uint32_t kFieldHeaderBytes = 16;

// Bytes of the file from the position on (0 beyond its end).
std::uint64_t BytesLeft(qixFileAccessor& accessor, std::uint64_t position)
{
  const std::int64_t size = accessor.GetSize();
  if (size < 0 || position >= static_cast<std::uint64_t>(size))
    return 0;
  return static_cast<std::uint64_t>(size) - position;
}

// UTF-16LE bytes as UTF-8 text (a trailing odd byte is dropped).
qixString Utf16BytesToText(const std::uint8_t* bytes, std::size_t count)
{
  qixWideString wide;
  wide.reserve(count / 2);
  // The test on i + 1 keeps the pair inside the buffer: with 5 bytes the loop takes pairs 0-1 and
  // 2-3 and leaves byte 4.
  for (std::size_t i = 0; i + 1 < count; i += 2)
    wide.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
  return Utf16ToUtf8(wide);
}

// Reads count bytes of UTF-16LE text at the accessor's position, refused
// with 1037 when they reach beyond the file.
qixString ReadUtf16Text(qixFileAccessor& accessor, std::uint32_t count, const char* what)
{
  const auto position = static_cast<std::uint64_t>(accessor.Tell());
  // The count comes from the file, so it is checked before the buffer is allocated; a damaged size
  // cannot ask for gigabytes.
  if (count > BytesLeft(accessor, position))
    ThrowVsiError(FormatString("%s of %u bytes at %llu lies beyond the end of the file", what, count,
                               static_cast<unsigned long long>(position)));
  qixBuffer bytes(count, what);
  ReadVsiBytes(accessor, bytes.GetData(), count, what);
  return Utf16BytesToText(bytes.GetData(), count);
}

}  // namespace

std::uint16_t LoadVsiU16(const std::uint8_t* bytes)
{
  return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

std::uint32_t LoadVsiU32(const std::uint8_t* bytes)
{
  // Each byte is widened to unsigned before the shift. As a promoted int, a top byte of 0x80 or
  // more would be shifted into the sign bit.
  return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
         (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
}

std::uint64_t LoadVsiU64(const std::uint8_t* bytes)
{
  return static_cast<std::uint64_t>(LoadVsiU32(bytes)) | (static_cast<std::uint64_t>(LoadVsiU32(bytes + 4)) << 32);
}

void ReadVsiBytes(qixFileAccessor& accessor, void* buffer, std::uint32_t count, const char* label)
{
  // A read may return fewer bytes than asked for; that counts as an error here, so callers can use
  // the whole buffer afterwards.
  const std::uint32_t got = accessor.Read(buffer, count, label);
  if (got != count)
    throw qixException(4, FormatString("Reading %s#%s failed with error 0",
                                       accessor.GetFile() ? accessor.GetFile()->GetFilename().c_str() : "",
                                       label));
}

std::uint32_t ReadVsiU32(qixFileAccessor& accessor, const char* label)
{
  std::uint8_t bytes[4];
  ReadVsiBytes(accessor, bytes, 4, label);
  return LoadVsiU32(bytes);
}

void ThrowVsiError(const qixString& message)
{
  throw qixImageException(1037, message);
}

// ---- qixVsiDataField ----

void qixVsiDataField::GetDataAsBuffer(qixFileAccessor& accessor, qixBuffer& buffer) const
{
  if (IsInline()) {
    // Rebuilds the four bytes in file order from the value word: 0x00000102 gives 02 01 00 00.
    std::uint8_t bytes[4] = {static_cast<std::uint8_t>(size), static_cast<std::uint8_t>(size >> 8),
                             static_cast<std::uint8_t>(size >> 16), static_cast<std::uint8_t>(size >> 24)};
    buffer.Assign(bytes, 4, "qixVsiDataField::GetDataAsBuffer");
    return;
  }
  // The size is the file's word: nothing is allocated for data that the
  // file cannot hold.
  if (size > BytesLeft(accessor, dataPosition))
    ThrowVsiError(FormatString("Data of VSI field %u (%u bytes at %llu) lies beyond the end of the file", tag, size,
                               static_cast<unsigned long long>(dataPosition)));
  buffer.Allocate(size, "qixVsiDataField::GetDataAsBuffer");
  accessor.Seek(static_cast<std::int64_t>(dataPosition));
  ReadVsiBytes(accessor, buffer.GetData(), size, "qixVsiDataField::GetDataAsBuffer");
}

double qixVsiDataField::GetData(qixFileAccessor& accessor, double fallback) const
{
  // The inline test must come first, since size is then the value itself: an inline 8 would
  // otherwise pass as a length of 8 bytes.
  if (IsInline() || size != 8)
    return fallback;
  std::uint8_t bytes[8];
  accessor.Seek(static_cast<std::int64_t>(dataPosition));
  ReadVsiBytes(accessor, bytes, 8, "qixVsiDataField::GetData");
  const std::uint64_t bits = LoadVsiU64(bytes);
  double value = 0.0;
  // The bits are copied, not converted: 0x3FF0000000000000 becomes 1.0. A pointer cast would break
  // the aliasing rules.
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

qixString qixVsiDataField::GetText(qixFileAccessor& accessor) const
{
  if (IsInline()) {
    // All four bytes are kept, zeros included, so the text of an inline field is 4 bytes long even
    // when its visible part is shorter.
    const char bytes[4] = {static_cast<char>(size), static_cast<char>(size >> 8), static_cast<char>(size >> 16),
                           static_cast<char>(size >> 24)};
    return qixString(bytes, 4);
  }
  if (size == 0)
    return qixString();
  accessor.Seek(static_cast<std::int64_t>(dataPosition));
  return ReadUtf16Text(accessor, size, "qixVsiDataField::GetText");
}

std::pair<double, double> qixVsiDataField::GetRealPair(qixFileAccessor& accessor,
                                                       std::pair<double, double> fallback) const
{
  try {
    qixBuffer buffer;
    GetDataAsBuffer(accessor, buffer);
    // An inline field arrives here as 4 bytes and therefore gives the fallback.
    if (buffer.GetSize() != 16)
      return fallback;
    const std::uint64_t a = LoadVsiU64(buffer.GetData());
    const std::uint64_t b = LoadVsiU64(buffer.GetData() + 8);
    std::pair<double, double> pair;
    std::memcpy(&pair.first, &a, 8);
    std::memcpy(&pair.second, &b, 8);
    return pair;
  } catch (const qixImageException&) {
    // Data that reaches beyond the file raises 1037 in GetDataAsBuffer and ends here as the
    // fallback.
    return fallback;
  }
}

void qixVsiDataField::GetBytes3(qixFileAccessor& accessor, std::uint8_t bytes[3]) const
{
  qixBuffer buffer;
  GetDataAsBuffer(accessor, buffer);
  // The size is checked before the copy, which takes 3 bytes regardless. An inline field yields 4
  // and is refused.
  if (buffer.GetSize() != 3)
    ThrowVsiError("Unexpected data length");
  std::memcpy(bytes, buffer.GetData(), 3);
}

qixColor qixVsiDataField::GetColor(qixFileAccessor& accessor, const qixColor& fallback) const
{
  try {
    std::uint8_t bytes[3];
    GetBytes3(accessor, bytes);
    return qixColor(bytes[0], bytes[1], bytes[2], 8);
  } catch (const qixImageException&) {
    return fallback;
  }
}

void qixVsiDataField::GetColorArray(qixFileAccessor& accessor, std::vector<qixColor>& colours) const
{
  qixBuffer buffer;
  GetDataAsBuffer(accessor, buffer);
  // Whole entries only: 24 bytes give two colours, while the 4 bytes of an inline field change
  // nothing. A field with no data passes the test and empties the array.
  if (buffer.GetSize() % 12 != 0)
    return;
  colours.assign(buffer.GetSize() / 12, qixColor());
  for (std::size_t i = 0; i < colours.size(); ++i) {
    float rgb[3];
    for (int c = 0; c < 3; ++c) {
      // Entry 1, component 2 starts at byte 1 * 12 + 2 * 4 = 20.
      const std::uint32_t bits = LoadVsiU32(buffer.GetData() + i * 12 + c * 4);
      std::memcpy(&rgb[c], &bits, 4);
    }
    colours[i] = qixColor(rgb[0], rgb[1], rgb[2]);
  }
}

std::uint32_t qixVsiDataField::GetInteger(qixFileAccessor& accessor, std::uint32_t fallback) const
{
  // For an inline field dataPosition holds no value of its own, so this returns before any seek.
  if (IsInline())
    return size;
  if (size != 4)
    return fallback;
  accessor.Seek(static_cast<std::int64_t>(dataPosition));
  return ReadVsiU32(accessor, "qixVsiDataField::GetData");
}

qixDateTime qixVsiDataField::GetTime(qixFileAccessor& accessor) const
{
  if (IsInline() || size != 8)
    return qixDateTime(0, qixDateTime::KindUtc);
  std::uint8_t bytes[8];
  accessor.Seek(static_cast<std::int64_t>(dataPosition));
  ReadVsiBytes(accessor, bytes, 8, "qixVsiDataField::GetData");
  return qixDateTime(static_cast<std::int64_t>(LoadVsiU64(bytes)), qixDateTime::KindUtc);
}

// ---- qixVsiVolume ----

qixVsiVolume::qixVsiVolume(qixFileAccessor& accessor, std::uint64_t offset)
{
  Read(accessor, offset);
}

void qixVsiVolume::ReadHeader(qixFileAccessor& accessor)
{
  std::uint8_t header[kVolumeHeaderBytes];
  // Takes the header from the accessor's current position; Read seeks to the volume first, and a
  // direct caller must do the same.
  ReadVsiBytes(accessor, header, kVolumeHeaderBytes, "VSI mandatory volume header");
  m_word0 = LoadVsiU16(header);
  m_word1 = LoadVsiU16(header + 2);
  m_word2 = LoadVsiU32(header + 4);
  m_firstField = LoadVsiU64(header + 8);
  m_countWord = LoadVsiU32(header + 16);
  m_word5 = LoadVsiU32(header + 20);
  // Cleared because the object can be read again: an unnamed volume must not keep the name of the
  // one before it.
  m_nameSize = 0;
  m_name.clear();
  if ((m_countWord & kVsiVolumeNamed) != 0) {
    // The name's byte count directly follows the 24 header bytes and the text follows the count,
    // so the two reads must stay in this order.
    m_nameSize = ReadVsiU32(accessor, "VSI volume name size");
    m_name = ReadUtf16Text(accessor, m_nameSize, "VSI volume name");
  }
}

void qixVsiVolume::Read(qixFileAccessor& accessor, std::uint64_t offset)
{
  // Reset before anything can throw, so that IsRead stays false after a failed read, even on an
  // object that was read before.
  m_read = false;
  m_fields.clear();
  m_byTag.clear();
  m_offset = offset;
  accessor.Seek(static_cast<std::int64_t>(offset));
  ReadHeader(accessor);

  // A field header takes 16 bytes, so the file behind the volume holds at
  // most this many of them, whatever the count word says.
  const std::uint64_t room = BytesLeft(accessor, offset) / kFieldHeaderBytes;
  // With 800 bytes left there is room for 50 headers, so a count word of 0x08000003 gives a limit
  // of 50. The minimum is taken in 64 bits and never exceeds the count word, so the narrowing
  // loses nothing.
  const std::uint32_t limit = static_cast<std::uint32_t>(std::min<std::uint64_t>(m_countWord, room));
  qixFile* file = accessor.GetFile();
  if (!file)
    ThrowVsiError("VSI volume read without a file");
  qixVsiFieldReader reader(file->OpenRead(0, 0), offset, m_firstField, limit);
  while (reader.Next()) {
    // The size before push_back is the index of the field about to be added. Indexes are stored
    // because pointers would dangle when the vector grows.
    m_byTag.emplace(reader.GetField().tag, m_fields.size());
    m_fields.push_back(reader.GetField());
  }
  m_read = true;
}

const qixVsiDataField* qixVsiVolume::Find(std::uint32_t tag) const
{
  // The pointer returned leads into m_fields and is good only until the next Read or the end of
  // the volume.
  const auto it = m_byTag.find(tag);
  return it == m_byTag.end() ? nullptr : &m_fields[it->second];
}

std::vector<const qixVsiDataField*> qixVsiVolume::FindAll(std::uint32_t tag) const
{
  std::vector<const qixVsiDataField*> result;
  // A multimap keeps equal keys in the order of insertion, which here is chain order.
  const auto [first, last] = m_byTag.equal_range(tag);
  for (auto it = first; it != last; ++it)
    result.push_back(&m_fields[it->second]);
  return result;
}

// ---- qixVsiFieldReader ----

qixVsiFieldReader::qixVsiFieldReader(qixFileAccessor accessor, std::uint64_t volumeOffset, std::uint64_t first,
                                     std::uint32_t limit)
    : m_accessor(std::move(accessor)), m_volumeOffset(volumeOffset), m_next(first), m_limit(limit)
{
}

bool qixVsiFieldReader::Next()
{
  // The chain ends at a next offset of 0 or at the limit, whichever comes first; stopping at the
  // limit is not an error.
  if (m_count >= m_limit || m_next == 0)
    return false;
  // Recorded before the header is read, so a field whose next offset names itself is caught on the
  // following call.
  if (!m_seen.insert(m_next).second)
    ThrowVsiError(FormatString("Field chain of the VSI volume at %llu loops back to offset %llu",
                               static_cast<unsigned long long>(m_volumeOffset),
                               static_cast<unsigned long long>(m_next)));
  // The first offset is a full 64-bit word from the file, so the sum can wrap; a result smaller
  // than the volume offset shows that. The second test keeps the cast to the signed seek position
  // in range.
  const std::uint64_t position = m_volumeOffset + m_next;
  if (position < m_volumeOffset || position > static_cast<std::uint64_t>(INT64_MAX))
    ThrowVsiError("VSI field offset out of range");
  m_accessor.Seek(static_cast<std::int64_t>(position));
  std::uint8_t header[kFieldHeaderBytes];
  ReadVsiBytes(m_accessor, header, kFieldHeaderBytes, "qixVsiDataFieldHeader");
  m_field.type = LoadVsiU32(header);
  m_field.tag = LoadVsiU32(header + 4);
  m_field.next = LoadVsiU32(header + 8);
  m_field.size = LoadVsiU32(header + 12);
  m_field.additional = 0;
  // The type word must be loaded by now, as it says whether 4 more bytes belong to the header.
  if (m_field.HasAdditional())
    m_field.additional = ReadVsiU32(m_accessor, "qixVsiFieldReader additional");
  // Taken after the optional word: for a field at 1000 the data starts at 1016, or at 1020 with
  // the additional word.
  m_field.dataPosition = static_cast<std::uint64_t>(m_accessor.Tell());
  // Relative to the volume, not to this field, so the chain may also run backwards in the file.
  m_next = m_field.next;
  ++m_count;
  return true;
}
