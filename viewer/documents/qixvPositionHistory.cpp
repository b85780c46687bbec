/*
 * Turns a list of positions and a slide name into the bytes of a recording and back, and writes
 * such a recording to disk. Export builds the whole buffer before it opens the file, so a failure
 * to build leaves an existing file untouched. The parser checks the header and the overall length
 * before it reads a record. Writer and parser state the same field offsets separately, so a change
 * of layout must be made in both.
 */
#include "viewer/documents/qixvPositionHistory.h"

#include "files/qixFile.h"
#include "foundation/qixException.h"

#include <cstring>

namespace {

constexpr std::uint32_t kHeaderSize = 20;
constexpr std::uint32_t kRecordSize = 32;
constexpr std::uint16_t kVersion = 0x0101;

// Stores the low byte first, one byte at a time, so the result depends neither on the machine's
// byte order nor on the alignment of p. The slide name can have any length, so the records after
// it are often unaligned.
void PutU32(std::uint8_t* p, std::uint32_t v)
{
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16);
  p[3] = static_cast<std::uint8_t>(v >> 24);
}

void PutFloat(std::uint8_t* p, float v)
{
  std::uint32_t bits = 0;
  std::memcpy(&bits, &v, sizeof bits);
  PutU32(p, bits);
}

std::uint32_t GetU32(const std::uint8_t* p)
{
  // The casts come before the shifts: a bare byte promotes to int, where a shift by 24 could reach
  // the sign bit.
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

float GetFloat(const std::uint8_t* p)
{
  const std::uint32_t bits = GetU32(p);
  float v = 0;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

[[noreturn]] void Malformed(const char* what)
{
  throw qixException(8, FormatString("position recording: %s", what));
}

}  // namespace

qixBuffer BuildPositionRecording(const std::vector<qixPosition>& entries, const qixString& slideName)
{
  const std::uint64_t nameBytes = slideName.size();
  const std::uint64_t size = kHeaderSize + nameBytes + static_cast<std::uint64_t>(entries.size()) * kRecordSize;
  qixBuffer bytes(size, "position recording");
  std::uint8_t* p = bytes.GetData();
  // Zeroing first settles what is not written below: header bytes 10 and 11, and bytes 0 to 3, 30
  // and 31 of a record.
  std::memset(p, 0, size);
  std::memcpy(p, "QVR*", 4);
  PutU32(p + 4, kHeaderSize);
  p[8] = static_cast<std::uint8_t>(kVersion);
  p[9] = static_cast<std::uint8_t>(kVersion >> 8);
  PutU32(p + 12, kRecordSize);
  // The name has no length field; this offset marks its end. A 5-byte name with two entries gives
  // offset 25 and a size of 20 + 5 + 64 = 89 bytes.
  PutU32(p + 16, static_cast<std::uint32_t>(kHeaderSize + nameBytes));
  if (nameBytes)
    std::memcpy(p + kHeaderSize, slideName.data(), nameBytes);
  std::uint8_t* r = p + kHeaderSize + nameBytes;
  for (const qixPosition& e : entries) {
    PutFloat(r + 4, e.x);
    PutFloat(r + 8, e.y);
    PutU32(r + 12, static_cast<std::uint32_t>(e.z));
    PutFloat(r + 16, e.scale);
    PutFloat(r + 20, e.angle);
    PutFloat(r + 24, e.elevation);
    r[28] = e.mirror ? 1 : 0;
    r[29] = e.keep ? 1 : 0;
    r += kRecordSize;
  }
  return bytes;
}

qixvPositionRecording ParsePositionRecording(const qixBuffer& bytes)
{
  const std::uint64_t size = bytes.GetSize();
  if (size < kHeaderSize)
    Malformed("shorter than its 20-byte header");
  const std::uint8_t* p = bytes.GetData();
  if (std::memcmp(p, "QVR*", 4) != 0)
    Malformed("signature is not \"QVR*\"");
  if (GetU32(p + 4) != kHeaderSize)
    Malformed("header size is not 20");
  if ((p[8] | p[9] << 8) != kVersion)
    Malformed("version is not 0x0101");
  if (GetU32(p + 12) != kRecordSize)
    Malformed("record size is not 32");
  const std::uint64_t first = GetU32(p + 16);
  // Must come before the subtractions below, which are unsigned and would wrap. An offset equal to
  // the size passes and yields a recording without entries.
  if (first < kHeaderSize || first > size)
    Malformed("first record offset lies outside the file");
  if ((size - first) % kRecordSize != 0)
    Malformed("ends inside a record");
  qixvPositionRecording out;
  out.slideName.assign(reinterpret_cast<const char*>(p + kHeaderSize), first - kHeaderSize);
  for (std::uint64_t at = first; at < size; at += kRecordSize) {
    const std::uint8_t* r = p + at;
    qixPosition e;
    e.x = GetFloat(r + 4);
    e.y = GetFloat(r + 8);
    e.z = static_cast<std::int32_t>(GetU32(r + 12));
    e.scale = GetFloat(r + 16);
    e.angle = GetFloat(r + 20);
    e.elevation = GetFloat(r + 24);
    e.mirror = r[28] ? 1 : 0;
    e.keep = r[29] ? 1 : 0;
    out.entries.push_back(e);
  }
  return out;
}

void qixvPositionHistory::Export(const qixFilename& file, const qixString& slideName) const
{
  const qixBuffer bytes = BuildPositionRecording(GetEntries(), slideName);
  qixSimpleFile out(file, FileWrite);
  out.WriteBuffer(bytes, "position recording");
  // Opening for writing keeps an existing file's length: cut what is left
  // of an older, longer recording.
  out.SetEof();
  out.Close();
}
