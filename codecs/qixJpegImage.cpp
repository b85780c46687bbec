// qixJpegImage: the header read and its cached library state, decodes of
// whole images and rectangles, and encoding.
//
// Sections: parameters and queries; the header read and the decode
// records; decoding; encoding; MCU-row positions.
#include "codecs/qixJpegImage.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

#include "foundation/qixException.h"
#include "foundation/qixLimits.h"
#include "image/qixColorConversion.h"
#include "image/qixMetadataKeys.h"
#include "image/qixRawBufferImage.h"

namespace {

// Runs a function when the scope ends, unless dismissed.
template <class F>
class ScopeExit final {
 public:
  explicit ScopeExit(F f) : m_f(std::move(f)) {}
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;
  ~ScopeExit()
  {
    if (m_active)
      m_f();
  }
  // Runs it now (once).
  void Run()
  {
    if (m_active) {
      m_active = false;
      m_f();
    }
  }
  void Dismiss() { m_active = false; }

 private:
  F m_f;
  bool m_active = true;
};

constexpr int kDefaultQuality = 80;

bool IsEmptyRect(const qixRect& r) { return r.right - r.left < 1 || r.bottom - r.top < 1; }

int LibraryColorOf(const qixPixelFormat& format)
{
  if (format.colourModel == qixPixelFormat::ModelGrey)
    return vjl::kColorGrey;
  return format.colourModel == qixPixelFormat::ModelRGB ? vjl::kColorRgb : vjl::kColorBgr;
}

// The image side of a decode: width x height pixels of the target with
// their top-left corner at `at`. The target must hold them in 8-bit grey
// or colour, or the decode would write outside it.
void SetImageSide(JPEG_PROPERTIES& rec, qixRawBufferImage& target, const qixPoint& at, int width, int height,
                  const qixString& where)
{
  const qixPixelFormat& f = target.GetStoredPixelFormat();
  const qixSize size = target.GetRawPixelDimensions();
  if (f.bits != 8 || (f.channels != 1 && f.channels != 3) || at.x < 0 || at.y < 0 ||
      std::int64_t{at.x} + width > size.width || std::int64_t{at.y} + height > size.height)
    throw qixImageException(8, FormatString("%s: cannot decode %dx%d pixels into a %dx%d image of %d bits and %d "
                                            "channels at (%d, %d)",
                                            where.c_str(), width, height, size.width, size.height, f.bits,
                                            f.channels, at.x, at.y));
  rec.imageBytes = target.GetPixelAddress(at, true);
  rec.imageWidth = width;
  rec.imageHeight = height;
  rec.imagePadBytes = target.GetRowStep() - width * f.channels;
  rec.imageChannels = f.channels;
  rec.imageColor = LibraryColorOf(f);
}

template <class T>
int SlotNumber(const T* p, const T (&slots)[4])
{
  for (int i = 0; i < 4; ++i)
    if (p == &slots[i])
      return i;
  return -1;
}

}  // namespace

// ---------------------------------------------------------------------------
// Parameters and queries

qixJpegImage::qixJpegImage()
{
  ResetParameters();
}

qixJpegImage::~qixJpegImage()
{
  ReleaseHeaderState();
}

void qixJpegImage::ResetParameters()
{
  m_quality = kDefaultQuality;
  m_samplingCode = 0;
  SetColorCode(vjl::kColorOther);
  m_ownedTables.reset();
  m_tables = nullptr;
  m_tablesBorrowed = false;
  qixImage::Reset();
}

void qixJpegImage::SetBorrowedTables(const JpegTableSet* tables)
{
  m_ownedTables.reset();
  m_tables = tables;
  m_tablesBorrowed = tables != nullptr;
}

void qixJpegImage::CheckStatus(const char* operation, int status) const
{
  if (status < 0)
    throw qixImageException(1025, GetClassName() + "::" + operation + " generated a '" + vjlGetErrorString(status) +
                                      "' error");
}

