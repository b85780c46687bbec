// Entry points of the JPEG library: record set-up and release, the checks
// made before every read and write, the read and write sequences, status
// texts, and the shared blocks (row-offset tables, allocated blocks).
#include "codecs/jpeg/JpegLibrary.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "codecs/jpeg/JpegDecoderInternal.h"
#include "codecs/jpeg/JpegEncoderInternal.h"

namespace fh = platform::filehandle;

namespace vjl {

// Runs the public calls of the library: a record is prepared by vjlInit, used by vjlRead and
// vjlWrite any number of times, and released by vjlFree. Each read or write first validates the
// caller fields, then copies them into rec.work, which the decoder and encoder use, and copies
// results back at the end. An open file handle stays in the record between calls, so a parameter
// read can be followed by an image read on the same file. Negative statuses are errors and close
// the file. The row-offset tables at the top can be filled and read by several threads.
void* AllocateBlock(std::size_t bytes) { return std::calloc(bytes == 0 ? 1 : bytes, 1); }

void FreeBlock(void* block) { std::free(block); }

// Returns null for a count outside 1..65536 or when memory runs out; a table whose row array fails
// is released again.
RowOffsetTable* CreateRowOffsetTable(int rowCount)
{
  if (rowCount < 1 || rowCount > 65536)
    return nullptr;
  auto* table = new (std::nothrow) RowOffsetTable;
  if (!table)
    return nullptr;
  table->rows = new (std::nothrow) RowOffset[static_cast<std::size_t>(rowCount)];
  if (!table->rows) {
    delete table;
    return nullptr;
  }
  table->rowCount = rowCount;
  return table;
}

void FreeRowOffsetTable(RowOffsetTable* table)
{
  if (!table)
    return;
  delete[] table->rows;
  delete table;
}

// Stores the decoder state for the start of a row, at most once per row. Returns false for a bad
// row, a negative position or a row that is already claimed, and the first entry then stays as it
// was.
bool PublishRowOffset(RowOffsetTable& table, int row, const RowOffsetEntry& entry)
{
  if (row < 0 || row >= table.rowCount || entry.position < 0)
    return false;
  RowOffset& r = table.rows[row];
  int expected = 0;
  // Exactly one thread can change claimed from 0 to 1, so the plain fields below have a single
  // writer.
  if (!r.claimed.compare_exchange_strong(expected, 1, std::memory_order_acq_rel))
    return false;
  std::memcpy(r.dcPredictors, entry.dcPredictors, sizeof r.dcPredictors);
  r.pendingMarker = entry.pendingMarker;
  r.coderState = entry.coderState;
  // Stored last with release order: a reader that sees this position also sees the fields written
  // above it.
  r.position.store(entry.position, std::memory_order_release);
  return true;
}

bool ReadRowOffset(const RowOffsetTable& table, int row, RowOffsetEntry& entry)
{
  if (row < 0 || row >= table.rowCount)
    return false;
  const RowOffset& r = table.rows[row];
  const std::int64_t position = r.position.load(std::memory_order_acquire);
  // A negative position means the row has not been published. Its other fields may be in the
  // middle of being written, so they are not touched.
  if (position < 0)
    return false;
  entry.position = position;
  std::memcpy(entry.dcPredictors, r.dcPredictors, sizeof entry.dcPredictors);
  entry.pendingMarker = r.pendingMarker;
  entry.coderState = r.coderState;
  return true;
}

}  // namespace vjl

namespace vjl::detail {

// The numeric values matter here: even types use files, odd ones memory, and the tests below rely
// on that as well.
bool IsReadType(int t) { return (t >= 0 && t <= 3) || (t >= 14 && t <= 19); }
bool IsFileType(int t) { return t % 2 == 0; }
bool IsParamRead(int t) { return t == kReadParamsFile || t == kReadParamsMemory; }

int ScaleDivisor(int t)
{
  switch (t) {
    case kReadHalfFile:
    case kReadHalfMemory:
      return 2;
    case kReadQuarterFile:
    case kReadQuarterMemory:
      return 4;
    case kReadEighthFile:
    case kReadEighthMemory:
      return 8;
    default:
      return 1;
  }
}

// Decides whether a stream can be delivered in the requested image layout. A YCC stream may go to
// grey or three-channel images, while an RGB stream may go only to three-channel ones.
// Four-component streams are delivered only as CMYK.
bool ReadCombinationValid(int streamColour, int components, int imageColour, int imageChannels)
{
  const bool grey1 = imageColour == kColorGrey && imageChannels == 1;
  const bool rgb3 = (imageColour == kColorRgb || imageColour == kColorBgr) && imageChannels == 3;
  switch (streamColour) {
    case kColorGrey:
      return components == 1 && (grey1 || rgb3);
    case kColorRgb:
      return components == 3 && rgb3;
    case kColorYcc:
      return components == 3 && (grey1 || rgb3);
    case kColorCmyk:
    case kColorYcck:
      return components == 4 && imageColour == kColorCmyk && imageChannels == 4;
    case kColorOther:
      return imageColour == kColorOther;
    default:
      return false;
  }
}

}  // namespace vjl::detail

