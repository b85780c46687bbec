// The metadata cache on temporary files: its schema, its operations (as a
// table of cases), setting 52, recovery from damaged files, and several
// connections of several processes at once.
#include "tests/common/MemorySettings.h"
#include "viewer/browser/qixvMetadataCache.h"
#include "viewer/browser/qixvMetadataCacheProcedures.h"

#include "codecs/qixJpegBufferImage.h"
#include "tests/common/TestData.h"
#include "files/qixFileSystem.h"
#include "foundation/qixException.h"
#include "foundation/qixSettingsManager.h"
#include "image/qixRawBufferImage.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// The viewer's settings in memory: 52 ("browser", "cachemetadata") is on.
class CacheSettings final : public qixtest::MemorySettings {
 public:
  CacheSettings() : MemorySettings(ViewerTable{}) {}
};

// A plain connection of the test's own, to look at the file from outside.
class Peek {
 public:
  // Opens without the create flag, so a missing file fails the check instead of leaving a new
  // empty database behind.
  explicit Peek(const std::string& path)
  {
    EXPECT_EQ(sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    // Waits up to ten seconds for a lock, as other connections, some in other processes, may be
    // writing while the test looks.
    sqlite3_busy_timeout(m_db, 10000);
  }
  ~Peek() { sqlite3_close(m_db); }
  // Gives the first column of each row as text. It also serves for INSERT statements, which run in
  // the first step and give an empty list.
  std::vector<std::string> Column(const std::string& sql)
  {
    std::vector<std::string> values;
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(m_db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sql;
    // The statement stays null when preparing failed; the loop is then skipped, and finalizing
    // null does nothing.
    while (statement && sqlite3_step(statement) == SQLITE_ROW) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
      values.push_back(text ? text : "<null>");
    }
    sqlite3_finalize(statement);
    return values;
  }
  // Returns -1 when there is no row, so a query that failed cannot pass for a count of 0.
  long long Count(const std::string& sql)
  {
    const auto values = Column(sql);
    return values.empty() ? -1 : std::atoll(values[0].c_str());
  }

 private:
  sqlite3* m_db = nullptr;
};

// Adds the rows of all five tables: an entry with one stored value counts as 2, its Objects row
// and the value's row.
long long RowCount(const std::string& path)
{
  Peek peek(path);
  long long rows = 0;
  for (const char* table : {"Objects", "MetadataI", "MetadataR", "MetadataS", "Thumbnails"})
    rows += peek.Count(std::string("SELECT count(*) FROM ") + table);
  return rows;
}

// One flat colour is enough, because the tests compare sizes and not pixels.
std::unique_ptr<qixRawBufferImage> Picture(int width, int height, std::uint32_t colour)
{
  auto picture = std::make_unique<qixRawBufferImage>(width, height, qixPixelFormatDefault);
  picture->Cls(qixColor(colour));
  return picture;
}

// The decoded size of a cached thumbnail, or 0 x 0 when it does not decode.
qixSize Decoded(qixImage* thumbnail)
{
  if (!thumbnail)
    return {0, 0};
  try {
    // Knowing the dimensions does not prove that the data decodes. Drawing into a buffer of the
    // same size makes the pixels be read, and damaged data then ends in the handler below.
    const qixSize size = thumbnail->GetRawPixelDimensions();
    qixRawBufferImage pixels(size, qixPixelFormatDefault);
    thumbnail->Resize(pixels, qixEmptyOptions);
    return size;
  } catch (const std::exception&) {
    return {0, 0};
  }
}

// The two parts are joined with a dot in the Identifier column, so this key is stored as
// 'qixImage.Format'.
const qixMetadataKey kFormat("qixImage", "Format");
const qixMetadataKey kSize("qixImage", "DataSize");
const qixMetadataKey kMpp("qixImage", "MicronsPerPixel");

// Gives each test its own folder and a path in it. Only settings is shared with the caches, and
// tests that pass null instead run without any settings.
class MetadataCacheTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    folder = qixtest::TempDir("metadatacache");
    // The "cache" folder is not created here, so a cache opened on this path has to create it.
    path = (folder / "cache" / "Metadata2.db").string();
  }
  std::filesystem::path folder;
  qixString path;
  CacheSettings settings;
};