std::int32_t qixJpegImage::GetNoChannels() const
{
  if (!m_initialised)
    return 0;
  if (GetColorCode() == vjl::kColorOther && !IsHeaderRead())
    const_cast<qixJpegImage*>(this)->ReadHeaderOnce();
  return GetColorCode() == vjl::kColorGrey ? 1 : 3;
}

qixPixelFormat qixJpegImage::GetPixelFormat() const
{
  if (m_initialised)
    const_cast<qixJpegImage*>(this)->ReadHeaderOnce();
  std::int32_t order = qixPixelFormat::ModelRGB2;
  switch (GetColorCode()) {
    case vjl::kColorRgb:
      order = qixPixelFormat::ModelRGB;
      break;
    case vjl::kColorBgr:
      order = qixPixelFormat::ModelBGR;
      break;
    case vjl::kColorGrey:
      order = qixPixelFormat::ModelGrey;
      break;
    default:
      break;
  }
  return {8, GetNoChannels(), qixPixelFormat::PackingBits, 0, order};
}

qixPixelFormatRanges qixJpegImage::GetCompatiblePixelFormats() const
{
  const auto range = [](std::int32_t channels, std::int32_t model) {
    return qixPixelFormatRange{{8, channels, qixPixelFormat::PackingBytes, 0, model},
                               {8, channels, qixPixelFormat::PackingBytes, INT_MAX, model}};
  };
  return {range(1, qixPixelFormat::ModelGrey), range(3, qixPixelFormat::ModelRGB),
          range(3, qixPixelFormat::ModelBGR)};
}

qixVariant qixJpegImage::GetMetadata(const qixMetadataKey& key, const qixImageOptions& options)
{
  if (key == qixImageKeys::CompressionType)
    return qixVariant("JPEG");
  return qixImage::GetMetadata(key, options);
}

void qixJpegImage::Close()
{
  ReleaseHeaderState();
  qixImage::Close();
}

// ---------------------------------------------------------------------------
// The header read and the decode records

void qixJpegImage::ReadHeaderOnce()
{
  if (m_headerRead.load(std::memory_order_acquire))
    return;
  qixScopedLock lock(m_headerLock);
  if (m_headerRead.load(std::memory_order_relaxed))
    return;
  ReadHeader();
  m_headerRead.store(true, std::memory_order_release);
}

