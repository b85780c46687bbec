// The whole table of viewer settings as the program gives it (ids, sections,
// keys, kinds and defaults), the defaults an empty store reads, the defaults
// replaced at start-up, and a scan of the viewer's sources for setting ids
// that have no row.
#include "viewer/app/qixvSettingsManager.h"

#include "foundation/qixException.h"
#include "platform/registry/Registry.h"
#include "tests/common/TestData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace {

// kind: 'b' bool, 'i' int, 'd' double, 's' text; text: the default as
// GetString gives it.
struct Row {
  // Ids below 1000 are compared with ViewerSettingsTable(). The two rows from 1000 up are read
  // through the manager only.
  int id;
  const char* section;
  const char* key;
  char kind;
  // Compared with GetString's result character by character, so a double needs its six decimals
  // ("0.500000") and a bool is "0" or "1".
  const char* text;
};

// Ids 13, 88 and 92 have no row here. Id 88 is registered all the same, but its default depends on
// the user's locale, so it has a test of its own and is added by hand where the sets of ids are
// compared.
const Row kTable[] = {
    {0, "scalebar", "show", 'b', "0"},
    {1, "scalebar", "style", 's', "block"},
    {2, "scalebar", "length", 'i', "200"},
    {3, "grid", "show", 'b', "0"},
    {4, "grid", "spacing", 'i', "1000"},
    {5, "grid", "colour", 's', "red"},
    {6, "grid", "exportscale", 'i', "-6000"},
    {7, "grid", "clipboardscale", 'i', "-6000"},
    {8, "label", "show", 'i', "2"},
    {9, "label", "size", 'i', "128"},
    {10, "label", "angle", 'i', "0"},
    {11, "general", "autohidetabs", 'b', "1"},
    {12, "general", "covertaskbar", 'b', "1"},
    {14, "general", "windowlayoutstored", 'i', "0"},
    {15, "navigation", "invertarrowkeys", 'b', "0"},
    {16, "navigation", "invertrotation", 'b', "0"},
    {17, "navigation", "invertjoystick", 'b', "0"},
    {18, "navigation", "invertmousewheel", 'b', "0"},
    {19, "navigation", "stepmousewheel", 'b', "0"},
    {20, "navigation", "fixedarrowkeys", 'b', "0"},
    {21, "navigation", "arrowkeydistance", 'd', "1.000000"},
    {22, "navigation", "inertia", 'i', "2"},
    {23, "navigation", "minscale", 'd', "0.500000"},
    {24, "counting", "countratio", 'i', "0"},
    {25, "startup", "autotrack", 'b', "0"},
    {26, "startup", "showtrackmap", 'b', "0"},
    {27, "startup", "180angle", 'b', "0"},
    {28, "startup", "viewerorientation", 's', "source"},
    {29, "annotations", "showannodetails", 'b', "1"},
    {30, "annotations", "indexes", 'b', "0"},
    {31, "annotations", "grouphiding", 'b', "0"},
    {32, "tips", "all", 'b', "1"},
    {33, "tips", "switchwithtab", 'b', "1"},
    {34, "tips", "freehandannodrawing", 'b', "1"},
    {35, "tips", "freehandannocomplete", 'b', "1"},
    {36, "tips", "freehandannoundo", 'b', "1"},
    {37, "advanced", "exclusivefullscreen", 'b', "0"},
    {38, "advanced", "concurrentthreads", 'i', "4"},
    {39, "advanced", "texturecachesize", 'i', "512"},
    {40, "advanced", "resetimagecontrols", 's', "noreset"},
    {41, "advanced", "allowinvalidcert", 'b', "0"},
    {42, "advanced", "certificatefilter", 's', ""},
    {43, "advanced", "enableintelworkaround", 'b', "0"},
    {44, "browser", "shownetwork", 'b', "0"},
    {45, "browser", "autoclose", 'b', "0"},
    {46, "browser", "style", 'i', "1"},
    {47, "browser", "sortby", 's', "default"},
    {48, "browser", "sortasc", 'b', "1"},
    {49, "browser", "filetypes", 's', "qixi,vmu,vms,dcm,qixis,svs,scn,czi,mrxs"},
    {50, "browser", "loadparent", 'b', "1"},
    {51, "browser", "reloadonstartup", 'b', "1"},
    {52, "browser", "cachemetadata", 'b', "1"},
    {53, "widgets", "show", 'b', "1"},
    {54, "widgets", "showlens", 'b', "1"},
    {55, "widgets", "showfocus", 'b', "1"},
    {56, "widgets", "showhistory", 'b', "1"},
    {57, "widgets", "showview", 'b', "1"},
    {58, "widgets", "showjoystick", 'b', "1"},
    {59, "widgets", "showgridwidget", 'b', "1"},
    {60, "titetag", "show", 'i', "2"},
    {61, "toolbar", "show", 'b', "1"},
    {62, "toolbar", "autohidetoolbar", 'b', "1"},
    {63, "toolbar", "toolbarannotations", 'b', "1"},
    {64, "toolbar", "toolbarcustomannotations", 'b', "0"},
    {65, "toolbar", "toolbarwindows", 'b', "1"},
    {66, "toolbar", "toolbarshowhide", 'b', "1"},
    {67, "toolbar", "toolbaractions", 'b', "1"},
    {68, "toolbar", "toolbarwidgetlens", 'b', "0"},
    {69, "toolbar", "toolbarwidgetfocus", 'b', "0"},
    {70, "map", "show", 'b', "1"},
    {71, "map", "size", 'd', "3.000000"},
    {72, "annotations", "show", 'b', "1"},
    {73, "syncpoints", "show", 'b', "1"},
    {74, "magnifier", "show", 'b', "1"},
    {75, "magnifier", "size", 'i', "2"},
    {76, "magnifier", "scale", 'i', "3"},
    {77, "general", "uiscale", 'd', "1.000000"},
    {78, "recent", "0", 's', ""},
    {79, "recent", "1", 's', ""},
    {80, "recent", "2", 's', ""},
    {81, "recent", "3", 's', ""},
    {82, "recent", "4", 's', ""},
    {83, "recent", "5", 's', ""},
    {84, "recent", "6", 's', ""},
    {85, "recent", "7", 's', ""},
    {86, "recent", "8", 's', ""},
    {87, "recent", "9", 's', ""},
    {89, "widgets", "showcaselabels", 'b', "1"},
    {90, "widgets", "showseparatecaseviewlabel", 'b', "1"},
    {91, "widgets", "showseparatecaseviewtitle", 'b', "0"},
    {93, "dicom", "additionaldicomtags", 's', ""},
    {94, "barcoderead", "enabled", 'b', "0"},
    {95, "barcoderead", "basepath", 's', ""},
    {96, "barcoderead", "code", 's', ""},
    {97, "md", "timer", 'b', "0"},
    {98, "md", "logpath", 's', "profile"},
    {99, "advanced", "showdiagnosticavailability", 'b', "0"},
    {1000, "browser", "thumbnailtype", 's', "default"},
    {1001, "browser", "thumbnailrotation", 'i', "0"},
};

