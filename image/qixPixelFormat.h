#pragma once
// qixPixelFormat: the layout of uncompressed pixels (bits per sample,
// channels, packing, row alignment, colour model), and qixPixelFormatRange,
// the ranges in which images state what they deliver and writers what they
// accept. Plain values; thread-safe as values are.
#include <cstdint>
#include <vector>

struct qixPixelFormat {
  enum Packing : std::int32_t { PackingBits = 1, PackingBytes = 2 };
  enum ColourModel : std::int32_t {
    ModelRGB = 1,    // three channels, red first
    ModelBGR = 2,    // three channels, blue first
    ModelGrey = 3,   // one channel
    ModelRGB2 = 4,   // three channels, red first (a further colour model)
  };

  std::int32_t bits = 0;          // bits per sample (1..16 for images)
  std::int32_t channels = 0;      // 1 or 3
  std::int32_t packing = 0;       // PackingBits or PackingBytes
  std::int32_t rowAlignment = 0;  // bytes; 0: rows are not padded
  std::int32_t colourModel = 0;

  bool operator==(const qixPixelFormat&) const = default;

  // All fields zero: no format given.
  bool IsEmpty() const { return *this == qixPixelFormat{}; }

  // Packing 1: channels x bits / 8 (may be fractional); packing 2:
  // ceil(bits / 8) x channels; any other packing 0.
  float GetBytesPerPixel() const;
  // As GetBytesPerPixel in whole bytes. Packing 1 with channels x bits not a
  // multiple of 8 throws qixImageException 1034 (empty message).
  int GetBytesPerPixelExact() const;
  // Packing 1: bits / 8, throwing qixImageException 1035 (empty message)
  // when bits is not a multiple of 8; packing 2: ceil(bits / 8); else 0.
  int GetBytesPerChannel() const;
  // Bytes of one row of width pixels: ceil(GetBytesPerPixel x width),
  // rounded up to a multiple of rowAlignment when that is not 0. Computed in
  // 64 bits; never fails.
  std::int64_t GetRowStep(std::int64_t width) const;
  // Pad bytes that the pixel loops skip at the end of a row: 0 without
  // alignment; else the distance from truncate(GetBytesPerPixel x width) up
  // to the next multiple of rowAlignment (0 when it is one already).
  int GetPadBytes(int width) const;
};

// Validation: colour models 1, 2 and 4 need 3 channels, model 3 needs 1; any
// other model or channel count throws qixImageException 8 "invalid pixel
// format" (logged).
void ValidatePixelFormat(const qixPixelFormat& format);

// Formats used across the model.
inline constexpr qixPixelFormat qixPixelFormatEmpty{0, 0, 0, 0, 0};
// 8-bit blue-first colour, rows padded to 4 bytes: the working and display
// format of the library (the pixel array of a top-down 24-bit bitmap).
inline constexpr qixPixelFormat qixPixelFormatDefault{8, 3, 2, 4, 2};
inline constexpr qixPixelFormat qixPixelFormatGrey8{8, 1, 2, 4, 3};
inline constexpr qixPixelFormat qixPixelFormatRGB8{8, 3, 2, 0, 1};

// Two formats {min, max}; see Contains.
struct qixPixelFormatRange {
  qixPixelFormat min;
  qixPixelFormat max;

  bool operator==(const qixPixelFormatRange&) const = default;

  // A single format as a range {f, f}.
  static qixPixelFormatRange Single(const qixPixelFormat& f) { return {f, f}; }

  // min.bits <= f.bits <= max.bits, min.channels <= f.channels <=
  // max.channels, f.packing equal to both packings (ignored when f.bits is a
  // multiple of 8), min.rowAlignment <= f.rowAlignment <= max.rowAlignment,
  // and f.colourModel equal to both colour models.
  bool Contains(const qixPixelFormat& f) const;

  // max's bits, channels, packing and colour model, with row alignment
  // min(max.rowAlignment, max(4, min.rowAlignment)).
  qixPixelFormat GetPreferred() const;
};

using qixPixelFormatRanges = std::vector<qixPixelFormatRange>;

// True when the format lies in the pair {lowest, highest}: its bits,
// channels and row alignment within both, its colour model equal to both,
// and its packing equal to each bound's unless both the format's and that
// bound's bits are multiples of 8. (Contains above ignores the packing
// whenever the format's own bits are whole bytes.)
bool PixelFormatInRange(const qixPixelFormat& format, const qixPixelFormatRange& range);
