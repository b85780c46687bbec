/*
 * Opens a classic TIFF or BigTIFF file, steps through its directories and turns their tag entries
 * into typed values, arrays, text and a colour profile. The constructor reads the header, which
 * fixes byte order, format and first directory offset; ReadDirectory then fills a qixTiffTagBlock,
 * and the other readers take that block. Raw elements go through ReadValues, while integer arrays
 * are checked by CheckIntegerArray, read by ReadIntegerArray and widened to 64 bits by Widen.
 * These paths share m_accessor and move its position, so each seeks before it reads values outside
 * the entry; ReadPlacedIntegers uses the caller's accessor instead.
 */
#include "formats/tiff/qixTiffReader.h"

#include "foundation/qixException.h"
#include "foundation/qixLimits.h"
#include "image/qixColorProfile.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cinttypes>
#include <cstring>

namespace {

// Text values (descriptions, XML of some formats) may be long, but not
// without bound.
constexpr std::uint64_t kMaxTextBytes = static_cast<std::uint64_t>(qixLimits::kMaxTileBytes);

std::uint64_t Multiply(std::uint64_t count, std::uint64_t width)
{
  // Counts are 32-bit and widths at most 8, so this cannot overflow.
  return count * width;
}

}  // namespace

qixTiffReader::qixTiffReader(qixFile* file) : m_file(file)
{
  // The size must be known before ReadHeader runs, which uses it to decide whether a classic
  // header carries a high offset word. A file that does not open is no error here: m_headerRead
  // stays unset and ReadDirectory throws later.
  m_accessor = m_file->OpenRead(0, 0);
  m_fileSize = m_accessor.GetSize();
  if (m_accessor.IsOpen())
    ReadHeader();
}

qixTiffReader::~qixTiffReader() = default;

qixString qixTiffReader::GetFilenameText() const
{
  return qixString(m_file->GetFilename());
}

// Tells the format from the version word alone: 42 is classic, 43 is BigTIFF. Anything not
// starting with "II" is taken as big-endian, so a foreign file fails at the version test, not at
// the byte-order mark.
void qixTiffReader::ReadHeader()
{
  std::uint8_t header[12] = {};
  m_accessor.Read(header, sizeof header, "TIFF Header");
  m_littleEndian = header[0] == 'I' && header[1] == 'I';
  const std::uint16_t version = TiffLoad16(header + 2, m_littleEndian);
  if (version == 42) {
    m_bigTiff = false;
    std::uint64_t offset = TiffLoad32(header + 4, m_littleEndian);
    // Above 4 GiB the 32-bit offset is not enough, so bytes 8 to 11 give its high word,
    // little-endian whatever the header's order. A low word of 0x10 and a high word of 1 make
    // 0x100000010. In smaller files those bytes are ordinary content and must be left out.
    if (m_fileSize > 0xFFFFFFFFll)
      offset |= static_cast<std::uint64_t>(TiffLoad32(header + 8, true)) << 32;
    m_firstIfdOffset = static_cast<std::int64_t>(offset);
  } else if (version == 43) {
    m_bigTiff = true;
    if (TiffLoad16(header + 4, m_littleEndian) != 8)
      throw qixImageException(6, "invalid offset size in BigTIFF image " + GetFilenameText());
    // The 8-byte offset starts at byte 8, so its first half is already in header. The second half
    // is the next read, which relies on the accessor still standing at byte 12; a seek in between
    // would break it.
    std::uint8_t offset[8] = {};
    std::memcpy(offset, header + 8, 4);
    m_accessor.Read(offset + 4, 4, "BigTIFF Offset");
    m_firstIfdOffset = static_cast<std::int64_t>(TiffLoad64(offset, m_littleEndian));
  } else {
    throw qixImageException(6, FormatString("%s is not a TIFF file: it does not start with a TIFF or BigTIFF header",
                                            GetFilenameText().c_str()));
  }
  m_headerRead = true;
}

