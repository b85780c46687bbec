#pragma once
// The statements of the metadata cache (viewer/browser/qixvMetadataCache.h)
// and the procedures that run them. Every procedure leaves the statements it
// used reset with cleared bindings, also when it fails, and the writing
// procedures (a new entry's look-up included) run in one BEGIN IMMEDIATE
// transaction each, so that another connection never sees half of a store
// and never makes a second entry for one key.
//
// Procedures (parameters in binding order; names compare with case):
//   "GetCacheEntry"  Path: the entry's ID (column "ID"), made when missing;
//                    an empty or null Path gives no row and adds none.
//   "GetMetadata"    Object, Identifier: column "Value" from MetadataI,
//                    then MetadataR, then MetadataS.
//   "SetMetadataI" / "SetMetadataR" / "SetMetadataS"  Object, Identifier,
//                    Value: replaces the value of the identifier (in all
//                    three tables) by this one.
//   "GetThumbnail"   Object, Type: column "Thumbnail".
// Lookups take a stored value's size from its row before reading it: a
// thumbnail over kMaxThumbnailBytes, or a metadata value over
// kMaxValueBytes, is left unread (as if absent) and logged, so that a
// damaged or hostile file costs neither the memory nor the time of it.
//   "SetThumbnail"   Object, Thumbnail, Type: replaces the object's
//                    thumbnail of that type.
//   "StoreEntry"     Object, Replace (bool: drop every row of the object
//                    first), Thumbnail and Type (optional), Count and for
//                    i < Count "Identifier<i>", "Value<i>": a slide's
//                    thumbnail and values in one transaction.
//   "DeleteAllMetadataI", "DeleteAllMetadataR", "DeleteAllMetadataS",
//   "DeleteAllObjects", "DeleteAllThumbnails", "Vacuum": no parameters.
// Results: status -1 when a lookup that should give one row gave more,
// else 0. Unknown names raise qixException 11270; a parameter that is not a
// plain value raises qixException 11.
#include "files/qixSQLiteDatabase.h"

#include <cstdint>
#include <initializer_list>
#include <map>

class qixvMetadataCacheProcedures final : public qixSQLProcedures {
 public:
  // Largest thumbnail (a JPEG stream of a few hundred pixels a side takes
  // tens of kilobytes) and largest metadata value read back.
  static constexpr std::int64_t kMaxThumbnailBytes = 16LL << 20;
  static constexpr std::int64_t kMaxValueBytes = 16LL << 20;

  qixvMetadataCacheProcedures();
  ~qixvMetadataCacheProcedures() override;

  // Remembers the connection and compiles every statement.
  void Prepare(qixSQLiteDatabase& database) override;
  std::int32_t Execute(const qixDBProcedureCall& call, qixDBRecordSet* records) override { return Run(call, records); }
  std::int32_t Run(const qixDBProcedureCall& call, qixDBRecordSet* records);

  // The number of compiled statements.
  std::size_t GetStatementCount() const { return m_statements.size(); }

  std::int32_t RunGetCacheEntry(const qixDBProcedureCall& call, qixDBRecordSet* records);
  std::int32_t RunGetMetadata(const qixDBProcedureCall& call, qixDBRecordSet* records);
  std::int32_t RunSetMetadataI(const qixDBProcedureCall& call, qixDBRecordSet* records);
  std::int32_t RunSetMetadataR(const qixDBProcedureCall& call, qixDBRecordSet* records);
  std::int32_t RunSetMetadataS(const qixDBProcedureCall& call, qixDBRecordSet* records);
  std::int32_t RunGetThumbnail(const qixDBProcedureCall& call, qixDBRecordSet* records);
  std::int32_t RunSetThumbnail(const qixDBProcedureCall& call, qixDBRecordSet* records);
  std::int32_t RunStoreEntry(const qixDBProcedureCall& call, qixDBRecordSet* records);
  std::int32_t RunDeleteAllMetadataI(const qixDBProcedureCall& call, qixDBRecordSet* records);
  std::int32_t RunDeleteAllMetadataR(const qixDBProcedureCall& call, qixDBRecordSet* records);
  std::int32_t RunDeleteAllMetadataS(const qixDBProcedureCall& call, qixDBRecordSet* records);
  std::int32_t RunDeleteAllObjects(const qixDBProcedureCall& call, qixDBRecordSet* records);
  std::int32_t RunDeleteAllThumbnails(const qixDBProcedureCall& call, qixDBRecordSet* records);
  std::int32_t RunVacuum(const qixDBProcedureCall& call, qixDBRecordSet* records);

  // sqlite3_reset, then sqlite3_clear_bindings.
  static void ResetStatement(sqlite3_stmt* statement);

 private:
  using Runner = std::int32_t (qixvMetadataCacheProcedures::*)(const qixDBProcedureCall&, qixDBRecordSet*);

  void AddStatement(const qixString& name, const qixString& sql);
  sqlite3_stmt* Statement(const char* name) const;
  void BindValues(sqlite3_stmt* statement, std::initializer_list<qixVariant> values);
  // Binds the values at positions 0, 1, ... and steps the statement into
  // the records (or without); always leaves it reset with cleared bindings.
  void StepValues(const char* statement, std::initializer_list<qixVariant> values, qixDBRecordSet* records);
  std::int32_t RunSetMetadata(const char* statement, const qixDBProcedureCall& call);
  // The bytes of the text or blob in the row's column, read from the row
  // without its value; 0 for numbers and NULL.
  std::int64_t StoredBytes(const char* table, const char* column, std::int64_t row) const;
  // Runs find (giving rowids) with the keys and read (by rowid) for every
  // row whose value is within limit, into found. Returns the rows found.
  std::size_t ReadLimited(const char* find, const char* read, const char* table, const char* column,
                          std::int64_t limit, std::initializer_list<qixVariant> keys, qixDBRecordSet& found);
  void ReplaceMetadata(const char* statement, const qixVariant& object, const qixVariant& identifier,
                       const qixVariant& value);
  void ReplaceThumbnail(const qixVariant& object, const qixVariant& thumbnail, const qixVariant& type);
  // Runs body inside BEGIN IMMEDIATE ... COMMIT (with begin "BeginRead", a
  // plain BEGIN: the body's reads see one state of the file without taking
  // the write lock); a failure rolls back and passes on.
  template <typename Body>
  void InTransaction(Body&& body, const char* begin = "Begin");

  std::map<qixString, Runner> m_procedures;
  qixSQLiteDatabase* m_database = nullptr;
  std::map<qixString, qixSQLiteStatement> m_statements;
};
