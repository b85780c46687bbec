#include "image/qixLZWFileImage.h"

#include "foundation/qixException.h"
#include "foundation/qixLimits.h"

#include <cstring>

namespace {

const qixString kClassName = "qixLZWFileImage";

constexpr std::uint32_t kClear = 256;
constexpr std::uint32_t kEnd = 257;
// 12-bit codes reach no further: entries beyond would never be used.
constexpr std::uint32_t kMaxEntries = 4096;

struct LzwEntry {
  std::int32_t prefix;  // -1 for the roots
  std::uint32_t length;
  std::uint8_t first;
  std::uint8_t last;
};

class LzwTable {
 public:
  LzwTable() { Reset(); }
  void Reset()
  {
    m_entries.resize(258);
    for (std::uint32_t i = 0; i < 256; ++i)
      m_entries[i] = {-1, 1, static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i)};
    m_entries[kClear] = {-1, 0, 0, 0};
    m_entries[kEnd] = {-1, 0, 0, 0};
    m_width = 9;
  }
  std::uint32_t Size() const { return static_cast<std::uint32_t>(m_entries.size()); }
  int Width() const { return m_width; }
  const LzwEntry& At(std::uint32_t code) const { return m_entries[code]; }
  void Add(std::uint32_t previous, std::uint8_t last)
  {
    if (Size() >= kMaxEntries)
      return;
    const LzwEntry& p = m_entries[previous];
    m_entries.push_back({static_cast<std::int32_t>(previous), p.length + 1, p.first, last});
    if (Size() + 1 >= (1u << m_width) && m_width < 12)
      ++m_width;
  }

 private:
  std::vector<LzwEntry> m_entries;
  int m_width = 9;
};

}  // namespace

std::uint64_t DecodeTiffLzw(const std::uint8_t* input, std::uint64_t inputBytes, std::uint8_t* output,
                            std::uint64_t outputBytes)
{
  LzwTable table;
  std::uint64_t written = 0;
  std::uint64_t accumulator = 0;
  int bitsHeld = 0;
  std::uint64_t next = 0;
  std::int64_t previous = -1;
  while (written < outputBytes) {
    while (bitsHeld < table.Width() && next < inputBytes) {
      accumulator = (accumulator << 8) | input[next++];
      bitsHeld += 8;
    }
    if (bitsHeld < table.Width())
      break;  // a partial code at the end is dropped
    bitsHeld -= table.Width();
    const auto code = static_cast<std::uint32_t>((accumulator >> bitsHeld) & ((1u << table.Width()) - 1));
    if (code == kEnd)
      break;
    if (code == kClear) {
      table.Reset();
      previous = -1;
      continue;
    }
    if (code > table.Size() || (code == table.Size() && previous < 0))
      throw qixImageException(1037, "LZW code table out of bounds");
    if (previous >= 0) {
      const std::uint8_t last =
          code < table.Size() ? table.At(code).first : table.At(static_cast<std::uint32_t>(previous)).first;
      table.Add(static_cast<std::uint32_t>(previous), last);
    }
    if (code >= table.Size())
      throw qixImageException(1037, "LZW code table out of bounds");
    // The string runs backwards along the prefixes; write it from its end.
    const LzwEntry& entry = table.At(code);
    std::uint64_t length = entry.length;
    std::int64_t walk = code;
    for (std::uint64_t i = length; i > 0; --i) {
      const LzwEntry& e = table.At(static_cast<std::uint32_t>(walk));
      if (written + i - 1 < outputBytes)
        output[written + i - 1] = e.last;
      walk = e.prefix;
    }
    written = std::min(written + length, outputBytes);
    previous = code;
  }
  return written;
}

qixLZWFileImage::qixLZWFileImage(std::unique_ptr<qixFile> file, const qixSize& size, bool predictor,
                                 std::int32_t bits, std::int32_t channels, bool littleEndian)
    : qixCompressedStripImage(std::move(file), size, bits, channels, littleEndian, predictor)
{
  if (bits < 8 || bits > 16)
    throw qixImageException(1028, FormatString("Invalid bits per channel (%d): Only LZW files with 8-16 bits per "
                                               "channel are supported",
                                               bits));
  if (channels != 1 && channels != 3)
    throw qixImageException(1028, FormatString("Invalid number of channels (%d): Only LZW files with 1 or 3 channels "
                                               "are supported",
                                               channels));
  if (size.width <= 0 || size.height <= 0 || !qixLimits::ImageFits(size.width, size.height, channels * 2) ||
      GetDecodedBytes() > static_cast<std::uint64_t>(qixLimits::kMaxTileBytes))
    throw qixImageException(8, FormatString("%s::Init: %d x %d pixels exceed the tile size limit",
                                            kClassName.c_str(), size.width, size.height));
  m_initialised = true;
}

qixLZWFileImage::~qixLZWFileImage() = default;

const qixString& qixLZWFileImage::GetClassName() const
{
  return kClassName;
}

qixBuffer qixLZWFileImage::Decode()
{
  const qixBuffer input = ReadInput("LZW input buffer");
  const std::uint64_t samplesPerRow = static_cast<std::uint64_t>(m_pixelWidth) * static_cast<std::uint64_t>(m_channels);
  const auto rows = static_cast<std::uint64_t>(m_pixelHeight);
  if (m_bits == 8 || m_bits == 16) {
    qixBuffer output(GetDecodedBytes(), "Decompressed LZW");
    if (DecodeTiffLzw(input.GetData(), input.GetSize(), output.GetData(), output.GetSize()) < output.GetSize())
      throw qixImageException(1037, "decompressed LZW data smaller than the image");
    FinishSamples(output);
    return output;
  }

  // 9 to 15 bits: rows of packed samples, each row starting on a byte.
  const std::uint64_t packedRow = (samplesPerRow * static_cast<std::uint64_t>(m_bits) + 7) / 8;
  qixBuffer packed(packedRow * rows, "Decompressed LZW");
  if (DecodeTiffLzw(input.GetData(), input.GetSize(), packed.GetData(), packed.GetSize()) < packed.GetSize())
    throw qixImageException(1037, "decompressed LZW data smaller than the image");
  qixBuffer output(GetDecodedBytes(), "Decompressed LZW");
  const std::uint32_t modulus = 1u << m_bits;
  const std::uint32_t maximum = modulus - 1;
  std::vector<std::uint32_t> values(samplesPerRow);
  for (std::uint64_t r = 0; r < rows; ++r) {
    // Samples are packed most significant bit first.
    const std::uint8_t* row = packed.GetData() + r * packedRow;
    for (std::uint64_t i = 0; i < samplesPerRow; ++i) {
      const std::uint64_t bit = i * static_cast<std::uint64_t>(m_bits);
      std::uint32_t v = 0;
      for (int b = 0; b < m_bits; ++b) {
        const std::uint64_t at = bit + static_cast<std::uint64_t>(b);
        v = (v << 1) | ((row[at / 8] >> (7 - at % 8)) & 1u);
      }
      values[i] = v;
    }
    if (m_predictor)
      for (std::uint64_t i = static_cast<std::uint64_t>(m_channels); i < samplesPerRow; ++i)
        values[i] = (values[i] + values[i - static_cast<std::uint64_t>(m_channels)]) % modulus;
    std::uint8_t* out = output.GetData() + r * samplesPerRow * 2;
    for (std::uint64_t i = 0; i < samplesPerRow; ++i) {
      const auto wide = static_cast<std::uint16_t>((values[i] * 65535u + maximum / 2) / maximum);
      std::memcpy(out + 2 * i, &wide, 2);
    }
  }
  return output;
}