// On entry offset is the directory to read, on return the next one; the result is false, with
// offset 0, after the last. A caller can therefore loop on the same variable.
bool qixTiffReader::ReadDirectory(std::int64_t& offset, qixTiffTagBlock& block, bool check)
{
  if (!m_headerRead)
    throw qixImageException(6, GetFilenameText());
  // Each offset may be visited once per reader while check is set, which ends a chain that links
  // back to itself. Reading a known directory again needs check to be false, and such reads are
  // not recorded.
  if (check && !m_visited.insert(offset).second)
    throw qixImageException(1033, "Circular IFD reference detected");
  // Offsets are unsigned 64-bit in the file and signed here, so one with its top bit set arrives
  // negative and is refused with those past the end.
  if (offset < 0 || offset >= m_fileSize)
    throw qixImageException(1037, FormatString("TIFF directory offset %" PRId64 " lies outside the file (%" PRId64
                                               " bytes)",
                                               offset, m_fileSize));
  m_accessor.Seek(offset);
  const std::uint64_t next = block.Read(m_accessor, m_littleEndian, m_bigTiff, offset, m_fileSize);
  offset = static_cast<std::int64_t>(next);
  return next != 0;
}

// Compares with the bytes left after offset instead of adding offset and size, since the sum could
// wrap. In a file of 100 bytes, offset 90 with size 10 passes and size 11 throws; size 0 at offset
// 100 passes.
void qixTiffReader::CheckRange(std::uint64_t offset, std::uint64_t size, const char* what) const
{
  const auto fileSize = static_cast<std::uint64_t>(m_fileSize);
  if (offset > fileSize || size > fileSize - offset)
    throw qixImageException(1037, FormatString("%s at offset %" PRIu64 " (%" PRIu64 " bytes) lies beyond the end "
                                               "of the file (%" PRId64 " bytes)",
                                               what, offset, size, m_fileSize));
}

// Returns elements first to first + count - 1 in the machine's byte order, whether they sit in the
// entry or elsewhere in the file. Callers that want the file's own order must swap the result
// back.
std::vector<std::uint8_t> qixTiffReader::ReadValues(const qixTiffTagBlock& block, int index, std::uint64_t first,
                                                    std::uint64_t count, const qixString& label)
{
  const qixTiffEntry& entry = block.GetEntry(static_cast<std::size_t>(index));
  // With 4 elements in the entry, first 2 and count 3 fail because only 2 remain. The first test
  // keeps the subtraction in the second from going below zero.
  if (first > entry.count || count > entry.count - first)
    throw qixImageException(1033, "incorrect number of elements in TIFF tag");
  const int width = TiffFieldWidth(entry.type);
  const std::uint64_t bytes = Multiply(count, static_cast<std::uint64_t>(width));
  if (bytes > qixBuffer::kMaxSize || bytes > static_cast<std::uint64_t>(qixLimits::kMaxAllocationBytes))
    throw qixImageException(1037, FormatString("TIFF tag 0x%x: %" PRIu64 " bytes exceed the limit", entry.tag, bytes));

  if (bytes == 0)
    return {};
  // A range of inline elements is cut out by its byte position: element 1 of a SHORT array starts
  // at byte 2 of the entry's value.
  if (block.IsInline(entry)) {
    std::vector<std::uint8_t> values(bytes);
    std::uint8_t inlineBytes[8];
    block.GetInlineBytes(static_cast<std::size_t>(index), inlineBytes);
    std::memcpy(values.data(), inlineBytes + first * static_cast<std::uint64_t>(width), bytes);
    return values;
  }
  // The values must lie in the file before anything is allocated for them.
  const std::uint64_t offset = qixTiffTagBlock::GetExtendedValue(entry, block.GetHighWord(static_cast<std::size_t>(index))) +
                               first * static_cast<std::uint64_t>(width);
  CheckRange(offset, bytes, FormatString("data of TIFF tag 0x%x", entry.tag).c_str());
  std::vector<std::uint8_t> values(bytes);
  m_accessor.Seek(static_cast<std::int64_t>(offset));
  m_accessor.Read(values.data(), static_cast<std::uint32_t>(bytes), label);
  TiffSwapValues(values.data(), entry.type, count, block.IsLittleEndian());
  return values;
}

