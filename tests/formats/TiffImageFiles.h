#pragma once
// Complete TIFF files of the test pattern made in the test itself: stripped
// or tiled, uncompressed or deflate (with or without predictor), chunky or
// planar, classic or BigTIFF of either byte order.
#include "tests/formats/TiffTestSupport.h"

#include <zlib.h>

namespace tifftest {

struct ImageSpec {
  int width = 16;
  int height = 8;
  int samples = 3;
  int bits = 8;
  bool big = false;
  bool little = true;
  int rowsPerStrip = 0;  // stripped: 0 for one strip
  qixSize tile;          // tiled when not {0, 0}
  int compression = 1;   // 1 or 8
  bool predictor = false;
  bool planar = false;
};

// The bytes of one strip or tile: samples of the pattern (0 outside the
// image), in the file's order, differenced and compressed as asked.
inline Bytes EncodeChunk(const ImageSpec& s, const TiffBuilder& b, int x0, int y0, int w, int h, int plane)
{
  const int channels = s.planar ? 1 : s.samples;
  std::vector<std::uint32_t> values;
  for (int y = y0; y < y0 + h; ++y) {
    std::vector<std::uint32_t> row;
    for (int x = x0; x < x0 + w; ++x)
      for (int c = 0; c < channels; ++c) {
        const int channel = s.planar ? plane : c;
        row.push_back(x < s.width && y < s.height ? PatternSample(x, y, channel, s.bits) : 0);
      }
    if (s.predictor) {
      const std::uint32_t mask = s.bits > 8 ? 0xFFFFu : 0xFFu;
      for (std::size_t i = row.size(); i-- > static_cast<std::size_t>(channels);)
        row[i] = (row[i] - row[i - static_cast<std::size_t>(channels)]) & mask;
    }
    values.insert(values.end(), row.begin(), row.end());
  }
  Bytes raw;
  for (const std::uint32_t v : values)
    b.Put(raw, v, s.bits > 8 ? 2 : 1);
  if (s.compression != 8)
    return raw;
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  Bytes packed(size);
  compress2(packed.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 6);
  packed.resize(size);
  return packed;
}

// The image as a TIFF file; extra adds entries to the directory.
inline Bytes MakeImageFile(const ImageSpec& s, const std::function<void(TiffBuilder&, int)>& extra = {})
{
  TiffBuilder b(s.big, s.little);
  const int d = b.AddDirectory();
  b.Add(d, 256, TiffLong, {static_cast<std::uint64_t>(s.width)});
  b.Add(d, 257, TiffLong, {static_cast<std::uint64_t>(s.height)});
  std::vector<std::uint64_t> bits(static_cast<std::size_t>(s.samples), static_cast<std::uint64_t>(s.bits));
  b.Add(d, 258, TiffShort, bits);
  b.Add(d, 259, TiffShort, {static_cast<std::uint64_t>(s.compression)});
  b.Add(d, 262, TiffShort, {s.samples == 3 ? 2u : 1u});
  b.Add(d, 277, TiffShort, {static_cast<std::uint64_t>(s.samples)});
  if (s.planar)
    b.Add(d, 284, TiffShort, {2});
  if (s.predictor)
    b.Add(d, 317, TiffShort, {2});
  const bool tiled = s.tile.width > 0;
  const int cw = tiled ? s.tile.width : s.width;
  const int ch = tiled ? s.tile.height : (s.rowsPerStrip > 0 ? s.rowsPerStrip : s.height);
  std::vector<std::uint64_t> offsets;
  std::vector<std::uint64_t> counts;
  const int planes = s.planar ? s.samples : 1;
  for (int p = 0; p < planes; ++p)
    for (int y = 0; y < s.height; y += ch)
      for (int x = 0; x < s.width; x += cw) {
        const int h = tiled ? ch : std::min(ch, s.height - y);
        const Bytes chunk = EncodeChunk(s, b, x, y, cw, h, p);
        offsets.push_back(b.AddData(chunk));
        counts.push_back(chunk.size());
      }
  if (tiled) {
    b.Add(d, 322, TiffLong, {static_cast<std::uint64_t>(s.tile.width)});
    b.Add(d, 323, TiffLong, {static_cast<std::uint64_t>(s.tile.height)});
    b.Add(d, 324, s.big ? TiffLong8 : TiffLong, offsets);
    b.Add(d, 325, TiffLong, counts);
  } else {
    b.Add(d, 278, TiffLong, {static_cast<std::uint64_t>(ch)});
    b.Add(d, 273, s.big ? TiffLong8 : TiffLong, offsets);
    b.Add(d, 279, TiffLong, counts);
  }
  if (extra)
    extra(b, d);
  return b.Build();
}

}  // namespace tifftest
