/*
 * Turns the stored bytes of image strips into usable samples through separate steps: LZW decoding,
 * byte swapping, undoing differences, unpacking bits, remapping values and dropping extra samples.
 * Only the LZW part keeps state, in a table that lives for one DecodeTiffLzw call and sets the
 * width of the next code. The other functions work on the caller's buffers alone and check no
 * buffer lengths, so the caller must size them. Words must be in machine order before differences
 * are undone, because those sums read them as native integers.
 */
#include "image/qixStripDecoding.h"

#include "foundation/qixException.h"

#include <cstring>
#include <vector>

namespace {

constexpr std::uint32_t kClearCode = 256;
constexpr std::uint32_t kEndCode = 257;
constexpr std::uint32_t kFirstFreeCode = 258;
constexpr std::uint32_t kMaxEntries = 4096;

// One string of the code table: its prefix's code, its first and last
// bytes and its length.
struct LzwEntry {
  // Strings are stored as links: each entry adds one byte to the string of its prefix, so a long
  // string takes no more room than a short one.
  std::uint16_t prefix = 0;
  std::uint8_t first = 0;
  std::uint8_t last = 0;
  std::uint16_t length = 0;
};

class LzwTable {
 public:
  LzwTable() : m_entries(kMaxEntries) { Clear(); }

  void Clear()
  {
    for (std::uint32_t i = 0; i < 256; ++i)
      m_entries[i] = {0, static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i), 1};
    // Entries from 258 up keep their old contents, but m_size marks them as unused until they are
    // written again.
    m_size = kFirstFreeCode;
    m_width = 9;
    // The first code after a clear has no predecessor, so Emit adds no entry for it.
    m_hasPrevious = false;
  }

  int GetWidth() const { return m_width; }

  // Writes the string of code into output (as much as fits); returns the
  // bytes written.
  std::uint64_t Emit(std::uint32_t code, std::uint8_t* output, std::uint64_t room)
  {
    // The new entry is the previous string plus the first byte of the current one. When the code
    // is the very entry being added, that byte equals the first byte of the previous string.
    // Adding it before the lookup makes such a code valid. A full table stays as it is.
    if (m_hasPrevious && m_size < kMaxEntries) {
      const LzwEntry& previous = m_entries[m_previous];
      const std::uint8_t last = code < m_size ? m_entries[code].first : previous.first;
      m_entries[m_size] = {static_cast<std::uint16_t>(m_previous), previous.first, last,
                           static_cast<std::uint16_t>(previous.length + 1)};
      ++m_size;
      // The width grows one entry early, as TIFF requires: adding entry 510 makes m_size 511, and
      // the next code already has 10 bits.
      if (m_size + 1 == (1u << m_width) && m_width < 12)
        ++m_width;
    }
    // Also stops a code above 257 that comes straight after a clear, when no such entry exists
    // yet.
    if (code >= m_size || code == kClearCode || code == kEndCode)
      throw qixImageException(1037, "LZW code table out of bounds");
    const LzwEntry& entry = m_entries[code];
    // The string is written from its end, walking the prefixes; the bytes
    // beyond the room are skipped.
    std::uint32_t position = entry.length;
    std::uint32_t walk = code;
    while (position > 0) {
      --position;
      if (position < room)
        output[position] = m_entries[walk].last;
      walk = m_entries[walk].prefix;
    }
    m_previous = code;
    m_hasPrevious = true;
    return entry.length < room ? entry.length : room;
  }

 private:
  std::vector<LzwEntry> m_entries;
  std::uint32_t m_size = kFirstFreeCode;
  int m_width = 9;
  std::uint32_t m_previous = 0;
  bool m_hasPrevious = false;
};

}  // namespace

std::uint64_t DecodeTiffLzw(const std::uint8_t* input, std::uint64_t inputBytes, std::uint8_t* output,
                            std::uint64_t outputBytes)
{
  LzwTable table;
  std::uint64_t written = 0;
  std::uint64_t accumulator = 0;
  int held = 0;
  std::uint64_t next = 0;
  while (written < outputBytes) {
    // Asked anew for each code, since Emit and Clear may change it.
    const int width = table.GetWidth();
    while (held < width && next < inputBytes) {
      accumulator = (accumulator << 8) | input[next++];
      held += 8;
    }
    if (held < width)
      break;
    // Codes are packed from the high bit down. With bytes 0x80 0x00 and a width of 9, 16 bits are
    // held, the shift is 7 and the code is 256; the 7 bits left start the next one. The mask drops
    // bits already used.
    const auto code = static_cast<std::uint32_t>((accumulator >> (held - width)) & ((1u << width) - 1));
    held -= width;
    if (code == kEndCode)
      break;
    if (code == kClearCode) {
      table.Clear();
      continue;
    }
    written += table.Emit(code, output + written, outputBytes - written);
  }
  // Less than outputBytes when the input runs out or the end code comes early, so the caller has
  // to compare.
  return written;
}

