#pragma once
// The pixel work behind the viewer's graphs of an annotation: the colour
// histogram of the pixels inside a region (qixHistogramData) and the
// intensity profile along a ruler or an open line (qixLineProfileData).
// Both render the annotation's bounding rectangle of the slide into a raster
// of their own, through the image's ScaleFromROIToROI, and read it.
//
// The shapes reach the calculators through qixGraphShape; an annotation is
// passed as a qixAnnotationGraphShape (annotations/qixAnnotationGraphShape.h;
// tests pass shapes of their own).
// Coordinates are annotation coordinates: image pixels counted from the
// image's centre.
//
// Threads: the calculators hold no state; a call runs on the caller's
// thread with its own raster and options.
#include "foundation/qixBuffer.h"
#include "image/qixImage.h"

#include <utility>
#include <vector>

struct qixLutSettings;

class qixGraphShape {
 public:
  virtual ~qixGraphShape() = default;
  // The integer bounding rectangle (the floor of the minima and the ceiling
  // of the maxima for rulers and outlines).
  virtual qixRect GetBoundingRect() const = 0;
  // Whether the point lies inside the shape (the histogram passes 1.0).
  virtual bool Contains(float x, float y, float tolerance) const = 0;
  // The points a profile follows, in drawing order: a ruler's two ends or a
  // freehand line's vertices; empty for shapes that have no profile.
  virtual std::vector<qixPointF> GetProfilePoints() const = 0;
};

class qixGraphData {
 public:
  virtual ~qixGraphData() = default;
  // Fills the result for the image and shape: the look-up tables (the
  // view's image adjustments) are applied to the raster when a shape is
  // given; the plane index becomes the option "zindex"; the graph size is
  // in screen pixels. Exceptions of the rendering and of metadata reading
  // pass on; the result buffer is then left as it was.
  virtual void Calculate(qixBuffer& result, qixImage& image, const qixGraphShape* shape,
                         const qixLutSettings& luts, const qixImageOptions& options, int planeIndex,
                         const std::pair<int, int>& graphSize) = 0;

  // The region a shape covers in image pixels: its bounding rectangle moved
  // by half the image's size, at least one pixel wide and high (a ruler
  // lying exactly on a pixel row still has a row of pixels).
  static qixRect RegionInImage(const qixImage& image, const qixGraphShape& shape);
  // The look-up-table settings for an 8-bit raster: an input window given
  // at another depth (low and high) is rescaled to 8 bits, truncated.
  static qixLutSettings LutsFor8Bits(const qixLutSettings& luts);
};

// Result: the buffer "RGB histograms" of three tables of 256 unsigned 32-bit
// counts, one per byte of the rendered 8-bit blue-first pixel (so blue,
// green, red). Without a shape the whole image is counted and no look-up
// tables are applied; with one, only the pixels inside it.
class qixHistogramData final : public qixGraphData {
 public:
  void Calculate(qixBuffer& result, qixImage& image, const qixGraphShape* shape, const qixLutSettings& luts,
                 const qixImageOptions& options, int planeIndex, const std::pair<int, int>& graphSize) override;

  // The raster of a region of width x height pixels: the region itself when
  // it is smaller in both directions than the fit of its longer side to
  // 1024 pixels, else that fit.
  static qixSize RasterSize(std::int32_t width, std::int32_t height);
};

// Result: 3 bytes (red, green, blue) per sample along the shape's points,
// taken on a raster of about four pixels per graph pixel along the region's
// diagonal. Shapes without profile points give an empty result.
class qixLineProfileData final : public qixGraphData {
 public:
  void Calculate(qixBuffer& result, qixImage& image, const qixGraphShape* shape, const qixLutSettings& luts,
                 const qixImageOptions& options, int planeIndex, const std::pair<int, int>& graphSize) override;

  // The raster of a region of width x height pixels for a graph of the
  // width.
  static qixSize RasterSize(std::int32_t width, std::int32_t height, int graphWidth);
};
