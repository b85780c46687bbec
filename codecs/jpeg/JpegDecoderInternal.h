#pragma once
// Interfaces between the parts of the JPEG library: byte input, the marker
// loop and frame set-up, scan decoding, and MCU output. Not for callers of
// the library (JpegLibrary.h is theirs).
#include <cstdint>
#include <memory>

#include "codecs/jpeg/JpegLibrary.h"

namespace vjl::detail {

inline constexpr int kMarkerSof0 = 0xC0;
inline constexpr int kMarkerSof2 = 0xC2;
inline constexpr int kMarkerDht = 0xC4;
inline constexpr int kMarkerRst0 = 0xD0;
inline constexpr int kMarkerRst7 = 0xD7;
inline constexpr int kMarkerSoi = 0xD8;
inline constexpr int kMarkerEoi = 0xD9;
inline constexpr int kMarkerSos = 0xDA;
inline constexpr int kMarkerDqt = 0xDB;
inline constexpr int kMarkerDri = 0xDD;
inline constexpr int kMarkerApp0 = 0xE0;
inline constexpr int kMarkerApp14 = 0xEE;

// Bytes kept ahead of the entropy decoder before each block, so that a
// block never runs past the window of a file stream.
inline constexpr int kInputReserve = static_cast<int>(qixjpeg::prim::kMaxBlockInputBytes);

// ---- I/O types ----
bool IsReadType(int ioType);
bool IsFileType(int ioType);
bool IsParamRead(int ioType);
int ScaleDivisor(int ioType);  // 1, 2, 4 or 8 for the read types

// ---- Byte input (JpegDecoderInput.cpp) ----
// The stream over the caller's memory buffer, from its first byte.
void SetUpMemoryInput(JPEG_PROPERTIES& rec);
// The stream over the open file from its current position, buffer empty.
int SetUpFileInput(JPEG_PROPERTIES& rec);
int ReadByte(JPEG_PROPERTIES& rec, int& value);
int ReadWord(JPEG_PROPERTIES& rec, int& value);
int SkipBytes(JPEG_PROPERTIES& rec, std::int64_t count);
int FindMarker(JPEG_PROPERTIES& rec, int& marker);
int SkipSegment(JPEG_PROPERTIES& rec);
// Before entropy decoding: keeps kInputReserve bytes ahead of the cursor
// when the stream has them. Fails (kErrData memory, kErrFile file) only
// when no byte and no pending marker is left; it then sets the pending
// marker to EOI.
int RefillInput(JPEG_PROPERTIES& rec);
// Moves the input to a stream position (see ByteStream::Position).
int SeekStream(JPEG_PROPERTIES& rec, std::int64_t position);
// Position of the stream's first byte: 0 in memory, fileOffset in a file.
std::int64_t StreamStartPosition(const JPEG_PROPERTIES& rec);

// ---- Markers and frame set-up (JpegDecoderMarkers.cpp) ----
int ReadMarkers(JPEG_PROPERTIES& rec);
int SetUpFrame(JPEG_PROPERTIES& rec);
// The stream's colour by the frame's component count, the Adobe and JFIF
// segments and the caller's guess.
int StreamColour(const JPEG_PROPERTIES& rec);
bool ReadCombinationValid(int streamColour, int components, int imageColour, int imageChannels);
void FreeScan(JPEG_PROPERTIES& rec);
// Sampling code of the frame's components (jpegSubsampling).
int SamplingCode(const FrameHeader& frame);

// ---- Scans (JpegDecoderScan.cpp) ----
bool IsOnePassForm(const ScanState& scan);
// Decodes one scan: kOk, kRoiDone or a negative status.
int DecodeScan(JPEG_PROPERTIES& rec, ScanState& scan);
// Outputs the whole coefficient store of a multi-scan stream (or the
// region's part of it) once: at the end of the image for a whole-image
// read, or for a region whose scans never completed the progressive
// counters.
void OutputCoefficientStore(JPEG_PROPERTIES& rec);
// A whole-image read of a multi-scan stream that fails after its scans
// completed the counters outputs the picture its data gave so far.
void OutputCompletedStore(JPEG_PROPERTIES& rec);
// Blocks of one MCU of all frame components, and the store's size for them.
int FrameBlocksPerMcu(const FrameHeader& frame);
std::int64_t StoreCoefficients(const JPEG_PROPERTIES& rec);

// ---- MCU output (JpegDecoderOutput.cpp) ----
enum OutputRoutine : int {
  kRoutineNone = 0,  // the image side cannot take this stream
  kRoutineGeneric,   // replication, channel order, conversion in place
  kRoutineGreyToGrey,
  kRoutine444ToRgb,
  kRoutine444ToBgr,
  kRoutine422ToRgb,
  kRoutine422ToBgr,
  kRoutine420ToRgb,
  kRoutine420ToBgr,
};
int ChooseOutputRoutine(const JPEG_PROPERTIES& rec);

// How the blocks of one MCU become output pixels.
struct ComponentLayout {
  int frameIndex = 0;
  int blocksH = 1;  // blocks of the component in one MCU
  int blocksV = 1;
  int firstBlock = 0;  // index of its first block in the MCU's block list
  int sampleRows = 0;  // sample rows of the component inside the image
  int lessReduced = 0;  // reduced one step less (uniform sampling)
  const std::uint16_t* quant = nullptr;  // dequantisation steps, natural order
};

struct McuLayout {
  int count = 0;  // components, frame order
  ComponentLayout comp[4];
  int blockCount = 0;
  int unitWidth = 0;  // full-scale pixels of one MCU
  int unitHeight = 0;
  int divisor = 1;
  int routine = kRoutineNone;
  // One-pass non-interleaved scan: only these components' channels are
  // written; conversion waits for the final pass.
  int componentPlanes = 0;
};

// Inverse DCT (and reduction), then the MCU's visible part into the
// output. blocks: blockCount pointers in layout order; the blocks are
// quantised coefficients in natural order.
void OutputMcu(JPEG_PROPERTIES& rec, const McuLayout& layout, const std::int16_t* const* blocks,
               int column, int row);
// Whether OutputMcuPair gains from two units at once (grey at full size,
// 1/2 and 1/4, and full-scale 4:4:4 colour, whose MCUs have an odd number
// of blocks).
bool PairsUnits(const McuLayout& layout);
// OutputMcu of two neighbouring units of one row: first at column, second
// at column + 1.
void OutputMcuPair(JPEG_PROPERTIES& rec, const McuLayout& layout, const std::int16_t* const* first,
                   const std::int16_t* const* second, int column, int row);
// Whole-image decodes of 4:2:0 and 4:4:4 colour at 1/2, 1/4 and 1/8: the
// MCUs of a row above the last go into planes of the row's samples,
// converted into the output once the row is placed (or when the decode
// stops in it), instead of MCU by MCU; the same pixels as OutputMcu gives.
struct ReducedRowPlanes {
  std::unique_ptr<std::uint8_t[]> bytes;  // Y, Cb and Cr planes of `side` rows of `width` samples
  int width = 0;
  int side = 0;  // reduced MCU size
  int placed = 0;  // MCUs of the current row placed
};
// False (planes not made) when the decode's MCUs are not of that kind, or
// when the planes cannot be had.
bool PrepareReducedRows(const JPEG_PROPERTIES& rec, const McuLayout& layout, int cols, ReducedRowPlanes& planes);
// The next MCU of a row above the last into the planes.
void PlaceReducedMcu(const McuLayout& layout, const std::int16_t* const* blocks, ReducedRowPlanes& planes);
// The placed MCUs of `row` into the output; the planes are then empty.
void FlushReducedRow(JPEG_PROPERTIES& rec, const McuLayout& layout, int row, ReducedRowPlanes& planes);
// The final colour pass of a non-interleaved stream over the output.
void ConvertOutputColors(JPEG_PROPERTIES& rec);
// Adobe CMYK and YCCK streams hold inverted ink; the output is ink.
bool InvertsInk(const JPEG_PROPERTIES& rec);

}  // namespace vjl::detail
