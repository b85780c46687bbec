#pragma once
// What windows, tools and export jobs reach of an image document without
// its class: the document behind a pane's document, its parts (each with
// its own header, which the caller includes), its navigator and grid, the
// view's services it was made with, and its life token. The image
// document's own header stays out of their sources, so its members can
// change without rebuilding them.
//
// Every function takes a live document and only hands on what the document
// holds (nothing is made or looked up); main thread only, like the
// documents.
#include "viewer/documents/qixvDocument.h"

#include <memory>

class qixvDocumentAnnotations;
class qixvDocumentExports;
class qixvDocumentFrame;
class qixvDocumentInput;
class qixvDocumentReview;
class qixvDocumentTmaSet;
class qixvDocumentTrackMap;
class qixvDocumentWidgets;
class qixvImageDocument;
class qixvImageGrid;
class qixvNavigator;
struct qixvImageDocumentParts;

// The image document a pane's document stands for (its GetImageDocument),
// or null: for null, and for a document without one.
qixvImageDocument* ImageDocumentOf(qixvDocument* document);
// The document itself as an image document (a cast, no GetImageDocument),
// or null: for null, and for any other kind of document.
qixvImageDocument* ToImageDocument(qixvDocument* document);
const qixvImageDocument* ToImageDocument(const qixvDocument* document);
// The image document as a pane's document.
qixvDocument& AsDocument(qixvImageDocument& document);
const qixvDocument& AsDocument(const qixvImageDocument& document);

// The document's parts.
qixvDocumentAnnotations& AnnotationsOf(qixvImageDocument& document);
qixvDocumentExports& ExportsOf(qixvImageDocument& document);
qixvDocumentFrame& FrameOf(qixvImageDocument& document);
qixvDocumentInput& InputOf(qixvImageDocument& document);
qixvDocumentReview& ReviewOf(qixvImageDocument& document);
qixvDocumentTrackMap& TrackMapOf(qixvImageDocument& document);
qixvDocumentWidgets& WidgetsOf(qixvImageDocument& document);
const qixvDocumentWidgets& WidgetsOf(const qixvImageDocument& document);

// The view navigator (its position without the focus plane refresh of
// qixvDocument::GetPosition) and the grid over the slide.
qixvNavigator& NavigatorOf(qixvImageDocument& document);
qixvImageGrid& GridOf(qixvImageDocument& document);
// The tissue micro-array grid set (null when the document has none).
qixvDocumentTmaSet* TmaSetOf(const qixvImageDocument& document);
// The view's services given at construction (null when none).
const qixvImageDocumentParts* PartsOf(const qixvImageDocument& document);
// Expires when the document goes: windows that keep a document pointer
// check it before every use.
std::weak_ptr<int> LifeTokenOf(const qixvImageDocument& document);
// The document's next Render answers 1: its tab takes it out of the pane.
void RequestDocumentClose(qixvImageDocument& document);
