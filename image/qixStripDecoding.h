#pragma once
// The pieces shared by the images that decode one losslessly compressed
// strip or tile of a TIFF-family file (image/qixDeflateFileImage.h,
// image/qixLZWFileImage.h): the LZW decoder of TIFF 6.0 section 13, the
// horizontal-differencing predictor of section 14, and the byte-order and
// bit unpacking of samples.
//
// Every function works on memory its caller owns and never writes beyond
// the sizes it is given. Pure and thread-safe.
#include <cstddef>
#include <cstdint>

// Decodes a TIFF LZW stream (codes of 9 to 12 bits, most significant bit
// first, Clear 256, end of information 257, the width growing one code
// early) into output, stopping at code 257, at the end of the input (a
// partial last code is dropped) or when the output is full. Returns the
// bytes written. A code beyond the table throws qixImageException 1037 "LZW
// code table out of bounds". The table is held at 4096 entries, the most
// 12-bit codes can reach, so streams that never clear cannot grow it
// further.
std::uint64_t DecodeTiffLzw(const std::uint8_t* input, std::uint64_t inputBytes, std::uint8_t* output,
                            std::uint64_t outputBytes);

// How the stored samples of a strip become the samples shown, for the
// directories whose samples are not plain unsigned black-is-zero values:
//   - signed samples (TIFF SampleFormat 2, 8 or 16 bits) are offset into the
//     unsigned range by half of it, so that the order of values stays:
//     -128 -> 0, 0 -> 128, 127 -> 255 (16 bits: -32768 -> 0, 0 -> 32768);
//   - inverted samples (grey with white as 0, TIFF MinIsWhite) become
//     maximum - value, so that 0 shows white as the file means.
// Both together: offset first, then inverted.
struct qixSampleMapping {
  bool signedSamples = false;
  bool inverted = false;
  // Samples stored after each pixel's shown ones (an alpha sample) and
  // left out of the image (DropExtraSamples); the mapping above is applied
  // to every stored sample.
  int extraSamples = 0;

  bool IsIdentity() const { return !signedSamples && !inverted; }
  bool operator==(const qixSampleMapping&) const = default;
};

// Applies the mapping in place to count samples of sampleBytes bytes (1, or
// 2 for 16-bit words in the given byte order).
void MapSamples(std::uint8_t* data, std::uint64_t count, int sampleBytes, bool littleEndian,
                const qixSampleMapping& mapping);

// Copies width pixels of a row of (channels + extra) samples of
// sampleBytes bytes each into a row of `channels` samples, leaving out
// every pixel's last `extra` samples.
void DropExtraSamples(const std::uint8_t* from, std::uint8_t* to, std::int32_t width, int channels, int extra,
                      int sampleBytes);

// Swaps the two bytes of each of count 16-bit words.
void SwapWords(std::uint8_t* data, std::uint64_t count);

// Undoes horizontal differencing (TIFF predictor 2) in place on rows of
// width x channels samples, rowStep bytes apart: in each row every sample
// after the first of its channel becomes (sample + the previous sample of
// that channel) modulo 2^bits. Samples are bytes (bytesPerSample 1) or
// 16-bit words in the machine's order (2); bits is at most 8 or 16.
void UndoHorizontalDifferencing(std::uint8_t* data, std::int64_t rows, std::int64_t rowStep, std::int32_t width,
                                std::int32_t channels, int bytesPerSample, int bits);

// Reads the count samples of bits bits (1 to 16) packed most significant
// bit first from a row into 32-bit values. The row must hold
// ceil(count x bits / 8) bytes.
void UnpackSamples(const std::uint8_t* row, std::int64_t count, int bits, std::uint32_t* values);