namespace {

using namespace vjl;
using namespace vjl::detail;

// Parameter reads are left out because they deliver no pixels, so their image fields are not
// checked.
bool TakesImage(int t) { return t == 2 || t == 3 || t == 8 || t == 9 || (t >= 14 && t <= 19); }

// Narrower than the read side: the encoder produces grey streams from grey or three-channel
// images, and YCC streams from three-channel images.
bool WriteCombinationValid(int streamColour, int components, int imageColour, int imageChannels)
{
  const bool rgb3 = (imageColour == kColorRgb || imageColour == kColorBgr) && imageChannels == 3;
  if (streamColour == kColorGrey && components == 1)
    return (imageColour == kColorGrey && imageChannels == 1) || rgb3;
  if (streamColour == kColorYcc && components == 3)
    return rgb3;
  return false;
}

// The checks before a read or write, on the caller fields, in order; the
// first failure decides.
int ValidateProperties(JPEG_PROPERTIES& rec)
{
  const int t = rec.work.ioType;
  const bool read = IsReadType(t);
  if (!read && t != kWriteFile && t != kWriteMemory)
    return kErrProperties;
  if (!rec.stream.aux)
    return kErrProperties;  // not prepared by vjlInit
  if (TakesImage(t)) {
    if (!rec.imageBytes || rec.imageWidth < 1)
      return kErrProperties;
    if (rec.imagePadBytes < 0 || rec.imageChannels < 1 || rec.imageChannels > 255)
      return kErrProperties;
    // Rows must be addressable; the caller owns a buffer of that size.
    const std::int64_t line = std::int64_t{rec.imageWidth} * rec.imageChannels + rec.imagePadBytes;
    // Rows are limited to what an int holds because CopyCallerFields computes the same sum in int.
    // The sum here is taken in 64 bits so that the test itself cannot overflow.
    if (rec.imageHeight < 0 || line > 0x7FFFFFFF)
      return kErrProperties;
  }
  // For a write, jpegSize is the capacity of the buffer, so it must be positive then too.
  if (IsFileType(t) ? !rec.jpegFile : (!rec.jpegBytes || rec.jpegSize <= 0))
    return kErrProperties;
  if (rec.jpegChannels < 1 || rec.jpegChannels > 256)
    return kErrProperties;
  if (!read) {
    // SOF0 holds 16-bit sides; the encoder reads jpegWidth x jpegHeight
    // pixels of the caller's image.
    if (rec.jpegWidth < 1 || rec.jpegHeight < 1 || rec.jpegWidth > 65535 || rec.jpegHeight > 65535)
      return kErrProperties;
    // The image may be larger than the frame, in which case its top left part is coded, but never
    // smaller, since pixels would be read beyond it.
    if (rec.imageWidth < rec.jpegWidth || rec.imageHeight < rec.jpegHeight)
      return kErrProperties;
    if (rec.imageChannels < rec.jpegChannels && rec.imageColor != kColorGrey && rec.jpegColor != kColorYcc)
      return kErrProperties;
    const int s = rec.jpegSubsampling;
    if ((rec.jpegChannels == 1 && s != 0) || (rec.jpegChannels == 3 && (s < 0 || s > 2)))
      return kErrSubsampling;
    return WriteCombinationValid(rec.jpegColor, rec.jpegChannels, rec.imageColor, rec.imageChannels)
               ? kOk
               : kErrProperties;
  }
  // A BGR stream is handled as RGB with the image order exchanged, which moves the same bytes: BGR
  // to BGR becomes RGB to RGB. The caller fields themselves change, before CopyCallerFields reads
  // them. A second call finds RGB and does not exchange again.
  if (rec.jpegColor == kColorBgr) {
    if (rec.imageColor != kColorRgb && rec.imageColor != kColorBgr)
      return kErrProperties;
    rec.jpegColor = kColorRgb;
    rec.imageColor = rec.imageColor == kColorRgb ? kColorBgr : kColorRgb;
  }
  return ReadCombinationValid(rec.jpegColor, rec.jpegChannels, rec.imageColor, rec.imageChannels)
             ? kOk
             : kErrProperties;
}

// To be called after ValidateProperties, whose limits keep the line length of an image within an
// int.
void CopyCallerFields(JPEG_PROPERTIES& rec)
{
  WorkingFields& w = rec.work;
  w.imageBytes = rec.imageBytes;
  w.imageWidth = rec.imageWidth;
  w.imageHeight = rec.imageHeight;
  w.imagePadBytes = rec.imagePadBytes;
  w.imageChannels = rec.imageChannels;
  w.imageColor = rec.imageColor;
  w.imageLineBytes = rec.imageWidth * rec.imageChannels + rec.imagePadBytes;
  w.jpegFile = rec.jpegFile;
  w.jpegBytes = rec.jpegBytes;
  w.jpegSize = rec.jpegSize;
  w.jpegWidth = rec.jpegWidth;
  w.jpegHeight = rec.jpegHeight;
  w.jpegChannels = rec.jpegChannels;
  w.jpegColor = rec.jpegColor;
  w.jpegSubsampling = rec.jpegSubsampling;
  w.quality = rec.quality;
}

// Stops at 32768 characters, so a name without a terminator does not make the loop run on without
// end.
std::u16string_view FileName(const char16_t* name)
{
  std::size_t n = 0;
  while (name[n] != 0 && n < 32768)
    ++n;
  return {name, n};
}

// Succeeds when no file is open, so error paths and vjlFree can call it without knowing how far
// the work got.
int CloseFile(JPEG_PROPERTIES& rec)
{
  if (!rec.stream.file.IsOpen())
    return kOk;
  return fh::Close(rec.stream.file) ? kOk : kErrCloseFile;
}

// The stream colour and image side a finished read reports.
void SettleColours(JPEG_PROPERTIES& rec)
{
  rec.work.jpegColor = StreamColour(rec);
  // A four-component stream with an Adobe marker is reported as a CMYK image of four channels,
  // whatever the caller asked for.
  if (rec.adobeSeen && rec.frame.componentCount == 4) {
    rec.work.imageChannels = 4;
    rec.work.imageColor = kColorCmyk;
  }
}

// Makes the stream's properties visible to the caller. After a parameter read these are the fields
// needed to size an image buffer.
void CopyResultsBack(JPEG_PROPERTIES& rec)
{
  const int sampling = SamplingCode(rec.frame);
  rec.jpegSubsampling = rec.work.jpegSubsampling = sampling;
  rec.jpegWidth = rec.work.jpegWidth;
  rec.jpegHeight = rec.work.jpegHeight;
  rec.jpegChannels = rec.work.jpegChannels;
  rec.jpegColor = rec.work.jpegColor;
  rec.imageColor = rec.work.imageColor;
  rec.imageChannels = rec.work.imageChannels;
}

// Opens or reuses the input, resets the state of the previous read, then lets ReadMarkers do the
// parsing and decoding. Errors return with the file still open; vjlRead closes it.
int ReadSequence(JPEG_PROPERTIES& rec, int ioType)
{
  // A parameter read starts over: the next frame header is wanted and tables of an earlier stream
  // no longer count.
  if (IsParamRead(ioType)) {
    rec.needFrame = 1;
    rec.quantTableCount = rec.quantSlotCount = 0;
    rec.acTableCount = rec.dcTableCount = rec.huffmanSlotCount = 0;
  }
  const bool file = IsFileType(ioType);
  // A file left open by a parameter read is used again where it stands, without another seek to
  // fileOffset.
  if (file && !rec.stream.file.IsOpen()) {
    rec.stream.file = fh::Open(FileName(rec.jpegFile), fh::Access::Read);
    if (!rec.stream.file.IsOpen())
      return kErrFileName;
    if (!fh::Seek(rec.stream.file, rec.fileOffset, fh::Origin::Begin))
      return kErrFile;
  }
  CopyCallerFields(rec);
  // A scan kept from an earlier read is of use only to a region read. Without a region it is
  // dropped and the file goes back to its start offset.
  if (rec.scan && rec.work.roi.IsZero()) {
    FreeScan(rec);
    if (file && !fh::Seek(rec.stream.file, rec.fileOffset, fh::Origin::Begin))
      return kErrFile;
  }
  rec.stream.pendingMarker = 0;
  if (file) {
    if (const int st = SetUpFileInput(rec); st != kOk)
      return st;
  } else {
    SetUpMemoryInput(rec);
  }
  rec.stream.mcuOut = rec.work.imageBytes;
  rec.stream.componentsDecoded = 0;
  qixjpeg::prim::ResetHuffmanDecodeState(rec.stream.aux->coder.decode);
  rec.progressiveScans = 0;
  rec.scansThisRead = 0;
  rec.multiScanOutput = 0;
  rec.finalPassDone = 0;
  rec.inputExhausted = 0;

  int st = kOk;
  // The frame is already known from an earlier parameter read, so its set-up is done here before
  // the remaining markers are read.
  if (!rec.needFrame)
    st = SetUpFrame(rec);
  if (st == kOk)
    st = ReadMarkers(rec);
  // A finished region leaves early: colours are not settled, results are not copied back and the
  // file is not closed here.
  if (st == kRoiDone)
    return st;
  if (st != kOk)
    return st;

  SettleColours(rec);
  // Buffered input may have read past the last marker parsed. Moving the file back to the logical
  // position lets the next read continue there.
  if (ioType == kReadParamsFile &&
      !fh::Seek(rec.stream.file, rec.stream.Position(), fh::Origin::Begin))
    return kErrFile;
  CopyResultsBack(rec);
  if (file && ioType != kReadParamsFile)
    return CloseFile(rec);
  return kOk;
}

}  // namespace

