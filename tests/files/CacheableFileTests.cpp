/*
 * Exercises a file wrapper that keeps accessors open for reuse, the monitor that closes them once
 * idle, and a reader that adds up file sizes in the background. The tests watch two counts: how
 * many accessors are open and how many are in use. Letting an accessor go out of scope lowers only
 * the second, while an explicit Close lowers both. Monitor entries are looked up by the test's own
 * cache, and time comes from a manual clock where idleness matters.
 */
#include "files/qixCacheableFile.h"
#include "tests/files/FilesTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace fs = std::filesystem;

namespace {

// The clock lambda captures nothing, so the time it reports has to live outside the class.
std::atomic<std::int64_t> g_now{0};

// Installs a clock that only moves when the test moves it.
class ManualClock {
 public:
  ManualClock()
  {
    g_now = 1000000;
    SetFileCacheClock([] { return g_now.load(); });
  }
  // Removes the manual clock however the test ends, so later tests do not run on a stopped one.
  ~ManualClock() { SetFileCacheClock(nullptr); }
  void Advance(std::int64_t ms) { g_now += ms; }
};

// TempDir empties the folder on each call, so further files beside this one are made with
// GetSibling rather than a second call.
qixFilename MakeFile(const char* folder, const char* name, const std::string& bytes)
{
  const fs::path path = qixtest::TempDir(folder) / name;
  qixtest::WriteBytes(path, bytes);
  return qixFilename(path.string());
}

std::unique_ptr<qixCacheableFile> Cacheable(const qixFilename& name)
{
  return std::make_unique<qixCacheableFile>(std::make_unique<qixLocalFile>(name));
}

TEST(CacheableFile, AccessorsAreReusedByFlags)
{
  auto file = Cacheable(MakeFile("cache-reuse", "f.bin", "0123456789"));
  qixFileAccessorCache& cache = file->GetCache();
  EXPECT_EQ(file->GetFilename().GetName(), "f.bin");

  qixFileAccessorBase* first = cache.Acquire(FileRead);
  qixFileAccessorBase* second = cache.Acquire(FileRead);
  EXPECT_NE(first, second);
  cache.Release(first);
  // With second still out, the released first is the one handed back; open accessors with matching
  // flags are reused only when free.
  EXPECT_EQ(cache.Acquire(FileRead), first);
  qixFileAccessorBase* other = cache.Acquire(FileRead | FileRandomAccess);
  EXPECT_NE(other, first);
  EXPECT_NE(other, second);
  EXPECT_EQ(cache.GetOpenCount(), 3u);
  EXPECT_EQ(cache.GetInUseCount(), 3u);
  cache.Release(first);
  cache.Release(second);
  cache.Release(other);
  // Releasing keeps all three open for later requests; only the in-use count falls.
  EXPECT_EQ(cache.GetOpenCount(), 3u);
  EXPECT_EQ(cache.GetInUseCount(), 0u);
  // Registered with the monitor once, not again at each reuse.
  EXPECT_EQ(GetCacheMonitor().CountEntries(&cache), 1u);
}

TEST(CacheableFile, ReusedAccessorsStartAtTheBeginning)
{
  auto file = Cacheable(MakeFile("cache-position", "f.bin", "0123456789"));
  qixFileAccessorBase* first = nullptr;
  {
    qixFileAccessor a = file->OpenRead(0, 6);
    // The cast relies on a cacheable file handing out qixCacheableFileAccessor objects; a closed
    // one becomes null and ends the test at the assertion below.
    first = static_cast<qixCacheableFileAccessor*>(a.GetAccessor())->IsOpen() ? a.GetAccessor() : nullptr;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(a.Tell(), 6);
  }
  EXPECT_EQ(file->GetCache().GetInUseCount(), 0u);
  // The kept accessor is reused, and an open at offset 0 (which does not
  // seek) reads from the start as with a fresh one.
  qixFileAccessor again = file->OpenRead(0, 0);
  EXPECT_EQ(file->GetCache().GetOpenCount(), 1u);
  EXPECT_EQ(again.Tell(), 0);
  char c = 0;
  again.Read(&c, 1, "byte");
  EXPECT_EQ(c, '0');
  EXPECT_FALSE(again.GetAccessor()->IsCached());
  // GetSize opens through the cache and closes what it opened.
  EXPECT_EQ(file->GetSize(), 10);
  EXPECT_EQ(file->GetCache().GetOpenCount(), 1u);
  // The date is not forwarded.
  EXPECT_FALSE(file->GetFileDate(1, FileDateNoThrow).IsValid());
}

TEST(CacheableFile, CloseDeletesTheUnderlyingAccessor)
{
  auto file = Cacheable(MakeFile("cache-close", "f.bin", "0123456789"));
  qixFileAccessor a = file->OpenRead();
  EXPECT_EQ(file->GetCache().GetOpenCount(), 1u);
  a.Close();
  EXPECT_FALSE(a.IsOpen());
  EXPECT_EQ(file->GetCache().GetOpenCount(), 0u);
  EXPECT_EQ(file->GetCache().GetInUseCount(), 0u);
  char c;
  EXPECT_THROW(a.Read(&c, 1), qixException);
  a.Close();  // twice: nothing happens

  // A failed open through the cache raises like the wrapped file.
  auto missing = Cacheable(MakeFile("cache-close", "x", "").GetSibling("absent"));
  EXPECT_THROW(missing->OpenRead(), qixException);
  qixFileAccessor quiet = missing->OpenRead(FileNoThrow);
  EXPECT_FALSE(quiet.IsOpen());
  quiet = qixFileAccessor();
  EXPECT_EQ(missing->GetCache().GetOpenCount(), 0u);
}

TEST(CacheableFile, IdleFilesAreClosedAfterMoreThanTenSeconds)
{
  ManualClock clock;
  const qixFilename a = MakeFile("cache-idle", "a.bin", "a");
  qixtest::WriteBytes(a.GetSibling("b.bin").c_str(), "b");
  qixtest::WriteBytes(a.GetSibling("c.bin").c_str(), "c");
  auto idle = Cacheable(a);
  auto recent = Cacheable(a.GetSibling("b.bin"));
  auto busy = Cacheable(a.GetSibling("c.bin"));
  qixFileCacheMonitor& monitor = GetCacheMonitor();

  // The returned temporary dies with this statement, which puts the accessor back into the cache
  // as idle.
  idle->OpenRead();
  clock.Advance(1500);
  recent->OpenRead();
  qixFileAccessor held = busy->OpenRead();
  clock.Advance(9000);  // idle: 10.5 s, recent: 9 s, busy: in use

  monitor.RunPass();
  EXPECT_EQ(idle->GetCache().GetOpenCount(), 0u);
  EXPECT_EQ(monitor.CountEntries(&idle->GetCache()), 0u);
  EXPECT_EQ(recent->GetCache().GetOpenCount(), 1u);
  EXPECT_EQ(monitor.CountEntries(&recent->GetCache()), 1u);
  EXPECT_EQ(busy->GetCache().GetOpenCount(), 1u);

  clock.Advance(1000);  // recent: exactly 10 s is not enough
  monitor.RunPass();
  EXPECT_EQ(recent->GetCache().GetOpenCount(), 1u);
  // Now 10,001 ms have passed since recent was used, the first value over the limit.
  clock.Advance(1);
  monitor.RunPass();
  EXPECT_EQ(recent->GetCache().GetOpenCount(), 0u);
  EXPECT_EQ(busy->GetCache().GetOpenCount(), 1u);

  // A closed file opens again on demand and registers again.
  EXPECT_EQ(idle->OpenRead().GetSize(), 1);
  EXPECT_EQ(monitor.CountEntries(&idle->GetCache()), 1u);

  // A cache listed twice loses both entries when it closes.
  monitor.Register(&recent->GetCache());
  recent->OpenRead();
  EXPECT_EQ(monitor.CountEntries(&recent->GetCache()), 2u);
  clock.Advance(20000);
  // Only from here on can the monitor close busy. The second jump puts it past the limit even when
  // its idle time counts from this release.
  held = qixFileAccessor();
  clock.Advance(20000);
  monitor.RunPass();
  EXPECT_EQ(monitor.CountEntries(&recent->GetCache()), 0u);
  EXPECT_EQ(busy->GetCache().GetOpenCount(), 0u);

  // Destroying a file unregisters its cache.
  idle->OpenRead();
  // Kept as a bare address: the cache it names no longer exists when the entries are counted.
  const qixFileAccessorCache* gone = &idle->GetCache();
  idle.reset();
  EXPECT_EQ(monitor.CountEntries(gone), 0u);
}

TEST(CacheableFile, ParallelReadersNeverShareAnAccessor)
{
  std::string bytes(4096, '\0');
  // Neighbouring bytes differ by 7 and the pattern repeats after 256 bytes, so a read from a
  // slightly wrong offset shows up as a mismatch.
  for (size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<char>(i * 7);
  auto file = Cacheable(MakeFile("cache-threads", "f.bin", bytes));
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        // At most 3999, so the 64 bytes read end by 4063, inside the 4096-byte file, and no read
        // falls short.
        const std::int64_t offset = (t * 997 + i * 31) % 4000;
        qixFileAccessor a = file->OpenRead(FileRandomAccess, offset);
        unsigned char chunk[64];
        a.Read(chunk, sizeof chunk, "chunk");
        for (size_t k = 0; k < sizeof chunk; ++k) {
          if (chunk[k] != static_cast<unsigned char>(bytes[offset + k]))
            ++mismatches;
        }
      }
    });
  }
  for (auto& thread : threads)
    thread.join();
  EXPECT_EQ(mismatches.load(), 0);
  // Four threads hold one accessor each at a time, so a fifth would mean an idle one was passed
  // over.
  EXPECT_LE(file->GetCache().GetOpenCount(), 4u);
  EXPECT_EQ(file->GetCache().GetInUseCount(), 0u);
}

TEST(AsyncFileSizeReader, AddsSizesAndFailsOnMissingFiles)
{
  const qixFilename a = MakeFile("sizes", "a", std::string(10, 'a'));
  const qixFilename b = a.GetSibling("b");
  const qixFilename c = a.GetSibling("c");
  qixtest::WriteBytes(b.c_str(), std::string(20, 'b'));
  qixtest::WriteBytes(c.c_str(), std::string(30, 'c'));
  qixLocalFile fa(a), fb(b), fc(c), missing(a.GetSibling("missing"));

  qixAsyncFileSizeReader all({&fa, &fb, &fc});
  EXPECT_EQ(all.WaitForTotal(), 60);
  EXPECT_FALSE(all.IsRunning());

  // One missing file turns the whole result into -1, not into the partial sum of 40.
  qixAsyncFileSizeReader withMissing({&fa, &missing, &fc});
  EXPECT_EQ(withMissing.WaitForTotal(), -1);
  qixAsyncFileSizeReader lastMissing({&missing});
  EXPECT_EQ(lastMissing.WaitForTotal(), -1);

  qixAsyncFileSizeReader none({});
  EXPECT_FALSE(none.IsRunning());
  EXPECT_EQ(none.GetTotal(), 0);
}

}  // namespace
