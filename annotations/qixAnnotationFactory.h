#pragma once
// Building annotations whose concrete class the caller does not choose.
#include "annotations/qixAnnotation.h"

#include <memory>

// The shape described by an "annotation" element, by its "type" attribute
// compared exactly: "freehand", "rectangle" (the corner form), "circle",
// "linearmeasure" (ruler), "pointer", "pin", "counter". Any other type word,
// or none, gives null. pixels: the outline shapes' coordinates are pixel
// floats rather than whole nanometres (the icons follow their own rule).
// Reading errors of a shape (qixException code 9 for an integer outside
// int32) propagate; the partly built object is destroyed.
std::unique_ptr<qixAnnotation> CreateAnnotationFromXml(const qixXmlNode* element,
                                                       const qixAnnotationTransform& transform,
                                                       bool pixels);

// A model copy of the annotation, of the first of these classes that it is
// or derives from: rectangle, freehand, circle, ruler, pointer, pin, count
// (so a viewer's annotation is copied without its drawing data). Null for
// any other class.
std::unique_ptr<qixAnnotation> CloneAnnotation(const qixAnnotation& annotation);
