#include "viewer/app/qixvSettingsManager.h"

#include "foundation/qixLogger.h"
#include "platform/registry/Registry.h"

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <sys/stat.h>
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

// The single values read by section and key, by store file (and its state),
// base key,
// section and key (without ASCII case, as the store compares them); a null
// value is a read that found nothing. A write of one value forgets that
// value, any other write or removal everything. The generation moves with
// every forgetting, so that a read that raced a write keeps nothing.
// While a batch is open its thread reads what it wrote and other threads
// what was there before: what it wrote is then not kept from any read
// until the batch ends, and a batch that fails to store forgets everything.
struct ReadValues {
  std::mutex lock;
  std::unordered_map<std::string, qixSettingsValuePtr> values;
  std::uint64_t generation = 0;
  std::string storeState;  // StoreState of the values kept
  int openBatches = 0;
  std::string stateAtBatch;  // StoreState when the outermost batch began
  std::unordered_set<std::string> writtenInBatch;
  bool allWrittenInBatch = false;
};

ReadValues& Reads()
{
  static ReadValues reads;
  return reads;
}

void AppendLower(std::string& out, const std::string& name)
{
  for (char c : name) out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
}

platform::registry::Root RootOf(int rootFlag)
{
  return rootFlag == qixvSettingsManager::LocalMachine ? platform::registry::Root::LocalMachine
                                                       : platform::registry::Root::CurrentUser;
}

// One trailing "\" of a path is no part of its name.
std::string ReadKey(int rootFlag, const qixString& base, const qixString& section, const qixString& key)
{
  std::string out = platform::registry::StoreFile(RootOf(rootFlag)).string();
  out.push_back('\0');
  AppendLower(out, base);
  out.push_back('\\');
  AppendLower(out, section);
  while (!out.empty() && out.back() == '\\') out.pop_back();
  out.push_back('\0');
  AppendLower(out, key);
  return out;
}

// The store file's identity and last change, so that a store made anew or
// written by another program is read anew (within the clock's grain).
std::string StoreState(int rootFlag)
{
  const std::string file = platform::registry::StoreFile(RootOf(rootFlag)).string();
  struct stat status {};
  if (::stat(file.c_str(), &status) != 0) return file;
  return file + FormatString("\n%llu:%llu:%lld.%09ld:%lld", static_cast<unsigned long long>(status.st_dev),
                             static_cast<unsigned long long>(status.st_ino),
                             static_cast<long long>(status.st_mtim.tv_sec), status.st_mtim.tv_nsec,
                             static_cast<long long>(status.st_size));
}

// After this program's own write the store file's state moves on from
// `before` to `after`; the values kept stay (the write forgot its own).
void FollowOwnWrite(const std::string& before, const std::string& after)
{
  ReadValues& reads = Reads();
  const std::lock_guard<std::mutex> guard(reads.lock);
  if (reads.storeState == before) reads.storeState = after;
}

