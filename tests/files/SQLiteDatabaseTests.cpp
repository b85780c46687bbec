// The SQLite wrapper on a temporary database: procedures, binding, rows,
// record sets, failures and the lock.
#include "files/qixSQLiteDatabase.h"
#include "foundation/qixException.h"
#include "tests/common/TestData.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

namespace {

// A tiny schema of the kind the metadata cache has: fixed statements,
// compiled once and reused, values always bound.
class ItemProcedures final : public qixSQLProcedures {
 public:
  void Prepare(qixSQLiteDatabase& database) override
  {
    m_database = &database;
    database.Execute("CREATE TABLE IF NOT EXISTS items(id INTEGER PRIMARY KEY, name TEXT, value)", nullptr);
    m_add = database.Compile("INSERT INTO items(name, value) VALUES(?, ?)");
    m_list = database.Compile("SELECT id, name AS Name, value AS Value FROM items ORDER BY id");
  }

  std::int32_t Execute(const qixDBProcedureCall& call, qixDBRecordSet* records) override
  {
    if (call.name == "AddItem") {
      m_add.Reset();
      m_database->Bind(m_add.Get(), 0, call.GetValue("name"));
      m_database->Bind(m_add.Get(), 1, call.GetValue("value"));
      m_database->StepRows(m_add.Get(), nullptr);
      return 1;
    }
    if (call.name == "ListItems") {
      m_list.Reset();
      m_database->StepRows(m_list.Get(), records);
      return 0;
    }
    throw qixDatabaseException(11270, call.name);
  }

 private:
  qixSQLiteDatabase* m_database = nullptr;
  qixSQLiteStatement m_add;
  qixSQLiteStatement m_list;
};

class SQLiteDatabase : public ::testing::Test {
 protected:
  void SetUp() override
  {
    static int counter = 0;
    m_path = qixtest::TempDir("sqlite") / ("db" + std::to_string(++counter) + ".db");
    std::ofstream(m_path).close();  // the wrapper opens only existing files
    ASSERT_EQ(m_db.Open(m_path.string()), SQLITE_OK);
  }

  void InstallItems() { m_db.SetProcedures(std::make_unique<ItemProcedures>()); }

  std::int32_t Add(const qixVariant& name, const qixVariant& value, std::int64_t* rowId = nullptr)
  {
    qixDBProcedureCall call("AddItem");
    call["name"] = qixDBParameter(name);
    call["value"] = qixDBParameter(value);
    return m_db.RunProcedure(call, nullptr, 0, rowId);
  }

  qixDBRecordSet List()
  {
    qixDBRecordSet records;
    m_db.RunProcedure(qixDBProcedureCall("ListItems"), &records, 0, nullptr);
    return records;
  }

  int OpenStatements() const
  {
    int n = 0;
    for (sqlite3_stmt* s = sqlite3_next_stmt(m_db.GetConnection(), nullptr); s;
         s = sqlite3_next_stmt(m_db.GetConnection(), s))
      ++n;
    return n;
  }

