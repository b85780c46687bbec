/*
 * Turns annotation shapes into triangle strips and caches them in vertex buffers. A request picks
 * a cache slot from the size or icon variant, and an empty slot is filled by the shape's own
 * virtual build method and the device. A shape change empties the slots and takes a new geometry
 * version, by which holders of copied vertices can tell that theirs are out of date. The line
 * shapes differ only in the points they pass to a common strip helper, while icons supply one
 * textured quad. The functions at the end choose the viewer class for a model object or for XML
 * text.
 */
#include "viewer/annotations/qixvAnnotation.h"

#include "annotations/qixAnnotationFactory.h"
#include "annotations/qixAnnotationTransform.h"
#include "annotations/qixAnnotationXml.h"
#include "foundation/qixXmlDocument.h"
#include "viewer/annotations/qixvPolylineGeometry.h"
#include "viewer/render/qixvSceneView.h"

#include <cmath>
#include <numbers>

namespace {

// Level sizes beyond this are treated as this (the last record is shared by
// everything from 32768 up anyway); keeps the power of two finite.
constexpr float kLargestLevelSize = 1073741824.0f;

// The smallest power of two d >= size (1 up to size 1) and log2 d.
void FindLevel(float size, float& levelSize, int& index)
{
  // Size 5 doubles through 2 and 4 to levelSize 8 with index 3. The index can go up to 30, past
  // the end of the cache, so whoever uses it as a slot must limit it.
  levelSize = 1.0f;
  index = 0;
  // Written as a negation so that NaN also ends up at level 1.
  if (!(size > 1.0f))
    return;
  const float capped = size < kLargestLevelSize ? size : kLargestLevelSize;
  while (levelSize < capped) {
    levelSize *= 2.0f;
    ++index;
  }
}

// Appends one strip to the list.
void AppendStrip(std::vector<qixvVertex>& out, std::vector<std::int32_t>& stripCounts,
                 const std::vector<qixPointF>& points, float width, bool closed)
{
  std::int32_t count = 0;
  const std::vector<qixvVertex> strip = BuildPolylineVertices(points, width, closed, count);
  // A strip without vertices gets no entry, so the counts always describe strips that exist.
  if (count == 0)
    return;
  // Only the first count vertices belong to the strip; the returned vector may be longer. Copying
  // exactly these keeps the sum of stripCounts equal to the vertices appended, which is how
  // consecutive strips are told apart.
  out.insert(out.end(), strip.begin(), strip.begin() + count);
  stripCounts.push_back(count);
}

qixPointF Offset(const qixPointF& p, const qixPointF& d)
{
  return {p.x + d.x, p.y + d.y};
}

// Geometry versions are never reused (main thread only).
std::uint64_t NextGeometryVersion()
{
  // The first version handed out is 1, so 0 never matches an annotation.
  static std::uint64_t next = 0;
  return ++next;
}

}  // namespace

// ---------------------------------------------------------------------------
// qixvAnnotation

qixvAnnotation::qixvAnnotation() : m_geometryVersion(NextGeometryVersion()) { NoteChange(); }

qixvAnnotation::~qixvAnnotation()
{
  // The members would free the records by themselves; this call also takes a new version and
  // reports the change one last time.
  ReleaseGeometry();
}

const qixvAnnotationGeometry* qixvAnnotation::GetGeometry(float size, qixvRenderDevice& device, bool byLevel,
                                                          std::int32_t variant)
{
  float levelSize = 1.0f;
  int index = 0;
  std::unique_ptr<qixvAnnotationGeometry>* place = nullptr;
  if (byLevel) {
    FindLevel(size, levelSize, index);
    // Size 40000 gives levelSize 65536 and index 16, which falls back to slot 15, the slot of
    // 32768.
    place = &m_levelGeometry[static_cast<std::size_t>(index < kLevelCount ? index : kLevelCount - 1)];
  } else {
    // The size plays no part for icons.
    place = variant == 1 ? &m_largeIconGeometry : &m_iconGeometry;
  }
  // A stored record is returned without looking at the device, so one annotation must keep to one
  // device until ReleaseGeometry.
  if (*place)
    return place->get();
  // The record is stored only once its buffer exists: an empty shape or a
  // failing device leaves the place empty, and the next request tries again.
  auto record = std::make_unique<qixvAnnotationGeometry>();
  const std::vector<qixvVertex> vertices = byLevel ? BuildLevelVertices(record->stripCounts, levelSize)
                                                   : BuildVariantVertices(record->stripCounts, variant);
  if (vertices.empty())
    return nullptr;
  record->buffer = device.CreateVertexBuffer(vertices);
  if (!record->buffer)
    return nullptr;
  *place = std::move(record);
  // The annotation keeps ownership; the pointer is valid until the next ReleaseGeometry, which
  // every OnChanged triggers.
  return place->get();
}

