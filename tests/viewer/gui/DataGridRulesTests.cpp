// The grid's source notifications and the rules its sorting and filters
// share, as tables.
#include "tests/viewer/gui/DataGridTestSupport.h"
#include "viewer/gui/qixvDataGridRules.h"

#include <gtest/gtest.h>

#include <ctime>

namespace {

using qixvguitest::Column;
using qixvguitest::DemoSource;

// Turns a source's notices into strings in the order they arrive, so a whole sequence, with its
// indices, compares against one expected vector. A missing, extra or misplaced notice then shows
// up as a plain difference between lists.
class NoticeRecorder final : public qixvDataSourceListener {
 public:
  void OnColumnRemoved(std::int32_t index) override { notices.push_back(FormatString("removed %d", index)); }
  void OnColumnMoved(std::int32_t from, std::int32_t to) override
  {
    notices.push_back(FormatString("moved %d %d", from, to));
  }
  void OnColumnInserted(const qixvDataColumn& c, std::int32_t index) override
  {
    notices.push_back(FormatString("inserted %s %d", c.id.c_str(), index));
  }
  void OnSourceDetached() override { notices.push_back("detached"); }
  std::vector<std::string> notices;
};

// The id doubles as the caption here, since the cases that use this helper compare ids and
// notices, which carry no caption.
std::vector<qixvDataColumn> Columns(const std::vector<const char*>& ids)
{
  std::vector<qixvDataColumn> columns;
  for (const char* id : ids) columns.push_back(Column(id, id));
  return columns;
}

std::vector<std::string> Ids(const qixvDataSource& source)
{
  std::vector<std::string> ids;
  for (const qixvDataColumn& c : source.GetColumns()) ids.push_back(c.id);
  return ids;
}

// A listener that applies the notices one by one to its own copy must end with the new list, so
// each index refers to the list as it stands at that moment. Removals run from the back: for a b c
// d to b c, "removed 3" then "removed 0" both hit their column, whereas removing 0 first would
// leave d at 2. A rotation of x y z to z x y takes one move, from 2 to 0.
TEST(DataSource, SetColumnsSendsRemovalsMovesAndInsertionsInOrder)
{
  struct Case {
    const char* name;
    std::vector<const char*> before;
    std::vector<const char*> after;
    std::vector<std::string> notices;
  };
  const Case cases[] = {
      {"same ids", {"x", "y", "z"}, {"x", "y", "z"}, {}},
      {"first and last dropped", {"a", "b", "c", "d"}, {"b", "c"}, {"removed 3", "removed 0"}},
      {"rotated", {"x", "y", "z"}, {"z", "x", "y"}, {"moved 2 0"}},
      {"new id in the middle", {"x", "z"}, {"x", "y", "z"}, {"inserted y 1"}},
      {"new id at the end", {"x"}, {"x", "w"}, {"inserted w 1"}},
      {"all new", {}, {"p", "q"}, {"inserted p 0", "inserted q 1"}},
  };
  for (const Case& c : cases) {
    DemoSource source;
    // The starting columns are set before the recorder is registered, so their insertions do not
    // appear among the expected notices.
    source.SetColumns(Columns(c.before));
    NoticeRecorder recorder;
    source.AddListener(&recorder);
    // A second registration would otherwise double every notice in the expected lists.
    source.AddListener(&recorder);  // kept once
    source.SetColumns(Columns(c.after));
    EXPECT_EQ(recorder.notices, c.notices) << c.name;
    EXPECT_EQ(Ids(source), std::vector<std::string>(c.after.begin(), c.after.end())) << c.name;
    // The recorder is declared after the source and so is destroyed before it. A source notifies
    // its remaining listeners when it ends, so the recorder has to be taken out first or that call
    // would reach a dead object.
    source.RemoveListener(&recorder);
  }
}

// A repeat produces no notice of its own. With x y before and y x y after, the list is read as y
// x: one move from 1 to 0, and the second y is neither inserted nor moved.
TEST(DataSource, ARepeatedColumnIdIsKeptOnceWhereItFirstStands)
{
  // Column lists come from metadata keys and stored settings, which may
  // name a column twice.
  struct Case {
    const char* name;
    std::vector<const char*> before;
    std::vector<const char*> after;
    std::vector<std::string> ids;
    std::vector<std::string> notices;
  };
  const Case cases[] = {
      {"moved and repeated", {"x", "y"}, {"y", "x", "y"}, {"y", "x"}, {"moved 1 0"}},
      {"repeated at the end", {"x", "y"}, {"x", "y", "x"}, {"x", "y"}, {}},
      {"new and repeated", {}, {"p", "q", "p", "p"}, {"p", "q"}, {"inserted p 0", "inserted q 1"}},
  };
  for (const Case& c : cases) {
    DemoSource source;
    source.SetColumns(Columns(c.before));
    NoticeRecorder recorder;
    source.AddListener(&recorder);
    source.SetColumns(Columns(c.after));
    EXPECT_EQ(recorder.notices, c.notices) << c.name;
    EXPECT_EQ(Ids(source), c.ids) << c.name;
    source.RemoveListener(&recorder);
  }
}

// A column whose id stays keeps its caption and filter kind, even when the new list gives other
// values for them. The enabled flag is taken over without a notice, so a listener that depends on
// it has to read it from the source.
TEST(DataSource, KeptColumnsTakeOnlyTheEnabledFlag)
{
  DemoSource source;
  source.SetColumns({Column("x", "Old caption", 1)});
  qixvDataColumn changed = Column("x", "New caption", 2);
  changed.enabled = false;
  NoticeRecorder recorder;
  source.AddListener(&recorder);
  source.SetColumns({changed});
  EXPECT_TRUE(recorder.notices.empty());
  EXPECT_EQ(source.GetColumns()[0].caption, "Old caption");
  EXPECT_EQ(source.GetColumns()[0].filterKind, 1);
  EXPECT_FALSE(source.GetColumns()[0].enabled);

  // The indices expected below follow the list as it grows: x a, then b x a, then b x a c. The
  // insertions therefore report 1, 0 and 3, and x stands at 1 when it is removed.
  source.InsertColumn(Column("a", "A"), "");       // appended
  source.InsertColumn(Column("b", "B"), "x");      // before x
  source.InsertColumn(Column("c", "C"), "none");   // unknown: appended
  source.RemoveColumn("none");                     // nothing
  source.RemoveColumn("x");
  EXPECT_EQ(recorder.notices, (std::vector<std::string>{"inserted a 1", "inserted b 0", "inserted c 3", "removed 1"}));
  EXPECT_EQ(Ids(source), (std::vector<std::string>{"b", "a", "c"}));

  // The source's end reaches the listeners that are still registered.
  NoticeRecorder last;
  {
    // The listener is declared outside this block so that it outlives the source, whose destructor
    // makes the last call to it.
    DemoSource temporary;
    temporary.AddListener(&last);
  }
  EXPECT_EQ(last.notices, std::vector<std::string>{"detached"});
  source.RemoveListener(&recorder);
}

// Digit runs compare as numbers, so file2 comes before file10 although the character 2 is greater
// than 1. Letters compare without case. When all runs are equal in value the shorter text comes
// first, which puts x7 before x007 and gives texts that differ in their zeros a fixed order.
TEST(DataGridRules, NaturalLessOrdersDigitRunsByValueAndTextWithoutCase)
{
  struct Case {
    const char* a;
    const char* b;
    bool less;
  };
  const Case cases[] = {
      {"File1", "file2", true},
      {"file2", "file10", true},
      {"file10", "file2", false},
      {"file10", "File1", false},
      {"abc", "ABD", true},
      {"a", "a1", true},      // the shorter text first
      {"same", "same", false},
      {"x007", "x7", false},  // equal numbers; the longer text is not less
      {"x7", "x007", true},
      // 20 and 21 digits: beyond 64 bits, compared by length and digits.
      {"file99999999999999999999", "file100000000000000000000", true},
      {"file100000000000000000000", "file99999999999999999999", false},
      {"n18446744073709551616", "n18446744073709551617", true},
      {"", "a", true},
      {"a", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NaturalLess(c.a, c.b), c.less) << c.a << " < " << c.b;
    // The three-way form agrees with NaturalLess both ways round.
    const int order = NaturalCompare(c.a, c.b);
    EXPECT_EQ(order < 0, c.less) << c.a << " <=> " << c.b;
    EXPECT_EQ(order > 0, NaturalLess(c.b, c.a)) << c.a << " <=> " << c.b;
    // The reversed call has to return the exact negative, not just a value of the opposite sign: a
    // result of 2 one way needs -2 the other way.
    EXPECT_EQ(NaturalCompare(c.b, c.a), -order) << c.a << " <=> " << c.b;
  }
}

// The search of the filter box and the grid's free text: a text contains a
// lower-cased search text when its lower-cased form does, ASCII or not.
TEST(DataGridRules, ContainsLowerCasedMatchesTheFoldedText)
{
  struct Case {
    const char* text;
    const char* search;
    bool found;
  };
  // Some literals are split after a hex escape because B and b are hex digits themselves. Written
  // in one piece, they would be read as part of the escape.
  const Case cases[] = {
      {"Slide 000123", "slide 0001", true},
      {"Slide 000123", "e 0", true},
      {"Slide 000123", "124", false},
      {"ABC", "", true},
      {"", "a", false},
      {"ab", "abc", false},
      {"x\xC3\x84" "B", "\xC3\xA4" "b", true},  // xÄB holds äb
      {"\xC3\x84" "B", "ab", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ContainsLowerCased(c.text, c.search), c.found) << c.text << " / " << c.search;
    // The plain way to do the same search, folding the whole text and then looking for the search
    // text, serves as the reference. The search text is not folded here, so the cases have to give
    // it in lower case.
    EXPECT_EQ(ContainsLowerCased(c.text, c.search), LowerCaseText(c.text).find(c.search) != qixString::npos) << c.text;
  }
}

TEST(DataGridRules, LowerCaseTextFoldsWholeCharacters)
{
  struct Case {
    const char* text;
    const char* lower;
  };
  // Folding has to work on whole characters, not bytes: Cyrillic Р is D0 A0 and its small form is
  // D1 80, so the lead byte changes too. The sign × sits among the Latin capitals, and adding the
  // usual 0x20 to its last byte would turn it into ÷.
  const Case cases[] = {
      {"ABC xyz", "abc xyz"},
      {"\xC3\x84" "B", "\xC3\xA4" "b"},              // ÄB
      {"\xC3\x89t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},     // Été
      {"\xC5\x81\xC3\x93" "D\xC5\xB9", "\xC5\x82\xC3\xB3" "d\xC5\xBA"},  // ŁÓDŹ
      {"\xD0\x9C\xD0\x98\xD0\xA0", "\xD0\xBC\xD0\xB8\xD1\x80"},       // МИР
      {"\xCE\xA9", "\xCF\x89"},                       // Ω
      {"\xC3\x97", "\xC3\x97"},                       // × stays
      {"A\xFF" "B", "a\xFF" "b"},                     // a stray byte is kept
      {"\xE6\x97\xA5", "\xE6\x97\xA5"},               // 日
  };
  for (const Case& c : cases) EXPECT_EQ(LowerCaseText(c.text), c.lower) << c.text;
}

// The first-letter groups look at the key when there is one: a cell showing "shown" with the key
// "apple" is in A-H, not Q-Z. An id that names a text matches the shown text without regard to
// case, even beside a different key. Built-in ids ignore case as well.
TEST(DataGridRules, TextFiltersMatchFirstLetterGroupsAndTexts)
{
  const qixDateTime now(1'700'000'000);
  struct Case {
    const char* text;
    const char* key;  // "" for none
    const char* id;
    bool passes;
  };
  const Case cases[] = {
      {"_under", "", "builtin_alphaOther", true},
      {"\xC3\xA9t\xC3\xA9", "", "builtin_alphaOther", true},
      {" space", "", "builtin_alphaOther", true},
      {"7up", "", "builtin_alphaOther", false},
      {"apple", "", "builtin_alphaOther", false},
      {"apple", "", "builtin_alphaA-H", true},
      {"Hat", "", "builtin_alphaA-H", true},
      {"Ice", "", "builtin_alphaA-H", false},
      {"Ice", "", "BUILTIN_ALPHAI-P", true},
      {"7up", "", "builtin_alpha0-9", true},
      {"zebra", "", "builtin_alphaQ-Z", true},
      {"shown", "apple", "builtin_alphaA-H", true},  // the key decides
      {"shown", "apple", "builtin_alphaQ-Z", false},
      {"", "", "builtin_unspecified", true},
      {"x", "", "builtin_unspecified", false},
      {"Apple", "", "apple", true},
      {"Apple", "pear", "apple", true},   // the text still matches
      {"<b>&", "", "<b>&", true},
      {"other", "", "<b>&", false},
  };
  for (const Case& c : cases) {
    // An empty key becomes an empty variant, not a variant holding an empty string, so the cell
    // counts as having no key.
    const qixvDataCell entry{c.text, *c.key ? qixVariant(c.key) : qixVariant()};
    EXPECT_EQ(CellPassesFilter(entry, {c.id}, kFilterText, {}, now), c.passes) << c.text << " " << c.id;
  }
}

// Age counts in completed days. One second short of a day is still 0 days and passes the day
// filter; a full day is 1 and does not. In the same way 365 days less a second is 364 days, which
// is not yet over a year.
TEST(DataGridRules, DateFiltersCountWholeDaysBack)
{
  const qixDateTime now(1'700'000'000);
  struct Case {
    std::int64_t secondsAgo;
    const char* id;
    bool passes;
  };
  constexpr std::int64_t day = 86400;
  const Case cases[] = {
      {day - 1, "builtin_dateday", true},          {day, "builtin_dateday", false},
      {6 * day, "builtin_dateweek", true},         {8 * day, "builtin_dateweek", false},
      {29 * day, "builtin_datemonth", true},       {31 * day, "builtin_datemonth", false},
      {364 * day, "builtin_dateyear", true},       {365 * day, "builtin_dateyear", false},
      {365 * day, "builtin_dateoveryear", true},   {365 * day - 1, "builtin_dateoveryear", false},
  };
  for (const Case& c : cases) {
    const std::int64_t t = now.GetTime() - c.secondsAgo;
    std::time_t tt = static_cast<std::time_t>(t);
    std::tm fields{};
    // The time is broken down in UTC to match the Z at the end of the text. Local time would shift
    // the age by the zone's offset and upset the cases that lie one second from a boundary.
    gmtime_r(&tt, &fields);
    char iso[32];
    std::strftime(iso, sizeof iso, "%Y-%m-%dT%H:%M:%SZ", &fields);
    // The shown text is no date, so a pass can come only from the key.
    const qixvDataCell entry{"shown date", qixVariant(iso)};
    EXPECT_EQ(CellPassesFilter(entry, {c.id}, kFilterDate, {}, now), c.passes) << iso << " " << c.id;
  }
  EXPECT_TRUE(CellPassesFilter({"", qixVariant()}, {"builtin_unspecified"}, kFilterDate, {}, now));
  // A key that cannot be read as a date must not count as a very old one; taken as time zero, it
  // would pass this filter.
  EXPECT_FALSE(CellPassesFilter({"not a date", qixVariant("n/a")}, {"builtin_dateoveryear"}, kFilterDate, {}, now));
}

// A value belongs to the highest bound it reaches, so 10 is in b10 and no longer in b0. A value
// below every bound, such as -1, is in no range and is matched by an id that spells the value
// itself. An empty value matches the unspecified id and no range.
TEST(DataGridRules, ValueRangesHoldTheValuesThatReachTheirBound)
{
  const qixDateTime now(0);
  const std::vector<qixvFilterValue> ranges = {
      {"b0", "0+", qixVariant(0)}, {"b10", "10+", qixVariant(10)}, {"b100", "100+", qixVariant(100)}};
  struct Case {
    qixVariant value;
    const char* id;
    bool passes;
  };
  const Case cases[] = {
      {qixVariant(0), "b0", true},         {qixVariant(9), "b0", true},      {qixVariant(10), "b10", true},
      {qixVariant(10), "b0", false},       {qixVariant(101), "b100", true},  {qixVariant(-1), "b0", false},
      {qixVariant(-1), "-1", true},        {qixVariant(), "builtin_unspecified", true},
      {qixVariant(), "b0", false},         {qixVariant(5), "builtin_unspecified", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CellPassesFilter({"", c.value}, {c.id}, kFilterInteger, ranges, now), c.passes)
        << c.value.GetString(false) << " " << c.id;
}

// The values run from 0 to 15, so each third is 5 wide and the lower bounds are 0, 5 and 10. A
// value on a bound goes to the range that starts there: 4.9 gives index 0 and 5 gives 1. Below the
// minimum the index is -1.
TEST(DataGridRules, AutomaticRangesSplitTheSpreadInThree)
{
  std::vector<qixvDataCell> entries;
  for (int v : {0, 3, 6, 9, 12, 15}) entries.push_back({"", qixVariant(static_cast<std::int64_t>(v))});
  const std::vector<qixvFilterValue> ranges = MakeAutoRanges(entries);
  ASSERT_EQ(ranges.size(), 3u);
  EXPECT_EQ(ranges[0].id, "small");
  EXPECT_EQ(ranges[0].caption, "[FilterNumericSmall|0.000000 - 5.000000]");
  EXPECT_EQ(ranges[1].caption, "[FilterNumericMedium|5.000000 - 10.000000]");
  EXPECT_EQ(ranges[2].caption, "[FilterNumericLarge|> 10.000000]");
  struct Case {
    double value;
    std::int32_t range;
  };
  const Case cases[] = {{0, 0}, {4.9, 0}, {5, 1}, {9.9, 1}, {10, 2}, {15, 2}, {-0.1, -1}};
  for (const Case& c : cases) EXPECT_EQ(RangeIndexOf(ranges, qixVariant(c.value)), c.range) << c.value;

  // The values left still spread from 0 to 12, so it is their number that rules out ranges here.
  entries.pop_back();  // five values
  EXPECT_TRUE(MakeAutoRanges(entries).empty());
  // Six values are enough in number; here the missing spread is the reason, since a third of it
  // would be 0.
  const std::vector<qixvDataCell> equal(6, {"", qixVariant(4.0)});
  EXPECT_TRUE(MakeAutoRanges(equal).empty());
}

// Both ends of a letter group belong to it, in either case: Hotel is in A-H and india in I-P. An
// accented capital is not taken for its base letter and goes to Other, while an empty key gives an
// empty group name instead of Other.
TEST(DataGridRules, AlphaGroupsByFirstCharacter)
{
  struct Case {
    const char* key;
    const char* group;
  };
  const Case cases[] = {{"9 lives", "0-9"}, {"alpha", "A-H"}, {"Hotel", "A-H"}, {"india", "I-P"}, {"Papa", "I-P"},
                        {"quebec", "Q-Z"},  {"Zulu", "Q-Z"},  {"\xC3\x84pfel", "Other"}, {"_x", "Other"}, {"", ""}};
  for (const Case& c : cases) EXPECT_EQ(AlphaGroupOf(c.key), c.group) << c.key;
}

}  // namespace