// Gives the elements as raw bytes in the file's order, not as numbers; a missing tag gives an
// empty buffer. Use ReadTagIntegers for values to calculate with.
qixBuffer qixTiffReader::ReadTagArray(const qixTiffTagBlock& block, std::uint16_t tag, std::uint64_t first,
                                      std::uint64_t count)
{
  const int index = block.IndexOf(tag);
  if (index < 0)
    return qixBuffer();
  std::vector<std::uint8_t> values = ReadValues(block, index, first, count, qixString());
  // ReadValues has already swapped to the machine's order; swapping the same elements a second
  // time restores the order of the file.
  TiffSwapValues(values.data(), block.GetEntry(static_cast<std::size_t>(index)).type, count, block.IsLittleEndian());
  qixBuffer buffer;
  buffer.Assign(values.data(), values.size(), "TIFF tag array");
  return buffer;
}

// Takes the whole array of the tag. A missing tag throws or gives an empty buffer, as
// throwIfMissing asks.
qixBuffer qixTiffReader::ReadTagData(const qixTiffTagBlock& block, std::uint16_t tag, bool throwIfMissing)
{
  const qixTiffEntry* entry = block.Find(tag, nullptr, throwIfMissing);
  if (!entry)
    return qixBuffer();
  return ReadTagArray(block, tag, 0, entry->count);
}

namespace {

// Guards the widening code, whose default case treats a type it does not list as unsigned 32-bit.
// A RATIONAL let through here would have its 8-byte elements read as 4-byte ones.
bool IsIntegerType(std::uint16_t type)
{
  switch (type) {
    case TiffByte:
    case TiffSByte:
    case TiffShort:
    case TiffSShort:
    case TiffLong:
    case TiffSLong:
    case TiffIfd:
    case TiffLong8:
    case TiffSLong8:
    case TiffIfd8:
      return true;
    default:
      return false;
  }
}

// Widens count elements of the type, stored in the file's byte order at
// p, into the 64-bit values out[0 .. count - 1]. The two may share memory:
// element i is loaded before it is stored, so raw data read into the tail
// of the values' own memory converts where it lies as long as each store
// ends no later than the next element begins.
// One element type: Width bytes, sign-extended when Signed, byte-swapped
// when the file's order is not the machine's. The type is chosen once per
// array, so the loop over a level's hundred thousand locations is plain.
template <class Unsigned, class SignedType, bool Signed, bool Swap>
void WidenAs(const std::uint8_t* p, std::uint8_t* out, std::uint64_t count)
{
  // The loop must run upwards when the memory is shared. Three SHORTs in 24 bytes lie at 18 to 23:
  // element 0 is loaded from 18 and stored to 0 to 7, element 1 from 20 to 8 to 15, element 2 from
  // 22 to 16 to 23, so no store reaches an element still unread.
  for (std::uint64_t i = 0; i < count; ++i) {
    Unsigned raw;
    std::memcpy(&raw, p + sizeof(Unsigned) * i, sizeof(Unsigned));
    if constexpr (Swap && sizeof(Unsigned) > 1) {
      if constexpr (sizeof(Unsigned) == 2)
        raw = static_cast<Unsigned>(__builtin_bswap16(raw));
      else if constexpr (sizeof(Unsigned) == 4)
        raw = static_cast<Unsigned>(__builtin_bswap32(raw));
      else
        raw = static_cast<Unsigned>(__builtin_bswap64(raw));
    }
    std::uint64_t v;
    // Sign extension keeps negative values intact in 64 bits: an SSHORT of 0xFFFF becomes
    // 0xFFFFFFFFFFFFFFFF, which reads as -1 when cast back to signed, while a SHORT of 0xFFFF
    // stays 65535.
    if constexpr (Signed)
      v = static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<SignedType>(raw)));
    else
      v = raw;
    std::memcpy(out + 8 * i, &v, 8);
  }
}

template <bool Swap>
void WidenInOrder(const std::uint8_t* p, std::uint8_t* out, std::uint64_t count, std::uint16_t type)
{
  switch (type) {
    case TiffByte:
      return WidenAs<std::uint8_t, std::int8_t, false, Swap>(p, out, count);
    case TiffSByte:
      return WidenAs<std::uint8_t, std::int8_t, true, Swap>(p, out, count);
    case TiffShort:
      return WidenAs<std::uint16_t, std::int16_t, false, Swap>(p, out, count);
    case TiffSShort:
      return WidenAs<std::uint16_t, std::int16_t, true, Swap>(p, out, count);
    // A signed 64-bit element already fills the result, so its bits are copied without sign
    // extension.
    case TiffLong8:
    case TiffSLong8:
    case TiffIfd8:
      return WidenAs<std::uint64_t, std::int64_t, false, Swap>(p, out, count);
    case TiffSLong:
      return WidenAs<std::uint32_t, std::int32_t, true, Swap>(p, out, count);
    // LONG and IFD end here; other types must have been turned away by IsIntegerType.
    default:
      return WidenAs<std::uint32_t, std::int32_t, false, Swap>(p, out, count);
  }
}

