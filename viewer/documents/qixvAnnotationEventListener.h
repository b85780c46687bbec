#pragma once
// Told of the annotation changes of an image document. The document calls
// its listeners synchronously on the main thread, in the order they were
// added.
#include <vector>

class qixvImageDocument;
class qixvState;

class qixvAnnotationEventListener {
 public:
  virtual ~qixvAnnotationEventListener() = default;
  // A batch is about to be deleted (flag is always false).
  virtual void OnAnnotationsDeleted(qixvImageDocument& document, const std::vector<qixvState*>& states,
                                    bool flag) = 0;
  // The state leaves the document's list: for good (temporary false), or
  // replaced by a state with the same identifier or lifted out to be moved.
  virtual void OnAnnotationDeleted(qixvImageDocument& document, qixvState* state, bool temporary) = 0;
  // The state was added, replaced or stored (flag is always true).
  virtual void OnAnnotationChanged(qixvImageDocument& document, qixvState* state, bool flag) = 0;
};
