#pragma once
// qixFreehandAnnotation: a polygon of image-pixel vertices, closed (an
// outline measured by area and perimeter) or open (a polyline measured by
// length); type word "freehand". A freehand of special type 1 is a
// rectangle: shown, edited and written as one (qixRectangleAnnotation
// derives from this class to draw rectangles, and every rectangle read back
// from a file is a freehand of special type 1).
//
// The vertices are the polygon member of qixAnnotation, in drawing order; the
// vertex index is the handle index.
//
// XML children, in order: "measuretype", "closed" ("1"/"0"), "pointlist"
// with one "point" ("x", "y") per vertex (whole nanometres when the transform
// writes nanometres, else pixel floats), and "specialtype" "rectangle" for
// rectangles only.
#include "annotations/qixAnnotation.h"

class qixFreehandAnnotation : public virtual qixAnnotation {
 public:
  // No vertices, dragging off, point by point on.
  qixFreehandAnnotation(const qixAnnotationTransform& transform, std::int32_t measureType,
                        bool closed);
  // Reads an "annotation" element (pixels: pixel floats rather than
  // nanometres). Throws code 9 for an integer outside int32.
  qixFreehandAnnotation(const qixXmlNode* element, const qixAnnotationTransform& transform,
                        bool pixels);
  qixFreehandAnnotation(const qixFreehandAnnotation&) = default;

  bool IsClosed() const { return m_closed; }
  // 0 plain freehand, 1 rectangle.
  std::int32_t GetSpecialType() const { return m_specialType; }
  void SetVertices(const std::vector<qixPointF>& vertices);

  // Perimeter (closed) or length (open) in nanometres of the rounded
  // vertices, or -1 with fewer than 2 vertices.
  double GetPerimeter() const;
  // Shoelace area in square nanometres of the rounded vertices, or -1 when
  // open or with fewer than 3 vertices.
  double GetArea() const;

  // The line to draw, with sharp corners (turns of more than a right angle)
  // blunted into two points 2 pixels either side of the vertex.
  std::vector<qixPointF> GetStrokePoints() const;

  qixPointF GetCentre() const override;
  qixRect GetBoundingRect() const override;
  bool ContainsPoint(const qixPointF& point) const override;
  bool HitTestShape(const qixPointF& point, float scale) const override;
  double Measure(int kind, bool& isArea) const override;
  // Area (closed, area bit, more than 2 vertices), " / ", then perimeter or
  // length (length bit); empty with fewer than 2 vertices or on an image
  // without nanometres per pixel.
  qixString GetMeasurementText() const override;
  qixString GetMeasurementLabelKey(int kind) const override;
  void StartDrawing(const qixPointF& point, const qixColor& colour, bool continuous) override;
  void DrawTo(const qixPointF& point, bool continuous, float viewAngle, float scale) override;
  // Always false: the drawing tool decides when a freehand is complete.
  bool OnPointerUp(const qixPointF& point, float scale) override;
  void FinishDrawing(const qixPointF& point) override;
  bool IsPointByPoint() const override;
  // About the image centre (0, 0).
  void Rotate(float degrees) override;
  void MoveBy(const qixPointF& offset) override;
  std::vector<qixPointF> GetHandles() const override;
  bool IsEditable() const override;
  qixHandleList FindHandles(float scale, const qixPointF& point) const override;
  qixHandleList FindHandlesInArea(float scale, const qixPointF& a, const qixPointF& b,
                                  const qixPointF& c) const override;
  // Plain freehands move each listed vertex; a rectangle with 4 corners
  // moves the first listed corner and keeps its side directions and the
  // opposite corner.
  void MoveHandles(const qixHandleList& handles, const qixPointF& offset,
                   const qixPointF& position) override;
  // Inserts the point into the first segment within 0.5 x scale of it (the
  // closing segment first, at index 0); returns [index] or nothing.
  qixHandleList InsertVertex(float scale, const qixPointF& point) override;
  // Indices refer to the list before any removal.
  void RemoveVertices(const std::vector<std::size_t>& indices) override;
  // Rectangles with 4 corners only: the cursor of the corner within
  // 5 x scale.
  qixString GetResizeCursor(float scale, float viewAngle, const qixPointF& point) const override;
  qixString GetTypeName() const override;
  qixString GetDisplayNameKey() const override;
  qixString GetIconClass() const override;
  void GetLabelAnchor(float viewAngle, bool mirrored, qixPointF& anchor,
                      std::int32_t& sideCode) const override;
  qixXmlNode* WriteXml(qixXmlNode* parent, qixXmlDom* document) const override;
  void ConvertCoordinates(const qixAnnotationTransform& target, const qixPoint& offsetNm) override;

 protected:
  // For qixRectangleAnnotation: closed, special type 1.
  struct RectangleTag {};
  explicit qixFreehandAnnotation(RectangleTag);

  bool m_dragging = false;
  bool m_pointByPoint = true;
  bool m_fixMovingVertex = false;
  bool m_closed = false;
  std::int32_t m_specialType = 0;

 private:
  void MoveRectangleCorner(std::size_t k, const qixPointF& offset);
};
