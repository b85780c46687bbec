#include "files/qixSQLiteDatabase.h"

#include "foundation/qixException.h"
#include "foundation/qixFilename.h"
#include "foundation/qixLogger.h"

#include <sqlite3.h>

namespace {

std::uint8_t VariantTypeOf(int sqliteType)
{
  switch (sqliteType) {
    case SQLITE_INTEGER: return qixVariant::TypeInteger;
    case SQLITE_FLOAT: return qixVariant::TypeDouble;
    case SQLITE_TEXT: return qixVariant::TypeString;
    case SQLITE_BLOB: return qixVariant::TypeBinary;
    default: return qixVariant::TypeNull;
  }
}

qixVariant ReadCell(sqlite3_stmt* statement, int column)
{
  switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
      return qixVariant(static_cast<long long>(sqlite3_column_int64(statement, column)));
    case SQLITE_FLOAT:
      return qixVariant(sqlite3_column_double(statement, column));
    case SQLITE_TEXT: {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
      const int bytes = sqlite3_column_bytes(statement, column);
      return qixVariant(text ? qixString(text, static_cast<std::size_t>(bytes)) : qixString());
    }
    case SQLITE_BLOB: {
      const void* blob = sqlite3_column_blob(statement, column);
      const int bytes = sqlite3_column_bytes(statement, column);
      qixBuffer buffer;
      buffer.SetName("thumbnail blob");
      if (blob && bytes > 0)
        buffer.Assign(blob, static_cast<std::uint64_t>(bytes), "thumbnail blob");
      return qixVariant(buffer);
    }
    default:
      return qixVariant();
  }
}

// Reads the statement's current row into the record set: the columns first
// (their index and this row's type), then one cell per column.
void ReadRow(sqlite3_stmt* statement, qixDBRecordSet& records)
{
  const int count = sqlite3_column_count(statement);
  for (int i = 0; i < count; ++i) {
    const char* name = sqlite3_column_name(statement, i);
    qixDBColumn& column = records.AddColumn(name ? qixString(name) : qixString());
    column.index = i;
    column.type = VariantTypeOf(sqlite3_column_type(statement, i));
  }
  qixDBRecord& row = records.AddRow();
  row.GetCells().reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i)
    row.GetCells().push_back(ReadCell(statement, i));
}

}  // namespace

qixSQLiteStatement::qixSQLiteStatement(qixSQLiteStatement&& other) noexcept
    : m_statement(other.m_statement)
{
  other.m_statement = nullptr;
}

qixSQLiteStatement& qixSQLiteStatement::operator=(qixSQLiteStatement&& other) noexcept
{
  if (this != &other) {
    Finalize();
    m_statement = other.m_statement;
    other.m_statement = nullptr;
  }
  return *this;
}

void qixSQLiteStatement::Reset()
{
  if (m_statement)
    sqlite3_reset(m_statement);
}

int qixSQLiteStatement::Finalize()
{
  if (!m_statement)
    return SQLITE_OK;
  const int result = sqlite3_finalize(m_statement);
  m_statement = nullptr;
  return result;
}

qixSQLiteDatabase::~qixSQLiteDatabase()
{
  Close();
}

void qixSQLiteDatabase::Close()
{
  // The procedures finalize their statements; the connection cannot close
  // while any is left.
  m_procedures.reset();
  if (m_connection) {
    sqlite3_close(m_connection);
    m_connection = nullptr;
  }
}

int qixSQLiteDatabase::Open(const qixString& path)
{
  if (path.empty() || !qixFilename(path).Exists()) {
    LogMessage("File path for the database is incorrect: " + path);
    throw qixDatabaseException(11271, "File path for the database is incorrect");
  }
  Close();
  sqlite3* connection = nullptr;
  const int result =
      sqlite3_open_v2(path.c_str(), &connection, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (result != SQLITE_OK) {
    // SQLite hands out a connection even when opening fails; it must be
    // closed all the same.
    sqlite3_close(connection);
    return result;
  }
  m_connection = connection;
  SetPath(path);
  return result;
}

qixSQLiteStatement qixSQLiteDatabase::Compile(const qixString& sql)
{
  sqlite3_stmt* statement = nullptr;
  const int result = sqlite3_prepare_v2(m_connection, sql.c_str(), static_cast<int>(sql.size()), &statement,
                                        nullptr);
  qixSQLiteStatement owned(statement);
  if (result != SQLITE_OK)
    throw qixDatabaseException(
        11266, FormatString("SQL Query (%s) failed to compile with SQL code: %d", sql.c_str(), result));
  return owned;
}

void qixSQLiteDatabase::StepRows(sqlite3_stmt* statement, qixDBRecordSet* records)
{
  if (!statement)
    return;
  for (;;) {
    const int result = sqlite3_step(statement);
    if (result == SQLITE_DONE)
      return;
    if (result != SQLITE_ROW)
      throw qixDatabaseException(1, FormatString("Sqlite returned error code: %d", result));
    if (records)
      ReadRow(statement, *records);
  }
}

int qixSQLiteDatabase::Execute(const qixString& sql, qixDBRecordSet* records)
{
  qixSQLiteStatement statement = Compile(sql);
  StepRows(statement.Get(), records);
  return statement.Finalize();
}

std::int32_t qixSQLiteDatabase::ExecuteProcedure(const qixDBProcedureCall& call,
                                                 std::vector<qixDBRecordSet*>& recordSets, int flags)
{
  if (recordSets.size() > 1)
    throw qixDatabaseException(13, "qixSQLiteDatabase::ExecuteProcedure");
  return RunProcedure(call, recordSets.empty() ? nullptr : recordSets.front(), flags, nullptr);
}

std::int32_t qixSQLiteDatabase::RunProcedure(const qixDBProcedureCall& call, qixDBRecordSet* records,
                                             int flags, std::int64_t* lastRowId)
{
  qixScopedLock lock(m_lock);
  try {
    if (!m_procedures)
      throw qixDatabaseException(11271, "SQLite database missing/not initialised");
    const std::int32_t result = m_procedures->Execute(call, records);
    if (lastRowId)
      *lastRowId = m_connection ? sqlite3_last_insert_rowid(m_connection) : 0;
    return result;
  } catch (...) {
    if (flags & kSwallowErrors)
      return -1;
    throw;
  }
}

void qixSQLiteDatabase::SetProcedures(std::unique_ptr<qixSQLProcedures> procedures)
{
  m_procedures = std::move(procedures);
  if (m_procedures)
    m_procedures->Prepare(*this);
}

int qixSQLiteDatabase::Bind(sqlite3_stmt* statement, int index, const qixVariant& value)
{
  const int number = index + 1;
  switch (value.GetType()) {
    case qixVariant::TypeBool:
    case qixVariant::TypeInteger:
      return sqlite3_bind_int64(statement, number, value.GetInt64());
    case qixVariant::TypeDouble:
      return sqlite3_bind_double(statement, number, value.GetDouble());
    case qixVariant::TypeString: {
      const qixString text = value.GetString(false);
      if (text.empty() && m_emptyTextAsNull)
        return sqlite3_bind_null(statement, number);
      return sqlite3_bind_text64(statement, number, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    case qixVariant::TypeBinary: {
      const qixBuffer buffer = value.GetBuffer();
      // A null pointer would bind NULL; an empty block is a zero-length blob.
      static const std::uint8_t kNoBytes = 0;
      return sqlite3_bind_blob64(statement, number, buffer.GetData() ? buffer.GetData() : &kNoBytes,
                                 buffer.GetSize(), SQLITE_TRANSIENT);
    }
    default:
      return sqlite3_bind_null(statement, number);
  }
}