// The number that GetType() must give, cast to int, for a row's kind. Text takes the default
// branch, so a mistyped kind letter in the table would be checked as text.
int VariantType(char kind)
{
  switch (kind) {
    case 'b': return 1;
    case 'i': return 2;
    case 'd': return 3;
    default: return 4;
  }
}

// Points the registry store at a folder for the test before its body makes a manager, so that the
// reads start from defaults and the writes stay out of the user's settings. TearDown drops the
// folder again for the tests that run after it in the same process.
class SettingsTableComplete : public testing::Test {
 protected:
  void SetUp() override { platform::registry::SetStoreFolder(qixtest::TempDir("SettingsTableComplete")); }
  void TearDown() override { platform::registry::SetStoreFolder({}); }
};

TEST_F(SettingsTableComplete, AnEmptyStoreReadsEveryRowsDefaultUnderItsSectionAndKey)
{
  qixvSettingsManager settings;
  for (const Row& row : kTable) {
    // A failed EXPECT doesn't end the loop, so the trace is what tells which id a failure belongs
    // to.
    SCOPED_TRACE(row.id);
    const qixSettingsDefinition definition = settings.GetDefinition(row.id);
    EXPECT_EQ(definition.section, row.section);
    EXPECT_EQ(definition.key, row.key);
    const qixVariant value = settings.GetSetting(row.id);
    // The text alone can't tell the kinds apart: ids 0 and 10 both read "0", but the first must be
    // a bool (1) and the second an integer (2).
    EXPECT_EQ(static_cast<int>(value.GetType()), VariantType(row.kind));
    EXPECT_EQ(value.GetString(), row.text);
  }
}

