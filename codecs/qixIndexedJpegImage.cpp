/*
 * Serves rectangles of a large JPEG stream as an image, and loads the restart index that lets a
 * request read only part of it. The index and the header are loaded at first use, under a lock,
 * and then shared by later requests. ScaleFromROIToROI clips the request, tries to hand the
 * coefficients over without making pixels, and otherwise decodes at a reduced scale and resamples
 * what is left. ConvertTo gives a JPEG destination the stream's bytes as they are, unless a colour
 * profile has to be applied.
 */
#include "codecs/qixIndexedJpegImage.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "codecs/qixJpegBufferImage.h"
#include "files/qixFileRegion.h"
#include "foundation/qixException.h"
#include "image/qixColorConversion.h"
#include "image/qixMetadataKeys.h"
#include "image/qixRawBufferImage.h"

namespace {

// Rectangles with swapped edges count as empty too.
bool IsEmpty(const qixRect& r) { return r.right - r.left <= 0 || r.bottom - r.top <= 0; }

// Put together byte by byte, so the result doesn't depend on the host's byte order or on
// alignment.
std::uint32_t ReadLe32(const std::uint8_t* p)
{
  return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}

qixBuffer ReadWhole(qixFile& file, const qixString& label)
{
  qixFileAccessor accessor = file.OpenRead();
  return accessor.ReadBuffer(label);
}

}  // namespace

// ---------------------------------------------------------------------------
// Restart-marker index

qixRstMarkerIndex::qixRstMarkerIndex(std::unique_ptr<qixFile> low, std::unique_ptr<qixFile> high, qixFile& stream,
                                     std::uint32_t expectedSignature, bool verifySignature)
    : m_low(std::move(low)), m_high(std::move(high)), m_stream(stream), m_expected(expectedSignature),
      m_verify(verifySignature)
{
}

// Reads and checks the index once. The entries are built in a local vector and published at the
// end, so a throw leaves the object unloaded with its files in place, and the next call tries
// again.
void qixRstMarkerIndex::Load()
{
  if (m_loaded.load(std::memory_order_acquire)) return;
  std::lock_guard<std::mutex> guard(m_lock);
  // Another thread may have finished loading while this one waited for the lock.
  if (m_loaded.load(std::memory_order_relaxed)) return;
  const qixBuffer low = ReadWhole(*m_low, "index low");
  qixBuffer high;
  if (m_high) high = ReadWhole(*m_high, "index high");
  const std::size_t count = low.GetSize() / 4;
  // The high words are used only if there is one for each low word; otherwise the offsets are the
  // low words alone. Bytes after the last full word are ignored.
  const bool useHigh = m_high && high.GetSize() / 4 >= count;
  std::vector<std::int64_t> entries(count);
  const std::int64_t streamSize = m_stream.GetSize();
  for (std::size_t i = 0; i < count; ++i) {
    std::uint64_t v = ReadLe32(low.GetData() + i * 4);
    // A low word of 0x10 with a high word of 1 gives offset 0x100000010.
    if (useHigh) v |= std::uint64_t{ReadLe32(high.GetData() + i * 4)} << 32;
    entries[i] = static_cast<std::int64_t>(v);
    // Offsets must rise and stay inside the stream, or a request would read
    // before an interval's start or past the file.
    if (entries[i] > streamSize || (i > 0 && entries[i] <= entries[i - 1])) {
      throw qixImageException(1025, "invalid restart index");
    }
  }
  if (m_verify) {
    const std::uint32_t found = ComputeSignature(entries, m_stream);
    // With fewer than 8 entries ComputeSignature fills three bytes and leaves the lowest at zero,
    // so that byte is left out of the comparison.
    const std::uint32_t mask = count < 8 ? 0xFFFFFF00u : 0xFFFFFFFFu;
    if ((found & mask) != (m_expected & mask)) throw qixImageException(1032, "invalid image signature");
  }
  // The entries must be in place before the flag is set: readers that see the flag use them
  // without the lock. The two index files are no longer needed after this.
  m_entries = std::move(entries);
  m_low.reset();
  m_high.reset();
  m_loaded.store(true, std::memory_order_release);
}

