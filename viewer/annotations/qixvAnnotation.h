#pragma once
// The viewer's annotation objects: each derives from a model shape
// (annotations/) and from qixvAnnotation, and adds the drawable form of the
// shape: vertex buffers of the render device, built on first request and
// kept per power-of-two level size (line shapes) or per size variant
// (icons), dropped whenever the shape changes.
//
//   qixvAnnotation            abstract base, the geometry cache
//   qixvFreehandAnnotation    open or closed polylines (and loaded rectangles)
//   qixvRectangleAnnotation   rectangles made by the drawing tool
//   qixvCircleAnnotation      circles (360 segments)
//   qixvRulerAnnotation       a line with a tick at each end
//   qixvPointerAnnotation     arrows (the model's outline)
//   qixvBitmapAnnotation      icons: pins and counting marks
//
// Every base is virtual: qixAnnotation is one part shared by every path. A
// viewer object is made as a copy of a model object (every model field);
// the model object stays with its creator. Picking stays with the model.
//
// Frames: line vertices are centred image pixels; icon vertices are screen
// pixels around the icon's point. Geometry is owned by the annotation and
// its vertex buffers by the geometry; the device that made them must
// outlive them (the scene renderer releases annotation geometry first).
//
// Main thread only.
#include "annotations/qixAnnotation.h"
#include "annotations/qixBitmapAnnotation.h"
#include "annotations/qixCircleAnnotation.h"
#include "annotations/qixFreehandAnnotation.h"
#include "annotations/qixPointerAnnotation.h"
#include "annotations/qixRectangleAnnotation.h"
#include "annotations/qixRulerAnnotation.h"
#include "viewer/render/qixvRenderDevice.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class qixvSceneView;

// One cached drawable form: the vertex buffer (never null in a stored
// record) and the lengths of the consecutive triangle strips in it.
struct qixvAnnotationGeometry {
  std::unique_ptr<qixvVertexBuffer> buffer;
  std::vector<std::int32_t> stripCounts;
};

class qixvAnnotation : public virtual qixAnnotation {
 public:
  static constexpr int kLevelCount = 16;

  ~qixvAnnotation() override;
  qixvAnnotation(const qixvAnnotation&) = delete;
  qixvAnnotation& operator=(const qixvAnnotation&) = delete;

  // --- Own virtual operations, in slot order --------------------------

  // The cached geometry. byLevel: line geometry for the smallest power of
  // two d >= size (d = 1 up to size 1; sizes from 32768 share the last
  // record, built for whichever asked first); otherwise the icon geometry
  // of the variant (1 large, anything else normal). Built on first request;
  // null when the shape has nothing to draw (no record is kept, so it is
  // asked again next time). Device failures propagate and leave no record.
  virtual const qixvAnnotationGeometry* GetGeometry(float size, qixvRenderDevice& device, bool byLevel,
                                                    std::int32_t variant);
  // Where the title tag goes, in screen pixels of the view, and the side
  // code of the shape's label anchor.
  virtual qixPoint GetTagScreenPosition(const qixvSceneView& view, std::int32_t& side) const;
  // The line strips at a level size (line width 4 x levelSize); appends one
  // strip length per strip. Empty when there is nothing to draw.
  virtual std::vector<qixvVertex> BuildLevelVertices(std::vector<std::int32_t>& stripCounts,
                                                     float levelSize) const = 0;
  // The icon quad of a variant; empty for line shapes.
  virtual std::vector<qixvVertex> BuildVariantVertices(std::vector<std::int32_t>& stripCounts,
                                                       std::int32_t variant) const;

  // Every shape change drops the geometry.
  void OnChanged() override;
  // Deletes all 18 geometry records with their buffers.
  void ReleaseGeometry();
  // The line strips at the level size that GetGeometry would use for
  // `size`, appended to `out` with one length per strip in `stripCounts`,
  // without a device buffer (the scene renderer draws many shapes from one
  // buffer). False when there is nothing to draw.
  bool AppendLevelVertices(float size, std::vector<qixvVertex>& out, std::vector<std::int32_t>& stripCounts) const;
  // Changes with every change of the shape's geometry (and differs between
  // annotations): what was built from it is current while this is equal.
  std::uint64_t GetGeometryVersion() const { return m_geometryVersion; }

  // The cached records, null when not built (for the renderer's statistics
  // and for tests).
  const qixvAnnotationGeometry* GetLevelGeometry(int index) const;
  const qixvAnnotationGeometry* GetIconGeometry(std::int32_t variant) const;