TEST_F(SettingsTableComplete, TheRegisteredIdsAreExactlyTheTablesAndOthersRaiseCode8)
{
  // Id 88 is registered but missing from kTable, so it is put in first; the loop then leaves out
  // the ids from 1000 up, which ViewerSettingsTable() doesn't hold.
  std::set<int> expected{88};
  for (const Row& row : kTable)
    if (row.id < 1000) expected.insert(row.id);
  std::set<int> registered;
  for (const auto& [id, definition] : ViewerSettingsTable()) registered.insert(id);
  // Comparing whole sets fails in both directions: for a row added to the program but not to
  // kTable, and for one dropped from the program.
  EXPECT_EQ(registered, expected);

  qixvSettingsManager settings;
  // Id 100 is the first number after the last registered one, 99. FAIL() is reached only if the
  // read returns normally; an exception of another type leaves the test body and fails it as well.
  try {
    settings.GetSetting(100);
    FAIL() << "id 100 was read";
  } catch (const qixException& e) {
    EXPECT_EQ(e.GetErrorCode(), 8);
    EXPECT_EQ(e.GetMessage(), "setting ID 100");
  }
}

TEST_F(SettingsTableComplete, TheLanguageDefaultFollowsTheUsersLocaleAtRegistration)
{
  const char* saved = std::getenv("LANG");
  // Copied because a later setenv may change or release the memory getenv points to. After this,
  // saved only tells an unset LANG from an empty one.
  const std::string keep = saved != nullptr ? saved : "";
  ::unsetenv("LC_ALL");
  ::unsetenv("LC_MESSAGES");
  // LANG decides only while LC_ALL and LC_MESSAGES are unset, since both outrank it; hence the two
  // calls above. The two English locales differ in territory alone, so the language code by itself
  // can't give the right name.
  const std::pair<const char*, const char*> cases[] = {
      {"de_DE.UTF-8", "german"}, {"en_US.UTF-8", "usenglish"}, {"en_GB.UTF-8", "english"}};
  for (const auto& [locale, name] : cases) {
    SCOPED_TRACE(locale);
    ::setenv("LANG", locale, 1);
    // Made anew in each round and after LANG is set, so that its registration sees this round's
    // locale.
    qixvSettingsManager settings;
    EXPECT_EQ(settings.GetSetting(88).GetString(), name);
  }
  if (saved != nullptr)
    ::setenv("LANG", keep.c_str(), 1);
  else
    ::unsetenv("LANG");
}

TEST_F(SettingsTableComplete, StartUpDefaultsFollowTheScreenAndTheOlderOrientationSwitch)
{
  {
    qixvSettingsManager settings;
    // 144 / 96 = 1.5 becomes the default of id 77. Id 28 keeps "source" because the older switch,
    // id 27, is off.
    SetStartUpDefaults(settings, 144.0f);
    EXPECT_DOUBLE_EQ(settings.GetSetting(77).GetDouble(), 1.5);
    EXPECT_EQ(settings.GetSetting(28).GetString(), "source");
    // No screen: the registered 1.0 stays.
    SetStartUpDefaults(settings, 0.0f);
    EXPECT_DOUBLE_EQ(settings.GetSetting(77).GetDouble(), 1.0);
  }
  {
    // This manager only fills the store and is gone at the end of the block, so the next one has
    // to find both values there. 1.25 is exact as a float, so widening it to a double loses
    // nothing.
    qixvSettingsManager settings;
    settings.SetSetting(27, qixVariant(true));
    settings.SetSetting(77, qixVariant(1.25f));
  }
  {
    // A new start: id 28 is not stored and reads "right"; the stored scale
    // wins over the screen's.
    qixvSettingsManager settings;
    SetStartUpDefaults(settings, 144.0f);
    // Read by name with a null fallback, the setting shows whether anything is stored. GetSetting
    // can't show that, as it gives "right" for a default and for a stored value alike.
    EXPECT_TRUE(settings.GetSettingByName("startup", "viewerorientation", qixVariant()).IsNull());
    EXPECT_EQ(settings.GetSetting(28).GetString(), "right");
    EXPECT_DOUBLE_EQ(settings.GetSetting(77).GetDouble(), 1.25);
    // Stored for the last part of the test: id 27 is still on and would make the default "right",
    // but the stored "left" has to win.
    settings.SetSetting(28, qixVariant("left"));
  }
  qixvSettingsManager settings;
  SetStartUpDefaults(settings, 144.0f);
  EXPECT_EQ(settings.GetSetting(28).GetString(), "left");
}

