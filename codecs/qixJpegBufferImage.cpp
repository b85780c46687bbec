// qixJpegBufferImage: a JPEG stream in memory.
#include "codecs/qixJpegBufferImage.h"

#include <algorithm>
#include <climits>

#include "codecs/jpeg/primitives/JpegHuffman.h"
#include "codecs/qixJpegFileImage.h"
#include "files/qixFileRegion.h"
#include "foundation/qixException.h"
#include "foundation/qixLimits.h"
#include "image/qixRawBufferImage.h"

namespace {

// Keeps a JPEG stream in m_buffer and gives the JPEG library its address and size for reading and
// writing. The stream constructors, TakeStream and AdoptStream follow one order: Close, fill the
// buffer, set the parameters, read the header if no size is known, and set m_initialised last,
// after the steps that can throw. Copies from JPEG images accepted by IsStandaloneStream move
// bytes; other work falls to qixJpegImage, which reaches the stream through EncodeJpeg and
// DecodeJpeg.
const qixString kJpegBufferImageClassName = "qixJpegBufferImage";

// The most bytes a baseline stream of the record's image can take: every
// block at the coder's limit, the headers and the room the coder keeps.
std::int64_t LargestStream(const JPEG_PROPERTIES& rec)
{
  // Each side is rounded up to whole 16-pixel steps of two blocks. A 100 x 50 image gives 7 * 2 =
  // 14 by 4 * 2 = 8, so 112 cells, and 336 blocks with three channels. The 64-bit operands keep
  // large sides from overflowing int.
  const std::int64_t cells = (std::int64_t{rec.jpegWidth} + 15) / 16 * 2 * ((std::int64_t{rec.jpegHeight} + 15) / 16 * 2);
  const std::int64_t blocks = cells * (rec.jpegChannels == 1 ? 1 : 3);
  return blocks * static_cast<std::int64_t>(qixjpeg::prim::kMaxEncodedBlockBytes) + 65536;
}

}  // namespace

qixJpegBufferImage::qixJpegBufferImage() = default;

qixJpegBufferImage::qixJpegBufferImage(const qixBuffer& stream, const qixJpegParameters& parameters)
{
  Close();
  m_buffer.CopyFrom(stream, "JPEG Buffer Clone");
  SetUp(parameters);
}

qixJpegBufferImage::qixJpegBufferImage(qixBuffer&& stream, const qixJpegParameters& parameters)
{
  Close();
  m_buffer.TakeFrom(stream);
  SetUp(parameters);
}

void qixJpegBufferImage::TakeStream(qixBuffer&& stream, const qixJpegParameters& parameters)
{
  // Close frees m_buffer, so it has to run before the new block is taken over.
  Close();
  m_buffer.TakeFrom(stream);
  SetUp(parameters);
}

qixJpegBufferImage::~qixJpegBufferImage()
{
  m_buffer.Free();
}

void qixJpegBufferImage::SetUp(const qixJpegParameters& parameters)
{
  SetColorCode(parameters.colorCode);
  SetBorrowedTables(parameters.tables);
  // Only 0 x 0 counts as unknown: a size of 512 x 0 differs from it and is stored unread.
  if (parameters.pixelSize != qixSize{}) {
    m_pixelWidth = parameters.pixelSize.width;
    m_pixelHeight = parameters.pixelSize.height;
  } else {
    // Close keeps the stored size, so an earlier stream's size is cleared before the header is
    // read.
    m_pixelWidth = 0;
    m_pixelHeight = 0;
    ReadHeaderOnce();
  }
  m_initialised = true;
}

const qixString& qixJpegBufferImage::GetClassName() const
{
  return kJpegBufferImageClassName;
}

int qixJpegBufferImage::GetVjlIOType(int mode) const
{
  switch (mode) {
    case ModeHeader:
      return vjl::kReadParamsMemory;
    case ModeFull:
      return vjl::kReadMemory;
    case ModeHalf:
      return vjl::kReadHalfMemory;
    case ModeQuarter:
      return vjl::kReadQuarterMemory;
    case ModeEighth:
      return vjl::kReadEighthMemory;
    default:
      throw qixImageException(8, GetClassName() + "::GetVjlIOType");
  }
}

