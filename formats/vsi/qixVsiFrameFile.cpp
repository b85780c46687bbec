/*
 * Finds and opens the ETS file with the tile data of one stack and indexes its tiles, and reads
 * the frame properties that describe them. Open checks the location, reads the two headers and
 * passes control to ReadTable, which calls ReadVsiChunkEntry for each entry and stores the tile's
 * byte range under its key. The headers must come first, as they give the table's place and the
 * tile size. Indices and byte ranges are checked before an entry is stored, so stored ranges lie
 * within the file size measured at opening.
 */
#include "formats/vsi/qixVsiFrameFile.h"

#include "files/qixFileSystem.h"
#include "foundation/qixException.h"

#include <algorithm>

namespace {

// An 8-byte offset, a 4-byte size and a reserved 4-byte word. The smallest entry below is
// therefore 4 + 16 + 16 = 36 bytes.
constexpr std::uint64_t kChunkHeaderBytes = 16;
// D, three indices, the level and the chunk header: the smallest entry.
constexpr std::uint64_t kSmallestEntryBytes = 4 + 4 * 4 + kChunkHeaderBytes;

// Tiles of a frame extent at full resolution; the chunk count stands in
// when the frame or the tile size is unknown.
std::int64_t TileLimit(std::int64_t extent, std::uint32_t tile, std::int64_t chunks)
{
  if (extent <= 0 || tile == 0)
    return chunks;
  // Rounds up so that a partly filled last tile counts: an extent of 1000 with tiles of 256 gives
  // 1255 / 256 = 4.
  return (extent + tile - 1) / tile;
}

// The limit is exclusive, while the message prints the highest index allowed, limit - 1.
void CheckIndex(std::int64_t value, std::int64_t limit, const char* what, const qixVsiChunkKey& key)
{
  if (value < 0 || value >= limit)
    ThrowVsiError(FormatString("Chunk %s %lld out of range (0 to %lld) in chunk (%d, %d, %d, %d, %d)", what,
                               static_cast<long long>(value), static_cast<long long>(limit - 1), key.column,
                               key.row, key.z, key.channel, key.level));
}

}  // namespace

std::vector<qixFilename> GetVsiFrameFileCandidates(const qixFilename& vsiName, std::uint32_t stackIndex)
{
  const qixString base = vsiName.GetBaseName();
  const qixString stack = FormatString("stack%u", stackIndex);
  std::vector<qixFilename> candidates;
  for (const qixString& folder : {FormatString("_%s_", base.c_str()), base}) {
    const qixFilename stackFolder = vsiName.GetSiblingParts({folder, stack});
    for (const char* file : {"frame_t.ets", "frame_t_0.ets"})
      candidates.push_back(stackFolder.Join(file));
  }
  return candidates;
}

qixVsiChunkKey ReadVsiChunkEntry(qixFileAccessor& accessor, const qixVsiDimensions& dimensions)
{
  const std::uint32_t d = ReadVsiU32(accessor, "Chunk dimension count");
  // The stored count includes the level word, so a count of 5 means 4 indices. A count of 0 wraps
  // around and becomes -1 as a signed value, and the test below rejects it like any other count
  // that is too small.
  const std::int64_t m = static_cast<std::int64_t>(static_cast<std::int32_t>(d - 1));
  if (m < 3)
    throw qixImageException(1037, FormatString("Too few dimensions (%d)", static_cast<int>(m)));
  // Column and row take the first two indices and each stack dimension one more. Surplus indices
  // are accepted and ignored.
  if (static_cast<std::uint64_t>(m) < 2 + dimensions.size())
    ThrowVsiError(FormatString("Chunk entry holds %d indices, the stack has %d dimensions", static_cast<int>(m),
                               static_cast<int>(dimensions.size())));
  // Checked before the buffer is allocated, so a damaged count cannot request gigabytes. The 4
  // bytes subtracted are the level word that follows the indices.
  const std::int64_t left = accessor.GetSize() - accessor.Tell();
  if (m > (left - 4) / 4)
    ThrowVsiError(FormatString("Chunk entry of %lld indices does not fit in the file", static_cast<long long>(m)));
  qixBuffer indices(static_cast<std::uint64_t>(m) * 4, "Chunk indices");
  ReadVsiBytes(accessor, indices.GetData(), static_cast<std::uint32_t>(m * 4), "Chunk indices");
  const std::uint32_t level = ReadVsiU32(accessor, "Chunk order");
  auto index = [&](std::size_t i) { return static_cast<std::int32_t>(LoadVsiU32(indices.GetData() + i * 4)); };
  qixVsiChunkKey key;
  key.column = index(0);
  key.row = index(1);
  key.level = static_cast<std::int32_t>(level);
  // The dimension's kind, not its position, decides what an index means. With kinds 4 and 1, the
  // indices 7, 2, 1, 0 give column 7, row 2, channel 1 and plane 0. Indices of other kinds do not
  // enter the key.
  for (std::size_t k = 0; k < dimensions.size(); ++k) {
    if (dimensions[k].kind == 1)
      key.z = index(2 + k);
    else if (dimensions[k].kind == 4)
      key.channel = index(2 + k);
  }
  return key;
}