void qixJpegImage::ReadHeader()
{
  JPEG_PROPERTIES rec;
  vjlInit(&rec);
  std::unique_ptr<JpegTableSet> cloned;
  // Up to here anything may throw; nothing has been taken over yet.
  try {
    if (m_tables)
      CopyJpegTables(*m_tables, rec);
    // The 1 x 1 output of the position pass; 4 bytes would do for every
    // image side the library may choose (CMYK has 4 channels).
    std::uint8_t dummy[16] = {};
    rec.imageBytes = dummy;
    rec.imageWidth = 1;
    rec.imageHeight = 1;
    rec.work.roi = vjl::Rect{0, 0, 1, 1};
    rec.jpegWidth = m_pixelWidth;
    rec.jpegHeight = m_pixelHeight;
    DecodeJpeg(rec, ModeHeader);
    CheckFrameAgainstData(rec);
    if (rec.jpegChannels == 1) {
      rec.jpegColor = vjl::kColorGrey;
      SetColorCode(vjl::kColorGrey);
    } else if (GetColorCode() == vjl::kColorOther) {
      SetColorCode(rec.jpegColor);
    }
    if (!SkipsPositionPass())
      DecodeJpeg(rec, ModeFull);
    if (!m_tablesBorrowed)
      cloned = CloneJpegTables(rec);
  } catch (...) {
    vjlFree(&rec);
    throw;
  }

  m_samplingCode = rec.jpegSubsampling;
  const vjl::FrameHeader& f = rec.frame;
  m_header.frame = f;
  m_header.frameCached = true;
  m_header.mcuRows = f.mcuHeight > 0 ? (f.height + f.mcuHeight - 1) / f.mcuHeight : 0;
  rec.frame.components = nullptr;
  rec.frame.componentCapacity = 0;
  if (rec.rowOffsets) {
    TakeRowTable(rec.rowOffsets);
    rec.rowOffsets = nullptr;
  }
  m_header.coefficientCount = rec.coefficientCount;
  if (rec.scan && rec.scan->components && rec.scan->componentCount >= 1 && rec.scan->componentCount <= 4) {
    const vjl::ScanState& scan = *rec.scan;
    m_header.scan = scan;
    m_header.scan.components = nullptr;
    bool complete = true;
    for (int i = 0; i < scan.componentCount; ++i) {
      const vjl::ScanComponent& c = scan.components[i];
      int* slots = m_header.scanSlots[i];
      slots[0] = c.frameIndex;
      slots[1] = c.h;
      slots[2] = c.v;
      slots[3] = SlotNumber(c.acTable, rec.acTables);
      slots[4] = SlotNumber(c.dcTable, rec.dcTables);
      slots[5] = SlotNumber(c.quantTable, rec.quantTables);
      complete = complete && slots[3] >= 0 && slots[4] >= 0 && slots[5] >= 0;
    }
    // A scan whose tables are not the record's own cannot be rebuilt;
    // decodes then read the markers again.
    m_header.scanCached = complete;
  }
  // The stored size never exceeds the frame. A smaller stored size stays
  // the image's size while decodes keep the coded frame, so that the MCU
  // geometry of the stream is never changed.
  if (m_pixelWidth <= 0 || m_pixelWidth > f.width)
    m_pixelWidth = f.width;
  if (m_pixelHeight <= 0 || m_pixelHeight > f.height)
    m_pixelHeight = f.height;
  if (cloned) {
    m_ownedTables = std::move(cloned);
    m_tables = m_ownedTables.get();
  }
  vjlFree(&rec);
}

void qixJpegImage::CheckFrameAgainstData(const JPEG_PROPERTIES& rec) const
{
  // Every block of a complete scan takes at least one bit (a Huffman code),
  // so a stream holds at most eight luma blocks per byte. A frame whose
  // decoded size passes the tile limit and that its stream cannot hold is a
  // small file declaring a huge picture: decoding it (at open for the
  // MCU-row positions, then for every view) would cost the picture's work
  // and memory, not the data's, for a picture that is not there.
  const std::int64_t width = rec.jpegWidth;
  const std::int64_t height = rec.jpegHeight;
  if (width * height * std::max(1, rec.frame.componentCount) <= qixLimits::kMaxTileBytes)
    return;
  const std::int64_t blocks = ((width + 7) / 8) * ((height + 7) / 8);
  const std::uint64_t bytes = GetDataSize();
  if (bytes > 0 && static_cast<std::uint64_t>(blocks) > bytes * 8)
    throw qixImageException(1037, FormatString("%s::ReadHeader: a JPEG frame of %lldx%lld pixels cannot be coded in "
                                               "the %llu bytes of its stream",
                                               GetClassName().c_str(), static_cast<long long>(width),
                                               static_cast<long long>(height),
                                               static_cast<unsigned long long>(bytes)));
}

