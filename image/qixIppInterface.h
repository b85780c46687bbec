#pragma once
// qixIppInterface: the one typed door of the image model to its pixel
// primitives (resize, rotation, copy, sharpening, box blur, mirroring and
// Sobel edges). Four implementations, one per pixel layout: one or three
// interleaved channels of 8- or 16-bit unsigned samples. Each forwards its
// arguments to the pixel-operations layer (platform/pixelops) and turns a
// refusal into qixImageException 1030 with the message
//   <GetClassName()> "::" <operation text> " generated an '" <status text> "' error"
// (logged), where the operation text names the operation and the primitive,
// for example "Flip(ippiMirror_8u_C3IR)".
//
// Argument forms: a pointer to the first sample of the region, row steps in
// bytes, sizes {width, height} and rectangles {x, y, width, height} in
// pixels. The caller answers for pointers, steps and sizes; where a
// primitive reads neighbours outside its region (sharpening, Sobel) the
// caller's memory must reach past the region by the mask's half width.
// Nothing here owns pixel memory.
//
// The four instances are stateless, exist for the whole program and are
// shared by all threads without locks.
#include "foundation/qixString.h"
#include "image/qixRawImage.h"

class qixIppInterface {
 public:
  qixIppInterface(const qixIppInterface&) = delete;
  qixIppInterface& operator=(const qixIppInterface&) = delete;

  virtual const qixString& GetClassName() const = 0;
  // The square-pixel resize of srcRoi: the source area [x, x + 1) lands on
  // [xFactor x + xShift, xFactor (x + 1) + xShift) of the destination (both
  // in whole-image coordinates); only destination pixels inside dstRoi are
  // written. Interpolation codes: 1 nearest, 2 linear, 4 cubic, 8
  // super-sampling (shrinking only), 16 Lanczos. The work buffer is not
  // needed by this implementation and may be null.
  virtual void IppResize(const void* src, qixIppSize srcSize, int srcStep, qixIppRect srcRoi, void* dst,
                         int dstStep, qixIppRect dstRoi, double xFactor, double yFactor, double xShift,
                         double yShift, int interpolation, void* workBuffer) const = 0;
  // Rotation about the origin by angle degrees (counter-clockwise as shown
  // with rows running down), then the shifts; destination pixels that no
  // source pixel reaches keep their values. Bit 31 of the interpolation (the
  // smooth-edge flag) is accepted.
  virtual void IppRotate(const void* src, qixIppSize srcSize, int srcStep, qixIppRect srcRoi, void* dst,
                         int dstStep, qixIppRect dstRoi, double angle, double xShift, double yShift,
                         int interpolation) const = 0;
  virtual void IppCopy(const void* src, int srcStep, void* dst, int dstStep, qixIppSize roiSize) const = 0;
  // 3 x 3 sharpening (2 x centre - 1/8 of each neighbour); samples are
  // unsigned at both depths. Neighbours are read from src's memory around
  // the region.
  virtual void IppSharpen(const void* src, int srcStep, void* dst, int dstStep, qixIppSize roiSize) const = 0;
  // Box filter with replicated edges: 9 x 9 for one 8-bit channel, 3 x 3 for
  // three; the 16-bit implementations do nothing.
  virtual void IppBlur(const void* src, int srcStep, void* dst, int dstStep, qixIppSize roiSize) const;
  // Mirrors in place: axis 0 upside down, 1 left to right, 2 both.
  virtual void Flip(void* srcDst, int step, qixIppSize roiSize, int axis) const = 0;
  // Sobel edge magnitude (L2) of 8-bit grey into signed 16-bit samples;
  // maskSize 33 (3 x 3) or 55 (5 x 5); only the Mono8 implementation does
  // anything. The mask reads src's memory around the region.
  virtual void IppSobel(const void* src, int srcStep, void* dst, int dstStep, qixIppSize dstRoiSize,
                        int maskSize) const;

  // The shared implementations.
  static const qixIppInterface& Mono8();
  static const qixIppInterface& Color8();
  static const qixIppInterface& Mono16();
  static const qixIppInterface& Color16();

 protected:
  constexpr qixIppInterface() = default;
  ~qixIppInterface() = default;
};