TEST_F(SettingsTableComplete, AListenerHearsOneNotificationPerChangeAndNoneForAnEqualValue)
{
  // Registers itself for id 4 through the base class constructor. It holds on to the manager it is
  // given, so it is declared after the manager and destroyed before it.
  struct Counter final : qixSettingsChangeListener {
    explicit Counter(qixSettingsManager& m) : qixSettingsChangeListener(&m, 4) {}
    void OnSettingVariantChanged(int, const qixVariant&) override { ++heard; }
    int heard = 0;
  };
  qixvSettingsManager settings;
  Counter counter(settings);
  // The default is 1000, so 500 is a change (1), the second 500 is none, and 250 is a change (2).
  // The count is read without running any loop, so the listener must have been called within
  // SetSetting.
  settings.SetSetting(4, qixVariant(500));
  settings.SetSetting(4, qixVariant(500));
  settings.SetSetting(4, qixVariant(250));
  EXPECT_EQ(counter.heard, 2);
}

// ---- Every setting id the viewer's code names has a row -----------------

// The matches of the pattern in the text, those std::sregex_iterator
// finds, for a pattern whose every match begins with one of the words
// given: it is tried only where they stand (tried at every place of every
// source, the patterns take half a minute over the tree).
std::vector<std::smatch> MatchesAt(const std::string& text, const std::regex& pattern,
                                   std::initializer_list<const char*> starts)
{
  std::vector<std::size_t> places;
  for (const char* start : starts)
    for (std::size_t at = text.find(start); at != std::string::npos; at = text.find(start, at + 1))
      places.push_back(at);
  // The places were gathered word by word. Sorting puts them in text order, which the skipping
  // below relies on.
  std::sort(places.begin(), places.end());
  std::vector<std::smatch> matches;
  // The end of the last match. A match at 10 with length 25 sets it to 35: a start word at 20 lies
  // inside that match and is skipped, while one at 35 is tried, just as an iterator would go on.
  std::size_t from = 0;
  for (const std::size_t at : places) {
    if (at < from) continue;
    std::smatch match;
    // match_continuous pins the match to this place; without it a failed try would search on
    // through the rest of the text. match_prev_avail lets \b look at the character before, so the
    // GetSetting inside "MyGetSetting(" is no match. At place 0 there is no such character, so the
    // flag must be left out.
    const auto flags = at > 0 ? std::regex_constants::match_continuous | std::regex_constants::match_prev_avail
                              : std::regex_constants::match_continuous;
    if (!std::regex_search(text.begin() + static_cast<std::ptrdiff_t>(at), text.end(), match, pattern, flags))
      continue;
    // At least one character forward, so that an empty match can't be found twice at the same
    // place.
    from = at + std::max<std::size_t>(1, static_cast<std::size_t>(match.length(0)));
    matches.push_back(std::move(match));
  }
  // The matches hold iterators into text, not copies, so the caller's string must outlive them.
  return matches;
}

// Integer constants defined in a source ("NAME = 12" after constexpr, also
// in comma lists), by name.
std::map<std::string, int> Constants(const std::string& text)
{
  std::map<std::string, int> out;
  // Takes everything up to the semicolon, so one declaration can give several names: "constexpr
  // int kA = 1, kB = -2;" puts both into the map. Only names beginning with k and set to a plain
  // decimal number are taken.
  static const std::regex declaration(R"(constexpr\s+(?:std::)?(?:int|int32_t)\s+([^;]*);)");
  static const std::regex item(R"((k\w+)\s*=\s*(-?\d+))");
  for (const std::smatch& found : MatchesAt(text, declaration, {"constexpr"})) {
    // A named copy, because the iterator below keeps pointing into the string it walks.
    const std::string list = found[1];
    for (auto jt = std::sregex_iterator(list.begin(), list.end(), item); jt != std::sregex_iterator(); ++jt)
      out[(*jt)[1]] = std::stoi((*jt)[2]);
  }
  return out;
}

// What one source, or all of them together, gave: the ids whose number is known, and the names
// that look like setting constants but have no known value. The latter have to fail the test, or
// an id could go unchecked unnoticed.
struct ScanResult {
  std::set<int> ids;
  std::vector<std::string> unresolved;
};

