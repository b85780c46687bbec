/*
 * Runs the metadata cache's named procedures as compiled SQLite statements on one connection.
 * Prepare compiles the whole statement table, so the cache's tables must exist by then, and it
 * must come before the first Run. Run finds the member function for the call's name; that function
 * reads its parameters as plain values and steps statements through StepValues, which binds, runs
 * and resets them. Work that needs several statements goes through InTransaction: stores delete
 * old rows and insert new ones as one unit, lookups find rows and then read those within a size
 * limit. The compiled statements are shared between calls, so two calls must not overlap on one
 * object.
 */
#include "viewer/browser/qixvMetadataCacheProcedures.h"

#include "foundation/qixException.h"
#include "foundation/qixLogger.h"

#include <sqlite3.h>

namespace {

// Statement name and SQL text, compiled in this order.
const std::pair<const char*, const char*> kStatements[] = {
    {"CreateCacheEntry", "INSERT INTO Objects (Filename) VALUES (@Path)"},
    {"DeleteAllMetadataI", "DELETE FROM MetadataI"},
    {"DeleteAllMetadataR", "DELETE FROM MetadataR"},
    {"DeleteAllMetadataS", "DELETE FROM MetadataS"},
    {"DeleteAllObjects", "DELETE FROM Objects"},
    {"DeleteAllThumbnails", "DELETE FROM Thumbnails"},
    {"GetCacheEntry", "SELECT ID FROM Objects WHERE Filename = @Path"},
    {"GetMetadataI", "SELECT Value FROM MetadataI WHERE ObjectID = @Object AND Identifier = @Identifier"},
    {"GetMetadataR", "SELECT Value FROM MetadataR WHERE ObjectID = @Object AND Identifier = @Identifier"},
    {"GetMetadataS", "SELECT Value FROM MetadataS WHERE ObjectID = @Object AND Identifier = @Identifier"},
    {"SetMetadataI", "INSERT INTO MetadataI (ObjectID, Identifier, Value) VALUES (@Object, @Identifier, @Value)"},
    {"SetMetadataR", "INSERT INTO MetadataR (ObjectID, Identifier, Value) VALUES (@Object, @Identifier, @Value)"},
    {"SetMetadataS", "INSERT INTO MetadataS (ObjectID, Identifier, Value) VALUES (@Object, @Identifier, @Value)"},
    {"GetThumbnail", "SELECT Thumbnail FROM Thumbnails WHERE ObjectID = @Object AND Type = @Type"},
    {"SetThumbnail", "INSERT INTO Thumbnails (ObjectID, Thumbnail, Type) VALUES (@Object, @Thumbnail, @Type)"},
    {"Vacuum", "VACUUM"},
    // Storing replaces: the old rows go in the transaction of the insert.
    {"DeleteMetadataI", "DELETE FROM MetadataI WHERE ObjectID = @Object AND Identifier = @Identifier"},
    {"DeleteMetadataR", "DELETE FROM MetadataR WHERE ObjectID = @Object AND Identifier = @Identifier"},
    {"DeleteMetadataS", "DELETE FROM MetadataS WHERE ObjectID = @Object AND Identifier = @Identifier"},
    {"DeleteThumbnail", "DELETE FROM Thumbnails WHERE ObjectID = @Object AND Type = @Type"},
    {"DeleteObjectMetadataI", "DELETE FROM MetadataI WHERE ObjectID = @Object"},
    {"DeleteObjectMetadataR", "DELETE FROM MetadataR WHERE ObjectID = @Object"},
    {"DeleteObjectMetadataS", "DELETE FROM MetadataS WHERE ObjectID = @Object"},
    {"DeleteObjectThumbnails", "DELETE FROM Thumbnails WHERE ObjectID = @Object"},
    // Lookups find the rows first and read a value only once its size,
    // taken from the row without reading the value, is within the limit.
    {"FindMetadataI", "SELECT rowid AS Row FROM MetadataI WHERE ObjectID = @Object AND Identifier = @Identifier"},
    {"FindMetadataR", "SELECT rowid AS Row FROM MetadataR WHERE ObjectID = @Object AND Identifier = @Identifier"},
    {"FindMetadataS", "SELECT rowid AS Row FROM MetadataS WHERE ObjectID = @Object AND Identifier = @Identifier"},
    {"ReadMetadataI", "SELECT Value FROM MetadataI WHERE rowid = @Row"},
    {"ReadMetadataR", "SELECT Value FROM MetadataR WHERE rowid = @Row"},
    {"ReadMetadataS", "SELECT Value FROM MetadataS WHERE rowid = @Row"},
    {"FindThumbnail", "SELECT rowid AS Row FROM Thumbnails WHERE ObjectID = @Object AND Type = @Type"},
    {"ReadThumbnail", "SELECT Thumbnail FROM Thumbnails WHERE rowid = @Row"},
    {"Begin", "BEGIN IMMEDIATE"},
    {"BeginRead", "BEGIN"},
    {"Commit", "COMMIT"},
    {"Rollback", "ROLLBACK"},
};

// The parameter's plain value; a missing name reads as null.
qixVariant PlainValue(const qixDBProcedureCall& call, const char* name)
{
  // Optional parameters rely on a missing name giving null: a StoreEntry call without "Thumbnail"
  // stores no thumbnail, and one without "Count" stores no values.
  const auto it = call.parameters.find(name);
  if (it == call.parameters.end())
    return qixVariant();
  if (it->second.GetKind() != qixDBParameter::KindVariant)
    throw qixException(11, "qixDBParameter::GetGuidData() not variant");
  return it->second.GetValue();
}

// The statement class that a value of this type is stored by.
const char* SetStatementOf(const qixVariant& value)
{
  // qixvMetadataCache::SetMetadata chooses its procedure by the same mapping, so the two must
  // change together. A bool shares the integer table; whatever is neither a number nor a bool,
  // binary included, goes to MetadataS, whose TEXT column keeps a blob as it is.
  switch (value.GetType()) {
    case qixVariant::TypeBool:
    case qixVariant::TypeInteger: return "SetMetadataI";
    case qixVariant::TypeDouble: return "SetMetadataR";
    default: return "SetMetadataS";
  }
}

}  // namespace

