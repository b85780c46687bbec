#pragma once
// Central limits that every reader, decoder and parser checks before it
// allocates memory for data described by outside input. A file that claims
// more is refused with a clear error instead of exhausting memory.
#include <cstdint>

namespace qixLimits {

// Largest width or height of any image, level, region or tile, in pixels.
inline constexpr std::int64_t kMaxImageDimension = 1LL << 24;  // 16,777,216

// Largest number of bytes that one encoded or decoded tile, strip or frame
// may occupy.
inline constexpr std::int64_t kMaxTileBytes = 256LL << 20;  // 256 MiB

// Largest single allocation made on behalf of a file or reply.
inline constexpr std::int64_t kMaxAllocationBytes = 4LL << 30;  // 4 GiB

// Deepest element nesting accepted in an XML document (parsing recurses).
inline constexpr int kMaxXmlDepth = 256;

// Largest XML text, in bytes, read from a file or pasted text whose size the
// user does not control (annotation files, favourites, clipboard text).
inline constexpr std::int64_t kMaxXmlBytes = 64LL << 20;  // 64 MiB

// True when width x height x bytesPerPixel stays within the allocation limit
// and both dimensions are positive and within kMaxImageDimension.
constexpr bool ImageFits(std::int64_t width, std::int64_t height, std::int64_t bytesPerPixel)
{
  if (width <= 0 || height <= 0 || bytesPerPixel <= 0)
    return false;
  if (width > kMaxImageDimension || height > kMaxImageDimension)
    return false;
  return width * height <= kMaxAllocationBytes / bytesPerPixel;
}

}  // namespace qixLimits
