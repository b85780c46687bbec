// The metadata cache of the slide browser on a file of 100,000 entries: a
// cached thumbnail fetched, decoded and scaled to a browser tile, and an
// entry looked up through the cache beside the same lookup as a plain
// prepared SQLite select on the same file. Proposed goals: a cached
// thumbnail in 2 ms, an entry in 50 us.
#include "image/qixRawBufferImage.h"
#include "viewer/browser/qixvMetadataCache.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

namespace {

constexpr int kEntries = 100000;

std::string Source(int i)
{
  return "/slides/case-" + std::to_string(i / 100) + "/slide-" + std::to_string(i) + ".svs|local";
}

// The cache file, made once: 100,000 entries, the last one with a 256 x
// 192 thumbnail.
class BenchCache {
 public:
  BenchCache()
  {
    folder = std::filesystem::temp_directory_path() / ("qix-cache-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    path = (folder / "Metadata2.db").string();
    cache = std::make_unique<qixvMetadataCache>(nullptr, qixFilename(qixString(path)));
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO Objects (Filename) VALUES (?)", -1, &insert, nullptr);
    for (int i = 0; i < kEntries; ++i) {
      const std::string source = Source(i);
      sqlite3_bind_text(insert, 1, source.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    object = cache->GetCacheEntry(Source(kEntries - 1));
    qixRawBufferImage picture(256, 192, qixPixelFormatDefault);
    std::uint8_t* data = picture.GetBuffer().GetData();
    for (std::int64_t i = 0; i < static_cast<std::int64_t>(picture.GetBuffer().GetSize()); ++i)
      data[i] = static_cast<std::uint8_t>((i * 7) ^ (i >> 9));
    cache->SetThumbnail(object, picture, 'd');
  }
  ~BenchCache()
  {
    cache.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }

  std::filesystem::path folder;
  std::string path;
  std::unique_ptr<qixvMetadataCache> cache;
  qixVariant object;
};

BenchCache& Cache()
{
  static BenchCache cache;
  return cache;
}

void BM_CachedThumbnailFetchDecodeScale(benchmark::State& state)
{
  BenchCache& bench = Cache();
  qixRawBufferImage tile(128, 96, qixPixelFormatDefault);
  for (auto _ : state) {
    std::unique_ptr<qixImage> thumbnail = bench.cache->GetThumbnail(bench.object, 'd');
    thumbnail->Resize(tile, qixEmptyOptions);
    benchmark::DoNotOptimize(tile.GetBuffer().GetData());
  }
}
BENCHMARK(BM_CachedThumbnailFetchDecodeScale)->Unit(benchmark::kMicrosecond);

void BM_GetCacheEntryOf100000(benchmark::State& state)
{
  BenchCache& bench = Cache();
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(bench.cache->GetCacheEntry(Source(i)));
    i = (i + 7919) % kEntries;
  }
}
BENCHMARK(BM_GetCacheEntryOf100000)->Unit(benchmark::kMicrosecond);

void BM_PlainSelectOf100000(benchmark::State& state)
{
  BenchCache& bench = Cache();
  sqlite3* db = nullptr;
  sqlite3_open(bench.path.c_str(), &db);
  sqlite3_stmt* select = nullptr;
  sqlite3_prepare_v2(db, "SELECT ID FROM Objects WHERE Filename = ?", -1, &select, nullptr);
  int i = 0;
  for (auto _ : state) {
    const std::string source = Source(i);
    sqlite3_bind_text(select, 1, source.c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(select) == SQLITE_ROW)
      benchmark::DoNotOptimize(sqlite3_column_int64(select, 0));
    sqlite3_reset(select);
    i = (i + 7919) % kEntries;
  }
  sqlite3_finalize(select);
  sqlite3_close(db);
}
BENCHMARK(BM_PlainSelectOf100000)->Unit(benchmark::kMicrosecond);

}  // namespace