TEST_F(MetadataCacheTest, FreshFileUnderTheDataHomeHasTheFiveTablesAndTheIndexes)
{
  // The variable belongs to the whole process, so it is put back afterwards. The text is copied at
  // once because setenv may invalidate the pointer; the pointer itself is later used only to tell
  // "was set" from "was not set".
  const char* old = std::getenv("XDG_DATA_HOME");
  const std::string saved = old ? old : "";
  ::setenv("XDG_DATA_HOME", (folder / "data-home").c_str(), 1);
  // Asked while the variable points into the test folder; after the restore the answer would be
  // another path.
  const qixFilename expected = qixvMetadataCache::DefaultPath();
  {
    // Given no path, the cache uses the default one. The lookup makes sure that the file is really
    // in use, and the block closes the connection before the file is inspected.
    qixvMetadataCache cache(&settings);
    EXPECT_TRUE(cache.GetCacheEntry("/slides/a.svs").IsSet());
  }
  old ? ::setenv("XDG_DATA_HOME", saved.c_str(), 1) : ::unsetenv("XDG_DATA_HOME");

  EXPECT_EQ(expected.GetFolder(), AppendCompanyProductFolders(qixFilename(qixString((folder / "data-home").string()))));
  EXPECT_EQ(expected.GetName(), "Metadata2.db");
  ASSERT_TRUE(std::filesystem::exists(expected.c_str()));
  Peek peek(expected);
  // SQLite keeps the text of each CREATE statement, so this comparison is exact down to the
  // spacing. sqlite_sequence is left out because SQLite adds it itself for AUTOINCREMENT.
  EXPECT_EQ(peek.Column("SELECT sql FROM sqlite_master WHERE type = 'table' AND name <> 'sqlite_sequence' "
                        "ORDER BY name"),
            (std::vector<std::string>{
                "CREATE TABLE MetadataI (ObjectID INTEGER, Identifier TEXT, Value INTEGER, FOREIGN KEY(ObjectID) "
                "REFERENCES Objects(ID))",
                "CREATE TABLE MetadataR (ObjectID INTEGER, Identifier TEXT, Value REAL, FOREIGN KEY(ObjectID) "
                "REFERENCES Objects(ID))",
                "CREATE TABLE MetadataS (ObjectID INTEGER, Identifier TEXT, Value TEXT, FOREIGN KEY(ObjectID) "
                "REFERENCES Objects(ID))",
                "CREATE TABLE Objects (ID INTEGER PRIMARY KEY AUTOINCREMENT, Filename TEXT)",
                "CREATE TABLE Thumbnails (ObjectID INTEGER, Thumbnail BLOB, Type INTEGER, FOREIGN KEY(ObjectID) "
                "REFERENCES Objects(ID))",
            }));
  // Lists the indexed columns of each table in index order. Indexes that SQLite makes on its own
  // have no sql text and are filtered out. The order matters: (ObjectID, Identifier) also serves a
  // search by ObjectID alone.
  EXPECT_EQ(peek.Column("SELECT tbl_name || '(' || group_concat(name, ',') || ')' FROM "
                        "(SELECT m.tbl_name, i.name FROM sqlite_master m, pragma_index_info(m.name) i "
                        "WHERE m.type = 'index' AND m.sql IS NOT NULL ORDER BY m.tbl_name, i.seqno) "
                        "GROUP BY tbl_name ORDER BY tbl_name"),
            (std::vector<std::string>{"MetadataI(ObjectID,Identifier)", "MetadataR(ObjectID,Identifier)",
                                      "MetadataS(ObjectID,Identifier)", "Objects(Filename)",
                                      "Thumbnails(ObjectID,Type)"}));
  // Write-ahead logging is recorded in the file, so a connection that never asked for it sees it
  // too.
  EXPECT_EQ(peek.Column("PRAGMA journal_mode"), std::vector<std::string>{"wal"});
}

// The file holds every browsed slide's name and thumbnail: it is private to
// the user, made so, and so is its folder, also when an older run left
// them readable to others.
TEST_F(MetadataCacheTest, FileAndFolderArePrivateToTheUser)
{
  namespace fs = std::filesystem;
  // Keeps only the permission bits, so that the result can be compared with an octal number.
  const auto mode = [](const fs::path& p) { return static_cast<int>(fs::status(p).permissions() & fs::perms::all); };
  {
    qixvMetadataCache cache(&settings, path);
    EXPECT_TRUE(cache.GetCacheEntry("/slides/a.svs").IsSet());
  }
  EXPECT_EQ(mode(path.c_str()), 0600);
  EXPECT_EQ(mode(fs::path(path.c_str()).parent_path()), 0700);
  // Loosens both as an older run might have left them; opening the cache again has to tighten
  // them, not just set the mode when creating.
  fs::permissions(path.c_str(), static_cast<fs::perms>(0644));
  fs::permissions(fs::path(path.c_str()).parent_path(), static_cast<fs::perms>(0755));
  {
    qixvMetadataCache cache(&settings, path);
    EXPECT_TRUE(cache.GetCacheEntry("/slides/a.svs").IsSet());
  }
  EXPECT_EQ(mode(path.c_str()), 0600);
  EXPECT_EQ(mode(fs::path(path.c_str()).parent_path()), 0700);
}

