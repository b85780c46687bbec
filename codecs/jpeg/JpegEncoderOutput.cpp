// The output side of the encoder: the byte stream (memory or buffered
// file), the frame set-up of a write, the header segments and the coding
// tables built from the tables an encode writes.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "codecs/jpeg/JpegEncoderInternal.h"
#include "codecs/jpeg/primitives/JpegHuffman.h"
#include "codecs/jpeg/primitives/JpegTables.h"

namespace fh = platform::filehandle;
namespace prim = qixjpeg::prim;

namespace vjl::detail {

namespace {

// Produces everything in the stream except the entropy-coded scan data, and keeps the output
// position that the scan coder also advances. Bytes pass through PutByte into rec.stream, which is
// either the caller's memory or a file buffer that FlushOutput empties. SetUpWriteFrame has to run
// before the segment writers, because they read the geometry and component list it fills in.
// WriteHeaders then resets the stream, emits the tables and builds the matching coding tables in
// the same pass, so the scan uses exactly what the stream declares. The first status other than
// kOk stops each sequence.
constexpr int kWriteMarkerSoi = 0xD8;
constexpr int kWriteMarkerEoi = 0xD9;
constexpr int kWriteMarkerSof0 = 0xC0;
constexpr int kWriteMarkerDht = 0xC4;
constexpr int kWriteMarkerSos = 0xDA;
constexpr int kWriteMarkerDqt = 0xDB;
constexpr int kWriteMarkerDri = 0xDD;
constexpr int kWriteMarkerApp0 = 0xE0;
constexpr int kWriteMarkerCom = 0xFE;

// Longest comment a COM segment carries (its length field counts itself).
constexpr int kMaxCommentBytes = 65531;

// The 0xFF prefix goes out raw here and in the segment bodies; byte stuffing applies to
// entropy-coded data alone.
int PutMarker(JPEG_PROPERTIES& rec, int code)
{
  if (const int st = PutByte(rec, 0xFF); st != kOk)
    return st;
  return PutByte(rec, code);
}

int PutBytes(JPEG_PROPERTIES& rec, const std::uint8_t* bytes, int count)
{
  for (int i = 0; i < count; ++i)
    if (const int st = PutByte(rec, bytes[i]); st != kOk)
      return st;
  return kOk;
}

// Dereferences stream.aux, so WriteHeaders checks that pointer first. For memory output,
// work.jpegSize is the capacity of the caller's buffer at this point, not a result.
void SetUpOutput(JPEG_PROPERTIES& rec)
{
  ByteStream& s = rec.stream;
  s.startPosition = 0;
  if (OutputIsFile(rec)) {
    s.start = s.cursor = s.buffer;
    s.end = s.buffer + kFileBufferBytes;
    s.size = kFileBufferBytes;
  } else {
    s.start = s.cursor = rec.work.jpegBytes;
    s.end = rec.work.jpegBytes + rec.work.jpegSize;
    s.size = rec.work.jpegSize;
  }
  // Bits left pending by an earlier encode that stopped midway would otherwise be prepended to the
  // first block of this scan.
  rec.stream.aux->coder.encode = prim::HuffmanEncodeState{};
}

int WriteJfifSegment(JPEG_PROPERTIES& rec)
{
  static const std::uint8_t body[] = {'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};
  int st = PutMarker(rec, kWriteMarkerApp0);
  // The length field counts its own two bytes: 2 + 14 bytes of body = 16. A change to the body has
  // to change this number too.
  if (st == kOk)
    st = PutWord(rec, 16);
  if (st == kOk)
    st = PutBytes(rec, body, static_cast<int>(sizeof body));
  return st;
}

int WriteCommentSegment(JPEG_PROPERTIES& rec, const std::uint8_t* bytes, int count)
{
  // Longer comments are cut, not refused. At the limit the length field holds 65531 + 2 = 65533,
  // which still fits in 16 bits.
  count = std::min(count, kMaxCommentBytes);
  int st = PutMarker(rec, kWriteMarkerCom);
  if (st == kOk)
    st = PutWord(rec, count + 2);
  if (st == kOk)
    st = PutBytes(rec, bytes, count);
  return st;
}

int WriteLibraryComment(JPEG_PROPERTIES& rec)
{
  char text[80] = {};
  const int n = std::snprintf(text, sizeof text, "Veltrane JPEG Library, version %s", kLibraryVersion);
  // snprintf returns a negative value on failure and the untruncated length when the text does not
  // fit, so both ends are limited before the value is used as a byte count. The present text has
  // 42 characters, giving a count of 43 and a length field of 45.
  const int length = std::clamp(n, 0, static_cast<int>(sizeof text) - 1);
  // The terminating zero byte belongs to the comment.
  return WriteCommentSegment(rec, reinterpret_cast<const std::uint8_t*>(text), length + 1);
}

// Reads 16 counts, one per code length, so t.counts must not be null; WriteHuffmanTables checks
// that before its first call.
int SymbolCount(const RawHuffmanTable& t)
{
  int total = 0;
  for (int i = 0; i < 16; ++i)
    total += t.counts[i];
  return total;
}

// Puts all tables into one DHT segment. The first loop checks every table and adds up the length,
// because the length field precedes the data and a bad table must be found before the marker is
// out.
int WriteHuffmanTables(JPEG_PROPERTIES& rec)
{
  // Each slot stands for a DC table followed by an AC table, so 1 to 4 slots give 2 to 8 raw
  // tables.
  const int tables = 2 * rec.huffmanSlotCount;
  if (tables < 1 || tables > 8)
    return kErrHuffmanTable;
  int length = 2;
  for (int i = 0; i < tables; ++i) {
    const RawHuffmanTable& t = rec.rawHuffmanTables[i];
    if (!t.counts || !t.values)
      return kErrHuffmanTable;
    const int symbols = SymbolCount(t);
    if (symbols > 256 || 17 + symbols > 324)
      return kErrHuffmanTable;
    // Each table takes 1 byte for class and id, 16 counts and its symbols. The standard tables
    // have 12 DC and 162 AC symbols, so two pairs give 2 + 29 + 179 + 29 + 179 = 418.
    length += 17 + symbols;
  }
  int st = PutMarker(rec, kWriteMarkerDht);
  if (st == kOk)
    st = PutWord(rec, length);
  for (int i = 0; i < tables && st == kOk; ++i) {
    const RawHuffmanTable& t = rec.rawHuffmanTables[i];
    // Class in the high four bits, id in the low four: AC table 1 is written as 0x11.
    st = PutByte(rec, t.tableClass * 16 + t.id);
    if (st == kOk)
      st = PutBytes(rec, t.counts, 16);
    if (st == kOk)
      st = PutBytes(rec, t.values, SymbolCount(t));
  }
  return st;
}

// The encoding form of one raw table into a slot, and the lookup entry for
// its id.
int BuildCodingTable(const RawHuffmanTable& raw, HuffmanSlot& slot, HuffmanSlot** lookup)
{
  if (raw.id < 0 || raw.id > 3 || !slot.coding)
    return kErrHuffmanTable;
  if (prim::BuildHuffmanEncodeTable(raw.counts, raw.values, SymbolCount(raw), slot.coding->encode) !=
      prim::Status::Ok)
    return kErrHuffmanTable;
  slot.tableClass = raw.tableClass;
  slot.id = raw.id;
  slot.defined = 1;
  // The lookup is indexed by table id and points into the record's slot, so it stays valid only as
  // long as that slot does. PrepareScanCoding reaches the table through it.
  lookup[raw.id] = &slot;
  return kOk;
}

// Writes one DQT segment per quantisation table, then a single DHT, then builds the Huffman
// encoding tables. A failure partway leaves the earlier segments in the output, and the caller
// gets the status.
int WriteTables(JPEG_PROPERTIES& rec)
{
  if (rec.quantSlotCount < 1 || rec.quantSlotCount > 4)
    return kErrQuantTable;
  for (int i = 0; i < rec.quantSlotCount; ++i) {
    const RawQuantTable& raw = rec.rawQuantTables[i];
    if (!raw.values || raw.id < 0 || raw.id > 3)
      return kErrQuantTable;
    std::uint8_t scaled[64];
    ScaleQuantTable(raw.values, rec.work.quality, scaled);
    QuantTable& slot = rec.quantTables[i];
    // Built from the scaled bytes that are also written below, so the encoder divides by the same
    // values a decoder will multiply by.
    prim::QuantFwdTableInit(scaled, slot.values);
    slot.precision16 = 0;
    slot.id = raw.id;
    slot.defined = 1;
    rec.quantLookup[i] = &slot;
    int st = PutMarker(rec, kWriteMarkerDqt);
    // 67 = 2 for the length field, 1 for precision and id, 64 entries of one byte. The precision
    // half of the id byte is 0, so the id alone can be written.
    if (st == kOk)
      st = PutWord(rec, 67);
    if (st == kOk)
      st = PutByte(rec, raw.id);
    if (st == kOk)
      st = PutBytes(rec, scaled, 64);
    if (st != kOk)
      return st;
  }
  if (const int st = WriteHuffmanTables(rec); st != kOk)
    return st;
  for (int k = 0; k < rec.huffmanSlotCount; ++k) {
    // Raw tables alternate DC, AC: slot 1 uses entries 2 and 3, the order SetDefaultTables fills
    // them in.
    const RawHuffmanTable& dc = rec.rawHuffmanTables[2 * k];
    const RawHuffmanTable& ac = rec.rawHuffmanTables[2 * k + 1];
    if (const int st = BuildCodingTable(dc, rec.dcTables[k], rec.dcLookup); st != kOk)
      return st;
    if (const int st = BuildCodingTable(ac, rec.acTables[k], rec.acLookup); st != kOk)
      return st;
  }
  return kOk;
}

}  // namespace

// ---- Byte output ----

bool OutputIsFile(const JPEG_PROPERTIES& rec) { return rec.work.ioType == kWriteFile; }

// Memory output has nothing to flush, and its cursor must not go back to the start, since the
// bytes before it are the result. For files, startPosition takes over the count of the bytes that
// leave the buffer, so the stream position does not change here.
int FlushOutput(JPEG_PROPERTIES& rec)
{
  ByteStream& s = rec.stream;
  if (!OutputIsFile(rec))
    return kOk;
  const std::size_t pending = static_cast<std::size_t>(s.cursor - s.start);
  if (pending > 0) {
    std::size_t written = 0;
    if (!fh::Write(s.file, s.start, pending, written) || written != pending)
      return kErrFile;
  }
  s.startPosition += static_cast<std::int64_t>(pending);
  s.cursor = s.start;
  return kOk;
}

int PutByte(JPEG_PROPERTIES& rec, int value)
{
  ByteStream& s = rec.stream;
  // The room test comes before the store, so a full memory buffer is never written past its end.
  // For a file, the flush puts the cursor back at the start of the buffer.
  if (s.cursor >= s.end) {
    if (!OutputIsFile(rec))
      return kErrOutputTooSmall;
    if (const int st = FlushOutput(rec); st != kOk)
      return st;
  }
  *s.cursor++ = static_cast<std::uint8_t>(value);
  return kOk;
}

int PutWord(JPEG_PROPERTIES& rec, int value)
{
  if (const int st = PutByte(rec, (value >> 8) & 0xFF); st != kOk)
    return st;
  return PutByte(rec, value & 0xFF);
}

// ---- Tables and frame ----

void ScaleQuantTable(const std::uint8_t raw[64], int quality, std::uint8_t scaled[64])
{
  if (quality <= 0) {
    std::memcpy(scaled, raw, 64);
    return;
  }
  // Quality 25 gives 200 percent and 75 gives 50, so a raw 16 becomes 32 or 8. Quality 100 gives 0
  // percent and the lower limit turns every entry into 1; an entry of 0 would be no valid divisor.
  const int scale = quality < 50 ? 5000 / quality : 200 - 2 * quality;
  for (int i = 0; i < 64; ++i)
    scaled[i] = static_cast<std::uint8_t>(std::clamp((raw[i] * scale + 50) / 100, 1, 255));
}

int SetUpWriteFrame(JPEG_PROPERTIES& rec)
{
  // Indexed by subsampling code, component, then h and v. Code 1 is 2x2 luminance (4:2:0) and code
  // 2 is 2x1 (4:2:2).
  static const int kFactors[3][3][2] = {
      {{1, 1}, {1, 1}, {1, 1}},
      {{2, 2}, {1, 1}, {1, 1}},
      {{2, 1}, {1, 1}, {1, 1}},
  };
  const int count = rec.jpegChannels;
  const int code = rec.jpegSubsampling;
  if ((count != 1 && count != 3) || code < 0 || code > 2 || (count == 1 && code != 0))
    return kErrSubsampling;
  if (rec.jpegWidth < 1 || rec.jpegHeight < 1 || rec.jpegWidth > kMaxEncodedSide || rec.jpegHeight > kMaxEncodedSide)
    return kErrProperties;
  FrameHeader& f = rec.frame;
  if (!f.components || f.componentCapacity < count) {
    // The new array is obtained before the old one is released, so on kErrMemory the record still
    // owns a usable component list.
    auto* comps = static_cast<FrameComponent*>(AllocateBlock(sizeof(FrameComponent) * 4));
    if (!comps)
      return kErrMemory;
    FreeBlock(f.components);
    f.components = comps;
    f.componentCapacity = 4;
  }
  int maxH = 1;
  int maxV = 1;
  bool sampled = false;
  for (int i = 0; i < count; ++i) {
    FrameComponent& c = f.components[i];
    c.id = i + 1;
    c.h = kFactors[code][i][0];
    c.v = kFactors[code][i][1];
    c.quantId = i == 0 ? 0 : 1;
    maxH = std::max(maxH, c.h);
    maxV = std::max(maxV, c.v);
    sampled = sampled || c.h != 1 || c.v != 1;
  }
  f.componentCount = count;
  f.precision = 8;
  f.width = rec.jpegWidth;
  f.height = rec.jpegHeight;
  f.maxH = maxH;
  f.maxV = maxV;
  f.mcuWidth = 8 * maxH;
  f.mcuHeight = 8 * maxV;
  rec.work.upsample = sampled ? 1 : 0;
  rec.work.nonInterleaved = 0;
  // Rounded up so that partial MCUs at the right and bottom edges are coded: a width of 100 with
  // 16-pixel MCUs gives (100 + 15) / 16 = 7. GatherMcu fills in the pixels beyond the image.
  rec.work.mcusPerRow = (f.width + f.mcuWidth - 1) / f.mcuWidth;
  rec.work.mcuRows = (f.height + f.mcuHeight - 1) / f.mcuHeight;
  f.mcusPerRow = rec.work.mcusPerRow;
  f.mcuCount = rec.work.mcusPerRow * rec.work.mcuRows;
  // The DRI field has 16 bits; 0 means no restart markers, and EncodeBaseline then leaves out the
  // segment.
  if (f.restartInterval < 0 || f.restartInterval > 65535)
    return kErrProperties;
  return kOk;
}

int WriteHeaders(JPEG_PROPERTIES& rec)
{
  if (!rec.stream.aux)
    return kErrMemory;
  SetUpOutput(rec);
  int st = PutMarker(rec, kWriteMarkerSoi);
  if (st == kOk && rec.writeJfif)
    st = WriteJfifSegment(rec);
  if (st == kOk)
    st = WriteLibraryComment(rec);
  if (st == kOk)
    st = WriteTables(rec);
  if (st == kOk)
    st = FlushOutput(rec);
  return st;
}

// ---- Segments ----

int WriteFrameHeader(JPEG_PROPERTIES& rec)
{
  const FrameHeader& f = rec.frame;
  int st = PutMarker(rec, kWriteMarkerSof0);
  // 17 for three components, 11 for one.
  if (st == kOk)
    st = PutWord(rec, 8 + 3 * f.componentCount);
  if (st == kOk)
    st = PutByte(rec, 8);
  if (st == kOk)
    st = PutWord(rec, f.height);
  if (st == kOk)
    st = PutWord(rec, f.width);
  if (st == kOk)
    st = PutByte(rec, f.componentCount);
  for (int i = 0; i < f.componentCount && st == kOk; ++i) {
    const FrameComponent& c = f.components[i];
    st = PutByte(rec, c.id);
    // Both factors share one byte, so 2x1 sampling is written as 0x21.
    if (st == kOk)
      st = PutByte(rec, c.h * 16 + c.v);
    if (st == kOk)
      st = PutByte(rec, c.quantId);
  }
  return st;
}

int WriteRestartInterval(JPEG_PROPERTIES& rec)
{
  int st = PutMarker(rec, kWriteMarkerDri);
  if (st == kOk)
    st = PutWord(rec, 4);
  if (st == kOk)
    st = PutWord(rec, rec.frame.restartInterval);
  return st;
}

int WriteScanHeader(JPEG_PROPERTIES& rec, const ScanState& scan)
{
  int st = PutMarker(rec, kWriteMarkerSos);
  if (st == kOk)
    st = PutWord(rec, 6 + 2 * scan.componentCount);
  if (st == kOk)
    st = PutByte(rec, scan.componentCount);
  for (int i = 0; i < scan.componentCount && st == kOk; ++i) {
    // Must equal the ids SetUpWriteFrame assigned (index + 1), or the scan would refer to
    // components the frame header does not declare.
    st = PutByte(rec, scan.components[i].frameIndex + 1);
    if (st == kOk)
      st = PutByte(rec, rec.dcSelectors[i] * 16 + rec.acSelectors[i]);
  }
  if (st == kOk)
    st = PutByte(rec, scan.ss);
  if (st == kOk)
    st = PutByte(rec, scan.se);
  if (st == kOk)
    st = PutByte(rec, scan.ah * 16 + scan.al);
  return st;
}

int WriteEndOfImage(JPEG_PROPERTIES& rec) { return PutMarker(rec, kWriteMarkerEoi); }

}  // namespace vjl::detail
