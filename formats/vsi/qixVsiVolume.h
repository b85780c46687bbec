#pragma once
// VSI property volumes: the tree in which a .vsi file keeps its structure and
// metadata. A volume is a 24-byte header (optionally followed by a UTF-16
// name) and a chain of 16-byte field headers; each field carries a tag, a
// size (or, for an inline field, a 32-bit value) and, behind its header,
// either a value or a nested volume. Offsets inside a volume are relative
// to the volume's own file offset; numbers are little-endian.
//
// This file reads one volume's field chain and offers the typed readers
// through which every VSI part takes values out of field data. It gives tags
// no meaning: the reader of each volume follows the tags it knows.
//
// Hostile input: the count word of a named volume is at least 2^27, so the
// chain is also bounded by the bytes left in the file (16 per field header)
// and a chain that comes back to an offset already read is refused with
// qixImageException 1037; a field's data is read only when it lies within
// the file. Short reads throw the accessor's error naming the read label.
//
// Threads: a volume is read once by the thread that opens the slide.
#include "files/qixFile.h"
#include "foundation/qixBuffer.h"
#include "foundation/qixColor.h"
#include "foundation/qixDateTime.h"
#include "foundation/qixString.h"

#include <cstdint>
#include <map>
#include <unordered_set>
#include <utility>
#include <vector>

// Bit 27 of a field's type word: a 32-bit additional word follows the header.
inline constexpr std::uint32_t kVsiFieldAdditional = 0x08000000u;
// Bit 30 of a field's type word: the size word is the value.
inline constexpr std::uint32_t kVsiFieldInline = 0x40000000u;
// Bit 27 of a volume's count word: a name follows the volume header.
inline constexpr std::uint32_t kVsiVolumeNamed = 0x08000000u;

// One field as read from its header.
struct qixVsiDataField {
  std::uint32_t type = 0;
  std::uint32_t tag = 0;
  std::uint32_t next = 0;        // next field header, relative to the volume
  std::uint32_t size = 0;        // data bytes, or the inline value
  std::uint32_t additional = 0;  // meaningful only with kVsiFieldAdditional
  std::uint64_t dataPosition = 0;  // absolute file offset behind the header

  bool IsInline() const { return (type & kVsiFieldInline) != 0; }
  bool HasAdditional() const { return (type & kVsiFieldAdditional) != 0; }

  // The field's bytes: the 4 value bytes of an inline field, otherwise the
  // data (refused with 1037 when it reaches beyond the file).
  void GetDataAsBuffer(qixFileAccessor& accessor, qixBuffer& buffer) const;
  // The IEEE double of a non-inline field of exactly 8 bytes; otherwise the
  // default.
  double GetData(qixFileAccessor& accessor, double fallback) const;
  // UTF-8 text: an inline field gives its 4 value bytes as they are, size 0
  // the empty text, otherwise UTF-16LE data of size bytes.
  qixString GetText(qixFileAccessor& accessor) const;
  // Two doubles from exactly 16 bytes; otherwise, or on any
  // qixImageException while reading, the default.
  std::pair<double, double> GetRealPair(qixFileAccessor& accessor, std::pair<double, double> fallback) const;
  // Exactly three bytes, else qixImageException 1037 "Unexpected data length".
  void GetBytes3(qixFileAccessor& accessor, std::uint8_t bytes[3]) const;
  // GetBytes3 as 8-bit red, green, blue; the default on any qixImageException.
  qixColor GetColor(qixFileAccessor& accessor, const qixColor& fallback) const;
  // Entries of 12 bytes (three floats red, green, blue); data of another
  // length leaves the array as it was.
  void GetColorArray(qixFileAccessor& accessor, std::vector<qixColor>& colours) const;
  // The integer rule: the value word of an inline field, the u32 of a 4-byte
  // field, otherwise the fallback.
  std::uint32_t GetInteger(qixFileAccessor& accessor, std::uint32_t fallback) const;
  // True when the integer rule gives a value (inline or 4 bytes).
  bool HasInteger() const { return IsInline() || size == 4; }
  // The time rule: seconds since 1970 from a non-inline 8-byte field; any
  // other field the time 0.
  qixDateTime GetTime(qixFileAccessor& accessor) const;
};

class qixVsiVolume {
 public:
  // Empty, not read.
  qixVsiVolume() = default;
  // Reads the volume at the offset (see Read).
  qixVsiVolume(qixFileAccessor& accessor, std::uint64_t offset);

  // Reads the header, the name and the field chain. The caller's accessor is
  // left behind the header and name; the chain is read through an accessor
  // of its own. The read flag is set only when everything was read.
  void Read(qixFileAccessor& accessor, std::uint64_t offset);
  // The header and name part of Read.
  void ReadHeader(qixFileAccessor& accessor);

  bool IsRead() const { return m_read; }
  std::uint64_t GetOffset() const { return m_offset; }
  std::uint32_t GetCountWord() const { return m_countWord; }
  std::uint64_t GetFirstField() const { return m_firstField; }
  const qixString& GetName() const { return m_name; }

  // The first field with the tag in chain order, or null.
  const qixVsiDataField* Find(std::uint32_t tag) const;
  // All fields with the tag, in chain order.
  std::vector<const qixVsiDataField*> FindAll(std::uint32_t tag) const;
  // Every field in chain order.
  const std::vector<qixVsiDataField>& GetFields() const { return m_fields; }

 private:
  std::uint64_t m_offset = 0;
  std::uint16_t m_word0 = 0;
  std::uint16_t m_word1 = 0;
  std::uint32_t m_word2 = 0;
  std::uint64_t m_firstField = 0;
  std::uint32_t m_countWord = 0;
  std::uint32_t m_word5 = 0;
  std::uint32_t m_nameSize = 0;
  qixString m_name;
  std::vector<qixVsiDataField> m_fields;  // chain order
  std::multimap<std::uint32_t, std::size_t> m_byTag;
  bool m_read = false;
};

// The cursor of one walk over a field chain, through an accessor of its own.
class qixVsiFieldReader {
 public:
  // limit: the most fields the walk reads (the count word, further bounded
  // by the bytes of the file behind the volume).
  qixVsiFieldReader(qixFileAccessor accessor, std::uint64_t volumeOffset, std::uint64_t first, std::uint32_t limit);

  // Reads the next field header when fewer than the limit were read and the
  // next offset is not 0, and returns whether one was read. A chain that
  // comes back to an offset already read throws qixImageException 1037.
  bool Next();
  const qixVsiDataField& GetField() const { return m_field; }

 private:
  qixFileAccessor m_accessor;
  std::uint64_t m_volumeOffset;
  std::uint64_t m_next;
  std::uint32_t m_limit;
  std::uint32_t m_count = 0;
  qixVsiDataField m_field;
  std::unordered_set<std::uint64_t> m_seen;  // field offsets read
};

// Little-endian loads from a byte block.
std::uint16_t LoadVsiU16(const std::uint8_t* bytes);
std::uint32_t LoadVsiU32(const std::uint8_t* bytes);
std::uint64_t LoadVsiU64(const std::uint8_t* bytes);
// Reads exactly count bytes (the accessor's error on a short read).
void ReadVsiBytes(qixFileAccessor& accessor, void* buffer, std::uint32_t count, const char* label);
std::uint32_t ReadVsiU32(qixFileAccessor& accessor, const char* label);
// Throws qixImageException 1037 with the text.
[[noreturn]] void ThrowVsiError(const qixString& message);
