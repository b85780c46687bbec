/*
 * Builds a complete CZI file in memory as one growing byte vector and can then save it to disk.
 * Write appends each segment through Segment, which returns the offset of its start, and fills the
 * body with the little-endian Put helpers relative to that offset. Blocks and attachments go out
 * before the directories that point to them, and the file header's pointers are filled in last,
 * once the positions are known. Tile makes blocks with predictable pixels, so a test can compute
 * the expected values with Pattern.
 */
#pragma once
// A writer of small CZI files for the reader's tests, following the
// format's segment tables: file header, metadata XML, sub-block segments,
// sub-block directory, attachment segments and attachment directory. Tests
// describe a file, write it, and may change its bytes afterwards through
// the positions the writer reports.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace czitest {

using Bytes = std::vector<std::uint8_t>;

struct Dim {
  char letter;
  std::int32_t start;
  std::int32_t size;
  // Written separately from size, at byte 16 of the dimension entry instead of byte 8; Tile gives
  // both the same value.
  std::int32_t stored;
};

struct SubBlock {
  std::int32_t pixelType = 0;
  std::int32_t compression = 0;
  std::vector<Dim> dims;
  // Copied as is and never checked against dims or compression, so a test can describe one thing
  // and store another.
  Bytes data;
  std::string id = "ZISRAWSUBBLOCK";
  // Reserves this many zero bytes between the block's header and its data.
  std::int32_t metadataSize = 0;
};

struct Attachment {
  std::string name;
  Bytes data;
  std::string id = "ZISRAWATTACH";
};

// Scaling of 1 micrometre per pixel in both axes, no channel descriptions.
inline std::string DefaultXml(const std::string& extra = "")
{
  // The distances are in metres. The extra text lands inside Metadata after Scaling, so it has to
  // be whole elements for the XML to stay well formed.
  return "<ImageDocument><Metadata><Scaling><Items><Distance Id=\"X\"><Value>1E-06</Value></Distance>"
         "<Distance Id=\"Y\"><Value>1E-06</Value></Distance></Items></Scaling>" +
         extra + "</Metadata></ImageDocument>";
}

struct File {
  std::string xml = DefaultXml();
  std::vector<SubBlock> blocks;
  std::vector<Attachment> attachments;
};

// Where the writer put things (file offsets).
struct Layout {
  // Segment positions here are those of the 32-byte segment header, so the body starts 32 bytes
  // later; firstEntry and entries point straight at the entry bytes.
  std::int64_t metadata = 0;
  std::int64_t directory = 0;
  std::int64_t attachmentDirectory = 0;
  std::int64_t firstEntry = 0;  // the first directory entry
  std::vector<std::int64_t> blocks;
  std::vector<std::int64_t> entries;
  std::vector<std::int64_t> attachments;
};

inline void Put32(Bytes& b, std::size_t at, std::int32_t v)
{
  // The unsigned cast makes the shift well defined for negative values: -2 is stored as FE FF FF
  // FF. The four bytes must already exist, as nothing here grows the vector.
  for (int k = 0; k < 4; ++k)
    b[at + k] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * k));
}

inline void Put64(Bytes& b, std::size_t at, std::int64_t v)
{
  for (int k = 0; k < 8; ++k)
    b[at + k] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(v) >> (8 * k));
}

inline void PutText(Bytes& b, std::size_t at, const std::string& text, std::size_t width)
{
  // Longer text is cut at width without a terminating zero; shorter text leaves the rest of the
  // field as it was, which is zero in a fresh segment.
  std::memcpy(&b[at], text.data(), std::min(text.size(), width));
}

inline std::size_t Segment(Bytes& out, const std::string& id, std::size_t dataSize)
{
  const std::size_t at = out.size();
  // The new bytes are zero, so fields that are not set later read as zero. Growing may move the
  // buffer, which is why callers keep offsets and not pointers.
  out.resize(at + 32 + dataSize);
  PutText(out, at, id, 16);
  Put64(out, at + 16, static_cast<std::int64_t>(dataSize));
  Put64(out, at + 24, static_cast<std::int64_t>(dataSize));
  return at;
}

inline Bytes EntryBytes(const SubBlock& block, std::int64_t position)
{
  // 32 fixed bytes plus 20 per dimension: the six dimensions of Tile give 152 bytes.
  Bytes e(32 + 20 * block.dims.size());
  e[0] = 'D';
  e[1] = 'V';
  Put32(e, 2, block.pixelType);
  Put64(e, 6, position);
  Put32(e, 18, block.compression);
  Put32(e, 28, static_cast<std::int32_t>(block.dims.size()));
  for (std::size_t k = 0; k < block.dims.size(); ++k) {
    const std::size_t at = 32 + 20 * k;
    e[at] = static_cast<std::uint8_t>(block.dims[k].letter);
    Put32(e, at + 4, block.dims[k].start);
    Put32(e, at + 8, block.dims[k].size);
    Put32(e, at + 16, block.dims[k].stored);
  }
  return e;
}