void qixJpegImage::PrepareDecode(JPEG_PROPERTIES& rec)
{
  ReadHeaderOnce();
  vjlInit(&rec);
  rec.jpegWidth = m_header.frame.width;
  rec.jpegHeight = m_header.frame.height;
  rec.jpegColor = GetColorCode();
  rec.jpegChannels = GetColorCode() == vjl::kColorGrey ? 1 : 3;
  rec.jpegSubsampling = m_samplingCode;
  rec.rowOffsets = RowTable();
  const std::int64_t count = m_header.coefficientCount;
  if (count > 0) {
    if (count * 2 > qixLimits::kMaxAllocationBytes)
      throw qixImageException(8, FormatString("%s::PrepareDecode: a coefficient store of %lld values is too large",
                                              GetClassName().c_str(), static_cast<long long>(count)));
    rec.coefficientStore = static_cast<std::int16_t*>(vjl::AllocateBlock(static_cast<std::size_t>(count) * 2));
    if (!rec.coefficientStore)
      throw qixException(2, "JPEG coefficient store");
    rec.coefficientCount = count;
  }
  if (m_tables)
    CopyJpegTables(*m_tables, rec);
  if (m_header.scanCached) {
    const int n = m_header.scan.componentCount;
    rec.scan = static_cast<vjl::ScanState*>(vjl::AllocateBlock(sizeof(vjl::ScanState)));
    if (!rec.scan)
      throw qixException(2, "JPEG scan state");
    *rec.scan = m_header.scan;
    rec.scan->components = static_cast<vjl::ScanComponent*>(vjl::AllocateBlock(sizeof(vjl::ScanComponent) * n));
    if (!rec.scan->components)
      throw qixException(2, "JPEG scan state");
    for (int i = 0; i < n; ++i) {
      const int* slots = m_header.scanSlots[i];
      vjl::ScanComponent& c = rec.scan->components[i];
      c.frameIndex = slots[0];
      c.h = slots[1];
      c.v = slots[2];
      c.acTable = &rec.acTables[slots[3]];
      c.dcTable = &rec.dcTables[slots[4]];
      c.quantTable = &rec.quantTables[slots[5]];
    }
  }
  rec.needFrame = m_header.frameCached ? 0 : 1;
  if (m_header.frameCached) {
    vjl::FreeBlock(rec.frame.components);
    rec.frame = m_header.frame;
  }
}

void qixJpegImage::ReleaseRecord(JPEG_PROPERTIES& rec)
{
  if (m_header.frameCached && rec.frame.components == m_header.frame.components) {
    rec.frame.components = nullptr;
    rec.frame.componentCapacity = 0;
  }
  if (rec.rowOffsets) {
    vjl::RowOffsetTable* current = RowTable();
    if (rec.rowOffsets == current) {
      rec.rowOffsets = nullptr;
    } else if (current == nullptr) {
      // The image had no table; the one the library made is kept.
      TakeRowTable(rec.rowOffsets);
      rec.rowOffsets = nullptr;
    } else {
      qixScopedLock lock(m_headerLock);
      if (std::find(m_retiredRows.begin(), m_retiredRows.end(), rec.rowOffsets) != m_retiredRows.end())
        rec.rowOffsets = nullptr;
    }
  }
  vjlFree(&rec);
}

void qixJpegImage::TakeRowTable(vjl::RowOffsetTable* table)
{
  vjl::RowOffsetTable* expected = nullptr;
  if (!m_rows.compare_exchange_strong(expected, table, std::memory_order_acq_rel))
    vjl::FreeRowOffsetTable(table);  // another decode's table came first
}

void qixJpegImage::ReleaseHeaderState()
{
  if (m_header.frameCached)
    vjl::FreeBlock(m_header.frame.components);
  m_header = Header{};
  vjl::FreeRowOffsetTable(m_rows.exchange(nullptr));
  for (vjl::RowOffsetTable* table : m_retiredRows)
    vjl::FreeRowOffsetTable(table);
  m_retiredRows.clear();
  if (!m_tablesBorrowed) {
    if (m_ownedTables)
      ClearJpegTables(*m_ownedTables);
    m_ownedTables.reset();
    m_tables = nullptr;
  }
  m_headerRead.store(false, std::memory_order_release);
}

// ---------------------------------------------------------------------------
// Decoding

