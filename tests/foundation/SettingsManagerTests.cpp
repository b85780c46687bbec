/*
 * Checks the settings manager's shared behaviour against a store held in memory, so that caching,
 * defaults, listeners and lookup by name can be seen apart from a real store. MemoryManager
 * overrides the store calls and counts them, and Recorder is a listener that notes what it is told
 * as "id=value" texts. A test sets or reads through the manager, then compares the counters, the
 * stored map and the texts heard. Listeners are declared after their manager, so they are
 * destroyed, and leave its list, while it still exists.
 */
#include "foundation/qixSettingsManager.h"

#include "foundation/qixException.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using testing::ElementsAre;

// A store in memory that counts its calls and can be told to fail.
class MemoryManager final : public qixSettingsManager {
public:
  // Ids 3 and 7 differ only in letter case, which gives the lookup by name two candidates. Id 2 is
  // the one with a number as its default and with the flag set.
  MemoryManager()
  {
    qixSettingsDefinitionMap definitions;
    definitions[1] = {"general", "name", qixSingleSettingsValue::Create(qixVariant("none")), false};
    definitions[2] = {"general", "count", qixSingleSettingsValue::Create(qixVariant(5)), true};
    definitions[3] = {"Other", "Name", qixSingleSettingsValue::Create(qixVariant("x")), false};
    definitions[7] = {"other", "name", qixSingleSettingsValue::Create(qixVariant("y")), false};
    RegisterSettings(definitions, {});
  }

  void DeleteSection(const qixString& section) override { deleted.push_back(section); }

  qixSettingsValuePtr DoGetSetting(const qixString& section, const qixString& key,
                                   const qixSettingsValuePtr& defaultValue) override
  {
    ++reads;
    auto it = stored.find(section + "/" + key);
    // A miss hands back the caller's own default, which is how the store says that it holds
    // nothing.
    return it == stored.end() ? defaultValue : qixSingleSettingsValue::Create(it->second);
  }
  bool DoSetSetting(const qixString& section, const qixString& key,
                    const qixSettingsValuePtr& value) override
  {
    // Counted before the failure check, so a refused write adds to the count too.
    ++writes;
    lastSecret = value->IsSecret();
    if (failWrites)
      return false;
    // Writing a null value erases the entry, so the next read from the store misses and yields the
    // default.
    if (value->IsNull())
      stored.erase(section + "/" + key);
    else
      stored[section + "/" + key] = value->GetSingle(qixVariant());
    return true;
  }
  qixString DoGetPassPhrase() const override { return "Qx0gJ6eK0iGd9nKc1xVg"; }

  qixObjectMap<qixVariant> stored;
  std::vector<qixString> deleted;
  int reads = 0;
  int writes = 0;
  bool failWrites = false;
  bool lastSecret = false;
};

class Recorder : public qixSettingsChangeListener {
public:
  using qixSettingsChangeListener::qixSettingsChangeListener;
  void OnSettingVariantChanged(int id, const qixVariant& value) override
  {
    heard.push_back(FormatString("%d=%s", id, value.GetString().c_str()));
  }
  std::vector<std::string> heard;
};

TEST(SettingsManager, ReadsOnceAndFallsBackToTheDefault)
{
  MemoryManager m;
  EXPECT_EQ(m.GetSetting(1).GetString(), "none");
  EXPECT_EQ(m.GetSetting(1).GetString(), "none");
  // The store was asked once although it held nothing for id 1: a miss is remembered just as a hit
  // is.
  EXPECT_EQ(m.reads, 1);
  // The remembered miss must not freeze the old default, so the next get gives "later" and not
  // "none".
  m.SetDefault(1, qixVariant("later"));
  EXPECT_EQ(m.GetSetting(1).GetString(), "later");

  m.stored["general/count"] = qixVariant("9");
  EXPECT_EQ(m.GetSetting(2).GetInt(), 9);
  m.stored["general/count"] = qixVariant("10");  // another program's change
  EXPECT_EQ(m.GetSetting(2).GetInt(), 9);
  EXPECT_TRUE(m.GetDefinition(2).flag);

  try {
    m.GetSetting(42);
    ADD_FAILURE();
  } catch (const qixException& e) {
    EXPECT_EQ(e.GetErrorCode(), 8);
    EXPECT_EQ(e.GetMessage(), "setting ID 42");
  }
  EXPECT_THROW(m.SetDefault(42, qixVariant(1)), qixException);
}

