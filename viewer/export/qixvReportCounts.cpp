/*
 * Copies the container rows of a count model into data that a report can keep. CopyTrackerCounts
 * passes a callback to ReadTrackerCounts, which runs it once, on the given tracker or on a
 * temporary model, and CopyContainerCounts duplicates each row while that model still exists.
 */
#include "viewer/export/qixvReportCounts.h"

#include "annotations/qixAnnotationState.h"
#include "foundation/qixLanguageManager.h"
#include "viewer/annotations/qixvState.h"
#include "viewer/documents/qixvDocumentAnnotations.h"
#include "viewer/documents/qixvImageDocumentAccess.h"
#include "viewer/tools/qixvCountModel.h"

qixvContainerCounts CopyContainerCounts(const qixvCountRow& row)
{
  qixvContainerCounts counts;
  // Null marks are skipped, but the counts below are taken as the row holds them.
  for (const auto& [mark, colourClass] : row.GetMarks())
    if (mark != nullptr) counts.marks.push_back(std::make_shared<qixAnnotationState>(*mark));
  counts.counts = row.GetCounts();
  return counts;
}

void ReadTrackerCounts(const qixvCountModel* tracker, qixvImageDocument& document, qixSettingsManager& settings,
                       qixLanguageManager* languages, const std::function<void(const qixvCountModel&)>& use)
{
  if (tracker != nullptr && tracker->GetScope().document == &document) {
    use(*tracker);
    return;
  }
  // Declared before the model that is built on it, so it is destroyed after that model.
  std::unique_ptr<qixLanguageManager> keys;
  if (languages == nullptr) {
    keys = std::make_unique<qixLanguageManager>("english", qixFilename());
    languages = keys.get();
  }
  qixvCountModel own(settings, *languages);
  qixvCountModel::Scope scope;
  scope.document = &document;
  scope.annotations = &AnnotationsOf(document).GetAnnotations();
  own.Bind(scope);
  // The model ends with this function, so use must copy whatever it wants to keep.
  use(own);
}

std::map<const qixvState*, qixvContainerCounts> CopyTrackerCounts(const qixvCountModel* tracker,
                                                                  qixvImageDocument& document,
                                                                  qixSettingsManager& settings,
                                                                  qixLanguageManager* languages)
{
  std::map<const qixvState*, qixvContainerCounts> copies;
  ReadTrackerCounts(tracker, document, settings, languages, [&copies](const qixvCountModel& model) {
    // A row without an annotation has no key to be found by and is left out.
    for (const qixvCountRow& row : model.GetContainerRows())
      if (row.annotation != nullptr) copies[row.annotation] = CopyContainerCounts(row);
  });
  return copies;
}
