#include "files/qixFileRegion.h"

#include "foundation/qixException.h"

#include <algorithm>
#include <cinttypes>
#include <climits>
#include <zlib.h>

qixFileRange::qixFileRange(std::int64_t offset, std::int64_t size)
{
  if (!IsValid(offset, size)) {
    throw qixException(8, FormatString("Offset and/or size out of range, offset = %" PRId64
                                       ", size = %" PRId64,
                                       offset, size));
  }
  m_offsetLow = static_cast<std::uint32_t>(offset & 0xFFFFFFFF);
  m_offsetHigh = static_cast<std::uint8_t>(offset >> 32);
  m_sizeLow = static_cast<std::uint16_t>(size & 0xFFFF);
  m_sizeHigh = static_cast<std::uint8_t>(size >> 16);
}

qixFileRange::qixFileRange(const qixFileRegion& region)
    : qixFileRange(region.GetOffset(), region.GetRangeSize())
{
}

std::unique_ptr<qixFileAccessorBase> qixFileRegion::Open(int flags)
{
  return std::make_unique<qixFileRegionAccessor>(m_file->Open(flags), m_offset, m_size);
}

qixFileRegionAccessor::qixFileRegionAccessor(std::unique_ptr<qixFileAccessorBase> accessor,
                                             std::int64_t offset, std::int64_t size)
    : m_accessor(std::move(accessor)), m_offset(offset), m_size(size), m_position(offset)
{
  if (m_accessor->IsOpen())
    m_accessor->Seek(m_offset, SeekBegin);
}

std::uint32_t qixFileRegionAccessor::Clamp(std::uint32_t count) const
{
  if (m_size <= 0)
    return count;
  const std::int64_t left = std::max<std::int64_t>(0, m_offset + m_size - m_position);
  return static_cast<std::uint32_t>(std::min<std::int64_t>(count, left));
}

std::uint32_t qixFileRegionAccessor::Read(void* buffer, std::uint32_t count, const qixString& label)
{
  const std::uint32_t done = m_accessor->Read(buffer, Clamp(count), label);
  m_position += done;
  return done;
}

std::uint32_t qixFileRegionAccessor::Write(const void* buffer, std::uint32_t count,
                                           const qixString& label)
{
  const std::uint32_t done = m_accessor->Write(buffer, Clamp(count), label);
  m_position += done;
  return done;
}

void qixFileRegionAccessor::Seek(std::int64_t offset, int origin)
{
  std::int64_t base;
  switch (origin) {
    case SeekBegin:
      base = m_offset;
      break;
    case SeekCurrent:
      base = m_position;
      break;
    case SeekEnd:
      base = m_size > 0 ? m_offset + m_size : m_accessor->GetSize();
      break;
    default:
      throw qixException(8, FormatString("Invalid seek type %d", origin));
  }
  std::int64_t target;
  if (__builtin_add_overflow(base, offset, &target))
    target = offset < 0 ? m_offset : INT64_MAX;
  target = std::max(target, m_offset);
  if (m_size > 0)
    target = std::min(target, m_offset + m_size);
  m_position = target;
  m_accessor->Seek(target, SeekBegin);
}

std::int64_t qixFileRegionAccessor::GetSize()
{
  if (m_size > 0)
    return m_size;
  return std::max<std::int64_t>(0, m_accessor->GetSize() - m_offset);
}

namespace {

[[noreturn]] void ThrowZlib(const char* what, int code)
{
  throw qixException(1, FormatString("%s - zlib returned error code %i", what, code));
}

// Ends the inflater on every path.
// A zlib inflation over the whole input, ended on every path.
struct InflateStream {
  z_stream stream{};
  bool initialised = false;
  explicit InflateStream(const qixBuffer& input)
  {
    stream.next_in = const_cast<Bytef*>(input.GetData());
    stream.avail_in = input.GetSize();
    const int init = inflateInit(&stream);
    if (init != Z_OK)
      ThrowZlib("InflateInit failed", init);
    initialised = true;
  }
  void Finish()
  {
    initialised = false;
    const int end = inflateEnd(&stream);
    if (end != Z_OK)
      ThrowZlib("InflateEnd failed", end);
  }
  ~InflateStream()
  {
    if (initialised)
      inflateEnd(&stream);
  }
};

std::int64_t InflateLimit(std::int64_t maxOutputBytes)
{
  return maxOutputBytes > 0 ? std::min(maxOutputBytes, kMaxInflatedBytes) : kMaxInflatedBytes;
}

}  // namespace

qixBuffer InflateBuffer(const qixBuffer& input, std::int64_t maxOutputBytes)
{
  const std::int64_t limit = InflateLimit(maxOutputBytes);
  const std::int64_t initial = std::min<std::int64_t>(
      limit, std::max<std::int64_t>(64, std::int64_t{input.GetSize()} * 2));
  qixBuffer output(static_cast<std::uint64_t>(initial), "zlib output buffer");
  output.SetName("zlib output buffer");

  InflateStream z(input);

  std::uint64_t produced = 0;
  for (;;) {
    z.stream.next_out = output.GetData() + produced;
    z.stream.avail_out = static_cast<uInt>(output.GetSize() - produced);
    const uInt before = z.stream.avail_out;
    const int result = inflate(&z.stream, Z_NO_FLUSH);
    produced += before - z.stream.avail_out;
    if (result == Z_STREAM_END)
      break;
    if (result != Z_OK)
      ThrowZlib("Inflate failed", result);
    if (z.stream.avail_out != 0)
      continue;  // input used up: the next call reports a truncated stream
    if (static_cast<std::int64_t>(output.GetSize()) >= limit) {
      throw qixException(1, FormatString("Inflate failed - output exceeds %" PRId64 " bytes", limit));
    }
    output.Resize(static_cast<std::uint64_t>(
        std::min<std::int64_t>(limit, std::int64_t{output.GetSize()} * 2)));
  }
  z.Finish();
  output.Resize(produced);
  return output;
}

std::uint64_t InflateInto(const qixBuffer& input, std::uint8_t* output, std::uint64_t outputBytes,
                          std::int64_t maxOutputBytes)
{
  const std::int64_t limit = InflateLimit(maxOutputBytes);
  InflateStream z(input);
  std::uint8_t rest[4096];
  std::uint64_t produced = 0;
  for (;;) {
    const bool into = produced < outputBytes;
    z.stream.next_out = into ? output + produced : rest;
    z.stream.avail_out =
        into ? static_cast<uInt>(std::min<std::uint64_t>(outputBytes - produced, UINT_MAX)) : sizeof rest;
    const uInt before = z.stream.avail_out;
    const int result = inflate(&z.stream, Z_NO_FLUSH);
    produced += before - z.stream.avail_out;
    if (static_cast<std::int64_t>(produced) > limit)
      throw qixException(1, FormatString("Inflate failed - output exceeds %" PRId64 " bytes", limit));
    if (result == Z_STREAM_END)
      break;
    if (result != Z_OK)
      ThrowZlib("Inflate failed", result);
  }
  z.Finish();
  return produced;
}
