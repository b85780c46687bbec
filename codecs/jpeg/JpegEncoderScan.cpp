// The baseline scan of the encoder: MCU input with edge replication and
// colour conversion, forward DCT and quantisation, Huffman coding of every
// block, and restart markers.
#include <algorithm>

#include "codecs/jpeg/JpegDecoderInternal.h"
#include "codecs/jpeg/JpegEncoderInternal.h"
#include "codecs/jpeg/primitives/JpegColour.h"
#include "codecs/jpeg/primitives/JpegDct.h"
#include "codecs/jpeg/primitives/JpegHuffman.h"
#include "codecs/jpeg/primitives/JpegKernels.h"

namespace prim = qixjpeg::prim;

namespace vjl::detail {

namespace {

// ---- MCU input ----

// The pixels of MCU (column, row): the image itself when the MCU lies
// wholly inside it, else a copy in `local` whose missing columns and rows
// repeat the last valid ones. Moves the stream's MCU pointer on to the next
// MCU.
template <int Width, int Height, int Bytes>
const std::uint8_t* GatherMcu(JPEG_PROPERTIES& rec, int column, int row, std::uint8_t* local,
                              std::ptrdiff_t& step)
{
  const WorkingFields& w = rec.work;
  const std::int64_t line = w.imageLineBytes;
  // The offset is computed in 64 bits because row times line length can exceed an int on large
  // images. The pixel step uses imageChannels, which SelectInputRoutine has matched to the Bytes
  // of the chosen routine.
  const std::uint8_t* src =
      w.imageBytes + std::int64_t{row} * Height * line + std::int64_t{column} * Width * w.imageChannels;
  // After the last MCU of a row, the pointer moves to the first pixel of the next MCU row.
  rec.stream.mcuOut = column + 1 < w.mcusPerRow ? const_cast<std::uint8_t*>(src) + Width * w.imageChannels
                                                : w.imageBytes + (std::int64_t{row} + 1) * Height * line;
  // With a width of 100 and 16-pixel MCUs, column 6 has min(16, 100 - 96) = 4 valid columns. The
  // limit is the image, not the frame: when the image is larger than the frame, real pixels beyond
  // the frame edge fill the MCU. At least one column and row are valid, since a write requires the
  // image to cover the frame.
  const int validWidth = std::min(Width, w.imageWidth - column * Width);
  const int validHeight = std::min(Height, w.imageHeight - row * Height);
  if (validWidth == Width && validHeight == Height) {
    step = static_cast<std::ptrdiff_t>(line);
    return src;
  }
  prim::GatherEdgeReplicated(src, static_cast<std::ptrdiff_t>(line), validWidth, validHeight, Bytes, local, Width,
                             Height);
  // The copy is packed, so its rows are Width * Bytes apart, unlike the image rows, which may
  // carry padding.
  step = Width * Bytes;
  return local;
}

// Shared body of the colour routines. H and V are the luminance factors, so an MCU spans 8H x 8V
// pixels. Sampling and channel order are fixed at compile time, and SelectInputRoutine picks the
// matching instance once per scan. The local copy fits the largest case, 16 x 16 pixels of 3
// bytes.
template <int H, int V, prim::RgbOrder Order>
int LoadMcuColour(JPEG_PROPERTIES& rec, int column, int row)
{
  alignas(32) std::uint8_t local[16 * 16 * 3];
  std::ptrdiff_t step = 0;
  const std::uint8_t* src = GatherMcu<8 * H, 8 * V, 3>(rec, column, row, local, step);
  // Each kernel fills mcuBuffer with the blocks of one whole MCU, which EncodeScan reads back in
  // component order: four luminance blocks and then two chrominance blocks for 4:2:0.
  if constexpr (H == 1 && V == 1)
    prim::McuRgbToYcc444(src, step, Order, rec.mcuBuffer);
  else if constexpr (V == 1)
    prim::McuRgbToYcc422(src, step, Order, rec.mcuBuffer);
  else
    prim::McuRgbToYcc420(src, step, Order, rec.mcuBuffer);
  return kOk;
}

// Plain functions with the McuInputRoutine signature, so that a single pointer in stream.aux can
// stand for any combination.
int LoadMcuRgbToYcc444(JPEG_PROPERTIES& rec, int c, int r) { return LoadMcuColour<1, 1, prim::RgbOrder::Rgb>(rec, c, r); }
int LoadMcuBgrToYcc444(JPEG_PROPERTIES& rec, int c, int r) { return LoadMcuColour<1, 1, prim::RgbOrder::Bgr>(rec, c, r); }
int LoadMcuRgbToYcc422(JPEG_PROPERTIES& rec, int c, int r) { return LoadMcuColour<2, 1, prim::RgbOrder::Rgb>(rec, c, r); }
int LoadMcuBgrToYcc422(JPEG_PROPERTIES& rec, int c, int r) { return LoadMcuColour<2, 1, prim::RgbOrder::Bgr>(rec, c, r); }
int LoadMcuRgbToYcc420(JPEG_PROPERTIES& rec, int c, int r) { return LoadMcuColour<2, 2, prim::RgbOrder::Rgb>(rec, c, r); }
int LoadMcuBgrToYcc420(JPEG_PROPERTIES& rec, int c, int r) { return LoadMcuColour<2, 2, prim::RgbOrder::Bgr>(rec, c, r); }

// Codes a colour image as one component. The channel order is looked up for each MCU here instead
// of being a template argument.
int LoadMcuRgbToGrey(JPEG_PROPERTIES& rec, int column, int row)
{
  alignas(32) std::uint8_t local[8 * 8 * 3];
  std::ptrdiff_t step = 0;
  const std::uint8_t* src = GatherMcu<8, 8, 3>(rec, column, row, local, step);
  const prim::RgbOrder order = rec.work.imageColor == kColorRgb ? prim::RgbOrder::Rgb : prim::RgbOrder::Bgr;
  prim::McuRgbToGrey(src, step, order, rec.mcuBuffer);
  return kOk;
}

int LoadMcuGrey(JPEG_PROPERTIES& rec, int column, int row)
{
  alignas(32) std::uint8_t local[8 * 8];
  std::ptrdiff_t step = 0;
  const std::uint8_t* src = GatherMcu<8, 8, 1>(rec, column, row, local, step);
  prim::McuGreyToBlock(src, step, rec.mcuBuffer);
  return kOk;
}

// ---- Block coding ----

// Codes one block of quantised coefficients, stored transposed (or, with
// flush, the pending bits) straight into the output. More than kBlockRoom
// bytes of room must remain first: a file stream is flushed to make it, a
// memory stream fails.
int EncodeBlock(JPEG_PROPERTIES& rec, const std::int16_t* block, std::int16_t& predictor,
                const prim::HuffmanEncodeTable* dc, const prim::HuffmanEncodeTable* ac, bool flush)
{
  ByteStream& s = rec.stream;
  prim::HuffmanEncodeState& state = s.aux->coder.encode;
  // At most two tries. The first flushes only when room is short; the second, reached when the
  // coder reports OutputFull, flushes a file whatever room is left, and ends a memory write with
  // kErrOutputTooSmall.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (s.Left() <= kBlockRoom || attempt == 1) {
      if (!OutputIsFile(rec))
        return kErrOutputTooSmall;
      if (const int st = FlushOutput(rec); st != kOk)
        return st;
    }
    // The coder gets a view starting at the cursor with its own position. The cursor advances only
    // on Ok, so bytes of a failed try are not counted as output.
    prim::HuffmanOutput out{s.cursor, static_cast<std::size_t>(s.Left()), 0};
    const prim::Status r = flush ? prim::FlushHuffmanEncoder(out, state)
                                 : prim::EncodeBlockTransposed(out, state, *dc, *ac, predictor, block);
    if (r == prim::Status::Ok) {
      s.cursor += out.pos;
      return kOk;
    }
    if (r != prim::Status::OutputFull)
      return kErrInternal;
  }
  // Reached when the block does not fit even after the buffer was flushed.
  return kErrInternal;
}