qixPoint qixvAnnotation::GetTagScreenPosition(const qixvSceneView& view, std::int32_t& side) const
{
  qixPointF anchor;
  GetLabelAnchor(view.position.angle, view.position.mirror != 0, anchor, side);
  return view.ImageToScreen(anchor);
}

std::vector<qixvVertex> qixvAnnotation::BuildVariantVertices(std::vector<std::int32_t>& /*stripCounts*/,
                                                             std::int32_t /*variant*/) const
{
  // For a line shape, a GetGeometry call with byLevel false therefore returns null.
  return {};
}

void qixvAnnotation::OnChanged()
{
  ReleaseGeometry();
}

bool qixvAnnotation::AppendLevelVertices(float size, std::vector<qixvVertex>& out,
                                         std::vector<std::int32_t>& stripCounts) const
{
  float levelSize = 1.0f;
  int index = 0;
  FindLevel(size, levelSize, index);
  // The strips go into local vectors first, so the caller's vectors stay as they were when there
  // is nothing to draw. Nothing is cached here: each call builds the vertices again.
  std::vector<std::int32_t> counts;
  std::vector<qixvVertex> vertices = BuildLevelVertices(counts, levelSize);
  if (vertices.empty())
    return false;
  out.insert(out.end(), vertices.begin(), vertices.end());
  stripCounts.insert(stripCounts.end(), counts.begin(), counts.end());
  return true;
}

void qixvAnnotation::ReleaseGeometry()
{
  // The version moves on even when no record was built, because vertices from AppendLevelVertices
  // may be held elsewhere and must be seen as outdated.
  m_geometryVersion = NextGeometryVersion();
  NoteChange();
  for (auto& record : m_levelGeometry)
    record.reset();
  m_iconGeometry.reset();
  m_largeIconGeometry.reset();
}

const qixvAnnotationGeometry* qixvAnnotation::GetLevelGeometry(int index) const
{
  // Only looks up: an index outside the cache gives null, and an empty slot is not filled.
  if (index < 0 || index >= kLevelCount)
    return nullptr;
  return m_levelGeometry[static_cast<std::size_t>(index)].get();
}

const qixvAnnotationGeometry* qixvAnnotation::GetIconGeometry(std::int32_t variant) const
{
  return variant == 1 ? m_largeIconGeometry.get() : m_iconGeometry.get();
}

// ---------------------------------------------------------------------------
// Line shapes

qixvFreehandAnnotation::qixvFreehandAnnotation(const qixFreehandAnnotation& model)
    : qixAnnotation(model), qixvAnnotation(), qixFreehandAnnotation(model)
{
}

std::vector<qixvVertex> qixvFreehandAnnotation::BuildLevelVertices(std::vector<std::int32_t>& stripCounts,
                                                                   float levelSize) const
{
  std::vector<qixvVertex> out;
  if (GetPolygon().GetPointCount() < 2)
    return out;
  // The width grows with the level: at level size 8 the line is 32 image pixels wide.
  AppendStrip(out, stripCounts, GetStrokePoints(), 4.0f * levelSize, IsClosed());
  return out;
}

// Virtual bases are initialised by the most derived class alone, so the initialisers in
// qixvFreehandAnnotation's constructor do not run for them here. Every model base has to be named
// with the model again, or its fields would not be copied. The drawing itself is inherited from
// the freehand class.
qixvRectangleAnnotation::qixvRectangleAnnotation(const qixRectangleAnnotation& model)
    : qixAnnotation(model),
      qixvAnnotation(),
      qixFreehandAnnotation(model),
      qixvFreehandAnnotation(model),
      qixRectangleAnnotation(model)
{
}

qixvCircleAnnotation::qixvCircleAnnotation(const qixCircleAnnotation& model)
    : qixAnnotation(model), qixvAnnotation(), qixCircleAnnotation(model)
{
}