// A stored value's size is taken from its row before the value is read: a
// thumbnail or a title over the limit is left unread (SQLite never holds
// it) and the lookup gives nothing, as for a missing one.
TEST_F(MetadataCacheTest, ValuesOverTheLimitAreRefusedWithoutBeingRead)
{
  // Declared outside the block because the identifier names a row in the file and stays valid for
  // the next cache object.
  qixVariant id;
  {
    qixvMetadataCache cache(&settings, path);
    id = cache.GetCacheEntry("/slides/big.svs");
    ASSERT_TRUE(id.IsSet());
    cache.StoreEntry(id, {{kSize, qixVariant(7LL)}}, Picture(8, 8, 0x404040).get(), 'm', false);
  }
  // One byte over each limit, the smallest size that must be refused.
  const long long thumbnailBytes = qixvMetadataCacheProcedures::kMaxThumbnailBytes + 1;
  const long long valueBytes = qixvMetadataCacheProcedures::kMaxValueBytes + 1;
  {
    // The rows are written past the cache, through a plain connection.
    Peek peek(path);
    const std::string object = std::to_string(id.GetInt64());
    // The type 100 is the character code of 'd', the kind that is asked for below.
    peek.Column("INSERT INTO Thumbnails (ObjectID, Thumbnail, Type) VALUES (" + object + ", zeroblob(" +
                std::to_string(thumbnailBytes) + "), 100)");
    // hex gives two digits for each byte, so n / 2 + 1 bytes always give at least n digits, and
    // substr cuts them to exactly n. For n = 1001 that is 501 bytes, 1002 digits, cut to 1001.
    peek.Column("INSERT INTO MetadataS (ObjectID, Identifier, Value) VALUES (" + object +
                ", 'qixImage.Format', substr(hex(zeroblob(" + std::to_string(valueBytes / 2 + 1) + ")), 1, " +
                std::to_string(valueBytes) + "))");
    EXPECT_EQ(peek.Count("SELECT length(Value) FROM MetadataS"), valueBytes);
  }
  qixvMetadataCache cache(&settings, path);
  // The argument 1 resets SQLite's peak to the current use, so the later reading covers just these
  // two lookups. Loading the large thumbnail would push the peak far beyond a quarter of its size.
  sqlite3_memory_highwater(1);
  EXPECT_EQ(cache.GetThumbnail(id, 'd'), nullptr);
  EXPECT_TRUE(cache.GetMetadata(id, kFormat).IsNull());
  EXPECT_LT(sqlite3_memory_highwater(0), thumbnailBytes / 4);
  // Values within the limit are read as before.
  EXPECT_EQ(Decoded(cache.GetThumbnail(id, 'm').get()), (qixSize{8, 8}));
  EXPECT_EQ(cache.GetMetadata(id, kSize).GetInt64(), 7);
}

// The operations as a table: each case runs on a fresh cache and states
// what a later read gives.
struct CacheCase {
  const char* name;
  // The path is passed along so that a case can look into the file beside the open cache.
  std::function<void(qixvMetadataCache&, const std::string& path)> check;
};

