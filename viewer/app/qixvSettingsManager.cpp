#include "viewer/app/qixvSettingsManager.h"

#include "foundation/qixLogger.h"
#include "platform/registry/Registry.h"

#include <filesystem>
#include <mutex>
#include <utility>

#include <sys/statvfs.h>
#include <unistd.h>

namespace {

std::mutex g_storeNoticeLock;
bool g_storeFailed = false;
qixString g_storeNotice;

// Why the folder of the user's settings takes no more: a full disk or a
// folder that cannot be written (of the folder or its nearest existing
// parent), as far as the system tells.
qixString StoreFailureReason(const std::filesystem::path& folder)
{
  std::error_code error;
  std::filesystem::path existing = folder;
  while (!existing.empty() && !std::filesystem::exists(existing, error)) existing = existing.parent_path();
  if (existing.empty()) return "no folder for them";
  if (!std::filesystem::is_directory(existing, error)) return "a file stands in the folder's place";
  struct statvfs space {};
  if (::statvfs(existing.c_str(), &space) == 0 && space.f_bavail == 0) return "the disk is full";
  if (::access(existing.c_str(), W_OK) != 0) return "the folder cannot be written";
  return "the settings store cannot be written";
}

}  // namespace

void NoteSettingsNotStored()
{
  const std::lock_guard<std::mutex> guard(g_storeNoticeLock);
  if (g_storeFailed) return;
  g_storeFailed = true;
  const std::filesystem::path folder = platform::registry::StoreFolder(platform::registry::Root::CurrentUser);
  g_storeNotice = FormatString("Settings cannot be stored in %s (%s); changes last until the viewer ends",
                               folder.string().c_str(), StoreFailureReason(folder).c_str());
  LogMessage(g_storeNotice);
}

qixString TakeSettingsStoreNotice()
{
  const std::lock_guard<std::mutex> guard(g_storeNoticeLock);
  return std::exchange(g_storeNotice, qixString());
}

qixvSettingsManager::qixvSettingsManager(int rootFlag)
    : qixThumbnailSettingsManager("QIX.view 2", "browser", "thumbnail", rootFlag)
{
  RegisterViewerSettings(*this);
}

bool qixvSettingsManager::DoSetSetting(const qixString& section, const qixString& key,
                                       const qixSettingsValuePtr& value)
{
  const bool stored = qixThumbnailSettingsManager::DoSetSetting(section, key, value);
  // Removing a value that was never stored also answers false.
  if (!stored && !value->IsNull()) NoteSettingsNotStored();
  return stored;
}

qixSettingsValuePtr qixvSettingsManager::DoGetSetting(const qixString& section, const qixString& key,
                                                      const qixSettingsValuePtr& defaultValue)
{
  return CheckViewerSetting(section, key, qixThumbnailSettingsManager::DoGetSetting(section, key, defaultValue),
                            defaultValue);
}
