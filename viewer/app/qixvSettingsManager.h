#pragma once
// The viewer's settings: a registry-backed settings manager under the
// application key "QIX.view 2" (the thumbnail settings 1000 and 1001 as the
// keys "thumbnailtype" and "thumbnailrotation" of the section "browser")
// that registers the viewer's table of settings by id when it is built.
//
// The table itself (ids, sections, keys, defaults and ranges) is
// viewer/settings/qixvSettingsTable.h, which every layer and test can use.
//
// Single values read by section and key (the windows' settings) are kept
// after the first read, in one table for the process: a write or a section
// removed through any qixvSettingsManager of the process is seen by the
// next read of every one of them; changes made by other programs (or by
// other code straight to the store) are not.
//
// Threads: as qixSettingsManager.
#include "foundation/qixSettingsManagerWin32.h"
#include "viewer/settings/qixvSettingsTable.h"

// Settings that could not be stored (a folder that cannot be written, a
// full disk) are told to the user once: the first failed write (or failed
// commit of a qixvSettingsBatch) of the run leaves a notice for the message
// line naming the folder and why, later ones none. Process-wide, as the
// store is; any thread.
void NoteSettingsNotStored();
// The notice of a failure not yet shown, taken (empty when there is none).
qixString TakeSettingsStoreNotice();

// A qixvSettingsBatch's start and end for the values kept from reads
// (stored: the batch's writes reached the store, or it had none).
void BeginSettingsBatchReads();
void EndSettingsBatchReads(bool stored);

class qixvSettingsManager final : public qixThumbnailSettingsManager {
 public:
  // rootFlag: CurrentUser (0) or LocalMachine (1).
  explicit qixvSettingsManager(int rootFlag = CurrentUser);

  // The store's removal; the values kept from reads are forgotten.
  void DeleteSection(const qixString& section) override;

 protected:
  // The store's write; a failure noted (NoteSettingsNotStored).
  bool DoSetSetting(const qixString& section, const qixString& key, const qixSettingsValuePtr& value) override;
  // The store's value, checked against its range (CheckViewerSetting), so
  // that every reader gets a value in range whatever the store holds.
  qixSettingsValuePtr DoGetSetting(const qixString& section, const qixString& key,
                                   const qixSettingsValuePtr& defaultValue) override;

 private:
  int m_rootFlag;
};
