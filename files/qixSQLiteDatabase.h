#pragma once
// The database over one SQLite connection, and an owning handle for its
// compiled statements.
//
// The wrapper never creates a database file: Open refuses a path that does
// not exist, and creating the file (with its schema) is its users' job.
//
// Failures are qixDatabaseException (written to the log when raised):
//   11271 "File path for the database is incorrect": Open of a missing file
//         (the path is also logged).
//   11271 "SQLite database missing/not initialised": a procedure run before
//         procedures were installed.
//   11266 "SQL Query (<sql>) failed to compile with SQL code: <n>".
//   1     "Sqlite returned error code: <n>": a step that neither gave a row
//         nor finished.
//   13    "qixSQLiteDatabase::ExecuteProcedure": more than one record set.
//
// Thread-safety: RunProcedure (and ExecuteProcedure) hold the database's
// lock for the whole procedure, last row id included, so one database may
// serve several threads. Open, Close, Execute, Compile and Bind take no lock:
// call them from one thread while no procedure runs, or from inside a
// procedure.
#include "files/qixDatabase.h"
#include "foundation/qixCriticalSection.h"

#include <memory>

struct sqlite3;
struct sqlite3_stmt;

// Owns one compiled statement and finalizes it when destroyed, on every
// path. Movable, not copyable.
class qixSQLiteStatement final {
 public:
  qixSQLiteStatement() = default;
  explicit qixSQLiteStatement(sqlite3_stmt* statement) : m_statement(statement) {}
  ~qixSQLiteStatement() { Finalize(); }
  qixSQLiteStatement(qixSQLiteStatement&& other) noexcept;
  qixSQLiteStatement& operator=(qixSQLiteStatement&& other) noexcept;
  qixSQLiteStatement(const qixSQLiteStatement&) = delete;
  qixSQLiteStatement& operator=(const qixSQLiteStatement&) = delete;

  sqlite3_stmt* Get() const { return m_statement; }
  explicit operator bool() const { return m_statement != nullptr; }

  // Makes the statement ready to run again. Its bindings stay until they are
  // bound anew; Bind replaces every one it is given, nulls included.
  void Reset();
  // Finalizes now; returns SQLite's result (0 for no statement).
  int Finalize();

 private:
  sqlite3_stmt* m_statement = nullptr;
};

class qixSQLiteDatabase : public qixDatabase {
 public:
  qixSQLiteDatabase() = default;
  ~qixSQLiteDatabase() override;
  qixSQLiteDatabase(const qixSQLiteDatabase&) = delete;
  qixSQLiteDatabase& operator=(const qixSQLiteDatabase&) = delete;

  // Destroys the procedures (which finalize their statements), then closes
  // the connection; a failing close is ignored.
  void Close() override;
  // Opens an existing file read-write and returns SQLite's result code
  // (0 on success). A database already open is closed first. Throws 11271
  // when the file does not exist.
  int Open(const qixString& path) override;
  // Compiles, runs to the end and finalizes one statement; returns the
  // finalize result. Throws 11266 or 1 (the statement is finalized).
  int Execute(const qixString& sql, qixDBRecordSet* records) override;
  // One record set or none: RunProcedure without a row id. Throws 13 for
  // more than one.
  std::int32_t ExecuteProcedure(const qixDBProcedureCall& call, std::vector<qixDBRecordSet*>& recordSets,
                                int flags) override;
  // Runs the procedure under the lock; the last inserted row id goes to
  // lastRowId when given. With kSwallowErrors any failure gives -1.
  std::int32_t RunProcedure(const qixDBProcedureCall& call, qixDBRecordSet* records, int flags,
                            std::int64_t* lastRowId) override;

  // Takes ownership of the procedures and prepares them with this database.
  // Procedures installed earlier are destroyed first.
  virtual void SetProcedures(std::unique_ptr<qixSQLProcedures> procedures);

  // Binds the value to the zero-based parameter index (SQLite's number is
  // index + 1): bool and integer as 64-bit integers, doubles, text as UTF-8,
  // binary as a blob (both copied). A null value binds SQL NULL, and so
  // does an empty text while empty-text-as-NULL is on; a reused statement
  // therefore never keeps the value of an earlier run. Returns SQLite's
  // result code.
  virtual int Bind(sqlite3_stmt* statement, int index, const qixVariant& value);

  virtual qixString GetText() const { return qixString(); }

  // Compiles one statement (the text after the first statement is ignored).
  // Throws 11266. An empty or comment-only text gives an empty statement.
  qixSQLiteStatement Compile(const qixString& sql);

  // Steps until the statement is done, reading each row into the record set
  // when one is given. Throws 1 for any other result; the statement is
  // neither reset nor finalized here. An empty statement does nothing.
  void StepRows(sqlite3_stmt* statement, qixDBRecordSet* records);

  // On after construction: an empty text binds SQL NULL.
  bool GetEmptyTextAsNull() const { return m_emptyTextAsNull; }
  void SetEmptyTextAsNull(bool on) { m_emptyTextAsNull = on; }

  bool IsOpen() const { return m_connection != nullptr; }
  sqlite3* GetConnection() const { return m_connection; }

 private:
  sqlite3* m_connection = nullptr;
  qixCriticalSection m_lock;
  std::unique_ptr<qixSQLProcedures> m_procedures;
  bool m_emptyTextAsNull = true;
};
