// Raw buffer images: creation, addressing, the choice of pixel interface,
// conversion between pixel formats, clearing, colour-conversion contexts and
// the clipboard copy.
#include "image/qixRawBufferImage.h"

#include "foundation/qixClipboard.h"
#include "foundation/qixException.h"
#include "foundation/qixLimits.h"
#include "image/qixRawPixels.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Gives a raw image its memory and moves pixels between formats. The sized constructors,
// CopyFromImage and CreateColorConversion go through Init, which sets the size, format and buffer
// that addressing and clearing rely on. ConvertTo hands over to the destination's CopyFromImage,
// which runs ConvertChannels for a change of colour model and ConvertBitDepth for a change of
// depth or a plain copy. CreateRawCopy, CreateColorConversion and CopyToClipboard use the same
// path when they make a second raw image.
const qixString kRawBufferImageClassName = "qixRawBufferImage";

// Converts the channels of src into dst over rect: both have the same size
// and bytes per channel; their colour models differ.
void ConvertChannels(qixRawBufferImage& src, qixRawBufferImage& dst, const qixRect& rect)
{
  const qixPixelFormat& sf = src.GetStoredPixelFormat();
  const qixPixelFormat& df = dst.GetStoredPixelFormat();
  const int bpc = sf.GetBytesPerChannel();
  const int sp = sf.GetBytesPerPixelExact();
  const int dp = df.GetBytesPerPixelExact();
  // Only a change between blue-first and red-first reverses the samples.
  const bool reverse = (sf.colourModel == 2) != (df.colourModel == 2);
  const qixRawPixels::RgbOffsets s = qixRawPixels::OffsetsFor(sf.colourModel);
  for (std::int32_t y = rect.top; y < rect.bottom; ++y) {
    const std::uint8_t* in = qixRawPixels::Row(src, y) + static_cast<std::int64_t>(rect.left) * sp;
    std::uint8_t* out = qixRawPixels::Row(dst, y) + static_cast<std::int64_t>(rect.left) * dp;
    for (std::int32_t x = rect.left; x < rect.right; ++x, in += sp, out += dp) {
      // Equal channel counts keep or reverse the sample order: from blue-first to red-first,
      // in[2], in[1], in[0] become out[0], out[1], out[2]. Unequal counts either reduce colour to
      // grey or spread grey over three samples.
      if (sf.channels == df.channels) {
        for (int c = 0; c < 3; ++c)
          qixRawPixels::WriteSample(out + c * bpc, bpc, qixRawPixels::ReadSample(in + (reverse ? 2 - c : c) * bpc, bpc));
      } else if (sf.channels > df.channels) {
        // Luminance weights follow the source's colour model.
        const float green = static_cast<float>(qixRawPixels::ReadSample(in + s.green * bpc, bpc));
        const float blue = static_cast<float>(qixRawPixels::ReadSample(in + s.blue * bpc, bpc));
        // The weights add up to 1, so the grey stays within the source's range, and the cast drops
        // the fraction: green 101, blue 50 and red 200 give 60.6 + 5 + 60 = 125.6, stored as 125.
        const float red = static_cast<float>(qixRawPixels::ReadSample(in + s.red * bpc, bpc));
        qixRawPixels::WriteSample(out, bpc, static_cast<unsigned>(0.6f * green + 0.1f * blue + 0.3f * red));
      } else {
        // Three equal samples look the same in blue-first and red-first order, so the
        // destination's offsets are not needed.
        const unsigned grey = qixRawPixels::ReadSample(in, bpc);
        for (int c = 0; c < 3; ++c)
          qixRawPixels::WriteSample(out + c * bpc, bpc, grey);
      }
    }
  }
}

