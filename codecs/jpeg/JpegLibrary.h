#pragma once
// The in-house JPEG library: baseline, extended sequential and progressive
// Huffman-coded JPEG with 8-bit samples, read from a file or a memory
// buffer at full, half, quarter or eighth scale, whole or as a region; and
// baseline JPEG written (grey or YCbCr).
//
// Everything one encode or decode needs lives in one JPEG_PROPERTIES record,
// owned by the caller (usually a local variable):
//   JPEG_PROPERTIES rec;
//   vjlInit(&rec);                    // defaults, work blocks
//   rec.jpegBytes = ...; rec.jpegSize = ...;
//   vjlRead(&rec, vjl::kReadParamsMemory);   // size, components, colour
//   rec.imageBytes = ...; rec.imageWidth = ...; ...
//   vjlRead(&rec, vjl::kReadMemory);  // pixels
//   vjlFree(&rec);                    // always, also after a failure
// Every function returns a status (vjl::kOk, vjl::kRoiDone or a negative
// code, texts from vjlGetErrorString) and never throws. Crafted or damaged
// streams give a negative status or wrong pixels, never a read or write
// outside the stream, the caller's image or the record's own blocks.
//
// Threads: a record is used by one thread at a time; the library takes no
// lock. A caller may put the same FrameComponent array and the same
// RowOffsetTable into several records that decode at the same time (one
// image decoded by several threads): the library only reads the array when
// the stream's frame header matches it, and it fills the row table through
// the claim-and-publish protocol of RowOffsetTable below, so such decodes
// are free of data races.
//
// Units: sizes and regions are pixels; a region read at a reduced scale
// gives its region in pixels of the reduced image. Images are rows of
// interleaved 8-bit samples, top row first.
//
// Reusing a stream's header state. After a parameter read and a region
// read of a 1x1 region (which leaves the stream's one-pass scan in `scan`
// and starts `rowOffsets`), a caller may copy the header state out and put
// it into fresh records for later decodes of the same stream, between
// vjlInit and vjlRead:
//   - the table counts and slots: QuantTable slots as they are, the
//     HuffmanSlot fields and the contents of each slot's `coding` (copied
//     into the record's own coding blocks; `defined` marks a usable table);
//   - `frame` with its `components` array (replacing, after FreeBlock, the
//     array vjlInit allocated) and `needFrame` cleared;
//   - a ScanState and its ScanComponent array (from AllocateBlock), whose
//     table pointers point at this record's own slots;
//   - `rowOffsets` (from CreateRowOffsetTable), shared by every record;
//   - a `coefficientStore` (from AllocateBlock) with its count.
// A region read then starts at the nearest known MCU row instead of the
// top; a read of the whole image (roi all zero) drops the scan and reads
// the markers again, checking the stream's frame header against the one
// put in (a different frame gives kErrMultipleFrames). Before vjlFree the
// caller sets the pointers it still owns (shared component array, row
// table) to null; vjlFree releases everything else.
//
// CMYK: Adobe streams store inverted ink (and YCCK streams convert to it);
// the image side receives ink amounts (0 = no ink), as image editors
// report them.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "codecs/jpeg/primitives/JpegHuffman.h"
#include "platform/filehandle/FileHandle.h"

struct JPEG_PROPERTIES;

