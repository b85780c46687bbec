#include "platform/registry/Registry.h"

#include <sqlite3.h>

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <mutex>

namespace platform::registry {
namespace {

// Long enough that a writer never gives up while another process commits,
// even on a loaded machine; short enough that a wedged peer is noticed.
constexpr int kBusyTimeoutMs = 30000;
constexpr int kSchemaVersion = 1;
constexpr int kApplicationId = 0x51495852;  // "QIXR": marks our files
// CreateSchema spells both numbers out in its fixed SQL text.
static_assert(kSchemaVersion == 1 && kApplicationId == 1363761234);

// Raised inside this file only; Guard turns it into the call's Status.
struct Failure {
  Status status;
};

[[noreturn]] void Fail(Code code, std::string detail = {})
{
  throw Failure{Status{code, std::move(detail)}};
}

template <class Body>
Status Guard(Body&& body)
{
  try {
    body();
    return {};
  } catch (const Failure& failure) {
    return failure.status;
  } catch (const std::exception& e) {
    return Status{Code::StoreError, e.what()};
  }
}

// One connection, opened for one call and closed at its end: no connection
// outlives a call, so none is ever carried across fork().
class Database final {
public:
  Database(const std::string& file, int flags)
  {
    const int rc = sqlite3_open_v2(file.c_str(), &db_, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
      std::string detail = file + ": " + (db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc));
      sqlite3_close_v2(db_);
      Fail(Code::StoreError, std::move(detail));
    }
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    // The file is data, not code: no schema-defined functions or writable
    // internals, whatever someone may have put into it.
    sqlite3_db_config(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  }
  ~Database() { sqlite3_close_v2(db_); }
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  sqlite3* handle() const { return db_; }

  [[noreturn]] void FailHere() const { Fail(Code::StoreError, sqlite3_errmsg(db_)); }

  // Fixed statements only; nothing from a caller is ever part of the text.
  void Exec(const char* sql)
  {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
      FailHere();
  }

private:
  sqlite3* db_ = nullptr;
};

class Statement final {
public:
  Statement(Database& db, const char* sql) : db_(db)
  {
    if (sqlite3_prepare_v2(db.handle(), sql, -1, &stmt_, nullptr) != SQLITE_OK)
      db.FailHere();
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& Bind(int index, std::int64_t number)
  {
    Check(sqlite3_bind_int64(stmt_, index, number));
    return *this;
  }
  // A null pointer would bind SQL NULL; empty texts and blobs must stay empty.
  Statement& Bind(int index, std::string_view text)
  {
    Check(sqlite3_bind_text(stmt_, index, text.empty() ? "" : text.data(),
                            static_cast<int>(text.size()), SQLITE_TRANSIENT));
    return *this;
  }
  Statement& Bind(int index, const std::vector<std::uint8_t>& bytes)
  {
    static const std::uint8_t none = 0;
    Check(sqlite3_bind_blob(stmt_, index, bytes.empty() ? &none : bytes.data(),
                            static_cast<int>(bytes.size()), SQLITE_TRANSIENT));
    return *this;
  }

  // True when a row is ready, false when the statement is done.
  bool Step()
  {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
      return true;
    if (rc == SQLITE_DONE)
      return false;
    db_.FailHere();
  }

  void Reset()
  {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }

  std::int64_t Int(int column) const { return sqlite3_column_int64(stmt_, column); }
  std::string Text(int column) const
  {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)))
                : std::string();
  }
  std::vector<std::uint8_t> Blob(int column) const
  {
    const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, column));
    const auto size = static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column));
    return bytes ? std::vector<std::uint8_t>(bytes, bytes + size) : std::vector<std::uint8_t>();
  }

private:
  void Check(int rc)
  {
    if (rc != SQLITE_OK)
      db_.FailHere();
  }

  Database& db_;
  sqlite3_stmt* stmt_ = nullptr;
};