TEST(SettingsManager, ANewDefaultStaysWithItsManager)
{
  MemoryManager first;
  MemoryManager second;
  // Held from before SetDefault, so the last check can show that the registered value object was
  // not altered in place. Whoever still holds the old pointer keeps reading "none".
  const qixSettingsValuePtr registered = first.GetDefinition(1).defaultValue;
  first.SetDefault(1, qixVariant("mine"));
  EXPECT_EQ(first.GetSetting(1).GetString(), "mine");
  EXPECT_EQ(second.GetSetting(1).GetString(), "none");
  EXPECT_EQ(registered->GetSingle(qixVariant()).GetString(), "none");
}

TEST(SettingsManager, SetTellsListenersOfChangesOnly)
{
  MemoryManager m;
  Recorder twice(&m, std::vector<int>{1, 2, 1});
  Recorder once(&m, 2);

  EXPECT_TRUE(m.SetSetting(1, qixVariant("a")));
  EXPECT_THAT(twice.heard, ElementsAre("1=a", "1=a"));
  EXPECT_TRUE(m.SetSetting(1, qixVariant("a")));  // the same value: stored, not told
  EXPECT_EQ(m.writes, 2);
  EXPECT_THAT(twice.heard, ElementsAre("1=a", "1=a"));

  EXPECT_TRUE(m.SetSetting(2, qixVariant(6)));
  EXPECT_THAT(once.heard, ElementsAre("2=6"));

  twice.heard.clear();
  twice.Refresh();
  // Refresh goes by id and not by the order given to the constructor: the ids 1, 2, 1 are heard as
  // 1, 1, 2.
  EXPECT_THAT(twice.heard, ElementsAre("1=a", "1=a", "2=6"));

  // A failed store write still leaves the cache and the listeners changed.
  m.failWrites = true;
  EXPECT_FALSE(m.SetSetting(2, qixVariant(7)));
  EXPECT_EQ(m.GetSetting(2).GetInt(), 7);
  EXPECT_THAT(once.heard, ElementsAre("2=6", "2=7"));

  twice.Detach();
  m.failWrites = false;
  twice.heard.clear();
  EXPECT_TRUE(m.SetSetting(1, qixVariant("b")));
  EXPECT_TRUE(twice.heard.empty());
}

TEST(SettingsManager, ListenersLeaveWhenDestroyedAndMayChangeTheListWhileTold)
{
  MemoryManager m;
  {
    Recorder gone(&m, 1);
  }
  Recorder nobody(nullptr, 1);
  // Without a manager there is no value to report, so Refresh makes no call.
  nobody.Refresh();
  EXPECT_TRUE(m.SetSetting(1, qixVariant("a")));  // would touch `gone` if still listed
  EXPECT_TRUE(nobody.heard.empty());

  // A listener that destroys a later one of the list while it is told: the
  // destroyed one is not called.
  struct Killer : Recorder {
    using Recorder::Recorder;
    std::unique_ptr<Recorder>* victim = nullptr;
    void OnSettingVariantChanged(int id, const qixVariant& value) override
    {
      Recorder::OnSettingVariantChanged(id, value);
      // On the second change, "c", the pointer is already empty and the reset does nothing.
      victim->reset();
    }
  };
  // Created before the victim, so it stands ahead of it in the list and is told first. Its victim
  // pointer must be set before the first change, because the override uses it unchecked.
  Killer killer(&m, 1);
  auto victim = std::make_unique<Recorder>(&m, 1);
  killer.victim = &victim;
  EXPECT_TRUE(m.SetSetting(1, qixVariant("b")));
  EXPECT_EQ(victim, nullptr);
  EXPECT_TRUE(m.SetSetting(1, qixVariant("c")));
  EXPECT_THAT(killer.heard, ElementsAre("1=b", "1=c"));
}

TEST(SettingsManager, OnSettingChangedPassesOnlySingles)
{
  MemoryManager m;
  Recorder r(&m, 1);
  // A map has no single value to pass on, so only the second call reaches OnSettingVariantChanged.
  r.OnSettingChanged(1, qixMapSettingsValue::Create(qixObjectMap<qixVariant>(), false));
  r.OnSettingChanged(1, qixSingleSettingsValue::Create(qixVariant(3)));
  EXPECT_THAT(r.heard, ElementsAre("1=3"));
}