// Widens count elements of the type, stored in the file's byte order at
// p, into the 64-bit values out[0 .. count - 1]. The two may share memory:
// element i is loaded before it is stored, so raw data read into the tail
// of the values' own memory converts where it lies as long as each store
// ends no later than the next element begins.
void Widen(const std::uint8_t* p, std::uint64_t* out, std::uint64_t count, std::uint16_t type, bool littleEndian)
{
  auto* bytes = reinterpret_cast<std::uint8_t*>(out);
  if (littleEndian == (std::endian::native == std::endian::little))
    WidenInOrder<false>(p, bytes, count, type);
  else
    WidenInOrder<true>(p, bytes, count, type);
}

}  // namespace

// Does all the checks for elements first to first + count - 1 without reading them, so that
// callers allocate only afterwards, for a count the entry and the file can bear out. The returned
// offset already includes first.
qixTiffReader::IntegerArray qixTiffReader::CheckIntegerArray(const qixTiffTagBlock& block, int index,
                                                             std::uint64_t first, std::uint64_t count) const
{
  const qixTiffEntry& entry = block.GetEntry(static_cast<std::size_t>(index));
  if (!IsIntegerType(entry.type))
    throw qixImageException(1033, FormatString("TIFF tag 0x%x holds no integers", entry.tag));
  if (first > entry.count || count > entry.count - first)
    throw qixImageException(1033, "incorrect number of elements in TIFF tag");
  IntegerArray array;
  array.index = index;
  array.type = entry.type;
  array.width = static_cast<std::uint64_t>(TiffFieldWidth(entry.type));
  array.bytes = Multiply(count, array.width);
  if (array.bytes > qixBuffer::kMaxSize || array.bytes > static_cast<std::uint64_t>(qixLimits::kMaxAllocationBytes))
    throw qixImageException(1037,
                            FormatString("TIFF tag 0x%x: %" PRIu64 " bytes exceed the limit", entry.tag, array.bytes));
  // An empty range counts as held in the entry, which skips the range check and keeps its offset
  // from being used for a read.
  array.inEntry = array.bytes == 0 || block.IsInline(entry);
  if (!array.inEntry) {
    array.offset =
        qixTiffTagBlock::GetExtendedValue(entry, block.GetHighWord(static_cast<std::size_t>(index))) +
        first * array.width;
    CheckRange(array.offset, array.bytes, FormatString("data of TIFF tag 0x%x", entry.tag).c_str());
  }
  return array;
}

// Expects the same first and count that CheckIntegerArray was given, and room for count values at
// out. Outside the entry, array.offset and array.bytes describe the range and first is not applied
// again.
void qixTiffReader::ReadIntegerArray(const qixTiffTagBlock& block, const IntegerArray& array, std::uint64_t first,
                                     std::uint64_t count, std::uint64_t* out)
{
  if (array.inEntry) {
    // Held in the entry; ReadValues gives the machine's (little-endian) order.
    const std::vector<std::uint8_t> values = ReadValues(block, array.index, first, count, qixString());
    Widen(values.data(), out, count, array.type, true);
    return;
  }
  // One read into the tail of the array, then widened where it lies.
  const std::uint64_t from = count * 8 - array.bytes;
  m_accessor.Seek(static_cast<std::int64_t>(array.offset));
  m_accessor.Read(reinterpret_cast<std::uint8_t*>(out) + from, static_cast<std::uint32_t>(array.bytes), qixString());
  Widen(reinterpret_cast<const std::uint8_t*>(out) + from, out, count, array.type, m_littleEndian);
}