// Rolls back unless committed, so a failed call changes nothing.
class Transaction final {
public:
  Transaction(Database& db, bool write) : db_(db)
  {
    // A writer takes the write lock at once: a deferred transaction that
    // upgrades later can fail with SQLITE_BUSY without the busy wait.
    db.Exec(write ? "BEGIN IMMEDIATE" : "BEGIN");
  }
  ~Transaction()
  {
    if (!done_)
      sqlite3_exec(db_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  void Commit()
  {
    db_.Exec("COMMIT");
    done_ = true;
  }

private:
  Database& db_;
  bool done_ = false;
};

void CreateSchema(Database& db)
{
  // Key id 0 is the root; it has no row. Names compare without ASCII case.
  db.Exec(
      "CREATE TABLE IF NOT EXISTS keys("
      " id INTEGER PRIMARY KEY,"
      " parent INTEGER NOT NULL,"
      " name TEXT NOT NULL COLLATE NOCASE,"
      " UNIQUE(parent, name));"
      "CREATE TABLE IF NOT EXISTS vals("
      " seq INTEGER PRIMARY KEY,"
      " key INTEGER NOT NULL,"
      " name TEXT NOT NULL COLLATE NOCASE,"
      " type INTEGER NOT NULL,"
      " data BLOB NOT NULL,"
      " UNIQUE(key, name));"
      "PRAGMA user_version = 1;"
      "PRAGMA application_id = 1363761234;");
}

int PragmaInt(Database& db, const char* sql)
{
  Statement s(db, sql);
  return s.Step() ? static_cast<int>(s.Int(0)) : 0;
}

// The file's schema version, 0 for a file without our tables yet. Refuses a
// file of another program or of a newer version rather than writing to it.
int SchemaVersion(Database& db)
{
  const int app = PragmaInt(db, "PRAGMA application_id");
  const int version = PragmaInt(db, "PRAGMA user_version");
  if (app != 0 && app != kApplicationId)
    Fail(Code::StoreError, "the file is not a registry store");
  if (version > kSchemaVersion)
    Fail(Code::StoreError, "the registry store was written by a newer version");
  return version;
}

std::filesystem::path RequireFile(Root root)
{
  std::filesystem::path file = StoreFile(root);
  if (file.empty())
    Fail(Code::StoreError, "no home folder to keep the registry in");
  return file;
}

// Runs `body` inside one read transaction. A store that does not exist yet
// reads as an empty one and is not created.
template <class Body>
void Read(Root root, Body&& body)
{
  const std::filesystem::path file = RequireFile(root);
  std::error_code ec;
  if (std::filesystem::exists(file, ec)) {
    Database db(file.string(), SQLITE_OPEN_READWRITE);
    Transaction t(db, false);
    if (SchemaVersion(db) != 0) {
      body(db);
      t.Commit();
      return;
    }
  }
  Database empty(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  CreateSchema(empty);
  body(empty);
}

void EnsureFolder(const std::filesystem::path& folder)
{
  std::error_code ec;
  if (std::filesystem::is_directory(folder, ec))
    return;
  std::filesystem::create_directories(folder, ec);
  if (ec)
    Fail(Code::StoreError, "cannot create " + folder.string() + ": " + ec.message());
  // Settings are the user's own: keep other users out of the folder.
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace, ec);
}

// Runs `body` inside one write transaction, creating the store as needed;
// commits only when `body` returns normally.
template <class Body>
void Write(Root root, Body&& body)
{
  const std::filesystem::path file = RequireFile(root);
  EnsureFolder(file.parent_path());
  Database db(file.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  Transaction t(db, true);
  if (SchemaVersion(db) == 0)
    CreateSchema(db);
  body(db);
  t.Commit();
}

std::size_t CharCount(std::string_view utf8)
{
  std::size_t n = 0;
  for (char c : utf8)
    n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

using Names = std::vector<std::string_view>;

Names SplitPath(std::string_view path)
{
  if (!path.empty() && path.back() == '\\')
    path.remove_suffix(1);
  Names names;
  if (path.empty())
    return names;
  for (std::size_t start = 0;;) {
    const std::size_t end = path.find('\\', start);
    const std::string_view name = path.substr(start, end - start);
    if (name.empty() || name.find('\0') != std::string_view::npos ||
        CharCount(name) > kMaxKeyNameLength)
      Fail(Code::InvalidName, "bad key name in \"" + std::string(path) + "\"");
    names.push_back(name);
    if (names.size() > kMaxKeyDepth)
      Fail(Code::InvalidName, "key path deeper than " + std::to_string(kMaxKeyDepth));
    if (end == std::string_view::npos)
      return names;
    start = end + 1;
  }
}

Names SplitKeyPath(std::string_view path)
{
  Names names = SplitPath(path);
  if (names.empty())
    Fail(Code::InvalidName, "the root cannot be deleted");
  return names;
}

void CheckValueName(std::string_view name)
{
  if (name.find('\0') != std::string_view::npos || CharCount(name) > kMaxValueNameLength)
    Fail(Code::InvalidName, "bad value name");
}

std::optional<std::int64_t> FindKey(Database& db, const Names& names)
{
  Statement find(db, "SELECT id FROM keys WHERE parent = ?1 AND name = ?2");
  std::int64_t id = 0;
  for (std::string_view name : names) {
    find.Reset();
    if (!find.Bind(1, id).Bind(2, name).Step())
      return std::nullopt;
    id = find.Int(0);
  }
  return id;
}

std::int64_t RequireKey(Database& db, const Names& names)
{
  const std::optional<std::int64_t> id = FindKey(db, names);
  if (!id)
    Fail(Code::NotFound);
  return *id;
}

// Refuses data over the limit before it is loaded.
constexpr const char* kSelectValue =
    "SELECT name, type, length(data), CASE WHEN length(data) <= ?3 THEN data END"
    " FROM vals WHERE key = ?1 AND (?2 IS NULL OR name = ?2) ORDER BY seq";

NamedValue ValueAt(const Statement& s)
{
  if (static_cast<std::uint64_t>(s.Int(2)) > kMaxValueBytes)
    Fail(Code::TooLarge, "stored value \"" + s.Text(0) + "\" is over the size limit");
  return NamedValue{s.Text(0), Value{static_cast<ValueType>(s.Int(1)), s.Blob(3)}};
}

}  // namespace

Status KeyExists(Root root, std::string_view path)
{
  return Guard([&] {
    const Names names = SplitPath(path);
    Read(root, [&](Database& db) { RequireKey(db, names); });
  });
}

Status CreateKey(Root root, std::string_view path)
{
  return Guard([&] {
    const Names names = SplitPath(path);
    Write(root, [&](Database& db) {
      Statement find(db, "SELECT id FROM keys WHERE parent = ?1 AND name = ?2");
      Statement insert(db, "INSERT INTO keys(parent, name) VALUES(?1, ?2)");
      std::int64_t id = 0;
      for (std::string_view name : names) {
        find.Reset();
        if (find.Bind(1, id).Bind(2, name).Step()) {
          id = find.Int(0);
          continue;
        }
        insert.Reset();
        insert.Bind(1, id).Bind(2, name).Step();
        id = sqlite3_last_insert_rowid(db.handle());
      }
    });
  });
}

Status DeleteKey(Root root, std::string_view path)
{
  return Guard([&] {
    const Names names = SplitKeyPath(path);
    Write(root, [&](Database& db) {
      const std::int64_t id = RequireKey(db, names);
      Statement child(db, "SELECT 1 FROM keys WHERE parent = ?1 LIMIT 1");
      if (child.Bind(1, id).Step())
        Fail(Code::HasSubkeys);
      Statement(db, "DELETE FROM vals WHERE key = ?1").Bind(1, id).Step();
      Statement(db, "DELETE FROM keys WHERE id = ?1").Bind(1, id).Step();
    });
  });
}

Status DeleteKeyTree(Root root, std::string_view path)
{
  return Guard([&] {
    const Names names = SplitKeyPath(path);
    Write(root, [&](Database& db) {
      const std::int64_t id = RequireKey(db, names);
      // UNION (not UNION ALL) stops even if a damaged file holds a cycle.
      Statement(db,
                "WITH RECURSIVE tree(id) AS (SELECT ?1 UNION"
                " SELECT keys.id FROM keys JOIN tree ON keys.parent = tree.id)"
                " DELETE FROM vals WHERE key IN (SELECT id FROM tree)")
          .Bind(1, id)
          .Step();
      Statement(db,
                "WITH RECURSIVE tree(id) AS (SELECT ?1 UNION"
                " SELECT keys.id FROM keys JOIN tree ON keys.parent = tree.id)"
                " DELETE FROM keys WHERE id IN (SELECT id FROM tree)")
          .Bind(1, id)
          .Step();
    });
  });
}

Status ListSubkeys(Root root, std::string_view path, std::vector<std::string>& names)
{
  names.clear();
  return Guard([&] {
    const Names keyNames = SplitPath(path);
    Read(root, [&](Database& db) {
      const std::int64_t id = RequireKey(db, keyNames);
      Statement list(db, "SELECT name FROM keys WHERE parent = ?1 ORDER BY upper(name)");
      list.Bind(1, id);
      while (list.Step())
        names.push_back(list.Text(0));
    });
  });
}

Status ListValues(Root root, std::string_view path, std::vector<NamedValue>& values)
{
  values.clear();
  return Guard([&] {
    const Names names = SplitPath(path);
    Read(root, [&](Database& db) {
      const std::int64_t id = RequireKey(db, names);
      Statement list(db, kSelectValue);
      list.Bind(1, id).Bind(3, static_cast<std::int64_t>(kMaxValueBytes));
      while (list.Step())
        values.push_back(ValueAt(list));
    });
  });
}

Status GetValue(Root root, std::string_view path, std::string_view name, Value& value)
{
  value = Value{};
  return Guard([&] {
    const Names names = SplitPath(path);
    CheckValueName(name);
    Read(root, [&](Database& db) {
      const std::int64_t id = RequireKey(db, names);
      Statement get(db, kSelectValue);
      get.Bind(1, id).Bind(2, name).Bind(3, static_cast<std::int64_t>(kMaxValueBytes));
      if (!get.Step())
        Fail(Code::NotFound);
      value = ValueAt(get).value;
    });
  });
}

Status SetValue(Root root, std::string_view path, std::string_view name, const Value& value)
{
  return Guard([&] {
    const Names names = SplitPath(path);
    CheckValueName(name);
    if (value.data.size() > kMaxValueBytes)
      Fail(Code::TooLarge, std::to_string(value.data.size()) + " bytes");
    Write(root, [&](Database& db) {
      const std::int64_t id = RequireKey(db, names);
      Statement(db,
                "INSERT INTO vals(key, name, type, data) VALUES(?1, ?2, ?3, ?4)"
                " ON CONFLICT(key, name) DO UPDATE SET type = excluded.type, data = excluded.data")
          .Bind(1, id)
          .Bind(2, name)
          .Bind(3, static_cast<std::int64_t>(value.type))
          .Bind(4, value.data)
          .Step();
    });
  });
}

Status DeleteValue(Root root, std::string_view path, std::string_view name)
{
  return Guard([&] {
    const Names names = SplitPath(path);
    CheckValueName(name);
    Write(root, [&](Database& db) {
      const std::int64_t id = RequireKey(db, names);
      Statement(db, "DELETE FROM vals WHERE key = ?1 AND name = ?2")
          .Bind(1, id)
          .Bind(2, name)
          .Step();
      if (sqlite3_changes(db.handle()) == 0)
        Fail(Code::NotFound);
    });
  });
}

namespace {

std::mutex& FolderMutex()
{
  static std::mutex mutex;
  return mutex;
}

std::filesystem::path& FolderOverride()
{
  static std::filesystem::path folder;
  return folder;
}

std::filesystem::path HomeFolder()
{
  if (const char* home = std::getenv("HOME"); home && *home)
    return home;
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir && *found->pw_dir)
    return found->pw_dir;
  return {};
}

}  // namespace

std::filesystem::path StoreFolder()
{
  {
    std::lock_guard lock(FolderMutex());
    if (!FolderOverride().empty())
      return FolderOverride();
  }
  if (const char* dir = std::getenv("QIX_REGISTRY_DIR"); dir && *dir)
    return dir;
  std::filesystem::path base;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg && xdg[0] == '/')
    base = xdg;
  else if (std::filesystem::path home = HomeFolder(); !home.empty())
    base = home / ".config";
  else
    return {};
  return base / "qix" / "registry";
}

void SetStoreFolder(const std::filesystem::path& folder)
{
  std::lock_guard lock(FolderMutex());
  FolderOverride() = folder;
}

std::filesystem::path StoreFile(Root root)
{
  const std::filesystem::path folder = StoreFolder();
  if (folder.empty())
    return {};
  switch (root) {
  case Root::CurrentUser:
    return folder / "current_user.db";
  case Root::LocalMachine:
    return folder / "local_machine.db";
  case Root::ClassesRoot:
    return folder / "classes_root.db";
  }
  return {};
}

}  // namespace platform::registry
