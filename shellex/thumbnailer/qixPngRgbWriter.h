#pragma once
// Writes 24-bit pictures as RGB PNG files with libpng.
#include <cstdint>
#include <string>

// rows: height rows of rowBytes bytes, top row first, each pixel blue,
// green, red. The file is written beside the target and renamed over it,
// so a failed write leaves no half-written PNG. False with the reason in
// error on failure.
bool WriteBgrAsRgbPng(const std::string& path, const std::uint8_t* rows, int width, int height,
                      std::uint32_t rowBytes, std::string& error);
