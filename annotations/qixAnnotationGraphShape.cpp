/*
 * Presents an annotation to graph code as an area and as a list of profile points. Each call asks
 * the referenced annotation afresh, so answers follow its current shape; only the profile depends
 * on its concrete type.
 */
#include "annotations/qixAnnotationGraphShape.h"

#include "annotations/qixFreehandAnnotation.h"
#include "annotations/qixRulerAnnotation.h"

qixRect qixAnnotationGraphShape::GetBoundingRect() const
{
  return m_annotation.GetBoundingRect();
}

bool qixAnnotationGraphShape::Contains(float x, float y, float) const
{
  return m_annotation.ContainsPoint({x, y});
}

std::vector<qixPointF> qixAnnotationGraphShape::GetProfilePoints() const
{
  if (const auto* ruler = dynamic_cast<const qixRulerAnnotation*>(&m_annotation))
    return {ruler->GetFirstEnd(), ruler->GetSecondEnd()};
  if (const auto* freehand = dynamic_cast<const qixFreehandAnnotation*>(&m_annotation))
    return freehand->GetPolygon().GetPoints();
  return {};
}
