/*
 * Reaches an image document through free functions, so callers need only forward declarations
 * while the full class is included here. One group converts between the pane's general document
 * type and the image document; the rest pass a call on to a member. Nothing is kept between calls,
 * and no function takes ownership of the document it is given.
 */
#include "viewer/documents/qixvImageDocumentAccess.h"

#include "viewer/documents/qixvImageDocument.h"

qixvImageDocument* ImageDocumentOf(qixvDocument* document)
{
  // The null test must precede the virtual call; a null result from GetImageDocument needs no
  // test, since dynamic_cast turns null into null.
  return document != nullptr ? dynamic_cast<qixvImageDocument*>(document->GetImageDocument()) : nullptr;
}

qixvImageDocument* ToImageDocument(qixvDocument* document) { return dynamic_cast<qixvImageDocument*>(document); }

const qixvImageDocument* ToImageDocument(const qixvDocument* document)
{
  return dynamic_cast<const qixvImageDocument*>(document);
}

// An implicit upcast, which compiles only where the class and its base are fully defined; unlike
// the downcasts it cannot fail.
qixvDocument& AsDocument(qixvImageDocument& document) { return document; }

const qixvDocument& AsDocument(const qixvImageDocument& document) { return document; }

qixvDocumentAnnotations& AnnotationsOf(qixvImageDocument& document) { return document.Annotations(); }

qixvDocumentExports& ExportsOf(qixvImageDocument& document) { return document.Exports(); }

qixvDocumentFrame& FrameOf(qixvImageDocument& document) { return document.Frame(); }

qixvDocumentInput& InputOf(qixvImageDocument& document) { return document.Input(); }

qixvDocumentReview& ReviewOf(qixvImageDocument& document) { return document.Review(); }

qixvDocumentTrackMap& TrackMapOf(qixvImageDocument& document) { return document.TrackMap(); }

qixvDocumentWidgets& WidgetsOf(qixvImageDocument& document) { return document.Widgets(); }

const qixvDocumentWidgets& WidgetsOf(const qixvImageDocument& document) { return document.Widgets(); }

qixvNavigator& NavigatorOf(qixvImageDocument& document) { return document.GetNavigator(); }

qixvImageGrid& GridOf(qixvImageDocument& document) { return document.GetGrid(); }

qixvDocumentTmaSet* TmaSetOf(const qixvImageDocument& document) { return document.GetTmaSet(); }

const qixvImageDocumentParts* PartsOf(const qixvImageDocument& document) { return document.GetParts(); }

std::weak_ptr<int> LifeTokenOf(const qixvImageDocument& document) { return document.GetLifeToken(); }

void RequestDocumentClose(qixvImageDocument& document) { document.RequestClose(); }