// Copies src into dst over rect through the bit-depth table; both have the
// same size and colour model.
void ConvertBitDepth(qixRawBufferImage& src, qixRawBufferImage& dst, const qixRect& rect)
{
  const qixPixelFormat& sf = src.GetStoredPixelFormat();
  const qixPixelFormat& df = dst.GetStoredPixelFormat();
  const int sb = sf.GetBytesPerChannel();
  const int db = df.GetBytesPerChannel();
  const int sp = sf.GetBytesPerPixelExact();
  const int dp = df.GetBytesPerPixelExact();
  // Samples of equal depth need no table. Rows are copied one at a time because the two row steps
  // may differ and the pixels outside rect must stay as they are.
  if (sf.bits == df.bits && sb == db) {
    const std::size_t bytes = static_cast<std::size_t>(rect.right - rect.left) * sp;
    for (std::int32_t y = rect.top; y < rect.bottom; ++y)
      std::memcpy(qixRawPixels::Row(dst, y) + static_cast<std::int64_t>(rect.left) * dp,
                  qixRawPixels::Row(src, y) + static_cast<std::int64_t>(rect.left) * sp, bytes);
    return;
  }
  // Sized by the width of the stored sample, not by its bit depth, so whatever ReadSample returns
  // is a valid index. Values above the source's nominal range keep the 0 they start with.
  const std::uint32_t entries = sb == 1 ? 256u : 65536u;
  const std::uint32_t sourceLevels = 1u << sf.bits;
  std::vector<std::uint32_t> table(entries, 0);
  // Scales by the ratio of the level counts and rounds down: from 12 to 8 bits 4095 becomes 4095 x
  // 256 / 4096 = 255, while from 8 to 12 bits 255 becomes 4080, not 4095.
  for (std::uint32_t v = 0; v < entries && v < sourceLevels; ++v)
    table[v] = static_cast<std::uint32_t>((static_cast<std::uint64_t>(v) << df.bits) >> sf.bits);
  const int channels = df.channels;
  for (std::int32_t y = rect.top; y < rect.bottom; ++y) {
    const std::uint8_t* in = qixRawPixels::Row(src, y) + static_cast<std::int64_t>(rect.left) * sp;
    std::uint8_t* out = qixRawPixels::Row(dst, y) + static_cast<std::int64_t>(rect.left) * dp;
    for (std::int32_t x = rect.left; x < rect.right; ++x, in += sp, out += dp) {
      for (int c = 0; c < channels; ++c)
        qixRawPixels::WriteSample(out + c * db, db, table[qixRawPixels::ReadSample(in + c * sb, sb)]);
    }
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// The reference type of CreateRawCopy

qixRawImageRef::qixRawImageRef(qixRawBufferImage* borrowed, std::unique_ptr<qixRawBufferImage> owned)
    : m_borrowed(borrowed), m_owned(std::move(owned))
{
}

// Defaulted here, where qixRawBufferImage is a complete type: destroying or replacing the owned
// pointer needs that.
qixRawImageRef::qixRawImageRef(qixRawImageRef&&) noexcept = default;
qixRawImageRef& qixRawImageRef::operator=(qixRawImageRef&&) noexcept = default;
qixRawImageRef::~qixRawImageRef() = default;

// ---------------------------------------------------------------------------
// Creation

qixRawBufferImage::qixRawBufferImage() = default;

qixRawBufferImage::qixRawBufferImage(const qixPixelFormat& format)
{
  // The image stays uninitialised, so a later CopyFromImage still calls Init; it passes the empty
  // format, and Init then falls back to this one.
  m_format = format;
}

qixRawBufferImage::qixRawBufferImage(std::int32_t width, std::int32_t height, const qixPixelFormat& format)
{
  Init({width, height}, format);
}

qixRawBufferImage::qixRawBufferImage(const qixSize& size, const qixPixelFormat& format)
{
  Init(size, format);
}

qixRawBufferImage::~qixRawBufferImage()
{
  m_buffer.Free();
}

qixRawBufferImage& qixRawBufferImage::EmptyImage()
{
  // One shared object for the whole program. CreateRawCopy points references at it when they own a
  // copy, so filling it would show through all of them.
  static qixRawBufferImage empty;
  return empty;
}

const qixString& qixRawBufferImage::GetClassName() const
{
  return kRawBufferImageClassName;
}

void qixRawBufferImage::Init(const qixSize& size, const qixPixelFormat& format)
{
  if (size.width < 1 || size.height < 1)
    throw qixImageException(8, kRawBufferImageClassName + "::Init");
  // Taken by value because format may refer to m_format itself, as in CopyFromImage, and the
  // closing below must not change what is about to be stored.
  const qixPixelFormat resolved = !format.IsEmpty() ? format : !m_format.IsEmpty() ? m_format : qixPixelFormatDefault;
  ValidatePixelFormat(resolved);
  const std::int64_t bytes = resolved.GetRowStep(size.width) * size.height;
  if (size.width > qixLimits::kMaxImageDimension || size.height > qixLimits::kMaxImageDimension ||
      bytes > qixLimits::kMaxAllocationBytes)
    throw qixImageException(8, FormatString("%s::Init: %d x %d pixels exceed the image size limit",
                                            kRawBufferImageClassName.c_str(), size.width, size.height));
  // A block of the same size is kept (a recycled tile's memory is not
  // mapped and faulted in afresh).
  const bool keepBlock = m_buffer.IsAllocated() && m_buffer.GetSize() == static_cast<std::uint64_t>(bytes);
  // The base Close resets the image state but leaves m_buffer alone, whereas this class's Close
  // frees it. Going from 100 x 50 to 50 x 100 in unpadded 8-bit grey needs 5000 bytes both times,
  // so the block stays although the row step changes.
  if (keepBlock)
    qixImage::Close();
  else
    Close();
  m_pixelWidth = size.width;
  m_pixelHeight = size.height;
  m_format = resolved;
  if (!keepBlock)
    m_buffer.Allocate(static_cast<std::uint64_t>(bytes), "Bitmap image buffer");
  // Set last, so an allocation that throws does not leave an image marked as ready without a
  // buffer.
  m_initialised = true;
}

void qixRawBufferImage::Close()
{
  m_buffer.Free();
  qixImage::Close();
}

qixPixelFormatRanges qixRawBufferImage::GetCompatiblePixelFormats() const
{
  // A range fixes the packing and colour model and leaves 1 to 16 bits and 1 to 3 channels open.
  // Order matters to users of such a list: CreateRawCopy converts to the preferred format of the
  // first entry.
  const auto range = [](std::int32_t packing, std::int32_t model) {
    return qixPixelFormatRange{{1, 1, packing, 0, model}, {16, 3, packing, 2147483647, model}};
  };
  return {range(1, 3), range(2, 3), range(2, 1), range(1, 1), range(1, 2), range(2, 2)};
}

// ---------------------------------------------------------------------------
// Addressing

std::int32_t qixRawBufferImage::GetRowStep() const
{
  return static_cast<std::int32_t>(m_format.GetRowStep(m_pixelWidth));
}

std::uint8_t* qixRawBufferImage::GetPixelAddress(const qixPoint& point, bool check)
{
  const bool inside = point.x >= 0 && point.y >= 0 && point.x < m_pixelWidth && point.y < m_pixelHeight;
  // Without check the position is not tested, but the operation is still announced, so an
  // uninitialised image is refused either way.
  CheckOperation("GetPixelAddress", !check || inside);
  if (m_format.packing == qixPixelFormat::PackingBits) {
    CheckOperation("GetBitStep", true);
    // Rows start on whole bytes (the row step), as the buffer is laid out.
    const std::int64_t bitsPerRow = static_cast<std::int64_t>(GetRowStep()) * 8;
    // Counted in bits from the start of the buffer. With one 12-bit channel and a row step of 8
    // bytes, the point (3, 1) lies at 64 + 36 = bit 100, which is in byte 12.
    const std::int64_t bit = point.y * bitsPerRow + static_cast<std::int64_t>(point.x) * m_format.channels * m_format.bits;
    return m_buffer.GetPointer(bit / 8, check);
  }
  const std::int64_t offset = static_cast<std::int64_t>(point.y) * GetRowStep() +
                              static_cast<std::int64_t>(point.x) * m_format.GetBytesPerPixelExact();
  return m_buffer.GetPointer(offset, check);
}

const qixIppInterface& qixRawBufferImage::GetIppInterface() const
{
  if (m_format.channels == 1)
    return m_format.GetBytesPerPixel() == 1.0f ? qixIppInterface::Mono8() : qixIppInterface::Mono16();
  // Depths that are not a whole byte fall to the 16-bit interface: 12 bits give (12 + 7) / 8 = 2
  // bytes when stored in bytes, and 1.5 when bit-packed.
  float bytesPerChannel = 0.0f;
  if (m_format.packing == qixPixelFormat::PackingBits)
    bytesPerChannel = static_cast<float>(m_format.bits) / 8.0f;
  else if (m_format.packing == qixPixelFormat::PackingBytes)
    bytesPerChannel = static_cast<float>((m_format.bits + 7) / 8);
  return bytesPerChannel == 1.0f ? qixIppInterface::Color8() : qixIppInterface::Color16();
}

// Both results are dropped, so the calls matter only for the refusal they can raise. The geometry
// operations call this before they fetch an interface.
void qixRawBufferImage::RequireWholeBytes() const
{
  // Sub-byte packed samples cannot go through the pixel interfaces.
  m_format.GetBytesPerChannel();
  m_format.GetBytesPerPixelExact();
}

// ---------------------------------------------------------------------------
// Conversion

void qixRawBufferImage::ConvertTo(qixWritableImage& destination, const qixImageOptions& options)
{
  destination.CopyFromImage(*this, GetBounds(), options);
}

qixRawImageRef qixRawBufferImage::CreateRawCopy(const qixPixelFormatRanges& ranges, const qixImageOptions& options)
{
  CheckOperation("CreateRawCopy", !ranges.empty());
  // A match anywhere in the list avoids a copy. The result then refers to this image, which has to
  // outlive it, and changes made through it land here.
  for (const qixPixelFormatRange& range : ranges) {
    if (range.Contains(m_format))
      return qixRawImageRef(this, nullptr);
  }
  auto copy = std::make_unique<qixRawBufferImage>(GetRawPixelDimensions(), ranges.front().GetPreferred());
  copy->CopyFromImage(*this, options);
  return qixRawImageRef(&EmptyImage(), std::move(copy));
}

void qixRawBufferImage::CopyFromImage(qixImage& source, const qixRect& rectIn, const qixImageOptions&)
{
  // Copying onto itself would gain nothing, and the steps below assume two separate buffers.
  if (&source == this)
    return;
  auto* raw = dynamic_cast<qixRawBufferImage*>(&source);
  if (raw == nullptr) {
    source.ConvertTo(*this, qixEmptyOptions);
    return;
  }
  const qixPixelFormat sourceFormat = raw->GetPixelFormat();
  const qixSize sourceSize = raw->GetRawPixelDimensions();
  qixRect rect = rectIn;
  // An empty target takes the source's size, and its own preset format if it has one, otherwise
  // the default. This has to come before the formats are compared.
  if (!m_initialised) {
    Init(sourceSize, qixPixelFormatEmpty);
    if (qixRawPixels::IsEmpty(rect))
      rect = GetBounds();
  }
  const int differences =
      (sourceFormat.bits != m_format.bits ? 1 : 0) + (sourceFormat.colourModel != m_format.colourModel ? 1 : 0);
  std::unique_ptr<qixRawBufferImage> temporary;
  // ConvertChannels cannot change the depth and ConvertBitDepth cannot change the colour model, so
  // a change of both needs a stop in between. From 12-bit grey to 8-bit blue-first colour, the
  // temporary holds 12-bit blue-first colour.
  if (differences == 2)
    temporary = std::make_unique<qixRawBufferImage>(
        sourceSize, qixPixelFormat{sourceFormat.bits, m_format.channels, sourceFormat.packing, 0, m_format.colourModel});
  // Reallocation discards the old pixels, and Init does not clear the new ones; with a partial
  // rectangle the rest of the image is undefined.
  if (GetRawPixelDimensions() != sourceSize)
    Init(sourceSize, m_format);
  // A right or bottom of 0 stands for the source's edge, so an all-zero rectangle copies
  // everything. This must precede the clipping and the test for emptiness.
  if (rect.right == 0)
    rect.right = sourceSize.width;
  if (rect.bottom == 0)
    rect.bottom = sourceSize.height;
  rect = qixRawPixels::ClipToImage(rect, sourceSize.width, sourceSize.height);
  if (qixRawPixels::IsEmpty(rect))
    return;
  qixRawBufferImage* from = raw;
  if (sourceFormat.colourModel != m_format.colourModel) {
    qixRawBufferImage& target = temporary ? *temporary : *this;
    ConvertChannels(*raw, target, rect);
    // Becomes null when the channels went straight into this image. Only the colour model differed
    // then, and the depth step below is skipped.
    from = temporary.get();
  }
  // With no difference at all this is the plain copy, done row by row inside ConvertBitDepth.
  if (from != nullptr && (sourceFormat.bits != m_format.bits || differences == 0))
    ConvertBitDepth(*from, *this, rect);
}

// ---------------------------------------------------------------------------
// Clearing

void qixRawBufferImage::Cls(const qixColor& colour)
{
  Cls(colour, qixRect{0, 0, m_pixelWidth, m_pixelHeight});
}

void qixRawBufferImage::Cls(const qixColor& colour, const qixRect& rectIn)
{
  CheckOperation("Cls", true);
  const int bpc = m_format.GetBytesPerChannel();
  const bool whole = rectIn == qixRect{0, 0, m_pixelWidth, m_pixelHeight};
  // A one-channel image takes the grey value of the colour, even when the colour itself is not
  // grey.
  const bool greyFill = colour.IsGrey() || m_format.channels == 1;
  unsigned samples[3] = {0, 0, 0};
  unsigned grey = 0;
  if (bpc == 1) {
    std::uint8_t r = 0, g = 0, b = 0;
    const int bits = m_format.bits < 8 ? m_format.bits : 8;
    colour.GetRGB8(r, g, b, bits);
    samples[0] = r;
    samples[1] = g;
    samples[2] = b;
    grey = bits == 8 ? colour.GetGrey8() : colour.GetGrey16(bits);
    // The fill runs over the whole block, row padding included, so it is limited to a rectangle
    // that is exactly the image.
    if (greyFill && whole) {
      std::memset(m_buffer.GetData(), static_cast<int>(grey), m_buffer.GetSize());
      return;
    }
  } else {
    std::uint16_t r = 0, g = 0, b = 0;
    colour.GetRGB16(r, g, b, m_format.bits);
    samples[0] = r;
    samples[1] = g;
    samples[2] = b;
    grey = colour.GetGrey16(m_format.bits);
    // memset repeats a single byte, so a 16-bit grey qualifies when its two bytes are equal:
    // 0x0F0F does, 0x0FFF goes through the pixel loop.
    if (greyFill && whole && (grey & 0xFF) == (grey >> 8)) {
      std::memset(m_buffer.GetData(), static_cast<int>(grey & 0xFF), m_buffer.GetSize());
      return;
    }
  }
  const qixRect rect = qixRawPixels::ClipToImage(rectIn, m_pixelWidth, m_pixelHeight);
  if (qixRawPixels::IsEmpty(rect))
    return;
  const int pixelBytes = m_format.GetBytesPerPixelExact();
  const qixRawPixels::RgbOffsets o = qixRawPixels::OffsetsFor(m_format.colourModel);
  for (std::int32_t y = rect.top; y < rect.bottom; ++y) {
    std::uint8_t* p = qixRawPixels::Row(*this, y) + static_cast<std::int64_t>(rect.left) * pixelBytes;
    for (std::int32_t x = rect.left; x < rect.right; ++x, p += pixelBytes) {
      if (m_format.channels == 1) {
        qixRawPixels::WriteSample(p, bpc, grey);
      } else {
        qixRawPixels::WriteSample(p + o.red * bpc, bpc, samples[0]);
        qixRawPixels::WriteSample(p + o.green * bpc, bpc, samples[1]);
        qixRawPixels::WriteSample(p + o.blue * bpc, bpc, samples[2]);
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Colour-conversion contexts

std::unique_ptr<qixColorConversion> qixRawBufferImage::CreateColorConversion(const qixPixelFormatRanges& ranges,
                                                                             const qixRect& rect,
                                                                             const qixColorProfilePtr& profile,
                                                                             const qixSize& size,
                                                                             const qixImageOptions& options)
{
  bool matched = false;
  for (const qixPixelFormatRange& range : ranges) {
    // An image without a format adopts the first range's preferred one, so the source can write
    // into it without conversion.
    if (m_format.IsEmpty()) {
      m_format = range.GetPreferred();
      matched = true;
      break;
    }
    if (range.Contains(m_format)) {
      matched = true;
      break;
    }
  }
  if (!matched) {
    // Ranges with this image's channel count go first to the base class, which keeps grey with
    // grey and colour with colour if the source offers it; otherwise the full list is passed.
    qixPixelFormatRanges kept;
    for (const qixPixelFormatRange& range : ranges) {
      if (range.max.channels == m_format.channels)
        kept.push_back(range);
    }
    return qixWritableImage::CreateColorConversion(kept.empty() ? ranges : kept, rect, profile, size, options);
  }
  // The empty format makes Init keep the format settled above. A zero size leaves the dimensions
  // and the existing pixels alone, as partial drawing needs.
  if (size != qixSize{} && size != GetRawPixelDimensions())
    Init(size, qixPixelFormatEmpty);
  const qixColorProfilePtr kept = options.Get("usecolorprofile").GetBool() ? profile : nullptr;
  // With a profile on part of the image, drawing goes to a copy that starts with the present
  // pixels. In the other cases the context works directly on this image.
  if (kept && rect != qixRect{0, 0, m_pixelWidth, m_pixelHeight}) {
    auto temporary = std::make_unique<qixRawBufferImage>(GetRawPixelDimensions(), m_format);
    temporary->CopyFromImage(*this, qixEmptyOptions);
    // Bound before the call because the pointer is moved from in the same argument list, where the
    // order of evaluation is not fixed.
    qixRawBufferImage& target = *temporary;
    return std::make_unique<qixColorConversion>(*this, target, std::move(temporary), rect, kept);
  }
  return std::make_unique<qixColorConversion>(*this, *this, nullptr, rect, kept);
}

// ---------------------------------------------------------------------------
// Clipboard

void qixRawBufferImage::CopyToClipboard(const qixImageOptions& options)
{
  CheckOperation("CopyToClipboard", true);
  CheckOperation("IsFormatDibCompatible", true);
  const std::int32_t step = GetRowStep();
  // The block can be handed over as it stands only if its layout is that of a DIB: blue-first
  // 8-bit samples in rows padded to multiples of 4 bytes with no surplus.
  if (m_format.bits == 8 && m_format.colourModel == 2 && step % 4 == 0 && GetPadBytes() < 4) {
    qixDibHeader header;
    header.width = m_pixelWidth;
    // A negative height marks a DIB whose rows run from top to bottom, as they do in this buffer.
    header.height = -m_pixelHeight;
    SetClipboardDib(header, m_buffer.GetData(), static_cast<std::size_t>(step) * m_pixelHeight);
    return;
  }
  // The copy has no format, so it takes the default of 8-bit blue-first colour with rows aligned
  // to 4 bytes. That passes the test above, and the nested call ends there.
  qixRawBufferImage copy;
  ConvertTo(copy, options);
  copy.CopyToClipboard(options);
}
