/*
 * Checks how settings of each shape are laid out in the registry and read back, including secrets,
 * whole sections and writers that run at once or are killed. Store opens the protected read and
 * write calls, while the fixture points the registry at a folder of the test's own and offers Raw,
 * PutRaw, Subkeys and KeyExists to look past the manager. A test typically writes on one side and
 * checks on the other. Where the manager's cache could hide the result, a new Store does the
 * reading. The concurrency tests fork or start threads only after the store folder is set, so that
 * all writers share it.
 */
#include "foundation/qixSettingsManagerWin32.h"

#include "foundation/qixException.h"
#include "foundation/qixSecretText.h"

#include "platform/registry/Registry.h"
#include "tests/common/TestData.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <optional>
#include <thread>

namespace reg = platform::registry;
using testing::ElementsAre;

namespace {

// Ends in the program name that Store passes to its base, so the two must change together. A
// section follows as the next part of the path, as in kBase\grid.
constexpr const char* kBase = "Software\\Veltrane\\QIX.view 2";

// The registry store with its store operations opened up for the tests.
class Store final : public qixSettingsManagerWin32 {
public:
  explicit Store(int rootFlag = CurrentUser) : qixSettingsManagerWin32("QIX.view 2", rootFlag)
  {
    qixSettingsDefinitionMap definitions;
    // The default of id 5 is a text and that of id 6 a number, so reading id 6 also shows stored
    // text coming back as a number.
    definitions[5] = {"serve", "token", qixSingleSettingsValue::Create(qixVariant("none")), false};
    definitions[6] = {"grid", "spacing", qixSingleSettingsValue::Create(qixVariant(1000)), false};
    RegisterSettings(definitions, {});
  }
  using qixSettingsManagerWin32::DoGetSetting;
  using qixSettingsManagerWin32::DoSetSetting;
};

using VariantMap = qixObjectMap<qixVariant>;

// If a name is given twice, the later value replaces the earlier one.
VariantMap Pairs(std::initializer_list<std::pair<const qixString, qixVariant>> pairs)
{
  VariantMap map;
  for (const auto& [name, value] : pairs)
    map[name] = value;
  return map;
}

class SettingsRegistry : public testing::Test {
protected:
  void SetUp() override
  {
    folder_ = qixtest::TempDir(testing::UnitTest::GetInstance()->current_test_info()->name());
    reg::SetStoreFolder(folder_);
  }
  // Runs after the locals of the test body are gone, so it also drops the path that
  // InMemoryStoreFolder had set and whose folder it has removed.
  void TearDown() override { reg::SetStoreFolder({}); }

  // An empty result means that the value could not be read for whatever reason, a missing key
  // included.
  static std::optional<reg::Value> Raw(const std::string& path, const std::string& name,
                                       reg::Root root = reg::Root::CurrentUser)
  {
    reg::Value v;
    if (!reg::GetValue(root, path, name, v).ok())
      return std::nullopt;
    return v;
  }
  // A failed ASSERT returns from this helper only: the test is marked as failed but carries on.
  // The key is created first because SetValue needs one to put the value in.
  static void PutRaw(const std::string& path, const std::string& name, const reg::Value& value)
  {
    ASSERT_TRUE(reg::CreateKey(reg::Root::CurrentUser, path).ok());
    ASSERT_TRUE(reg::SetValue(reg::Root::CurrentUser, path, name, value).ok());
  }
  static std::vector<std::string> Subkeys(const std::string& path)
  {
    std::vector<std::string> names;
    reg::ListSubkeys(reg::Root::CurrentUser, path, names);
    return names;
  }
  static bool KeyExists(const std::string& path)
  {
    return reg::KeyExists(reg::Root::CurrentUser, path).ok();
  }

