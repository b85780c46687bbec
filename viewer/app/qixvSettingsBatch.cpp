/*
 * Opens the store's batch before the tracking of kept reads, and on destruction commits before
 * ending that tracking, which must be told whether the writes were stored.
 */
#include "viewer/app/qixvSettingsBatch.h"

#include "foundation/qixLogger.h"
#include "viewer/app/qixvSettingsManager.h"

qixvSettingsBatch::qixvSettingsBatch()
{
  // The viewer's settings are the user's (qixvSettingsManager's default root).
  m_batch.Begin(platform::registry::Root::CurrentUser);
  BeginSettingsBatchReads();
}

qixvSettingsBatch::~qixvSettingsBatch()
{
  bool stored = true;
  if (m_batch.IsOpen() && !m_batch.Commit().ok()) {
    stored = false;
    LogMessage("Settings written together could not be stored");
    NoteSettingsNotStored();
  }
  EndSettingsBatchReads(stored);
}
