#include "files/qixCacheableFile.h"

#include "foundation/qixException.h"

#include <algorithm>
#include <chrono>

namespace {

std::atomic<qixFileCacheClock> g_clock{nullptr};
std::atomic<qixFileCacheMonitor*> g_monitor{nullptr};

}  // namespace

void SetFileCacheClock(qixFileCacheClock clock)
{
  g_clock.store(clock);
}

std::int64_t FileCacheNow()
{
  if (qixFileCacheClock clock = g_clock.load())
    return clock();
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
}

// ---- qixFileAccessorCache --------------------------------------------------

qixFileAccessorCache::~qixFileAccessorCache()
{
  if (qixFileCacheMonitor* monitor = FindCacheMonitor())
    monitor->Unregister(this);
}

qixFileAccessorBase* qixFileAccessorCache::Acquire(int flags)
{
  qixFileAccessorBase* lent = nullptr;
  bool registerNow = false;
  {
    qixScopedLock lock(m_lock);
    for (const auto& [accessor, openFlags] : m_open) {
      if (openFlags == flags && m_inUse.count(accessor.get()) == 0 && accessor->IsOpen()) {
        // A reused accessor starts where a fresh one would: callers that open
        // at offset 0 do not seek.
        accessor->Seek(0, SeekBegin);
        lent = accessor.get();
        break;
      }
    }
    if (!lent) {
      std::unique_ptr<qixFileAccessorBase> opened = m_file.Open(flags);
      lent = opened.get();
      m_open.emplace_back(std::move(opened), flags);
    }
    m_inUse.insert(lent);
    // Registered once per active period, not again at every reuse; the
    // monitor drops the cache when it closes it for idleness.
    if (!m_registered) {
      m_registered = true;
      registerNow = true;
    }
  }
  if (registerNow)
    GetCacheMonitor().Register(this);
  return lent;
}

void qixFileAccessorCache::Release(qixFileAccessorBase* accessor)
{
  qixScopedLock lock(m_lock);
  m_inUse.erase(accessor);
  if (m_inUse.empty())
    m_idleSince = FileCacheNow();
  if (accessor->IsOpen())
    return;
  for (auto it = m_open.begin(); it != m_open.end(); ++it) {
    if (it->first.get() == accessor) {
      m_open.erase(it);
      break;
    }
  }
}

bool qixFileAccessorCache::CloseIfIdle(std::int64_t now)
{
  qixScopedLock lock(m_lock);
  if (!m_inUse.empty())
    return false;
  if (now - m_idleSince <= kIdleMilliseconds)
    return false;
  m_open.clear();
  m_registered = false;
  return true;
}

size_t qixFileAccessorCache::GetOpenCount() const
{
  qixScopedLock lock(m_lock);
  return m_open.size();
}

size_t qixFileAccessorCache::GetInUseCount() const
{
  qixScopedLock lock(m_lock);
  return m_inUse.size();
}

// ---- qixCacheableFile ------------------------------------------------------

qixCacheableFile::qixCacheableFile(std::unique_ptr<qixFile> file)
    : m_file(std::move(file)), m_cache(std::make_unique<qixFileAccessorCache>(*m_file))
{
}

qixCacheableFile::~qixCacheableFile() = default;

std::unique_ptr<qixFileAccessorBase> qixCacheableFile::Open(int flags)
{
  return std::make_unique<qixCacheableFileAccessor>(*m_cache, m_cache->Acquire(flags));
}

// ---- qixCacheableFileAccessor ----------------------------------------------

qixCacheableFileAccessor::~qixCacheableFileAccessor()
{
  if (m_lent)
    m_cache->Release(m_lent);
}

qixFileAccessorBase& qixCacheableFileAccessor::Lent() const
{
  if (!m_lent)
    throw qixException(6, "attempt to access unopened file object");
  return *m_lent;
}

std::uint32_t qixCacheableFileAccessor::Read(void* buffer, std::uint32_t count, const qixString& label)
{
  return Lent().Read(buffer, count, label);
}

std::uint32_t qixCacheableFileAccessor::Write(const void* buffer, std::uint32_t count,
                                              const qixString& label)
{
  return Lent().Write(buffer, count, label);
}

