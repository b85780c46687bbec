#include "image/qixDeflateFileImage.h"

#include "files/qixFileRegion.h"
#include "foundation/qixException.h"
#include "foundation/qixLimits.h"
#include "image/qixColorConversion.h"
#include "image/qixMetadataKeys.h"
#include "image/qixRawBufferImage.h"
#include "image/qixStripDecoding.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <utility>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

const qixString kDeflateFileImageClassName = "qixDeflateFileImage";

qixPixelFormatRange DeflateAnyAlignment(std::int32_t lowBits, std::int32_t highBits, std::int32_t channels,
                                 std::int32_t model)
{
  return {{lowBits, channels, qixPixelFormat::PackingBytes, 0, model},
          {highBits, channels, qixPixelFormat::PackingBytes, INT_MAX, model}};
}

std::int32_t DeflateModelFor(std::int32_t channels)
{
  return channels == 3 ? qixPixelFormat::ModelRGB : qixPixelFormat::ModelGrey;
}

#if defined(__x86_64__)
// Output byte j of a run of pixels comes from input byte 3 (j / 3) + 2 - j % 3.
// kSwapShuffle[r][s]: the shuffle that takes, from input register s of a
// 48-byte step, the bytes of output register r (0x80 where another register
// supplies them).
struct SwapShuffles {
  std::uint8_t index[3][3][16] = {};
  constexpr SwapShuffles()
  {
    for (int r = 0; r < 3; ++r)
      for (int k = 0; k < 16; ++k) {
        const int j = 16 * r + k;
        const int from = 3 * (j / 3) + 2 - j % 3;
        for (int src = 0; src < 3; ++src)
          index[r][src][k] = from / 16 == src ? static_cast<std::uint8_t>(from % 16) : 0x80;
      }
  }
};
constexpr SwapShuffles kSwapShuffles;

// Sixteen 8-bit pixels a step: three loads, three stores, none overlapping
// (a store that a later load overlaps would stall it). Returns the pixels
// done (all but the last fewer than 16).
[[gnu::target("ssse3")]] std::int32_t SwapRedAndBlueSsse3(std::uint8_t* row, std::int32_t width)
{
  const auto shuffle = [](int r, int src) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(kSwapShuffles.index[r][src]));
  };
  const __m128i a0 = shuffle(0, 0), b0 = shuffle(0, 1);
  const __m128i a1 = shuffle(1, 0), b1 = shuffle(1, 1), c1 = shuffle(1, 2);
  const __m128i b2 = shuffle(2, 1), c2 = shuffle(2, 2);
  std::int32_t x = 0;
  for (; x + 16 <= width; x += 16, row += 48) {
    auto* v = reinterpret_cast<__m128i*>(row);
    const __m128i a = _mm_loadu_si128(v);
    const __m128i b = _mm_loadu_si128(v + 1);
    const __m128i c = _mm_loadu_si128(v + 2);
    _mm_storeu_si128(v, _mm_or_si128(_mm_shuffle_epi8(a, a0), _mm_shuffle_epi8(b, b0)));
    _mm_storeu_si128(v + 1, _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, a1), _mm_shuffle_epi8(b, b1)),
                                         _mm_shuffle_epi8(c, c1)));
    _mm_storeu_si128(v + 2, _mm_or_si128(_mm_shuffle_epi8(b, b2), _mm_shuffle_epi8(c, c2)));
  }
  return x;
}
#endif

// Swaps the first and third sample of each of width pixels of 3 samples.
void SwapRedAndBlue(std::uint8_t* row, std::int32_t width, int sampleBytes)
{
  if (sampleBytes == 1) {
    std::int32_t x = 0;
#if defined(__x86_64__)
    static const bool ssse3 = __builtin_cpu_supports("ssse3");
    if (ssse3) {
      x = SwapRedAndBlueSsse3(row, width);
      row += 3 * static_cast<std::ptrdiff_t>(x);
    }
#endif
    for (; x < width; ++x, row += 3)
      std::swap(row[0], row[2]);
    return;
  }
  for (std::int32_t x = 0; x < width; ++x, row += 6) {
    std::swap(row[0], row[4]);
    std::swap(row[1], row[5]);
  }
}

// What one thread keeps between the tiles it reads: the block that takes a
// tile's compressed bytes, so that it is not allocated afresh for every
// tile. It is kept while it is no larger than kMaxKeptBytes; a larger one is
// freed after its tile. (Decoded pixels go where the caller says: the
// reader's tile cache, or the image base's copy.)
constexpr std::uint64_t kMaxKeptBytes = std::uint64_t{16} << 20;

struct TileScratch {
  qixBuffer input;
  bool inputInUse = false;
};

TileScratch& ThreadScratch()
{
  thread_local TileScratch scratch;
  return scratch;
}