namespace vjl {

// ---- Status codes (texts: vjlGetErrorString) ----
inline constexpr int kOk = 0;
inline constexpr int kRoiDone = 2;  // a region read stopped once its region was covered
inline constexpr int kErrException = -1;
inline constexpr int kErrInvalidEncoder = -2;
inline constexpr int kErrSubsampling = -3;
inline constexpr int kErrBytesPerPixel = -4;
inline constexpr int kErrMemory = -5;
inline constexpr int kErrHuffmanTable = -6;
inline constexpr int kErrQuantTable = -7;
inline constexpr int kErrProperties = -8;
inline constexpr int kErrCloseFile = -9;
inline constexpr int kErrFileName = -10;
inline constexpr int kErrEof = -11;
inline constexpr int kErrNotSupported = -12;
inline constexpr int kErrNotJpeg = -13;
inline constexpr int kErrComponents = -14;
inline constexpr int kErrSof = -15;
inline constexpr int kErrDnl = -16;
inline constexpr int kErrNoHuffmanTable = -17;
inline constexpr int kErrNoQuantTable = -18;
inline constexpr int kErrNoFrame = -19;
inline constexpr int kErrMultipleFrames = -20;
inline constexpr int kErrData = -21;
inline constexpr int kErrNoImage = -22;
inline constexpr int kErrFile = -23;
inline constexpr int kErrInternal = -24;
inline constexpr int kErrRestartMarker = -25;
inline constexpr int kErrOutputTooSmall = -28;
inline constexpr int kErrUnsupportedFrame = -29;
inline constexpr int kErrTooManyScans = -31;  // more than kMaxScans scans in one read

// Scans one read decodes at most. A progressive stream has about ten (six
// to a dozen from the usual encoders, a few dozen from scan optimisers);
// every scan of a multi-scan stream walks the whole coefficient store, so a
// small file of thousands of empty scans would otherwise keep a decode busy
// for minutes. 500 is the limit that libjpeg-turbo's own fuzz targets set.
inline constexpr int kMaxScans = 500;

// ---- I/O types: even types name a file (jpegFile), odd types memory ----
inline constexpr int kReadParamsFile = 0;  // markers up to the first scan header
inline constexpr int kReadParamsMemory = 1;
inline constexpr int kReadFile = 2;  // the image, or `roi`, at full scale
inline constexpr int kReadMemory = 3;
inline constexpr int kWriteFile = 8;  // a complete baseline stream
inline constexpr int kWriteMemory = 9;
inline constexpr int kReadHalfFile = 14;  // at 1/2 scale
inline constexpr int kReadHalfMemory = 15;
inline constexpr int kReadQuarterFile = 16;  // at 1/4 scale
inline constexpr int kReadQuarterMemory = 17;
inline constexpr int kReadEighthFile = 18;  // at 1/8 scale
inline constexpr int kReadEighthMemory = 19;

// ---- Colour codes (imageColor, jpegColor) ----
inline constexpr int kColorRgb = 1;
inline constexpr int kColorBgr = 2;  // image side; as a stream colour: RGB with the image's order swapped
inline constexpr int kColorYcc = 3;
inline constexpr int kColorGrey = 4;
inline constexpr int kColorCmyk = 5;  // ink amounts, 0 = no ink (Adobe streams are un-inverted)
inline constexpr int kColorYcck = 6;
inline constexpr int kColorOther = 255;  // samples passed through unchanged

// ---- Sampling codes (jpegSubsampling) ----
// 0: all 1x1; 1: 3 components 2x2,1x1,1x1 (4:2:0); 2: 2x1,1x1,1x1 (4:2:2);
// 3: 4 components 2x2,1x1,1x1,2x2; 4: 2x1,1x1,1x1,2x1; 255: any other.
inline constexpr int kSamplingOther = 255;

inline constexpr int kFileBufferBytes = 4096;
inline constexpr int kMaxMcuBlocks = 10;

struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;  // exclusive
  int bottom = 0;
  bool IsZero() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
};

// One component of the frame header.
struct FrameComponent {
  int id = 0;       // component identifier of the stream
  int h = 0;        // horizontal sampling factor, 1..4
  int v = 0;        // vertical sampling factor, 1..4
  int quantId = 0;  // quantisation table id, 0..3
};

struct FrameHeader {
  int precision = 0;
  int width = 0;
  int height = 0;
  int mcuHeight = 0;  // pixels
  int mcuWidth = 0;
  int maxH = 0;
  int maxV = 0;
  int componentCount = 0;
  int mcusPerRow = 0;
  int mcuCount = 0;
  // componentCapacity entries; componentCount of them in use. Allocated by
  // vjlInit (4 entries) or replaced by a larger one for larger frames.
  FrameComponent* components = nullptr;
  int componentCapacity = 0;
  int restartInterval = 0;  // MCUs, 0 = none
  // Progressive counters: components seen in DC scans with Al = 0, and
  // completed AC scans (Se = 63, Al = 0).
  int dcComponentsSeen = 0;
  int acScansSeen = 0;
};