TEST_F(MetadataCacheTest, OperationsFollowTheirRules)
{
  const std::vector<CacheCase> cases = {
      {"same text same entry, other case other entry",
       [](qixvMetadataCache& cache, const std::string&) {
         const qixVariant a = cache.GetCacheEntry("/s/A.svs");
         ASSERT_TRUE(a.IsSet());
         EXPECT_EQ(a.GetType(), qixVariant::TypeInteger);
         EXPECT_EQ(cache.GetCacheEntry("/s/A.svs").GetInt64(), a.GetInt64());
         // File names are compared with their case, as two such files can exist side by side.
         EXPECT_NE(cache.GetCacheEntry("/s/a.svs").GetInt64(), a.GetInt64());
       }},
      {"empty text gives null and adds no row",
       [](qixvMetadataCache& cache, const std::string& path) {
         EXPECT_TRUE(cache.GetCacheEntry("").IsNull());
         // Asked twice, so that a row added by the first call could not turn up as a result in the
         // second.
         EXPECT_TRUE(cache.GetCacheEntry("").IsNull());
         EXPECT_EQ(Peek(path).Count("SELECT count(*) FROM Objects"), 0);
       }},
      {"storing twice replaces",
       [](qixvMetadataCache& cache, const std::string& path) {
         const qixVariant id = cache.GetCacheEntry("x");
         cache.SetMetadata(id, kFormat, qixVariant("first"));
         cache.SetMetadata(id, kFormat, qixVariant("second"));
         EXPECT_EQ(cache.GetMetadata(id, kFormat).GetString(false), "second");
         EXPECT_EQ(Peek(path).Count("SELECT count(*) FROM MetadataS"), 1);
       }},
      {"a value of another type replaces the earlier one",
       [](qixvMetadataCache& cache, const std::string& path) {
         const qixVariant id = cache.GetCacheEntry("x");
         cache.SetMetadata(id, kMpp, qixVariant(static_cast<long long>(3)));
         // Integers and reals live in different tables, so storing the new value has to delete the
         // old row from the other table. Otherwise one key would have two values, and the answer
         // would depend on which table is read first.
         cache.SetMetadata(id, kMpp, qixVariant(0.25));
         const qixVariant value = cache.GetMetadata(id, kMpp);
         EXPECT_EQ(value.GetType(), qixVariant::TypeDouble);
         EXPECT_DOUBLE_EQ(value.GetDouble(), 0.25);
         EXPECT_EQ(Peek(path).Count("SELECT count(*) FROM MetadataI"), 0);
       }},
      {"values read back by type; bool as 0 or 1, null as null",
       [](qixvMetadataCache& cache, const std::string&) {
         const qixVariant id = cache.GetCacheEntry("x");
         // There is no table for bool; the value goes into the integer table and comes back as 1.
         cache.SetMetadata(id, kSize, qixVariant(true));
         EXPECT_EQ(cache.GetMetadata(id, kSize).GetType(), qixVariant::TypeInteger);
         EXPECT_EQ(cache.GetMetadata(id, kSize).GetInt64(), 1);
         cache.SetMetadata(id, kFormat, qixVariant());
         // A stored null, a key never stored and a null identifier all read back as null, so a
         // caller cannot tell them apart.
         EXPECT_TRUE(cache.GetMetadata(id, kFormat).IsNull());
         EXPECT_TRUE(cache.GetMetadata(id, kMpp).IsNull());
         EXPECT_TRUE(cache.GetMetadata(qixVariant(), kSize).IsNull());
       }},
      {"a binary value is stored as a blob and read back byte for byte, alone and in an entry",
       [](qixvMetadataCache& cache, const std::string& path) {
         const qixVariant id = cache.GetCacheEntry("x");
         // The zeros would cut the value short if it were handled as C text, and 0xFF and 0x80 are
         // not valid UTF-8, so a detour through text would show.
         const std::uint8_t bytes[] = {0, 1, 0xFF, 0x80, 0};
         qixBuffer buffer;
         buffer.Assign(bytes, sizeof bytes, "value");
         const qixVariant value(buffer);
         EXPECT_NO_THROW(cache.SetMetadata(id, kFormat, value));
         const qixVariant back = cache.GetMetadata(id, kFormat);
         ASSERT_EQ(back.GetType(), qixVariant::TypeBinary);
         EXPECT_EQ(back.GetBuffer().GetSize(), sizeof bytes);
         EXPECT_EQ(std::memcmp(back.GetBuffer().GetData(), bytes, sizeof bytes), 0);
         // The column is declared TEXT, but SQLite stores a blob there unconverted.
         EXPECT_EQ(Peek(path).Column("SELECT typeof(Value) FROM MetadataS"), std::vector<std::string>{"blob"});
         // Replace is on and there is no picture: an entry may consist of values alone.
         EXPECT_NO_THROW(cache.StoreEntry(id, {{kMpp, value}, {kSize, qixVariant(3LL)}}, nullptr, 'd', true));
         EXPECT_EQ(cache.GetMetadata(id, kMpp).GetBuffer().GetSize(), sizeof bytes);
         EXPECT_EQ(cache.GetMetadata(id, kSize).GetInt64(), 3);
         // An empty buffer is still a binary value and must not turn into null.
         EXPECT_NO_THROW(cache.SetMetadata(id, kFormat, qixVariant(qixBuffer())));
         EXPECT_EQ(cache.GetMetadata(id, kFormat).GetType(), qixVariant::TypeBinary);
       }},
      {"a thumbnail kind never stored gives none; a stored one replaces",
       [](qixvMetadataCache& cache, const std::string& path) {
         const qixVariant id = cache.GetCacheEntry("x");
         // The two pictures differ in size, so the decoded size tells which one was kept.
         cache.SetThumbnail(id, *Picture(40, 20, 0x0000FF), 'd');
         cache.SetThumbnail(id, *Picture(60, 30, 0x00FF00), 'd');
         EXPECT_EQ(cache.GetThumbnail(id, 'l'), nullptr);
         auto thumbnail = cache.GetThumbnail(id, 'd');
         ASSERT_NE(thumbnail, nullptr);
         EXPECT_EQ(thumbnail->GetClassName(), qixJpegBufferImage().GetClassName());
         EXPECT_EQ(Decoded(thumbnail.get()), (qixSize{60, 30}));
         Peek peek(path);
         EXPECT_EQ(peek.Count("SELECT count(*) FROM Thumbnails"), 1);
         // The kind is stored as its character code: 'd' is 100.
         EXPECT_EQ(peek.Count("SELECT Type FROM Thumbnails"), 100);
       }},
      {"an identifier beyond 32 bits raises before anything is stored",
       [](qixvMetadataCache& cache, const std::string& path) {
         // 2^40 has only zeros in its low 32 bits, so cutting it down would silently give
         // identifier 0. It has to raise instead, and before any row is written.
         const qixVariant huge(static_cast<long long>(1) << 40);
         EXPECT_THROW(cache.SetMetadata(huge, kFormat, qixVariant("x")), qixException);
         EXPECT_THROW(cache.SetThumbnail(huge, *Picture(8, 8, 0), 'd'), qixException);
         EXPECT_EQ(RowCount(path), 0);
       }},
      {"a slide's entry is stored whole, and replace drops the older rows",
       [](qixvMetadataCache& cache, const std::string& path) {
         const qixVariant id = cache.GetCacheEntry("x");
         cache.StoreEntry(id, {{kFormat, qixVariant("SVS")}, {kMpp, qixVariant(0.5)}}, Picture(16, 16, 0).get(), 'm',
                          false);
         // Replace drops everything stored for the slide, also keys and thumbnail kinds that the
         // new entry does not mention, but keeps its Objects row and so its identifier.
         cache.StoreEntry(id, {{kSize, qixVariant(static_cast<long long>(7))}}, Picture(16, 16, 0).get(), 'd', true);
         EXPECT_TRUE(cache.GetMetadata(id, kFormat).IsNull());
         EXPECT_EQ(cache.GetThumbnail(id, 'm'), nullptr);
         EXPECT_EQ(cache.GetMetadata(id, kSize).GetInt64(), 7);
         EXPECT_EQ(Decoded(cache.GetThumbnail(id, 'd').get()), (qixSize{16, 16}));
         // One row each in Objects, MetadataI and Thumbnails.
         EXPECT_EQ(RowCount(path), 3);
       }},
      {"after Clear new identifiers lie above the old ones",
       [](qixvMetadataCache& cache, const std::string& path) {
         const qixVariant a = cache.GetCacheEntry("a");
         const qixVariant b = cache.GetCacheEntry("b");
         cache.SetThumbnail(b, *Picture(8, 8, 0), 'd');
         cache.Clear();
         EXPECT_EQ(RowCount(path), 0);
         // Clear must leave the AUTOINCREMENT counter alone. If numbering started again, an
         // identifier still held from before would point to another slide's entry.
         EXPECT_GT(cache.GetCacheEntry("a").GetInt64(), std::max(a.GetInt64(), b.GetInt64()));
       }},
  };
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The folder does not exist yet, and each case has its own, so no case sees rows of an earlier
    // one.
    const qixString casePath = (folder / ("case" + std::to_string(index++)) / "Metadata2.db").string();
    qixvMetadataCache cache(&settings, casePath);
    c.check(cache, casePath);
  }
}

