#pragma once
// qixWritableImage: the capability of images whose pixels can be changed
// (raw buffers, JPEG, PNG, BMP, TIFF and raw-file images). It offers in-place
// pixel operations, copying another image in, and CreateColorConversion, the
// entry through which operations deliver pixels into the image.
//
// The defaults of the in-place operations check the operation's name, copy
// the image into a temporary raw buffer image, run the raw buffer's operation
// there and copy the result back with CopyFromImage; a raw buffer image
// overrides them and works on its own pixels. Exceptions pass on; the image
// then keeps its old pixels.
//
// Not synchronised: one thread changes an image at a time.
#include "foundation/qixColor.h"
#include "foundation/qixGeometry.h"
#include "image/qixImage.h"

#include <memory>

class qixColorConversion;
class qixLut;

class qixWritableImage : public virtual qixImage {
 public:
  const qixString& GetClassName() const override;

  // Fills the rectangle {left, top, right, bottom} with the colour.
  virtual void Cls(const qixColor& colour, const qixRect& rect);
  virtual void Cls(const qixColor& colour);
  // Turns the image upside down.
  virtual void Flip();
  // 3 x 3 sharpening; the outermost pixels stay.
  virtual void Sharpen();
  virtual void Invert();
  virtual void ReplaceColor(const qixColor& from, const qixColor& to);
  // Corrects shading against a background image of this image's size.
  virtual void ShadeCorrect(qixImage& background);
  virtual void ApplyLuts(const qixLut& lut);
  virtual void ApplyColorProfile(const qixColorProfile& profile, const qixRect& rect);
  virtual void ApplyColorProfile(const qixColorProfile& profile);
  virtual void Max(qixImage& other, const qixImageOptions& options);
  virtual void Overlay(qixImage& other, const qixImageOptions& options);

  // A context through which a caller writes pixels, in one of the offered
  // formats, into the rectangle of this image: it hands out a raw image of
  // this image's size (or the given size when not {0, 0}) whose pixels reach
  // this image when the context is released. The default picks the first
  // range whose colour model is this image's, else the last range that
  // agrees on being grey, else the first; the temporary takes that range's
  // preferred format and, when this image is initialised, the rectangle is
  // not all of it and the working size is the image's, this image's pixels
  // first. The profile is kept only
  // with the option "usecolorprofile" true. Never null.
  virtual std::unique_ptr<qixColorConversion> CreateColorConversion(const qixPixelFormatRanges& ranges,
                                                                    const qixRect& rect,
                                                                    const qixColorProfilePtr& profile,
                                                                    const qixSize& size,
                                                                    const qixImageOptions& options);

  // CopyFromImage(source, source's bounds, options).
  virtual void CopyFromImage(qixImage& source, const qixImageOptions& options);
  // Writes the source's pixels into the rectangle of this image.
  virtual void CopyFromImage(qixImage& source, const qixRect& rect, const qixImageOptions& options) = 0;

 protected:
  // Runs operation on a raw copy of this image and copies the result back.
  template <class Operation>
  void RunOnRawCopy(const char* name, Operation&& operation);
};

// The raw format used for temporaries over an image of the given format:
// whole bytes, row alignment 4, the channels and bits kept, grey for one
// channel and blue-first for three.
qixPixelFormat WorkingFormatFor(std::int32_t bits, std::int32_t channels);