// The ids a source names where the settings are read, written or watched:
// the first argument of the manager's id operations and of the viewer's
// read helpers, and the id lists given to settings listeners.
void ScanSource(const std::string& text, const std::map<std::string, int>& constants, ScanResult& result)
{
  // Group 2 is taken only if a comma or closing bracket follows it. "ReadInt(settings, kFoo, 4)"
  // gives settings and kFoo, while "SetSetting(4, qixVariant(500))" gives just 4, as the second
  // argument goes on with a bracket.
  static const std::regex call(
      R"(\b(?:GetSetting|SetSetting|SetDefault|GetValue|GetDefinition|ListenTo|ReadFlag|ReadBool|ReadInt|ReadDouble|ReadText|ReadSetting)\s*\(\s*((?:\w+::)*\w+)\s*(?:,\s*((?:\w+::)*\w+)\s*[,)])?)");
  // The listener's constructor may have other arguments before the list, but [^{;]* stops at the
  // first brace or the end of the statement, so a list further down isn't taken for its own.
  static const std::regex list(R"((?:qixSettingsChangeListener\s*\([^{;]*|kSettingIds\w*\s*(?:\[\])?\s*=\s*|std::vector<int>\s*)\{([^{}]*)\})");
  // Drops the qualifiers, since Constants knows its names without them: "Some::kName" is looked up
  // as "kName".
  static const std::regex word(R"((?:\w+::)*(\w+))");
  // A token ends in one of four ways: a number is an id, a known constant gives its value, an
  // unknown k name containing "Setting" is reported as unresolved, and anything else, such as a
  // variable, is passed over because its value exists only at run time.
  auto add = [&](const std::string& token) {
    std::smatch m;
    std::string name = token;
    if (std::regex_match(token, m, word)) name = m[1];
    if (!name.empty() && std::isdigit(static_cast<unsigned char>(name[0]))) {
      result.ids.insert(std::stoi(name));
      return;
    }
    const auto found = constants.find(name);
    if (found != constants.end())
      result.ids.insert(found->second);
    else if (name.rfind("k", 0) == 0 && name.find("Setting") != std::string::npos)
      result.unresolved.push_back(name);
  };
  // The id is the first argument, or the second after the manager.
  for (const std::smatch& found :
       MatchesAt(text, call,
                 {"GetSetting", "SetSetting", "SetDefault", "GetValue", "GetDefinition", "ListenTo", "ReadFlag",
                  "ReadBool", "ReadInt", "ReadDouble", "ReadText", "ReadSetting"})) {
    // Both arguments are tried without knowing which is the id. A manager's name such as
    // "settings" is neither a number nor a constant and drops out in add.
    add(found[1]);
    if (found[2].matched) add(found[2]);
  }
  for (const std::smatch& found : MatchesAt(text, list, {"qixSettingsChangeListener", "kSettingIds", "std::vector<int>"})) {
    const std::string items = found[1];
    for (auto jt = std::sregex_iterator(items.begin(), items.end(), word); jt != std::sregex_iterator(); ++jt)
      add((*jt)[0]);
  }
}

std::string ReadAll(const std::filesystem::path& path)
{
  // Read as bytes, without line end conversion. A file that can't be opened gives an empty text.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

TEST(SettingIdsInCode, EveryIdTheViewerReadsWritesOrWatchesHasARow)
{
  // The sources are read when the test runs, so the source tree must still be where the build
  // found it.
  const std::filesystem::path root = std::filesystem::path(QIX_TEST_SOURCE_DIR) / "viewer";
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    const std::string ext = entry.path().extension().string();
    if (entry.is_regular_file() && (ext == ".cpp" || ext == ".h")) files.push_back(entry.path());
  }
  // Constants of headers serve every source; a source's own come first.
  std::map<std::string, int> shared;
  // merge doesn't overwrite, so a name that stands in two headers keeps the value that was read
  // first.
  for (const auto& file : files)
    if (file.extension() == ".h") shared.merge(Constants(ReadAll(file)));
  ScanResult all;
  std::map<int, std::string> where;
  for (const auto& file : files) {
    const std::string text = ReadAll(file);
    std::map<std::string, int> constants = Constants(text);
    // insert leaves existing names alone. That is what gives a source's own constant priority over
    // one of the same name from a header.
    constants.insert(shared.begin(), shared.end());
    ScanResult one;
    ScanSource(text, constants, one);
    // emplace keeps the first file in which an id turned up; it serves only the failure message.
    for (int id : one.ids) where.emplace(id, file.filename().string());
    all.ids.insert(one.ids.begin(), one.ids.end());
    all.unresolved.insert(all.unresolved.end(), one.unresolved.begin(), one.unresolved.end());
  }
  // The scan finds the ids of the view, the tab strip and the tools.
  for (int id : {0, 3, 11, 18, 21, 37, 38, 61, 73, 77, 88, 99}) EXPECT_TRUE(all.ids.count(id)) << id;
  // Ids from 1000 up are left out below because this table ends before them.
  const qixSettingsDefinitionMap& table = ViewerSettingsTable();
  for (int id : all.ids)
    if (id < 1000) {
      EXPECT_TRUE(table.count(id)) << "setting ID " << id << " is used in " << where[id] << " without a row";
    }
  // The part after << runs only when the check fails, so front() isn't called on an empty list.
  EXPECT_TRUE(all.unresolved.empty()) << all.unresolved.front();
}

}  // namespace
