#pragma once
// qixRawBufferImage: uncompressed pixels of one pixel format in one owned
// buffer ("Bitmap image buffer"), rows top to bottom, each row padded to the
// format's row alignment; samples of more than 8 bits are little-endian
// 16-bit words. It is the working image of every region, tile, meta image
// and intermediate of the image model.
//
// Operations (sections of the implementation files):
//   qixRawBufferImage.cpp          creation, addressing, conversion, Cls,
//                                  colour-conversion contexts, clipboard
//   qixRawBufferImageGeometry.cpp  resize, scale, rotate, copy, sharpen, blur,
//                                  flip, Sobel, pseudo-colour
//   qixRawBufferImagePixels.cpp    invert, replace, shade correction, max,
//                                  overlay, look-up tables, colour profiles,
//                                  variance, histograms, background
//
// Checked operations pass their name to CheckOperation: an image that is not
// initialised (never through Init, or closed since) refuses them with
// qixImageException 1029 "qixRawBufferImage::<name>".
//
// Not synchronised: one thread works on an image at a time; images are
// handed between threads whole.
#include "foundation/qixBuffer.h"
#include "image/qixColorConversion.h"
#include "image/qixIppInterface.h"
#include "image/qixRawImage.h"

#include <memory>

class qixLut;
struct qixLutSettings;

// The area of a histogram (an annotation's shape, in the pixel frame of the
// area's bounds).
class qixHistogramArea {
 public:
  virtual qixRect GetBounds() const = 0;
  virtual bool Contains(float x, float y, float tolerance) const = 0;

 protected:
  ~qixHistogramArea() = default;
};

class qixRawBufferImage final : public qixBufferImage, public qixRawImage {
 public:
  // Empty: size 0 x 0, no format, no buffer, not initialised.
  qixRawBufferImage();
  // Empty, with a format that its first conversion or Init keeps.
  explicit qixRawBufferImage(const qixPixelFormat& format);
  // Construct, then Init. Throws as Init.
  qixRawBufferImage(std::int32_t width, std::int32_t height, const qixPixelFormat& format);
  qixRawBufferImage(const qixSize& size, const qixPixelFormat& format);
  ~qixRawBufferImage() override;

  // (Re)allocates for a size and format; the empty format keeps the current
  // format, or takes the default {8, 3, 2, 4, 2} when there is none. Throws
  // qixImageException 8 "qixRawBufferImage::Init" for a width or height
  // below 1, 8 with the size for one beyond qixLimits, 8 "invalid pixel
  // format" for an inconsistent format - all before anything is released -
  // and qixException 2 when the buffer cannot be allocated (the image then
  // holds no buffer and is not initialised). Wipes metadata and meta images.
  // The pixels are not cleared; a block of the new size already held is
  // kept.
  void Init(const qixSize& size, const qixPixelFormat& format);

  // The address of a pixel (for bit-packed formats, of the byte holding its
  // first bit). With check, a point outside the image is refused (code 8)
  // and the offset is checked against the buffer.
  std::uint8_t* GetPixelAddress(const qixPoint& point, bool check);
  // Bytes from one row to the next.
  std::int32_t GetRowStep() const;
  // The shared pixel-operation interface for this image's format.
  const qixIppInterface& GetIppInterface() const;
  // Resizes the pixels of sourceRoi onto destinationRect of out (a raw image
  // of this format) by the mapping destination = factor x source + shift
  // (in this image's pixels, shift relative to destinationRect's corner),
  // with the "interpolation" option (default 8, super-sampling, which only
  // shrinks: 4 when either factor is 1 or more). No conversion, no
  // pseudo-colour.
  void ResizeInto(qixRawBufferImage& out, const qixRect& sourceRoi, const qixRect& destinationRect, double xFactor,
                  double yFactor, double xShift, double yShift, const qixImageOptions& options) const;