TEST_F(MetadataCacheTest, WithCachingOffNothingIsReadOrWrittenButClearStillEmpties)
{
  qixvMetadataCache cache(&settings, path);
  const qixVariant id = cache.GetCacheEntry("kept");
  cache.SetMetadata(id, kFormat, qixVariant("SVS"));
  // The Objects row and the one value.
  ASSERT_EQ(RowCount(path), 2);

  // The cache is already open, so the setting has to be read at each operation and not just in the
  // constructor.
  settings.SetSetting(52, qixVariant(false));
  EXPECT_TRUE(cache.GetCacheEntry("new").IsNull());
  EXPECT_TRUE(cache.GetMetadata(id, kFormat).IsNull());
  cache.SetMetadata(id, kSize, qixVariant(static_cast<long long>(5)));
  cache.SetThumbnail(id, *Picture(8, 8, 0), 'd');
  // This call would replace the entry; the count of 2 below shows that neither the deletion nor
  // the store took place.
  cache.StoreEntry(id, {{kMpp, qixVariant(1.0)}}, Picture(8, 8, 0).get(), 'l', true);
  EXPECT_EQ(cache.GetThumbnail(id, 'd'), nullptr);
  EXPECT_EQ(RowCount(path), 2);

  // Clear does not look at the setting, so stored data can be removed while caching is off.
  cache.Clear();
  EXPECT_EQ(RowCount(path), 0);
  settings.SetSetting(52, qixVariant(true));
  EXPECT_TRUE(cache.GetCacheEntry("new").IsSet());
}

