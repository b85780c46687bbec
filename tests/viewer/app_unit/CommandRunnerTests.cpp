// The command runner against a recording view: the words and what they ask
// of the view, the waits, the pending position in pixel and physical units,
// scripts (paths relative to their folder, encodings, nesting, refused
// exports over existing files) and sign-in credentials.
#include "viewer/app/qixvCommandRunner.h"

#include "foundation/qixException.h"
#include "foundation/qixLogger.h"
#include "tests/common/OwnLogFile.h"
#include "tests/common/TestData.h"
#include "viewer/server/qixServeConnectionManager.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::int64_t g_clockMs = 0;
std::int64_t FakeCounter()
{
  return g_clockMs;
}
const qixTimer::Clock kFakeClock{&FakeCounter, 1000};

std::string Where(const qixPosition& p)
{
  return std::to_string(static_cast<int>(p.x)) + "," + std::to_string(static_cast<int>(p.y)) + "@" +
         std::to_string(p.scale);
}

// Records what the runner asks of the view. Openings end at once unless
// holdOpenings is set (then Finish ends them); the image document starts
// at (10, 20) scale 4 and counts as present while `image` is set.
class RecordingView final : public qixvCommandView {
 public:
  void Schedule(const qixString& path, std::int32_t position, std::int32_t* loadDone) override
  {
    log.push_back("open " + path + " at " + std::to_string(position));
    pending = loadDone;
    if (!holdOpenings) *loadDone = 1;
  }
  bool HasImageDocument() override { return image; }
  qixPosition GetPosition() override { return position; }
  void MoveTo(const qixPosition& p, std::int32_t frames) override
  {
    position = p;
    log.push_back(frames < 1 ? "jump " + Where(p) : "animate " + Where(p) + " in " + std::to_string(frames));
  }
  float GetObjectiveMagnification() override { return 40.0f; }
  std::optional<qixvPhysicalTransform> GetPhysicalTransform() override { return frame; }
  bool GetHandOverSlide(qixPosition& p, float& objective, std::optional<qixvPhysicalTransform>& f) override
  {
    if (!handingOver) return false;
    p = handOverPosition;
    objective = 20.0f;
    f = frame;
    return true;
  }
  void RequestTilesAt(const qixPosition& p) override { log.push_back("tiles " + Where(p)); }
  bool AddAnnotationState(const qixXmlNode& state) override
  {
    log.push_back("annotation " + std::string(state.name(), state.name_size()));
    return true;
  }
  bool HasCurrentTab() override { return tabs > 0; }
  std::int32_t GetTabCount() override { return tabs; }
  std::int32_t GetLayout() override { return layout; }
  void SetLayout(std::int32_t code) override { log.push_back("layout " + std::to_string(code)); }
  void SetActivePane(std::int32_t pane) override { log.push_back("pane " + std::to_string(pane)); }
  void NewTab() override
  {
    ++tabs;
    log.push_back("newtab");
  }
  void CloseCurrentTab() override
  {
    --tabs;
    log.push_back("closetab");
  }
  void CloseFirstTab() override
  {
    --tabs;
    log.push_back("closefirst");
  }
  void ShowWindowByName(const qixString& name, std::int32_t mode) override
  {
    log.push_back("window " + name + " " + std::to_string(mode));
  }
  void CloseWindow() override { log.push_back("closewindow"); }
  void CloseAllWindows() override { log.push_back("exit"); }
  void ExportScreen(const qixString& target) override { log.push_back("export " + target); }
  void ShowMessage(const qixString& kind, const qixString& text) override { messages.push_back(kind + " " + text); }

  void Finish(std::int32_t result)
  {
    ASSERT_NE(pending, nullptr);
    *pending = result;
  }

  std::vector<std::string> log;
  std::vector<std::string> messages;
  std::int32_t* pending = nullptr;
  bool holdOpenings = false;
  bool image = true;
  std::int32_t tabs = 1;
  std::int32_t layout = 21;
  qixPosition position{10, 20, 4};
  std::optional<qixvPhysicalTransform> frame;
  // A slide fading in while the opening has not ended.
  bool handingOver = false;
  qixPosition handOverPosition{0, 0, 0.25f};
};

