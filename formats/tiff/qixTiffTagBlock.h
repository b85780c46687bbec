#pragma once
// qixTiffTagBlock: the entries of one TIFF image file directory (IFD), as
// read from a file by the TIFF reader (formats/tiff/qixTiffReader.h) or as
// built by a writer before it writes the directory.
//
// Every entry is kept in the 12-byte classic shape {tag, field type, count,
// value} plus one 32-bit high word, all in the machine's byte order:
//   - data that fit into the entry (4 bytes in classic TIFF, 8 in BigTIFF)
//     are held in the value and, for BigTIFF, the high word: each element of
//     the field type sits where the file stores it, converted to the
//     machine's order element by element (a SHORT pair stays a SHORT pair);
//   - larger data are addressed by their offset, value | high word << 32
//     (GetExtendedValue). Classic files of 4 GiB and more carry the high
//     words of their offsets in the maker's extension after the directory.
// A BigTIFF count above 2^32 - 1 is refused when read, so counts are 32-bit.
//
// Writing produces little-endian classic TIFF only.
//
// Failures (all logged):
//   qixException 1037 "too many tags", "too many values for tag" (BigTIFF);
//   qixImageException 1037 for a directory that runs past the end of the file;
//   qixImageException 1027 "0x%x" for a missing tag asked for with the throw
//   flag; qixException 8 for more than 65,535 entries in a block to write;
//   the accessor's read and write errors (code 4 and 5 with the label).
//
// Not synchronised: a block belongs to one reader or writer at a time.
#include "files/qixFile.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// TIFF field types.
enum qixTiffFieldType : std::uint16_t {
  TiffByte = 1,
  TiffAscii = 2,
  TiffShort = 3,
  TiffLong = 4,
  TiffRational = 5,
  TiffSByte = 6,
  TiffUndefined = 7,
  TiffSShort = 8,
  TiffSLong = 9,
  TiffSRational = 10,
  TiffFloat = 11,
  TiffDouble = 12,
  TiffIfd = 13,
  TiffLong8 = 16,
  TiffSLong8 = 17,
  TiffIfd8 = 18,
};

// Bytes of one element of the field type: 1 for BYTE, SBYTE, ASCII and
// UNDEFINED, 2 for SHORT and SSHORT, 8 for RATIONAL, SRATIONAL, DOUBLE,
// LONG8, SLONG8 and IFD8, 4 for every other type (LONG, SLONG, FLOAT, IFD and
// types this reader does not know).
int TiffFieldWidth(std::uint16_t type);

// The tag numbers this family reads or writes.
namespace qixTiffTag {
inline constexpr std::uint16_t NewSubfileType = 254;
inline constexpr std::uint16_t ImageWidth = 256;
inline constexpr std::uint16_t ImageLength = 257;
inline constexpr std::uint16_t BitsPerSample = 258;
inline constexpr std::uint16_t Compression = 259;
inline constexpr std::uint16_t Photometric = 262;
inline constexpr std::uint16_t FillOrder = 266;
inline constexpr std::uint16_t ImageDescription = 270;
inline constexpr std::uint16_t Make = 271;
inline constexpr std::uint16_t Model = 272;
inline constexpr std::uint16_t StripOffsets = 273;
inline constexpr std::uint16_t SamplesPerPixel = 277;
inline constexpr std::uint16_t RowsPerStrip = 278;
inline constexpr std::uint16_t StripByteCounts = 279;
inline constexpr std::uint16_t XResolution = 282;
inline constexpr std::uint16_t YResolution = 283;
inline constexpr std::uint16_t PlanarConfiguration = 284;
inline constexpr std::uint16_t ResolutionUnit = 296;
inline constexpr std::uint16_t Software = 305;
inline constexpr std::uint16_t DateTime = 306;
inline constexpr std::uint16_t Predictor = 317;
inline constexpr std::uint16_t TileWidth = 322;
inline constexpr std::uint16_t TileLength = 323;
inline constexpr std::uint16_t TileOffsets = 324;
inline constexpr std::uint16_t TileByteCounts = 325;
inline constexpr std::uint16_t SubIFDs = 330;
inline constexpr std::uint16_t SampleFormat = 339;
inline constexpr std::uint16_t JpegTables = 347;
inline constexpr std::uint16_t ReferenceBlackWhite = 532;
inline constexpr std::uint16_t Copyright = 33432;
inline constexpr std::uint16_t InterColorProfile = 34675;
}  // namespace qixTiffTag

// One entry in the classic shape, machine byte order.
struct qixTiffEntry {
  std::uint16_t tag = 0;
  std::uint16_t type = 0;
  std::uint32_t count = 0;
  std::uint32_t value = 0;
};
static_assert(sizeof(qixTiffEntry) == 12, "a TIFF entry is 12 bytes");