// A quantisation table slot (id 0..3). For a decoder `values` holds the
// dequantisation steps in natural order; for an encoder the quantisation
// steps in natural order (never 0).
struct QuantTable {
  int precision16 = 0;  // the DQT held 16-bit values
  int id = 0;
  int defined = 0;  // set by a DQT (or copied in with the table)
  alignas(16) std::uint16_t values[64] = {};
};

// Decoding or encoding form of one Huffman table.
union HuffmanCoding {
  qixjpeg::prim::HuffmanDecodeTable decode;
  qixjpeg::prim::HuffmanEncodeTable encode;
};

// A Huffman table slot (one per class and id 0..3).
struct HuffmanSlot {
  int tableClass = 0;  // 0 DC, 1 AC
  int id = 0;
  int defined = 0;  // set by a DHT (or copied in with the table)
  HuffmanCoding* coding = nullptr;  // allocated by vjlInit
};

// Tables an encode writes: DQT values in zig-zag order, DHT counts and
// symbols. The pointers are borrowed (constant tables or the caller's).
struct RawQuantTable {
  int id = 0;
  const std::uint8_t* values = nullptr;  // 64 entries
};

struct RawHuffmanTable {
  int tableClass = 0;
  int id = 0;
  const std::uint8_t* counts = nullptr;  // 16 entries
  const std::uint8_t* values = nullptr;  // sum of counts entries
};

struct ScanComponent {
  int frameIndex = 0;  // index into FrameHeader::components
  int h = 0;
  int v = 0;
  HuffmanSlot* dcTable = nullptr;  // slots of the record that holds the scan
  HuffmanSlot* acTable = nullptr;
  QuantTable* quantTable = nullptr;
};

// One scan header and its running state.
struct ScanState {
  int componentCount = 0;  // Ns, 1..4
  int ss = 0;
  int se = 0;
  int ah = 0;
  int al = 0;
  int restartInterval = 0;
  int startColumn = 0;
  int startRow = 0;
  int restartCount = 0;  // encoder: MCUs coded since the restart numbering wrapped
  std::int16_t dcPredictors[4] = {};
  ScanComponent* components = nullptr;  // componentCount entries
};

// The saved decoder state at the start of one unit row (MCU row) of a
// scan, so that a region decode can start there instead of at the top.
//
// Entries are filled once and then only read, by any number of decodes at
// the same time: a writer claims an entry (PublishRowOffset), fills it and
// publishes its position last with release ordering; a reader that sees a
// position other than -1 with acquire ordering (ReadRowOffset) sees the
// complete entry. Use only these functions on tables that decodes share.
struct RowOffset {
  std::atomic<std::int64_t> position{-1};  // stream position of the row's first byte; -1 unknown
  std::atomic<int> claimed{0};
  std::int16_t dcPredictors[4] = {};
  int pendingMarker = 0;
  qixjpeg::prim::HuffmanDecodeState coderState;
};

struct RowOffsetTable {
  int rowCount = 0;
  RowOffset* rows = nullptr;
};

// A copy of one published entry.
struct RowOffsetEntry {
  std::int64_t position = -1;
  std::int16_t dcPredictors[4] = {};
  int pendingMarker = 0;
  qixjpeg::prim::HuffmanDecodeState coderState;
};

// Table with rowCount unknown entries; null when rowCount is outside
// 1..65536 or memory runs out. Free with FreeRowOffsetTable.
RowOffsetTable* CreateRowOffsetTable(int rowCount);
void FreeRowOffsetTable(RowOffsetTable* table);
// Claims row `row` and publishes the entry; false (nothing changed) when
// the row is outside the table or already claimed.
bool PublishRowOffset(RowOffsetTable& table, int row, const RowOffsetEntry& entry);
// True with a copy of the entry when row `row` is published.
bool ReadRowOffset(const RowOffsetTable& table, int row, RowOffsetEntry& entry);

