/*
 * Reorders BGR rows into a packed RGB copy, encodes that with libpng into a side file and renames
 * it over the target. libpng reports errors by a long jump, so the encoding sits in a function
 * with plain data only, while its caller owns the vectors and strings. Later steps are skipped
 * after a failure, so the first reason is the one returned.
 */
#include "shellex/thumbnailer/qixPngRgbWriter.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

struct PngError {
  char text[256];
};

// libpng requires that an error handler never return; this one saves the message, cut to 255
// characters, and jumps to the setjmp in WritePngRows.
void OnPngError(png_structp png, png_const_charp message)
{
  auto* error = static_cast<PngError*>(png_get_error_ptr(png));
  std::snprintf(error->text, sizeof error->text, "%s", message);
  png_longjmp(png, 1);
}

// Being empty, it keeps libpng's default handler from printing warnings to standard error.
void OnPngWarning(png_structp, png_const_charp)
{
}

// The libpng calls, with no C++ object alive across the jump.
bool WritePngRows(std::FILE* file, png_bytep* rowPointers, int width, int height, PngError& error)
{
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, OnPngError, OnPngWarning);
  if (png == nullptr) {
    std::snprintf(error.text, sizeof error.text, "libpng could not start");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  // Errors in the calls below land here with setjmp non-zero. info is not changed after setjmp, so
  // its value is still defined then.
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rowPointers);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool WriteBgrAsRgbPng(const std::string& path, const std::uint8_t* rows, int width, int height,
                      std::uint32_t rowBytes, std::string& error)
{
  // Rows may be padded: a width of 5 needs 15 bytes and passes with rowBytes 16.
  if (width < 1 || height < 1 || rowBytes < static_cast<std::uint32_t>(width) * 3) {
    error = "no picture to write";
    return false;
  }
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * 3 * height);
  std::vector<png_bytep> rowPointers(static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* in = rows + static_cast<std::size_t>(y) * rowBytes;
    std::uint8_t* out = rgb.data() + static_cast<std::size_t>(y) * width * 3;
    for (int x = 0; x < width; ++x) {
      out[3 * x] = in[3 * x + 2];
      out[3 * x + 1] = in[3 * x + 1];
      out[3 * x + 2] = in[3 * x];
    }
    rowPointers[static_cast<std::size_t>(y)] = out;
  }
  const std::string temporary = path + ".part";
  std::FILE* file = std::fopen(temporary.c_str(), "wb");
  if (file == nullptr) {
    error = "cannot create " + temporary + ": " + std::strerror(errno);
    return false;
  }
  PngError pngError{};
  bool written = WritePngRows(file, rowPointers.data(), width, height, pngError);
  if (!written)
    error = std::string("PNG encoding failed: ") + pngError.text;
  // Closing flushes buffered bytes, so a full disk may show only here.
  if (std::fclose(file) != 0 && written) {
    written = false;
    error = "cannot write " + temporary + ": " + std::strerror(errno);
  }
  if (written && std::rename(temporary.c_str(), path.c_str()) != 0) {
    written = false;
    error = "cannot write " + path + ": " + std::strerror(errno);
  }
  if (!written)
    std::remove(temporary.c_str());
  return written;
}