class CommandRunner : public testing::Test {
 protected:
  // Steps until the log grows or `passes` passes went by; the number of
  // passes taken (-1: it did not grow).
  int StepUntilLogGrows(int passes)
  {
    const size_t before = view.log.size();
    for (int i = 1; i <= passes; ++i) {
      runner.Step(view);
      if (view.log.size() != before) return i;
    }
    return -1;
  }
  // Runs the text to its end (no waits longer than 200 passes).
  std::vector<std::string> Run(const qixString& text)
  {
    runner.Queue(text);
    for (int i = 0; i < 200 && !runner.IsEmpty(); ++i) runner.Step(view);
    runner.Step(view);
    return view.log;
  }
  fs::path Folder()
  {
    const fs::path folder = qixtest::TempDir(testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(folder);
    return folder;
  }
  static void Write(const fs::path& file, const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; }

  RecordingView view;
  qixvCommandRunner runner{kFakeClock};
};

TEST_F(CommandRunner, TheTestScriptRunsInOrderOnceTheSlideIsOpen)
{
  view.holdOpenings = true;
  runner.Queue("-open one.tif -setscale 1 -go 0 -exportscreen out.png -exit");
  runner.Step(view);
  EXPECT_EQ(view.log, (std::vector<std::string>{"open one.tif at 0"}));
  for (int i = 0; i < 5; ++i) runner.Step(view);
  EXPECT_EQ(view.log.size(), 1u) << "later words wait while the slide opens";

  view.Finish(1);
  runner.Step(view);
  EXPECT_EQ(view.log, (std::vector<std::string>{"open one.tif at 0", "jump 10,20@1.000000", "export out.png"}));
  EXPECT_EQ(StepUntilLogGrows(5), 2) << "exportscreen lets two frames pass before the next word";
  EXPECT_EQ(view.log.back(), "exit");
  EXPECT_TRUE(runner.IsEmpty());
}

// ---------------------------------------------------------------- words

struct WordCase {
  const char* name;
  const char* text;
  std::vector<std::string> log;
  std::int32_t tabs = 1;
};

class CommandWords : public CommandRunner, public testing::WithParamInterface<WordCase> {};

TEST_P(CommandWords, AskTheViewInOrder)
{
  view.tabs = GetParam().tabs;
  EXPECT_EQ(Run(GetParam().text), GetParam().log) << GetParam().text;
}

const WordCase kWordCases[] = {
    {"open_automatic", "-Open a.svs", {"open a.svs at 0"}},
    {"open_unquoted_splits", "-open D:\\a b\\slide.qixi", {"open D:\\a at 0", "open b\\slide.qixi at 0"}},
    {"open_quoted_whole", "-open \"D:\\a b\\slide.qixi\"", {"open D:\\a b\\slide.qixi at 0"}},
    {"bare_text_opens", "D:\\a b\\slide.qixi", {"open D:\\a b\\slide.qixi at 0"}},
    {"active_document_selects_pane_and_active_target",
     "-activedocument 2 -open a -activedocument 0 -open b",
     {"pane 1", "open a at -2", "pane 1", "open b at 0"}},
    {"active_document_beyond_the_layout_selects_nothing", "-activedocument 3 -open a", {"open a at -2"}},
    {"close_tab_any_case", "-close TAB", {"closetab"}},
    {"close_tab_without_tab", "-close tab", {}, 0},
    {"close_all_keeps_one_new_tab", "-close all", {"newtab", "closefirst", "closefirst", "closefirst"}, 3},
    {"close_window", "-close Window", {"closewindow"}},
    {"close_other_does_nothing", "-close pane", {}},
    {"show_hide_toggle_lower_case", "-showwindow Browser -hidewindow Info -togglewindow X",
     {"window browser 1", "window info 0", "window x 2"}},
    {"layout", "-layout 41", {"layout 41"}},
    {"layout_without_tab", "-layout 41", {}, 0},
    {"copy_screen", "-copyscreen", {"export |clipboard|"}},
    {"export_screen_without_value_asks", "-exportscreen", {"export "}},
    {"new_tab_and_exit", "-newtab -exit", {"newtab", "exit"}},
    {"unknown_words_and_trackings_do_nothing", "-frobnicate 3 -go 0 -sometracking", {}},
    {"annotation_from_its_element", "-addannotation \"<x/><qixviewstate id=\"\"1\"\"/>\"", {"annotation qixviewstate"}},
    {"annotation_needs_the_element", "-addannotation \"<qixviewstates/>\" -addannotation \"<qixviewstate\"", {}},
};

INSTANTIATE_TEST_SUITE_P(Table, CommandWords, testing::ValuesIn(kWordCases),
                         [](const testing::TestParamInfo<WordCase>& info) { return info.param.name; });

TEST_F(CommandRunner, WordsThatNeedAnImageDocumentAreNotAvailableYet)
{
  Run("-exportimage a.tif -exporttrackmap b.tif -copyimage -enabletracking");
  EXPECT_EQ(view.messages, (std::vector<std::string>{"warning [CommandNotAvailable|exportimage]",
                                                     "warning [CommandNotAvailable|exporttrackmap]",
                                                     "warning [CommandNotAvailable|copyimage]",
                                                     "warning [CommandNotAvailable|enabletracking]"}));
  view.image = false;
  view.messages.clear();
  Run("-exportimage a.tif -copyimage -disabletracking -setx 5");
  EXPECT_TRUE(view.messages.empty()) << "without an image document they do nothing";
  EXPECT_FALSE(runner.IsPositionPending());
}

// ---------------------------------------------------------------- waits

struct WaitCase {
  const char* value;
  std::int32_t frames;
  std::int32_t ms;
};

class CommandWaits : public CommandRunner, public testing::WithParamInterface<WaitCase> {};

TEST_P(CommandWaits, CountFramesOrMilliseconds)
{
  runner.Queue(qixString("-wait ") + GetParam().value + " -exit");
  runner.Step(view);
  EXPECT_EQ(runner.GetMsToWait(), GetParam().ms);
  // The frame count is first lowered in the pass that ran the wait.
  EXPECT_EQ(runner.GetFramesToWait(), std::max(GetParam().frames - 1, 0));
  if (GetParam().ms == 0) {
    EXPECT_EQ(view.log.empty(), GetParam().frames > 0);
    EXPECT_EQ(StepUntilLogGrows(10), GetParam().frames > 0 ? GetParam().frames : -1);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, CommandWaits,
                         testing::Values(WaitCase{"3", 3, 0}, WaitCase{"3s", 0, 3000}, WaitCase{"250MS", 0, 250},
                                         WaitCase{"-5", 0, 0}, WaitCase{"1.5", 1, 0}));

TEST_F(CommandRunner, TimeWaitsReadTheClock)
{
  g_clockMs = 1000;
  runner.Queue("-wait 250ms -exit");
  runner.Step(view);
  g_clockMs += 249;
  runner.Step(view);
  EXPECT_TRUE(view.log.empty());
  g_clockMs += 1;
  runner.Step(view);
  EXPECT_EQ(view.log, (std::vector<std::string>{"exit"}));
}

TEST_F(CommandRunner, AnOutOfRangeNumberRaisesAndTheNextCommandRuns)
{
  runner.Queue("-wait 99999999999 -exit");
  try {
    runner.Step(view);
    ADD_FAILURE() << "no error";
  } catch (const qixException& e) {
    EXPECT_EQ(e.GetErrorCode(), 9);
  }
  runner.Step(view);
  EXPECT_EQ(view.log, (std::vector<std::string>{"exit"}));
}

// ---------------------------------------------------------------- positions

TEST_F(CommandRunner, PositionWordsApplyTogetherWhenTheQueueEndsOrTheNextWordRuns)
{
  Run("-setx 100 -sety 200");
  EXPECT_EQ(view.log, (std::vector<std::string>{"jump 100,200@4.000000"})) << "in the same step";

  view.log.clear();
  runner.Queue("-movex -100 -go 0 -exit");
  runner.Step(view);
  EXPECT_EQ(view.log, (std::vector<std::string>{"jump 0,200@4.000000", "exit"})) << "the jump happens when go runs";

  view.log.clear();
  runner.Queue("-setscale 2 -go 50 -exit");
  runner.Step(view);
  EXPECT_EQ(view.log, (std::vector<std::string>{"animate 0,200@2.000000 in 50"}));
  EXPECT_EQ(StepUntilLogGrows(60), 50) << "go waits the frames it animates";
}

// While the opening's slide fades in, the position words after the opening
// are worked out on it and it loads that position's tiles, pass after pass;
// the words themselves run in their order once the opening has ended.
TEST_F(CommandRunner, AnOpeningsComingPositionLoadsWhileTheSlideFadesIn)
{
  view.holdOpenings = true;
  view.image = false;
  runner.Queue("-open a.svs -setunits physical -setx 3000 -sety -500 -setlens 10 -go 0 -open b.svs -setscale 2");
  view.frame = qixvPhysicalTransform{1000, 0, 0.5f, 0.25f};
  runner.Step(view);
  EXPECT_EQ(view.log, (std::vector<std::string>{"open a.svs at 0"}));
  runner.Step(view);  // no slide yet: nothing to load ahead
  EXPECT_EQ(view.log.size(), 1u);
  view.handingOver = true;
  runner.Step(view);
  runner.Step(view);
  // x (3000 - 1000) / 0.5, y -500 / 0.25, scale 20 / 10 on the fading slide.
  EXPECT_EQ(view.log, (std::vector<std::string>{"open a.svs at 0", "tiles 4000,-2000@2.000000",
                                                "tiles 4000,-2000@2.000000"}));
  view.handingOver = false;
  view.image = true;
  view.position = view.handOverPosition;
  view.Finish(1);
  runner.Step(view);
  EXPECT_EQ(view.log.back(), "open b.svs at 0");
  EXPECT_EQ(view.log[3], "jump 4000,-2000@4.000000") << "the shown slide's own objective";
  // The next opening's slide loads its coming scale at its own place.
  view.handingOver = true;
  view.log.clear();
  runner.Step(view);
  EXPECT_EQ(view.log, (std::vector<std::string>{"tiles 0,0@2.000000"}));
}

TEST_F(CommandRunner, TheOtherFieldsOfThePosition)
{
  Run("-setz 3 -movez -1 -setangle -90 -setelevation 15 -setmirrored yes -setlens 20 -setlens 0");
  EXPECT_EQ(view.position.z, 2);
  EXPECT_EQ(view.position.angle, 270.0f);
  EXPECT_EQ(view.position.elevation, 15.0f);
  EXPECT_EQ(view.position.mirror, 1);
  EXPECT_EQ(view.position.scale, 2.0f) << "objective 40 over lens 20; lens 0 is ignored";
}

// A value no view can take is refused with a message naming the word and
// the value as written; the view stays as it was, and a word before it in
// the same step still applies.
struct BadValueCase {
  const char* name;
  const char* text;
  const char* refused;  // "word|value"
  std::vector<std::string> log;
  std::int32_t z = 0;
};

class CommandBadValues : public CommandRunner, public testing::WithParamInterface<BadValueCase> {};

TEST_P(CommandBadValues, AreRefusedWithAMessageAndChangeNothing)
{
  view.frame = qixvPhysicalTransform{-1000000, 0, 250.0f, 250.0f};
  EXPECT_EQ(Run(GetParam().text), GetParam().log) << GetParam().text;
  EXPECT_EQ(view.messages, (std::vector<std::string>{std::string("error [CommandBadNumber|") + GetParam().refused + "]"}));
  EXPECT_EQ(Where(view.position), GetParam().log.empty() ? "10,20@4.000000" : GetParam().log.back().substr(5));
  EXPECT_EQ(view.position.angle, 0.0f);
  EXPECT_EQ(view.position.elevation, 0.0f);
  EXPECT_EQ(view.position.z, GetParam().z);
  EXPECT_FALSE(runner.IsPositionPending());
}

const BadValueCase kBadValueCases[] = {
    {"angle_too_large_for_a_double", "-setangle 1e309", "setangle|1e309", {}},
    {"x_infinite", "-setx 1e309", "setx|1e309", {}},
    {"y_negative_infinite", "-sety -1e309", "sety|-1e309", {}},
    {"x_too_large_for_a_float", "-setx 1e39", "setx|1e39", {}},
    {"move_past_the_float_range", "-movey -1e39", "movey|-1e39", {}},
    {"physical_x_past_the_float_range", "-setunits physical -setx 1e300", "setx|1e300", {}},
    {"scale_zero", "-setscale 0", "setscale|0", {}},
    {"scale_negative", "-setscale -2", "setscale|-2", {}},
    {"scale_infinite", "-setscale 1e309", "setscale|1e309", {}},
    {"lens_zero", "-setlens 0", "setlens|0", {}},
    {"lens_infinite_gives_no_scale", "-setlens 1e309", "setlens|1e309", {}},
    {"elevation_infinite", "-setelevation 1e309", "setelevation|1e309", {}},
    {"good_word_before_applies", "-setscale 2 -setangle 1e309 -go 0", "setangle|1e309", {"jump 10,20@2.000000"}},
    {"plane_past_int32", "-setz 2147483647 -movez 1", "movez|1", {"jump 10,20@4.000000"}, 2147483647},
};

INSTANTIATE_TEST_SUITE_P(Table, CommandBadValues, testing::ValuesIn(kBadValueCases),
                         [](const testing::TestParamInfo<BadValueCase>& info) { return info.param.name; });

TEST_F(CommandRunner, PhysicalUnitsGoThroughThePhysicalFrameUntilTheScriptEnds)
{
  view.frame = qixvPhysicalTransform{-1000000, 0, 250.0f, 250.0f};
  Run("-setunits Physical -setx 500000");
  EXPECT_EQ(view.position.x, 6000.0f);
  Run("-movex 500");
  EXPECT_EQ(view.position.x, 6002.0f);
  Run("-setunits pixel -movex 500");
  EXPECT_EQ(view.position.x, 6502.0f);

  Run("-setunits physical -scriptend -movex 500");
  EXPECT_EQ(view.position.x, 6504.0f) << "scriptend with an empty stack changes nothing";
  Run("-scriptstart a -scriptend -movex 500");
  EXPECT_FALSE(runner.IsPhysicalUnits());
  EXPECT_EQ(view.position.x, 7004.0f) << "the outermost script's end returns to pixels";

  view.frame.reset();
  Run("-setunits physical -setx 1");
  EXPECT_EQ(view.position.x, 7004.0f) << "no physical frame: nothing";
}

// ---------------------------------------------------------------- scripts

struct ResolveCase {
  const char* path;
  const char* script;
  const char* resolved;
};

TEST(CommandScriptPath, ResolvesAgainstTheScriptsFolder)
{
  const ResolveCase cases[] = {
      {"b.qixi", "D:\\s\\run.qixvs", "D:\\s/b.qixi"},
      {"b.qixi", "/home/u/s/run.qixvs", "/home/u/s/b.qixi"},
      {"b.qixi", "", "b.qixi"},
      {"b.qixi", "run.qixvs", "b.qixi"},
      {"b.qixi", "/run.qixvs", "/b.qixi"},
      {"C:\\x.qixi", "/s/run.qixvs", "C:\\x.qixi"},
      {"/x.qixi", "/s/run.qixvs", "/x.qixi"},
      {"\\\\server\\x.qixi", "/s/run.qixvs", "\\\\server\\x.qixi"},
      {"mANdelBROT", "/s/run.qixvs", "mANdelBROT"},
      {"https://h/x?id=1", "/s/run.qixvs", "https://h/x?id=1"},
      {"", "/s/run.qixvs", ""},
  };
  for (const ResolveCase& c : cases)
    EXPECT_EQ(ResolveScriptPath(c.path, c.script), c.resolved) << c.path << " in " << c.script;
}

TEST_F(CommandRunner, AScriptOpensRelativeToItsFolderTheCommandLineDoesNot)
{
  const fs::path script = Folder() / "run.qixvs";
  Write(script, "-open b.qixi\r\n");
  Run(qixString("-script \"") + script.string() + "\" -open b.qixi");
  EXPECT_EQ(view.log, (std::vector<std::string>{"open " + (script.parent_path() / "b.qixi").string() + " at 0",
                                                "open b.qixi at 0"}));
  EXPECT_TRUE(runner.GetScriptStack().empty());
}

TEST_F(CommandRunner, ScriptsReadInEveryEncodingAndTwiceWhenNamedTwice)
{
  const fs::path folder = Folder();
  const std::string utf16 = std::string("\xFF\xFE", 2) + std::string("-\0o\0p\0e\0n\0 \0u\0", 14);
  Write(folder / "plain.qixvs", "-open p");
  Write(folder / "marked.qixvs", "\xEF\xBB\xBF-open m");
  Write(folder / "wide.qixvs", utf16);
  runner.Queue("-script " + (folder / "plain.qixvs").string() + " -script " + (folder / "marked.qixvs").string() +
               " -script " + (folder / "wide.qixvs").string() + " -script " + (folder / "plain.qixvs").string() +
               " -script " + (folder / "missing.qixvs").string() + " -script " + folder.string());
  ASSERT_EQ(runner.GetQueue().size(), 12u) << "three words for each script read, none for a missing one or a folder";
  EXPECT_EQ(runner.GetQueue()[0].word, "scriptstart");
  EXPECT_EQ(runner.GetQueue()[0].value.GetString(), (folder / "plain.qixvs").string());
  Run("");
  const std::string at = " at 0";
  EXPECT_EQ(view.log, (std::vector<std::string>{"open " + (folder / "p").string() + at,
                                                "open " + (folder / "m").string() + at,
                                                "open " + (folder / "u").string() + at,
                                                "open " + (folder / "p").string() + at}));
}

TEST_F(CommandRunner, AScriptThatIncludesItselfStopsWithAMessage)
{
  const fs::path folder = Folder();
  Write(folder / "self.qixvs", "-open a -script self.qixvs -open b");
  // A chain a0 -> a1 -> ... -> a19 stops at the depth bound.
  for (int i = 0; i < 20; ++i)
    Write(folder / ("a" + std::to_string(i) + ".qixvs"), "-script a" + std::to_string(i + 1) + ".qixvs");

  Run("-script " + (folder / "self.qixvs").string());
  EXPECT_EQ(view.log.size(), 2u);
  ASSERT_EQ(view.messages.size(), 1u);
  EXPECT_EQ(view.messages[0].rfind("error [ScriptAlreadyRunning|", 0), 0u) << view.messages[0];

  view.messages.clear();
  runner.Queue("-script " + (folder / "a0.qixvs").string());
  EXPECT_EQ(runner.GetQueue().size(), 2 * qixvCommandRunner::kMaxScriptDepth);
  Run("");
  ASSERT_EQ(view.messages.size(), 1u);
  EXPECT_EQ(view.messages[0].rfind("error [ScriptNestingTooDeep|", 0), 0u) << view.messages[0];

  // A running script opened again through another way is refused as well.
  view.messages.clear();
  runner.Queue("-scriptstart " + (folder / "self.qixvs").string());
  runner.Step(view);
  runner.LoadScript((folder / "self.qixvs").string());
  runner.Step(view);
  EXPECT_EQ(view.messages.size(), 1u);
}

TEST_F(CommandRunner, AScriptsExportLeavesAnExistingFileTheCommandLineMayReplaceIt)
{
  const fs::path folder = Folder();
  const std::string existing = (folder / "existing.png").string();
  const std::string fresh = (folder / "fresh.png").string();
  Write(existing, "old");
  Write(folder / "export.qixvs", "-exportscreen " + existing + " -exportscreen " + fresh +
                                     " -exportimage " + existing + " -exporttrackmap " + existing + " -copyscreen");
  Run("-script " + (folder / "export.qixvs").string() + " -exportscreen " + existing);
  EXPECT_EQ(view.log, (std::vector<std::string>{"export " + fresh, "export |clipboard|", "export " + existing}));
  ASSERT_EQ(view.messages.size(), 3u);
  for (const std::string& m : view.messages) EXPECT_EQ(m, "error [ScriptExportExists|" + existing + "]");
}

// ---------------------------------------------------------------- sign-in

TEST_F(CommandRunner, SignInToAClosedPortOnlyClearsTheCredentials)
{
  // A port that nothing listens on: bound, read and closed again.
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(s, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  socklen_t length = sizeof address;
  ASSERT_EQ(::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length), 0);
  ::close(s);

  const qixtest::OwnLogFile log(Folder() / "process.log");
  qixServeConnectionManager connections(nullptr);
  runner.SetConnectionManager(&connections);
  runner.Queue("-username bob -password hunter2 -otp 123456 -otpremember yes");
  runner.Step(view);
  EXPECT_EQ(runner.GetUserName(), "bob");
  EXPECT_TRUE(runner.HasPassword());
  EXPECT_EQ(runner.GetOtp(), 123456);
  EXPECT_TRUE(runner.GetOtpRemember());

  runner.Queue("-signin http://carol:s3cr3tword@127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/ -exit");
  EXPECT_NO_THROW(runner.Step(view));
  EXPECT_EQ(runner.GetUserName(), "");
  EXPECT_FALSE(runner.HasPassword());
  EXPECT_EQ(runner.GetOtp(), -1);
  EXPECT_FALSE(runner.GetOtpRemember());
  EXPECT_TRUE(connections.GetConnections().empty());
  EXPECT_EQ(view.log, (std::vector<std::string>{"exit"}));

  const std::string logged = log.Read();
  EXPECT_NE(logged.find("-username bob"), std::string::npos) << "the commands are logged";
  EXPECT_EQ(logged.find("hunter2"), std::string::npos);
  EXPECT_EQ(logged.find("123456"), std::string::npos);
  EXPECT_EQ(logged.find("s3cr3tword"), std::string::npos);
}

}  // namespace
