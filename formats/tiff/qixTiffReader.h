#pragma once
// qixTiffReader: the TIFF and BigTIFF container as every TIFF-based reader of
// the system reads it. It parses the header, walks the chain of image file
// directories (IFDs) into qixTiffTagBlocks, converts entry values to
// qixVariants and reads tag arrays; CreateImage (qixTiffReaderImage.cpp)
// turns one directory into an image.
//
// File layout as read (numbers in the file's byte order unless said):
//   0  2  "II" little-endian; anything else big-endian
//   2  2  42 classic TIFF, 43 BigTIFF
//   classic: 4 4  first IFD offset; 8 4  its high 32 bits, little-endian,
//            used only in files of 2^32 bytes or more (the maker's extension)
//   BigTIFF: 4 2  offset size, must be 8; 8 8  first IFD offset
//   Classic IFD: u16 count, count x {u16 tag, u16 type, u32 count, u32
//   value-or-offset}, u32 next offset; in files of 2^32 bytes or more the
//   maker's extension follows: u32 high word of the next offset, then one
//   u32 high word per entry. BigTIFF IFD: u64 count, count x {u16 tag, u16
//   type, u64 count, 8-byte value-or-offset}, u64 next offset.
// The header is read as 12 bytes, so a shorter file fails with a read error.
//
// Everything taken from the file is checked before it is used: directory,
// tag data, strip and tile ranges must lie inside the file, sizes stay within
// foundation/qixLimits.h, and a directory offset that was visited before (a
// chain or SubIFD tree that loops) is refused.
//
// Failures (qixImageException unless said, all logged):
//   6     a version other than 42 or 43 ("<file> is not a TIFF file: it
//         does not start with a TIFF or BigTIFF header"); a BigTIFF
//         offset size other than 8 ("invalid offset size in BigTIFF image "
//         and the file's name);
//   1033  "Circular IFD reference detected"; "attempt to read multi-value tag
//         as single"; "undefined datatype"; "unrecognised datatype";
//         "incorrect number of elements in TIFF tag"; "TIFF tag 0x%x holds
//         no integers";
//   1037  data that lie outside the file or exceed the limits (the message
//         gives the offset, size and file size); qixException 1037 "too many
//         tags" / "too many values for tag" (BigTIFF);
//   1027  "0x%x": a required tag is missing;
//   4     short reads of the accessor, with the read's label.
//
// Ownership and threads: the file is borrowed and must outlive the reader and
// every image it builds (the images hold regions over it). A reader is used
// by one thread, for one open operation; the images it builds do not need it.
//
// Decoded tiles: the tiles that cost much to decode (JPEG 2000, deflate and
// LZW) of every directory the reader builds - all levels, planes and
// associated images of one file - share one cache of decoded tiles
// (image/qixTileCache.h) of kDecodedTileBytes, which the tile prototypes
// hold: it goes with the last image of the file, and each image's entries
// with that image. 32 MiB hold about 170 tiles of 256 x 256 colour pixels,
// the tiles of a full view of a large display with a ring around it, so
// that view tiles straddling stored tiles, regions read again and panning
// back decode each stored tile once, while a viewer with many slides open
// stays within a known bound per slide.
#include "files/qixFile.h"
#include "files/qixFileRegion.h"
#include "formats/tiff/qixTiffTagBlock.h"
#include "foundation/qixBuffer.h"
#include "foundation/qixVariant.h"
#include "image/qixImage.h"
#include "image/qixTileCache.h"

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

class qixTiffReader {
 public:
  // Opens an accessor for reading at offset 0, stores the file size and
  // reads the header (only when the accessor reports that it is open).
  // Throws the accessor's open errors and the header errors above.
  explicit qixTiffReader(qixFile* file);
  virtual ~qixTiffReader();
  qixTiffReader(const qixTiffReader&) = delete;
  qixTiffReader& operator=(const qixTiffReader&) = delete;

  // Reads the directory at offset into the block and sets offset to the next
  // directory's; returns whether there is one (offset not 0). With check, an
  // offset read before by this reader throws 1033 "Circular IFD reference
  // detected"; every caller passes true, so one set covers the main chain and
  // all SubIFDs. A reader without a header refuses with 6.
  bool ReadDirectory(std::int64_t& offset, qixTiffTagBlock& block, bool check = true);

  // The single value of a tag as a variant (null when the tag is missing):
  // BYTE, SHORT, LONG, LONG8 unsigned integers; SBYTE, SSHORT, SLONG, SLONG8
  // signed; FLOAT and DOUBLE doubles; RATIONAL and SRATIONAL the quotient as a
  // double (integer 0 when the data lie outside the file or the denominator is
  // 0); ASCII text up to its first NUL (empty when it lies outside the file).
  // Counts other than 1 are refused except for ASCII.
  qixVariant GetTagValue(const qixTiffTagBlock& block, std::uint16_t tag);