// Overwrites the record without releasing what it held, so a record in use goes through vjlFree
// first. On kErrMemory the parts already allocated stay in the record, where vjlFree can release
// them.
int vjlInit(JPEG_PROPERTIES* rec)
{
  if (!rec)
    return kErrProperties;
  *rec = JPEG_PROPERTIES{};
  rec->stream.aux = new (std::nothrow) StreamAux;
  if (!rec->stream.aux)
    return kErrMemory;
  for (int i = 0; i < 4; ++i) {
    rec->dcTables[i].coding = new (std::nothrow) HuffmanCoding();
    rec->acTables[i].coding = new (std::nothrow) HuffmanCoding();
    if (!rec->dcTables[i].coding || !rec->acTables[i].coding)
      return kErrMemory;
  }
  auto* comps = static_cast<FrameComponent*>(AllocateBlock(4 * sizeof(FrameComponent)));
  if (!comps)
    return kErrMemory;
  for (int i = 0; i < 4; ++i)
    comps[i].quantId = i == 0 ? 0 : 1;
  rec->frame.components = comps;
  rec->frame.componentCapacity = 4;
  rec->frame.componentCount = 4;
  return kOk;
}

int vjlRead(JPEG_PROPERTIES* rec, int ioType)
{
  if (!rec)
    return kErrProperties;
  // Stored before the checks, because ValidateProperties takes the type from the record.
  rec->work.ioType = ioType;
  if (rec->stream.aux)
    rec->stream.aux->scratch = nullptr;
  if (const int st = ValidateProperties(*rec); st != kOk)
    return st;
  if (!IsReadType(ioType))
    return kErrProperties;
  const int st = ReadSequence(*rec, ioType);
  // Only negative statuses close the file. The result of this close is ignored so that the first
  // error is the one reported.
  if (st < 0)
    CloseFile(*rec);
  return st;
}