// The reference stays good for the life of the index, as the entries don't change once loaded.
const std::vector<std::int64_t>& qixRstMarkerIndex::GetEntries()
{
  Load();
  return m_entries;
}

std::int64_t qixRstMarkerIndex::GetOffset(int interval)
{
  Load();
  if (interval >= 0 && static_cast<std::size_t>(interval) < m_entries.size()) {
    return m_entries[static_cast<std::size_t>(interval)];
  }
  // One past the last entry closes the last interval. Negative numbers also end up here.
  return m_stream.GetSize();
}

int qixRstMarkerIndex::GetRestartInterval(std::uint32_t headerInterval)
{
  // The index has no interval length of its own and depends on the header's.
  if (headerInterval == 0) throw qixImageException(1025, "invalid restart interval");
  return static_cast<int>(headerInterval);
}

// Answers from the entries if they are loaded. Otherwise it reads the last word of each file,
// which spares loading the whole index for one number.
std::int64_t qixRstMarkerIndex::GetLastOffset()
{
  if (m_loaded.load(std::memory_order_acquire)) {
    return m_entries.empty() ? 0 : m_entries.back();
  }
  std::lock_guard<std::mutex> guard(m_lock);
  const auto lastWord = [](qixFile& file) -> std::uint64_t {
    qixFileAccessor accessor = file.OpenRead();
    const std::int64_t size = accessor.GetSize();
    // A file too short for one word counts as offset 0.
    if (size < 4) return 0;
    std::uint8_t b[4];
    accessor.SeekChecked(size - 4);
    accessor.Read(b, 4, "index");
    return ReadLe32(b);
  };
  std::uint64_t v = lastWord(*m_low);
  if (m_high) v |= lastWord(*m_high) << 32;
  return static_cast<std::int64_t>(v);
}

// Samples single bytes of the stream at places derived from the offsets and packs them into one
// value, so that an index can be matched to its stream without reading all of it.
std::uint32_t qixRstMarkerIndex::ComputeSignature(const std::vector<std::int64_t>& offsets, qixFile& stream)
{
  static const std::uint8_t kConstants[4] = {0x5A, 0xC3, 0x96, 0x3C};
  const std::size_t count = offsets.size();
  // At least two offsets are needed to measure an interval.
  if (count < 2) return 0;
  // For 100 entries these are 25, 50, 75 and 98. The last usable pick is count - 2, because the
  // interval's length needs the entry after it.
  const std::size_t picks[4] = {count / 4, count / 2, std::min<std::size_t>(3 * count / 4, 100000), count - 2};
  const int bytes = count < 8 ? 3 : 4;
  qixFileAccessor accessor = stream.OpenRead();
  std::uint32_t value = 0;
  for (int k = 0; k < bytes; ++k) {
    const std::size_t i = std::min(picks[k], count - 2);
    const std::int64_t length = offsets[i + 1] - offsets[i];
    // A third of the way into the interval, but at most 64 bytes: a length of 90 gives 30, a
    // length of 300 gives 64.
    const std::int64_t at = offsets[i] + std::min<std::int64_t>(length / 3, 64);
    std::uint8_t b = 0;
    accessor.SeekChecked(at);
    accessor.Read(&b, 1, "index");
    // The first sample lands in the top byte and the later ones below it.
    value |= std::uint32_t(b ^ kConstants[k]) << (24 - 8 * k);
  }
  return value;
}

// ---------------------------------------------------------------------------
// Image

qixIndexedJpegImage::qixIndexedJpegImage(std::unique_ptr<qixFile> stream, std::unique_ptr<qixJpegIndex> index,
                                         const qixSize& size)
{
  qixImage::Close();
  // May be null; ReadHeader then makes an index that covers the whole stream.
  m_index = std::move(index);
  // Taken before the stream is moved away on the next line.
  const std::int64_t bytes = stream->GetSize();
  SetFile(std::move(stream));
  SetDataSize(bytes);
  m_pixelWidth = size.width;
  m_pixelHeight = size.height;
  m_initialised = true;
}

// A qixRstMarkerIndex refers to the stream file, so the index is dropped before the base class is
// torn down.
qixIndexedJpegImage::~qixIndexedJpegImage() { m_index.reset(); }

