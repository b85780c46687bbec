#pragma once
// Images for textures and screenshots: PNG (any kind libpng reads) and
// uncompressed true-colour TGA (24 or 32 bits, either row order) decoded to
// RGBA, and RGBA written as PNG.
//
// Images are at most kMaxImageSide pixels on a side; larger or damaged
// files are refused with a reason. Thread-safe (no shared state).
#include "rocket/Core/Types.h"

#include <cstdint>
#include <vector>

namespace Rocket::GL {

using Core::String;

inline constexpr int kMaxImageSide = 16384;

struct Image {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgba;  // rows top to bottom, 4 bytes a pixel
};

// Decodes a PNG or TGA held in memory (chosen by the PNG signature).
bool DecodeImage(const std::vector<std::uint8_t>& bytes, Image& image, String* error = nullptr);
// Reads a file through the engine's file interface (the local file system
// when none is installed) and decodes it.
bool ReadImageFile(const String& path, Image& image, String* error = nullptr);
bool WritePng(const String& path, const Image& image, String* error = nullptr);

}  // namespace Rocket::GL