// The order of steps matters: the caller fields are copied first, the default tables depend on the
// copied channel count, the frame must exist before the headers, and the headers set up the stream
// that the scan continues.
int vjlWrite(JPEG_PROPERTIES* rec, int ioType)
{
  if (!rec)
    return kErrProperties;
  rec->work.ioType = ioType;
  if (const int st = ValidateProperties(*rec); st != kOk)
    return st;
  if (ioType != kWriteFile && ioType != kWriteMemory)
    return kErrProperties;
  int st = kOk;
  if (ioType == kWriteFile && !rec->stream.file.IsOpen()) {
    rec->stream.file = fh::Open(FileName(rec->jpegFile), fh::Access::ReadWrite);
    if (!rec->stream.file.IsOpen())
      return kErrFileName;
  }
  CopyCallerFields(*rec);
  SetDefaultTables(*rec);
  // Selects between the colour conversion routines and the plain grey one in SelectInputRoutine.
  rec->work.convertColor = rec->work.imageColor == kColorGrey ? 0 : 1;
  st = SetUpWriteFrame(*rec);
  if (st == kOk) {
    rec->stream.startPosition = 0;
    rec->stream.mcuOut = rec->work.imageBytes;
    st = WriteHeaders(*rec);
  }
  if (st == kOk)
    st = EncodeBaseline(*rec);
  if (st == kOk) {
    // The frame in the record now describes the encode, so a later read has to parse its own frame
    // header.
    rec->needFrame = 1;
    // jpegSize changes from capacity to result here. A caller that reuses a memory buffer must set
    // it to the capacity again before the next write, or the smaller number becomes the limit.
    rec->jpegSize = rec->work.jpegSize = static_cast<int>(rec->stream.Position());
    st = CloseFile(*rec);
  }
  if (st < 0)
    CloseFile(*rec);
  return st;
}

