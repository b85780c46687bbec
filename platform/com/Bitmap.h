#pragma once
// Device-independent bitmaps handed from an in-process server to its host.
// A bitmap handle names a BITMAPINFOHEADER and its pixel block, both owned
// by the process-wide handle table from CreateDIBSection until DeleteObject;
// the party holding the handle (the host, once Extract has answered) frees
// it. Only what thumbnail extraction needs is offered: uncompressed 24-bit
// and 32-bit bitmaps, no colour table, no device context, no file mapping.
//
// Threads: every function may be called from any thread; the table takes
// its own lock. A pixel pointer stays valid until its handle is deleted.
#include "platform/com/Com.h"

#include <cstdint>

struct BITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;  // negative: the rows run from the top
  std::uint16_t biPlanes;
  std::uint16_t biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
};

using HDC = void*;
using HANDLE = void*;
using HGDIOBJ = void*;

inline constexpr DWORD BI_RGB = 0;
inline constexpr unsigned DIB_RGB_COLORS = 0;

// Bytes of one row of a bitmap of the width and bit count: padded to a
// multiple of 4. 0 for a width below 1 or a bit count other than 24 or 32.
std::uint32_t DibRowBytes(LONG width, std::uint16_t bitCount);

// A new bitmap of the header's size. Its pixels are zero-filled and their
// address goes to *bits. Refused with a null handle (and *bits null) for a
// device context or section given, a header other than 40 bytes, one plane,
// BI_RGB and 24 or 32 bits, a width or height of 0, or a pixel block above
// 1 GiB; also when memory runs out.
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, unsigned usage, void** bits, HANDLE section,
                         DWORD offset);

// Frees a bitmap; false for a handle that names none (already deleted).
bool DeleteObject(HGDIOBJ object);

namespace platform::com {

// What a bitmap handle names, for hosts: the header as created, and its
// pixels (rows as the header's height says). False for a handle that names
// no living bitmap.
bool GetBitmapInfo(HBITMAP bitmap, BITMAPINFOHEADER& header, const std::uint8_t*& pixels);

// Living bitmaps of the process (tests check that none leaks).
std::size_t LiveBitmapCount();

}  // namespace platform::com
