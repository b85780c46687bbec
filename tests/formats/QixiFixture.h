#pragma once
// A generator of the maker's single-file slides: levels and focal planes as
// JPEG strips (our own encoder) with their restart-marker index in tag 65426,
// macro and blob map as uncompressed strips, and the private tags that mark
// them.
#include "codecs/qixIndexedJpegDecoder.h"
#include "codecs/qixJpegBufferImage.h"
#include "codecs/qixJpegHeader.h"
#include "image/qixRawBufferImage.h"
#include "tests/formats/TiffTestSupport.h"

#include <bit>

namespace qixitest {

using tifftest::Bytes;
using tifftest::TiffBuilder;

// A smooth RGB picture that JPEG keeps within a step or two; seed varies it.
inline Bytes SmoothPicture(int width, int height, int seed)
{
  Bytes rgb;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      rgb.push_back(static_cast<std::uint8_t>(40 + (x * 160) / std::max(1, width - 1)));
      rgb.push_back(static_cast<std::uint8_t>(60 + (y * 120) / std::max(1, height - 1)));
      rgb.push_back(static_cast<std::uint8_t>(100 + seed * 20));
    }
  return rgb;
}

struct Jpeg {
  Bytes stream;
  std::vector<std::int64_t> restartOffsets;
};

inline Jpeg EncodeJpeg(const Bytes& rgb, int width, int height, int restartInterval)
{
  qixRawBufferImage source({width, height}, {8, 3, qixPixelFormat::PackingBytes, 0, qixPixelFormat::ModelRGB});
  for (int y = 0; y < height; ++y)
    std::copy_n(rgb.data() + static_cast<std::size_t>(y) * width * 3, width * 3, source.GetPixelAddress({0, y}, true));
  qixJpegBufferImage jpeg;
  jpeg.SetQuality(100);
  jpeg.SetSamplingCode(0);
  qixImageOptions options;
  options["restartinterval"] = restartInterval;
  jpeg.CopyFromImage(source, {0, 0, width, height}, options);
  const qixBuffer& buffer = jpeg.GetBuffer();
  Jpeg out;
  out.stream.assign(buffer.GetData(), buffer.GetData() + buffer.GetSize());
  qixJpegHeader header;
  qixJpegHeaderParser(buffer, header).Parse();
  out.restartOffsets = ScanRestartOffsets(out.stream.data(), out.stream.size(), header.scanDataOffset);
  return out;
}

struct Directory {
  int width = 0;
  int height = 0;
  int samples = 3;
  bool jpeg = true;
  int restartInterval = 2;
  std::optional<double> lens;
  std::optional<std::int32_t> z;
  int seed = 0;
  Bytes pixels;  // filled by AddDirectory: the source picture
};

// Adds a directory to the builder; returns its index.
inline int AddSlideDirectory(TiffBuilder& b, Directory& dir, const std::function<void(TiffBuilder&, int)>& extra = {})
{
  const int d = b.AddDirectory();
  b.Add(d, 256, TiffLong, {static_cast<std::uint64_t>(dir.width)});
  b.Add(d, 257, TiffLong, {static_cast<std::uint64_t>(dir.height)});
  b.Add(d, 258, TiffShort, std::vector<std::uint64_t>(static_cast<std::size_t>(dir.samples), 8));
  b.Add(d, 262, TiffShort, {dir.samples == 3 ? 2u : 1u});
  b.Add(d, 277, TiffShort, {static_cast<std::uint64_t>(dir.samples)});
  b.Add(d, 278, TiffLong, {static_cast<std::uint64_t>(dir.height)});
  if (dir.samples == 3) {
    dir.pixels = SmoothPicture(dir.width, dir.height, dir.seed);
  } else {
    for (int i = 0; i < dir.width * dir.height; ++i)
      dir.pixels.push_back(static_cast<std::uint8_t>(i * 5 + dir.seed));
  }
  Bytes strip = dir.pixels;
  if (dir.jpeg) {
    const Jpeg jpeg = EncodeJpeg(dir.pixels, dir.width, dir.height, dir.restartInterval);
    strip = jpeg.stream;
    std::vector<std::uint64_t> offsets(jpeg.restartOffsets.begin(), jpeg.restartOffsets.end());
    b.Add(d, 65426, TiffLong, offsets);
  }
  b.Add(d, 259, TiffShort, {dir.jpeg ? 7u : 1u});
  b.Add(d, 273, TiffLong, {b.AddData(strip)});
  b.Add(d, 279, TiffLong, {strip.size()});
  if (dir.lens)
    b.Add(d, 65421, TiffDouble, {std::bit_cast<std::uint64_t>(*dir.lens)});
  if (dir.z)
    b.Add(d, 65424, TiffSLong, {static_cast<std::uint32_t>(*dir.z)});
  if (extra)
    extra(b, d);
  return d;
}

}  // namespace qixitest
