// Raw buffer images: operations that move pixels in space or filter them
// with a kernel. The ones that write into another image do so through that
// image's colour-conversion context, offering it this image's format.
#include "foundation/qixException.h"
#include "image/qixColorConversion.h"
#include "image/qixImage.h"
#include "image/qixMetadataKeys.h"
#include "image/qixRawBufferImage.h"
#include "image/qixRawPixels.h"
#include "image/qixRegionRequest.h"

#include <cmath>
#include <cstring>
#include <numbers>

namespace {

// Draws a raw image, or part of it, into another image by resizing, rotating or copying, and
// filters raw images with sharpening, blurring and edge detection. Drawing follows one sequence:
// check the operation, clip if rectangles are given, ask the destination for a context in this
// image's format, write into the context's raw image and release the context last. Resizing and
// region copying can also run PaintPseudoColor on the written pixels before the release. The
// filters need no context: Sharpen, Blur and Flip change the image itself, and Sobel writes
// straight into a raw destination. The pixel work is done by the interface that GetIppInterface
// picks for the format.
int InterpolationOption(const qixImageOptions& options, int fallback)
{
  const qixVariant value = options.Get("interpolation");
  return value.IsNull() ? fallback : value.GetInt();
}

// Turns corners into origin and extent: {10, 20, 30, 50} becomes {10, 20, 20, 30}. The right and
// bottom edges are exclusive, so no 1 is added.
qixIppRect ToIppRect(const qixRect& r)
{
  return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

}  // namespace

void qixRawBufferImage::Resize(qixWritableImage& destination, const qixImageOptions& options)
{
  CheckOperation("Resize", destination.IsInitialised());
  // Has to come before the interface is used, since GetIppInterface returns one for bit-packed
  // samples as well.
  RequireWholeBytes();
  int interpolation = InterpolationOption(options, 8);
  const qixSize size = destination.GetRawPixelDimensions();
  auto context = destination.CreateColorConversion({qixPixelFormatRange::Single(m_format)},
                                                   {0, 0, size.width, size.height}, GetColorProfile(), size, options);
  qixRawBufferImage& out = context->GetImage();
  const qixSize outSize = out.GetRawPixelDimensions();
  // The factors stretch the whole source over the whole output without keeping its proportions:
  // 1000 x 1000 into 2000 x 500 gives 2.0 and 0.5, and the one factor of at least 1 is enough to
  // replace mode 8 by 4.
  const double xFactor = static_cast<double>(outSize.width) / m_pixelWidth;
  const double yFactor = static_cast<double>(outSize.height) / m_pixelHeight;
  if ((xFactor >= 1.0 || yFactor >= 1.0) && interpolation == 8)
    interpolation = 4;  // super-sampling only shrinks
  GetIppInterface().IppResize(m_buffer.GetData(), {m_pixelWidth, m_pixelHeight}, GetRowStep(),
                              {0, 0, m_pixelWidth, m_pixelHeight}, out.GetBuffer().GetData(), out.GetRowStep(),
                              {0, 0, outSize.width, outSize.height}, xFactor, yFactor, 0.0, 0.0, interpolation,
                              nullptr);
  // A one-channel context has no colour to paint (a grey channel copied into
  // a grey destination keeps its grey).
  qixColor colour;
  if (GetPseudoColor(*this, options, colour) && out.GetNoChannels() == 3)
    PaintPseudoColor(out, colour, GetWavelength(), {});
  // The output shows the same area as the source, only with other pixel dimensions, so the
  // physical bounds carry over unchanged.
  destination.SetPhysicalBounds(GetPhysicalBounds());
  destination.SetWavelength(GetWavelength());
  // Released once out holds its final pixels, pseudo-colour included.
  context->Release();
}

void qixRawBufferImage::ScaleFromROIToROI(qixWritableImage& destination, const qixRect& sourceRect,
                                          const qixRect& destinationRect, const qixImageOptions& options)
{
  CheckOperation("ScaleFromROIToROI", destination.IsInitialised());
  RequireWholeBytes();
  if (qixRawPixels::IsEmpty(sourceRect))
    return;
  qixRect s;
  qixRect d;
  // From here on s and d are the clipped rectangles; when nothing is left to draw, the destination
  // is not touched.
  if (!ClipRegionRequest(sourceRect, GetBounds(), destinationRect, destination.GetBounds(), s, d))
    return;
  const int sw = s.right - s.left, sh = s.bottom - s.top;
  const int dw = d.right - d.left, dh = d.bottom - d.top;
  // The empty size tells a raw destination not to reinitialise itself, so its pixels outside d
  // survive.
  auto context = destination.CreateColorConversion({qixPixelFormatRange::Single(m_format)}, d, GetColorProfile(),
                                                   {}, options);
  qixRawBufferImage& out = context->GetImage();
  const double xFactor = static_cast<double>(dw) / sw;
  const double yFactor = static_cast<double>(dh) / sh;
  // The shift moves the source corner to 0, because ResizeInto measures from the corner of d. With
  // s from 100 to 300 and d 50 wide, the factor is 0.25 and the shift -25: source x 100 maps to 0
  // and 300 maps to 50.
  ResizeInto(out, s, d, xFactor, yFactor, -s.left * xFactor, -s.top * yFactor, options);
  qixColor colour;
  if (GetPseudoColor(*this, options, colour) && out.GetNoChannels() == 3)
    PaintPseudoColor(out, colour, GetWavelength(), d);
  context->Release();
}

void qixRawBufferImage::ResizeInto(qixRawBufferImage& out, const qixRect& sourceRoi, const qixRect& destinationRect,
                                   double xFactor, double yFactor, double xShift, double yShift,
                                   const qixImageOptions& options) const
{
  int interpolation = InterpolationOption(options, 8);
  if ((xFactor >= 1.0 || yFactor >= 1.0) && interpolation == 8)
    interpolation = 4;  // super-sampling only shrinks
  // The output pointer already stands on the corner of d, which is why the rectangle passed with
  // it starts at 0, 0. Just that corner is checked against the buffer, so callers must pass a d
  // that lies inside out.
  const qixRect& d = destinationRect;
  GetIppInterface().IppResize(m_buffer.GetData(), {m_pixelWidth, m_pixelHeight}, GetRowStep(), ToIppRect(sourceRoi),
                              out.GetPixelAddress({d.left, d.top}, true), out.GetRowStep(),
                              {0, 0, d.right - d.left, d.bottom - d.top}, xFactor, yFactor, xShift, yShift,
                              interpolation, nullptr);
}

void qixRawBufferImage::Rotate(qixWritableImage& destination, double angleDegrees, const qixImageOptions& options)
{
  CheckOperation("Rotate", destination.IsInitialised());
  RequireWholeBytes();
  const qixSize size = destination.GetRawPixelDimensions();
  auto context = destination.CreateColorConversion({qixPixelFormatRange::Single(m_format)},
                                                   {0, 0, size.width, size.height}, GetColorProfile(), size, options);
  qixRawBufferImage& out = context->GetImage();
  const qixSize outSize = out.GetRawPixelDimensions();
  // Pixels that no source pixel reaches show the slide's background, not
  // whatever the destination's memory held.
  out.Cls(qixColor(GetMetadata(qixImageKeys::BackgroundColor).GetDWord()));
  // The negated angle is used to work out where the source's centre lands when the image turns
  // about its top left pixel. The shifts then move that point to the centre of the output.
  const double v = -angleDegrees * std::numbers::pi / 180.0;
  // Centres are measured between pixel positions 0 and size - 1, so a width of 5 has its centre at
  // 2 and a width of 4 at 1.5.
  const double cx = (m_pixelWidth - 1) / 2.0;
  const double cy = (m_pixelHeight - 1) / 2.0;
  const double rx = std::cos(v) * cx - std::sin(v) * cy;
  const double ry = std::sin(v) * cx + std::cos(v) * cy;
  // Rounded to whole pixels. Turning 5 x 3 by 90 degrees into 3 x 5 takes the centre (2, 1) to (1,
  // -2); the output's centre is (1, 2), so the shifts are 0 and 4.
  const double xShift = std::round((outSize.width - 1) / 2.0 - rx);
  const double yShift = std::round((outSize.height - 1) / 2.0 - ry);
  // The flag is combined as unsigned because it does not fit a signed int; the value passed on is
  // negative. The default mode here is 1, not the 8 used for resizing.
  const int interpolation = static_cast<int>(static_cast<unsigned>(InterpolationOption(options, 1)) | 0x80000000u);
  GetIppInterface().IppRotate(m_buffer.GetData(), {m_pixelWidth, m_pixelHeight}, GetRowStep(),
                              {0, 0, m_pixelWidth, m_pixelHeight}, out.GetBuffer().GetData(), out.GetRowStep(),
                              {0, 0, outSize.width, outSize.height}, angleDegrees, xShift, yShift, interpolation);
  context->Release();
}

void qixRawBufferImage::CopyROIToROI(qixWritableImage& destination, const qixRect& sourceRect,
                                     const qixPoint& position, const qixImageOptions& options)
{
  CheckOperation("CopyROIToROI", destination.IsInitialised());
  RequireWholeBytes();
  if (qixRawPixels::IsEmpty(sourceRect))
    return;
  // Same extent as the source rectangle, so nothing is scaled: a 20 x 10 area placed at (5, 5)
  // covers {5, 5, 25, 15}.
  const qixRect placed{position.x, position.y, position.x + (sourceRect.right - sourceRect.left),
                       position.y + (sourceRect.bottom - sourceRect.top)};
  qixRect s;
  qixRect d;
  if (!ClipRegionRequest(sourceRect, GetBounds(), placed, destination.GetBounds(), s, d))
    return;
  auto context = destination.CreateColorConversion({qixPixelFormatRange::Single(m_format)}, d, GetColorProfile(),
                                                   {}, options);
  qixRawBufferImage& out = context->GetImage();
  GetIppInterface().IppCopy(GetPixelAddress({s.left, s.top}, true), GetRowStep(),
                            out.GetPixelAddress({d.left, d.top}, true), out.GetRowStep(),
                            {d.right - d.left, d.bottom - d.top});
  qixColor colour;
  if (GetPseudoColor(*this, options, colour))
    PaintPseudoColor(out, colour, GetWavelength(), d);
  context->Release();
}

void qixRawBufferImage::Sharpen()
{
  CheckOperation("Sharpen", true);
  RequireWholeBytes();
  if (m_pixelWidth < 3 || m_pixelHeight < 3)
    return;  // every pixel is on the border, which stays
  const std::int32_t step = GetRowStep();
  const int pixelBytes = m_format.GetBytesPerPixelExact();
  // The result needs its own buffer: writing in place would feed pixels that are already sharpened
  // into the sums of their neighbours.
  qixBuffer temporary(m_buffer.GetSize(), "Temporary buffer for sharpen operation");
  // The kernel reads the neighbours of a pixel, so it runs on the interior alone, from (1, 1) on:
  // 3 x 2 pixels of a 5 x 4 image.
  GetIppInterface().IppSharpen(GetPixelAddress({1, 1}, true), step, temporary.GetData() + step + pixelBytes, step,
                               {m_pixelWidth - 2, m_pixelHeight - 2});
  std::uint8_t* data = m_buffer.GetData();
  std::uint8_t* temp = temporary.GetData();
  const std::int64_t last = static_cast<std::int64_t>(m_pixelHeight - 1) * step;
  // The border that the kernel left out is filled from the original: first the top and bottom
  // rows, then the outer pixels of the rows between. Without this the final copy would bring
  // undefined bytes into the image.
  std::memcpy(temp, data, step);
  std::memcpy(temp + last, data + last, step);
  const std::int64_t lastPixel = static_cast<std::int64_t>(m_pixelWidth - 1) * pixelBytes;
  for (std::int32_t y = 1; y < m_pixelHeight - 1; ++y) {
    const std::int64_t row = static_cast<std::int64_t>(y) * step;
    std::memcpy(temp + row, data + row, pixelBytes);
    std::memcpy(temp + row + lastPixel, data + row + lastPixel, pixelBytes);
  }
  std::memcpy(data, temp, m_buffer.GetSize());
}

void qixRawBufferImage::Blur()
{
  CheckOperation("Blur", true);
  RequireWholeBytes();
  // Source and destination are the same memory, so an interface's blur has to cope with working in
  // place.
  GetIppInterface().IppBlur(m_buffer.GetData(), GetRowStep(), m_buffer.GetData(), GetRowStep(),
                            {m_pixelWidth, m_pixelHeight});
}

void qixRawBufferImage::Flip()
{
  CheckOperation("Flip", true);
  RequireWholeBytes();
  GetIppInterface().Flip(m_buffer.GetData(), GetRowStep(), {m_pixelWidth, m_pixelHeight}, 0);
}

void qixRawBufferImage::Sobel(qixRawBufferImage& destination, bool largeMask)
{
  const qixSize out = destination.GetRawPixelDimensions();
  // The margin is the total over both sides. It must be even to split equally, and a destination
  // larger than the source gives a negative value, which the comparison with least refuses.
  const std::int32_t mw = m_pixelWidth - out.width;
  const std::int32_t mh = m_pixelHeight - out.height;
  const std::int32_t least = largeMask ? 4 : 2;
  const qixPixelFormat& df = destination.GetStoredPixelFormat();
  const bool allowed = mw % 2 == 0 && mh % 2 == 0 && mw >= least && mh >= least && m_format.channels == 1 &&
                       m_format.bits == 8 && m_format.packing == qixPixelFormat::PackingBytes &&
                       destination.IsInitialised() && df.channels == 1 && df.bits == 16 &&
                       df.packing == qixPixelFormat::PackingBytes;
  CheckOperation("Sobel", allowed);
  // One byte per pixel is certain after the check, so half the margin is also the byte offset. For
  // 100 x 80 into 96 x 76 with the large mask, reading starts 2 columns and 2 rows in, which
  // leaves the 5 x 5 mask its neighbours at the edges.
  const std::uint8_t* source = m_buffer.GetData() + mw / 2 + static_cast<std::int64_t>(mh / 2) * GetRowStep();
  GetIppInterface().IppSobel(source, GetRowStep(), destination.GetPixelAddress({0, 0}, true),
                             destination.GetRowStep(), {out.width, out.height}, largeMask ? 55 : 33);
}

void qixRawBufferImage::PaintPseudoColor(qixRawBufferImage& image, const qixColor& colour, float wavelength,
                                         const qixRect& rectIn)
{
  const qixPixelFormat& f = image.GetStoredPixelFormat();
  if (f.channels != 3)
    throw qixImageException(8, "not a colour image");
  const qixSize size = image.GetRawPixelDimensions();
  // Emptiness is tested before clipping. The other way round, a rectangle entirely outside the
  // image would become empty and colour the whole image.
  qixRect rect = qixRawPixels::IsEmpty(rectIn) ? qixRect{0, 0, size.width, size.height} : rectIn;
  rect = qixRawPixels::ClipToImage(rect, size.width, size.height);
  if (qixRawPixels::IsEmpty(rect))
    return;
  const bool blueFirst = f.colourModel == 2;
  int sample = -1;  // -1: the largest
  if (wavelength != 0.0f) {
    const qixColor w = qixColor::FromWavelength(wavelength);
    const float e = blueFirst ? w.GetBlue() : w.GetRed();
    const float d = w.GetGreen();
    const float g = blueFirst ? w.GetRed() : w.GetBlue();
    // Here e, d and g are the wavelength's weights for the first, middle and last stored sample,
    // and the heaviest one is chosen. Pure green gives 0, 1, 0 and picks sample 1; three equal
    // weights end at sample 2.
    sample = e > d && g < e ? 0 : g < d ? 1 : 2;
  }
  const int bpc = f.GetBytesPerChannel();
  const int pixelBytes = f.GetBytesPerPixelExact();
  // Built in the image's own sample order and width, so an entry can be copied over a pixel as it
  // is.
  const qixBuffer ramp = MakeColorLut(colour, blueFirst, bpc);
  const std::uint8_t* table = ramp.GetData();
  for (std::int32_t y = rect.top; y < rect.bottom; ++y) {
    std::uint8_t* p = qixRawPixels::Row(image, y) + static_cast<std::int64_t>(rect.left) * pixelBytes;
    for (std::int32_t x = rect.left; x < rect.right; ++x, p += pixelBytes) {
      unsigned intensity = 0;
      if (sample >= 0) {
        intensity = qixRawPixels::ReadSample(p + sample * bpc, bpc);
      } else {
        for (int c = 0; c < 3; ++c) {
          const unsigned v = qixRawPixels::ReadSample(p + c * bpc, bpc);
          intensity = v > intensity ? v : intensity;
        }
      }
      // The intensity was read in full before this overwrites the pixel, so working in place is
      // fine. An entry is three samples long: at 2 bytes per sample, intensity 100 starts at byte
      // 600 and 6 bytes are copied.
      std::memcpy(p, table + static_cast<std::size_t>(intensity) * 3 * bpc, static_cast<std::size_t>(3) * bpc);
    }
  }
}
