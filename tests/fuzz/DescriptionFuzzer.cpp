// libFuzzer target of the slide descriptions that TIFF-based readers keep
// in ImageDescription: the input is the text of up to four descriptions,
// separated by NUL bytes. They are written into a small valid TIFF file of
// four directories (two tiled levels of 64 x 64 and 32 x 32 pixels, two
// 16 x 16 strip images), one description per directory, and the file goes
// through the registry's own open path: as an SCN slide when the text
// starts with "<" (an XML description), else as an SVS slide. The image is
// then drawn small and its metadata and associated images read. Errors of
// the qixException family are the expected outcome of most inputs;
// anything else is a finding.
#include "tests/fuzz/FuzzFile.h"
#include "tests/fuzz/FuzzSlide.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kMaxInput = 1 << 16;
constexpr std::uint32_t kTile = 16;
constexpr std::uint32_t kBlockBytes = kTile * kTile * 3;

class TiffWriter {
 public:
  std::vector<std::uint8_t> bytes;

  void U16(std::uint32_t v)
  {
    bytes.push_back(static_cast<std::uint8_t>(v));
    bytes.push_back(static_cast<std::uint8_t>(v >> 8));
  }
  void U32(std::uint32_t v)
  {
    U16(v & 0xFFFF);
    U16(v >> 16);
  }
  void Put32(std::size_t at, std::uint32_t v)
  {
    for (int k = 0; k < 4; ++k)
      bytes[at + k] = static_cast<std::uint8_t>(v >> (8 * k));
  }
  std::uint32_t Here() const { return static_cast<std::uint32_t>(bytes.size()); }
  void Align()
  {
    if (bytes.size() % 2)
      bytes.push_back(0);
  }
};

struct Directory {
  std::uint32_t width;
  bool tiled;
  std::string description;
};

struct Entry {
  std::uint16_t tag;
  std::uint16_t type;  // 2 ASCII, 3 SHORT, 4 LONG
  std::uint32_t count;
  std::uint32_t value;  // the value itself, or the offset of the values
};

// Writes the file: header, the pixel block every tile and strip shares, then
// each directory's out-of-line values and the directory itself.
std::vector<std::uint8_t> MakeTiff(const std::vector<Directory>& directories)
{
  TiffWriter w;
  w.bytes = {'I', 'I', 42, 0, 0, 0, 0, 0};
  const std::uint32_t block = w.Here();
  for (std::uint32_t i = 0; i < kBlockBytes; ++i)
    w.bytes.push_back(static_cast<std::uint8_t>(i * 7));
  std::size_t link = 4;
  for (const Directory& d : directories) {
    const std::uint32_t bits = w.Here();
    w.U16(8), w.U16(8), w.U16(8);
    w.Align();
    const std::uint32_t text = w.Here();
    w.bytes.insert(w.bytes.end(), d.description.begin(), d.description.end());
    w.bytes.push_back(0);
    w.Align();
    const std::uint32_t tiles = d.tiled ? (d.width / kTile) * (d.width / kTile) : 1;
    const std::uint32_t offsets = w.Here();
    for (std::uint32_t t = 0; t < tiles; ++t)
      w.U32(block);
    const std::uint32_t counts = w.Here();
    for (std::uint32_t t = 0; t < tiles; ++t)
      w.U32(kBlockBytes);
    std::vector<Entry> entries = {{256, 4, 1, d.width}, {257, 4, 1, d.width}, {258, 3, 3, bits},
                                  {259, 3, 1, 1},       {262, 3, 1, 2}};
    if (!d.description.empty())
      entries.push_back({270, 2, static_cast<std::uint32_t>(d.description.size() + 1), text});
    if (d.tiled) {
      entries.push_back({277, 3, 1, 3});
      entries.push_back({284, 3, 1, 1});
      entries.push_back({322, 3, 1, kTile});
      entries.push_back({323, 3, 1, kTile});
      entries.push_back({324, 4, tiles, tiles == 1 ? block : offsets});
      entries.push_back({325, 4, tiles, tiles == 1 ? kBlockBytes : counts});
    } else {
      entries.push_back({273, 4, 1, block});
      entries.push_back({277, 3, 1, 3});
      entries.push_back({278, 3, 1, d.width});
      entries.push_back({279, 4, 1, kBlockBytes});
      entries.push_back({284, 3, 1, 1});
    }
    const std::uint32_t ifd = w.Here();
    w.Put32(link, ifd);
    w.U16(static_cast<std::uint32_t>(entries.size()));
    for (const Entry& e : entries) {
      w.U16(e.tag), w.U16(e.type), w.U32(e.count);
      if (e.type == 3 && e.count == 1)
        w.U16(e.value), w.U16(0);
      else
        w.U32(e.value);
    }
    link = w.Here();
    w.U32(0);
  }
  return w.bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  if (size > kMaxInput || size == 0)
    return 0;
  std::vector<Directory> directories = {{64, true, {}}, {32, true, {}}, {kTile, false, {}}, {kTile, false, {}}};
  std::size_t d = 0;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      if (++d == directories.size())
        break;
      continue;
    }
    directories[d].description.push_back(static_cast<char>(data[i]));
  }
  const std::vector<std::uint8_t> tiff = MakeTiff(directories);
  const char* name = data[0] == '<' ? "fuzz.scn" : "fuzz.svs";
  qixfuzz::OpenAndReadSlide(std::make_unique<qixfuzz::FuzzFile>(tiff.data(), tiff.size(), name));
  return 0;
}
