#pragma once
// The viewer's settings: a registry-backed settings manager under the
// application key "QIX.view 2" (the thumbnail settings 1000 and 1001 as the
// keys "thumbnailtype" and "thumbnailrotation" of the section "browser")
// that registers the viewer's table of settings by id when it is built.
//
// The table (RegisterViewerSettings, qixvSettingsTable.cpp) is the one place
// where a setting's id, section, key and typed default are written; each
// subsystem adds its rows there.
//
// Threads: as qixSettingsManager.
#include "foundation/qixSettingsManagerWin32.h"

#include <vector>

// The viewer's table of settings by id.
const qixSettingsDefinitionMap& ViewerSettingsTable();

// Registers ViewerSettingsTable with the manager (ids it already has keep
// their definitions).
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

// Settings that could not be stored (a folder that cannot be written, a
// full disk) are told to the user once: the first failed write (or failed
// commit of a qixvSettingsBatch) of the run leaves a notice for the message
// line naming the folder and why, later ones none. Process-wide, as the
// store is; any thread.
void NoteSettingsNotStored();
// The notice of a failure not yet shown, taken (empty when there is none).
qixString TakeSettingsStoreNotice();

class qixvSettingsManager final : public qixThumbnailSettingsManager {
 public:
  // rootFlag: CurrentUser (0) or LocalMachine (1).
  explicit qixvSettingsManager(int rootFlag = CurrentUser);

 protected:
  // The store's write; a failure noted (NoteSettingsNotStored).
  bool DoSetSetting(const qixString& section, const qixString& key, const qixSettingsValuePtr& value) override;
  // The store's value, checked against its range (CheckViewerSetting), so
  // that every reader gets a value in range whatever the store holds.
  qixSettingsValuePtr DoGetSetting(const qixString& section, const qixString& key,
                                   const qixSettingsValuePtr& defaultValue) override;
};