  // qixImage
  std::int32_t GetNoChannels() const override { return m_format.channels; }
  std::uint64_t GetDataSize() const override { return m_buffer.GetSize(); }
  const qixString& GetClassName() const override;
  qixPixelFormatRanges GetCompatiblePixelFormats() const override;
  void ConvertTo(qixWritableImage& destination, const qixImageOptions& options) override;
  void ScaleFromROIToROI(qixWritableImage& destination, const qixRect& sourceRect, const qixRect& destinationRect,
                         const qixImageOptions& options) override;
  void Close() override;
  void CopyToClipboard(const qixImageOptions& options) override;
  void Resize(qixWritableImage& destination, const qixImageOptions& options) override;
  void Rotate(qixWritableImage& destination, double angleDegrees, const qixImageOptions& options) override;
  void CopyROIToROI(qixWritableImage& destination, const qixRect& sourceRect, const qixPoint& position,
                    const qixImageOptions& options) override;
  // The population variance of one byte per pixel (offset 1 of three-channel
  // pixels, offset 0 otherwise). Options are not read.
  double Variance(const qixImageOptions& options = qixEmptyOptions) override;
  // From the whole image's histograms. Options are not read.
  qixColor CalculateBackground(const qixImageOptions& options = qixEmptyOptions) override;
  // Borrows this image when a range contains its format; else an owned copy
  // in the first range's preferred format.
  qixRawImageRef CreateRawCopy(const qixPixelFormatRanges& ranges, const qixImageOptions& options) override;

  // qixWritableImage
  using qixWritableImage::ApplyColorProfile;
  using qixWritableImage::ApplyLuts;
  using qixWritableImage::Cls;
  using qixWritableImage::CopyFromImage;
  void Cls(const qixColor& colour, const qixRect& rect) override;
  void Cls(const qixColor& colour) override;
  void Flip() override;
  void Sharpen() override;
  void Invert() override;
  // Three-channel images only (code 8 otherwise).
  void ReplaceColor(const qixColor& from, const qixColor& to) override;
  // Refused with code 8 unless the background has this image's size.
  void ShadeCorrect(qixImage& background) override;
  void ApplyLuts(const qixLut& lut) override;
  // The profile's transform over the rectangle, or the whole image.
  void ApplyColorProfile(const qixColorProfile& profile, const qixRect& rect) override;
  void ApplyColorProfile(const qixColorProfile& profile) override;
  void Max(qixImage& other, const qixImageOptions& options) override;
  void Overlay(qixImage& other, const qixImageOptions& options) override;
  std::unique_ptr<qixColorConversion> CreateColorConversion(const qixPixelFormatRanges& ranges, const qixRect& rect,
                                                            const qixColorProfilePtr& profile, const qixSize& size,
                                                            const qixImageOptions& options) override;
  // Copies a raw buffer source in with conversion of colour model and bit
  // depth over the rectangle (this image takes the source's size when it
  // differs); any other source converts itself in (ConvertTo).
  void CopyFromImage(qixImage& source, const qixRect& rect, const qixImageOptions& options) override;

  // Box blur in place: 9 x 9 for 8-bit grey, 3 x 3 for 8-bit colour, none
  // for 16-bit images.
  void Blur();
  // Sobel edges of this 8-bit grey image into a 16-bit grey destination
  // smaller by even margins (at least 2, or 4 with largeMask for the 5 x 5
  // mask) in each direction; refused with code 8 otherwise.
  void Sobel(qixRawBufferImage& destination, bool largeMask);
  // This image's samples through the tables into the destination (which has
  // this image's size): the green table for the middle sample of a colour
  // pixel and for grey, red and blue for the outer samples in colour-model
  // order. Throws qixImageException 1030 when a table has fewer entries than
  // the source's samples can index, or for depths it cannot map.
  void ApplyLuts(qixRawBufferImage& destination, const qixLut& lut);
  // A qixLut from the settings at (settings' input bits, this image's bits),
  // applied in place.
  void ApplyLutSettings(const qixLutSettings& settings);
  // Counts of every sample value: k arrays of 2^bits unsigned 32-bit counts
  // in the buffer "RGB histograms" (k = 1 for grey with singleOnly, else 3;
  // grey without singleOnly repeats its array). With an area, a pixel counts
  // when its place in the area's bounds is inside the area.
  void CalculateHistograms(qixBuffer& output, const qixHistogramArea* area, bool singleOnly);

  // Colours every pixel of the rectangle (all of the image when empty) of a
  // three-channel image with the ramp of the colour at the intensity of one
  // of its samples (the sample the wavelength's colour favours, or the
  // largest). Code 8 "not a colour image" for other images.
  static void PaintPseudoColor(qixRawBufferImage& image, const qixColor& colour, float wavelength,
                               const qixRect& rect);

  // An empty image that is never filled, borrowed by default references.
  static qixRawBufferImage& EmptyImage();

 private:
  void RequireWholeBytes() const;
};
