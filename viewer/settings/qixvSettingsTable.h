#pragma once
// The viewer's table of settings: every setting's id, section, key and typed
// default, and the ranges of the numeric ones. It is the one place where
// they are written (each subsystem adds its rows here), below every other
// layer of the viewer, so that the program's store (viewer/app,
// qixvSettingsManager.h) and any other store, such as the tests' store in
// memory, register the same rows.
//
// Threads: the table and the ranges are built once and then only read; the
// functions that take a manager are as thread-safe as qixSettingsManager.
#include "foundation/qixSettingsManager.h"
#include "foundation/qixSettingsValue.h"
#include "foundation/qixString.h"

#include <vector>

// The viewer's table of settings by id.
const qixSettingsDefinitionMap& ViewerSettingsTable();

// Registers ViewerSettingsTable with the manager (ids it already has keep
// their definitions), the language's default (88) being the user's at the
// time of the call.
void RegisterViewerSettings(qixSettingsManager& manager);

// The user-interface scale of a screen of that many pixels per inch: the
// pixels per inch / 96; 1.0 when unknown (0 or less).
float UiScaleOfScreen(float pixelsPerInch);

// The defaults that depend on the machine and on older settings, replaced
// at start-up: id 77 becomes the screen's scale (UiScaleOfScreen), id 28
// "right" when id 27 reads true. Stored values keep winning.
void SetStartUpDefaults(qixSettingsManager& manager, float pixelsPerInch);

// The range of one numeric setting. A stored value outside it (or, with a
// step, off the step; or no finite number at all) is clamped to the nearer
// end or reset to the default, with a log line, when it is read.
struct qixvSettingRange {
  enum class Policy { Clamp, Reset };
  int id;
  double minimum;
  double maximum;
  Policy policy;
  double step;  // 0: any value inside; else a multiple of it (reset otherwise)
};

// Every numeric setting of the table (and the thumbnail rotation, 1001).
const std::vector<qixvSettingRange>& ViewerSettingRanges();
// The range of the setting of that section and key (compared without case);
// null for settings that are not numbers.
const qixvSettingRange* FindViewerSettingRange(const qixString& section, const qixString& key);
// A value read from the store for that section and key, checked against its
// range: the value itself when inside (or unranged), a new clamped value, or
// `absent` (so the default is used); each change is logged.
qixSettingsValuePtr CheckViewerSetting(const qixString& section, const qixString& key,
                                       const qixSettingsValuePtr& value, const qixSettingsValuePtr& absent);
