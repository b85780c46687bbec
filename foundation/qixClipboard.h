#pragma once
// Text and device-independent bitmaps on the system clipboard. None of these
// reports failure: a clipboard that cannot be opened or holds no text reads
// as the empty text, and a write that cannot happen leaves it unchanged.
// Called from the main thread.
#include "foundation/qixString.h"

#include <cstddef>
#include <cstdint>

// Replaces the clipboard's content with the text (an empty text as well).
void SetClipboardText(const qixString& text);

// The clipboard's text, or the empty text when it holds none.
qixString GetClipboardText();

// The 40-byte header of a device-independent bitmap, fields in file order,
// little-endian as in memory.
struct qixDibHeader {
  std::uint32_t size = 40;
  std::int32_t width = 0;
  std::int32_t height = 0;  // negative: rows top to bottom
  std::uint16_t planes = 1;
  std::uint16_t bitCount = 24;
  std::uint32_t compression = 0;  // 0: uncompressed
  std::uint32_t imageSize = 0;
  std::int32_t xPixelsPerMetre = 0;
  std::int32_t yPixelsPerMetre = 0;
  std::uint32_t coloursUsed = 0;
  std::uint32_t coloursImportant = 0;
};
static_assert(sizeof(qixDibHeader) == 40, "the bitmap header is 40 bytes");

// Replaces the clipboard's content with a bitmap: uncompressed 24-bit
// (blue, green, red) or 32-bit (blue, green, red, unused) pixels, rows padded
// to 4 bytes, bottom-up for a positive height and top-down for a negative
// one. The pixels are copied. A header of another form, dimensions beyond
// qixLimits or fewer than rowStep x |height| bytes leave the clipboard
// unchanged.
void SetClipboardDib(const qixDibHeader& header, const std::uint8_t* pixels, std::size_t byteCount);
