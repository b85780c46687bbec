#pragma once
// Inside the registry layer only: the SQLite connection, statements, the
// store's schema, and the two entry points through which every call reaches
// a store, in a batch of its thread or on a connection of its own.
#include "platform/registry/Registry.h"

#include <sqlite3.h>

#include <chrono>
#include <functional>
#include <utility>

namespace platform::registry::detail {

// Raised inside the layer only; Guard turns it into the call's Status.
struct Failure {
  Status status;
};

[[noreturn]] inline void Fail(Code code, std::string detail = {})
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

// One connection, used by one thread: for one call, or for one batch.
class Database final {
public:
  // Throws Failure (StoreError) when the file cannot be opened.
  Database(const std::string& file, int flags);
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

  // True while a transaction is open. SQLite ends one on its own after some
  // failures (a full disk, an I/O error); a batch then knows it was lost.
  bool InTransaction() const { return sqlite3_get_autocommit(db_) == 0; }

private:
  sqlite3* db_ = nullptr;
  // When the lock this connection waits for was first found taken.
  std::chrono::steady_clock::time_point busySince_;
};

class Statement final {
public:
  Statement(Database& db, const char* sql);
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& Bind(int index, std::int64_t number);
  Statement& Bind(int index, std::string_view text);
  Statement& Bind(int index, const std::vector<std::uint8_t>& bytes);

  // True when a row is ready, false when the statement is done.
  bool Step();
  void Reset();

  std::int64_t Int(int column) const { return sqlite3_column_int64(stmt_, column); }
  std::string Text(int column) const;
  std::vector<std::uint8_t> Blob(int column) const;

private:
  void Check(int rc);

  Database& db_;
  sqlite3_stmt* stmt_ = nullptr;
};

// Runs `body` on a store of `root` for reading: in this thread's batch on
// that root when there is one, else in a read transaction of its own. A
// store that does not exist yet reads as an empty one and is not created.
void Read(Root root, const std::function<void(Database&)>& body);

// Runs `body` on a store of `root` for writing, creating the store as
// needed: in this thread's batch on that root (Misuse in a read batch), else
// in a write transaction of its own. Either way the changes of a body that
// throws are undone.
void Write(Root root, const std::function<void(Database&)>& body);

// Folder and file helpers (RegistryFolders.cpp).
std::filesystem::path RequireFile(Root root);
// Creates the folder when missing (owner-only, or readable by all for the
// system folder), then checks it as CheckStoreFolder does.
void EnsureFolder(const std::filesystem::path& folder);
// A store is kept only where nobody else can have put or changed it: the
// folder (followed through links) must belong to this user or to root and
// be writable by neither its group nor others; the store file, when it
// exists, must be a regular file (not a symbolic link) of the same owners
// and modes. A refusal fails with StoreError and a note saying why (once
// per folder or file and reason). CheckStoreFile gives false when the file
// does not exist.
void CheckStoreFolder(const std::filesystem::path& folder);
bool CheckStoreFile(const std::filesystem::path& file);

// Schema helpers (RegistryStore.cpp).
void CreateSchema(Database& db);
int SchemaVersion(Database& db);

}  // namespace platform::registry::detail
