#pragma once
// The encoded forms in which images cross the X clipboard: PNG (both ways)
// and BMP (offered only). Internal to the clipboard layer.
#include "platform/base/PlatformTypes.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace platform::clipboard::detail {

using Bytes = std::vector<std::uint8_t>;

// Whether an image of width x height pixels, `channels` bytes each, may be
// allocated.
using ImageFits = std::function<bool(std::int64_t width, std::int64_t height, int channels)>;

// A PNG file of the image (grey, RGB or RGBA as its channels say); nothing
// when the image is malformed or libpng fails.
std::optional<Bytes> EncodePng(const PixelImage& image);

// A BMP file (24-bit, bottom-up) of the image; grey and alpha are dropped.
std::optional<Bytes> EncodeBmp(const PixelImage& image);

// The image of a PNG file: RGB, or RGBA when the file has transparency.
// The size in the header is checked against `fits` before any pixel is
// allocated; nothing for a corrupt file or one that does not fit.
std::optional<PixelImage> DecodePng(const std::uint8_t* data, std::size_t size, const ImageFits& fits);

}  // namespace platform::clipboard::detail
