#pragma once
// The counts a report prints: the count tracker's container rows of the
// report's image document, read through the tracker's model (qixvCountModel)
// so that the report and its dialog agree with the tracker window. While
// the tracker is bound to another document (or there is none), a model of
// the same kind is bound to the report's document for the reading, so the
// counts never depend on which pane or tab is active.
//
// Main thread only (the model's rows follow the document's annotation
// events there).
#include "viewer/export/qixvReportSections.h"

#include <functional>
#include <map>

class qixLanguageManager;
class qixSettingsManager;
class qixvCountModel;
class qixvCountRow;
class qixvImageDocument;
class qixvState;

// A copy of one container row as the report keeps it: copies of the
// row's mark states (they outlive the document's) and the count per class.
qixvContainerCounts CopyContainerCounts(const qixvCountRow& row);

// Calls use with the tracker's model when it is bound to the document,
// else with a model bound to the document's states for the call only (its
// columns read from the settings; without languages its names are the
// keys). tracker may be null.
void ReadTrackerCounts(const qixvCountModel* tracker, qixvImageDocument& document, qixSettingsManager& settings,
                       qixLanguageManager* languages, const std::function<void(const qixvCountModel&)>& use);

// Container state -> a copy of its row, for every container row.
std::map<const qixvState*, qixvContainerCounts> CopyTrackerCounts(const qixvCountModel* tracker,
                                                                  qixvImageDocument& document,
                                                                  qixSettingsManager& settings,
                                                                  qixLanguageManager* languages);