TEST(SettingsManager, ByNameAndFlags)
{
  MemoryManager m;
  Recorder r(&m, std::vector<int>{3, 7});
  EXPECT_EQ(m.FindSettingId("OTHER", "name", false), 3);  // the lower of two ids
  EXPECT_EQ(m.FindSettingId("other", "nope", false), -1);
  try {
    // With this flag an unknown name throws. Without it, as with the "free" section below, the
    // value goes to the store under that name.
    m.SetSettingByName("other", "nope", qixVariant(1), qixSettingsMustExist);
    ADD_FAILURE();
  } catch (const qixException& e) {
    EXPECT_EQ(e.GetMessage(), "nope in section other was not recognised as a valid setting");
  }

  // A known name goes through its id: cached and told.
  EXPECT_TRUE(m.SetSettingByName("other", "NAME", qixVariant("z")));
  EXPECT_THAT(r.heard, ElementsAre("3=z"));
  EXPECT_EQ(m.GetSetting(3).GetString(), "z");
  // An unknown one is written straight to the store, secret when asked.
  EXPECT_TRUE(m.SetSettingByName("free", "key", qixVariant("v"), qixSettingsSecret));
  EXPECT_TRUE(m.lastSecret);
  EXPECT_EQ(m.stored.Get("free/key").GetString(), "v");
  EXPECT_EQ(m.GetSettingByName("free", "key", qixVariant("d")).GetString(), "v");
  EXPECT_EQ(m.GetSettingByName("free", "none", qixVariant("d")).GetString(), "d");
  EXPECT_THAT(r.heard, ElementsAre("3=z"));

  auto marked = qixSingleSettingsValue::Create(qixVariant("s"));
  marked->SetSecret(true);
  // The mark on the value counts only when the flag asks for it: the same object reaches the store
  // as secret here and as not secret with flags of 0.
  EXPECT_TRUE(m.SetSettingValueByName("free", "k2", marked, qixSettingsKeepSecretMark));
  EXPECT_TRUE(m.lastSecret);
  EXPECT_TRUE(m.SetSettingValueByName("free", "k2", marked, 0));
  EXPECT_FALSE(m.lastSecret);
}

TEST(SettingsManager, ReadOnlySettingsRefuseWithoutEffect)
{
  MemoryManager m;
  Recorder r(&m, 1);
  m.AddReadOnlySetting(1);
  EXPECT_FALSE(m.SetSetting(1, qixVariant("x")));
  // The refusal comes before the store is called, so not even a failed write is counted.
  EXPECT_EQ(m.writes, 0);
  EXPECT_TRUE(r.heard.empty());
  EXPECT_EQ(m.GetSetting(1).GetString(), "none");
}

TEST(SettingsManager, EncryptionKeyDependsOnSectionAndKeyCase)
{
  MemoryManager m;
  const qixBuffer a = m.GetEncryptionKeyText("serve", "token");
  EXPECT_EQ(a.GetSize(), 16u);
  // Only the first letter of the section differs. Unlike the lookup by name, the key text depends
  // on the exact spelling.
  const qixBuffer b = m.GetEncryptionKeyText("Serve", "token");
  EXPECT_NE(std::string(a.GetData(), a.GetEnd()), std::string(b.GetData(), b.GetEnd()));
}

// Threads reading while one writes and a listener calls back into the
// manager: no deadlock, and every reader sees one of the written values.
TEST(SettingsManager, ThreadsShareTheManager)
{
  MemoryManager m;
  struct Echo : Recorder {
    using Recorder::Recorder;
    std::atomic<int> calls{0};
    void OnSettingVariantChanged(int id, const qixVariant&) override
    {
      GetManager()->GetSetting(id);  // re-enters the lock on this thread
      ++calls;
    }
  } echo(&m, 2);
  std::atomic<bool> bad{false};
  std::vector<std::thread> readers;
  for (int t = 0; t < 3; ++t) {
    readers.emplace_back([&] {
      for (int i = 0; i < 300; ++i) {
        const std::int64_t v = m.GetSetting(2).GetInt64();
        // 5 is both the default and the lowest value written, and 300 is the last one, so a reader
        // at any moment must see a number between them.
        if (v < 5 || v > 300)
          bad = true;
      }
    });
  }
  // The first four values are raised to 5 to stay within the readers' range. Writes 1 to 5
  // therefore equal the default and tell nobody.
  for (int i = 1; i <= 300; ++i)
    m.SetSetting(2, qixVariant(i < 5 ? 5 : i));
  for (auto& t : readers)
    t.join();
  EXPECT_FALSE(bad);
  EXPECT_EQ(echo.calls, 295);  // 6 to 300; 5 equals the default
}

}  // namespace
