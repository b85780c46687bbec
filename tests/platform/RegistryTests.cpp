/*
 * Runs a hierarchical key and value store through its public calls and checks status codes, stored
 * bytes, listing order and the files left on disk. The plain value tests need no store; the
 * fixture tests point the library at a temporary folder first and clear that setting afterwards. A
 * typical case creates a key, writes values and reads them back through small helpers whose
 * optional or vector results compare directly with the expected ones. Later cases go behind the
 * API by overwriting file bytes, editing rows through SQLite, changing modes and owners or forking
 * writers, and then check what the same calls report.
 */
#include "platform/registry/Registry.h"

#include "tests/common/TestData.h"

#include <gmock/gmock.h>
#include <sqlite3.h>
#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

namespace reg = platform::registry;
using reg::Code;
using reg::Root;
using reg::Value;
using reg::ValueType;
using testing::ElementsAre;

namespace {

// Gives each test a store of its own by deriving the folder from the test's name. The helpers are
// static because they need no fixture member: they reach the store through the folder that SetUp
// hands to the library.
class Registry : public testing::Test {
protected:
  void SetUp() override
  {
    // GoogleTest has a current test while SetUp runs, so the info pointer is not null here.
    folder_ = qixtest::TempDir(testing::UnitTest::GetInstance()->current_test_info()->name());
    reg::SetStoreFolder(folder_);
  }
  // Runs even when an ASSERT ends the body early, so a folder set by one test does not carry over
  // to the next. The empty path removes the override.
  void TearDown() override { reg::SetStoreFolder({}); }

  // Folds any failure into nullopt. A test that must tell NotFound from StoreError or TooLarge has
  // to call GetValue itself.
  static std::optional<Value> Get(Root root, std::string_view path, std::string_view name)
  {
    Value v;
    if (!reg::GetValue(root, path, name, v).ok())
      return std::nullopt;
    return v;
  }
  static std::vector<std::string> Subkeys(Root root, std::string_view path)
  {
    std::vector<std::string> names;
    // ASSERT macros return void and so cannot be used in a function that returns a vector; a
    // failed listing is recorded and the caller's comparison still runs.
    EXPECT_TRUE(reg::ListSubkeys(root, path, names).ok()) << path;
    return names;
  }
  // Keeps the listing order and drops the data, so tests can check order and spelling by name
  // alone.
  static std::vector<std::string> ValueNames(Root root, std::string_view path)
  {
    std::vector<reg::NamedValue> values;
    EXPECT_TRUE(reg::ListValues(root, path, values).ok()) << path;
    std::vector<std::string> names;
    for (const auto& v : values)
      names.push_back(v.name);
    return names;
  }

