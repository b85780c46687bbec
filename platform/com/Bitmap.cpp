#include "platform/com/Bitmap.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>

namespace {

constexpr std::uint64_t kMaxPixelBytes = std::uint64_t{1} << 30;

struct Bitmap {
  BITMAPINFOHEADER header;
  std::unique_ptr<std::uint8_t[]> pixels;
};

struct Table {
  std::mutex lock;
  std::unordered_map<HBITMAP, std::unique_ptr<Bitmap>> bitmaps;
};

// Never destroyed: a host may free bitmaps while the process ends.
Table& TheTable()
{
  static Table* table = new Table;
  return *table;
}

}  // namespace

std::uint32_t DibRowBytes(LONG width, std::uint16_t bitCount)
{
  if (width < 1 || (bitCount != 24 && bitCount != 32))
    return 0;
  const std::uint64_t bytes = (static_cast<std::uint64_t>(width) * bitCount + 31) / 32 * 4;
  return bytes > kMaxPixelBytes ? 0 : static_cast<std::uint32_t>(bytes);
}

HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, unsigned usage, void** bits, HANDLE section, DWORD offset)
{
  if (bits != nullptr)
    *bits = nullptr;
  if (dc != nullptr || section != nullptr || offset != 0 || usage != DIB_RGB_COLORS || info == nullptr ||
      bits == nullptr)
    return nullptr;
  const BITMAPINFOHEADER& header = info->bmiHeader;
  if (header.biSize != sizeof(BITMAPINFOHEADER) || header.biPlanes != 1 || header.biCompression != BI_RGB ||
      header.biHeight == 0 || header.biHeight == INT32_MIN)
    return nullptr;
  const std::uint32_t row = DibRowBytes(header.biWidth, header.biBitCount);
  const std::uint64_t rows = static_cast<std::uint64_t>(header.biHeight < 0 ? -header.biHeight : header.biHeight);
  const std::uint64_t size = row * rows;
  if (row == 0 || size > kMaxPixelBytes)
    return nullptr;
  auto bitmap = std::unique_ptr<Bitmap>(new (std::nothrow) Bitmap{header, nullptr});
  if (!bitmap)
    return nullptr;
  bitmap->pixels.reset(new (std::nothrow) std::uint8_t[size]);
  if (!bitmap->pixels)
    return nullptr;
  std::memset(bitmap->pixels.get(), 0, size);
  // The handle is the record's address: unique while the record lives.
  auto handle = reinterpret_cast<HBITMAP>(bitmap.get());
  std::uint8_t* pixels = bitmap->pixels.get();
  try {
    Table& table = TheTable();
    std::lock_guard<std::mutex> guard(table.lock);
    table.bitmaps.emplace(handle, std::move(bitmap));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  *bits = pixels;
  return handle;
}

bool DeleteObject(HGDIOBJ object)
{
  std::unique_ptr<Bitmap> gone;
  {
    Table& table = TheTable();
    std::lock_guard<std::mutex> guard(table.lock);
    auto found = table.bitmaps.find(static_cast<HBITMAP>(object));
    if (found == table.bitmaps.end())
      return false;
    gone = std::move(found->second);
    table.bitmaps.erase(found);
  }
  return true;
}

namespace platform::com {

bool GetBitmapInfo(HBITMAP bitmap, BITMAPINFOHEADER& header, const std::uint8_t*& pixels)
{
  Table& table = TheTable();
  std::lock_guard<std::mutex> guard(table.lock);
  auto found = table.bitmaps.find(bitmap);
  if (found == table.bitmaps.end())
    return false;
  header = found->second->header;
  pixels = found->second->pixels.get();
  return true;
}

std::size_t LiveBitmapCount()
{
  Table& table = TheTable();
  std::lock_guard<std::mutex> guard(table.lock);
  return table.bitmaps.size();
}

}  // namespace platform::com
