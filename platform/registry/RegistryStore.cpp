// The SQLite side of the registry layer: connections, statements, the
// schema, and batches (one connection and transaction across many calls).
#include "platform/registry/RegistryStore.h"

#include <array>
#include <atomic>
#include <memory>
#include <thread>

namespace platform::registry::detail {
namespace {

// Long enough that a writer never gives up while another process commits,
// even on a loaded machine; short enough that a wedged peer is noticed.
constexpr int kBusyTimeoutMs = 30000;
constexpr int kSchemaVersion = 1;
constexpr int kApplicationId = 0x51495852;  // "QIXR": marks our files
// CreateSchema spells both numbers out in its fixed SQL text.
static_assert(kSchemaVersion == 1 && kApplicationId == 1363761234);

// Waits for a lock another connection holds, looking again every
// millisecond until kBusyTimeoutMs have passed. SQLite's own timeout
// handler sleeps ever longer steps (up to 100 ms), so a writer waiting on a
// peer that commits again and again keeps missing the short moments the
// lock is free, and a few hundred writes from two processes took minutes
// on a loaded machine.
int WaitWhileBusy(void* context, int attempt)
{
  auto& since = *static_cast<std::chrono::steady_clock::time_point*>(context);
  const auto now = std::chrono::steady_clock::now();
  if (attempt == 0)
    since = now;
  else if (now - since >= std::chrono::milliseconds(kBusyTimeoutMs))
    return 0;
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return 1;
}

int PragmaInt(Database& db, const char* sql)
{
  Statement s(db, sql);
  return s.Step() ? static_cast<int>(s.Int(0)) : 0;
}

}  // namespace

Database::Database(const std::string& file, int flags)
{
  const int rc = sqlite3_open_v2(file.c_str(), &db_, flags | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    std::string detail = file + ": " + (db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc));
    sqlite3_close_v2(db_);
    db_ = nullptr;
    Fail(Code::StoreError, std::move(detail));
  }
  sqlite3_busy_handler(db_, &WaitWhileBusy, &busySince_);
  // The file is data, not code: no schema-defined functions or writable
  // internals, whatever someone may have put into it.
  sqlite3_db_config(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
}

Statement::Statement(Database& db, const char* sql) : db_(db)
{
  if (sqlite3_prepare_v2(db.handle(), sql, -1, &stmt_, nullptr) != SQLITE_OK)
    db.FailHere();
}

Statement& Statement::Bind(int index, std::int64_t number)
{
  Check(sqlite3_bind_int64(stmt_, index, number));
  return *this;
}

// A null pointer would bind SQL NULL; empty texts and blobs must stay empty.
Statement& Statement::Bind(int index, std::string_view text)
{
  Check(sqlite3_bind_text(stmt_, index, text.empty() ? "" : text.data(),
                          static_cast<int>(text.size()), SQLITE_TRANSIENT));
  return *this;
}

Statement& Statement::Bind(int index, const std::vector<std::uint8_t>& bytes)
{
  static const std::uint8_t none = 0;
  Check(sqlite3_bind_blob(stmt_, index, bytes.empty() ? &none : bytes.data(),
                          static_cast<int>(bytes.size()), SQLITE_TRANSIENT));
  return *this;
}

bool Statement::Step()
{
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW)
    return true;
  if (rc == SQLITE_DONE)
    return false;
  db_.FailHere();
}

void Statement::Reset()
{
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

std::string Statement::Text(int column) const
{
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)))
              : std::string();
}

std::vector<std::uint8_t> Statement::Blob(int column) const
{
  const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, column));
  const auto size = static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column));
  return bytes ? std::vector<std::uint8_t>(bytes, bytes + size) : std::vector<std::uint8_t>();
}

void Statement::Check(int rc)
{
  if (rc != SQLITE_OK)
    db_.FailHere();
}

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