std::vector<qixvVertex> qixvCircleAnnotation::BuildLevelVertices(std::vector<std::int32_t>& stripCounts,
                                                                 float levelSize) const
{
  std::vector<qixvVertex> out;
  if (GetRadius() == 0.0f)
    return out;
  const qixPointF centre = GetCentre();
  std::vector<qixPointF> points;
  points.reserve(360);
  // Neighbouring points lie about 0.01745 x radius apart at every level, so a radius of 1000 gives
  // segments of some 17.5 pixels. The first point is not repeated; the closed flag joins the ends.
  for (int i = 0; i < 360; ++i)
    points.push_back(Offset(centre, RotatePoint({GetRadius(), 0.0f}, {0.0f, 0.0f}, i)));
  AppendStrip(out, stripCounts, points, 4.0f * levelSize, true);
  return out;
}

qixvRulerAnnotation::qixvRulerAnnotation(const qixRulerAnnotation& model)
    : qixAnnotation(model), qixvAnnotation(), qixRulerAnnotation(model)
{
}

std::vector<qixvVertex> qixvRulerAnnotation::BuildLevelVertices(std::vector<std::int32_t>& stripCounts,
                                                                float levelSize) const
{
  std::vector<qixvVertex> out;
  const qixPointF p1 = GetFirstEnd();
  const qixPointF p2 = GetSecondEnd();
  // Equal ends have no direction from which the ticks could be turned.
  if (p1 == p2)
    return out;
  const float width = 4.0f * levelSize;
  AppendStrip(out, stripCounts, {p1, p2}, width, false);
  const double dx = static_cast<double>(p2.x) - p1.x;
  const double dy = static_cast<double>(p2.y) - p1.y;
  // Converted to degrees, the unit in which RotatePoint is called throughout this code.
  const double angle = std::atan2(dy, dx) * 180.0 / std::numbers::pi;
  const float length = static_cast<float>(std::sqrt(dx * dx + dy * dy));
  // At level size 8, a line of length 1000 gets min(96, 200) = 96, and one of length 200 gets
  // min(96, 40) = 40. The limit keeps the ticks of a short line from outgrowing it; a whole tick
  // is twice this value.
  const float tick = std::min(12.0f * levelSize, length / 5.0f);
  // Each tick is a strip of its own, as it is not connected to the line or to the other tick.
  for (const qixPointF& end : {p1, p2}) {
    const qixPointF a = Offset(end, RotatePoint({tick, 0.0f}, {0.0f, 0.0f}, angle + 90.0));
    const qixPointF b = Offset(end, RotatePoint({tick, 0.0f}, {0.0f, 0.0f}, angle - 90.0));
    AppendStrip(out, stripCounts, {a, b}, width, false);
  }
  return out;
}

qixvPointerAnnotation::qixvPointerAnnotation(const qixPointerAnnotation& model)
    : qixAnnotation(model), qixvAnnotation(), qixPointerAnnotation(model)
{
}

std::vector<qixvVertex> qixvPointerAnnotation::BuildLevelVertices(std::vector<std::int32_t>& stripCounts,
                                                                  float levelSize) const
{
  std::vector<qixvVertex> out;
  if (GetTip() == GetTail())
    return out;
  AppendStrip(out, stripCounts, GetHandles(), 4.0f * levelSize, true);
  return out;
}

// Each qualified call reaches one base only, so both are needed: the first lets the model drop its
// outline, the second drops the buffers built from it. With the second alone, the next build could
// draw the old arrow.
void qixvPointerAnnotation::OnChanged()
{
  qixPointerAnnotation::OnChanged();
  qixvAnnotation::OnChanged();
}

// ---------------------------------------------------------------------------
// Icons

qixvBitmapAnnotation::qixvBitmapAnnotation() = default;

std::vector<qixvVertex> qixvBitmapAnnotation::BuildLevelVertices(std::vector<std::int32_t>& /*stripCounts*/,
                                                                 float /*levelSize*/) const
{
  // GetGeometry with byLevel true and AppendLevelVertices thus find nothing to draw for an icon.
  return {};
}