  std::filesystem::path folder_;
};

// Returned as it is when the store finds nothing usable, so comparing a result with it tells an
// absent value from a stored one.
const qixSettingsValuePtr kTextDefault = qixSingleSettingsValue::Create(qixVariant("dflt"));

TEST_F(SettingsRegistry, SinglesAreStoredAsText)
{
  Store store;
  struct Case {
    qixVariant value;
    const char* text;
  };
  // Each value is kept in its text form, so the original type is lost: true becomes "1", and 0.5
  // becomes "0.500000" with six decimals.
  const Case cases[] = {
      {qixVariant(true), "1"},          {qixVariant(false), "0"},
      {qixVariant(-42), "-42"},         {qixVariant(0.5), "0.500000"},
      {qixVariant("caf\xC3\xA9"), "caf\xC3\xA9"}, {qixVariant(""), ""},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(store.DoSetSetting("grid", "v", qixSingleSettingsValue::Create(c.value)));
    EXPECT_EQ(Raw(std::string(kBase) + "\\grid", "v"), reg::Value::FromString(c.text)) << c.text;
    const qixVariant read = store.DoGetSetting("grid", "v", kTextDefault)->GetSingle(qixVariant());
    EXPECT_EQ(read.GetType(), qixVariant::TypeString);
    EXPECT_EQ(read.GetString(), c.text);
  }
  // The manager reads it back through its definition.
  ASSERT_TRUE(store.SetSetting(6, qixVariant(250)));
  // A new Store has an empty cache, so the 250 must come from the registry, turned back into a
  // number.
  EXPECT_EQ(Store().GetSetting(6).GetInt(), 250);
  // A value without a text form is not stored.
  qixBuffer bytes(2, "test");
  EXPECT_FALSE(store.DoSetSetting("grid", "b", qixSingleSettingsValue::Create(qixVariant(bytes))));
  EXPECT_FALSE(Raw(std::string(kBase) + "\\grid", "b"));
}

TEST_F(SettingsRegistry, ValuesOfOtherTypesReadAsAbsent)
{
  Store store;
  const std::string section = std::string(kBase) + "\\s";
  PutRaw(section, "dword", reg::Value::FromDword(7));
  PutRaw(section, "expand", reg::Value::FromExpandString("x"));
  PutRaw(section, "binary", reg::Value::FromBinary({'a', 'b'}));
  PutRaw(section, "list", *reg::Value::FromMultiString({"a"}));
  PutRaw(section, "text", reg::Value::FromString("t"));
  PutRaw(section + "\\numbers", "n", reg::Value::FromDword(1));
  PutRaw(section + "\\empty\\item1", "n", reg::Value::FromDword(1));

  // The shape of the default decides where the store looks: a list of texts is one multi-string
  // value, a map is a subkey, and an array of maps is a subkey with one further subkey per item.
  const qixSettingsValuePtr listDefault = qixArraySettingsValue::Create("item", 1, 0, true);
  const qixSettingsValuePtr mapDefault = qixMapSettingsValue::Create();
  const qixSettingsValuePtr mapsDefault = qixArraySettingsValue::Create("item", 2, 0, true);
  struct Case {
    const char* key;
    qixSettingsValuePtr defaultValue;
  };
  // Each key is absent only for the shape asked for. "text" exists but is no list, and "numbers"
  // is a subkey that holds no text value.
  const Case absent[] = {
      {"dword", kTextDefault},   {"expand", kTextDefault}, {"binary", kTextDefault},
      {"list", kTextDefault},    {"missing", kTextDefault}, {"text", listDefault},
      {"numbers", mapDefault},   {"missing", mapDefault},   {"missing", mapsDefault},
  };
  for (const Case& c : absent)
    EXPECT_EQ(store.DoGetSetting("s", c.key, c.defaultValue), c.defaultValue) << c.key;
  // The same entry that was absent as a single text is found once a list is asked for.
  EXPECT_EQ(store.DoGetSetting("s", "list", listDefault)->GetArray()[0].GetString(), "a");
  // An array of maps whose items hold no text is an empty array, not absent.
  const qixSettingsValuePtr empty = store.DoGetSetting("s", "empty", mapsDefault);
  EXPECT_NE(empty, mapsDefault);
  EXPECT_TRUE(empty->GetArrayOfObjects().empty());
  EXPECT_EQ(store.DoGetSetting("nosection", "x", kTextDefault), kTextDefault);
}

TEST_F(SettingsRegistry, MapsReadEveryTextValue)
{
  Store store;
  const std::string key = std::string(kBase) + "\\s\\m";
  // A reader with a fixed buffer shorter than 300 characters for names, or 20000 for texts, would
  // fail or cut the value here.
  const std::string longName(300, 'n');
  const std::string longText(20000, 't');
  PutRaw(key, "a", reg::Value::FromString("1"));
  PutRaw(key, "skip", reg::Value::FromDword(2));
  PutRaw(key, longName, reg::Value::FromString("long name"));
  PutRaw(key, "big", reg::Value::FromString(longText));
  PutRaw(key, "z", reg::Value::FromString("last"));
  const VariantMap map = store.DoGetSetting("s", "m", qixMapSettingsValue::Create())->GetMap();
  // Five values were put and the number among them is left out, which leaves four. A value that is
  // skipped must not end the listing, since "z" is still expected.
  EXPECT_EQ(map.size(), 4u);
  EXPECT_EQ(map.Get(longName).GetString(), "long name");
  EXPECT_EQ(map.Get("big").GetString().size(), longText.size());
  // Names in the map are matched without regard to case, so "Z" finds "z".
  EXPECT_EQ(map.Get("Z").GetString(), "last");
}

TEST_F(SettingsRegistry, NullMapRemovesTheSubkeyAndNullSingleOnlyTheValue)
{
  Store store;
  const std::string section = std::string(kBase) + "\\s";
  ASSERT_TRUE(store.DoSetSetting("s", "k", qixMapSettingsValue::Create(Pairs({{"a", 1}}), false)));
  // The section now has a subkey "k" and a value "k" side by side. The registry keeps the two
  // apart, so removing one must leave the other.
  ASSERT_TRUE(store.DoSetSetting("s", "k", qixSingleSettingsValue::Create(qixVariant("v"))));
  ASSERT_TRUE(store.DoSetSetting(
      "s", "list", qixArraySettingsValue::Create("item", std::vector<qixVariant>{"x"}, false)));
  ASSERT_TRUE(KeyExists(section + "\\k"));

  EXPECT_TRUE(store.DoSetSetting("s", "k", qixMapSettingsValue::Create()));
  EXPECT_FALSE(KeyExists(section + "\\k"));
  EXPECT_TRUE(Raw(section, "k"));
  EXPECT_TRUE(store.DoSetSetting("s", "k", qixMapSettingsValue::Create()));  // nothing to remove

  EXPECT_TRUE(store.DoSetSetting("s", "k", qixSingleSettingsValue::Create()));
  EXPECT_FALSE(Raw(section, "k"));
  // Removing a single value that is not there reports failure, whereas removing a missing map
  // above reports success. Callers can't treat the two results alike.
  EXPECT_FALSE(store.DoSetSetting("s", "k", qixSingleSettingsValue::Create()));  // no value left
  EXPECT_TRUE(KeyExists(section));

  // A null list of texts removes its value (it is a value, not a subkey).
  EXPECT_TRUE(store.DoSetSetting("s", "list", qixArraySettingsValue::Create("item", 1, 0, true)));
  EXPECT_FALSE(Raw(section, "list"));
}

TEST_F(SettingsRegistry, DeleteSectionOfNoNameRemovesTheProgramKey)
{
  Store store;
  ASSERT_TRUE(store.DoSetSetting("a", "k", qixSingleSettingsValue::Create(qixVariant(1))));
  // A backslash in the section name makes nested keys, so "main" lies below "windows" and has to
  // go with it when "windows" is deleted.
  ASSERT_TRUE(store.DoSetSetting("windows\\main", "k", qixSingleSettingsValue::Create(qixVariant(1))));
  ASSERT_TRUE(store.DoSetSetting("", "top", qixSingleSettingsValue::Create(qixVariant(1))));
  EXPECT_EQ(Raw(kBase, "top"), reg::Value::FromString("1"));
  PutRaw("Software\\Veltrane\\qixShellEx\\thumbnails", "type", reg::Value::FromString("label"));

  // The section was written in lower case, so this also shows that deletion ignores case.
  store.DeleteSection("WINDOWS");
  EXPECT_FALSE(KeyExists(std::string(kBase) + "\\windows"));
  EXPECT_TRUE(KeyExists(std::string(kBase) + "\\a"));
  store.DeleteSection("");
  EXPECT_FALSE(KeyExists(kBase));
  // The other program's key is a sibling of the deleted one and must survive: the deletion stops
  // at the program's own key.
  EXPECT_THAT(Subkeys("Software\\Veltrane"), ElementsAre("qixShellEx"));
}

TEST_F(SettingsRegistry, ArraysOfMapsReadBackInTheirOrder)
{
  Store store;
  std::vector<VariantMap> maps;
  // Eleven items are needed to tell numeric order from text order. Sorted as text, item10 and
  // item11 would come before item2.
  for (int i = 1; i <= 11; ++i)
    maps.push_back(Pairs({{"n", i}, {"name", FormatString("entry %d", i)}}));
  ASSERT_TRUE(store.DoSetSetting("s", "list", qixArraySettingsValue::Create("item", maps, false)));
  const std::string list = std::string(kBase) + "\\s\\list";
  EXPECT_EQ(Subkeys(list).size(), 11u);
  EXPECT_TRUE(KeyExists(list + "\\item11"));
  // Keys another writer left: one without texts (left out), one of another
  // name (after the numbered ones).
  PutRaw(list + "\\item05", "n", reg::Value::FromDword(0));
  PutRaw(list + "\\extra", "n", reg::Value::FromString("x"));

  const qixSettingsValuePtr read =
      store.DoGetSetting("s", "list", qixArraySettingsValue::Create("item", 2, 0, true));
  std::vector<std::string> order;
  for (const VariantMap& map : read->GetArrayOfObjects())
    order.push_back(map.Get("n").GetString());
  // The eleven numbered items come first, item05 adds nothing as it holds no text, and "extra"
  // closes the list with "x", which makes twelve.
  EXPECT_THAT(order, ElementsAre("1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "x"));

  // Writing a shorter array replaces the whole list.
  maps.resize(2);
  // Writing only item1 and item2 over the old keys would leave item3 to item11, item05 and "extra"
  // behind, and they would read back as part of the list.
  ASSERT_TRUE(store.DoSetSetting("s", "list", qixArraySettingsValue::Create("item", maps, false)));
  EXPECT_THAT(Subkeys(list), ElementsAre("item1", "item2"));
}

TEST_F(SettingsRegistry, SecretsAreStoredEnciphered)
{
  Store store;
  const std::string section = std::string(kBase) + "\\serve";
  ASSERT_TRUE(store.SetSettingValue(5, qixSingleSettingsValue::Create(qixVariant("t0ken")),
                                    qixSettingsSecret));
  const std::optional<reg::Value> raw = Raw(section, "token");
  ASSERT_TRUE(raw);
  const std::string stored = raw->AsString().value_or("");
  EXPECT_TRUE(IsSecretText(stored)) << stored;
  EXPECT_EQ(stored.find("t0ken"), std::string::npos);
  // Read through a new Store, so the text has to be deciphered from the registry and can't come
  // from the cache of the writer.
  EXPECT_EQ(Store().GetSetting(5).GetString(), "t0ken");
  EXPECT_EQ(store.GetSettingByName("serve", "token", qixVariant()).GetString(), "t0ken");

  // The pass phrase is the installation's, beside the user's store.
  const std::filesystem::path phrase = folder_ / "current_user.passphrase";
  EXPECT_EQ(store.PassPhraseFile(), phrase);
  // Only the owner may read or write the file; whoever can read it can decipher the stored
  // secrets.
  EXPECT_EQ(std::filesystem::status(phrase).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  // Texts that merely look alike read back unchanged.
  for (const char* text : {"secret(agent", "secret(agent)", "secret()", "Secret(x)"}) {
    PutRaw(section, "plain", reg::Value::FromString(text));
    EXPECT_EQ(store.GetSettingByName("serve", "plain", qixVariant("d")).GetString(), text);
  }

  // Under another pass phrase the secret reads as absent (the default).
  std::filesystem::remove(phrase);
  // The temporary stream is closed at the end of this statement, so the new phrase is in the file
  // before the next read.
  std::ofstream(phrase) << "Qx7hT2mW9pLk4vZr8sNd\n";
  EXPECT_EQ(Store().GetSetting(5).GetString(), "none");
  // This store wrote the secret itself and read it above, yet now gives the default. A read by
  // name asks the registry again instead of the cache, and the changed phrase takes effect without
  // a new object.
  EXPECT_EQ(store.GetSettingByName("serve", "token", qixVariant("d")).GetString(), "d");
}

TEST_F(SettingsRegistry, ThumbnailManagers)
{
  qixShellExSettingsManager shellEx;
  EXPECT_EQ(shellEx.GetSetting(qixThumbnailSettingsManager::ThumbnailType).GetString(), "default");
  EXPECT_EQ(shellEx.GetSetting(qixThumbnailSettingsManager::ThumbnailRotation).GetInt(), 0);
  ASSERT_TRUE(shellEx.SetSetting(qixThumbnailSettingsManager::ThumbnailType, qixVariant("macro")));
  EXPECT_EQ(Raw("Software\\Veltrane\\qixShellEx\\thumbnails", "type"),
            reg::Value::FromString("macro"));

  // The third argument is put before the key names: "thumbnail" and "rotation" give
  // "thumbnailrotation" in the section "browser".
  qixThumbnailSettingsManager viewer("QIX.view 2", "browser", "thumbnail",
                                     qixSettingsManagerWin32::LocalMachine);
  EXPECT_EQ(viewer.GetDefinition(qixThumbnailSettingsManager::ThumbnailRotation).key,
            "thumbnailrotation");
  ASSERT_TRUE(viewer.SetSetting(qixThumbnailSettingsManager::ThumbnailRotation, qixVariant(90)));
  EXPECT_EQ(Raw(std::string(kBase) + "\\browser", "thumbnailrotation", reg::Root::LocalMachine),
            reg::Value::FromString("90"));
  // The value went to the machine's root alone; nothing may appear under the current user.
  EXPECT_FALSE(Raw(std::string(kBase) + "\\browser", "thumbnailrotation"));
}

// The concurrency tests commit over a thousand transactions each. On a disk
// every commit waits for its flushes, tens of milliseconds apiece on a busy
// machine, which is not what they test; a memory file system, where there
// is one, locks files as any other. The folder goes when the test ends.
class InMemoryStoreFolder final {
public:
  InMemoryStoreFolder()
  {
    // mkdtemp writes the final name over the X characters, so this has to be a writable array. If
    // it fails, path_ stays empty and the fixture's own folder remains in use.
    char name[] = "/dev/shm/qixtest-XXXXXX";
    if (::mkdtemp(name)) {
      path_ = name;
      reg::SetStoreFolder(path_);
    }
  }
  ~InMemoryStoreFolder()
  {
    // With an error code remove_all reports failure without throwing, which a destructor must not
    // do.
    std::error_code ec;
    if (!path_.empty())
      std::filesystem::remove_all(path_, ec);
  }
  // A copy would remove the folder while the first object still relies on it.
  InMemoryStoreFolder(const InMemoryStoreFolder&) = delete;
  InMemoryStoreFolder& operator=(const InMemoryStoreFolder&) = delete;

private:
  std::filesystem::path path_;
};

// Two processes writing different settings of one section lose nothing.
TEST_F(SettingsRegistry, ConcurrentProcessesLoseNoSettings)
{
  // Set before the fork, so both children inherit the same store folder as the parent.
  const InMemoryStoreFolder memory;
  constexpr int kWrites = 300;
  std::vector<pid_t> children;
  for (int p = 0; p < 2; ++p) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      Store store;
      bool ok = true;
      for (int i = 0; i < kWrites && ok; ++i) {
        // The process number is part of each name, so no write replaces another's. A missing value
        // then means that one process wrote back a section it had read before the other's change.
        ok = store.SetSettingByName("shared", FormatString("p%d_%d", p, i), qixVariant(i));
        // Also rewrite one map of each process again and again.
        ok = ok && store.DoSetSetting("shared", FormatString("map%d", p),
                                      qixMapSettingsValue::Create(Pairs({{"i", i}}), false));
      }
      ::_exit(ok ? 0 : 1);  // no exit handlers: the parent owns the temp folder
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  Store store;
  std::vector<reg::NamedValue> values;
  ASSERT_TRUE(reg::ListValues(reg::Root::CurrentUser, std::string(kBase) + "\\shared", values).ok());
  // Two processes with 300 names each give 600 values. The maps are subkeys and do not count here.
  EXPECT_EQ(values.size(), 2u * kWrites);
  for (int p = 0; p < 2; ++p) {
    for (int i = 0; i < kWrites; ++i)
      EXPECT_EQ(store.GetSettingByName("shared", FormatString("p%d_%d", p, i), qixVariant()).GetInt(), i);
    const qixSettingsValuePtr map =
        store.DoGetSetting("shared", FormatString("map%d", p), qixMapSettingsValue::Create());
    // Each process rewrites its map once per pass, so the last pass, 299, must be what remains.
    EXPECT_EQ(map->GetMap().Get("i").GetInt(), kWrites - 1);
  }
}

// Threads of one process writing through one store at once (the direct
// writes take no manager lock) all arrive.
TEST_F(SettingsRegistry, ConcurrentThreadsLoseNoSettings)
{
  const InMemoryStoreFolder memory;
  Store store;
  constexpr int kWrites = 60;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t) {
    // The thread number is captured by value because the loop variable changes while the threads
    // run. The store and the counter are shared by reference and outlive the threads, which are
    // joined below.
    threads.emplace_back([&, t] {
      for (int i = 0; i < kWrites; ++i) {
        if (!store.SetSettingByName("threads", FormatString("t%d_%d", t, i), qixVariant(i)))
          ++failures;
      }
    });
  }
  for (auto& thread : threads)
    thread.join();
  EXPECT_EQ(failures, 0);
  std::vector<reg::NamedValue> values;
  ASSERT_TRUE(reg::ListValues(reg::Root::CurrentUser, std::string(kBase) + "\\threads", values).ok());
  EXPECT_EQ(values.size(), 3u * kWrites);
}

// A writer killed at any moment leaves the old map or the new one, never a
// mix. Each round kills the writer a little later after one of its writes,
// so that the kills fall at different points of the next write; the outcome
// must be whole wherever they fall.
TEST_F(SettingsRegistry, KilledWriterLeavesOneWholeMap)
{
  // Every entry carries the number of its round, so a map mixed from two writes shows as differing
  // values.
  auto mapOf = [](int round, int size) {
    VariantMap map;
    for (int i = 0; i < size; ++i)
      map[FormatString("entry%03d", i)] = qixVariant(round);
    return map;
  };
  Store store;
  // Round 0 has 120 entries like every even round, so the checks below would hold for this first
  // map too.
  ASSERT_TRUE(store.DoSetSetting("s", "map", qixMapSettingsValue::Create(mapOf(0, 120), false)));
  // Pauses between a finished write and the kill, spread over the time that
  // one write takes (its commits wait for the disk).
  const int pausesMs[] = {0, 1, 3, 8, 20, 50};
  for (int kill = 0; kill < 6; ++kill) {
    int progress[2];
    ASSERT_EQ(::pipe(progress), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      Store writer;
      // The loop has no exit, so the child stays here until it is killed and does not run on into
      // the rest of the test.
      for (int round = 1;; ++round) {
        // Rounds alternate between 120 and 80 entries, all of the round.
        const bool ok = writer.DoSetSetting(
            "s", "map", qixMapSettingsValue::Create(mapOf(round, round % 2 ? 80 : 120), false));
        // One byte per finished write tells the parent how far the child has come, and whether the
        // write succeeded.
        [[maybe_unused]] const ssize_t n = ::write(progress[1], ok ? "w" : "f", 1);
      }
    }
    ::close(progress[1]);
    char byte = 0;
    for (int i = 0; i <= kill; ++i) {
      // The parent has closed its own writing end, so if the child dies early the read returns 0
      // and the test fails instead of waiting forever.
      ASSERT_EQ(::read(progress[0], &byte, 1), 1);
      EXPECT_EQ(byte, 'w');
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(pausesMs[kill]));
    // The loop variable is also called kill, so the function needs the leading colons.
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    int status = 0;
    // Waiting makes sure that the writer is gone before its result is read.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ::close(progress[0]);

    const VariantMap map =
        store.DoGetSetting("s", "map", qixMapSettingsValue::Create())->GetMap();
    ASSERT_FALSE(map.empty());
    const int round = map.begin()->second.GetInt();
    // With kill at 2 the parent has read three bytes, so rounds 1 to 3 are finished. A round of 2
    // or less would mean that a finished write was lost.
    EXPECT_GT(round, kill);
    // The size gives away leftovers: if 80 entries of an odd round were written over 120 older
    // ones, 120 would still be there.
    EXPECT_EQ(map.size(), round % 2 ? 80u : 120u) << "kill " << kill;
    for (const auto& [name, value] : map)
      EXPECT_EQ(value.GetInt(), round) << name;
  }
}

}  // namespace