  std::filesystem::path m_path;
  qixSQLiteDatabase m_db;
};

template <class F>
int CodeOf(F&& f)
{
  try {
    f();
  } catch (const qixDatabaseException& e) {
    return e.GetErrorCode();
  }
  return 0;
}

TEST(SQLiteDatabaseOpen, MissingFileIsRefusedAndNotCreated)
{
  const std::filesystem::path path = qixtest::TempDir("sqlite-missing") / "none.db";
  qixSQLiteDatabase db;
  try {
    db.Open(path.string());
    FAIL() << "opened a missing file";
  } catch (const qixDatabaseException& e) {
    EXPECT_EQ(e.GetErrorCode(), 11271);
    EXPECT_EQ(e.GetMessage(), "File path for the database is incorrect");
  }
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_FALSE(db.IsOpen());
}

TEST_F(SQLiteDatabase, RowsComeBackAsTypedCellsByColumnName)
{
  qixDBRecordSet rows;
  m_db.Execute("SELECT 1 AS Id, 'abc' AS Name, NULL AS Value, 2.5 AS Real, x'010203' AS Data "
               "UNION ALL SELECT 'two', 'x', 7, NULL, NULL",
               &rows);
  ASSERT_EQ(rows.GetCount(), 2u);
  ASSERT_EQ(rows.GetColumns().size(), 5u);
  EXPECT_EQ(rows.GetColumns()[0].name, "Id");

  const qixDBRecord& first = rows[0];
  EXPECT_EQ(first.GetCell("id").GetType(), qixVariant::TypeInteger);
  EXPECT_EQ(first.GetCell("ID").GetInt64(), 1);
  EXPECT_EQ(first.GetCell("name").GetString(), "abc");
  EXPECT_TRUE(first.GetCell("value").IsNull());
  EXPECT_DOUBLE_EQ(first.GetCell("real").GetDouble(), 2.5);
  const qixBuffer blob = first.GetCell("data").GetBuffer();
  ASSERT_EQ(blob.GetSize(), 3u);
  EXPECT_EQ(blob.GetData()[2], 3);
  EXPECT_EQ(blob.GetName(), "thumbnail blob");

  // Each row keeps its own types; the column describes the latest row.
  EXPECT_EQ(rows[1].GetCell("Id").GetType(), qixVariant::TypeString);
  EXPECT_EQ(rows.GetColumns()[0].type, qixVariant::TypeString);
  EXPECT_EQ(rows.GetColumns()[2].type, qixVariant::TypeInteger);

  EXPECT_EQ(CodeOf([&] { first.GetCell("Missing"); }), 8);

  // A copied record set answers through its own columns.
  qixDBRecordSet copy = rows;
  rows = qixDBRecordSet();
  EXPECT_EQ(copy[0].GetCell("name").GetString(), "abc");
  qixDBRecordSet moved = std::move(copy);
  EXPECT_EQ(moved[1].GetCell("value").GetInt64(), 7);
}

TEST_F(SQLiteDatabase, BindingStoresEachTypeAndNullForNullOrEmptyText)
{
  m_db.Execute("CREATE TABLE t(v)", nullptr);
  qixSQLiteStatement insert = m_db.Compile("INSERT INTO t(v) VALUES(?)");
  qixBuffer threeBytes;
  threeBytes.Assign("\x01\x02\x03", 3, "test");

  struct Case {
    const char* name;
    qixVariant value;
    bool emptyAsNull;
    const char* sqlType;  // typeof(v)
    int length;           // length(v), -1 for NULL
  };
  const Case cases[] = {
      {"integer", qixVariant(42), true, "integer", 2},
      {"bool", qixVariant(true), true, "integer", 1},
      {"double", qixVariant(1.5), true, "real", 3},
      {"text", qixVariant("abc"), true, "text", 3},
      {"blob", qixVariant(threeBytes), true, "blob", 3},
      {"null", qixVariant(), true, "null", -1},
      {"empty text as null", qixVariant(""), true, "null", -1},
      {"empty text kept", qixVariant(""), false, "text", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_db.Execute("DELETE FROM t", nullptr);
    m_db.SetEmptyTextAsNull(c.emptyAsNull);
    // The statement is reused: its earlier binding must not survive.
    insert.Reset();
    ASSERT_EQ(m_db.Bind(insert.Get(), 0, qixVariant("stale")), SQLITE_OK);
    insert.Reset();
    ASSERT_EQ(m_db.Bind(insert.Get(), 0, c.value), SQLITE_OK);
    m_db.StepRows(insert.Get(), nullptr);

    qixDBRecordSet rows;
    m_db.Execute("SELECT typeof(v) AS t, ifnull(length(v), -1) AS n FROM t", &rows);
    ASSERT_EQ(rows.GetCount(), 1u);
    EXPECT_EQ(rows[0].GetCell("t").GetString(), c.sqlType);
    EXPECT_EQ(rows[0].GetCell("n").GetInt64(), c.length);
  }
}

TEST_F(SQLiteDatabase, ReusedProcedureStatementBoundWithNullStoresNull)
{
  InstallItems();
  std::int64_t firstId = 0;
  std::int64_t secondId = 0;
  EXPECT_EQ(Add("first", 10, &firstId), 1);
  EXPECT_EQ(Add("second", qixVariant(), &secondId), 1);
  EXPECT_EQ(secondId, firstId + 1);

  const qixDBRecordSet rows = List();
  ASSERT_EQ(rows.GetCount(), 2u);
  EXPECT_EQ(rows[0].GetCell("value").GetInt64(), 10);
  EXPECT_TRUE(rows[1].GetCell("Value").IsNull()) << rows[1].GetCell("Value").GetString();
  EXPECT_EQ(rows[1].GetCell("name").GetString(), "second");
}

TEST_F(SQLiteDatabase, ProcedureFailures)
{
  qixDBProcedureCall call("ListItems");
  qixDBRecordSet records;
  EXPECT_EQ(CodeOf([&] { m_db.RunProcedure(call, &records, 0, nullptr); }), 11271);
  EXPECT_EQ(m_db.RunProcedure(call, &records, qixDatabase::kSwallowErrors, nullptr), -1);

  InstallItems();
  qixDBRecordSet second;
  std::vector<qixDBRecordSet*> two{&records, &second};
  EXPECT_EQ(CodeOf([&] { m_db.ExecuteProcedure(call, two, 0); }), 13);
  std::vector<qixDBRecordSet*> one{&records};
  EXPECT_EQ(m_db.ExecuteProcedure(call, one, 0), 0);

  EXPECT_EQ(CodeOf([&] { m_db.RunProcedure(qixDBProcedureCall("Nope"), nullptr, 0, nullptr); }), 11270);
  EXPECT_EQ(m_db.RunProcedure(qixDBProcedureCall("Nope"), nullptr, qixDatabase::kSwallowErrors, nullptr), -1);
}

TEST_F(SQLiteDatabase, FailedStatementsAreFinalized)
{
  m_db.Execute("CREATE TABLE u(k INTEGER PRIMARY KEY)", nullptr);
  m_db.Execute("INSERT INTO u VALUES(1)", nullptr);
  try {
    m_db.Execute("SELECT * FROM nowhere", nullptr);
    FAIL();
  } catch (const qixDatabaseException& e) {
    EXPECT_EQ(e.GetErrorCode(), 11266);
    EXPECT_EQ(e.GetMessage(), "SQL Query (SELECT * FROM nowhere) failed to compile with SQL code: 1");
  }
  try {
    m_db.Execute("INSERT INTO u VALUES(1)", nullptr);
    FAIL();
  } catch (const qixDatabaseException& e) {
    EXPECT_EQ(e.GetErrorCode(), 1);
    EXPECT_EQ(e.GetMessage(), "Sqlite returned error code: 19");
  }
  EXPECT_EQ(OpenStatements(), 0);
  EXPECT_EQ(m_db.Execute("", nullptr), SQLITE_OK);

  // Closing destroys the procedures and their statements first.
  InstallItems();
  EXPECT_EQ(OpenStatements(), 2);
  m_db.Close();
  EXPECT_FALSE(m_db.IsOpen());
}

TEST(SQLiteDatabaseValues, ProcedureParametersKeepSetValuesOnly)
{
  qixDBProcedureCall call("p");
  SetProcedureParameter(call, "a", qixVariant(5));
  SetProcedureParameter(call, "a", qixVariant());
  EXPECT_EQ(call.GetValue("a").GetInt64(), 5);
  EXPECT_TRUE(call.GetValue("A").IsNull());  // names compare with case
  EXPECT_EQ(call.parameters.size(), 1u);
  EXPECT_TRUE(call["b"].GetValue().IsNull());
  EXPECT_EQ(call.parameters.size(), 2u);

  qixDBParameter guid;
  EXPECT_FALSE(guid.GetGuid().IsNull());
  guid.SetGuid(qixGuid(true));
  const qixDBParameter copy = guid;
  EXPECT_EQ(copy.GetKind(), qixDBParameter::KindGuid);
  EXPECT_EQ(copy.GetGuid(), guid.GetGuid());
}

TEST_F(SQLiteDatabase, ProceduresFromSeveralThreadsDoNotOverlap)
{
  InstallItems();
  constexpr int kThreads = 4;
  constexpr int kEach = 25;
  std::vector<std::vector<std::int64_t>> ids(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([this, t, &ids] {
      for (int i = 0; i < kEach; ++i) {
        std::int64_t id = 0;
        Add(qixVariant(FormatString("t%d", t)), qixVariant(i), &id);
        ids[static_cast<std::size_t>(t)].push_back(id);
      }
    });
  }
  for (std::thread& t : threads)
    t.join();

  // The row id read under the lock is each thread's own insert.
  const qixDBRecordSet rows = List();
  ASSERT_EQ(rows.GetCount(), static_cast<std::size_t>(kThreads * kEach));
  std::map<std::int64_t, qixString> names;
  for (const qixDBRecord& row : rows.GetRows())
    names[row.GetCell("id").GetInt64()] = row.GetCell("name").GetString();
  for (int t = 0; t < kThreads; ++t)
    for (std::int64_t id : ids[static_cast<std::size_t>(t)])
      EXPECT_EQ(names[id], FormatString("t%d", t));
}

}  // namespace