// The forward transform of a scan's blocks, chosen once for the scan by
// the kernel level in use when it starts.
using ForwardTransform = void (*)(const std::int16_t*, std::int16_t*, const prim::ForwardQuantTable&);

// Both kernels deliver coefficients in transposed order, as EncodeBlockTransposed expects. A
// replacement has to keep that order.
ForwardTransform ChooseForwardTransform()
{
#if defined(__x86_64__)
  // Building for x86-64 does not guarantee AVX2, so the level is also tested at run time.
  if (prim::ActiveKernelLevel() >= prim::KernelLevel::Avx2)
    return &prim::ForwardDctQuantizeFast8x8TransposedAvx2;
#endif
  return &prim::ForwardDctQuantizeFast8x8Transposed;
}

// Per-component data of one scan, resolved in advance so that the block loop does no lookups. The
// Huffman pointers refer to tables owned by the record's slots; the quantiser is a copy of its
// own.
struct ScanCoding {
  int blocks = 0;  // H x V
  const prim::HuffmanEncodeTable* dc = nullptr;
  const prim::HuffmanEncodeTable* ac = nullptr;
  prim::ForwardQuantTable quant;
};

// The tables of every scan component through the lookups its selectors name.
int PrepareScanCoding(const JPEG_PROPERTIES& rec, const ScanState& scan, ScanCoding* coding)
{
  int blocks = 0;
  for (int i = 0; i < scan.componentCount; ++i) {
    const ScanComponent& sc = scan.components[i];
    const FrameComponent& fc = rec.frame.components[sc.frameIndex];
    const int dcId = rec.dcSelectors[i];
    const int acId = rec.acSelectors[i];
    // Selectors are range-checked before they index the lookups, and a slot must also be marked
    // defined, which BuildCodingTable does after the table was built.
    if (dcId < 0 || dcId > 3 || acId < 0 || acId > 3 || !rec.dcLookup[dcId] || !rec.acLookup[acId] ||
        !rec.dcLookup[dcId]->defined || !rec.acLookup[acId]->defined)
      return kErrNoHuffmanTable;
    if (fc.quantId < 0 || fc.quantId > 3 || !rec.quantLookup[fc.quantId])
      return kErrNoQuantTable;
    coding[i].blocks = sc.h * sc.v;
    coding[i].dc = &rec.dcLookup[dcId]->coding->encode;
    coding[i].ac = &rec.acLookup[acId]->coding->encode;
    prim::ForwardQuantTableInit(rec.quantLookup[fc.quantId]->values, coding[i].quant);
    blocks += coding[i].blocks;
  }
  // The blocks of one MCU have to stay within kMaxMcuBlocks. 4:2:0 needs 4 + 1 + 1 = 6.
  return blocks <= kMaxMcuBlocks ? kOk : kErrSubsampling;
}