  // Elements first .. first + count - 1 of the tag, raw in the file's byte
  // order, each of its field type's width (TiffFieldWidth), taken from the
  // entry itself when the whole data fit there. A missing tag gives an empty
  // buffer; too few elements throw 1033 "incorrect number of elements in TIFF
  // tag".
  qixBuffer ReadTagArray(const qixTiffTagBlock& block, std::uint16_t tag, std::uint64_t first, std::uint64_t count);
  // All of the tag's data, raw as ReadTagArray. A missing tag gives an empty
  // buffer, or throws 1027 "0x%x" with throwIfMissing.
  qixBuffer ReadTagData(const qixTiffTagBlock& block, std::uint16_t tag, bool throwIfMissing);
  // Elements of an integer tag (BYTE, SHORT, LONG, IFD, LONG8, IFD8 and their
  // signed forms) converted to the machine's order; as ReadTagArray
  // otherwise. A missing tag gives an empty list.
  std::vector<std::uint64_t> ReadTagIntegers(const qixTiffTagBlock& block, std::uint16_t tag, std::uint64_t first,
                                             std::uint64_t count);
  std::vector<std::uint64_t> ReadTagIntegers(const qixTiffTagBlock& block, std::uint16_t tag);
  // Elements first .. first + count - 1 of two integer tags (strip or tile
  // offsets and byte counts): tagA's, then tagB's, 2 x count in all. A
  // missing tag throws 1027 "0x%x"; otherwise checked and refused as two
  // ReadTagIntegers calls in that order would be. When the two arrays follow
  // each other in the file (at most kMaxArrayGap bytes apart) one read takes
  // both.
  std::vector<std::uint64_t> ReadTagIntegerPair(const qixTiffTagBlock& block, std::uint16_t tagA, std::uint16_t tagB,
                                                std::uint64_t first, std::uint64_t count);
  static constexpr std::uint64_t kMaxArrayGap = 4096;

  // Where the first count elements of an integer tag lie in the file, to be
  // read later without the reader (ReadPlacedIntegers): checked as
  // ReadTagIntegers checks them (1033, 1037 as there), a missing tag
  // throwing 1027 "0x%x". inEntry when the entry holds them (not placed).
  struct IntegerArrayPlace {
    std::uint16_t type = 0;
    std::uint64_t width = 0;
    std::uint64_t offset = 0;
    bool inEntry = false;
    bool littleEndian = true;
  };
  IntegerArrayPlace PlaceTagIntegers(const qixTiffTagBlock& block, std::uint16_t tag, std::uint64_t count) const;
  // Elements first .. first + count - 1 of a placed array (not inEntry),
  // read through an accessor of the file into out[0 .. count - 1] in the
  // machine's order; the file's read errors pass on.
  static void ReadPlacedIntegers(qixFileAccessor& accessor, const IntegerArrayPlace& place, std::uint64_t first,
                                 std::uint64_t count, std::uint64_t* out);

  // Turns one directory into an image (formats/tiff/qixTiffReaderImage.cpp):
  // strips or tiles by compression, planes, colour profile, standard
  // metadata, physical size and SubIFDs as pyramid levels. A compression it
  // does not support throws 1028 "unsupported compression scheme (0x%x) found
  // in TIFF file '%s'" with throwOnUnsupported, else gives null. Signed
  // 8- and 16-bit samples come out offset into the unsigned range of the
  // same depth (-128 -> 0, 0 -> 128) and MinIsWhite grey inverted, for
  // uncompressed, LZW and deflate data (see qixTiffLayout.h).
  std::unique_ptr<qixImage> CreateImage(const qixTiffTagBlock& block, bool throwOnUnsupported);
  // Bits per sample of the directory for the compression (8 for compressions
  // other than none, LZW and deflate). Throws 1028 for types other than SHORT
  // or LONG, counts other than 1, 3 or the 2 or 4 samples of a pixel with an
  // extra sample, and channels of different depths.
  int ReadBitsPerSample(const qixTiffTagBlock& block, int compression);