// Procedure names and statement names are separate sets that share some words. The procedure
// "SetMetadataI" deletes the earlier value and inserts the new one in a transaction, while the
// statement "SetMetadataI" is the bare INSERT.
qixvMetadataCacheProcedures::qixvMetadataCacheProcedures()
    : m_procedures{
          {"GetCacheEntry", &qixvMetadataCacheProcedures::RunGetCacheEntry},
          {"GetMetadata", &qixvMetadataCacheProcedures::RunGetMetadata},
          {"SetMetadataI", &qixvMetadataCacheProcedures::RunSetMetadataI},
          {"SetMetadataR", &qixvMetadataCacheProcedures::RunSetMetadataR},
          {"SetMetadataS", &qixvMetadataCacheProcedures::RunSetMetadataS},
          {"GetThumbnail", &qixvMetadataCacheProcedures::RunGetThumbnail},
          {"SetThumbnail", &qixvMetadataCacheProcedures::RunSetThumbnail},
          {"StoreEntry", &qixvMetadataCacheProcedures::RunStoreEntry},
          {"DeleteAllMetadataI", &qixvMetadataCacheProcedures::RunDeleteAllMetadataI},
          {"DeleteAllMetadataR", &qixvMetadataCacheProcedures::RunDeleteAllMetadataR},
          {"DeleteAllMetadataS", &qixvMetadataCacheProcedures::RunDeleteAllMetadataS},
          {"DeleteAllObjects", &qixvMetadataCacheProcedures::RunDeleteAllObjects},
          {"DeleteAllThumbnails", &qixvMetadataCacheProcedures::RunDeleteAllThumbnails},
          {"Vacuum", &qixvMetadataCacheProcedures::RunVacuum},
      }
{
}

qixvMetadataCacheProcedures::~qixvMetadataCacheProcedures() = default;

// Keeps only the database's address, so the database must outlive its use here. A table whose
// columns differ from those the statements name makes a compilation fail, which
// qixvMetadataCache::TryOpen takes as a wrong schema.
void qixvMetadataCacheProcedures::Prepare(qixSQLiteDatabase& database)
{
  m_database = &database;
  for (const auto& [name, sql] : kStatements)
    AddStatement(name, sql);
}