// A missing tag gives an empty vector, while a range beyond the entry's count throws, so an empty
// result for a count above 0 means the tag is absent.
std::vector<std::uint64_t> qixTiffReader::ReadTagIntegers(const qixTiffTagBlock& block, std::uint16_t tag,
                                                          std::uint64_t first, std::uint64_t count)
{
  const int index = block.IndexOf(tag);
  if (index < 0)
    return {};
  const IntegerArray array = CheckIntegerArray(block, index, first, count);
  std::vector<std::uint64_t> result(count);
  ReadIntegerArray(block, array, first, count, result.data());
  return result;
}

// Returns 2 x count values: those of tagA first, then those of tagB, whichever lies first in the
// file. Both tags must be present. With count 0 nothing is read and the result is empty.
std::vector<std::uint64_t> qixTiffReader::ReadTagIntegerPair(const qixTiffTagBlock& block, std::uint16_t tagA,
                                                             std::uint16_t tagB, std::uint64_t first,
                                                             std::uint64_t count)
{
  block.Find(tagA, nullptr, true);
  block.Find(tagB, nullptr, true);
  const int indexA = block.IndexOf(tagA);
  const int indexB = block.IndexOf(tagB);
  const IntegerArray a = CheckIntegerArray(block, indexA, first, count);
  const IntegerArray b = CheckIntegerArray(block, indexB, first, count);
  std::vector<std::uint64_t> result(count * 2);
  // Writers put the two arrays one after the other; then a single read
  // takes both (and the few bytes between them) into the tail of the
  // result, and each is widened where it lies: the earlier one into the
  // first half, the later one into the second.
  const bool aFirst = a.offset <= b.offset;
  const IntegerArray& early = aFirst ? a : b;
  const IntegerArray& late = aFirst ? b : a;
  // Overlapping arrays and arrays held in an entry are not adjacent and are read separately. The
  // gap is computed only when the later array starts at or after the earlier one's end, otherwise
  // the unsigned subtraction would wrap.
  const bool adjacent = !a.inEntry && !b.inEntry && early.offset + early.bytes <= late.offset;
  const std::uint64_t gap = adjacent ? late.offset - (early.offset + early.bytes) : 0;
  // The earlier array widens into the first half while the later one's raw
  // bytes wait at the end: that holds while the gap is at most what the
  // later array's elements grow by.
  const std::uint64_t span = early.bytes + gap + late.bytes;
  // The third test also keeps span within the result's 16 x count bytes. When the later array has
  // 8-byte elements it cannot grow, so only a gap of 0 passes. The last test is there because the
  // accessor takes a 32-bit length.
  if (!adjacent || gap > kMaxArrayGap || gap > (8 - late.width) * count || span > UINT32_MAX) {
    ReadIntegerArray(block, a, first, count, result.data());
    ReadIntegerArray(block, b, first, count, result.data() + count);
    return result;
  }
  // For 100 LONGs each and a gap of 8 bytes, span is 808 and from is 792. The earlier array's raw
  // bytes lie at 792 to 1191 and the later one's at 1200 to 1599; the first widens into 0 to 799,
  // the second into 800 to 1599.
  const std::uint64_t from = count * 16 - span;
  m_accessor.Seek(static_cast<std::int64_t>(early.offset));
  m_accessor.Read(reinterpret_cast<std::uint8_t*>(result.data()) + from, static_cast<std::uint32_t>(span),
                  qixString());
  // The earlier array first (its elements land below the later array's raw
  // bytes), then the later one into the second half.
  const auto* raw = reinterpret_cast<const std::uint8_t*>(result.data()) + from;
  Widen(raw, result.data(), count, early.type, m_littleEndian);
  Widen(raw + early.bytes + gap, result.data() + count, count, late.type, m_littleEndian);
  // The halves are in file order at this point, so they change places when tagB's array came
  // first.
  if (!aFirst)
    std::swap_ranges(result.begin(), result.begin() + static_cast<std::ptrdiff_t>(count),
                     result.begin() + static_cast<std::ptrdiff_t>(count));
  return result;
}

// Checks elements 0 to count - 1 once and records where they lie, together with the byte order, so
// that ReadPlacedIntegers needs neither the block nor the reader's state. The tag must be present.
qixTiffReader::IntegerArrayPlace qixTiffReader::PlaceTagIntegers(const qixTiffTagBlock& block, std::uint16_t tag,
                                                                std::uint64_t count) const
{
  block.Find(tag, nullptr, true);
  const IntegerArray array = CheckIntegerArray(block, block.IndexOf(tag), 0, count);
  IntegerArrayPlace place;
  place.type = array.type;
  place.width = array.width;
  place.offset = array.offset;
  place.inEntry = array.inEntry;
  place.littleEndian = m_littleEndian;
  return place;
}