// After a complete restart interval: pending bits, the next RSTn, DC
// predictors back to 0.
int WriteRestart(JPEG_PROPERTIES& rec, ScanState& scan)
{
  // Used as a divisor below, so EncodeScan calls this only when the interval is not 0.
  const int interval = rec.frame.restartInterval;
  ++scan.restartCount;
  if (scan.restartCount % interval != 0)
    return kOk;
  // restartCount counts MCUs. With an interval of 10, MCU 10 gives RST0, MCU 20 RST1 and MCU 80
  // RST7; the count then returns to 0, so that the next marker is RST0 again.
  const int m = (scan.restartCount / interval - 1) % 8;
  if (m == 7)
    scan.restartCount = 0;
  std::int16_t unused = 0;
  // The marker must start on a byte boundary, so the pending bits go out first. A flush takes no
  // block or tables, and the predictor is only there to satisfy the signature.
  if (const int st = EncodeBlock(rec, nullptr, unused, nullptr, nullptr, true); st != kOk)
    return st;
  if (const int st = PutByte(rec, 0xFF); st != kOk)
    return st;
  if (const int st = PutByte(rec, kMarkerRst0 + m); st != kOk)
    return st;
  // A decoder sets its predictors to 0 at each RSTn, so the next DC differences must be taken from
  // 0 as well.
  std::fill(std::begin(scan.dcPredictors), std::end(scan.dcPredictors), std::int16_t{0});
  return kOk;
}

// Codes the MCUs left to right, top to bottom. For each one the input routine fills mcuBuffer,
// then every block is transformed, quantised and coded before the next is touched.
// SelectInputRoutine must have succeeded beforehand, because the stored routine is called without
// a null test.
int EncodeScan(JPEG_PROPERTIES& rec, ScanState& scan)
{
  ScanCoding coding[4];
  if (const int st = PrepareScanCoding(rec, scan, coding); st != kOk)
    return st;
  std::fill(std::begin(scan.dcPredictors), std::end(scan.dcPredictors), std::int16_t{0});
  scan.restartCount = 0;
  const McuInputRoutine input = rec.stream.aux->inputRoutine;
  const ForwardTransform transform = ChooseForwardTransform();
  std::int16_t* blocks = rec.mcuBuffer;
  for (int row = 0; row < rec.work.mcuRows; ++row) {
    for (int column = 0; column < rec.work.mcusPerRow; ++column) {
      if (const int st = input(rec, column, row); st != kOk)
        return st;
      // Walks mcuBuffer in steps of 64 coefficients across all components. For 4:2:0 luminance
      // starts at 0, 64, 128 and 192, and the chrominance blocks at 256 and 320.
      std::int16_t* b = blocks;
      for (int c = 0; c < scan.componentCount; ++c)
        for (int k = 0; k < coding[c].blocks; ++k, b += 64) {
          // Source and destination are the same block, so the samples are gone after this call.
          transform(b, b, coding[c].quant);
          // All blocks of a component share one predictor, carried from block to block and from
          // MCU to MCU.
          if (const int st = EncodeBlock(rec, b, scan.dcPredictors[c], coding[c].dc, coding[c].ac, false);
              st != kOk)
            return st;
        }
      if (rec.frame.restartInterval != 0)
        if (const int st = WriteRestart(rec, scan); st != kOk)
          return st;
    }
  }
  std::int16_t unused = 0;
  // The last code rarely ends on a byte boundary; without this flush its remaining bits would be
  // missing when EOI follows.
  return EncodeBlock(rec, nullptr, unused, nullptr, nullptr, true);
}

