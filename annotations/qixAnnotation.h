#pragma once
// qixAnnotation: the abstract base of every annotation shape (ruler,
// freehand and rectangle, circle, pointer, and the icon annotations pin and
// count). A shape keeps its geometry in image pixels as floats measured from
// the image centre, and carries the transform of its image to turn them into
// whole nanometres for measurements and files.
//
// Shapes derive virtually from this class, so that a viewer annotation can
// derive from a shape and from the viewer's own base and still hold one
// qixAnnotation part.
//
// Units and frames: points are image pixels from the image centre; "scale"
// arguments are image pixels per view pixel, so that a tolerance of 6 x scale
// is 6 pixels on the screen; angles are degrees; measurements are nanometres
// (lengths) and square nanometres (areas). Measurement kinds: 1 length
// (perimeter of a closed outline, radius of a circle), 2 area; the measure
// type is the bit set of the kinds shown (kind k is bit k - 1).
//
// Every operation that changes the geometry ends with OnChanged, which the
// viewer's classes replace to drop cached drawing data.
//
// Failures: only the readers throw (qixException code 9 for an integer
// outside int32 in the file). Thread-safety: none; one thread at a time
// (const operations of some shapes fill caches).
#include "annotations/qixAnnotationTransform.h"
#include "foundation/qixColor.h"
#include "foundation/qixGeometry.h"
#include "foundation/qixPolygon.h"
#include "foundation/qixString.h"
#include "foundation/qixXmlDocument.h"

#include <cstdint>
#include <vector>

// Handle indices of a shape (vertex, outline point or end index).
using qixHandleList = std::vector<std::int32_t>;

// Measurement kinds.
inline constexpr int kMeasureLength = 1;
inline constexpr int kMeasureArea = 2;

class qixAnnotation {
 public:
  // Colour black, owner empty, not drawing, view position (0, 0), no points.
  qixAnnotation(const qixAnnotationTransform& transform, std::int32_t measureType);
  // Member-wise copy, the polygon with its points and cached box.
  qixAnnotation(const qixAnnotation&) = default;
  qixAnnotation& operator=(const qixAnnotation&) = delete;
  virtual ~qixAnnotation() = default;

  // --- The virtual operations, in slot order --------------------------

  // The image point rounded to whole pixels lies in GetBoundingRect grown by
  // 8 x scale (truncated) in width and height, and HitTestShape agrees. The
  // view point is for the icon annotations.
  virtual bool HitTest(const qixPointF& imagePoint, const qixPoint& viewPoint, float scale) const;
  virtual bool ContainsPoint(const qixPointF& point) const;
  virtual qixPointF GetCentre() const = 0;
  // TransformPointRounded of GetCentre.
  virtual qixPoint GetPhysicalCentre() const;
  virtual qixRect GetBoundingRect() const = 0;
  // Width x height of GetBoundingRect, in 64 bits.
  virtual std::int64_t GetBoundsArea() const;
  virtual void SetMeasureType(std::int32_t measureType);
  virtual std::int32_t GetMeasureType() const;
  // The text shown beside the shape; empty in the base.
  virtual qixString GetMeasurementText() const;
  // True when the release ends drawing; false in the base.
  virtual bool OnPointerUp(const qixPointF& point, float scale);
  virtual void FinishDrawing(const qixPointF& point);
  virtual bool IsPointByPoint() const;
  // Drawing on, colour set.
  virtual void StartDrawing(const qixPointF& point, const qixColor& colour, bool continuous);
  virtual void DrawTo(const qixPointF& point, bool continuous, float viewAngle, float scale) = 0;
  // Drawing off.
  virtual void EndDrawing();
  virtual void Rotate(float degrees) = 0;
  virtual void MoveBy(const qixPointF& offset) = 0;
  // MoveBy the point minus GetCentre.
  virtual void MoveTo(const qixPointF& point);
  // The type word of the XML form ("freehand", "circle", ...).
  virtual qixString GetTypeName() const = 0;
  // Translation key without brackets ("AnnotateCircle", ...).
  virtual qixString GetDisplayNameKey() const = 0;
  // Style class of the icon shown in lists and menus.
  virtual qixString GetIconClass() const = 0;
  // Where the label goes, and a side code for the viewer's label placement.
  virtual void GetLabelAnchor(float viewAngle, bool mirrored, qixPointF& anchor,
                              std::int32_t& sideCode) const = 0;
  virtual qixColor GetColour() const;
  virtual void SetColour(const qixColor& colour);
  // Empty for a measurement not above 0; FormatArea for an area, else
  // FormatLength (unit chosen from the value, unit text appended).
  virtual qixString FormatMeasurement(int kind) const;
  // Nanometres or square nanometres, or -1 when the shape has no such
  // measurement; isArea tells which.
  virtual double Measure(int kind, bool& isArea) const;
  // Appends the shape's "annotation" element to the parent and returns it.
  virtual qixXmlNode* WriteXml(qixXmlNode* parent, qixXmlDom* document) const = 0;
  virtual qixString GetMeasurementLabelKey(int kind) const;
  virtual bool IsMeasurementOnByDefault(int kind) const;
  virtual bool IsShape() const;
  virtual bool IsMarker() const;
  // The outline points (the polygon member; the circle builds its own).
  virtual const qixPolygon& GetOutline() const;
  virtual const qixPolygon& GetPolygon() const;
  virtual void RemoveVertices(const std::vector<std::size_t>& indices);
  virtual void MoveHandles(const qixHandleList& handles, const qixPointF& offset,
                           const qixPointF& position);
  virtual qixHandleList InsertVertex(float scale, const qixPointF& point);
  virtual qixString GetResizeCursor(float scale, float viewAngle, const qixPointF& point) const;
  virtual bool IsEditable() const;
  // Handles inside the parallelogram of the consecutive corners a, b, c.
  virtual qixHandleList FindHandlesInArea(float scale, const qixPointF& a, const qixPointF& b,
                                          const qixPointF& c) const;
  virtual qixHandleList FindHandles(float scale, const qixPointF& point) const;
  virtual std::vector<qixPointF> GetHandles() const;
  virtual bool HitTestShape(const qixPointF& point, float scale) const = 0;
  // Re-expresses the geometry for another image of the same slide: each
  // point to nanometres with the current transform, plus the offset in
  // nanometres, back with the target transform. The caller installs the
  // target transform afterwards (SetTransform).
  virtual void ConvertCoordinates(const qixAnnotationTransform& target, const qixPoint& offsetNm) = 0;
  virtual void OnChanged();