namespace {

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

// An empty store in memory, read where no file exists yet.
std::unique_ptr<Database> EmptyStore()
{
  auto db = std::make_unique<Database>(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  CreateSchema(*db);
  return db;
}

// Opens the root's file with a read transaction open on return, or gives
// nothing when there is no store yet.
std::unique_ptr<Database> OpenForReading(Root root)
{
  const std::filesystem::path file = RequireFile(root);
  std::error_code ec;
  if (!std::filesystem::exists(file.parent_path(), ec))
    return nullptr;
  CheckStoreFolder(file.parent_path());
  if (!CheckStoreFile(file))
    return nullptr;
  auto db = std::make_unique<Database>(file.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW);
  db->Exec("BEGIN");
  try {
    if (SchemaVersion(*db) != 0)
      return db;
  } catch (...) {
    sqlite3_exec(db->handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
  sqlite3_exec(db->handle(), "ROLLBACK", nullptr, nullptr, nullptr);
  return nullptr;
}

// Opens the root's file for writing, creating folder and schema as needed,
// with a write transaction open on return.
std::unique_ptr<Database> OpenForWriting(Root root)
{
  const std::filesystem::path file = RequireFile(root);
  EnsureFolder(file.parent_path());
  CheckStoreFile(file);
  auto db = std::make_unique<Database>(file.string(),
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW);
  db->Exec("BEGIN IMMEDIATE");
  try {
    if (SchemaVersion(*db) == 0)
      CreateSchema(*db);
  } catch (...) {
    sqlite3_exec(db->handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
  return db;
}

// The open batches of one thread on one root: one connection, one
// transaction, and one savepoint for each nested batch.
struct BatchState {
  std::unique_ptr<Database> db;
  Batch::Mode mode = Batch::Mode::Write;
  std::vector<std::uint64_t> levels;  // the ids of the open batches, outermost first
  bool lost = false;                  // the transaction ended under us
};

thread_local std::array<std::unique_ptr<BatchState>, 3> t_batches;

std::atomic<std::uint64_t> g_nextBatchId{1};

std::unique_ptr<BatchState>& BatchSlot(Root root)
{
  return t_batches[static_cast<std::size_t>(root) % t_batches.size()];
}

// Runs one call inside the batch as a savepoint of its own, so that a call
// that fails changes nothing and the batch can go on.
void RunInBatch(BatchState& batch, bool write, const std::function<void(Database&)>& body)
{
  if (batch.lost)
    Fail(Code::StoreError, "the batch's transaction was lost");
  if (write && batch.mode == Batch::Mode::Read)
    Fail(Code::Misuse, "a write inside a read batch");
  Database& db = *batch.db;
  db.Exec("SAVEPOINT qix_call");
  try {
    body(db);
    db.Exec("RELEASE qix_call");
  } catch (...) {
    if (!db.InTransaction()) {
      batch.lost = true;
    } else {
      sqlite3_exec(db.handle(), "ROLLBACK TO qix_call; RELEASE qix_call", nullptr, nullptr,
                   nullptr);
    }
    throw;
  }
}

}  // namespace

void Read(Root root, const std::function<void(Database&)>& body)
{
  if (BatchState* batch = BatchSlot(root).get()) {
    RunInBatch(*batch, false, body);
    return;
  }
  if (std::unique_ptr<Database> db = OpenForReading(root)) {
    try {
      body(*db);
    } catch (...) {
      sqlite3_exec(db->handle(), "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
    db->Exec("COMMIT");
    return;
  }
  body(*EmptyStore());
}

void Write(Root root, const std::function<void(Database&)>& body)
{
  if (BatchState* batch = BatchSlot(root).get()) {
    RunInBatch(*batch, true, body);
    return;
  }
  std::unique_ptr<Database> db = OpenForWriting(root);
  try {
    body(*db);
  } catch (...) {
    sqlite3_exec(db->handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
  db->Exec("COMMIT");
}

}  // namespace platform::registry::detail

namespace platform::registry {

using detail::BatchSlot;
using detail::BatchState;
using detail::Fail;
using detail::Guard;

Batch::~Batch()
{
  Rollback();
}

Status Batch::Begin(Root root, Mode mode)
{
  if (level_ != 0)
    return Status{Code::Misuse, "the batch is already open"};
  return Guard([&] {
    std::unique_ptr<BatchState>& slot = BatchSlot(root);
    if (!slot) {
      auto state = std::make_unique<BatchState>();
      state->mode = mode;
      if (mode == Mode::Write) {
        state->db = detail::OpenForWriting(root);
      } else {
        state->db = detail::OpenForReading(root);
        if (!state->db) {
          state->db = detail::EmptyStore();
          state->db->Exec("BEGIN");
        }
      }
      slot = std::move(state);
    } else {
      if (slot->lost)
        Fail(Code::StoreError, "the batch's transaction was lost");
      if (mode == Mode::Write && slot->mode == Mode::Read)
        Fail(Code::Misuse, "a write batch inside a read batch");
      slot->db->Exec("SAVEPOINT qix_batch");
    }
    id_ = detail::g_nextBatchId.fetch_add(1);
    slot->levels.push_back(id_);
    root_ = root;
    level_ = slot->levels.size();
  });
}

Status Batch::Commit()
{
  return End(true);
}

void Batch::Rollback()
{
  End(false);
}

Status Batch::End(bool commit)
{
  if (level_ == 0)
    return commit ? Status{Code::Misuse, "the batch is not open"} : Status{};
  std::unique_ptr<BatchState>& slot = BatchSlot(root_);
  const std::size_t level = level_;
  // A batch of another thread, or one already ended by an outer rollback.
  if (!slot || slot->levels.size() < level || slot->levels[level - 1] != id_) {
    if (commit)
      return Status{Code::Misuse, "the batch is not open on this thread"};
    level_ = 0;
    return {};
  }
  if (commit && slot->levels.size() > level)
    return Status{Code::Misuse, "an inner batch is still open"};
  level_ = 0;
  // Rolling back an outer batch ends the inner ones with it.
  slot->levels.resize(level - 1);

  Status status;
  detail::Database& db = *slot->db;
  if (slot->lost) {
    if (commit)
      status = Status{Code::StoreError, "the batch's transaction was lost"};
  } else if (level > 1) {
    const char* sql = commit ? "RELEASE qix_batch" : "ROLLBACK TO qix_batch; RELEASE qix_batch";
    if (sqlite3_exec(db.handle(), sql, nullptr, nullptr, nullptr) != SQLITE_OK)
      status = Status{Code::StoreError, sqlite3_errmsg(db.handle())};
    if (!db.InTransaction())
      slot->lost = true;
  } else if (commit) {
    if (sqlite3_exec(db.handle(), "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
      status = Status{Code::StoreError, sqlite3_errmsg(db.handle())};
      sqlite3_exec(db.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
  } else {
    sqlite3_exec(db.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
  }
  if (slot->levels.empty())
    slot.reset();
  return status;
}

}  // namespace platform::registry
