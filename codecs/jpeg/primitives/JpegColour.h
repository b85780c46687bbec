#pragma once
// Colour conversion, level shift, up- and down-sampling of JPEG MCUs.
//
// Decoder side. Samples come from the inverse DCT centred on 0; every
// conversion first level-shifts them (+128) and clamps them to 0..255, as
// an 8-bit decoder stores them, then converts with this system's fixed-point
// JFIF relations (arithmetic shifts, results clamped to 0..255):
//   R = Y + ((91881 Cr - 11760828) >> 16)
//   G = Y + ((8877496 - 46802 Cr - 22554 Cb) >> 16)
//   B = Y + ((116130 Cb - 14864613) >> 16)
// so Y = Cb = Cr = 128 gives (127, 127, 128). Subsampled chroma is
// upsampled by replication.
//
// Encoder side. RGB or BGR bytes become level-shifted (value - 128) 16-bit
// YCbCr blocks with the JFIF relations in 16-bit fixed point, rounded to
// nearest:
//   Y  = (19595 R + 38470 G + 7471 B + 32768) >> 16
//   Cb = (-11059 R - 21709 G + 32768 B + 32767) >> 16 + 128
//   Cr = (32768 R - 27439 G - 5329 B + 32767) >> 16 + 128
// and subsampled chroma is the rounded mean of the fixed-point values of
// the 2 or 4 pixels it covers.
//
// MCU layouts (blocks of 64 int16 in natural order, one after the other):
//   4:4:4  8x8 pixels:   Y, Cb, Cr                  (YCCK: Y, Cb, Cr, K)
//   4:2:2  16x8 pixels:  Y0 Y1, Cb, Cr              (YCCK: + K0 K1)
//   4:2:0  16x16 pixels: Y0 Y1 Y2 Y3 (raster), Cb, Cr (YCCK: + K0..K3)
// Pixel areas are rows of bytes `step` bytes apart, channels interleaved.
// MCU functions write or read the whole MCU area; callers clip.
//
// All functions are thread-safe and never allocate. Source and destination
// must not overlap unless a function says so.
#include <cstddef>
#include <cstdint>

