#pragma once
// Huffman coding of 8x8 blocks for baseline and progressive JPEG (ITU-T
// T.81, Annexes C, F and G): tables built from DHT counts and symbols, a
// block decoder over a byte window with its bit state, the four progressive
// block decodes, restart-marker handling, and a baseline block encoder with
// byte stuffing.
//
// Coefficient blocks are 64 int16 values in natural order (JpegTables.h);
// the coders translate to and from zig-zag order themselves.
//
// Entropy-coded input. The decoders read bytes from a window
// (HuffmanInput) that the caller may slide between calls: bits already
// taken from the window live in HuffmanDecodeState, so a caller that moves
// unread bytes to the start of its buffer adjusts pos and keeps the state.
// A stuffed 0xFF 0x00 reads as 0xFF; 0xFF fill bytes before a marker are
// skipped; 0xFF followed by any other byte is a marker: its code goes to
// HuffmanDecodeState::marker, pos moves past both bytes, and no byte is read
// after it until the caller clears the marker (ResetHuffmanDecodeState or
// ConsumeRestartMarker). A 0xFF that is the last byte of the window is left
// unread, as its meaning depends on the next byte. Bits needed beyond the
// window or after a marker read as zeros and the call returns TruncatedData;
// a caller that slides its window keeps at least kMaxBlockInputBytes bytes
// (or all that the stream has left) ahead of pos before each block.
//
// The decoders never read outside [bytes, bytes + size) and never write
// outside the 64 coefficients, whatever the data. Tables, states and
// windows are plain values: a state may be copied to resume decoding later
// from a saved position. Nothing here is shared between threads; a built
// table may be read by many threads at once.
#include <cstddef>
#include <cstdint>

#include "codecs/jpeg/primitives/JpegPrimStatus.h"
#include "codecs/jpeg/primitives/JpegTables.h"