TEST_F(MetadataCacheTest, DamagedFilesEndInAWorkingCache)
{
  // Each case prepares the file before the cache first opens it.
  struct Damage {
    const char* name;
    std::function<void(const std::string&)> make;
  };
  const std::vector<Damage> damages = {
      {"not a database",
       [](const std::string& file) {
         std::ofstream(file) << std::string(4096, 'x');
       }},
      {"two of the five tables",
       [](const std::string& file) {
         // The row 'old' has to survive: the missing tables are added to the file instead of
         // starting a new one.
         sqlite3* db = nullptr;
         sqlite3_open(file.c_str(), &db);
         sqlite3_exec(db,
                      "CREATE TABLE Objects (ID INTEGER PRIMARY KEY AUTOINCREMENT, Filename TEXT);"
                      "CREATE TABLE MetadataI (ObjectID INTEGER, Identifier TEXT, Value INTEGER, "
                      "FOREIGN KEY(ObjectID) REFERENCES Objects(ID));"
                      "INSERT INTO Objects (Filename) VALUES ('old');",
                      nullptr, nullptr, nullptr);
         sqlite3_close(db);
       }},
      // A trigger whose first insert never ends: it must not fire.
      {"a trigger on the entries",
       [](const std::string& file) {
         sqlite3* db = nullptr;
         sqlite3_open(file.c_str(), &db);
         // The recursive query has no limit. Creating the trigger does not run it, but the first
         // new entry in Objects would, and the lookup would not return.
         sqlite3_exec(db,
                      "CREATE TABLE Objects (ID INTEGER PRIMARY KEY AUTOINCREMENT, Filename TEXT);"
                      "CREATE TRIGGER Forever AFTER INSERT ON Objects BEGIN "
                      "SELECT count(*) FROM (WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n) "
                      "SELECT x FROM n); END;",
                      nullptr, nullptr, nullptr);
         sqlite3_close(db);
       }},
      {"tables of the cache's names with other columns",
       [](const std::string& file) {
         sqlite3* db = nullptr;
         sqlite3_open(file.c_str(), &db);
         // The table names are right and the columns are not, so a check by name alone would
         // accept this file.
         sqlite3_exec(db, "CREATE TABLE Objects (Name TEXT); CREATE TABLE Thumbnails (Picture BLOB);", nullptr,
                      nullptr, nullptr);
         sqlite3_close(db);
       }},
      // A link to another program's database, which must stay as it was.
      {"a link to another database",
       [](const std::string& file) {
         // The target lies beside the link under another name, so it can be opened directly at the
         // end.
         const std::string other = std::filesystem::path(file).parent_path().string() + "/other.db";
         sqlite3* db = nullptr;
         sqlite3_open(other.c_str(), &db);
         sqlite3_exec(db, "CREATE TABLE Mine (X INTEGER);", nullptr, nullptr, nullptr);
         sqlite3_close(db);
         std::filesystem::create_symlink(other, file);
       }},
  };
  int index = 0;
  for (const auto& damage : damages) {
    SCOPED_TRACE(damage.name);
    // The number in the folder name is the position in the list above. The checks after the loop
    // name these folders, so a new case belongs at the end.
    const auto caseFolder = folder / ("damage" + std::to_string(index++));
    std::filesystem::create_directories(caseFolder);
    const qixString file = (caseFolder / "Metadata2.db").string();
    damage.make(file);
    ::alarm(120);  // a lookup that never returns ends the program instead of hanging it
    qixvMetadataCache cache(&settings, file);
    const qixVariant id = cache.GetCacheEntry("/s/new.svs");
    ASSERT_TRUE(id.IsSet());
    cache.StoreEntry(id, {{kFormat, qixVariant("SVS")}}, Picture(32, 16, 0x808080).get(), 'd', false);
    EXPECT_EQ(cache.GetMetadata(id, kFormat).GetString(false), "SVS");
    EXPECT_EQ(Decoded(cache.GetThumbnail(id, 'd').get()), (qixSize{32, 16}));
    ::alarm(0);
    // Peek opens the file while the cache still has it open, so it also shows that the file takes
    // a second connection.
    EXPECT_EQ(Peek(file).Column("PRAGMA integrity_check"), std::vector<std::string>{"ok"});
    // A new cache over the same file works at once (nothing is set aside
    // twice).
    qixvMetadataCache again(&settings, file);
    // The same identifier shows that the entry was found again, not made anew in another fresh
    // file.
    EXPECT_EQ(again.GetCacheEntry("/s/new.svs").GetInt64(), id.GetInt64());
    // Holds for all cases: where a link was, there is now a real file.
    EXPECT_FALSE(std::filesystem::is_symlink(file.c_str()));
  }
  // The unreadable, foreign and linked files were kept aside; the partial
  // one kept its rows; the linked database holds only its own table.
  const auto asideIn = [&](const char* caseName, const char* prefix) {
    // rfind with position 0 tests for a prefix, and each match adds 1.
    int aside = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder / caseName))
      aside += entry.path().filename().string().rfind(prefix, 0) == 0;
    return aside;
  };
  // Exactly 1, although two caches opened the file: the second one accepted what the first had
  // made.
  EXPECT_EQ(asideIn("damage0", "Metadata2.db.unreadable-"), 1);
  // The row 'old' and the entry added in the loop.
  EXPECT_EQ(Peek((folder / "damage1" / "Metadata2.db").string()).Count("SELECT count(*) FROM Objects"), 2);
  EXPECT_EQ(asideIn("damage2", "Metadata2.db.wrongschema-"), 1);
  EXPECT_EQ(asideIn("damage3", "Metadata2.db.wrongschema-"), 1);
  EXPECT_EQ(asideIn("damage4", "Metadata2.db.link-"), 1);
  EXPECT_EQ(Peek((folder / "damage4" / "other.db").string()).Column("SELECT name FROM sqlite_master"),
            std::vector<std::string>{"Mine"});
}

