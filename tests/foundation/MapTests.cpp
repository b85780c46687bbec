#include "foundation/qixMap.h"

#include <gtest/gtest.h>

namespace {

TEST(Maps, DefaultsForMissingKeys)
{
  EXPECT_EQ(qixPodMap<int>().Get("x"), 0);
  EXPECT_FALSE(qixPodMap<bool>().Get("x"));
  EXPECT_EQ(qixPtrMap<int>().Get("x"), nullptr);
  EXPECT_EQ(qixObjectMap<qixString>().Get("x"), "");
  EXPECT_EQ((qixBObjectMap<int, qixString>().Get(4)), "");
}

TEST(Maps, KeysIgnoreCase)
{
  qixPodMap<int> m;
  m.insert({"Width", 5});
  EXPECT_EQ(m.Get("WIDTH"), 5);
  m.insert({"width", 7});
  EXPECT_EQ(m.Get("width"), 5);
  EXPECT_EQ(m.begin()->first, "Width");
  EXPECT_EQ(m.erase("wIDTH"), 1u);
  EXPECT_TRUE(m.empty());

  qixObjectMap<qixString> pairs{{"a", "1"}, {"A", "2"}};
  ASSERT_EQ(pairs.size(), 1u);
  EXPECT_EQ(pairs.Get("a"), "1");
}

TEST(Maps, IterationOrder)
{
  qixPodMap<int> m{{"GAMMA", 3}, {"alpha", 1}, {"Beta", 2}, {"\xC3\xA9t\xC3\xA9", 0}};
  std::vector<qixString> keys;
  for (auto& [k, v] : m)
    keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<qixString>{"\xC3\xA9t\xC3\xA9", "alpha", "Beta", "GAMMA"}));
  qixPodMap<int> copy = m;
  EXPECT_EQ(copy.Get("beta"), 2);
}

struct Counted {
  explicit Counted(int* deaths) : deaths(deaths) {}
  virtual ~Counted() { ++*deaths; }
  int* deaths;
};

TEST(Maps, OwnedPointersAreDeletedOnce)
{
  int deaths = 0;
  {
    qixOwnedPtrMap<Counted> m;
    m["a"] = new Counted(&deaths);
    m["b"] = nullptr;
    m["c"] = new Counted(&deaths);
    EXPECT_EQ(m.erase("C"), 1u);
    EXPECT_EQ(deaths, 1);
    qixOwnedPtrMap<Counted> moved = std::move(m);
    EXPECT_EQ(moved.size(), 2u);
  }
  EXPECT_EQ(deaths, 2);
}

}  // namespace