// Reads from the file without looking at place.inEntry, so it is only for places where that is
// false. The range must lie within the count given to PlaceTagIntegers, as nothing is checked
// again, and its bytes must fit 32 bits.
void qixTiffReader::ReadPlacedIntegers(qixFileAccessor& accessor, const IntegerArrayPlace& place,
                                       std::uint64_t first, std::uint64_t count, std::uint64_t* out)
{
  if (count == 0)
    return;
  // One read into the tail of out, widened where it lies (as
  // ReadIntegerArray).
  const std::uint64_t bytes = count * place.width;
  const std::uint64_t from = count * 8 - bytes;
  // place.offset is that of element 0, so first is applied here: with 4-byte elements, first 1000
  // and count 50 seek 4000 bytes further and read 200 bytes into the second half of the 400 at
  // out.
  accessor.Seek(static_cast<std::int64_t>(place.offset + first * place.width));
  accessor.Read(reinterpret_cast<std::uint8_t*>(out) + from, static_cast<std::uint32_t>(bytes), qixString());
  Widen(reinterpret_cast<const std::uint8_t*>(out) + from, out, count, place.type, place.littleEndian);
}

std::vector<std::uint64_t> qixTiffReader::ReadTagIntegers(const qixTiffTagBlock& block, std::uint16_t tag)
{
  const qixTiffEntry* entry = block.Find(tag);
  if (!entry)
    return {};
  return ReadTagIntegers(block, tag, 0, entry->count);
}

qixVariant qixTiffReader::ReadAsciiValue(const qixTiffTagBlock& block, int index)
{
  const qixTiffEntry& entry = block.GetEntry(static_cast<std::size_t>(index));
  if (entry.count <= 1)
    return qixVariant(qixString());
  // The count of an ASCII tag includes the closing NUL: a DateTime of count 20 has 19 characters.
  // A count of 0 or 1 has no text and is answered above, which also keeps this subtraction from
  // wrapping.
  const std::uint64_t length = entry.count - 1;
  qixString text;
  // When AllowsInlineStrings is false, even a short text is looked up through the entry's value as
  // an offset.
  if (entry.count <= block.GetInlineCapacity() && AllowsInlineStrings()) {
    std::uint8_t bytes[8];
    block.GetInlineBytes(static_cast<std::size_t>(index), bytes);
    text.assign(reinterpret_cast<const char*>(bytes), length);
  } else {
    const std::uint64_t offset = qixTiffTagBlock::GetExtendedValue(entry, block.GetHighWord(static_cast<std::size_t>(index)));
    const auto fileSize = static_cast<std::uint64_t>(m_fileSize);
    // Text pointing outside the file is read as empty instead of throwing as CheckRange would, so
    // a bad description does not stop the caller. Only a text over the limit throws.
    if (offset > fileSize || length > fileSize - offset)
      return qixVariant(qixString());
    if (length > kMaxTextBytes)
      throw qixImageException(1037, FormatString("TIFF tag 0x%x: text of %" PRIu64 " bytes exceeds the limit",
                                                 entry.tag, length));
    text.resize(length);
    m_accessor.Seek(static_cast<std::int64_t>(offset));
    m_accessor.Read(text.data(), static_cast<std::uint32_t>(length), qixString());
  }
  // An ASCII tag may hold several strings separated by NULs; only the first is kept.
  const std::size_t nul = text.find('\0');
  if (nul != qixString::npos)
    text.resize(nul);
  return qixVariant(text);
}