void qixvMetadataCacheProcedures::AddStatement(const qixString& name, const qixString& sql)
{
  // A name that is added twice keeps the later statement.
  m_statements[name] = m_database->Compile(sql);
}

// The procedure's own result is passed on: 0 normally, -1 when a lookup that expects a single row
// found several.
std::int32_t qixvMetadataCacheProcedures::Run(const qixDBProcedureCall& call, qixDBRecordSet* records)
{
  const auto it = m_procedures.find(call.name);
  if (it == m_procedures.end())
    throw qixException(11270, "The stored procedure with the name " + call.name + " is not defined");
  return (this->*(it->second))(call, records);
}

void qixvMetadataCacheProcedures::ResetStatement(sqlite3_stmt* statement)
{
  if (!statement)
    return;
  // The result of sqlite3_reset is ignored because it only repeats the error of the last step. The
  // reset ends the statement's hold on its read lock; bindings survive a reset, so they are
  // cleared separately to let go of large values such as thumbnails.
  sqlite3_reset(statement);
  sqlite3_clear_bindings(statement);
}

// Raises when Prepare has not run as well as for a name that is not in kStatements, so a mistyped
// statement name shows only when it is first used.
sqlite3_stmt* qixvMetadataCacheProcedures::Statement(const char* name) const
{
  const auto it = m_statements.find(name);
  if (it == m_statements.end() || !it->second)
    throw qixDatabaseException(11271, "SQLite database missing/not initialised");
  return it->second.Get();
}

// Values are matched by position, not by name: their order must be that in which the SQL text
// first mentions its parameters. SetThumbnail's text names @Object, @Thumbnail, @Type, so its
// values come as object, thumbnail, type. The index given to Bind counts from 0.
void qixvMetadataCacheProcedures::BindValues(sqlite3_stmt* statement, std::initializer_list<qixVariant> values)
{
  int index = 0;
  for (const qixVariant& value : values) {
    const int result = m_database->Bind(statement, index++, value);
    if (result != SQLITE_OK)
      throw qixDatabaseException(1, FormatString("Sqlite returned error code: %d", result));
  }
}

// Runs one statement from binding to reset. Inside InTransaction it is a part of that transaction;
// outside one, SQLite commits it by itself.
void qixvMetadataCacheProcedures::StepValues(const char* name, std::initializer_list<qixVariant> values,
                                             qixDBRecordSet* records)
{
  sqlite3_stmt* statement = Statement(name);
  try {
    BindValues(statement, values);
    m_database->StepRows(statement, records);
  } catch (...) {
    // A statement left in the middle of its rows would refuse new bindings at its next use and
    // keep its read lock, so it is reset on failure too.
    ResetStatement(statement);
    throw;
  }
  ResetStatement(statement);
}

// Runs the body between the named begin statement and COMMIT, and undoes everything when either
// the body or the COMMIT raises. SQLite does not nest BEGIN, so a body must not call InTransaction
// again; that is why ReplaceMetadata, ReplaceThumbnail and ReadLimited leave the transaction to
// their callers.
template <typename Body>
void qixvMetadataCacheProcedures::InTransaction(Body&& body, const char* begin)
{
  // Stands outside the try block: when BEGIN fails, for example because the write lock stayed
  // busy, this call has opened nothing that it could roll back.
  StepValues(begin, {}, nullptr);
  try {
    body();
    // Inside the try block, so that a COMMIT that fails and leaves the transaction open is
    // followed by a rollback; otherwise the next BEGIN on this connection would fail.
    StepValues("Commit", {}, nullptr);
  } catch (...) {
    // An error of the rollback is dropped so that the caller gets the error that caused it.
    try {
      StepValues("Rollback", {}, nullptr);
    } catch (...) {
      // A failed COMMIT may have ended the transaction already.
    }
    throw;
  }
}

