#include "viewer/app/qixvSettingsBatch.h"

#include "foundation/qixLogger.h"
#include "viewer/app/qixvSettingsManager.h"

qixvSettingsBatch::qixvSettingsBatch()
{
  // The viewer's settings are the user's (qixvSettingsManager's default root).
  m_batch.Begin(platform::registry::Root::CurrentUser);
}

qixvSettingsBatch::~qixvSettingsBatch()
{
  if (m_batch.IsOpen() && !m_batch.Commit().ok()) {
    LogMessage("Settings written together could not be stored");
    NoteSettingsNotStored();
  }
}
