#pragma once
// qixMandelbrotImage: a slide that needs no file - the Mandelbrot set,
// computed on demand for any region at any scale, with six focal layers
// that colour the same picture differently:
//   0  spectral colours from red (points that escape at once) to violet
//   1  the same ramp reversed
//   2  grey, 3 blue, 4 green, 5 red ramps of the escape count
// Points that do not escape within 254 steps are black in every layer.
// It lets the whole reading path (regions, scaling, colour conversion,
// focal layers, metadata) run without a slide file; the viewer opens it for
// a document named "mandelbrot" at kSlideWidth x kSlideHeight pixels.
//
// The picture spans 3,000,000 nm across, centred on (0, 0): column 0 is the
// real coordinate -2.0 and column width - 1 the real coordinate 1.0; the imaginary coordinate
// runs from +1.5 height / width at the top row to -1.5 height / width at the
// bottom row.
//
// Thread-safe for rendering: a render keeps no state, so tile loaders may
// render regions of one image at the same time.
#include "image/qixZStackImage.h"

class qixMandelbrotImage final : public virtual qixZStackImageBase {
 public:
  static constexpr std::int32_t kSlideWidth = 1048576;
  static constexpr std::int32_t kSlideHeight = 786432;
  // The most escape steps tried per sample.
  static constexpr int kMaxIterations = 254;

  // Ready at once, with its metadata, physical bounds and six layers
  // (depths 0, 1000, ... 5000). Throws qixImageException 8
  // "qixMandelbrotImage::qixMandelbrotImage" unless both are above 0.
  qixMandelbrotImage(std::int32_t width, std::int32_t height);
  explicit qixMandelbrotImage(const qixSize& size) : qixMandelbrotImage(size.width, size.height) {}
  ~qixMandelbrotImage() override;

  // True for the document name that stands for this slide ("mandelbrot",
  // compared without case).
  static bool IsMandelbrotName(const qixString& name);

  std::int32_t GetNoChannels() const override { return 3; }
  std::uint64_t GetDataSize() const override { return 0; }
  const qixString& GetClassName() const override;
  // One range: 8-bit blue-first colour, any row alignment.
  qixPixelFormatRanges GetCompatiblePixelFormats() const override;
  // {8, 3, byte-aligned, no row alignment, blue-first}.
  qixPixelFormat GetPixelFormat() const override;
  std::int32_t GetBitsPerChannel() const override { return 8; }
  // Renders the whole image 1:1 into the destination, which takes this
  // image's size (so it only suits small images: a raw buffer refuses sizes
  // beyond the library's limits with code 8).
  void ConvertTo(qixWritableImage& destination, const qixImageOptions& options) override;
  // Renders the source rectangle into the destination rectangle, one sample
  // per destination pixel: destination pixel i of a row samples the source
  // column left + i x source width / destination width (fractional columns
  // when enlarging, which show real detail), likewise for rows. Both
  // rectangles are clipped to their images first; nothing is written
  // outside the clipped destination rectangle. The layer is the option
  // "zindex" (a layer index; by default layer 0); a negative index colours
  // as layer 1, an index above 5 leaves the pixels unwritten. Throws
  // qixException 9 when "zindex" is not a 32-bit integer, 1029 when this
  // image or the destination is not initialised.
  void ScaleFromROIToROI(qixWritableImage& destination, const qixRect& sourceRect, const qixRect& destinationRect,
                         const qixImageOptions& options) override;
  // ScaleFromROIToROI from this image's bounds to the destination's.
  void Resize(qixWritableImage& destination, const qixImageOptions& options) override;

  // The escape count of the point c = (re, im): the number of steps z <- z²
  // + c, starting from z = c, taken before |z|² exceeds 4; kMaxIterations
  // when it never does within that many steps.
  static int EscapeCount(double re, double im);

 private:
  void Render(qixRawBufferImage& out, const qixRect& source, const qixRect& destination, std::int32_t layer) const;
};