// Reads the one element of an 8-byte type. BigTIFF holds it in the entry, classic TIFF at an
// offset; an offset without 8 bytes left in the file gives 0 instead of an exception.
qixVariant qixTiffReader::ReadEightByteValue(const qixTiffTagBlock& block, int index, const char* labelPattern)
{
  const qixTiffEntry& entry = block.GetEntry(static_cast<std::size_t>(index));
  std::uint8_t bytes[8];
  if (block.IsInline(entry)) {
    block.GetInlineBytes(static_cast<std::size_t>(index), bytes);
  } else {
    const std::uint64_t offset = qixTiffTagBlock::GetExtendedValue(entry, block.GetHighWord(static_cast<std::size_t>(index)));
    const auto fileSize = static_cast<std::uint64_t>(m_fileSize);
    if (offset > fileSize || fileSize - offset < 8)
      return qixVariant(0);
    m_accessor.Seek(static_cast<std::int64_t>(offset));
    m_accessor.Read(bytes, 8, FormatString(labelPattern, entry.tag));
    TiffSwapValues(bytes, entry.type, 1, block.IsLittleEndian());
  }
  switch (entry.type) {
    case TiffRational:
    case TiffSRational: {
      std::uint32_t numerator;
      std::uint32_t denominator;
      std::memcpy(&numerator, bytes, 4);
      std::memcpy(&denominator, bytes + 4, 4);
      // A zero denominator gives 0, so no infinity or NaN reaches the caller. Otherwise 3000000 /
      // 10000 gives 300.0.
      if (denominator == 0)
        return qixVariant(0);
      if (entry.type == TiffRational)
        return qixVariant(static_cast<double>(numerator) / denominator);
      // Both halves are cast to signed before dividing; without that, -1 / 2 would come out as
      // 4294967295 / 2.
      return qixVariant(static_cast<double>(static_cast<std::int32_t>(numerator)) /
                        static_cast<std::int32_t>(denominator));
    }
    case TiffDouble: {
      double value;
      std::memcpy(&value, bytes, 8);
      return qixVariant(value);
    }
    case TiffSLong8: {
      std::int64_t value;
      std::memcpy(&value, bytes, 8);
      return qixVariant(value);
    }
    default: {
      std::uint64_t value;
      std::memcpy(&value, bytes, 8);
      return qixVariant(value);
    }
  }
}

// Gives a tag's single value as a variant of matching type, or an empty variant when the tag is
// missing. IFD and IFD8 are not among the types taken here and throw; ReadTagIntegers accepts
// them.
qixVariant qixTiffReader::GetTagValue(const qixTiffTagBlock& block, std::uint16_t tag)
{
  const int index = block.IndexOf(tag);
  if (index < 0)
    return qixVariant();
  const qixTiffEntry& entry = block.GetEntry(static_cast<std::size_t>(index));
  // Text comes before the count test, because its count is a number of characters and is rarely 1.
  if (entry.type == TiffAscii)
    return ReadAsciiValue(block, index);
  if (entry.count != 1)
    throw qixImageException(1033, "attempt to read multi-value tag as single");

  // For types of up to 4 bytes the value is in the entry itself. The 8-byte types ignore these
  // bytes and go through ReadEightByteValue, which follows the offset where there is one.
  std::uint8_t bytes[8];
  block.GetInlineBytes(static_cast<std::size_t>(index), bytes);
  switch (entry.type) {
    case TiffByte:
      return qixVariant(static_cast<unsigned>(bytes[0]));
    case TiffSByte:
      return qixVariant(static_cast<int>(static_cast<std::int8_t>(bytes[0])));
    case TiffShort:
    case TiffSShort: {
      std::uint16_t v;
      std::memcpy(&v, bytes, 2);
      return entry.type == TiffShort ? qixVariant(static_cast<unsigned>(v))
                                     : qixVariant(static_cast<int>(static_cast<std::int16_t>(v)));
    }
    case TiffSLong: {
      std::int32_t v;
      std::memcpy(&v, bytes, 4);
      return qixVariant(v);
    }
    case TiffLong: {
      // Classic files of 4 GiB and more keep the high words of LONG offsets
      // in the maker's extension; in BigTIFF the high word is padding.
      if (block.IsBigTiff())
        return qixVariant(entry.value);
      return qixVariant(static_cast<std::uint64_t>(
          qixTiffTagBlock::GetExtendedValue(entry, block.GetHighWord(static_cast<std::size_t>(index)))));
    }
    case TiffFloat: {
      float v;
      std::memcpy(&v, bytes, 4);
      return qixVariant(v);
    }
    case TiffRational:
      return ReadEightByteValue(block, index, "Rational Tag:0x%x");
    case TiffSRational:
      return ReadEightByteValue(block, index, "SRational Tag:0x%x");
    case TiffDouble:
      return ReadEightByteValue(block, index, "Double Tag:0x%x");
    case TiffLong8:
    case TiffSLong8:
      return ReadEightByteValue(block, index, "Long8 Tag:0x%x");
    case TiffUndefined:
      throw qixImageException(1033, "undefined datatype");
    default:
      throw qixImageException(1033, "unrecognised datatype");
  }
}

