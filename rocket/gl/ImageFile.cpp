/*
 * Decodes PNG and TGA bytes into tightly packed RGBA and writes such pixels back as PNG.
 * ReadImageFile fetches the bytes and hands them to DecodeImage, which picks the decoder by
 * signature. Each decoder checks the size in the header before it allocates pixels, and fills a
 * local image that is moved to the caller only on success, so a failed decode leaves the caller's
 * image as it was. Failures come back as false, with a reason when the caller passed somewhere to
 * put it.
 */
#include "rocket/gl/ImageFile.h"

#include "rocket/Core/Core.h"
#include "rocket/Core/FileInterface.h"

#include <png.h>

#include <cstring>
#include <fstream>

namespace Rocket::GL {
namespace {

// Files longer than this are no texture of ours.
constexpr size_t kMaxFileBytes = 256u * 1024u * 1024u;

// Returns false so that a caller can report and leave in one statement; a null `error` just drops
// the text.
bool Fail(String* error, const String& reason)
{
  if (error != nullptr) *error = reason;
  return false;
}

// With both sides capped at 16384, RGBA pixels take at most 16384 * 16384 * 4 bytes, which is 1
// GiB.
bool SizeAllowed(long width, long height)
{
  return width > 0 && height > 0 && width <= kMaxImageSide && height <= kMaxImageSide;
}

bool DecodePng(const std::vector<std::uint8_t>& bytes, Image& image, String* error)
{
  png_image png;
  std::memset(&png, 0, sizeof(png));
  png.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&png, bytes.data(), bytes.size()) == 0)
    return Fail(error, String("PNG: ") + png.message);
  if (!SizeAllowed(static_cast<long>(png.width), static_cast<long>(png.height))) {
    // The begin call has allocated libpng's read state. The finish call below frees it by itself,
    // but this early exit has to do so by hand.
    png_image_free(&png);
    return Fail(error, "PNG: " + std::to_string(png.width) + "x" + std::to_string(png.height) +
                           " is larger than " + std::to_string(kMaxImageSide) + " on a side");
  }
  // Must be set before PNG_IMAGE_SIZE, which works out the buffer size from the format; libpng
  // then converts whatever the file holds to RGBA.
  png.format = PNG_FORMAT_RGBA;
  Image decoded;
  decoded.width = static_cast<int>(png.width);
  decoded.height = static_cast<int>(png.height);
  decoded.rgba.resize(PNG_IMAGE_SIZE(png));
  if (png_image_finish_read(&png, nullptr, decoded.rgba.data(), 0, nullptr) == 0)
    return Fail(error, String("PNG: ") + png.message);
  image = std::move(decoded);
  return true;
}

