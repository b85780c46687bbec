/*
 * Turns a stored element or an existing annotation into a new object of the right concrete class,
 * owned by the caller. Reading picks the class by a type word, cloning by trying runtime casts in
 * a fixed order. Both give null when nothing matches, so callers have to check, and a new shape
 * class needs an entry in each.
 */
#include "annotations/qixAnnotationFactory.h"

#include "annotations/qixAnnotationXml.h"
#include "annotations/qixBitmapAnnotation.h"
#include "annotations/qixCircleAnnotation.h"
#include "annotations/qixPointerAnnotation.h"
#include "annotations/qixRectangleAnnotation.h"
#include "annotations/qixRulerAnnotation.h"

namespace {

template <class T>
std::unique_ptr<qixAnnotation> CopyAs(const qixAnnotation& annotation)
{
  // The shapes derive virtually from qixAnnotation, which rules out static_cast here. The copy is
  // built from the T part alone, so whatever a more derived class adds is left behind.
  if (const T* shape = dynamic_cast<const T*>(&annotation))
    return std::make_unique<T>(*shape);
  return nullptr;
}

}  // namespace

std::unique_ptr<qixAnnotation> CreateAnnotationFromXml(const qixXmlNode* element,
                                                       const qixAnnotationTransform& transform,
                                                       bool pixels)
{
  if (!element)
    return nullptr;
  // A missing attribute matches no word below and ends in null.
  const qixString type = ReadXmlAttributeText(element, "type");
  if (type == "freehand")
    return std::make_unique<qixFreehandAnnotation>(element, transform, pixels);
  if (type == "rectangle")
    return std::make_unique<qixRectangleAnnotation>(element, transform, pixels);
  if (type == "circle")
    return std::make_unique<qixCircleAnnotation>(element, transform, pixels);
  if (type == "linearmeasure")
    return std::make_unique<qixRulerAnnotation>(element, transform, pixels);
  if (type == "pointer")
    return std::make_unique<qixPointerAnnotation>(element, transform, pixels);
  if (type == "pin")
    return std::make_unique<qixPinAnnotation>(element, transform);
  if (type == "counter")
    return std::make_unique<qixCountAnnotation>(element, transform);
  return nullptr;
}

std::unique_ptr<qixAnnotation> CloneAnnotation(const qixAnnotation& annotation)
{
  using Copier = std::unique_ptr<qixAnnotation> (*)(const qixAnnotation&);
  // Order matters: an annotation that is several of these classes is copied as the first match, so
  // a derived class has to stand before its base.
  static constexpr Copier kCopiers[] = {
      &CopyAs<qixRectangleAnnotation>, &CopyAs<qixFreehandAnnotation>, &CopyAs<qixCircleAnnotation>,
      &CopyAs<qixRulerAnnotation>,     &CopyAs<qixPointerAnnotation>,  &CopyAs<qixPinAnnotation>,
      &CopyAs<qixCountAnnotation>,
  };
  for (Copier copy : kCopiers)
    if (std::unique_ptr<qixAnnotation> result = copy(annotation))
      return result;
  return nullptr;
}
