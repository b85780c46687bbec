#pragma once
// Cacheable files: a slide is opened once and then read for as long as it is
// on screen, from several threads and accessors at once. qixCacheableFile
// wraps a file and keeps every accessor opened through it, handing a free one
// of the same open flags to the next open. A process-wide monitor thread
// ("CacheableFileCacheMonitorThread") closes all kept accessors of a file once
// none has been in use for more than 10 seconds, so idle slides hold no
// system handles while a slide in use reopens nothing.
//
// Also here: qixAsyncFileSizeReader, which adds up the sizes of a list of
// files on background threads (multi-file slides).
//
// Lock order: the monitor's lock before a cache's lock. A cache never waits
// for the monitor while it holds its own lock.
#include "files/qixFile.h"
#include "foundation/qixCriticalSection.h"
#include "foundation/qixThread.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <set>
#include <utility>
#include <vector>

// The clock of the idle test: milliseconds of a monotonic clock. Tests install
// one they move by hand; null restores the steady clock. Thread-safe.
using qixFileCacheClock = std::int64_t (*)();
void SetFileCacheClock(qixFileCacheClock clock);
std::int64_t FileCacheNow();

// The accessors opened through one cacheable file. Thread-safe.
class qixFileAccessorCache final {
 public:
  // Kept accessors are closed once the cache has been idle for more than this
  // (10 seconds; exactly 10 seconds is not enough).
  static constexpr std::int64_t kIdleMilliseconds = 10000;

  // The file is borrowed and must outlive the cache.
  explicit qixFileAccessorCache(qixFile& file) : m_file(file) {}
  // Unregisters from the monitor, then deletes every accessor. Accessors
  // still lent out must be gone before.
  ~qixFileAccessorCache();
  qixFileAccessorCache(const qixFileAccessorCache&) = delete;
  qixFileAccessorCache& operator=(const qixFileAccessorCache&) = delete;

  // A kept accessor opened with exactly these flags, or a new one from the
  // file's Open (whose errors pass to the caller). The accessor stays owned
  // by the cache and is lent until Release. A kept accessor is handed out at
  // position 0, like a fresh one. The first open after the cache was idle
  // registers it with the monitor.
  qixFileAccessorBase* Acquire(int flags);
  // Gives a lent accessor back. One that is no longer open is deleted; an
  // open one is kept for reuse.
  void Release(qixFileAccessorBase* accessor);
  // The monitor's idle test at the given time (FileCacheNow units): when
  // nothing is lent and the last accessor came back more than
  // kIdleMilliseconds ago, deletes every kept accessor and answers true (the monitor then
  // drops the cache).
  bool CloseIfIdle(std::int64_t now);

  // For tests and diagnostics.
  size_t GetOpenCount() const;
  size_t GetInUseCount() const;

 private:
  qixFile& m_file;
  mutable qixCriticalSection m_lock;
  std::set<qixFileAccessorBase*> m_inUse;
  std::vector<std::pair<std::unique_ptr<qixFileAccessorBase>, int>> m_open;  // with their flags
  std::int64_t m_idleSince = 0;
  bool m_registered = false;
};

// A file whose accessors are kept and reused; owns the wrapped file. The
// format registry opens every image through one over a qixLocalFile.
// Accessors opened through it must be destroyed before it.
class qixCacheableFile final : public qixFile {
 public:
  explicit qixCacheableFile(std::unique_ptr<qixFile> file);
  ~qixCacheableFile() override;

  // A new qixCacheableFileAccessor over an accessor lent by the cache.
  std::unique_ptr<qixFileAccessorBase> Open(int flags) override;
  qixFilename GetFilename() const override { return m_file->GetFilename(); }
  // GetSize and GetFileDate are qixFile's defaults: the size is read through
  // a cached accessor, and the date is not forwarded.

  qixFile& GetWrappedFile() { return *m_file; }
  qixFileAccessorCache& GetCache() { return *m_cache; }

 private:
  std::unique_ptr<qixFile> m_file;
  std::unique_ptr<qixFileAccessorCache> m_cache;
};

// An accessor lent by a cache. Destroying it gives the accessor back open
// (kept for reuse); Close closes it and gives it back, which deletes it.
class qixCacheableFileAccessor final : public qixFileAccessorBase {
 public:
  qixCacheableFileAccessor(qixFileAccessorCache& cache, qixFileAccessorBase* lent)
      : m_cache(&cache), m_lent(lent)
  {
  }
  ~qixCacheableFileAccessor() override;

  bool IsOpen() const override { return m_lent && m_lent->IsOpen(); }
  // False: a reused accessor is handed out at position 0 already.
  bool IsCached() const override { return false; }
  std::uint32_t Read(void* buffer, std::uint32_t count, const qixString& label) override;
  std::uint32_t Write(const void* buffer, std::uint32_t count, const qixString& label) override;
  void Seek(std::int64_t offset, int origin) override;
  std::int64_t Tell() override;
  std::int64_t GetSize() override;
  void SetEof() override;
  void Close() override;

 private:
  qixFileAccessorBase& Lent() const;

  qixFileAccessorCache* m_cache;
  qixFileAccessorBase* m_lent;  // none after Close
};

// The process-wide monitor that closes idle caches. Created with its thread
// on first use and ended at process exit. Thread-safe.
class qixFileCacheMonitor final {
 public:
  // How often the monitor thread tests the caches: WaitForFlag's 3.5 s.
  qixFileCacheMonitor();
  ~qixFileCacheMonitor();
  qixFileCacheMonitor(const qixFileCacheMonitor&) = delete;
  qixFileCacheMonitor& operator=(const qixFileCacheMonitor&) = delete;

  // Appends the cache (a cache may stand in the list more than once).
  void Register(qixFileAccessorCache* cache);
  // Removes every entry of the cache.
  void Unregister(qixFileAccessorCache* cache);
  // One pass of the monitor thread: runs the idle test of every registered
  // cache at FileCacheNow() and drops those that closed.
  void RunPass();
  // How many entries of the cache the list holds.
  size_t CountEntries(const qixFileAccessorCache* cache) const;

 private:
  void Work(const std::atomic<bool>& stopRequested);

  mutable qixCriticalSection m_lock;
  std::vector<qixFileAccessorCache*> m_caches;
  qixThread<qixFileCacheMonitor> m_thread;
};

// The monitor, created (and its thread started) on the first call.
qixFileCacheMonitor& GetCacheMonitor();
// The monitor when it exists (it does not after process exit began), or null.
qixFileCacheMonitor* FindCacheMonitor();

// Adds up the sizes of files on background threads ("Async File Size
// Reader"), one thread per file. The files are borrowed and must outlive the
// reader. The total is -1 while the reader runs and when any file could not
// be opened; an empty list gives 0 at once. The destructor waits for the
// threads.
class qixAsyncFileSizeReader final {
 public:
  explicit qixAsyncFileSizeReader(const std::vector<qixFile*>& files);
  ~qixAsyncFileSizeReader();
  qixAsyncFileSizeReader(const qixAsyncFileSizeReader&) = delete;
  qixAsyncFileSizeReader& operator=(const qixAsyncFileSizeReader&) = delete;

  bool IsRunning() const { return m_thread.IsRunning(); }
  std::int64_t GetTotal() const { return m_total.load(); }
  // Polls IsRunning every millisecond until the threads are done, then
  // returns GetTotal().
  std::int64_t WaitForTotal() const;

 private:
  void Work(const std::atomic<bool>& stopRequested);

  std::vector<qixFile*> m_files;
  std::atomic<std::int64_t> m_total{-1};
  qixThread<qixAsyncFileSizeReader> m_thread;
};