// Returns null when the directory has no profile. The size is held to the tile limit before
// ReadValues allocates anything.
qixColorProfilePtr qixTiffReader::GetEmbeddedColorProfile(const qixTiffTagBlock& block)
{
  const int index = block.IndexOf(qixTiffTag::InterColorProfile);
  if (index < 0)
    return nullptr;
  const qixTiffEntry& entry = block.GetEntry(static_cast<std::size_t>(index));
  const std::uint64_t size = Multiply(entry.count, static_cast<std::uint64_t>(TiffFieldWidth(entry.type)));
  if (size > static_cast<std::uint64_t>(qixLimits::kMaxTileBytes))
    throw qixImageException(1037, FormatString("embedded colour profile of %" PRIu64 " bytes exceeds the limit", size));
  std::vector<std::uint8_t> bytes = ReadValues(block, index, 0, entry.count, "Colour profile data from file region");
  // A profile is a byte stream, so the swap done by ReadValues is undone here; this matters only
  // when the tag's type is wider than one byte.
  TiffSwapValues(bytes.data(), entry.type, entry.count, block.IsLittleEndian());
  qixBuffer buffer;
  buffer.Assign(bytes.data(), bytes.size(), "Colour profile data from file region");
  return std::make_shared<const qixColorProfile>(buffer);
}

bool qixTiffReader::IsMakerFile(const qixTiffTagBlock& block)
{
  // A Make that is not text names no maker.
  const qixTiffEntry* make = block.Find(qixTiffTag::Make);
  // The type test must come first: GetTagValue throws for a numeric Make with several elements,
  // while this question should simply be answered with false.
  if (!make || make->type != TiffAscii)
    return false;
  return EqualsNoCase(GetTagValue(block, qixTiffTag::Make).GetString(), "Veltrane");
}

namespace {

// One hook for the whole process, shared by all readers. As a function-local static it exists from
// the first call on, so it can be installed during static initialisation too, and the atomic lets
// one thread install it while another reads it.
std::atomic<qixTiffReader::MakerTagReader>& InstalledMakerTagReader()
{
  static std::atomic<qixTiffReader::MakerTagReader> reader{nullptr};
  return reader;
}

}  // namespace

void qixTiffReader::SetMakerTagReader(MakerTagReader reader)
{
  InstalledMakerTagReader().store(reader);
}

void qixTiffReader::ReadPrivateTags(const qixTiffTagBlock& block, qixImage& image)
{
  // The pointer is loaded once, so the one tested is the one called even if another thread
  // replaces it meanwhile. With none installed, private tags are passed over.
  if (const MakerTagReader reader = InstalledMakerTagReader().load())
    reader(*this, block, image);
}

// Tag 0 for both means that there are no companion arrays with high words for the offsets and byte
// counts.
void qixTiffReader::GetOffsetHighWordTags(std::uint16_t& offsetsTag, std::uint16_t& countsTag) const
{
  offsetsTag = 0;
  countsTag = 0;
}


// Makes no image. The region is passed by value, so it is destroyed with the call and the caller
// cannot go on using it after getting null.
std::unique_ptr<qixImage> qixTiffReader::CreateJpegStripImage(const qixTiffTagBlock&, std::unique_ptr<qixFileRegion>,
                                                              const qixSize&)
{
  return nullptr;
}

// Creates the cache on first use, so a reader that never asks for it has none. Later calls return
// the same one; a holder that copies the pointer keeps the cache alive beyond the reader, whereas
// the returned reference is only good as long as the reader.
const std::shared_ptr<qixTileCache>& qixTiffReader::GetDecodedTileCache()
{
  if (!m_decodedTiles) {
    m_decodedTiles = std::make_shared<qixTileCache>();
    m_decodedTiles->SetDecodedCapacity(kDecodedTileBytes);
  }
  return m_decodedTiles;
}