inline Bytes Write(const File& file, Layout* layout = nullptr)
{
  Layout l;
  Bytes out;
  Segment(out, "ZISRAWFILE", 80);
  Put32(out, 32, 1);

  l.metadata = static_cast<std::int64_t>(Segment(out, "ZISRAWMETADATA", 256 + file.xml.size()));
  Put32(out, static_cast<std::size_t>(l.metadata) + 32, static_cast<std::int32_t>(file.xml.size()));
  PutText(out, static_cast<std::size_t>(l.metadata) + 32 + 256, file.xml, file.xml.size());

  std::vector<Bytes> entries;
  for (const SubBlock& block : file.blocks) {
    const std::size_t entrySize = 32 + 20 * block.dims.size();
    // The part before metadata and data is at least 256 bytes, and grows when the entry needs
    // more. Ten dimensions need 16 + 232 = 248 and still fit; eleven need 268.
    const std::size_t header = std::max<std::size_t>(256, 16 + entrySize);
    const std::size_t at = Segment(out, block.id, header + block.metadataSize + block.data.size());
    Put32(out, at + 32, block.metadataSize);
    Put64(out, at + 40, static_cast<std::int64_t>(block.data.size()));
    Bytes entry = EntryBytes(block, static_cast<std::int64_t>(at));
    // The same entry is stored here and again in the directory, so changing bytes at a Layout
    // entry position leaves this copy untouched.
    std::memcpy(&out[at + 48], entry.data(), entry.size());
    if (!block.data.empty())
      std::memcpy(&out[at + 32 + header + block.metadataSize], block.data.data(), block.data.size());
    l.blocks.push_back(static_cast<std::int64_t>(at));
    entries.push_back(std::move(entry));
  }

  std::size_t entryBytes = 0;
  for (const Bytes& e : entries)
    entryBytes += e.size();
  l.directory = static_cast<std::int64_t>(Segment(out, "ZISRAWDIRECTORY", 128 + entryBytes));
  Put32(out, static_cast<std::size_t>(l.directory) + 32, static_cast<std::int32_t>(entries.size()));
  std::size_t cursor = static_cast<std::size_t>(l.directory) + 32 + 128;
  // With no blocks this is the end of the directory segment, and no entry lies there.
  l.firstEntry = static_cast<std::int64_t>(cursor);
  for (const Bytes& e : entries) {
    l.entries.push_back(static_cast<std::int64_t>(cursor));
    std::memcpy(&out[cursor], e.data(), e.size());
    cursor += e.size();
  }

  for (const Attachment& a : file.attachments) {
    const std::size_t at = Segment(out, a.id, 256 + a.data.size());
    Put64(out, at + 32, static_cast<std::int64_t>(a.data.size()));
    if (!a.data.empty())
      std::memcpy(&out[at + 32 + 256], a.data.data(), a.data.size());
    l.attachments.push_back(static_cast<std::int64_t>(at));
  }
  l.attachmentDirectory =
      static_cast<std::int64_t>(Segment(out, "ZISRAWATTDIR", 128 + 128 * file.attachments.size()));
  Put32(out, static_cast<std::size_t>(l.attachmentDirectory) + 32, static_cast<std::int32_t>(file.attachments.size()));
  for (std::size_t k = 0; k < file.attachments.size(); ++k) {
    const std::size_t at = static_cast<std::size_t>(l.attachmentDirectory) + 32 + 128 + 128 * k;
    out[at] = 'A';
    out[at + 1] = '1';
    // Needs the attachment segments written already, as their offsets are taken from the layout.
    Put64(out, at + 12, l.attachments[k]);
    PutText(out, at + 40, "CZI", 8);
    PutText(out, at + 48, file.attachments[k].name, 80);
  }

  // The file header's body starts at 32, so these fields are at 84, 92 and 104; the last ends
  // exactly at the segment's 112 bytes.
  Put64(out, 32 + 52, l.directory);
  Put64(out, 32 + 60, l.metadata);
  Put64(out, 32 + 72, l.attachmentDirectory);
  if (layout)
    *layout = l;
  return out;
}

inline void Save(const std::filesystem::path& path, const Bytes& bytes)
{
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

// Bytes of a test pattern: sample k of pixel (x, y) of a tile.
inline std::uint8_t Pattern(int x, int y, int k, int seed)
{
  // The sum wraps modulo 256: x = 40 with the rest zero gives 280, stored as 24.
  return static_cast<std::uint8_t>(x * 7 + y * 3 + k * 50 + seed * 31);
}

// An uncompressed tile at (x, y) of w x h pixels in the pixel type (0 Gray8,
// 3 Bgr24), channel c, focal plane z, scene s, mosaic index m.
inline SubBlock Tile(int pixelType, int x, int y, int w, int h, int seed, int c = 0, int z = 0, int s = 0,
                     int m = 0)
{
  SubBlock b;
  b.pixelType = pixelType;
  b.dims = {{'X', x, w, w}, {'Y', y, h, h}, {'C', c, 1, 1}, {'Z', z, 1, 1}, {'S', s, 1, 1}, {'M', m, 1, 1}};
  const int samples = pixelType == 3 ? 3 : 1;
  b.data.resize(static_cast<std::size_t>(w) * h * samples);
  // Rows follow each other without padding and samples are interleaved: in a Bgr24 tile 4 wide,
  // pixel (1, 2) starts at (2 * 4 + 1) * 3 = 27. Pattern gets coordinates within the tile, so
  // tiles with the same seed look alike wherever they are placed.
  for (int yy = 0; yy < h; ++yy)
    for (int xx = 0; xx < w; ++xx)
      for (int k = 0; k < samples; ++k)
        b.data[(static_cast<std::size_t>(yy) * w + xx) * samples + k] = Pattern(xx, yy, k, seed);
  return b;
}

}  // namespace czitest