void qixVsiFrameFile::Open(const qixFilename& vsiName, std::uint32_t stackIndex, const qixVsiDimensions& dimensions,
                           const qixRect& frame)
{
  qixFilename found;
  // The first candidate that exists is final; if it turns out to be unreadable, the remaining
  // names are not tried.
  for (const qixFilename& candidate : GetVsiFrameFileCandidates(vsiName, stackIndex)) {
    if (candidate.Exists()) {
      found = candidate;
      break;
    }
  }
  if (found.empty())
    ThrowVsiError("External data not present");
  // The frame folder is the slide's own: a link out of the slide's folder
  // would have it read files from elsewhere.
  if (!LeadsIntoFolder(found, vsiName.GetFolder()))
    ThrowVsiError("External data leads outside the slide's folder: " + found);
  m_file = std::make_shared<qixLocalFile>(found);
  qixFileAccessor accessor = m_file->OpenRead(0, 0);
  m_present = true;
  m_path = found;
  m_fileSize = static_cast<std::uint64_t>(accessor.GetSize());

  ReadVsiBytes(accessor, m_sis, 64, "SIS header");
  // The offset is stored unsigned, and a value above INT64_MAX would turn negative in the cast,
  // hence the cap.
  accessor.Seek(static_cast<std::int64_t>(std::min<std::uint64_t>(LoadVsiU64(m_sis + 16), INT64_MAX)));
  ReadVsiBytes(accessor, m_ets.bytes, 216, "ETS header");
  m_ets.componentType = LoadVsiU32(m_ets.bytes + 8);
  m_ets.channels = LoadVsiU32(m_ets.bytes + 12);
  m_ets.compression = LoadVsiU32(m_ets.bytes + 20);
  m_ets.tileWidth = LoadVsiU32(m_ets.bytes + 28);
  m_ets.tileHeight = LoadVsiU32(m_ets.bytes + 32);
  if (m_ets.componentType != 2 && m_ets.componentType != 4)
    throw qixImageException(1028, FormatString("Unsupported component type (%d)",
                                               static_cast<int>(m_ets.componentType)));
  ReadTable(accessor, dimensions, frame);
}