// With 3 channels, 1 extra and 2 bytes per sample, 6 of every 8 bytes are kept. The buffers must
// not overlap, as memcpy does not allow it.
void DropExtraSamples(const std::uint8_t* from, std::uint8_t* to, std::int32_t width, int channels, int extra,
                      int sampleBytes)
{
  const std::size_t kept = static_cast<std::size_t>(channels) * static_cast<std::size_t>(sampleBytes);
  const std::size_t stored = kept + static_cast<std::size_t>(extra) * static_cast<std::size_t>(sampleBytes);
  for (std::int32_t x = 0; x < width; ++x)
    std::memcpy(to + kept * static_cast<std::size_t>(x), from + stored * static_cast<std::size_t>(x), kept);
}

void MapSamples(std::uint8_t* data, std::uint64_t count, int sampleBytes, bool littleEndian,
                const qixSampleMapping& mapping)
{
  // Both mappings flip bits: the offset the sign bit (two's complement plus
  // half the range), the inversion every bit (maximum - value).
  const std::uint8_t invert = mapping.inverted ? 0xFF : 0x00;
  // With both mappings the high byte is flipped by 0x7F: the signed byte -128 (0x80) becomes 0xFF,
  // which is 0 after the offset and 255 after the inversion.
  const std::uint8_t high = static_cast<std::uint8_t>((mapping.signedSamples ? 0x80 : 0x00) ^ invert);
  if (mapping.IsIdentity())
    return;
  if (sampleBytes == 1) {
    for (std::uint64_t i = 0; i < count; ++i)
      data[i] ^= high;
    return;
  }
  // The sign bit sits in the high byte, which comes second in little-endian data.
  const std::uint8_t first = littleEndian ? invert : high;
  const std::uint8_t second = littleEndian ? high : invert;
  for (std::uint64_t i = 0; i < count; ++i) {
    data[2 * i] ^= first;
    data[2 * i + 1] ^= second;
  }
}

void SwapWords(std::uint8_t* data, std::uint64_t count)
{
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint8_t first = data[2 * i];
    data[2 * i] = data[2 * i + 1];
    data[2 * i + 1] = first;
  }
}

void UndoHorizontalDifferencing(std::uint8_t* data, std::int64_t rows, std::int64_t rowStep, std::int32_t width,
                                std::int32_t channels, int bytesPerSample, int bits)
{
  const std::int64_t samples = static_cast<std::int64_t>(width) * channels;
  const std::uint32_t mask = bits >= 16 ? 0xFFFFu : (1u << bits) - 1;
  for (std::int64_t y = 0; y < rows; ++y) {
    std::uint8_t* row = data + y * rowStep;
    if (bytesPerSample == 1) {
      // The first pixel is stored as it is, so the sums start at the second. They must run from
      // left to right, because each adds a neighbour already restored. The mask makes them wrap:
      // 250 + 10 gives 4 at 8 bits.
      for (std::int64_t i = channels; i < samples; ++i)
        row[i] = static_cast<std::uint8_t>((row[i] + row[i - channels]) & mask);
      continue;
    }
    for (std::int64_t i = channels; i < samples; ++i) {
      std::uint16_t value = 0;
      std::uint16_t previous = 0;
      // Copied through memcpy because the row need not be aligned for 16-bit access.
      std::memcpy(&value, row + 2 * i, 2);
      std::memcpy(&previous, row + 2 * (i - channels), 2);
      value = static_cast<std::uint16_t>((value + previous) & mask);
      std::memcpy(row + 2 * i, &value, 2);
    }
  }
}

// Reads samples packed without gaps, high bits first: at 12 bits the bytes 0xAB 0xCD 0xEF give
// 0xABC and 0xDEF. Each call starts on a byte boundary, so rows are unpacked one at a time.
void UnpackSamples(const std::uint8_t* row, std::int64_t count, int bits, std::uint32_t* values)
{
  std::uint64_t accumulator = 0;
  int held = 0;
  const std::uint32_t mask = (1u << bits) - 1;
  for (std::int64_t i = 0; i < count; ++i) {
    while (held < bits) {
      accumulator = (accumulator << 8) | *row++;
      held += 8;
    }
    values[i] = static_cast<std::uint32_t>(accumulator >> (held - bits)) & mask;
    held -= bits;
  }
}