void qixJpegBufferImage::EncodeJpeg(JPEG_PROPERTIES& rec)
{
  // The record's jpegSize is an int, hence the cap at INT_MAX.
  const std::int64_t largest = std::min<std::int64_t>(LargestStream(rec), INT_MAX);
  // 100 x 50 pixels start with 15000 bytes; 40 x 40 would need only 4800 and get 8192.
  std::int64_t capacity =
      std::max<std::int64_t>(std::int64_t{rec.jpegWidth} * rec.jpegHeight * 3, 8192);
  for (;;) {
    // The clamp makes the last retry use exactly the largest size, and no retry follows that one,
    // so the loop ends.
    capacity = std::min(capacity, largest);
    if (capacity > qixLimits::kMaxAllocationBytes)
      throw qixImageException(8, FormatString("%s::EncodeJpeg: a %dx%d image needs a stream buffer of %lld bytes",
                                              GetClassName().c_str(), rec.jpegWidth, rec.jpegHeight,
                                              static_cast<long long>(capacity)));
    m_buffer.Allocate(static_cast<std::uint64_t>(capacity), "JPEG buffer");
    // Both fields are set again in every round, because Allocate may return another block and the
    // library writes to jpegSize.
    rec.jpegBytes = m_buffer.GetData();
    rec.jpegSize = static_cast<int>(capacity);
    const int status = vjlWrite(&rec, vjl::kWriteMemory);
    // The first size holds every ordinary picture; noise at high quality
    // can code larger than its pixels.
    if (status == vjl::kErrOutputTooSmall && capacity < largest) {
      capacity *= 2;
      continue;
    }
    // Freed before CheckStatus can throw; otherwise ConvertTo would find an allocated buffer and
    // treat its contents as a stream.
    if (status < 0)
      m_buffer.Free();
    CheckStatus("EncodeJpeg(vjlWrite)", status);
    // After a successful write jpegSize holds the stream's length instead of the capacity.
    m_buffer.Resize(static_cast<std::uint64_t>(rec.jpegSize));
    return;
  }
}

void qixJpegBufferImage::DecodeJpeg(JPEG_PROPERTIES& rec, int mode)
{
  // The record only borrows the buffer, which must stay allocated while the library reads from it.
  rec.jpegBytes = m_buffer.GetData();
  rec.jpegSize = static_cast<int>(std::min<std::uint32_t>(m_buffer.GetSize(), INT_MAX));
  CheckStatus("DecodeJpeg(vjlRead)", vjlRead(&rec, GetVjlIOType(mode)));
}

void qixJpegBufferImage::ConvertTo(qixWritableImage& destination, const qixImageOptions& options)
{
  CheckOperation("ConvertTo", true);
  if (auto* target = dynamic_cast<qixJpegBufferImage*>(&destination); target && IsStandaloneStream(*this)) {
    if (target == this)
      return;
    // The self test above must come first, since this would free the very stream to be copied.
    target->Close();
    target->SetBorrowedTables(nullptr);
    target->m_buffer.CopyFrom(m_buffer, "Clone JPEG Buffer");
    target->m_pixelWidth = m_pixelWidth;
    target->m_pixelHeight = m_pixelHeight;
    target->SetColorCode(GetColorCode());
    target->SetSamplingCode(GetSamplingCode());
    target->SetPhysicalBounds(GetPhysicalBounds());
    target->SetWavelength(GetWavelength());
    target->ShareColorProfile(*this);
    target->m_initialised = true;
    return;
  }
  if (!m_buffer.IsAllocated() && m_pixelWidth > 0 && m_pixelHeight > 0) {
    // No stream yet: the image's area is black.
    qixRawBufferImage blank({m_pixelWidth, m_pixelHeight}, qixPixelFormatDefault);
    blank.GetBuffer().ZeroFill();
    blank.ConvertTo(destination, options);
    return;
  }
  qixJpegImage::ConvertTo(destination, options);
}

void qixJpegBufferImage::Close()
{
  m_buffer.Free();
  qixJpegImage::Close();
}

void qixJpegBufferImage::CopyFromImage(qixImage& source, const qixRect& rect, const qixImageOptions& options)
{
  if (&source == this)
    return;
  if (auto* jpeg = dynamic_cast<qixJpegImage*>(&source); jpeg && IsStandaloneStream(*jpeg)) {
    if (auto* buffer = dynamic_cast<qixJpegBufferImage*>(jpeg)) {
      buffer->CheckOperation("GetBuffer", true);
      // The copy is complete before AdoptStream closes this image, so a failed allocation leaves
      // the old stream in place.
      qixBuffer copy;
      copy.CopyFrom(buffer->m_buffer, "Clone JPEG Buffer");
      AdoptStream(std::move(copy), *jpeg);
      return;
    }
    if (auto* file = dynamic_cast<qixJpegFileImage*>(jpeg)) {
      AdoptStream(file->ReadStream("JFIF Stream"), *jpeg);
      return;
    }
  }
  qixJpegImage::CopyFromImage(source, rect, options);
}

void qixJpegBufferImage::AdoptStream(qixBuffer&& stream, qixJpegImage& source)
{
  Close();
  SetBorrowedTables(nullptr);
  m_buffer.TakeFrom(stream);
  m_pixelWidth = 0;
  m_pixelHeight = 0;
  SetColorCode(source.GetColorCode());
  // The copy must be a stream whose header reads.
  {
    // A separate record is used for the check, and it is freed on both paths. On failure the
    // buffer goes too, so no unreadable stream stays behind.
    JPEG_PROPERTIES check;
    vjlInit(&check);
    try {
      DecodeJpeg(check, ModeHeader);
    } catch (...) {
      vjlFree(&check);
      m_buffer.Free();
      throw;
    }
    vjlFree(&check);
  }
  ReadHeaderOnce();
  SetPhysicalBounds(source.GetPhysicalBounds());
  SetWavelength(source.GetWavelength());
  ShareColorProfile(source);
  m_initialised = true;
}