void qixVsiFrameFile::ReadTable(qixFileAccessor& accessor, const qixVsiDimensions& dimensions, const qixRect& frame)
{
  const std::uint64_t table = LoadVsiU64(m_sis + 32);
  const std::uint32_t count = LoadVsiU32(m_sis + 40);
  // Dividing the remaining bytes avoids a product that could overflow: 3600 bytes after the
  // table's start admit at most 100 entries. This also bounds the loop below by the file's real
  // size.
  if (table > m_fileSize || count > (m_fileSize - table) / kSmallestEntryBytes)
    ThrowVsiError(FormatString("Chunk table of %u entries at %llu does not fit in the frame file", count,
                               static_cast<unsigned long long>(table)));
  accessor.Seek(static_cast<std::int64_t>(table));
  const std::int64_t chunks = count;
  // Widened to 64 bits before subtracting, since the difference of two 32-bit edges can overflow.
  const std::int64_t columns = TileLimit(std::int64_t{frame.right} - frame.left, m_ets.tileWidth, chunks);
  const std::int64_t rows = TileLimit(std::int64_t{frame.bottom} - frame.top, m_ets.tileHeight, chunks);
  // Levels run from 0 to 30 at most, and there can be no more of them than chunks.
  const std::int64_t levels = std::min<std::int64_t>(31, chunks);
  m_chunks.clear();
  for (std::uint32_t i = 0; i < count; ++i) {
    const qixVsiChunkKey key = ReadVsiChunkEntry(accessor, dimensions);
    std::uint8_t header[kChunkHeaderBytes];
    ReadVsiBytes(accessor, header, kChunkHeaderBytes, "Chunk header");
    CheckIndex(key.column, columns, "column", key);
    CheckIndex(key.row, rows, "row", key);
    // The number of planes and channels is not passed in, so the chunk count serves as the upper
    // bound for both.
    CheckIndex(key.z, chunks, "plane", key);
    CheckIndex(key.channel, chunks, "channel", key);
    CheckIndex(key.level, levels, "level", key);
    qixVsiChunk chunk;
    chunk.offset = LoadVsiU64(header);
    chunk.size = LoadVsiU32(header + 8);
    chunk.reserved = LoadVsiU32(header + 12);
    chunk.key = key;
    // Testing the offset first keeps the subtraction from wrapping below zero.
    if (chunk.offset > m_fileSize || chunk.size > m_fileSize - chunk.offset)
      ThrowVsiError(FormatString("Chunk of %u bytes at %llu lies beyond the end of the frame file", chunk.size,
                                 static_cast<unsigned long long>(chunk.offset)));
    m_chunks.emplace(key, chunk);
  }
  std::int32_t channel = 0, z = 0, level = 0;
  for (const auto& [key, chunk] : m_chunks) {
    channel = std::max(channel, key.channel);
    z = std::max(z, key.z);
    level = std::max(level, key.level);
  }
  // Counts are the highest index plus one, so gaps are included: channels 0 and 2 give 3. An empty
  // table gives 1 for all three.
  m_channelCount = channel + 1;
  m_zCount = z + 1;
  m_levelCount = level + 1;
}

// Format 5 is recognised but has no support and reports 1028, while an unknown number counts as a
// malformed file and reports 1037. Both end the read here, before the frame file is opened.
void ReadVsiFrameCompression(qixVsiFrameProperties& record, const qixVsiDataField& field, qixFileAccessor& accessor)
{
  record.compression = field.GetInteger(accessor, record.compression);
  switch (record.compression) {
    case 0:
    case 2:
    case 3:
    case 8:
    case 9:
    case 268435456u:
      return;
    case 5:
      throw qixImageException(1028, "JPEG lossless Lead Tools not supported");
    default:
      throw qixImageException(1037, FormatString("Invalid frame compression format (%d)",
                                                 static_cast<int>(record.compression)));
  }
}

void ReadVsiFrameProperties(qixVsiFrameProperties& record, qixFileAccessor& accessor, std::uint64_t offset)
{
  record.volume.Read(accessor, offset);
  for (const qixVsiDataField& field : record.volume.GetFields()) {
    if (field.tag == 2053) {
      qixBuffer buffer;
      field.GetDataAsBuffer(accessor, buffer);
      // The rectangle is four 32-bit words. ReadTable derives its column and row limits from it,
      // so a field of another length is an error and not skipped.
      if (buffer.GetSize() != 16)
        ThrowVsiError("Unexpected data length");
      const std::uint8_t* p = buffer.GetData();
      record.frame = {static_cast<std::int32_t>(LoadVsiU32(p)), static_cast<std::int32_t>(LoadVsiU32(p + 4)),
                      static_cast<std::int32_t>(LoadVsiU32(p + 8)), static_cast<std::int32_t>(LoadVsiU32(p + 12))};
    } else if (field.tag == 20016) {
      ReadVsiFrameCompression(record, field, accessor);
    }
  }
}