TEST_F(MetadataCacheTest, CredentialsNeverKeyTheCache)
{
  // Text without a web scheme stays as it is. In a web address the user and password go, and so do
  // parameters that carry credentials, whatever their case, while "Image=7", the part after "|"
  // and the fragment stay. When no parameter is left, the "?" goes too.
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"/slides/a.svs?x|s", "/slides/a.svs?x|s"},
      {"https://u:p@host:81/GetImage?Image=7&SessionID=abc&auth=t|alice",
       "https://host:81/GetImage?Image=7|alice"},
      {"http://host/x?username=a&Password=b&otp=1&image=2#f", "http://host/x?image=2#f"},
      {"HTTP://host/x?sessionid=1", "HTTP://host/x"},
  };
  for (const auto& [source, key] : cases)
    EXPECT_EQ(qixvMetadataCache::KeyOfSource(source), key) << source;
}

// Whether another process finds this process's read lock on the range that
// SQLite's readers lock (SHARED_FIRST, 510 bytes from 2^30 + 2), as a
// process that wants to write the file would. (The kernel's /proc/locks
// cannot tell: listed while other processes change their locks, it drops
// or repeats lines.)
bool OthersSeeTheReadLockOn(const qixString& path)
{
  // Taken before the fork, so that the child can compare the lock's owner with it. A child is
  // needed because F_GETLK does not report locks held by the asking process.
  const pid_t parent = ::getpid();
  const pid_t child = ::fork();
  if (child == 0) {
    // Opened in the child only. Closing a descriptor of the file in the parent would drop the very
    // locks being checked.
    const int fd = ::open(path.c_str(), O_RDWR);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 1073741826;
    lock.l_len = 510;
    // F_GETLK overwrites the request with the lock that is in its way, or sets the type to F_UNLCK
    // if there is none. A read lock owned by the parent is therefore the one result that counts.
    const bool seen = fd >= 0 && ::fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type == F_RDLCK && lock.l_pid == parent;
    ::_exit(seen ? 0 : 1);
  }
  int status = 0;
  // The test for child > 0 has to come first: after a failed fork, waitpid(-1) would wait for any
  // child.
  return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(MetadataCacheTest, ASecondCacheOfTheProcessLeavesTheFirstItsLocks)
{
  std::filesystem::create_directories(folder / "cache");
  // Without settings there is nothing to switch caching off, so the lookup below must work.
  qixvMetadataCache first(nullptr, path);
  ASSERT_TRUE(first.GetCacheEntry("/slides/a.svs").IsSet());
  // Between its transactions a connection keeps a shared lock on the file,
  // which tells other processes that the log is in use. A second
  // connection of the process that closed a descriptor of the file would
  // drop every lock the process holds on it (POSIX locks are the
  // process's).
  ASSERT_TRUE(OthersSeeTheReadLockOn(path));
  qixvMetadataCache second(nullptr, path);
  // Both connections read the same row; afterwards the lock must still be there.
  EXPECT_EQ(second.GetCacheEntry("/slides/a.svs").GetInt64(), first.GetCacheEntry("/slides/a.svs").GetInt64());
  EXPECT_TRUE(OthersSeeTheReadLockOn(path));
}

// One writer: its own cache object for each of four threads, all storing
// and reading back the same 500 keys. Answers the number of failures.
int StoreKeysFromThreads(const qixString& path, int keys)
{
  // Shared by the four threads, hence atomic.
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  // The thread number is captured by value because the loop changes it. The other captures are
  // references, which hold since all threads are joined before the function returns.
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      try {
        // Created inside the thread, so no connection is shared between threads.
        qixvMetadataCache cache(nullptr, path);
        for (int i = 0; i < keys; ++i) {
          // 7 has no common factor with 500, so each thread meets each key exactly once. Thread 0
          // goes 0, 7, 14 and thread 1 goes 131, 138, 145. A number of keys divisible by 7 would
          // leave keys out.
          const int k = (i * 7 + t * 131) % keys;  // each thread in its own order
          const qixVariant id = cache.GetCacheEntry("/slides/" + std::to_string(k) + ".svs");
          if (id.IsNull()) {
            std::fprintf(stderr, "process %d, thread %d: no entry for key %d\n", static_cast<int>(::getpid()), t, k);
            ++failures;
            continue;
          }
          cache.StoreEntry(id, {{kSize, qixVariant(static_cast<long long>(k))}}, Picture(24, 12, 0x102030).get(), 'd',
                           false);
          // The stored number is the key itself, so a mix-up between entries shows. Another writer
          // may have stored the row in the meantime, but with the same content.
          if (Decoded(cache.GetThumbnail(id, 'd').get()) != qixSize{24, 12} || cache.GetMetadata(id, kSize).GetInt64() != k)
            ++failures;
        }
      } catch (const std::exception& e) {
        // An exception that left the thread function would end the whole process, so it is counted
        // as a failure here.
        std::fprintf(stderr, "process %d, thread %d: %s\n", static_cast<int>(::getpid()), t, e.what());
        ++failures;
      }
    });
  for (auto& thread : threads)
    thread.join();
  if (failures > 0) std::fprintf(stderr, "process %d: %d failures\n", static_cast<int>(::getpid()), failures.load());
  return failures.load();
}