// The thread's input block while one conversion uses it (a nested one, if
// any, gets a block of its own).
class InputLease {
 public:
  InputLease() : m_scratch(ThreadScratch()), m_shared(!m_scratch.inputInUse)
  {
    if (m_shared)
      m_scratch.inputInUse = true;
  }
  ~InputLease()
  {
    if (!m_shared)
      return;
    if (m_scratch.input.GetSize() > kMaxKeptBytes)
      m_scratch.input.Free();
    m_scratch.inputInUse = false;
  }
  InputLease(const InputLease&) = delete;
  InputLease& operator=(const InputLease&) = delete;

  // At least bytes bytes (allocated as qixBuffer allocates: code 2 with the
  // label when that fails).
  std::uint8_t* Get(std::uint32_t bytes, const qixString& label)
  {
    qixBuffer& block = m_shared ? m_scratch.input : m_own;
    if (block.GetSize() < bytes || !block.IsAllocated())
      block.Allocate(bytes, label, true);
    return block.GetData();
  }

 private:
  TileScratch& m_scratch;
  bool m_shared;
  qixBuffer m_own;
};

}  // namespace

qixDeflateFileImage::qixDeflateFileImage(std::unique_ptr<qixFile> file, const qixSize& size, std::int32_t bits,
                                         std::int32_t channels, bool littleEndian, bool predictor)
    : m_bits(bits), m_channels(channels), m_littleEndian(littleEndian), m_predictor(predictor)
{
  Reset();
  Close();
  SetFile(std::move(file));
  m_pixelWidth = size.width;
  m_pixelHeight = size.height;
  if (bits != 8 && bits != 16)
    throw qixImageException(
        1028, FormatString("Invalid bits per channel (%d): Only 8-bit and 16-bit Deflate files are supported", bits));
  if (channels != 1 && channels != 3)
    throw qixImageException(
        1028,
        FormatString("Invalid number of channels (%d): Only Deflate files with 1 or 3 channels are supported",
                     channels));
  if (!qixLimits::ImageFits(size.width, size.height, static_cast<std::int64_t>(channels) * bits / 8))
    throw qixImageException(1037, FormatString("%s: invalid strip size %d x %d", kDeflateFileImageClassName.c_str(), size.width,
                                               size.height));
  m_initialised = true;
}

qixDeflateFileImage::~qixDeflateFileImage()
{
  qixFileImage::Close();
}

const qixString& qixDeflateFileImage::GetClassName() const
{
  return kDeflateFileImageClassName;
}

qixPixelFormat qixDeflateFileImage::GetPixelFormat() const
{
  CheckOperation("GetPixelFormat", true);
  return {m_bits, m_channels, qixPixelFormat::PackingBytes, 0, DeflateModelFor(m_channels)};
}

qixPixelFormatRanges qixDeflateFileImage::GetCompatiblePixelFormats() const
{
  // The image's own format leads, so that a destination without a format
  // takes it rather than the deepest grey.
  return {DeflateAnyAlignment(m_bits, m_bits, m_channels, DeflateModelFor(m_channels)),
          DeflateAnyAlignment(8, 16, 1, qixPixelFormat::ModelGrey), DeflateAnyAlignment(8, 16, 3, qixPixelFormat::ModelRGB),
          DeflateAnyAlignment(8, 16, 3, qixPixelFormat::ModelBGR)};
}

qixVariant qixDeflateFileImage::GetMetadata(const qixMetadataKey& key, const qixImageOptions& options)
{
  if (key == qixImageKeys::CompressionType)
    return qixVariant("DEFLATE");
  return qixFileImage::GetMetadata(key, options);
}