// Gives the ID of the entry for "Path" and makes the entry when there is none. A null or empty
// path returns 0 and leaves the records untouched.
std::int32_t qixvMetadataCacheProcedures::RunGetCacheEntry(const qixDBProcedureCall& call, qixDBRecordSet* records)
{
  const qixVariant path = PlainValue(call, "Path");
  // An empty text binds NULL, which no row's Filename equals: it would add
  // an entry at every call and never find it.
  if (path.IsNull() || (path.GetType() == qixVariant::TypeString && path.GetString(false).empty()))
    return 0;
  // An entry that exists is found without taking the write lock; a new one
  // is looked for again under it, so that two connections never both make it.
  qixDBRecordSet found;
  StepValues("GetCacheEntry", {path}, &found);
  if (found.GetCount() == 0)
    InTransaction([&] {
      StepValues("GetCacheEntry", {path}, &found);
      if (found.GetCount() == 0) {
        StepValues("CreateCacheEntry", {path}, nullptr);
        // The INSERT yields no row, so the new ID is read back with the same SELECT; the caller
        // gets the same "ID" column for a new entry as for an old one.
        StepValues("GetCacheEntry", {path}, &found);
      }
    });
  // Counted before the move below, after which the contents of found can no longer be relied on.
  const std::size_t rows = found.GetCount();
  if (records)
    *records = std::move(found);
  // Nothing in the table forbids two entries with the same Filename: one row gives 0, two give -1,
  // and the records still hold both.
  return rows > 1 ? -1 : 0;
}

// Gives the size in bytes of a text or blob value. A value that cannot be opened as a blob counts
// as 0 bytes and so passes the limit test: the integer 42 in MetadataI gives 0 and is then read
// normally.
std::int64_t qixvMetadataCacheProcedures::StoredBytes(const char* table, const char* column, std::int64_t row) const
{
  sqlite3_blob* blob = nullptr;
  // A blob handle reads the row's header only: the value's pages stay
  // unread. Numbers and NULL cannot be opened; they are small.
  if (sqlite3_blob_open(m_database->GetConnection(), "main", table, column, row, 0, &blob) != SQLITE_OK) {
    sqlite3_blob_close(blob);
    return 0;
  }
  const std::int64_t bytes = sqlite3_blob_bytes(blob);
  sqlite3_blob_close(blob);
  return bytes;
}

// Returns the number of rows that match the keys, not the number read, so callers can tell "too
// large" from "not there". With two matching rows, one of them over the limit, it returns 2 but
// reads only one. The rowids hold only while no other connection's change can come between, so
// call it inside a transaction.
std::size_t qixvMetadataCacheProcedures::ReadLimited(const char* find, const char* read, const char* table,
                                                     const char* column, std::int64_t limit,
                                                     std::initializer_list<qixVariant> keys, qixDBRecordSet& found)
{
  qixDBRecordSet rows;
  StepValues(find, keys, &rows);
  for (std::size_t i = 0; i < rows.GetCount(); ++i) {
    const std::int64_t row = rows[i].GetCell("Row").GetInt64();
    const std::int64_t bytes = StoredBytes(table, column, row);
    // The limit itself is allowed: with a limit of 100, a value of 100 bytes is read and one of
    // 101 is skipped.
    if (bytes > limit) {
      LogMessage(FormatString("The metadata cache's %s.%s of row %lld holds %lld bytes, over the limit of %lld "
                              "bytes; it is not read",
                              table, column, static_cast<long long>(row), static_cast<long long>(bytes),
                              static_cast<long long>(limit)));
      continue;
    }
    StepValues(read, {qixVariant(static_cast<long long>(row))}, &found);
  }
  return rows.GetCount();
}