// Blocks that a caller puts into a record for vjlFree to release (the
// coefficient store). Zero-filled; null when memory runs out.
void* AllocateBlock(std::size_t bytes);
void FreeBlock(void* block);

// Encoder and decoder states of the Huffman coder (the record's work block).
struct CoderState {
  qixjpeg::prim::HuffmanDecodeState decode;
  qixjpeg::prim::HuffmanEncodeState encode;
};

using McuInputRoutine = int (*)(JPEG_PROPERTIES& rec, int column, int row);

struct StreamAux {
  int scanHeaderSize = 0;  // SOS segment size (length + 2) of the last scan header
  CoderState coder;
  void* scratch = nullptr;
  McuInputRoutine inputRoutine = nullptr;  // encoder
  int outputRoutine = 0;                   // decoder: the MCU output routine chosen by the frame set-up
};

// The byte stream of a call: input of a decode, output of an encode.
// Memory streams run over the caller's buffer; file streams over `buffer`.
struct ByteStream {
  StreamAux* aux = nullptr;
  std::uint8_t* cursor = nullptr;  // next byte
  std::uint8_t* start = nullptr;   // first valid byte
  std::uint8_t* end = nullptr;     // after the last valid byte
  // Stream position of `start`: bytes from the beginning of the memory
  // buffer, or the file offset (streams embedded in files start at
  // fileOffset). The position of the cursor is startPosition + (cursor - start).
  std::int64_t startPosition = 0;
  int size = 0;  // memory buffer size, or kFileBufferBytes
  std::uint8_t* mcuOut = nullptr;  // encoder: the current MCU's pixels
  int pendingMarker = 0;  // a marker code already consumed, or 0
  platform::filehandle::Handle file;
  int componentsDecoded = 0;  // by one-pass non-interleaved scans so far
  bool fileAtEnd = false;     // the last file read met the end (cleared by a seek)
  alignas(64) std::uint8_t buffer[kFileBufferBytes] = {};

  std::int64_t Position() const { return startPosition + (cursor - start); }
  std::ptrdiff_t Left() const { return end - cursor; }
};

// Copies of the caller fields and the state of the current call.
struct WorkingFields {
  int ioType = -1;
  Rect roi;  // region to decode in output pixels; all zero: whole image
  std::uint8_t* imageBytes = nullptr;
  int imageWidth = 0;
  int imageHeight = 0;
  int imagePadBytes = 0;
  int imageChannels = 3;
  int imageColor = kColorBgr;
  int imageLineBytes = 0;  // width x channels + pad bytes
  const char16_t* jpegFile = nullptr;
  std::uint8_t* jpegBytes = nullptr;
  int jpegSize = 0;
  int jpegWidth = 0;
  int jpegHeight = 0;
  int jpegChannels = 3;
  int jpegColor = kColorYcc;
  int jpegSubsampling = 1;
  int convertColor = 1;  // colour conversion between stream and image
  int upsample = 1;      // the components' sampling factors differ
  int quality = 75;
  int nonInterleaved = 0;  // the current scan codes fewer components than the frame
  int mcusPerRow = 0;
  int mcuRows = 0;
};

}  // namespace vjl

// The properties record of one encode or decode. Prepare with vjlInit,
// release with vjlFree. See the file comment for the calling order.
struct JPEG_PROPERTIES {
  // ---- Caller fields: set before vjlRead or vjlWrite, results read back ----
  std::uint8_t* imageBytes = nullptr;  // decode output, encode input; rows top-down
  int imageWidth = 0;
  int imageHeight = 0;
  int imagePadBytes = 0;  // bytes after the pixels of every row
  int imageChannels = 3;  // bytes per pixel
  int imageColor = vjl::kColorBgr;
  const char16_t* jpegFile = nullptr;  // NUL-terminated UTF-16 name (file types)
  std::uint8_t* jpegBytes = nullptr;   // the stream (memory types)
  int jpegSize = 0;                    // buffer size; after a write the bytes written
  int jpegWidth = 0;                   // frame size: set by reads, given for writes
  int jpegHeight = 0;
  int jpegChannels = 3;
  int jpegColor = vjl::kColorYcc;
  int jpegSubsampling = 1;
  int quality = 75;