namespace qixjpeg::prim {

// Bytes of entropy-coded input that one block can occupy at most (any
// table, any data, with stuffing).
inline constexpr std::size_t kMaxBlockInputBytes = 512;
// Bytes that EncodeBlock may produce for one block at most.
inline constexpr std::size_t kMaxEncodedBlockBytes = 512;

inline constexpr int kHuffmanLookupBits = 9;
// The AC shortcut looks further ahead: a code with its extra bits fits in
// 11 bits for nearly every coefficient of photographic data.
inline constexpr int kHuffmanAcLookupBits = 11;
// Blocks of which only the DC term is wanted pass over their AC codes
// several at a time, through a table over prefixes of this many bits.
inline constexpr int kHuffmanAcSkipBits = 12;

// Decoding form of one Huffman table. Build with BuildHuffmanDecodeTable.
struct HuffmanDecodeTable {
  // For every kHuffmanLookupBits-bit prefix that starts with a code of at
  // most that length: (code length << 8) | symbol; 0 otherwise.
  std::uint16_t lookup[1 << kHuffmanLookupBits];
  // AC shortcut over kHuffmanAcLookupBits-bit prefixes: where the code and
  // its extra bits fit in the prefix, (value << 16) | (run << 12) |
  // (size << 8) | (total bits); 0 otherwise.
  std::int32_t acLookup[1 << kHuffmanAcLookupBits];
  // Largest code of each length 1..16 (-1 when none); entry 17 is a
  // sentinel above every code.
  std::int32_t maxCode[18];
  // Symbol index of a code of length l is code + valueOffset[l].
  std::int32_t valueOffset[17];
  std::uint8_t values[256];
};

// For blocks of which only the DC term is wanted (DecodeBlocks'
// dcOnlyMask), the AC codes of a table taken several at a time: for every
// kHuffmanAcSkipBits-bit prefix, the codes (with their extra bits) that it
// holds whole, each one that the table's AC shortcut decodes, in order
// while the zig-zag positions they reach stay below 64, up to the first
// end of block: (first code's size << 26) | (its run << 22) | (its bits
// << 18) | (eob << 17) | (advance << 11) | (need << 6) | (total bits), 0
// when the first code is not such a one. advance: the positions the codes
// before any end of block move on; need: the bits the buffer must hold
// for no code but the first to start after a top-up (kHuffmanAcLookupBits
// past the last code's start).
struct HuffmanSkipTable {
  std::uint32_t entries[1 << kHuffmanAcSkipBits];
};

// Builds the skip table of an AC table that was built with its shortcut.
void BuildHuffmanSkipTable(const HuffmanDecodeTable& acTable, HuffmanSkipTable& out);

// Builds the decoding form from the 16 code-length counts of a DHT table
// and its symbols (valueCount = sum of counts, at most 256). BadHuffmanTable
// when the counts exceed valueCount or 256, or more codes of some length
// are declared than that length can hold; `out` is then unusable.
// withAcShortcut false leaves acLookup unfilled, for a DC table (whose
// symbols are no run/size pairs) that no AC decode will use.
Status BuildHuffmanDecodeTable(const std::uint8_t counts[16], const std::uint8_t* values,
                               int valueCount, HuffmanDecodeTable& out, bool withAcShortcut = true);
Status BuildHuffmanDecodeTable(const HuffmanSpec& spec, HuffmanDecodeTable& out);

// The byte window that decoders read: bytes[pos] is the next unread byte.
struct HuffmanInput {
  const std::uint8_t* bytes = nullptr;
  std::size_t size = 0;
  std::size_t pos = 0;
};

// Bit state of a decoder. Zero-initialised (or reset) at the start of every
// scan and after every restart marker.
struct HuffmanDecodeState {
  std::uint64_t bitBuffer = 0;  // unread bits, most significant first
  int bitCount = 0;             // valid bits in bitBuffer
  int marker = 0;               // marker code met in the input (0xD0..0xD7 for RSTn), 0 if none
  int eobRun = 0;               // progressive AC: further blocks of the current end-of-band run
};

inline void ResetHuffmanDecodeState(HuffmanDecodeState& state) { state = HuffmanDecodeState{}; }

// Baseline (sequential) decode of one block: all 64 coefficients are
// written (zeros where none is coded), still quantised. dcPredictor is the
// component's previous DC value and is updated (16-bit wrap-around).
Status DecodeBlock(HuffmanInput& in, HuffmanDecodeState& state, const HuffmanDecodeTable& dcTable,
                   const HuffmanDecodeTable& acTable, std::int16_t& dcPredictor,
                   std::int16_t coef[64]);

// Baseline decode of the blocks of one MCU with one bit state: block b is
// coded with dcTables[b] and acTables[b], uses and updates
// *dcPredictors[b], and goes to coef + 64 * b. Gives exactly what `count`
// calls of DecodeBlock give; the status is the first failure met (decoding
// goes on through the remaining blocks as DecodeBlock calls would).
// A block whose bit is set in dcOnlyMask (bit b for block b) gets only its
// DC coefficient: its AC codes are read past, with the same checks and the
// same status, but coef[64 * b + 1 .. 63] are left as they were (for a
// reader that needs the DC term alone, as at one eighth of the size).
// skipTables, when given, holds for each such block the skip table of its
// AC table (BuildHuffmanSkipTable) or null: its AC codes are then passed
// over several at a time, reading the same bits with the same results.
Status DecodeBlocks(HuffmanInput& in, HuffmanDecodeState& state, int count,
                    const HuffmanDecodeTable* const* dcTables, const HuffmanDecodeTable* const* acTables,
                    std::int16_t* const* dcPredictors, std::int16_t* coef, std::uint32_t dcOnlyMask = 0,
                    const HuffmanSkipTable* const* skipTables = nullptr);

// Progressive DC first scan: coef[0] = (predictor after the update) << al;
// no other coefficient is touched. al 0..13 (else BadArgument).
Status DecodeDcFirst(HuffmanInput& in, HuffmanDecodeState& state, const HuffmanDecodeTable& dcTable,
                     std::int16_t& dcPredictor, int al, std::int16_t coef[64]);

// Progressive DC refinement: one bit, ORed into coef[0] at bit al.
Status DecodeDcRefine(HuffmanInput& in, HuffmanDecodeState& state, int al, std::int16_t coef[64]);

// Progressive AC first scan over zig-zag positions ss..se (1 <= ss <= se
// <= 63, al 0..13, else BadArgument), with end-of-band runs kept in
// state.eobRun. Only the band's coefficients are written.
Status DecodeAcFirst(HuffmanInput& in, HuffmanDecodeState& state, const HuffmanDecodeTable& acTable,
                     int ss, int se, int al, std::int16_t coef[64]);

// Progressive AC refinement (successive approximation) of the band ss..se
// at bit al; coef holds the block's earlier scans.
Status DecodeAcRefine(HuffmanInput& in, HuffmanDecodeState& state, const HuffmanDecodeTable& acTable,
                      int ss, int se, int al, std::int16_t coef[64]);

// At a restart boundary: takes the marker that the decoder has already met,
// or else searches the window from pos for the next marker (0xFF followed by
// a byte other than 0x00 and 0xFF) and moves pos past it. Then resets the
// state (the caller resets its DC predictors) and gives the marker's code;
// whether it is the expected RSTn is for the caller to judge. TruncatedData
// when the window holds no marker (pos then stands at its end).
Status ConsumeRestartMarker(HuffmanInput& in, HuffmanDecodeState& state, int& markerCode);

// Encoding form of one Huffman table: code and length per symbol (length 0:
// the symbol has no code).
struct HuffmanEncodeTable {
  std::uint16_t code[256];
  std::uint8_t length[256];
};

Status BuildHuffmanEncodeTable(const std::uint8_t counts[16], const std::uint8_t* values,
                               int valueCount, HuffmanEncodeTable& out);
Status BuildHuffmanEncodeTable(const HuffmanSpec& spec, HuffmanEncodeTable& out);

// The bytes that the encoder appends to: bytes[pos] is the next free byte.
struct HuffmanOutput {
  std::uint8_t* bytes = nullptr;
  std::size_t size = 0;
  std::size_t pos = 0;
};

// Bits of an encoder not yet written out (fewer than 8 between calls).
struct HuffmanEncodeState {
  std::uint64_t bitBuffer = 0;
  int bitCount = 0;
};

// Huffman-codes one quantised block (natural order) with the DC predictor,
// which is updated, appending whole bytes with 0xFF stuffing to `out`. The
// call is all or nothing: OutputFull when the coded bytes would not fit,
// MissingCode when a symbol has no code; in both cases nothing is
// committed: out.pos, state and the predictor are unchanged. With at least
// kMaxEncodedBlockBytes of room the block is coded straight into the
// output, so a call that fails with MissingCode may have changed bytes
// past out.pos, and one that succeeds may leave scratch bytes after the
// coded ones (within that room); with less room those bytes are untouched.
Status EncodeBlock(HuffmanOutput& out, HuffmanEncodeState& state, const HuffmanEncodeTable& dcTable,
                   const HuffmanEncodeTable& acTable, std::int16_t& dcPredictor,
                   const std::int16_t coef[64]);

// EncodeBlock of a block stored transposed: coef[u * 8 + v] holds the
// coefficient of natural index v * 8 + u (ForwardDctQuantizeFast8x8Transposed).
Status EncodeBlockTransposed(HuffmanOutput& out, HuffmanEncodeState& state, const HuffmanEncodeTable& dcTable,
                             const HuffmanEncodeTable& acTable, std::int16_t& dcPredictor,
                             const std::int16_t coef[64]);

// Writes the pending bits padded with 1-bits to a whole byte (before a
// restart marker or at the end of a scan), and clears the state.
// OutputFull (nothing written) when the byte and its stuffing do not fit.
Status FlushHuffmanEncoder(HuffmanOutput& out, HuffmanEncodeState& state);

}  // namespace qixjpeg::prim