void ForgetReads(const std::string* one)
{
  ReadValues& reads = Reads();
  const std::lock_guard<std::mutex> guard(reads.lock);
  ++reads.generation;
  if (one != nullptr)
    reads.values.erase(*one);
  else
    reads.values.clear();
  if (reads.openBatches > 0) {
    if (one != nullptr)
      reads.writtenInBatch.insert(*one);
    else
      reads.allWrittenInBatch = true;
  }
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

void BeginSettingsBatchReads()
{
  // No other program writes while the batch holds the store.
  const std::string state = StoreState(qixvSettingsManager::CurrentUser);
  ReadValues& reads = Reads();
  const std::lock_guard<std::mutex> guard(reads.lock);
  if (reads.openBatches++ == 0) reads.stateAtBatch = state;
}

void EndSettingsBatchReads(bool stored)
{
  const std::string state = StoreState(qixvSettingsManager::CurrentUser);
  ReadValues& reads = Reads();
  const std::lock_guard<std::mutex> guard(reads.lock);
  if (reads.openBatches > 0) --reads.openBatches;
  if (!stored) {
    ++reads.generation;
    reads.values.clear();
  }
  if (reads.openBatches == 0) {
    reads.writtenInBatch.clear();
    reads.allWrittenInBatch = false;
    if (stored && reads.storeState == reads.stateAtBatch) reads.storeState = state;
  }
}

qixString TakeSettingsStoreNotice()
{
  const std::lock_guard<std::mutex> guard(g_storeNoticeLock);
  return std::exchange(g_storeNotice, qixString());
}

qixvSettingsManager::qixvSettingsManager(int rootFlag)
    : qixThumbnailSettingsManager("QIX.view 2", "browser", "thumbnail", rootFlag), m_rootFlag(rootFlag)
{
  RegisterViewerSettings(*this);
}

bool qixvSettingsManager::DoSetSetting(const qixString& section, const qixString& key,
                                       const qixSettingsValuePtr& value)
{
  // A single value forgets itself; entries of maps and arrays are values of
  // subkeys, so they forget everything.
  const bool single = value->GetType() == qixSettingsValue::KindSingle;
  const std::string name = single ? ReadKey(m_rootFlag, GetBaseKeyPath(), section, key) : std::string();
  ForgetReads(single ? &name : nullptr);
  const std::string before = StoreState(m_rootFlag);
  const bool stored = qixThumbnailSettingsManager::DoSetSetting(section, key, value);
  FollowOwnWrite(before, StoreState(m_rootFlag));
  // Forgotten again: a read between the two would have kept the old value.
  ForgetReads(single ? &name : nullptr);
  // Removing a value that was never stored also answers false.
  if (!stored && !value->IsNull()) NoteSettingsNotStored();
  return stored;
}

qixSettingsValuePtr qixvSettingsManager::DoGetSetting(const qixString& section, const qixString& key,
                                                      const qixSettingsValuePtr& defaultValue)
{
  if (defaultValue->GetType() != qixSettingsValue::KindSingle)
    return CheckViewerSetting(section, key, qixThumbnailSettingsManager::DoGetSetting(section, key, defaultValue),
                              defaultValue);
  const std::string name = ReadKey(m_rootFlag, GetBaseKeyPath(), section, key);
  const std::string state = StoreState(m_rootFlag);
  ReadValues& reads = Reads();
  qixSettingsValuePtr kept;
  bool found = false;
  std::uint64_t generation = 0;
  {
    const std::lock_guard<std::mutex> guard(reads.lock);
    if (state != reads.storeState) {
      ++reads.generation;
      reads.values.clear();
      reads.storeState = state;
    }
    generation = reads.generation;
    if (const auto it = reads.values.find(name); it != reads.values.end()) {
      kept = it->second;
      found = true;
    }
  }
  if (!found) {
    qixSettingsValuePtr read = qixThumbnailSettingsManager::DoGetSetting(section, key, defaultValue);
    if (read != defaultValue) kept = read;
    const std::lock_guard<std::mutex> guard(reads.lock);
    const bool writtenInBatch =
        reads.openBatches > 0 && (reads.allWrittenInBatch || reads.writtenInBatch.count(name) != 0);
    if (reads.generation == generation && !writtenInBatch) reads.values.emplace(name, kept);
  }
  // Each reader gets a value of its own, checked against its default.
  qixSettingsValuePtr value = defaultValue;
  if (kept) {
    auto copy = qixSingleSettingsValue::Create(kept->GetSingle(qixVariant()));
    copy->SetSecret(kept->IsSecret());
    value = copy;
  }
  return CheckViewerSetting(section, key, value, defaultValue);
}

void qixvSettingsManager::DeleteSection(const qixString& section)
{
  ForgetReads(nullptr);
  qixThumbnailSettingsManager::DeleteSection(section);
  ForgetReads(nullptr);
}
