#pragma once
// The few types shared by all platform layers. Layers report failures through
// return values; the library above turns them into its own exceptions.
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// An 8-bit-per-channel image handed across a layer boundary, rows top to
// bottom, `channels` interleaved samples per pixel (1 grey, 3 RGB, 4 RGBA).
struct PixelImage {
  int width = 0;
  int height = 0;
  int channels = 0;
  std::vector<std::uint8_t> pixels;
};

}  // namespace platform