void qixDeflateFileImage::ConvertTo(qixWritableImage& destination, const qixImageOptions& options)
{
  CheckOperation("ConvertTo", true);
  const qixSize size = GetRawPixelDimensions();
  const qixRect bounds{0, 0, size.width, size.height};
  const qixColorProfilePtr profile = GetColorProfile(qixEmptyOptions);
  // The outer conversion suits the destination (and is where a pseudo-colour
  // goes); the inner one holds the image's own samples.
  auto outer = destination.CreateColorConversion(GetCompatiblePixelFormats(), bounds, profile, size, options);
  // The profile is applied once, by the outer conversion. Colour samples
  // may be held blue first: they are swapped in place below, where a
  // conversion would copy every pixel once more.
  qixPixelFormatRanges own{DeflateAnyAlignment(m_bits, m_bits, m_channels, DeflateModelFor(m_channels))};
  if (m_channels == 3)
    own.push_back(DeflateAnyAlignment(m_bits, m_bits, 3, qixPixelFormat::ModelBGR));
  auto inner = outer->GetImage().CreateColorConversion(own, bounds, nullptr, size, options);
  qixRawBufferImage& working = inner->GetImage();
  const qixPixelFormat& workingFormat = working.GetStoredPixelFormat();
  const bool blueFirst = m_channels == 3 && workingFormat.colourModel == qixPixelFormat::ModelBGR;
  if (working.GetRawPixelDimensions() != size || workingFormat.bits != m_bits || workingFormat.channels != m_channels)
    throw qixImageException(8, kDeflateFileImageClassName + "::ConvertTo");

  // Rows as stored: the shown channels and any extra samples (alpha).
  const int stored = m_channels + m_sampleMapping.extraSamples;
  const std::int64_t rowBytes = static_cast<std::int64_t>(size.width) * stored * (m_bits / 8);
  const std::int64_t needed = rowBytes * size.height;
  if (needed > kMaxInflatedBytes)
    throw qixImageException(1037, FormatString("%s: a strip of %lld bytes is too large", kDeflateFileImageClassName.c_str(),
                                               static_cast<long long>(needed)));
  // The compressed bytes, read as ReadBuffer reads them, into the thread's
  // block.
  InputLease lease;
  std::uint32_t inputBytes = 0;
  std::uint8_t* input = nullptr;
  {
    const qixString label = "Deflate input buffer";
    qixFileAccessor accessor = GetFile()->OpenRead();
    const std::int64_t rest = accessor.CheckSize32(std::max<std::int64_t>(0, accessor.GetSize() - accessor.Tell()));
    input = lease.Get(static_cast<std::uint32_t>(rest), label);
    inputBytes = rest > 0 ? accessor.Read(input, static_cast<std::uint32_t>(rest), label) : 0;
  }
  // Rows laid out as stored are inflated straight into the image; others
  // (extra samples, padded rows) go through one buffer of the strip's size.
  // Longer data are accepted, up to twice the image (at least 1 MiB more).
  const std::int64_t limit = std::min(kMaxInflatedBytes, std::max(needed * 2, needed + (std::int64_t{1} << 20)));
  const bool direct = stored == m_channels && working.GetRowStep() == rowBytes;
  qixBuffer inflated;
  if (!direct)
    inflated.Allocate(static_cast<std::uint64_t>(needed), "Deflate output buffer", true);
  std::uint8_t* data = direct ? working.GetPixelAddress({0, 0}, true) : inflated.GetData();
  if (static_cast<std::int64_t>(InflateInto(input, inputBytes, data, static_cast<std::uint64_t>(needed), limit)) <
      needed)
    throw qixImageException(1037, "decompressed deflate data smaller than compressed data");
  if (m_bits == 16 && !m_littleEndian)
    SwapWords(data, static_cast<std::uint64_t>(needed) / 2);
  if (m_predictor)
    UndoHorizontalDifferencing(data, size.height, rowBytes, size.width, stored, m_bits / 8, m_bits);
  MapSamples(data, static_cast<std::uint64_t>(needed) / static_cast<std::uint64_t>(m_bits / 8), m_bits / 8,
             std::endian::native == std::endian::little, m_sampleMapping);
  // Rows inflated in place and in order need no pass; the others are
  // reached from the first row's address (the image's rows are contiguous).
  if (!direct || blueFirst) {
    std::uint8_t* const first = working.GetPixelAddress({0, 0}, true);
    const std::int64_t step = working.GetRowStep();
    for (std::int32_t y = 0; y < size.height; ++y) {
      std::uint8_t* row = first + step * y;
      if (!direct && stored == m_channels)
        std::memcpy(row, data + rowBytes * y, static_cast<std::size_t>(rowBytes));
      else if (!direct)
        DropExtraSamples(data + rowBytes * y, row, size.width, m_channels, m_sampleMapping.extraSamples, m_bits / 8);
      if (blueFirst)
        SwapRedAndBlue(row, size.width, m_bits / 8);
    }
  }

  inner->Release();
  qixRawBufferImage& outerImage = outer->GetImage();
  qixColor colour;
  if (outerImage.GetNoChannels() == 3 && GetPseudoColor(*this, options, colour))
    qixRawBufferImage::PaintPseudoColor(outerImage, colour, m_wavelength, qixRect{});
  outer->Release();
  destination.SetPhysicalBounds(GetPhysicalBounds());
  destination.SetWavelength(GetWavelength(qixEmptyOptions));
}

void qixDeflateFileImage::ScaleFromROIToROI(qixWritableImage& destination, const qixRect& sourceRect,
                                            const qixRect& destinationRect, const qixImageOptions& options)
{
  CheckOperation("ScaleFromROIToROI", true);
  if (DrawPrototypeFromCache(*this, *this, destination, sourceRect, destinationRect, options))
    return;
  qixImage::ScaleFromROIToROI(destination, sourceRect, destinationRect, options);
}