std::int32_t qixvMetadataCacheProcedures::RunGetMetadata(const qixDBProcedureCall& call, qixDBRecordSet* records)
{
  const qixVariant object = PlainValue(call, "Object");
  const qixVariant identifier = PlainValue(call, "Identifier");
  qixDBRecordSet found;
  struct Table {
    const char* find;
    const char* read;
    const char* name;
  };
  // The rows are found and then read by rowid: one read transaction keeps
  // another connection's replacement of the value (delete, then insert
  // under a new rowid) from falling between the two.
  InTransaction(
      [&] {
        // Storing removes an identifier from all three tables before inserting it into one, so the
        // first table with a matching row ends the search.
        for (const Table& table : {Table{"FindMetadataI", "ReadMetadataI", "MetadataI"},
                                   Table{"FindMetadataR", "ReadMetadataR", "MetadataR"},
                                   Table{"FindMetadataS", "ReadMetadataS", "MetadataS"}}) {
          // A value over the limit is a value found: the next table is not
          // asked.
          if (ReadLimited(table.find, table.read, table.name, "Value", kMaxValueBytes, {object, identifier}, found) >
              0)
            break;
        }
      },
      "BeginRead");
  // Handed over only after the transaction has ended, so a failure leaves the caller's records as
  // they were. A value over the limit gives an empty set, which qixvMetadataCache::GetMetadata
  // returns as null, like a value never stored.
  if (records)
    *records = std::move(found);
  return 0;
}

// Deletes from all three tables because the new value may have another type than the old one. If
// the integer 3 were replaced by the text "three" and only MetadataS were cleared, the lookup,
// which asks MetadataI first, would still return 3. Needs an open transaction, or a failed insert
// would lose the old value.
void qixvMetadataCacheProcedures::ReplaceMetadata(const char* statement, const qixVariant& object,
                                                  const qixVariant& identifier, const qixVariant& value)
{
  for (const char* old : {"DeleteMetadataI", "DeleteMetadataR", "DeleteMetadataS"})
    StepValues(old, {object, identifier}, nullptr);
  StepValues(statement, {object, identifier, value}, nullptr);
}

// The parameters are read before the transaction starts, so a parameter of the wrong kind raises
// before the write lock is taken.
std::int32_t qixvMetadataCacheProcedures::RunSetMetadata(const char* statement, const qixDBProcedureCall& call)
{
  const qixVariant object = PlainValue(call, "Object");
  const qixVariant identifier = PlainValue(call, "Identifier");
  const qixVariant value = PlainValue(call, "Value");
  InTransaction([&] { ReplaceMetadata(statement, object, identifier, value); });
  return 0;
}

std::int32_t qixvMetadataCacheProcedures::RunSetMetadataI(const qixDBProcedureCall& call, qixDBRecordSet*)
{
  return RunSetMetadata("SetMetadataI", call);
}

std::int32_t qixvMetadataCacheProcedures::RunSetMetadataR(const qixDBProcedureCall& call, qixDBRecordSet*)
{
  return RunSetMetadata("SetMetadataR", call);
}

std::int32_t qixvMetadataCacheProcedures::RunSetMetadataS(const qixDBProcedureCall& call, qixDBRecordSet*)
{
  return RunSetMetadata("SetMetadataS", call);
}

std::int32_t qixvMetadataCacheProcedures::RunGetThumbnail(const qixDBProcedureCall& call, qixDBRecordSet* records)
{
  const qixVariant object = PlainValue(call, "Object");
  const qixVariant type = PlainValue(call, "Type");
  qixDBRecordSet found;
  std::size_t rows = 0;
  // One read transaction, as for the metadata values.
  InTransaction(
      [&] {
        rows = ReadLimited("FindThumbnail", "ReadThumbnail", "Thumbnails", "Thumbnail", kMaxThumbnailBytes,
                           {object, type}, found);
      },
      "BeginRead");
  if (records)
    *records = std::move(found);
  // The count includes thumbnails over the limit, so -1 can come with fewer than two records.
  return rows > 1 ? -1 : 0;
}

// Only the thumbnail of this type is replaced; the object's thumbnails of other types stay. The
// caller provides the transaction, which keeps the old thumbnail if the insert fails.
void qixvMetadataCacheProcedures::ReplaceThumbnail(const qixVariant& object, const qixVariant& thumbnail,
                                                   const qixVariant& type)
{
  StepValues("DeleteThumbnail", {object, type}, nullptr);
  StepValues("SetThumbnail", {object, thumbnail, type}, nullptr);
}