bool DecodeTga(const std::vector<std::uint8_t>& bytes, Image& image, String* error)
{
  if (bytes.size() < 18) return Fail(error, "TGA: the header is cut short");
  const int id_length = bytes[0];
  const int colour_map = bytes[1];
  const int type = bytes[2];
  // Sizes are little-endian 16-bit values: bytes 0x20 and 0x03 give 32 + 3 * 256 = 800.
  const int width = bytes[12] | (bytes[13] << 8);
  const int height = bytes[14] | (bytes[15] << 8);
  const int bits = bytes[16];
  const bool top_down = (bytes[17] & 0x20) != 0;
  if (type != 2 || colour_map != 0)
    return Fail(error, "TGA: only uncompressed true-colour images are read, not type " + std::to_string(type));
  if (bits != 24 && bits != 32) return Fail(error, "TGA: 24 or 32 bits a pixel expected, got " + std::to_string(bits));
  if (!SizeAllowed(width, height)) return Fail(error, "TGA: bad size " + std::to_string(width) + "x" + std::to_string(height));
  const size_t bpp = static_cast<size_t>(bits / 8);
  // The pixels follow the 18-byte header and an optional id field of up to 255 bytes.
  const size_t offset = 18 + static_cast<size_t>(id_length);
  const size_t needed = static_cast<size_t>(width) * static_cast<size_t>(height) * bpp;
  // The first test keeps the unsigned subtraction from wrapping. An 800x600 image at 24 bits needs
  // 1,440,000 bytes after the offset; extra bytes at the end are ignored.
  if (bytes.size() < offset || bytes.size() - offset < needed)
    return Fail(error, "TGA: expected " + std::to_string(needed) + " bytes of pixels, got " +
                           std::to_string(bytes.size() > offset ? bytes.size() - offset : 0));
  Image decoded;
  decoded.width = width;
  decoded.height = height;
  decoded.rgba.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  for (int row = 0; row < height; ++row) {
    // Files stored bottom up are flipped here: with a height of 4, output row 0 comes from source
    // row 3.
    const int source_row = top_down ? row : height - 1 - row;
    const std::uint8_t* in = bytes.data() + offset + static_cast<size_t>(source_row) * static_cast<size_t>(width) * bpp;
    std::uint8_t* out = decoded.rgba.data() + static_cast<size_t>(row) * static_cast<size_t>(width) * 4;
    for (int x = 0; x < width; ++x, in += bpp, out += 4) {
      // TGA stores blue, green, red, so the outer two swap places. Without a fourth byte the pixel
      // is opaque.
      out[0] = in[2];
      out[1] = in[1];
      out[2] = in[0];
      out[3] = bpp == 4 ? in[3] : 255;
    }
  }
  image = std::move(decoded);
  return true;
}

}  // namespace

// TGA has no signature at its start, so everything that is not PNG goes to its decoder, whose
// header checks turn other data away. Empty input ends there too, as a header cut short.
bool DecodeImage(const std::vector<std::uint8_t>& bytes, Image& image, String* error)
{
  static const std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (bytes.size() >= 8 && std::memcmp(bytes.data(), kPngSignature, 8) == 0)
    return DecodePng(bytes, image, error);
  return DecodeTga(bytes, image, error);
}

bool ReadImageFile(const String& path, Image& image, String* error)
{
  // The length is checked before the buffer is sized, and the handle is closed on every path once
  // it has been opened.
  std::vector<std::uint8_t> bytes;
  Core::FileInterface* files = Core::GetFileInterface();
  if (files != nullptr) {
    const Core::FileHandle file = files->Open(path);
    if (file == 0) return Fail(error, "cannot open '" + path + "'");
    const size_t length = files->Length(file);
    if (length > kMaxFileBytes) {
      files->Close(file);
      return Fail(error, "'" + path + "' is longer than " + std::to_string(kMaxFileBytes) + " bytes");
    }
    bytes.resize(length);
    const size_t read = length > 0 ? files->Read(bytes.data(), length, file) : 0;
    files->Close(file);
    if (read != length) return Fail(error, "'" + path + "' could not be read whole");
  } else {
    // Opened at the end so that tellg gives the length; the seek back to the start must come
    // before the read.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return Fail(error, "cannot open '" + path + "'");
    const std::streamoff length = in.tellg();
    if (length < 0 || static_cast<size_t>(length) > kMaxFileBytes)
      return Fail(error, "'" + path + "' is too long");
    bytes.resize(static_cast<size_t>(length));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), length)) return Fail(error, "'" + path + "' could not be read whole");
  }
  String reason;
  if (!DecodeImage(bytes, image, &reason)) return Fail(error, path + ": " + reason);
  return true;
}

bool WritePng(const String& path, const Image& image, String* error)
{
  // libpng is not told the buffer's length, so pixels that fall short of the stated size would be
  // read past their end. This also refuses an empty image, such as ReadPixels returns when there
  // is no target.
  if (!SizeAllowed(image.width, image.height) ||
      image.rgba.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4)
    return Fail(error, "the image's size and pixels do not agree");
  png_image png;
  std::memset(&png, 0, sizeof(png));
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_RGBA;
  if (png_image_write_to_file(&png, path.c_str(), 0, image.rgba.data(), 0, nullptr) == 0)
    return Fail(error, String("PNG: ") + png.message);
  return true;
}

}  // namespace Rocket::GL
