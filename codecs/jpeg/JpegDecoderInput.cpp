// Byte input of the decoder: the caller's memory buffer read in place, or
// a file read through the record's 4096-byte buffer.
#include <algorithm>
#include <cstring>

#include "codecs/jpeg/JpegDecoderInternal.h"

namespace fh = platform::filehandle;

namespace vjl::detail {

namespace {

bool FileMode(const JPEG_PROPERTIES& rec) { return rec.stream.file.IsOpen() && IsFileType(rec.work.ioType); }

// Replaces the buffer's contents with the next bytes of the file.
int FillFileBuffer(JPEG_PROPERTIES& rec)
{
  ByteStream& s = rec.stream;
  s.startPosition += s.end - s.start;
  s.start = s.cursor = s.end = s.buffer;
  std::size_t got = 0;
  if (!fh::Read(s.file, s.buffer, kFileBufferBytes, got) || got == 0)
    return kErrFile;
  s.end = s.buffer + got;
  return kOk;
}

}  // namespace

std::int64_t StreamStartPosition(const JPEG_PROPERTIES& rec) { return FileMode(rec) ? rec.fileOffset : 0; }

void SetUpMemoryInput(JPEG_PROPERTIES& rec)
{
  ByteStream& s = rec.stream;
  s.start = s.cursor = rec.work.jpegBytes;
  s.end = rec.work.jpegBytes + rec.work.jpegSize;
  s.startPosition = 0;
  s.size = rec.work.jpegSize;
}

int SetUpFileInput(JPEG_PROPERTIES& rec)
{
  ByteStream& s = rec.stream;
  std::int64_t here = 0;
  if (!fh::Seek(s.file, 0, fh::Origin::Current, &here))
    return kErrFile;
  s.start = s.cursor = s.end = s.buffer;
  s.startPosition = here;
  s.fileAtEnd = false;
  s.size = kFileBufferBytes;
  return kOk;
}

int ReadByte(JPEG_PROPERTIES& rec, int& value)
{
  ByteStream& s = rec.stream;
  if (s.cursor >= s.end) {
    if (!FileMode(rec))
      return kErrData;
    if (const int st = FillFileBuffer(rec); st != kOk)
      return st;
  }
  value = *s.cursor++;
  return kOk;
}

int ReadWord(JPEG_PROPERTIES& rec, int& value)
{
  int hi = 0;
  int lo = 0;
  if (const int st = ReadByte(rec, hi); st != kOk)
    return st;
  if (const int st = ReadByte(rec, lo); st != kOk)
    return st;
  value = (hi << 8) | lo;
  return kOk;
}

int SkipBytes(JPEG_PROPERTIES& rec, std::int64_t count)
{
  ByteStream& s = rec.stream;
  while (count > 0) {
    if (s.cursor >= s.end) {
      if (!FileMode(rec))
        return kErrData;
      if (const int st = FillFileBuffer(rec); st != kOk)
        return st;
    }
    const std::int64_t step = std::min<std::int64_t>(count, s.end - s.cursor);
    s.cursor += step;
    count -= step;
  }
  return kOk;
}

int FindMarker(JPEG_PROPERTIES& rec, int& marker)
{
  ByteStream& s = rec.stream;
  if (s.pendingMarker != 0) {
    marker = s.pendingMarker;
    s.pendingMarker = 0;
    return kOk;
  }
  int b = 0;
  if (const int st = ReadByte(rec, b); st != kOk)
    return st;
  for (;;) {
    if (b != 0xFF) {
      if (const int st = ReadByte(rec, b); st != kOk)
        return st;
      continue;
    }
    if (const int st = ReadByte(rec, b); st != kOk)
      return st;
    if (b != 0x00 && b != 0xFF) {
      marker = b;
      return kOk;
    }
    // 0xFF 0x00 is a stuffed byte; 0xFF 0xFF a fill byte before a marker,
    // whose second 0xFF may start the marker.
  }
}

int SkipSegment(JPEG_PROPERTIES& rec)
{
  int length = 0;
  if (const int st = ReadWord(rec, length); st != kOk)
    return st;
  if (length < 2)
    return kErrData;
  return SkipBytes(rec, length - 2);
}

int RefillInput(JPEG_PROPERTIES& rec)
{
  ByteStream& s = rec.stream;
  const bool markerPending = s.pendingMarker != 0 || s.aux->coder.decode.marker != 0;
  if (!FileMode(rec)) {
    if (s.cursor < s.end || markerPending)
      return kOk;
    s.pendingMarker = kMarkerEoi;
    rec.inputExhausted = kErrData;
    return kErrData;
  }
  if (s.end - s.cursor >= kInputReserve)
    return kOk;
  // After a marker the coder reads no byte until the marker is taken, and
  // past the file's end no byte comes: asking the file again for every
  // block of a stream that ends early (a frame header declaring far more
  // than the data holds) would cost one system call per block.
  if (markerPending && (s.aux->coder.decode.marker != 0 || s.fileAtEnd))
    return kOk;
  const std::ptrdiff_t left = s.end - s.cursor;
  s.startPosition += s.cursor - s.start;
  std::memmove(s.buffer, s.cursor, static_cast<std::size_t>(left));
  s.start = s.cursor = s.buffer;
  s.end = s.buffer + left;
  std::size_t got = 0;
  const bool ok = fh::Read(s.file, s.end, static_cast<std::size_t>(kFileBufferBytes - left), got);
  s.end += got;
  s.fileAtEnd = ok && got == 0;
  if (!ok || (got == 0 && left == 0 && !markerPending)) {
    s.pendingMarker = kMarkerEoi;
    rec.inputExhausted = kErrFile;
    return kErrFile;
  }
  return kOk;
}

int SeekStream(JPEG_PROPERTIES& rec, std::int64_t position)
{
  ByteStream& s = rec.stream;
  if (!FileMode(rec)) {
    if (position < 0 || position > rec.work.jpegSize)
      return kErrFile;
    s.start = rec.work.jpegBytes;
    s.end = s.start + rec.work.jpegSize;
    s.cursor = s.start + position;
    s.startPosition = 0;
    return kOk;
  }
  if (position < 0 || !fh::Seek(s.file, position, fh::Origin::Begin))
    return kErrFile;
  s.start = s.cursor = s.end = s.buffer;
  s.startPosition = position;
  s.fileAtEnd = false;
  return kOk;
}

}  // namespace vjl::detail
