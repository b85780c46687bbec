#pragma once
// What the view's tools need of an image document to place annotations in
// it: the transform of its image and the operation that takes a finished
// state over. The image document implements it beside qixvDocument; the
// tool manager finds it with a cast of the document.
#include "annotations/qixAnnotationTransform.h"

#include <memory>

class qixvState;

class qixvAnnotationHost {
 public:
  virtual ~qixvAnnotationHost() = default;

  // The pixel-to-nanometre transform of the document's image.
  virtual qixAnnotationTransform GetAnnotationTransform() const = 0;
  // Takes the state over. A state whose identifier matches a listed one
  // replaces it; a new one is appended and, with offerDetails, offered to
  // the details window before it is stored (detailsFlag is handed on to
  // that window).
  virtual void AddAnnotation(std::unique_ptr<qixvState> state, bool detailsFlag, bool offerDetails) = 0;
};
