#pragma once
// What the report tests over an image document share: a stored green
// rectangle and a stored count mark, added as the user's drawing adds them.
#include "annotations/qixBitmapAnnotation.h"
#include "annotations/qixRectangleAnnotation.h"
#include "viewer/annotations/qixvAnnotation.h"
#include "viewer/annotations/qixvState.h"
#include "viewer/documents/qixvImageDocument.h"

#include <memory>

namespace reporttest {

inline void AddRectangle(qixvImageDocument& document, float x1, float y1, float x2, float y2, const char* title = "")
{
  const qixAnnotationTransform t = document.Annotations().GetAnnotationTransform();
  qixRectangleAnnotation model(x1, y1, x2, y2, 0, t, 0.0f);
  model.SetColour(qixColor(0.0f, 1.0f, 0.0f));
  auto state = std::make_unique<qixvState>(qixPointF{(x1 + x2) / 2, (y1 + y2) / 2}, 1.0f, t, WrapAnnotation(model));
  state->SetTitle(title);
  document.Annotations().AddStoredAnnotation(std::move(state));
}

inline void AddMark(qixvImageDocument& document, float x, float y, const char* icon)
{
  const qixAnnotationTransform t = document.Annotations().GetAnnotationTransform();
  qixCountAnnotation model(t);
  model.SetIcon(icon);
  model.SetPosition({x, y});
  document.Annotations().AddStoredAnnotation(std::make_unique<qixvState>(qixPointF{x, y}, 1.0f, t, WrapAnnotation(model)));
}

}  // namespace reporttest