const qixString& qixIndexedJpegImage::GetClassName() const
{
  static const qixString kName("qixIndexedJpegImage");
  return kName;
}

qixPixelFormatRanges qixIndexedJpegImage::GetCompatiblePixelFormats() const
{
  // Both ends of a range differ only in the fourth field, which may be anything from 0 to INT_MAX.
  const auto range = [](std::int32_t channels, std::int32_t model) {
    return qixPixelFormatRange{{8, channels, qixPixelFormat::PackingBytes, 0, model},
                               {8, channels, qixPixelFormat::PackingBytes, INT_MAX, model}};
  };
  return {range(1, qixPixelFormat::ModelGrey), range(3, qixPixelFormat::ModelBGR),
          range(3, qixPixelFormat::ModelRGB)};
}

// Fixed, so it can be answered before the header is read. A grey stream is reported as BGR as
// well, and decoding then repeats its value in all three channels.
qixPixelFormat qixIndexedJpegImage::GetPixelFormat() const
{
  return qixPixelFormat{8, 3, qixPixelFormat::PackingBytes, 4, qixPixelFormat::ModelBGR};
}

qixVariant qixIndexedJpegImage::GetMetadata(const qixMetadataKey& key, const qixImageOptions& options)
{
  if (key == qixImageKeys::CompressionType) return qixVariant("JPEG");
  return qixFileImage::GetMetadata(key, options);
}

// Parses the header once and fills in what depends on it. The image size may change here, so
// callers must take bounds again afterwards.
void qixIndexedJpegImage::ReadHeader()
{
  if (m_headerRead.load(std::memory_order_acquire)) return;
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_headerRead.load(std::memory_order_relaxed)) return;
  // The parser starts from the size given to the constructor, and the result is copied back below.
  m_header.width = static_cast<std::uint32_t>(m_pixelWidth);
  m_header.height = static_cast<std::uint32_t>(m_pixelHeight);
  qixFileAccessor accessor = GetFile()->OpenRead();
  const std::int64_t streamSize = accessor.GetSize();
  // With an index, everything before the first interval is header. Without one the first 16384
  // bytes are tried, or the whole stream if it is shorter.
  std::int64_t n = m_index ? m_index->GetOffset(0) : 16384;
  n = std::clamp<std::int64_t>(n, 0, std::min<std::int64_t>(streamSize, 16 * 1024 * 1024));
  qixBuffer bytes(static_cast<std::uint64_t>(n), "JPEG Header");
  accessor.Read(bytes.GetData(), bytes.GetSize(), "JPEG Header");
  qixJpegHeaderParser(bytes, m_header).Parse();
  // Has to wait for the parser, which finds where the scan data starts and how many MCUs there
  // are.
  if (!m_index) {
    m_index = std::make_unique<qixWholeJpegIndex>(m_header.scanDataOffset, static_cast<std::uint32_t>(streamSize),
                                                  static_cast<int>(m_header.mcusPerRow * m_header.mcuRows));
  }
  m_pixelWidth = static_cast<std::int32_t>(m_header.width);
  m_pixelHeight = static_cast<std::int32_t>(m_header.height);
  m_headerRead.store(true, std::memory_order_release);
}