// The scan of all frame components, coded in one pass.
ScanState* CreateScan(const JPEG_PROPERTIES& rec)
{
  const FrameHeader& f = rec.frame;
  auto* scan = static_cast<ScanState*>(AllocateBlock(sizeof(ScanState)));
  if (!scan)
    return nullptr;
  // The scan owns this array separately, so a failure here has to release the scan itself. Blocks
  // come zero-filled, which is why ah and al need no assignment below.
  scan->components = static_cast<ScanComponent*>(AllocateBlock(sizeof(ScanComponent) * f.componentCount));
  if (!scan->components) {
    FreeBlock(scan);
    return nullptr;
  }
  scan->componentCount = f.componentCount;
  scan->ss = 0;
  // Coefficients 0 to 63 in a single scan, as baseline coding requires.
  scan->se = 63;
  for (int i = 0; i < f.componentCount; ++i) {
    ScanComponent& c = scan->components[i];
    c.frameIndex = i;
    c.h = f.components[i].h;
    c.v = f.components[i].v;
    // The clamp only keeps the index inside the lookup. PrepareScanCoding tests the unclamped
    // selectors and refuses those out of range.
    const int dcId = std::clamp(rec.dcSelectors[i], 0, 3);
    const int acId = std::clamp(rec.acSelectors[i], 0, 3);
    c.dcTable = rec.dcLookup[dcId];
    c.acTable = rec.acLookup[acId];
    c.quantTable = rec.quantLookup[std::clamp(f.components[i].quantId, 0, 3)];
  }
  return scan;
}

}  // namespace

int SelectInputRoutine(JPEG_PROPERTIES& rec)
{
  const WorkingFields& w = rec.work;
  const FrameHeader& f = rec.frame;
  McuInputRoutine routine = nullptr;
  const bool rgb = w.imageColor == kColorRgb;
  const bool bgr = w.imageColor == kColorBgr;
  // Colour images become three components or one grey component; a grey image is taken only
  // without conversion and for a grey stream. The three-component routines further require 1x1
  // chrominance, so a sampling outside 1x1, 2x1 and 2x2 leaves the routine null.
  if (w.convertColor && f.componentCount == 3 && w.imageChannels == 3 && (rgb || bgr)) {
    const FrameComponent* c = f.components;
    const bool restOne = c[1].h == 1 && c[1].v == 1 && c[2].h == 1 && c[2].v == 1;
    if (restOne && c[0].h == 1 && c[0].v == 1)
      routine = rgb ? &LoadMcuRgbToYcc444 : &LoadMcuBgrToYcc444;
    else if (restOne && c[0].h == 2 && c[0].v == 2)
      routine = rgb ? &LoadMcuRgbToYcc420 : &LoadMcuBgrToYcc420;
    else if (restOne && c[0].h == 2 && c[0].v == 1)
      routine = rgb ? &LoadMcuRgbToYcc422 : &LoadMcuBgrToYcc422;
  } else if (w.convertColor && f.componentCount == 1 && w.imageChannels == 3 && (rgb || bgr)) {
    routine = &LoadMcuRgbToGrey;
  } else if (!w.convertColor && f.componentCount == 1 && w.imageColor == kColorGrey &&
             w.jpegColor == kColorGrey && w.imageChannels == 1) {
    routine = &LoadMcuGrey;
  }
  rec.stream.aux->inputRoutine = routine;
  return routine ? kOk : kErrProperties;
}

// Writes everything that follows the tables, so WriteHeaders must have succeeded first: it sets up
// the stream and the lookups that CreateScan copies. A scan left in the record by an earlier call
// is released before the new one is made.
int EncodeBaseline(JPEG_PROPERTIES& rec)
{
  FreeScan(rec);
  rec.scan = CreateScan(rec);
  if (!rec.scan)
    return kErrMemory;
  int st = WriteFrameHeader(rec);
  if (st == kOk && rec.frame.restartInterval != 0)
    st = WriteRestartInterval(rec);
  if (st == kOk)
    st = WriteScanHeader(rec, *rec.scan);
  // Empties the file buffer, so the scan starts with all of it free.
  if (st == kOk)
    st = FlushOutput(rec);
  if (st == kOk)
    st = SelectInputRoutine(rec);
  if (st == kOk)
    st = EncodeScan(rec, *rec.scan);
  // Runs on success and failure alike, so the scan does not outlive the encode.
  FreeScan(rec);
  if (st == kOk)
    st = WriteEndOfImage(rec);
  // File bytes reach the disk only when the buffer fills or is flushed; without this call the end
  // of the scan and EOI would stay in the buffer.
  if (st == kOk)
    st = FlushOutput(rec);
  return st;
}

}  // namespace vjl::detail
