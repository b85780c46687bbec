// The image document's exports: images, the label, the track map and the
// annotation data.
#include "viewer/documents/qixvImageDocument.h"

void qixvImageDocument::ExportImage(const qixString&, bool) {}

void qixvImageDocument::ExportLabel(qixImage*) {}

void qixvImageDocument::ExportSlideImage(qixImage*) {}

void qixvImageDocument::AskExportTrackMap() {}

void qixvImageDocument::ExportTrackMap(const qixString&) {}

void qixvImageDocument::ExportAnnotations() {}

void qixvImageDocument::ExportGraphCsv(qixvState*) {}
