#pragma once
// Helpers of the strip-image tests: compressed strips made in memory (a
// TIFF-style LZW encoder, zlib), written to temporary files and opened as
// the file of an image.
#include "files/qixFile.h"
#include "tests/common/TestData.h"

#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace striptest {

using Bytes = std::vector<std::uint8_t>;

// Codes written most significant bit first.
class BitWriter {
 public:
  void Put(std::uint32_t code, int width)
  {
    m_accumulator = (m_accumulator << width) | code;
    m_held += width;
    while (m_held >= 8) {
      m_bytes.push_back(static_cast<std::uint8_t>(m_accumulator >> (m_held - 8)));
      m_held -= 8;
    }
  }
  Bytes Finish()
  {
    if (m_held > 0)
      m_bytes.push_back(static_cast<std::uint8_t>(m_accumulator << (8 - m_held)));
    m_held = 0;
    return m_bytes;
  }

 private:
  std::uint64_t m_accumulator = 0;
  int m_held = 0;
  Bytes m_bytes;
};

// TIFF LZW as libtiff writes it: Clear first, the width growing when the
// next free code reaches 2^width, a Clear when the table is full, and one
// more entry counted before the end code.
inline Bytes EncodeLzw(const Bytes& data, bool endCode = true)
{
  BitWriter writer;
  std::map<std::string, std::uint32_t> table;
  std::uint32_t next = 258;
  int width = 9;
  const auto reset = [&] {
    table.clear();
    for (std::uint32_t i = 0; i < 256; ++i)
      table[std::string(1, static_cast<char>(i))] = i;
    next = 258;
    width = 9;
  };
  const auto grow = [&] {
    ++next;
    if (next == 4094) {
      writer.Put(256, width);
      reset();
    } else if (next == (1u << width) && width < 12) {
      ++width;
    }
  };
  reset();
  writer.Put(256, width);
  std::string current;
  for (std::uint8_t byte : data) {
    const std::string longer = current + static_cast<char>(byte);
    if (table.count(longer) != 0) {
      current = longer;
      continue;
    }
    writer.Put(table[current], width);
    table[longer] = next;
    grow();
    current = std::string(1, static_cast<char>(byte));
  }
  if (!current.empty()) {
    writer.Put(table[current], width);
    grow();
  }
  if (endCode)
    writer.Put(257, width);
  return writer.Finish();
}

inline Bytes Deflate(const Bytes& data)
{
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  Bytes out(size);
  compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), 6);
  out.resize(size);
  return out;
}

inline std::filesystem::path WriteBytes(const std::filesystem::path& path, const Bytes& bytes)
{
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
  return path;
}

inline std::unique_ptr<qixFile> FileOf(const std::filesystem::path& path)
{
  return std::make_unique<qixLocalFile>(qixFilename(path.string()));
}

// Horizontal differencing of rows of width x channels samples (bytes).
inline Bytes Difference8(Bytes data, int width, int channels)
{
  const std::size_t row = static_cast<std::size_t>(width) * channels;
  for (std::size_t start = 0; start + row <= data.size(); start += row)
    for (std::size_t i = row; i-- > static_cast<std::size_t>(channels);)
      data[start + i] = static_cast<std::uint8_t>(data[start + i] - data[start + i - channels]);
  return data;
}

}  // namespace striptest