namespace qixjpeg::prim {

enum class RgbOrder { Rgb, Bgr };

// ---- Decoder: whole MCUs, 3 bytes per pixel, colour converted ----
void McuYcc444ToRgb(const std::int16_t* blocks, std::uint8_t* dst, std::ptrdiff_t dstStep, RgbOrder order);
void McuYcc422ToRgb(const std::int16_t* blocks, std::uint8_t* dst, std::ptrdiff_t dstStep, RgbOrder order);
void McuYcc420ToRgb(const std::int16_t* blocks, std::uint8_t* dst, std::ptrdiff_t dstStep, RgbOrder order);

// YCCK (Adobe, inverted) to CMYK, 4 bytes per pixel: 255 - R, 255 - G,
// 255 - B of the YCbCr conversion, then the level-shifted K.
void McuYcck444ToCmyk(const std::int16_t* blocks, std::uint8_t* dst, std::ptrdiff_t dstStep);
void McuYcck422ToCmyk(const std::int16_t* blocks, std::uint8_t* dst, std::ptrdiff_t dstStep);
void McuYcck420ToCmyk(const std::int16_t* blocks, std::uint8_t* dst, std::ptrdiff_t dstStep);

// Three components interleaved with level shift and no colour conversion
// (RGB streams, or YCbCr written as it is), 3 bytes per pixel.
void McuInterleave444(const std::int16_t* blocks, std::uint8_t* dst, std::ptrdiff_t dstStep);
void McuInterleave422(const std::int16_t* blocks, std::uint8_t* dst, std::ptrdiff_t dstStep);
void McuInterleave420(const std::int16_t* blocks, std::uint8_t* dst, std::ptrdiff_t dstStep);

// planeCount (1..4) consecutive 8x8 blocks level-shifted and interleaved
// into an 8x8 area of planeCount bytes per pixel. One plane is a grey MCU.
void McuPlanesToInterleaved(const std::int16_t* blocks, int planeCount, std::uint8_t* dst,
                            std::ptrdiff_t dstStep);

// ---- Decoder: 8-bit planes (inverse DCT output, already level-shifted) ----
// One row of `count` pixels from full-resolution Y, Cb and Cr samples to
// 3-byte pixels.
void YccRow8ToRgb(const std::uint8_t* y, const std::uint8_t* cb, const std::uint8_t* cr, std::uint8_t* dst,
                  int count, RgbOrder order);
// YccRow8ToRgb of count (at most 16) pixels, for the small MCUs of
// reduced decodes: may read 16 bytes at each of y, cb and cr and write 48
// bytes at dst (the pixels past count unspecified), so the caller provides
// that much room.
void YccPixels16ToRgb(const std::uint8_t* y, const std::uint8_t* cb, const std::uint8_t* cr, std::uint8_t* dst,
                      int count, RgbOrder order);
// Whole MCUs to 3-byte pixels: the Y plane is 8H x 8V samples (row step
// 8H: 8x8, 16x8, 16x16), Cb and Cr 8x8 samples (row step 8), upsampled by
// replication.
void McuPlanes444ToRgb(const std::uint8_t* y, const std::uint8_t* cb, const std::uint8_t* cr, std::uint8_t* dst,
                       std::ptrdiff_t dstStep, RgbOrder order);
void McuPlanes422ToRgb(const std::uint8_t* y, const std::uint8_t* cb, const std::uint8_t* cr, std::uint8_t* dst,
                       std::ptrdiff_t dstStep, RgbOrder order);
void McuPlanes420ToRgb(const std::uint8_t* y, const std::uint8_t* cb, const std::uint8_t* cr, std::uint8_t* dst,
                       std::ptrdiff_t dstStep, RgbOrder order);

// ---- Decoder: rows and planes ----
// dst[i] = clamp(src[i] + 128, 0, 255).
void LevelShiftRow(const std::int16_t* src, std::uint8_t* dst, int count);

// One centred component plane level-shifted, clamped and enlarged by pixel
// replication: every sample becomes a factorX x factorY square (factors
// 1..4). dst receives srcWidth * factorX bytes on each of
// srcHeight * factorY rows.
void ReplicateUpsample(const std::int16_t* src, std::ptrdiff_t srcStep, int srcWidth, int srcHeight,
                       int factorX, int factorY, std::uint8_t* dst, std::ptrdiff_t dstStep);

// Converts `count` interleaved pixels in place whose bytes 0, 1, 2 hold Y,
// Cb, Cr: three channels become R, G, B (B, G, R for Bgr); four channels
// (YCCK) become 255 - R, 255 - G, 255 - B with byte 3 kept. channels 3 or 4.
void YccToRgbInPlace(std::uint8_t* pixels, int count, int channels, RgbOrder order);

// Centred Y, Cb, Cr planes (one row of `count` samples each) to interleaved
// 3-byte pixels.
void YccRowToRgb(const std::int16_t* y, const std::int16_t* cb, const std::int16_t* cr,
                 std::uint8_t* dst, int count, RgbOrder order);

// ---- Encoder ----
// Copies a validWidth x validHeight corner of a source area into a full
// mcuWidth x mcuHeight area (row step mcuWidth * bytesPerPixel), repeating
// the last valid pixel of each row and then the last valid row. Sizes are
// positive and valid sizes at most the MCU sizes (else nothing is written).
void GatherEdgeReplicated(const std::uint8_t* src, std::ptrdiff_t srcStep, int validWidth,
                          int validHeight, int bytesPerPixel, std::uint8_t* dst, int mcuWidth,
                          int mcuHeight);

// RGB or BGR pixels (3 bytes) of one MCU area to level-shifted YCbCr blocks
// in the MCU layouts above (chroma averaged for 4:2:2 and 4:2:0).
void McuRgbToYcc444(const std::uint8_t* src, std::ptrdiff_t srcStep, RgbOrder order, std::int16_t* blocks);
void McuRgbToYcc422(const std::uint8_t* src, std::ptrdiff_t srcStep, RgbOrder order, std::int16_t* blocks);
void McuRgbToYcc420(const std::uint8_t* src, std::ptrdiff_t srcStep, RgbOrder order, std::int16_t* blocks);

// RGB or BGR 8x8 pixels to one level-shifted grey block:
// (77 R + 150 G + 29 B - 32640) >> 8.
void McuRgbToGrey(const std::uint8_t* src, std::ptrdiff_t srcStep, RgbOrder order, std::int16_t block[64]);

// Grey 8x8 pixels to one level-shifted block (value - 128).
void McuGreyToBlock(const std::uint8_t* src, std::ptrdiff_t srcStep, std::int16_t block[64]);

}  // namespace qixjpeg::prim
