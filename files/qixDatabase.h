#pragma once
// The database side of the library: an abstract database that runs named
// procedures, the values a procedure call carries, and the record set in
// which query rows come back. The SQLite implementation is in
// files/qixSQLiteDatabase.h.
//
// SQL text never comes from outside input: each schema supplies its
// statements as fixed text in its procedures object, and every value a
// caller passes reaches SQLite as a bound parameter.
//
// Failures are qixDatabaseException (written to the log when raised):
//   code 8  "qixDBRecord::GetCell(<name>)": no column of that name.
//   code 13 "qixSQLiteDatabase::ExecuteProcedure": more than one record set.
//   others: see qixSQLiteDatabase.
//
// Thread-safety: record sets, records, calls and parameters are plain values
// that belong to one thread at a time.
#include "foundation/qixGuid.h"
#include "foundation/qixMap.h"
#include "foundation/qixString.h"
#include "foundation/qixVariant.h"

#include <array>
#include <cstdint>
#include <map>
#include <vector>

// One parameter of a procedure call: a plain value (kind 0), GUID data
// (kind 1) or another 16-byte value (kind 2). Copies carry the kind and its
// payload.
class qixDBParameter final {
 public:
  enum Kind : std::int32_t { KindVariant = 0, KindGuid = 1, KindBytes16 = 2 };

  // Kind 0 holding a null value, with a freshly generated GUID.
  qixDBParameter();
  explicit qixDBParameter(const qixVariant& value);

  Kind GetKind() const { return m_kind; }
  const qixVariant& GetValue() const { return m_value; }
  const qixGuid& GetGuid() const { return m_guid; }
  const std::array<std::uint8_t, 16>& GetBytes() const { return m_bytes; }

  void SetValue(const qixVariant& value);
  void SetGuid(const qixGuid& guid);
  void SetBytes(const std::array<std::uint8_t, 16>& bytes);

 private:
  Kind m_kind = KindVariant;
  qixVariant m_value;
  qixGuid m_guid;
  std::array<std::uint8_t, 16> m_bytes{};
};

// A call of a named procedure: its name and its parameters by name. Names
// compare exactly (with case). Reading a missing name through operator[]
// adds a parameter holding a null value.
struct qixDBProcedureCall {
  qixString name;
  std::map<qixString, qixDBParameter> parameters;

  qixDBProcedureCall() = default;
  explicit qixDBProcedureCall(const qixString& procedureName) : name(procedureName) {}

  qixDBParameter& operator[](const qixString& parameterName) { return parameters[parameterName]; }
  // The parameter's value, or a null value when there is none (no entry is
  // added).
  qixVariant GetValue(const qixString& parameterName) const;
};

// Stores a copy of a set value as a plain parameter under the name,
// replacing an earlier one; a null value adds nothing and leaves an existing
// parameter of that name unchanged.
void SetProcedureParameter(qixDBProcedureCall& call, const qixString& name, const qixVariant& value);

// A result column: its name, its index in the latest row read, and the type
// of its value in that row (qixVariant::Type: 0 null, 2 integer, 3 double,
// 4 string, 5 binary).
struct qixDBColumn {
  qixString name;
  std::int32_t index = 0;
  std::uint8_t type = 0;
};

class qixDBRecordSet;

// One row: a value per result column, in column order.
class qixDBRecord final {
 public:
  explicit qixDBRecord(const qixDBRecordSet* owner) : m_owner(owner) {}

  // A copy of the cell of that column (name without case); a null value
  // when this row holds fewer cells than the column's index. Throws code 8
  // "qixDBRecord::GetCell(<name>)" when no column has that name.
  qixVariant GetCell(const qixString& name) const;

  std::vector<qixVariant>& GetCells() { return m_cells; }
  const std::vector<qixVariant>& GetCells() const { return m_cells; }

 private:
  friend class qixDBRecordSet;
  const qixDBRecordSet* m_owner;
  std::vector<qixVariant> m_cells;
};

// The rows of a query in the order read, with the columns in the order in
// which their names were first seen. Rows point back at their record set;
// copying or moving a record set points the rows at the new one.
class qixDBRecordSet final {
 public:
  qixDBRecordSet() = default;
  qixDBRecordSet(const qixDBRecordSet& other);
  qixDBRecordSet(qixDBRecordSet&& other) noexcept;
  qixDBRecordSet& operator=(const qixDBRecordSet& other);
  qixDBRecordSet& operator=(qixDBRecordSet&& other) noexcept;

  const std::vector<qixDBColumn>& GetColumns() const { return m_columns; }
  const std::vector<qixDBRecord>& GetRows() const { return m_rows; }
  std::size_t GetCount() const { return m_rows.size(); }
  const qixDBRecord& operator[](std::size_t row) const { return m_rows.at(row); }

  // The position of the named column (name without case) in GetColumns, or
  // -1.
  int FindColumn(const qixString& name) const;

  // Used by the row reader: the column of that name, added at the end when
  // it is new.
  qixDBColumn& AddColumn(const qixString& name);
  // Used by the row reader: a new empty row at the end.
  qixDBRecord& AddRow();

 private:
  void Adopt();

  std::vector<qixDBColumn> m_columns;
  qixPodMap<int> m_columnByName;
  std::vector<qixDBRecord> m_rows;
};

class qixSQLiteDatabase;

// The statements of one schema, compiled through the database and run by
// procedure name. The database owns its procedures object and destroys it
// (which must finalize every statement it compiled) before it closes.
class qixSQLProcedures {
 public:
  virtual ~qixSQLProcedures() = default;
  // Compiles the schema's statements; called once when installed.
  virtual void Prepare(qixSQLiteDatabase& database) = 0;
  // Runs the named procedure, filling the record set when one is given. An
  // unknown procedure name is the implementation's own error to report.
  virtual std::int32_t Execute(const qixDBProcedureCall& call, qixDBRecordSet* records) = 0;
};

// The abstract database with named procedures.
class qixDatabase {
 public:
  virtual ~qixDatabase() = default;
  virtual void Close() = 0;
  virtual int Open(const qixString& path) = 0;
  // Runs one fixed SQL statement of the program (never text built from
  // outside input); rows go to the record set when one is given.
  virtual int Execute(const qixString& sql, qixDBRecordSet* records) = 0;
  virtual std::int32_t ExecuteProcedure(const qixDBProcedureCall& call,
                                        std::vector<qixDBRecordSet*>& recordSets, int flags) = 0;
  // Flag bit 0 (kSwallowErrors): any failure gives -1 instead of throwing.
  virtual std::int32_t RunProcedure(const qixDBProcedureCall& call, qixDBRecordSet* records, int flags,
                                    std::int64_t* lastRowId) = 0;
  virtual void SetPath(const qixString& path) { m_path = path; }
  const qixString& GetPath() const { return m_path; }

  static constexpr int kSwallowErrors = 1;

 protected:
  qixDatabase() = default;

 private:
  qixString m_path;
};
