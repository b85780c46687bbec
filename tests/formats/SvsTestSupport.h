#pragma once
// Helpers of the SVS and SCN tests: OpenSlide as the reference (through
// svs_oracle.py and the system's Python 3), pixels of our images as RGB
// bytes, and files of several uncompressed directories made in memory.
#include "files/qixFile.h"
#include "formats/svs/qixSvsImage.h"
#include "image/qixRawBufferImage.h"
#include "tests/formats/TiffTestSupport.h"

#include <functional>
#include <map>
#include <string>

namespace svstest {

using tifftest::Bytes;

inline bool HaveOpenSlide()
{
  return tifftest::RunCommand("/usr/bin/python3 -c 'import openslide'") == 0;
}

inline std::string SlideOracle(const std::string& arguments)
{
  return std::string("/usr/bin/python3 ") + QIX_FORMATS_TEST_DIR + "/svs_oracle.py " + arguments;
}

// OpenSlide's "key=value" lines of the slide.
inline std::map<std::string, std::string> OracleProps(const std::filesystem::path& path)
{
  Bytes out;
  std::map<std::string, std::string> props;
  if (tifftest::RunCommand(SlideOracle("props " + tifftest::Quote(path)), &out) != 0)
    return props;
  std::string line;
  for (const std::uint8_t ch : out) {
    if (ch != '\n') {
      line += static_cast<char>(ch);
      continue;
    }
    const auto eq = line.find('=');
    if (eq != std::string::npos)
      props[line.substr(0, eq)] = line.substr(eq + 1);
    line.clear();
  }
  return props;
}

inline Bytes OracleRegion(const std::filesystem::path& path, int level, const qixRect& r)
{
  Bytes out;
  tifftest::RunCommand(SlideOracle("region " + tifftest::Quote(path) + " " + std::to_string(level) + " " +
                                   std::to_string(r.left) + " " + std::to_string(r.top) + " " +
                                   std::to_string(r.right - r.left) + " " + std::to_string(r.bottom - r.top)),
                       &out);
  return out;
}

// The associated image's size and RGB bytes; size {0, 0} when absent.
inline std::pair<qixSize, Bytes> OracleAssociated(const std::filesystem::path& path, const std::string& name)
{
  Bytes out;
  if (tifftest::RunCommand(SlideOracle("associated " + tifftest::Quote(path) + " " + name), &out) != 0)
    return {};
  const auto newline = std::find(out.begin(), out.end(), '\n');
  int w = 0;
  int h = 0;
  if (std::sscanf(std::string(out.begin(), newline).c_str(), "%d %d", &w, &h) != 2)
    return {};
  return {{w, h}, Bytes(newline + 1, out.end())};
}

// The rectangle of the image drawn 1:1, as RGB bytes.
inline Bytes RegionPixels(qixImage& image, const qixRect& r)
{
  const int w = r.right - r.left;
  const int h = r.bottom - r.top;
  qixRawBufferImage out(w, h, qixPixelFormat{8, 3, qixPixelFormat::PackingBytes, 0, qixPixelFormat::ModelRGB});
  out.Cls(qixColor(0.0f, 0.0f, 0.0f));
  image.ScaleFromROIToROI(out, r, {0, 0, w, h}, qixEmptyOptions);
  const Bytes all(out.GetPixelAddress({0, 0}, true), out.GetPixelAddress({0, 0}, true) + out.GetDataSize());
  return all;
}

// The pixels of a buffer image row by row, without the padding that ends
// each row (which no drawing writes, so it holds whatever the memory held).
inline Bytes PixelRows(qixRawBufferImage& image)
{
  const std::size_t rowBytes = static_cast<std::size_t>(image.GetStoredPixelFormat().GetBytesPerPixelExact()) *
                               static_cast<std::size_t>(image.GetPixelWidth());
  Bytes out;
  for (int y = 0; y < image.GetPixelHeight(); ++y) {
    const std::uint8_t* row = image.GetPixelAddress({0, y}, true);
    out.insert(out.end(), row, row + rowBytes);
  }
  return out;
}

// The largest difference of two byte strings of one size (256 when the
// sizes differ), and the share of bytes differing by more than 2.
inline int MaxDifference(const Bytes& a, const Bytes& b)
{
  if (a.size() != b.size() || a.empty())
    return 256;
  int worst = 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    worst = std::max(worst, std::abs(static_cast<int>(a[i]) - static_cast<int>(b[i])));
  return worst;
}

inline std::unique_ptr<qixSvsImage> OpenSvs(const std::filesystem::path& path)
{
  return std::make_unique<qixSvsImage>(std::make_unique<qixLocalFile>(qixFilename(path.string())));
}

// One uncompressed RGB directory of a test file: tiled in 16 x 16 tiles or
// one strip, with an ImageDescription when the text is not empty.
struct Directory {
  int width = 32;
  int height = 16;
  bool tiled = true;
  int samples = 3;  // 3 RGB, 1 grey (the first of the pixel's values)
  std::string description;
  std::function<std::array<std::uint8_t, 3>(int x, int y)> pixel = [](int x, int y) {
    return std::array<std::uint8_t, 3>{static_cast<std::uint8_t>(x * 5), static_cast<std::uint8_t>(y * 7), 90};
  };
};

inline Bytes MakeFile(const std::vector<Directory>& dirs)
{
  using namespace tifftest;
  TiffBuilder b(false, true);
  for (const Directory& s : dirs) {
    const int d = b.AddDirectory();
    b.Add(d, 256, TiffLong, {static_cast<std::uint64_t>(s.width)});
    b.Add(d, 257, TiffLong, {static_cast<std::uint64_t>(s.height)});
    b.Add(d, 258, TiffShort, std::vector<std::uint64_t>(static_cast<std::size_t>(s.samples), 8));
    b.Add(d, 259, TiffShort, {1});
    b.Add(d, 262, TiffShort, {s.samples == 3 ? 2u : 1u});
    b.Add(d, 277, TiffShort, {static_cast<std::uint64_t>(s.samples)});
    if (!s.description.empty())
      b.AddAscii(d, 270, s.description);
    const int cw = s.tiled ? 16 : s.width;
    const int ch = s.tiled ? 16 : s.height;
    std::vector<std::uint64_t> offsets;
    std::vector<std::uint64_t> counts;
    for (int y = 0; y < s.height; y += ch)
      for (int x = 0; x < s.width; x += cw) {
        Bytes chunk;
        for (int j = y; j < y + ch; ++j)
          for (int i = x; i < x + cw; ++i) {
            const auto p = i < s.width && j < s.height ? s.pixel(i, j) : std::array<std::uint8_t, 3>{};
            chunk.insert(chunk.end(), p.begin(), p.begin() + s.samples);
          }
        offsets.push_back(b.AddData(chunk));
        counts.push_back(chunk.size());
      }
    if (s.tiled) {
      b.Add(d, 322, TiffLong, {16});
      b.Add(d, 323, TiffLong, {16});
      b.Add(d, 324, TiffLong, offsets);
      b.Add(d, 325, TiffLong, counts);
    } else {
      b.Add(d, 278, TiffLong, {static_cast<std::uint64_t>(s.height)});
      b.Add(d, 273, TiffLong, offsets);
      b.Add(d, 279, TiffLong, counts);
    }
  }
  return b.Build();
}

}  // namespace svstest