  std::filesystem::path folder_;
};

constexpr Root kUser = Root::CurrentUser;

TEST(RegistryValue, TypedRoundTrips)
{
  EXPECT_EQ(Value::FromString("caf\xC3\xA9").AsString(), "caf\xC3\xA9");
  EXPECT_EQ(Value::FromExpandString("%HOME%\\x").AsString(), "%HOME%\\x");
  // The top bit is set, so a detour through a signed 32-bit number would show up as -2.
  EXPECT_EQ(Value::FromDword(0xFFFFFFFEu).AsDword(), 0xFFFFFFFEu);
  // Pins the byte order in the data to least significant first: 0x01020304 is kept as 4, 3, 2, 1.
  EXPECT_EQ(Value::FromDword(0x01020304u).data, (std::vector<std::uint8_t>{4, 3, 2, 1}));
  // Both the highest and the lowest bit are set; cutting the number to 32 bits would leave just 1.
  EXPECT_EQ(Value::FromQword(0x8000000000000001ull).AsQword(), 0x8000000000000001ull);

  // A terminator written by another writer is not part of the text.
  Value terminated{ValueType::String, {'a', 'b', 0}};
  EXPECT_EQ(terminated.AsString(), "ab");

  // Wrong type or size reads as nothing, never as a misread number.
  EXPECT_FALSE(Value::FromDword(90).AsString());
  // Text made of digits is not converted: the stored type decides, not the content.
  EXPECT_FALSE(Value::FromString("90").AsDword());
  EXPECT_FALSE(Value::FromQword(1).AsDword());
  // Three bytes are one short of a Dword. The extra parentheses keep the macro from splitting the
  // braced list at its commas.
  EXPECT_FALSE((Value{ValueType::Dword, {1, 2, 3}}.AsDword()));
}

TEST(RegistryValue, MultiStringLayout)
{
  // Empty strings are the hard part. {"a", "", "b"} holds two NULs in a row before the end, so a
  // reader that stopped at the first pair would lose "b", and {""} must not come back as {}.
  const std::vector<std::vector<std::string>> lists = {
      {}, {""}, {"a"}, {"a", "", "b"}, {"", ""}, {"caf\xC3\xA9", "x y"}};
  for (const auto& list : lists) {
    const std::optional<Value> v = Value::FromMultiString(list);
    // Fatal, because the lines below dereference the optional.
    ASSERT_TRUE(v);
    EXPECT_EQ(v->data.back(), 0);
    EXPECT_EQ(v->AsMultiString(), list);
  }
  EXPECT_EQ(Value::FromMultiString({})->data, std::vector<std::uint8_t>{0});
  // Each string ends in its own NUL and one more closes the list, so "ab" and "c" take six bytes.
  EXPECT_EQ(Value::FromMultiString({"ab", "c"})->data,
            (std::vector<std::uint8_t>{'a', 'b', 0, 'c', 0, 0}));
  // The explicit length keeps the inner NUL in the string. Encoded, it would read back as two
  // strings, "a" and "b", so no value is produced.
  EXPECT_FALSE(Value::FromMultiString({std::string("a\0b", 3)}));
  // Data written without the closing NUL, or without any, still reads.
  EXPECT_EQ((Value{ValueType::MultiString, {'a', 0, 'b'}}.AsMultiString()),
            (std::vector<std::string>{"a", "b"}));
  // Zero bytes give an empty list rather than nullopt: an optional without a value would not equal
  // the vector.
  EXPECT_EQ((Value{ValueType::MultiString, {}}.AsMultiString()), std::vector<std::string>{});
}

TEST_F(Registry, StoresEveryTypeAsWritten)
{
  const std::string path = "Software\\Veltrane\\QIX.view 2\\browser";
  // One call creates all four levels, since the store starts out empty.
  ASSERT_TRUE(reg::CreateKey(kUser, path).ok());
  // Covers the edges of each kind: empty text, binary data with NULs inside, no bytes at all, and
  // a type number outside the named ones, which has to survive unchanged.
  const std::vector<std::pair<std::string, Value>> cases = {
      {"text", Value::FromString("caf\xC3\xA9 \xE6\x97\xA5")},
      {"empty", Value::FromString("")},
      {"expand", Value::FromExpandString("%HOME%\\slides")},
      {"dword", Value::FromDword(0xFFFFFFFFu)},
      {"qword", Value::FromQword(0x0123456789ABCDEFull)},
      {"binary", Value::FromBinary({0, 1, 0, 255, 0})},
      {"nobytes", Value::FromBinary({})},
      {"list", *Value::FromMultiString({"a", "", "b"})},
      {"none", Value{ValueType::None, {}}},
      {"foreign", Value{static_cast<ValueType>(0x1234), {9, 8}}},
  };
  // All writes come before the first read, so a write that disturbed a neighbouring value would be
  // noticed.
  for (const auto& [name, value] : cases)
    ASSERT_TRUE(reg::SetValue(kUser, path, name, value).ok()) << name;
  for (const auto& [name, value] : cases)
    EXPECT_EQ(Get(kUser, path, name), value) << name;
}

TEST_F(Registry, NamesIgnoreCaseAndKeepFirstSpelling)
{
  ASSERT_TRUE(reg::CreateKey(kUser, "Software\\Veltrane\\qixShellEx\\thumbnails").ok());
  EXPECT_TRUE(reg::KeyExists(kUser, "SOFTWARE\\veltrane\\QIXSHELLEX\\Thumbnails").ok());
  // The three existing parents are matched in spite of their different case, so this adds just
  // "other" and neither doubles nor respells them.
  ASSERT_TRUE(reg::CreateKey(kUser, "software\\VELTRANE\\QIXshellex\\other").ok());
  EXPECT_THAT(Subkeys(kUser, "Software"), ElementsAre("Veltrane"));
  EXPECT_THAT(Subkeys(kUser, "software\\veltrane\\qixshellex"), ElementsAre("other", "thumbnails"));

  ASSERT_TRUE(reg::SetValue(kUser, "Software\\Veltrane\\qixShellEx\\thumbnails", "Type",
                            Value::FromString("macro")).ok());
  // Same key and same value under other spellings: the data changes from "macro" to "label" while
  // the name stays "Type".
  ASSERT_TRUE(reg::SetValue(kUser, "software\\veltrane\\qixshellex\\thumbnails", "TYPE",
                            Value::FromString("label")).ok());
  EXPECT_EQ(Get(kUser, "Software\\Veltrane\\qixShellEx\\thumbnails", "type"),
            Value::FromString("label"));
  EXPECT_THAT(ValueNames(kUser, "Software\\Veltrane\\qixShellEx\\thumbnails"), ElementsAre("Type"));

  // A trailing separator names the same key; the empty path is the root.
  EXPECT_TRUE(reg::KeyExists(kUser, "Software\\").ok());
  // Two differently spelled CreateKey calls still left a single top-level key.
  EXPECT_THAT(Subkeys(kUser, ""), ElementsAre("Software"));
}

TEST_F(Registry, DefaultValueIsTheEmptyName)
{
  const std::string key = "CLSID\\{0F2B7C64-6E55-4C1B-9F0B-3D6E2A8B1C11}";
  // Creating the subkey also creates its parent, but gives the parent no default value, which the
  // next line confirms.
  ASSERT_TRUE(reg::CreateKey(Root::ClassesRoot, key + "\\InprocServer32").ok());
  EXPECT_FALSE(Get(Root::ClassesRoot, key, ""));
  ASSERT_TRUE(
      reg::SetValue(Root::ClassesRoot, key, "", Value::FromString("QIX Extractor Class")).ok());
  ASSERT_TRUE(reg::SetValue(Root::ClassesRoot, key + "\\InprocServer32", "ThreadingModel",
                            Value::FromString("Apartment")).ok());
  EXPECT_EQ(Get(Root::ClassesRoot, key, ""), Value::FromString("QIX Extractor Class"));
  EXPECT_THAT(ValueNames(Root::ClassesRoot, key), ElementsAre(""));
  // The value was written to the subkey; a lookup does not descend into subkeys.
  EXPECT_FALSE(Get(Root::ClassesRoot, key, "ThreadingModel"));
}

TEST_F(Registry, EnumerationOrder)
{
  // Subkeys by their upper-case spelling, as the settings' item lists rely on.
  for (const char* name : {"item2", "item11", "Item1", "item10", "a_b", "AB"})
    ASSERT_TRUE(reg::CreateKey(kUser, std::string("list\\") + name).ok());
  // Upper-casing decides the place of the underscore: '_' (0x5F) sorts after 'B' (0x42) but would
  // sort before 'b' (0x62), so AB precedes a_b. Digits compare as text, which puts item11 before
  // item2.
  EXPECT_THAT(Subkeys(kUser, "list"),
              ElementsAre("AB", "a_b", "Item1", "item10", "item11", "item2"));

  // Values in the order first written; writing again keeps the place.
  for (const char* name : {"zeta", "alpha", "mid"})
    ASSERT_TRUE(reg::SetValue(kUser, "list", name, Value::FromDword(1)).ok());
  // Overwriting "alpha" keeps its place, while deleting and rewriting "zeta" moves it to the end:
  // zeta, alpha, mid becomes alpha, mid, zeta.
  ASSERT_TRUE(reg::SetValue(kUser, "list", "ALPHA", Value::FromDword(2)).ok());
  ASSERT_TRUE(reg::DeleteValue(kUser, "list", "zeta").ok());
  ASSERT_TRUE(reg::SetValue(kUser, "list", "zeta", Value::FromDword(3)).ok());
  EXPECT_THAT(ValueNames(kUser, "list"), ElementsAre("alpha", "mid", "zeta"));
}

TEST_F(Registry, MissingKeysAndValues)
{
  // The outputs start with leftovers, so the checks below show that the calls clear them instead
  // of leaving old data behind.
  Value v = Value::FromString("stale");
  std::vector<std::string> names{"stale"};
  // One default element, there for the failing ListValues call to clear.
  std::vector<reg::NamedValue> values(1);

  // Reading a store that was never written neither fails nor creates it.
  EXPECT_TRUE(reg::KeyExists(kUser, "").ok());
  EXPECT_TRUE(reg::ListSubkeys(kUser, "", names).ok());
  EXPECT_TRUE(names.empty());
  EXPECT_EQ(reg::KeyExists(kUser, "Software").code, Code::NotFound);
  EXPECT_EQ(reg::GetValue(kUser, "Software", "x", v).code, Code::NotFound);
  // A failed read resets the output to a default Value.
  EXPECT_EQ(v, Value{});
  EXPECT_FALSE(std::filesystem::exists(reg::StoreFile(kUser)));

  ASSERT_TRUE(reg::CreateKey(kUser, "a").ok());
  // The first write is what brings the store file into being.
  EXPECT_TRUE(std::filesystem::exists(reg::StoreFile(kUser)));
  EXPECT_EQ(reg::GetValue(kUser, "a", "x", v).code, Code::NotFound);
  EXPECT_EQ(reg::GetValue(kUser, "a\\b", "x", v).code, Code::NotFound);
  // SetValue does not create a missing key; CreateKey has to come first.
  EXPECT_EQ(reg::SetValue(kUser, "a\\b", "x", Value::FromDword(1)).code, Code::NotFound);
  EXPECT_EQ(reg::KeyExists(kUser, "a\\b").code, Code::NotFound);
  EXPECT_EQ(reg::DeleteValue(kUser, "a", "x").code, Code::NotFound);
  EXPECT_EQ(reg::DeleteKey(kUser, "a\\b").code, Code::NotFound);
  EXPECT_EQ(reg::DeleteKeyTree(kUser, "b").code, Code::NotFound);
  EXPECT_EQ(reg::ListSubkeys(kUser, "b", names).code, Code::NotFound);
  EXPECT_EQ(reg::ListValues(kUser, "b", values).code, Code::NotFound);
  EXPECT_TRUE(names.empty());
  EXPECT_TRUE(values.empty());
}

TEST_F(Registry, DeletingKeys)
{
  // B, BC and B2 share a prefix on purpose. Matching a tree by prefix without regard to the
  // separator would take the siblings along with B.
  for (const char* path : {"A\\B\\C", "A\\BC", "A\\B2\\x"})
    ASSERT_TRUE(reg::CreateKey(kUser, path).ok());
  for (const char* path : {"A\\B", "A\\B\\C", "A\\BC"})
    ASSERT_TRUE(reg::SetValue(kUser, path, "v", Value::FromString(path)).ok());

  // A key with subkeys stays; a leaf goes with its values.
  EXPECT_EQ(reg::DeleteKey(kUser, "a\\b").code, Code::HasSubkeys);
  EXPECT_TRUE(reg::DeleteKey(kUser, "a\\bc").ok());
  // Recreating the key shows that its value was removed too; a leftover would reappear under the
  // same path.
  ASSERT_TRUE(reg::CreateKey(kUser, "A\\BC").ok());
  EXPECT_FALSE(Get(kUser, "A\\BC", "v"));

  // A tree goes whole; keys whose names merely start alike stay.
  EXPECT_TRUE(reg::DeleteKeyTree(kUser, "a\\b").ok());
  EXPECT_EQ(reg::KeyExists(kUser, "A\\B\\C").code, Code::NotFound);
  EXPECT_THAT(Subkeys(kUser, "A"), ElementsAre("B2", "BC"));
  EXPECT_TRUE(reg::KeyExists(kUser, "A\\B2\\x").ok());
  // The same check for a whole tree: both recreated keys must come back without their old "v".
  ASSERT_TRUE(reg::CreateKey(kUser, "A\\B\\C").ok());
  EXPECT_FALSE(Get(kUser, "A\\B", "v"));
  EXPECT_FALSE(Get(kUser, "A\\B\\C", "v"));

  // The root itself cannot be deleted.
  EXPECT_EQ(reg::DeleteKey(kUser, "").code, Code::InvalidName);
  // A lone separator names the root as well, and is refused in the same way.
  EXPECT_EQ(reg::DeleteKeyTree(kUser, "\\").code, Code::InvalidName);
  EXPECT_TRUE(reg::KeyExists(kUser, "A\\B2").ok());
}

TEST_F(Registry, RefusesBadNamesAndTakesOddOnesLiterally)
{
  const std::string longest(reg::kMaxKeyNameLength, 'k');
  // Builds a path of exactly kMaxKeyDepth parts. It starts with one part and the loop counts from
  // 1, so a limit of 3 would give k\k\k.
  const std::string deepest = [] {
    std::string p = "k";
    for (std::size_t i = 1; i < reg::kMaxKeyDepth; ++i)
      p += "\\k";
    return p;
  }();
  struct Case {
    std::string path;
    Code expected;
  };
  // One trailing separator is allowed, but a leading or doubled one leaves an empty part and is
  // refused. The two limits are tried at the exact maximum and one step past it.
  const std::vector<Case> cases = {
      {"\\a", Code::InvalidName},
      {"a\\\\b", Code::InvalidName},
      {"a\\\\", Code::InvalidName},
      {std::string("a\0b", 3), Code::InvalidName},
      {longest + "k", Code::InvalidName},
      {deepest + "\\k", Code::InvalidName},
      {longest, Code::Ok},
      {deepest, Code::Ok},
      {"x'); DROP TABLE keys; --", Code::Ok},
      {"50% _off_ [a-z]*", Code::Ok},
  };
  for (const Case& c : cases) {
    // Prints the length, as a path here may hold a NUL or be very long.
    EXPECT_EQ(reg::CreateKey(kUser, c.path).code, c.expected) << c.path.size();
    if (c.expected == Code::Ok) {
      EXPECT_TRUE(reg::KeyExists(kUser, c.path).ok()) << c.path.size();
    }
  }
  // Characters, not bytes, count against the limit.
  std::string wide;
  // Each character is two bytes in UTF-8, so this name has twice the limit in bytes and exactly
  // the limit in characters.
  for (std::size_t i = 0; i < reg::kMaxKeyNameLength; ++i)
    wide += "\xC3\xA9";
  EXPECT_TRUE(reg::CreateKey(kUser, wide).ok());
  EXPECT_EQ(reg::CreateKey(kUser, wide + "\xC3\xA9").code, Code::InvalidName);

  // Names that look like SQL or patterns are plain names.
  EXPECT_THAT(Subkeys(kUser, "50% _off_ [a-z]*"), ElementsAre());
  EXPECT_EQ(reg::KeyExists(kUser, "50% _off_ [a-y]*").code, Code::NotFound);
  ASSERT_TRUE(reg::SetValue(kUser, "", "' OR 1=1 --", Value::FromString("v")).ok());
  EXPECT_EQ(Get(kUser, "", "' OR 1=1 --"), Value::FromString("v"));
  // Read as a LIKE pattern, "%" would match the value just written; taken literally, it matches
  // nothing.
  EXPECT_EQ(reg::DeleteValue(kUser, "", "%").code, Code::NotFound);

  EXPECT_EQ(reg::SetValue(kUser, "", std::string("a\0b", 3), Value{}).code, Code::InvalidName);
  EXPECT_EQ(reg::SetValue(kUser, "", std::string(reg::kMaxValueNameLength + 1, 'v'), Value{}).code,
            Code::InvalidName);
  EXPECT_TRUE(reg::SetValue(kUser, "", std::string(reg::kMaxValueNameLength, 'v'), Value{}).ok());
  // A value name is not a path, so the separator is an ordinary character in it.
  EXPECT_TRUE(reg::SetValue(kUser, "", "a\\b", Value{}).ok());

  // Starts one byte over the limit; dropping that byte below tests the largest size that is
  // accepted.
  Value big = Value::FromBinary(std::vector<std::uint8_t>(reg::kMaxValueBytes + 1));
  EXPECT_EQ(reg::SetValue(kUser, "", "big", big).code, Code::TooLarge);
  big.data.pop_back();
  EXPECT_TRUE(reg::SetValue(kUser, "", "big", big).ok());
  EXPECT_EQ(Get(kUser, "", "big"), big);
}

TEST_F(Registry, RootsAreSeparateFiles)
{
  ASSERT_TRUE(reg::CreateKey(Root::CurrentUser, "Software\\x").ok());
  ASSERT_TRUE(reg::CreateKey(Root::LocalMachine, "Software\\y").ok());
  EXPECT_THAT(Subkeys(Root::CurrentUser, "Software"), ElementsAre("x"));
  EXPECT_THAT(Subkeys(Root::LocalMachine, "Software"), ElementsAre("y"));
  // The key exists in both other roots, so finding it here would mean that the roots share
  // storage.
  EXPECT_EQ(reg::KeyExists(Root::ClassesRoot, "Software").code, Code::NotFound);
  EXPECT_EQ(reg::StoreFile(Root::CurrentUser).parent_path(), folder_);
  EXPECT_NE(reg::StoreFile(Root::CurrentUser), reg::StoreFile(Root::ClassesRoot));
  EXPECT_NE(reg::StoreFile(Root::LocalMachine), reg::StoreFile(Root::ClassesRoot));
}

// Sets or clears an environment variable for one scope.
class ScopedEnv final {
public:
  // A null value unsets the variable. The name is kept as a pointer and must outlive the object,
  // which string literals do.
  ScopedEnv(const char* name, const char* value) : name_(name)
  {
    // The old text is copied because the pointer from getenv may become invalid once the variable
    // changes.
    if (const char* old = std::getenv(name))
      old_ = old;
    value ? ::setenv(name, value, 1) : ::unsetenv(name);
  }
  // Nested objects for the same variable unwind correctly because they are destroyed in reverse
  // order, each restoring what it found.
  ~ScopedEnv() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

private:
  const char* name_;
  // Empty when the variable was not set, which differs from being set to an empty string.
  std::optional<std::string> old_;
};

TEST_F(Registry, FolderComesFromCallThenEnvironment)
{
  for (Root root : {Root::CurrentUser, Root::LocalMachine, Root::ClassesRoot})
    EXPECT_EQ(reg::StoreFolder(root), folder_);
  ScopedEnv dir("QIX_CONFIG_DIR", "/tmp/qix-config-env");
  ScopedEnv xdg("XDG_CONFIG_HOME", "/tmp/qix-xdg");
  ScopedEnv home("HOME", "/tmp/qix-home");
  // All three variables are set by now, yet the folder given by the call still wins.
  EXPECT_EQ(reg::StoreFolder(kUser), folder_);

  reg::SetStoreFolder({});
  for (Root root : {Root::CurrentUser, Root::LocalMachine, Root::ClassesRoot})
    EXPECT_EQ(reg::StoreFolder(root), "/tmp/qix-config-env/registry");
  {
    // Hides the first variable for this block alone, so the next source in line is used.
    ScopedEnv none("QIX_CONFIG_DIR", nullptr);
    EXPECT_EQ(reg::StoreFolder(kUser), "/tmp/qix-xdg/qix/registry");
    // The machine's roots are in the system folder, or in the user's when
    // this process may not write there.
    for (Root root : {Root::LocalMachine, Root::ClassesRoot})
      EXPECT_THAT(reg::StoreFolder(root).string(),
                  testing::AnyOf(reg::kSystemFolder, "/tmp/qix-xdg/qix/registry"));
    // A relative path is not accepted here, so the choice falls through to .config below HOME.
    ScopedEnv relative("XDG_CONFIG_HOME", "relative/config");
    EXPECT_EQ(reg::StoreFolder(kUser), "/tmp/qix-home/.config/qix/registry");
  }
}

TEST_F(Registry, FirstWriteMakesAPrivateFolder)
{
  // Neither level exists yet, so the first write has to create both.
  reg::SetStoreFolder(folder_ / "deep" / "registry");
  ASSERT_TRUE(reg::CreateKey(kUser, "k").ok());
  const auto perms = std::filesystem::status(folder_ / "deep" / "registry").permissions();
  // The mask drops the sticky and set-id bits; what remains must be 0700, with nothing for group
  // or others.
  EXPECT_EQ(perms & std::filesystem::perms::all, std::filesystem::perms::owner_all);
}

TEST_F(Registry, DamagedOrForeignFilesAreRefusedAndKept)
{
  const std::filesystem::path file = reg::StoreFile(kUser);
  // Plain letters lack the header of an SQLite file, so this cannot be opened as a database.
  const std::string junk(4096, 'J');
  std::ofstream(file, std::ios::binary) << junk;

  Value v;
  reg::Status s = reg::GetValue(kUser, "a", "b", v);
  EXPECT_EQ(s.code, Code::StoreError);
  EXPECT_FALSE(s.detail.empty());
  EXPECT_EQ(reg::CreateKey(kUser, "a").code, Code::StoreError);
  // An unchanged size shows that neither the read nor the refused CreateKey replaced the file.
  EXPECT_EQ(std::filesystem::file_size(file), junk.size());

  // A store of a newer layout, or an SQLite file of another program, is
  // left alone rather than rewritten. Both marks sit in the file's header:
  // the schema version at offset 60, the application id at 68.
  for (std::streamoff offset : {60, 68}) {
    // Each round starts from a fresh, valid store, so the single changed byte is the sole reason
    // for a refusal.
    std::filesystem::remove(file);
    ASSERT_TRUE(reg::SetValue(kUser, "", "v", Value::FromDword(1)).ok());
    {
      // Opening for both input and output keeps the existing contents, where output alone would
      // truncate them. The inner scope closes the stream, so the byte is written before the store
      // is read.
      std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
      f.seekp(offset);
      // SQLite keeps header numbers with the most significant byte first, so this raises the field
      // to at least 0x7F000000.
      f.put('\x7F');
    }
    EXPECT_EQ(reg::GetValue(kUser, "", "v", v).code, Code::StoreError) << offset;
    EXPECT_EQ(reg::SetValue(kUser, "", "v", Value::FromDword(2)).code, Code::StoreError) << offset;
  }
}

// A value over the size limit (only a damaged or foreign file holds one) is
// refused on its own and left out of the key's list, not ending it.
TEST_F(Registry, OversizedStoredValueIsSkipped)
{
  ASSERT_TRUE(reg::SetValue(kUser, "", "a", Value::FromDword(1)).ok());
  ASSERT_TRUE(reg::SetValue(kUser, "", "big", Value::FromDword(2)).ok());
  ASSERT_TRUE(reg::SetValue(kUser, "", "z", Value::FromDword(3)).ok());
  // Goes directly to the database because SetValue itself refuses data of this size.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(reg::StoreFile(kUser).c_str(), &db), SQLITE_OK);
  const std::string sql = "UPDATE vals SET data = zeroblob(" +
                          std::to_string(reg::kMaxValueBytes + 1) + ") WHERE name = 'big'";
  // Not fatal, so that the handle is still closed if the update fails.
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);