void qixJpegImage::ConvertTo(qixWritableImage& destination, const qixImageOptions& options)
{
  CheckOperation("ConvertTo", true);
  ReadHeaderOnce();  // the stored size may still shrink to the frame
  std::unique_ptr<qixColorConversion> conversion = destination.CreateColorConversion(
      GetCompatiblePixelFormats(), GetBounds(), GetColorProfile(), GetRawPixelDimensions(), options);
  JPEG_PROPERTIES rec;
  ScopeExit release([&] { ReleaseRecord(rec); });
  PrepareDecode(rec);
  SetImageSide(rec, conversion->GetImage(), {0, 0}, m_pixelWidth, m_pixelHeight, GetClassName() + "::ConvertTo");
  DecodeJpeg(rec, ModeFull);
  release.Run();
  destination.SetPhysicalBounds(GetPhysicalBounds());
  destination.SetWavelength(GetWavelength());
  conversion->Release();
}

void qixJpegImage::ScaleFromROIToROI(qixWritableImage& destination, const qixRect& sourceRect,
                                     const qixRect& destinationRect, const qixImageOptions& options)
{
  CheckOperation("ScaleFromROIToROI", destination.IsInitialised());
  if (IsEmptyRect(sourceRect) || IsEmptyRect(destinationRect))
    return;
  ReadHeaderOnce();
  qixRect s = sourceRect;
  qixRect d = destinationRect;
  ClipRoiToRoi(s, GetBounds(), d, destination.GetBounds());
  if (IsEmptyRect(s) || IsEmptyRect(d))
    return;
  std::unique_ptr<qixColorConversion> conversion =
      destination.CreateColorConversion(GetCompatiblePixelFormats(), d, GetColorProfile(), {}, options);
  qixRawBufferImage& work = conversion->GetImage();

  // The largest reduction whose result still has at least the
  // destination's pixels along both axes, so a 1:1 read (a pixel readout
  // of 1 x 1 included) always decodes at full scale.
  const int sw = s.right - s.left, sh = s.bottom - s.top;
  const int dw = d.right - d.left, dh = d.bottom - d.top;
  const double r = std::min(static_cast<double>(sh) / dh, static_cast<double>(sw) / dw);
  const int f = r < 2.0 ? 1 : r < 4.0 ? 2 : r < 8.0 ? 4 : 8;
  const int w = (sw + f - 1) / f;
  const int h = (sh + f - 1) / f;

  std::unique_ptr<qixRawBufferImage> temporary;
  qixRawBufferImage* receiver = &work;
  qixPoint at{d.left, d.top};
  if (w != dw || h != dh) {
    temporary = std::make_unique<qixRawBufferImage>(w, h, work.GetStoredPixelFormat());
    receiver = temporary.get();
    at = {0, 0};
  }
  JPEG_PROPERTIES rec;
  ScopeExit release([&] { ReleaseRecord(rec); });
  PrepareDecode(rec);
  SetImageSide(rec, *receiver, at, w, h, GetClassName() + "::ScaleFromROIToROI");
  rec.work.roi = vjl::Rect{s.left / f, s.top / f, s.left / f + w, s.top / f + h};
  DecodeJpeg(rec, f);
  release.Run();

  qixColor colour;
  if (GetPseudoColor(*this, options, colour) && receiver->GetNoChannels() == 3)
    qixRawBufferImage::PaintPseudoColor(*receiver, colour, m_wavelength, {at.x, at.y, at.x + w, at.y + h});
  if (temporary)
    temporary->ScaleFromROIToROI(work, temporary->GetBounds(), d, options);
  conversion->Release();
}

// ---------------------------------------------------------------------------
// Encoding

