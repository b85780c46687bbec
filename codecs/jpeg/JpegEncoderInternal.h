#pragma once
// The encoder's part of vjlWrite: the frame set-up from the caller fields,
// the header segments and the baseline scan. Each returns a status of the
// library (JpegLibrary.h). Not for callers of the library.
//
// Output: memory streams write into the caller's buffer (jpegBytes,
// jpegSize) and fail with kErrOutputTooSmall when it is full; file streams
// collect kFileBufferBytes in the record's buffer and write them out when
// it is full or flushed (kErrFile on a failed or short write). The stream
// position counts every byte written; it becomes jpegSize.
#include <cstdint>

#include "codecs/jpeg/JpegLibrary.h"

namespace vjl::detail {

// The version text written into the comment segment of every stream.
inline constexpr const char* kLibraryVersion = "[2.0.18.50]";

// Largest frame side a 16-bit SOF0 field holds. Larger frames are refused
// (kErrProperties) before anything is written.
inline constexpr int kMaxEncodedSide = 65535;

// A block is coded straight into the output only when more than this many
// bytes of room remain; memory outputs with less fail there.
inline constexpr int kBlockRoom = 128;

// The Annex K tables of ITU-T T.81 as the tables an encode writes: two
// quantisation tables (ids 0 and 1), DC and AC Huffman tables 0 (and 1 for
// more than one component), selectors 0 for the first scan component and 1
// for the others.
void SetDefaultTables(JPEG_PROPERTIES& rec);

// Components, sampling factors, MCU geometry from jpegChannels,
// jpegSubsampling, jpegWidth and jpegHeight.
int SetUpWriteFrame(JPEG_PROPERTIES& rec);
// SOI, JFIF, COM, DQT, DHT into the output stream; prepares the coding tables.
int WriteHeaders(JPEG_PROPERTIES& rec);
// SOF0, DRI, SOS, the scan and EOI.
int EncodeBaseline(JPEG_PROPERTIES& rec);

// ---- Output stream (JpegEncoderOutput.cpp) ----
bool OutputIsFile(const JPEG_PROPERTIES& rec);
int PutByte(JPEG_PROPERTIES& rec, int value);
int PutWord(JPEG_PROPERTIES& rec, int value);  // high byte first
// Writes the buffered bytes of a file stream; nothing for memory.
int FlushOutput(JPEG_PROPERTIES& rec);

// ---- Segment writers (JpegEncoderOutput.cpp) ----
int WriteFrameHeader(JPEG_PROPERTIES& rec);       // SOF0
int WriteRestartInterval(JPEG_PROPERTIES& rec);   // DRI
int WriteScanHeader(JPEG_PROPERTIES& rec, const ScanState& scan);  // SOS
int WriteEndOfImage(JPEG_PROPERTIES& rec);        // EOI

// Quantisation table bytes (zig-zag order) scaled to a quality: q below
// 50 scales by 5000 / q, otherwise by 200 - 2q, in percent, each entry
// limited to 1..255; a quality of 0 or less leaves the table as it is.
void ScaleQuantTable(const std::uint8_t raw[64], int quality, std::uint8_t scaled[64]);

// ---- Scan (JpegEncoderScan.cpp) ----
// Chooses the MCU input routine for the frame and the image; kErrProperties
// when no routine takes the combination.
int SelectInputRoutine(JPEG_PROPERTIES& rec);

}  // namespace vjl::detail
