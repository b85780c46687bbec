/*
 * Turns pixel images into PNG and BMP bytes, and PNG bytes back into pixel images, all in memory.
 * Both encoders first check that the buffer's size matches the dimensions, because they then read
 * it without further bounds checks. The decoder takes the dimensions from the PNG header and asks
 * the caller's callback before it allocates pixels. Malformed or refused input gives an empty
 * optional.
 */
#include "platform/clipboard/ImageCoding.h"

#include <png.h>

#include <cstring>

namespace platform::clipboard::detail {
namespace {

bool WellFormed(const PixelImage& image)
{
  if (image.width <= 0 || image.height <= 0) return false;
  if (image.channels != 1 && image.channels != 3 && image.channels != 4) return false;
  return image.pixels.size() == static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) *
                                    static_cast<std::size_t>(image.channels);
}

// Writes the lowest byte first whatever the machine's byte order: 54 in 4 bytes becomes 36 00 00
// 00 in hexadecimal.
void PutLittle(Bytes& out, std::uint32_t value, int bytes)
{
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

}  // namespace

std::optional<Bytes> EncodePng(const PixelImage& image)
{
  if (!WellFormed(image)) return std::nullopt;
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = image.channels == 1 ? PNG_FORMAT_GRAY : image.channels == 3 ? PNG_FORMAT_RGB : PNG_FORMAT_RGBA;
  const png_int_32 stride = image.width * image.channels;
  png_alloc_size_t size = 0;
  // This libpng macro takes the structure itself, not its address. It runs the encoder without
  // storing the output, just to learn the size, so the image is compressed twice.
  if (!png_image_write_get_memory_size(png, size, 0, image.pixels.data(), stride, nullptr)) {
    png_image_free(&png);
    return std::nullopt;
  }
  Bytes out(size);
  if (!png_image_write_to_memory(&png, out.data(), &size, 0, image.pixels.data(), stride, nullptr)) {
    png_image_free(&png);
    return std::nullopt;
  }
  out.resize(size);
  return out;
}

std::optional<Bytes> EncodeBmp(const PixelImage& image)
{
  if (!WellFormed(image)) return std::nullopt;
  // BMP rows are padded to a multiple of 4 bytes: width 5 needs 15 bytes, and (15 + 3) / 4 * 4
  // gives 16.
  const std::uint64_t row = (static_cast<std::uint64_t>(image.width) * 3 + 3) / 4 * 4;
  const std::uint64_t pixels = row * static_cast<std::uint64_t>(image.height);
  // The 54 bytes are the 14-byte file header and the 40-byte information header; the total must
  // fit the 32-bit size field.
  if (pixels > 0xFFFFFFFFull - 54) return std::nullopt;
  Bytes out;
  out.reserve(static_cast<std::size_t>(pixels) + 54);
  out.push_back('B');
  out.push_back('M');
  PutLittle(out, static_cast<std::uint32_t>(pixels + 54), 4);
  PutLittle(out, 0, 4);
  PutLittle(out, 54, 4);
  PutLittle(out, 40, 4);
  PutLittle(out, static_cast<std::uint32_t>(image.width), 4);
  PutLittle(out, static_cast<std::uint32_t>(image.height), 4);
  PutLittle(out, 1, 2);
  PutLittle(out, 24, 2);
  PutLittle(out, 0, 4);
  PutLittle(out, static_cast<std::uint32_t>(pixels), 4);
  PutLittle(out, 2835, 4);  // 72 dots per inch
  PutLittle(out, 2835, 4);
  PutLittle(out, 0, 4);
  PutLittle(out, 0, 4);
  const std::size_t c = static_cast<std::size_t>(image.channels);
  // A positive height in the header means that rows run from bottom to top, so the last row goes
  // out first.
  for (int y = image.height - 1; y >= 0; --y) {
    const std::uint8_t* src = image.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) * c;
    for (int x = 0; x < image.width; ++x, src += c) {
      if (c == 1) {
        out.insert(out.end(), {src[0], src[0], src[0]});
      } else {
        // RGB becomes BGR; a fourth sample, alpha, is dropped, as src steps over it.
        out.insert(out.end(), {src[2], src[1], src[0]});
      }
    }
    for (std::uint64_t pad = static_cast<std::uint64_t>(image.width) * 3; pad < row; ++pad) out.push_back(0);
  }
  return out;
}

std::optional<PixelImage> DecodePng(const std::uint8_t* data, std::size_t size, const ImageFits& fits)
{
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (data == nullptr || size == 0 || !png_image_begin_read_from_memory(&png, data, size)) {
    png_image_free(&png);
    return std::nullopt;
  }
  const bool alpha = (png.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  const int channels = alpha ? 4 : 3;
  // Only the header has been read so far, so an image too large is refused before its pixels are
  // allocated. The width limit keeps a row of 4-byte pixels within a signed 32-bit stride.
  if (!fits || !fits(png.width, png.height, channels) || png.width > 0x7FFFFFFF / 4 || png.height > 0x7FFFFFFF) {
    png_image_free(&png);
    return std::nullopt;
  }
  // Setting the format makes libpng convert while reading, so grey, palette and 16-bit files also
  // arrive as 8-bit RGB or RGBA.
  png.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  PixelImage image;
  image.width = static_cast<int>(png.width);
  image.height = static_cast<int>(png.height);
  image.channels = channels;
  image.pixels.resize(static_cast<std::size_t>(png.width) * png.height * static_cast<std::size_t>(channels));
  if (!png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr)) {
    png_image_free(&png);
    return std::nullopt;
  }
  return image;
}

}  // namespace platform::clipboard::detail
