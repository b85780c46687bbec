// The calls of the registry layer over the store of RegistryStore.cpp.
#include "platform/registry/RegistryStore.h"

namespace platform::registry {
namespace {

using detail::Database;
using detail::Fail;
using detail::Guard;
using detail::Read;
using detail::Statement;
using detail::Write;

// Counts characters, not bytes, by skipping UTF-8 continuation bytes (10xxxxxx): the two bytes C3
// A9 count as one.
std::size_t CharCount(std::string_view utf8)
{
  std::size_t n = 0;
  for (char c : utf8)
    n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

using Names = std::vector<std::string_view>;

// Splits at backslashes and checks each name. One trailing backslash is dropped, so "a\b\" gives a
// and b, while an empty path or a lone backslash gives no names, meaning the root. A leading or
// doubled backslash yields an empty name and fails. The names are views into path, which must
// outlive them.
Names SplitPath(std::string_view path)
{
  if (!path.empty() && path.back() == '\\')
    path.remove_suffix(1);
  Names names;
  if (path.empty())
    return names;
  for (std::size_t start = 0;;) {
    const std::size_t end = path.find('\\', start);
    // For the last name end is npos; the count is then huge and substr cuts it at the end of path.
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

// For the deleting calls, which need a key with a row of its own; the root has only the implied id
// 0.
Names SplitKeyPath(std::string_view path)
{
  Names names = SplitPath(path);
  if (names.empty())
    Fail(Code::InvalidName, "the root cannot be deleted");
  return names;
}

// Unlike a key name, a value name may be empty or hold backslashes.
void CheckValueName(std::string_view name)
{
  if (name.find('\0') != std::string_view::npos || CharCount(name) > kMaxValueNameLength)
    Fail(Code::InvalidName, "bad value name");
}

// Walks down from the root, id 0, one query per name: for "a\b" it finds a under parent 0, then b
// under the id of a. No names gives 0 without a query, so the root is always found. A missing step
// ends the walk with nullopt.
std::optional<std::int64_t> FindKey(Database& db, const Names& names)
{
  Statement find(db, "SELECT id FROM keys WHERE parent = ?1 AND name = ?2");
  std::int64_t id = 0;
  for (std::string_view name : names) {
    // SQLite refuses new bindings on a statement that has been stepped and not reset.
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

// Reads the current row of kSelectValue, whose columns are name, type, length and data. The length
// has to be checked first, because data over the limit arrives as NULL and would otherwise pass
// for an empty value.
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

// Creates the missing keys along the path and keeps those that exist, so creating an existing key
// succeeds and changes nothing.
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
        // The new row's id becomes the parent for the next name. It must be read before another
        // insert on this connection replaces it.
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
      // One child is enough to refuse, hence LIMIT 1. The check precedes both deletes, as removing
      // a parent row would leave its subkeys unreachable from the root.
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
      // Values go before keys: both statements find the subtree by following parent links in keys,
      // so once those rows were deleted the values of the subkeys could no longer be found.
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
  // Cleared ahead of the path check, so a bad path or missing key leaves the list empty and not
  // with old entries.
  names.clear();
  return Guard([&] {
    const Names keyNames = SplitPath(path);
    Read(root, [&](Database& db) {
      const std::int64_t id = RequireKey(db, keyNames);
      // Upper-casing affects only the order; names are returned as stored.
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
      // Parameter 2 stays unbound, which SQLite treats as NULL, so the query's name test lets
      // every value of the key through.
      list.Bind(1, id).Bind(3, static_cast<std::int64_t>(kMaxValueBytes));
      while (list.Step()) {
        // Values over the limit are left out here, since ValueAt would fail on one and end the
        // whole listing. GetValue reports such a value as TooLarge.
        if (static_cast<std::uint64_t>(list.Int(2)) <= kMaxValueBytes)
          values.push_back(ValueAt(list));
      }
    });
  });
}

Status GetValue(Root root, std::string_view path, std::string_view name, Value& value)
{
  // Any failure below leaves the caller with an empty value, not the previous one.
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
    // Names and size are checked before Write, so a refused argument never reaches the database.
    if (value.data.size() > kMaxValueBytes)
      Fail(Code::TooLarge, std::to_string(value.data.size()) + " bytes");
    Write(root, [&](Database& db) {
      const std::int64_t id = RequireKey(db, names);
      // Replaces an existing value in place. Only type and data are updated, so the row keeps its
      // seq, and with it its position in ListValues, as well as the spelling of its name. The key
      // must already exist; it is not created here.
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
      // A DELETE that matches no row is no error in SQLite, so the change count is what tells a
      // missing value from a deleted one. It must be read before another statement changes rows.
      if (sqlite3_changes(db.handle()) == 0)
        Fail(Code::NotFound);
    });
  });
}

}  // namespace platform::registry