  Value v;
  EXPECT_EQ(reg::GetValue(kUser, "", "big", v).code, Code::TooLarge);
  // "z" was written after "big", so its presence shows that the listing carried on past the
  // skipped value.
  EXPECT_THAT(ValueNames(kUser, ""), ElementsAre("a", "z"));
}

// A store that someone else could have put there or changed is refused,
// with a note saying why (once), and left as it is: a folder others may
// write (made by someone else with mode 0777), a store file that is a
// symbolic link or that others may write, and folder or file of another
// user (when the test may hand them over: as root).
TEST_F(Registry, StoresOthersCouldReachAreRefused)
{
  // Static because the sink lambda captures nothing and can reach just static storage. It is
  // cleared below in case the test runs more than once in a process.
  static std::vector<std::string> notes;
  notes.clear();
  reg::SetNoteSink([](const std::string& text) { notes.push_back(text); });
  // Removes the sink on every way out, including an ASSERT that returns early.
  struct ResetSink {
    ~ResetSink() { reg::SetNoteSink(nullptr); }
  } resetSink;
  ASSERT_TRUE(reg::SetValue(kUser, "", "v", Value::FromDword(1)).ok());
  const std::filesystem::path file = reg::StoreFile(kUser);
  // Expects a read, a write and a batch to be refused alike. The note count covers the whole test,
  // so a reason checked twice must still have been noted once.
  const auto refused = [&](const std::string& why) {
    Value v;
    const reg::Status read = reg::GetValue(kUser, "", "v", v);
    EXPECT_EQ(read.code, Code::StoreError) << why;
    EXPECT_THAT(read.detail, testing::HasSubstr(why));
    EXPECT_EQ(reg::SetValue(kUser, "", "v", Value::FromDword(2)).code, Code::StoreError) << why;
    reg::Batch batch;
    EXPECT_EQ(batch.Begin(kUser).code, Code::StoreError) << why;
    EXPECT_EQ(std::count_if(notes.begin(), notes.end(),
                            [&](const std::string& note) { return note.find(why) != std::string::npos; }),
              1)
        << why;
  };
  // Shows that the store works again, and that the attempts to write 2 in refused left the value
  // at 1.
  const auto readsOne = [&] {
    Value v;
    EXPECT_TRUE(reg::GetValue(kUser, "", "v", v).ok());
    EXPECT_EQ(v.AsDword(), 1u);
  };

  ASSERT_EQ(::chmod(folder_.c_str(), 0777), 0);
  refused("may be written by other users");
  EXPECT_EQ(reg::PrepareStoreFolder(kUser).code, Code::StoreError);
  // Each case undoes its change before the next one, so a refusal has a single cause.
  ASSERT_EQ(::chmod(folder_.c_str(), 0700), 0);
  readsOne();

  // Group write (a umask of 002) is the user's own when the group is the
  // user's private group, and refused for a group that others share.
  const struct passwd* me = ::getpwuid(::geteuid());
  const struct group* mine = me != nullptr ? ::getgrgid(me->pw_gid) : nullptr;
  const struct group* shared = ::getgrnam("daemon");
  // Treats the group as private when it bears the user's name and lists no further members. The
  // block is skipped where the system is not set up this way.
  if (mine != nullptr && std::string(mine->gr_name) == me->pw_name && mine->gr_mem[0] == nullptr &&
      shared != nullptr) {
    const gid_t privateGid = mine->gr_gid;
    const gid_t sharedGid = shared->gr_gid;
    // A uid of -1 leaves the owner as it is, so just the group changes.
    ASSERT_EQ(::chown(folder_.c_str(), static_cast<uid_t>(-1), privateGid), 0);
    ASSERT_EQ(::chmod(folder_.c_str(), 0770), 0);
    readsOne();
    ASSERT_EQ(::chown(folder_.c_str(), static_cast<uid_t>(-1), sharedGid), 0);
    // Same mode as the accepted case above; the group alone makes the difference.
    refused("may be written by other users");
    ASSERT_EQ(::chown(folder_.c_str(), static_cast<uid_t>(-1), privateGid), 0);
    ASSERT_EQ(::chmod(folder_.c_str(), 0700), 0);
    readsOne();
  }

  ASSERT_EQ(::chmod(file.c_str(), 0666), 0);
  // The file's path is part of the expected text, which sets this note apart from the earlier one
  // about the folder.
  refused(file.string() + " may be written by other users");
  ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
  readsOne();

  const std::filesystem::path elsewhere = folder_ / "elsewhere.db";
  // The link points to the intact store in the same folder, so the link itself is all there is to
  // object to.
  std::filesystem::rename(file, elsewhere);
  std::filesystem::create_symlink(elsewhere, file);
  refused("is a symbolic link");
  // Removes the link and not its target, which is then moved back.
  std::filesystem::remove(file);
  std::filesystem::rename(elsewhere, file);
  readsOne();

  // Giving files away needs root, and the chown may fail even then; in both cases these checks are
  // skipped.
  if (::geteuid() == 0 && ::chown(file.c_str(), 65534, 65534) == 0) {
    refused(file.string() + " belongs to another user");
    // The file gets its owner back before the folder is handed over, so the next refusal concerns
    // the folder.
    ASSERT_EQ(::chown(file.c_str(), 0, 0), 0);
    ASSERT_EQ(::chown(folder_.c_str(), 65534, 65534), 0);
    refused(folder_.string() + " belongs to another user");
    ASSERT_EQ(::chown(folder_.c_str(), 0, 0), 0);
    readsOne();
  }
}