  // A process-wide count of the changes that can alter how any shape is
  // drawn (geometry, colour, measurement, its state's title and shape);
  // never 0. A picture made while it was equal is current. Any thread.
  static std::uint64_t GetChangeCount();
  static void NoteChange();

  // --- Plain members --------------------------------------------------

  const qixAnnotationTransform& GetTransform() const { return m_transform; }
  void SetTransform(const qixAnnotationTransform& transform) { m_transform = transform; }
  const qixString& GetOwner() const { return m_owner; }
  void SetOwner(const qixString& owner) { m_owner = owner; }
  bool IsDrawing() const { return m_drawing; }
  bool IsReadFromFile() const { return m_readFromFile; }
  // The view position that the icon annotations' HitTest adds to their
  // icon rectangle (view pixels).
  const qixPoint& GetViewPosition() const { return m_viewPosition; }
  void SetViewPosition(const qixPoint& position) { m_viewPosition = position; }

 protected:
  // Appends the "annotation" element with "type", "displayname" and "color"
  // ("#rrggbb") to the parent and returns it; the shape appends its own
  // children. The owner is not written here.
  qixXmlNode* WriteXmlBase(qixXmlNode* parent, qixXmlDom* document) const;
  // Reads "color" (qixColor::SetColorByName; missing or unknown: black) and
  // "owner" (missing: empty) of an "annotation" element.
  void ReadColourAndOwner(const qixXmlNode* element);
  // The point map of ConvertCoordinates for one point.
  qixPointF ConvertPoint(const qixPointF& point, const qixAnnotationTransform& target,
                         const qixPoint& offsetNm) const;

  qixAnnotationTransform m_transform;
  qixColor m_colour;
  qixString m_owner;
  std::int32_t m_measureType;
  bool m_drawing = false;
  bool m_readFromFile = false;
  qixPoint m_viewPosition;
  qixPolygon m_polygon;
};

// --- Hit-test helpers shared by the shapes -------------------------------

// The point lies within tolerance / 2 of the segment (of the nearer end when
// its foot falls outside the segment, or of the point itself for a segment
// of length 0).
bool IsNearSegment(const qixPointF& point, const qixPointF& start, const qixPointF& end,
                   float tolerance);
// The distance from the point to the segment as IsNearSegment measures it.
double DistanceToSegment(const qixPointF& point, const qixPointF& start, const qixPointF& end);
// Within 6 x scale of a segment of the polyline (closed: the closing segment
// is tried first). False with fewer than 2 points.
bool IsNearPolyline(const qixPointF& point, const std::vector<qixPointF>& points, float scale,
                    bool closed);
// The point lies in the parallelogram of the consecutive corners a, b, c
// (edges included).
bool IsInParallelogram(const qixPointF& point, const qixPointF& a, const qixPointF& b,
                       const qixPointF& c);
// The resize cursor class of a direction in degrees: "resizeh",
// "resizetlbr", "resizev" or "resizebltr" by 45-degree sectors centred on
// 0, 45, 90 and 135 (modulo 180). The angle is brought into range once.
qixString GetResizeCursorClass(double degrees);
// max(|dx|, |dy|).
float ChebyshevDistance(const qixPointF& a, const qixPointF& b);