  // Virtual hooks of readers of derived formats.
  // The ICC profile of tag 34675 (InterColorProfile), or null.
  virtual qixColorProfilePtr GetEmbeddedColorProfile(const qixTiffTagBlock& block);
  // Whether ASCII values of up to 4 (classic) or 8 (BigTIFF) bytes are held
  // in the entry. True here.
  virtual bool AllowsInlineStrings() const { return true; }
  // Whether the directory's Make (271) is "Veltrane", without regard to case.
  virtual bool IsMakerFile(const qixTiffTagBlock& block);
  // Tags holding the high 32 bits of strip or tile offsets and byte counts;
  // 0 and 0 here (none).
  virtual void GetOffsetHighWordTags(std::uint16_t& offsetsTag, std::uint16_t& countsTag) const;
  // Whether this reader decodes JPEG strips (compression 7) itself, through
  // CreateJpegStripImage. False here: JPEG strips and tiles take the shared
  // path with the directory's JPEGTables.
  virtual bool SupportsJpegStrips() const { return false; }
  // The image of a directory's JPEG strip (the region is the strip's bytes,
  // size the directory's pixel size); called only when SupportsJpegStrips.
  // Null is reported as an unsupported compression.
  virtual std::unique_ptr<qixImage> CreateJpegStripImage(const qixTiffTagBlock& block,
                                                         std::unique_ptr<qixFileRegion> region, const qixSize& size);
  // Applies the maker's private tags of the directory to the image; called
  // by CreateImage when IsMakerFile. Here the maker's tag reader installed
  // with SetMakerTagReader (none: nothing is applied); the maker's own reader
  // overrides it. Tag reading errors pass on.
  virtual void ReadPrivateTags(const qixTiffTagBlock& block, qixImage& image);

  // How a generic reader applies the maker's private tags to a directory of
  // a plain TIFF file whose Make is the maker's. The maker's format family
  // installs its tag reader when the program starts
  // (formats/qixi/qixTiffPrivateTags.cpp); null removes it. Any thread.
  using MakerTagReader = void (*)(qixTiffReader& reader, const qixTiffTagBlock& block, qixImage& image);
  static void SetMakerTagReader(MakerTagReader reader);

  bool IsBigTiff() const { return m_bigTiff; }
  bool IsLittleEndian() const { return m_littleEndian; }
  std::int64_t GetFileSize() const { return m_fileSize; }
  std::int64_t GetFirstIfdOffset() const { return m_firstIfdOffset; }
  qixFile* GetFile() const { return m_file; }
  qixString GetFilenameText() const;
  // The reader's own directory block, for callers that walk one at a time.
  qixTiffTagBlock& GetTagBlock() { return m_tagBlock; }
  // The reader's accessor on the file (positioned anew by every read).
  qixFileAccessor& GetFileAccessor() { return m_accessor; }
  // Throws 1037 unless [offset, offset + size) lies inside the file.
  void CheckRange(std::uint64_t offset, std::uint64_t size, const char* what) const;

  // The cache of decoded tiles shared by the images this reader builds.
  static constexpr std::uint64_t kDecodedTileBytes = std::uint64_t{32} << 20;
  const std::shared_ptr<qixTileCache>& GetDecodedTileCache();

 protected:
  // count values of the entry from element first, in the machine's order.
  std::vector<std::uint8_t> ReadValues(const qixTiffTagBlock& block, int index, std::uint64_t first,
                                       std::uint64_t count, const qixString& label);
  qixFileAccessor& GetAccessor() { return m_accessor; }

 private:
  // Where an integer array's elements lie, checked before anything is
  // allocated for them: the type holds integers, the entry has the elements,
  // their size is within the limits and (unless held in the entry) they lie
  // inside the file.
  struct IntegerArray {
    int index = 0;
    std::uint16_t type = 0;
    std::uint64_t width = 0;
    std::uint64_t bytes = 0;
    std::uint64_t offset = 0;
    bool inEntry = false;
  };
  IntegerArray CheckIntegerArray(const qixTiffTagBlock& block, int index, std::uint64_t first,
                                 std::uint64_t count) const;
  // The checked array's count elements in out, read with one read into the
  // tail of out and widened in place.
  void ReadIntegerArray(const qixTiffTagBlock& block, const IntegerArray& array, std::uint64_t first,
                        std::uint64_t count, std::uint64_t* out);
  void ReadHeader();
  qixVariant ReadAsciiValue(const qixTiffTagBlock& block, int index);
  qixVariant ReadEightByteValue(const qixTiffTagBlock& block, int index, const char* labelPattern);

  qixFile* m_file;
  qixFileAccessor m_accessor;
  std::int64_t m_fileSize = 0;
  std::int64_t m_firstIfdOffset = 0;
  bool m_bigTiff = false;
  bool m_littleEndian = true;
  bool m_headerRead = false;
  qixTiffTagBlock m_tagBlock;
  std::set<std::int64_t> m_visited;
  // SubIFDs being built inside each other by CreateImage.
  int m_subIfdDepth = 0;
  std::shared_ptr<qixTileCache> m_decodedTiles;
};
