#pragma once
// VSI ETS frame files: the pixels of one image stack, in a file beside the
// .vsi file ("_<base name>_/stack<n>/frame_t.ets" or "frame_t_0.ets", or the
// same under a folder named by the bare base name). A 64-byte SIS header
// points to the 216-byte ETS header (component type, channels, chunk
// compression, tile size) and to the chunk table; each chunk is one
// compressed tile addressed by tile column, row, the stack's dimension
// indices (focal plane, channel) and pyramid level.
//
// The paths are derived from the .vsi file's own name and folder only:
// nothing in the data names a file.
//
// Hostile input, refused with qixImageException 1037 before anything is
// allocated: an entry count beyond what the file can hold; a chunk entry
// with fewer indices than 2 plus the stack's dimensions, or more than the
// file holds; a tile column or row beyond the frame rectangle's tile grid,
// a level beyond the frame's halvings, a plane or channel index not below
// the number of chunks; chunk data beyond the end of the file.
//
// Threads: read once while the slide opens; the chunk map is only read
// afterwards; the file object is shared by every tile made from it.
#include "files/qixFile.h"
#include "formats/vsi/qixVsiMask.h"
#include "formats/vsi/qixVsiValues.h"
#include "formats/vsi/qixVsiVolume.h"
#include "foundation/qixGeometry.h"
#include "image/qixTileCache.h"

#include <cstdint>
#include <map>
#include <memory>
#include <tuple>

struct qixVsiChunkKey {
  std::int32_t column = 0;
  std::int32_t row = 0;
  std::int32_t z = 0;
  std::int32_t channel = 0;
  std::int32_t level = 0;

  auto Tie() const { return std::tie(column, row, z, channel, level); }
  bool operator<(const qixVsiChunkKey& other) const { return Tie() < other.Tie(); }
  bool operator==(const qixVsiChunkKey& other) const { return Tie() == other.Tie(); }
};

struct qixVsiChunk {
  std::uint64_t offset = 0;
  std::uint32_t size = 0;
  std::uint32_t reserved = 0;
  qixVsiChunkKey key;
};

// The ETS header fields the viewer uses (the 216 bytes are kept as read).
struct qixVsiEtsHeader {
  std::uint8_t bytes[216] = {};
  std::uint32_t componentType = 0;
  std::uint32_t channels = 0;
  std::uint32_t compression = 0;
  std::uint32_t tileWidth = 0;
  std::uint32_t tileHeight = 0;
};

// The frame property volume (field 2018 of a frame volume).
struct qixVsiFrameProperties {
  qixVsiVolume volume;
  qixRect frame;  // full-resolution pixels
  std::uint32_t compression = 0;
};

class qixVsiFrameFile {
 public:
  explicit qixVsiFrameFile(std::shared_ptr<qixVsiTransparencyMask> mask) : m_mask(std::move(mask)) {}

  // Finds and opens the frame file of the stack beside the .vsi file and
  // reads both headers and the chunk table (see the top). Throws 1037
  // "External data not present" when no candidate exists, 1028
  // "Unsupported component type (%d)", the refusals above and read errors.
  void Open(const qixFilename& vsiName, std::uint32_t stackIndex, const qixVsiDimensions& dimensions,
            const qixRect& frame);

  bool IsPresent() const { return m_present; }
  const qixFilename& GetPath() const { return m_path; }
  std::uint64_t GetFileSize() const { return m_fileSize; }
  const std::shared_ptr<qixFile>& GetFile() const { return m_file; }
  const std::shared_ptr<qixVsiTransparencyMask>& GetMask() const { return m_mask; }
  const qixVsiEtsHeader& GetEtsHeader() const { return m_ets; }
  const std::map<qixVsiChunkKey, qixVsiChunk>& GetChunks() const { return m_chunks; }
  std::int32_t GetChannelCount() const { return m_channelCount; }
  std::int32_t GetZCount() const { return m_zCount; }
  std::int32_t GetLevelCount() const { return m_levelCount; }
  // The slide's cache of decoded tiles, which the templates of chunks that
  // cost much to decode (JPEG 2000) lend their tiles; null: none. Set before
  // level images are made.
  void SetTileCache(std::shared_ptr<qixTileCache> cache) { m_tileCache = std::move(cache); }
  const std::shared_ptr<qixTileCache>& GetTileCache() const { return m_tileCache; }

 private:
  void ReadTable(qixFileAccessor& accessor, const qixVsiDimensions& dimensions, const qixRect& frame);

  std::shared_ptr<qixVsiTransparencyMask> m_mask;
  std::shared_ptr<qixFile> m_file;
  std::shared_ptr<qixTileCache> m_tileCache;
  std::uint64_t m_fileSize = 0;
  bool m_present = false;
  qixFilename m_path;
  std::uint8_t m_sis[64] = {};
  qixVsiEtsHeader m_ets;
  std::map<qixVsiChunkKey, qixVsiChunk> m_chunks;
  std::int32_t m_channelCount = 1;
  std::int32_t m_zCount = 1;
  std::int32_t m_levelCount = 1;
};

// The four candidate paths of a stack's frame file, in the order tried.
std::vector<qixFilename> GetVsiFrameFileCandidates(const qixFilename& vsiName, std::uint32_t stackIndex);
// Reads items 1 to 3 of one chunk entry. 1037 "Too few dimensions (%d)"
// when D - 1 is below 3, and (mended) when the entry holds fewer indices
// than 2 plus the stack's dimensions.
qixVsiChunkKey ReadVsiChunkEntry(qixFileAccessor& accessor, const qixVsiDimensions& dimensions);
// Reads the frame property volume at the offset: tag 2053 the frame
// rectangle (exactly 16 bytes, else 1037 "Unexpected data length"), tag
// 20016 the frame compression.
void ReadVsiFrameProperties(qixVsiFrameProperties& record, qixFileAccessor& accessor, std::uint64_t offset);
// The integer rule into the record's code, then the check: 0, 2, 3, 8, 9
// and 268435456 pass; 5 is 1028 "JPEG lossless Lead Tools not supported";
// others 1037 "Invalid frame compression format (%d)".
void ReadVsiFrameCompression(qixVsiFrameProperties& record, const qixVsiDataField& field, qixFileAccessor& accessor);