class qixTiffTagBlock final {
 public:
  qixTiffTagBlock() = default;

  // Empties the block and makes room for capacity entries.
  void Reset(std::uint32_t capacity);
  // Appends the entry with high word 0; when the block is full its room is
  // doubled first (the entries are kept).
  void Add(const qixTiffEntry& entry);
  void AddEntry(std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::uint32_t value)
  {
    Add(qixTiffEntry{tag, type, count, value});
  }
  // Orders the entries by ascending tag, moving each high word with its
  // entry; entries with equal tags keep their order.
  void Sort();
  // Sorts, then writes at the accessor's position the 16-bit entry count,
  // the 12-byte entries and a 32-bit next-directory offset of 0, as
  // little-endian classic TIFF. More than 65,535 entries: qixException 8.
  void Write(qixFileAccessor& accessor);

  // Reads the directory at the accessor's current position (see the file
  // layout in qixTiffReader.h) and returns the offset of the next directory
  // (0 at the end of the chain). directoryOffset is that position, for the
  // size check against fileSize; fileSize also decides whether a classic
  // directory carries the maker's high words (files of 2^32 bytes or more).
  // The block is emptied first and keeps whatever it read when it throws.
  std::uint64_t Read(qixFileAccessor& accessor, bool littleEndian, bool bigTiff, std::int64_t directoryOffset,
                     std::int64_t fileSize);

  // The entry of the tag (first in entry order) with its high word, or null;
  // with throwIfMissing a missing tag throws qixImageException 1027 "0x%x".
  const qixTiffEntry* Find(std::uint16_t tag, std::uint32_t* highWord = nullptr,
                           bool throwIfMissing = false) const;
  const qixTiffEntry* FindTag(std::uint16_t tag, std::uint32_t* highWord = nullptr,
                              bool throwIfMissing = false) const
  {
    return Find(tag, highWord, throwIfMissing);
  }
  // Index of the tag's entry, or -1.
  int IndexOf(std::uint16_t tag) const;

  std::uint16_t GetCount() const { return static_cast<std::uint16_t>(m_entries.size()); }
  std::size_t GetCapacity() const { return m_capacity; }
  const qixTiffEntry& GetEntry(std::size_t index) const { return m_entries.at(index); }
  std::uint32_t GetHighWord(std::size_t index) const { return m_highWords.at(index); }
  // Whether the block was read from a BigTIFF file (entries hold 8 inline
  // bytes) and from a little-endian one; a block built by Add is classic
  // little-endian.
  bool IsBigTiff() const { return m_bigTiff; }
  bool IsLittleEndian() const { return m_littleEndian; }

  // (high word << 32) | value: the offset of data that do not fit inline.
  static std::uint64_t GetExtendedValue(const qixTiffEntry& entry, std::uint32_t highWord)
  {
    return (static_cast<std::uint64_t>(highWord) << 32) | entry.value;
  }
  // Bytes of data that an entry holds inline: 4 classic, 8 BigTIFF.
  std::uint32_t GetInlineCapacity() const { return m_bigTiff ? 8u : 4u; }
  // Whether the entry's data (count x field width) fit inline.
  bool IsInline(const qixTiffEntry& entry) const;
  // The 8 inline bytes of the entry at index (value, then high word) in the
  // machine's order.
  void GetInlineBytes(std::size_t index, std::uint8_t bytes[8]) const;

 private:
  void Grow();

  std::vector<qixTiffEntry> m_entries;
  std::vector<std::uint32_t> m_highWords;
  std::size_t m_capacity = 0;
  bool m_bigTiff = false;
  bool m_littleEndian = true;
};

// The name under which writers of tiled TIFF files know the block.
using qixTiffDirectory = qixTiffTagBlock;

// Byte-order helpers of the TIFF family: an unsigned number of 2, 4 or 8
// bytes stored in the given order.
std::uint16_t TiffLoad16(const std::uint8_t* bytes, bool littleEndian);
std::uint32_t TiffLoad32(const std::uint8_t* bytes, bool littleEndian);
std::uint64_t TiffLoad64(const std::uint8_t* bytes, bool littleEndian);
// Converts count elements of width bytes between the file's order and the
// machine's, in place (nothing to do when they agree).
void TiffSwapElements(std::uint8_t* bytes, std::size_t count, int width, bool littleEndian);
// The same for count values of a field type: each element of its width, a
// RATIONAL or SRATIONAL as two 32-bit numbers. Converting twice restores
// the bytes.
void TiffSwapValues(std::uint8_t* bytes, std::uint16_t type, std::size_t count, bool littleEndian);