// Writers in two processes at once: every value and key of both arrives,
// and keys both create are not doubled.
TEST_F(Registry, ConcurrentProcessesLoseNoWrites)
{
  constexpr int kWrites = 60;
  ASSERT_TRUE(reg::CreateKey(kUser, "shared").ok());
  std::vector<pid_t> children;
  for (int p = 0; p < 2; ++p) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // Carries the result to the exit code, since a GoogleTest failure recorded in the child
      // would not reach the parent. After the first failure the remaining calls are skipped.
      bool ok = true;
      for (int i = 0; i < kWrites; ++i) {
        const std::string n = std::to_string(i);
        // Value names differ by process, as in p0_7 and p1_7, so a missing one is a lost write and
        // not an overwrite.
        ok = ok && reg::SetValue(kUser, "shared", "p" + std::to_string(p) + "_" + n,
                                 Value::FromDword(static_cast<std::uint32_t>(i))).ok();
        // Both processes create the same middle key, such as k7, but each adds its own leaf. This
        // is where a race could double a key.
        ok = ok && reg::CreateKey(kUser, "shared\\k" + n + "\\leaf" + std::to_string(p)).ok();
      }
      ::_exit(ok ? 0 : 1);  // no exit handlers: the parent owns the temp folder
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    // Both children must have ended before the store is read.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }

  std::vector<reg::NamedValue> values;
  ASSERT_TRUE(reg::ListValues(kUser, "shared", values).ok());
  EXPECT_EQ(values.size(), 2u * kWrites);
  for (int p = 0; p < 2; ++p)
    for (int i = 0; i < kWrites; ++i)
      EXPECT_EQ(Get(kUser, "shared", "p" + std::to_string(p) + "_" + std::to_string(i)),
                Value::FromDword(static_cast<std::uint32_t>(i)));
  // 60 keys and not 120: the ones made by both processes count once.
  EXPECT_EQ(Subkeys(kUser, "shared").size(), static_cast<std::size_t>(kWrites));
  EXPECT_THAT(Subkeys(kUser, "shared\\k7"), ElementsAre("leaf0", "leaf1"));
}

}  // namespace