// Copies the region as coefficients into a JPEG destination, which avoids the inverse transform
// and a second quantisation. False means that the destination is untouched and the caller must
// decode.
bool qixIndexedJpegImage::TryPassthrough(qixWritableImage& destination, const qixRect& s, const qixRect& d,
                                         const qixImageOptions& options, bool pseudo)
{
  auto* target = dynamic_cast<qixJpegBufferImage*>(&destination);
  if (!target || pseudo) return false;
  const qixRect whole = destination.GetBounds();
  // The new stream replaces the destination's whole content, so a partial rectangle can't be
  // served.
  if (d.left != whole.left || d.top != whole.top || d.right != whole.right || d.bottom != whole.bottom) return false;
  // Coefficients are passed on unscaled, so both rectangles must have the same size.
  if (s.right - s.left != d.right - d.left || s.bottom - s.top != d.bottom - d.top) return false;
  // Blocks can't be shifted, so the region must start on an MCU corner: with 16-pixel MCUs, left
  // may be 32 but not 40. The right and bottom edges are free, since the written header states the
  // exact size.
  if (s.left % m_header.mcuWidth != 0 || s.top % m_header.mcuHeight != 0) return false;
  // Applying a profile needs pixels.
  if (options.Get("usecolorprofile").GetBool() && GetColorProfile()) return false;
  const int c = std::min<int>({destination.GetNoChannels(), GetNoChannels(),
                               static_cast<int>(m_header.components.size())});
  // One channel of a stream whose luminance is subsampled would need the
  // blocks reordered for a single-component scan: decode instead.
  const qixJpegComponent& first = m_header.components.at(0);
  if (c == 1 && m_header.components.size() > 1 && (first.hSampling != 1 || first.vSampling != 1)) return false;

  // Blocks of 8 x 8 in the MCU's area: a 16 x 16 MCU gives 2 * 2 = 4.
  const int luma = static_cast<int>(std::lround(m_header.mcuWidth * 0.125) * std::lround(m_header.mcuHeight * 0.125));
  qixJpegReencoder reencoder(c, luma);
  qixIndexedJpegDecoder decoder(m_header, *m_index, *GetFile());
  decoder.SetPassthrough(reencoder, c);
  decoder.SetRegion(s.left, s.top, s.right, s.bottom);
  decoder.DecodeRows();

  // The data is coded with the standard tables, so the header declares those.
  qixJpegHeaderWriter writer;
  qixJpegHeaderWriter::UsedTables used;
  for (int i = 0; i < 4; ++i) used.specs[i] = qixJpegReencoder::StandardSpecs()[i];
  writer.Write(m_header, static_cast<std::uint32_t>(d.right - d.left), static_cast<std::uint32_t>(d.bottom - d.top),
               c == 1, &used);
  const qixBuffer& header = writer.GetBuffer();
  // Finish comes after DecodeRows, as it ends the scan. header and coded refer to buffers of
  // writer and reencoder, and both are copied into stream before those go out of scope.
  const qixBuffer& coded = reencoder.Finish();
  qixBuffer stream(std::uint64_t{header.GetSize()} + coded.GetSize(), "Passthrough JPEG Buffer");
  std::memcpy(stream.GetData(), header.GetData(), header.GetSize());
  std::memcpy(stream.GetData() + header.GetSize(), coded.GetData(), coded.GetSize());
  qixJpegParameters parameters;
  parameters.pixelSize = {d.right - d.left, d.bottom - d.top};
  target->TakeStream(std::move(stream), parameters);
  return true;
}