int vjlFree(JPEG_PROPERTIES* rec)
{
  if (!rec)
    return kErrProperties;
  int st = CloseFile(*rec);
  if (st == kOk) {
    // The lookups point into slots that are reset below, so they are cleared along with them.
    for (int i = 0; i < 4; ++i) {
      rec->quantLookup[i] = nullptr;
      rec->acLookup[i] = nullptr;
      rec->dcLookup[i] = nullptr;
    }
    FreeBlock(rec->frame.components);
    rec->frame.components = nullptr;
    rec->frame.componentCount = 0;
    rec->frame.componentCapacity = 0;
    FreeBlock(rec->coefficientStore);
    rec->coefficientStore = nullptr;
    rec->coefficientCount = 0;
    FreeRowOffsetTable(rec->rowOffsets);
    rec->rowOffsets = nullptr;
    FreeScan(*rec);
    for (RawQuantTable& t : rec->rawQuantTables)
      t = RawQuantTable{};
    for (RawHuffmanTable& t : rec->rawHuffmanTables)
      t = RawHuffmanTable{};
    for (int i = 0; i < 4; ++i) {
      delete rec->dcTables[i].coding;
      delete rec->acTables[i].coding;
      rec->dcTables[i] = HuffmanSlot{};
      rec->acTables[i] = HuffmanSlot{};
    }
    rec->quantTableCount = rec->quantSlotCount = 0;
    rec->acTableCount = rec->dcTableCount = rec->huffmanSlotCount = 0;
  }
  delete rec->stream.aux;
  // A null aux makes ValidateProperties refuse reads and writes until vjlInit has run again.
  rec->stream.aux = nullptr;
  return st;
}

static_assert(kMaxScans == 500, "the text of status -31 names the scan limit");

// Returns string literals, so the caller must not release them and they stay valid for the whole
// run. Values without an entry get the default text, never null.
const char* vjlGetErrorString(int status)
{
  switch (status) {
    case 0: return "Success";
    case 1: return "Interrupt Success";
    case 2: return "ROI Success";
    case -1: return "Exception detected";
    case -2: return "Invalid Encoder";
    case -3: return "Unsupported subsampling";
    case -4: return "Unsupported bytes per pixel";
    case -5: return "Memory error";
    case -6: return "Bad Huffman table";
    case -7: return "Bad Quantization table";
    case -8: return "Invalid JPEG_PROPERTIES";
    case -9: return "Error close file";
    case -10: return "Invalid file name";
    case -11: return "Error EOF";
    case -12: return "Not supported";
    case -13: return "Not JPEG";
    case -14: return "Error COMP";
    case -15: return "Error SOF";
    case -16: return "Error DNL";
    case -17: return "No Huffman table";
    case -18: return "No Quantization table";
    case -19: return "No frame";
    case -20: return "Multiply frame";
    case -21: return "Data error";
    case -22: return "No image";
    case -23: return "File error";
    case -24: return "Internal error";
    case -25: return "Bad RST marker";
    case -26: return "Thumbnail too small";
    case -27: return "Thumbnail has wrong color";
    case -28: return "Output buffer too small";
    case -29: return "Unsupported frame was found";
    case -30: return "Error access to jpeg_comment buffer";
    case -31: return "Too many scans (more than 500)";
    case -99: return "Reserved";
    default: return "Unknown error code";
  }
}