  // Drawing opacity and title-tag visibility, animated by the renderer
  // between frames; both start at 1.
  float opacity = 1.0f;
  float tagOpacity = 1.0f;
  // Where the renderer last drew an icon, in pixels of the whole view
  // (set only by renderers that store screen positions).
  qixPoint screenPosition;

 protected:
  // Geometry empty. The model part is initialised by the concrete class.
  qixvAnnotation();

 private:
  std::array<std::unique_ptr<qixvAnnotationGeometry>, kLevelCount> m_levelGeometry;
  std::unique_ptr<qixvAnnotationGeometry> m_iconGeometry;
  std::unique_ptr<qixvAnnotationGeometry> m_largeIconGeometry;
  std::uint64_t m_geometryVersion;
};

class qixvFreehandAnnotation : public virtual qixvAnnotation, public virtual qixFreehandAnnotation {
 public:
  explicit qixvFreehandAnnotation(const qixFreehandAnnotation& model);
  // The stroke points as one strip, closed when the shape is; empty with
  // fewer than two vertices.
  std::vector<qixvVertex> BuildLevelVertices(std::vector<std::int32_t>& stripCounts,
                                             float levelSize) const override;
};

class qixvRectangleAnnotation final : public virtual qixvFreehandAnnotation,
                                      public virtual qixRectangleAnnotation {
 public:
  explicit qixvRectangleAnnotation(const qixRectangleAnnotation& model);
};

class qixvCircleAnnotation final : public virtual qixvAnnotation, public virtual qixCircleAnnotation {
 public:
  explicit qixvCircleAnnotation(const qixCircleAnnotation& model);
  // 360 points, one per degree, as one closed strip; empty for radius 0.
  std::vector<qixvVertex> BuildLevelVertices(std::vector<std::int32_t>& stripCounts,
                                             float levelSize) const override;
};

class qixvRulerAnnotation final : public virtual qixvAnnotation, public virtual qixRulerAnnotation {
 public:
  explicit qixvRulerAnnotation(const qixRulerAnnotation& model);
  // The line, then a tick across each end (half length min(12 x level
  // size, length / 5)); empty when the ends are equal.
  std::vector<qixvVertex> BuildLevelVertices(std::vector<std::int32_t>& stripCounts,
                                             float levelSize) const override;
};

class qixvPointerAnnotation final : public virtual qixvAnnotation, public virtual qixPointerAnnotation {
 public:
  explicit qixvPointerAnnotation(const qixPointerAnnotation& model);
  // The arrow's outline as one closed strip; empty when tip and tail are
  // equal.
  std::vector<qixvVertex> BuildLevelVertices(std::vector<std::int32_t>& stripCounts,
                                             float levelSize) const override;
  // The model's outline cache is emptied too.
  void OnChanged() override;
};

class qixvBitmapAnnotation : public virtual qixvAnnotation, public virtual qixBitmapAnnotation {
 public:
  // Icons have no line geometry.
  std::vector<qixvVertex> BuildLevelVertices(std::vector<std::int32_t>& stripCounts,
                                             float levelSize) const override;
  // One strip of 4: the icon rectangle around the point (x 1.2 for variant
  // 1), textured with the icon's cell of the glyph atlas.
  std::vector<qixvVertex> BuildVariantVertices(std::vector<std::int32_t>& stripCounts,
                                               std::int32_t variant) const override;
  // The label anchor moved right by the icon's extent right of its point:
  // a whole icon width for anchors 0, 2 and 6, half for 4, 5 and 8, none
  // for 1, 3 and 7 (24 and 12 pixels at interface scale 1).
  qixPoint GetTagScreenPosition(const qixvSceneView& view, std::int32_t& side) const override;

 protected:
  qixvBitmapAnnotation();
};

class qixvPinAnnotation final : public virtual qixvBitmapAnnotation, public virtual qixPinAnnotation {
 public:
  explicit qixvPinAnnotation(const qixPinAnnotation& model);
};

class qixvCountAnnotation final : public virtual qixvBitmapAnnotation, public virtual qixCountAnnotation {
 public:
  explicit qixvCountAnnotation(const qixCountAnnotation& model);
};

// The viewer object of the model's class, as a copy of it: freehand family
// (rectangles included), circle, ruler, pointer, pin, count; null for any
// other class.
std::unique_ptr<qixvAnnotation> WrapAnnotation(const qixAnnotation& model);

// The viewer object of the first element of the text (one "annotation"
// element), read in pixel floats unless the transform writes nanometres.
// Null when the text holds no element or the element is no known shape.
// The text is checked against the XML size and depth limits first;
// malformed text throws kXmlErrorCode, reading errors pass on.
std::unique_ptr<qixvAnnotation> CreateViewerAnnotationFromXml(const qixString& text,
                                                              const qixAnnotationTransform& transform);
