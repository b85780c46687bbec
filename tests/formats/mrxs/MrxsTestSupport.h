#pragma once
// Synthetic MRXS slides for the reader's tests, made by mrxs_writer.py
// beside this file (system Python 3 with PIL), and small helpers to read
// pixels back. Level-0 tile (X, Y) of a written slide is one flat colour,
// TileColour(X, Y).
#include "formats/mrxs/qixMrxsImage.h"
#include "image/qixRawBufferImage.h"
#include "tests/common/TestData.h"
#include "tests/formats/TiffTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>

namespace mrxstest {

using tifftest::Bytes;
using tifftest::Quote;
using tifftest::ReadFile;
using tifftest::RunCommand;
using tifftest::Thrown;
using tifftest::WriteFile;

inline bool HaveWriter()
{
  static const bool have = RunCommand("/usr/bin/python3 -c 'import PIL'") == 0;
  return have;
}

#define MRXS_REQUIRE_WRITER() \
  if (!mrxstest::HaveWriter()) \
  GTEST_SKIP() << "python3-pil absent"

// Writes a slide with the writer's settings (JSON) into a new folder and
// returns the path of its ".mrxs" file; an empty path when the writer fails.
inline std::filesystem::path WriteSlide(const char* folder, const std::string& json = "{}")
{
  const std::filesystem::path dir = qixtest::TempDir(folder);
  const std::filesystem::path writer = std::filesystem::path(QIX_FORMATS_TEST_DIR) / "mrxs" / "mrxs_writer.py";
  std::string quoted = json;
  std::string escaped;
  for (char c : quoted)
    escaped += c == '\'' ? std::string("'\\''") : std::string(1, c);
  if (RunCommand("/usr/bin/python3 " + Quote(writer) + " " + Quote(dir) + " '" + escaped + "'") != 0)
    return {};
  std::string name = "slide";
  const auto at = json.find("\"name\"");
  if (at != std::string::npos) {
    const auto open = json.find('"', json.find(':', at) + 1);
    name = json.substr(open + 1, json.find('"', open + 1) - open - 1);
  }
  return dir / (name + ".mrxs");
}

// The data folder of a written slide (the folder named like it).
inline std::filesystem::path DataFolder(const std::filesystem::path& slide)
{
  return slide.parent_path() / slide.stem();
}

inline std::unique_ptr<qixMrxsImage> OpenSlide(const std::filesystem::path& slide)
{
  return std::make_unique<qixMrxsImage>(std::make_unique<qixLocalFile>(qixFilename(slide.string())),
                                        qixEmptyOptions);
}

inline std::array<int, 3> TileColour(int x, int y)
{
  return {(37 * x + 11) % 200 + 30, (53 * y + 17) % 200 + 30, ((x + y) * 29) % 200 + 30};
}

// An 8-bit BGR image of the size, filled with the colour (red, green, blue).
inline std::unique_ptr<qixRawBufferImage> Canvas(int width, int height, std::array<int, 3> fill = {1, 2, 3})
{
  auto image = std::make_unique<qixRawBufferImage>(qixSize{width, height}, qixPixelFormatDefault);
  image->Cls(qixColor(fill[0], fill[1], fill[2], 8));
  return image;
}

// Red, green, blue of a pixel of an 8-bit BGR image.
inline std::array<int, 3> Pixel(qixRawBufferImage& image, int x, int y)
{
  const std::uint8_t* p = image.GetPixelAddress({x, y}, true);
  return {p[2], p[1], p[0]};
}

inline bool Near(const std::array<int, 3>& a, const std::array<int, 3>& b, int tolerance)
{
  for (int c = 0; c < 3; ++c)
    if (std::abs(a[c] - b[c]) > tolerance)
      return false;
  return true;
}

inline std::string Text(const std::array<int, 3>& c)
{
  return std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]);
}

// Little-endian 32-bit word of a file's bytes.
inline std::int32_t Word(const Bytes& bytes, std::size_t offset)
{
  return static_cast<std::int32_t>(bytes[offset] | (bytes[offset + 1] << 8) | (bytes[offset + 2] << 16) |
                                   (static_cast<std::uint32_t>(bytes[offset + 3]) << 24));
}

inline void SetWord(Bytes& bytes, std::size_t offset, std::int32_t value)
{
  for (int i = 0; i < 4; ++i)
    bytes[offset + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * i));
}

}  // namespace mrxstest
