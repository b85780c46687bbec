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

class qixvSettingsManager final : public qixThumbnailSettingsManager {
 public:
  // rootFlag: CurrentUser (0) or LocalMachine (1).
  explicit qixvSettingsManager(int rootFlag = CurrentUser);
};