  // ---- Working fields of the current call (results stand here too) ----
  vjl::WorkingFields work;

  // ---- Tables ----
  int quantTableCount = 0;  // each at most 4
  int quantSlotCount = 0;   // highest id in use + 1
  int acTableCount = 0;
  int dcTableCount = 0;
  int huffmanSlotCount = 0;
  vjl::QuantTable quantTables[4];
  vjl::HuffmanSlot acTables[4];
  vjl::HuffmanSlot dcTables[4];
  // Encoder: the slot that each table id names.
  vjl::QuantTable* quantLookup[4] = {};
  vjl::HuffmanSlot* acLookup[4] = {};
  vjl::HuffmanSlot* dcLookup[4] = {};
  vjl::RawQuantTable rawQuantTables[4];
  vjl::RawHuffmanTable rawHuffmanTables[8];
  int acSelectors[4] = {0, 1, 1, 1};  // table id per scan position
  int dcSelectors[4] = {0, 1, 1, 1};

  // ---- Frame and scan ----
  vjl::FrameHeader frame;
  int needFrame = 1;                 // the frame header must still be read from the stream
  vjl::ScanState* scan = nullptr;    // held after a region read that returned kRoiDone

  // ---- Stream ----
  vjl::ByteStream stream;

  // ---- Marker and other data ----
  int adobeSeen = 0;
  int adobeTransform = 0;
  vjl::RowOffsetTable* rowOffsets = nullptr;  // one entry per MCU row of the stream's first scan
  alignas(32) std::int16_t mcuBuffer[vjl::kMaxMcuBlocks * 64] = {};  // one MCU's blocks
  int progressiveScans = 0;  // scans of a multi-scan stream read so far
  std::int16_t* coefficientStore = nullptr;  // whole image, multi-scan streams (AllocateBlock)
  std::int64_t coefficientCount = 0;         // 16-bit coefficients in the store
  std::uint8_t writeJfif = 1;                // an encode writes a JFIF APP0 segment
  std::uint8_t jfifSeen = 0;                 // a read met a JFIF APP0 segment
  std::int64_t fileOffset = 0;               // stream start inside its file

  // ---- Decoder bookkeeping of the current read ----
  int scansThisRead = 0;       // scan headers met by this read
  int multiScanOutput = 0;     // a multi-scan stream has been output by this read
  int finalPassDone = 0;       // the final colour pass of a non-interleaved stream ran
  int inputExhausted = 0;      // the input's failure status once the input ran out, else 0
};

// Defaults, work blocks. 0, or kErrMemory.
int vjlInit(JPEG_PROPERTIES* rec);
// Read types (0 to 3, 14 to 19).
int vjlRead(JPEG_PROPERTIES* rec, int ioType);
// Write types (8, 9): a baseline stream of jpegWidth x jpegHeight pixels
// of the caller's image (which must be at least that large), grey or
// YCbCr; frame.restartInterval (MCUs, 0 none) and writeJfif are read.
// Frames wider or higher than 65535 pixels are refused with kErrProperties
// before anything is written. A block is coded only while more than 128
// bytes of the memory buffer remain, so a buffer needs that much room
// beyond the stream (kErrOutputTooSmall otherwise; jpegSize then keeps the
// buffer's size). After success jpegSize holds the bytes written.
int vjlWrite(JPEG_PROPERTIES* rec, int ioType);
// Closes the file and releases every block the record holds (including
// blocks a caller put in and did not take back). The record may then go
// to vjlInit again; a second vjlFree returns 0.
int vjlFree(JPEG_PROPERTIES* rec);
// Fixed English text of a status.
const char* vjlGetErrorString(int status);