std::int32_t qixvMetadataCacheProcedures::RunSetThumbnail(const qixDBProcedureCall& call, qixDBRecordSet*)
{
  const qixVariant object = PlainValue(call, "Object");
  const qixVariant thumbnail = PlainValue(call, "Thumbnail");
  const qixVariant type = PlainValue(call, "Type");
  InTransaction([&] { ReplaceThumbnail(object, thumbnail, type); });
  return 0;
}

// Stores the values and the thumbnail of one object in a single transaction, so that other
// connections see either the old state or the whole new one.
std::int32_t qixvMetadataCacheProcedures::RunStoreEntry(const qixDBProcedureCall& call, qixDBRecordSet*)
{
  const qixVariant object = PlainValue(call, "Object");
  const bool replace = PlainValue(call, "Replace").IsSet() && PlainValue(call, "Replace").GetBool();
  const qixVariant thumbnail = PlainValue(call, "Thumbnail");
  const qixVariant type = PlainValue(call, "Type");
  const qixVariant countValue = PlainValue(call, "Count");
  const std::int64_t count = countValue.IsSet() ? countValue.GetInt64() : 0;
  std::vector<std::pair<qixVariant, qixVariant>> values;
  // The values come as numbered pairs: a Count of 2 reads Identifier0 with Value0 and Identifier1
  // with Value1. They are collected here to keep the time under the write lock short.
  for (std::int64_t i = 0; i < count; ++i) {
    const std::string index = std::to_string(i);
    values.emplace_back(PlainValue(call, ("Identifier" + index).c_str()), PlainValue(call, ("Value" + index).c_str()));
  }
  InTransaction([&] {
    // Must come before the inserts, which it would otherwise delete again. It drops thumbnails of
    // every type, even when the call brings no new one. Without replace, identifiers that the call
    // does not name keep their values.
    if (replace)
      for (const char* old :
           {"DeleteObjectMetadataI", "DeleteObjectMetadataR", "DeleteObjectMetadataS", "DeleteObjectThumbnails"})
        StepValues(old, {object}, nullptr);
    // An identifier that occurs twice ends with its later value, since each round deletes what the
    // round before stored.
    for (const auto& [identifier, value] : values)
      ReplaceMetadata(SetStatementOf(value), object, identifier, value);
    if (thumbnail.IsSet())
      ReplaceThumbnail(object, thumbnail, type);
  });
  return 0;
}

// Like the other procedures that empty a table, this is a single statement that commits by itself;
// emptying the whole cache is therefore several commits, and a failure midway leaves the earlier
// tables empty.
std::int32_t qixvMetadataCacheProcedures::RunDeleteAllMetadataI(const qixDBProcedureCall&, qixDBRecordSet*)
{
  StepValues("DeleteAllMetadataI", {}, nullptr);
  return 0;
}

std::int32_t qixvMetadataCacheProcedures::RunDeleteAllMetadataR(const qixDBProcedureCall&, qixDBRecordSet*)
{
  StepValues("DeleteAllMetadataR", {}, nullptr);
  return 0;
}

std::int32_t qixvMetadataCacheProcedures::RunDeleteAllMetadataS(const qixDBProcedureCall&, qixDBRecordSet*)
{
  StepValues("DeleteAllMetadataS", {}, nullptr);
  return 0;
}

// Objects.ID is AUTOINCREMENT, so IDs are not handed out again after the table is emptied: an ID
// that a caller still holds will not come to mean another source's entry.
std::int32_t qixvMetadataCacheProcedures::RunDeleteAllObjects(const qixDBProcedureCall&, qixDBRecordSet*)
{
  StepValues("DeleteAllObjects", {}, nullptr);
  return 0;
}

std::int32_t qixvMetadataCacheProcedures::RunDeleteAllThumbnails(const qixDBProcedureCall&, qixDBRecordSet*)
{
  StepValues("DeleteAllThumbnails", {}, nullptr);
  return 0;
}

// SQLite refuses VACUUM inside a transaction, so it must not be wrapped in InTransaction. It comes
// last in qixvMetadataCache::Clear because it gives back the space that the deletions before it
// freed.
std::int32_t qixvMetadataCacheProcedures::RunVacuum(const qixDBProcedureCall&, qixDBRecordSet*)
{
  StepValues("Vacuum", {}, nullptr);
  return 0;
}
