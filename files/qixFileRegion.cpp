#include "files/qixFileRegion.h"

#include "foundation/qixException.h"

#include <algorithm>
#include <cinttypes>
#include <climits>
#include <libdeflate.h>
#include <memory>
#include <optional>
#include <zlib.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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
  // windowBits 8..15: raw deflate data after the input's 2-byte zlib
  // header, whose trailer the caller checks; 0: the whole zlib stream.
  explicit InflateStream(const qixBuffer& input, int windowBits = 0)
      : InflateStream(input.GetData(), input.GetSize(), windowBits)
  {
  }
  InflateStream(const std::uint8_t* input, std::uint32_t inputBytes, int windowBits)
  {
    stream.next_in = const_cast<Bytef*>(input);
    stream.avail_in = inputBytes;
    if (windowBits != 0) {
      stream.next_in += 2;
      stream.avail_in -= 2;
    }
    const int init = windowBits != 0 ? inflateInit2(&stream, -windowBits) : inflateInit(&stream);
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

#if defined(__x86_64__)
// The Adler-32 of the bytes continued from adler, 32 bytes a step: the sum
// of the bytes and their sum weighted 32..1 per step, and 32 times the
// running sum before each step, folded in every 5536 bytes (173 steps, so
// that no lane can overflow) before the remainder modulo 65521.
[[gnu::target("avx2")]] std::uint32_t Adler32Avx2(std::uint32_t adler, const std::uint8_t* p, std::size_t n)
{
  constexpr std::uint64_t kBase = 65521;
  std::uint64_t a = adler & 0xFFFF;
  std::uint64_t b = adler >> 16;
  const __m256i zero = _mm256_setzero_si256();
  const __m256i weights = _mm256_setr_epi8(32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15,
                                           14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1);
  const __m256i ones = _mm256_set1_epi16(1);
  while (n >= 32) {
    const std::size_t steps = std::min<std::size_t>(n / 32, 173);
    __m256i sums = zero;
    __m256i before = zero;
    __m256i weighted = zero;
    for (std::size_t i = 0; i < steps; ++i, p += 32) {
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
      before = _mm256_add_epi32(before, sums);
      sums = _mm256_add_epi32(sums, _mm256_sad_epu8(v, zero));
      weighted = _mm256_add_epi32(weighted, _mm256_madd_epi16(_mm256_maddubs_epi16(v, weights), ones));
    }
    weighted = _mm256_add_epi32(weighted, _mm256_slli_epi32(before, 5));
    alignas(32) std::uint32_t s1[8];
    alignas(32) std::uint32_t s2[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(s1), sums);
    _mm256_store_si256(reinterpret_cast<__m256i*>(s2), weighted);
    std::uint64_t sum1 = 0;
    std::uint64_t sum2 = 0;
    for (int k = 0; k < 8; ++k) {
      sum1 += s1[k];
      sum2 += s2[k];
    }
    const std::size_t bytes = steps * 32;
    n -= bytes;
    b = (b + bytes * a + sum2) % kBase;
    a = (a + sum1) % kBase;
  }
  const auto rest = static_cast<std::uint32_t>((b << 16) | a);
  return n > 0 ? static_cast<std::uint32_t>(adler32(rest, p, static_cast<uInt>(n))) : rest;
}
#endif

// Adler-32 as zlib computes it, over any length.
std::uint32_t Adler32(std::uint32_t adler, const std::uint8_t* p, std::uint64_t n)
{
#if defined(__x86_64__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2)
    return Adler32Avx2(adler, p, static_cast<std::size_t>(n));
#endif
  while (n > 0) {
    const auto chunk = static_cast<uInt>(std::min<std::uint64_t>(n, UINT_MAX));
    adler = static_cast<std::uint32_t>(adler32(adler, p, chunk));
    p += chunk;
    n -= chunk;
  }
  return adler;
}

// A zlib header (RFC 1950) that raw inflation can stand in for: deflate, a
// window of at most 32 KiB, a valid check, no preset dictionary. Its window
// bits (8..15), else 0.
int RawWindowBits(const std::uint8_t* input, std::uint64_t inputBytes)
{
  if (inputBytes < 2)
    return 0;
  const unsigned cmf = input[0];
  const unsigned flg = input[1];
  if ((cmf & 0x0F) != 8 || (cmf >> 4) > 7 || ((cmf << 8) | flg) % 31 != 0 || (flg & 0x20) != 0)
    return 0;
  return static_cast<int>(cmf >> 4) + 8;
}

// libdeflate inflates a whole zlib stream into memory of known size about
// twice as fast as zlib. It takes the common case: a stream with the usual
// header (a 32 KiB window) that inflates, check value and all, into the
// caller's memory. Anything else - a damaged stream, a longer one, another
// window - answers nothing and goes the zlib road, which gives its own
// result or error; the bytes written are the same either way.
std::optional<std::uint64_t> InflateWhole(const std::uint8_t* input, std::uint64_t inputBytes, std::uint8_t* output,
                                          std::uint64_t outputBytes)
{
  struct Free {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
  };
  // One a thread: a decompressor is not shared between threads.
  thread_local const std::unique_ptr<libdeflate_decompressor, Free> decompressor(libdeflate_alloc_decompressor());
  if (!decompressor || outputBytes == 0)
    return std::nullopt;
  std::size_t produced = 0;
  if (libdeflate_zlib_decompress(decompressor.get(), input, static_cast<std::size_t>(inputBytes), output,
                                 static_cast<std::size_t>(outputBytes), &produced) != LIBDEFLATE_SUCCESS)
    return std::nullopt;
  return produced;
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
  return InflateInto(input.GetData(), input.GetSize(), output, outputBytes, maxOutputBytes);
}

std::uint64_t InflateInto(const std::uint8_t* input, std::uint32_t inputBytes, std::uint8_t* output,
                          std::uint64_t outputBytes, std::int64_t maxOutputBytes)
{
  const std::int64_t limit = InflateLimit(maxOutputBytes);
  // A common header is read here and the deflate data inflated raw, so
  // that the check value is computed by the vectorised Adler32 instead of
  // zlib's own; other headers go to zlib, which reports them.
  const int windowBits = RawWindowBits(input, inputBytes);
  if (windowBits == 15) {
    const std::optional<std::uint64_t> whole = InflateWhole(input, inputBytes, output, outputBytes);
    if (whole && static_cast<std::int64_t>(*whole) <= limit)
      return *whole;
  }
  InflateStream z(input, inputBytes, windowBits);
  std::uint8_t rest[4096];
  std::uint64_t produced = 0;
  std::uint32_t adler = 1;
  for (;;) {
    const bool into = produced < outputBytes;
    std::uint8_t* const out = into ? output + produced : rest;
    z.stream.next_out = out;
    z.stream.avail_out =
        into ? static_cast<uInt>(std::min<std::uint64_t>(outputBytes - produced, UINT_MAX)) : sizeof rest;
    const uInt before = z.stream.avail_out;
    const int result = inflate(&z.stream, Z_NO_FLUSH);
    produced += before - z.stream.avail_out;
    if (static_cast<std::int64_t>(produced) > limit)
      throw qixException(1, FormatString("Inflate failed - output exceeds %" PRId64 " bytes", limit));
    if (windowBits != 0)
      adler = Adler32(adler, out, before - z.stream.avail_out);
    if (result == Z_STREAM_END)
      break;
    if (result != Z_OK)
      ThrowZlib("Inflate failed", result);
  }
  if (windowBits != 0) {
    // The trailer: the big-endian Adler-32 of the output, as zlib checks it.
    if (z.stream.avail_in < 4)
      ThrowZlib("Inflate failed", Z_BUF_ERROR);
    const Bytef* t = z.stream.next_in;
    const std::uint32_t stored = (std::uint32_t{t[0]} << 24) | (std::uint32_t{t[1]} << 16) |
                                 (std::uint32_t{t[2]} << 8) | std::uint32_t{t[3]};
    if (stored != adler)
      ThrowZlib("Inflate failed", Z_DATA_ERROR);
  }
  z.Finish();
  return produced;
}