void qixJpegImage::CopyFromImage(qixImage& source, const qixRect&, const qixImageOptions& options)
{
  const auto range = [](std::int32_t model) {
    return qixPixelFormatRange{{8, 1, qixPixelFormat::PackingBytes, 0, model},
                               {8, 3, qixPixelFormat::PackingBytes, INT_MAX, model}};
  };
  const qixRawImageRef copy = source.CreateRawCopy(
      {range(qixPixelFormat::ModelBGR), range(qixPixelFormat::ModelRGB), range(qixPixelFormat::ModelGrey)},
      qixEmptyOptions);
  qixRawBufferImage& raw = copy.Get();
  if (m_initialised) {
    ReleaseHeaderState();
    qixImage::Close();
  }
  const qixSize size = raw.GetRawPixelDimensions();
  const qixPixelFormat& format = raw.GetStoredPixelFormat();
  m_pixelWidth = size.width;
  m_pixelHeight = size.height;

  JPEG_PROPERTIES rec;
  ScopeExit release([&] { vjlFree(&rec); });
  CheckStatus("ConvertFrom(vjlInit)", vjlInit(&rec));
  rec.imageBytes = raw.GetBuffer().GetData();
  rec.imageWidth = rec.jpegWidth = size.width;
  rec.imageHeight = rec.jpegHeight = size.height;
  rec.imagePadBytes = raw.GetRowStep() - size.width * format.channels;
  rec.jpegSubsampling = m_samplingCode;
  rec.quality = m_quality != 0 ? m_quality : kDefaultQuality;
  rec.frame.restartInterval = options.Get("restartinterval").GetInt();
  if (options.Get("jif").GetBool())
    rec.writeJfif = 0;
  const int imageColor = format.channels == 1 ? vjl::kColorGrey : LibraryColorOf(format);
  if (GetColorCode() != vjl::kColorGrey && format.channels > 1) {
    rec.imageChannels = 3;
    rec.imageColor = imageColor;
    rec.jpegChannels = 3;
    rec.jpegColor = vjl::kColorYcc;
  } else {
    // A grey stream has one component, which the library only writes
    // unsampled.
    rec.imageChannels = format.channels;
    rec.imageColor = imageColor;
    rec.jpegChannels = 1;
    rec.jpegColor = vjl::kColorGrey;
    rec.jpegSubsampling = 0;
  }
  EncodeJpeg(rec);
  release.Dismiss();
  CheckStatus("ConvertFrom(vjlFree)", vjlFree(&rec));

  // The new stream is complete: it needs no shared tables.
  SetBorrowedTables(nullptr);
  SetPhysicalBounds(source.GetPhysicalBounds());
  SetWavelength(source.GetWavelength());
  ShareColorProfile(source);
  m_initialised = true;
}

// ---------------------------------------------------------------------------
// MCU-row positions

int qixJpegImage::GetNoMCURows()
{
  CheckOperation("GetNoMCURows", true);
  return IsHeaderRead() ? m_header.mcuRows : 0;
}

void qixJpegImage::SetRowOffsets(const qixBuffer& offsets)
{
  CheckOperation("SetRowOffsets", true);
  ReadHeaderOnce();
  const int rows = m_header.mcuRows;
  if (rows < 1)
    return;
  vjl::RowOffsetTable* table = vjl::CreateRowOffsetTable(rows);
  if (!table)
    throw qixException(2, "JPEG MCU-row table");
  const std::uint8_t* bytes = offsets.GetData();
  for (int j = 0; j < rows; ++j) {
    if (offsets.GetSize() < 4u * static_cast<std::uint32_t>(j + 1))
      break;
    const std::uint8_t* p = bytes + 4 * j;
    const std::int32_t position = static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) |
                                                            static_cast<std::uint32_t>(p[1]) << 8 |
                                                            static_cast<std::uint32_t>(p[2]) << 16 |
                                                            static_cast<std::uint32_t>(p[3]) << 24);
    vjl::RowOffsetEntry entry;
    entry.position = position;
    if (position >= 0)
      vjl::PublishRowOffset(*table, j, entry);
  }
  // Published entries are never rewritten, so the positions go into a new
  // table; the old one stays alive for decodes that may hold it.
  qixScopedLock lock(m_headerLock);
  if (vjl::RowOffsetTable* old = m_rows.exchange(table, std::memory_order_acq_rel))
    m_retiredRows.push_back(old);
}
