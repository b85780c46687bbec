// libFuzzer target of the metadata cache's rows: the input becomes the rows
// of one cache file as another process (or an older viewer) may have left
// them - an object entry, a value in each of the three value tables under
// a slide's key names, and a thumbnail of each kind - written with SQLite
// itself into a file of the run's folder; the cache then opens the file and
// reads them back (qixvMetadataCache::GetCacheEntry, GetMetadata,
// GetThumbnail). Input layout: a byte of flags (which rows exist), then the
// value texts and the thumbnail bytes separated by 0xFF bytes. Errors of
// the qixException family are the expected outcome of most inputs;
// anything else is a finding.
#include "foundation/qixException.h"
#include "image/qixImage.h"
#include "viewer/browser/qixvMetadataCache.h"

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

constexpr std::size_t kMaxInput = 64 << 10;

const std::filesystem::path& Folder()
{
  static const std::filesystem::path folder = [] {
    // In memory where there is a memory file system: the cache's writes
    // are synced.
    std::error_code error;
    const std::filesystem::path base =
        std::filesystem::is_directory("/dev/shm", error) ? std::filesystem::path("/dev/shm")
                                                          : std::filesystem::temp_directory_path();
    std::string pattern = (base / "qix-metadata-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    static struct Cleanup {
      std::filesystem::path path;
      ~Cleanup()
      {
        std::error_code error;
        std::filesystem::remove_all(path, error);
      }
    } cleanup{pattern};
    return cleanup.path;
  }();
  return folder;
}

void Execute(sqlite3* db, const char* sql, const std::vector<std::string>& blobs, bool asText)
{
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) return;
  for (std::size_t i = 0; i < blobs.size(); ++i) {
    const std::string& b = blobs[i];
    if (asText)
      sqlite3_bind_text(statement, static_cast<int>(i + 1), b.data(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
    else
      sqlite3_bind_blob(statement, static_cast<int>(i + 1), b.data(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
  }
  sqlite3_step(statement);
  sqlite3_finalize(statement);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  if (size < 1 || size > kMaxInput) return 0;
  const std::uint8_t flags = data[0];
  std::vector<std::string> parts(1);
  for (std::size_t i = 1; i < size; ++i) {
    if (data[i] == 0xFF && parts.size() < 6)
      parts.emplace_back();
    else
      parts.back() += static_cast<char>(data[i]);
  }
  parts.resize(6);
  const std::filesystem::path file = Folder() / "Metadata2.db";
  std::error_code error;
  std::filesystem::remove(file, error);
  std::filesystem::remove(file.string() + "-wal", error);
  std::filesystem::remove(file.string() + "-shm", error);
  try {
    // The cache makes its tables; the rows then go in beside it.
    { qixvMetadataCache made(nullptr, qixFilename(file.string())); }
    sqlite3* db = nullptr;
    if (sqlite3_open(file.string().c_str(), &db) != SQLITE_OK) {
      sqlite3_close(db);
      return 0;
    }
    const std::string id = (flags & 0x80) != 0 ? parts[5] : "1";
    Execute(db, "INSERT OR REPLACE INTO Objects (ID, Filename) VALUES (?, 'slide.svs')", {id}, (flags & 0x40) != 0);
    if ((flags & 1) != 0)
      Execute(db, "INSERT INTO MetadataS (ObjectID, Identifier, Value) VALUES (1, 'qixImage.Name', ?)", {parts[0]},
              (flags & 0x40) != 0);
    if ((flags & 2) != 0)
      Execute(db, "INSERT INTO MetadataI (ObjectID, Identifier, Value) VALUES (1, 'qixImage.Width', ?)", {parts[1]},
              (flags & 0x40) != 0);
    if ((flags & 4) != 0)
      Execute(db, "INSERT INTO MetadataR (ObjectID, Identifier, Value) VALUES (1, 'qixImage.Lens', ?)", {parts[2]},
              (flags & 0x40) != 0);
    if ((flags & 8) != 0)
      Execute(db, "INSERT INTO Thumbnails (ObjectID, Thumbnail, Type) VALUES (1, ?, ?)", {parts[3], parts[4]}, false);
    sqlite3_close(db);

    qixvMetadataCache cache(nullptr, qixFilename(file.string()));
    const qixVariant object = cache.GetCacheEntry("slide.svs");
    if (object.IsNull()) return 0;
    for (const char* name : {"Name", "Width", "Lens"}) (void)cache.GetMetadata(object, qixMetadataKey("qixImage", name));
    for (const char kind : {'t', 'l', 'm', parts[4].empty() ? 'x' : parts[4][0]})
      if (std::unique_ptr<qixImage> thumbnail = cache.GetThumbnail(object, kind)) (void)thumbnail->GetPixelWidth();
  } catch (const qixException&) {
  }
  return 0;
}