void qixCacheableFileAccessor::Seek(std::int64_t offset, int origin)
{
  Lent().Seek(offset, origin);
}

std::int64_t qixCacheableFileAccessor::Tell()
{
  return Lent().Tell();
}

std::int64_t qixCacheableFileAccessor::GetSize()
{
  return Lent().GetSize();
}

void qixCacheableFileAccessor::SetEof()
{
  Lent().SetEof();
}

void qixCacheableFileAccessor::Close()
{
  if (!m_lent)
    return;
  m_lent->Close();
  m_cache->Release(m_lent);
  m_lent = nullptr;
}

// ---- qixFileCacheMonitor ---------------------------------------------------

qixFileCacheMonitor::qixFileCacheMonitor()
    : m_thread(this, &qixFileCacheMonitor::Work, "CacheableFileCacheMonitorThread")
{
  g_monitor.store(this);
  m_thread.Start();
}

qixFileCacheMonitor::~qixFileCacheMonitor()
{
  g_monitor.store(nullptr);
  m_thread.Stop();
}

void qixFileCacheMonitor::Register(qixFileAccessorCache* cache)
{
  qixScopedLock lock(m_lock);
  m_caches.push_back(cache);
}

void qixFileCacheMonitor::Unregister(qixFileAccessorCache* cache)
{
  qixScopedLock lock(m_lock);
  std::erase(m_caches, cache);
}

void qixFileCacheMonitor::RunPass()
{
  qixScopedLock lock(m_lock);
  const std::int64_t now = FileCacheNow();
  std::erase_if(m_caches, [now](qixFileAccessorCache* cache) { return cache->CloseIfIdle(now); });
}

size_t qixFileCacheMonitor::CountEntries(const qixFileAccessorCache* cache) const
{
  qixScopedLock lock(m_lock);
  return static_cast<size_t>(std::count(m_caches.begin(), m_caches.end(), cache));
}

void qixFileCacheMonitor::Work(const std::atomic<bool>& stopRequested)
{
  while (!stopRequested) {
    RunPass();
    if (!WaitForFlag(stopRequested))
      break;
  }
}

qixFileCacheMonitor& GetCacheMonitor()
{
  static qixFileCacheMonitor monitor;
  return monitor;
}

qixFileCacheMonitor* FindCacheMonitor()
{
  return g_monitor.load();
}

// ---- qixAsyncFileSizeReader ------------------------------------------------

qixAsyncFileSizeReader::qixAsyncFileSizeReader(const std::vector<qixFile*>& files)
    : m_files(files), m_thread(this, &qixAsyncFileSizeReader::Work, "Async File Size Reader")
{
  if (m_files.empty()) {
    m_total = 0;
    return;
  }
  m_thread.Start();
}

qixAsyncFileSizeReader::~qixAsyncFileSizeReader()
{
  m_thread.Stop();
}

std::int64_t qixAsyncFileSizeReader::WaitForTotal() const
{
  while (IsRunning())
    SleepMs(1);
  return GetTotal();
}

void qixAsyncFileSizeReader::Work(const std::atomic<bool>& /*stopRequested*/)
{
  // Every file is measured on a thread of its own: this one takes the last
  // file and hands the rest to a child reader at once.
  qixFile* file = m_files.back();
  m_files.pop_back();
  std::unique_ptr<qixAsyncFileSizeReader> child;
  try {
    if (!m_files.empty())
      child = std::make_unique<qixAsyncFileSizeReader>(m_files);
  } catch (...) {
    child.reset();  // no thread: the total fails below
  }

  std::int64_t size = -1;
  try {
    qixFileAccessor accessor = file->OpenRead(FileNoThrow, 0);
    if (accessor.IsOpen())
      size = accessor.GetSize();
  } catch (...) {
    size = -1;
  }

  // A file whose size cannot be read fails the whole total.
  if (!m_files.empty()) {
    const std::int64_t childTotal = child ? child->WaitForTotal() : -1;
    size = size < 0 || childTotal < 0 ? -1 : size + childTotal;
  }
  m_total = size;
}