std::vector<qixvVertex> qixvBitmapAnnotation::BuildVariantVertices(std::vector<std::int32_t>& stripCounts,
                                                                   std::int32_t variant) const
{
  const float factor = variant == 1 ? 1.2f : 1.0f;
  const qixRect& icon = GetIconRect();
  const qixRectF& atlas = GetAtlasRect();
  // The rectangle is relative to the icon's point, so scaling its edges leaves the point in place:
  // an edge at 10 moves to 12. The atlas cell is not scaled, so the large variant stretches the
  // same image.
  const qixvRectF rect{static_cast<float>(icon.left) * factor, static_cast<float>(icon.top) * factor,
                       static_cast<float>(icon.right) * factor, static_cast<float>(icon.bottom) * factor};
  const auto quad =
      qixvRenderDevice::MakeQuadVertices(rect, qixvRectF{atlas.left, atlas.top, atlas.right, atlas.bottom});
  stripCounts.push_back(4);
  return {quad.begin(), quad.end()};
}

qixPoint qixvBitmapAnnotation::GetTagScreenPosition(const qixvSceneView& view, std::int32_t& side) const
{
  // The base has already converted the anchor to the screen, so the shift below is in screen
  // pixels and does not turn or scale with the view. The side code passes through unchanged.
  qixPoint point = qixvAnnotation::GetTagScreenPosition(view, side);
  switch (GetAnchor()) {
    case 0:
    case 2:
    case 6:
      point.x += GetIconWidth();
      break;
    case 4:
    case 5:
    case 8:
      point.x += GetIconWidth() / 2;
      break;
    default:
      break;
  }
  return point;
}

// As a virtual base, qixBitmapAnnotation has to receive the model here; the default constructor of
// qixvBitmapAnnotation could not pass it on.
qixvPinAnnotation::qixvPinAnnotation(const qixPinAnnotation& model)
    : qixAnnotation(model), qixvAnnotation(), qixBitmapAnnotation(model), qixvBitmapAnnotation(),
      qixPinAnnotation(model)
{
}

qixvCountAnnotation::qixvCountAnnotation(const qixCountAnnotation& model)
    : qixAnnotation(model), qixvAnnotation(), qixBitmapAnnotation(model), qixvBitmapAnnotation(),
      qixCountAnnotation(model)
{
}

// ---------------------------------------------------------------------------
// Making viewer objects

std::unique_ptr<qixvAnnotation> WrapAnnotation(const qixAnnotation& model)
{
  // A rectangle is a freehand too: it keeps its own drawing only as itself.
  if (const auto* rectangle = dynamic_cast<const qixRectangleAnnotation*>(&model))
    return std::make_unique<qixvRectangleAnnotation>(*rectangle);
  if (const auto* freehand = dynamic_cast<const qixFreehandAnnotation*>(&model))
    return std::make_unique<qixvFreehandAnnotation>(*freehand);
  if (const auto* circle = dynamic_cast<const qixCircleAnnotation*>(&model))
    return std::make_unique<qixvCircleAnnotation>(*circle);
  if (const auto* ruler = dynamic_cast<const qixRulerAnnotation*>(&model))
    return std::make_unique<qixvRulerAnnotation>(*ruler);
  if (const auto* pointer = dynamic_cast<const qixPointerAnnotation*>(&model))
    return std::make_unique<qixvPointerAnnotation>(*pointer);
  if (const auto* pin = dynamic_cast<const qixPinAnnotation*>(&model))
    return std::make_unique<qixvPinAnnotation>(*pin);
  if (const auto* count = dynamic_cast<const qixCountAnnotation*>(&model))
    return std::make_unique<qixvCountAnnotation>(*count);
  // Callers must expect null for a class not listed above.
  return nullptr;
}

std::unique_ptr<qixvAnnotation> CreateViewerAnnotationFromXml(const qixString& text,
                                                              const qixAnnotationTransform& transform)
{
  qixXmlDocument document;
  ParseAnnotationXml(document, text);
  const qixXmlNode* element = FindXmlElement(&document, qixString());
  if (element == nullptr)
    return nullptr;
  // The last argument asks for pixel floats, so it is the opposite of what the transform reports.
  const std::unique_ptr<qixAnnotation> model =
      CreateAnnotationFromXml(element, transform, !transform.WritesNanometres());
  if (!model)
    return nullptr;
  // The model is deleted on return; the viewer object is a full copy and does not depend on it.
  return WrapAnnotation(*model);
}