TEST_F(MetadataCacheTest, TwoProcessesOfFourThreadsShareTheFile)
{
  constexpr int kKeys = 500;
  std::filesystem::create_directories(folder / "cache");
  // The temporary object is destroyed at the end of this statement, before the fork: an SQLite
  // connection must not be carried into a child process.
  qixvMetadataCache(nullptr, path);  // made once, as the viewer's start-up would
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The fork comes before any thread is started. _exit ends the child without running the rest of
  // the test program, and its exit code carries the result.
  if (child == 0)
    ::_exit(StoreKeysFromThreads(path, kKeys) == 0 ? 0 : 1);
  // The parent does the same work at the same time, so eight connections compete for the file.
  const int failures = StoreKeysFromThreads(path, kKeys);
  int status = 0;
  // Collected before the checks, so that the child has finished writing.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(failures, 0);

  Peek peek(path);
  EXPECT_EQ(peek.Column("PRAGMA integrity_check"), std::vector<std::string>{"ok"});
  EXPECT_EQ(peek.Count("SELECT count(*) FROM Objects"), kKeys);
  // Two processes of four threads look up 500 keys each, 4000 lookups in all, and must leave 500
  // rows. Two writers that both missed a key and both inserted it would make the distinct count
  // smaller than the total.
  EXPECT_EQ(peek.Count("SELECT count(DISTINCT Filename) FROM Objects"), kKeys);
  EXPECT_EQ(peek.Count("SELECT count(*) FROM Thumbnails"), kKeys);
  // The stores do not ask for replace, yet repeated ones must leave one row for each key.
  EXPECT_EQ(peek.Count("SELECT count(*) FROM MetadataI"), kKeys);
  qixvMetadataCache cache(nullptr, path);
  int undecodable = 0;
  // Each thumbnail is decoded, since a row count would not notice a damaged picture. The
  // identifiers come back as text and are converted first.
  for (const std::string& id : peek.Column("SELECT ID FROM Objects"))
    undecodable += Decoded(cache.GetThumbnail(qixVariant(std::atoll(id.c_str())), 'd').get()) != qixSize{24, 12};
  EXPECT_EQ(undecodable, 0);
}

TEST_F(MetadataCacheTest, AWriterKilledMidRunLeavesWholeEntries)
{
  std::filesystem::create_directories(folder / "cache");
  // Makes the file before the fork and closes it again, as no open connection may pass to the
  // child.
  qixvMetadataCache(nullptr, path);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    qixvMetadataCache cache(nullptr, path);
    // Has no end of its own: the child writes until it is killed and never reaches the parent's
    // code.
    for (long long k = 0;; ++k) {
      const qixVariant id = cache.GetCacheEntry("/slides/" + std::to_string(k) + ".svs");
      // Odd numbers store with replace and even ones without, so the kill can fall into either way
      // of storing.
      cache.StoreEntry(id, {{kSize, qixVariant(k)}, {kFormat, qixVariant("SVS")}, {kMpp, qixVariant(0.25)}},
                       Picture(64, 64, 0x405060).get(), 'd', k % 2 == 1);
    }
  }
  // Kill it once it has stored a good number of entries.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  long long stored = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    // Opens a new connection each time, so the test holds no lock between two looks.
    stored = Peek(path).Count("SELECT count(*) FROM Thumbnails");
    if (stored >= 200)
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // The child must have died from the signal; an exit of its own would mean that the writer failed
  // earlier.
  ASSERT_TRUE(WIFSIGNALED(status));
  // Fails when the time ran out first. It is checked only after the kill and the wait, so that no
  // writer is left running.
  ASSERT_GE(stored, 200);

  // The first access after the kill makes SQLite recover from the log that was left. A whole entry
  // has 1 thumbnail and 3 values, one in each metadata table, together 4. A count of 0 is allowed
  // because the lookup adds the Objects row before StoreEntry runs.
  Peek peek(path);
  EXPECT_EQ(peek.Column("PRAGMA integrity_check"), std::vector<std::string>{"ok"});
  // Every entry has its thumbnail and its three values, or none of them.
  EXPECT_EQ(peek.Count("SELECT count(*) FROM Objects o WHERE "
                       "(SELECT count(*) FROM Thumbnails WHERE ObjectID = o.ID) + "
                       "(SELECT count(*) FROM MetadataI WHERE ObjectID = o.ID) + "
                       "(SELECT count(*) FROM MetadataR WHERE ObjectID = o.ID) + "
                       "(SELECT count(*) FROM MetadataS WHERE ObjectID = o.ID) NOT IN (0, 4)"),
            0);
  // The writer went on between the last look and the kill, so there may be more rows, but entries
  // already seen must not be lost.
  EXPECT_GE(peek.Count("SELECT count(*) FROM Thumbnails"), stored);
}

}  // namespace
