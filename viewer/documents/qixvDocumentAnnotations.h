#pragma once
// The annotation editing of an image document: its list of annotation
// states (drawing order), the states hidden one by one, the edits still to
// be stored, the listeners told of every change and the annotations-shown
// flag. The document owns one and hands it to the windows and tools that
// work on annotations; they need nothing else of the document.
//
// Storing goes through the document's image (the side-car file of a file
// image, the server of a served one). Main thread only.
#include "annotations/qixAnnotationTransform.h"
#include "foundation/qixGeometry.h"
#include "foundation/qixString.h"
#include "viewer/annotations/qixvAnnotationHost.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <set>
#include <vector>

class qixException;
class qixvAnnotationEventListener;
class qixvDocument;
class qixvImageDocument;
class qixvState;

class qixvDocumentAnnotations final : public qixvAnnotationHost {
 public:
  explicit qixvDocumentAnnotations(qixvImageDocument& document);
  // Takes over the source's states (a clone of the document); the source
  // keeps none.
  qixvDocumentAnnotations(qixvImageDocument& document, qixvDocumentAnnotations& source);
  qixvDocumentAnnotations(const qixvDocumentAnnotations&) = delete;
  qixvDocumentAnnotations& operator=(const qixvDocumentAnnotations&) = delete;

  // The document whose annotations these are.
  qixvImageDocument& GetDocument() const { return m_document; }

  // qixvAnnotationHost
  qixAnnotationTransform GetAnnotationTransform() const override;
  void AddAnnotation(std::unique_ptr<qixvState> state, bool detailsFlag, bool offerDetails) override;
  // Stores through the image; a failure gives a local identifier and one
  // warning (later failures of the same state only log). A state with a
  // local identifier is stored as new; after a store that worked, the
  // other states still waiting are stored too (and once more when the
  // document closes). A state not listed yet is appended and taken over.
  void SaveAnnotation(qixvState* state);
  // keepState: only the stored copy goes; the caller keeps the state.
  void DeleteAnnotation(qixvState* state, bool keepState);
  void DeleteAnnotations(const std::vector<qixvState*>& states);
  // Asks (message box "[AnnotateDeleteAll]") and deletes on the answer.
  void ConfirmDeleteAllAnnotations();
  void OnMessageBoxButton(const qixString& title, const qixString& button);
  // image: image pixels from the centre; view: pixels in the pane.
  qixvState* GetAnnotationAt(const qixPointF& image, const qixPoint& view);
  // Lifts the state out of the list for the current tool to carry.
  void MoveAnnotation(qixvState* state, bool moveToMouse);
  // Empty text: the clipboard's. Size and nesting are checked before the
  // text is parsed; errors pass on with nothing changed. Without tools the
  // state is added under the pointer at once.
  void PasteAnnotation(const qixString& text);
  void GoToAnnotation(qixvState* state);
  // The list in drawing order (the last is drawn last and picked first).
  const std::vector<std::unique_ptr<qixvState>>& GetAnnotations() const { return m_annotations; }
  // Hidden one by one (annotation list window): neither drawn nor picked.
  void SetAnnotationHidden(qixvState* state, bool hidden);
  bool IsAnnotationHidden(const qixvState* state) const { return m_hiddenStates.count(state) != 0; }
  void AddAnnotationEventListener(qixvAnnotationEventListener* listener);
  void RemoveAnnotationEventListener(qixvAnnotationEventListener* listener);
  // Storage's own states (a conference's): listed or replaced by
  // identifier like AddAnnotation, never stored again.
  void AddStoredAnnotation(std::unique_ptr<qixvState> state);
  // Takes the state out of the list (listeners told) without touching the
  // image's stored copy: a conference participant removed it, and its
  // storage is that participant's.
  void RemoveStoredAnnotation(qixvState* state);
  // A count mark is listed (the count tracker's question, answered from
  // the list).
  bool HasCountMarks() const;
  // Setting 72; false hides every state.
  bool AreAnnotationsShown() const { return m_annotationsShown; }

 private:
  friend class qixvImageDocument;

  // The image's stored states, each numbered; a state without a viewer form
  // is dropped. A store that cannot be read (a broken side-car file) leaves
  // the list empty, and its error is shown with the document's first frame.
  void LoadStates();
  // The read error of LoadStates, once, on the main thread (the document is
  // built on the loader thread).
  void ShowLoadError();
  // Setting 72 changed: the title tags are released to be built again.
  void SetShown(bool shown);
  // Every state still waiting is stored (the document closes), then the
  // list is emptied.
  void Clear(bool storePending);
  void StoreState(qixvState& state);
  void StorePendingStates(const qixvState* except);
  void ShowAnnotationWarning(const qixException& e);
  void TakeAnnotation(std::unique_ptr<qixvState> state, bool store, bool detailsFlag, bool offerDetails);
  std::unique_ptr<qixvState> RemoveFromList(const qixvState* state);

  qixvImageDocument& m_document;
  std::vector<std::unique_ptr<qixvState>> m_annotations;
  std::set<const qixvState*> m_hiddenStates;
  std::vector<qixvAnnotationEventListener*> m_annotationListeners;
  // Edits of stored states that could not be stored yet: they keep their
  // identifier and are sent again as edits.
  std::set<const qixvState*> m_unsavedEdits;
  bool m_annotationsShown = true;
  std::int32_t m_nextAnnotationNumber = 1;
  std::exception_ptr m_loadError;  // a qixException
};

// The annotation editing of the document when it is an image document;
// null otherwise.
qixvDocumentAnnotations* GetDocumentAnnotations(qixvDocument* document);
// Where a tool puts the annotations it makes in the document: an image
// document's annotation editing, or the document itself when it takes
// annotations on its own (qixvAnnotationHost); null when neither.
qixvAnnotationHost* GetAnnotationHost(qixvDocument* document);
const qixvAnnotationHost* GetAnnotationHost(const qixvDocument* document);