// Fills destinationRect from sourceRect. The decoder does the power-of-two part of the reduction
// and a temporary image the rest. An empty rectangle after clipping returns without writing.
void qixIndexedJpegImage::ScaleFromROIToROI(qixWritableImage& destination, const qixRect& sourceRect,
                                            const qixRect& destinationRect, const qixImageOptions& options)
{
  qixColor colour;
  const bool pseudoAsked = GetPseudoColor(*this, options, colour);
  CheckOperation("ScaleFromROIToROI", destination.IsInitialised());
  // An image made without a size learns it from the header.
  if (GetRawPixelDimensions() == qixSize{}) ReadHeader();
  qixRect s = sourceRect;
  qixRect d = destinationRect;
  ClipRoiToRoi(s, GetBounds(), d, destination.GetBounds());
  if (IsEmpty(s) || IsEmpty(d)) return;
  // Kept to notice a header whose size differs from the one given at construction.
  const qixSize before = GetRawPixelDimensions();
  const bool wasWhole = s == GetBounds() && d == destination.GetBounds();
  ReadHeader();
  if (GetRawPixelDimensions() != before) {
    // A request for the whole image stays one under the corrected size; other requests are clipped
    // again.
    if (wasWhole) {
      s = GetBounds();
      d = destination.GetBounds();
    } else {
      ClipRoiToRoi(s, GetBounds(), d, destination.GetBounds());
    }
    if (IsEmpty(s) || IsEmpty(d)) return;
  }
  // A destination with one channel can't show the colour.
  const bool pseudo = pseudoAsked && destination.GetNoChannels() > 1;
  if (TryPassthrough(destination, s, d, options, pseudo)) return;

  std::unique_ptr<qixColorConversion> conversion =
      destination.CreateColorConversion(GetCompatiblePixelFormats(), d, GetColorProfile(), {}, options);
  qixRawBufferImage& work = conversion->GetImage();
  const int sw = s.right - s.left;
  const int sh = s.bottom - s.top;
  const int dw = d.right - d.left;
  const int dh = d.bottom - d.top;
  // The smaller ratio of the two axes decides, so that neither is reduced much beyond its target.
  // The added 1 lets 999 to 500 count as a full factor of 2.
  const float m = std::min(static_cast<float>(sw + 1) / static_cast<float>(dw),
                           static_cast<float>(sh + 1) / static_cast<float>(dh));
  // 1000 pixels to 300 gives 3.34 and so scale 2. A single pixel copied to a single pixel gives 2
  // / 1 = 2 and needs the exception to stay at scale 1.
  const int scale = (m < 2 || (sw == 1 && sh == 1)) ? 1 : m < 4 ? 2 : m < 8 ? 4 : 8;
  const qixPixelFormat format = work.GetStoredPixelFormat();
  qixIndexedJpegDecoder decoder(m_header, *m_index, *GetFile());
  decoder.SetScale(scale, format.channels);
  decoder.SetRegion(s.left, s.top, s.right, s.bottom);
  const int w = decoder.GetScaledX1() - decoder.GetScaledX0();
  const int h = decoder.GetScaledY1() - decoder.GetScaledY0();
  std::unique_ptr<qixRawBufferImage> temporary;
  qixRawBufferImage* receiver = &work;
  qixPoint at{d.left, d.top};
  // The decoder can't reach the target size by itself: 1000 to 300 leaves it 500 wide, so it
  // decodes into a temporary that is resampled at the end.
  if (w != dw || h != dh) {
    temporary = std::make_unique<qixRawBufferImage>(w, h, format);
    receiver = temporary.get();
    at = {0, 0};
  }
  const std::ptrdiff_t stride = receiver->GetRowStep();
  const int bpp = format.channels;
  // If the scaled region starts at x = 20 and its first MCU at 16, origin lies 4 pixels left of
  // this address. DecodeRows skips those pixels.
  std::uint8_t* first = receiver->GetPixelAddress(at, true);
  // The MCU rectangle's origin lies up and left of the first written pixel.
  std::uint8_t* origin = first + (decoder.GetMcuRectY() - decoder.GetScaledY0()) * stride +
                         (decoder.GetMcuRectX() - decoder.GetScaledX0()) * bpp;
  decoder.SetDestination(origin, stride, format.colourModel);
  decoder.DecodeRows();
  // Painted on the decoded pixels, before any resampling.
  if (pseudo && receiver->GetNoChannels() == 3) {
    qixRawBufferImage::PaintPseudoColor(*receiver, colour, GetWavelength(qixEmptyOptions),
                                        {at.x, at.y, at.x + w, at.y + h});
  }
  if (temporary) temporary->ScaleFromROIToROI(work, temporary->GetBounds(), d, qixEmptyOptions);
  conversion->Release();
}

void qixIndexedJpegImage::ConvertTo(qixWritableImage& destination, const qixImageOptions& options)
{
  CheckOperation("ConvertTo", true);
  const bool profile = options.Get("usecolorprofile").GetBool() && GetColorProfile();
  // The stream is taken over unparsed and no pixel is decoded.
  if (auto* target = dynamic_cast<qixJpegBufferImage*>(&destination); target && !profile) {
    qixBuffer bytes = ReadWhole(*GetFile(), "JPEG Temp Image");
    target->TakeStream(std::move(bytes), qixJpegParameters{});
    return;
  }
  // The bounds and dimensions used below must be the header's.
  ReadHeader();
  std::unique_ptr<qixColorConversion> conversion = destination.CreateColorConversion(
      GetCompatiblePixelFormats(), GetBounds(), GetColorProfile(), GetRawPixelDimensions(), options);
  // Source and destination rectangles are equal, so decoding runs at scale 1.
  ScaleFromROIToROI(conversion->GetImage(), GetBounds(), GetBounds(), options);
  conversion->Release();
}
